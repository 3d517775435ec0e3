/*
 * Defines the shared globals and registers their reset.
 */
#include "app/AppGlobals.h"

#include "framework/Globals.h"

AppGlobals g_app;

namespace {
// Nulls the singleton pointers without freeing their objects.
void ResetAppGlobals() { g_app = AppGlobals{}; }
[[maybe_unused]] const bool appGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetAppGlobals);
}  // namespace
