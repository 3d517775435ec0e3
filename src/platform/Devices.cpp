/*
 * Answers questions about a list of port records: names, handles, channels and availability.
 * Callers pass port ids, and IndexOfId turns an id into a place in the list, which is what the
 * name manager's calls take. One list at a time is installed as the output ports. The name
 * manager's callbacks, registered during static initialisation, read that pointer when they run,
 * so a list installed later takes effect without registering again.
 */
#include "platform/Devices.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "platform/PlugInRack.h"
#include "platform/PlatformGlobals.h"
#include "platform/SoundSets.h"
#include "platform/Theory.h"

int CDevices::GetIdAt(int index) const {
    return index >= 0 && index < GetCount() ? records_[std::size_t(index)].id : -1;
}

int CDevices::IndexOfId(int portId) {
    for (int i = 0; i < GetCount(); ++i)
        if (records_[std::size_t(i)].id == portId) return i;
    return -1;
}

DeviceRecord* CDevices::FindById(int portId) {
    const int index = IndexOfId(portId);
    // IndexOfId is virtual, so its answer is checked against both ends of records_ before use. The
    // pointer leads into the vector and may dangle once Add makes it grow or RemoveAll empties it.
    return index < 0 || index >= GetCount() ? nullptr : &records_[std::size_t(index)];
}

bool CDevices::IsInputPort(int portId) {
    const DeviceRecord* record = FindById(portId);
    return record && record->kind == kInput;
}

std::uint32_t CDevices::GetHandle(int portId) {
    const DeviceRecord* record = FindById(portId);
    return record ? record->handle : 0;
}

int CDevices::FindIdByName(const char* name) {
    if (!name) return -1;
    static const char kEngine[] = "Sample Studio:";
    if (const char* at = std::strstr(name, kEngine)) {
        // Slot number n is port 1999 + n; a number that names no engine port is no id.
        const char* number = at + sizeof kEngine - 1;
        if (*number == ' ') ++number;
        // The digit test comes first because strtol would also accept a sign or further spaces.
        // Text after the digits is ignored.
        const long n = std::isdigit(static_cast<unsigned char>(*number)) ? std::strtol(number, nullptr, 10) : 0;
        // "Sample Studio: 3" gives 2002. The largest number accepted is 30768, which gives 32767,
        // the highest id that a record's 16-bit field can hold.
        return n >= 1 && n <= INT16_MAX - 1999 ? int(1999 + n) : -1;
    }
    for (const DeviceRecord& r : records_)
        if (std::strcmp(r.name, name) == 0) return r.id;
    return -1;
}

void CDevices::GetDeviceName(int portId, char* text, std::size_t size) {
    // The engine's rack goes before the records; an id from 2000 without a slot still falls
    // through to them.
    if (portId >= kFirstEnginePortId)
        if (const PlugInSlot* slot = PlugInTable::GetSlot(PlugInTable::IndexOfPort(portId))) {
            slot->GetDisplayName(PlugInTable::IndexOfPort(portId), text, size);
            return;
        }
    const DeviceRecord* record = FindById(portId);
    fw::CopyText(text, size, record ? record->name : "None");
}

void CDevices::GetDeviceNameWithChannel(int portId, int channel, char* text, std::size_t size) {
    char name[128] = {};
    GetDeviceName(portId, name, sizeof name);
    std::string out = name;
    if (channel != -1) out += "-" + std::to_string(channel + 1);
    fw::CopyText(text, size, out);
}

bool CDevices::IsChannelInMask(int portId, int channel) {
    const DeviceRecord* record = FindById(portId);
    if (!record || channel < 0 || channel > 15) return false;
    // Bits run opposite to channels: channel 0 shifts by 15, channel 9 by 6. The range check above
    // keeps the shift between 0 and 15.
    return (record->channelMask >> (15 - channel)) & 1;
}

bool CDevices::IsPortAvailable(int portId) {
    // Sample-player and rack ports count as available without an open handle; any other port needs
    // a nonzero one.
    if (IsSamplePlayerPort(portId)) return true;
    if (portId >= kFirstEnginePortId && PlugInTable::IndexOfPort(portId) >= 0) return true;
    return GetHandle(portId) != 0;
}

bool CDevices::IsSamplePlayerPort(int portId) { return portId >= 1000 && portId < 1500 && FindById(portId); }

void CDevices::GetPortName(int portId, char* text, std::size_t size) {
    const DeviceRecord* record = FindById(portId);
    fw::CopyText(text, size, record ? record->name : "");
}

void CDevices::GetNoteName(int portId, int channel, std::uint32_t patchWord, int pitch, char* text, std::size_t size) {
    std::string name;
    CTheory::AppendOctave(pitch, 0, g_platform.noteNameStyle, name);
    // A key list of the instrument serving the port names the key, unless it spells notes.
    const CNameMgr* names = GetNameMgr();
    // A list index despite its name; it is -1 for a port the list lacks.
    const int port = IndexOfId(portId);
    if (!names->UsesSpelledNoteNames(port, channel, patchWord)) name = names->GetNoteList(port, channel, patchWord)->GetName(pitch);
    fw::CopyText(text, size, name);
}

bool CDevices::GetPatchName(int portId, int channel, std::uint32_t patchWord, char* text, std::size_t size) {
    char name[257] = {};
    GetNameMgr()->GetPatchName(IndexOfId(portId), channel, patchWord, name, sizeof name);
    fw::CopyText(text, size, name);
    // Judged on the local copy, so the size of the caller's buffer does not change the answer.
    return name[0] != 0;
}

bool CDevices::HasPatchName(int portId, int channel, std::uint32_t patchWord) {
    char name[257] = {};
    return GetPatchName(portId, channel, patchWord, name, sizeof name);
}

void CDevices::GetControllerName(int portId, int channel, int controller, char* text, std::size_t size) {
    GetNameMgr()->GetControllerName(IndexOfId(portId), channel, controller, text, size);
}

bool CDevices::IsBankSelectController(int portId, int channel, int controller) {
    const int method = GetNameMgr()->GetBankSelMethod(IndexOfId(portId), channel);
    if (controller == 0) return method == 0 || method == 1;
    if (controller == 32) return method == 0 || method == 2;
    return false;
}

namespace {
CDevices g_noPorts;
CDevices* g_ports = &g_noPorts;

// The name manager finds a port's place among the output ports through this list.
[[maybe_unused]] const bool g_portIndexGiven =
    (SetPortIndexOfId([](int portId) { return g_ports->IndexOfId(portId); }), true);
// ... and the instrument manager's dialogs list the output ports by their records.
[[maybe_unused]] const bool g_portListGiven =
    (CNameMgr::SetOutputPortSource([] { return g_ports->GetCount(); },
                                   [](int index) { return std::string(g_ports->GetAt(index).name); }),
     true);
// ... and names a sample player's port by its player.
[[maybe_unused]] const bool g_playerNamesGiven = (CNameMgr::SetPlayerNameSource([](int index, std::string* name) {
                                                      // GetAt does not check its index, so the range is
                                                      // tested first. A false return leaves *name
                                                      // untouched.
                                                      if (index < 0 || index >= g_ports->GetCount()) return false;
                                                      const int id = g_ports->GetAt(index).id;
                                                      if (!g_ports->IsSamplePlayerPort(id)) return false;
                                                      SoundSets::GetPortDisplayName(id, *name);
                                                      return true;
                                                  }),
                                                  true);
}  // namespace

CDevices* GetMidiOutPorts() { return g_ports; }
// The list is neither copied nor owned: it must stay alive until another one is installed. Null
// brings back the empty list, so g_ports can be used without a null check.
void SetMidiOutPorts(CDevices* ports) { g_ports = ports ? ports : &g_noPorts; }
