// The graphic window under scripted input, as a window of its own on a score of three tracks:
// its tool bar, tool keys and command routing, the vertical zoom, the zoom buttons beside the
// scroll bars, the splitter's scroll routine and bar sizes, the time ruler's scale, zoom, play
// position and range selection, and the piano roll's tools, keys and scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GraphicWindowFixture.h"
#include "edit/EditFixture.h"
#include "framework/Clock.h"
#include "framework/CmdUI.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/DC.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/ValueTools.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/TimeRulerView.h"


namespace {

// A tool that keeps what its view tells it; a press captures the mouse as a drag does.
class SpyTool : public CPianoRollTool {
public:
    // The log belongs to the test and the tool keeps only its address, so the test can still read
    // the notes after the piano roll has taken the tool over.
    explicit SpyTool(std::vector<std::string>* log) : log_(log) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override {
        Note("down", flags, x, y);
        // The Escape and Delete test depends on this capture: it asserts that the roll holds it
        // before it sends a key, and expects the same key to reach no tool once it is gone.
        view->SetCapture();
    }
    void OnMouseMove(CWnd*, UINT flags, int x, int y) override { Note("move", flags, x, y); }
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override {
        Note("up", flags, x, y);
        // The note goes in first, then the base class ends the press. Nothing in this class
        // releases the capture, so a test that finds it gone afterwards is seeing the work of the
        // base class or of the view.
        CPianoRollTool::OnButtonUp(view, flags, x, y);
    }
    void OnCancel(CWnd* view) override {
        // Noted before the base class acts. The Escape test reads the last entry of the log, so a
        // note added after this one would break it.
        log_->push_back("cancel");
        CPianoRollTool::OnCancel(view);
    }

private:
    void Note(const char* what, UINT flags, int x, int y) {
        // Flags and coordinates are written in decimal, as "what flags x,y". A release with flags
        // 0xFFFF at the origin becomes "up 65535 0,0", the very text the Delete test looks for.
        log_->push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    std::vector<std::string>* log_;
};

}  // namespace

// --- the tool bar, the tool keys and the routing ------------------------------------------------

// The kind of the lane's tool: 0 select, 1 draw, 2 line, 3 erase, 4 scrub, -1 none.
static int LaneTool(const CControllerView* lane) {
    // A dynamic_cast of a null pointer gives null, so a lane without a tool falls through all five
    // tests to -1, as does a tool of some other kind.
    const CTool* t = lane->GetTool();
    if (dynamic_cast<const CValueToolSelect*>(t)) return 0;
    if (dynamic_cast<const CValueToolDraw*>(t)) return 1;
    if (dynamic_cast<const CValueToolLine*>(t)) return 2;
    if (dynamic_cast<const CValueToolErase*>(t)) return 3;
    if (dynamic_cast<const CValueToolScrub*>(t)) return 4;
    return -1;
}

TEST_F(GraphicWindowTest, TheToolBarHoldsTheToolsSnapAndTheLanesFourLists) {
    CToolBar& bar = frame->ToolBar();
    ASSERT_EQ(bar.GetCount(), 7);
    const UINT ids[] = {33192, 33193, 33194, 33195, 33196, 0, 33197};
    // Indexes 0 to 4 are the tools, 5 is the separator with id 0, and 6 is snap. The rectangles
    // below are fetched by these indexes, so a new button in front of them would shift both.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
    RECT sep, snap, r;
    bar.GetItemRect(5, &sep);
    bar.GetItemRect(6, &snap);
    const int w1 = sequencer::ColumnWidth(18), w2 = sequencer::ColumnWidth(25);
    const int w3 = sequencer::ColumnWidth(20), w4 = sequencer::ColumnWidth(30);
    // The separator's room is shared out as gap, first list, gap, second list, gap, which leaves
    // three equal gaps. A separator 230 wide with lists of 80 and 120 gives (230 - 80 - 120) / 3 =
    // 10.
    const int bw = (sep.right - sep.left - w1 - w2) / 3;
    // Were the separator no wider than its two lists, the gap would be zero or less, and the
    // positions computed from it would let the lists touch or overlap.
    EXPECT_GT(bw, 0);
    // Type and controller in the separator's room, grid size and track after snap.
    const struct {
        UINT id;
        int left, width;
    } lists[] = {{6021, sep.left + bw, w1},
                 {6022, sep.left + bw + w1 + bw, w2},
                 {6024, snap.right + bw, w3},
                 {6023, snap.right + bw + w3 + bw, w4}};
    for (const auto& l : lists) {
        CComboBox& combo = frame->Combo(l.id);
        ASSERT_TRUE(combo.IsWindow()) << l.id;
        EXPECT_EQ(combo.GetParent(), &bar) << l.id;
        EXPECT_EQ(combo.GetDlgCtrlID(), int(l.id));
        // Item rectangles are in the bar's own coordinates, so the list's screen rectangle is
        // brought into them before the two are compared.
        r = RectIn(combo, bar);
        EXPECT_EQ(r.left, l.left) << l.id;
        EXPECT_EQ(r.right - r.left, l.width) << l.id;
    }
    // The bar lies along the top, the splitter under it.
    const RECT barRect = RectIn(bar, *frame), splitter = RectIn(frame->Splitter(), *frame);
    EXPECT_EQ(barRect.top, 0);
    EXPECT_EQ(splitter.top, barRect.bottom);
}

TEST_F(GraphicWindowTest, ToolKeysWithOrWithoutShiftSwitchThePianoRollAndTheLaneTogether) {
    CControllerView* lane = frame->GetControllerView();
    const struct {
        int key;
        UINT mods;
        UINT command;
        int laneTool;
    } keys[] = {{'D', ui::kNone, 33193, 1}, {'L', ui::kShift, 33194, 2}, {'E', ui::kNone, 33195, 3},
                {'B', ui::kShift, 33196, 4}, {'S', ui::kShift, 33192, 0}, {'D', ui::kShift, 33193, 1}};
    // The last row picks the draw tool again. The Ctrl+E check at the end of the test relies on
    // that, as it expects the lane still to hold tool 1.
    for (const auto& k : keys) {
        ui::Key(roll, k.key, k.mods);
        ui::RunUntilIdle();
        EXPECT_EQ(LaneTool(lane), k.laneTool) << char(k.key);
        // All five ids are looked at after each key, not just the chosen one, so a tool that
        // stayed checked beside the new one would fail here.
        for (UINT id = 33192; id <= 33196; ++id) {
            const CCmdUI state = Update(id);
            EXPECT_TRUE(state.enabled) << id;
            EXPECT_EQ(state.checked, id == k.command ? 1 : 0) << char(k.key) << " " << id;
        }
        // The tool bar shows the current tool checked after the idle pass.
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(frame->ToolBar().IsButtonChecked(i), frame->ToolBar().GetItemID(i) == k.command) << i;
    }
    // N toggles snap to grid; with Shift it edits the grid, which changes nothing.
    ASSERT_FALSE(ruler->GetGrid().IsOn());
    ui::Key(roll, 'N');
    ui::RunUntilIdle();
    EXPECT_TRUE(ruler->GetGrid().IsOn());
    EXPECT_EQ(Update(33197).checked, 1);
    // Snap is on at this point. Had Shift+N been taken for the plain toggle, the grid would now be
    // off, and the next plain N would turn it on instead of off.
    ui::Key(roll, 'N', ui::kShift);
    ui::RunUntilIdle();
    EXPECT_TRUE(ruler->GetGrid().IsOn());
    ui::Key(roll, 'N');
    ui::RunUntilIdle();
    EXPECT_FALSE(ruler->GetGrid().IsOn());
    // Command 107 turns it on.
    Command(107);
    EXPECT_TRUE(ruler->GetGrid().IsOn());
    // With Ctrl the keys are not the tools'.
    ui::Key(roll, 'E', ui::kCtrl);
    ui::RunUntilIdle();
    EXPECT_EQ(dynamic_cast<CPianoRollToolErase*>(roll->GetTool()), nullptr);
    EXPECT_EQ(LaneTool(lane), 1) << "Ctrl+E leaves the draw tool";
}

TEST_F(GraphicWindowTest, LineThenDrawReplacesTheLineToolAndTheChecksFollow) {
    Command(33194);
    ASSERT_NE(dynamic_cast<CPianoRollToolLine*>(roll->GetTool()), nullptr);
    EXPECT_EQ(Update(33194).checked, 1);
    Command(33193);
    EXPECT_NE(dynamic_cast<CPianoRollToolDraw*>(roll->GetTool()), nullptr);
    // Both casts are needed: the one above shows that a draw tool is there, this one that the roll
    // no longer answers as a line tool.
    EXPECT_EQ(dynamic_cast<CPianoRollToolLine*>(roll->GetTool()), nullptr);
    EXPECT_EQ(Update(33193).checked, 1);
    EXPECT_EQ(Update(33194).checked, 0);
    // The tools' cursors: the draw tool's shows on a move, the arrow comes back when it goes.
    roll->GetTool()->OnMouseMove(roll, 0, 1, 1);
    EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolDraw::kCursor);
    Command(33195);
    // The erase tool has seen no move yet, so the arrow can't be its doing: it comes from the draw
    // tool's going.
    EXPECT_EQ(fw::CurrentCursor(), UINT(IDC_ARROW));
}

TEST_F(GraphicWindowTest, CommandsGoToThePaneThatOwnsThemFirst) {
    CControllerView* lane = frame->GetControllerView();
    std::vector<std::string> log;
    // The inner lambda copies the id and the name, because both must last until the command
    // arrives. The name is a string literal, so its pointer stays good. The log is held by
    // reference, and all handlers write to the same one in order of arrival.
    auto note = [&log](const char* who, UINT id) {
        return [&log, who, id] { log.push_back(std::string(who) + " " + std::to_string(id)); };
    };
    // Each id gets a handler in both places. If the frame were asked first, or asked as well, its
    // entries would turn up in the log and the exact comparison below would fail.
    for (UINT id : {1u, 2u, 6021u, 6022u, 6023u, 6024u}) {
        lane->AddNotify(id, CBN_SELCHANGE, note("lane", id));
        frame->AddNotify(id, CBN_SELCHANGE, note("frame", id));
    }
    roll->AddCommand(106, note("roll", 106));
    frame->AddCommand(106, note("frame", 106));
    for (UINT id : {1u, 2u, 6021u, 6022u, 6023u, 6024u}) Command(id, CBN_SELCHANGE);
    Command(106);
    EXPECT_EQ(log, (std::vector<std::string>{"lane 1", "lane 2", "lane 6021", "lane 6022", "lane 6023", "lane 6024",
                                             "roll 106"}));
    // A list's notification reaches the frame through the tool bar.
    log.clear();
    // The list's parent is the tool bar, so this message takes the path of a real list's
    // notification. The lane must still be the one that answers.
    frame->Combo(6023).GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(6023, CBN_SELCHANGE), 0);
    EXPECT_EQ(log, std::vector<std::string>{"lane 6023"});
    // The ruler's commands: the zoom buttons' notifications and snap.
    Zoom(103);
    EXPECT_EQ(ruler->GetZoom(), 63);
    Zoom(104);
    EXPECT_EQ(ruler->GetZoom(), 50);
    Command(33197);
    EXPECT_TRUE(ruler->GetGrid().IsOn());
}

TEST_F(GraphicWindowTest, WithoutADocumentThePanesAreEmptyAndTheToolsGrey) {
    holder->SetTitle(nullptr);
    ui::RunUntilIdle();
    for (UINT id = 33192; id <= 33197; ++id) EXPECT_FALSE(Update(id).enabled) << id;
    // The roll starts with the draw tool, so a D that did nothing couldn't be told from one that
    // worked. Setting the select tool first makes the difference visible.
    roll->SetSelectTool();
    ui::Key(roll, 'D');
    ui::RunUntilIdle();
    EXPECT_NE(dynamic_cast<CPianoRollToolSelect*>(roll->GetTool()), nullptr) << "a greyed tool's key does nothing";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(frame->GetPane(r, c)->GetZelDocument(), nullptr);
}

// --- the vertical zoom and the zoom buttons ---------------------------------------------------

TEST_F(GraphicWindowTest, TheVerticalZoomStepsThroughItsDivisorsAndShiftJumpsToTheEnds) {
    ASSERT_EQ(frame->GetVerticalZoom(), 3);
    std::vector<int> seen;
    // The divisors run 2, 3, 4, 6, 8, 12. Four steps lead from 3 to 12, and the other three show
    // that further steps stay at the end.
    for (int i = 0; i < 7; ++i) {
        Zoom(102);
        seen.push_back(frame->GetVerticalZoom());
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 6, 8, 12, 12, 12, 12}));
    EXPECT_FALSE(Update(102).enabled) << "at 12 zoom out is greyed";
    EXPECT_TRUE(Update(101).enabled);
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        Zoom(101);
        seen.push_back(frame->GetVerticalZoom());
    }
    EXPECT_EQ(seen, (std::vector<int>{8, 6, 4, 3, 2, 2}));
    EXPECT_FALSE(Update(101).enabled) << "at 2 zoom in is greyed";
    fw::inputtest::Script keys;
    // The scripted key stays down for both zooms that follow, so each jumps to its own end. It is
    // let go again before the check of the middle note, which needs a single step.
    keys.SetDown(VK_SHIFT, true);
    Zoom(102);
    EXPECT_EQ(frame->GetVerticalZoom(), 12) << "Shift + zoom out from 2";
    Zoom(101);
    EXPECT_EQ(frame->GetVerticalZoom(), 2) << "Shift + zoom in from 12";
    // The note at the piano roll's middle stays: the top note follows the divisor.
    keys.SetDown(VK_SHIFT, false);
    roll->SetTopNote(80);
    RECT client;
    roll->GetClientRect(&client);
    const int half = client.bottom / 2;
    // The same height is measured before and after the zoom, and holds another number of notes
    // each time. If half the view held 20 notes before and 30 after, the middle note would be 80 -
    // 20 = 60 and the new top 60 + 30 = 90. The top is capped at 127.
    const int middle = 80 - roll->NotesInHeight(half);
    Zoom(102);
    EXPECT_EQ(roll->GetTopNote(), std::min(127, middle + roll->NotesInHeight(half)));
    // The keyboard strip draws the same rows as the roll, so it must take over the new top note or
    // its keys would no longer face their rows.
    EXPECT_EQ(frame->GetLabelView()->GetTopNote(), roll->GetTopNote());
}

TEST_F(GraphicWindowTest, TheZoomButtonsSitBesideThePianoRollsAndTheRulerColumnsScrollBars) {
    CSplitterWndEx& splitter = frame->Splitter();
    CScrollBar* vBar = splitter.GetVScrollBar(1);
    CScrollBar* hBar = splitter.GetHScrollBar(1);
    ASSERT_NE(vBar, nullptr);
    ASSERT_NE(hBar, nullptr);
    EXPECT_EQ(vBar->GetDlgCtrlID(), 59921);
    EXPECT_EQ(hBar->GetDlgCtrlID(), 59905);
    const RECT v = RectIn(*vBar, splitter), h = RectIn(*hBar, splitter);
    const int w = v.right - v.left, hh = h.bottom - h.top;
    EXPECT_EQ(w, splitter.GetVScrollWidth());
    EXPECT_EQ(hh, splitter.GetHScrollHeight());
    // This rectangle hides the fixture's member of the same name for the rest of the test, which
    // is why the pane is fetched through the frame.
    const RECT roll = RectIn(*frame->GetPianoRoll(), splitter);
    // Below the bar: zoom out, then zoom in, each a w x w square; the bar is 2w shorter.
    EXPECT_EQ(v.bottom - v.top, roll.bottom - roll.top - 2 * w);
    // The buttons are numbered 0 and 1 for horizontal in and out, 2 and 3 for vertical in and out.
    // Along each bar, zoom out comes first and zoom in last, so the indexes run against the order
    // on screen.
    const RECT vOut = RectIn(frame->ZoomButton(3), splitter), vIn = RectIn(frame->ZoomButton(2), splitter);
    EXPECT_EQ(vOut.top, v.bottom);
    EXPECT_EQ(vIn.top, vOut.bottom);
    EXPECT_EQ(vIn.right - vIn.left, w);
    EXPECT_EQ(vIn.bottom - vIn.top, w);
    const RECT hOut = RectIn(frame->ZoomButton(1), splitter), hIn = RectIn(frame->ZoomButton(0), splitter);
    EXPECT_EQ(hOut.left, h.right);
    EXPECT_EQ(hIn.left, hOut.right);
    EXPECT_EQ(hIn.bottom - hIn.top, hh);
    EXPECT_EQ(frame->ZoomButton(0).GetDlgCtrlID(), 103);
    EXPECT_EQ(frame->ZoomButton(3).GetDlgCtrlID(), 102);
    // A piano-roll row shorter than two bar widths puts the vertical buttons off-screen.
    splitter.SetRowInfo(1, w + 2, 0);
    // Setting the row's size only stores it; the panes, bars and buttons move when the layout is
    // recalculated.
    splitter.RecalcLayout();
    EXPECT_LT(RectIn(frame->ZoomButton(2), splitter).right, 0);
    EXPECT_LT(RectIn(frame->ZoomButton(3), splitter).right, 0);
    splitter.SetRowInfo(1, 200, 0);
    splitter.RecalcLayout();
    EXPECT_GE(RectIn(frame->ZoomButton(2), splitter).left, 0) << "back when the row grows";
}

TEST_F(GraphicWindowTest, AQuickClickOnAZoomButtonZoomsOnceAndHoldingItRepeats) {
    CChkBit& in = frame->ZoomButton(0);
    CChkBit& vIn = frame->ZoomButton(2);
    RECT r;
    in.GetClientRect(&r);
    ASSERT_GT(r.right, 0);
    ASSERT_EQ(ruler->GetZoom(), 50);
    ui::Click(&in, r.right / 2, r.bottom / 2);
    ui::RunUntilIdle();
    EXPECT_EQ(ruler->GetZoom(), 63) << "a click zooms once";
    // Held 510 ms: once at the press, again when the first repeat falls due after 500 ms.
    ui::Press(&in, r.right / 2, r.bottom / 2);
    // Time passes only through the manual clock: 51 steps of 10 ms make 510, just past the first
    // repeat at 500. The tick after each step lets the button notice the new time.
    for (int i = 0; i < 51; ++i) {
        ui::Call([] { fw::clocktest::Advance(10); });
        ui::Tick();
    }
    ui::Release(&in, r.right / 2, r.bottom / 2);
    ui::RunUntilIdle();
    // The click had left 63. The press makes it 79 and the one repeat 99; a second repeat within
    // the 510 ms would carry it beyond 99.
    EXPECT_EQ(ruler->GetZoom(), 99);  // 63 -> 79 -> 99
    // The vertical zoom-in button alike: divisor 3 -> 2 at one click.
    ASSERT_EQ(frame->GetVerticalZoom(), 3);
    vIn.GetClientRect(&r);
    ui::Click(&vIn, r.right / 2, r.bottom / 2);
    ui::RunUntilIdle();
    EXPECT_EQ(frame->GetVerticalZoom(), 2);
}

// --- the splitter -------------------------------------------------------------------------------

namespace {
// A pane that keeps the scroll codes it is given.
class ScrollSpy : public CSplitterView {
public:
    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override {
        codes.push_back(int(code));
        // The answer is TRUE just for position 7 with scrolling asked for. The test can thus tell
        // from the splitter's own result that the position and the flag arrived and that the
        // pane's answer was passed back.
        return doScroll && pos == 7;
    }
    std::vector<int> codes;
};

class ThickBars : public CSplitterWndEx::IRecalcLayoutHook {
public:
    void OnRecalcLayout(CSplitterWndEx*) override { ++layouts; }
    int GetHScrollHeight() override { return 18; }
    int GetVScrollWidth() override { return 18; }
    int layouts = 0;
};
}  // namespace

TEST_F(GraphicWindowTest, TheSplittersBarsTakeTheHooksThicknessLessOnePixel) {
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    ThickBars hook;
    // The splitter is given the hook's address. Locals are destroyed in reverse order, so a hook
    // declared before the splitter outlives it; keep that order.
    CSplitterWndEx splitter(&hook);
    ASSERT_TRUE(splitter.CreateStatic(&host, 2, 2));
    std::vector<ScrollSpy*> panes;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            auto pane = std::make_unique<ScrollSpy>();
            // The plain pointer is taken before the move, as the unique_ptr is empty afterwards.
            // The order of the loops gives pane r * 2 + c: 0 and 1 share a row, 0 and 2 a column,
            // and 3 lies diagonally from 0.
            panes.push_back(pane.get());
            ASSERT_TRUE(splitter.CreateView(r, c, std::move(pane), SIZE{100, 60}));
        }
    splitter.SetScrollStyle(WS_HSCROLL | WS_VSCROLL);
    splitter.MoveWindow(0, 0, 300, 200);
    splitter.RecalcLayout();
    const int system = fw::GetWindowMetric(SM_CXVSCROLL);
    // The hook's 18 is a lower limit, not a fixed size: a wider system scroll bar wins. With a
    // system width of 17 the bar is 18, with 20 it is 20.
    const int bar = std::max(18, system);
    EXPECT_EQ(splitter.GetVScrollWidth(), bar);
    const RECT inside = splitter.GetInsideRect();
    // With a bar of 18 the panes end at 300 - 17 = 283 across and 200 - 17 = 183 down, so one
    // pixel of each bar goes past the window's edge.
    EXPECT_EQ(inside.right, 300 - (bar - 1));
    EXPECT_EQ(inside.bottom, 200 - (bar - 1));
    EXPECT_GE(hook.layouts, 1) << "the hook hears of each layout";
    CSplitterWndEx plain;
    EXPECT_EQ(plain.GetVScrollWidth(), system) << "no hook: the system's width";

    // The scroll routine: the other panes of the row get the vertical code, of the column the
    // horizontal one, each with the position; -1 touches none.
    EXPECT_TRUE(splitter.ScrollPanes(panes[0], SB_LINERIGHT, SB_PAGEDOWN, 7, true));
    // One number carries both codes: the horizontal one in the low byte, the vertical one in the
    // high byte, 0xFF standing for none. Line right is 1 and page down is 3, so the source pane
    // gets 0x0301, its row neighbour 0x03FF and its column neighbour 0xFF01.
    EXPECT_EQ(panes[0]->codes, std::vector<int>{SB_LINERIGHT | (SB_PAGEDOWN << 8)});
    EXPECT_EQ(panes[1]->codes, std::vector<int>{0xFF | (SB_PAGEDOWN << 8)}) << "same row";
    EXPECT_EQ(panes[2]->codes, std::vector<int>{SB_LINERIGHT | 0xFF00}) << "same column";
    EXPECT_TRUE(panes[3]->codes.empty());
    for (ScrollSpy* p : panes) p->codes.clear();
    // Pane 3 is now the source, with a horizontal code alone, so just pane 1 above it shares the
    // scroll. The result is false because the spies answer TRUE for position 7 and this is 0.
    EXPECT_FALSE(splitter.ScrollPanes(panes[3], SB_LINELEFT, -1, 0, true));
    EXPECT_TRUE(panes[2]->codes.empty()) << "no vertical code: no other column";
    EXPECT_EQ(panes[1]->codes.size(), 1u);
    EXPECT_FALSE(splitter.ScrollPanes(nullptr, SB_LINELEFT, -1, 0, true));
    // The window goes while the splitter, its hook and the panes still exist as objects, so calls
    // made during the destruction find them alive.
    host.DestroyWindow();
}

namespace {
class DoubleClicks : public CSplitterWndEx::IDoubleClickHandler {
public:
    void OnDoubleClick(int hitCode) override { codes.push_back(hitCode); }
    std::vector<int> codes;
};
}  // namespace

TEST_F(GraphicWindowTest, ADoubleClickReachesTheHandlerWithItsHitCodeAndTheSizeBoxIsPainted) {
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    ThickBars hook;
    DoubleClicks clicks;
    // Hook and handler are both passed by address, hence both are declared ahead of the splitter,
    // to be destroyed after it.
    CSplitterWndEx splitter(&hook, &clicks);
    ASSERT_TRUE(splitter.CreateStatic(&host, 2, 2));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) ASSERT_TRUE(splitter.CreateView(r, c, std::make_unique<ScrollSpy>(), SIZE{100, 60}));
    splitter.SetScrollStyle(WS_HSCROLL | WS_VSCROLL);
    splitter.MoveWindow(0, 0, 300, 200);
    splitter.RecalcLayout();
    ui::RunUntilIdle();
    const int gap = CSplitterWnd::kSplitterGap;
    // The column divider, the second row's divider (the first never hits) and a pane's inside.
    const POINT column{100 + gap / 2, 30}, row{30, 60 + gap / 2}, pane{30, 30};
    ASSERT_EQ(splitter.HitTest(column), CSplitterWnd::kColumnBar);
    // The last argument is the click count: 2 makes it a double click. The points are in the
    // splitter's coordinates, those of the pane's click below in the pane's own.
    for (POINT p : {column, row}) ui::Click(&splitter, p.x, p.y, ui::kLeft, ui::kNone, 2);
    ui::Click(splitter.GetPane(0, 0), pane.x, pane.y, ui::kLeft, ui::kNone, 2);
    ui::RunUntilIdle();
    // Three double clicks leave two entries. The row divider still calls the handler, with the
    // code for no hit, whereas the click inside the pane doesn't get to it at all.
    EXPECT_EQ(clicks.codes, (std::vector<int>{CSplitterWnd::kColumnBar, CSplitterWnd::kNoHit}))
        << "the first row divider answers no hit; a pane's own double click is the pane's";
    int current = 0, least = 0;
    splitter.GetColumnInfo(0, current, least);
    EXPECT_EQ(current, 100) << "the double click moves no divider";

    // The size box: from the inside rectangle's bottom right, a bar wide and a bar high.
    const int bar = splitter.GetVScrollWidth();
    const RECT inside = splitter.GetInsideRect();
    const RECT box = splitter.GetSizeBoxRect();
    // The box is a full bar wide but starts only a bar less one pixel from the edge. With a bar of
    // 18 it runs from 283 to 301 in a window of 300, which is why the bitmap below is larger than
    // the window.
    EXPECT_EQ(box.left, inside.right);
    EXPECT_EQ(box.top, inside.bottom);
    EXPECT_EQ(box.right - box.left, bar);
    EXPECT_EQ(box.bottom - box.top, splitter.GetHScrollHeight());
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(320, 220));
    CBitmap* old = dc.SelectObject(&picture);
    const RECT all{0, 0, 320, 220};
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    splitter.DrawAllSplitBars(&dc, inside.right, inside.bottom);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The pixel checks tell painted from unpainted by colour alone, so they would prove nothing if
    // the button face were white like the background.
    ASSERT_NE(face, RGB(255, 255, 255));
    // The mask drops the top byte, leaving red, green and blue to compare. The right and bottom
    // edges aren't part of a rectangle, so its last painted pixel is one less in each direction,
    // and the pixel at box.right must still be white.
    EXPECT_EQ(dc.GetPixel(box.left, box.top) & 0xFFFFFF, face);
    EXPECT_EQ(dc.GetPixel(box.right - 1, box.bottom - 1) & 0xFFFFFF, face);
    EXPECT_EQ(dc.GetPixel(box.left - 1, box.top - 1) & 0xFFFFFF, RGB(255, 255, 255)) << "a pane's corner stays";
    EXPECT_EQ(dc.GetPixel(box.right, box.top) & 0xFFFFFF, RGB(255, 255, 255));
    // The bitmap is declared after the device context and so is destroyed before it. It has to be
    // selected out first, because GDI doesn't delete a bitmap that is still selected.
    dc.SelectObject(old);
    host.DestroyWindow();
}

TEST_F(GraphicWindowTest, TheFirstRowDividerNeverDragsTheOthersDo) {
    CSplitterWndEx& splitter = frame->Splitter();
    const RECT ruler0 = RectIn(*ruler, splitter), roll0 = RectIn(*roll, splitter);
    const RECT lane0 = RectIn(*frame->GetControllerView(), splitter);
    const int gap = CSplitterWnd::kSplitterGap;
    // Under the first row: no hit, and a drag there changes nothing.
    const POINT first{(roll0.left + roll0.right) / 2, ruler0.bottom + gap / 2};
    EXPECT_EQ(splitter.HitTest(first), CSplitterWnd::kNoHit);
    // The crossing belongs to both dividers. Without a check of its own, it could answer as the
    // column bar and offer a drag from within the fixed row divider.
    const POINT crossing{roll0.left - gap / 2, ruler0.bottom + gap / 2};
    EXPECT_EQ(splitter.HitTest(crossing), CSplitterWnd::kNoHit) << "nor where it crosses the column bar";
    ui::Drag(&splitter, {first, POINT{first.x, first.y + 40}});
    ui::RunUntilIdle();
    EXPECT_EQ(RectIn(*ruler, splitter).bottom, ruler0.bottom);
    // Under the piano roll: the roll ends where the button is let go, the lane takes the rest.
    const POINT second{(roll0.left + roll0.right) / 2, roll0.bottom + gap / 2};
    EXPECT_EQ(splitter.HitTest(second), CSplitterWnd::kRowBar + 1);
    ui::Drag(&splitter, {second, POINT{second.x, second.y - 30}});
    ui::RunUntilIdle();
    // The roll's edge moves by exactly the 30 pixels of the drag, though the press was in the
    // middle of the gap: the distance from the pointer to the edge is kept.
    EXPECT_EQ(RectIn(*roll, splitter).bottom, roll0.bottom - 30);
    EXPECT_EQ(RectIn(*frame->GetControllerView(), splitter).bottom, lane0.bottom);
    // The column bar: the keyboard strip's column grows by the drag.
    const POINT column{roll0.left - gap / 2, (roll0.top + roll0.bottom) / 2};
    EXPECT_EQ(splitter.HitTest(column), CSplitterWnd::kColumnBar);
    ui::Drag(&splitter, {column, POINT{column.x + 25, column.y}});
    ui::RunUntilIdle();
    EXPECT_EQ(RectIn(*roll, splitter).left, roll0.left + 25);
    // Escape during a drag leaves the sizes.
    const RECT before = RectIn(*roll, splitter);
    const POINT again{(before.left + before.right) / 2, before.bottom + gap / 2};
    // The drag is spelled out step by step because Escape has to come between the move and the
    // release. The release then arrives with no drag left and must not apply the 20 pixels.
    ui::Press(&splitter, again.x, again.y);
    ui::Move(&splitter, again.x, again.y - 20);
    ui::Key(&splitter, VK_ESCAPE);
    ui::Release(&splitter, again.x, again.y - 20);
    ui::RunUntilIdle();
    EXPECT_EQ(RectIn(*roll, splitter).bottom, before.bottom);
}

// --- the time ruler -----------------------------------------------------------------------------

TEST_F(GraphicWindowTest, TheRulerConvertsThroughMulDivAndZoomsInItsSteps) {
    // The zoom is the number of pixels for 480 ticks, so a bar of 1920 ticks takes 200 at zoom 50.
    // Both directions round to the nearest whole number, so they aren't exact inverses: 5 ticks
    // give 1 pixel, and 1 pixel gives 10 ticks.
    EXPECT_EQ(ruler->GetZoom(), 50);
    EXPECT_EQ(ruler->Pixels(480), 50);
    EXPECT_EQ(ruler->Pixels(1920), 200);
    EXPECT_EQ(ruler->Pixels(5), 1) << "MulDiv rounds 0.52 up";
    EXPECT_EQ(ruler->Ticks(1), 10) << "9.6 rounds to 10";
    EXPECT_EQ(ruler->Ticks(50), 480);
    const struct {
        int from;
        UINT command;
        bool shift;
        int to;
    } steps[] = {{50, 103, false, 63}, {63, 103, false, 79}, {900, 103, false, 1000}, {70, 103, true, 1000},
                 {1000, 103, false, 1000}, {2, 104, false, 1}, {1, 104, false, 1},  {50, 104, false, 40},
                 {500, 104, true, 1}};
    // The expected values fit steps of 5/4 in and 4/5 out, held between 1 and 1000: 50 gives 62.5,
    // taken as 63, 900 gives 1125, cut to 1000, and 2 gives 1.6, taken as 1. Shift goes straight
    // to the end.
    for (const auto& s : steps) {
        ruler->SetZoom(s.from);
        fw::inputtest::Script keys;
        keys.SetDown(VK_SHIFT, s.shift);
        Zoom(s.command);
        EXPECT_EQ(ruler->GetZoom(), s.to) << s.from << " " << s.command << " " << s.shift;
    }
    ruler->SetZoom(1);
    EXPECT_FALSE(Update(104).enabled);
    EXPECT_TRUE(Update(103).enabled);
    ruler->SetZoom(1000);
    EXPECT_FALSE(Update(103).enabled);
}

TEST_F(GraphicWindowTest, TheRulerAndThePianoRollScrollByTheSameRule) {
    for (CSplitterView* pane : {static_cast<CSplitterView*>(ruler), static_cast<CSplitterView*>(roll)}) {
        // The origin is read through the concrete view, so the lambda picks the view by comparing
        // pointers. This lets one loop body put both panes through the same steps.
        auto origin = [&] {
            return pane == ruler ? ruler->GetOrigin() : roll->GetOrigin();
        };
        // Each pane is called directly, past the splitter, so it scrolls alone. The thumb at 0
        // gives a known start; the high byte 0xFF means no vertical code.
        pane->OnScroll(SB_THUMBPOSITION | 0xFF00, 0, TRUE);
        EXPECT_FALSE(pane->OnScroll(SB_LINELEFT | 0xFF00, 0, TRUE)) << "at 0 nothing";
        EXPECT_TRUE(pane->OnScroll(SB_LINERIGHT | 0xFF00, 0, TRUE));
        EXPECT_EQ(origin(), 480);
        // Position 3 would mean 3 * 480 = 1440 ticks. With doScroll false the pane still answers
        // that it would move, but keeps its origin of 480.
        EXPECT_TRUE(pane->OnScroll(SB_THUMBPOSITION | 0xFF00, 3, FALSE));
        EXPECT_EQ(origin(), 480) << "doScroll false stores nothing";
    }
    // An origin below a quarter goes to 0 in both, so the column stays in line.
    frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, 0, true);
    EXPECT_EQ(ruler->GetOrigin(), 0);
    EXPECT_EQ(roll->GetOrigin(), 0);
    frame->Splitter().ScrollPanes(ruler, SB_RIGHT, -1, 0, true);
    EXPECT_EQ(ruler->GetOrigin(), score->doc->GetScoreLength());
    EXPECT_EQ(roll->GetOrigin(), ruler->GetOrigin()) << "the column scrolls together";
    // The bar counts in units of 480 ticks, so its position is the origin divided by 480, with any
    // remainder dropped.
    EXPECT_EQ(frame->Splitter().GetHScrollBar(1)->GetScrollPos(), int(ruler->GetOrigin() / 480))
        << "the bar ends where the ruler put it";
    frame->Splitter().ScrollPanes(ruler, SB_LEFT, -1, 0, true);
    EXPECT_EQ(roll->GetOrigin(), 0);
}

TEST_F(GraphicWindowTest, APlayPositionBehindTheViewScrollsTheColumnUnlessScrollLockIsOn) {
    RECT client;
    ruler->GetClientRect(&client);
    const long width = ruler->Ticks(client.right);
    // This is 5000 ticks past the last one visible, however wide the window is, as long as the
    // origin is still 0.
    const long behind = width + 5000;
    // The position travels inside the pointer argument itself. The step through intptr_t brings
    // the long to the size of a pointer before the cast.
    auto play = [&](long p) { ruler->OnUpdate(nullptr, 32000, reinterpret_cast<void*>(std::intptr_t(p))); };
    play(100);
    EXPECT_EQ(ruler->GetPlayPosition(), 100);
    EXPECT_EQ(ruler->GetOrigin(), 0) << "inside the view";
    {
        fw::inputtest::Script keys;
        // The toggle holds for this block alone. The play call after it expects the view to scroll
        // again, so the script must have ended by then.
        keys.SetToggled(VK_SCROLL, true);
        play(behind);
        EXPECT_EQ(ruler->GetPlayPosition(), behind);
        EXPECT_EQ(ruler->GetOrigin(), 0) << "Scroll Lock: only the position moves";
    }
    play(behind + 10);
    // Integer division drops the part of a quarter. A position of 9010 would give 18 * 480 = 8640
    // as the origin.
    EXPECT_EQ(ruler->GetOrigin(), (behind + 10) / 480 * 480) << "its quarter at the left";
    EXPECT_EQ(roll->GetOrigin(), ruler->GetOrigin());
}

TEST_F(GraphicWindowTest, ADragAlongTheBarNumbersSelectsTheCurrentTracksRangeOnTheGrid) {
    // MIDI data of the first track at these ticks of bar 1.
    const int times[] = {60, 119, 120, 200, 239, 240, 300};
    CTrkBar* tb = score->score->GetTrkBar(0, 0);
    for (int t : times) ASSERT_NE(tb->NewItem(171, t), nullptr);
    auto selected = [&] {
        // The list holds tick times in the order the track's items are walked, and the test
        // compares it as it stands, so order counts as well as content.
        std::vector<int> out;
        for (CBarItem* item : score->Live(0, 0))
            if (item->IsData() && item->IsSelectedBit()) out.push_back(item->TimeField());
        return out;
    };
    // With the origin at 0, an x in the drags below is also the tick it stands for.
    ruler->SetZoom(480);  // a pixel a tick
    ruler->GetGrid().on = true;
    ruler->GetGrid().size = 120;
    const int y = sequencer::LineHeight() + sequencer::LineHeight() / 2;
    ui::Drag(ruler, {{100, y}, {180, y}, {250, y}});
    ui::RunUntilIdle();
    // The ends snap to the nearest grid line: 100 goes to 120 and 250 to 240. The start is
    // included and the end is not, so 120 and 239 are selected, while 119 and 240, right beside
    // the edges, are not.
    EXPECT_EQ(selected(), (std::vector<int>{120, 200, 239}));
    EXPECT_FALSE(ruler->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // A click without a move clears the selection and selects nothing.
    ruler->GetGrid().on = false;
    ui::Click(ruler, 100, y);
    ui::RunUntilIdle();
    EXPECT_TRUE(selected().empty());
    // A press outside the band of bar numbers starts nothing.
    ui::Drag(ruler, {{100, 2}, {250, 2}});
    ui::RunUntilIdle();
    EXPECT_TRUE(selected().empty());
}

TEST_F(GraphicWindowTest, TheRulerNumbersBarsAtAStepThatFitsTheirWidthUpToTheLastBar) {
    // The numbers the ruler draws, in order.
    auto numbers = [&] {
        CClientDC dc(ruler);
        dc.StartRecording();
        ruler->OnDraw(&dc);
        std::vector<int> out;
        for (const std::string& op : dc.TakeRecording())
            if (op.rfind("TextOut", 0) == 0) {
                const std::size_t q = op.find('"');
                out.push_back(std::stoi(op.substr(q + 1)));
            }
        return out;
    };
    CClientDC measure(ruler);
    // The width of four digits is the room a bar number needs. It has to be measured in the font
    // the ruler is expected to draw with, or the step worked out here would differ from the
    // ruler's.
    measure.SelectObject(sequencer::GraphicFont(sequencer::kFontA));
    const int digits = measure.GetTextExtent("0000", 4).cx;
    const int bars = score->score->GetBarCount();
    for (int zoom : {50, 5, 2}) {
        ruler->SetZoom(zoom);
        const int bar = std::max(1, ruler->Pixels(1920));
        // The step is the number of bars that make room for four digits. If they were 28 wide,
        // zoom 50 would give 228 / 200 = 1, zoom 5 would give 48 / 20 = 2 and zoom 2 would give 36
        // / 8 = 4. The lower limit of 1 on the bar's width keeps the division from failing.
        const int step = std::max(1, (digits + bar) / bar);
        const std::vector<int> got = numbers();
        ASSERT_FALSE(got.empty()) << zoom;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 1 + int(i) * step) << zoom;
        EXPECT_LE(got.back(), bars) << "no numbers past the last bar";
        if (zoom == 50) {
            EXPECT_EQ(step, 1) << "at 200 pixels a bar every bar is numbered";
        }
        if (zoom == 2) {
            EXPECT_GT(step, 1);
        }
    }
    // Scrolled into the score, numbering starts at the step's bar at or before the origin's.
    ruler->SetZoom(5);
    // Position 17 is 17 * 480 = 8160 ticks: four bars of 1920 and one quarter more, so the origin
    // lies inside a bar and not on its line.
    frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, 4 * 4 + 1, true);
    int number = 0, beat = 0, tick = 0;
    score->doc->BarBeatFromTime(ruler->GetOrigin(), &number, &beat, &tick);
    ASSERT_GT(number, 2);
    const int bar = std::max(1, ruler->Pixels(1920));
    const int step = std::max(1, (digits + bar) / bar);
    // Numbers stay on the series 1, 1 + step, 1 + 2 * step, wherever the view starts. From bar 5,
    // a step of 2 gives 4 / 2 * 2 + 1 = 5 and a step of 3 gives 4 / 3 * 3 + 1 = 4.
    EXPECT_EQ(numbers().front(), ((number - 1) / step) * step + 1);
}

// --- the piano roll's input -----------------------------------------------------------------------

TEST_F(GraphicWindowTest, ThePianoRollStartsWithTheDrawToolAndWithoutAToolIgnoresTheMouse) {
    EXPECT_NE(dynamic_cast<CPianoRollToolDraw*>(roll->GetTool()), nullptr);
    roll->SetTool(nullptr);
    ASSERT_EQ(roll->GetTool(), nullptr);
    ui::Press(roll, 20, 20);
    EXPECT_FALSE(roll->IsButtonDown());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The release has no press to match it, since the roll ignored the one above, and it too must
    // get through with no tool there.
    ui::Release(roll, 20, 20);
    ui::RunUntilIdle();
}

TEST_F(GraphicWindowTest, EscapeCancelsADragAndDeleteEndsItAsAReleaseAtTheOrigin) {
    std::vector<std::string> log;
    roll->SetTool(std::make_unique<SpyTool>(&log));
    ui::Press(roll, 30, 40);
    ui::RunUntilIdle();
    EXPECT_TRUE(roll->IsButtonDown());
    // Without the capture Escape wouldn't reach the tool, so the test stops here if the press
    // didn't take hold.
    ASSERT_EQ(CWnd::GetCapture(), roll);
    ui::Key(roll, VK_ESCAPE);
    ui::RunUntilIdle();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "cancel");
    // Escape ended the drag but the scripted button is still down. Letting it go gives the next
    // press a fresh start, and the log is cleared afterwards in case the release left a note.
    ui::Release(roll, 30, 40);
    ui::RunUntilIdle();

    log.clear();
    ui::Press(roll, 30, 40);
    ui::RunUntilIdle();
    ui::Key(roll, VK_DELETE);
    ui::RunUntilIdle();
    EXPECT_FALSE(roll->IsButtonDown());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The release made by Delete has flags and a place of its own, so it can't be mistaken for a
    // real one at 30,40. The whole log is searched, which leaves room for other notes around it.
    EXPECT_NE(std::find(log.begin(), log.end(), "up 65535 0,0"), log.end());
    ui::Release(roll, 30, 40);
    ui::RunUntilIdle();
    // Without the capture Escape and Delete reach no tool.
    log.clear();
    ui::Key(roll, VK_ESCAPE);
    ui::RunUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST_F(GraphicWindowTest, ThePianoRollScrollsItsNoteRowsByCode) {
    RECT client;
    roll->GetClientRect(&client);
    const int n = roll->NotesInHeight(client.bottom);
    ASSERT_GT(n, 2);
    // The cases below need this room: a page up from 127 - n and a page down from 2 * n must both
    // start between the lowest top note n and the highest, 127.
    ASSERT_LT(2 * n, 127);
    // The low byte 0xFF says there is no horizontal code. Line up is 0 and so becomes 0x00FF, page
    // down is 3 and becomes 0x03FF.
    const auto v = [](int code) { return UINT(0xFF | (code << 8)); };
    const struct {
        int top;
        UINT code;
        UINT pos;
        int want;
        bool changes;
    } cases[] = {
        {127, v(SB_LINEUP), 0, 127, false},     {100, v(SB_LINEUP), 0, 101, true},
        {n + 1, v(SB_LINEDOWN), 0, n, true},    {n, v(SB_LINEDOWN), 0, n, false},
        {127 - n, v(SB_PAGEUP), 0, 127, true},  {127 - n + 1, v(SB_PAGEUP), 0, 127, true},
        {127, v(SB_PAGEUP), 0, 127, false},     {2 * n, v(SB_PAGEDOWN), 0, n, true},
        {2 * n - 1, v(SB_PAGEDOWN), 0, n, true}, {n, v(SB_PAGEDOWN), 0, n, false},
        {60, v(SB_THUMBTRACK), 10, 117 + n, true}, {60, v(SB_TOP), 0, 127, true},
        {60, v(SB_BOTTOM), 0, n, true},
    };
    for (const auto& c : cases) {
        // Each case sets its own top note, so none depends on where the one before it ended. With
        // n = 30, a page up from 98 would reach 128 and stops at 127, and a page down from 59
        // would reach 29 and stops at 30.
        roll->SetTopNote(c.top);
        EXPECT_EQ(bool(roll->OnScroll(c.code, c.pos, TRUE)), c.changes) << c.top << " " << (c.code >> 8);
        // The thumb case expects 117 + n, which is above 127 as soon as more than ten rows fit, so
        // the expected value is capped here in the same way as the view's.
        EXPECT_EQ(roll->GetTopNote(), std::min(127, c.want)) << c.top << " " << (c.code >> 8);
    }
    // The page and arrow keys scroll the rows.
    roll->SetTopNote(100);
    ui::Key(roll, VK_UP);
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetTopNote(), 101);
    ui::Key(roll, VK_HOME);
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetTopNote(), 127);
    ui::Key(roll, VK_END);
    ui::RunUntilIdle();
    // The End key stops at n, not at 0: n is the lowest top note the view takes, the same one that
    // the bottom code gives above.
    EXPECT_EQ(roll->GetTopNote(), n);
}
