// The score window's title bar in the running program (the real start-up in process,
// offscreen): the window opens maximised, a double click on its caption restores it, its caption
// moves it by the drag, its border sizes it (its view following) but never below the least
// size, and a double click maximises it again over the whole area.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/UiTest.h"
#include "model/ZelDoc.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace ui = fw::uitest;

namespace {

class ChildFrameAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }
    testsupport::TempHome home;
};

// A point of a frame's client coordinates in the area's: the area stays while the frame moves.
POINT InArea(CWnd& frame, CWnd& area, POINT p) {
    frame.ClientToScreen(&p);
    area.ScreenToClient(&p);
    return p;
}

RECT InAreaRect(CWnd& frame, CWnd& area) {
    RECT r;
    frame.GetWindowRect(&r);
    area.ScreenToClient(&r);
    return r;
}

}  // namespace

TEST_F(ChildFrameAppTest, TheScoreWindowIsMovedSizedMaximisedAndRestoredByItsTitleBar) {
    testsupport::RunOnScore([](CFrameWnd*, CZelDoc*) {
        CZelWnd* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CWnd& area = g_app.mainFrame->Client();
        ASSERT_TRUE(wnd->IsMaximized());
        const auto caption = [&] {
            const RECT c = wnd->GetPartRect(CMDIChildWnd::kCaption);
            return InArea(*wnd, area, POINT{c.left + 20, (c.top + c.bottom) / 2});
        };
        POINT at = caption();
        ui::Click(&area, at.x, at.y, ui::kLeft, ui::kNone, 2);
        ui::RunUntilIdle();
        ASSERT_FALSE(wnd->IsMaximized()) << "a double click on the caption restores";

        wnd->SetNormalRect(RECT{40, 30, 540, 430});
        ui::RunUntilIdle();
        at = caption();
        ui::Drag(&area, {at, POINT{at.x + 10, at.y + 20}, POINT{at.x + 25, at.y + 35}});
        ui::RunUntilIdle();
        RECT r = InAreaRect(*wnd, area);
        EXPECT_EQ(r.left, 65);
        EXPECT_EQ(r.top, 65);
        EXPECT_EQ(r.right, 565);
        EXPECT_EQ(r.bottom, 465);

        // The right border, 60 pixels out: the view inside follows.
        const int b = CMDIChildWnd::FrameBorder();
        const POINT edge{r.right - 1 - b / 2, (r.top + r.bottom) / 2};
        ui::Drag(&area, {edge, POINT{edge.x + 30, edge.y}, POINT{edge.x + 60, edge.y}});
        ui::RunUntilIdle();
        r = InAreaRect(*wnd, area);
        EXPECT_EQ(r.left, 65);
        EXPECT_EQ(r.right, 625);
        RECT client, viewRect;
        wnd->GetClientRect(&client);
        wnd->GetView()->GetWindowRect(&viewRect);
        EXPECT_EQ(viewRect.right - viewRect.left, client.right) << "the view fills the wider frame";

        // The bottom-right corner dragged far up and left: the least size, the top-left kept.
        const POINT corner{r.right - 1 - b / 2, r.bottom - 1 - b / 2};
        ui::Drag(&area, {corner, POINT{corner.x - 300, corner.y - 200}, POINT{corner.x - 900, corner.y - 900}});
        ui::RunUntilIdle();
        r = InAreaRect(*wnd, area);
        const SIZE least = CMDIChildWnd::MinTrackSize();
        EXPECT_EQ(r.left, 65);
        EXPECT_EQ(r.top, 65);
        EXPECT_EQ(r.right - r.left, least.cx);
        EXPECT_EQ(r.bottom - r.top, least.cy);

        at = caption();
        ui::Click(&area, at.x, at.y, ui::kLeft, ui::kNone, 2);
        ui::RunUntilIdle();
        EXPECT_TRUE(wnd->IsMaximized());
        RECT whole;
        area.GetClientRect(&whole);
        r = InAreaRect(*wnd, area);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, whole.right);
        EXPECT_EQ(r.bottom, whole.bottom);
    });
}
