// What the instrument manager's dialogs ask of the program around them: the output ports, the
// status bar, a message box and the notice that the definitions changed. The database keeps a
// pointer to its host; the dialogs reach the rest of the program only through it.
#pragma once
#include <string>

class IInstrMgrHostApp {
public:
    virtual ~IInstrMgrHostApp() = default;
    virtual int GetOutputPortCount() = 0;
    // Empty text when there is no port of that index.
    virtual std::string GetOutputPortName(int index) = 0;
    // The text into the main window's status bar at once; null empties it.
    virtual void ShowStatus(const char* format, ...) = 0;
    virtual void ShowMessage(const char* text) = 0;
    virtual void OnInstrumentsChanged() = 0;
};
