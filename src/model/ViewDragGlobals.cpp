// The drags' globals live here.
#include "model/ViewDragGlobals.h"

#include "framework/Globals.h"

ViewDragGlobals g_viewDrag;

void ResetViewDragGlobals() { g_viewDrag = ViewDragGlobals{}; }

namespace {
[[maybe_unused]] const bool viewDragGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetViewDragGlobals);
}  // namespace
