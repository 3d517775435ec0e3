// An audio engine for tests behind the engine host's opcode interface: it answers every opcode
// from its tables (drivers, catalogue, a result per opcode), keeps the calls it got, and runs
// audio blocks through the host callback on the caller's thread. By default the host is started
// on it at once (one driver "[null] 无声输出", one instrument), so messages for the rack's
// instruments are queued; the host is shut down and our engine put back when it goes.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "audio/EngineHost.h"
#include "platform/PlugInRack.h"
#include "support/RealtimeGuard.h"

namespace testsupport {

class FakeEngine {
public:
    using Word = fw::audio::EngineWord;
    struct Call {
        int op;
        Word a1, a2, a3, a4;
        float a5;
    };

    explicit FakeEngine(bool open = true) {
        Current() = this;
        PlugInTable::CloseAll();
        EngineHost::SetClient({});
        EngineHost::SetEngine(&FakeEngine::Opcode);
        drivers.push_back(Driver("null", "无声输出", 44100));
        plugins.push_back(PlugIn(0x1234, "GM", true));
        if (open) EngineHost::Start(nullptr);
    }
    ~FakeEngine() {
        EngineHost::Shutdown();
        EngineHost::SetEngine(nullptr);
        EngineHost::SetClient({});
        PlugInTable::CloseAll();
        Current() = nullptr;
    }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    static fw::audio::DriverInfo Driver(const char* type, const char* device, std::uint32_t rate, bool panel = false) {
        fw::audio::DriverInfo d;
        std::snprintf(d.type, sizeof d.type, "%s", type);
        std::snprintf(d.device, sizeof d.device, "%s", device);
        d.sampleRate = rate;
        d.hasPanel = panel ? 1 : 0;
        return d;
    }
    static fw::audio::PlugInRecord PlugIn(std::uint32_t id, const char* name, bool instrument) {
        fw::audio::PlugInRecord r;
        r.id = id;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        r.instrument = instrument ? 1 : 0;
        return r;
    }

    // An instrument of that name appended to the rack and put on a port, carrying the engine
    // slot number HandleOf(portId).
    PlugInSlot& AddSlot(int portId, const std::string& name, bool muted = false) {
        PlugInTable::AddInstrument(PlugInTable::GetCount(), PlugIn(0x5000 + std::uint32_t(portId), name.c_str(), true));
        PlugInSlot& added = *PlugInTable::GetSlot(PlugInTable::GetCount() - 1);
        added.SetPortId(portId);
        added.SetEngineHandle(HandleOf(portId));
        added.SetMuted(muted);
        return added;
    }
    static EngineHandle HandleOf(int portId) { return EngineHandle(portId % 1000); }

    // One audio block of `ms` milliseconds as the engine runs it: what the host handed over,
    // and the locks and allocations the host's block made (it may make none).
    struct Block {
        std::vector<fw::audio::EngineEvent> events;
        fw::audio::EngineTransport transport;
        int listCount = 0;
        int locks = 0, allocations = 0;
    };
    Block RunBlock(double ms = 512 * 1000.0 / 44100) {
        Block block;
        fw::audio::EngineEventList* list = nullptr;
        fw::audio::EngineTransport* transport = nullptr;
        if (callback) {
            RealtimeGuard guard;
            callback(fw::audio::kReasonAudioBlock, Word(&list), Word(&transport), 0, 0, float(ms), 0, 0);
            block.locks = guard.Locks();
            block.allocations = guard.Allocations();
        }
        if (list) {
            block.listCount = list->count;
            for (int i = 0; i < list->count; ++i) block.events.push_back(*list->events[i]);
        }
        if (transport) block.transport = *transport;
        return block;
    }
    // The calls of one opcode, in order.
    std::vector<Call> CallsOf(int op) const {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.op == op) found.push_back(c);
        return found;
    }
    std::vector<int> Opcodes() const {
        std::vector<int> ops;
        for (const Call& c : calls) ops.push_back(c.op);
        return ops;
    }

    std::vector<fw::audio::DriverInfo> drivers;
    std::vector<fw::audio::PlugInRecord> plugins;
    std::map<int, int> results;  // an opcode's result (0 when not set)
    // The preset names of a plug-in by its id, and the state chunk of a loaded instance by
    // (instrument, id, engine slot).
    std::map<std::uint32_t, std::vector<std::string>> presets;
    std::map<std::tuple<bool, std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> states;
    std::vector<Call> calls;
    fw::audio::EngineCallbackFn callback = nullptr;
    std::string recordPath;

private:
    static FakeEngine*& Current() {
        static FakeEngine* current = nullptr;
        return current;
    }
    static int Opcode(int op, Word a1, Word a2, Word a3, Word a4, float a5, Word) {
        FakeEngine* e = Current();
        if (!e) return -1;
        e->calls.push_back({op, a1, a2, a3, a4, a5});
        const auto set = e->results.find(op);
        const int result = set == e->results.end() ? 0 : set->second;
        if (result != 0) return result;
        switch (op) {
        case fw::audio::kOpSetCallback: e->callback = reinterpret_cast<fw::audio::EngineCallbackFn>(a1); break;
        case fw::audio::kOpClose: e->callback = nullptr; break;
        case fw::audio::kOpCountDrivers: *reinterpret_cast<std::int32_t*>(a1) = std::int32_t(e->drivers.size()); break;
        case fw::audio::kOpDescribeDriver:
            if (a3 >= 0 && a3 < Word(e->drivers.size()))
                *reinterpret_cast<fw::audio::DriverInfo*>(a1) = e->drivers[std::size_t(a3)];
            break;
        case fw::audio::kOpListPlugIns:
            if (!a1)
                *reinterpret_cast<std::int32_t*>(a2) = std::int32_t(e->plugins.size());
            else
                for (Word i = 0; i < a3 && i < Word(e->plugins.size()); ++i)
                    reinterpret_cast<fw::audio::PlugInRecord*>(a1)[i] = e->plugins[std::size_t(i)];
            break;
        case fw::audio::kOpArmRecording: e->recordPath = reinterpret_cast<const char*>(a1); break;
        case fw::audio::kOpInstrumentPresets:
        case fw::audio::kOpEffectPresets: {
            const auto& names = e->presets[std::uint32_t(a3)];
            auto* count = reinterpret_cast<std::int32_t*>(a2);
            if (!a1) {
                *count = std::int32_t(names.size());
                break;
            }
            auto* out = reinterpret_cast<fw::audio::PresetName*>(a1);
            for (std::int32_t i = 0; i < *count && i < std::int32_t(names.size()); ++i) {
                out[i].number = i;
                std::snprintf(out[i].name, sizeof out[i].name, "%s", names[std::size_t(i)].c_str());
            }
            break;
        }
        case fw::audio::kOpSetInstrumentState:
        case fw::audio::kOpSetEffectState: {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(a1);
            const auto length = *reinterpret_cast<const std::uint32_t*>(a2);
            e->states[{op == fw::audio::kOpSetInstrumentState, std::uint32_t(a3), std::uint32_t(a4)}].assign(bytes,
                                                                                                            bytes + length);
            break;
        }
        case fw::audio::kOpGetInstrumentState:
        case fw::audio::kOpGetEffectState: {
            auto& state = e->states[{op == fw::audio::kOpGetInstrumentState, std::uint32_t(a3), std::uint32_t(a4)}];
            *reinterpret_cast<const std::uint8_t**>(a1) = state.data();
            *reinterpret_cast<std::uint32_t*>(a2) = std::uint32_t(state.size());
            break;
        }
        default: break;
        }
        return 0;
    }
};

}  // namespace testsupport
