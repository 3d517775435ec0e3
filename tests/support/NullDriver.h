// The audio engine's null output, for the tests that render through the engine without a
// sound server.
#pragma once
#include <string>

#include "audio/EngineHost.h"

namespace testsupport {

// The name of the engine's null output driver ("[null] ..."); empty when the engine lists none.
inline std::string NullDriverName() {
    for (int i = 0; i < EngineHost::DriverCount(); ++i) {
        char name[300] = {};
        EngineHost::GetDriverName(i, name, sizeof name);
        if (std::string(name).rfind("[null]", 0) == 0) return name;
    }
    return {};
}

}  // namespace testsupport
