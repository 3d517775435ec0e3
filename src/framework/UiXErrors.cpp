/*
 * Turns Xlib's two process-wide error callbacks into a record kept for each plug-in editor. A
 * callback fills a UiXError and hands it to NoteUiXError, which picks the editor from the calling
 * thread's innermost UiRun or, with none alive, from the display's remembered owner. The error
 * waits until TakeUiXError removes it; ForgetUiEditor clears both tables of an editor. The mutex
 * guards these tables, while the program's display and the earlier handlers are set during
 * installation and read without it.
 */
#include "framework/UiXErrors.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace fw::audio::lv2 {
namespace {

struct UiXErrorBook {
    std::mutex mutex;
    std::map<const void*, const void*> owners;                 // a UI's display -> its editor
    std::vector<std::pair<const void*, UiXError>> pending;     // the first error of each editor
    bool installed = false;
    const void* programDisplay = nullptr;  // the program's own Xlib connection (Qt's), if any
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIoError = nullptr;
};
UiXErrorBook& Book() {
    static UiXErrorBook book;
    return book;
}
// One per thread, so a UI running on one thread is not blamed for an error raised on another.
thread_local const void* runningEditor = nullptr;

// A UI's connection lost: the process goes on, and the UI's later calls on it return at once.
void KeepRunning(Display*, void*) {}

int OnXError(Display* display, XErrorEvent* event) {
    UiXErrorBook& b = Book();
    if (display == b.programDisplay) return b.previousError ? b.previousError(display, event) : 0;
    UiXError error;
    error.code = event->error_code;
    error.request = event->request_code;
    error.resource = event->resourceid;
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    error.text = text;
    // From now on a lost connection of this display is the UI's alone (Xlib leaves the display
    // unlocked while its error handler runs).
    XSetIOErrorExitHandler(display, &KeepRunning, nullptr);
    if (!NoteUiXError(display, error))
        std::fprintf(stderr, "X error %d (request %d, resource 0x%lx) on a plug-in editor's display: %s\n", error.code,
                     error.request, error.resource, text);
    return 0;
}

// Returning does not keep the process alive by itself: Xlib next calls the display's exit handler,
// which is KeepRunning only where OnXError has set it before.
int OnXIoError(Display* display) {
    UiXErrorBook& b = Book();
    if (display == b.programDisplay) return b.previousIoError ? b.previousIoError(display) : 0;
    UiXError error;
    error.connectionLost = true;
    NoteUiXError(display, error);
    std::fprintf(stderr, "A plug-in editor's X display connection was lost\n");
    return 0;
}

}  // namespace

void InstallUiXErrorHandlers() {
    UiXErrorBook& b = Book();
    {
        // Only one caller gets past the flag. A second pass would save OnXError as previousError,
        // and an error on the program's display would then call itself without end.
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.installed) return;
        b.installed = true;
    }
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        b.programDisplay = x11->display();
    b.previousError = XSetErrorHandler(&OnXError);
    b.previousIoError = XSetIOErrorHandler(&OnXIoError);
}

// Runs may nest: each restores the editor it found, so they must end in reverse order on the
// thread that began them.
UiRun::UiRun(const void* editor) : outer(runningEditor) { runningEditor = editor; }
UiRun::~UiRun() { runningEditor = outer; }

bool NoteUiXError(const void* display, const UiXError& error) {
    UiXErrorBook& b = Book();
    std::lock_guard<std::mutex> lock(b.mutex);
    const void* editor = runningEditor;
    // The running editor takes the display over even if another owned it; the table is only asked
    // when no UI runs on this thread.
    if (editor) b.owners[display] = editor;
    else if (auto it = b.owners.find(display); it != b.owners.end()) editor = it->second;
    if (!editor) return false;
    for (const auto& p : b.pending)
        if (p.first == editor) return true;  // its first error stands
    b.pending.emplace_back(editor, error);
    return true;
}

bool TakeUiXError(const void* editor, UiXError* error) {
    UiXErrorBook& b = Book();
    std::lock_guard<std::mutex> lock(b.mutex);
    for (auto it = b.pending.begin(); it != b.pending.end(); ++it) {
        if (it->first != editor) continue;
        // A null `error` still drops the entry.
        if (error) *error = std::move(it->second);
        b.pending.erase(it);
        return true;
    }
    return false;
}

void ForgetUiEditor(const void* editor) {
    UiXErrorBook& b = Book();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::erase_if(b.pending, [editor](const auto& p) { return p.first == editor; });
    // Owners go too, or a later display or editor at a reused address would inherit the old link.
    std::erase_if(b.owners, [editor](const auto& p) { return p.second == editor; });
}

}  // namespace fw::audio::lv2
