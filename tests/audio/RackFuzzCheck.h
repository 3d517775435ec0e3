// One rule for hostile rack texts and layouts, shared by the seeded mutation test and the
// libFuzzer target: the bytes are read into the rack over a small engine of its own (an
// instrument "GM", the layouts' player and reverb), and the rack keeps its limits, its ports
// stay unique and every slot holds a plug-in of the catalogue. Returns what broke, empty when
// nothing did.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "audio/EngineHost.h"
#include "audio/LayoutImport.h"
#include "audio/RackText.h"
#include "platform/PlugInRack.h"

namespace rackfuzz {

inline int Engine(int op, fw::audio::EngineWord a1, fw::audio::EngineWord a2, fw::audio::EngineWord a3,
                  fw::audio::EngineWord, float, fw::audio::EngineWord) {
    namespace a = fw::audio;
    static const char* names[] = {"GM", kLayoutPlayerName, kLayoutReverbName};
    static std::uint8_t state[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    switch (op) {
    case a::kOpCountDrivers: *reinterpret_cast<std::int32_t*>(a1) = 0; return 0;
    case a::kOpListPlugIns:
        if (!a1) {
            *reinterpret_cast<std::int32_t*>(a2) = 3;
            return 0;
        }
        for (int i = 0; i < 3 && i < a3; ++i) {
            auto& r = reinterpret_cast<a::PlugInRecord*>(a1)[i];
            r = a::PlugInRecord{};
            r.id = std::uint32_t(0x100 + i);
            std::strcpy(r.name, names[i]);
            r.instrument = i < 2 ? 1 : 0;
        }
        return 0;
    case a::kOpGetInstrumentState:
    case a::kOpGetEffectState:
        *reinterpret_cast<const std::uint8_t**>(a1) = state;
        *reinterpret_cast<std::uint32_t*>(a2) = sizeof state;
        return 0;
    case a::kOpInstrumentPresets:
    case a::kOpEffectPresets: *reinterpret_cast<std::int32_t*>(a2) = 0; return 0;
    default: return 0;
    }
}

inline std::string Check(std::string_view bytes) {
    if (!EngineHost::IsOpen()) {
        EngineHost::SetEngine(&Engine);
        EngineHost::Start(nullptr);
    }
    VSTRackText::SetReloadQuestion([](const std::string&) { return false; });
    PlugInTable::CloseAll();
    VSTRackText::Read(bytes.data(), bytes.size());
    VSTRackText::SetReloadQuestion(nullptr);
    if (PlugInTable::GetCount() > PlugInTable::kMaxInstruments || PlugInTable::GetEffectCount() > PlugInTable::kMaxEffects)
        return "the rack past its limits";
    std::set<int> ports;
    for (int i = 0; i < PlugInTable::GetCount(); ++i) {
        const PlugInSlot& s = *PlugInTable::GetSlot(i);
        if (!ports.insert(s.GetPortId()).second) return "two instruments on one port";
        if (!EngineHost::FindPlugInById(s.GetId(), nullptr)) return "a slot holds no plug-in of the catalogue";
    }
    for (int i = 0; i < PlugInTable::GetEffectCount(); ++i)
        if (!EngineHost::FindPlugInById(PlugInTable::GetEffect(i)->GetId(), nullptr)) return "an effect not in the catalogue";
    // A written rack reads back to itself, also with the text's plug-ins that are not installed
    // carried on.
    const std::string text = VSTRackText::Write();
    const std::string carried = VSTRackText::Write(VSTRackText::MissingElements(bytes.data(), bytes.size()));
    const int instruments = PlugInTable::GetCount(), effects = PlugInTable::GetEffectCount();
    PlugInTable::CloseAll();
    VSTRackText::Read(text.data(), text.size());
    if (PlugInTable::GetCount() != instruments) return "the written rack reads back otherwise";
    PlugInTable::CloseAll();
    VSTRackText::Read(carried.data(), carried.size());
    if (PlugInTable::GetCount() != instruments || PlugInTable::GetEffectCount() != effects)
        return "the rack written with the missing plug-ins reads back otherwise";
    PlugInTable::CloseAll();
    return {};
}

}  // namespace rackfuzz
