// A deliberately faulty X11 UI for trying the editors' X error handling by hand: it shows a grey
// panel in the host's window on a display connection of its own and, at its 25th idle call (about
// a second after it is shown), maps a window that does not exist, which is an X error (BadWindow
// of the request MapWindow). Its plug-in is the tests' gain under another URI; the bundle is built
// into build/test-lv2-faulty, off the tests' LV2 path.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace {

constexpr const char* kFaultyUiUri = "urn:zelmarin:test:faultyui#ui";
constexpr int kIdlesBeforeTheError = 25;
constexpr unsigned long kNoSuchWindow = 0x1fffffff;

struct FaultyUi {
    Display* display = nullptr;
    Window window = 0;
    int idles = 0;
};

LV2UI_Handle InstantiateUi(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function, LV2UI_Controller,
                           LV2UI_Widget* widget, const LV2_Feature* const* features) {
    Window parent = 0;
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0) parent = Window(reinterpret_cast<std::uintptr_t>(features[i]->data));
    auto* ui = new FaultyUi;
    ui->display = XOpenDisplay(nullptr);
    if (!ui->display || !parent) {
        if (ui->display) XCloseDisplay(ui->display);
        delete ui;
        return nullptr;
    }
    ui->window = XCreateSimpleWindow(ui->display, parent, 0, 0, 300, 100, 0, 0, 0x808080);
    XMapWindow(ui->display, ui->window);
    XFlush(ui->display);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window));
    return ui;
}

void CleanupUi(LV2UI_Handle handle) {
    auto* ui = static_cast<FaultyUi*>(handle);
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
    delete ui;
}

void PortEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

int Idle(LV2UI_Handle handle) {
    auto* ui = static_cast<FaultyUi*>(handle);
    if (++ui->idles == kIdlesBeforeTheError) {
        XMapWindow(ui->display, kNoSuchWindow);
        XSync(ui->display, False);
    }
    return 0;
}

const LV2UI_Idle_Interface kIdle = {Idle};

const void* ExtensionData(const char* uri) { return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr; }

const LV2UI_Descriptor kUiDescriptor = {kFaultyUiUri, InstantiateUi, CleanupUi, PortEvent, ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &kUiDescriptor : nullptr;
}
