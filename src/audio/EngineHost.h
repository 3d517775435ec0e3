// The program's side of the audio engine: starts and stops it, lists its output drivers and its
// catalogue of instruments and effects, opens a driver, runs recording to a wave file, and on
// each of the engine's audio blocks (on the engine's thread) hands the engine the messages queued
// for its instruments and the song's transport, and posts the block's length for the song clock,
// which follows the blocks on its own thread (FollowBlocks): the audio thread never locks nor
// allocates.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/AudioEngine.h"

class CWnd;

// What the audio blocks ask of the song clock and the performer; the application installs it
// (tests install their own). Every member may be left empty. The audio block itself calls only
// the four readers, which read atomics; engineTick and generateAhead run where the blocks are
// followed (FollowBlocks, the song clock's thread), since they play and generate the score.
struct EngineClient {
    void (*engineTick)(double ms) = nullptr;     // the song clock through the block's milliseconds
    bool (*playing)() = nullptr;                 // the playing flag
    int (*positionTick)() = nullptr;             // the performer's generation position
    int (*lastBarTick)() = nullptr;              // the performer's last bar boundary
    bool (*takePositionReset)() = nullptr;       // the performer's position reset, read and cleared
    void (*generateAhead)(int ticks) = nullptr;  // the performer generates ahead
};

// The blocks the engine ran and the song clock has not yet followed: each block's milliseconds
// and how many messages it took. The engine's thread alone writes, the song clock's alone reads
// (lock-free); a full ring (63 blocks unfollowed) drops the block's entry, counted while playing
// (at rest the song clock does not run, and nothing follows).
struct BlockRing {
    static constexpr int kSize = 64;
    struct Entry {
        double ms = 0;
        int messages = 0;
    };
    Entry entries[kSize];
    std::atomic<std::uint32_t> readIndex{0}, writeIndex{0};
};

// The ring of messages for the instruments: writers take turns under one lock; the engine's
// thread alone reads. A full ring (511 entries unread) refuses a message rather than overwrite
// one not yet read.
struct EngineRing {
    static constexpr int kSize = fw::audio::kEngineEventCapacity;
    fw::audio::EngineEvent entries[kSize];
    std::atomic<std::uint32_t> readIndex{0}, writeIndex{0};
};

class EngineHost {
public:
    // The engine the host drives (ours unless a test puts a fake in its place); null puts ours
    // back.
    static void SetEngine(fw::audio::EngineOpcodeFn opcode);
    static void SetClient(const EngineClient& client);

    // Starts the engine, lists its drivers and catalogue and opens the stored driver (the
    // stored rate and buffer size; 0 as 44100 and 512). False when the engine does not start.
    static bool Start(CWnd* mainWindow);
    // Whether the engine is open and found an instrument.
    static bool Available();
    static bool IsOpen();
    // Whether the stored driver opened at the last Start or OpenDriver.
    static bool DriverOpen();
    static void Idle();
    static bool Shutdown();

    static bool StartAudio();
    static bool StopAudio();
    static bool AudioRunning();
    // The first driver of that "[type] device" name (the first of all when none has it).
    static bool OpenDriver(const char* name, int sampleRate, int bufferSize);
    static void ShowDriverPanel(int index);
    static int DriverCount();
    static bool GetDriverName(int index, char* text, std::size_t size);
    static bool GetDriverInfo(int index, fw::audio::DriverInfo* info);

    // The n-th scanned instrument (effect), in scan order; false past the end.
    static bool GetInstrument(int n, fw::audio::PlugInRecord* record);
    static bool GetEffect(int n, fw::audio::PlugInRecord* record);
    static int InstrumentCount();
    // Whether a scanned instrument has that name (without regard to case).
    static bool HasInstrumentNamed(const char* name);
    static int EffectCount();
    static bool FindPlugInById(std::uint32_t id, fw::audio::PlugInRecord* record);
    // The first of that name whose id is the one given (any id for -1).
    static bool FindPlugInByName(const char* name, fw::audio::PlugInRecord* record, std::int64_t id);
    // The preset count of the instance in that engine slot (-1: none, or the engine is closed);
    // waits for its sound font to have loaded.
    static int PresetCount(std::uint32_t id, std::uint32_t slot, bool instrument);

    static void SetTransportTempo(int tempo100, int numerator, int denominator);
    static void SetGain(int which, float gain);

    // Recording: armed by the menu (the stored bit depth, 16 when unset), started and stopped
    // by the transport; a stop disarms.
    static bool ArmRecording(const char* path);
    static bool StartRecording();
    static bool StopRecording();
    static bool RecordingArmed();
    static bool RecordingStarted();

    // Any thread: a message for the instrument in that engine slot, at that millisecond of the
    // current block, or later: never before a message queued ahead of it that the engine has not
    // taken yet (the engine plays a block's messages in the order of their milliseconds).
    // Nothing is queued while the engine is closed or the ring is full.
    static void QueueEvent(std::uint32_t slot, double msOffset, const std::uint8_t bytes[3]);
    // Messages the full ring refused since the engine opened.
    static std::uint64_t RefusedEvents();
    static EngineRing& Ring();

    // The engine's thread: one audio block of `ms` milliseconds.
    static void OnAudioBlock(fw::audio::EngineWord eventListOut, fw::audio::EngineWord transportOut, double ms);
    // The song clock's thread (one thread at a time): each block run since the last call, in
    // order, moves the song clock by its milliseconds (engineTick) and lets the performer
    // generate ahead by how many messages the block took. What the song clock sends in a block's
    // milliseconds reaches the engine's next block at the same offsets: one block later.
    static void FollowBlocks();
    // Blocks the song clock fell too far behind to follow.
    static std::uint64_t DroppedBlocks();
    // The host callback the engine calls.
    static int Callback(int reason, fw::audio::EngineWord p1, fw::audio::EngineWord p2, fw::audio::EngineWord p3,
                        fw::audio::EngineWord p4, float p5, fw::audio::EngineWord p6, fw::audio::EngineWord p7);
    // The engine's last load reports (percent) and the recorded file's size in kilobytes, as
    // the engine's thread left them; each idle pass shows them on the rack's meters.
    static double CpuLoad();
    static double DiskLoad();
    static int FileSizeKb();
};
