// The keys a new mark's side follows (Alt above, Ctrl below), held down for a test.
#pragma once
#include "framework/Input.h"

namespace marktest {

struct HeldKeys {
    const char* name;
    bool alt, ctrl;
};
inline constexpr HeldKeys kNoneAltCtrl[] = {{"none", false, false}, {"Alt", true, false}, {"Ctrl", false, true}};

// The keys down while it lives.
class KeysDown {
public:
    explicit KeysDown(const HeldKeys& keys) {
        script.SetDown(VK_MENU, keys.alt);
        script.SetDown(VK_CONTROL, keys.ctrl);
    }

private:
    fw::inputtest::Script script;
};

}  // namespace marktest
