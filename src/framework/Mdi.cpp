// The multiple-document area: which child frame of each area is active, activation by a press
// or the focus, the next child when the active one goes, maximised frames that follow their
// area, the routing of commands to the active child, and the frame's Window menu list of them.
#include "framework/Mdi.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/ForeignLeaks.h"
#include "framework/Gdi.h"
#include "framework/Menu.h"
#include "framework/Screen.h"
#include "framework/View.h"
#include "framework/WindowImpl.h"

namespace {
// The active child frame of each area.
std::map<const CWnd*, CMDIChildWnd*>& ActiveByArea() {
    // A function-local static is built on the first call, so no other file's start-up order
    // matters. An area has an entry while one of its frames is active. A frame without a parent is
    // filed under the null key, so code that walks the map must expect a null area.
    static std::map<const CWnd*, CMDIChildWnd*> active;
    return active;
}
// Set while an activation runs: the messages it sends do not start another.
bool g_activating = false;

// The caption's colours in the system colour table.
constexpr int kColorActiveCaption = 2;
constexpr int kColorInactiveCaption = 3;
constexpr int kColorCaptionText = 9;
constexpr int kColorInactiveCaptionText = 19;

// The width of a minimised frame.
constexpr int kMinimizedWidth = 160;

// A COLORREF holds its red in the lowest byte, the reverse of Qt's packed RGB, so the channels are
// taken out one by one.
QColor qcolor(int sysColor) {
    const COLORREF c = fw::GetSysColor(sysColor);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The title bar and border drawn around a frame's client may need painting again.
void updateCaption(CMDIChildWnd* frame) {
    // A null frame is accepted because MDIActivate passes the previously active one, which may not
    // exist. update() only queues a repaint, so several calls in a row cost one painting.
    if (frame && frame->impl()->drawnFrame && frame->impl()->widget) frame->impl()->widget->update();
}
}  // namespace

// The whole of a child frame with a drawn title bar: it paints the caption and the border and
// moves, sizes, maximises, minimises and closes the frame by the mouse. The client is a child
// widget inside it.
class ChildFrameWidget : public QWidget {
public:
    ChildFrameWidget(QWidget* parent, CMDIChildWnd* frame) : QWidget(parent), frame_(frame) {
        // Without tracking, Qt reports moves only while a button is held, and the sizing cursors
        // over the border would not show.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
    }

    // What lies under a point of this widget.
    enum Part { kNone, kClient, kCaption, kClose, kMax, kMin, kLeft, kRight, kTop, kBottom, kTopLeft, kTopRight,
                kBottomLeft, kBottomRight };

    // Part rectangles in this widget's coordinates.
    static QRect captionRect(QSize size) {
        // Worked with a border of 4 and a caption of 20, a 300 by 200 frame has its caption at (4,
        // 4), 292 by 20, and its client at (4, 24), 292 by 172. Widths and heights stop at 0 when
        // the frame is smaller than its own borders.
        const int b = CMDIChildWnd::FrameBorder();
        return QRect(b, b, std::max(0, size.width() - 2 * b), CMDIChildWnd::CaptionHeight());
    }
    static QRect clientRect(QSize size) {
        const int b = CMDIChildWnd::FrameBorder();
        const int top = b + CMDIChildWnd::CaptionHeight();
        return QRect(b, top, std::max(0, size.width() - 2 * b), std::max(0, size.height() - top - b));
    }
    // Button n from the right (0 close, 1 maximise or restore, 2 minimise or restore).
    static QRect buttonRect(QSize size, int n) {
        // With a caption 20 high a button is 18 by 16, and each further n moves it 20 to the left,
        // which leaves a gap of 2. QRect::right() is the last pixel inside the rectangle, hence
        // the + 1 when the left edge is worked out from it.
        const QRect cap = captionRect(size);
        const int h = std::max(4, cap.height() - 4);
        const int w = h + 2;
        const int right = cap.right() - 1 - n * (w + 2);
        return QRect(right - w + 1, cap.top() + 2, w, h);
    }

    Part hitTest(QPoint p) const {
        // The order of the tests matters: the buttons lie inside the caption, so they come before
        // it, and the sizing edges come before the caption and the client. On a frame that cannot
        // be sized the border answers kNone.
        const QSize sz = size();
        if (!rect().contains(p)) return kNone;
        if (buttonRect(sz, 0).contains(p)) return kClose;
        if (buttonRect(sz, 1).contains(p)) return kMax;
        if (buttonRect(sz, 2).contains(p)) return kMin;
        const bool sizable = (frame_->GetStyle() & WS_THICKFRAME) && !frame_->IsMaximized() && !frame_->IsMinimized();
        if (sizable) {
            const int b = CMDIChildWnd::FrameBorder();
            // The corner grips run along the edges for a caption's height, as the border alone
            // would be a tiny target. With a border of 4 and a caption of 20, the point (2, 15) is
            // kTopLeft, while (2, 30) in a tall frame is kLeft.
            const int corner = CMDIChildWnd::CaptionHeight();
            const bool left = p.x() < b, right = p.x() >= sz.width() - b;
            const bool top = p.y() < b, bottom = p.y() >= sz.height() - b;
            const bool nearLeft = p.x() < corner, nearRight = p.x() >= sz.width() - corner;
            const bool nearTop = p.y() < corner, nearBottom = p.y() >= sz.height() - corner;
            if ((top && nearLeft) || (left && nearTop)) return kTopLeft;
            if ((top && nearRight) || (right && nearTop)) return kTopRight;
            if ((bottom && nearLeft) || (left && nearBottom)) return kBottomLeft;
            if ((bottom && nearRight) || (right && nearBottom)) return kBottomRight;
            if (left) return kLeft;
            if (right) return kRight;
            if (top) return kTop;
            if (bottom) return kBottom;
        }
        if (captionRect(sz).contains(p)) return kCaption;
        return clientRect(sz).contains(p) ? kClient : kNone;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QSize sz = size();
        p.fillRect(rect(), qcolor(COLOR_BTNFACE));
        // The raised outer edge.
        p.setPen(qcolor(COLOR_BTNHIGHLIGHT));
        p.drawLine(0, 0, sz.width() - 1, 0);
        p.drawLine(0, 0, 0, sz.height() - 1);
        p.setPen(qcolor(COLOR_3DDKSHADOW));
        p.drawLine(sz.width() - 1, 0, sz.width() - 1, sz.height() - 1);
        p.drawLine(0, sz.height() - 1, sz.width() - 1, sz.height() - 1);
        const bool active = frame_->IsActive();
        const QRect cap = captionRect(sz);
        p.fillRect(cap, qcolor(active ? kColorActiveCaption : kColorInactiveCaption));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(qcolor(active ? kColorCaptionText : kColorInactiveCaptionText));
        // The title starts 4 pixels into the caption and ends 2 before the minimise button, the
        // leftmost of the three; longer text is cut with an ellipsis. A very narrow frame gives a
        // width of 0, not a negative one.
        const QRect textRect(cap.left() + 4, cap.top(), std::max(0, buttonRect(sz, 2).left() - cap.left() - 6),
                             cap.height());
        fw::ForeignAllocations foreign;
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, textRect.width()));
        for (int n = 0; n < 3; ++n) drawButton(p, n);
    }

    void drawButton(QPainter& p, int n) {
        const QRect r = buttonRect(size(), n);
        // A button looks pressed only while the pointer is still over the one that took the press.
        // Dragging off it raises it again, which shows that a release there will do nothing.
        const bool down = pressed_ == (n == 0 ? kClose : n == 1 ? kMax : kMin) && over_ == pressed_;
        p.fillRect(r, qcolor(COLOR_BTNFACE));
        p.setPen(qcolor(down ? int(COLOR_3DDKSHADOW) : int(COLOR_BTNHIGHLIGHT)));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(qcolor(down ? int(COLOR_BTNHIGHLIGHT) : int(COLOR_3DDKSHADOW)));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const QRect g = r.adjusted(4, 3, -4, -3).translated(down ? 1 : 0, down ? 1 : 0);
        QPen pen(qcolor(COLOR_BTNTEXT));
        pen.setWidth(n == 0 ? 2 : 1);
        p.setPen(pen);
        const bool restore = frame_->IsMaximized() || frame_->IsMinimized();
        if (n == 0) {
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.topRight(), g.bottomLeft());
        } else if ((n == 1 && frame_->IsMaximized()) || (n == 2 && frame_->IsMinimized())) {
            // Restore: two overlapping windows.
            const int d = std::max(2, g.width() / 3);
            // For a glyph 12 wide d is 4: the back window gives up 4 at its left and bottom, the
            // front one 4 at its top and right. The front is filled before it is outlined, so that
            // it covers the back window's lines where they overlap.
            const QRect back = g.adjusted(d, 0, 0, -d), fore = g.adjusted(0, d, -d, 0);
            p.drawRect(back);
            p.fillRect(fore, qcolor(COLOR_BTNFACE));
            p.drawRect(fore);
            p.drawLine(fore.left(), fore.top() + 1, fore.right(), fore.top() + 1);
        } else if (n == 1) {
            p.drawRect(g);
            p.drawLine(g.left(), g.top() + 1, g.right(), g.top() + 1);
        } else {
            p.drawLine(g.left(), g.bottom(), g.right() - 2, g.bottom());
            p.drawLine(g.left(), g.bottom() - 1, g.right() - 2, g.bottom() - 1);
        }
        (void)restore;
    }

    bool event(QEvent* e) override {
        // The caption text is painted by this widget from windowTitle(), so a new title shows only
        // after a repaint.
        if (e->type() == QEvent::WindowTitleChange) update();
        return QWidget::event(e);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Any left press on the drawn frame activates it first, whichever part was hit; the press
        // is then recorded for the move and release handlers.
        frame_->MDIActivate();
        pressed_ = over_ = hitTest(e->position().toPoint());
        // The start is kept in global coordinates because the widget itself moves during a drag,
        // which would shift positions measured inside it.
        startGlobal_ = e->globalPosition().toPoint();
        startRect_ = geometry();
        // A maximised or minimised frame is not dragged by its caption. A double click still
        // restores it, since that handler does its own hit test.
        if (pressed_ == kCaption && (frame_->IsMaximized() || frame_->IsMinimized())) pressed_ = kNone;
        update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        // With no button held this is plain hovering: the cursor follows the part under the
        // pointer, and a press whose release did not arrive here is forgotten.
        if (!(e->buttons() & Qt::LeftButton) || pressed_ == kNone) {
            pressed_ = kNone;
            setCursor(cursorFor(hitTest(at)));
            return;
        }
        // The offset is taken from the press, not from the last move, and is applied to startRect_
        // afresh each time. A frame held back by a limit therefore lines up with the pointer again
        // once the pointer returns.
        const QPoint d = e->globalPosition().toPoint() - startGlobal_;
        if (pressed_ == kClose || pressed_ == kMax || pressed_ == kMin) {
            const Part now = hitTest(at);
            // Repaints only when the pointer crosses the pressed button's edge, in or out, not on
            // every move.
            if ((now == pressed_) != (over_ == pressed_)) update();
            over_ = now;
            return;
        }
        QRect r = startRect_;
        if (pressed_ == kCaption) {
            r.translate(d);
            // The caption stays within reach in the area.
            if (QWidget* area = parentWidget()) {
                // With a caption of 20, keep is 40. A frame 300 wide in an area 800 wide may then
                // have its left edge from -260 to 760, so 40 pixels of it stay visible at either
                // side. The top may not go above 0, where the caption could no longer be grabbed.
                const int keep = CMDIChildWnd::CaptionHeight() * 2;
                r.moveLeft(std::clamp(r.left(), keep - r.width(), std::max(0, area->width() - keep)));
                r.moveTop(std::clamp(r.top(), 0, std::max(0, area->height() - CMDIChildWnd::CaptionHeight())));
            }
        } else {
            // The edge being dragged is limited against the opposite one, which stays put. With a
            // least width of 108 and edges at 100 and 400, pulling the left edge 250 to the right
            // gives min(350, 292) = 292. Here right and bottom are exclusive, unlike QRect's own
            // right() and bottom().
            const SIZE least = CMDIChildWnd::MinTrackSize();
            int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
            if (pressed_ == kLeft || pressed_ == kTopLeft || pressed_ == kBottomLeft)
                left = std::min(left + d.x(), right - int(least.cx));
            if (pressed_ == kRight || pressed_ == kTopRight || pressed_ == kBottomRight)
                right = std::max(right + d.x(), left + int(least.cx));
            if (pressed_ == kTop || pressed_ == kTopLeft || pressed_ == kTopRight)
                top = std::min(top + d.y(), bottom - int(least.cy));
            if (pressed_ == kBottom || pressed_ == kBottomLeft || pressed_ == kBottomRight)
                bottom = std::max(bottom + d.y(), top + int(least.cy));
            r = QRect(left, top, right - left, bottom - top);
        }
        if (r != geometry()) frame_->MoveWindow(r.left(), r.top(), r.width(), r.height());
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // The press is cleared before anything is done, so the button is already up when the frame
        // changes. The action follows only if the release falls on the part that was pressed.
        const Part was = pressed_;
        pressed_ = kNone;
        update();
        if (was != hitTest(e->position().toPoint())) return;
        switch (was) {
        // The close is posted rather than sent, so that this widget is not destroyed while its own
        // mouse handler is still running.
        case kClose: frame_->PostMessage(WM_CLOSE); break;
        case kMax:
            if (frame_->IsMaximized())
                frame_->MDIRestore();
            else
                frame_->MDIMaximize();
            break;
        case kMin:
            if (frame_->IsMinimized())
                frame_->MDIRestore();
            else
                frame_->MDIMinimize();
            break;
        default: break;
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || hitTest(e->position().toPoint()) != kCaption) return;
        // Qt delivers another release after the double click. With pressed_ cleared, neither that
        // release nor a small move before it acts on the frame.
        pressed_ = kNone;
        if (frame_->IsMaximized() || frame_->IsMinimized())
            frame_->MDIRestore();
        else
            frame_->MDIMaximize();
    }

    void leaveEvent(QEvent*) override { unsetCursor(); }

private:
    static Qt::CursorShape cursorFor(Part part) {
        switch (part) {
        case kLeft:
        case kRight: return Qt::SizeHorCursor;
        case kTop:
        case kBottom: return Qt::SizeVerCursor;
        case kTopLeft:
        case kBottomRight: return Qt::SizeFDiagCursor;
        case kTopRight:
        case kBottomLeft: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
        }
    }

    // Not owned: the widget calls back into the frame for its state and for every change of
    // position.
    CMDIChildWnd* frame_;
    // The part that took the left press, kNone when no press is being followed. It decides whether
    // a move drags, sizes or only updates a button.
    Part pressed_ = kNone;
    // The part under the pointer as of the press or the last move with a button held; compared
    // with pressed_ to draw that button up or down.
    Part over_ = kNone;
    QPoint startGlobal_;
    // The geometry at the press, from which each step of a drag is computed.
    QRect startRect_;
};

struct MdiArea {
    // The frame leaves its area: it is deactivated and the next child frame of the area (the
    // first in the area's order) becomes active.
    static void Leave(CMDIChildWnd* frame) {
        // Does nothing unless the frame is its area's active one, so closing a frame in the
        // background leaves the activation alone.
        CWnd* area = frame->GetParent();
        auto& active = ActiveByArea();
        auto it = active.find(area);
        if (it == active.end() || it->second != frame) return;
        // The entry goes before the message is sent: handlers then see the frame as inactive, and
        // the next frame's MDIActivate finds no old frame to deactivate a second time.
        active.erase(it);
        frame->SendMessage(WM_MDIACTIVATE, WPARAM(frame), LPARAM(0));
        updateCaption(frame);
        if (!area || !area->IsWindow()) return;
        for (CWnd* w : area->GetChildren()) {
            auto* next = dynamic_cast<CMDIChildWnd*>(w);
            // The leaving frame can still be among the area's children while it is being
            // destroyed, so it is passed over by name.
            if (next && next != frame && next->IsWindow()) {
                next->MDIActivate();
                return;
            }
        }
    }
};

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() {
    // The window must go here rather than in the base destructor: there the object is no longer a
    // CMDIChildWnd, and WM_DESTROY would not reach this class's WindowProc and its Leave.
    if (IsWindow()) DestroyWindow();
    // Searches by value, not by area, because the parent may no longer be known at this point. No
    // entry may outlive its frame, as the map holds plain pointers.
    auto& active = ActiveByArea();
    for (auto it = active.begin(); it != active.end();)
        it = it->second == this ? active.erase(it) : std::next(it);
}

bool CMDIChildWnd::CreateFrame(CWnd* client, const RECT& rect, const char* title) {
    // With a client area the frame is a child whose title bar is drawn here; with none it is an
    // overlapped window of its own and drawnFrame stays false. The flag is set before Create so
    // that it is known while the window is made. normal_ changes only when creation succeeds.
    const DWORD style = (client ? WS_CHILD : WS_OVERLAPPED) | WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    impl()->drawnFrame = client != nullptr;
    if (!CWnd::Create(nullptr, title ? title : "", style, rect, client, 0)) return false;
    normal_ = rect;
    return true;
}

int CMDIChildWnd::FrameBorder() { return fw::GetWindowMetric(SM_CXFRAME); }

int CMDIChildWnd::CaptionHeight() { return fw::GetSystemMetrics(SM_CYCAPTION); }

// A border of 4 and a caption of 20 give 108 by 28. At that height nothing is left for the client,
// only the caption between its borders. The limit is applied to sizing by the mouse, not to
// MoveWindow.
SIZE CMDIChildWnd::MinTrackSize() {
    // Room for the three buttons and a little of the title.
    return SIZE{LONG(2 * FrameBorder() + 5 * CaptionHeight()), LONG(2 * FrameBorder() + CaptionHeight())};
}

RECT CMDIChildWnd::GetPartRect(FramePart part) const {
    QWidget* outer = impl()->widget;
    QWidget* inner = impl()->client;
    // A frame that is not drawn here, or has no widgets yet, answers an empty rectangle.
    if (!impl()->drawnFrame || !outer || !inner) return RECT{};
    const QSize sz = outer->size();
    QRect r;
    switch (part) {
    case kCaption: r = ChildFrameWidget::captionRect(sz); break;
    case kCloseBox: r = ChildFrameWidget::buttonRect(sz, 0); break;
    case kMaxBox: r = ChildFrameWidget::buttonRect(sz, 1); break;
    case kMinBox: r = ChildFrameWidget::buttonRect(sz, 2); break;
    case kFrameBorder: r = QRect(QPoint(0, 0), sz); break;
    }
    // From the outer widget's coordinates to the client's.
    const QPoint origin = ChildFrameWidget::clientRect(sz).topLeft();
    // The parts lie outside the client, so their coordinates can be negative: with a border of 4
    // and a caption of 20 the client starts at (4, 24), and the caption's corner (4, 4) becomes
    // (0, -20).
    r.translate(-origin);
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool CMDIChildWnd::IsActive() const {
    const auto& active = ActiveByArea();
    auto it = active.find(GetParent());
    return it != active.end() && it->second == this;
}

CMDIChildWnd* CMDIChildWnd::MDIGetActive(const CWnd* client) {
    const auto& active = ActiveByArea();
    auto it = active.find(client);
    return it == active.end() ? nullptr : it->second;
}

void CMDIChildWnd::MDINext(CWnd* client) {
    if (!client || !client->IsWindow()) return;
    std::vector<CMDIChildWnd*> frames;
    for (CWnd* w : client->GetChildren())
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(w); frame && frame->IsWindow()) frames.push_back(frame);
    CMDIChildWnd* active = MDIGetActive(client);
    // The search starts just after the active frame and wraps round. With A, B and C and B active,
    // start is 2 and the order is C, A, B; B is skipped as the active one. With none active it
    // starts at the first. Hidden frames are passed over, and if no other is shown nothing
    // changes.
    const auto at = std::find(frames.begin(), frames.end(), active);
    const std::size_t start = at == frames.end() ? 0 : std::size_t(at - frames.begin()) + 1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        CMDIChildWnd* next = frames[(start + i) % frames.size()];
        if (next != active && next->IsWindowVisible()) {
            next->MDIActivate();
            return;
        }
    }
}

void CMDIChildWnd::MDIActivate() {
    if (!IsWindow() || IsActive()) return;
    // Only the outermost activation clears the flag. One started from a message handler leaves it
    // set, so that ActivateMdiChildOf stays quiet until the first has finished.
    const bool outer = !g_activating;
    g_activating = true;
    CWnd* area = GetParent();
    auto& active = ActiveByArea();
    CMDIChildWnd* old = MDIGetActive(area);
    // The map changes before any message goes out: handlers already see this frame as active, and
    // a repeated MDIActivate on it returns at once.
    active[area] = this;
    // The old frame is told first, then the new one. Both messages carry the same pair, old in
    // wParam and new in lParam, and each frame finds its role by comparing lParam with itself.
    if (old && old->IsWindow()) old->SendMessage(WM_MDIACTIVATE, WPARAM(old), LPARAM(this));
    if (area) BringWindowToTop();
    SendMessage(WM_MDIACTIVATE, WPARAM(old), LPARAM(this));
    updateCaption(old);
    updateCaption(this);
    if (outer) g_activating = false;
}

void CMDIChildWnd::MDIMaximize() {
    // The normal rectangle is saved only from the normal state. MdiAreaResized calls this again on
    // a frame already maximised, and saving then would lose the place to restore to.
    if (!maximized_ && !minimized_) normal_ = GetNormalRect();
    maximized_ = true;
    minimized_ = false;
    if (CWnd* area = GetParent()) {
        RECT r;
        area->GetClientRect(&r);
        MoveWindow(r);
    }
    // Comes after the flags are set, since the layout reads them: a frame that was minimised has
    // its hidden client shown again here.
    fw::LayoutDrawnFrame(this);
    updateCaption(this);
}

// Goes back to normal_ from either state. A frame minimised while maximised also returns to its
// normal place, because minimising clears maximized_.
void CMDIChildWnd::MDIRestore() {
    if (!maximized_ && !minimized_) return;
    maximized_ = false;
    minimized_ = false;
    MoveWindow(normal_);
    fw::LayoutDrawnFrame(this);
    updateCaption(this);
}

void CMDIChildWnd::MDIMinimize() {
    CWnd* area = GetParent();
    if (minimized_ || !area || !impl()->drawnFrame) return;
    // From the maximised state normal_ is already right and is kept; the present rectangle would
    // be the whole area's.
    if (!maximized_) normal_ = GetNormalRect();
    maximized_ = false;
    minimized_ = true;
    // Beside the frames minimised before, along the bottom of the area.
    int slot = 0;
    for (CWnd* w : area->GetChildren()) {
        auto* other = dynamic_cast<CMDIChildWnd*>(w);
        if (other && other != this && other->IsWindow() && other->IsMinimized()) ++slot;
    }
    RECT r;
    area->GetClientRect(&r);
    // With a border of 4 and a caption of 20, h is 28. Two frames already minimised put this one
    // at x = 320, and an area 600 high puts its top at 572. In an area lower than h the top stays
    // at 0.
    const int h = 2 * FrameBorder() + CaptionHeight();
    MoveWindow(slot * kMinimizedWidth, std::max<LONG>(0, r.bottom - h), kMinimizedWidth, h);
    fw::LayoutDrawnFrame(this);
    updateCaption(this);
}

RECT CMDIChildWnd::GetNormalRect() const {
    // While maximised or minimised, or without a window, the saved rectangle is the answer.
    // Otherwise it is read from the window and turned into the area's coordinates, the ones
    // MoveWindow takes for a child.
    if (maximized_ || minimized_ || !IsWindow()) return normal_;
    RECT r;
    GetWindowRect(&r);
    if (CWnd* area = GetParent()) area->ScreenToClient(&r);
    return r;
}

void CMDIChildWnd::SetNormalRect(const RECT& rect) {
    normal_ = rect;
    // A maximised or minimised frame stays as it is; the new rectangle takes effect when it is
    // restored.
    if (!maximized_ && !minimized_) MoveWindow(rect);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code) {
    // The active view has the first chance at a command, and the frame's own handlers see only
    // what it leaves.
    if (activeView_ && activeView_->OnCmdMsg(id, code)) return TRUE;
    return CWnd::OnCmdMsg(id, code);
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd*, CWnd*) {
    if (activeView_) activeView_->OnActivateView(activate, activeView_, activeView_);
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MDIACTIVATE: {
        auto* deactivated = reinterpret_cast<CWnd*>(wParam);
        auto* activated = reinterpret_cast<CWnd*>(lParam);
        OnMDIActivate(activated == this, activated, deactivated);
        return 0;
    }
    // Leave runs before the base class handles the message, as it finds the area through
    // GetParent(). The break lets the base class still do its part of the destruction.
    case WM_DESTROY: MdiArea::Leave(this); break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

namespace fw {

QWidget* NewDrawnFrameWidget(CWnd* wnd, QWidget* parent) {
    auto* frame = dynamic_cast<CMDIChildWnd*>(wnd);
    // Any other window gets the plain widget, with no caption around it.
    if (!frame) return NewWndWidget(wnd, parent, false);
    auto* outer = new ChildFrameWidget(parent, frame);
    QWidget* inner = NewWndWidget(wnd, outer, false);
    inner->setAutoFillBackground(true);
    // The inner widget is the one bound to the window and stored as its client, so the caption and
    // border stay outside the window's client coordinates. Qt's parent link makes the outer widget
    // delete the inner one.
    BindWidget(inner, wnd);
    wnd->impl()->client = inner;
    inner->show();
    return outer;
}

void LayoutDrawnFrame(CWnd* wnd) {
    CWnd::Impl& d = *wnd->impl();
    // Where the client and the outer widget are the same there is no border to lay out.
    if (!d.drawnFrame || !d.widget || !d.client || d.client == d.widget) return;
    auto* frame = dynamic_cast<CMDIChildWnd*>(wnd);
    if (frame && frame->IsMinimized()) {
        // The client keeps its size, out of sight.
        d.client->hide();
        return;
    }
    const QRect r = ChildFrameWidget::clientRect(d.widget->size());
    if (d.client->geometry() != r) d.client->setGeometry(r);
    if (d.client->isHidden()) d.client->show();
    // The scroll bars are placed once the client has its new geometry, and the size is reported
    // last, when both are settled.
    LayoutScrollBars(wnd);
    SendSizeIfChanged(wnd);
}

void ActivateMdiChildOf(CWnd* wnd) {
    // Activation raises windows and sends messages that may move the focus; without this check
    // such a focus change could start another activation in the middle of the first.
    if (g_activating) return;
    // Climbs from the pressed or focused window through child windows only and stops at the
    // nearest child frame. A window without WS_CHILD ends the climb, so a pop-up does not activate
    // the frame that owns it.
    for (CWnd* w = wnd; w; w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(w);
        if (!frame) continue;
        // A frame of its own is not part of an area.
        if (frame->GetParent() && (frame->GetStyle() & WS_CHILD)) frame->MDIActivate();
        return;
    }
}

void MdiAreaResized(CWnd* area) {
    if (!area) return;
    for (CWnd* w : area->GetChildren()) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(w);
        // Maximising again is what refits the frame to the area's new size; its normal rectangle
        // is left untouched.
        if (frame && frame->IsWindow() && frame->IsMaximized()) frame->MDIMaximize();
    }
}

CMDIChildWnd* ActiveChildOfFrame(const CWnd* frame) {
    // An area counts only when the frame is its direct parent. The null key of frames without an
    // area is skipped before it is used.
    for (const auto& [area, child] : ActiveByArea())
        if (area && child && child->IsWindow() && area->GetParent() == frame) return child;
    return nullptr;
}

}  // namespace fw

// ---- the frame's window list ------------------------------------------------------------------

namespace {
// The child frames the Window menu lists: the shown ones of the area, in the area's order.
std::vector<CMDIChildWnd*> ListedChildFrames(CWnd* area) {
    std::vector<CMDIChildWnd*> frames;
    if (!area || !area->IsWindow()) return frames;
    for (CWnd* w : area->GetChildren()) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(w);
        if (frame && frame->IsWindow() && frame->IsWindowVisible()) frames.push_back(frame);
        // Tested after each addition, so the list stops exactly at the number of commands set
        // aside for it.
        if (frames.size() == CFrameWnd::kWindowListLength) break;
    }
    return frames;
}
}  // namespace

void CFrameWnd::SetWindowList(UINT idInMenu, CWnd* area) {
    windowListMenuId_ = idInMenu;
    windowListArea_ = area;
    // A negative base means that the pop-up's own entries have not been counted yet;
    // UpdateWindowList does that on its first run.
    windowListBase_ = -1;
    // The range includes its last command, hence the - 1. The list is built again when the command
    // arrives, in the same order as the menu's: the third entry has the first command plus 2 and
    // so picks index 2.
    AddCommandRange(kFirstWindowListCommand, kFirstWindowListCommand + kWindowListLength - 1, [this](UINT id) {
        const std::vector<CMDIChildWnd*> frames = ListedChildFrames(windowListArea_);
        const std::size_t index = id - kFirstWindowListCommand;
        // Frames may have closed since the menu was filled, leaving a command with no frame behind
        // it.
        if (index >= frames.size()) return;
        CMDIChildWnd* frame = frames[index];
        if (frame->IsMinimized()) frame->MDIRestore();
        frame->MDIActivate();
    });
}

void CFrameWnd::UpdateWindowList(CMenu* popup) {
    // The Window menu is recognised by holding the entry windowListMenuId_; GetMenuState answers
    // -1 for a pop-up without it, and an id of 0 means no list was set.
    if (!popup || !windowListMenuId_ || popup->GetMenuState(windowListMenuId_, MF_BYCOMMAND) == UINT(-1)) return;
    // The list made the last time goes; the pop-up's own entries stay.
    if (windowListBase_ < 0) windowListBase_ = int(popup->GetMenuItemCount());
    while (int(popup->GetMenuItemCount()) > windowListBase_) popup->DeleteMenu(popup->GetMenuItemCount() - 1, MF_BYPOSITION);
    // With 5 entries of its own and 3 frames the pop-up grows to 9, separator included, and the
    // next update first cuts it back to 5. With no frames there is no separator either.
    const std::vector<CMDIChildWnd*> frames = ListedChildFrames(windowListArea_);
    if (frames.empty()) return;
    popup->AppendMenu(MF_SEPARATOR);
    const CMDIChildWnd* active = CMDIChildWnd::MDIGetActive(windowListArea_);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The number is the entry's access key, and an ampersand in the title is doubled so that
        // it shows as itself: a first frame titled "R&D" becomes "&1 R&&D".
        std::string text = "&" + std::to_string(i + 1) + " ";
        for (char c : frames[i]->GetWindowText()) {
            if (c == '&') text += '&';
            text += c;
        }
        popup->AppendMenu(MF_STRING | (frames[i] == active ? UINT(MF_CHECKED) : 0u), kFirstWindowListCommand + UINT(i),
                          text.c_str());
    }
}
