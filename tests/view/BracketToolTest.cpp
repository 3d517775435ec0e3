// The staves palette's bracket band and its undo entry: the band changes the systems' staves
// alone, so the undo and the redo bring in no run and read only the runs that hold a clef or key
// signature, taking for every other run what the last walk that noted it found.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "edit/BarTasks.h"
#include "edit/EditFixture.h"
#include "model/Bar.h"
#include "model/KeySig.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "support/RegisteredOperations.h"
#include "view/BendBracketHarpTools.h"
#include "view/ToolState.h"

namespace {

using edittest::EditScore;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

// The bar task with its place and count given, as the dialog would give them.
struct GivenBarTask : CAddBarTask {
    GivenBarTask(int pos, int n) : pos(pos), n(n) {}
    bool Prepare() override {
        insert = 1;
        position = std::int16_t(pos);
        count = std::int16_t(n);
        return true;
    }
    int pos, n;
};

// A band of the staves palette's button 9 (a hooked bracket) pressed above the top line of
// track `top`'s staff in bar 1 and released below the bottom line of track `bottom`'s, as the
// page pane runs the tool: its entry goes on the undo list.
void Band(EditScore& s, int top, int bottom) {
    g_toolState.tool = CBracketTool::kToolId;
    g_toolState.button = 9;
    CBar* bar = s.score->GetBar(1);
    const LONG x = LONG(bar->FractionToX(500));
    auto* tool = new CBracketTool;
    tool->Start(s.doc.get(), nullptr, CBracketTool::kNameId);
    tool->start = POINT{x, LONG(s.score->GetTrkBar(top, 1)->GetStaff()->PositionToY(4))};
    tool->current = POINT{x, LONG(s.score->GetTrkBar(bottom, 1)->GetStaff()->PositionToY(-4))};
    tool->moved = 1;
    tool->EndItemDrag();
    ASSERT_TRUE(tool->IsUndoable());
    s.doc->PushUndo(tool);
}

}  // namespace

// The score: three tracks of 24 bars (a voice over a piano's two staves), a key signature of two
// flats at bar 5 of track 0 (the one run holding a clef or key) and a note every third bar of
// each track; a band over the first two staves. Every bar's run of every track (empty ones
// too) counts: 3 x 24 = 72. What came before the band decides what its first undo reads: after
// a layout pass, whose notes of every run stand, the key's run alone; after a recalculation
// that noted nothing, every run, noting them for the redo; after another band's undo and redo,
// whose walk noted every run, the key's run alone. Each exchange after the first takes the notes
// of the one before. The undo gives the score's bytes back and the redo the band's.
TEST(BracketTool, AnUndoOrRedoReadsOnlyTheRunsWithAClefOrKeyOnceTheRunsAreNoted) {
    struct Case {
        const char* what;
        std::function<void(EditScore&)> before;
        int firstUndoReads;
    };
    const Case cases[] = {
        {"after a layout pass", [](EditScore&) {}, 1},
        {"after a recalculation that noted nothing", [](EditScore& s) { s.score->RecalcBars(false); }, 72},
        {"after another band's undo and redo",
         [](EditScore& s) {
             Band(s, 1, 2);
             s.doc->Undo();
             s.doc->Redo();
             s.doc->ClearUndo();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        testsupport::RegisteredOperations operations;
        ASSERT_EQ(s.score->GetTrackCount(), 3);
        ASSERT_EQ(s.score->GetBarCount(), 24);
        ASSERT_TRUE(s.AddKeyAndNotesEveryThirdBar());
        s.score->Reindex();
        ASSERT_TRUE(s.score->RecalcLayout(0));
        c.before(s);
        s.doc->ClearUndo();
        const auto before = Bytes(s);
        Band(s, 0, 1);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        // A hooked bracket (kind 2) from the first staff over the one below it, in every system.
        for (int l = 0; l < s.score->GetLineCount(); ++l) {
            CStaff* staff = s.score->GetLine(l)->GetStaff(0);
            EXPECT_EQ(staff->GetBracketKind(0), 2) << "system " << l;
            EXPECT_EQ(staff->GetBracketSpan(0), 1) << "system " << l;
        }
        const auto after = Bytes(s);
        ASSERT_FALSE(after == before);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            s.doc->Undo();
            EXPECT_TRUE(Bytes(s) == before) << "undo gives the score's bytes back";
            EXPECT_EQ(s.score->runsRead, round == 0 ? c.firstUndoReads : 1) << "undone";
            s.doc->Redo();
            EXPECT_TRUE(Bytes(s) == after) << "redo gives the band's score again";
            EXPECT_EQ(s.score->runsRead, 1) << "redone";
        }
        // A bar inserted at bar 20 and undone in between: its walks wrote notes of their own over
        // some of those the band's entry keeps, whose runs the undo reads again; the redo after
        // it takes the undo's.
        auto* insertion = new GivenBarTask(20, 1);
        insertion->Attach(s.doc.get(), CAddBarTask::kInsertMenu, CAddBarTask::kInsertMenu);
        s.doc->DoTask(insertion);
        ASSERT_EQ(s.score->GetBarCount(), 25);
        s.doc->Undo();
        ASSERT_TRUE(Bytes(s) == after);
        s.doc->Undo();
        EXPECT_TRUE(Bytes(s) == before) << "undo after the bar's insertion and undo";
        EXPECT_GT(s.score->runsRead, 1);
        s.doc->Redo();
        EXPECT_TRUE(Bytes(s) == after) << "redo after the bar's insertion and undo";
        EXPECT_EQ(s.score->runsRead, 1);
    }
}

// The band's justifications ask each bar's courtesy width, the widest cautionary key signature
// among its runs: a key of k accidentals counts (k + 1) x 2 + 2 sixtieths of a space, 60
// units each (no courtesy meter in these bars). They take the note the last layout pass wrote
// of a run without a clef or key signature record in place of walking it, while the round that
// began as the pass ended runs and the run is the block and length noted; a key signature put in
// since lengthens its run, so that run is walked. The score: the three tracks of 24 bars with a
// note every third bar, a cautionary key of two flats (B flat major) at track 0's bar 5
// ((2 + 1) x 2 + 2 = 8: 480), laid out. After the pass: every run of bar 4 (no key) is noted, all but the key's of bar 5.
// A cautionary key of three sharps (A major) put into track 2's bar 11 after the pass, no walk since
// ((3 + 1) x 2 + 2 = 10: 600), leaves the other runs' notes standing but not its own. A plain
// recalculation, which notes nothing, begins a round of its own: no note is taken. Every band
// then lays the score out as the whole passes, which take no note, lay it out.
TEST(BracketTool, TheBandsJustificationsTakeTheLastPassesNotesOfTheRunsWithoutAKey) {
    struct Case {
        const char* what;
        std::function<void(EditScore&)> after;
        bool passNotesStand;
        int bar11Width;
    };
    const auto cautionaryKey = [](EditScore& s, int t, int b, int key) {
        CTrkBar* run = s.score->GetTrkBar(t, b);
        run->SetCurrent();
        auto* k = static_cast<CKeySig*>(run->NewItem(CKeySig::kTypeCode, 0));
        ASSERT_NE(k, nullptr);
        k->SetKey(key);
        k->SetFlags(CKeySig::kCautionaryBit);
    };
    const Case cases[] = {
        {"after the layout pass", [](EditScore&) {}, true, 0},
        {"a key put into track 2's bar 11 after the pass", [&](EditScore& s) { cautionaryKey(s, 2, 11, 10); }, true, 600},
        {"a recalculation that noted nothing after the pass", [](EditScore& s) { s.score->RecalcBars(false); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes[2];
        for (int whole = 0; whole < 2; ++whole) {
            EditScore s;
            testsupport::RegisteredOperations operations;
            s.score->wholeScorePasses = whole == 1;
            cautionaryKey(s, 0, 5, 2);
            for (int t = 0; t < 3; ++t)
                for (int b = 0; b < 24; b += 3) s.AddNote(t, b, 0, 3, {60 + t * 2});
            s.score->Reindex();
            ASSERT_TRUE(s.score->RecalcLayout(0));
            c.after(s);
            for (int b : {4, 5, 11}) ASSERT_EQ(s.score->GetBar(b)->GetMeter()->GetDisplayFlags() & 0x10, 0) << "bar " << b;
            if (!whole) {
                const auto noted = [&](int b) {
                    CTrkBar* runs[3];
                    bool n[3];
                    s.score->GetNotedRunsOfBar(b, 3, runs, n);
                    return std::vector<bool>(n, n + 3);
                };
                const bool p = c.passNotesStand;
                EXPECT_EQ(noted(4), (std::vector<bool>{p, p, p}));
                EXPECT_EQ(noted(5), (std::vector<bool>{false, p, p}));
                EXPECT_EQ(noted(11), (std::vector<bool>{p, p, p && c.bar11Width == 0}));
            }
            EXPECT_EQ(s.score->GetBar(4)->GetCourtesyWidth(), 0);
            EXPECT_EQ(s.score->GetBar(5)->GetCourtesyWidth(), 480);
            EXPECT_EQ(s.score->GetBar(11)->GetCourtesyWidth(), c.bar11Width);
            s.doc->ClearUndo();
            Band(s, 0, 1);
            ASSERT_EQ(s.doc->GetUndoCount(), 1);
            bytes[whole] = Bytes(s);
        }
        EXPECT_TRUE(bytes[0] == bytes[1]) << "the band lays the score out as the whole passes do";
    }
}
