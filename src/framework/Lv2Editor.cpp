#include "framework/Lv2Editor.h"

#include <QGuiApplication>
#include <QWidget>

#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Lv2Host.h"
#include "framework/StringTable.h"
#include "framework/UiXErrors.h"
#include "framework/Window.h"
#include "framework/WindowImpl.h"

namespace fw::audio::lv2 {
namespace {

constexpr UINT kNoControlsText = 6815, kOnText = 6816, kOffText = 6817;
// The generic editor's rows: a label, a slider and the value, one port each.
constexpr int kRowHeight = 30, kLabelWidth = 180, kSliderWidth = 260, kValueWidth = 120, kEditorMargin = 10;
constexpr UINT kFirstSliderId = 1000, kFirstLabelId = 2000, kFirstValueId = 3000;
// A continuous port's slider has this many steps across its range.
constexpr int kSteps = 1000;
// How often an editor looks at the ports (and gives a plug-in's UI its idle call).
constexpr UINT kIdleTimer = 1, kIdleMs = 40;

std::string EditorText(UINT id) {
    std::string text;
    LoadStringResource(id, text);
    return text;
}

// The slider position of a value, and the value of a position.
int PositionOf(const Lv2ControlPort& p, float value) {
    if (!p.points.empty()) {
        int best = 0;
        for (std::size_t i = 0; i < p.points.size(); ++i)
            if (std::fabs(p.points[i].first - value) < std::fabs(p.points[std::size_t(best)].first - value)) best = int(i);
        return best;
    }
    if (p.integer) return int(std::lround(std::clamp(value, p.minimum, p.maximum)));
    if (p.maximum <= p.minimum) return 0;
    double t = 0;
    if (p.logarithmic) t = std::log(std::max(value, p.minimum) / p.minimum) / std::log(p.maximum / p.minimum);
    else t = (double(value) - p.minimum) / (double(p.maximum) - p.minimum);
    return int(std::lround(std::clamp(t, 0.0, 1.0) * kSteps));
}
float ValueOf(const Lv2ControlPort& p, int position) {
    if (!p.points.empty()) return p.points[std::size_t(std::clamp(position, 0, int(p.points.size()) - 1))].first;
    if (p.integer) return float(std::clamp(position, int(std::ceil(p.minimum)), int(std::floor(p.maximum))));
    const double t = std::clamp(position, 0, kSteps) / double(kSteps);
    if (p.logarithmic) return float(p.minimum * std::pow(double(p.maximum) / p.minimum, t));
    return float(p.minimum + t * (double(p.maximum) - p.minimum));
}
std::string TextOf(const Lv2ControlPort& p, float value) {
    if (!p.points.empty()) return p.points[std::size_t(PositionOf(p, value))].second;
    if (p.toggled) return EditorText(value > 0.5f ? kOnText : kOffText);
    char text[32];
    if (p.integer) std::snprintf(text, sizeof text, "%d", int(std::lround(value)));
    else std::snprintf(text, sizeof text, "%.3g", double(value));
    return text;
}

// An X error in the user's words: what the report of the plug-in gives after its name.
std::string WhatWentWrong(const UiXError& error) {
    if (error.connectionLost) return "编辑器与显示服务器的连接中断";
    std::string why = "X 错误 " + std::to_string(error.code);
    if (!error.text.empty()) why += "（" + error.text + "）";
    return why + "，请求 " + std::to_string(error.request);
}

// The panel that fills the host's window: the generic editor's rows, or the plug-in's own UI.
class EditorPanel : public CWnd {
public:
    EditorPanel(PluginFinder f, FaultReport r) : find(std::move(f)), report(std::move(r)) {}
    ~EditorPanel() override { FreeUi(); }

    bool MakeGeneric() {
        Lv2Plugin* plugin = find();
        if (!plugin) return false;
        ports = plugin->ControlPorts();
        if (ports.empty()) {
            auto text = std::make_unique<CStatic>();
            text->Create(FromUtf8(EditorText(kNoControlsText)).c_str(), WS_CHILD | WS_VISIBLE,
                         RECT{kEditorMargin, kEditorMargin, kEditorMargin + kLabelWidth + kSliderWidth, kEditorMargin + kRowHeight}, this,
                         kFirstLabelId);
            controls.push_back(std::move(text));
            return true;
        }
        shown.assign(ports.size(), NAN);
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const Lv2ControlPort& p = ports[i];
            const int top = kEditorMargin + int(i) * kRowHeight;
            auto label = std::make_unique<CStatic>();
            label->Create(FromUtf8(p.name).c_str(), WS_CHILD | WS_VISIBLE,
                          RECT{kEditorMargin, top + 4, kEditorMargin + kLabelWidth, top + kRowHeight - 4}, this,
                          kFirstLabelId + UINT(i));
            auto slider = std::make_unique<CSliderCtrl>();
            const int left = kEditorMargin + kLabelWidth;
            slider->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                           RECT{left, top, left + kSliderWidth, top + kRowHeight - 4}, this, kFirstSliderId + UINT(i));
            if (!p.points.empty()) slider->SetRange(0, int(p.points.size()) - 1);
            else if (p.integer) slider->SetRange(int(std::ceil(p.minimum)), int(std::floor(p.maximum)));
            else slider->SetRange(0, kSteps);
            slider->SetLineSize(1);
            slider->SetPageSize(!p.points.empty() || p.integer ? 1 : kSteps / 10);
            auto value = std::make_unique<CStatic>();
            value->Create("", WS_CHILD | WS_VISIBLE,
                          RECT{left + kSliderWidth + 8, top + 4, left + kSliderWidth + 8 + kValueWidth, top + kRowHeight - 4},
                          this, kFirstValueId + UINT(i));
            controls.push_back(std::move(label));
            sliders.push_back(slider.get());
            values.push_back(value.get());
            controls.push_back(std::move(slider));
            controls.push_back(std::move(value));
        }
        Refresh();
        SetTimer(kIdleTimer, kIdleMs);
        ShowScrollRange();
        return true;
    }

    // The plug-in's own UI inside this panel's native window; false when it does not load.
    bool MakeOwnUi() {
        Lv2Plugin* plugin = find();
        if (!plugin || plugin->Ui().uri.empty()) return false;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
        QWidget* widget = impl() ? impl()->surface() : nullptr;
        if (!widget) return false;
        // An X error of the UI is noted against this editor, never the end of the program.
        InstallUiXErrorHandlers();
        const Lv2UiInfo ui = plugin->Ui();
        // A UI may send its first atoms while it is made, and hears the plug-in's atom outputs
        // from then on (its answers to them included).
        eventTransfer = MapUri(LV2_ATOM__eventTransfer);
        host = suil_host_new(&EditorPanel::WritePort, &EditorPanel::IndexOfPort, nullptr, nullptr);
        if (!host) return false;
        plugin->ListenToOutputs(true);
        parentId = reinterpret_cast<void*>(widget->winId());
        parentFeature = {LV2_UI__parent, parentId};
        features[0] = &mapFeature;
        features[1] = &unmapFeature;
        features[2] = &parentFeature;
        features[3] = &idleFeature;
        resize = {this, &EditorPanel::ResizeTo};
        resizeFeature = {LV2_UI__resize, &resize};
        features[4] = &resizeFeature;
        features[5] = nullptr;
        {
            UiRun run(this);
            uiInstance = suil_instance_new(host, this, LV2_UI__X11UI, plugin->Uri().c_str(), ui.uri.c_str(),
                                           ui.type.c_str(), ui.bundle.c_str(), ui.binary.c_str(), features);
            if (uiInstance) {
                idle = static_cast<const LV2UI_Idle_Interface*>(
                    suil_instance_extension_data(uiInstance, LV2_UI__idleInterface));
                // The UI starts from the ports' present values.
                Lv2Plugin& p = *plugin;
                for (const Lv2ControlPort& c : p.ControlPorts()) {
                    float v = 0;
                    const int index = p.PortIndex(c.symbol);
                    if (index >= 0 && p.ControlAt(std::uint32_t(index), &v))
                        suil_instance_port_event(uiInstance, std::uint32_t(index), sizeof v, 0, &v);
                }
            }
        }
        // A UI that erred while it was made is reported and goes: the generic editor stands in.
        UiXError error;
        const bool erred = TakeUiXError(this, &error);
        if (!uiInstance || erred) {
            plugin->ListenToOutputs(false);
            FreeUi();
            if (erred && report) report(WhatWentWrong(error));
            return false;
        }
        ownUi = true;
        SetTimer(kIdleTimer, kIdleMs);
        return true;
    }

    bool ownUi = false;

    // How far the generic editor's rows are scrolled up, in pixels.
    int ScrolledBy() const { return scrollTop; }

protected:
    // The rows scroll when more of them than fit the window: a vertical bar over their height.
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        if (!ownUi) ShowScrollRange();
    }
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
        if (bar || ownUi) return CWnd::OnVScroll(code, pos, bar);
        const int page = ClientHeight();
        switch (code) {
        case SB_LINEUP: ScrollTo(scrollTop - kRowHeight); break;
        case SB_LINEDOWN: ScrollTo(scrollTop + kRowHeight); break;
        case SB_PAGEUP: ScrollTo(scrollTop - page); break;
        case SB_PAGEDOWN: ScrollTo(scrollTop + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(int(pos)); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(ContentHeight()); break;
        default: break;
        }
    }
    // The wheel over the rows (not over a slider, which takes it) scrolls three rows a notch.
    BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override {
        if (ownUi) return CWnd::OnMouseWheel(flags, delta, pt);
        ScrollTo(scrollTop - delta * 3 * kRowHeight / 120);
        return TRUE;
    }
    // A slider moved: the message carries its new position (the control's own is set after).
    void OnHScroll(UINT, UINT pos, CScrollBar* bar) override {
        Lv2Plugin* plugin = find();
        for (std::size_t i = 0; i < sliders.size(); ++i) {
            if (reinterpret_cast<CWnd*>(bar) != sliders[i]) continue;
            int low = 0, high = 0;
            sliders[i]->GetRange(low, high);
            // (16 bits of it: a wider range reads the control's, which its next message brings.)
            const bool narrow = low >= -32768 && high <= 32767;
            const int position = std::clamp(narrow ? int(static_cast<short>(pos & 0xFFFF)) : sliders[i]->GetPos(), low, high);
            const float v = ValueOf(ports[i], position);
            if (plugin) plugin->SetControl(ports[i].symbol, v);
            shown[i] = v;
            values[i]->SetWindowText(FromUtf8(TextOf(ports[i], v)).c_str());
        }
    }
    void OnTimer(UINT_PTR id) override {
        if (id != kIdleTimer) return CWnd::OnTimer(id);
        if (ownUi) {
            if (!uiInstance) return;
            UiRun run(this);
            Lv2Plugin* plugin = find();
            if (plugin) {
                // The UI hears of every control port whose value changed since it last looked.
                told.resize(plugin->PortCount(), NAN);
                for (std::uint32_t index = 0; index < told.size(); ++index) {
                    float v = 0;
                    if (!plugin->ControlAt(index, &v) || told[index] == v) continue;
                    told[index] = v;
                    suil_instance_port_event(uiInstance, index, sizeof v, 0, &v);
                }
                // And of what the plug-in's atom outputs said since.
                std::uint32_t port = 0;
                while (plugin->TakeAtom(&port, &atomBuffer))
                    suil_instance_port_event(uiInstance, port, std::uint32_t(atomBuffer.size()), eventTransfer,
                                             atomBuffer.data());
            }
            const bool closing = idle && idle->idle(suil_instance_get_handle(uiInstance)) != 0;
            // A UI that made an X error goes at once, its window with it, and the plug-in is
            // reported; the rack, the score and the other editors go on.
            UiXError error;
            const bool erred = TakeUiXError(this, &error);
            if (closing || erred) {
                // The UI asks to be closed, or erred: its window goes.
                // The report comes first: a message box over the editor's window goes before it.
                KillTimer(kIdleTimer);
                if (erred) FreeUi();
                if (erred && report) report(WhatWentWrong(error));
                if (CWnd* top = GetParent()) top->PostMessage(WM_CLOSE, 0, 0);
            }
            return;
        }
        Refresh();
    }
    void OnDestroy() override {
        KillTimer(kIdleTimer);
        FreeUi();
        CWnd::OnDestroy();
    }
    void PostNcDestroy() override { delete this; }

private:
    int ClientHeight() {
        RECT r{};
        GetClientRect(&r);
        return int(r.bottom - r.top);
    }
    int ContentHeight() const {
        return 2 * kEditorMargin + std::max<int>(1, int(sliders.size())) * kRowHeight;
    }
    // The bar shows the rows' height against the window's; a window grown past the last row
    // scrolls back so that no empty space stands below it.
    void ShowScrollRange() {
        const int page = ClientHeight();
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = ContentHeight() - 1;
        si.nPage = UINT(std::max(page, 0));
        si.nPos = scrollTop;
        SetScrollInfo(SB_VERT, &si, TRUE);
        ScrollTo(scrollTop);
    }
    void ScrollTo(int top) {
        top = std::clamp(top, 0, std::max(0, ContentHeight() - ClientHeight()));
        if (top != scrollTop) ScrollWindow(0, scrollTop - top);
        scrollTop = top;
        SetScrollPos(SB_VERT, top, TRUE);
    }

    // Sliders follow values set elsewhere (a preset, a state read, the plug-in's own UI).
    void Refresh() {
        Lv2Plugin* plugin = find();
        if (!plugin) return;
        for (std::size_t i = 0; i < sliders.size(); ++i) {
            float v = 0;
            if (!plugin->Control(ports[i].symbol, &v) || v == shown[i]) continue;
            shown[i] = v;
            sliders[i]->SetPos(PositionOf(ports[i], v));
            values[i]->SetWindowText(FromUtf8(TextOf(ports[i], v)).c_str());
        }
    }
    void FreeUi() {
        if (ownUi)
            if (Lv2Plugin* plugin = find()) plugin->ListenToOutputs(false);
        if (uiInstance) {
            UiRun run(this);
            suil_instance_free(uiInstance);
        }
        uiInstance = nullptr;
        // What the UI erred on its way out is its own.
        ForgetUiEditor(this);
        if (host) suil_host_free(host);
        host = nullptr;
        idle = nullptr;
    }
    // The UI writes a control port (protocol 0: a float) or sends an atom to an atom input
    // (the atom event transfer: a sampler's file chosen, a note played on its keyboard).
    static void WritePort(SuilController controller, std::uint32_t index, std::uint32_t size, std::uint32_t protocol,
                          const void* buffer) {
        auto* panel = static_cast<EditorPanel*>(controller);
        if (!buffer) return;
        if (protocol != 0 && protocol == panel->eventTransfer) {
            if (Lv2Plugin* plugin = panel->find()) plugin->PostAtom(index, buffer, size);
            return;
        }
        if (protocol != 0 || size != sizeof(float)) return;
        float v = 0;
        std::memcpy(&v, buffer, sizeof v);
        if (Lv2Plugin* plugin = panel->find()) {
            plugin->SetControlAt(index, v);
            if (index < panel->told.size()) panel->told[index] = v;
        }
    }
    // The UI asks for its size: the window's client area takes it, where the window stands.
    static int ResizeTo(LV2UI_Feature_Handle handle, int width, int height) {
        auto* panel = static_cast<EditorPanel*>(handle);
        CWnd* window = panel->GetParent();
        if (!window || width <= 0 || height <= 0) return 1;
        WINDOWPLACEMENT placement{};
        window->GetWindowPlacement(&placement);
        const RECT& r = placement.rcNormalPosition;
        window->MoveWindow(int(r.left), int(r.top), width, height);
        return 0;
    }
    static std::uint32_t IndexOfPort(SuilController controller, const char* symbol) {
        auto* panel = static_cast<EditorPanel*>(controller);
        Lv2Plugin* plugin = panel->find();
        const int index = plugin && symbol ? plugin->PortIndex(symbol) : -1;
        return index < 0 ? LV2UI_INVALID_PORT_INDEX : std::uint32_t(index);
    }

    PluginFinder find;
    FaultReport report;
    std::vector<Lv2ControlPort> ports;
    std::vector<std::unique_ptr<CWnd>> controls;
    std::vector<CSliderCtrl*> sliders;
    std::vector<CStatic*> values;
    std::vector<float> shown;  // the value each slider shows
    int scrollTop = 0;         // the rows' scroll, in pixels
    // The plug-in's own UI.
    SuilHost* host = nullptr;
    SuilInstance* uiInstance = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::vector<float> told;  // the value each port had when the UI was last told
    std::uint32_t eventTransfer = 0;         // the atom event transfer's URID
    std::vector<std::uint8_t> atomBuffer;    // an atom for the UI
    void* parentId = nullptr;
    LV2_Feature parentFeature{LV2_UI__parent, nullptr};
    LV2_Feature mapFeature{LV2_URID__map, nullptr}, unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};  // the editor calls the UI's idle
    LV2UI_Resize resize{};
    LV2_Feature resizeFeature{LV2_UI__resize, nullptr};
    const LV2_Feature* features[6] = {};

public:
    // The URID features the UI shares with the plug-ins.
    void UseUrids(void* map, void* unmap) {
        mapFeature.data = map;
        unmapFeature.data = unmap;
    }
};

EditorPanel* PanelOf(CWnd* window) {
    if (!window || !window->IsWindow()) return nullptr;
    for (CWnd* child = window->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if (auto* panel = dynamic_cast<EditorPanel*>(child)) return panel;
    return nullptr;
}

}  // namespace

bool OpenEditor(CWnd* window, PluginFinder find, bool genericOnly, FaultReport report) {
    if (!window || !window->IsWindow() || !find || !find()) return false;
    if (EditorPanel* old = PanelOf(window)) old->DestroyWindow();
    RECT client{};
    window->GetClientRect(&client);
    auto make = [&](bool own) -> bool {
        auto* panel = new EditorPanel(find, report);
        panel->UseUrids(UridMapData(), UridUnmapData());
        if (!panel->Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, window, 1)) {
            delete panel;
            return false;
        }
        if (own ? panel->MakeOwnUi() : panel->MakeGeneric()) return true;
        panel->DestroyWindow();  // deletes it
        return false;
    };
    return (!genericOnly && make(true)) || make(false);
}

bool IsOwnUi(CWnd* window) {
    EditorPanel* panel = PanelOf(window);
    return panel && panel->ownUi;
}

}  // namespace fw::audio::lv2
