// The static splitter's layout and its split bars.
#include "framework/Splitter.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/Cursor.h"

CSplitterWnd::CSplitterWnd() = default;

// Split and scroll bars go first, then the panes, then the splitter's own window, so the child
// windows are destroyed before the window that holds them. The objects themselves are freed
// afterwards by the vectors.
CSplitterWnd::~CSplitterWnd() {
    for (auto* bars : {&hBars_, &vBars_})
        for (auto& bar : *bars)
            if (bar && bar->IsWindow()) bar->DestroyWindow();
    for (auto& pane : panes_)
        if (pane && pane->IsWindow()) pane->DestroyWindow();
    if (IsWindow()) DestroyWindow();
}

bool CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
    // Pane ids step by 16 per row, so a seventeenth column would take the ids of the next row. The
    // horizontal bar ids 59904 to 59919 also end just below the first vertical one.
    if (!parent || rows < 1 || columns < 1 || rows > 16 || columns > 16) return false;
    // The grid is filled before the window is created, so an OnSize that arrives during creation
    // already finds its rows and columns.
    rows_.assign(std::size_t(rows), Band{});
    columns_.assign(std::size_t(columns), Band{});
    panes_.clear();
    panes_.resize(std::size_t(rows * columns));
    RECT client;
    parent->GetClientRect(&client);
    return Create(nullptr, "", style | WS_CHILD, client, parent, id);
}

bool CSplitterWnd::CreateView(int row, int column, std::unique_ptr<CWnd> pane, SIZE initial) {
    if (!pane || row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount()) return false;
    std::unique_ptr<CWnd>& slot = panes_[std::size_t(row * GetColumnCount() + column)];
    // A taken place is refused; the pane handed in is then freed on return, since it was passed by
    // value.
    if (slot) return false;
    // All panes of a column share one width and all panes of a row one height, so the pane created
    // last decides: widths 100, then 80, in column 0 leave an ideal of 80.
    columns_[std::size_t(column)].ideal = std::max<int>(0, initial.cx);
    rows_[std::size_t(row)].ideal = std::max<int>(0, initial.cy);
    const RECT r{0, 0, std::max<LONG>(0, initial.cx), std::max<LONG>(0, initial.cy)};
    if (!pane->Create(nullptr, "", WS_CHILD | WS_VISIBLE, r, this, IdFromRowCol(row, column))) return false;
    slot = std::move(pane);
    return true;
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
    if (row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount()) return nullptr;
    return panes_[std::size_t(row * GetColumnCount() + column)].get();
}

// Stores the sizes only; the panes move at the next RecalcLayout, which is also what renews the
// current height. Negative sizes count as 0.
void CSplitterWnd::SetRowInfo(int row, int ideal, int least) {
    if (row < 0 || row >= GetRowCount()) return;
    rows_[std::size_t(row)].ideal = std::max(0, ideal);
    rows_[std::size_t(row)].least = std::max(0, least);
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& least) const {
    current = least = 0;
    if (row < 0 || row >= GetRowCount()) return;
    current = rows_[std::size_t(row)].current;
    least = rows_[std::size_t(row)].least;
}

int CSplitterWnd::GetRowIdeal(int row) const {
    return row < 0 || row >= GetRowCount() ? 0 : rows_[std::size_t(row)].ideal;
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int least) {
    if (column < 0 || column >= GetColumnCount()) return;
    columns_[std::size_t(column)].ideal = std::max(0, ideal);
    columns_[std::size_t(column)].least = std::max(0, least);
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& least) const {
    current = least = 0;
    if (column < 0 || column >= GetColumnCount()) return;
    current = columns_[std::size_t(column)].current;
    least = columns_[std::size_t(column)].least;
}

// Shares space out from the first band to the last, taking off a gap after each visible one. With
// space 300 and ideals 100, 100, 50 the bands get 100, 100 and 86 (300 - 107 - 107); the last
// takes the rest whatever its ideal or least size.
void CSplitterWnd::Lay(std::vector<Band>& bands, int space) {
    int left = space;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Band& b = bands[i];
        // The gap can take the room below zero: with 105 left, an ideal of 100 leaves -2, and the
        // bands that follow get nothing.
        if (left <= 0) {
            b.current = 0;
            continue;
        }
        if (i + 1 == bands.size()) {
            b.current = left;
            break;
        }
        // A band that cannot have its least size gives its room to the next one.
        b.current = std::min(b.ideal, left);
        // With 30 left, an ideal of 100 and a least of 40, the band drops to 0 and costs no gap,
        // so the next one still has all 30.
        if (b.current < b.least) b.current = 0;
        left -= b.current + (b.current > 0 ? kSplitterGap : 0);
    }
}

// Removes the old bars and makes new ones. Without a window only the style is kept, so this has to
// be called after CreateStatic to get bars. They start with an empty rectangle and are placed by
// the next RecalcLayout.
void CSplitterWnd::SetScrollStyle(DWORD style) {
    scrollStyle_ = style & (WS_HSCROLL | WS_VSCROLL);
    auto make = [this](std::vector<std::unique_ptr<CScrollBar>>& bars, std::size_t count, bool wanted, DWORD kind,
                       UINT firstId) {
        for (auto& bar : bars)
            if (bar && bar->IsWindow()) bar->DestroyWindow();
        bars.clear();
        if (!wanted || !IsWindow()) return;
        for (std::size_t i = 0; i < count; ++i) {
            auto bar = std::make_unique<CScrollBar>();
            // A bar that cannot be made leaves a null in its place, so that the index stays equal
            // to the column or row.
            if (bar->Create(WS_CHILD | WS_VISIBLE | kind, RECT{0, 0, 0, 0}, this, firstId + UINT(i)))
                bars.push_back(std::move(bar));
            else
                bars.push_back(nullptr);
        }
    };
    make(hBars_, columns_.size(), scrollStyle_ & WS_HSCROLL, SBS_HORZ, kFirstHScrollId);
    make(vBars_, rows_.size(), scrollStyle_ & WS_VSCROLL, SBS_VERT, kFirstVScrollId);
}

CScrollBar* CSplitterWnd::GetHScrollBar(int column) const {
    return column >= 0 && std::size_t(column) < hBars_.size() ? hBars_[std::size_t(column)].get() : nullptr;
}

CScrollBar* CSplitterWnd::GetVScrollBar(int row) const {
    return row >= 0 && std::size_t(row) < vBars_.size() ? vBars_[std::size_t(row)].get() : nullptr;
}

int CSplitterWnd::GetVScrollWidth() const { return fw::GetWindowMetric(SM_CXVSCROLL); }

int CSplitterWnd::GetHScrollHeight() const { return fw::GetWindowMetric(SM_CYHSCROLL); }

// The style bits, not the bars that exist, decide what is taken off. A client area smaller than
// the bars gives an empty rectangle, never a negative size.
RECT CSplitterWnd::GetInsideRect() const {
    RECT r{0, 0, 0, 0};
    if (IsWindow()) GetClientRect(&r);
    if (scrollStyle_ & WS_VSCROLL) r.right -= GetVScrollWidth();
    if (scrollStyle_ & WS_HSCROLL) r.bottom -= GetHScrollHeight();
    r.right = std::max(r.left, r.right);
    r.bottom = std::max(r.top, r.bottom);
    return r;
}

// Lay first settles the current sizes along both directions, then one walk over the grid places
// the panes and bars from them. It has to be called after SetRowInfo, SetColumnInfo or
// SetScrollStyle for their changes to show.
void CSplitterWnd::RecalcLayout() {
    if (!IsWindow()) return;
    const RECT inside = GetInsideRect();
    RECT client;
    GetClientRect(&client);
    Lay(rows_, inside.bottom - inside.top);
    Lay(columns_, inside.right - inside.left);
    const int vw = GetVScrollWidth(), hh = GetHScrollHeight();
    int y = inside.top;
    for (int r = 0; r < GetRowCount(); ++r) {
        const int h = rows_[std::size_t(r)].current;
        int x = inside.left;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int w = columns_[std::size_t(c)].current;
            if (CWnd* pane = GetPane(r, c); pane && pane->IsWindow()) {
                pane->MoveWindow(x, y, w, h);
                pane->ShowWindow(w > 0 && h > 0 ? SW_SHOW : SW_HIDE);
            }
            // There is one horizontal bar per column, so only the pass over row 0 places them.
            if (CScrollBar* bar = r == 0 ? GetHScrollBar(c) : nullptr) {
                bar->MoveWindow(x, client.bottom - hh, w, hh);
                bar->ShowWindow(w > 0 ? SW_SHOW : SW_HIDE);
            }
            // A hidden band takes neither room nor gap, as in Lay and BandStart; the three must
            // agree, or hit testing would miss the bars drawn.
            if (w > 0) x += w + kSplitterGap;
        }
        if (CScrollBar* bar = GetVScrollBar(r)) {
            bar->MoveWindow(client.right - vw, y, vw, h);
            bar->ShowWindow(h > 0 ? SW_SHOW : SW_HIDE);
        }
        if (h > 0) y += h + kSplitterGap;
    }
    Invalidate();
    // With a null dc the base method draws nothing; the bars come back through OnPaint after the
    // Invalidate above.
    DrawAllSplitBars(nullptr, inside.right, inside.bottom);
}

// Adds up the visible bands before i with their gaps: for sizes 100, 0, 60, band 2 starts at 107.
int CSplitterWnd::BandStart(const std::vector<Band>& bands, int i) {
    int at = 0;
    for (int k = 0; k < i && k < int(bands.size()); ++k)
        if (bands[std::size_t(k)].current > 0) at += bands[std::size_t(k)].current + kSplitterGap;
    return at;
}

int CSplitterWnd::HitTest(POINT pt) const {
    if (!IsWindow()) return kNoHit;
    const RECT inside = GetInsideRect();
    if (pt.x < inside.left || pt.y < inside.top || pt.x >= inside.right || pt.y >= inside.bottom) return kNoHit;
    // The bar after band i lies between its end and the next band's start.
    auto barAt = [](const std::vector<Band>& bands, int v) {
        for (int i = 0; i + 1 < int(bands.size()); ++i) {
            // A hidden band has no bar after it, and the last band is left out by the loop's
            // bound.
            if (bands[std::size_t(i)].current <= 0) continue;
            const int end = BandStart(bands, i) + bands[std::size_t(i)].current;
            if (v >= end && v < end + kSplitterGap) return i;
        }
        return -1;
    };
    const int row = barAt(rows_, pt.y - inside.top), column = barAt(columns_, pt.x - inside.left);
    // Sixteen columns have at most 15 bars, so 15 codes per row are enough: row bar 1 crossing
    // column bar 2 gives 301 + 15 + 2 = 318.
    if (row >= 0 && column >= 0) return kIntersection + 15 * row + column;
    if (row >= 0) return kRowBar + row;
    if (column >= 0) return kColumnBar + column;
    return kNoHit;
}

void CSplitterWnd::OnLButtonDown(UINT flags, POINT pt) {
    const int code = HitTest(pt);
    if (code == kNoHit) {
        CWnd::OnLButtonDown(flags, pt);
        return;
    }
    // Only the bar and the starting point are kept; no size changes until the button is let go.
    // The capture brings that release here even when the pointer has left the splitter.
    trackCode_ = code;
    trackFrom_ = pt;
    SetCapture();
}

void CSplitterWnd::OnLButtonUp(UINT flags, POINT pt) {
    if (trackCode_ == kNoHit) {
        CWnd::OnLButtonUp(flags, pt);
        return;
    }
    // The code is copied and the drag ended before the capture is released, because
    // OnCaptureChanged clears trackCode_ too.
    const int code = trackCode_;
    trackCode_ = kNoHit;
    if (GetCapture() == this) ReleaseCapture();
    int row = -1, column = -1;
    // The ranges are tested from the highest down. Code 318 gives 17, hence row 1 and column 2; a
    // direction left at -1 is not changed.
    if (code >= kIntersection) {
        row = (code - kIntersection) / 15;
        column = (code - kIntersection) % 15;
    } else if (code >= kColumnBar) {
        column = code - kColumnBar;
    } else {
        row = code - kRowBar;
    }
    // The bar moves as far as the pointer did: the band before it grows or shrinks by that.
    if (row >= 0 && row < GetRowCount()) {
        Band& b = rows_[std::size_t(row)];
        // The move counts from the size on screen, not from the old ideal, which may have been
        // larger than the room. A row of 100 dragged from y 103 to 123 gets 120; a result below
        // its least size hides it in the layout.
        b.ideal = std::max(0, b.current + int(pt.y - trackFrom_.y));
    }
    if (column >= 0 && column < GetColumnCount()) {
        Band& b = columns_[std::size_t(column)];
        b.ideal = std::max(0, b.current + int(pt.x - trackFrom_.x));
    }
    RecalcLayout();
}

void CSplitterWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // No layout is needed here, since a drag writes sizes only in OnLButtonUp.
    if (vk == 0x1B && trackCode_ != kNoHit) {  // Escape
        trackCode_ = kNoHit;
        if (GetCapture() == this) ReleaseCapture();
        return;
    }
    CWnd::OnKeyDown(vk, repeat, flags);
}

void CSplitterWnd::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture to another window, or to none, ends the drag, so a later button release
    // is not taken for its end.
    if (wnd != this) trackCode_ = kNoHit;
    CWnd::OnCaptureChanged(wnd);
}

BOOL CSplitterWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    POINT pt;
    fw::GetCursorPos(&pt);
    ScreenToClient(&pt);
    // The bar stays put during a drag while the pointer moves off it, so the tracked code keeps
    // the cursor's shape.
    const int code = trackCode_ != kNoHit ? trackCode_ : HitTest(pt);
    if (code == kNoHit) return CWnd::OnSetCursor(wnd, hitTest, message);
    fw::SetCursor(code >= kIntersection ? IDC_SIZEALL : code >= kColumnBar ? IDC_SIZEWE : IDC_SIZENS);
    return TRUE;
}

// The place is recorded even when the pane is hidden; only the focus waits for a visible window.
// An empty or outside place leaves the former active pane.
void CSplitterWnd::SetActivePane(int row, int column) {
    CWnd* pane = GetPane(row, column);
    if (!pane) return;
    activeRow_ = row;
    activeColumn_ = column;
    if (pane->IsWindow() && pane->IsWindowVisible()) pane->SetFocus();
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* column) const {
    if (row) *row = activeRow_;
    if (column) *column = activeColumn_;
    // Before any SetActivePane both indices are -1, which GetPane answers with null.
    return GetPane(activeRow_, activeColumn_);
}

BOOL CSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The splitter's own handling comes first. What it leaves goes to the parent and counts as
    // handled, whatever the parent answers.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    CWnd* parent = GetParent();
    if (!parent) return FALSE;
    parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

// OnPaint fills the whole client area itself, so erasing first would only flicker.
BOOL CSplitterWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // What the panes leave is split bars: the face colour with a light and a dark edge.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const RECT inside = GetInsideRect();
    DrawAllSplitBars(&dc, inside.right, inside.bottom);
}

// Walks the bands from 0 as BandStart does, so a base inside rectangle starting at 0, 0 is
// assumed. After a row of 100 the bar covers 100 to 106, with the light line at 101 and the dark
// one at 105.
void CSplitterWnd::DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) {
    if (!dc) return;  // a layout invalidates the whole splitter
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    int y = 0;
    for (std::size_t r = 0; r + 1 < rows_.size() && y <= cyInside; ++r) {
        if (rows_[r].current <= 0) continue;
        y += rows_[r].current;
        const RECT top{0, y + 1, cxInside, y + 2}, bottom{0, y + kSplitterGap - 2, cxInside, y + kSplitterGap - 1};
        dc->FillSolidRect(&top, light);
        dc->FillSolidRect(&bottom, dark);
        y += kSplitterGap;
    }
    int x = 0;
    for (std::size_t c = 0; c + 1 < columns_.size() && x <= cxInside; ++c) {
        if (columns_[c].current <= 0) continue;
        x += columns_[c].current;
        const RECT left{x + 1, 0, x + 2, cyInside}, right{x + kSplitterGap - 2, 0, x + kSplitterGap - 1, cyInside};
        dc->FillSolidRect(&left, light);
        dc->FillSolidRect(&right, dark);
        x += kSplitterGap;
    }
}
