// One rule for hostile definition and sound-set text, shared by the seeded mutation test and the libFuzzer
// target: the text is read as device definitions (every name counted as a scanned instrument)
// and every question is asked of every port kind and instrument; the table keeps its limits and
// every list index it holds points into its lists. Returns what broke, empty when nothing did.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/SoundSets.h"
#include "platform/VSTDeviceDefs.h"

namespace devfuzz {

// The text read as a sound set: every name within its field, every port its player's.
inline std::string CheckSoundSet(std::string_view bytes) {
    SoundSets::ReadText(std::string(bytes));
    const SoundSets::State& s = SoundSets::Current();
    for (int i = 0; i < SoundSets::kPlayers; ++i) {
        if (s.players[i].portId != SoundSets::kFirstPlayerPort + i) return "a player off its port";
        if (s.players[i].name.size() > SoundSets::kNameChars) return "a player's name past its field";
        for (const std::string& slot : s.players[i].slots)
            if (slot.size() > SoundSets::kNameChars) return "a slot's name past its field";
    }
    return {};
}

inline std::string Check(std::string_view bytes) {
    VSTDeviceDefs defs;
    defs.ReadText(std::string(bytes), "", [](const char*) { return true; });
    if (defs.Devices().size() > std::size_t(vstdefs::kMaxDevices)) return "too many devices";
    for (const vstdefs::Device& d : defs.Devices()) {
        for (const auto* lists : {&d.keySwitchLists, &d.noteNameLists})
            for (const auto& l : *lists)
                if (l.entries.size() > std::size_t(vstdefs::kMaxEntries)) return "a list past its limit";
        for (const auto& l : d.ctrlLists)
            if (l.entries.size() > std::size_t(vstdefs::kMaxEntries)) return "a list past its limit";
        for (const auto& l : d.artLists)
            if (l.entries.size() > std::size_t(vstdefs::kMaxEntries)) return "a list past its limit";
        for (const vstdefs::Instrument& r : d.instruments) {
            if (r.noteNameIndex >= int(d.noteNameLists.size()) || r.keySwitchIndex >= int(d.keySwitchLists.size()) ||
                r.ctrlSwitchIndex >= int(d.ctrlLists.size()) || r.artSwitchIndex >= int(d.artLists.size()))
                return "an instrument's list outside its device";
            for (std::uint8_t a : r.articulations)
                if (a > d.articulationNames.size()) return "an articulation outside its device";
        }
    }
    const int ports[] = {0, 999, 1000, 1007, 1500, 2000};
    for (int port : ports) {
        const vstdefs::Device* d = defs.FindForPort(port);
        std::vector<std::string> names{"", "x"};
        if (d)
            for (const auto& r : d->instruments) names.push_back(r.name);
        for (const std::string& n : names) {
            std::vector<VSTKeyEntry> keys;
            VSTControllerName ctrl[vstdefs::kMaxEntries];
            std::uint8_t entry[32];
            defs.GetKeySwitches(port, n.c_str(), keys);
            if (keys.size() > std::size_t(vstdefs::kMaxEntries)) return "a key table past its limit";
            defs.GetKeyList(port, n.c_str(), keys);
            defs.GetControllerNames(port, n.c_str(), ctrl, true, true);
            defs.GetControllerNames(port, n.c_str(), ctrl, false, true);
            for (int code = 999; code <= 1005; ++code) defs.GetArticulation(port, n.c_str(), code, entry);
            defs.FindVolumeController(port, n.c_str());
            defs.GetKeySwitchBase(port, n.c_str());
        }
        char text[64];
        for (int p = 0; p < 128; p += 7) defs.GetPatchName(port, 0, 0, p, text, sizeof text);
        int program = 0;
        for (int i = 0; defs.GetPatchByIndex(port, i, &program, nullptr); ++i)
            if (i > 128) return "more patches than programs";
        defs.BuildPatchMenu(port, "x");
    }
    return {};
}

}  // namespace devfuzz
