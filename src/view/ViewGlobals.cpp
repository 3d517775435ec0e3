/*
 * Defines the score view's globals and registers a reset to their defaults.
 */
#include "view/ViewGlobals.h"

#include "framework/Globals.h"

ViewGlobals g_view;

void ResetViewGlobals() { g_view = ViewGlobals{}; }

namespace {
const bool viewGlobalsResetRegistered = (fw::RegisterGlobalsReset(&ResetViewGlobals), true);
}  // namespace
