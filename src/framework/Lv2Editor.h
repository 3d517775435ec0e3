// The editor of an LV2 plug-in inside a window the host made for it: the plug-in's own X11 UI,
// loaded through suil and embedded in the window, where the display is an X11 one and the UI
// loads; else a generic editor of its control inputs, a labelled slider each (its range and
// default, whole steps for an integer port, two for a toggle, one a point for an enumeration)
// with the value beside it. Either sets the plug-in's control ports, which its state keeps.
#pragma once
#include <functional>
#include <string>

class CWnd;

namespace fw::audio::lv2 {

class Lv2Plugin;

// The plug-in an editor acts on, looked up anew at each use (null once it is gone: the editor
// then does nothing).
using PluginFinder = std::function<Lv2Plugin*()>;

// Told, in the user's words, what went wrong when the plug-in's own UI made an X error: the UI
// is gone then (the editor's window closes, or the generic editor stands in while it opens).
using FaultReport = std::function<void(const std::string& why)>;

// Fills `window` (an existing top-level window) with the plug-in's editor: its own UI unless
// `genericOnly`, where it can be shown, else the generic one. True when an editor was made.
bool OpenEditor(CWnd* window, PluginFinder find, bool genericOnly = false, FaultReport report = {});

// Whether the editor in `window` is the plug-in's own UI (false: the generic one, or none).
bool IsOwnUi(CWnd* window);

}  // namespace fw::audio::lv2
