// The clef tool's undo entry: the click saves every run before it writes into it (its own bar of
// the tracks around it, its staff's bars up to the next clef, the bars whose heads are drawn on
// its staff), so the undo and the redo bring in those runs as blocks of their own and the walk
// after the exchange reads only them and the runs that hold a clef or key signature, taking for
// every other run what the last walk that noted it found.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "edit/EditFixture.h"
#include "model/Clef.h"
#include "model/KeySig.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "support/RegisteredOperations.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"

namespace {

using edittest::EditScore;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

// A bass clef (palette button 1) clicked at `position` of track `track`'s bar `bar`, as the page
// pane's mouse task runs the tool: its entry goes on the undo list.
void ClefClick(EditScore& s, int track, int bar, int position) {
    g_toolState.tool = CClefTool::kToolId;
    g_toolState.button = 1;
    ScoreLocation& at = s.doc->location;
    at.trackIndex = track;
    at.barIndex = bar;
    at.position = position;
    at.staffPosition = 0;
    at.page = nullptr;
    at.staff = s.score->GetTrkBar(track, bar)->GetStaff();
    at.time = s.score->GetBar(bar)->FractionToTick(position);
    auto* tool = new CClefTool;
    tool->Start(s.doc.get(), nullptr, CClefTool::kToolId);
    tool->MouseDown(POINT{0, 0});
    tool->MouseUp(POINT{0, 0}, POINT{0, 0}, POINT{0, 0});
    ASSERT_TRUE(tool->IsUndoable());
    s.doc->PushUndo(tool);
}

// The score of every case: three tracks of 24 bars (a voice over a piano's two staves), a key
// signature of two flats at bar 5 of track 0 and a quarter note every third bar of each track
// (bars 0, 3, ..., 21), laid out.
void BuildScore(EditScore& s) {
    ASSERT_TRUE(s.AddKeyAndNotesEveryThirdBar());
    s.score->Reindex();
}

}  // namespace

// Every bar's run of every track counts, empty ones too (3 x 24 = 72). A clef in the middle of
// track 0's bar 8 saves, before it writes, bar 8 of tracks 0 to 2 (its snapshot holds the bar of
// the two tracks either side, and the bar is spaced again with every track's notes) and track
// 0's bars 9 to 23 (no later clef on that staff; no head of another track is drawn there): 18
// runs, which each exchange brings in. Besides them it reads the key's run (track 0, bar 5): 19.
// What came before the click decides what its first undo reads: after a layout pass, whose notes
// of every run stand, those 19; after a recalculation that noted nothing, every run, noting them
// for the redo; after another clef's undo and redo (track 2, bar 2), whose walk noted every run,
// the 19 and that clef's run. Each exchange after the first takes the notes of the one before.
// The undo gives the score's bytes back, the redo the click's, and both are the bytes that the
// whole passes (which take no note) give.
TEST(ClefTool, AnUndoOrRedoReadsOnlyTheRunsItBringsInAndThoseWithAClefOrKey) {
    struct Case {
        const char* what;
        std::function<void(EditScore&)> before;
        int firstUndoReads;
        int laterReads;
    };
    const Case cases[] = {
        {"after a layout pass", [](EditScore&) {}, 19, 19},
        {"after a recalculation that noted nothing", [](EditScore& s) { s.score->RecalcBars(false); }, 72, 19},
        {"after another clef's undo and redo",
         [](EditScore& s) {
             ClefClick(s, 2, 2, 600);
             s.doc->Undo();
             s.doc->Redo();
             s.doc->ClearUndo();
         },
         20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes[2][4];
        for (int whole = 0; whole < 2; ++whole) {
            EditScore s;
            testsupport::RegisteredOperations operations;
            s.score->wholeScorePasses = whole == 1;
            ASSERT_EQ(s.score->GetTrackCount(), 3);
            ASSERT_EQ(s.score->GetBarCount(), 24);
            BuildScore(s);
            ASSERT_TRUE(s.score->RecalcLayout(0));
            c.before(s);
            s.doc->ClearUndo();
            const auto before = Bytes(s);
            ClefClick(s, 0, 8, 600);
            ASSERT_EQ(s.doc->GetUndoCount(), 1);
            const auto after = Bytes(s);
            ASSERT_FALSE(after == before);
            bytes[whole][0] = before;
            bytes[whole][1] = after;
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                s.doc->Undo();
                EXPECT_TRUE(Bytes(s) == before) << "undo gives the score's bytes back";
                if (!whole) EXPECT_EQ(s.score->runsRead, round == 0 ? c.firstUndoReads : c.laterReads) << "undone";
                bytes[whole][2] = Bytes(s);
                s.doc->Redo();
                EXPECT_TRUE(Bytes(s) == after) << "redo gives the clef's score again";
                if (!whole) EXPECT_EQ(s.score->runsRead, c.laterReads) << "redone";
                bytes[whole][3] = Bytes(s);
            }
        }
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(bytes[0][k] == bytes[1][k]) << "as the whole passes give it, step " << k;
    }
}

// How far the click reaches decides the runs the exchange brings in. After a layout pass, with
// the key's run (track 0, bar 5) read besides them:
// - a clef already at the start of track 0's bar 15 ends the walk in that bar, whose run is saved
//   before the walk meets the clef: track 0's bars 8 to 15 and bar 8 of tracks 1 and 2, 10 runs,
//   the later clef's among them; 11 read;
// - a clef on the piano's treble staff (track 1) with a bass note of bar 13 drawn on it: track 1's
//   bars 8 to 23, bar 8 of tracks 0 and 2, and track 2's bar 13, whose head moves: 19 runs; 20
//   read.
// The bass note's head, drawn on the treble staff, stands 12 positions higher under the bass clef
// (middle C from -6 to 6) and back at -6 after the undo.
TEST(ClefTool, TheExchangeReadsTheRunsAsFarAsTheClefReaches) {
    struct Case {
        const char* what;
        std::function<void(EditScore&)> set;
        int track;
        int reads;
    };
    const Case cases[] = {
        {"a later clef on the staff",
         [](EditScore& s) {
             ClefClick(s, 0, 15, 0);
             s.doc->ClearUndo();
         },
         0, 11},
        {"a head of the staff below drawn on the clef's staff",
         [](EditScore& s) {
             CRawNote* note = s.AddNote(2, 13, 0, 3, {60});
             note->SetCrossStaffOffset(0, -1);
             note->Head(0)->SetPosition(-6);
             s.score->Reindex();
         },
         1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        testsupport::RegisteredOperations operations;
        BuildScore(s);
        c.set(s);
        ASSERT_TRUE(s.score->RecalcLayout(0));
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        ClefClick(s, c.track, 8, 600);
        const auto after = Bytes(s);
        ASSERT_FALSE(after == before);
        const auto crossedHead = [&] {
            int position = -99;
            trkbar::ForEachLiveItem(s.score->GetTrkBar(2, 13), [&](CBarItem* item) {
                if (item->IsNote() && item->TimeField() == 0 && static_cast<CRawNote*>(static_cast<CRawHead*>(item))->GetCrossStaffOffset(0) == -1)
                    position = static_cast<CRawNote*>(static_cast<CRawHead*>(item))->Head(0)->Position();
            });
            return position;
        };
        const bool crossing = c.track == 1;
        if (crossing) EXPECT_EQ(crossedHead(), 6) << "placed";
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << "undone";
        EXPECT_EQ(s.score->runsRead, c.reads) << "undone";
        if (crossing) EXPECT_EQ(crossedHead(), -6) << "undone";
        s.doc->Redo();
        EXPECT_TRUE(Bytes(s) == after) << "redone";
        EXPECT_EQ(s.score->runsRead, c.reads) << "redone";
        if (crossing) EXPECT_EQ(crossedHead(), 6) << "redone";
    }
}

// A clef click rewrites the clef of its staff in every later system without a recalculation of
// the bars. A bar inserted on the last page afterwards walks only from a late system, and that
// walk must start there from the new clef, as the whole passes do: a middle C then played into
// the last bar of the clicked staff stands under the bass clef, one step above the staff's top
// line (6; under the treble clef it would stand at -6). Clicked at the score's very start the
// staff's own clef changes; in the middle of bar 2 a clef item goes in.
TEST(ClefTool, ABarEditOnALaterPageStartsFromTheClickedClef) {
    constexpr int kBass = 1, kMiddleC = 60, kMiddleCUnderBass = 6;
    const struct {
        const char* what;
        int bar, position;
    } cases[] = {{"a clef in the middle of bar 2", 2, 600}, {"the staff's clef at the score's start", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> results[2];
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "whole passes" : "shorter passes");
            EditScore s;
            testsupport::RegisteredOperations operations;
            s.score->wholeScorePasses = whole;
            ASSERT_TRUE(s.score->RecalcLayout(0));
            ASSERT_GT(s.score->GetPageCount(), 1);
            ClefClick(s, 0, c.bar, c.position);
            const int partial = s.score->partialRecalcs;
            s.score->InsertBar(s.score->GetBarCount() - 1);
            if (!whole) EXPECT_GT(s.score->partialRecalcs, partial) << "the insertion walks from a later system";
            const int last = s.score->GetBarCount() - 1;
            CTrkBar* tb = s.score->GetTrkBar(0, last);
            ASSERT_NE(tb->GetLine(), s.score->GetTrkBar(0, c.bar)->GetLine());
            EXPECT_EQ(tb->GetStaff()->GetClef(), kBass) << "the last system's staff";
            tb->SetCurrent();
            PerformanceEvent played;
            played.key = kMiddleC;
            played.duration = 480;
            ASSERT_TRUE(tb->AddPerformanceNote(played));
            int position = -99;
            for (CBarItem* item : s.Live(0, last))
                if (item->TypeCode() == CRawNote::kType) position = static_cast<CRawNote*>(static_cast<CRawHead*>(item))->Head(0)->Position();
            EXPECT_EQ(position, kMiddleCUnderBass);
            results[whole] = Bytes(s);
        }
        EXPECT_TRUE(results[0] == results[1]) << "as the whole passes leave the score";
    }
}

// A clef clicked into a bar whose thirty-two 32nd notes (track 2, entered after the layout) its
// spacing first makes room for: the bar grows past its system's width, and with automatic
// wrapping the system sends bars on to the next, every later system laid out again. The undo
// gives back the bytes of every bar as they were before the click, the redo those after it, as
// the whole passes give them.
TEST(ClefTool, AClickWhoseSpacingRunsItsSystemOverIsUndoneWhole) {
    std::vector<std::uint8_t> bytes[2][3];
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole passes" : "shorter passes");
        EditScore s;
        testsupport::RegisteredOperations operations;
        s.score->wholeScorePasses = whole;
        BuildScore(s);
        ASSERT_TRUE(s.score->RecalcLayout(0));
        for (int time = 0; time < 1920; time += 60) s.AddNote(2, 8, time, 6, {48 + (time / 60) % 12});
        CLine* line = s.score->GetBar(8)->GetLine();
        const int firstBar = line->GetFirstBarIndex(), bars = line->GetBarCount();
        ASSERT_GT(bars, 1);
        s.doc->ClearUndo();
        bytes[whole][0] = Bytes(s);
        ClefClick(s, 0, 8, 600);
        line = s.score->GetBar(8)->GetLine();
        EXPECT_LT(line->GetBarCount() + line->GetFirstBarIndex(), firstBar + bars) << "bars went on to the next system";
        bytes[whole][1] = Bytes(s);
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == bytes[whole][0]) << "undone";
        s.doc->Redo();
        EXPECT_TRUE(Bytes(s) == bytes[whole][1]) << "redone";
        bytes[whole][2] = Bytes(s);
    }
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(bytes[0][k] == bytes[1][k]) << "as the whole passes give it, step " << k;
}
