/*
 * Defines the shared notation state and registers a reset that restores its member defaults.
 */
#include "notation/NotationGlobals.h"

#include "framework/Globals.h"

NotationGlobals g_notation;

void ResetNotationGlobals() { g_notation = NotationGlobals{}; }

namespace {
[[maybe_unused]] const bool notationGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetNotationGlobals);
}
