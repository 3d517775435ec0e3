// The program's side of the audio engine: starts and stops it, lists its output drivers and its
// catalogue of instruments and effects, opens a driver, runs recording to a wave file, and on
// each of the engine's audio blocks (on the engine's thread) advances the song clock, hands the
// engine the messages queued for its instruments and the song's transport.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/AudioEngine.h"

class CWnd;

// What the audio block asks of the song clock and the performer; the application installs it
// (tests install their own). Every member may be left empty.
struct EngineClient {
    void (*engineTick)(double ms) = nullptr;     // the song clock through the block's milliseconds
    bool (*playing)() = nullptr;                 // the playing flag
    int (*positionTick)() = nullptr;             // the performer's generation position
    int (*lastBarTick)() = nullptr;              // the performer's last bar boundary
    bool (*takePositionReset)() = nullptr;       // the performer's position reset, read and cleared
    void (*generateAhead)(int ticks) = nullptr;  // the performer generates ahead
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
    // current block. Nothing is queued while the engine is closed or the ring is full.
    static void QueueEvent(std::uint32_t slot, double msOffset, const std::uint8_t bytes[3]);
    // Messages the full ring refused since the engine opened.
    static std::uint64_t RefusedEvents();
    static EngineRing& Ring();

    // The engine's thread: one audio block of `ms` milliseconds.
    static void OnAudioBlock(fw::audio::EngineWord eventListOut, fw::audio::EngineWord transportOut, double ms);
    // The host callback the engine calls.
    static int Callback(int reason, fw::audio::EngineWord p1, fw::audio::EngineWord p2, fw::audio::EngineWord p3,
                        fw::audio::EngineWord p4, float p5, fw::audio::EngineWord p6, fw::audio::EngineWord p7);
    // The engine's last load reports (percent) and the recorded file's size in kilobytes, as
    // the engine's thread left them; each idle pass shows them on the rack's meters.
    static double CpuLoad();
    static double DiskLoad();
    static int FileSizeKb();
};
