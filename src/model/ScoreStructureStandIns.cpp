/*
 * Keeps one shared output-ports hook behind an accessor and registers a reset that sets it to
 * null.
 */
#include "model/ScoreStructureStandIns.h"

#include "model/Score.h"

#include <algorithm>

#include "framework/Globals.h"
#include "model/PageSetup.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"

#include <cstring>

#include "model/ItemFactory.h"
#include "platform/Theory.h"

// Built on first call, so other static initializers can use it safely early.
ChosenOutputPortsFn& ChosenOutputPorts() {
    static ChosenOutputPortsFn ports;
    return ports;
}

namespace {
void ResetOutputPorts() {
    ChosenOutputPorts() = nullptr;
}
// Exists only so its initializer runs the registration at startup.
[[maybe_unused]] const bool registeredPorts = fw::RegisterGlobalsReset(&ResetOutputPorts);
}  // namespace
