#include "framework/MidiSynth.h"

#include "framework/Midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/Clock.h"
#include "framework/ForeignLeaks.h"
#include "framework/WaveFile.h"

namespace fw::midi {
namespace {

void QuietLog(int, const char*, void*) {}

constexpr int kRate = 44100;
constexpr DWORD kTailMs = 1000;  // the release of the last notes, rendered when the file closes
// The audio stream closes once the synthesizer has had no message and no sounding voice for
// this long (reverb tails have faded by then); while it is open it is looked at this often.
constexpr auto kSilenceBeforeClose = std::chrono::seconds(3);
constexpr auto kSilenceLook = std::chrono::milliseconds(500);

// Whether the loads of sound fonts playing to a device are held back (start-up holds them until
// its windows are shown), and the loads waiting for their go.
struct LoadHold {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::atomic<std::uint32_t> begun{0};  // loads begun on a loader thread
};
LoadHold& Hold() {
    static LoadHold* hold = new LoadHold;  // outlives every synthesizer a static closes
    return *hold;
}

}  // namespace

void HoldSoundFontLoads(bool hold) {
    LoadHold& h = Hold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.held = hold;
    }
    if (!hold) h.released.notify_all();
}

std::uint32_t SoundFontLoadsBegun() { return Hold().begun.load(); }

// FluidSynth's own reports go nowhere but its panics: a machine without sound is no fault.
void QuietenFluid() {
    static bool done = [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, QuietLog, nullptr);
        return true;
    }();
    (void)done;
}

struct Synth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    WaveWriter wav;
    DWORD startMs = 0;
    std::uint64_t framesWritten = 0;
    std::vector<std::int16_t> buffer;

    // The synthesizer is made and its sound font loaded on a thread of its own; a message waits
    // until it has. While loads are held back the thread waits for its go: a message, the
    // release, or the port's closing (which loads nothing).
    enum class Font { Loading, Ready, Failed };
    std::thread loader;
    bool go = false, dropped = false;  // under Hold().mutex
    // The audio stream (playing to a device) opens with a note and closes after a silence; the
    // closer thread looks for the silence only while it is open.
    bool playsToDevice = false;
    fluid_audio_driver_t* driver = nullptr;
    // No audio device took the stream: the port plays nowhere, and no note tries again (each try
    // costs the sending thread, the clock's, tens of milliseconds).
    bool noDevice = false;
    std::chrono::steady_clock::time_point lastMessage;
    bool ending = false;
    std::thread closer;

    std::mutex mutex;  // font, driver, lastMessage, ending
    std::condition_variable changed;
    Font font = Font::Loading;

    // Renders into the file up to the given millisecond after the start.
    void RenderTo(std::uint64_t ms) {
        std::uint64_t target = ms * kRate / 1000;
        while (framesWritten < target) {
            int frames = int(std::min<std::uint64_t>(target - framesWritten, 1024));
            buffer.resize(std::size_t(frames) * 2);
            fluid_synth_write_s16(synth, frames, buffer.data(), 0, 2, buffer.data(), 1, 2);
            wav.WriteS16(buffer.data(), frames);
            framesWritten += std::uint64_t(frames);
        }
    }
    std::uint64_t Now() const { return DWORD(GetTickCount() - startMs); }

    // Lets a held load begin at once (dropped: the load is no longer wanted).
    void Go(bool drop) {
        LoadHold& h = Hold();
        {
            std::lock_guard<std::mutex> lock(h.mutex);
            if (go && !drop) return;
            go = true;
            dropped = dropped || drop;
        }
        h.released.notify_all();
    }

    // On the loader thread: waits while loads are held back, then makes the synthesizer and
    // loads the font.
    void Load(const std::string& soundFont) {
        LoadHold& h = Hold();
        bool wanted = true;
        {
            std::unique_lock<std::mutex> lock(h.mutex);
            h.released.wait(lock, [&] { return go || !h.held; });
            wanted = !dropped;
        }
        bool loaded = false;
        if (wanted) {
            h.begun.fetch_add(1);
            {
                fw::ForeignAllocations foreign;  // the synthesizer's first start registers GLib types
                synth = new_fluid_synth(settings);
            }
            loaded = synth && fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            font = loaded ? Font::Ready : Font::Failed;
        }
        changed.notify_all();
    }

    // Whether the sound font is there, once it has loaded.
    bool WaitForFont() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return font != Font::Loading; });
        return font == Font::Ready;
    }

    // A desktop's sound server first; never a JACK driver, which could start a server. Under the
    // lock.
    void OpenDriver() {
        for (const char* name : {"pulseaudio", "pipewire", "alsa"}) {
            if (fluid_settings_setstr(settings, "audio.driver", name) != FLUID_OK) continue;
            driver = new_fluid_audio_driver(settings, synth);
            if (driver) break;
        }
    }

    // A message came: the stream opens with a note (and stays while messages come).
    void NoteMessage(bool note) {
        std::lock_guard<std::mutex> lock(mutex);
        lastMessage = std::chrono::steady_clock::now();
        if (!note || driver || noDevice) return;
        OpenDriver();
        noDevice = driver == nullptr;
        if (driver) changed.notify_all();
    }

    void CloseWhenSilent() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ending) {
            if (!driver) {
                changed.wait(lock, [this] { return ending || driver; });
                continue;
            }
            changed.wait_for(lock, kSilenceLook, [this] { return ending; });
            if (ending || !driver) continue;
            if (std::chrono::steady_clock::now() - lastMessage < kSilenceBeforeClose) continue;
            if (fluid_synth_get_active_voice_count(synth) > 0) continue;
            delete_fluid_audio_driver(driver);
            driver = nullptr;
        }
    }
};

Synth::Synth() : impl_(std::make_unique<Impl>()) {}

Synth::~Synth() {
    Impl& s = *impl_;
    if (s.loader.joinable()) {
        s.Go(true);
        s.loader.join();
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.ending = true;
    }
    s.changed.notify_all();
    if (s.closer.joinable()) s.closer.join();
    if (s.driver) delete_fluid_audio_driver(s.driver);
    if (s.wav.IsOpen()) {
        s.RenderTo(s.Now() + kTailMs);
        s.wav.Close();
    }
    if (s.synth) delete_fluid_synth(s.synth);
    if (s.settings) delete_fluid_settings(s.settings);
}

bool Synth::Open(const std::string& soundFont, const std::string& wavPath) {
    QuietenFluid();
    Impl& s = *impl_;
    if (!fluid_is_soundfont(soundFont.c_str())) return false;
    s.settings = new_fluid_settings();
    if (!s.settings) return false;
    fluid_settings_setnum(s.settings, "synth.sample-rate", kRate);
    fluid_settings_setint(s.settings, "synth.threadsafe-api", 1);
    if (!wavPath.empty()) {
        // A rendering loads its sound font at once: its file starts when the port opens.
        {
            fw::ForeignAllocations foreign;  // the synthesizer's first start registers GLib types
            s.synth = new_fluid_synth(s.settings);
        }
        if (!s.synth) return false;
        if (fluid_synth_sfload(s.synth, soundFont.c_str(), 1) == FLUID_FAILED) return false;
        s.font = Impl::Font::Ready;
        if (!s.wav.Open(wavPath, kRate, 16)) return false;
        s.startMs = GetTickCount();
        return true;
    }
    // A general MIDI sound font is large (seconds to read): the synthesizer is made and its font
    // loaded beside the caller (once loads are no longer held back), and the first message waits.
    s.loader = std::thread([&s, soundFont] { s.Load(soundFont); });
    s.playsToDevice = true;
    s.closer = std::thread([&s] { s.CloseWhenSilent(); });
    return true;
}

bool Synth::Send(const std::uint8_t* bytes, std::size_t count) {
    Impl& s = *impl_;
    if (count == 0) return false;
    if (s.loader.joinable()) s.Go(false);
    if (!s.WaitForFont()) return false;
    if (s.wav.IsOpen()) s.RenderTo(s.Now());
    if (s.playsToDevice && bytes[0] >= 0x80 && bytes[0] < 0xF0)
        s.NoteMessage((bytes[0] & 0xF0) == 0x90 && count > 2 && (bytes[2] & 0x7F) != 0);
    return PlayMessage(s.synth, bytes, count);
}

bool PlayMessage(fluid_synth_t* synth, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return false;
    std::uint8_t status = bytes[0];
    if (status == 0xF0) {
        // fluid_synth_sysex takes the bytes between F0 and F7.
        if (count < 2 || bytes[count - 1] != 0xF7) return false;
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(bytes + 1), int(count - 2), nullptr, nullptr, nullptr, 0);
        return true;
    }
    if (status < 0x80) return false;
    int chan = status & 0x0F;
    int d1 = count > 1 ? bytes[1] & 0x7F : 0;
    int d2 = count > 2 ? bytes[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, chan, d1); break;
    case 0x90:
        if (d2 == 0)
            fluid_synth_noteoff(synth, chan, d1);
        else
            fluid_synth_noteon(synth, chan, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, chan, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, chan, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, chan, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, chan, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, chan, d1 | (d2 << 7)); break;
    default: break;  // system common and real-time messages mean nothing to a synthesizer
    }
    return true;
}

}  // namespace fw::midi
