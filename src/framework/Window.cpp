/*
 * Carries Win32-style windows on Qt widgets. CreateEx makes a widget and ties it to its CWnd by a
 * property, and SendMessage runs each message through WindowProc to a virtual handler, whose base
 * version hands it on to DefWindowProc by way of Default. Invalid areas gather in the window's
 * update region until a paint takes them, and drawing lands in a backing picture that an event
 * filter copies to the widget. DestroyWindow takes all this down in a fixed order, children first,
 * and leaves the CWnd object usable for another Create. Mouse capture is one process-wide state.
 */
#include "framework/Window.h"
#include "framework/StringTable.h"

#include "framework/ToolBar.h"

#include "framework/CmdUI.h"
#include "framework/Mdi.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "framework/App.h"
#include "framework/LargePages.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/DrawTest.h"
#include "framework/GdiImpl.h"
#include "framework/Menu.h"
#include "framework/Screen.h"
#include "framework/WindowImpl.h"

// ---- command targets ------------------------------------------------------------------------

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() { fw::ForgetUpdateHandlers(this); }

// The first match from the back takes the message, so a later entry overrides an earlier one:
// after a range 100 to 110 and then a single 105, id 105 goes to the single handler and 104 to the
// range.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    // Later entries take precedence: walk from the back.
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
        if (it->code != code || id < it->first || id > it->last) continue;
        auto handler = it->handler;  // the handler may change the table
        // Returns right after the call without touching the iterator again, because a handler that
        // added entries may have moved the table.
        handler(id);
        return TRUE;
    }
    return FALSE;
}

// Counts only entries with code 0, the ones AddCommand and AddCommandRange make; a notification
// entered with another code does not make its id a command.
bool CCmdTarget::HasCommandHandler(UINT id) const {
    return std::any_of(commands_.begin(), commands_.end(),
                       [id](const Entry& e) { return e.code == 0 && id >= e.first && id <= e.last; });
}

void CCmdTarget::AddCommand(UINT id, std::function<void()> handler) {
    commands_.push_back({id, id, 0, [h = std::move(handler)](UINT) { h(); }});
}

// The ends may come in either order: 20 and 10 are stored as 10 to 20. The handler gets the id
// that arrived, so one function can serve the whole range.
void CCmdTarget::AddCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    commands_.push_back({std::min(first, last), std::max(first, last), 0, std::move(handler)});
}

void CCmdTarget::AddNotify(UINT id, int code, std::function<void()> handler) {
    commands_.push_back({id, id, code, [h = std::move(handler)](UINT) { h(); }});
}

// ---- window basics --------------------------------------------------------------------------

namespace {

QWidget* parentSurface(CWnd* parent) {
    if (!parent || !parent->impl()) return nullptr;
    return parent->impl()->surface();
}

QString toQ(const char* text) { return QString::fromStdString(fw::ToUtf8(text ? text : "")); }
std::string fromQ(const QString& s) { return fw::FromUtf8(s.toStdString()); }

std::map<std::string, UINT>& registeredMessages() {
    static std::map<std::string, UINT> m;
    return m;
}

}  // namespace

CWnd::CWnd() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

namespace {
// Help ids are kept beside the windows, keyed by address. The destructor has to erase its entry,
// or a new window made at the same address would inherit the id.
std::map<const CWnd*, DWORD>& HelpIds() {
    static std::map<const CWnd*, DWORD> ids;
    return ids;
}
}  // namespace

// Zero means no help id, so it removes the entry, and GetWindowContextHelpId gives 0 for a window
// without one.
void CWnd::SetWindowContextHelpId(DWORD id) {
    if (id)
        HelpIds()[this] = id;
    else
        HelpIds().erase(this);
}

DWORD CWnd::GetWindowContextHelpId() const {
    const auto it = HelpIds().find(this);
    return it == HelpIds().end() ? 0 : it->second;
}

// By now the derived parts are gone, so messages sent from DestroyWindow here reach only CWnd's
// own handlers. A class that wants its overrides to see WM_DESTROY must call DestroyWindow in its
// own destructor, as CFrameWnd does. ForgetWindow is called again because DestroyWindow returns
// early when there is no widget.
CWnd::~CWnd() {
    HelpIds().erase(this);
    DestroyWindow();
    fw::ForgetWindow(this);
    fw::UiTestForget(this);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* createParams) {
    return CreateEx(0, className, windowName, style, rect, parent, id, createParams);
}

// Makes the widget, fills in the window's state, then sends WM_CREATE, the first size and, if
// asked, shows the window, in that order. An OnCreate handler therefore finds a bound widget with
// its geometry set but not yet shown by this call. Fails if the window already has a widget, if a
// child has no parent surface, if the control class gives no widget, or if OnCreate returns -1.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* createParams) {
    fw::EnsureGraphics();
    if (impl_->widget) return FALSE;
    bool child = (style & WS_CHILD) != 0;
    if (child && (!parent || !parent->impl()->surface())) return FALSE;
    QWidget* qparent = child ? parentSurface(parent) : nullptr;
    QWidget* w = nullptr;
    if (className && *className) {
        w = fw::CreateControlWidget(this, className, style, qparent);
        if (!w) return FALSE;
    } else if (impl_->drawnFrame && child) {
        w = fw::NewDrawnFrameWidget(this, qparent);
    } else {
        w = fw::NewWndWidget(this, qparent, !child);
        // A dialog or frame set its kind before getting here and keeps it, since painting and
        // focus depend on it.
        if (impl_->kind != fw::WndKind::Dialog && impl_->kind != fw::WndKind::Frame) impl_->kind = fw::WndKind::Window;
    }
    if (!child) {
        // A top-level window stays above its owner.
        if (QWidget* ownerTop = parent && parent->impl()->widget ? parent->impl()->widget->window() : nullptr) {
            Qt::WindowFlags flags = w->windowFlags();
            // Passing the flags along matters: reparenting a widget without them would turn it
            // into a child embedded in the owner.
            w->setParent(ownerTop, flags | Qt::Window);
        }
        if (exStyle & WS_EX_TOOLWINDOW) w->setWindowFlag(Qt::Tool, true);
        if (exStyle & WS_EX_TOPMOST) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if ((style & WS_POPUP) && !(style & WS_CAPTION)) w->setWindowFlag(Qt::FramelessWindowHint, true);
    }
    impl_->widget = w;
    impl_->busy = 0;
    // No real size equals (-1, -1), so the first size after creation counts as a change.
    impl_->lastSize = QSize(-1, -1);
    if (!impl_->client) impl_->client = w;
    // Visibility is not stored here: GetStyle reads it from the widget, and the window is shown
    // only at the end.
    impl_->style = style & ~WS_VISIBLE;
    impl_->exStyle = exStyle;
    if (exStyle & WS_EX_ACCEPTFILES) impl_->surface()->setAcceptDrops(true);
    impl_->id = int(id);
    // For a top-level window this is the owner, which GetOwner returns; only a WS_CHILD window is
    // entered in the parent's list of children.
    impl_->parent = parent;
    fw::BindWidget(w, this);
    if (child && parent) parent->impl()->children.push_back(this);
    if (impl_->kind == fw::WndKind::Spin) fw::ControlMoved(this);
    int width = std::max<LONG>(0, rect.right - rect.left);
    int height = std::max<LONG>(0, rect.bottom - rect.top);
    int shownHeight = impl_->kind == fw::WndKind::Combo ? fw::ComboGeometryHeight(this, height) : height;
    // A top-level window given an empty rectangle keeps the geometry Qt gave it; a child is placed
    // even at size zero.
    if (child || width > 0 || height > 0) w->setGeometry(rect.left, rect.top, width, shownHeight);
    fw::LayoutDrawnFrame(this);
    if (windowName) SetWindowText(windowName);
    if (style & WS_DISABLED) w->setEnabled(false);
    if (style & WS_HSCROLL) impl_->hs.shown = true;
    if (style & WS_VSCROLL) impl_->vs.shown = true;
    fw::LayoutScrollBars(this);
    // The parent's font is taken over as a pointer, so both windows then refer to the same CFont
    // object.
    if (parent && parent->impl()->font && !impl_->font) impl_->font = parent->impl()->font;

    // Lives on this stack frame: a handler may read it during WM_CREATE but must not keep the
    // pointer.
    CREATESTRUCT cs;
    cs.lpCreateParams = createParams;
    cs.hwndParent = parent;
    cs.id = id;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.dwExStyle = exStyle;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    if (SendMessage(WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // OnCreate may have destroyed the window without returning -1; nothing below may run without a
    // widget.
    if (!impl_->widget) return FALSE;
    fw::SendSizeIfChanged(this);
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    Invalidate(TRUE);
    return TRUE;
}

// Ends the window but not the CWnd object. WM_DESTROY goes out while the widget, the children and
// the timers still exist, then the children, the owned windows and the window's own resources go,
// and the widget last. The `destroying` flag makes a second call from inside a handler return
// FALSE instead of starting over.
BOOL CWnd::DestroyWindow() {
    Impl& d = *impl_;
    if (!d.widget || d.destroying) return FALSE;
    d.destroying = true;
    SendMessage(WM_DESTROY);
    // Children go first (their own WM_DESTROY), the ones the framework made with them.
    std::vector<CWnd*> kids = d.children;
    // Walks a copy, because each child takes itself out of `children` as it is destroyed.
    for (CWnd* c : kids) {
        if (!c->impl()->widget) continue;
        bool owned = c->impl()->frameworkOwned;
        c->DestroyWindow();
        // Freed here just once: while this window is marked as destroying, the child does not add
        // itself to the orphans.
        if (owned) delete c;
    }
    d.children.clear();
    // Windows it owns (modeless dialogs and floating bars standing over it) end before it, each
    // with its own WM_DESTROY and its controls; the widget's end would otherwise take them unseen.
    std::vector<QPointer<QWidget>> owned;
    for (QWidget* o : d.widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (o->isWindow()) owned.emplace_back(o);
    // The QPointers turn null when ending one owned window takes another widget with it, so a dead
    // widget is never looked up.
    for (const QPointer<QWidget>& o : owned)
        if (CWnd* ow = o ? fw::WndOf(o) : nullptr; ow && ow != this && ow->IsWindow()) ow->DestroyWindow();
    std::vector<CWnd*> orphans;
    // The list is emptied before the deletes, so nothing they set off can meet a pointer that is
    // about to go.
    orphans.swap(d.orphans);
    for (CWnd* o : orphans) delete o;
    // Each timer is a Qt child of the widget; deleting it detaches it, so the widget does not
    // delete it a second time.
    for (auto& [id, t] : d.timers) delete t;
    d.timers.clear();
    // Has to come while the widget is still set, since ReleaseCapture sends WM_CAPTURECHANGED only
    // to a window that has one.
    if (GetCapture() == this) ReleaseCapture();
    fw::DestroyControlData(this);
    if (d.parent && d.parent->impl()) {
        auto& sib = d.parent->impl()->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        // A control the framework made, destroyed on its own, is freed with its parent.
        if (d.frameworkOwned && !d.parent->impl()->destroying) d.parent->impl()->orphans.push_back(this);
    }
    fw::ForgetWindow(this);
    // The widget pointers are moved to locals and the fields cleared before the widget is deleted,
    // so events raised by its end find neither a bound CWnd nor a widget in it.
    QWidget* w = d.widget;
    QWidget* client = d.client;
    if (client && client != w) fw::UnbindWidget(client);
    fw::UnbindWidget(w);
    d.widget = nullptr;
    d.client = nullptr;
    // The painter is a Qt child of the surface it filters and is deleted with it, so the pointer
    // is only dropped.
    d.backingPainter = nullptr;
    d.backing.reset();
    d.hbar = nullptr;
    d.vbar = nullptr;
    d.update = QRegion();
    d.destroying = false;
    if (w) {
        w->hide();
        // A widget whose events are being handled further up the stack goes later.
        if (d.busy > 0 || fw::InMessage())
            w->deleteLater();
        else
            delete w;
    }
    // Comes last because an override may delete the object; no member may be touched after it.
    PostNcDestroy();
    return TRUE;
}

bool CWnd::IsWindow() const { return impl_->widget != nullptr; }

CWnd* CWnd::GetSafeHwnd() const { return impl_->widget ? const_cast<CWnd*>(this) : nullptr; }

void CWnd::PostNcDestroy() {}

UINT CWnd::GetClassStyle() const { return impl_->classStyle; }
void CWnd::SetClassStyle(UINT style) { impl_->classStyle = style; }
void CWnd::SetClassCursor(UINT cursorId) { impl_->classCursor = cursorId; }

// ---- text -----------------------------------------------------------------------------------

void CWnd::SetWindowText(const char* text) {
    // Without a widget the text is dropped, not kept for a later Create. With one, a control takes
    // it as its content, and any other window as its title.
    if (!impl_->widget) return;
    QString q = toQ(text);
    if (fw::ControlSetText(this, q)) return;
    impl_->widget->setWindowTitle(q);
}

std::string CWnd::GetWindowText() const {
    if (!impl_->widget) return {};
    QString q;
    if (fw::ControlGetText(this, &q)) return fromQ(q);
    return fromQ(impl_->widget->windowTitle());
}

int CWnd::GetWindowText(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    return int(fw::CopyText(buffer, std::size_t(size), GetWindowText()));
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowText(); }

// The length counts the bytes of the converted text, not the characters Qt holds.
int CWnd::GetWindowTextLength() const { return int(GetWindowText().size()); }

// Keeps the pointer, not a copy: the CFont must live as long as this window, or children made
// after it, may use it. A null font only clears the pointer; the widget keeps the font it had.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    impl_->font = font;
    if (!impl_->widget || !font || !font->data()) return;
    LOGFONT lf;
    if (font->GetLogFont(&lf)) impl_->widget->setFont(ResolveFont(lf).qfont);
    if (redraw) Invalidate();
}

CFont* CWnd::GetFont() const { return impl_->font; }

// ---- visibility and state -------------------------------------------------------------------

bool CWnd::IsWindowVisible() const { return impl_->widget && impl_->widget->isVisible(); }

namespace {
// A top-level window paints into Qt's backing store, a picture of its size that Qt makes for
// its first paint and fills whole. From malloc each 4 KB page of it was a fault of its own (about
// 400 for a score window of the program's first size, on a virtual machine 20 ms of its first
// page): the picture is made at the window's size as it is shown and its pages faulted in at
// once. Qt finds it of the right size when it paints.
std::atomic<std::size_t> g_backingStoresPrefaulted{0};

void prefaultBackingStore(QWidget* w) {
    // There is no store before the window has been given one by Qt, and only a store that paints
    // into a QImage has memory to touch here; in the other cases nothing is done and Qt paints as
    // usual.
    QBackingStore* store = w->backingStore();
    if (!store || w->size().isEmpty()) return;
    if (store->size() != w->size()) store->resize(w->size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull()) return;
    fw::PrefaultPages(image->constBits(), std::size_t(image->sizeInBytes()));
    ++g_backingStoresPrefaulted;
}
}  // namespace

std::size_t fw::drawtest::BackingStoresPrefaulted() { return g_backingStoresPrefaulted; }

// Returns whether the window was shown before, not whether the call worked. It asks isHidden
// rather than isVisible, so a child that is shown inside a hidden parent still counts as shown,
// and WM_SHOWWINDOW goes out only when the window's own state changed.
BOOL CWnd::ShowWindow(int cmd) {
    QWidget* w = impl_->widget;
    if (!w) return FALSE;
    bool was = !w->isHidden();
    switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_RESTORE: w->showNormal(); break;
    default:
        if (w->isWindow() && (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE)) w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->show();
        break;
    }
    bool now = !w->isHidden();
    if (now != was) SendMessage(WM_SHOWWINDOW, now ? 1 : 0, 0);
    if (now && !was) {
        Invalidate(TRUE);
        if (impl_->kind == fw::WndKind::OwnerDraw) fw::ControlMoved(this);
        if (w->isWindow()) prefaultBackingStore(w);
    }
    return was;
}

// Returns whether the window was disabled before the call, as in Win32, so a caller can put the
// old state back.
BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = impl_->widget;
    if (!w) return FALSE;
    bool wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    if (enable)
        impl_->style &= ~WS_DISABLED;
    else
        impl_->style |= WS_DISABLED;
    // True exactly when the state changed: a disabled window being enabled gives true == true, an
    // enabled one being disabled false == false. Repeating the current state sends no WM_ENABLE.
    if (wasDisabled == (enable != FALSE)) SendMessage(WM_ENABLE, enable ? 1 : 0, 0);
    if (impl_->kind == fw::WndKind::OwnerDraw) fw::ControlMoved(this);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const { return impl_->widget && impl_->widget->isEnabled(); }

CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (QWidget* w = impl_->widget) {
        // A widget with a focus proxy passes the focus on to it; a frame or drawn-frame window
        // gives it to its client widget instead, where its input goes.
        QWidget* target = w->focusProxy() ? w->focusProxy() : w;
        if ((impl_->kind == fw::WndKind::Frame || impl_->drawnFrame) && impl_->client) target = impl_->client;
        target->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

CWnd* CWnd::GetFocus() {
    QWidget* f = QApplication::focusWidget();
    // The focus may sit on an inner widget of a control that has no CWnd of its own, so the search
    // climbs to the nearest widget bound to one.
    for (QWidget* w = f; w; w = w->parentWidget())
        if (CWnd* wnd = fw::WndOf(w)) return wnd;
    return nullptr;
}

void CWnd::BringWindowToTop() {
    if (QWidget* w = impl_->widget) {
        w->raise();
        if (w->isWindow()) w->activateWindow();
    }
}

void CWnd::SetForegroundWindow() {
    if (QWidget* w = impl_->widget) w->window()->activateWindow();
}

// The visible, disabled and scroll-bar bits are masked out of the stored style and worked out
// afresh from the widget and the bars, so they hold even after Qt or ShowWindow changed the state.
DWORD CWnd::GetStyle() const {
    DWORD s = impl_->style & ~(WS_VISIBLE | WS_DISABLED | WS_HSCROLL | WS_VSCROLL);
    if (QWidget* w = impl_->widget) {
        if (!w->isHidden()) s |= WS_VISIBLE;
        if (!w->isEnabled()) s |= WS_DISABLED;
    }
    if (impl_->hs.shown) s |= WS_HSCROLL;
    if (impl_->vs.shown) s |= WS_VSCROLL;
    return s;
}

DWORD CWnd::GetExStyle() const { return impl_->exStyle; }

// A bit named in both `remove` and `add` ends up set. `now ^ old` holds the bits that really
// changed, and only for those is the window shown, enabled or given bars; the rest of the style is
// just stored. Returns FALSE when nothing changed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD old = GetStyle();
    DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    impl_->style = now & ~WS_VISIBLE;
    if ((now ^ old) & WS_VISIBLE) ShowWindow((now & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
    if ((now ^ old) & WS_DISABLED) EnableWindow(!(now & WS_DISABLED));
    if ((now ^ old) & WS_HSCROLL) impl_->hs.shown = (now & WS_HSCROLL) != 0;
    if ((now ^ old) & WS_VSCROLL) impl_->vs.shown = (now & WS_VSCROLL) != 0;
    fw::LayoutScrollBars(this);
    return TRUE;
}

// Returns whether the extended style changed. Of its bits only WS_EX_ACCEPTFILES acts on the
// widget here; the others are merely recorded, unlike in CreateEx, where they also set window
// flags.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    DWORD old = impl_->exStyle;
    impl_->exStyle = (old & ~remove) | add;
    // The platform hands drags only to widgets that take drops.
    if (((old ^ impl_->exStyle) & WS_EX_ACCEPTFILES) && impl_->surface())
        impl_->surface()->setAcceptDrops((impl_->exStyle & WS_EX_ACCEPTFILES) != 0);
    return impl_->exStyle != old;
}

void CWnd::DragAcceptFiles(BOOL accept) {
    if (accept) ModifyStyleEx(0, WS_EX_ACCEPTFILES);
    else ModifyStyleEx(WS_EX_ACCEPTFILES, 0);
}

void CWnd::HideCaret() {}
void CWnd::ShowCaret() {}

// ---- geometry -------------------------------------------------------------------------------

void CWnd::GetClientRect(RECT* rect) const {
    if (!rect) return;
    *rect = RECT{};
    QWidget* s = impl_->surface();
    if (!s) return;
    rect->right = s->width();
    rect->bottom = s->height();
    // The bars lie on the surface, so their 16 pixels come off its size: a surface of 300 by 200
    // with only a vertical bar has a client area of 284 by 200. A bar counts only when it is both
    // wanted and made.
    if (impl_->vs.shown && impl_->vbar) rect->right = std::max<LONG>(0, rect->right - fw::GetWindowMetric(SM_CXVSCROLL));
    if (impl_->hs.shown && impl_->hbar) rect->bottom = std::max<LONG>(0, rect->bottom - fw::GetWindowMetric(SM_CYHSCROLL));
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!rect) return;
    *rect = RECT{};
    QWidget* w = impl_->widget;
    if (!w) return;
    // A shown top-level window is measured with its title bar and borders, a child by its own area
    // in screen coordinates. A hidden top-level window is measured without a frame, which Qt may
    // not know before it is shown.
    QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (w->isWindow() && !w->isVisible()) r = w->geometry();
    rect->left = r.x();
    rect->top = r.y();
    // Written as x plus width because QRect::right() names the last pixel inside, one less than a
    // RECT's right.
    rect->right = r.x() + r.width();
    rect->bottom = r.y() + r.height();
}

// Negative sizes become zero. The widget moves first, then its frame and bars are laid out and the
// size message follows, so an OnSize handler already finds the new geometry. WM_MOVE goes out only
// if the position given differs from the old one.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    QWidget* w = impl_->widget;
    if (!w) return;
    width = std::max(0, width);
    height = std::max(0, height);
    QRect old = w->geometry();
    if (impl_->kind == fw::WndKind::Combo) height = fw::ComboGeometryHeight(this, height);
    // A dialog window is made at a fixed size: a move that sizes it fixes the new size.
    if (w->isWindow() && w->minimumSize() == w->maximumSize()) w->setFixedSize(width, height);
    w->setGeometry(x, y, width, height);
    fw::LayoutDrawnFrame(this);
    fw::LayoutScrollBars(this);
    fw::SendSizeIfChanged(this);
    if (old.topLeft() != QPoint(x, y)) SendMessage(WM_MOVE, 0, MAKELPARAM(x, y));
    if (impl_->kind == fw::WndKind::OwnerDraw) fw::ControlMoved(this);
    if (repaint) {
        Invalidate(TRUE);
        if (CWnd* p = GetParent(); p && !w->isWindow()) {
            // The parent repaints the place the child left. The old geometry's edges are
            // inclusive, hence the 1 added to each.
            RECT r{old.left(), old.top(), old.right() + 1, old.bottom() + 1};
            p->InvalidateRect(&r, TRUE);
        }
    }
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    QWidget* w = impl_->widget;
    if (!w || !placement) return FALSE;
    *placement = WINDOWPLACEMENT{};
    placement->showCmd = w->isMinimized() ? SW_SHOWMINIMIZED : w->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // For a top-level window this is the place it returns to from being maximized or minimized;
    // where Qt has no such rectangle yet, the current geometry stands in.
    const QRect r = w->isWindow() ? w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry() : w->geometry();
    placement->rcNormalPosition = RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
    QWidget* w = impl_->widget;
    if (!w || !placement) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // Brought back to normal first, so the rectangle is set as the normal position; ShowWindow
    // then applies the state asked for.
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    w->setGeometry(r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
    ShowWindow(int(placement->showCmd));
    return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = impl_->widget;
    if (!w) return FALSE;
    QRect g = w->geometry();
    if (flags & SWP_NOMOVE) {
        x = g.x();
        y = g.y();
    }
    if (flags & SWP_NOSIZE) {
        cx = g.width();
        cy = g.height();
    }
    // When both position and size are given, MoveWindow runs even if nothing differs, with its
    // messages and repaint. When one is held back, it runs only if the resulting rectangle is new,
    // so SWP_NOMOVE with the present size does nothing.
    if (!(flags & (SWP_NOMOVE | SWP_NOSIZE)) || QRect(x, y, cx, cy) != g) MoveWindow(x, y, cx, cy, !(flags & SWP_NOREDRAW));
    if (!(flags & SWP_NOZORDER)) {
        // Qt can stack a widget only under a sibling. Without one the window goes to the top of
        // the stack.
        if (after && after->impl()->widget && after->impl()->widget->parentWidget() == w->parentWidget())
            w->stackUnder(after->impl()->widget);
        else
            w->raise();
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::CenterWindow(CWnd* alternate) {
    QWidget* w = impl_->widget;
    if (!w) return;
    QRect area;
    CWnd* around = alternate ? alternate : impl_->parent;
    if (around && around->impl()->widget) {
        QWidget* a = around->impl()->widget;
        area = QRect(a->mapToGlobal(QPoint(0, 0)), a->size());
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    } else {
        area = QRect(0, 0, 1024, 768);
    }
    QSize size = w->size();
    // In a 1024 wide area starting at 0, a 400 wide window lands at (1024 - 400) / 2 = 312. A
    // window larger than the area gets a position left of or above it; nothing pulls it back.
    QPoint topLeft(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    if (w->isWindow())
        w->move(topLeft);
    else
        w->move(w->parentWidget()->mapFromGlobal(topLeft));
}

void CWnd::ClientToScreen(POINT* pt) const {
    if (!pt) return;
    QWidget* s = impl_->surface();
    if (!s) return;
    QPoint p = s->mapToGlobal(QPoint(pt->x, pt->y));
    pt->x = p.x();
    pt->y = p.y();
}

void CWnd::ClientToScreen(RECT* rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT* pt) const {
    if (!pt) return;
    QWidget* s = impl_->surface();
    if (!s) return;
    QPoint p = s->mapFromGlobal(QPoint(pt->x, pt->y));
    pt->x = p.x();
    pt->y = p.y();
}

void CWnd::ScreenToClient(RECT* rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MapWindowPoints(CWnd* to, POINT* pts, int count) const {
    // Goes through screen coordinates; with a null `to` the points stay there.
    for (int i = 0; i < count; ++i) {
        ClientToScreen(&pts[i]);
        if (to) to->ScreenToClient(&pts[i]);
    }
}

void CWnd::MapWindowPoints(CWnd* to, RECT* rect) const {
    if (!rect) return;
    POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(to, p, 2);
    *rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

// ---- relations ------------------------------------------------------------------------------

CWnd* CWnd::GetParent() const { return impl_->widget ? impl_->parent : nullptr; }

CWnd* CWnd::SetParent(CWnd* parent) {
    CWnd* old = impl_->parent;
    QWidget* w = impl_->widget;
    // Without a widget, or with the same parent, nothing happens and the current parent is
    // returned; a child refused for want of a surface gives null.
    if (!w || parent == old) return old;
    bool child = (impl_->style & WS_CHILD) != 0;
    if (child && (!parent || !parent->impl()->surface())) return nullptr;
    if (old && old->impl()) {
        auto& sib = old->impl()->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    // Reparenting hides a Qt widget and may move it, so visibility and position are saved here and
    // put back once it hangs under the new parent.
    bool visible = !w->isHidden();
    QPoint pos = w->pos();
    if (child) {
        w->setParent(parent->impl()->surface());
        parent->impl()->children.push_back(this);
    } else {
        Qt::WindowFlags flags = w->windowFlags();
        w->setParent(parent && parent->impl()->widget ? parent->impl()->widget->window() : nullptr, flags | Qt::Window);
    }
    w->move(pos);
    if (visible) w->show();
    impl_->parent = parent;
    return old;
}

// Climbs only through WS_CHILD windows. A dialog or popup is its own top level, even when it has
// an owner.
CWnd* CWnd::GetTopLevelParent() const {
    const CWnd* w = this;
    while (w->impl()->widget && (w->impl()->style & WS_CHILD) && w->impl()->parent) w = w->impl()->parent;
    return const_cast<CWnd*>(w);
}

CWnd* CWnd::GetOwner() const { return (impl_->style & WS_CHILD) ? nullptr : impl_->parent; }

// Looks at direct children only. When two share an id, the one made first is found; a child whose
// widget is gone is passed over.
CWnd* CWnd::GetDlgItem(int id) const {
    for (CWnd* c : impl_->children)
        if (c->impl()->id == id && c->impl()->widget) return c;
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return impl_->id; }

int CWnd::SetDlgCtrlID(int id) {
    int old = impl_->id;
    impl_->id = id;
    return old;
}

CWnd* CWnd::GetWindow(UINT relation) const {
    switch (relation) {
    case GW_CHILD: return impl_->children.empty() ? nullptr : impl_->children.front();
    case GW_OWNER: return GetOwner();
    default: break;
    }
    CWnd* p = impl_->parent;
    if (!p || !(impl_->style & WS_CHILD)) return nullptr;
    // Siblings are in the order they joined the parent. SetWindowPos and BringWindowToTop change
    // Qt's stacking but not this list, so next and previous do not follow what is seen on the
    // screen.
    auto& sib = p->impl()->children;
    auto it = std::find(sib.begin(), sib.end(), this);
    if (it == sib.end()) return nullptr;
    switch (relation) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return (it + 1) == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

CWnd* CWnd::ChildWindowFromPoint(POINT pt, UINT flags) const {
    QWidget* s = impl_->surface();
    // A point outside gives null, while a point inside that no eligible child covers gives this
    // window. Only direct children are tried, each against its place in this window's coordinates.
    if (!s || !QRect(QPoint(0, 0), s->size()).contains(pt.x, pt.y)) return nullptr;
    // The topmost child first: the last one made.
    for (auto it = impl_->children.rbegin(); it != impl_->children.rend(); ++it) {
        CWnd* c = *it;
        QWidget* w = c->impl()->widget;
        if (!w || !w->geometry().contains(pt.x, pt.y)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && w->isHidden()) continue;
        if ((flags & CWP_SKIPDISABLED) && !w->isEnabled()) continue;
        if ((flags & CWP_SKIPTRANSPARENT) &&
            ((c->impl()->exStyle & WS_EX_TRANSPARENT) || w->testAttribute(Qt::WA_TransparentForMouseEvents)))
            continue;
        return c;
    }
    return const_cast<CWnd*>(this);
}

CWnd* CWnd::WindowFromPoint(POINT screenPt) {
    QWidget* w = QApplication::widgetAt(screenPt.x, screenPt.y);
    for (; w; w = w->parentWidget())
        if (CWnd* wnd = fw::WndOf(w)) return wnd;
    return nullptr;
}

CWnd* CWnd::FindWindow(const char* className, const char* title) {
    // Widgets carry no class name, so a search by class finds nothing. A title has to match
    // exactly, and a null title accepts the first top-level window bound to a CWnd.
    if (className || !QCoreApplication::instance()) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        CWnd* wnd = fw::WndOf(w);
        if (wnd && (!title || wnd->GetWindowText() == title)) return wnd;
    }
    return nullptr;
}

std::vector<CWnd*> CWnd::GetChildren() const { return impl_->children; }

// ---- painting -------------------------------------------------------------------------------

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

// Adds the rectangle, or the whole surface for null, to the region waiting to be painted. Only
// plain windows, dialogs and frames keep such a region; an owner-drawn control goes through
// ControlMoved, and other controls are left to Qt.
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    QWidget* s = impl_->surface();
    if (!s) return;
    if (impl_->kind == fw::WndKind::OwnerDraw) {
        fw::ControlMoved(this);
        return;
    }
    if (impl_->kind != fw::WndKind::Window && impl_->kind != fw::WndKind::Dialog && impl_->kind != fw::WndKind::Frame) {
        s->update();  // native controls paint themselves
        return;
    }
    // Taken as at least one pixel each way, so a window of size zero still gets an update region
    // and a paint.
    QRect all(QPoint(0, 0), s->size().expandedTo(QSize(1, 1)));
    // A RECT leaves out its right and bottom edge and a QRect built from two points includes them:
    // 10 to 20 becomes the pixels 10 to 19.
    QRect r = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)).intersected(all) : all;
    if (r.isEmpty()) return;
    impl_->update += r;
    // Once asked for, the erase stays pending; a later call with erase FALSE does not take it
    // back.
    if (erase) impl_->erase = true;
    fw::SchedulePaint(this);
}

void CWnd::ValidateRect(const RECT* rect) {
    if (!rect) {
        impl_->update = QRegion();
        return;
    }
    impl_->update -= QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
}

void CWnd::UpdateWindow() { fw::RunPaint(this); }

BOOL CWnd::RedrawWindow(const RECT* rect, const void*, UINT flags) {
    if (!impl_->widget) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(rect);
    if (flags & RDW_ALLCHILDREN)
        for (CWnd* c : impl_->children) c->RedrawWindow(nullptr, nullptr, flags & ~RDW_UPDATENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow();
    return TRUE;
}

BOOL CWnd::GetUpdateRect(RECT* rect, BOOL) {
    QRect b = impl_->update.boundingRect();
    // The box around the whole region: two far corners invalidated give a rectangle covering
    // everything between them.
    if (rect) *rect = b.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return !b.isEmpty();
}

// Invalid areas keep gathering while redrawing is off, so turning it on again schedules one paint
// for all of them.
void CWnd::SetRedraw(BOOL redraw) {
    impl_->redrawOff = !redraw;
    if (redraw && !impl_->update.isEmpty()) fw::SchedulePaint(this);
}

namespace {
// Moves the pixels of `area` of an opaque picture by (dx, dy) within the area, in place: what a
// copy of the area drawn moved and clipped to it gives, without the copy of the whole area (a
// score window's picture is megabytes). Each row is read before a later one overwrites it.
void ShiftPicture(QImage& img, const QRect& area, int dx, int dy) {
    // The caller makes sure that the area lies inside the picture and a pixel takes whole bytes.
    // Moving rows 0 to 99 down by 10 gives `to` rows 10 to 99 and `from` rows 0 to 89; a shift by
    // the area's height or more leaves nothing to copy.
    const QRect to = area.translated(dx, dy) & area;
    if (to.isEmpty()) return;
    const QRect from = to.translated(-dx, -dy);
    const int bytesPerPixel = img.depth() / 8;
    const qsizetype stride = img.bytesPerLine();
    uchar* bits = img.bits();
    const std::size_t length = std::size_t(to.width()) * std::size_t(bytesPerPixel);
    const auto row = [&](int y) {
        std::memmove(bits + qsizetype(to.top() + y) * stride + qsizetype(to.left()) * bytesPerPixel,
                     bits + qsizetype(from.top() + y) * stride + qsizetype(from.left()) * bytesPerPixel, length);
    };
    // Moving down starts at the bottom: with dy 10, row 99 is filled from row 89 before row 89 is
    // itself overwritten from row 79. Moving up goes the other way. A purely sideways move
    // overlaps within one row, which memmove allows.
    if (dy > 0)
        for (int y = to.height() - 1; y >= 0; --y) row(y);
    else
        for (int y = 0; y < to.height(); ++y) row(y);
}
}  // namespace

// Shifts the pixels already drawn, moves the invalid region with them and marks just the strip
// laid bare for painting. A null `rect` scrolls the client area and takes the child windows along;
// with a rectangle the children stay where they are.
void CWnd::ScrollWindow(int dx, int dy, const RECT* rect, const RECT* clip) {
    QWidget* s = impl_->surface();
    if (!s || (dx == 0 && dy == 0)) return;
    RECT client;
    GetClientRect(&client);
    QRect area = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                      : QRect(0, 0, client.right, client.bottom);
    if (clip) area &= QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
    if (area.isEmpty()) return;
    if (auto img = impl_->backing) {
        if (img->depth() % 8 == 0 && img->rect().contains(area)) {
            ShiftPicture(*img, area, dx, dy);
        } else {
            QImage copy = img->copy(area);
            // A picture takes one painter at a time, so kept ones have to end before this one
            // begins.
            EndKeptPainters(img.get());
            QPainter p(img.get());
            p.setClipRect(area);
            p.drawImage(area.topLeft() + QPoint(dx, dy), copy);
            p.end();
        }
        s->update();
    }
    // Pending invalid parts move along; what the move uncovered becomes invalid.
    QRegion moved = impl_->update.intersected(area).translated(dx, dy).intersected(area);
    impl_->update = impl_->update.subtracted(area) + moved;
    // For an area 100 high moved up by 10, rows 90 to 99 have no moved pixels and are painted
    // anew.
    QRegion uncovered = QRegion(area).subtracted(QRegion(area.translated(dx, dy)));
    impl_->update += uncovered;
    impl_->erase = true;
    if (!rect) {
        for (CWnd* c : impl_->children) {
            QWidget* w = c->impl()->widget;
            if (w && !w->isWindow()) {
                w->move(w->pos() + QPoint(dx, dy));
                if (c->impl()->kind == fw::WndKind::OwnerDraw) fw::ControlMoved(c);
            }
        }
    }
    fw::SchedulePaint(this);
}

// ---- messages -------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = this;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // Makes this the current message, the one Default fetches when a handler passes it on.
    fw::PushCurrentMessage(m);
    // While the count is above zero, DestroyWindow hands the widget to deleteLater, so a handler
    // may destroy its own window without freeing a widget still in use further up the stack.
    ++impl_->busy;
    LRESULT r = WindowProc(message, wParam, lParam);
    // The window may be gone (and the object with it) when the handler returns.
    if (fw::PopCurrentMessage()) --impl_->busy;
    return r;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* c = GetDlgItem(id);
    // A missing control answers 0, which a caller cannot tell from a control that returned 0.
    return c ? c->SendMessage(message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Sends on the message as it came in: values a handler changed in its own arguments have no effect
// here. Outside any message it does nothing and returns 0.
LRESULT CWnd::Default() {
    const MSG* m = GetCurrentMessage();
    if (!m) return 0;
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word is the command or control id, the high word the notification code. Menu
    // commands come with code 0, which is why AddCommand's entries match them.
    UINT id = LOWORD(DWORD(wParam));
    int code = HIWORD(DWORD(wParam));
    // A notification from a control this window does not handle goes nowhere further.
    if (OnCmdMsg(id, code)) return TRUE;
    return FALSE;
}

// Unpacks each message's two parameters into a typed handler call. Pointers travel as plain
// integers in them, so they must stay valid until SendMessage returns. Messages without a case
// here go to DefWindowProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are signed 16-bit halves, so a captured mouse left of or above the window
    // gives negative values.
    auto pt = [lParam] { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; };
    UINT flags = UINT(wParam);
    switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
    // Without the casts to SHORT a window at x = -10, packed as 0xFFF6, would be reported at
    // 65526.
    case WM_MOVE: OnMove(SHORT(LOWORD(DWORD(lParam))), SHORT(HIWORD(DWORD(lParam)))); return 0;
    case WM_SHOWWINDOW: OnShowWindow(BOOL(wParam), UINT(lParam)); return 0;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, pt()); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, pt()); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt()); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, pt()); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, pt()); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, pt()); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, pt()); return 0;
    case WM_MBUTTONUP: OnMButtonUp(flags, pt()); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, pt()); return 0;
    case WM_MOUSEWHEEL:
        // The turn of the wheel is signed too: a high word of 0xFF88 means -120.
        return OnMouseWheel(LOWORD(DWORD(wParam)), SHORT(HIWORD(DWORD(wParam))), pt());
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
    case WM_KEYUP: OnKeyUp(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
    case WM_CHAR: OnChar(UINT(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
    case WM_SETFOCUS: OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)), reinterpret_cast<CScrollBar*>(lParam)); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)), reinterpret_cast<CScrollBar*>(lParam)); return 0;
    case WM_SETCURSOR:
        return OnSetCursor(reinterpret_cast<CWnd*>(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam)));
    case WM_DRAWITEM: OnDrawItem(int(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_CANCELMODE: OnCancelMode(); return 0;
    case WM_ENABLE: OnEnable(BOOL(wParam)); return 0;
    case WM_CONTEXTMENU: OnContextMenu(reinterpret_cast<CWnd*>(wParam), pt()); return 0;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam))); return 0;
    case WM_MENUSELECT: OnMenuSelect(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam))); return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    default: return DefWindowProc(message, wParam, lParam);
    }
}

// The base handlers ignore their arguments and pass on the message being handled. An override that
// does not call its base, or Default, thereby suppresses the default handling.
int CWnd::OnCreate(CREATESTRUCT*) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnLButtonDown(UINT, POINT) { Default(); }
void CWnd::OnLButtonUp(UINT, POINT) { Default(); }
void CWnd::OnLButtonDblClk(UINT, POINT) { Default(); }
void CWnd::OnRButtonDown(UINT, POINT) { Default(); }
void CWnd::OnRButtonUp(UINT, POINT) { Default(); }
void CWnd::OnRButtonDblClk(UINT, POINT) { Default(); }
void CWnd::OnMButtonDown(UINT, POINT) { Default(); }
void CWnd::OnMButtonUp(UINT, POINT) { Default(); }
void CWnd::OnMouseMove(UINT, POINT) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, POINT) { return BOOL(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnContextMenu(CWnd*, POINT) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT) { Default(); }

CMenu* CWnd::GetMenu() const { return nullptr; }

// ---- timers ---------------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms, void*) {
    QWidget* w = impl_->widget;
    if (!w) return 0;
    // A reference into the map: setting a timer under an id in use restarts the same QTimer with
    // the new interval rather than adding a second one.
    QTimer*& t = impl_->timers[id];
    if (!t) {
        t = new QTimer(w);
        QObject::connect(t, &QTimer::timeout, w, [this, id] {
            // Under a test script timers run only when the script fires them.
            if (fw::UiTestActive()) return;
            if (impl_->widget) SendMessage(WM_TIMER, id, 0);
        });
    }
    // At least 1 ms, because an interval of zero would make Qt fire the timer on every pass of its
    // event loop.
    t->setInterval(int(std::max<UINT>(ms, 1)));
    t->start();
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return FALSE;
    delete it->second;
    impl_->timers.erase(it);
    return TRUE;
}

// ---- dialog-item helpers --------------------------------------------------------------------

void CWnd::SetDlgItemText(int id, const char* text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, char* buffer, int size) const {
    CWnd* c = GetDlgItem(id);
    if (!c) {
        // Leaves an empty string, so the caller can read the buffer even when there is no such
        // control.
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return c->GetWindowText(buffer, size);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd* c = GetDlgItem(id);
    text = c ? c->GetWindowText() : std::string();
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    // The same bits read two ways: 4294967295 is written as -1 when signed.
    std::string s = isSigned ? std::to_string(int(value)) : std::to_string(value);
    SetDlgItemText(id, s.c_str());
}

// Accepts blanks around a run of digits, with a sign only when `isSigned`. " -12 " read as signed
// gives 4294967284, the bits of -12, while "12a", an empty text and an unsigned "-5" give 0. Since
// 0 is also a valid value, only `ok` tells failure from success.
UINT CWnd::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const {
    if (ok) *ok = FALSE;
    CWnd* c = GetDlgItem(id);
    if (!c) return 0;
    std::string s = c->GetWindowText();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (isSigned && i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Stopping here on each digit keeps the 64-bit sum from overflowing, however long the text
        // is.
        if (v > 0xFFFFFFFFLL) return 0;
    }
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i != s.size()) return 0;
    // The negative side reaches one further: -2147483648 is taken, 2147483648 is not.
    if (isSigned && (neg ? v > 0x80000000LL : v > 0x7FFFFFFFLL)) return 0;
    if (ok) *ok = TRUE;
    return UINT(neg ? -v : v);
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check, 0); }

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* c = GetDlgItem(id);
    return c ? UINT(c->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckRadioButton(int first, int last, int check) {
    for (CWnd* c : impl_->children) {
        int id = c->impl()->id;
        // Every button in the inclusive range is set one way or the other, so at most the one
        // named stays checked; a `check` outside the range clears them all.
        if (id >= first && id <= last) c->SendMessage(BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

int CWnd::GetCheckedRadioButton(int first, int last) const {
    for (CWnd* c : impl_->children) {
        int id = c->impl()->id;
        if (id >= first && id <= last && c->SendMessage(BM_GETCHECK) == BST_CHECKED) return id;
    }
    return 0;
}

// Lets this object take over a control that already exists in the parent, so it must not have a
// widget of its own yet.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || impl_->widget) return FALSE;
    CWnd* old = parent->GetDlgItem(int(id));
    if (!old) return FALSE;
    return fw::SubclassControl(old, this);
}

bool CWnd::SaveImage(const std::string& utf8Path) {
    QWidget* w = impl_->widget;
    if (!w) return false;
    fw::RunPaint(this, true);
    // Walks all descendants and runs their paints and item drawing now, so the picture shows the
    // current content without waiting for the event loop. The order among them does not matter, as
    // the grab comes after the last.
    std::vector<CWnd*> stack{this};
    while (!stack.empty()) {
        CWnd* c = stack.back();
        stack.pop_back();
        fw::RunPaint(c, true);
        fw::RunDrawItems(c, true);
        for (CWnd* k : c->impl()->children) stack.push_back(k);
    }
    if (!w->testAttribute(Qt::WA_WState_Polished)) w->ensurePolished();
    QPixmap pm = w->grab();
    return !pm.isNull() && pm.save(QString::fromStdString(utf8Path), "PNG");
}

// ---- capture --------------------------------------------------------------------------------

namespace {
// The widget pointer clears itself when Qt deletes the widget, the CWnd pointer does not;
// ForgetCapture has to drop it before the window goes.
QPointer<QWidget> g_captureWidget;
CWnd* g_capture = nullptr;
}  // namespace

namespace fw {
CWnd* CaptureWnd() { return g_capture; }
// Lets go without sending WM_CAPTURECHANGED, unlike ReleaseCapture, because the window is on its
// way out.
void ForgetCapture(CWnd* wnd) {
    if (g_capture == wnd) {
        g_capture = nullptr;
        if (g_captureWidget && !fw::Headless()) g_captureWidget->releaseMouse();
        g_captureWidget = nullptr;
    }
}
// A holder that is the modal window, or lies under it by parent or owner, keeps the capture;
// otherwise it is released. With a null `modal` it is released whoever holds it.
void ReleaseCaptureForModal(CWnd* modal) {
    CWnd* holder = g_capture;
    if (!holder) return;
    for (CWnd* w = holder; modal && w; w = w->GetParent())
        if (w == modal) return;
    ::ReleaseCapture();
}
}  // namespace fw

CWnd* CWnd::SetCapture() {
    CWnd* old = g_capture;
    if (old == this) return old;
    if (g_captureWidget && !fw::Headless()) g_captureWidget->releaseMouse();
    // The new holder is in place before the old one is told, so its handler already sees this
    // window from GetCapture.
    g_capture = this;
    g_captureWidget = impl_->surface();
    // Headless platforms have no pointer to grab; the router sends captured input along itself.
    if (g_captureWidget && g_captureWidget->isVisible() && !fw::Headless()) g_captureWidget->grabMouse();
    if (old && old->impl()->widget) old->SendMessage(WM_CAPTURECHANGED, 0, LPARAM(this));
    return old;
}

CWnd* CWnd::GetCapture() { return g_capture; }

BOOL ReleaseCapture() {
    CWnd* old = g_capture;
    if (!old) return TRUE;
    if (g_captureWidget && !fw::Headless()) g_captureWidget->releaseMouse();
    // Cleared before the message goes out: a handler that calls ReleaseCapture again finds no
    // holder, and the call ends there.
    g_capture = nullptr;
    g_captureWidget = nullptr;
    if (old->impl()->widget) old->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// ---- free functions -------------------------------------------------------------------------

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    auto& m = registeredMessages();
    auto it = m.find(name);
    if (it != m.end()) return it->second;
    // Names are never removed, so the map's size is an unused number each time: the first name
    // gets 0xC000, the second 0xC001, and asking for a known name returns its old id.
    UINT id = 0xC000 + UINT(m.size());
    m.emplace(name, id);
    return id;
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

// ---- frames ---------------------------------------------------------------------------------

CFrameWnd::CFrameWnd() { impl_->kind = fw::WndKind::Frame; }
// Destroys the window while the object is still a CFrameWnd, so the closing messages reach its
// handlers; the call in CWnd's destructor then finds no widget and returns.
CFrameWnd::~CFrameWnd() {
    DestroyWindow();
    fw::DropFrameMenu(this);
}

bool CFrameWnd::Create(const char* title) {
    // The style has no WS_VISIBLE, so the frame stays hidden until ShowWindow.
    RECT r{0, 0, 1024, 720};
    return Create(nullptr, title, WS_OVERLAPPEDWINDOW, r, nullptr, 0) != FALSE;
}

BOOL CFrameWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, void* createParams) {
    if (impl_->widget) return FALSE;
    impl_->kind = fw::WndKind::Frame;
    // A new main frame counts its tool bars' ids from the first again.
    if (!parent) fw::ResetControlBarIds();
    // WS_CHILD is taken off, so a parent given here becomes the frame's owner.
    return CWnd::CreateEx(0, className, windowName, style & ~WS_CHILD, rect, parent, id, createParams);
}

BOOL CFrameWnd::LoadMenuBar(UINT menuId) { return fw::AttachMenuBar(this, menuId); }

CMenu* CFrameWnd::GetMenu() const { return fw::FrameMenu(this); }

// The first to take a command ends the search: the active child frame, then this frame, then the
// application. The application is asked only through its main window, so a second frame does not
// pass commands on to it.
BOOL CFrameWnd::OnCmdMsg(UINT id, int code) {
    // The active child frame of the frame's area (and its view) comes first.
    if (CMDIChildWnd* child = fw::ActiveChildOfFrame(this); child && child->OnCmdMsg(id, code)) return TRUE;
    if (CWnd::OnCmdMsg(id, code)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd == this && app->OnCmdMsg(id, code);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
    if (sysMenu) return;
    // Comes before the update, so that entries it puts into the popup have their state set as
    // well.
    UpdateWindowList(popup);
    fw::UpdateMenuPopup(this, popup);
}

void CFrameWnd::OnMenuSelect(UINT id, UINT flags) {
    // Tells that the menu closed. It must be tested before the flags below, since 0xFFFF contains
    // the popup and separator bits too and would be turned away there.
    if (flags == 0xFFFF && id == 0) {
        SetMessageText(kIdleMessageId);
        return;
    }
    if (flags & (MF_POPUP | MF_SEPARATOR)) return;
    SetMessageText(id);
}

void CFrameWnd::SetMessageText(const char* text) {
    // A frame without a status bar ignores the text.
    if (CWnd* bar = GetDlgItem(kStatusBarId)) bar->SendMessage(WM_SETTEXT, 0, LPARAM(text ? text : ""));
}

void CFrameWnd::SetMessageText(UINT id) {
    std::string text;
    if (id == 0 || !fw::LoadStringResource(id, text)) return;
    // Only the part before the line feed is for the status bar: "Open a file\nOpen" shows "Open a
    // file".
    if (const std::size_t lf = text.find('\n'); lf != std::string::npos) text.resize(lf);
    SetMessageText(text.c_str());
}

// Looks the key up in the accelerator table and sends its command. WM_SYSKEYDOWN is let in because
// keys pressed with Alt arrive that way.
BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || accelerators_.empty()) return FALSE;
    UINT mods = 0;
    if (fw::GetKeyState(VK_SHIFT) < 0) mods |= 1;
    if (fw::GetKeyState(VK_CONTROL) < 0) mods |= 2;
    if (fw::GetKeyState(VK_MENU) < 0) mods |= 4;
    // Modifiers sit above the key code and must match exactly: Ctrl+S is (2 << 16) | 0x53 =
    // 0x20053, and with Shift as well 0x30053, a different entry.
    const UINT key = (mods << 16) | UINT(msg->wParam & 0xFFFF);
    for (const auto& [keys, id] : accelerators_) {
        if (keys != key) continue;
        CCmdUI ui(id);
        fw::UpdateCommandState(this, &ui);
        // A disabled command is not sent, but its key is still used up and does not go on as
        // ordinary input.
        if (ui.enabled) SendMessage(WM_COMMAND, id, 0);
        return TRUE;
    }
    return FALSE;
}

void CFrameWnd::RecalcLayout() { fw::FrameLayout(this); }

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    // The base handles the message first; the bars and the client area are then fitted to the new
    // size.
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

// ---- window device contexts -----------------------------------------------------------------

CClientDC::CClientDC(CWnd* wnd) {
    // Without a window to attach to, the DC becomes an information context, so there is still
    // something to measure with.
    if (!wnd || !AttachWindow(wnd)) CreateIC();
}

CClientDC::~CClientDC() = default;

CPaintDC::CPaintDC(CWnd* wnd) {
    m_ps.hdc = this;
    if (!wnd || !AttachWindow(wnd)) {
        CreateIC();
        return;
    }
    CWnd::Impl& d = *wnd->impl();
    // While a paint is running the area it set for this window counts; otherwise it is the box
    // around the pending region.
    QRect r = d.paintRect.isEmpty() ? d.update.boundingRect() : d.paintRect;
    if (!r.isEmpty()) m_ps.rcPaint = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    m_ps.fErase = d.erase;
    // Making the paint DC is what validates the window. What is invalidated from here on, even by
    // the drawing itself, belongs to the next paint.
    d.update = QRegion();
    // Held until the destructor lets go, so a paint DC should live just as long as the drawing.
    HoldShowing(*this, true);
}

CPaintDC::~CPaintDC() { HoldShowing(*this, false); }

// ---- backing picture ------------------------------------------------------------------------

namespace {

// Paints the window's backing picture whenever the widget paints.
class BackingPainter : public QObject {
public:
    // Holds the picture weakly: the window may drop it while the widget, and this filter with it,
    // waits to be deleted.
    BackingPainter(QObject* parent, std::weak_ptr<QImage> image) : QObject(parent), image_(std::move(image)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Paint) {
            auto img = image_.lock();
            auto* w = qobject_cast<QWidget*>(obj);
            if (img && w) {
                QPainter p(w);
                p.drawImage(0, 0, *img);
                // Stops the widget's own paint, which would draw over the picture. Without a
                // picture the event goes through to it.
                return true;
            }
        }
        return false;
    }

private:
    std::weak_ptr<QImage> image_;
};

// Pixels of the large window pictures. A score window's pictures are a few megabytes each, and
// taken from malloc every 4 KB page of them was a fault of its own the first time it was
// painted (about 500 a picture, a third of opening a score's window). They are cut instead from
// mappings aligned to 2 MB that ask for large pages (a fault per 2 MB where the system follows
// the advice), and a mapping whose picture went is kept for the next picture, up to 32 MB, as
// malloc keeps what is freed: a window opened after another paints into memory already touched.
constexpr std::size_t kSmallestMappedPicture = 1u << 20;  // smaller pictures come from malloc
constexpr std::size_t kKeptPictureBytes = 32u << 20;

// The mutex guards both the kept mappings and the counter, since a picture's cleanup runs on
// whichever thread drops its last copy.
struct PictureMemory {
    std::mutex mutex;
    fw::KeptMappings kept{kKeptPictureBytes};
    std::size_t mapped = 0;  // mappings made, for the tests
};

PictureMemory& pictureMemory() {
    static PictureMemory* m = new PictureMemory;  // never destroyed: pictures may go during static teardown
    return *m;
}

// The mapping of at least `bytes`: the smallest kept one it fits, or a new one; null when
// memory runs out.
fw::KeptMappings::Mapping* takePictureMapping(std::size_t bytes) {
    const std::size_t size = fw::RoundToLargePages(bytes);
    // Running out of memory here yields null instead of an exception, and newWindowPicture then
    // makes an ordinary picture.
    auto* mapping = new (std::nothrow) fw::KeptMappings::Mapping;
    if (!mapping) return nullptr;
    PictureMemory& m = pictureMemory();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        *mapping = m.kept.Take(size);
    }
    if (!mapping->begin) {
        mapping->begin = fw::MapOnLargePages(size);
        if (!mapping->begin) {
            delete mapping;
            return nullptr;
        }
        mapping->bytes = size;
        // The lock is not held during the mapping itself, only for the count.
        std::lock_guard<std::mutex> lock(m.mutex);
        ++m.mapped;
    }
    return mapping;
}

// A picture's cleanup: its mapping is kept for the next picture, or unmapped past the limit.
void givePictureMapping(void* info) {
    auto* mapping = static_cast<fw::KeptMappings::Mapping*>(info);
    PictureMemory& m = pictureMemory();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.kept.Give(*mapping);
    }
    delete mapping;
}

// A window picture of `size` filled with `fill`: large ones over picture mappings.
QImage newWindowPicture(QSize size, const QColor& fill) {
    // Four bytes a pixel: a window of 1024 by 720 needs 2949120 bytes and gets a mapping, one of
    // 400 by 300 needs 480000 and stays with malloc.
    const qsizetype line = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(line) * std::size_t(size.height());
    if (bytes >= kSmallestMappedPicture && bytes < (std::size_t(1) << 31)) {
        if (fw::KeptMappings::Mapping* mapping = takePictureMapping(bytes)) {
            // The image now owns the mapping: Qt calls givePictureMapping with it when the last
            // copy of the picture goes.
            QImage image(mapping->begin, size.width(), size.height(), line, QImage::Format_RGB32, givePictureMapping,
                         mapping);
            // Needed on a reused mapping, which may still hold the pixels of an earlier window.
            image.fill(fill);
            return image;
        }
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

}  // namespace

namespace fw::drawtest {
std::size_t PictureMappingsMade() {
    PictureMemory& m = pictureMemory();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.mapped;
}
}  // namespace fw::drawtest

namespace fw {

// Makes the picture on first use and afterwards only lets it grow, so it may be larger than the
// window; callers must take the window's size from the surface, not from the picture. Null when
// there is no widget.
std::shared_ptr<QImage> WindowBacking(CWnd::Impl& impl) {
    QWidget* w = impl.surface();
    if (!w) return nullptr;
    QSize want = w->size().expandedTo(QSize(1, 1));
    QColor fill = (impl.kind == WndKind::Dialog || impl.kind == WndKind::Frame)
                      ? w->palette().color(QPalette::Window)
                      : QColor(Qt::white);
    if (!impl.backing) {
        impl.backing = std::make_shared<QImage>(newWindowPicture(want, fill));
    } else if (impl.backing->width() < want.width() || impl.backing->height() < want.height()) {
        // A port's kept painter on the picture ends before the picture's memory is replaced.
        EndKeptPainters(impl.backing.get());
        // Each side takes the larger value: a picture of 800 by 600 and a window of 1000 by 500
        // give 1000 by 600. What was drawn is copied over, and the result is moved into the
        // existing QImage object, so the event filter's weak pointer still leads to it.
        QImage grown = newWindowPicture(want.expandedTo(impl.backing->size()), fill);
        QPainter p(&grown);
        p.drawImage(0, 0, *impl.backing);
        p.end();
        *impl.backing = std::move(grown);
    }
    if (!impl.backingPainter) {
        impl.backingPainter = new BackingPainter(w, impl.backing);
        w->installEventFilter(impl.backingPainter);
    }
    return impl.backing;
}

CWnd* WndOf(const QObject* widget) {
    if (!widget) return nullptr;
    // Only widgets given to BindWidget have the property. For an inner widget of a control this is
    // null, which is why callers climb through the parents.
    QVariant v = widget->property("zelwnd");
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

void BindWidget(QWidget* widget, CWnd* wnd) {
    if (widget) widget->setProperty("zelwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(wnd)));
}

void UnbindWidget(QWidget* widget) {
    // An invalid value removes the property, so events reaching a widget that waits for
    // deleteLater no longer lead to a CWnd that may be gone.
    if (widget) widget->setProperty("zelwnd", QVariant());
}

COLORREF ColorOf(int sysColor) { return GetSysColor(sysColor); }

// ---- pointer and metrics --------------------------------------------------------------------

void GetCursorPos(POINT* pt) {
    if (!pt) return;
    // Under a test script the scripted pointer answers in place of the real one.
    if (UiTestCursor(pt)) return;
    if (!QCoreApplication::instance()) {
        *pt = POINT{};
        return;
    }
    QPoint p = QCursor::pos();
    pt->x = p.x();
    pt->y = p.y();
}

void SetCursorPos(int x, int y) {
    if (UiTestActive()) {
        UiTestWarpCursor(x, y);
        return;
    }
    if (!QGuiApplication::instance()) return;
    // Wayland does not let a program move the pointer: nothing happens there.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    QCursor::setPos(x, y);
}

// Gives fixed sizes for scroll bars, edges and frames whatever the desktop's style, and asks
// GetSystemMetrics for the rest. GetClientRect relies on the 16 matching the bars as laid out.
int GetWindowMetric(int index) {
    switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return GetSystemMetrics(index);
    }
}

int GetWheelScrollLines() {
    // The setting belongs to QApplication, so without one, or with a value of zero or less, 3
    // lines are used.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        int n = QApplication::wheelScrollLines();
        if (n > 0) return n;
    }
    return 3;
}

}  // namespace fw
