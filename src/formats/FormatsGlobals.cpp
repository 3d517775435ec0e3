/*
 * Defines the importers' shared state and registers, during static initialisation, its return to
 * defaults.
 */
#include "formats/FormatsGlobals.h"

#include "framework/Globals.h"

FormatsGlobals g_formats;

namespace {
void ResetFormatsGlobals() { g_formats = FormatsGlobals{}; }
[[maybe_unused]] const bool formatsGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetFormatsGlobals);
}  // namespace
