/*
 * Answers message boxes, beeps and main-window flashes in one of two ways: through Qt, or from a
 * test's script. Each request first looks at one capture record that the whole process shares;
 * while it is switched on, the request is noted there and nothing reaches the screen or the
 * speaker. Otherwise a box is built from its type bits, run until it is closed, and the pressed Qt
 * button is turned back into an ID code. The same default-button rule serves unscripted, headless
 * and dismissed boxes.
 */
#include "framework/MessageBox.h"
#include "framework/UiHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

#include <deque>

#include "framework/App.h"
#include "framework/CodePage.h"
#include "framework/WindowImpl.h"

namespace {

struct MessageBoxCapture {
    bool on = false;
    std::deque<int> answers;
    std::vector<fw::msgboxtest::Shown> shown;
    int beeps = 0;
    UINT lastBeep = 0;
    int flashes = 0;
};

// Built at first use, so it is ready even for a call made during static initialisation.
MessageBoxCapture& messageBoxCapture() {
    static MessageBoxCapture s;
    return s;
}

// The order counts: defaultAnswer uses the MB_DEFBUTTON number as an index into this list. An
// unknown type gets a lone OK.
std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// MB_YESNO | MB_DEFBUTTON2 gives 0x100 >> 8 = 1, hence IDNO. MB_DEFBUTTON3 on the same box gives
// 2, past the end, and falls back to the first button, IDYES.
int defaultAnswer(UINT type) {
    std::vector<int> buttons = buttonsOf(type);
    std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

QMessageBox::StandardButton standardOf(int id) {
    switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// Inverse of standardOf; a button added to one must be added to the other, or it comes back as
// IDOK.
int idOf(int standard) {
    switch (standard) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

int showBox(const char* text, const char* caption, UINT type) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(fw::ToUtf8(caption ? caption : "")));
    box.setText(QString::fromStdString(fw::ToUtf8(text ? text : "")));
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<int> buttons = buttonsOf(type);
    QMessageBox::StandardButtons standard;
    for (int id : buttons) standard |= standardOf(id);
    box.setStandardButtons(standard);
    box.setDefaultButton(standardOf(defaultAnswer(type)));
    // Escape presses the only button, or Cancel where there is one. For MB_YESNO and
    // MB_ABORTRETRYIGNORE the choice is left to Qt.
    if (buttons.size() == 1) box.setEscapeButton(standardOf(buttons[0]));
    else if (standard & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
    // Must come before exec(), which returns only once the box is closed.
    fw::ReleaseCaptureForModal(nullptr);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // No button is recorded when the box went away without a press.
    if (!clicked) return defaultAnswer(type);
    return idOf(box.standardButton(clicked));
}

}  // namespace

int MessageBox(const char* text, const char* caption, UINT type) {
    MessageBoxCapture& c = messageBoxCapture();
    // Tested before the display check, so scripted answers work on a headless run too.
    if (c.on) {
        int answer = defaultAnswer(type);
        if (!c.answers.empty()) {
            // A scripted answer is passed on as given, even if the box has no such button.
            answer = c.answers.front();
            c.answers.pop_front();
        }
        c.shown.push_back({text ? text : "", caption ? caption : "", type, answer});
        return answer;
    }
    if (!fw::CanShowBlockingUi()) return defaultAnswer(type);
    return showBox(text, caption, type);
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) {
    CWinApp* app = AfxGetApp();
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    return MessageBox(text, caption, type);
}

void FlashMainWindow(int ticks) {
    MessageBoxCapture& c = messageBoxCapture();
    if (c.on) {
        ++c.flashes;
        return;
    }
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Ticks become milliseconds: 30 gives 500. Multiplying first keeps short times from rounding
    // to 0, which Qt takes as "until the window is activated".
    if (QWidget* top = QApplication::activeWindow()) QApplication::alert(top, ticks * 1000 / 60);
}

void MessageBeep(UINT type) {
    MessageBoxCapture& c = messageBoxCapture();
    if (c.on) {
        ++c.beeps;
        c.lastBeep = type;
        return;
    }
    // The cast is null without a QApplication. The alert kind is used only by the capture; Qt has
    // a single beep.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

namespace fw::msgboxtest {

// Starts from an empty record. Captures do not nest: a second one wipes the first one's script and
// counts, and whichever ends first switches capturing off.
Capture::Capture() {
    messageBoxCapture() = MessageBoxCapture{};
    messageBoxCapture().on = true;
}

Capture::~Capture() { messageBoxCapture() = MessageBoxCapture{}; }

void Capture::Answer(int id) { messageBoxCapture().answers.push_back(id); }
// Refers to the live list: a further box may move its elements, and the end of the capture empties
// it, so copy what is needed longer.
const std::vector<Shown>& Capture::shown() const { return messageBoxCapture().shown; }
int Capture::beeps() const { return messageBoxCapture().beeps; }
int Capture::flashes() const { return messageBoxCapture().flashes; }
UINT Capture::lastBeep() const { return messageBoxCapture().lastBeep; }

}  // namespace fw::msgboxtest
