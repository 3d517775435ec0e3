/*
 * Holds the dialogs' shared state and registers its return to the defaults as a globals reset.
 */
#include "dialogs/DialogsGlobals.h"

#include "framework/Globals.h"

DialogsGlobals g_dialogs;

void ResetDialogsGlobals() { g_dialogs = DialogsGlobals{}; }

namespace {
[[maybe_unused]] const bool dialogsGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetDialogsGlobals);
}
