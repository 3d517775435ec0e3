/*
 * Turns a help file's path and anchor into a local file URL and hands it to the desktop, unless a
 * capture is on or the platform is offscreen. One process-wide record holds the capture state.
 */
#include "framework/Help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace fw {
namespace {
struct HelpCapture {
    bool on = false;
    std::vector<std::string> shown;
};
HelpCapture& helpCapture() {
    static HelpCapture s;
    return s;
}
}  // namespace

bool ShowHelpFile(const std::string& path, const std::string& anchor) {
    const QFileInfo info(QString::fromLocal8Bit(path.c_str()));
    if (path.empty() || !info.isFile()) return false;
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    // Tested before the platform, so a test running offscreen still gets its address recorded.
    if (helpCapture().on) {
        helpCapture().shown.push_back(url.toString().toStdString());
        return true;
    }
    // Offscreen (tests, tools) nothing is opened.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
    QDesktopServices::openUrl(url);
    return true;
}

namespace helptest {
Capture::Capture() {
    helpCapture() = HelpCapture{};
    helpCapture().on = true;
}
// Clears the list too, so shown() must be read while the capture lives.
Capture::~Capture() { helpCapture() = HelpCapture{}; }
const std::vector<std::string>& Capture::shown() const { return helpCapture().shown; }
}  // namespace helptest

}  // namespace fw
