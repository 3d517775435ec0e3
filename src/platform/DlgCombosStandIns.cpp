/*
 * Makes the base device definitions answer that they know nothing: the queries return false, 0 or
 * -1 without looking at the port or instrument. A derived object overrides what it can answer, and
 * callers reach whichever object is in force through one pointer, which starts at the built-in
 * one.
 */
#include "platform/DlgCombosStandIns.h"

#include <string>

#include "framework/CodePage.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"

bool VSTDeviceDefs::GetControllerNames(int, const char*, VSTControllerName*, bool, bool) { return false; }
bool VSTDeviceDefs::GetKeyList(int, const char*, std::vector<VSTKeyEntry>&) { return false; }
bool VSTDeviceDefs::GetKeySwitches(int, const char*, std::vector<VSTKeyEntry>&) { return false; }
int VSTDeviceDefs::GetKeySwitchBase(const char*) { return -1; }
bool VSTDeviceDefs::GetPatchByIndex(int, int, std::uint32_t, std::uint32_t*) { return false; }
bool VSTDeviceDefs::GetPatchName(int, int, std::uint32_t, int, char* text, std::size_t size) {
    // The buffer reads as an empty string even though the call fails; with size 0 there is no room
    // for the terminator, so nothing is written.
    if (text && size) text[0] = 0;
    return false;
}

bool VSTDeviceDefs::GetArticulation(int, const char*, int, std::uint8_t*) { return false; }
int VSTDeviceDefs::FindVolumeController(int, const char*) { return -1; }
bool VSTDeviceDefs::HasLegato(int, const char*) { return false; }
int VSTDeviceDefs::GetSoundValue(int, const char*, int) { return 0; }
int VSTDeviceDefs::GetSoundByte(int, const char*, int) { return 0; }
int VSTDeviceDefs::GetSoundSetupValue(int, const char*) { return 0; }
int VSTDeviceDefs::GetSoundNameValue(int, const char*) { return 0; }
int VSTDeviceDefs::GetSoundCount(int, const char*) { return 0; }
bool VSTDeviceDefs::GetSound(int, const char*, int, VSTSound*) { return false; }

namespace {

VSTDeviceDefs g_noDefs;
VSTDeviceDefs* g_defs = &g_noDefs;

}  // namespace

VSTDeviceDefs* GetVSTDeviceDefs() { return g_defs; }
// Null puts the built-in object back, which keeps GetVSTDeviceDefs from returning null. The
// pointer is not owned, so an owner must reset it before destroying its object.
void SetVSTDeviceDefs(VSTDeviceDefs* defs) { g_defs = defs ? defs : &g_noDefs; }
