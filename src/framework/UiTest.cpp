// Scripted input for tests, delivered through the platform's own input path.
#include "framework/UiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <deque>
#include <functional>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Dialog.h"
#include "framework/Input.h"
#include "framework/WindowImpl.h"

// The input hooks the platform library exports for test drivers: they deliver one mouse or key
// event to a window as if the window system had sent it.
void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                         Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
                       bool autorep, ushort count);

namespace fw {
namespace {

// A Tick delivers nothing: it is a mark that UiTestFeedStep can report to a waiting caller. A Call
// runs a function at its place in the script.
enum class StepKind { Press, Release, Move, Wheel, KeyDown, KeyUp, Drop, Tick, Call };

// One flat record serves all kinds, and the kind decides which fields are read. The window is not
// owned; UiTestForget nulls it, and the step then does nothing when its turn comes.
struct Step {
    StepKind kind = StepKind::Tick;
    CWnd* wnd = nullptr;
    int x = 0, y = 0;
    uitest::Button button = uitest::kLeft;
    UINT mods = 0;
    int clickCount = 1;
    int delta = 0;
    int vk = 0;
    bool keypad = false;
    int key = 0;       // a typed character's own key (Type)
    QString text;      // its text
    bool typed = false;
    std::vector<std::string> files;  // a drop's paths (code page)
    std::function<void()> call;
    bool withRelease = false;  // a press whose release is delivered in the same step
    bool toWindow = false;     // a key to the window of wnd, as the platform hands it
};

// All that a session holds. Session replaces it whole at its start and its end, so a field added
// here is reset without further code.
struct State {
    bool active = false;
    std::deque<Step> script;
    // While a modal handler runs, its steps go in front of the rest.
    bool front = false;
    // The index where the next front step goes: it grows with each insertion and shrinks as steps
    // are taken, so a handler's steps keep their own order.
    std::size_t frontPos = 0;
    // The buttons held down according to the events delivered so far, not according to what is
    // still queued.
    Qt::MouseButtons buttons;
    CWnd* lastMouseWnd = nullptr;
    bool cursorSet = false;
    POINT cursor{};
    std::vector<POINT> warps;  // the program's own pointer moves
    int timestamp = 1000;
    std::deque<std::function<void(CDialog&)>> modalHandlers;
    int forcedEnds = 0;
    std::vector<UINT> modalsRun;
    std::deque<UINT> menuAnswers;
    std::vector<uitest::ShownMenu> menus;
};

State& st() {
    static State s;
    return s;
}

// With A, B queued and front on at position 0, adding X and then Y gives X, Y, A, B and leaves
// frontPos at 2. The min keeps the insertion point inside the script.
void add(Step s) {
    State& t = st();
    if (t.front) {
        t.script.insert(t.script.begin() + long(std::min(t.frontPos, t.script.size())), std::move(s));
        ++t.frontPos;
    } else {
        t.script.push_back(std::move(s));
    }
}

Qt::MouseButton qtButton(uitest::Button b) {
    switch (b) {
    case uitest::kRight: return Qt::RightButton;
    case uitest::kMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

Qt::KeyboardModifiers qtMods(UINT mods) {
    Qt::KeyboardModifiers m;
    if (mods & uitest::kShift) m |= Qt::ShiftModifier;
    if (mods & uitest::kCtrl) m |= Qt::ControlModifier;
    if (mods & uitest::kAlt) m |= Qt::AltModifier;
    return m;
}

// Sends one mouse step, given in the coordinates of the window's surface. The recorded pointer,
// window and buttons are updated before the event goes out, so a handler that asks during the
// event sees the new state.
void deliverMouse(const Step& s) {
    State& t = st();
    CWnd* wnd = s.wnd;
    if (!wnd || !wnd->impl()->surface()) return;
    QWidget* surface = wnd->impl()->surface();
    QPoint global = surface->mapToGlobal(QPoint(s.x, s.y));
    t.cursorSet = true;
    t.cursor = POINT{global.x(), global.y()};
    t.lastMouseWnd = wnd;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    if (s.kind == StepKind::Press) {
        type = QEvent::MouseButtonPress;
        button = qtButton(s.button);
        // A fresh click lies far from the last one in time; a second click of a double click
        // follows at once.
        t.timestamp += s.clickCount >= 2 ? 1 : 100000;
        // The button joins the set before the press is sent, and leaves it before a release is
        // sent, so a lone left press carries Left and its release carries no button.
        t.buttons |= button;
    } else if (s.kind == StepKind::Release) {
        type = QEvent::MouseButtonRelease;
        button = qtButton(s.button);
        t.timestamp += 1;
        t.buttons &= ~Qt::MouseButtons(button);
    } else {
        t.timestamp += 1;
    }
    QWidget* top = surface->window();
    QWindow* win = top ? top->windowHandle() : nullptr;
    // The platform drops a move to the point where the pointer already is. Across sessions that
    // point may lie over a window that never saw the pointer (a new window of the next test):
    // the move is its first and reaches it.
    static QPoint lastGlobal(-1000000, -1000000);
    // These two statics outlive a session, unlike State. The QPointer turns null when its window
    // is destroyed, so a new window at the same address is not taken for the old one.
    static QPointer<QWindow> lastWindow;
    // True only for a move to the same screen point in a different window. Such a move is sent
    // straight to the surface below; a repeated move in the same window still takes the platform
    // path.
    const bool dropped = type == QEvent::MouseMove && global == lastGlobal && win != lastWindow.data();
    lastGlobal = global;
    lastWindow = win;
    // The platform path needs a visible native window. Otherwise the event goes directly to the
    // surface, in the step's own coordinates and without the platform choosing the receiver.
    if (win && top->isVisible() && !dropped) {
        QPointF local = win->mapFromGlobal(QPointF(global));
        qt_handleMouseEvent(win, local, QPointF(global), t.buttons, button, type, qtMods(s.mods), t.timestamp);
    } else {
        QMouseEvent ev(type, QPointF(s.x, s.y), QPointF(global), button, t.buttons, qtMods(s.mods));
        ev.setTimestamp(quint64(t.timestamp));
        QCoreApplication::sendEvent(surface, &ev);
    }
}

// Sends the wheel directly to the innermost child under the point, or to the surface when no child
// is there, with the position converted to that widget's coordinates.
void deliverWheel(const Step& s) {
    State& t = st();
    CWnd* wnd = s.wnd;
    if (!wnd || !wnd->impl()->surface()) return;
    QWidget* surface = wnd->impl()->surface();
    QPoint local(s.x, s.y);
    QPoint global = surface->mapToGlobal(local);
    t.cursorSet = true;
    t.cursor = POINT{global.x(), global.y()};
    QWidget* target = surface->childAt(local);
    if (!target) target = surface;
    t.timestamp += 1;
    // The delta is a vertical angle in Qt's unit of an eighth of a degree: 120 is 15 degrees, one
    // notch of a common wheel. The pixel delta stays empty.
    QWheelEvent ev(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, s.delta), t.buttons,
                   qtMods(s.mods), Qt::NoScrollPhase, false);
    ev.setTimestamp(quint64(t.timestamp));
    QCoreApplication::sendEvent(target, &ev);
}

// The platform key and text of a virtual key.
void keyOf(int vk, bool keypad, UINT mods, int* key, QString* text) {
    // Shift changes only the text of letters here; digits and punctuation keep their plain
    // character whatever the modifiers are.
    bool shift = mods & uitest::kShift;
    *text = QString();
    if (vk >= 'A' && vk <= 'Z') {
        *key = vk;
        // Ctrl with a letter gives its control character: for C, 67 - 65 + 1 = 3. Ctrl is tested
        // first, so it wins over Shift.
        if (mods & uitest::kCtrl) *text = QString(QChar(vk - 'A' + 1));
        else *text = QString(QChar(shift ? vk : vk + 32));
        return;
    }
    if (vk >= '0' && vk <= '9') {
        *key = vk;
        *text = QString(QChar(vk));
        return;
    }
    // Numeric pad digits give the same key and text as the upper row. Only the keypad flag of the
    // step makes deliverKey mark them as coming from the pad.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        *key = Qt::Key_0 + (vk - VK_NUMPAD0);
        *text = QString(QChar('0' + (vk - VK_NUMPAD0)));
        return;
    }
    // Covers F1 to F12: VK_F1 + 11 gives Key_F12. These keys have no text.
    if (vk >= VK_F1 && vk <= VK_F1 + 11) {
        *key = Qt::Key_F1 + (vk - VK_F1);
        return;
    }
    switch (vk) {
    // The two Enter keys differ in the key code but share the text.
    case VK_RETURN:
        *key = keypad ? Qt::Key_Enter : Qt::Key_Return;
        *text = QStringLiteral("\r");
        return;
    case VK_BACK: *key = Qt::Key_Backspace; *text = QStringLiteral("\b"); return;
    case VK_TAB: *key = Qt::Key_Tab; *text = QStringLiteral("\t"); return;
    case VK_ESCAPE: *key = Qt::Key_Escape; *text = QString(QChar(27)); return;
    case VK_SPACE: *key = Qt::Key_Space; *text = QStringLiteral(" "); return;
    case VK_LEFT: *key = Qt::Key_Left; return;
    case VK_RIGHT: *key = Qt::Key_Right; return;
    case VK_UP: *key = Qt::Key_Up; return;
    case VK_DOWN: *key = Qt::Key_Down; return;
    case VK_HOME: *key = Qt::Key_Home; return;
    case VK_END: *key = Qt::Key_End; return;
    case VK_PRIOR: *key = Qt::Key_PageUp; return;
    case VK_NEXT: *key = Qt::Key_PageDown; return;
    case VK_INSERT: *key = Qt::Key_Insert; return;
    case VK_DELETE: *key = Qt::Key_Delete; return;
    case VK_SHIFT: *key = Qt::Key_Shift; return;
    case VK_CONTROL: *key = Qt::Key_Control; return;
    case VK_MENU: *key = Qt::Key_Alt; return;
    case VK_MULTIPLY: *key = Qt::Key_Asterisk; *text = QStringLiteral("*"); return;
    case VK_ADD: *key = Qt::Key_Plus; *text = QStringLiteral("+"); return;
    case VK_SUBTRACT: *key = Qt::Key_Minus; *text = QStringLiteral("-"); return;
    case VK_DECIMAL: *key = Qt::Key_Period; *text = QStringLiteral("."); return;
    case VK_DIVIDE: *key = Qt::Key_Slash; *text = QStringLiteral("/"); return;
    case 0xBA: *key = Qt::Key_Semicolon; *text = QStringLiteral(";"); return;
    case 0xDB: *key = Qt::Key_BracketLeft; *text = QStringLiteral("["); return;
    case 0xDD: *key = Qt::Key_BracketRight; *text = QStringLiteral("]"); return;
    case 0xBB: *key = Qt::Key_Equal; *text = QStringLiteral("="); return;
    case 0xBC: *key = Qt::Key_Comma; *text = QStringLiteral(","); return;
    case 0xBD: *key = Qt::Key_Minus; *text = QStringLiteral("-"); return;
    case 0xBE: *key = Qt::Key_Period; *text = QStringLiteral("."); return;
    case 0xBF: *key = Qt::Key_Slash; *text = QStringLiteral("/"); return;
    // An unlisted code is still delivered, as key 0 with empty text.
    default: *key = 0; return;
    }
}

// Brings the target's window to the front and gives the target the focus before sending, because a
// key sent through the platform goes to the focus and not to a named widget.
void deliverKey(const Step& s) {
    State& t = st();
    CWnd* wnd = s.wnd;
    if (!wnd || !wnd->impl()->widget) return;
    QWidget* w = wnd->impl()->surface();
    // A frame takes its keys at its client widget, not at the surface used for the mouse.
    if (wnd->impl()->kind == WndKind::Frame) w = wnd->impl()->client;
    // Qt passes the focus on to a proxy, so the proxy must be the target; otherwise the comparison
    // with focusWidget below would not match.
    if (QWidget* proxy = w->focusProxy()) w = proxy;
    QWidget* top = w->window();
    if (top->isVisible() && QApplication::activeWindow() != top) {
        top->activateWindow();
        QApplication::setActiveWindow(top);
    }
    if (s.toWindow) {
        // A click on a window whose widgets take no focus leaves the keyboard with the window.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == top) focus->clearFocus();
        w = top;
    } else if (QApplication::focusWidget() != w) {
        w->setFocus(Qt::OtherFocusReason);
    }
    int key = 0;
    QString text;
    // Typed steps bring their own key and text, since a character need not have a virtual key.
    if (s.typed) {
        key = s.key;
        text = s.text;
    } else {
        keyOf(s.vk, s.keypad, s.mods, &key, &text);
    }
    Qt::KeyboardModifiers mods = qtMods(s.mods);
    if (s.keypad) mods |= Qt::KeypadModifier;
    QEvent::Type type = s.kind == StepKind::KeyDown ? QEvent::KeyPress : QEvent::KeyRelease;
    t.timestamp += 1;
    QWindow* win = top->windowHandle();
    // The platform path is used only if the focus really is where the step wants it. Otherwise the
    // event goes directly to the widget, so that another one does not get the key.
    if (win && top->isVisible() && (QApplication::focusWidget() == w || s.toWindow)) {
        qt_handleKeyEvent(win, type, key, mods, text, false, 1);
    } else {
        QKeyEvent ev(type, key, mods, text);
        QCoreApplication::sendEvent(w, &ev);
    }
}

// Plays a whole file drop as enter, move and drop on one widget. A target that refuses the enter
// or the move never gets the drop.
void deliverDrop(const Step& s) {
    CWnd* wnd = s.wnd;
    if (!wnd || !wnd->impl()->surface()) return;
    QWidget* surface = wnd->impl()->surface();
    const QPoint local(s.x, s.y);
    QWidget* target = surface->childAt(local);
    if (!target) target = surface;
    // As the platform does: the widget under the pointer, else the first parent that takes drops.
    while (target && !target->acceptDrops() && !target->isWindow()) target = target->parentWidget();
    // The walk up also stops at a top-level window that takes no drops, so acceptance is checked
    // once more.
    if (!target || !target->acceptDrops()) return;
    QMimeData mime;
    QList<QUrl> urls;
    // The paths are in the program's code page and are converted to UTF-8 before Qt makes URLs of
    // them.
    for (const std::string& path : s.files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(ToUtf8(path))));
    mime.setUrls(urls);
    const QPoint at = target->mapFrom(surface, local);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return;
    QDragMoveEvent move(at, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return;
    QDropEvent drop(QPointF(at), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

void deliver(const Step& s) {
    switch (s.kind) {
    case StepKind::Press:
        deliverMouse(s);
        // The release is a copy of the press with another kind, sent from here and never queued.
        // UiTestTrackMenu, which searches the script, therefore cannot find it.
        if (s.withRelease) {
            Step release = s;
            release.kind = StepKind::Release;
            deliverMouse(release);
        }
        break;
    case StepKind::Release:
    case StepKind::Move: deliverMouse(s); break;
    case StepKind::Wheel: deliverWheel(s); break;
    case StepKind::Drop: deliverDrop(s); break;
    case StepKind::KeyDown:
    case StepKind::KeyUp: deliverKey(s); break;
    case StepKind::Call:
        if (s.call) s.call();
        break;
    case StepKind::Tick: break;
    }
}

}  // namespace

// ---- the framework's side -------------------------------------------------------------------

bool UiTestActive() { return st().active; }

// Takes one step off the script and delivers it. False means that no session is active or the
// script is empty; a Tick, or a step whose window has gone, still counts as taken.
bool UiTestFeedStep(bool tickEndsWait, bool* ticked) {
    State& t = st();
    if (ticked) *ticked = false;
    if (!t.active || t.script.empty()) return false;
    // The step leaves the script before delivery, since its handlers may add steps or feed further
    // ones from a nested loop.
    Step s = std::move(t.script.front());
    t.script.pop_front();
    // One front step fewer lies ahead: with frontPos 2, taking a step leaves 1, and the handler's
    // next addition lands behind its remaining step.
    if (t.front && t.frontPos > 0) --t.frontPos;
    if (s.kind == StepKind::Tick) {
        // The Tick is used up in either case, but it is reported only to a caller that lets ticks
        // end its wait.
        if (ticked) *ticked = tickEndsWait;
        return true;
    }
    deliver(s);
    return true;
}

// Without a session it returns false and leaves the point unwritten.
bool UiTestCursor(POINT* pt) {
    State& t = st();
    if (!t.active) return false;
    *pt = t.cursor;
    return true;
}

void UiTestSetCursor(int x, int y) {
    st().cursorSet = true;
    st().cursor = POINT{x, y};
}

// Unlike UiTestSetCursor, this does nothing outside a session.
void UiTestSetCursorFromEvent(int x, int y) {
    if (st().active) UiTestSetCursor(x, y);
}

// Moves the scripted pointer and also records the move, so a test can tell the program's own moves
// from those of its steps.
void UiTestWarpCursor(int x, int y) {
    UiTestSetCursor(x, y);
    st().warps.push_back(POINT{x, y});
}

// Lets go of every held button at the last pointer position, over the window that got the last
// mouse step. The releases are delivered at once and do not pass through the script.
void UiTestReleaseButtons() {
    State& t = st();
    if (!t.buttons || !t.lastMouseWnd) return;
    POINT p = t.cursor;
    CWnd* wnd = t.lastMouseWnd;
    if (!wnd->impl()->surface()) {
        // With no surface left to receive a release, the record is simply cleared.
        t.buttons = Qt::NoButton;
        return;
    }
    // The pointer is kept in screen coordinates, while a step needs those of its window.
    wnd->ScreenToClient(&p);
    for (uitest::Button b : {uitest::kLeft, uitest::kRight, uitest::kMiddle}) {
        if (!(t.buttons & qtButton(b))) continue;
        Step s;
        s.kind = StepKind::Release;
        s.wnd = wnd;
        s.x = p.x;
        s.y = p.y;
        s.button = b;
        deliver(s);
    }
}

// Runs the oldest waiting handler for a dialog; false when none waits. Steps the handler queues go
// ahead of the rest of the script, so they reach the dialog before steps meant for after it.
bool UiTestRunModalHandler(CDialog& dlg) {
    State& t = st();
    if (t.modalHandlers.empty()) return false;
    // The handler is taken off the queue before it runs, so a dialog opened from inside it gets
    // the next handler and not the same one again.
    auto handler = std::move(t.modalHandlers.front());
    t.modalHandlers.pop_front();
    bool oldFront = t.front;
    std::size_t oldPos = t.frontPos;
    t.front = true;
    t.frontPos = 0;
    handler(dlg);
    // Restoring the saved values instead of clearing them lets handlers nest: the outer one is
    // still in front mode when the inner one returns.
    t.front = oldFront;
    t.frontPos = oldPos;
    return true;
}

void UiTestNoteModal(UINT templateId) {
    if (st().active) st().modalsRun.push_back(templateId);
}

void UiTestForcedEnd() { ++st().forcedEnds; }

// Stands in for showing a menu during a session: it settles the answer, records the menu and
// returns true. Without a session it returns false and changes nothing.
bool UiTestTrackMenu(uitest::ShownMenu* shown) {
    State& t = st();
    if (!t.active) return false;
    shown->answer = 0;
    // A menu that a press opened takes that button's release: the hand comes up over the menu
    // before its entry's command runs (and before any dialog that command opens is answered).
    for (auto s = t.script.begin(); s != t.script.end(); ++s) {
        // Takes the first queued release of a button that is down, even from behind other steps,
        // which stay in their order.
        if (s->kind != StepKind::Release || !(t.buttons & qtButton(s->button))) continue;
        Step release = std::move(*s);
        const auto index = std::size_t(s - t.script.begin());
        // The step is erased before delivery, which may change the script. The erase also
        // invalidates the iterator, hence the break below.
        t.script.erase(s);
        // A step removed from among the front ones pulls the insertion point back: index 1 with
        // frontPos 3 leaves 2.
        if (t.front && index < t.frontPos) --t.frontPos;
        deliver(release);
        break;
    }
    // Each menu uses up one queued answer; with none left the answer stays 0.
    if (!t.menuAnswers.empty()) {
        shown->answer = t.menuAnswers.front();
        t.menuAnswers.pop_front();
    }
    t.menus.push_back(*shown);
    return true;
}

// Clears the pointers to a window that is going away. The steps stay in the script, so frontPos
// and the count of pending steps remain right.
void UiTestForget(CWnd* wnd) {
    State& t = st();
    for (Step& s : t.script)
        if (s.wnd == wnd) s.wnd = nullptr;
    if (t.lastMouseWnd == wnd) t.lastMouseWnd = nullptr;
}

// ---- the tests' side ------------------------------------------------------------------------

namespace uitest {

// EnsureGraphics comes first, because the pointer's position can be read only with an application.
// The scripted pointer starts there, or at 0, 0 without one.
Session::Session() {
    EnsureGraphics();
    st() = State{};
    st().active = true;
    POINT p{};
    if (QCoreApplication::instance()) {
        QPoint q = QCursor::pos();
        p = POINT{q.x(), q.y()};
    }
    st().cursor = p;
}

Session::~Session() {
    // Buttons the script left down come up, so the next session starts clean.
    if (st().buttons) UiTestReleaseButtons();
    // This drops steps, handlers and answers that were never used. It must follow the releases,
    // which need the recorded buttons and window.
    st() = State{};
}

// Like the other input functions here, this only queues a step; nothing reaches the window until
// the script is fed.
void Press(CWnd* wnd, int x, int y, Button button, UINT mods, int clickCount) {
    Step s;
    s.kind = StepKind::Press;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.button = button;
    s.mods = mods;
    s.clickCount = clickCount;
    add(std::move(s));
}

void Release(CWnd* wnd, int x, int y, Button button, UINT mods) {
    Step s;
    s.kind = StepKind::Release;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.button = button;
    s.mods = mods;
    add(std::move(s));
}

void Move(CWnd* wnd, int x, int y, UINT mods) {
    Step s;
    s.kind = StepKind::Move;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.mods = mods;
    add(std::move(s));
}

void Click(CWnd* wnd, int x, int y, Button button, UINT mods, int clickCount) {
    // A count of 3 queues presses marked 1, 2, 2, so only the first is set far apart in time. A
    // count of 0 or less still gives one click.
    for (int i = 1; i <= std::max(1, clickCount); ++i) {
        Press(wnd, x, y, button, mods, i >= 2 ? 2 : 1);
        Release(wnd, x, y, button, mods);
    }
}

void QuickClick(CWnd* wnd, int x, int y) {
    Step s;
    s.kind = StepKind::Press;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.withRelease = true;
    add(std::move(s));
}

// Three points give a press at the first, moves to the second and third, and a release at the
// third. A single point gives a press and release with no move.
void Drag(CWnd* wnd, const std::vector<POINT>& points, Button button, UINT mods) {
    if (points.empty()) return;
    Press(wnd, points.front().x, points.front().y, button, mods);
    for (std::size_t i = 1; i < points.size(); ++i) Move(wnd, points[i].x, points[i].y, mods);
    Release(wnd, points.back().x, points.back().y, button, mods);
}

void Wheel(CWnd* wnd, int x, int y, int delta, UINT mods) {
    Step s;
    s.kind = StepKind::Wheel;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.delta = delta;
    s.mods = mods;
    add(std::move(s));
}

void DropFiles(CWnd* wnd, int x, int y, const std::vector<std::string>& paths) {
    Step s;
    s.kind = StepKind::Drop;
    s.wnd = wnd;
    s.x = x;
    s.y = y;
    s.files = paths;
    add(std::move(s));
}

static void addKey(StepKind kind, CWnd* wnd, int vk, UINT mods, bool keypad) {
    Step s;
    s.kind = kind;
    s.wnd = wnd;
    s.vk = vk;
    s.mods = mods;
    s.keypad = keypad;
    add(std::move(s));
}

void KeyDown(CWnd* wnd, int vk, UINT mods, bool keypad) { addKey(StepKind::KeyDown, wnd, vk, mods, keypad); }

void KeyUp(CWnd* wnd, int vk, UINT mods, bool keypad) { addKey(StepKind::KeyUp, wnd, vk, mods, keypad); }

void Key(CWnd* wnd, int vk, UINT mods, bool keypad) {
    KeyDown(wnd, vk, mods, keypad);
    KeyUp(wnd, vk, mods, keypad);
}

void TypeToWindow(CWnd* wnd, const char* text) {
    State& t = st();
    // The steps go in front while a modal handler runs, else to the end.
    const std::size_t first = t.front ? std::min(t.frontPos, t.script.size()) : t.script.size();
    const std::size_t before = t.script.size();
    Type(wnd, text);
    const std::size_t added = t.script.size() - before;
    for (std::size_t i = first; i < first + added && i < t.script.size(); ++i) t.script[i].toWindow = true;
}

// Queues a key down and a key up for each UTF-16 unit of the converted text. Null types nothing.
void Type(CWnd* wnd, const char* text) {
    QString all = QString::fromStdString(ToUtf8(text ? text : ""));
    for (QChar c : all) {
        for (StepKind k : {StepKind::KeyDown, StepKind::KeyUp}) {
            Step s;
            s.kind = k;
            s.wnd = wnd;
            s.typed = true;
            s.text = QString(c);
            ushort u = c.unicode();
            // Both cases of a letter share one key: b and B give Key_A + 1, and the text tells
            // them apart.
            if (u >= 'a' && u <= 'z') s.key = Qt::Key_A + (u - 'a');
            else if (u >= 'A' && u <= 'Z') s.key = Qt::Key_A + (u - 'A');
            else if (u == '\r' || u == '\n') s.key = Qt::Key_Return;
            else if (u == '\t') s.key = Qt::Key_Tab;
            else if (u == '\b') s.key = Qt::Key_Backspace;
            else if (u >= 0x20 && u < 0x7F) s.key = u;  // the platform's keys of printable ASCII are their codes
            else s.key = 0;
            // Shift is set for the capitals A to Z only and is not pressed as a key of its own;
            // other shifted characters come without it.
            if (u >= 'A' && u <= 'Z') s.mods = kShift;
            add(std::move(s));
        }
    }
}

void Tick() {
    Step s;
    s.kind = StepKind::Tick;
    add(std::move(s));
}

void Call(std::function<void()> step) {
    Step s;
    s.kind = StepKind::Call;
    s.call = std::move(step);
    add(std::move(s));
}

// Clicks the middle of the control as it lies when the step is queued, not when it is delivered. A
// missing dialog or control queues nothing.
void ClickControl(CWnd* dlg, int id, Button button, UINT mods, int clickCount) {
    if (!dlg) return;
    CWnd* c = dlg->GetDlgItem(id);
    if (!c) return;
    RECT r;
    c->GetClientRect(&r);
    Click(c, (r.left + r.right) / 2, (r.top + r.bottom) / 2, button, mods, clickCount);
}

void RunUntilIdle() {
    // The framework settles before each step, so a step meets the finished result of the one
    // before. The limit ends a script whose steps keep adding steps.
    for (int guard = 0; guard < 100000; ++guard) {
        RunUntilFrameworkIdle();
        if (!UiTestFeedStep(false, nullptr)) break;
    }
    RunUntilFrameworkIdle();
}

int PendingSteps() { return int(st().script.size()); }

// 0 stands for no window, no such timer or an empty entry. A timer whose interval is 0 reads the
// same, so FireTimer refuses it too.
UINT TimerInterval(CWnd* wnd, UINT_PTR id) {
    if (!wnd) return 0;
    auto& timers = wnd->impl()->timers;
    auto it = timers.find(id);
    return it == timers.end() || !it->second ? 0 : UINT(it->second->interval());
}

bool FireTimer(CWnd* wnd, UINT_PTR id) {
    if (!TimerInterval(wnd, id)) return false;
    // The message is sent at once, without waiting for the interval, and the timer itself is
    // neither stopped nor restarted here.
    wnd->SendMessage(WM_TIMER, id, 0);
    return true;
}

// Handlers are used in the order they were added, one for each dialog that asks.
void OnNextModal(std::function<void(CDialog&)> step) { st().modalHandlers.push_back(std::move(step)); }

int ForcedEnds() { return st().forcedEnds; }

std::vector<POINT> TakeWarps() {
    std::vector<POINT> out;
    // The swap empties the record, so each call returns only the moves made since the last one.
    out.swap(st().warps);
    return out;
}

const std::vector<UINT>& ModalsRun() { return st().modalsRun; }

void AnswerMenu(UINT commandId) { st().menuAnswers.push_back(commandId); }

// This is the live list and not a copy: later menus appear in it, and a new session empties it.
const std::vector<ShownMenu>& Menus() { return st().menus; }

}  // namespace uitest

}  // namespace fw
