// The multiple-document area: a press or the focus activates the child frame it reaches (the
// frame left is told first, and before the press is handled), the next frame comes active when
// the active one goes, maximised frames follow their area, and the main frame's commands reach
// the active frame's view first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Gdi.h"
#include "framework/Mdi.h"
#include "framework/UiTest.h"
#include "framework/View.h"
#include "framework/Window.h"

namespace {

namespace ui = fw::uitest;

// Frames, views and the command handler append their lines here as they are called, so one
// comparison checks both what happened and in what order. The log is shared by the whole test
// program: the fixture empties it around its set-up, and tests empty it again just before the step
// they measure. Input goes through a ui session, and RunUntilIdle lets queued messages arrive
// before the log or a rectangle is read.
std::vector<std::string> g_log;

// A frame that writes down its activations.
class Child : public CMDIChildWnd {
public:
    explicit Child(std::string n) : name(std::move(n)) {}
    std::string name;

protected:
    // The frame's line is written before the base handler runs, so whatever the base sets off is
    // logged after it; the tests expect "A on" ahead of "A view on".
    void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override {
        g_log.push_back(name + (activate ? " on" : " off"));
        CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
        (void)deactivated;
    }
};

// A view inside a frame that writes down presses, activation and one command.
class Inner : public CView {
public:
    explicit Inner(std::string n) : name(std::move(n)) {
        // The handler captures this and reads the name when the command runs, so the view must
        // stay at its address while commands can reach it; the fixture holds each view through a
        // unique_ptr for that.
        AddCommand(kCommand, [this] { g_log.push_back(name + " command"); });
    }
    static constexpr UINT kCommand = 40001;
    std::string name;
    void OnActivateView(BOOL activate, CView* a, CView* d) override {
        g_log.push_back(name + " view " + (activate ? "on" : "off"));
        CView::OnActivateView(activate, a, d);
    }

protected:
    // The base handler is not called: a press on the view leaves its line and does nothing more,
    // so any activation in the log was decided before the press got here.
    void OnLButtonDown(UINT, POINT) override { g_log.push_back(name + " press"); }
};

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        // The session has to exist before the first window is made and outlast the last one;
        // TearDown resets it after every window is gone.
        session = std::make_unique<ui::Session>();
        ASSERT_TRUE(frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 640, 480}, nullptr, 0));
        // The tests of maximised frames count on this size: 600 and 440 are the right and bottom
        // edges they expect in the area's coordinates.
        ASSERT_TRUE(area.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 440}, &frame, 0xE900));
        for (int i = 0; i < 3; ++i) {
            // Gives the names "A", "B" and "C", matching children[0] to children[2]; the expected
            // logs are written in these letters.
            const std::string name(1, char('A' + i));
            children.push_back(std::make_unique<Child>(name));
            views.push_back(std::make_unique<Inner>(name));
            Child& c = *children.back();
            // Side by side, so that a press reaches the frame it is meant for.
            ASSERT_TRUE(c.CreateFrame(&area, RECT{200 * i, 20, 200 * i + 190, 220}, name.c_str()));
            ASSERT_TRUE(views.back()->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 190, 200}, &c, 1));
            // Without an active view a frame would have nobody to pass its activation or a command
            // on to, and the "view on" lines and the command test would fail.
            c.SetActiveView(views.back().get());
        }
        // Messages left over from creation are handled first and their lines dropped. Creation
        // leaves no frame active: the first MDIActivate in a test logs no "off" line.
        ui::RunUntilIdle();
        g_log.clear();
    }
    // Windows go from the inside out: child frames while their view objects still exist, then the
    // views, the area and the main frame. A test may already have reset an entry of children;
    // clearing the vector copes with an empty pointer.
    void TearDown() override {
        children.clear();
        views.clear();
        area.DestroyWindow();
        frame.DestroyWindow();
        session.reset();
    }

    std::unique_ptr<ui::Session> session;
    CFrameWnd frame;
    CWnd area;
    std::vector<std::unique_ptr<Child>> children;
    std::vector<std::unique_ptr<Inner>> views;
};

TEST_F(MdiTest, APressActivatesItsFrameBeforeThePressIsHandled) {
    children[0]->MDIActivate();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A on", "A view on"}));
    EXPECT_EQ(CMDIChildWnd::MDIGetActive(&area), children[0].get());
    g_log.clear();
    // Press and release go to B's view, not to the frame, so the frame to activate has to be found
    // from the window that was hit.
    ui::Press(views[1].get(), 10, 10);
    ui::Release(views[1].get(), 10, 10);
    ui::RunUntilIdle();
    EXPECT_EQ(g_log, (std::vector<std::string>{"A off", "A view off", "B on", "B view on", "B press"}));
    EXPECT_TRUE(children[1]->IsActive());
    EXPECT_FALSE(children[0]->IsActive());
    g_log.clear();
    ui::Click(views[1].get(), 12, 12);
    ui::RunUntilIdle();
    EXPECT_EQ(g_log, (std::vector<std::string>{"B press"})) << "a press in the active frame activates nothing";
}

TEST_F(MdiTest, TheFocusActivatesItsFrame) {
    children[0]->MDIActivate();
    g_log.clear();
    // The focus is given to the view inside C; the frame around it must come active although it
    // was never named.
    views[2]->SetFocus();
    ui::RunUntilIdle();
    EXPECT_TRUE(children[2]->IsActive());
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "A off");
    EXPECT_EQ(g_log[2], "C on");
}

TEST_F(MdiTest, WhenTheActiveFrameGoesTheNextComesActive) {
    children[1]->MDIActivate();
    g_log.clear();
    children[1]->DestroyWindow();
    // Only the first line is checked: the frame that goes is told it is no longer active before
    // anything else is logged.
    EXPECT_EQ(g_log.front(), "B off");
    ASSERT_NE(CMDIChildWnd::MDIGetActive(&area), nullptr);
    EXPECT_EQ(CMDIChildWnd::MDIGetActive(&area), children[0].get()) << "the first frame left in the area";
    // Frames that go while inactive change nothing; the last one leaves no active frame.
    children[2]->DestroyWindow();
    EXPECT_EQ(CMDIChildWnd::MDIGetActive(&area), children[0].get());
    // Destroys the C++ object instead of calling DestroyWindow, so this also checks that a frame
    // deleted while active is forgotten by its area.
    children[0].reset();
    EXPECT_EQ(CMDIChildWnd::MDIGetActive(&area), nullptr);
}

TEST_F(MdiTest, AMaximisedFrameFollowsItsAreaAndRestoresItsNormalRectangle) {
    Child& c = *children[1];
    c.MDIMaximize();
    RECT r;
    c.GetWindowRect(&r);
    area.ScreenToClient(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 440);
    // Only the area is resized; the maximised frame gets no call of its own and has to follow once
    // the queue has run.
    area.MoveWindow(0, 0, 500, 300);
    ui::RunUntilIdle();
    c.GetWindowRect(&r);
    area.ScreenToClient(&r);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 300);
    // The normal rectangle is kept apart from the current one: still 200 to 390 while the frame
    // fills the area, and it is what MDIRestore goes back to.
    const RECT normal = c.GetNormalRect();
    EXPECT_EQ(normal.left, 200);
    EXPECT_EQ(normal.right, 390);
    c.MDIRestore();
    c.GetWindowRect(&r);
    area.ScreenToClient(&r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_FALSE(c.IsMaximized());
}

TEST_F(MdiTest, TheMainFramesCommandsReachTheActiveFramesViewFirst) {
    EXPECT_FALSE(frame.OnCmdMsg(Inner::kCommand, 0)) << "no active frame";
    children[2]->MDIActivate();
    g_log.clear();
    // The handler belongs to C's view alone, so a true result together with "C command" shows the
    // whole way from main frame to active frame to view.
    EXPECT_TRUE(frame.OnCmdMsg(Inner::kCommand, 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"C command"}));
}

}  // namespace

// ---- the drawn title bar and border ----

RECT NormalOf(const CMDIChildWnd& c) { return c.GetNormalRect(); }
// Integer halves: {200, 20, 390, 220} gives (295, 120).
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
// A point of a frame's client coordinates in another window's: a drag that moves the frame is
// scripted in the coordinates of a window that stays.
POINT Across(CWnd& from, CWnd& to, POINT p) {
    from.ClientToScreen(&p);
    to.ScreenToClient(&p);
    return p;
}

TEST_F(MdiTest, ACaptionDragMovesTheFrameByTheDragAndActivatesIt) {
    Child& b = *children[1];
    const RECT before = NormalOf(b);
    const RECT cap = b.GetPartRect(CMDIChildWnd::kCaption);
    ASSERT_LT(cap.top, 0) << "the caption lies above the client area";
    // Ten pixels in from the caption's left end keeps the press away from the buttons at its right
    // end.
    const POINT from = Across(b, area, POINT{cap.left + 10, (cap.top + cap.bottom) / 2});
    // B starts at (200, 20), so this drag should leave it at (170, 60) with its size of 190 by 200
    // unchanged.
    ui::Drag(&area, {from, POINT{from.x - 30, from.y + 40}});
    ui::RunUntilIdle();
    const RECT after = NormalOf(b);
    EXPECT_EQ(after.left, before.left - 30);
    EXPECT_EQ(after.top, before.top + 40);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_TRUE(b.IsActive());
}

TEST_F(MdiTest, ABorderDragSizesTheFrameNeverBelowItsMinimum) {
    const SIZE least = CMDIChildWnd::MinTrackSize();
    ASSERT_GT(least.cx, 60);
    ASSERT_GT(least.cy, CMDIChildWnd::CaptionHeight());
    struct Case {
        const char* name;
        int edgeX;  // -1 left, 0 middle, 1 right
        int edgeY;  // -1 top, 0 middle, 1 bottom
        int dx, dy;
        RECT expected;  // relative change of left, top, right, bottom; kLeast: pinned to the minimum
    };
    // A marker, not a distance: no case moves an edge that far. Added to a base edge it gives
    // nonsense (390 + 99999), which the lines after want replace.
    constexpr LONG kLeast = 99999;
    const Case cases[] = {
        {"right wider", 1, 0, 50, 0, {0, 0, 50, 0}},
        {"bottom taller", 0, 1, 0, 30, {0, 0, 0, 30}},
        {"left wider", -1, 0, -20, 0, {-20, 0, 0, 0}},
        {"bottom-right corner", 1, 1, 15, 25, {0, 0, 15, 25}},
        {"right below the minimum", 1, 0, -500, 0, {0, 0, kLeast, 0}},
        {"top below the minimum", 0, -1, 0, 500, {0, kLeast, 0, 0}},
        {"left below the minimum", -1, 0, 500, 0, {kLeast, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child& f = *children[1];
        // Every case drags the same frame, so each begins from the same rectangle, whatever the
        // one before left.
        f.SetNormalRect(RECT{200, 20, 390, 220});
        ui::RunUntilIdle();
        const RECT out = f.GetPartRect(CMDIChildWnd::kFrameBorder);
        const int b = CMDIChildWnd::FrameBorder();
        // Aims at the middle of the border's thickness. Right and bottom are exclusive, hence the
        // extra 1: with a border of 4 and right at 100, x is 97, inside the border's pixels 96 to
        // 99.
        const int x = c.edgeX < 0 ? out.left + b / 2 : c.edgeX > 0 ? out.right - 1 - b / 2 : (out.left + out.right) / 2;
        const int y = c.edgeY < 0 ? out.top + b / 2 : c.edgeY > 0 ? out.bottom - 1 - b / 2 : (out.top + out.bottom) / 2 + 20;
        const POINT p = Across(f, area, POINT{x, y});
        // Two moves, half way and then all the way: a drag of -500 passes -250 first, so the
        // pointer goes on moving after the minimum is reached and the edge must stay pinned.
        ui::Drag(&area, {p, POINT{p.x + c.dx / 2, p.y + c.dy / 2}, POINT{p.x + c.dx, p.y + c.dy}});
        ui::RunUntilIdle();
        const RECT r = NormalOf(f);
        RECT want{200 + c.expected.left, 20 + c.expected.top, 390 + c.expected.right, 220 + c.expected.bottom};
        // At the minimum the dragged edge stops and the opposite one stays put: pulling the left
        // edge right by 500 ends at 390 - least.cx and must not push the right edge along.
        if (c.expected.left == kLeast) want.left = 390 - least.cx;
        if (c.expected.right == kLeast) want.right = 200 + least.cx;
        if (c.expected.top == kLeast) want.top = 220 - least.cy;
        EXPECT_EQ(r.left, want.left);
        EXPECT_EQ(r.top, want.top);
        EXPECT_EQ(r.right, want.right);
        EXPECT_EQ(r.bottom, want.bottom);
    }
}

TEST_F(MdiTest, ADoubleClickOnTheCaptionMaximisesAndRestores) {
    Child& a = *children[0];
    const RECT normal = NormalOf(a);
    const POINT at = Centre(a.GetPartRect(CMDIChildWnd::kCaption));
    // The last argument makes it a double click. The point is given in the frame's own client
    // coordinates, where the caption has negative y.
    ui::Click(&a, at.x - 40, at.y, ui::kLeft, ui::kNone, 2);
    ui::RunUntilIdle();
    ASSERT_TRUE(a.IsMaximized());
    RECT whole, areaRect;
    a.GetWindowRect(&whole);
    area.GetClientRect(&areaRect);
    // A client rectangle starts at (0, 0), so its right and bottom are the area's width and
    // height.
    EXPECT_EQ(whole.right - whole.left, areaRect.right);
    EXPECT_EQ(whole.bottom - whole.top, areaRect.bottom);
    // Maximised, the caption does not move the frame.
    const POINT cap = Centre(a.GetPartRect(CMDIChildWnd::kCaption));
    const POINT from = Across(a, area, POINT{cap.x - 40, cap.y});
    ui::Drag(&area, {from, POINT{from.x + 10, from.y + 30}});
    ui::RunUntilIdle();
    RECT still;
    a.GetWindowRect(&still);
    EXPECT_EQ(still.top, whole.top);
    ui::Click(&a, cap.x - 40, cap.y, ui::kLeft, ui::kNone, 2);
    ui::RunUntilIdle();
    EXPECT_FALSE(a.IsMaximized());
    const RECT back = NormalOf(a);
    EXPECT_EQ(back.left, normal.left);
    EXPECT_EQ(back.top, normal.top);
    EXPECT_EQ(back.right, normal.right);
    EXPECT_EQ(back.bottom, normal.bottom);
}

// A frame that writes down WM_CLOSE instead of going.
class Closing : public Child {
public:
    using Child::Child;

protected:
    // The base handler is left out, so the window survives its close box and the test can go on to
    // the other buttons.
    void OnClose() override { g_log.push_back(name + " close"); }
};

TEST_F(MdiTest, TheCaptionButtonsCloseMaximiseMinimiseAndRestore) {
    Closing c("C");
    // Lies below the fixture's three frames, which end at 220, so none of them covers its buttons.
    // It has no view, so its activation logs a single line.
    ASSERT_TRUE(c.CreateFrame(&area, RECT{100, 240, 300, 400}, "C"));
    ui::RunUntilIdle();
    g_log.clear();
    // The part's rectangle is asked for at each click, because the buttons move when the frame is
    // maximised, minimised or restored.
    const auto click = [&](CMDIChildWnd::FramePart part) {
        const POINT p = Centre(c.GetPartRect(part));
        ui::Click(&c, p.x, p.y);
        ui::RunUntilIdle();
    };
    click(CMDIChildWnd::kCloseBox);
    EXPECT_EQ(g_log, (std::vector<std::string>{"C on", "C close"}));
    EXPECT_TRUE(c.IsWindow());

    click(CMDIChildWnd::kMaxBox);
    EXPECT_TRUE(c.IsMaximized());
    // The same box toggles: it maximises a normal frame and restores a maximised one. The minimise
    // box below works the same way.
    click(CMDIChildWnd::kMaxBox);
    EXPECT_FALSE(c.IsMaximized());

    click(CMDIChildWnd::kMinBox);
    ASSERT_TRUE(c.IsMinimized());
    RECT r, areaRect;
    c.GetWindowRect(&r);
    area.ScreenToClient(&r);
    area.GetClientRect(&areaRect);
    EXPECT_EQ(r.bottom, areaRect.bottom) << "a minimised frame lies along the bottom of its area";
    // Nothing of the client area is left, only the caption between the top and bottom borders: a
    // border of 4 and a caption of 20 would give 28.
    EXPECT_EQ(r.bottom - r.top, 2 * CMDIChildWnd::FrameBorder() + CMDIChildWnd::CaptionHeight());
    click(CMDIChildWnd::kMinBox);
    EXPECT_FALSE(c.IsMinimized());
    const RECT back = c.GetNormalRect();
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.top, 240);
    EXPECT_EQ(back.right, 300);
    EXPECT_EQ(back.bottom, 400);
}

TEST_F(MdiTest, TheActiveFramesCaptionIsDrawnInTheActiveColour) {
    // Saves the frame as an image and reads one caption pixel back. Both calls use the same file,
    // so each must load it before the next one saves.
    const auto captionColour = [](CMDIChildWnd& f) {
        const std::string path = ::testing::TempDir() + "/caption.png";
        EXPECT_TRUE(f.SaveImage(path));
        CBitmap bmp;
        EXPECT_TRUE(bmp.LoadFile(path));
        const RECT whole = f.GetPartRect(CMDIChildWnd::kFrameBorder);
        const RECT cap = f.GetPartRect(CMDIChildWnd::kCaption);
        // A point of the caption right of its text and left of its buttons.
        const RECT minBox = f.GetPartRect(CMDIChildWnd::kMinBox);
        // Part rectangles are in client coordinates, the image starts at the frame's outer corner.
        // With whole.top at -24 and cap.top at -20 the row read is -20 + 2 + 24 = 6.
        return bmp.GetPixel(minBox.left - 3 - whole.left, cap.top + 2 - whole.top);
    };
    Child& a = *children[0];
    Child& b = *children[1];
    // Empty titles leave no text that could reach the pixel being read.
    a.SetWindowText("");
    b.SetWindowText("");
    const POINT at = Centre(b.GetPartRect(CMDIChildWnd::kCaption));
    ui::Click(&b, at.x, at.y);
    ui::RunUntilIdle();
    ASSERT_TRUE(b.IsActive());
    // Index 2 is the system colour of an active caption, 3 that of an inactive one; A is checked
    // too, so painting every caption alike would fail.
    EXPECT_EQ(captionColour(b), fw::GetSysColor(2));
    EXPECT_EQ(captionColour(a), fw::GetSysColor(3));
}
