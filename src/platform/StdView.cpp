/*
 * Turns the window messages of a scrolling child view into calls in content coordinates. Painting
 * and left presses both prepare a device context, push it as the drawing port, add the scroll
 * position and call DrawContent or OnMouseDown, whose bodies here are empty for a subclass to
 * override. Paging keys scroll the view itself, while arrows, Delete and typed characters climb
 * the parent chain to a CFloatWnd. The place stored by CreateView is what CalcWindowRect later
 * lays the view out by.
 */
#include "platform/StdView.h"

#include <algorithm>

#include "framework/Input.h"
#include "framework/Messages.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FloatWnd.h"
#include "platform/Numeric.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"

CStdView::CStdView() = default;
CStdView::~CStdView() = default;

CStdView* CStdView::CreateObject() { return new CStdView; }

BOOL CStdView::CreateView(CWnd* parent, int x, int y, int width, int height) {
    placeX = x;
    placeY = y;
    placeWidth = width;
    placeHeight = height;
    RECT client{};
    if (parent) parent->GetClientRect(&client);
    RECT r{x, y, client.right, client.bottom};
    // A zero width or height leaves that edge on the parent's client edge: x 10 and width 0 in a
    // client 200 wide span 10 to 200.
    if (width) r.right = x + width;
    if (height) r.bottom = y + height;
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, parent, kFirstPaneId)) return FALSE;
    // The page size goes first because SetScrollRect hands pageX and pageY on to SetScrollSizes.
    SetPageSize(16, 16);
    SetScrollRect(RECT{0, 0, 300, 300});
    ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    return TRUE;
}

void CStdView::DrawContent(const RECT&) {}
void CStdView::OnMouseDown(int, int, UINT) {}
void CStdView::ScrollWindowBy(int dx, int dy) { ScrollWindow(dx, dy); }
void CStdView::OnDraw(CDC*) {}

// Only stores the step; it reaches the scroll bars at the next SetScrollRect.
void CStdView::SetPageSize(int cx, int cy) {
    pageX = cx;
    pageY = cy;
}

void CStdView::SetScrollRect(const RECT& rect) {
    contentRect = rect;
    SetScrollSizes(MM_TEXT, SIZE{rect.right - rect.left, rect.bottom - rect.top}, SIZE{pageX, pageY}, SIZE{});
}

void CStdView::GetScrollPosition(POINT* pt) const {
    if (pt) *pt = CScrollView::GetScrollPosition();
}

void CStdView::RedrawAll() { Invalidate(TRUE); }

void CStdView::InvalidateContent(const RECT* rect) {
    if (!rect) {
        Invalidate(TRUE);
        return;
    }
    const POINT pos = CScrollView::GetScrollPosition();
    RECT r = *rect;
    // Content to client coordinates: scrolled down by 40, a content top of 100 becomes 60.
    r.left -= pos.x;
    r.right -= pos.x;
    r.top -= pos.y;
    r.bottom -= pos.y;
    InvalidateRect(&r, TRUE);
}

void CStdView::CalcWindowRect(RECT* rect) {
    if (!rect) return;
    rect->left = placeX;
    rect->top = placeY;
    // An edge without a fixed size keeps the value passed in, which FitToParent took from the
    // parent's client area.
    if (placeWidth) rect->right = placeX + placeWidth;
    if (placeHeight) rect->bottom = placeY + placeHeight;
}

void CStdView::FitToParent() {
    CWnd* parent = GetParent();
    if (!parent) return;
    RECT r;
    parent->GetClientRect(&r);
    CalcWindowRect(&r);
    MoveWindow(r, TRUE);
}

void CStdView::OnSize(UINT type, int cx, int cy) { CScrollView::OnSize(type, cx, cy); }

void CStdView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    PushPort(&dc);
    const POINT pos = CScrollView::GetScrollPosition();
    RECT r = dc.m_ps.rcPaint;
    // The paint rectangle comes in client coordinates. Scrolled down by 40, its top of 20 becomes
    // content row 60, which matches the origin that OnPrepareDC gave the context.
    r.left += pos.x;
    r.right += pos.x;
    r.top += pos.y;
    r.bottom += pos.y;
    if (dc.m_ps.fErase) dc.FillSolidRect(&r, dc.GetBkColor());
    DrawContent(r);
    PopPort();
}

void CStdView::Press(UINT flags, POINT pt, int clicks) {
    // Stored before OnMouseDown runs, so a handler can tell a double click (2) from a single one
    // (1).
    g_ui.clickCount = std::int16_t(clicks);
    if (g_ui.currentNumeric) g_ui.currentNumeric->EndEdit();
    CClientDC dc(this);
    OnPrepareDC(&dc);
    PushPort(&dc);
    ReadModifierKeys();
    if (CArtist* a = GetArtist()) {
        a->SetFontRef(g_draw.standardFontRefs[0]);
        a->SetBkMode(13);
    }
    const POINT pos = CScrollView::GetScrollPosition();
    OnMouseDown(pt.x + pos.x, pt.y + pos.y, flags);
    PopPort();
}

void CStdView::OnLButtonDown(UINT flags, POINT pt) { Press(flags, pt, 1); }
void CStdView::OnLButtonDblClk(UINT flags, POINT pt) { Press(flags, pt, 2); }
void CStdView::OnRButtonDown(UINT, POINT) {}

void CStdView::SendKeyToToolWindow(UINT code, UINT repeat, UINT flags) {
    // The nearest CFloatWnd above the view gets the key; with none in the chain the key is
    // dropped.
    for (CWnd* w = GetParent(); w; w = w->GetParent()) {
        if (auto* bar = dynamic_cast<CFloatWnd*>(w)) {
            bar->KeyDown(code, repeat, flags);
            return;
        }
    }
}

void CStdView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    switch (vk) {
    // The 0xFF half is no horizontal scroll code, so these keys move the view vertically only.
    case VK_PRIOR: OnScroll(MakeScrollCode(0xFF, SB_PAGEUP), 0); return;
    case VK_NEXT: OnScroll(MakeScrollCode(0xFF, SB_PAGEDOWN), 0); return;
    case VK_HOME: OnScroll(MakeScrollCode(0xFF, SB_TOP), 0); return;
    case VK_END: OnScroll(MakeScrollCode(0xFF, SB_BOTTOM), 0); return;
    // These keys travel as character codes through the same KeyDown as OnChar's input, so Delete
    // arrives as 8, just as Backspace does.
    case VK_LEFT: SendKeyToToolWindow(28, repeat, flags); return;
    case VK_UP: SendKeyToToolWindow(30, repeat, flags); return;
    case VK_RIGHT: SendKeyToToolWindow(29, repeat, flags); return;
    case VK_DOWN: SendKeyToToolWindow(31, repeat, flags); return;
    case VK_DELETE: SendKeyToToolWindow(8, repeat, flags); return;
    default: return;
    }
}

void CStdView::OnChar(UINT ch, UINT repeat, UINT flags) { SendKeyToToolWindow(ch, repeat, flags); }

BOOL CStdView::OnScrollBy(SIZE size, BOOL doScroll) {
    const DWORD style = GetStyle();
    POINT pos = CScrollView::GetDeviceScrollPosition();
    const POINT orig = pos;
    // An axis moves only if the window has its scroll bar. With a limit of 300, position 290 plus
    // 16 stops at 300.
    if (style & WS_HSCROLL) pos.x = std::clamp(pos.x + size.cx, LONG(0), LONG(std::max(0, GetScrollLimit(SB_HORZ))));
    if (style & WS_VSCROLL) pos.y = std::clamp(pos.y + size.cy, LONG(0), LONG(std::max(0, GetScrollLimit(SB_VERT))));
    if (pos.x == orig.x && pos.y == orig.y) return FALSE;
    if (doScroll) {
        // The bars are set before the update, because OnPaint reads the new position from them;
        // the contents then shift the opposite way.
        if (pos.x != orig.x) SetScrollPos(SB_HORZ, pos.x);
        if (pos.y != orig.y) SetScrollPos(SB_VERT, pos.y);
        ScrollWindowBy(orig.x - pos.x, orig.y - pos.y);
        UpdateWindow();
    }
    return TRUE;
}
