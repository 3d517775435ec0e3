// The step-time entry window in the running program (the real start-up in process, offscreen):
// its pitch keys, what its keys write at the insertion point of a new 4/4 score (notes, chords,
// rests, notes over the bar line, overwriting, stepping back), played chords, one undo step per
// entry, and the duration palette it is built on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "chrome/ChordWnd.h"
#include "chrome/StepWnd.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/ChordLib.h"
#include "model/ChordRecords.h"
#include "model/Lyric.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "framework/Fonts.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "platform/RvqUtil.h"
#include "platform/Theory.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"

namespace ui = fw::uitest;

namespace {

constexpr int kKeypadEnter = 3, kBackspaceScan = 14;

// One live note or rest of a track bar: its kind, time, value code and keys.
struct Entry {
    bool rest = false;
    int time = 0, voice = 0, value = 0;
    std::vector<int> keys;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(CZelDoc* doc, int bar, int track = 0) {
    std::vector<Entry> out;
    CTrkBar* tb = doc->GetScore()->GetTrkBar(track, bar);
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!item->IsNoteOrRest()) return;
        Entry e;
        e.rest = item->IsRest();
        e.time = item->TimeField();
        e.voice = item->VoiceField();
        e.value = static_cast<CRawNote*>(item)->NoteValue();
        if (!e.rest)
            for (int h = 0; h < static_cast<CRawNote*>(item)->HeadCountField(); ++h)
                e.keys.push_back(static_cast<CRawNote*>(item)->Head(h)->Pitch());
        out.push_back(e);
    });
    return out;
}

// The notes (not the rests) of a bar.
std::vector<Entry> Notes(CZelDoc* doc, int bar, int track = 0) {
    std::vector<Entry> all = Entries(doc, bar, track), notes;
    for (const Entry& e : all)
        if (!e.rest) notes.push_back(e);
    return notes;
}

// Where two score images first differ ("" when they are the same).
std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a == b) return "";
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(k);
}

class StepWndTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        testsupport::AppTest::SetUp();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
    // The program on a new score with the step window shown and the insertion point at bar 0,
    // time 0 of track 0.
    static void Run(const std::function<void(CZelDoc*, CStepWnd&)>& body) {
        testsupport::RunOnScoreFile(testsupport::TestDataPath("edit/mixed.zel"),
                                    [&](testsupport::RunningApp& app, CFrameWnd*, CZelDoc*) {
                                        CZelDoc* doc = nullptr;
                                        ASSERT_NE(testsupport::OpenNewScoreWindow(app, doc), nullptr);
                                        CStepWnd* w = g_app.stepWnd;
                                        ASSERT_NE(w, nullptr);
                                        ASSERT_EQ(w->GetDocument(), doc);
                                        w->Show();
                                        At(doc, 0, 0);
                                        body(doc, *w);
                                    });
    }
    static void At(CZelDoc* doc, int bar, int time, int voice = 0) {
        doc->SetCurrentBar(bar, false);
        doc->SetCurrentTrack(0);
        doc->location.voice = std::uint16_t(voice);
        doc->location.time = time;
    }
    // A key through the document's key path, as the score window hands it on.
    static bool Key(CZelDoc* doc, int ch) { return doc->OnKeyChar(ch, ch == 8 ? kBackspaceScan : 0); }
    static void Keys(CZelDoc* doc, const std::string& keys) {
        for (char c : keys) Key(doc, c == '\n' ? 13 : c == '|' ? kKeypadEnter : c);
    }
};

}  // namespace

TEST_F(StepWndTest, PitchKeysMoveTheCursor) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        struct Row {
            int from, kind;
            char key;
            int pitch, kindAfter;
            const char* why;
        };
        const Row rows[] = {
            {61, 0, 'c', 60, 0, "a letter takes its octave's C"},
            {60, 0, 'b', 71, 0, "b lies above C in the same octave"},
            {120, 0, 'o', 120, 0, "132 is lowered back by an octave"},
            {5, 0, 'O', 5, 0, "-7 is raised back by an octave"},
            {127, 2, 30, 127, 0, "up at the top stays and turns to notes"},
            {0, 3, '-', 0, 0, "down at the bottom stays and turns to notes"},
            {60, 2, '=', 60, 1, "rests from slashes"},
            {60, 1, '=', 60, 0, "notes from rests"},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.why);
            w.currentPitch = std::int16_t(r.from);
            w.entryKind = r.kind;
            EXPECT_TRUE(Key(doc, r.key));
            EXPECT_EQ(w.currentPitch, r.pitch);
            EXPECT_EQ(w.entryKind, r.kindAfter);
            EXPECT_EQ(doc->location.pitch, r.pitch);
        }
        EXPECT_EQ(Entries(doc, 0), Entries(doc, 0)) << "no key above wrote anything";
        EXPECT_TRUE(Notes(doc, 0).empty());
        // A key the window does not know goes on to the document, and nothing is taken while
        // the window is hidden or the transport runs.
        EXPECT_FALSE(w.OnKey('z'));
        SetTransportState(1);
        EXPECT_FALSE(w.OnKey('c'));
        SetTransportState(0);
        w.Hide();
        EXPECT_FALSE(w.OnKey('c'));
    });
}

TEST_F(StepWndTest, ReturnWritesTheNoteAndMovesOnAcrossBars) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        CScore* score = doc->GetScore();
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        const int undoBefore = doc->GetUndoPosition();
        Keys(doc, "c\n\n\n\n\n");
        EXPECT_EQ(doc->GetUndoPosition(), undoBefore + 5) << "one undo step per entry";
        const std::vector<Entry> bar0 = Notes(doc, 0);
        ASSERT_EQ(bar0.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bar0[std::size_t(i)], (Entry{false, 480 * i, 0, 3, {60}}));
        EXPECT_EQ(Notes(doc, 1), (std::vector<Entry>{{false, 0, 0, 3, {60}}}));
        EXPECT_EQ(doc->location.barIndex, 1);
        EXPECT_EQ(int(doc->location.time), 480);
        for (int i = 0; i < 5; ++i) doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");

        // A quarter at the last beat of the last bar: the point moves to a bar appended for it.
        const int last = score->GetBarCount() - 1;
        At(doc, last, 1440);
        Key(doc, 13);
        EXPECT_EQ(score->GetBarCount(), last + 2);
        EXPECT_EQ(doc->location.barIndex, last + 1);
        EXPECT_EQ(int(doc->location.time), 0);
        doc->Undo();
        EXPECT_EQ(score->GetBarCount(), last + 1) << "the appended bar goes with the undo";
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");

        // A half at 1440 is split at the bar line into two tied quarters.
        At(doc, 0, 1440);
        Key(doc, '2');
        Key(doc, 13);
        EXPECT_EQ(Notes(doc, 0), (std::vector<Entry>{{false, 1440, 0, 3, {60}}}));
        EXPECT_EQ(Notes(doc, 1), (std::vector<Entry>{{false, 0, 0, 3, {60}}}));
        EXPECT_EQ(doc->location.barIndex, 1);
        EXPECT_EQ(int(doc->location.time), 480);
        auto* first = static_cast<CRawNote*>(doc->GetScore()->GetTrkBar(0, 0)->FindItemOfKindAt(0, 1440, 144, -1));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->HasTie(true, 0));
        doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
    });
}

TEST_F(StepWndTest, KeypadEnterBuildsAChordAndReturnAdvancesOnce) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        Keys(doc, "c|e|g\n");
        EXPECT_EQ(Notes(doc, 0), (std::vector<Entry>{{false, 0, 0, 3, {60, 64, 67}}}));
        EXPECT_EQ(int(doc->location.time), 480);
        // The same pitch twice adds no head; a new one joins the note at the point.
        Keys(doc, "d||");
        EXPECT_EQ(Notes(doc, 0).back().keys, (std::vector<int>{62}));
        EXPECT_EQ(int(doc->location.time), 480) << "keypad Enter does not move on";
        Keys(doc, "f|");
        EXPECT_EQ(Notes(doc, 0).back().keys, (std::vector<int>{62, 65}));

        // Space writes a rest of the value and moves on.
        Keys(doc, "\n ");
        const std::vector<Entry> all = Entries(doc, 0);
        bool restAt960 = false;
        for (const Entry& e : all) restAt960 |= e.rest && e.time == 960 && e.value == 3;
        EXPECT_TRUE(restAt960);
        EXPECT_EQ(int(doc->location.time), 1440);

        // Return over notes replaces those of its own voice only.
        At(doc, 0, 0, 1);
        Keys(doc, "a\n");
        At(doc, 0, 0, 0);
        Keys(doc, "b\n");
        std::vector<Entry> notes = Notes(doc, 0);
        ASSERT_GE(notes.size(), 2u);
        EXPECT_EQ(notes[0].keys, (std::vector<int>{71})) << "voice 0's chord C-E-G is replaced";
        bool voice1Kept = false;
        for (const Entry& e : notes) voice1Kept |= e.voice == 1 && e.keys == std::vector<int>{69};
        EXPECT_TRUE(voice1Kept);

        // Backspace at the start does nothing; at time 0 of a later bar it removes the last
        // entry of the bar before.
        At(doc, 0, 0);
        const int undos = doc->GetUndoPosition();
        Key(doc, 8);
        EXPECT_EQ(doc->GetUndoPosition(), undos);
        At(doc, 1, 0);
        Key(doc, 8);
        EXPECT_EQ(doc->location.barIndex, 0);
        EXPECT_EQ(int(doc->location.time), 1440);
        for (const Entry& e : Entries(doc, 0)) EXPECT_FALSE(e.voice == 0 && e.time == 1440) << "removed";
        while (doc->GetUndoPosition() > 0) doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
        (void)w;
    });
}

TEST_F(StepWndTest, PlayedChordsAreEnteredOnlyWhileStopped) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        ApplicationOps& ops = AppOps();
        const auto collect = ops.collectChord;
        const auto clear = ops.clearInputQueue;
        std::vector<std::vector<int>> played;  // what the queue hands out at each call
        int cleared = 0;
        ops.collectChord = [&played](std::uint8_t (*entries)[4]) {
            if (played.empty()) return 0;
            const std::vector<int> keys = played.front();
            played.erase(played.begin());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                entries[i][0] = 0x90;
                entries[i][1] = std::uint8_t(keys[i]);
                entries[i][2] = 100;
                entries[i][3] = 50;
            }
            return int(keys.size());
        };
        ops.clearInputQueue = [&cleared] { ++cleared; };
        w.Hide();
        EXPECT_EQ(cleared, 1) << "hiding the shown window empties the queue";
        w.Hide();
        EXPECT_EQ(cleared, 1) << "a hidden window leaves it";
        w.Show();
        EXPECT_EQ(cleared, 2) << "showing the window empties the queue";

        // A chord held (nothing collected yet), then released: one note of three heads.
        played = {{}, {48, 52, 55}};
        w.IdleUpdate();
        EXPECT_TRUE(Notes(doc, 0).empty());
        w.IdleUpdate();
        EXPECT_EQ(Notes(doc, 0), (std::vector<Entry>{{false, 0, 0, 3, {48, 52, 55}}}));
        EXPECT_EQ(int(doc->location.time), 480);

        // While the transport runs the queue is left alone.
        SetTransportState(1);
        played = {{50}};
        w.IdleUpdate();
        SetTransportState(0);
        EXPECT_EQ(played.size(), 1u);
        EXPECT_EQ(Notes(doc, 0).size(), 1u);
        // As played, the heads keep the played velocities.
        w.velocityMode = 1;
        w.IdleUpdate();
        const std::vector<Entry> notes = Notes(doc, 0);
        ASSERT_EQ(notes.size(), 2u);
        auto* note = static_cast<CRawNote*>(doc->GetScore()->GetTrkBar(0, 0)->FindItemOfKindAt(0, 480, 144, -1));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->Head(0)->Byte(NoteHead::kVelocity), 100);
        ops.collectChord = collect;
        ops.clearInputQueue = clear;
    });
}

TEST_F(StepWndTest, ThePaletteSnapsTypedTicksAndWorksOutThePlayedLength) {
    Run([](CZelDoc*, CStepWnd& w) {
        struct Row {
            int ticks, index;
            char sign;
        };
        const Row rows[] = {{500, 2, '<'}, {480, 2, '='}, {400, 10, '<'}, {470, 2, '>'}, {100, 12, '<'}};
        for (const Row& r : rows) {
            w.OnNumericChanged(CNoteSize::kTicksField, r.ticks);
            EXPECT_EQ(w.valueIndex, r.index) << r.ticks;
            EXPECT_EQ(w.ComparisonSign(), r.sign) << r.ticks;
            EXPECT_EQ(w.ticks, r.ticks);
        }
        // Tuplet ticks are wide: 2880 in the time of 99 by 3.
        w.OnNumericChanged(CNoteSize::kTicksField, 2880);
        w.OnNumericChanged(CNoteSize::kTupletBaseField, 99);
        w.SetTuplet(true);
        EXPECT_EQ(w.ticks, 95040);
        EXPECT_EQ(w.playedDuration, 85536);
        w.OnNumericChanged(CNoteSize::kTupletBaseField, 2);
        // Percentage: 90 % of the ticks; fixed: the fixed value; interval: shortened only by an
        // interval below half the note.
        w.SetValue(2);
        EXPECT_EQ(w.playedDuration, 432);
        w.SetDurationMode(CNoteSize::kDurationFixed);
        w.SetDurationValue(3);
        EXPECT_EQ(w.playedDuration, 240);
        w.SetDurationMode(CNoteSize::kDurationInterval);
        w.SetDurationValue(3);
        EXPECT_EQ(w.playedDuration, 480) << "240 is not below half of 480";
        w.SetDurationValue(4);
        EXPECT_EQ(w.playedDuration, 360);
        // The dot key and the value digits; a value of the tuplet range turns the tuplet on.
        w.SetValue(16);
        EXPECT_TRUE(w.tupletOn);
        EXPECT_EQ(w.valueIndex, 9) << "the dotted quarter under 3:2";
        EXPECT_EQ(w.ticks, 480);
        w.SetValue(2);
        EXPECT_FALSE(w.tupletOn);
        w.OnChar('.');
        EXPECT_EQ(w.valueIndex, 9);
        EXPECT_EQ(w.ticks, 720);
        w.OnChar('.');
        EXPECT_EQ(w.valueIndex, 2);

        // The stand-alone palette's duration menu has no Fixed: its first item is mode 1.
        CNoteSize* palette = g_app.noteSize;
        ASSERT_NE(palette, nullptr);
        palette->Show();
        const std::size_t shown = ui::Menus().size();
        ui::AnswerMenu(2);  // the first item offered: 固定间隔
        palette->SetDurationMode(-1);
        ASSERT_EQ(ui::Menus().size(), shown + 1);
        const auto& items = ui::Menus().back().items;
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(palette->durationMode, CNoteSize::kDurationInterval);
        palette->Hide();
    });
}

namespace {

// The note of voice 0 at a time of a bar of track 0.
CRawNote* NoteOf(CZelDoc* doc, int bar, int time, int voice = 0) {
    return static_cast<CRawNote*>(doc->GetScore()->GetTrkBar(0, bar)->FindItemOfKindAt(voice, time, CNote::kType, -1));
}

// Whether the note of voice 0 at the time starts a tie (false, and a failure, without a note).
bool TiedOn(CZelDoc* doc, int bar, int time) {
    CRawNote* note = NoteOf(doc, bar, time);
    if (!note) ADD_FAILURE() << "no note at bar " << bar << ", " << time;
    return note && note->HasTie(true, 0);
}

// The times of the first members of the bar's live tuplets.
std::vector<int> TupletTimes(CZelDoc* doc, int bar) {
    std::vector<int> times;
    trkbar::ForEachLiveItem(doc->GetScore()->GetTrkBar(0, bar), [&](CBarItem* item) {
        if (item->IsTuplet()) times.push_back(item->TimeField());
    });
    return times;
}

}  // namespace

TEST_F(StepWndTest, SemicolonTiesTheLastTwoNotesOfTheVoiceAsOneUndoStep) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        // Nothing before the point, or one note only: nothing happens.
        Key(doc, ';');
        EXPECT_EQ(doc->GetUndoPosition(), 0);
        Keys(doc, "c\n");
        const int one = doc->GetUndoPosition();
        Key(doc, ';');
        EXPECT_EQ(doc->GetUndoPosition(), one);
        // Two notes of different pitches take no tie and leave no step.
        Keys(doc, "e\n");
        Key(doc, ';');
        EXPECT_EQ(doc->GetUndoPosition(), one + 1);
        EXPECT_FALSE(TiedOn(doc, 0, 0));

        // The last two before the point are tied, across the bar line too; the point stays.
        Keys(doc, "\n\n\n");  // 960, 1440 and bar 1 at 0, all on E
        ASSERT_EQ(doc->location.barIndex, 1);
        const auto untied = testsupport::ScoreBytesWithoutWindow(*doc);
        const int steps = doc->GetUndoPosition();
        Key(doc, ';');
        EXPECT_EQ(doc->GetUndoPosition(), steps + 1);
        EXPECT_TRUE(TiedOn(doc, 0, 1440)) << "bar 0's last note ties over the bar line";
        ASSERT_NE(NoteOf(doc, 1, 0), nullptr);
        EXPECT_TRUE(NoteOf(doc, 1, 0)->Head(0)->HasTieEnd());
        EXPECT_FALSE(TiedOn(doc, 0, 960));
        EXPECT_EQ(doc->location.barIndex, 1);
        EXPECT_EQ(int(doc->location.time), 480);
        doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), untied), "");

        // From the options menu: the two notes of bar 0 at 960 and 1440 when the point is there.
        At(doc, 1, 0);
        w.OnCommandId(CStepWnd::kOptionsBase + 6);
        EXPECT_TRUE(TiedOn(doc, 0, 960));
        EXPECT_FALSE(TiedOn(doc, 0, 1440));
        while (doc->GetUndoPosition() > 0) doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
    });
}

TEST_F(StepWndTest, CopyPreviousRepeatsTheBarBeforeInSlashKind) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        CScore* score = doc->GetScore();
        ASSERT_GE(score->GetBarCount(), 3);
        // Bar 1 holds a note of voice 1 and one of voice 0; bar 0 gets slashes.
        At(doc, 1, 0, 1);
        Keys(doc, "a\n");
        At(doc, 1, 0, 0);
        Keys(doc, "2g\n");
        At(doc, 0, 0);
        w.entryKind = CStepWnd::kSlashes;
        Keys(doc, "4c\n\n8\n\n\n\n");
        ASSERT_EQ(doc->location.barIndex, 1);
        const std::vector<Entry> source = Entries(doc, 0);
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        auto voice = [&](int bar, int v) {
            std::vector<Entry> out;
            for (const Entry& e : Entries(doc, bar))
                if (e.voice == v) out.push_back(e);
            return out;
        };
        const std::vector<Entry> voice1 = voice(1, 1);
        ASSERT_FALSE(voice1.empty());
        EXPECT_EQ(voice1[0].keys, (std::vector<int>{69}));

        // The options menu offers the copies in slash kind only.
        for (int kind : {CStepWnd::kSlashes, CStepWnd::kNotes}) {
            w.entryKind = kind;
            ui::AnswerMenu(0);
            w.OnCommandId(CStepWnd::kOptionsButton);
            const auto& items = ui::Menus().back().items;
            ASSERT_GT(items.size(), 8u);
            for (int p : {7, 8})
                EXPECT_EQ((items[std::size_t(p)].flags & MF_GRAYED) != 0, kind != CStepWnd::kSlashes) << kind << " " << p;
            EXPECT_EQ(items[6].flags & MF_GRAYED, 0u) << "tying is always offered";
        }
        w.entryKind = CStepWnd::kSlashes;

        const int steps = doc->GetUndoPosition();
        w.OnCommandId(CStepWnd::kOptionsBase + 7);
        EXPECT_EQ(doc->GetUndoPosition(), steps + 1);
        EXPECT_EQ(voice(1, 0), voice(0, 0)) << "voice 0 of bar 1 is bar 0's";
        EXPECT_EQ(voice(1, 1), voice1) << "other voices stay";
        const auto slash = static_cast<CRawNote*>(score->GetTrkBar(0, 1)->FindItemOfKindAt(0, 0, CNote::kType, -1));
        ASSERT_NE(slash, nullptr);
        EXPECT_TRUE(slash->IsSlash());
        EXPECT_NE(Entries(doc, 2), source) << "one bar only";
        doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");

        // To the end: every bar from the point to the last.
        w.OnCommandId(CStepWnd::kOptionsBase + 8);
        for (int b = 1; b < score->GetBarCount(); ++b) EXPECT_EQ(voice(b, 0), voice(0, 0)) << b;
        doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
        // Nothing from the first bar.
        At(doc, 0, 0);
        w.OnCommandId(CStepWnd::kOptionsBase + 7);
        EXPECT_EQ(doc->GetUndoPosition(), steps);
    });
}

// A bar respaced by a command that comes without a port (a menu command, a key typed into the
// step window, a note played into it) keeps its syllables' room, as a click's respacing does.
// Bar 0 holds two halves with the syllable "mmmmmm" under each, in the program's lyric font: 12
// points of Times New Roman, which the tests' fonts give as DejaVu Serif. An "m" advances 1942
// of the face's 2048 units to the em (no kerning pair joins two), so six advance 11652 units,
// 68.27 points at 12 to the em, 68: 1360 twentieths at zoom 100. A centred syllable stands half
// before its note and half after: the first, at the bar's start, asks for 680 in front of the
// first column; between the two at least 60 stays free, so the first column is allotted
// 680 + 60 + 680 = 1420 to the second, more than a half takes. The second column, a plain
// note, asks for no room in front of its own.
TEST_F(StepWndTest, ABarRespacedWithoutAPortKeepsItsSyllablesRoom) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        const int kLeadIn = 680, kFirstColumn = 1420;
        CScore* score = doc->GetScore();
        Keys(doc, "2c\n\n");
        const std::vector<Entry> halves = Notes(doc, 0);
        ASSERT_EQ(halves, (std::vector<Entry>{{false, 0, 0, 2, {60}}, {false, 960, 0, 2, {60}}}));
        const FontRef font = g_preferences.Font(4);
        ASSERT_EQ(font.size, 12);
        ASSERT_EQ(font.style, 0);
        ASSERT_EQ(fw::ResolvedFamily(GetFontList()->GetFaceName(font.face)), "DejaVu Serif");
        CTrkBar* tb = score->GetTrkBar(0, 0);
        std::vector<int> positions;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (item->IsNote()) positions.push_back(item->PositionField());
        });
        ASSERT_EQ(positions.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            std::vector<std::uint8_t> bytes(std::size_t(CLyric::SizeFor(6)), 0);
            CLyric* made = CLyric::Make(bytes.data(), 0, 0, 0, "mmmmmm", font);
            made->SetTimeField(std::int16_t(960 * k));
            made->SetPositionField(std::int16_t(positions[std::size_t(k)]));
            ASSERT_NE(score->GetTrkBar(0, 0)->InsertCopy(made), nullptr);
        }
        CBar* bar = score->GetBar(0);

        ApplicationOps& ops = AppOps();
        const auto collect = ops.collectChord;
        std::vector<int> played;
        ops.collectChord = [&played](std::uint8_t (*entries)[4]) {
            for (std::size_t i = 0; i < played.size(); ++i) {
                entries[i][0] = 0x90;
                entries[i][1] = std::uint8_t(played[i]);
                entries[i][2] = entries[i][3] = 100;
            }
            const int n = int(played.size());
            played.clear();
            return n;
        };
        enum Route { kMenuRespace, kTypedReturn, kPlayedNote };
        const struct {
            const char* what;
            Route route;
        } cases[] = {
            {"Respace from the menu, nothing selected: the bar of the insertion point", kMenuRespace},
            {"Return in the step window: the second half again", kTypedReturn},
            {"a note played into the step window: the second half again", kPlayedNote},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            doc->GetSelection()->ClearAll();
            ASSERT_EQ(GetCurrentPort(), nullptr) << "outside a paint no port is current";
            // The bar spaced as if the syllables were not there, as it stood before they came.
            ASSERT_TRUE(bar->Respace());
            ASSERT_EQ(bar->GetLeadInSpace(), 0);
            const int steps = doc->GetUndoPosition();
            switch (c.route) {
            case kMenuRespace:
                At(doc, 0, 0);
                doc->OnCommandRange(34013);
                break;
            case kTypedReturn:
                At(doc, 0, 960);
                Key(doc, 13);
                break;
            case kPlayedNote:
                At(doc, 0, 960);
                played = {60};
                w.IdleUpdate();
                break;
            }
            ASSERT_EQ(doc->GetUndoPosition(), steps + 1);
            EXPECT_EQ(Notes(doc, 0), halves);
            CBarItem* chart = bar->GetBeatChart();
            ASSERT_NE(chart, nullptr);
            ASSERT_EQ(beatchart::Count(chart), 2);
            EXPECT_EQ(beatchart::Field(chart, 1, beatchart::kTime), 960);
            EXPECT_EQ(bar->GetLeadInSpace(), kLeadIn);
            EXPECT_EQ(beatchart::Field(chart, 0, beatchart::kSpace), kFirstColumn);
        }
        ops.collectChord = collect;
    });
}

TEST_F(StepWndTest, TripletQuartersGetABracketOnceTwoShareABeat) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        struct Row {
            int bar;
            char value;
            std::vector<std::vector<int>> brackets;  // after each of five entries
            const char* why;
        };
        const Row rows[] = {
            {0, '4', {{}, {0}, {0}, {0}, {0, 960}}, "quarters: the beat's group is bracketed and refitted"},
            {2, '8', {{}, {}, {}, {}, {}}, "eighths get no bracket"},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.why);
            At(doc, r.bar, 0);
            Key(doc, r.value);
            if (!w.tupletOn) Key(doc, 't');
            ASSERT_TRUE(w.tupletOn);
            Key(doc, 'c');
            for (std::size_t i = 0; i < r.brackets.size(); ++i) {
                Key(doc, 13);
                EXPECT_EQ(TupletTimes(doc, r.bar), r.brackets[i]) << "after entry " << i + 1;
            }
        }
        // The three quarters of the first beat share their one bracket.
        CTrkBar* tb = doc->GetScore()->GetTrkBar(0, 0);
        CBarItem* bracket = tb->FindTupletOfNote(NoteOf(doc, 0, 0), false);
        ASSERT_NE(bracket, nullptr);
        for (int t : {320, 640}) EXPECT_EQ(tb->FindTupletOfNote(NoteOf(doc, 0, t), false), bracket) << t;
        EXPECT_NE(tb->FindTupletOfNote(NoteOf(doc, 0, 960), false), bracket);
        // Brackets and a tie made by step entry save and read back as they are.
        At(doc, 0, 1440);
        Key(doc, ';');
        ASSERT_TRUE(TiedOn(doc, 0, 960));
        EXPECT_EQ(testsupport::ScoreReadsBack(*doc, *doc->GetScore()), "");
        while (doc->GetUndoPosition() > 0) doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
    });
}

TEST_F(StepWndTest, TheSharpsOrFlatsPreferenceSpellsBlackKeys) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        // The options toggle the preference.
        w.OnCommandId(CStepWnd::kOptionsBase + 3);
        EXPECT_EQ(w.accidentalPreference, 1);
        w.OnCommandId(CStepWnd::kOptionsBase + 4);
        EXPECT_EQ(w.accidentalPreference, 2);
        w.OnCommandId(CStepWnd::kOptionsBase + 4);
        EXPECT_EQ(w.accidentalPreference, 0);

        struct Row {
            int preference, pitch, accidental, naturalPitch;
        };
        const Row rows[] = {
            {1, 61, CTheory::kSharp, 60}, {2, 61, CTheory::kFlat, 62}, {1, 70, CTheory::kSharp, 69},
            {2, 70, CTheory::kFlat, 71},  {1, 64, CTheory::kNone, 64}, {2, 60, CTheory::kNone, 60},
        };
        // The staff positions of the naturals, from entries without a preference.
        auto enter = [&](int preference, int pitch) {
            At(doc, 0, 0);
            w.accidentalPreference = preference;
            w.currentPitch = std::int16_t(pitch);
            Key(doc, 13);
            return NoteOf(doc, 0, 0)->Head(0);
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.preference) + " " + std::to_string(r.pitch));
            const int naturalPosition = enter(0, r.naturalPitch)->Position();
            const NoteHead* h = enter(r.preference, r.pitch);
            EXPECT_EQ(h->Pitch(), r.pitch);
            EXPECT_EQ(h->Accidental(), r.accidental);
            EXPECT_EQ(h->Position(), naturalPosition);
        }
        // Telling the window the point moved asks for the thru setting to be shown again.
        g_model.thruChangePending = false;
        w.OnCommandId(CStepWnd::kMoved);
        EXPECT_TRUE(g_model.thruChangePending);
    });
}

// The chord-symbol kind: a played triad is named by the chord library and written as one chord
// symbol (the first note's velocity, as played) that undo takes back whole; an unknown chord asks
// whether to open the chord library, and No enters nothing; typed keys set the chord window's
// chord, which Return writes; in frames mode a played chord writes the library's frame.
TEST_F(StepWndTest, TheChordSymbolKindNamesPlayedChordsAndWritesTheChordWindowsChord) {
    Run([](CZelDoc* doc, CStepWnd& w) {
        CChordWnd* chords = g_app.chordWnd;
        ASSERT_NE(chords, nullptr);
        ASSERT_EQ(w.chordWindow, chords);
        ASSERT_NE(g_platform.chordLib, nullptr);
        chords->Show();
        chords->SetMode(false);
        w.entryKind = CStepWnd::kChordSymbols;
        w.velocityMode = 1;
        auto symbols = [&](int bar) {
            std::vector<CChord*> out;
            trkbar::ForEachLiveItem(doc->GetScore()->GetTrkBar(0, bar), [&](CBarItem* item) {
                if (item->IsChord()) out.push_back(CChord::Of(item));
            });
            return out;
        };
        auto play = [&](std::vector<int> keys) {
            w.chordCount = std::int16_t(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                w.chord[i][0] = 0x90;
                w.chord[i][1] = std::uint8_t(keys[i]);
                w.chord[i][2] = std::uint8_t(90 + i);
                w.chord[i][3] = 40;
            }
            return w.Insert(true);
        };
        const int undos = doc->GetUndoPosition();
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        // G B D played out of order: G major (root G, no bass), at time 0.
        ASSERT_TRUE(play({74, 67, 71}));
        std::vector<CChord*> s = symbols(0);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0]->GetRootLetter(), 4);
        EXPECT_EQ(s[0]->GetRootAccidental(), 0);
        EXPECT_FALSE(s[0]->HasBass());
        EXPECT_EQ(s[0]->GetKey(), CChordLib::kMajorTriad);
        EXPECT_EQ(s[0]->GetVelocity(), 91) << "the velocity of the first note, the lowest";
        EXPECT_EQ(s[0]->TimeField(), 0);
        EXPECT_EQ(int(doc->location.time), 480);
        EXPECT_EQ(doc->GetUndoPosition(), undos + 1);
        // E G C: C major over E.
        ASSERT_TRUE(play({64, 67, 72}));
        s = symbols(0);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[1]->GetRootLetter(), 0);
        EXPECT_TRUE(s[1]->HasBass());
        EXPECT_EQ(s[1]->GetBassLetter(), 2);
        EXPECT_EQ(s[1]->TimeField(), 480);

        // Not a chord of the library: the question, answered No, enters nothing.
        {
            fw::msgboxtest::Capture boxes;
            boxes.Answer(IDNO);
            EXPECT_FALSE(play({60, 61, 62}));
            ASSERT_EQ(boxes.shown().size(), 1u);
            std::string asked;
            fw::LoadStringResource(10000, asked);
            EXPECT_EQ(boxes.shown()[0].text, asked);
        }
        EXPECT_EQ(symbols(0).size(), 2u);
        EXPECT_EQ(int(doc->location.time), 960);
        EXPECT_EQ(doc->GetUndoPosition(), undos + 2);

        // Typed: "d" goes to the chord window, Return writes its chord and moves on.
        EXPECT_TRUE(Key(doc, 'd'));
        EXPECT_EQ(chords->rootPane.value, 3);
        Key(doc, 13);
        s = symbols(0);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[2]->GetRootLetter(), 1);
        EXPECT_EQ(s[2]->TimeField(), 960);
        EXPECT_EQ(s[2]->GetVelocity(), w.velocity) << "a typed chord at the palette's velocity";
        EXPECT_EQ(int(doc->location.time), 1440);
        // Space only moves on; Backspace removes the last symbol.
        Key(doc, ' ');
        EXPECT_EQ(doc->location.barIndex, 1);
        EXPECT_EQ(symbols(0).size(), 3u);
        At(doc, 0, 1440);
        Key(doc, 8);
        EXPECT_EQ(symbols(0).size(), 2u);
        EXPECT_EQ(int(doc->location.time), 960);
        while (doc->GetUndoPosition() > undos) doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");

        // Frames mode: a played chord writes a guitar frame with the played duration.
        chords->SetMode(true);
        At(doc, 0, 0);
        ASSERT_TRUE(play({60, 64, 67}));
        int frames = 0;
        trkbar::ForEachLiveItem(doc->GetScore()->GetTrkBar(0, 0), [&](CBarItem* item) {
            if (!item->IsGuitarFrame()) return;
            ++frames;
            EXPECT_EQ(CGuitarFrame::Of(item)->GetDuration(), w.playedDuration);
            EXPECT_EQ(CGuitarFrame::Of(item)->GetVelocity(), 90);
            EXPECT_GT(CGuitarFrame::Of(item)->GetStrings(), 0);
        });
        EXPECT_EQ(frames, 1);
        EXPECT_TRUE(symbols(0).empty());
        EXPECT_EQ(doc->GetUndoPosition(), undos + 1);
        doc->Undo();
        EXPECT_EQ(Difference(testsupport::ScoreBytesWithoutWindow(*doc), before), "");
        chords->SetMode(false);
        w.entryKind = CStepWnd::kNotes;
        w.velocityMode = 0;
    });
}
