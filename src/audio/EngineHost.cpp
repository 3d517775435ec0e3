/*
 * Keeps the program's one link to the audio engine: requests go out as opcodes through one
 * function pointer, and the engine answers through a single callback. Start must succeed before
 * events are queued or a driver is opened; it fills the driver and plug-in lists that the lookups
 * search. Two rings cross the threads: QueueEvent fills one with messages that OnAudioBlock takes
 * out, and OnAudioBlock fills the other with block lengths that FollowBlocks hands to the song
 * clock. The shared state sits in one HostState, where atomics or the writers' lock cover what the
 * engine's thread touches as well.
 */
#include "audio/EngineHost.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>

#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Preferences.h"
#include "platform/DebugLog.h"
#include "platform/PlugInRack.h"
#include "platform/StdDlg.h"

namespace {

using fw::audio::DriverInfo;
using fw::audio::EngineEvent;
using fw::audio::EngineWord;
using fw::audio::PlugInRecord;
namespace op = fw::audio;

// The start-up progress's texts in the string table.
constexpr UINT kScanningString = 40103, kScanCountString = 40104;

// The host's state: one for the program.
struct HostState {
    // The calls made through Call go to this function, so replacing it redirects the whole host.
    fw::audio::EngineOpcodeFn opcode = &fw::audio::engineOpcode;
    // Its functions may be unset: OnAudioBlock and FollowBlocks test each one before calling it.
    EngineClient client;
    // QueueEvent reads this under the writers' lock and Shutdown clears it under the same lock, so
    // no message enters the ring after closing has begun.
    std::atomic<bool> open{false};
    bool audioRunning = false, recordingStarted = false, recordingArmed = false, driverOpen = false;
    int instrumentCount = 0, effectCount = 0;
    CWnd* mainWindow = nullptr;
    // A driver's position here is also the index the engine is given to select it, so the order
    // must stay as the engine described it.
    std::vector<DriverInfo> drivers;
    std::vector<PlugInRecord> catalogue;

    // The ring's writers take turns under this lock; the engine's thread reads without it.
    std::mutex writers;
    EngineRing ring;
    // QueueEvent counts here and does not log; Idle later reports the difference from
    // refusedLogged.
    std::atomic<std::uint64_t> refused{0};
    std::uint64_t refusedLogged = 0;
    // The millisecond of the last message queued (under the writers' lock).
    double lastQueuedOffset = 0;
    // The blocks run, for the song clock to follow.
    BlockRing blocks;
    std::atomic<std::uint64_t> droppedBlocks{0};
    // The outgoing list and its 512 buffers, made at start-up; the block only copies into them.
    fw::audio::EngineEventList list;
    // Null until Start finds at least one plug-in, and null again after Shutdown; OnAudioBlock
    // tests it before copying.
    std::unique_ptr<EngineEvent[]> buffers;
    // The transport: the tempo (× 100) and the meter in one word, so a block never reads a tempo
    // of one call with the meter of another; the record itself is written on the engine's
    // thread only, just before the engine reads it.
    std::atomic<std::uint64_t> tempoMeter{(std::uint64_t(12000) << 32) | (4u << 16) | 4u};
    fw::audio::EngineTransport transport;
    // Percentages from the engine's callback, kept atomic so that Idle can show them without a
    // lock.
    std::atomic<double> cpuLoad{0}, diskLoad{0};
    std::atomic<int> fileSizeKb{0};
};

// Built at the first call, so other static objects may use the host while they are being
// constructed themselves.
HostState& Host() {
    static HostState host;
    return host;
}

// Callers here take 0 as success and other results as failure. Pointers travel as EngineWord, so
// what they point to must live at least as long as the engine uses it.
int Call(int code, EngineWord a1 = 0, EngineWord a2 = 0, EngineWord a3 = 0, EngineWord a4 = 0, float a5 = 0) {
    return Host().opcode(code, a1, a2, a3, a4, a5, 0);
}

// The rack reaches the engine through the host.
int RackCall(int code, EngineWord a1, EngineWord a2, EngineWord a3, EngineWord a4) { return Call(code, a1, a2, a3, a4); }
bool RackEngineOpen() { return Host().open; }

// This text is also the key under which a driver is remembered: Start and OpenDriver compare the
// preference with it, so a changed format would no longer match saved names. Type X and device Y
// give "[X] Y". The longest result is 257 characters, which fits the buffer.
std::string DriverName(const DriverInfo& d) {
    char text[300];
    std::snprintf(text, sizeof text, "[%.127s] %.127s", d.type, d.device);
    return text;
}

}  // namespace

// Null goes back to the built-in engine. Switch before Start, since opcodes sent later go to the
// new function even if another one was started.
void EngineHost::SetEngine(fw::audio::EngineOpcodeFn opcode) {
    Host().opcode = opcode ? opcode : &fw::audio::engineOpcode;
    PlugInTable::SetEngineLink(&RackCall, &RackEngineOpen);
}

void EngineHost::SetClient(const EngineClient& client) { Host().client = client; }

// Runs in a fixed order: start the engine, set the callback, clear the counters and rings, list
// drivers and plug-ins, then open the preferred driver. A failure while listing goes through
// Shutdown, so no half-filled state is left. True means the engine is up, not that a driver
// opened; DriverOpen tells that.
bool EngineHost::Start(CWnd* mainWindow) {
    HostState& h = Host();
    h.mainWindow = mainWindow;
    PlugInTable::SetEngineLink(&RackCall, &RackEngineOpen);
    char startBuffer[260] = {};
    if (Call(op::kOpStart, EngineWord(startBuffer)) != 0) return false;
    if (Call(op::kOpSetCallback, EngineWord(&EngineHost::Callback), EngineWord(mainWindow)) != 0) {
        // The engine has started already, so it has to be closed again before giving up.
        Call(op::kOpClose);
        return false;
    }
    if (CProgressDlg* progress = CProgressDlg::Current()) progress->SetTitleString(kScanningString);
    const char* folder = g_preferences.Text(Preferences::kVstFolder);
    if (folder[0]) Call(op::kOpPlugInFolder, EngineWord(folder));
    // The rings and counters are reset while open is still false: QueueEvent turns messages away
    // until then, so no writer moves an index during the reset.
    h.ring.readIndex = 0;
    h.ring.writeIndex = 0;
    h.blocks.readIndex = 0;
    h.blocks.writeIndex = 0;
    h.droppedBlocks = 0;
    h.refused = 0;
    h.refusedLogged = 0;
    h.lastQueuedOffset = 0;
    h.cpuLoad = h.diskLoad = 0;
    h.fileSizeKb = 0;
    // Set before the listing, because the rack's link asks this flag and Shutdown takes the flag
    // back if a listing fails.
    h.open = true;

    std::int32_t drivers = 0;
    if (Call(op::kOpCountDrivers, EngineWord(&drivers)) != 0 || drivers < 0) {
        Shutdown();
        return false;
    }
    // The vector gets its full size first, since the engine writes each description straight into
    // its element.
    h.drivers.assign(std::size_t(drivers), DriverInfo{});
    for (int i = 0; i < drivers; ++i) Call(op::kOpDescribeDriver, EngineWord(&h.drivers[std::size_t(i)]), 0, i);

    std::int32_t plugins = 0;
    // Listing takes two calls: this one has no record array and only fetches the number, the next
    // one fills an array of that size.
    if (Call(op::kOpListPlugIns, 0, EngineWord(&plugins)) != 0 || plugins < 0) {
        Shutdown();
        return false;
    }
    h.instrumentCount = h.effectCount = 0;
    h.catalogue.clear();
    if (plugins > 0) {
        std::vector<PlugInRecord> records(static_cast<std::size_t>(plugins));
        if (Call(op::kOpListPlugIns, EngineWord(records.data()), 0, plugins) != 0) {
            Shutdown();
            return false;
        }
        for (const PlugInRecord& r : records) (r.instrument ? h.instrumentCount : h.effectCount) += 1;
        // Replaces the catalogue only after the whole listing succeeded, so lookups never see
        // blank records.
        h.catalogue = std::move(records);
        h.buffers = std::make_unique<EngineEvent[]>(fw::audio::kEngineEventCapacity);
        for (int i = 0; i < fw::audio::kEngineEventCapacity; ++i) h.list.events[i] = &h.buffers[std::size_t(i)];
    }

    int rate = g_preferences.Dword(Preferences::kSampleRate);
    const char* name = g_preferences.Text(Preferences::kDriverName);
    // A rate of 0 means none was chosen yet: the preferred driver's own rate is taken and stored.
    // If no driver has that name the rate stays 0, and OpenDriver then uses 44100.
    if (rate == 0) {
        for (const DriverInfo& d : h.drivers)
            if (DriverName(d) == name) {
                // A driver at another rate, say 88200, is not opened here: Start succeeds with its
                // lists filled, and the preference stays 0.
                if (d.sampleRate != 44100 && d.sampleRate != 48000 && d.sampleRate != 96000) return true;
                rate = int(d.sampleRate);
                g_preferences.SetDword(Preferences::kSampleRate, rate);
                break;
            }
    }
    // Stored as well as used, so the preferences show the size that is really asked for.
    if (g_preferences.Dword(Preferences::kBufferSize) == 0) g_preferences.SetDword(Preferences::kBufferSize, 512);
    OpenDriver(name, rate, g_preferences.Dword(Preferences::kBufferSize));
    return true;
}

// Effects alone are not enough: without an instrument there is nothing for notes to play on.
bool EngineHost::Available() { return Host().open && Host().instrumentCount > 0; }

bool EngineHost::IsOpen() { return Host().open; }

bool EngineHost::DriverOpen() { return Host().driverOpen; }

// Gives the engine its idle call and passes on the figures its callback left, so the display is
// touched from here and not from the audio block.
void EngineHost::Idle() {
    HostState& h = Host();
    if (!h.open) return;
    Call(op::kOpIdle);
    PlugInTable::ShowCpuLoad(h.cpuLoad.load());
    PlugInTable::ShowDiskLoad(h.diskLoad.load());
    PlugInTable::ShowFileSize(h.fileSizeKb.load());
    const std::uint64_t refused = h.refused.load();
    if (refused != h.refusedLogged) {
        // Only the new refusals are logged: with 7 refused in all and 4 reported before, the line
        // says 3.
        LogTextInt("Engine ring full: messages refused ", int(refused - h.refusedLogged), true);
        h.refusedLogged = refused;
    }
}

// Audio stops first, then the ring closes to writers, then the engine closes, and the buffers go
// last because a block copies into them. It also works when Start failed or nothing was open.
bool EngineHost::Shutdown() {
    HostState& h = Host();
    StopAudio();
    if (h.open) {
        // Waits for a QueueEvent in progress to finish its entry; later ones find open false and
        // return.
        std::lock_guard<std::mutex> lock(h.writers);
        h.open = false;
    }
    // Closing always reaches the engine: one whose start failed half-way lets go of it too.
    Call(op::kOpClose);
    h.drivers.clear();
    h.catalogue.clear();
    h.buffers.reset();
    // The list outlives its buffers, so its pointers are cleared along with them.
    for (auto*& e : h.list.events) e = nullptr;
    h.list.count = 0;
    h.audioRunning = h.recordingArmed = h.recordingStarted = h.driverOpen = false;
    return true;
}

// Does nothing when audio runs already, so callers need not check first.
bool EngineHost::StartAudio() {
    HostState& h = Host();
    if (h.audioRunning) return true;
    if (Call(op::kOpStartAudio) != 0) return false;
    h.audioRunning = true;
    return true;
}

bool EngineHost::StopAudio() {
    HostState& h = Host();
    if (!h.audioRunning) return true;
    // When the engine refuses, audioRunning stays true, so a later call tries again.
    if (Call(op::kOpStopAudio) != 0) return false;
    h.audioRunning = false;
    return true;
}

bool EngineHost::AudioRunning() { return Host().audioRunning; }

// An unknown or null name selects driver 0, and a rate or size of 0 becomes 44100 or 512. The
// result tells whether the driver opened, not whether audio started.
bool EngineHost::OpenDriver(const char* name, int sampleRate, int bufferSize) {
    HostState& h = Host();
    if (!h.open) return false;
    // The driver is changed with audio stopped; StartAudio below resumes it.
    StopAudio();
    int index = 0;
    for (std::size_t i = 0; i < h.drivers.size(); ++i)
        if (name && DriverName(h.drivers[i]) == name) {
            index = int(i);
            break;
        }
    if (sampleRate == 0) sampleRate = 44100;
    if (bufferSize == 0) bufferSize = 512;
    Call(op::kOpSelectDriver, 0, 0, index);
    const bool opened = Call(op::kOpOpenDriver, 0, 0, sampleRate, bufferSize) == 0;
    h.driverOpen = opened;
    StartAudio();
    return opened;
}

// Audio is stopped while the panel is called, as its settings may change the driver under a
// running stream.
void EngineHost::ShowDriverPanel(int index) {
    if (!Host().open) return;
    StopAudio();
    Call(op::kOpDriverPanel, EngineWord(Host().mainWindow), 0, index);
    StartAudio();
}

int EngineHost::DriverCount() { return int(Host().drivers.size()); }

// An index out of range leaves an empty text, provided there is room for the terminator.
bool EngineHost::GetDriverName(int index, char* text, std::size_t size) {
    const auto& drivers = Host().drivers;
    if (index < 0 || index >= int(drivers.size())) {
        if (size) text[0] = 0;
        return false;
    }
    fw::CopyText(text, size, DriverName(drivers[std::size_t(index)]));
    return true;
}

bool EngineHost::GetDriverInfo(int index, DriverInfo* info) {
    const auto& drivers = Host().drivers;
    if (index < 0 || index >= int(drivers.size()) || !info) return false;
    *info = drivers[std::size_t(index)];
    return true;
}

namespace {
// Finds the nth record of one kind, counting from 0. The countdown sits behind the kind test, so
// records of the other kind do not use it up: with instrument, effect, instrument, asking for
// instrument 1 gives the third record. A negative n finds nothing.
bool NthOfKind(int n, bool instrument, PlugInRecord* record) {
    for (const PlugInRecord& r : Host().catalogue)
        if ((r.instrument != 0) == instrument && n-- == 0) {
            if (record) *record = r;
            return true;
        }
    return false;
}
}  // namespace

bool EngineHost::GetInstrument(int n, PlugInRecord* record) { return NthOfKind(n, true, record); }
bool EngineHost::GetEffect(int n, PlugInRecord* record) { return NthOfKind(n, false, record); }
int EngineHost::InstrumentCount() { return Host().instrumentCount; }

// Ignores case, unlike FindPlugInByName, which wants the exact spelling. The loop ends when
// GetInstrument runs out, and a null name gives false.
bool EngineHost::HasInstrumentNamed(const char* name) {
    PlugInRecord record;
    for (int n = 0; name && GetInstrument(n, &record); ++n)
        if (strcasecmp(record.name, name) == 0) return true;
    return false;
}
int EngineHost::EffectCount() { return Host().effectCount; }

bool EngineHost::FindPlugInById(std::uint32_t id, PlugInRecord* record) {
    for (const PlugInRecord& r : Host().catalogue)
        if (r.id == id) {
            if (record) *record = r;
            return true;
        }
    return false;
}

// An id of -1 accepts any plug-in of that name. The parameter is 64 bits wide so that -1 cannot
// equal a real 32-bit id.
bool EngineHost::FindPlugInByName(const char* name, PlugInRecord* record, std::int64_t id) {
    for (const PlugInRecord& r : Host().catalogue)
        if (name && std::strcmp(r.name, name) == 0 && (id == -1 || std::int64_t(r.id) == id)) {
            if (record) *record = r;
            return true;
        }
    return false;
}

// Gives -1 when the engine is closed or refuses, which keeps failure apart from a plug-in with 0
// presets.
int EngineHost::PresetCount(std::uint32_t id, std::uint32_t slot, bool instrument) {
    if (!Host().open) return -1;
    std::int32_t count = 0;
    const int code = instrument ? op::kOpInstrumentPresets : op::kOpEffectPresets;
    return Call(code, 0, EngineWord(&count), EngineWord(id), EngineWord(slot)) == 0 ? count : -1;
}

// Packs the tempo into the upper 32 bits, the numerator into the next 16 and the denominator into
// the lowest 16. For 12000, 6 and 8, OnAudioBlock unpacks 120.0 and 6/8. The single store makes
// the three change together.
void EngineHost::SetTransportTempo(int tempo100, int numerator, int denominator) {
    Host().tempoMeter = (std::uint64_t(std::uint32_t(tempo100)) << 32) | (std::uint64_t(std::uint16_t(numerator)) << 16) |
                        std::uint16_t(denominator);
}

void EngineHost::SetGain(int which, float gain) {
    if (Host().open) Call(which == 0 ? op::kOpPreGain : op::kOpMasterGain, 0, 0, 0, 0, gain);
}

// Must come before StartRecording, which refuses without it. A bit depth of 0 in the preferences
// counts as 16.
bool EngineHost::ArmRecording(const char* path) {
    HostState& h = Host();
    int bits = g_preferences.Dword(Preferences::kBitDepth);
    if (bits == 0) bits = 16;
    if (!path || Call(op::kOpArmRecording, EngineWord(path), 0, bits, 1) != 0) return false;
    h.recordingArmed = true;
    return true;
}

bool EngineHost::StartRecording() {
    HostState& h = Host();
    if (!h.recordingArmed) return false;
    if (Call(op::kOpStartRecording) != 0) return false;
    h.recordingStarted = true;
    return true;
}

bool EngineHost::StopRecording() {
    HostState& h = Host();
    if (h.recordingStarted) Call(op::kOpStopRecording);
    // Arming ends too, so each new recording needs ArmRecording again.
    h.recordingStarted = h.recordingArmed = false;
    return true;
}

bool EngineHost::RecordingArmed() { return Host().recordingArmed; }
bool EngineHost::RecordingStarted() { return Host().recordingStarted; }

// Adds one message for the next block, from any thread. It is dropped silently while the engine is
// closed, and dropped and counted when the ring is full.
void EngineHost::QueueEvent(std::uint32_t slot, double msOffset, const std::uint8_t bytes[3]) {
    HostState& h = Host();
    if (!bytes) return;
    std::lock_guard<std::mutex> lock(h.writers);
    if (!h.open) return;
    EngineRing& ring = h.ring;
    const std::uint32_t at = ring.writeIndex.load(std::memory_order_relaxed);
    const std::uint32_t next = (at + 1) % EngineRing::kSize;
    const std::uint32_t read = ring.readIndex.load(std::memory_order_acquire);
    // One entry stays unused, because equal indexes already mean an empty ring: with 8 entries, at
    // most 7 messages wait.
    if (next == read) {
        h.refused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The engine plays what it takes in one block in the order of the messages' milliseconds, so
    // a message never goes before one queued ahead of it that the engine has not taken yet: the
    // song clock's messages of a block followed late (their milliseconds start again from 0) and
    // a message of another thread (at 0: a stop's or a mute's note-off) come after those still
    // waiting, never before the note-on they end.
    if (read != at && msOffset < h.lastQueuedOffset) msOffset = h.lastQueuedOffset;
    h.lastQueuedOffset = msOffset;
    EngineEvent& e = ring.entries[at];
    e.bytes[0] = bytes[0];
    e.bytes[1] = bytes[1];
    e.bytes[2] = bytes[2];
    e.msOffset = msOffset;
    e.slot = slot;
    // The entry is whole before the index shows it to the engine.
    ring.writeIndex.store(next, std::memory_order_release);
}

std::uint64_t EngineHost::RefusedEvents() { return Host().refused.load(); }

EngineRing& EngineHost::Ring() { return Host().ring; }

// Runs on the engine's thread once per block, taking no lock and allocating nothing itself, so
// that sound is not held up. It gathers the waiting messages, announces the block to FollowBlocks,
// then fills in the transport. The engine gets pointers into the host's own state, which the next
// block overwrites.
void EngineHost::OnAudioBlock(EngineWord eventListOut, EngineWord transportOut, double ms) {
    HostState& h = Host();
    const EngineClient& c = h.client;

    EngineRing& ring = h.ring;
    int count = 0;
    std::uint32_t read = ring.readIndex.load(std::memory_order_relaxed);
    // Read once, so messages queued during the loop wait for the next block and the loop has a
    // fixed end.
    const std::uint32_t write = ring.writeIndex.load(std::memory_order_acquire);
    while (read != write) {
        // The ring can hand over kSize - 1 messages at once, so the list needs that many buffers.
        // Without buffers the messages are still taken out, and the count stays 0.
        if (h.buffers) *h.list.events[count++] = ring.entries[read];
        read = (read + 1) % EngineRing::kSize;
    }
    ring.readIndex.store(read, std::memory_order_release);
    h.list.count = count;
    if (eventListOut) *reinterpret_cast<fw::audio::EngineEventList**>(eventListOut) = &h.list;

    // The song clock follows the block on its own thread. While nothing plays nobody follows:
    // a full ring then only means the song clock is not running.
    const bool playing = c.playing && c.playing();
    BlockRing& blocks = h.blocks;
    const std::uint32_t at = blocks.writeIndex.load(std::memory_order_relaxed);
    const std::uint32_t next = (at + 1) % BlockRing::kSize;
    if (next == blocks.readIndex.load(std::memory_order_acquire)) {
        if (playing) h.droppedBlocks.fetch_add(1, std::memory_order_relaxed);
    } else {
        // The message count goes along with the length, since FollowBlocks decides from it how far
        // to generate ahead.
        blocks.entries[at] = {ms, count};
        blocks.writeIndex.store(next, std::memory_order_release);
    }

    fw::audio::EngineTransport& t = h.transport;
    // Ticks become units of 480: tick 960 is 2.0. Without a client function the value is 0.
    t.barStart = (c.lastBarTick ? c.lastBarTick() : 0) / 480.0;
    if (c.takePositionReset && c.takePositionReset())
        t.songPosition = 0;
    else
        t.songPosition = (c.positionTick ? c.positionTick() : 0) / 480.0;
    t.playing = playing ? 1 : 0;
    // Loaded once and then taken apart, so the tempo and meter come from the same
    // SetTransportTempo call.
    const std::uint64_t tm = h.tempoMeter.load(std::memory_order_relaxed);
    t.tempo = double(std::uint32_t(tm >> 32)) / 100.0;
    t.numerator = std::int16_t((tm >> 16) & 0xFFFF);
    t.denominator = std::int16_t(tm & 0xFFFF);
    if (transportOut) *reinterpret_cast<fw::audio::EngineTransport**>(transportOut) = &t;
}

// Catches up on the blocks run since the last call, oldest first. Only one thread may call it, as
// the read index has no lock against a second reader.
void EngineHost::FollowBlocks() {
    HostState& h = Host();
    const EngineClient& c = h.client;
    BlockRing& blocks = h.blocks;
    std::uint32_t read = blocks.readIndex.load(std::memory_order_relaxed);
    while (read != blocks.writeIndex.load(std::memory_order_acquire)) {
        // Copied before the read index moves on, because from then on the engine's thread may
        // write over the entry.
        const BlockRing::Entry block = blocks.entries[read];
        read = (read + 1) % BlockRing::kSize;
        blocks.readIndex.store(read, std::memory_order_release);
        if (c.engineTick) c.engineTick(block.ms);
        // The fewer messages the block took, the further the performer generates ahead.
        const bool playing = c.playing && c.playing();
        if (playing && c.generateAhead) {
            // No messages ask for 20, 1 to 9 for 15, 10 to 19 for 10, and from 20 on nothing more
            // is asked.
            if (block.messages == 0)
                c.generateAhead(20);
            else if (block.messages < 10)
                c.generateAhead(15);
            else if (block.messages < 20)
                c.generateAhead(10);
        }
    }
}

std::uint64_t EngineHost::DroppedBlocks() { return Host().droppedBlocks.load(); }

// The engine's one way back into the program. Audio blocks arrive here too, so that case must stay
// quick; the cases that touch dialogs serve scanning and messages.
int EngineHost::Callback(int reason, EngineWord p1, EngineWord p2, EngineWord p3, EngineWord p4, float p5, EngineWord,
                         EngineWord) {
    HostState& h = Host();
    switch (reason) {
    case op::kReasonAudioBlock: OnAudioBlock(p1, p2, double(p5)); return 0;
    // The engine reports a fraction, so 0.25 is kept as 25.
    case op::kReasonCpuLoad: h.cpuLoad = p5 * 100.0; return 0;
    case op::kReasonDiskLoad: h.diskLoad = p5 * 100.0; return 0;
    case op::kReasonFileSize: h.fileSizeKb = int(p3); return 0;
    case op::kReasonScanProgress:
        if (CProgressDlg* progress = CProgressDlg::Current()) {
            std::string format;
            fw::LoadStringResource(kScanCountString, format);
            char text[160];
            // The string from the table serves as the format, so every translation must take
            // exactly two integers, the position first and the total second.
            std::snprintf(text, sizeof text, format.c_str(), int(p3), int(p4));
            progress->SetRange(0, int(p4));
            progress->SetPos(int(p3));
            progress->SetTitle(text);
            progress->SetMessage(p1 ? reinterpret_cast<const char*>(p1) : "");
        }
        return 0;
    case op::kReasonMessage: {
        // Kinds other than 1 and 2 are ignored; 1 shows an exclamation icon and 2 a stop icon.
        if (p3 != 1 && p3 != 2) return 0;
        const char* text = p1 ? reinterpret_cast<const char*>(p1) : "";
        const char* caption = p2 ? reinterpret_cast<const char*>(p2) : "";
        // An open progress window takes the text itself, so a scan is not halted by a box waiting
        // for an answer.
        if (CProgressDlg* progress = CProgressDlg::Current()) {
            progress->SetTitle(text);
            progress->SetMessage(caption);
        } else {
            ::MessageBox(text, caption, p3 == 1 ? MB_ICONEXCLAMATION : MB_ICONSTOP);
        }
        return 0;
    }
    default: return reason > 5 ? 3 : 0;
    }
}

double EngineHost::CpuLoad() { return Host().cpuLoad; }
double EngineHost::DiskLoad() { return Host().diskLoad; }
int EngineHost::FileSizeKb() { return Host().fileSizeKb; }
