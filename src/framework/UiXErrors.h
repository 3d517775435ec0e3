// X errors of the plug-ins' own editor windows. A plug-in's X11 UI talks to the X server over a
// display connection of its own, and Xlib's default answer to an error on any connection ends the
// whole process. The handlers here, installed once for the process when the first UI is made,
// leave the program's own connection's errors to the handlers it had, and note an error on any
// other connection against the editor whose UI was running when it came (or that met the same
// connection before); that editor then closes its UI and reports the plug-in, and the rest of the
// program goes on. A connection lost (an X I/O error) on a UI's display whose earlier error told
// us of it is kept from ending the process too; one the program never saw before cannot be, as
// Xlib takes the connection's exit step before it asks the process's handler.
#pragma once
#include <string>

namespace fw::audio::lv2 {

// One X error a UI met.
struct UiXError {
    int code = 0;                 // the X error code (3: a bad window)
    int request = 0;              // the request's major code (8: a map of a window)
    unsigned long resource = 0;   // the resource it named
    bool connectionLost = false;  // an I/O error: the UI's display connection is gone
    std::string text;             // Xlib's words for it, where it has them
};

// Installs the process's X error and I/O error handlers, once (later calls do nothing). Only
// where the program itself runs on X (its own connection is then known, and left as it was).
void InstallUiXErrorHandlers();

// While one lives, the UI of `editor` is running on this thread: an error on a display other
// than the program's own is the editor's, and so is that display's every later error.
class UiRun {
public:
    explicit UiRun(const void* editor);
    ~UiRun();
    UiRun(const UiRun&) = delete;
    UiRun& operator=(const UiRun&) = delete;

private:
    const void* outer;
};

// The first error noted against `editor` since its last take (false: none), and forgets the rest.
bool TakeUiXError(const void* editor, UiXError* error);

// The editor is gone: its displays and errors are forgotten.
void ForgetUiEditor(const void* editor);

// What the handler does with an error on `display` (never the program's own), as Xlib hands it
// over; the handlers call it, and a test can without an X server. True when an editor took it.
bool NoteUiXError(const void* display, const UiXError& error);

}  // namespace fw::audio::lv2
