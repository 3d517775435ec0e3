// The graphic window's frame: its panes, their layout and the vertical zoom.
#include "sequencer/PianoRollFrame.h"

#include <algorithm>
#include <memory>

#include "sequencer/GraphicFonts.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/SequencerStandIns.h"
#include "sequencer/SplitterView.h"

CPianoRollViewFrame::CPianoRollViewFrame(GraphicWindow* holder) : holder_(holder) {}

CPianoRollViewFrame::~CPianoRollViewFrame() {
    holder_ = nullptr;
    if (IsWindow()) DestroyWindow();
}

bool CPianoRollViewFrame::Create(CWnd* area, const RECT& rect) {
    if (!CreateFrame(area, rect, "Graphic")) return false;
    SetWindowContextHelpId(37002);
    if (!CreateClient()) return false;
    RECT client;
    GetClientRect(&client);
    clientHeight_ = client.bottom - client.top;
    splitter_.MoveWindow(client);
    splitter_.RecalcLayout();
    splitter_.SetActivePane(1, 1);
    return true;
}

bool CPianoRollViewFrame::CreateClient() {
    if (!splitter_.CreateStatic(this, kRows, kColumns)) return false;
    using sequencer::RowUnit;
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
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (CSplitterView* pane = GetPane(r, c)) pane->ConnectPanes();
    splitter_.SetColumnInfo(0, sequencer::ColumnWidth(15), sequencer::ColumnWidth(2));
    return true;
}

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

void CPianoRollViewFrame::SetDocument(CZelDoc* doc) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (CSplitterView* pane = GetPane(r, c)) pane->SetDocument(doc);
    if (CPianoRollView* roll = GetPianoRoll()) roll->RefreshForDocument();
    if (CControllerView* lane = GetControllerView()) lane->Refresh();
    if (IsWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CPianoRollViewFrame::SetVerticalZoom(int divisor) {
    CPianoRollView* roll = GetPianoRoll();
    if (!roll) {
        divisor_ = divisor;
        return;
    }
    RECT client;
    roll->GetClientRect(&client);
    const int half = (client.bottom - client.top) / 2;
    const int middle = roll->GetTopNote() - roll->NotesInHeight(half);
    divisor_ = divisor;
    const int top = std::min(127, middle + roll->NotesInHeight(half));
    roll->SetTopNote(top);
    if (CPianoRollLabelView* label = GetLabelView()) {
        label->SetTopNote(roll->GetTopNote());
        label->Invalidate();
    }
    roll->UpdateVScrollBar();
    roll->Invalidate();
}

void CPianoRollViewFrame::SetEmptyPaneText(const char* text) {
    if (CEmptyPaneView* corner = GetEmptyPane()) {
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
    if (!splitter_.IsWindow()) return;
    // The piano roll's row takes the change of height; the lane keeps its own.
    if (clientHeight_ >= 0 && cy > 0) {
        const int d = cy - clientHeight_;
        int current = 0, least = 0;
        splitter_.GetRowInfo(1, current, least);
        splitter_.SetRowInfo(1, std::max(0, splitter_.GetRowIdeal(1) + d), least);
        splitter_.GetRowInfo(2, current, least);
        splitter_.SetRowInfo(2, std::max(0, splitter_.GetRowIdeal(2) - d), least);
    }
    if (cy > 0) clientHeight_ = cy;
    splitter_.MoveWindow(0, 0, cx, cy);
    splitter_.RecalcLayout();
}

void CPianoRollViewFrame::OnClose() {
    if (holder_) holder_->Hide();
}

void CPianoRollViewFrame::OnDestroy() {
    if (holder_) holder_->ClearShown();
    CMDIChildWnd::OnDestroy();
}

void CPianoRollViewFrame::OnSetFocus(CWnd* oldWnd) {
    CMDIChildWnd::OnSetFocus(oldWnd);
    splitter_.SetActivePane(1, 1);
}
