// How marks sound: Score > Articulations (33014) on a track's table and a mark's own edit (the
// mark tool's double-click) through the trill, mordent and articulation dialogs. Each reads the
// bytes back, and undo gives the score's bytes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DialogSteps.h"
#include "EditFixture.h"
#include "dialogs/ArticulationDlg.h"
#include "edit/MarkTask.h"
#include "dialogs/OrnamentDlgs.h"
#include "framework/Dialog.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Articulation.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "notation/RawNote.h"

namespace {

using edittest::Choose;
using edittest::EditScore;
using edittest::Type;
namespace ui = fw::uitest;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

std::vector<std::uint8_t> Table(EditScore& s, int track) {
    const MarkPlaybackTable& t = s.score->GetTrack(track)->MarkTable();
    return std::vector<std::uint8_t>(t.bytes, t.bytes + sizeof t.bytes);
}

const MarkPlayback& Entry(EditScore& s, int track, int entry) { return s.score->GetTrack(track)->MarkTable().Entry(entry); }

// A note of track t's bar b with one mark of the code; the note as it lies in its bar.
CRawNote* NoteWithMark(EditScore& s, int t, int b, int code, std::vector<int> pitches = {67}) {
    CRawNote* note = s.AddNote(t, b, 0, 4, pitches);
    return static_cast<CRawNote*>(s.AddMark(note, code));
}

void RunMarkTask(EditScore& s, CRawNote* note, int markIndex) {
    g_model.hitItem = note;
    g_model.hitPart = std::int16_t(markIndex);
    auto* task = new CEditMarkTask;
    task->Attach(s.doc.get(), CEditMarkTask::kMenu, 0);
    s.doc->DoTask(task);
    ui::RunUntilIdle();
}

// --- the track's table -------------------------------------------------------------------------

// OK with nothing changed leaves the new table's defaults byte for byte (entries 0-19 with
// both offsets -10, the jazz entries none) as one undo step; a custom tremolo of 12 is stored
// as -12 and shows again as 12 with its radio; the jazz page's arrow keys wrap within its 12
// marks and never reach entries 32-63; a velocity kind leaves the other options.
TEST(ArticulationDlg, TheTrackTableTakesTheShownEntriesAsOneUndoStep) {
    struct Case {
        const char* what;
        std::function<void(CDialog&)> steps;
        std::function<void(EditScore&)> check;
    };
    const Case cases[] = {
        {"nothing changed", [](CDialog&) {},
         [](EditScore& s) {
             MarkPlaybackTable defaults{};
             InitMarkPlaybackTable(defaults);
             const MarkPlaybackTable& t = s.score->GetTrack(0)->MarkTable();
             std::string differ;
             // Byte 15 holds each entry's own index in a score's table.
             for (int e = 0; e < 32; ++e)
                 for (int b = 0; b < MarkPlayback::kSize; ++b)
                     if (b != MarkPlayback::kIndexByte && t.Entry(e).bytes[b] != defaults.Entry(e).bytes[b])
                         differ += " " + std::to_string(e) + "." + std::to_string(b) + "=" + std::to_string(t.Entry(e).bytes[b]);
             EXPECT_TRUE(differ.empty()) << "entries 0-31 differ from a new table's at" << differ;
             for (int e : {0, 9, 19}) {
                 EXPECT_EQ(std::int8_t(t.Entry(e).bytes[CEditMarkDlg::kOffsetByte]), -10) << e;
                 EXPECT_EQ(std::int8_t(t.Entry(e).bytes[CEditMarkDlg::kOffsetByte + 1]), -10) << e;
             }
             EXPECT_EQ(t.Entry(20).bytes[CEditMarkDlg::kOffsetByte], 0);
             EXPECT_EQ(t.Entry(1).bytes[CEditMarkDlg::kOptions] & CEditMarkDlg::kDurationBit, CEditMarkDlg::kDurationBit);
             EXPECT_EQ(rec::Get<std::int16_t>(t.Entry(1).bytes, CEditMarkDlg::kDurationWord), 50);
         }},
        {"a custom tremolo of 12",
         [](CDialog& d) {
             ui::ClickControl(&d, CEditMarkDlg::kCustomTremolo);
             Type(d, CEditMarkDlg::kTremoloCount, "12");
             ui::Key(&d, VK_RIGHT);
             ui::Key(&d, VK_LEFT);
         },
         [](EditScore& s) { EXPECT_EQ(std::int8_t(Entry(s, 0, 0).bytes[CEditMarkDlg::kTremoloByte]), -12); }},
        {"the jazz page wraps to its last mark",
         [](CDialog& d) {
             ui::ClickControl(&d, CEditMarkDlg::kJazzPage);
             ui::Key(&d, VK_LEFT);
             // Typing a duration switches the duration option on.
             Type(d, CEditMarkDlg::kDurationValue, "77");
             for (int k = 0; k < 12; ++k) ui::Key(&d, VK_RIGHT);
         },
         [](EditScore& s) {
             EXPECT_EQ(rec::Get<std::int16_t>(Entry(s, 0, 31).bytes, CEditMarkDlg::kDurationWord), 77);
             EXPECT_EQ(Entry(s, 0, 31).bytes[CEditMarkDlg::kOptions], CEditMarkDlg::kDurationBit);
         }},
        {"a velocity kind keeps the other options",
         [](CDialog& d) {
             ui::ClickControl(&d, CEditMarkDlg::kHold);
             ui::ClickControl(&d, CEditMarkDlg::kFirstVelocityKind + 2);
             Type(d, CEditMarkDlg::kVelocityValue, "150");
         },
         [](EditScore& s) {
             const MarkPlayback& e = Entry(s, 0, 0);
             EXPECT_EQ(e.bytes[CEditMarkDlg::kOptions], CEditMarkDlg::kVelocityBit | CEditMarkDlg::kHoldBit);
             EXPECT_EQ(e.bytes[CEditMarkDlg::kVelocityKindByte], 2);
             EXPECT_EQ(rec::Get<std::int16_t>(e.bytes, CEditMarkDlg::kVelocityWord), 150);
         }},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        s.doc->location.trackIndex = 0;
        const auto before = Bytes(s);
        std::vector<std::uint8_t> others[2] = {Table(s, 1), Table(s, 2)};
        const auto tableBefore = Table(s, 0);
        int tremoloShown = -1;
        bool customShown = false;
        ui::OnNextModal([&](CDialog& d) {
            c.steps(d);
            ui::Call([&] {
                tremoloShown = static_cast<CStdDlg&>(d).GetInt(CEditMarkDlg::kTremoloCount);
                customShown = static_cast<CStdDlg&>(d).GetCheck(CEditMarkDlg::kCustomTremolo);
            });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(CArticulationsTask::kMenu);
        ui::RunUntilIdle();
        c.check(s);
        if (std::string(c.what) == "a custom tremolo of 12") {
            EXPECT_EQ(tremoloShown, 12) << c.what;
            EXPECT_TRUE(customShown) << c.what;
        }
        const auto table = Table(s, 0);
        EXPECT_TRUE(std::equal(table.begin() + 2 + 32 * MarkPlayback::kSize, table.end(),
                               tableBefore.begin() + 2 + 32 * MarkPlayback::kSize))
            << c.what << ": entries 32-63 as they were";
        EXPECT_TRUE(Table(s, 1) == others[0] && Table(s, 2) == others[1]) << c.what << ": the other tracks";
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

// Choosing another track writes the table shown until then into its track at once; OK writes
// the shown one into the track shown; Cancel puts every track's table back and adds no undo
// step.
TEST(ArticulationDlg, ATrackChangeWritesTheShownTableAndCancelPutsEveryTableBack) {
    for (const bool cancel : {false, true}) {
        EditScore s;
        ui::Session session;
        s.doc->location.trackIndex = 0;
        const auto before = Bytes(s);
        const auto tables = std::vector<std::vector<std::uint8_t>>{Table(s, 0), Table(s, 1), Table(s, 2)};
        int writtenAtOnce = -1;
        ui::OnNextModal([&](CDialog& d) {
            Type(d, CEditMarkDlg::kDurationValue, "33");
            Choose(d, CEditMarkDlg::kTrack, 2);
            ui::Call([&] { writtenAtOnce = rec::Get<std::int16_t>(Entry(s, 0, 0).bytes, CEditMarkDlg::kDurationWord); });
            Type(d, CEditMarkDlg::kDurationValue, "44");
            ui::ClickControl(&d, cancel ? IDCANCEL : IDOK);
        });
        s.doc->OnCommandRange(CArticulationsTask::kMenu);
        ui::RunUntilIdle();
        EXPECT_EQ(writtenAtOnce, 33) << cancel;
        if (cancel) {
            EXPECT_TRUE(Table(s, 0) == tables[0] && Table(s, 1) == tables[1] && Table(s, 2) == tables[2]);
            EXPECT_TRUE(Bytes(s) == before);
            EXPECT_EQ(s.doc->GetUndoCount(), 0);
            continue;
        }
        EXPECT_EQ(rec::Get<std::int16_t>(Entry(s, 0, 0).bytes, CEditMarkDlg::kDurationWord), 33);
        EXPECT_EQ(rec::Get<std::int16_t>(Entry(s, 2, 0).bytes, CEditMarkDlg::kDurationWord), 44);
        EXPECT_TRUE(Table(s, 1) == tables[1]);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << "undone";
    }
}

// --- one mark ----------------------------------------------------------------------------------

// A staccato's own entry: the dialog shows only the current track, disabled, without the page
// radios; the grid's arrow keys do nothing; only the mark's 32 bytes change, and the score scope
// also gives every track's staccato entry and the other staccatos the entry.
TEST(EditMarkTask, AnArticulationEditsTheMarksOwnEntryAndTheScopeCarriesIt) {
    for (const int scope : {0, 2}) {
        EditScore s;
        ui::Session session;
        s.doc->location.trackIndex = 0;
        CRawNote* note = NoteWithMark(s, 0, 1, 24);
        NoteWithMark(s, 1, 2, 24);
        const auto before = Bytes(s);
        const auto table1 = Table(s, 1);
        const int otherBefore = rec::Get<std::int16_t>(
            static_cast<CRawNote*>(static_cast<CRawHead*>(s.Live(1, 2).front()))->GetMark(0)->Playback().bytes,
            CEditMarkDlg::kDurationWord);
        bool trackGreyed = false, pagesHidden = false;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                trackGreyed = !d.GetDlgItem(CEditMarkDlg::kTrack)->IsWindowEnabled();
                pagesHidden = !d.GetDlgItem(CEditMarkDlg::kStandardPage)->IsWindowVisible() &&
                              !d.GetDlgItem(CEditMarkDlg::kJazzPage)->IsWindowVisible();
            });
            ui::Key(&d, VK_RIGHT);
            Type(d, CEditMarkDlg::kDurationValue, "66");
            if (scope == 2) ui::ClickControl(&d, CEditMarkDlg::kScoreScope);
            ui::ClickControl(&d, IDOK);
        });
        RunMarkTask(s, note, 0);
        EXPECT_TRUE(trackGreyed);
        EXPECT_TRUE(pagesHidden);
        auto* edited = static_cast<CRawNote*>(static_cast<CRawHead*>(s.Live(0, 1).front()));
        const MarkPlayback& own = edited->GetMark(0)->Playback();
        EXPECT_EQ(rec::Get<std::int16_t>(own.bytes, CEditMarkDlg::kDurationWord), 66) << scope;
        auto* other = static_cast<CRawNote*>(static_cast<CRawHead*>(s.Live(1, 2).front()));
        EXPECT_EQ(rec::Get<std::int16_t>(other->GetMark(0)->Playback().bytes, CEditMarkDlg::kDurationWord),
                  scope == 2 ? 66 : otherBefore) << scope;
        if (scope == 2) EXPECT_EQ(std::memcmp(&Entry(s, 1, 9), &own, MarkPlayback::kSize), 0);
        else EXPECT_TRUE(Table(s, 1) == table1);
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << scope;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << scope << ": undone";
    }
}

// A mordent's pattern and lower flag give its code (pattern 0 with the lower note 5, pattern 1
// 4); the current track's scope carries them to the like mordents of that track only and
// leaves the track's table; Cancel changes no byte.
TEST(EditMarkTask, AMordentsPatternGivesItsCodeAndTheTrackScopeCarriesIt) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        bool cancel;
        int code;
        bool likeChanged;
    };
    const Case cases[] = {
        {"pattern 0, lower, the track", {CMordentDlg::kLower, CMordentDlg::kTrackScope}, false, 5, true},
        {"pattern 1", {CMordentDlg::kFirstPattern + 1}, false, 4, false},
        {"cancelled", {CMordentDlg::kLower}, true, 3, false},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        s.doc->location.trackIndex = 0;
        CRawNote* note = NoteWithMark(s, 0, 1, 3);
        NoteWithMark(s, 0, 3, 3);
        NoteWithMark(s, 1, 1, 3);
        const auto before = Bytes(s);
        const auto table = Table(s, 0);
        ui::OnNextModal([&](CDialog& d) {
            for (int id : c.clicks) ui::ClickControl(&d, id);
            ui::ClickControl(&d, c.cancel ? IDCANCEL : IDOK);
        });
        RunMarkTask(s, note, 0);
        auto markOf = [&](int t, int b) {
            return static_cast<CRawNote*>(static_cast<CRawHead*>(s.Live(t, b).front()))->GetMark(0);
        };
        EXPECT_EQ(markOf(0, 1)->Code(), c.code) << c.what;
        EXPECT_EQ(markOf(0, 3)->Code(), c.likeChanged ? c.code : 3) << c.what;
        EXPECT_EQ(markOf(1, 1)->Code(), 3) << c.what << ": another track";
        EXPECT_TRUE(Table(s, 0) == table) << c.what;
        if (c.cancel) {
            EXPECT_TRUE(Bytes(s) == before) << c.what;
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

// The n-th live note of track t's bar b, null none.
CRawNote* NoteAt(EditScore& s, int t, int b, int n = 0) {
    for (CBarItem* i : s.Live(t, b))
        if (i->IsNote() && n-- == 0) return static_cast<CRawNote*>(static_cast<CRawHead*>(i));
    return nullptr;
}

// The note's head of the pitch, -1 none.
int HeadOfPitch(CRawNote* note, int pitch) {
    for (int h = 0; h < note->HeadCountField(); ++h)
        if (note->Head(h)->Pitch() == pitch) return h;
    return -1;
}

// A note of two heads whose other head than G (67), invisible, plays the note's second half: a
// trill's notes as the note made them.
void WithInvisibleHead(CRawNote* note) {
    const int main = HeadOfPitch(note, 67);
    note->Head(main)->SetDuration(240);
    NoteHead* trillHead = note->Head(1 - main);
    trillHead->SetByte(NoteHead::kShapeByte, std::uint8_t(trillHead->Byte(NoteHead::kShapeByte) | NoteHead::kInvisible));
    trillHead->SetStartOffset(240);
    trillHead->SetDuration(240);
}

// A trill played faster (or by another interval) makes its notes again: the invisible heads go
// and the note plays until their end, and so do the notes it is tied on to, over the bar line
// and within the next bar; a new note length alone keeps them.
TEST(EditMarkTask, AFasterTrillRemovesTheInvisibleHeadsAlongItsTies) {
    struct Case {
        const char* what;
        int rateRadio;      // -1 none
        const char* length;
        int heads, duration;
    };
    const Case cases[] = {
        {"thirty-seconds", 3, nullptr, 1, 480},
        {"a new length alone", -1, "45", 2, 240},
        {"slower", 1, nullptr, 2, 240},
    };
    constexpr int kTie = 35300;
    // The chain's notes: the trill's note ends bar 1, the next two begin bar 2.
    struct At {
        int bar, n;
    };
    constexpr At kChain[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        s.doc->location.trackIndex = 0;
        // The Gs are tied one to the next; each note has an invisible head of another pitch.
        s.AddMark(s.AddNote(0, 1, 1440, 4, {67, 69}), 0);
        s.AddNote(0, 2, 0, 4, {67, 71});
        s.AddNote(0, 2, 480, 4, {67, 72});
        // The heads stand where the treble clef puts them (G4 two steps under the middle line),
        // as the layout keeps them.
        for (const int b : {1, 2}) {
            for (int n = 0; CRawNote* each = NoteAt(s, 0, b, n); ++n)
                for (int h = 0; h < each->HeadCountField(); ++h) {
                    const int pitch = each->Head(h)->Pitch();
                    each->Head(h)->SetPosition(pitch == 67 ? -2 : pitch == 69 ? -1 : pitch == 71 ? 0 : 1);
                }
            s.score->GetTrkBar(0, b)->RecalcPositions(-1);
        }
        for (const int b : {1, 2}) {
            s.score->GetTrkBar(0, b)->SetCurrent();
            for (int n = 0; CRawNote* each = NoteAt(s, 0, b, n); ++n) each->SelectPart(HeadOfPitch(each, 67));
            s.SelectExtent(0, 0, b, b);
            s.doc->GetSelection()->Recount();
            s.doc->OnCommandRange(kTie);
            s.doc->GetSelection()->ClearAll();
        }
        for (std::size_t k = 0; k < std::size(kChain); ++k) {
            CRawNote* n = NoteAt(s, 0, kChain[k].bar, kChain[k].n);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(n->HasTie(true, HeadOfPitch(n, 67)), k + 1 < std::size(kChain)) << c.what << ": note " << k;
            WithInvisibleHead(n);
        }
        CRawNote* note = NoteAt(s, 0, 1);
        NoteMark* mark = note->GetMark(0);
        mark->SetByte(CEditMarkTask::kTrillRate, 0x20);  // sixteenths, no acceleration
        mark->SetByte(CEditMarkTask::kTrillClocks, 60);
        const int undoBefore = s.doc->GetUndoCount();
        const auto before = Bytes(s);
        ui::OnNextModal([&](CDialog& d) {
            if (c.rateRadio >= 0) ui::ClickControl(&d, CTrillDlg::kFirstRate + c.rateRadio);
            if (c.length) Type(d, CTrillDlg::kClocks, c.length);
            ui::ClickControl(&d, IDOK);
        });
        RunMarkTask(s, note, 0);
        for (std::size_t k = 0; k < std::size(kChain); ++k) {
            CRawNote* after = NoteAt(s, 0, kChain[k].bar, kChain[k].n);
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->HeadCountField(), c.heads) << c.what << ": note " << k;
            const int main = HeadOfPitch(after, 67);
            ASSERT_GE(main, 0);
            EXPECT_EQ(after->Head(main)->Duration(), c.duration) << c.what << ": note " << k;
            EXPECT_EQ(after->HasTie(true, main), k + 1 < std::size(kChain)) << c.what << ": note " << k << " keeps its tie";
        }
        if (c.length) {
            EXPECT_EQ(NoteAt(s, 0, 1)->GetMark(0)->GetByte(CEditMarkTask::kTrillClocks), std::atoi(c.length)) << c.what;
        }
        ASSERT_EQ(s.doc->GetUndoCount(), undoBefore + 1) << c.what;
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << c.what << ": undone";
    }
}

}  // namespace
