/*
 * Defines the libraries' shared state and registers a reset that nulls its library pointers
 * without freeing them.
 */
#include "libraries/LibrariesGlobals.h"

#include "framework/Globals.h"

LibrariesGlobals g_libraries;

void ResetLibrariesGlobals() { g_libraries = LibrariesGlobals{}; }

namespace {
[[maybe_unused]] const bool librariesGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetLibrariesGlobals);
}
