// Pedal lines and groups as the user makes them in the running program: a button of the group
// palette chosen with the mouse, then a band dragged round three notes of the top staff. Each
// saved score equals zelscript's run of the same clicks, and Edit > Undo gives the score back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "chrome/ToolBox.h"
#include "framework/Globals.h"
#include "framework/Gdi.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Select.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/PaletteClick.h"
#include "support/RunTool.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

using testsupport::Place;

class PedalGroupApp : public testsupport::AppTest {};

TEST_F(PedalGroupApp, AGroupPaletteBandRoundNotesAddsWhatTheScriptAddsAndUndoGivesTheScoreBack) {
    // The comparison needs the zelscript tool, so without that folder the test is skipped before
    // the program starts, not failed.
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    // No answers are queued here, as no message box is expected; the check after the run requires
    // that none was shown.
    fw::msgboxtest::Capture boxes;
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    // The button is used both for the palette click and in the script's tool line, the type is
    // what the count looks for, and the kind is what the new item must report. Both pedals share
    // one type and the three groups another, so only the kind tells a full pedal from a half one.
    const struct Case {
        const char* what;
        int button, type, kind;
    } cases[] = {
        {"Add Full Pedal", 10, CPedal::kType, CPedal::kBracket},
        {"Add Half Pedal", 11, CPedal::kType, CPedal::kNotched},
        {"parentheses", 12, CGroup::kType, CGroup::kGlyphPair},
        {"a brace", 14, CGroup::kType, CGroup::kSingleGlyph},
        {"a bracket", 15, CGroup::kType, CGroup::kVerticalBracket},
    };
    constexpr int kCases = int(std::size(cases));
    // Filled while the program runs and checked once it has ended. The vectors grow together, one
    // entry per case, so the same index serves them all.
    struct Seen {
        std::vector<std::uint8_t> start;
        std::vector<int> added, kinds, undoSteps;
        std::vector<bool> undone;
        std::string script;
    } seen;
    auto mine = [&](int i) { return dir.path() + "/app" + std::to_string(i) + ".zel"; };
    auto theirs = [&](int i) { return dir.path() + "/script" + std::to_string(i) + ".zel"; };
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        if (!wnd) return;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        auto bytes = [doc] { return testsupport::ScoreBytesWithoutWindow(*doc); };
        auto place = [&](int track, int bar, int position, int staffPosition) {
            return testsupport::ScorePlace(*score, track, bar, position, staffPosition);
        };
        auto drag = [&](const Place& from, const Place& to) { testsupport::DragInSteps(pane, from, to); };
        // Counts the items of one type in the first track's bar 0 and leaves the kind of the last
        // match in *kind, which stays as it was when nothing matches. The type test comes before
        // the cast, so only items of the wanted type are read as CBend.
        auto count = [&](int type, int* kind) {
            int n = 0;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
                if (it->TypeCode() != type) return;
                ++n;
                *kind = static_cast<CBend*>(it)->Kind();
            });
            return n;
        };
        RunUntilIdle();
        // The selection is cleared before the starting bytes are taken, and again after each undo,
        // so both sides of the comparison are taken in the same state.
        doc->GetSelection()->ClearAll();
        RunUntilIdle();
        seen.start = bytes();
        // The script takes over the window's arrangement mode and zoom, so its drags run under the
        // same settings as those made here.
        seen.script = "open " + file + "\nwindow mode " + std::to_string(doc->location.arrangementMode) + " zoom " +
                      std::to_string(doc->GetZoom()) + "\n";
        // The band round the top staff's first bar: a chord and two notes.
        const Place from = place(0, 0, 4, 9), to = place(0, 0, 700, -11);
        for (int i = 0; i < kCases; ++i) {
            const Case& c = cases[i];
            int kind = -1;
            const int before = count(c.type, &kind);
            testsupport::ClickPalette(kGroupsPalette, c.button);
            drag(from, to);
            // The count from before the drag is subtracted, so items already in the bar don't
            // matter: 0 before and 1 after gives 1.
            seen.added.push_back(count(c.type, &kind) - before);
            seen.kinds.push_back(kind);
            // Read before the undo below. Each case expects 1, so the undo must also have taken
            // the position back to 0 for the next case.
            seen.undoSteps.push_back(doc->GetUndoPosition());
            // The save comes before the undo, while the new item is still in the score.
            doc->OnSaveDocument(mine(i).c_str());
            fw::ChooseFromMenuBar(frame, 57643);
            RunUntilIdle();
            doc->GetSelection()->ClearAll();
            RunUntilIdle();
            seen.undone.push_back(bytes() == seen.start);
            // One script covers all the cases in the same order as here. For i = 1 it picks button
            // 11 of tool 905, drags, paints, saves script1.zel and undoes, so the next case starts
            // without the pedal.
            seen.script += "tool 905 button " + std::to_string(c.button) + "\ndrag " + from.text + " " + to.text +
                           "\npaint\nsave " + theirs(i) + "\nundo\n";
        }
    };
    Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    // An early return in the run leaves the vectors empty; stopping here keeps the indexing below
    // in range.
    ASSERT_EQ(int(seen.added.size()), kCases);
    EXPECT_TRUE(boxes.shown().empty());
    const std::string zs = dir.path() + "/steps.zs";
    {
        // The inner block closes the stream, so the whole script is on disk before zelscript reads
        // it.
        std::ofstream f(zs);
        f << seen.script;
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen.added[i], 1);
        EXPECT_EQ(seen.kinds[i], cases[i].kind);
        EXPECT_EQ(seen.undoSteps[i], 1) << "one undo step";
        EXPECT_TRUE(seen.undone[i]) << "Edit > Undo gives the score back";
        EXPECT_EQ(testsupport::ScoreDifference(mine(i), theirs(i)), "");
    }
}

}  // namespace
