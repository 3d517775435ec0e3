// The graphic window's splitter.
#include "sequencer/SplitterWndEx.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/DC.h"
#include "sequencer/SplitterView.h"

// Adjusts a splitter's measures to bars that a hook may thicken, and spreads one pane's scrolling
// to the panes sharing its bars. The inside rectangle and the size box both follow from the bar
// sizes given here. A scroll bar's message picks the first pane on that bar and goes through
// ScrollPanes, which scrolls that pane and then its neighbours from the same old bar position. The
// hook and the double-click handler are plain pointers that are not deleted here, so they must
// stay valid while the splitter uses them.
int CSplitterWndEx::GetVScrollWidth() const {
    const int system = CSplitterWnd::GetVScrollWidth();
    return hook_ ? std::max(hook_->GetVScrollWidth(), system) : system;
}

int CSplitterWndEx::GetHScrollHeight() const {
    const int system = CSplitterWnd::GetHScrollHeight();
    return hook_ ? std::max(hook_->GetHScrollHeight(), system) : system;
}

RECT CSplitterWndEx::GetInsideRect() const {
    RECT r{0, 0, 0, 0};
    if (IsWindow()) GetClientRect(&r);
    // A bar 17 pixels wide takes 16 here, which gives the one pixel of overlap.
    if (GetScrollStyle() & WS_VSCROLL) r.right -= GetVScrollWidth() - 1;
    if (GetScrollStyle() & WS_HSCROLL) r.bottom -= GetHScrollHeight() - 1;
    // A window smaller than its bars would turn the rectangle inside out; it becomes empty
    // instead.
    r.right = std::max(r.left, r.right);
    r.bottom = std::max(r.top, r.bottom);
    return r;
}

void CSplitterWndEx::RecalcLayout() {
    if (!hook_) {
        CSplitterWnd::RecalcLayout();
        return;
    }
    auto showAll = [this](int show) {
        for (int c = 0; c < GetColumnCount(); ++c)
            if (CScrollBar* bar = GetHScrollBar(c)) bar->ShowWindow(show);
        for (int r = 0; r < GetRowCount(); ++r)
            if (CScrollBar* bar = GetVScrollBar(r)) bar->ShowWindow(show);
    };
    showAll(SW_HIDE);
    CSplitterWnd::RecalcLayout();
    hook_->OnRecalcLayout(this);
    showAll(SW_SHOW);
}

int CSplitterWndEx::HitTest(POINT pt) const {
    const int code = CSplitterWnd::HitTest(pt);
    return code == kRowBar || code == kIntersection ? kNoHit : code;
}

RECT CSplitterWndEx::GetSizeBoxRect() const {
    const RECT inside = GetInsideRect();
    return RECT{inside.right, inside.bottom, inside.right + GetVScrollWidth(), inside.bottom + GetHScrollHeight()};
}

void CSplitterWndEx::DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) {
    CSplitterWnd::DrawAllSplitBars(dc, cxInside, cyInside);
    const RECT box = GetSizeBoxRect();
    if (dc)
        dc->FillSolidRect(&box, GetSysColor(COLOR_BTNFACE));
    else if (IsWindow())
        InvalidateRect(&box, TRUE);
}

void CSplitterWndEx::OnLButtonDblClk(UINT flags, POINT pt) {
    CSplitterWnd::OnLButtonDblClk(flags, pt);
    // HitTest is the filtered one, so a click on the first row's divider arrives as kNoHit.
    if (doubleClick_) doubleClick_->OnDoubleClick(HitTest(pt));
}

bool CSplitterWndEx::ScrollPanes(CSplitterView* from, int horzCode, int vertCode, UINT pos, bool doScroll) {
    int row = 0, column = 0;
    if (!from || from->GetSplitter() != this || !from->GetRowColumn(&row, &column)) return false;
    CScrollBar* vBar = GetVScrollBar(row);
    CScrollBar* hBar = GetHScrollBar(column);
    const int vPos = vBar ? vBar->GetScrollPos() : 0, hPos = hBar ? hBar->GetScrollPos() : 0;
    // Masking turns -1 into 0xFF, the "none" of OnScroll: horizontal 1 with vertical -1 packs to
    // 0xFF01.
    const auto code = [](int horz, int vert) { return UINT(horz & 0xFF) | (UINT(vert & 0xFF) << 8); };
    bool scrolled = from->OnScroll(code(horzCode, vertCode), pos, doScroll);
    // Where the first pane left its bars, which the others' scrolls start from the old place.
    const int vNew = vBar ? vBar->GetScrollPos() : 0, hNew = hBar ? hBar->GetScrollPos() : 0;
    if (vBar && vertCode != -1)
        for (int c = 0; c < GetColumnCount(); ++c) {
            auto* pane = dynamic_cast<CSplitterView*>(GetPane(row, c));
            if (!pane || pane == from) continue;
            vBar->SetScrollPos(vPos, FALSE);
            // The call stands left of the ||, so the pane scrolls even when scrolled is already
            // true.
            scrolled = pane->OnScroll(code(0xFF, vertCode), pos, doScroll) || scrolled;
        }
    if (hBar && horzCode != -1)
        for (int r = 0; r < GetRowCount(); ++r) {
            auto* pane = dynamic_cast<CSplitterView*>(GetPane(r, column));
            if (!pane || pane == from) continue;
            hBar->SetScrollPos(hPos, FALSE);
            scrolled = pane->OnScroll(code(horzCode, 0xFF), pos, doScroll) || scrolled;
        }
    // The rewinds above left the bars at the old place, and a pane may have set them itself.
    if (vBar) vBar->SetScrollPos(vNew, FALSE);
    if (hBar) hBar->SetScrollPos(hNew, FALSE);
    return scrolled;
}

// The pane in row 0 starts the scroll; ScrollPanes carries it down the column.
void CSplitterWndEx::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    for (int c = 0; c < GetColumnCount(); ++c)
        if (bar && bar == GetHScrollBar(c))
            if (auto* pane = dynamic_cast<CSplitterView*>(GetPane(0, c))) ScrollPanes(pane, int(code & 0xFF), -1, pos, true);
}

// Here the pane in column 0 starts, and the rest of the row follows.
void CSplitterWndEx::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    for (int r = 0; r < GetRowCount(); ++r)
        if (bar && bar == GetVScrollBar(r))
            if (auto* pane = dynamic_cast<CSplitterView*>(GetPane(r, 0))) ScrollPanes(pane, -1, int(code & 0xFF), pos, true);
}
