/*
 * Answers key, button and double-click queries from the test script while one is on, and otherwise
 * from Qt and an event filter on the application. The first query that needs the filter installs
 * it, so keys pressed before then are not known. The input serial is atomic and can be touched
 * from any thread; the rest is plain shared state without locks.
 */
#include "framework/Input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyleHints>
#include <QThread>

#include <atomic>
#include <bitset>

#include "framework/KeyMap.h"

namespace fw {
namespace {

constexpr UINT kDefaultDoubleClickMs = 500;

struct Keys {
    std::bitset<256> down;
    std::bitset<256> toggled;
};

struct InputScript {
    bool on = false;
    Keys keys;
    UINT doubleClickMs = kDefaultDoubleClickMs;
};

InputScript& inputScript() {
    static InputScript s;
    return s;
}

// The counter publishes no other data, so relaxed order is enough; increments from several threads
// are still not lost.
std::atomic<unsigned long> g_inputSerial{0};


// Follows the key events the application processes.
class KeyWatcher : public QObject {
public:
    Keys keys;

    // Ends in the base class's answer, false, so events are only observed and still reach their
    // receivers.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
        case QEvent::Leave: g_inputSerial.fetch_add(1, std::memory_order_relaxed); break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Counted ahead of the checks below, so auto-repeats and keys without a virtual code
            // change the serial too. One press may add more than one, as window and widget each
            // receive it.
            g_inputSerial.fetch_add(1, std::memory_order_relaxed);
            // Each key event passes the window and then the widget: count it once.
            if (!watched->isWindowType()) break;
            auto* e = static_cast<QKeyEvent*>(event);
            int vk = VirtualKeyOf(e);
            // The bitsets hold 256 bits and throw beyond that. Repeats are dropped because a held
            // Caps Lock would otherwise flip its toggle again and again.
            if (vk <= 0 || vk > 255 || e->isAutoRepeat()) break;
            bool press = event->type() == QEvent::KeyPress;
            if (press && (vk == VK_CAPITAL || vk == VK_SCROLL)) keys.toggled.flip(std::size_t(vk));
            keys.down.set(std::size_t(vk), press);
            break;
        }
        case QEvent::ApplicationDeactivate:
            keys.down.reset();  // releases while another program has the keyboard go unseen
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Null without a GUI application or on another thread than its own; callers then give a fixed
// answer instead of touching the watcher.
QGuiApplication* inputGuiApp() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return app;
}

// The watcher of the running application, installed at the first question.
KeyWatcher* watcher(QGuiApplication* app) {
    // The application owns the watcher and destroys it; the QPointer then turns null, so a later
    // application gets a fresh one with nothing down or toggled.
    static QPointer<KeyWatcher> w;
    if (!w) {
        w = new KeyWatcher;
        w->setParent(app);
        app->installEventFilter(w);
    }
    return w;
}

bool isDown(int vk) {
    if (vk <= 0 || vk > 255) return false;
    InputScript& s = inputScript();
    if (s.on) return s.keys.down.test(std::size_t(vk));
    QGuiApplication* app = inputGuiApp();
    if (!app) return false;
    // Buttons and modifiers come straight from Qt; only the default case needs, and so installs,
    // the watcher.
    switch (vk) {
    case VK_LBUTTON: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    case VK_SHIFT: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case VK_CONTROL: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case VK_MENU: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default: return watcher(app)->keys.down.test(std::size_t(vk));
    }
}

bool isToggled(int vk) {
    if (vk <= 0 || vk > 255) return false;
    InputScript& s = inputScript();
    if (s.on) return s.keys.toggled.test(std::size_t(vk));
    QGuiApplication* app = inputGuiApp();
    return app && watcher(app)->keys.toggled.test(std::size_t(vk));
}

}  // namespace

unsigned long InputSerial() {
    // The watcher counts from the first question on.
    if (QGuiApplication* app = inputGuiApp()) watcher(app);
    return g_inputSerial.load(std::memory_order_relaxed);
}

void CountInput() { g_inputSerial.fetch_add(1, std::memory_order_relaxed); }

SHORT GetAsyncKeyState(int vk) { return isDown(vk) ? SHORT(0x8000) : SHORT(0); }

SHORT GetKeyState(int vk) {
    // Caps Lock held down while on gives 0x8001; on but released gives 1.
    int v = (isDown(vk) ? 0x8000 : 0) | (isToggled(vk) ? 1 : 0);
    return SHORT(v);
}

UINT GetDoubleClickTime() {
    InputScript& s = inputScript();
    if (s.on) return s.doubleClickMs;
    if (inputGuiApp()) {
        int ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // An interval of zero or less from the platform is passed over for the default.
        if (ms > 0) return UINT(ms);
    }
    return kDefaultDoubleClickMs;
}

namespace inputtest {

Script::Script() {
    inputScript() = InputScript{};
    inputScript().on = true;
}
// One script state serves the whole process, so the end of any Script returns queries to the real
// input.
Script::~Script() { inputScript() = InputScript{}; }

void Script::SetDown(int vk, bool down) {
    // Codes outside 1 to 255 are ignored, matching isDown, which reports them as up.
    if (vk > 0 && vk <= 255) inputScript().keys.down.set(std::size_t(vk), down);
}
void Script::SetToggled(int vk, bool on) {
    if (vk > 0 && vk <= 255) inputScript().keys.toggled.set(std::size_t(vk), on);
}
void Script::SetDoubleClickTime(UINT ms) { inputScript().doubleClickMs = ms; }

}  // namespace inputtest

}  // namespace fw
