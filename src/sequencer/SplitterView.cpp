// The graphic window's pane base and its corner pane.
#include "sequencer/SplitterView.h"

#include <string>

#include "framework/Controls.h"
#include "model/ZelDoc.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/GraphicFonts.h"

// Ties a pane to its splitter and paints the corner pane. A pane takes its parent window as the
// splitter, looks itself up in the splitter's grid for its row and column, and from these picks
// the scroll bar it shares with its neighbours. The corner pane draws its window text line by line
// and hands activation on to the window above the splitter.
CDocument* CSplitterView::GetDocument() const { return document_; }

BOOL CSplitterView::OnScroll(UINT, UINT, BOOL) { return FALSE; }

CSplitterWndEx* CSplitterView::GetSplitter() const { return dynamic_cast<CSplitterWndEx*>(GetParent()); }

// Either pointer may be null when the caller wants one index; on failure neither is written.
bool CSplitterView::GetRowColumn(int* row, int* column) const {
    CSplitterWndEx* splitter = GetSplitter();
    if (!splitter) return false;
    for (int r = 0; r < splitter->GetRowCount(); ++r)
        for (int c = 0; c < splitter->GetColumnCount(); ++c)
            if (splitter->GetPane(r, c) == this) {
                if (row) *row = r;
                if (column) *column = c;
                return true;
            }
    return false;
}

CScrollBar* CSplitterView::GetScrollBarCtrl(int bar) const {
    int row = 0, column = 0;
    if (!GetRowColumn(&row, &column)) return nullptr;
    // A vertical bar belongs to a row, a horizontal one to a column. The splitter is not null
    // here, since GetRowColumn succeeded.
    return bar == SB_VERT ? GetSplitter()->GetVScrollBar(row) : GetSplitter()->GetHScrollBar(column);
}

namespace sequencer {
void DrawRaisedEdge(CDC& dc, const RECT& r) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    // The light strips stop a pixel short, so two corners go to the dark: in 0..10 the top covers
    // x 0 to 8.
    const RECT top{r.left, r.top, r.right - 1, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom - 1};
    const RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
    dc.FillSolidRect(&top, light);
    dc.FillSolidRect(&left, light);
    dc.FillSolidRect(&bottom, dark);
    dc.FillSolidRect(&right, dark);
}
}  // namespace sequencer

void CEmptyPaneView::OnDraw(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    CFont* old = dc->SelectObject(sequencer::GraphicFont(sequencer::kFontA));
    const std::string text = GetWindowText();
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    int y = client.top;
    // The bound includes the size, so empty text still makes one pass; "A\nB" runs with at 0 and
    // 2, and 4 ends it.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const SIZE size = dc->GetTextExtent(line.c_str(), int(line.size()));
        dc->TextOut((client.left + client.right - size.cx) / 2, y, line.c_str(), int(line.size()));
        y += tm.tmHeight;
        at = end + 1;
    }
    if (old) dc->SelectObject(old);
    sequencer::DrawRaisedEdge(*dc, client);
}

void CEmptyPaneView::OnActivateView(BOOL activate, CView* activateView, CView* deactivateView) {
    if (activate) {
        if (CWnd* parent = GetParent())
            if (CWnd* frame = parent->GetParent()) {
                // Returning here leaves out the base's activation, which would follow otherwise.
                frame->SetFocus();
                return;
            }
    }
    CSplitterView::OnActivateView(activate, activateView, deactivateView);
}
