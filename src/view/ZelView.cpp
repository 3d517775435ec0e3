// The score view's pane layout, scrolling with blocks, keys and the gaps between pages.
#include "view/ZelView.h"

#include "model/ApplicationOps.h"

#include "view/ToolState.h"

#include <algorithm>
#include <vector>

#include "framework/App.h"
#include "framework/Input.h"
#include "framework/Screen.h"
#include "framework/Window.h"
#include "model/Page.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Numeric.h"
#include "platform/Port.h"
#include "platform/StdDlgGlobals.h"
#include "view/PagePane.h"
#include "view/ViewPreview.h"
#include "view/Ruler.h"
#include "view/ZelWnd.h"

namespace {
constexpr UINT kExtendedKey = 0x0100;  // the key data's extended-key bit (keypad Enter)
constexpr UINT kFirstViewCommand = 38000, kLastViewCommand = 38013;
constexpr UINT kFitPageWidthCommand = 33310, kFitPageHeightCommand = 33312;
}  // namespace

namespace {
// Integer division makes this 16 ms, about sixty ticks a second. It is also the shortest interval
// OnTick sets.
constexpr UINT kQuickTickMs = 1000 / 60;
// The score windows there are, for QuickenTicks.
std::vector<CZelView*>& Views() {
    // The list is built at its first use and holds plain pointers. The constructor adds a view and
    // the destructor removes it, so a walk over the list meets only views that exist.
    static std::vector<CZelView*> views;
    return views;
}
}  // namespace

void CZelView::QuickenTicks() {
    // The quick pace lasts until a view's next tick: OnTick then chooses the interval again and
    // slows down unless playback is running.
    for (CZelView* v : Views()) v->SetTickInterval(kQuickTickMs);
}

void CZelView::SetTickInterval(UINT ms) {
    // An interval that is already set leaves the running timer alone, so this may be called as
    // often as needed. Without a window nothing is recorded, and a later call with the same
    // interval still starts the timer.
    if (!IsWindow() || ms == tickMs) return;
    tickMs = ms;
    SetTimer(kTickTimer, ms);
}

CZelView::CZelView() {
    Views().push_back(this);
    AddCommand(ID_FILE_PRINT, [this] { PrintToPrinter(true); });
    AddCommand(ID_FILE_PRINT_DIRECT, [this] { PrintToPrinter(false); });
    AddCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
    // The View commands (zoom and page arrangement) are the document's.
    const auto viewCommand = [this](UINT id) {
        // The document is looked up when the command arrives, not when the handler is made,
        // because the constructor runs before AttachDocument sets it.
        if (document) document->OnViewCommand(int(id));
    };
    AddCommandRange(kFirstViewCommand, kLastViewCommand, viewCommand);
    AddCommandRange(kFitPageWidthCommand, kFitPageWidthCommand, viewCommand);
    AddCommandRange(kFitPageHeightCommand, kFitPageHeightCommand, viewCommand);
}

CDocument* CZelView::GetDocument() const { return document; }

CZelView::~CZelView() {
    // The view leaves the list first, so QuickenTicks and HoverWhereStale can't reach it while it
    // is being taken down. The document's currentPane is cleared because the panes belong to this
    // view and go with it; its view pointer is cleared only if it still names this view.
    std::erase(Views(), this);
    if (preview) preview->End();
    preview.reset();
    if (document && document->view == this) document->view = nullptr;
    if (document) document->currentPane = nullptr;
}

int CZelView::PagesPerBlock(int mode, int w, int h) {
    if (mode == 0) return 1;
    // A page's step is its size along the scrolling direction plus one gap. The count is two less
    // than fit into kMaxBlock, and at least 1: if thirty steps fitted, a block would hold 28
    // pages. PlaceBlock also places some neighbours outside the block.
    const int step = (mode == 1 ? w : h) + kPageGap;
    return std::max(1, step > 0 ? kMaxBlock / step - 2 : 1);
}

int CZelView::Mode() const { return document ? document->location.arrangementMode : 0; }

void CZelView::AttachDocument(CZelDoc* doc, CZelWnd* wnd) {
    document = doc;
    score = doc ? doc->GetScore() : nullptr;
    location = doc ? &doc->location : nullptr;
    frame = wnd;
    if (doc) doc->view = this;
    // Zeroing tickMs makes the next SetTickInterval differ from the recorded value, so the timer
    // is really set even if the view had a quick tick before.
    tickMs = 0;
    SetTickInterval(kQuickTickMs);
    if (wnd) {
        wnd->document = doc;
        wnd->view = this;
        // The rulers are members of the frame window and the view only borrows their addresses.
        // All links are made before OnInitialUpdate, which uses the document and the frame.
        hRuler = &wnd->hRuler;
        vRuler = &wnd->vRuler;
    }
    OnInitialUpdate();
}

void CZelView::OnInitialUpdate() {
    if (!document) return;
    // The document's view set-up runs before the rulers are bound and again for a window that
    // is not maximised.
    if (frame) frame->SetUpFromDocument();
    if (frame) frame->CreateRulers(document);
    if (frame) {
        bool maximised = false;
        RECT normal{};
        frame->GetPlacement(maximised, normal);
        if (!maximised) frame->SetUpFromDocument();
    }
    document->MakeCurrent();
    document->RecalcPageGeometry(true, true);
    document->BindCurrentPane();
    ShowRulers(score && score->showRulers);
}

void CZelView::OnActivateView(BOOL activate, CView* activateView, CView* deactivateView) {
    CScrollView32::OnActivateView(activate, activateView, deactivateView);
    if (activate && document)
        if (CWinApp* app = AfxGetApp()) app->ActivateDocument(document);
}

// --- layout ---------------------------------------------------------------------------------------

bool CZelView::LayoutPanes() {
    // Having no document counts as success. False is returned only when a new pane's SetPage
    // fails; the panes made before it stay in the list and the failed one is freed.
    if (!document) return true;
    score = document->GetScore();
    const int n = std::max(1, score ? int(score->GetPageCount()) : 1);
    pageCount = n;
    const SIZE extent = document->GetViewExtent();
    SetScrollSizes(MM_TEXT, extent);
    // No block has the number -1, so the ScrollToPosition at the end of the layout sees a change
    // of block and places the panes afresh instead of only shifting them.
    currentBlock = -1;
    pageWidth = document->viewPageSetup.GetPaperWidth();
    pageHeight = document->viewPageSetup.GetPaperHeight();
    const int mode = Mode();
    pagesPerBlock = PagesPerBlock(mode, pageWidth, pageHeight);
    blockWidth = (pageWidth + kPageGap) * (mode == 1 ? pagesPerBlock : 1);
    blockHeight = (pageHeight + kPageGap) * (mode == 2 ? pagesPerBlock : 1);

    // Pages side by side or one below another have a pane each; one page at a time shows in a
    // single pane, which takes the page shown (a pane for every page of a large score was made
    // and hidden there: 200 windows for its first page, and more at each edit that added pages).
    const int paneCount = mode == 0 ? 1 : n;
    // Only the difference in panes is removed or made; those that remain keep their windows and
    // are renumbered, attached and moved in the loop below.
    if (int(panes.size()) > paneCount) panes.resize(std::size_t(paneCount));
    while (int(panes.size()) < paneCount) {
        const int i = int(panes.size());
        auto pane = std::make_unique<CPagePane>();
        const RECT r{kPageGap, kPageGap, kPageGap + pageWidth, kPageGap + pageHeight};
        if (!pane->SetPage(this, document, r, i + 1, i)) return false;
        panes.push_back(std::move(pane));
    }

    // Panes are placed in window coordinates, so the scroll position is taken off each place. In
    // single-page mode the offset inside the page is what counts here, not the bar's position.
    const POINT scroll = GetScrollPosition();
    POINT at{kPageGap, kPageGap};
    for (int i = 0; i < paneCount; ++i) {
        CPagePane* pane = panes[std::size_t(i)].get();
        pane->SetPageNumber(i);
        pane->Attach(document);
        pane->MoveWindow(at.x - scroll.x, at.y - scroll.y, pageWidth, pageHeight, FALSE);
        pane->ShowWindow(SW_SHOW);
        if (mode == 1)
            at.x += kPageGap + pageWidth;
        else if (mode != 0)
            at.y += kPageGap + pageHeight;
    }

    // Pages may have gone since the last layout, so the current page is brought back into range
    // before BindCurrentPane uses it. SetTotalSize must also come before ScrollToPosition, which
    // clamps to the limits it sets.
    if (document->location.pageIndex > n - 1) document->location.pageIndex = std::uint16_t(n - 1);
    SetTotalSize();
    document->currentPane = nullptr;
    document->BindCurrentPane();
    ScrollToPosition(GetScrollPosition());
    if (rulersShown) RedrawRulers();
    document->ShowInsertionPoint(document->location.barIndex, false);
    return true;
}

void CZelView::SetTotalSize() {
    RECT r{kPageGap, kPageGap, kPageGap + pageWidth, kPageGap + pageHeight};
    const int mode = Mode();
    if (mode != 0 && pageCount > 1) {
        if (mode == 2)
            r.bottom += (pageCount - 1) * (pageHeight + kPageGap);
        else
            r.right += (pageCount - 1) * (pageWidth + kPageGap);
    }
    // The pages' rectangle is widened by one gap on every side, moved to 0,0 and turned into
    // last-pixel coordinates. With a gap of 10 and three pages 800 wide side by side, it runs from
    // 10 to 2430, then to a width of 2440, and right becomes 2439. That is why OnEraseBkgnd adds 1
    // to right and bottom.
    r = {r.left - kPageGap, r.top - kPageGap, r.right + kPageGap, r.bottom + kPageGap};
    r = {0, 0, r.right - r.left - 1, r.bottom - r.top - 1};
    totalRect = r;
    // The bar goes back to the position inside the page shown before the sizes change.
    if (pageStep > 0) SetScrollPos(SB_VERT, pageScrollY);
    // While pageStep is 0 the bar counts within one page only. The first SetScrollSizes therefore
    // gives the plain sizes, from which the range inside a page is worked out below.
    pageStep = 0;
    RECT client;
    GetClientRect(&client);
    const SIZE page{std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)};
    const SIZE line{std::max<LONG>(1, page.cx / 10), std::max<LONG>(1, page.cy / 10)};
    SetScrollSizes(MM_TEXT, SIZE{r.right, r.bottom}, page, line);
    if (mode != 0 || pageCount <= 1 || panes.empty()) return;
    // One page shown of several: the bar holds every page's own scroll range one after another.
    const int within = std::max<int>(0, int(totalDev.cy - pageDev.cy));
    // Each page takes within + 1 bar positions. If a page's content is 1200 high in a window of
    // 900, within is 300 and the step 301, so page 0 has positions 0 to 300 and page 1 has 301 to
    // 601. With three pages the size is 900 + 903 - 1 = 1802, which leaves a last position of 902.
    // A page that fits the window takes a single position.
    const int step = within + 1;
    SetScrollSizes(MM_TEXT, SIZE{r.right, LONG(pageDev.cy + pageCount * step - 1)}, page, line);
    pageStep = step;
    const int shown = std::clamp(panes[0]->GetPageNumber(), 0, pageCount - 1);
    pageScrollY = std::clamp<int>(GetScrollPos(SB_VERT), 0, within);
    SetScrollPos(SB_VERT, shown * step + pageScrollY);
}

POINT CZelView::GetScrollPosition() const {
    POINT at = CScrollView32::GetScrollPosition();
    // With several pages on one bar, its position counts through all of them. Callers get the
    // offset inside the page shown instead, since the pane is placed and points are converted
    // within that page alone.
    if (pageStep > 0 && Mode() == 0) at.y = pageScrollY;
    return at;
}

void CZelView::ShowSinglePage(int page) {
    if (panes.empty()) return;
    page = std::clamp(page, 0, std::max(0, pageCount - 1));
    // The document is told only when the page really differs from its current one. The offset
    // inside the page, pageScrollY, is kept, so the new page shows at the same height.
    if (panes[0]->GetPageNumber() != page) {
        panes[0]->SetPageNumber(page);
        panes[0]->Invalidate();
        if (document && document->location.pageIndex != page) document->SetCurrentPage(page);
    }
    if (pageStep > 0) SetScrollPos(SB_VERT, page * pageStep + pageScrollY);
}

void CZelView::OnSize(UINT type, int cx, int cy) {
    CScrollView32::OnSize(type, cx, cy);
    // The page's own range follows the window's height.
    if (pageStep > 0 && Mode() == 0 && !panes.empty()) {
        // A new window height changes how far one page can scroll, and with it the bar's step for
        // each page. Both are worked out again, then the position is clamped to the new range.
        SetTotalSize();
        ScrollToPosition(GetScrollPosition());
    }
}

void CZelView::ShowPage(int page) {
    const int mode = Mode();
    if (mode == 0) {
        if (!panes.empty()) {
            panes[0]->SetPageNumber(page);
            panes[0]->Invalidate();
            if (pageStep > 0) SetScrollPos(SB_VERT, std::clamp(page, 0, pageCount - 1) * pageStep + pageScrollY);
        }
        return;
    }
    // A page that can already be seen is not scrolled. Otherwise the view goes to page * (page
    // size + gap), which puts the gap before that page at the window's edge; the position across
    // the pages stays.
    if (GetVisiblePane(page)) return;
    POINT at = GetScrollPosition();
    if (mode == 1)
        at.x = page * (pageWidth + kPageGap);
    else
        at.y = page * (pageHeight + kPageGap);
    ScrollToPosition(at);
    UpdateWindow();
}

CPagePane* CZelView::GetPane(int i) const {
    return i >= 0 && i < int(panes.size()) ? panes[std::size_t(i)].get() : nullptr;
}

CPagePane* CZelView::GetShownPane(int page) const {
    if (Mode() == 0) {
        CPagePane* pane = GetPane(0);
        // The single pane answers only for the page it shows at the moment; asking for another
        // page gives null, so callers must check.
        return pane && pane->GetPageNumber() == page ? pane : nullptr;
    }
    return GetPane(page);
}

CPagePane* CZelView::GetVisiblePane(int page) const {
    if (page < 0 || page >= pageCount) return nullptr;
    CPagePane* pane = GetShownPane(page);
    return pane && pane->IsVisible() ? pane : nullptr;
}

CPagePaneBase* CZelView::GetPagePane(int page) { return GetShownPane(page); }

int CZelView::LastShownPage() const {
    if (!document) return -1;
    if (Mode() == 0) return document->location.pageIndex;
    int last = -1;
    // Visible panes lie next to each other, so the search ends at the first hidden pane after a
    // visible one. If no pane is visible the answer is -1.
    for (int i = 0; i < int(panes.size()); ++i)
        if (panes[std::size_t(i)]->IsVisible()) last = i;
        else if (last >= 0) break;
    return last;
}
CPagePaneBase* CZelView::GetSinglePane() { return GetPane(0); }

bool CZelView::GetWindowPlacement(bool& maximised, RECT& rect) const {
    if (!frame || !frame->IsWindow()) return false;
    frame->GetPlacement(maximised, rect);
    return true;
}

void CZelView::SetWindowPlacement(bool maximised, const RECT& rect) {
    if (frame && frame->IsWindow()) frame->SetPlacement(maximised, rect);
}

void CZelView::TitleChanged() {
    if (frame && frame->IsWindow()) frame->OnUpdateFrameTitle(true);
}

void CZelView::InvalidatePanes() {
    if (Mode() == 0) {
        if (CPagePane* pane = GetPane(0)) pane->InvalidateAll();
        return;
    }
    const int current = document ? document->location.pageIndex : 0;
    for (int i = 0; i < int(panes.size()); ++i) {
        CPagePane* pane = panes[std::size_t(i)].get();
        if (pane->IsVisible())
            pane->InvalidateAll();
        else if (i > current)
            break;
    }
}

// --- scrolling ------------------------------------------------------------------------------------

SIZE CZelView::GetClientSize() const {
    RECT client;
    GetClientRect(&client);
    return {client.right, client.bottom};
}

RECT CZelView::GetScrollRange() const {
    return {0, 0, totalRect.right, totalRect.bottom};
}

RECT CZelView::GetVisibleRect() const {
    const POINT s = GetScrollPosition();
    const SIZE c = GetClientSize();
    return {s.x, s.y, s.x + c.cx, s.y + c.cy};
}

void CZelView::PlaceBlock(int block, int offset, POINT scroll) {
    const int mode = Mode();
    // Positions are measured from the block's first page, so they stay small however long the
    // score is. One page before the block and two after it are placed as well: with 10 pages in a
    // block, block 2 starts at page 20 and panes 19 to 31 are shown. The following pages are
    // needed because the window can look past the block's end while the scroll position is still
    // inside it.
    const int first = block * pagesPerBlock;
    for (int i = 0; i < int(panes.size()); ++i) {
        CPagePane* pane = panes[std::size_t(i)].get();
        if (i < first - 1 || i > first + pagesPerBlock + 1) {
            pane->ShowWindow(SW_HIDE);
            pane->MoveWindow(kParked, kParked, 1, 1, FALSE);
            continue;
        }
        const int along = kPageGap + (i - first) * ((mode == 1 ? pageWidth : pageHeight) + kPageGap) - offset;
        if (mode == 1)
            pane->MoveWindow(along, kPageGap - scroll.y, pageWidth, pageHeight, FALSE);
        else
            pane->MoveWindow(kPageGap - scroll.x, along, pageWidth, pageHeight, FALSE);
        pane->ShowWindow(SW_SHOW);
    }
}

void CZelView::ParkHiddenPanes() {
    // ScrollWindow moves the child windows along with the picture, hidden ones too, so these are
    // put back to their parking place after a scroll.
    for (auto& pane : panes)
        if (!pane->IsWindowVisible()) pane->MoveWindow(kParked, kParked, 1, 1, FALSE);
}

void CZelView::ScrollToPosition(POINT pt) {
    if (panes.empty() || !document) {
        CScrollView32::ScrollToPosition(pt);
        return;
    }
    const int x = std::clamp<int>(pt.x, 0, std::max(0, GetScrollLimit(SB_HORZ)));
    const int y = std::clamp<int>(pt.y, 0, std::max(0, GetScrollLimit(SB_VERT)));
    const int mode = Mode();
    if (mode == 0 && pageStep > 0) {
        // Inside the page shown; the bar stands at that page's part of its range.
        const POINT old{GetScrollPos(SB_HORZ), pageScrollY};
        // The requested height is an offset inside the page, so it is clamped to the page's own
        // range of 0 to pageStep - 1, not to the whole bar. This never changes the page;
        // OnScrollBy does that before it calls here.
        const int local = std::clamp<int>(pt.y, 0, pageStep - 1);
        const int shown = std::clamp(panes[0]->GetPageNumber(), 0, pageCount - 1);
        pageScrollY = local;
        SetScrollPos(SB_HORZ, x);
        SetScrollPos(SB_VERT, shown * pageStep + local);
        const int dx = int(old.x - x), dy = int(old.y - local);
        if (dx || dy) ScrollWindow(dx, dy);
        return;
    }
    if (mode == 0) {
        CScrollView32::ScrollToDevicePosition(POINT{x, y});
        return;
    }
    // The old position is read before the bars are set, because GetScrollPosition takes it from
    // them; read later, the shift would come out as zero.
    const POINT old = GetScrollPosition();
    // The position is split into a block and an offset in it. With ten pages of 810 (gap included)
    // a block is 8100 wide: x = 9000 gives block 1 and offset 900, so page 10 is placed at gap -
    // 900. The lower bound of 1 keeps the division from meeting zero.
    const int block = mode == 1 ? x / std::max(1, blockWidth) : y / std::max(1, blockHeight);
    const int offset = mode == 1 ? x % std::max(1, blockWidth) : y % std::max(1, blockHeight);
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    // Inside the same block the panes already stand right relative to each other and a shift is
    // enough. In another block they are all placed anew, so the window is repainted.
    if (block != currentBlock) {
        PlaceBlock(block, offset, POINT{x, y});
        CWnd::Invalidate();
    } else {
        const int dx = int(old.x - x), dy = int(old.y - y);
        if (dx || dy) {
            ScrollWindow(dx, dy);
            ParkHiddenPanes();
        }
    }
    currentBlock = block;
}

BOOL CZelView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    UpdateRulerMarks(false);
    const POINT before = GetScrollPosition();
    const BOOL result = CScrollView32::OnScroll(code, pos, doScroll);
    const POINT after = GetScrollPosition();
    // The rulers are redrawn only when the position really changed; a scroll stopped at its limit
    // costs no repaint.
    if (doScroll && rulersShown && (before.x != after.x || before.y != after.y)) RedrawRulers();
    return result;
}

BOOL CZelView::OnScrollBy(SIZE by, BOOL doScroll) {
    if (panes.empty() || !document) return CScrollView32::OnScrollBy(by, doScroll);
    const DWORD style = GetStyle();
    // A direction without a scroll bar doesn't scroll, whatever the caller asks.
    if (!(style & WS_VSCROLL)) by.cy = 0;
    if (!(style & WS_HSCROLL)) by.cx = 0;
    if (Mode() == 0 && pageStep > 0) {
        // Along the bar: a position past the page shown shows the page it belongs to.
        const POINT from{GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)};
        // The sums are made in 64 bits so that a large step can't overflow before it is clamped to
        // the bar's range.
        const long long x = std::clamp<long long>(from.x + (long long)by.cx, 0, std::max(0, GetScrollLimit(SB_HORZ)));
        const long long y = std::clamp<long long>(from.y + (long long)by.cy, 0, std::max(0, GetScrollLimit(SB_VERT)));
        if (x == from.x && y == from.y) return FALSE;
        if (!doScroll) return TRUE;
        // The bar position is split into a page and an offset in it. With a step of 301, moving
        // 100 down from position 250 gives 350, which is page 1 at offset 49. The page is changed
        // first, then ScrollToPosition sets the offset inside it.
        const int page = std::min<int>(pageCount - 1, int(y / pageStep));
        const int local = int(y - (long long)page * pageStep);
        if (page != panes[0]->GetPageNumber()) {
            ShowSinglePage(page);
            CWnd::Invalidate();
        }
        ScrollToPosition(POINT{LONG(x), LONG(local)});
        return TRUE;
    }
    const POINT from = GetScrollPosition();
    const long long x = std::clamp<long long>(from.x + (long long)by.cx, 0, std::max(0, GetScrollLimit(SB_HORZ)));
    const long long y = std::clamp<long long>(from.y + (long long)by.cy, 0, std::max(0, GetScrollLimit(SB_VERT)));
    if (x == from.x && y == from.y) return FALSE;
    if (doScroll) ScrollToPosition(POINT{LONG(x), LONG(y)});
    return TRUE;
}

bool CZelView::AutoScroll(POINT pt) {
    // The point is held inside the scrolled area first, so dragging far outside stops scrolling at
    // the edge. Each call moves by a fixed step of 6 across or 4 down, and false says that the
    // point was already in view.
    pt.x = std::clamp<LONG>(pt.x, totalRect.left, totalRect.right);
    pt.y = std::clamp<LONG>(pt.y, totalRect.top, totalRect.bottom);
    const RECT visible = GetVisibleRect();
    int dx = 0, dy = 0;
    if (pt.x < visible.left)
        dx = -6;
    else if (pt.x > visible.right)
        dx = 6;
    if (pt.y < visible.top)
        dy = -4;
    else if (pt.y > visible.bottom)
        dy = 4;
    if (!dx && !dy) return false;
    UpdateRulerMarks(false);
    const POINT s = GetScrollPosition();
    ScrollToPosition(POINT{std::max<LONG>(0, s.x + dx), std::max<LONG>(0, s.y + dy)});
    if (rulersShown) RedrawRulers();
    UpdateWindow();
    return true;
}

void CZelView::HandScroll() {
    constexpr UINT kPollMs = 20;
    POINT last;
    fw::GetCursorPos(&last);
    while (fw::MouseLoopStep(kPollMs)) {
        POINT now;
        fw::GetCursorPos(&now);
        if (now.x == last.x && now.y == last.y) continue;
        UpdateRulerMarks(false);
        const POINT s = GetScrollPosition();
        // The movement is subtracted so that the page follows the pointer: 10 pixels to the right
        // lowers the horizontal position by 10. ScrollToPosition applies the upper limit.
        ScrollToPosition(POINT{std::max<LONG>(0, s.x - (now.x - last.x)), std::max<LONG>(0, s.y - (now.y - last.y))});
        if (rulersShown) RedrawRulers();
        UpdateWindow();
        last = now;
    }
}

void CZelView::CalcWindowRect(RECT* rect, bool adjustOutside) {
    if (frame && rulersShown) frame->PlaceRulers(true);
    CScrollView32::CalcWindowRect(rect, adjustOutside);
}

// --- rulers ---------------------------------------------------------------------------------------

void CZelView::ShowRulers(bool on) {
    rulersShown = on ? 1 : 0;
    // The choice is written back to the score, where OnInitialUpdate reads it when a view is set
    // up.
    if (score) score->showRulers = rulersShown;
    if (frame) frame->PlaceRulers(on);
}

void CZelView::UpdateRulerMarks(bool show, POINT viewPoint) {
    if (!hRuler || !vRuler || !hRuler->IsWindow()) return;
    if (!show) {
        hRuler->SetMark(-1);
        vRuler->SetMark(-1);
        return;
    }
    // The point arrives in view coordinates, scrolling included, so the scroll position is taken
    // off to find the place on the rulers. Without show both marks are set to -1 and the point is
    // ignored.
    const POINT s = GetScrollPosition();
    hRuler->SetMark(int(viewPoint.x - s.x) + 2);
    vRuler->SetMark(int(viewPoint.y - s.y));
}

void CZelView::RedrawRulers() {
    if (!hRuler || !vRuler || !hRuler->IsWindow()) return;
    hRuler->Invalidate();
    vRuler->Invalidate();
    // The rulers are painted at once instead of at the next idle moment, so they keep up while
    // HandScroll or AutoScroll is moving the view.
    hRuler->UpdateWindow();
    vRuler->UpdateWindow();
}

// --- keys -----------------------------------------------------------------------------------------

void CZelView::OnKeyDown(UINT vk, UINT, UINT flags) {
    switch (vk) {
    // OnScroll takes the horizontal code in the low byte and the vertical one in the high byte;
    // 0xFF in the low byte stands for no horizontal scroll. These scrolling keys don't pass
    // through CharPath, while the arrows and Delete are turned into character codes and do.
    case VK_PRIOR: OnScroll((0xFFu | (UINT(SB_PAGEUP) << 8)), 0); return;
    case VK_NEXT: OnScroll((0xFFu | (UINT(SB_PAGEDOWN) << 8)), 0); return;
    case VK_END: OnScroll((0xFFu | (UINT(SB_BOTTOM) << 8)), 0); return;
    case VK_HOME:
        OnScroll((0xFFu | (UINT(SB_TOP) << 8)), 0);
        if (document) {
            // The insertion point goes to the first beat of bar 0, not to the beat it stood on in
            // another bar (where a stop left it): playback then starts at the score's start.
            document->SetCurrentBar(0, true);
            document->location.time = 0;
            document->location.position = 0;
        }
        return;
    case VK_LEFT: CharPath(28, flags); return;
    case VK_UP: CharPath(30, flags); return;
    case VK_RIGHT: CharPath(29, flags); return;
    case VK_DOWN: CharPath(31, flags); return;
    case VK_DELETE: CharPath(8, flags); return;
    default: break;
    }
}

void CZelView::OnChar(UINT ch, UINT, UINT flags) { CharPath(ch, flags); }

void CZelView::CharPath(UINT ch, UINT flags) {
    // Enter on the keypad arrives as 13 with the extended bit set and becomes 3, so it can be told
    // from the main Enter key.
    if (ch == 13 && (flags & kExtendedKey)) ch = 3;
    // While a numeric field is current it takes every key that comes this way, and neither the
    // document nor the application sees it.
    if (g_ui.currentNumeric) {
        g_ui.currentNumeric->TypeKey(ch, flags);
        return;
    }
    // The document reads the key first; what it leaves ends with the application's key handler,
    // whose last step is the main tool bar's shortcuts.
    // The key data's low byte is the key's scan code; a view without a document hands its keys
    // to the application.
    const int scanCode = int(flags & 0xFF);
    if (document)
        document->OnKeyChar(int(ch), scanCode);
    else if (AppOps().handleKey)
        AppOps().handleKey(int(ch), scanCode);
}

// --- background -----------------------------------------------------------------------------------

BOOL CZelView::OnEraseBkgnd(CDC* dc) {
    // Only the gaps and the space beyond the pages are painted here, since the pages are child
    // panes that draw themselves. TRUE is returned even without an artist, so no default
    // background is painted.
    CArtist* a = GetArtist();
    if (!a || !dc) return TRUE;
    PushPort(dc);
    a->SetCopyMode();
    const POINT s = GetScrollPosition();
    RECT update{};
    dc->GetClipBox(&update);
    auto strip = [&](RECT r) {
        // Each strip is given in view coordinates, moved by the scroll position and cut to the
        // area being updated, so strips out of sight cost no drawing.
        r = {r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y};
        const RECT meet{std::max(r.left, update.left), std::max(r.top, update.top), std::min(r.right, update.right),
                        std::min(r.bottom, update.bottom)};
        if (meet.left < meet.right && meet.top < meet.bottom) a->FillRectColor(meet, kGapColor);
    };
    strip({0, 0, totalRect.right + 1, kPageGap});
    strip({0, 0, kPageGap, totalRect.bottom + 1});
    // A window wider or taller than the pages shows the gap colour past them too: without it the
    // place of a page no longer shown (one page at a time after pages side by side) kept its picture.
    constexpr int kBeyond = 1 << 20;
    strip({totalRect.right + 1, 0, totalRect.right + 1 + kBeyond, totalRect.bottom + 1 + kBeyond});
    strip({0, totalRect.bottom + 1, totalRect.right + 1, totalRect.bottom + 1 + kBeyond});
    const int mode = Mode();
    const int shown = mode == 0 ? 1 : pageCount;
    for (int i = 0; i < shown; ++i) {
        const int left = kPageGap + (mode == 1 ? i * (pageWidth + kPageGap) : 0);
        const int top = kPageGap + (mode == 2 ? i * (pageHeight + kPageGap) : 0);
        // Each page adds the gap on its right and the gap below it; the gaps along the top and
        // left edges were painted above.
        strip({left + pageWidth, top - kPageGap, left + pageWidth + kPageGap, top + pageHeight + kPageGap});
        strip({left - kPageGap, top + pageHeight, left + pageWidth + kPageGap, top + pageHeight + kPageGap});
    }
    PopPort();
    if (auto* pane = document ? dynamic_cast<CPagePane*>(document->currentPane) : nullptr) pane->DrawPreview(true);
    return TRUE;
}

void CZelView::OnDraw(CDC*) {}

void CZelView::OnTimer(UINT_PTR id) {
    if (id == kTickTimer) OnTick();
}

void CZelView::OnTick() {
    auto* pane = document ? dynamic_cast<CPagePane*>(document->currentPane) : nullptr;
    if (pane) pane->OnTick();
    // At rest nothing but the caret's blink needs the tick, also with the pointer over a page:
    // what moves it (its moves, keys, clicks, MIDI input) wakes the program and hovers again
    // (HoverWhereStale), and the tick catches a pointer put elsewhere without a move.
    SetTickInterval(PlaybackRunning() ? kQuickTickMs
                                      : std::max<UINT>(kQuickTickMs, UINT(fw::GetCaretBlinkTime()) / 2));
}

void CZelView::HoverWhereStale() {
    // Every open view is visited, not just the active one; views without a document or a current
    // page pane are passed over.
    for (CZelView* v : Views())
        if (auto* pane = v->document ? dynamic_cast<CPagePane*>(v->document->currentPane) : nullptr)
            pane->HoverAtRest(false);
}
