// The MIDI data box's settings and value mapping: the data kind the score shows as a value graph
// under each staff, the controller, the density of drawn data, the graph's zoom, the playback
// percentage, and the position and value texts of the point under the mouse. The score's
// drawing, the data edits and the transport read them here; the box's bar window (chrome) shows
// and edits them and puts its window operations in (MidiDataBoxWindow).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/Types.h"
#include "model/DataGraph.h"

struct ScoreLocation;

// What the bar window does for the settings; each may be empty (no window yet).
struct MidiDataBoxWindow {
    std::function<void(bool on)> show;         // show or hide the bar in its frame
    std::function<void()> kindChanged;         // the kind, controller or zoom changed: refresh the panes
    std::function<void()> textsChanged;        // the position or value text changed
    std::function<void()> broadcastRedraw;     // command 927 to the documents
};

class MidiDataBoxState {
public:
    static constexpr int kKindCommand = 2803, kControllerCommand = 2802;
    static constexpr int kZoomIn = 2800, kZoomOut = 2801;

    // The box's own fields.
    int kind = 0;             // 0-8: normal, raw notes, velocity, controller, key aftertouch,
                              // channel pressure, pitch bend, program change, tempo
    int controller = 0;       // 0-127
    int density = 30;         // 1-100
    int previousKind = 3;     // the non-zero kind Tab goes back to
    int graphHeight = 32;     // pixels
    int percentage = 100;     // 25-200, the playback tempo scale
    RECT graph{};             // the graph of the bar being drawn or edited
    bool shown = false;
    // Shared with the rest of the program: the zoom percent (100-200, step 25), the last chosen
    // kind (0 read as 3) and controller.
    int zoom = 100;
    int lastKind = 0;
    int lastController = 0;
    // The texts last shown.
    std::string positionText = "1:001:000";
    std::string valueText = "64";

    MidiDataBoxWindow window;

    // The settings a new box starts from: kind 0, the previous kind and controller from the
    // last chosen ones, density 30, percentage 100, the zoom clamped and the graph's height.
    void Start();
    // A kind button command (2803-2811): a kind other than the current one becomes current (the
    // current one, when not 0, becomes the previous kind), is shown and the score redrawn.
    // False when nothing changed.
    bool SelectKind(int kind);
    // A command of the box's that needs no window: a kind (2803-2811), zoom in (2800) and out
    // (2801); false for any other.
    bool SelectCommand(int id);
    // Tab: kind 0 selects the previous kind; any other selects 0.
    void ToggleKind();
    // Zoom in (+25, at most 200) or out (-25, at least 100); false (and silent) at the limit.
    bool Zoom(int step);
    void SetController(int number);
    // The controller field's typed text: a number below 128 or a known controller name (names
    // gives the name of each number) gives the controller; a number of 128 or more leaves the
    // controller as it is; other text gives 0. Answers the controller now.
    int ControllerFromText(const std::string& text, const std::function<std::string(int)>& names);
    void SetDensity(int value);
    void SetPercentage(int value);
    // Shows or hides the box: the kind the score shows follows.
    void Show(bool on);
    bool IsShown() const { return shown; }
    // The frame showed or hid the box's bar (its own close button too): the kind the score shows
    // follows. False when the box was already so.
    bool FollowWindow(bool on);
    void SetRange(const RECT& rect) { graph = rect; }

    // The value of a graph row, by the kind's scale; 0 in a graph less than 2 pixels high.
    int ValueFromY(int y) const;
    // Draws one value at x (mode 2: a filled column of the width; else a line) from the graph's
    // base (the middle row for pitch bend) up to the value's row, and answers that row. A graph
    // less than 2 pixels high draws nothing and answers its bottom.
    int DrawValue(int x, int value, int mode, int width) const;
    // The row a value takes, without drawing.
    int RowOfValue(int value) const;
    // The position ("bar:beat:tick") and value texts of a location: fromItem converts the
    // location's x to the bar's time, fromY takes the value from its y, else value is shown.
    void ShowEvent(const ScoreLocation& location, int fromItem, int fromY, int value = 0);
};

MidiDataBoxState& MidiDataBox();

// The playback percentage the clock scales the tempo by (100: as written); written by the box,
// read on the clock's thread.
std::atomic<int>& PlaybackPercentage();
