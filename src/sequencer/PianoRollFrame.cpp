// The graphic window's frame: its panes, their layout and the vertical zoom.
#include "sequencer/PianoRollFrame.h"

#include <algorithm>
#include <map>
#include <memory>

#include "framework/CmdUI.h"
#include "framework/Input.h"
#include "model/ZelDoc.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/SplitterView.h"
#include "sequencer/TimeRulerView.h"

namespace {
// Builds the frame as a tool bar above a splitter with panes in three rows and two columns, and
// keeps them working together. Create makes the window, the panes and the tool bar in that order
// and then lays them out. SetDocument enters the panes in the document's list for hints and hands
// each one the document. Commands and their button states go first to the pane that owns the id,
// then to the frame. The vertical zoom is held in divisor_, which also sizes rows and lists when
// they are made.
constexpr UINT kZoomInImage = 205, kZoomOutImage = 206;
// Positions in the tool bar, counted from 0 in the list of ids the constructor registers; a change
// of that list must be carried over here.
constexpr int kSnapItem = 6, kListsItem = 5;

// GetKeyState sets the top bit for a key that is down, which makes the result negative.
bool ShiftHeld() { return fw::GetKeyState(VK_SHIFT) < 0; }

// Climbs from the window itself through its parents, so a window counts as inside itself and null
// is inside nothing.
bool IsInside(const CWnd* wnd, const CWnd* outer) {
    for (const CWnd* w = wnd; w; w = w->GetParent())
        if (w == outer) return true;
    return false;
}
}  // namespace

// Single letters without Ctrl or Alt. They are compared with virtual key codes, which for letters
// are the capitals, so Shift and Caps Lock make no difference.
const std::vector<std::pair<UINT, UINT>>& CPianoRollViewFrame::Accelerators() {
    static const std::vector<std::pair<UINT, UINT>> table = {
        {'S', kSelectTool}, {'D', kDrawTool}, {'L', kLineTool}, {'E', kEraseTool}, {'B', kScrubTool}, {'N', kSnapToGrid}};
    return table;
}

CPianoRollViewFrame::CPianoRollViewFrame(GraphicWindow* holder) : holder_(holder) {
    // The tool bar's buttons: the five tools, a separator that makes room for two lists, snap.
    if (!fw::FindToolBarResource(kToolBarId))
        fw::AddToolBarResource(kToolBarId, {kSelectTool, kDrawTool, kLineTool, kEraseTool, kScrubTool, 0, kSnapToGrid});
    // This can run before any pane exists, because the handlers look the panes up each time they
    // are called.
    AddCommands();
}

CPianoRollViewFrame::~CPianoRollViewFrame() {
    // Cleared first: destroying the window leads to OnDestroy, which would otherwise call back
    // into the holder, itself perhaps being destroyed.
    holder_ = nullptr;
    if (IsWindow()) DestroyWindow();
}

bool CPianoRollViewFrame::Create(CWnd* area, const RECT& rect) {
    if (!CreateFrame(area, rect, "Graphic")) return false;
    SetWindowContextHelpId(37002);
    if (!CreateClient() || !CreateToolBar()) return false;
    RECT client;
    GetClientRect(&client);
    // -1 means no earlier height, so the OnSize call below places the panes without shifting the
    // row heights set by CreateClient.
    clientHeight_ = -1;
    OnSize(SIZE_RESTORED, client.right - client.left, client.bottom - client.top);
    splitter_.SetActivePane(1, 1);
    // Done last, when both the panes and the tool bar's lists exist.
    if (CControllerView* lane = GetControllerView()) {
        lane->FillEventTypes();
        lane->FillControllers();
        lane->FillGridSizes();
        lane->Refresh();
    }
    return true;
}

bool CPianoRollViewFrame::CreateToolBar() {
    if (!toolBar_.CreateChild(this, TBSTYLE_FLAT, RECT{0, 2, 0, 2}, kToolBarControlId)) return false;
    toolBar_.SetSizes(SIZE{23, 22}, SIZE{16, 15});
    if (!toolBar_.LoadToolBar(kToolBarId)) return false;
    using sequencer::ColumnWidth;
    using sequencer::RowUnit;
    const int w1 = ColumnWidth(18), w2 = ColumnWidth(25), w3 = ColumnWidth(20), w4 = ColumnWidth(30);
    RECT item;
    toolBar_.GetItemRect(kListsItem, &item);
    const int bw = item.right - item.left;
    // Makes room for both lists with a gap before, between and after them. With bw = 8, w1 = 108
    // and w2 = 150 the separator becomes 8 + 108 + 150 + 8 + 8 = 282 wide.
    toolBar_.SetButtonInfo(kListsItem, 0, TBBS_SEPARATOR, bw + w1 + w2 + bw + bw);
    // A combo box's height at creation includes its open list, so this is added below the button's
    // bottom edge. With a line height of 13 and divisor 3 it is (26 / 3) x 17 = 136 pixels.
    const int drop = RowUnit(17, divisor_);
    // The type and controller lists in the separator's room, grid size and track after snap.
    toolBar_.GetItemRect(kListsItem, &item);
    RECT r{item.left + bw, item.top, item.left + bw + w1, item.bottom + drop};
    const DWORD list = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
    if (!Combo(kTypeCombo).Create(list, r, &toolBar_, kTypeCombo)) return false;
    r.left = r.right + bw;
    r.right = r.left + w2;
    // CBS_DROPDOWN, unlike the style of the other lists, has an edit field, so a value can be
    // typed here as well as chosen.
    if (!Combo(kControllerCombo).Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, r, &toolBar_, kControllerCombo))
        return false;
    // Read only now, because widening the separator has pushed this button to the right.
    toolBar_.GetItemRect(kSnapItem, &item);
    r = RECT{item.right + bw, item.top, item.right + bw + w3, item.bottom + drop};
    if (!Combo(kGridCombo).Create(list, r, &toolBar_, kGridCombo)) return false;
    r.left = r.right + bw;
    r.right = r.left + w4;
    if (!Combo(kTrackCombo).Create(list, r, &toolBar_, kTrackCombo)) return false;
    for (CComboBox& combo : combos_) combo.SetFont(sequencer::GraphicFont(sequencer::kFontA));
    return true;
}

// Any id other than the first three, not just kTrackCombo, gives the last combo.
CComboBox& CPianoRollViewFrame::Combo(UINT id) {
    switch (id) {
    case kTypeCombo: return combos_[0];
    case kControllerCombo: return combos_[1];
    case kGridCombo: return combos_[2];
    default: return combos_[3];
    }
}

void CPianoRollViewFrame::AddCommands() {
    struct Tool {
        UINT id;
        void (CPianoRollView::*set)();
        void (CPianoRollView::*update)(CCmdUI*) const;
        void (CControllerView::*lane)();
    };
    // Each row ties a command to its setter in the roll, the roll's update of the button, and the
    // setter in the lane. A new tool also needs a place in the constructor's list of buttons.
    static const Tool tools[] = {
        {kSelectTool, &CPianoRollView::SetSelectTool, &CPianoRollView::UpdateSelectTool, &CControllerView::SetSelectTool},
        {kDrawTool, &CPianoRollView::SetDrawTool, &CPianoRollView::UpdateDrawTool, &CControllerView::SetDrawTool},
        {kLineTool, &CPianoRollView::SetLineTool, &CPianoRollView::UpdateLineTool, &CControllerView::SetLineTool},
        {kEraseTool, &CPianoRollView::SetEraseTool, &CPianoRollView::UpdateEraseTool, &CControllerView::SetEraseTool},
        {kScrubTool, &CPianoRollView::SetScrubTool, &CPianoRollView::UpdateScrubTool, &CControllerView::SetScrubTool},
    };
    for (const Tool& tool : tools) {
        AddCommand(tool.id, [this, tool] {
            // The tool is set in both panes so that they stay in step; the button's state is then
            // read from the roll alone.
            if (CPianoRollView* roll = GetPianoRoll()) (roll->*tool.set)();
            if (CControllerView* lane = GetControllerView()) (lane->*tool.lane)();
        });
        fw::AddUpdateHandler(this, tool.id, [this, tool](CCmdUI* ui) {
            CPianoRollView* roll = GetPianoRoll();
            // Without a document the tools have nothing to work on.
            if (!roll || !roll->GetZelDocument()) {
                ui->Enable(false);
                ui->SetCheck(0);
                return;
            }
            (roll->*tool.update)(ui);
        });
    }
    // Snap to grid on, after the grid's own editing.
    AddCommand(kSnapOn, [this] {
        if (CTimeRulerView* ruler = GetTimeRuler()) {
            ruler->GetGrid().Edit(POINT{-1, -1});
            ruler->GetGrid().on = true;
        }
    });
    AddNotify(kVZoomIn, CChkBit::kHilite, [this] { ZoomVertically(true); });
    AddNotify(kVZoomOut, CChkBit::kHilite, [this] { ZoomVertically(false); });
    // The limits 2 and 12 are the ends of the step tables in ZoomVertically.
    fw::AddUpdateHandler(this, kVZoomIn, [this](CCmdUI* ui) { ui->Enable(divisor_ > 2); });
    fw::AddUpdateHandler(this, kVZoomOut, [this](CCmdUI* ui) { ui->Enable(divisor_ < 12); });
}

// A smaller divisor makes taller rows: at a line height of 13, divisor 3 gives units of 26 / 3 = 8
// pixels and divisor 12 units of 2. The steps run 2, 3, 4, 6, 8, 12, and Shift jumps to the end.
// Without Shift, a divisor missing from the table stays as it is.
void CPianoRollViewFrame::ZoomVertically(bool in) {
    static const std::map<int, int> inSteps = {{3, 2}, {4, 3}, {6, 4}, {8, 6}, {12, 8}};
    static const std::map<int, int> outSteps = {{2, 3}, {3, 4}, {4, 6}, {6, 8}, {8, 12}};
    if (in) {
        if (divisor_ < 3) return;
        if (ShiftHeld()) {
            SetVerticalZoom(2);
        } else if (auto step = inSteps.find(divisor_); step != inSteps.end()) {
            SetVerticalZoom(step->second);
        }
        return;
    }
    if (divisor_ >= 12 || sequencer::RowUnit(1, divisor_) < 1) return;
    if (ShiftHeld()) {
        SetVerticalZoom(12);
    } else if (auto step = outSteps.find(divisor_); step != outSteps.end()) {
        SetVerticalZoom(step->second);
    }
}

// Null leaves the id to the frame. The ids from kTypeCombo to kGridCombo are taken as a range, so
// one added between them would go to the lane too.
CWnd* CPianoRollViewFrame::OwnerPane(UINT id) const {
    if (id == 1 || id == 2 || (id >= kTypeCombo && id <= kGridCombo)) return GetControllerView();
    if (id == kHZoomIn || id == kHZoomOut || id == kSnapToGrid) return GetTimeRuler();
    if (id == 106) return GetPianoRoll();
    return nullptr;
}

// Uses the same owner as UpdateCommand, so that a button's state comes from the window that will
// carry out its command.
BOOL CPianoRollViewFrame::OnCmdMsg(UINT id, int code) {
    if (CWnd* pane = OwnerPane(id); pane && pane->OnCmdMsg(id, code)) return TRUE;
    return CMDIChildWnd::OnCmdMsg(id, code);
}

// The pane is asked first and the frame only if the pane did not answer; false lets UpdateControls
// leave the button as it was.
bool CPianoRollViewFrame::UpdateCommand(CCmdUI* ui) {
    if (!ui) return false;
    if (CWnd* pane = OwnerPane(ui->m_nID); pane && ui->DoUpdate(pane, false)) return true;
    return ui->DoUpdate(this, false);
}

BOOL CPianoRollViewFrame::PreTranslateMessage(MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return CMDIChildWnd::PreTranslateMessage(msg);
    // What is typed into the tool bar's lists stays there.
    if (IsInside(msg->hwnd, &toolBar_)) return FALSE;
    // With Ctrl or Alt held the key is left alone, so Ctrl+S, for one, does not pick the select
    // tool.
    if (fw::GetKeyState(VK_CONTROL) < 0 || fw::GetKeyState(VK_MENU) < 0) return FALSE;
    const UINT key = UINT(msg->wParam & 0xFFFF);
    for (const auto& [vk, id] : Accelerators()) {
        if (vk != key) continue;
        CCmdUI ui(id);
        UpdateCommand(&ui);
        // The command is sent only if its update leaves it enabled, but the key counts as handled
        // either way: D without a document does nothing.
        if (ui.enabled) SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return FALSE;
}

void CPianoRollViewFrame::UpdateControls() {
    for (int i = 0; i < toolBar_.GetCount(); ++i) {
        if (toolBar_.GetButtonStyle(i) & TBBS_SEPARATOR) continue;
        CCmdUI ui(toolBar_.GetItemID(i));
        if (!UpdateCommand(&ui)) continue;
        toolBar_.EnableButton(i, ui.enabled);
        toolBar_.CheckButton(i, ui.checked != 0);
    }
    for (CChkBit& button : zoom_) {
        if (!button.IsWindow()) continue;
        CChkBitCmdUI ui;
        ui.m_nID = UINT(button.GetDlgCtrlID());
        ui.m_pOther = &button;
        UpdateCommand(&ui);
    }
}

LRESULT CPianoRollViewFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows sends no such message itself; the framework does when idle. The base class still
    // gets it afterwards.
    if (message == WM_IDLEUPDATECMDUI) UpdateControls();
    return CMDIChildWnd::WindowProc(message, wParam, lParam);
}

void CPianoRollViewFrame::OnRecalcLayout(CSplitterWndEx* splitter) {
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in those of its
    // parent, hence the conversion.
    auto rectOf = [splitter](CWnd* w) {
        RECT r;
        w->GetWindowRect(&r);
        splitter->ScreenToClient(&r);
        return r;
    };
    auto offScreen = [](CChkBit& b) {
        if (b.IsWindow()) b.MoveWindow(-1, -1, 0, 0);
    };
    if (CScrollBar* bar = splitter->GetVScrollBar(1)) {
        const RECT r = rectOf(bar);
        const int w = r.right - r.left, h = r.bottom - r.top;
        // A bar too short for two square buttons keeps its full length, and the buttons are moved
        // out of sight with no size.
        if (2 * w > h) {
            offScreen(zoom_[2]);
            offScreen(zoom_[3]);
        } else {
            // The bar gives up its lower end to the buttons: one 16 wide and 200 high shrinks to
            // 168, with zoom out 32 and zoom in 16 above the old bottom.
            bar->MoveWindow(r.left, r.top, w, h - 2 * w);
            zoom_[3].MoveWindow(r.left, r.bottom - 2 * w, w, w);
            zoom_[2].MoveWindow(r.left, r.bottom - w, w, w);
        }
    }
    if (CScrollBar* bar = splitter->GetHScrollBar(1)) {
        const RECT r = rectOf(bar);
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (2 * h > w) {
            offScreen(zoom_[0]);
            offScreen(zoom_[1]);
        } else {
            // The same for the horizontal bar, which gives up its right end.
            bar->MoveWindow(r.left, r.top, w - 2 * h, h);
            zoom_[1].MoveWindow(r.right - 2 * h, r.top, h, h);
            zoom_[0].MoveWindow(r.right - h, r.top, h, h);
        }
    }
}

bool CPianoRollViewFrame::CreateClient() {
    if (!splitter_.CreateStatic(this, kRows, kColumns)) return false;
    using sequencer::RowUnit;
    // With a line height of 13 and divisor 3, a row starts at 8 x 12 = 96 pixels; the ruler's row
    // does not depend on the zoom and is 28.
    const int rowHeight = RowUnit(12, divisor_);
    // The ruler's row holds its empty band and its band of bar numbers, a line each.
    const int rulerHeight = 2 * sequencer::LineHeight() + 2;
    const struct {
        int row, column;
        std::unique_ptr<CSplitterView> (*make)();
    } panes[] = {
        {0, 0, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CEmptyPaneView>(); }},
        {0, 1, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CTimeRulerView>(); }},
        {1, 0, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CPianoRollLabelView>(); }},
        {1, 1, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CPianoRollView>(); }},
        {2, 0, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CControllerLabelView>(); }},
        {2, 1, []() -> std::unique_ptr<CSplitterView> { return std::make_unique<CControllerView>(); }},
    };
    for (const auto& p : panes)
        if (!splitter_.CreateView(p.row, p.column, p.make(), SIZE{1, p.row == 0 ? rulerHeight : rowHeight}))
            return false;
    // A second round, so that every pane exists by the time the first one is connected.
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (CSplitterView* pane = GetPane(r, c)) pane->ConnectPanes();
    // The zoom buttons beside the piano roll's and the ruler column's scroll bars.
    const struct {
        UINT id, image;
    } buttons[] = {{kHZoomIn, kZoomInImage}, {kHZoomOut, kZoomOutImage}, {kVZoomIn, kZoomInImage}, {kVZoomOut, kZoomOutImage}};
    // The order of the table fixes the places in zoom_ that OnRecalcLayout counts on: 0 and 1
    // horizontal in and out, 2 and 3 vertical in and out.
    for (std::size_t i = 0; i < zoom_.size(); ++i) {
        if (!zoom_[i].Create(nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, &splitter_, buttons[i].id,
                             buttons[i].image))
            return false;
        zoom_[i].repeat = 1;
    }
    // The left column starts 15 characters wide and is given 2 as its minimum.
    splitter_.SetColumnInfo(0, sequencer::ColumnWidth(15), sequencer::ColumnWidth(2));
    splitter_.SetScrollStyle(WS_HSCROLL | WS_VSCROLL);
    // The piano roll is the frame's view: the document's commands (Edit > Undo) reach the
    // document through it while the window is active.
    SetActiveView(GetPianoRoll());
    return true;
}

// The casts here and in the getters below turn a pane of another kind into null, which is why
// callers test the result.
CSplitterView* CPianoRollViewFrame::GetPane(int row, int column) const {
    return dynamic_cast<CSplitterView*>(splitter_.GetPane(row, column));
}
CEmptyPaneView* CPianoRollViewFrame::GetEmptyPane() const { return dynamic_cast<CEmptyPaneView*>(GetPane(0, 0)); }
CTimeRulerView* CPianoRollViewFrame::GetTimeRuler() const { return dynamic_cast<CTimeRulerView*>(GetPane(0, 1)); }
CPianoRollLabelView* CPianoRollViewFrame::GetLabelView() const {
    return dynamic_cast<CPianoRollLabelView*>(GetPane(1, 0));
}
CPianoRollView* CPianoRollViewFrame::GetPianoRoll() const { return dynamic_cast<CPianoRollView*>(GetPane(1, 1)); }
CControllerLabelView* CPianoRollViewFrame::GetControllerLabel() const {
    return dynamic_cast<CControllerLabelView*>(GetPane(2, 0));
}
CControllerView* CPianoRollViewFrame::GetControllerView() const {
    return dynamic_cast<CControllerView*>(GetPane(2, 1));
}

// Takes this frame's panes, known by their parent, out of the old document's list before adding
// them to the new one. Attaching the same document again therefore leaves no duplicates, and null
// only detaches.
void CPianoRollViewFrame::AttachPanes(CZelDoc* doc) {
    if (document_) {
        auto& panes = document_->pianoRollPanes;
        panes.erase(std::remove_if(panes.begin(), panes.end(),
                                   [this](CView* v) { return v && v->GetParent() == &splitter_; }),
                    panes.end());
    }
    document_ = doc;
    // The document's view hints reach the panes, row by row.
    if (doc)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (CSplitterView* pane = GetPane(r, c)) doc->pianoRollPanes.push_back(pane);
}

void CPianoRollViewFrame::SetDocument(CZelDoc* doc) {
    // The list comes first, then the document for each pane. The roll's track and the lane are
    // refreshed only when all panes hold the new document.
    AttachPanes(doc);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (CSplitterView* pane = GetPane(r, c)) pane->SetDocument(doc);
    if (CPianoRollView* roll = GetPianoRoll()) roll->RefreshTrack();
    if (CControllerView* lane = GetControllerView()) lane->Refresh();
    if (IsWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Keeps the pitch in the middle of the roll where it is. Say the top note is 84 and half the pane
// holds 10 notes: the middle is 74. If half holds 20 after the change, the top becomes 94.
void CPianoRollViewFrame::SetVerticalZoom(int divisor) {
    CPianoRollView* roll = GetPianoRoll();
    // Without a roll there is nothing to keep in place; the divisor is only stored.
    if (!roll) {
        divisor_ = divisor;
        return;
    }
    RECT client;
    roll->GetClientRect(&client);
    const int half = (client.bottom - client.top) / 2;
    const int middle = roll->GetTopNote() - roll->NotesInHeight(half);
    // Must stand between the two NotesInHeight calls: the first measures with the old zoom, the
    // second with the new.
    divisor_ = divisor;
    const int top = std::min(127, middle + roll->NotesInHeight(half));
    roll->SetTopNote(top);
    if (CPianoRollLabelView* label = GetLabelView()) {
        // Read back from the roll, so that the labels match the keys even if SetTopNote settled on
        // another note.
        label->SetTopNote(roll->GetTopNote());
        label->Invalidate();
    }
    roll->UpdateVScrollBar();
    roll->Invalidate();
}

void CPianoRollViewFrame::SetEmptyPaneText(const char* text) {
    if (CEmptyPaneView* corner = GetEmptyPane()) {
        // Null clears the text.
        corner->SetWindowText(text ? text : "");
        corner->Invalidate();
    }
}

void CPianoRollViewFrame::InvalidateOtherPanes(CWnd* except) {
    for (int r = 1; r < kRows; ++r)
        for (int c = 1; c < kColumns; ++c)
            if (CSplitterView* pane = GetPane(r, c); pane && pane != except) pane->Invalidate();
}

void CPianoRollViewFrame::OnSize(UINT type, int cx, int cy) {
    CMDIChildWnd::OnSize(type, cx, cy);
    // A size message can arrive while the window is being made, before there is a splitter.
    if (!splitter_.IsWindow()) return;
    // The tool bar along the top, the splitter below it.
    const int bar = toolBar_.IsWindow() ? toolBar_.LayoutSize().cy : 0;
    if (toolBar_.IsWindow()) toolBar_.MoveWindow(0, 0, cx, bar);
    cy = std::max(0, cy - bar);
    // The piano roll's row takes the change of height; the lane keeps its own.
    if (clientHeight_ >= 0 && cy > 0) {
        const int d = cy - clientHeight_;
        int current = 0, least = 0;
        // Called for the minimum, which SetRowInfo needs back unchanged; the new height is worked
        // out from the ideal height, not the current one.
        splitter_.GetRowInfo(1, current, least);
        splitter_.SetRowInfo(1, std::max(0, splitter_.GetRowIdeal(1) + d), least);
        splitter_.GetRowInfo(2, current, least);
        splitter_.SetRowInfo(2, std::max(0, splitter_.GetRowIdeal(2) - d), least);
    }
    // A height of 0, as when the frame is minimized, is not remembered, so the next difference
    // counts from the last real height.
    if (cy > 0) clientHeight_ = cy;
    splitter_.MoveWindow(0, bar, cx, cy);
    splitter_.RecalcLayout();
}

// The base class is not called, so closing only hides the window and Show can bring it back with
// its panes intact.
void CPianoRollViewFrame::OnClose() {
    if (holder_) holder_->Hide();
}

void CPianoRollViewFrame::OnDestroy() {
    // Done while the child windows still exist, since the panes are recognised by their parent;
    // the document must not keep pointers to panes that are about to go.
    AttachPanes(nullptr);
    if (holder_) holder_->ClearShown();
    CMDIChildWnd::OnDestroy();
}

void CPianoRollViewFrame::OnSetFocus(CWnd* oldWnd) {
    CMDIChildWnd::OnSetFocus(oldWnd);
    // The frame has no use for the focus itself and makes the piano roll the active pane.
    splitter_.SetActivePane(1, 1);
}
