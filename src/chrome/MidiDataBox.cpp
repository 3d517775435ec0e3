/*
 * Runs the docking bar through which the user edits the settings in MidiDataBoxState; the panes
 * only mirror that state. Commands from the panes arrive at OnCommand and go to SelectCommand,
 * which lets the state handle its own ids first and then deals with those that need a pane's value
 * or a menu. Changes travel the other way through the callbacks Create installs in the state's
 * window record, which lead to UpdatePanes and UpdateTexts. Several of these paths finish by
 * sending a refresh command to the main window. One box exists at a time, made on first use.
 */
#include "chrome/MidiDataBox.h"

#include <memory>

#include "chrome/MainToolBar.h"
#include "framework/DC.h"
#include "framework/StringTable.h"
#include "model/MidiDataBox.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "view/MidiChoosers.h"

namespace {
constexpr int kBarWidth = 600, kBarHeight = 32, kRefresh = 927, kThru = 4336;

// A local static is built at the first call, so the slot is ready whichever caller comes first.
std::unique_ptr<CMidiDataBox>& BoxSlot() {
    static std::unique_ptr<CMidiDataBox> box;
    return box;
}

void SendDataBoxCommand(int command) {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, WPARAM(command & 0xFFFF), 0);
}
}  // namespace

CMidiDataBox& MidiDataBoxObject() {
    if (!BoxSlot()) BoxSlot() = std::make_unique<CMidiDataBox>();
    return *BoxSlot();
}

void ResetMidiDataBox() {
    // The callbacks stored here hold the box's address, so they are dropped before the box is
    // freed; in the other order a change of state could call into a dead object.
    MidiDataBox().window = MidiDataBoxWindow{};
    BoxSlot().reset();
}

bool CreateMidiDataBox(CFrameWnd* frame) { return MidiDataBoxObject().Create(frame); }

void MidiDataBoxPort(int* port, int* channel) {
    *port = -1;
    *channel = 0;
    // Any missing link, from the bar to the document, score or track, leaves the -1 and 0 set
    // above. The channel is that of the track's voice 0.
    CZelDoc* doc = g_chrome.mainToolBar ? g_chrome.mainToolBar->GetDocument() : nullptr;
    CScore* score = doc ? doc->GetScore() : nullptr;
    CTrack* track = score ? score->GetTrack(doc->location.trackIndex) : nullptr;
    if (!track) return;
    *port = track->GetDevice();
    *channel = track->GetVoiceChannel(0);
}

// Keeps the unfinished text in typed and shows it in the field; the setting changes only at Enter.
void CControllerField::OnChar(UINT ch, UINT, UINT) {
    auto* box = dynamic_cast<CMidiDataBox*>(GetParent());
    if (!box || state == 2) return;
    if (ch == '\r') {
        // Copied first, because typed is emptied before the text is handed on.
        const std::string text = typed;
        typed.clear();
        box->TypeController(text);
        return;
    }
    if (ch == 27) {
        typed.clear();
        box->RefreshControllerName();
        return;
    }
    if (ch == '\b') {
        if (!typed.empty()) typed.pop_back();
    } else if (ch >= 32 && ch < 127 && typed.size() + 1 < sizeof text) {
        // Takes printable ASCII only, and only while the text and its ending zero still fit the
        // field's fixed buffer; further characters are dropped.
        typed += char(ch);
    }
    SetText(typed.c_str());
}

bool CMidiDataBox::Create(CFrameWnd* frame) {
    RegisterToolBarResources();
    commandBase = 0;
    if (!CreateEx(frame, TBSTYLE_FLAT, CBRS_GRIPPER | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED,
                  RECT{3, 3, 2, 2}))
        return false;
    if (!LoadToolBar(128)) return false;
    std::string title;
    fw::LoadStringResource(kTitle, title);
    SetWindowText(title.c_str());
    MidiDataBoxState& box = MidiDataBox();
    // Has to come before the fields are made, since they take their first density and percentage
    // from the state.
    box.Start();

    if (!kindField.Create(this, RECT{2, 3, 102, 21}, MidiDataBoxState::kKindCommand, true)) return false;
    kindField.SetMenu(kKindMenu, false);
    if (!controllerField.Create(this, RECT{106, 3, 236, 21}, MidiDataBoxState::kControllerCommand, true)) return false;
    if (!densityField.Create(this, RECT{284, 3, 314, 21}, box.density, 1, 100, 1)) return false;
    if (!positionText.Create(this, RECT{324, 3, 394, 21})) return false;
    if (!valueText.Create(this, RECT{398, 3, 438, 21})) return false;
    if (!percentField.Create(this, RECT{492, 3, 522, 21}, box.percentage, 25, 200, 2)) return false;
    if (!zoomOut.Create(this, RECT{546, -1, 570, 23}, MidiDataBoxState::kZoomOut, std::int16_t(kZoomOutImage), 16, 16))
        return false;
    if (!zoomIn.Create(this, RECT{569, -1, 593, 23}, MidiDataBoxState::kZoomIn, std::int16_t(kZoomInImage), 16, 16))
        return false;
    for (CPaneBtn* b : {&zoomOut, &zoomIn}) {
        b->SetFlag(1);
        b->SetMomentary(true);
    }
    positionText.SetText(box.positionText.c_str());
    valueText.SetText(box.valueText.c_str());
    SetButtonInfo(0, GetItemID(0), TBBS_SEPARATOR, kBarWidth);
    EnableDocking(CBRS_ALIGN_TOP);

    // The callbacks capture this, so they may stay installed only as long as the box lives.
    box.window.show = [this](bool on) {
        if (CFrameWnd* f = GetDockingFrame()) f->ShowControlBar(this, on ? TRUE : FALSE);
        SendDataBoxCommand(kRefresh);
    };
    box.window.kindChanged = [this] { UpdatePanes(); };
    box.window.textsChanged = [this] { UpdateTexts(); };
    box.window.broadcastRedraw = [] { SendDataBoxCommand(kRefresh); };

    // Shown, the box sits docked at the top of the main frame, under the tool bars.
    frame->DockControlBar(this);
    // Hidden only after docking, so a later show finds it in its docked place.
    frame->ShowControlBar(this, FALSE);
    UpdatePanes();
    return true;
}

SIZE CMidiDataBox::CalcFixedLayout(BOOL, BOOL) { return SIZE{kBarWidth, kBarHeight}; }

void CMidiDataBox::OnShownChanged(bool shown) {
    if (MidiDataBox().FollowWindow(shown)) SendDataBoxCommand(kRefresh);
}

std::string CMidiDataBox::ControllerName(int controller) const {
    int port = -1, channel = 0;
    MidiDataBoxPort(&port, &channel);
    const std::string name = ControllerNameOnPort(port, channel, controller);
    // A controller without a name is shown as its number, for example "7".
    return name.empty() ? std::to_string(controller) : name;
}

void CMidiDataBox::RefreshControllerName() {
    MidiDataBoxState& box = MidiDataBox();
    box.SetController(box.controller);
    if (controllerField.IsWindow()) controllerField.SetText(ControllerName(box.controller).c_str());
}

void CMidiDataBox::TypeController(const std::string& text) {
    // The lookup is passed in as a function, so the state can compare the text with the current
    // track's names without knowing about tracks. The refresh after it replaces whatever was typed
    // with the name of the controller now set.
    MidiDataBox().ControllerFromText(text, [this](int n) { return ControllerName(n); });
    RefreshControllerName();
    SendDataBoxCommand(kRefresh);
}

void CMidiDataBox::UpdatePanes() {
    const MidiDataBoxState& box = MidiDataBox();
    // The state's callbacks can only be followed once the panes exist; without them there is
    // nothing to update.
    if (!kindField.IsWindow()) return;
    kindField.SetCurrentItem(box.kind);
    // Kind 3 turns on both the controller and the density field, a higher kind the density alone,
    // and kinds 0 to 2 neither.
    controllerField.Enable(box.kind == 3);
    densityField.EnableWindow(box.kind > 2);
    RefreshControllerName();
    if (IsWindow()) Invalidate();
}

void CMidiDataBox::UpdateTexts() {
    const MidiDataBoxState& box = MidiDataBox();
    if (!positionText.IsWindow()) return;
    // Only a text that differs is set, which spares needless repainting; UpdateWindow then shows
    // the change at once.
    if (box.positionText != positionText.text) positionText.SetText(box.positionText.c_str());
    if (box.valueText != valueText.text) valueText.SetText(box.valueText.c_str());
    UpdateWindow();
}

void CMidiDataBox::SelectCommand(int id) {
    MidiDataBoxState& box = MidiDataBox();
    if (box.SelectCommand(id)) return;
    switch (id) {
    case MidiDataBoxState::kControllerCommand: {
        int port = -1, channel = 0;
        MidiDataBoxPort(&port, &channel);
        // The field's lower-left corner, so the chooser opens right under it.
        POINT corner{0, controllerField.height};
        controllerField.ClientToScreen(&corner);
        int controller = box.controller;
        if (RunControllerMenu(corner.x, corner.y, port, channel, &controller, nullptr)) {
            box.SetController(controller);
            RefreshControllerName();
            SendDataBoxCommand(kRefresh);
        }
        return;
    }
    case kNumericEntryEnded:
    case kNumericValueChanged:
        // The notification does not say which field it came from, so both are read and stored,
        // each within its limits.
        box.SetDensity(densityField.GetClampedValue());
        box.SetPercentage(percentField.GetClampedValue());
        return;
    case kThru: RefreshControllerName(); return;
    default: return;
    }
}

// Replaces the forwarding to the frame that other bars do: the box handles its panes' commands
// itself.
BOOL CMidiDataBox::OnCommand(WPARAM wParam, LPARAM) {
    SelectCommand(int(wParam & 0xFFFF));
    return TRUE;
}

void CMidiDataBox::OnPaint() {
    // The base class paints first, because the labels are drawn on top of its background.
    CToolBar::OnPaint();
    CClientDC dc(this);
    CArtist* a = GetArtist();
    if (!a) return;
    std::string density, percent;
    fw::LoadStringResource(kDensityLabel, density);
    fw::LoadStringResource(kPercentLabel, percent);
    PushPort(&dc);
    a->SetTextAndPenColor(RGB(0, 0, 0));
    // Right-aligned to end 4 pixels before the fields, which start at 284 and 492.
    a->DrawTextRight(280, 15, density.c_str());
    a->DrawTextRight(488, 15, percent.c_str());
    a->DrawText(524, 15, "%");
    PopPort();
}
