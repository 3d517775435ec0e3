// The graphic window in the running program (the real start-up in process, offscreen): Window >
// Graphic Window makes it on the active score, titled after the score's path, with its six panes
// laid out in three rows; the entry hides it again and gives the score window back its place as
// the active child; the close button hides it too; the lane keeps its height when the window
// grows, the piano roll takes the change; the document's refresh notices reach the panes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/Menu.h"
#include "framework/ToolBar.h"
#include "framework/UiTest.h"
#include "model/Data.h"
#include "model/DocumentStandIns.h"
#include "model/ItemFactory.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/TimeRulerView.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/ZelWnd.h"

namespace ui = fw::uitest;

namespace {

class GraphicWindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }
    testsupport::TempHome home;
};

void ToggleGraphicWindow(CFrameWnd* frame) {
    fw::ChooseFromMenuBar(frame, 37002);
    ui::RunUntilIdle();
}

// A pane's rectangle in the splitter's client coordinates.
RECT PaneRect(CPianoRollViewFrame& frame, int row, int column) {
    RECT r{};
    if (CWnd* pane = frame.Splitter().GetPane(row, column)) {
        pane->GetWindowRect(&r);
        frame.Splitter().ScreenToClient(&r);
    }
    return r;
}

}  // namespace

TEST_F(GraphicWindowAppTest, TheWindowMenuShowsTheGraphicWindowOnTheActiveScoreAndHidesItAgain) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        GraphicWindow* holder = g_app.graphicHolder;
        ASSERT_NE(holder, nullptr);
        CZelWnd* score = testsupport::ActiveScoreWindow();
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(holder->GetFrame(), nullptr) << "made the first time it is shown";

        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = holder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        EXPECT_TRUE(holder->IsShown());
        EXPECT_TRUE(wnd->IsWindowVisible());
        EXPECT_TRUE(wnd->IsActive()) << "the shown window is the active child";
        EXPECT_EQ(fw::ToUtf8(wnd->GetWindowText()), "图解窗口 : " + fw::ToUtf8(doc->GetPathName()));
        EXPECT_EQ(wnd->GetWindowContextHelpId(), 37002u);
        EXPECT_EQ(wnd->GetVerticalZoom(), 3);
        EXPECT_TRUE(fw::ChooseFromMenuBar(frame, 37002, false).checked);

        // Six panes, each with the document: the ruler over the piano roll over the lane, the
        // corner over the keyboard strip over the lane's labels.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) {
                CSplitterView* pane = wnd->GetPane(r, c);
                ASSERT_NE(pane, nullptr) << r << "," << c;
                EXPECT_EQ(pane->GetZelDocument(), doc) << r << "," << c;
                EXPECT_EQ(pane->GetDlgCtrlID(), int(CSplitterWnd::IdFromRowCol(r, c)));
            }
        EXPECT_NE(wnd->GetEmptyPane(), nullptr);
        EXPECT_NE(wnd->GetTimeRuler(), nullptr);
        EXPECT_NE(wnd->GetLabelView(), nullptr);
        EXPECT_NE(wnd->GetPianoRoll(), nullptr);
        EXPECT_NE(wnd->GetControllerLabel(), nullptr);
        EXPECT_NE(wnd->GetControllerView(), nullptr);
        const RECT ruler = PaneRect(*wnd, 0, 1), roll = PaneRect(*wnd, 1, 1), lane = PaneRect(*wnd, 2, 1);
        const RECT corner = PaneRect(*wnd, 0, 0), keys = PaneRect(*wnd, 1, 0);
        EXPECT_GT(ruler.bottom - ruler.top, 0);
        EXPECT_EQ(roll.top, ruler.bottom + CSplitterWnd::kSplitterGap);
        EXPECT_EQ(lane.top, roll.bottom + CSplitterWnd::kSplitterGap);
        EXPECT_EQ(keys.right + CSplitterWnd::kSplitterGap, roll.left);
        EXPECT_EQ(corner.bottom, ruler.bottom);
        EXPECT_GT(roll.right - roll.left, keys.right - keys.left);
        // The lane's row takes the rest of what the scroll bars leave.
        const RECT inside = wnd->Splitter().GetInsideRect();
        EXPECT_EQ(lane.bottom, inside.bottom) << "the lane's row takes the rest";
        EXPECT_EQ(lane.right, inside.right);

        ToggleGraphicWindow(frame);
        EXPECT_FALSE(holder->IsShown());
        EXPECT_FALSE(wnd->IsWindowVisible());
        EXPECT_EQ(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()), score) << "the next child is active";
        EXPECT_FALSE(fw::ChooseFromMenuBar(frame, 37002, false).checked);

        // Shown again, it is the same window; its close button only hides it.
        ToggleGraphicWindow(frame);
        EXPECT_EQ(holder->GetFrame(), wnd);
        ASSERT_TRUE(wnd->IsWindowVisible());
        wnd->MDIRestore();
        ui::RunUntilIdle();
        const RECT close = wnd->GetPartRect(CMDIChildWnd::kCloseBox);
        POINT at{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
        wnd->ClientToScreen(&at);
        g_app.mainFrame->Client().ScreenToClient(&at);
        ui::Click(&g_app.mainFrame->Client(), at.x, at.y);
        ui::RunUntilIdle();
        EXPECT_FALSE(holder->IsShown());
        EXPECT_FALSE(wnd->IsWindowVisible());
        EXPECT_TRUE(wnd->IsWindow()) << "hidden, not destroyed";
        EXPECT_EQ(CMDIChildWnd::MDIGetActive(&g_app.mainFrame->Client()), score);
    });
}

TEST_F(GraphicWindowAppTest, GrowingTheWindowGrowsOnlyThePianoRoll) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc*) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        wnd->MDIRestore();
        wnd->SetNormalRect(RECT{30, 20, 708, 420});
        ui::RunUntilIdle();
        const RECT ruler = PaneRect(*wnd, 0, 1), roll = PaneRect(*wnd, 1, 1), lane = PaneRect(*wnd, 2, 1);
        wnd->SetNormalRect(RECT{30, 20, 708, 470});
        ui::RunUntilIdle();
        const RECT ruler2 = PaneRect(*wnd, 0, 1), roll2 = PaneRect(*wnd, 1, 1), lane2 = PaneRect(*wnd, 2, 1);
        EXPECT_EQ(ruler2.bottom - ruler2.top, ruler.bottom - ruler.top);
        EXPECT_EQ(roll2.bottom - roll2.top, roll.bottom - roll.top + 50);
        EXPECT_EQ(lane2.bottom - lane2.top, lane.bottom - lane.top) << "the lane keeps its height";
        wnd->SetNormalRect(RECT{30, 20, 708, 400});
        ui::RunUntilIdle();
        const RECT roll3 = PaneRect(*wnd, 1, 1), lane3 = PaneRect(*wnd, 2, 1);
        EXPECT_EQ(roll3.bottom - roll3.top, roll.bottom - roll.top - 20);
        EXPECT_EQ(lane3.bottom - lane3.top, lane.bottom - lane.top);
    });
}

TEST_F(GraphicWindowAppTest, TheDocumentsRefreshNoticesReachThePanes) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc*) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        const struct {
            int code;
            bool refreshes;
        } cases[] = {{4314, true}, {4319, true}, {4330, true}, {4332, true}, {4321, false}, {32000, false}};
        for (const auto& c : cases) {
            ui::RunUntilIdle();
            RECT update{};
            ASSERT_FALSE(wnd->GetPianoRoll()->GetUpdateRect(&update)) << c.code;
            DocumentHintTargets()[1](c.code);
            EXPECT_EQ(bool(wnd->GetPianoRoll()->GetUpdateRect(&update)), c.refreshes) << c.code;
            EXPECT_EQ(bool(wnd->GetControllerView()->GetUpdateRect(&update)), c.refreshes) << c.code;
            EXPECT_FALSE(wnd->GetTimeRuler()->GetUpdateRect(&update)) << c.code << ": row 0 is not refreshed";
        }
        // A found controller's kind reaches the lane: the control-change lane of its number.
        GraphicDataKindTarget()(171, 7);
        EXPECT_EQ(wnd->GetControllerView()->GetType(), lane::kControlChange);
        EXPECT_EQ(wnd->GetControllerView()->GetController(), 7);
    });
}

TEST_F(GraphicWindowAppTest, ItsToolBarToolKeysAndRulerWorkInTheRunningProgram) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CPianoRollView* roll = wnd->GetPianoRoll();
        CTimeRulerView* ruler = wnd->GetTimeRuler();
        // The application's idle step, as its event loop runs it when the queue is empty.
        const auto idle = [] {
            ui::RunUntilIdle();
            AfxGetApp()->OnIdle(0);
        };
        // A click on the tool bar's draw button, then the line tool's key in the piano roll.
        CToolBar& bar = wnd->ToolBar();
        RECT button;
        bar.GetItemRect(bar.CommandToIndex(33193), &button);
        ui::Click(&bar, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        ui::RunUntilIdle();
        idle();
        EXPECT_NE(dynamic_cast<CPianoRollToolDraw*>(roll->GetTool()), nullptr);
        EXPECT_TRUE(bar.IsButtonChecked(bar.CommandToIndex(33193))) << "the idle pass checks the current tool";
        ui::Key(roll, 'L');
        ui::RunUntilIdle();
        idle();
        EXPECT_NE(dynamic_cast<CPianoRollToolLine*>(roll->GetTool()), nullptr);
        EXPECT_TRUE(bar.IsButtonChecked(bar.CommandToIndex(33194)));
        EXPECT_FALSE(bar.IsButtonChecked(bar.CommandToIndex(33193)));
        // The snap button, and the time ruler's scroll bar scrolling the column.
        bar.GetItemRect(bar.CommandToIndex(33197), &button);
        ui::Click(&bar, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        ui::RunUntilIdle();
        EXPECT_TRUE(ruler->GetGrid().IsOn());
        CScrollBar* hBar = wnd->Splitter().GetHScrollBar(1);
        ASSERT_NE(hBar, nullptr);
        int low = 0, high = 0;
        hBar->GetScrollRange(&low, &high);
        EXPECT_GE(high, int(doc->GetScoreLength() / 480)) << "the column's bar spans the score";
        wnd->Splitter().SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), LPARAM(hBar));
        EXPECT_EQ(ruler->GetOrigin(), 480);
        EXPECT_EQ(roll->GetOrigin(), 480);
        EXPECT_EQ(hBar->GetScrollPos(), 1);
        // The current track reaches the piano roll at the next idle step.
        const int other = doc->location.trackIndex == 0 ? 1 : 0;
        ASSERT_GT(doc->GetScore()->GetTrackCount(), 1);
        doc->location.trackIndex = other;
        EXPECT_NE(roll->GetTrackIndex(), other);
        idle();
        EXPECT_EQ(roll->GetTrackIndex(), other);
    });
}

TEST_F(GraphicWindowAppTest, TheGraphicWindowMovesBySizesByAndMaximisesByItsTitleBar) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc*) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CWnd& area = g_app.mainFrame->Client();
        wnd->MDIRestore();
        wnd->SetNormalRect(RECT{30, 20, 530, 420});
        ui::RunUntilIdle();
        auto inArea = [&](POINT p) {
            wnd->ClientToScreen(&p);
            area.ScreenToClient(&p);
            return p;
        };
        auto rect = [&] {
            RECT r;
            wnd->GetWindowRect(&r);
            area.ScreenToClient(&r);
            return r;
        };
        const RECT c = wnd->GetPartRect(CMDIChildWnd::kCaption);
        const POINT at = inArea(POINT{c.left + 20, (c.top + c.bottom) / 2});
        ui::Drag(&area, {at, POINT{at.x + 10, at.y + 5}, POINT{at.x + 40, at.y + 15}});
        ui::RunUntilIdle();
        RECT r = rect();
        EXPECT_EQ(r.left, 70);
        EXPECT_EQ(r.top, 35);
        EXPECT_EQ(r.right - r.left, 500);
        // The bottom-right corner far up and left: the least size; the splitter fills what the
        // tool bar leaves.
        const int b = CMDIChildWnd::FrameBorder();
        const POINT corner{r.right - 1 - b / 2, r.bottom - 1 - b / 2};
        ui::Drag(&area, {corner, POINT{corner.x - 300, corner.y - 300}, POINT{corner.x - 900, corner.y - 900}});
        ui::RunUntilIdle();
        r = rect();
        const SIZE least = CMDIChildWnd::MinTrackSize();
        EXPECT_EQ(r.right - r.left, least.cx);
        EXPECT_EQ(r.bottom - r.top, least.cy);
        // A double click on the caption maximises it over the area; the tool bar and the
        // splitter under it fill the client area.
        const RECT c2 = wnd->GetPartRect(CMDIChildWnd::kCaption);
        const POINT at2 = inArea(POINT{c2.left + 10, (c2.top + c2.bottom) / 2});
        ui::Click(&area, at2.x, at2.y, ui::kLeft, ui::kNone, 2);
        ui::RunUntilIdle();
        EXPECT_TRUE(wnd->IsMaximized());
        RECT client, splitter, bar;
        wnd->GetClientRect(&client);
        wnd->Splitter().GetWindowRect(&splitter);
        wnd->ToolBar().GetWindowRect(&bar);
        EXPECT_EQ(splitter.bottom - splitter.top + bar.bottom - bar.top, client.bottom);
        EXPECT_EQ(splitter.top, bar.bottom);
    });
}

// In the running program: a note drawn with the draw tool in the piano roll, dragged up two keys
// and deleted by the Delete key; the score's item follows each step, each step one undo entry,
// and Edit > Undo three times gives the score's first bytes back.
TEST_F(GraphicWindowAppTest, ANoteDrawnDraggedAndDeletedInThePianoRollIsUndoneToTheFirstBytes) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        const std::vector<std::uint8_t> first = ScoreFile::WriteToBytes(*doc->GetScore(), *doc);
        const int undo = doc->GetUndoPosition();
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        wnd->SendMessage(WM_COMMAND, CPianoRollViewFrame::kDrawTool, 0);
        CPianoRollView* roll = wnd->GetPianoRoll();
        roll->SetTopNote(105);
        roll->Invalidate();
        ui::RunUntilIdle();
        const int kh = roll->KeyHeight();
        auto y = [&](int pitch) { return kh * (105 - pitch) + kh / 2; };
        const int x = roll->TimeToX(480) + 2;
        // The selected performance note of pitch p (null: none).
        auto selectedNote = [&](int p) -> CBarItem* {
            CBarItem* found = nullptr;
            roll->ForEachHead(0, 1000, [&](const CPianoRollView::HeadPlace& h) {
                if (h.pitch == p && h.note->IsSelectedBit() && h.note->Head(h.head)->IsSelected()) found = h.note;
                return true;
            });
            return found;
        };
        ui::Click(roll, x, y(100));
        ui::RunUntilIdle();
        CBarItem* drawn = selectedNote(100);
        ASSERT_NE(drawn, nullptr) << "the new note is the score's selection";
        EXPECT_EQ(drawn->TypeCode(), CRawNote::kType);
        EXPECT_EQ(doc->GetUndoPosition(), undo + 1);

        // Dragged by its middle third up two keys.
        const int middle = roll->TimeToX(480 + 240);
        ui::Drag(roll, {POINT{middle, y(100)}, POINT{middle, y(101)}, POINT{middle, y(102)}});
        ui::RunUntilIdle();
        EXPECT_EQ(selectedNote(102), drawn) << "the same item, selected, two keys up";
        EXPECT_EQ(selectedNote(100), nullptr);
        EXPECT_EQ(doc->GetUndoPosition(), undo + 2);

        ui::Key(roll, VK_DELETE);
        ui::RunUntilIdle();
        EXPECT_EQ(selectedNote(102), nullptr) << "deleted";
        EXPECT_EQ(doc->GetUndoPosition(), undo + 3);
        for (int i = 0; i < 3; ++i) {
            fw::ChooseFromMenuBar(frame, 57643);
            ui::RunUntilIdle();
        }
        EXPECT_EQ(doc->GetUndoPosition(), undo);
        EXPECT_EQ(ScoreFile::WriteToBytes(*doc->GetScore(), *doc), first);
    });
}

TEST_F(GraphicWindowAppTest, TheVelocityLaneTakesAFreehandStrokeAndEditUndoGivesTheBytesBack) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CControllerView* lane = wnd->GetControllerView();
        CScore* score = doc->GetScore();
        // The lane's kind from its list on the tool bar, by the keyboard: pitch bend, then back
        // to velocities.
        CComboBox& types = wnd->Combo(CPianoRollViewFrame::kTypeCombo);
        types.SetFocus();
        ui::Key(&types, VK_DOWN);
        ui::RunUntilIdle();
        EXPECT_EQ(lane->GetType(), lane::kPitchBend);
        EXPECT_EQ(lane->GetTop(), 16383);
        ui::Key(&types, VK_UP);
        ui::RunUntilIdle();
        ASSERT_EQ(lane->GetType(), lane::kVelocity);
        // The first three heads of the current track in view.
        struct HeadRef {
            CRawNote* note;
            int head;
            long time;
        };
        std::vector<HeadRef> heads;
        const int track = doc->location.trackIndex;
        long start = 0;
        for (int b = 0; b < score->GetBarCount() && heads.size() < 3; ++b) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255 && heads.size() < 3; it = it->NextItem())
                if (it->IsNoteOrRawNote() && !it->IsRemoved())
                    heads.push_back({static_cast<CRawNote*>(it), 0, start + it->GetPlayStart(0)});
            start += score->GetBar(b)->GetLength();
        }
        ASSERT_EQ(heads.size(), 3U);
        std::vector<std::vector<std::uint8_t>> before;
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            before.emplace_back(p, p + tb->GetRunLength());
        }
        std::vector<int> velocities;
        for (const HeadRef& h : heads) velocities.push_back(h.note->Head(h.head)->Byte(NoteHead::kVelocity));
        RECT client;
        lane->GetClientRect(&client);
        const int x1 = std::max(0, lane->TimeToX(heads[0].time) - 2), x3 = lane->TimeToX(heads[2].time) + 3;
        ASSERT_LT(x3, client.right) << "the three notes lie in view";
        const int row = 20;
        ui::Move(lane, x1, row);
        ui::Drag(lane, {POINT{x1, row}, POINT{(x1 + x3) / 2, row}, POINT{x3, row}});
        ui::RunUntilIdle();
        for (std::size_t i = 0; i < heads.size(); ++i) {
            const int now = heads[i].note->Head(heads[i].head)->Byte(NoteHead::kVelocity);
            EXPECT_EQ(now, 127 - row) << i;
            EXPECT_NE(now, velocities[i]) << i << ": the stroke changed it";
        }
        // Edit > Undo: the track's bytes as they were.
        fw::ChooseFromMenuBar(frame, 57643);
        ui::RunUntilIdle();
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
            EXPECT_EQ(std::vector<std::uint8_t>(p, p + tb->GetRunLength()), before[std::size_t(b)]) << b;
        }
    });
}

TEST_F(GraphicWindowAppTest, FindingAControllerByTheEditMenuShowsItsKindInTheLane) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CControllerView* lane = wnd->GetControllerView();
        ASSERT_EQ(lane->GetType(), lane::kVelocity);
        // Controller 11 at the start of the second bar of the current track.
        CScore* score = doc->GetScore();
        CTrkBar* tb = score->GetTrkBar(doc->location.trackIndex, 1);
        alignas(8) std::uint8_t buffer[CBarItem::kSize] = {};
        CData* data = CData::Construct(buffer);
        ConstructClass(CData::kController, data);
        data->SetDataByte1(11);
        data->SetValue(90);
        ASSERT_NE(tb->InsertCopy(data), nullptr);
        FindCriteria& find = SelectCriteria().find;
        find = FindCriteria{};
        find.controllerOn = 1;
        doc->location.barIndex = 0;
        doc->location.time = 0;
        // Edit > Select > find by the data filter, its dialog confirmed as it opens.
        ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
        fw::ChooseFromMenuBar(frame, 32916);
        ui::RunUntilIdle();
        EXPECT_EQ(lane->GetType(), lane::kControlChange);
        EXPECT_EQ(lane->GetController(), 11);
        EXPECT_EQ(wnd->Combo(CPianoRollViewFrame::kTypeCombo).GetCurSel(), lane::kControlChange);
        EXPECT_TRUE(wnd->Combo(CPianoRollViewFrame::kControllerCombo).IsWindowEnabled());
    });
}

// In the running program: a quick click on a zoom button zooms once; a double click on the
// splitter's divider changes nothing; the line tool's key, then a click, draws a note; a band
// moves the insertion point to where it begins.
TEST_F(GraphicWindowAppTest, ZoomButtonsClickOnceTheLineToolDrawsAndABandPlacesTheInsertionPoint) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CTimeRulerView* ruler = wnd->GetTimeRuler();
        CPianoRollView* roll = wnd->GetPianoRoll();
        const int zoom = ruler->GetZoom(), divisor = wnd->GetVerticalZoom();
        for (int i : {0, 2}) {
            CChkBit& button = wnd->ZoomButton(i);
            RECT r;
            button.GetClientRect(&r);
            ui::Click(&button, r.right / 2, r.bottom / 2);
            ui::RunUntilIdle();
        }
        EXPECT_EQ(ruler->GetZoom(), int(std::ceil(zoom * 1.25f))) << "one step of the time zoom";
        EXPECT_EQ(wnd->GetVerticalZoom(), divisor == 3 ? 2 : divisor - 1) << "one step of the rows";

        // The divider between the keyboard strip and the piano roll, double-clicked.
        CSplitterWndEx& splitter = wnd->Splitter();
        const RECT before = PaneRect(*wnd, 1, 1);
        const POINT divider{before.left - CSplitterWnd::kSplitterGap / 2, (before.top + before.bottom) / 2};
        ASSERT_EQ(splitter.HitTest(divider), CSplitterWnd::kColumnBar);
        ui::Click(&splitter, divider.x, divider.y, ui::kLeft, ui::kNone, 2);
        ui::RunUntilIdle();
        const RECT after = PaneRect(*wnd, 1, 1);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.right, before.right);

        // The line tool's key, then a click on an empty place high up: a note, one undo step.
        const int undo = doc->GetUndoPosition();
        ui::Key(roll, 'L');
        ui::RunUntilIdle();
        ASSERT_NE(dynamic_cast<CPianoRollToolLine*>(roll->GetTool()), nullptr);
        roll->SetTopNote(120);
        roll->Invalidate();
        ui::RunUntilIdle();
        const int kh = roll->KeyHeight();
        ui::Click(roll, roll->TimeToX(480) + 1, kh / 2);
        ui::RunUntilIdle();
        int drawn = 0;
        roll->ForEachHead(0, 1000, [&](const CPianoRollView::HeadPlace& h) {
            drawn += h.pitch == 120;
            return true;
        });
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(doc->GetUndoPosition(), undo + 1);

        // The select tool's key and a band from the third bar's start on.
        ui::Key(roll, 'S');
        ui::RunUntilIdle();
        ASSERT_NE(dynamic_cast<CPianoRollToolSelect*>(roll->GetTool()), nullptr);
        long third = 0;
        for (int b = 0; b < 2; ++b) third += doc->GetScore()->GetBar(b)->GetLength();
        const int x = roll->TimeToX(third) + 1;
        ui::Drag(roll, {POINT{x, kh * 3}, POINT{x + 30, kh * 6}});
        ui::RunUntilIdle();
        EXPECT_EQ(doc->location.barIndex, 2);
        EXPECT_EQ(doc->location.time, double(roll->GetOrigin() + roll->XToTicks(x) - third)) << "a pixel in";
    });
}

// In the running program: a note drawn, then dragged in time past the piano roll's right edge
// and held there: the column scrolls a line at once and one more at each repeat, the note lands
// at the edge; a selection frame dragged with Ctrl going down and up swaps its cursors.
TEST_F(GraphicWindowAppTest, ADrawDragHeldPastTheEdgeScrollsOnAndCtrlSwapsTheFrameDragsCursor) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        fw::clocktest::SetManual(fw::GetTickCount());
        ToggleGraphicWindow(frame);
        CPianoRollViewFrame* wnd = g_app.graphicHolder->GetFrame();
        ASSERT_NE(wnd, nullptr);
        CPianoRollView* roll = wnd->GetPianoRoll();
        CTimeRulerView* ruler = wnd->GetTimeRuler();
        ui::Key(roll, 'D');
        ui::RunUntilIdle();
        roll->SetTopNote(120);
        roll->Invalidate();
        ui::RunUntilIdle();
        const int kh = roll->KeyHeight();
        const int y = kh * (120 - 118) + kh / 2;
        ui::Click(roll, roll->TimeToX(480) + 1, y);
        ui::RunUntilIdle();
        auto startOf118 = [&] {
            long start = -1;
            roll->ForEachHead(0, 100000, [&](const CPianoRollView::HeadPlace& h) {
                if (h.pitch == 118) start = h.start;
                return true;
            });
            return start;
        };
        const long drawn = startOf118();
        ASSERT_GE(drawn, 480);
        RECT client;
        roll->GetClientRect(&client);
        const int grab = roll->TimeToX(drawn) + 1;  // the first third: a move in time
        const long grabTicks = roll->XToTicks(grab) - drawn;
        ui::Press(roll, grab, y);
        ui::Move(roll, int(client.right) + 4, y);
        ui::Call([] { fw::clocktest::Advance(150); });
        ui::Tick();
        ui::Release(roll, int(client.right) + 4, y);
        ui::RunUntilIdle();
        EXPECT_EQ(ruler->GetOrigin(), 2 * 480);
        EXPECT_EQ(roll->GetOrigin(), 2 * 480);
        const long expected = 2 * 480 + roll->XToTicks(client.right - 1) - grabTicks;
        EXPECT_EQ(startOf118(), ruler->GetGrid().Snap(expected));

        // The select tool's key; the note is selected, its frame dragged with Ctrl down and up.
        ui::Key(roll, 'S');
        ui::RunUntilIdle();
        auto* select = dynamic_cast<CPianoRollToolSelect*>(roll->GetTool());
        ASSERT_NE(select, nullptr);
        // The column a bar on, so the note's start is well inside the pane.
        for (int i = 0; i < 4; ++i) wnd->Splitter().ScrollPanes(ruler, SB_LINERIGHT, -1, 0, true);
        ui::RunUntilIdle();
        const int at = roll->TimeToX(startOf118()) + 1;
        ASSERT_GT(at, 60);
        ui::Press(roll, at, y);
        ui::Move(roll, at - 40, y);
        ui::RunUntilIdle();
        EXPECT_EQ(select->GetState(), 2);
        EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kMoveCursor);
        ui::KeyDown(roll, VK_CONTROL, ui::kCtrl);
        ui::RunUntilIdle();
        EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kCopyCursor);
        ui::KeyUp(roll, VK_CONTROL);
        ui::RunUntilIdle();
        EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kMoveCursor);
        ui::Key(roll, VK_ESCAPE);
        ui::Release(roll, at - 40, y);
        ui::RunUntilIdle();
        (void)doc;
        fw::clocktest::Reset();
    });
}
