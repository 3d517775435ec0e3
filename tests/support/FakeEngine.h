// An audio engine for tests behind the engine host's opcode interface: it answers every opcode
// from its tables (drivers, catalogue, a result per opcode), keeps the calls it got, and runs
// audio blocks through the host callback on the caller's thread. By default the host is started
// on it at once (one driver "[null] 无声输出", one instrument), so messages for the rack's
// instruments are queued; the host is shut down and our engine put back when it goes.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/EngineHost.h"
#include "platform/EngineStandIns.h"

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

    // A slot of the rack on a port, carrying that engine slot number.
    PlugInSlot& AddSlot(int portId, const std::string& name, int number, bool muted = false) {
        auto slot = std::make_unique<PlugInSlot>(portId, name, number, HandleOf(portId));
        slot->SetMuted(muted);
        PlugInSlot& added = *slot;
        PlugInTable::AddSlot(std::move(slot));
        return added;
    }
    static EngineHandle HandleOf(int portId) { return EngineHandle(portId % 1000); }

    // One audio block of `ms` milliseconds as the engine runs it: what the host handed over.
    struct Block {
        std::vector<fw::audio::EngineEvent> events;
        fw::audio::EngineTransport transport;
        int listCount = 0;
    };
    Block RunBlock(double ms = 512 * 1000.0 / 44100) {
        Block block;
        fw::audio::EngineEventList* list = nullptr;
        fw::audio::EngineTransport* transport = nullptr;
        if (callback) callback(fw::audio::kReasonAudioBlock, Word(&list), Word(&transport), 0, 0, float(ms), 0, 0);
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
        default: break;
        }
        return 0;
    }
};

}  // namespace testsupport
