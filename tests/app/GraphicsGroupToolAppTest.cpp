// The graphics and group palettes in the running program: a rectangle drawn from the graphics
// palette, selected with the select tool and widened from the pen pop-up, and an octave line
// drawn with the group palette. Each saved score is the one zelscript makes from the same
// clicks at the same places.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Graphic.h"
#include "model/ModelGlobals.h"
#include "model/Ottava.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Popup.h"
#include "support/RunTool.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/PaletteClick.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

using ShapeApp = testsupport::RunningApp;

using testsupport::Place;

// 0x2C is 44 in decimal, the number the script's "random 44" line carries. Both sides must draw
// the same value, or the octave line's identifier byte would differ between the two saves.
int FixedDraw() { return 0x2C; }

}  // namespace

class GraphicsGroupToolApp : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override {
        // The source is a global pointer that the test body sets, so it is cleared here to keep
        // the constant draw from reaching later tests.
        g_model.randomSource = nullptr;
        fw::ResetAllGlobals();
    }

    static void ShowPalette(int palette) { testsupport::ShowPalette(palette); }
    static void ClickPalette(int palette, int index) { testsupport::ClickPalette(palette, index); }
    // Presses a pen button of the graphics palette and releases on a cell of its pop-up; false
    // when the pop-up never showed.
    static bool ChooseFromPenPopup(int button, int cell) {
        ShowPalette(kGraphicsPalette);
        CToolBox& p = Palette(kGraphicsPalette);
        const POINT c = p.ButtonCentre(button);
        // Stays false unless the callback below finds the pop-up, so the caller can tell a pop-up
        // that never showed from a cell that had no effect.
        bool opened = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls by queueing itself again: while no pop-up exists it ticks the clock and posts
        // another call. It captures this function's locals by reference, itself included, so the
        // queue has to be drained before the function returns.
        std::function<void()> chooseWhenOpen = [&] {
            CPopup* popup = g_chrome.palettePopup;
            if (!popup) {
                // After 60 seconds the button is released where it was pressed. That ends the
                // press and the polling, so a missing pop-up gives a failed expectation instead of
                // a hang.
                if (std::chrono::steady_clock::now() > deadline) return Release(&p, c.x, c.y);
                Tick();
                Call(chooseWhenOpen);
                return;
            }
            opened = true;
            RECT r;
            popup->GetCellRect(cell, &r);
            // The middle of the cell's rectangle, shifted by the pop-up's inset to give the point
            // the pop-up receives.
            const int x = (r.left + r.right) / 2 + CPopup::kInset, y = (r.top + r.bottom) / 2 + CPopup::kInset;
            Move(popup, x - 1, y);
            Move(popup, x, y);
            Release(popup, x, y);
        };
        Press(&p, c.x, c.y);
        // Queued after the press and before the loop is run, so the first look for the pop-up
        // comes once the press has been posted.
        Call(chooseWhenOpen);
        RunUntilIdle();
        return opened;
    }

    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(GraphicsGroupToolApp, ARectangleWidenedFromThePenPopupAndAnOctaveLineSaveWhatTheScriptSaves) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ShapeApp app;
    std::vector<std::string> saved;
    std::string script;
    // Filled while the program runs and checked after it has ended. The -1 defaults are values no
    // expectation accepts, so a step that was never reached shows up as a failure.
    struct Seen {
        int graphicTool = 0, groupTool = 0, groupButton = -1, width = -1, ottavas = 0, identifier = -1;
        bool popupOpened = false;
    } seen;
    // An ASSERT in here leaves only the lambda it stands in, not the test. The check for three
    // saved files after the run is what catches a session that stopped early.
    app.whileRunning = [&] {
        Session session;
        g_model.randomSource = &FixedDraw;
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_TRUE(doc && wnd);
        CZelView* view = wnd->GetView();
        CPagePane* pane = view->GetPane(0);
        CScore* score = doc->GetScore();
        auto place = [&](int track, int bar, int position, int staffPosition) {
            return testsupport::ScorePlace(*score, track, bar, position, staffPosition);
        };
        auto drag = [&](const Place& from, const Place& to) { testsupport::DragInSteps(pane, from, to); };
        // The file number is the count of saves so far, giving app0, app1 and app2. A failed write
        // adds nothing to the list, so the final count falls short of three.
        auto save = [&] {
            const std::string path = dir.path() + "/app" + std::to_string(saved.size()) + ".zel";
            ASSERT_TRUE(doc->WriteNative(path.c_str()));
            saved.push_back(path);
        };
        auto shapes = [&](int bar) {
            std::vector<CBarItem*> out;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, bar), [&](CBarItem* it) {
                if (it->IsGraphic()) out.push_back(it);
            });
            return out;
        };
        // Written before any edit, so the script starts from the same score. The window mode and
        // zoom go into the script as well, because its clicks are given as places in the window.
        ASSERT_TRUE(doc->WriteNative((dir.path() + "/start.zel").c_str()));
        script = "open start.zel\nwindow mode " + std::to_string(doc->location.arrangementMode) + " zoom " +
                 std::to_string(doc->GetZoom()) + "\n";

        // The rectangle button, then a drag in bar 1 down and to the right.
        ClickPalette(kGraphicsPalette, 0);
        seen.graphicTool = g_toolState.tool;
        // Each place holds both the point to click and its text for the script, so the two runs
        // can't drift apart.
        const Place from = place(0, 1, 200, 2), to = place(0, 1, 500, -2);
        drag(from, to);
        save();
        script += "tool 909 button 0\ndrag " + from.text + " " + to.text + "\nsave z0.zel\n";

        // The select tool's click inside the rectangle, then the pen pop-up's fifth width (4814).
        Click(g_app.mainToolBar->FindButton(800), 12, 12);
        RunUntilIdle();
        const Place inside = place(0, 1, 300, 1);
        Move(pane, int(inside.at.x), int(inside.at.y));
        Click(pane, int(inside.at.x), int(inside.at.y));
        RunUntilIdle();
        // Cells count from 0, so cell 4 is the fifth width, which the script chooses as command
        // 4814.
        seen.popupOpened = ChooseFromPenPopup(8, 4);
        // Read only when the bar holds exactly one graphic. With none or several the width stays
        // -1 and the expectation of 20 fails.
        if (const std::vector<CBarItem*> s = shapes(1); s.size() == 1) seen.width = CGraphic::Of(s[0])->LineWidth();
        save();
        script += "tool 800\nclick " + inside.text + "\ncmd 4814\nsave z1.zel\n";

        // The group palette's octave line, drawn high above bar 2's staff.
        ClickPalette(kGroupsPalette, 8);
        seen.groupTool = g_toolState.tool;
        seen.groupButton = g_toolState.button;
        const Place up = place(0, 2, 100, 14), across = place(0, 2, 700, 14);
        drag(up, across);
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 2), [&](CBarItem* it) {
            if (it->TypeCode() != COttava::kTypeCode) return;
            ++seen.ottavas;
            seen.identifier = static_cast<COttava*>(it)->GetIdentifier();
        });
        save();
        script += "tool 905 button 8\ndrag " + up.text + " " + across.text + "\nsave z2.zel\n";
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.graphicTool, 909);
    EXPECT_TRUE(seen.popupOpened);
    EXPECT_EQ(seen.width, 20) << "widened from the pen pop-up";
    EXPECT_EQ(seen.groupTool, 905);
    EXPECT_EQ(seen.groupButton, 8);
    EXPECT_EQ(seen.ottavas, 1);
    EXPECT_EQ(seen.identifier, 0x2C) << "the pairing byte from the seeded source";
    ASSERT_EQ(saved.size(), 3u);

    {
        std::ofstream out(dir.path() + "/shapes.zs");
        out << "random 44\n" << script;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "shapes.zs", &log, dir.path()), 0) << log;
    // Pairs app0 with z0 and so on, so the script's save lines must keep the order of the save()
    // calls above.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string differ = testsupport::ScoreDifference(saved[i], dir.path() + "/z" + std::to_string(i) + ".zel");
        EXPECT_TRUE(differ.empty()) << "bytes differ at" << differ;
    }
    // Guards against steps that do nothing: if the pen or the octave line had no effect in either
    // run, the files would still match each other, but two neighbouring saves would then be equal.
    for (std::size_t i = 1; i < saved.size(); ++i) EXPECT_NE(testsupport::FileBytes(saved[i]), testsupport::FileBytes(saved[i - 1]));
}
