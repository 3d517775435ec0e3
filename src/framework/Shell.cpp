// The desktop's handlers for documents and web addresses.
#include "framework/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <cstring>

#include "framework/CodePage.h"

namespace {

struct ShellCapture {
    bool on = false;
    std::vector<std::string> opened;
};

ShellCapture& shellCapture() {
    static ShellCapture s;
    return s;
}

}  // namespace

int ShellExecute(CWnd*, const char* verb, const char* file, const char*, const char*, int) {
    // A null or empty verb counts as "open"; the comparison is case-sensitive, so "Open" is
    // refused.
    if (!file || !*file || (verb && *verb && std::strcmp(verb, "open") != 0)) return SE_ERR_NOASSOC;
    const QString text = QString::fromStdString(fw::ToUtf8(file)).trimmed();
    QUrl url;
    // Only absolute paths are checked for existence; other text, relative paths included, is left
    // to fromUserInput to interpret.
    if (QFileInfo(text).isAbsolute()) {
        if (!QFileInfo::exists(text)) return SE_ERR_FNF;
        url = QUrl::fromLocalFile(text);
    } else {
        url = QUrl::fromUserInput(text);
    }
    if (!url.isValid() || url.isEmpty()) return SE_ERR_NOASSOC;
    // Capturing comes after the checks, so a test gets the same error numbers as a real call, and
    // refused targets are not recorded.
    if (shellCapture().on) {
        shellCapture().opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return 42;
    }
    // Offscreen (tests, tools) nothing is opened.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return 42;
    return QDesktopServices::openUrl(url) ? 42 : SE_ERR_NOASSOC;
}

namespace fw::shelltest {
Capture::Capture() {
    shellCapture() = ShellCapture{};
    shellCapture().on = true;
}
// The state is shared by all captures, so destroying one stops recording and empties the list that
// opened() refers to.
Capture::~Capture() { shellCapture() = ShellCapture{}; }
const std::vector<std::string>& Capture::opened() const { return shellCapture().opened; }
}  // namespace fw::shelltest
