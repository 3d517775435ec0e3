// The score model's globals live here.
#include "model/ModelGlobals.h"

#include "framework/Globals.h"
#include "platform/PlatformGlobals.h"

ModelGlobals g_model;

void SetLoadedFileVersion(std::uint16_t version, std::uint16_t minor) {
    g_model.loadedFileVersion = version;
    g_model.loadedFileMinor = minor;
    // The platform layer keeps its own copy, so setting the fields directly would leave the two
    // apart.
    g_platform.fileVersion = FileVersion{version, minor};
}

// Pointers and installed hooks return to null; nothing they point to is freed.
void ResetModelGlobals() { g_model = ModelGlobals{}; }

namespace {
[[maybe_unused]] const bool modelGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetModelGlobals);
}

FontRef* DefaultFontTable() {
    static FontRef table[16];
    return table;
}
