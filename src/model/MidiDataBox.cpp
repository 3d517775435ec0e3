/*
 * Keeps the single state of the MIDI data box and converts between data values and rows of its
 * graph. Changes of kind, controller, zoom and visibility are copied into g_model, so they must go
 * through the methods; a field written directly would leave the score showing the old setting.
 * Window hooks run after the state is updated, and only when set. The conversions depend on the
 * current kind and on the rectangle last given to SetRange, which ShowEvent takes from the
 * location's track bar before it reads a value from the mouse row.
 */
#include "model/MidiDataBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/Articulation.h"
#include "model/Graphic.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kPitchBend = 6, kTempo = 8, kController = 3;
constexpr int kZoomStep = 25, kZoomLeast = 100, kZoomMost = 200;
constexpr int kGraphBase = 32;

MidiDataBoxState& Slot() {
    static MidiDataBoxState box;
    return box;
}

std::vector<DataHandle>& HandleSlot() {
    static std::vector<DataHandle> handles;
    return handles;
}

int& ElementSlot() {
    static int element = 0;
    return element;
}

// Replacing the whole state also drops the window hooks, so a window has to put them in again
// afterwards. The percentage, handles and element are separate statics and need their own resets.
void ResetMidiDataBoxState() {
    Slot() = MidiDataBoxState{};
    PlaybackPercentage() = 100;
    HandleSlot().clear();
    ElementSlot() = 0;
}
const bool midiDataBoxResetRegistered = (fw::RegisterGlobalsReset(&ResetMidiDataBoxState), true);
}  // namespace

MidiDataBoxState& MidiDataBox() { return Slot(); }

std::vector<DataHandle>& DataHandles() { return HandleSlot(); }

// Compares addresses only and reads nothing from the track bar itself.
void ForgetDataHandles(const CTrkBar* trkBar) {
    std::vector<DataHandle>& h = HandleSlot();
    h.erase(std::remove_if(h.begin(), h.end(), [trkBar](const DataHandle& d) { return d.trkBar == trkBar; }), h.end());
}

int& DataHandleElement() { return ElementSlot(); }

std::atomic<int>& PlaybackPercentage() {
    static std::atomic<int> percentage{100};
    return percentage;
}

void MidiDataBoxState::Start() {
    kind = 0;
    // Choosing kind 0 stores 0 as the last kind too, so a box started after that goes back to 3.
    previousKind = lastKind != 0 ? lastKind : 3;
    controller = lastController;
    density = 30;
    SetPercentage(100);
    zoom = std::clamp(zoom, kZoomLeast, kZoomMost);
    graphHeight = MulDiv(kGraphBase, zoom, 100);
    g_model.dataView.bandHeight = std::int16_t(graphHeight);
    g_model.dataView.controller = std::uint8_t(controller);
    g_model.dataView.on = 0;
    g_model.dataDisplayKind = 0;
}

bool MidiDataBoxState::SelectKind(int k) {
    if (k < 0 || k > 8 || k == kind) return false;
    // Kind 0 is not remembered, so ToggleKind has a graph to return to: from 2 it goes to 0, and
    // then to 2 again.
    if (kind != 0) previousKind = kind;
    kind = k;
    lastKind = k;
    g_model.dataView.kind = std::uint8_t(k);
    // While the box is hidden the score's kind stays untouched; showing the box copies it over.
    if (shown) g_model.dataDisplayKind = std::uint8_t(k);
    if (window.kindChanged) window.kindChanged();
    if (window.broadcastRedraw) window.broadcastRedraw();
    return true;
}

bool MidiDataBoxState::SelectCommand(int id) {
    if (id >= kKindCommand && id <= kKindCommand + 8) {
        // The result is ignored on purpose: choosing the current kind changes nothing, but the
        // command still counts as handled. Zoom at its limit works the same way.
        SelectKind(id - kKindCommand);
        return true;
    }
    if (id == kZoomIn || id == kZoomOut) {
        Zoom(id == kZoomIn ? +1 : -1);
        return true;
    }
    return false;
}

void MidiDataBoxState::ToggleKind() { SelectKind(kind == 0 ? previousKind : 0); }

bool MidiDataBoxState::Zoom(int step) {
    const int next = std::clamp(zoom + (step > 0 ? kZoomStep : -kZoomStep), kZoomLeast, kZoomMost);
    if (next == zoom) return false;
    zoom = next;
    // The height follows from the base of 32: zoom 125 gives 40 and zoom 200 gives 64.
    graphHeight = MulDiv(kGraphBase, zoom, 100);
    g_model.dataView.bandHeight = std::int16_t(graphHeight);
    if (window.kindChanged) window.kindChanged();
    if (window.broadcastRedraw) window.broadcastRedraw();
    return true;
}

void MidiDataBoxState::SetController(int number) {
    controller = std::clamp(number, 0, 127);
    lastController = controller;
    g_model.dataView.controller = std::uint8_t(controller);
}

int MidiDataBoxState::ControllerFromText(const std::string& text, const std::function<std::string(int)>& names) {
    const std::size_t start = text.find_first_not_of(' ');
    const std::string typed = start == std::string::npos ? std::string() : text.substr(start);
    char* end = nullptr;
    const long number = typed.empty() ? -1 : std::strtol(typed.c_str(), &end, 10);
    // Text counts as a number only if the parse reached its end. " 7" sets 7, "200" and "-5" leave
    // the controller alone, and "7x" is looked up as a name.
    if (!typed.empty() && end && *end == 0) {
        if (number >= 0 && number < 128) SetController(int(number));
    } else {
        int found = 0;
        for (int n = 0; n < 128 && names; ++n) {
            const std::string name = names(n);
            // Unnamed controllers are skipped, so blank input matches none of them and falls to 0.
            if (!name.empty() && name == typed) {
                found = n;
                break;
            }
        }
        SetController(found);
    }
    if (window.kindChanged) window.kindChanged();
    return controller;
}

void MidiDataBoxState::SetDensity(int value) { density = std::clamp(value, 1, 100); }

void MidiDataBoxState::SetPercentage(int value) {
    percentage = std::clamp(value, 25, 200);
    PlaybackPercentage() = percentage;
}

void MidiDataBoxState::Show(bool on) {
    shown = on;
    g_model.dataView.on = on ? 1 : 0;
    g_model.dataDisplayKind = std::uint8_t(on ? kind : 0);
    if (window.show) window.show(on);
}

// Unlike Show, this doesn't call window.show, because the frame has already changed the bar. Show
// sets the flag before its hook, so a call arriving here from that hook finds nothing to do.
bool MidiDataBoxState::FollowWindow(bool on) {
    if (shown == on) return false;
    shown = on;
    g_model.dataView.on = on ? 1 : 0;
    g_model.dataDisplayKind = std::uint8_t(on ? kind : 0);
    return true;
}

int MidiDataBoxState::ValueFromY(int y) const {
    const int bottom = int(graph.bottom), height = int(graph.bottom - graph.top);
    if (height < 2) return 0;
    // The bottom edge lies outside the graph, so the last row is bottom - 1 and reads as 0. In a
    // graph 32 high, the top row gives 127.
    y = std::min(y, bottom - 1);
    // A row above the graph reads as its top.
    const int v = std::clamp(MulDiv(bottom - 1 - y, 127, height - 1), 0, 127);
    // Centres the scale: 64 becomes 0, 0 becomes -8192 and 127 becomes 8064.
    if (kind == kPitchBend) return (v - 64) * 128;
    // Gives whole tempo units, while RowOfValue expects hundredths. A v of 64 gives 150, and 15000
    // scales back to 64 there.
    if (kind == kTempo) return MulDiv(v, 300, 128);
    return v;
}

int MidiDataBoxState::RowOfValue(int value) const {
    const int height = int(graph.bottom - graph.top);
    const int base = kind == kPitchBend ? int(graph.bottom) - height / 2 : int(graph.bottom);
    int scaled = value;
    if (kind == kPitchBend) scaled = MulDiv(value, 128, 16384);
    if (kind == kTempo) scaled = MulDiv(value, 128, 30000);
    int row = base - MulDiv(scaled, height, 128);
    // A zero value would land on the bottom edge, just outside the graph, so it moves up one row.
    // Pitch bend's base is the middle and needs no such step.
    if (row == base && kind != kPitchBend) --row;
    return row;
}

int MidiDataBoxState::DrawValue(int x, int value, int mode, int width) const {
    const int height = int(graph.bottom - graph.top);
    if (height < 2) return int(graph.bottom);
    const int base = kind == kPitchBend ? int(graph.bottom) - height / 2 : int(graph.bottom);
    const int row = RowOfValue(value);
    if (CArtist* a = g_draw.artist) {
        // A negative pitch bend has its row below the base, so the two are put in order for the
        // rectangle.
        if (mode == 2)
            a->FillRectRgn(RECT{x, std::min(row, base), x + width, std::max(row, base)});
        else
            a->Line(x, row, x, base);
    }
    return row;
}

void MidiDataBoxState::ShowEvent(const ScoreLocation& location, int fromItem, int fromY, int value) {
    CBar* bar = location.bar;
    if (!bar) return;
    if (location.trkBar) {
        RECT r{};
        location.trkBar->GetRect(&r);
        SetRange(r);
    }
    int time = int(location.time);
    if (fromItem != 0 && kind != 0) {
        int fraction = std::clamp<int>(bar->LinearXToFraction(location.pointX), 0, 1023);
        const int length = bar->GetLength();
        time = length;
        // Takes the first tick whose position reaches the mouse's; if none does, the time stays at
        // the bar's length.
        for (int t = 0; t < length; ++t)
            if (bar->TickToLinearFraction(t) >= fraction) {
                time = t;
                break;
            }
    }
    CScore* score = bar->GetScore();
    // Carries a time outside the bar into its neighbour, by one bar at most. With a previous bar
    // of 1920 ticks, -10 becomes 1910 there. A time equal to the length stays in this bar.
    if (time < 0 && score && bar->GetIndex() > 0) {
        bar = score->GetBar(bar->GetIndex() - 1);
        time += bar->GetLength();
    } else if (time > bar->GetLength() && score && bar->GetIndex() + 1 < score->GetBarCount()) {
        time -= bar->GetLength();
        bar = score->GetBar(bar->GetIndex() + 1);
    }
    // At least 1, since the beat length divides below. With a beat of 480, tick 500 of the third
    // bar shows as "3:002:020".
    const int beat = std::max(1, bar->GetBeatLength());
    char text[48];
    std::snprintf(text, sizeof text, "%d:%03d:%03d", bar->GetIndex() + 1, time / beat + 1, time % beat);
    int shownValue = value;
    if (fromY) shownValue = ValueFromY(location.pointY) * (kind == kTempo ? 100 : 1);
    char number[32];
    if (kind == kTempo)
        FormatDecimal(shownValue, number, 2);
    else
        std::snprintf(number, sizeof number, "%d", shownValue);
    // The window is told once, and only if a text really differs, so mouse moves within the same
    // tick and value cause no refresh.
    bool changed = false;
    if (positionText != text) {
        positionText = text;
        changed = true;
    }
    if (valueText != number) {
        valueText = number;
        changed = true;
    }
    if (changed && window.textsChanged) window.textsChanged();
}

// The pointer leads into the item's own bytes, so writing through it changes the item. Callers
// must expect null for other item types and for records that don't hold the setting.
std::uint8_t* SpanPlaybackSetting(CBarItem& item) {
    const int at = item.IsSlur() ? int(CSlur::kPlayback) : item.IsGraphic() ? int(CGraphic::kPlayback) : -1;
    if (at < 0 || !item.Holds(at, MarkPlayback::kSize)) return nullptr;
    return item.Bytes() + at;
}
