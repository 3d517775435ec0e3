// The static splitter's layout and its split bars.
#include "framework/Splitter.h"

#include <algorithm>

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() {
    for (auto& pane : panes_)
        if (pane && pane->IsWindow()) pane->DestroyWindow();
    if (IsWindow()) DestroyWindow();
}

bool CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
    if (!parent || rows < 1 || columns < 1 || rows > 16 || columns > 16) return false;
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
    if (slot) return false;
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

void CSplitterWnd::Lay(std::vector<Band>& bands, int space) {
    int left = space;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        Band& b = bands[i];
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
        if (b.current < b.least) b.current = 0;
        left -= b.current + (b.current > 0 ? kSplitterGap : 0);
    }
}

void CSplitterWnd::RecalcLayout() {
    if (!IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    Lay(rows_, client.bottom - client.top);
    Lay(columns_, client.right - client.left);
    int y = 0;
    for (int r = 0; r < GetRowCount(); ++r) {
        const int h = rows_[std::size_t(r)].current;
        int x = 0;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int w = columns_[std::size_t(c)].current;
            if (CWnd* pane = GetPane(r, c); pane && pane->IsWindow()) {
                pane->MoveWindow(x, y, w, h);
                pane->ShowWindow(w > 0 && h > 0 ? SW_SHOW : SW_HIDE);
            }
            if (w > 0) x += w + kSplitterGap;
        }
        if (h > 0) y += h + kSplitterGap;
    }
    Invalidate();
}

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
    return GetPane(activeRow_, activeColumn_);
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

BOOL CSplitterWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // What the panes leave is split bars: the face colour with a light and a dark edge.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    int y = 0;
    for (std::size_t r = 0; r + 1 < rows_.size(); ++r) {
        if (rows_[r].current <= 0) continue;
        y += rows_[r].current;
        const RECT top{client.left, y + 1, client.right, y + 2}, bottom{client.left, y + kSplitterGap - 2, client.right,
                                                                           y + kSplitterGap - 1};
        dc.FillSolidRect(&top, light);
        dc.FillSolidRect(&bottom, dark);
        y += kSplitterGap;
    }
    int x = 0;
    for (std::size_t c = 0; c + 1 < columns_.size(); ++c) {
        if (columns_[c].current <= 0) continue;
        x += columns_[c].current;
        const RECT left{x + 1, client.top, x + 2, client.bottom}, right{x + kSplitterGap - 2, client.top,
                                                                         x + kSplitterGap - 1, client.bottom};
        dc.FillSolidRect(&left, light);
        dc.FillSolidRect(&right, dark);
        x += kSplitterGap;
    }
}
