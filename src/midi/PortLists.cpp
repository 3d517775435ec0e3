/*
 * Finds the MIDI devices of the system, gives each a port id, and keeps the user's chosen inputs
 * and outputs open and remembered in the registry. LoadMidiPorts runs the whole start-up:
 * EnumDevices must come first, because a list's Load looks up each remembered name among the
 * system's devices to get an id and a handle. The lists own the handles they open and close them
 * when they are emptied or destroyed. EnumDevices and the output list's AfterLoad also correct the
 * device choices in the preferences.
 */
#include "midi/PortLists.h"

#include <cstdio>
#include <cstring>

#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "framework/Midi.h"
#include "framework/Registry.h"
#include "model/Preferences.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "platform/SoundSets.h"

namespace {

bool contains(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The word of the sample player's output names that a port holds, or null.
const char* SamplePlayerWord(const std::string& name) {
    // The studio word is tried first, so a name that holds both words counts as a studio port.
    for (const char* word : {SoundSets::kStudioPortWord, SoundSets::kPlayerPortWord})
        if (contains(name, word)) return word;
    return nullptr;
}

// The previous version's key: the major version digit (the third character from the end) 3.
std::string previousKey(const std::string& key) {
    std::string older = key;
    // The path must end in a version such as "4.0", whose third character from the end is the
    // major digit: "4.0" becomes "3.0". A path under three characters is returned unchanged.
    if (older.size() >= 3) older[older.size() - 3] = '3';
    return older;
}

bool keyExists(const std::string& path) {
    RegKeyRecord key;
    return OpenRegKey(key, path.c_str(), nullptr, KEY_READ, HKEY_CURRENT_USER);
}

}  // namespace

// Works in two passes so that every output comes before the first input. With outputs A, a sample
// player and B followed by one input, the ids are 0, 1000, 2 and 3: the special ports have ranges
// of their own, but still use up a number in the ordinary count.
int EnumDevices(CSystemDevices& system) {
    system.RemoveAll();
    system.defaultSynth = -1;
    system.samplePlayerPresent = false;
    const std::vector<fw::midi::PortInfo> ports = fw::midi::ListPorts();
    int outputs = 0, samplePlayers = 0, samplers = 0;
    for (const fw::midi::PortInfo& p : ports) {
        if (p.kind != fw::midi::Kind::Output) continue;
        DeviceRecord r;
        r.kind = CDevices::kOutput;
        fw::CopyText(r.name, sizeof r.name, p.name);
        if (const char* word = SamplePlayerWord(p.name)) {
            r.id = std::int16_t(1000 + samplePlayers++);
            system.samplePlayerPresent = true;
            // The sample player's players find their outputs by the word the first one holds.
            if (SoundSets::Current().portPattern.empty()) SoundSets::Current().portPattern = word;
        } else if (contains(p.name, "Stream MidiOut") || contains(p.name, "StreamOut: Port")) {
            r.id = std::int16_t(1500 + samplers++);
        } else {
            r.id = std::int16_t(outputs);
        }
        if (p.synthesizer && system.defaultSynth < 0) system.defaultSynth = r.id;
        system.Add(r);
        ++outputs;
    }
    // Runs once all outputs are in the list and before the inputs are added.
    SoundSets::AssignPorts(false, system);
    int inputs = 0;
    for (const fw::midi::PortInfo& p : ports) {
        if (p.kind != fw::midi::Kind::Input) continue;
        DeviceRecord r;
        r.kind = CDevices::kInput;
        r.id = std::int16_t(outputs + inputs++);
        fw::CopyText(r.name, sizeof r.name, p.name);
        system.Add(r);
    }
    // With 3 outputs a remembered device 5 is replaced by the default synthesizer. Without a
    // synthesizer the preference stays as it is.
    if (g_preferences.Word(Preferences::kDefaultDevice) >= outputs && system.defaultSynth >= 0) {
        g_preferences.SetWord(Preferences::kDefaultDevice, std::int16_t(system.defaultSynth));
        g_preferences.SetWord(Preferences::kThruDevice, std::int16_t(system.defaultSynth));
        g_preferences.SetWord(Preferences::kDefaultDeviceChannel, 0);
    }
    return outputs + inputs;
}

// Inside a destructor a virtual call no longer reaches a subclass, so the version that closes the
// handles is named outright.
CMidiPorts::~CMidiPorts() { CMidiPorts::RemoveAll(); }

void CMidiPorts::CloseAll() {
    for (DeviceRecord& r : records_)
        if (r.handle) {
            fw::midi::Close(r.handle);
            // A zero handle marks the record as closed, so a second call does not close the port
            // again.
            r.handle = 0;
        }
}

bool CMidiPorts::AnyOpen() const {
    for (const DeviceRecord& r : records_)
        if (r.handle) return true;
    return false;
}

void CMidiPorts::RemoveAll() {
    // The handles live in the records, so they must be closed before the records go.
    CloseAll();
    records_.clear();
}

const char* CMidiPorts::keyName() const { return kind_ == kInput ? "MIDI Input Devices" : "MIDI Output Devices"; }
const char* CMidiPorts::countName() const { return kind_ == kInput ? "MaxInPort" : "MaxOutPort"; }

// Works on a copy of the system's record, so the handle is set in this list only. The first device
// that matches kind and name decides the result, even when its open fails.
bool CMidiPorts::OpenByName(const CDevices& system, const char* name) {
    for (int i = 0; i < system.GetCount(); ++i) {
        DeviceRecord r = system.GetAt(i);
        if (r.kind != kind_ || std::strcmp(r.name, name) != 0) continue;
        r.handle = kind_ == kInput ? fw::midi::OpenInput(r.name) : fw::midi::OpenOutput(r.name);
        Add(r);
        return r.handle != 0;
    }
    return false;
}

// Values are named "0", "1" and so on up to the stored count, of which at most 1024 are tried. A
// missing or empty value is passed over without ending the loop.
void CMidiPorts::Load(const CDevices& system, const std::string& programKey) {
    RemoveAll();
    RegKeyRecord key;
    if (OpenRegKey(key, programKey.c_str(), keyName(), KEY_READ, HKEY_CURRENT_USER)) {
        DWORD count = 0;
        GetRegDword(key, countName(), count);
        for (DWORD i = 0; i < count && i < 1024; ++i) {
            char name[128] = {};
            if (GetRegStringNoDefault(key, std::to_string(i).c_str(), name, sizeof name) && name[0])
                OpenByName(system, name);
        }
    }
    // Reached when nothing was remembered or no remembered name is in the system now. Only the
    // first device of the kind is tried: if it does not open, the list stays empty.
    if (GetCount() == 0)
        for (int i = 0; i < system.GetCount(); ++i)
            if (system.GetAt(i).kind == kind_) {
                DeviceRecord r = system.GetAt(i);
                r.handle = kind_ == kInput ? fw::midi::OpenInput(r.name) : fw::midi::OpenOutput(r.name);
                if (r.handle) Add(r);
                break;
            }
    AfterLoad();
}

// Outputs that are not available are left out and the rest numbered without gaps: of ports A, B, C
// with B unavailable, A is "0", C is "1" and the count is 2. Load depends on that, as it stops at
// the count.
bool CMidiPorts::Save(const std::string& programKey) {
    RegKeyRecord key;
    if (!OpenRegKey(key, programKey.c_str(), keyName(), KEY_WRITE, HKEY_CURRENT_USER)) return false;
    std::vector<RegValueData> values;
    DWORD written = 0;
    for (const DeviceRecord& r : records_) {
        if (kind_ == kOutput && !IsPortAvailable(r.id)) continue;
        // The data of a REG_SZ value includes its ending null, which the string's own size does
        // not count.
        values.push_back({std::to_string(written++), REG_SZ, std::string(r.name) + '\0'});
    }
    values.push_back({countName(), REG_DWORD, std::string(reinterpret_cast<const char*>(&written), 4)});
    return RegSetValues(key.hKey, values) == ERROR_SUCCESS;
}

void CMidiOutPorts::AfterLoad() {
    const int chosen = g_preferences.Word(Preferences::kDefaultDevice);
    if (GetCount() == 0 || GetHandle(chosen) != 0) return;
    const auto first = std::int16_t(GetIdAt(0));
    g_preferences.SetWord(Preferences::kThruDevice, first);
    g_preferences.SetWord(Preferences::kDefaultDevice, first);
}

void LoadMidiPorts(CSystemDevices& system, CMidiInPorts& in, CMidiOutPorts& out) {
    EnumDevices(system);
    const std::string current = g_platform.programKeyPath;
    // Must be settled before the lists load, as it decides which version's key they read from.
    const bool fresh = !keyExists(current + "\\Preferences");
    const std::string from = fresh ? previousKey(current) : current;
    // Only choices there are to copy are copied: a first start of a new installation writes nothing.
    const bool copy = fresh && (keyExists(from + "\\MIDI Input Devices") || keyExists(from + "\\MIDI Output Devices"));
    in.Load(system, from);
    out.Load(system, from);
    if (copy) {
        in.Save(current);
        out.Save(current);
    }
}

// The definitions are asked by port id, but the name manager wants the port's position in the
// output list, hence the IndexOfId. Both are asked for patch 0 of the bank.
std::uint32_t PortBankWord(int port, int channel, int bankIndex) {
    std::uint32_t word = 0;
    if (GetVSTDeviceDefs()->GetPatchByIndex(port, bankIndex, 0, &word)) return word;
    return GetNameMgr()->GetBankWordByIndex(GetMidiOutPorts()->IndexOfId(port), channel, bankIndex, 0);
}
