/*
 * Defines the shared interface state and registers its reset to start-up values.
 */
#include "platform/StdDlgGlobals.h"

#include "framework/Globals.h"

UiGlobals g_ui;

void ResetUiGlobals() { g_ui = UiGlobals{}; }

namespace {
[[maybe_unused]] const bool uiGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetUiGlobals);
}
