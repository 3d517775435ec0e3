// The MIDI data box: a docking bar with the data kind's menu field, the controller chooser, the
// density and playback percentage fields, the position and value texts and the zoom buttons. It
// shows and edits the settings of model/MidiDataBox.h, which the score reads.
#pragma once
#include <string>

#include "chrome/ToolBox.h"
#include "platform/NumericPane.h"
#include "chrome/PaneBtn.h"

// The controller field: a click runs the controller chooser; typed text (a controller's name or
// number) is taken at Enter, Escape gives the name back.
class CControllerField : public CMenuBtn {
public:
    std::string typed;

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
};

class CMidiDataBox : public CToolBox {
public:
    static constexpr int kKindMenu = 332, kTitle = 6120, kDensityLabel = 6121, kPercentLabel = 6122;
    static constexpr int kZoomInImage = 205, kZoomOutImage = 206;

    // Makes the bar (the next control-bar id) floating at the point, hidden, with the settings
    // started afresh; false when it cannot be made.
    bool Create(CFrameWnd* frame);
    // A command of the box: a kind (2803-2811), the controller chooser (2802), zoom in and out
    // (2800, 2801), the end of a numeric entry (928, 929) and the thru command (4336).
    void SelectCommand(int id) override;
    // The current controller's name for the current track's port and channel: the instrument's
    // device definition's name (its number when that has none), else the instrument
    // definitions'.
    std::string ControllerName(int controller) const;
    void RefreshControllerName();
    // The controller field's typed text (see MidiDataBoxState::ControllerFromText); the field
    // shows the controller's name afterwards.
    void TypeController(const std::string& text);
    // The panes follow the settings: the kind's text, the controller's, which fields are on.
    void UpdatePanes();
    void UpdateTexts();
    SIZE CalcFixedLayout(BOOL stretch, BOOL horz) override;
    // Hidden (its own close button too), the score shows no data; shown again, its kind.
    void OnShownChanged(bool shown) override;

    CMenuBtn kindField;
    CControllerField controllerField;
    CNumericPane densityField, percentField;
    CTextPane positionText, valueText;
    CPaneBtn zoomOut, zoomIn;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
};

// The one box of the main frame (made on first use) and its making; the reset frees it.
CMidiDataBox& MidiDataBoxObject();
bool CreateMidiDataBox(CFrameWnd* frame);
void ResetMidiDataBox();
// The port and channel whose controller names the box shows (the main tool bar's document's
// current track; port -1 channel 0 without one).
void MidiDataBoxPort(int* port, int* channel);
