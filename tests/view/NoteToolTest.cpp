// Notes entered with the mouse in a page pane: the note tool's click places a note or rest at
// the staff position under the pointer, sounds it, moves the insertion point on and is one undo
// step; the checks of automatic correction ask and a "否" takes the click back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "framework/Dialog.h"
#include "framework/Menu.h"
#include "support/MidiRecorder.h"
#include "framework/Midi.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/Playback.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "view/EditTool.h"
#include "view/ToolState.h"
#include "model/Playback.h"

namespace {

struct Entered {
    bool rest;
    int time;
    int staffPosition;  // head 0's (a rest's own)
    int pitch;          // head 0's, -1 for a rest
    int heads;
    bool operator==(const Entered&) const = default;
};

void PrintTo(const Entered& e, std::ostream* os) {
    *os << (e.rest ? "rest" : "note") << " t" << e.time << " pos " << e.staffPosition << " pitch " << e.pitch
        << " heads " << e.heads;
}

std::vector<std::uint8_t> Saved(CZelDoc& doc) {
    char temp[] = "/tmp/notetool-XXXXXX";
    const int fd = mkstemp(temp);
    close(fd);
    std::vector<std::uint8_t> bytes;
    if (doc.WriteNative(temp)) {
        if (FILE* f = std::fopen(temp, "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(std::uint8_t(c));
            std::fclose(f);
        }
    }
    std::remove(temp);
    return bytes;
}

}  // namespace

class NoteTool : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Open(1, 0);
        score = doc->GetScore();
        pane = view->GetPane(0);
        g_toolState.tool = ToolState::kNote;
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        g_preferences.SetByte(Preferences::kAdvanceCursor, 1);
    }
    // The pane point of time `tick` in bar `bar` at a staff position of the first track.
    POINT At(int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* staff = b->GetLine()->GetStaff(0);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                     LONG(staff->PositionToY(staffPosition) - paper.top)};
    }
    // The pointer rests at the point, then the left button clicks there.
    void ClickAt(POINT p, UINT mods = fw::uitest::kNone) {
        fw::uitest::Move(pane, int(p.x), int(p.y), mods);
        fw::uitest::Click(pane, int(p.x), int(p.y), fw::uitest::kLeft, mods);
        fw::uitest::RunUntilIdle();
    }
    std::vector<Entered> Items(int track, int bar) {
        std::vector<Entered> out;
        trkbar::ForEachLiveItem(score->GetTrkBar(track, bar), [&](CBarItem* it) {
            if (it->IsNote())
                out.push_back({false, it->TimeField(), entry::HeadPos(entry::HeadAt(it, 0)),
                               entry::HeadAt(it, 0)[entry::kHeadPitch], entry::HeadCount(it)});
            else if (it->IsRest())
                out.push_back({true, it->TimeField(), 0, -1, 0});
        });
        return out;
    }
    // A pane point that the first note of the bar's own hit test takes.
    POINT HeadPoint(int track, int bar) {
        CTrkBar* tb = score->GetTrkBar(track, bar);
        CBarItem* note = nullptr;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (item->IsNote() && !note) note = item;
        });
        if (!note) return POINT{-1, -1};
        RECT bounds{};
        static_cast<CScoreItem*>(note)->GetBounds(&bounds);
        tb->SetCurrent();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        for (int y = int(bounds.bottom); y >= int(bounds.top); --y)
            for (int x = int(bounds.left); x <= int(bounds.right); ++x)
                if (static_cast<CScoreItem*>(note)->HitTest(x, y)) return POINT{LONG(x - paper.left), LONG(y - paper.top)};
        return POINT{-1, -1};
    }
    std::vector<Entered> Notes(int track, int bar) {
        std::vector<Entered> out;
        for (const Entered& e : Items(track, bar))
            if (!e.rest) out.push_back(e);
        return out;
    }

    CScore* score = nullptr;
    CPagePane* pane = nullptr;
};

TEST_F(NoteTool, FourClickedQuartersRiseAndFourUndosGiveBackTheNewScore) {
    const std::vector<std::uint8_t> fresh = Saved(*doc);
    ASSERT_FALSE(fresh.empty());
    for (int i = 0; i < 4; ++i) ClickAt(At(0, 480 * i, i));
    // Treble clef, C major: staff position 0 is the middle line's B.
    const std::vector<Entered> want{
        {false, 0, 0, 71, 1}, {false, 480, 1, 72, 1}, {false, 960, 2, 74, 1}, {false, 1440, 3, 76, 1}};
    EXPECT_EQ(Notes(0, 0), want);
    EXPECT_EQ(doc->GetUndoCount(), 4);
    for (int i = 0; i < 4; ++i) doc->Undo();
    EXPECT_TRUE(Notes(0, 0).empty());
    EXPECT_EQ(Saved(*doc), fresh);
}

// The pitch of a clicked note: chosen accidental on the natural note of the staff position, an
// accidental carried from an earlier note of the voice, and an earlier note of another staff
// position that carries nothing.
TEST_F(NoteTool, PitchFromStaffPositionAccidentalAndEarlierNotes) {
    struct Case {
        const char* name;
        int earlierPosition, earlierAccidental;  // a first note at t0 (-99: none)
        int position, accidental;                // the note at t960
        int pitch;
    } cases[] = {
        {"natural", -99, 0, 1, 0, 72},
        {"sharp chosen", -99, 0, 1, 1, 73},
        {"flat chosen", -99, 0, 0, 2, 70},
        {"double sharp chosen", -99, 0, 1, 4, 74},
        {"double flat chosen", -99, 0, 0, 5, 69},
        {"natural chosen", -99, 0, 0, 3, 71},
        {"sharp carried from an earlier note", 1, 1, 1, 0, 73},
        {"flat carried from an earlier note", 0, 2, 0, 0, 70},
        {"an earlier sharp elsewhere carries nothing", 2, 1, 1, 0, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (doc->GetUndoPosition() > 0) doc->Undo();
        if (c.earlierPosition != -99) {
            g_toolState.accidental = std::uint8_t(c.earlierAccidental);
            ClickAt(At(0, 0, c.earlierPosition));
        }
        g_toolState.accidental = std::uint8_t(c.accidental);
        ClickAt(At(0, 960, c.position));
        g_toolState.accidental = 0;
        const std::vector<Entered> notes = Notes(0, 0);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().time, 960);
        EXPECT_EQ(notes.back().pitch, c.pitch);
    }
}

TEST_F(NoteTool, AClickNearANoteAddsAChordToneAtItsTime) {
    ClickAt(At(0, 480, 0));
    ClickAt(At(0, 480, 4));
    const std::vector<Entered> notes = Notes(0, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].time, 480);
    EXPECT_EQ(notes[0].heads, 2);
    EXPECT_EQ(doc->GetUndoCount(), 2);
    doc->Undo();
    EXPECT_EQ(Notes(0, 0)[0].heads, 1);
}

TEST_F(NoteTool, RestValuesTakeTheDurationsOfTheNoteValues) {
    g_toolState.subTool = ToolState::kRestSub;
    g_toolState.value = 11 + 3;
    ClickAt(At(0, 0, 0));
    g_toolState.subTool = ToolState::kNoteSub;
    g_toolState.value = 3;
    ClickAt(At(0, 480, 0));
    // The quarter rest at 0 leaves room for the quarter note at 480.
    const std::vector<Entered> items = Items(0, 0);
    ASSERT_GE(items.size(), 2u);
    EXPECT_TRUE(items[0].rest);
    EXPECT_EQ(items[0].time, 0);
    EXPECT_EQ(Notes(0, 0), (std::vector<Entered>{{false, 480, 0, 71, 1}}));
}

TEST_F(NoteTool, ANoteSoundsWhilePressedAndStopsAtTheRelease) {
    std::vector<testsupport::MidiRecorder::Sent>& sent = testsupport::RecordedMidi();
    sent.clear();
    g_preferences.SetByte(Preferences::kDragNote, 1);
    ClickAt(At(0, 0, 1));
    std::vector<std::pair<int, int>> notes;
    for (const auto& s : sent)
        if ((s.a & 0xF0) == 0x90) notes.push_back({s.b, s.c});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].first, 72);
    EXPECT_GT(notes[0].second, 0);
    EXPECT_EQ(notes[1], std::make_pair(72, 0));
}

TEST_F(NoteTool, TheInsertionPointMovesOnUnlessShiftIsHeld) {
    ClickAt(At(0, 0, 0));
    EXPECT_EQ(doc->location.barIndex, 0);
    EXPECT_EQ(int(doc->location.time), 480);
    ClickAt(At(0, 480, 0), fw::uitest::kShift);
    EXPECT_EQ(int(doc->location.time), 480);
    EXPECT_EQ(Notes(0, 0).size(), 2u);
}

TEST_F(NoteTool, ANoteThatFillsTheBarMovesTheInsertionPointAndThePointerToTheNextBar) {
    for (int i = 0; i < 4; ++i) ClickAt(At(0, 480 * i, 0));
    EXPECT_EQ(doc->location.barIndex, 1);
    EXPECT_EQ(int(doc->location.time), 0);
    // The pointer was put at the new insertion point.
    POINT want = At(1, 0, 0);
    pane->ClientToScreen(&want);
    POINT pointer{};
    fw::GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, want.x);
    EXPECT_EQ(pointer.y, want.y);
}

TEST_F(NoteTool, AVoiceBeyondTheTracksLimitIsRefused) {
    score->GetTrack(0)->SetVoiceCount(1);
    fw::uitest::Move(pane, int(At(0, 0, 0).x), int(At(0, 0, 0).y));
    fw::uitest::RunUntilIdle();
    doc->location.voice = 1;
    doc->paneLocation.voice = 1;
    fw::uitest::Click(pane, int(At(0, 0, 0).x), int(At(0, 0, 0).y));
    fw::uitest::RunUntilIdle();
    EXPECT_TRUE(Notes(0, 0).empty());
    EXPECT_EQ(doc->GetUndoCount(), 0);
}

TEST_F(NoteTool, TheAccidentalSubToolDoesNothingOnEmptyStaff) {
    g_toolState.subTool = ToolState::kAccidentalSub;
    g_toolState.button = 1;
    const std::vector<std::uint8_t> before = Saved(*doc);
    ClickAt(At(0, 480, 0));
    EXPECT_EQ(doc->GetUndoCount(), 0);
    EXPECT_EQ(Saved(*doc), before);
}

TEST_F(NoteTool, TheNoteToolLeftOfTheBarContentSelects) {
    CBar* b = score->GetBar(0);
    CStaff* staff = b->GetLine()->GetStaff(0);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    const POINT p{LONG(b->GetLeft() - 2 * staff->GetLineSpacing() - paper.left), LONG(staff->PositionToY(0) - paper.top)};
    ClickAt(p);
    EXPECT_TRUE(Notes(0, 0).empty());
    EXPECT_EQ(doc->GetUndoCount(), 0);
}

// Automatic correction asks before it keeps a note: "是" keeps it, "否" leaves the score and the
// undo list as they were before the click.
TEST_F(NoteTool, TheChecksAskAndANoTakesTheClickBack) {
    g_preferences.SetByte(Preferences::kCorrect, 1);
    CTrack* track = score->GetTrack(0);
    track->SetLowRange(60);
    track->SetHighRange(72);
    struct Case {
        const char* name;
        int answer;
        UINT dialog;
        bool kept;
    } cases[] = {{"out of range, yes", IDOK, 404, true}, {"out of range, no", IDCANCEL, 404, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (doc->GetUndoPosition() > 0) doc->Undo();
        const int undo = doc->GetUndoCount();
        const std::vector<std::uint8_t> before = Saved(*doc);
        std::string text;
        const std::size_t shown = fw::uitest::ModalsRun().size();
        fw::uitest::OnNextModal([&](CDialog& d) {
            char buffer[256] = {};
            d.GetDlgItemText(3, buffer, int(sizeof buffer));
            text = buffer;
            d.EndDialog(c.answer);
        });
        ClickAt(At(0, 0, 8));  // C6, above the range
        ASSERT_EQ(fw::uitest::ModalsRun().size(), shown + 1);
        EXPECT_EQ(fw::uitest::ModalsRun().back(), c.dialog);
        EXPECT_NE(text.find("(C6)"), std::string::npos) << text;
        EXPECT_NE(text.find("C4"), std::string::npos) << text;
        EXPECT_NE(text.find("C5"), std::string::npos) << text;
        if (c.kept) {
            EXPECT_EQ(Notes(0, 0).size(), 1u);
            EXPECT_EQ(doc->GetUndoCount(), undo + 1);
        } else {
            EXPECT_TRUE(Notes(0, 0).empty());
            EXPECT_EQ(doc->GetUndoCount(), undo);
            EXPECT_EQ(Saved(*doc), before);
        }
    }
}

TEST_F(NoteTool, ABarMadeTooFullAsksFirst) {
    for (int i = 0; i < 3; ++i) ClickAt(At(0, 480 * i, 0));
    g_preferences.SetByte(Preferences::kCorrect, 1);
    g_toolState.value = 2;  // a half note where a quarter is left
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "yes" : "no");
        const int undo = doc->GetUndoCount();
        const std::size_t shown = fw::uitest::ModalsRun().size();
        fw::uitest::OnNextModal([answer](CDialog& d) { d.EndDialog(answer); });
        ClickAt(At(0, 1440, 2));
        ASSERT_EQ(fw::uitest::ModalsRun().size(), shown + 1);
        EXPECT_EQ(fw::uitest::ModalsRun().back(), 403u);
        EXPECT_EQ(doc->GetUndoCount(), answer == IDOK ? undo + 1 : undo);
        EXPECT_EQ(Notes(0, 0).size(), answer == IDOK ? 4u : 3u);
    }
}

// The question opens from the tool's mouse handler while the tool holds the mouse: its buttons
// take the clicks all the same. Three quarters leave 480 of the bar's 1920 ticks; a half note at
// 1440 would make 2400. "否" (button 2) leaves the three quarters; "是" (button 1) keeps the half
// note as a fourth note. No answer is left to the dialog's forced end.
TEST_F(NoteTool, TheTooFullQuestionTakesAClickOnItsButtons) {
    for (int i = 0; i < 3; ++i) ClickAt(At(0, 480 * i, 0));
    g_preferences.SetByte(Preferences::kCorrect, 1);
    g_toolState.value = 2;  // a half note
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "yes" : "no");
        const int forced = fw::uitest::ForcedEnds();
        const std::size_t shown = fw::uitest::ModalsRun().size();
        fw::uitest::OnNextModal([button](CDialog& d) { fw::uitest::ClickControl(&d, button); });
        ClickAt(At(0, 1440, 2));
        ASSERT_EQ(fw::uitest::ModalsRun().size(), shown + 1);
        EXPECT_EQ(fw::uitest::ModalsRun().back(), 403u);
        EXPECT_EQ(fw::uitest::ForcedEnds(), forced) << "the click ended the question";
        EXPECT_EQ(Notes(0, 0).size(), button == IDOK ? 4u : 3u);
    }
}

// On a percussion staff the drum map gives the clicked position its key and its note head.
TEST_F(NoteTool, APercussionStaffTakesTheDrumMapsKeyAndHead) {
    CTrack* track = score->GetTrack(0);
    track->SetStaffKind(1);
    rec::Put<std::int8_t>(track, CTrack::kDrumPositions + 0, 2);
    rec::Put<std::uint8_t>(track, CTrack::kDrumKeys + 0, 38);
    rec::Put<std::uint8_t>(track, CTrack::kDrumHeads + 0, 3);
    rec::Put<std::uint8_t>(track, CTrack::kDrumVoices + 0, 0);
    ClickAt(At(0, 0, 2));
    const std::vector<Entered> notes = Notes(0, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 38);
    EXPECT_EQ(notes[0].staffPosition, 2);
    CBarItem* note = nullptr;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
        if (it->IsNote()) note = it;
    });
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(entry::HeadAt(note, 0)[entry::kHeadShape] >> 2, 3);
}

// A note entered where another voice already has notes gets its stem by its voice: up for an
// even voice, down for an odd one; the first voice's notes then stem up whatever their heads
// gave them (a high note of voice 0 whose own stem went down turns it up).
TEST_F(NoteTool, TwoVoicesTakeTheirStemsByTheirVoice) {
    score->GetTrack(0)->SetVoiceCount(2);
    g_entry.autoRests = false;  // nothing but the two notes in the bar
    for (const int first : {-6, 6}) {  // a low note whose own stem goes up, a high one's down
        SCOPED_TRACE(first);
        while (doc->GetUndoPosition() > 0) doc->Undo();
        doc->location.voice = 0;
        doc->paneLocation.voice = 0;
        ClickAt(At(0, 0, first));
        fw::uitest::Move(pane, int(At(0, 960, -5).x), int(At(0, 960, -5).y));
        fw::uitest::RunUntilIdle();
        doc->location.voice = 1;
        doc->paneLocation.voice = 1;
        fw::uitest::Click(pane, int(At(0, 960, -5).x), int(At(0, 960, -5).y));
        fw::uitest::RunUntilIdle();
        std::vector<std::pair<int, bool>> stems;  // voice, stem up
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->IsNote()) stems.push_back({it->VoiceField(), entry::IsStemUp(it)});
        });
        EXPECT_EQ(stems, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));  // voice 1's low note down
    }
    g_entry.autoRests = true;
}

// On a tablature staff the dragged note moves with Shift forced on and its first head marked;
// neither outlives the move.
TEST_F(NoteTool, ATablatureDragLeavesNeitherShiftNorTheHeadMarkBehind) {
    score->GetTrack(0)->SetStaffKind(2);
    const POINT p = At(0, 480, 0), q = At(0, 480, 4);
    bool shiftAfterMove = true;
    int markAfterMove = -1;
    fw::uitest::Move(pane, int(p.x), int(p.y));
    fw::uitest::Press(pane, int(p.x), int(p.y));
    fw::uitest::Move(pane, int(q.x), int(q.y));
    fw::uitest::Call([&] {
        auto* tool = dynamic_cast<CNoteTool*>(doc->currentTask);
        if (!tool) return;
        shiftAfterMove = g_platform.shiftDown != 0;
        markAfterMove = entry::HeadAt(tool->ScratchItem(), 0)[entry::kHeadShape] & entry::kHeadSelectedBit;
    });
    fw::uitest::Release(pane, int(q.x), int(q.y));
    fw::uitest::RunUntilIdle();
    EXPECT_FALSE(shiftAfterMove);
    EXPECT_EQ(markAfterMove, 0);
}

// Clicks that end before the tool: the click that activated the window, a click while the
// transport runs, and the note tool left of the bar content (tested above) place nothing.
TEST_F(NoteTool, TheActivatingClickAndARunningTransportPlaceNothing) {
    struct Case {
        const char* name;
        bool activating;
        int transport;
    } cases[] = {{"activating click", true, 0}, {"playing", false, 1}, {"recording", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd->ignoreNextClick = c.activating ? 1 : 0;
        SetTransportState(c.transport);
        ClickAt(At(0, 480, 0));
        SetTransportState(0);
        EXPECT_TRUE(Notes(0, 0).empty());
        EXPECT_EQ(doc->GetUndoCount(), 0);
        EXPECT_EQ(wnd->ignoreNextClick, 0);
    }
    ClickAt(At(0, 480, 0));
    EXPECT_EQ(Notes(0, 0).size(), 1u);
}

// A click while text is typed into the page only ends the typing: no note, the editor closed;
// the next click places the note.
TEST_F(NoteTool, AClickWhileTextIsTypedOnlyClosesTheEditor) {
    g_toolState.tool = ToolState::kText;
    g_toolState.button = 0;
    const POINT above = At(0, 240, 12);
    fw::uitest::Move(pane, int(above.x) + 7, int(above.y) + 5);
    ClickAt(above);
    ASSERT_NE(doc->textTask, nullptr) << "the text tool's click opens the editor";
    g_toolState.tool = ToolState::kNote;
    g_toolState.subTool = ToolState::kNoteSub;
    g_toolState.value = 3;
    ClickAt(At(0, 480, 0));
    EXPECT_EQ(doc->textTask, nullptr);
    EXPECT_EQ(pane->textEditor, nullptr);
    EXPECT_TRUE(Notes(0, 0).empty());
    ClickAt(At(0, 480, 0));
    EXPECT_EQ(Notes(0, 0).size(), 1u);
}

// The first note in a bar whose only content is the whole-bar rest takes the rest's place; a
// small note is entered as a grace note.
TEST_F(NoteTool, TheWholeBarRestGivesWayAndASmallNoteIsAGraceNote) {
    g_toolState.subTool = ToolState::kRestSub;
    g_toolState.value = 11 + 1;  // a whole rest
    ClickAt(At(2, 0, 0));
    g_toolState.subTool = ToolState::kNoteSub;
    g_toolState.value = 3;
    bool wholeRest = false;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 2), [&](CBarItem* it) {
        wholeRest = wholeRest || (it->IsRest() && it->TimeField() == 0 && entry::ValueCode(it) < 2);
    });
    ASSERT_TRUE(wholeRest);
    g_toolState.grace = 1;
    ClickAt(At(2, 480, 0));
    g_toolState.grace = 0;
    int notes = 0, graces = 0, wholeRests = 0;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, 2), [&](CBarItem* it) {
        notes += it->IsNote();
        graces += it->IsNote() && entry::IsGrace(it);
        wholeRests += it->IsRest() && it->TimeField() == 0 && entry::ValueCode(it) < 2;
    });
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(graces, 1);
    EXPECT_EQ(wholeRests, 0);
}

// What the press has built while the button is still down: a small note or rest is drawn at
// 60 percent, and a click on a note's column shows that note with the new head in front and its
// own heads invisible. The release enters one visible chord.
TEST_F(NoteTool, WhileTheButtonIsDownTheScratchShowsWhatTheReleaseEnters) {
    struct Seen {
        int scale = -1, heads = -1, head0Position = 99;
        std::vector<bool> invisible;
    };
    struct Case {
        const char* name;
        bool rest, grace, chordFirst;
        int scale, heads;
        std::vector<bool> invisible;  // per head of the scratch, head 0 first
    } cases[] = {
        {"a plain note draws at full size", false, false, false, 0, 1, {false}},
        {"a small note draws at 60 percent", false, true, false, 60, 1, {false}},
        {"a small rest draws at 60 percent", true, true, false, 60, 0, {}},
        {"a chord tone shows only its own head", false, false, true, 0, 2, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (doc->GetUndoPosition() > 0) doc->Undo();
        if (c.chordFirst) ClickAt(At(0, 480, 0));
        g_toolState.subTool = c.rest ? ToolState::kRestSub : ToolState::kNoteSub;
        g_toolState.value = c.rest ? 11 + 3 : 3;
        g_toolState.grace = c.grace ? 1 : 0;
        const POINT p = At(0, 480, 4);
        Seen seen;
        fw::uitest::Move(pane, int(p.x), int(p.y));
        fw::uitest::Press(pane, int(p.x), int(p.y));
        fw::uitest::Call([&] {
            auto* tool = dynamic_cast<CNoteTool*>(doc->currentTask);
            if (!tool) return;
            CBarItem* scratch = tool->ScratchItem();
            seen.scale = scratch->Scale();
            seen.heads = entry::HeadCount(scratch);
            if (seen.heads > 0) seen.head0Position = entry::HeadPos(entry::HeadAt(scratch, 0));
            for (int h = 0; h < seen.heads; ++h) seen.invisible.push_back((entry::HeadAt(scratch, h)[entry::kHeadShape] & 1) != 0);
        });
        fw::uitest::Release(pane, int(p.x), int(p.y));
        fw::uitest::RunUntilIdle();
        g_toolState.grace = 0;
        g_toolState.subTool = ToolState::kNoteSub;
        g_toolState.value = 3;
        EXPECT_EQ(seen.scale, c.scale);
        EXPECT_EQ(seen.heads, c.heads);
        EXPECT_EQ(seen.invisible, c.invisible);
        if (c.rest) continue;
        EXPECT_EQ(seen.head0Position, 4);
        // The entered note has every head it showed, none of them invisible.
        const std::vector<Entered> notes = Notes(0, 0);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].heads, c.heads);
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            for (int h = 0; it->IsNote() && h < entry::HeadCount(it); ++h)
                EXPECT_EQ(entry::HeadAt(it, h)[entry::kHeadShape] & 1, 0) << "head " << h;
        });
    }
}

namespace {
// The shown item of a command id (null when the menu has none).
const fw::uitest::MenuItem* Item(const fw::uitest::ShownMenu& menu, UINT id) {
    for (const fw::uitest::MenuItem& item : menu.items)
        if (item.id == id) return &item;
    return nullptr;
}
bool Grey(const fw::uitest::ShownMenu& menu, UINT id) {
    const fw::uitest::MenuItem* item = Item(menu, id);
    return item && (item->flags & MF_GRAYED);
}
}  // namespace

// The right click's menu: its items' states by what lies under the pointer and what is
// selected, the solo and mute of the voice, and the playing menu.
TEST_F(NoteTool, TheContextMenuShowsItsItemsByTheHitAndTheSelection) {
    const POINT empty = At(0, 480, 0);
    fw::uitest::Move(pane, int(empty.x), int(empty.y));
    fw::uitest::AnswerMenu(33340);  // solo
    fw::uitest::Click(pane, int(empty.x), int(empty.y), fw::uitest::kRight);
    fw::uitest::RunUntilIdle();
    ASSERT_EQ(fw::uitest::Menus().size(), 1u);
    const fw::uitest::ShownMenu nothing = fw::uitest::Menus().back();
    EXPECT_EQ(Item(nothing, 4118), nullptr) << "no enclosure without an item";
    for (const UINT id : {32918u, 32873u, 32878u, 57634u, 57635u, 57632u, 57637u}) EXPECT_TRUE(Grey(nothing, id)) << id;
    EXPECT_FALSE(Grey(nothing, 33461));
    ASSERT_NE(Item(nothing, 33340), nullptr);
    EXPECT_FALSE(Item(nothing, 33340)->flags & MF_CHECKED);
    const int voice = doc->location.allVoices ? -1 : int(doc->location.voice);
    EXPECT_TRUE(score->GetTrack(0)->IsSolo(voice));
    // The menu opens 80 pixels above the pointer.
    POINT screen = empty;
    pane->ClientToScreen(&screen);
    EXPECT_EQ(nothing.y, screen.y - 80);

    // On a note: the note is selected, so the clipboard's items but paste are there.
    ClickAt(At(0, 0, 0));
    const POINT note = HeadPoint(0, 0);
    fw::uitest::Move(pane, int(note.x), int(note.y));
    fw::uitest::RunUntilIdle();
    fw::uitest::AnswerMenu(0);
    fw::uitest::Click(pane, int(note.x), int(note.y), fw::uitest::kRight);
    fw::uitest::RunUntilIdle();
    ASSERT_EQ(fw::uitest::Menus().size(), 2u);
    const fw::uitest::ShownMenu onNote = fw::uitest::Menus().back();
    EXPECT_TRUE(Item(onNote, 33340)->flags & MF_CHECKED) << "the voice is solo now";
    EXPECT_EQ(Item(onNote, 4118), nullptr) << "a note has no enclosure";
    for (const UINT id : {32918u, 57634u, 57635u, 57632u}) EXPECT_FALSE(Grey(onNote, id)) << id;
    EXPECT_TRUE(Grey(onNote, 57637));

    // While the score plays: the playing menu, solo and mute first.
    PlaybackRunning() = true;
    fw::uitest::AnswerMenu(0);
    fw::uitest::Click(pane, int(empty.x), int(empty.y), fw::uitest::kRight);
    fw::uitest::RunUntilIdle();
    PlaybackRunning() = false;
    ASSERT_EQ(fw::uitest::Menus().size(), 3u);
    const fw::uitest::ShownMenu played = fw::uitest::Menus().back();
    ASSERT_GE(played.items.size(), 2u);
    EXPECT_EQ(played.items[0].id, 33340u);
    EXPECT_EQ(played.items[1].id, 33341u);
}

// "Show instrument" only for a track played by an engine instrument (port 2000 on); the playing
// menu checks solo and mute of the voice as the page menu does; two selected notes keep Copy and
// grey Paste.
TEST_F(NoteTool, TheContextMenusItemStatesFollowThePortThePlayingStateAndTheSelection) {
    ClickAt(At(0, 0, 0));
    ClickAt(At(0, 480, 2));
    ASSERT_EQ(Notes(0, 0).size(), 2u);
    const POINT empty = At(0, 1440, 0);
    auto menuAt = [&](POINT p) {
        fw::uitest::Move(pane, int(p.x), int(p.y));
        fw::uitest::RunUntilIdle();
        fw::uitest::AnswerMenu(0);
        fw::uitest::Click(pane, int(p.x), int(p.y), fw::uitest::kRight);
        fw::uitest::RunUntilIdle();
        return fw::uitest::Menus().back();
    };
    CTrack* track = score->GetTrack(0);
    struct Case {
        int device;
        bool grey;
    };
    for (const Case c : {Case{0, true}, Case{1999, true}, Case{2000, false}, Case{2003, false}}) {
        SCOPED_TRACE(c.device);
        track->SetDevice(c.device);
        const fw::uitest::ShownMenu m = menuAt(empty);
        ASSERT_NE(Item(m, 33415), nullptr);
        EXPECT_EQ(Grey(m, 33415), c.grey);
    }
    // Chosen for a port that no engine instrument of the rack holds, it puts the track back on
    // the default port.
    g_preferences.SetWord(Preferences::kDefaultDevice, 3);
    track->SetDevice(2003);
    fw::uitest::Move(pane, int(empty.x), int(empty.y));
    fw::uitest::RunUntilIdle();
    fw::uitest::AnswerMenu(33415);
    fw::uitest::Click(pane, int(empty.x), int(empty.y), fw::uitest::kRight);
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(track->GetDevice(), 3);
    EXPECT_TRUE(doc->IsModified());
    track->SetDevice(0);

    const int voice = doc->location.allVoices ? -1 : int(doc->location.voice);
    track->SetMuted(voice, true);
    PlaybackRunning() = true;
    const fw::uitest::ShownMenu played = menuAt(empty);
    PlaybackRunning() = false;
    ASSERT_GE(played.items.size(), 2u);
    EXPECT_FALSE(played.items[0].flags & MF_CHECKED) << "not solo";
    EXPECT_TRUE(played.items[1].flags & MF_CHECKED) << "muted";
    EXPECT_EQ(Item(played, 57637), nullptr) << "the playing menu has no clipboard items";
    track->SetMuted(voice, false);

    CSelect* sel = doc->GetSelection();
    sel->ClearAll();
    CTrkBar* tb = score->GetTrkBar(0, 0);
    trkbar::ForEachLiveItem(tb, [&](CBarItem* it) {
        if (it->IsNote()) sel->SelectItem(it, CSelect::kWhole, tb, true);
    });
    ASSERT_EQ(sel->GetItemCount(), 2);
    const fw::uitest::ShownMenu two = menuAt(empty);
    EXPECT_FALSE(Grey(two, 57634));
    EXPECT_TRUE(Grey(two, 57637));
    EXPECT_EQ(Item(two, 4118), nullptr);
}

TEST_F(NoteTool, AClickOnANoteSelectsItInsteadOfPlacingOne) {
    ClickAt(At(0, 0, 0));
    ASSERT_EQ(doc->GetUndoCount(), 1);
    ClickAt(HeadPoint(0, 0));
    EXPECT_EQ(Notes(0, 0).size(), 1u);
    EXPECT_EQ(Notes(0, 0)[0].heads, 1);
    EXPECT_EQ(doc->GetUndoCount(), 1);
    EXPECT_EQ(doc->GetSelection()->GetItemCount(), 1);
}

// The accidental sub-tool on a note selects the note and hands "Add Accidental" (4000) to the
// document (whose operation comes with the accidental commands); no note is placed.
TEST_F(NoteTool, TheAccidentalSubToolOnANoteSelectsItForAddAccidental) {
    ClickAt(At(0, 0, 1));  // C5
    ASSERT_EQ(Notes(0, 0).size(), 1u);
    g_toolState.subTool = ToolState::kAccidentalSub;
    g_toolState.button = 1;  // sharp
    g_toolState.accidental = 1;
    ClickAt(HeadPoint(0, 0));
    g_toolState.accidental = 0;
    const std::vector<Entered> notes = Notes(0, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].heads, 1);
    EXPECT_EQ(doc->GetSelection()->GetItemCount(), 1);
    EXPECT_EQ(doc->GetUndoCount(), 1);
}

// What a clicked note repaints, against a full paint of the same score: every click and every
// undo leaves the pane as a full paint draws it (no head, stem, rest or bar left behind or
// missing), and a chord tone whose column stays as it was repaints its own staff only (a mark
// laid on the other staff's lines beforehand stays).
class NoteToolPicture : public NoteTool {
protected:
    void SetUp() override {
        NoteTool::SetUp();
        Open(1, 0, 100, RECT{0, 0, 820, 620}, 1);  // piano: treble and bass
        score = doc->GetScore();
        pane = view->GetPane(0);
    }
    // The pane point of a tick in bar `bar` at a staff position of staff `staff`.
    POINT On(int staff, int bar, int tick, int staffPosition) {
        CBar* b = score->GetBar(bar);
        CStaff* st = b->GetLine()->GetStaff(staff);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                     LONG(st->PositionToY(staffPosition) - paper.top)};
    }
    // The pane as the edits left it, without the marks drawn over it by inversion (the pointer's
    // note preview, the blinking insertion point), which a paint takes away.
    std::vector<COLORREF> AsLeft() {
        pane->DrawPreview(false);
        if (doc->location.cursorDrawn) pane->BlinkCaret();
        RECT client;
        pane->GetClientRect(&client);
        return Pixels(pane, client);
    }
    std::vector<COLORREF> FullPaint() {
        pane->Invalidate();
        pane->UpdateWindow();
        return AsLeft();
    }
};

TEST_F(NoteToolPicture, AClickAndItsUndoLeaveThePaneAsAFullPaintDrawsIt) {
    // The bass: a half note at the start of bar 0 and one at its middle.
    g_toolState.value = 2;
    ClickAt(On(1, 0, 0, 0));
    ClickAt(On(1, 0, 960, 0));
    g_toolState.value = 3;
    ASSERT_EQ(Notes(1, 0).size(), 2u);
    struct Case {
        const char* name;
        int tick, position;
        // Whether the bass notes keep their places (the bar keeps its columns and width).
        bool bassStays;
        int heads;  // of the treble's note at 480 after the click
    } cases[] = {
        // The treble's first note: a quarter at 480, where the bar had no column (a quarter rest
        // comes before it): the bar is spaced anew and the bass's second half note moves.
        {"a quarter where the bar had no column", 480, 0, false, 1},
        // B4 with F5 a fifth above it: the chord keeps its column, the bar its spacing.
        {"a chord tone a fifth above", 480, 4, true, 2},
        // C5 a second above B4: its head goes to the stem's other side, within the column.
        {"a chord tone a second above", 480, 1, true, 3},
        // A tone eight spaces above the top line, on ledger lines past where the chord reached.
        {"a chord tone high above the staff", 480, 20, true, 4},
        // An eighth at 960 (the half rest there gives way to the eighth and rests after it):
        // new columns after 960 widen the bar, whose share of the system grows.
        {"an eighth at the bar's middle", 960, 0, false, 4},
    };
    std::vector<std::vector<COLORREF>> before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        before.push_back(FullPaint());
        std::vector<int> bassXs;
        trkbar::ForEachLiveItem(score->GetTrkBar(1, 0), [&](CBarItem* it) {
            if (it->IsNote()) bassXs.push_back(score->GetBar(0)->FractionToX(it->PositionField()));
        });
        ASSERT_EQ(bassXs.size(), 2u);
        // A mark on the bass staff's lines in bar 1, which a chord tone of bar 0 does not touch.
        CStaff* bass = score->GetBar(1)->GetLine()->GetStaff(1);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const int markX = (score->GetBar(1)->GetLeft() + score->GetBar(1)->GetRight()) / 2 - paper.left;
        const RECT mark{markX - 4, bass->GetTopLine() - paper.top, markX + 4, bass->GetBottomLine() - paper.top};
        if (c.bassStays) {
            CClientDC dc(pane);
            dc.FillSolidRect(&mark, RGB(255, 0, 0));
        }
        ClickAt(On(0, 0, c.tick, c.position));
        std::vector<int> bassXsAfter;
        trkbar::ForEachLiveItem(score->GetTrkBar(1, 0), [&](CBarItem* it) {
            if (it->IsNote()) bassXsAfter.push_back(score->GetBar(0)->FractionToX(it->PositionField()));
        });
        ASSERT_EQ(bassXsAfter == bassXs, c.bassStays) << "the case moves the bass or keeps it, as it says";
        ASSERT_GE(Notes(0, 0).size(), 1u);
        EXPECT_EQ(Notes(0, 0)[0].heads, c.heads);
        std::vector<COLORREF> left = AsLeft();
        if (c.bassStays) {
            const std::vector<COLORREF> kept = Pixels(pane, mark);
            EXPECT_EQ(std::count(kept.begin(), kept.end(), RGB(255, 0, 0)), std::ptrdiff_t(kept.size()))
                << "the bass staff is not drawn again";
            // The mark goes the way a paint of its own would take it.
            pane->InvalidateRect(&mark, TRUE);
            pane->UpdateWindow();
            left = AsLeft();
        }
        EXPECT_EQ(Differ(left, FullPaint()), 0) << "the click's repaint equals a full paint";
    }
    // Each undo gives back the picture before its click, drawn as a full paint draws it.
    for (std::size_t k = std::size(cases); k-- > 0;) {
        SCOPED_TRACE(cases[k].name);
        doc->Undo();
        fw::uitest::RunUntilIdle();
        const std::vector<COLORREF> left = AsLeft();
        EXPECT_EQ(Differ(left, FullPaint()), 0) << "the undo's repaint equals a full paint";
        EXPECT_EQ(Differ(left, before[k]), 0) << "and the picture before the click";
    }
}

// Thirty-seconds clicked one after another into the first bars widen them until their system
// cannot hold its bars and sends one on: after every click, the one that sends it on among them,
// the pane shows what a full paint shows.
TEST_F(NoteToolPicture, ClicksThatSendABarToTheNextSystemLeaveThePaneAsAFullPaintDrawsIt) {
    g_toolState.value = 6;
    const int barsBefore = score->GetLine(0)->GetBarCount();
    bool sent = false;
    for (int i = 0; i < 4 * 32 && !sent; ++i) {
        SCOPED_TRACE(i);
        FullPaint();
        const int bar = i / 32;
        ClickAt(On(0, bar, 60 * (i % 32), i % 5));
        sent = score->GetLine(0)->GetBarCount() < barsBefore;
        ASSERT_EQ(int(Notes(0, bar).size()), i % 32 + 1);
        const std::vector<COLORREF> left = AsLeft();
        EXPECT_EQ(Differ(left, FullPaint()), 0) << "the click's repaint equals a full paint";
    }
    EXPECT_TRUE(sent) << "a bar went on to the next system";
    // The undo brings the bar back.
    const std::vector<COLORREF> before = FullPaint();
    doc->Undo();
    fw::uitest::RunUntilIdle();
    EXPECT_EQ(score->GetLine(0)->GetBarCount(), barsBefore);
    EXPECT_EQ(Differ(AsLeft(), FullPaint()), 0) << "the undo's repaint equals a full paint";
}
