// The tests' LV2 instrument: one sine voice that a MIDI note-on on its event input starts at the
// note's pitch (440 Hz at key 69, a factor 2^(1/12) a key) and the note-off of that key stops,
// its level the gain port's value (velocity aside) times the program's factor, written to one
// audio output. A program change p is work for the host's worker, as a sampler's loading of a
// sound would be: the worker works out the factor 1 / (p + 1) (0 when it was asked on the
// thread that runs the plug-in, which a host must not do) and the answer takes effect at the
// end of a run; the factor in force is shown on the "level" output port (1 at the start). Its
// "notify" output tells its editor of every note it starts (as an editor lights the key) and
// gives back, as they came, the messages of other types its event input got (an editor's).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace {

constexpr const char* kSineUri = "urn:zelmarin:test:sine";

enum SinePort : std::uint32_t { kSineEvents = 0, kSineGain = 1, kSineOut = 2, kSineLevel = 3, kSineNotify = 4 };

struct SineVoice {
    const LV2_Atom_Sequence* events = nullptr;
    const float* gain = nullptr;
    float* out = nullptr;
    float* levelOut = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_URID midiEvent = 0, sequence = 0;
    const LV2_Worker_Schedule* schedule = nullptr;
    std::atomic<std::thread::id> runThread{};
    float factor = 1.0f;
    double rate = 44100;
    double phase = 0;  // in cycles, 0..1
    double step = 0;   // cycles a frame
    int key = -1;      // the sounding key, -1 silent

    void Render(std::uint32_t from, std::uint32_t to) {
        const float level = (gain ? *gain : 0.0f) * factor;
        for (std::uint32_t i = from; i < to; ++i) {
            if (key < 0) {
                out[i] = 0.0f;
                continue;
            }
            out[i] = level * float(std::sin(2 * M_PI * phase));
            phase += step;
            if (phase >= 1) phase -= 1;
        }
    }
    void Take(const std::uint8_t* msg, std::uint32_t size) {
        const std::uint8_t kind = msg[0] & 0xF0;
        if (kind == 0xC0 && size >= 2 && schedule) {
            const std::int32_t program = msg[1];
            schedule->schedule_work(schedule->handle, sizeof program, &program);
            return;
        }
        if (size < 3) return;
        if (kind == 0x90 && msg[2] > 0) {
            key = msg[1];
            step = 440.0 * std::pow(2.0, (key - 69) / 12.0) / rate;
            phase = 0;
        } else if ((kind == 0x80 || (kind == 0x90 && msg[2] == 0)) && msg[1] == key) {
            key = -1;
        }
    }
};

LV2_Handle InstantiateSine(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>(features[i]->data);
    const LV2_Worker_Schedule* schedule = nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
            schedule = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
    if (!map || !schedule) return nullptr;
    auto* voice = new SineVoice;
    voice->schedule = schedule;
    voice->rate = rate;
    voice->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    voice->sequence = map->map(map->handle, LV2_ATOM__Sequence);
    return voice;
}

void ConnectSine(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* voice = static_cast<SineVoice*>(handle);
    if (port == kSineEvents) voice->events = static_cast<const LV2_Atom_Sequence*>(data);
    if (port == kSineGain) voice->gain = static_cast<const float*>(data);
    if (port == kSineOut) voice->out = static_cast<float*>(data);
    if (port == kSineLevel) voice->levelOut = static_cast<float*>(data);
    if (port == kSineNotify) voice->notify = static_cast<LV2_Atom_Sequence*>(data);
}

void RunSine(LV2_Handle handle, std::uint32_t frames) {
    auto* voice = static_cast<SineVoice*>(handle);
    voice->runThread.store(std::this_thread::get_id());
    std::uint32_t done = 0;
    // The notify port's room is what the host left in its size.
    std::uint32_t room = 0;
    if (voice->notify) {
        room = voice->notify->atom.size;
        voice->notify->atom.type = voice->sequence;
        voice->notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
        voice->notify->body.unit = 0;
        voice->notify->body.pad = 0;
    }
    if (voice->events) {
        LV2_ATOM_SEQUENCE_FOREACH(voice->events, ev) {
            const bool midi = ev->body.type == voice->midiEvent;
            const auto* msg = reinterpret_cast<const std::uint8_t*>(ev + 1);
            const bool noteOn = midi && ev->body.size == 3 && (msg[0] & 0xF0) == 0x90 && msg[2] > 0;
            if (voice->notify && (noteOn || !midi)) lv2_atom_sequence_append_event(voice->notify, room, ev);
            if (!midi) continue;
            std::uint32_t at = std::uint32_t(ev->time.frames);
            if (at > frames) at = frames;
            if (at > done) {
                voice->Render(done, at);
                done = at;
            }
            voice->Take(reinterpret_cast<const std::uint8_t*>(ev + 1), ev->body.size);
        }
    }
    voice->Render(done, frames);
    if (voice->levelOut) *voice->levelOut = voice->factor;
}

// The worker: the program's factor, worked out off the audio thread.
LV2_Worker_Status WorkSine(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to,
                           std::uint32_t size, const void* data) {
    auto* voice = static_cast<SineVoice*>(handle);
    std::int32_t program = 0;
    if (size != sizeof program) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&program, data, sizeof program);
    float factor = 1.0f / float(program + 1);
    if (voice->runThread.load() == std::this_thread::get_id()) factor = 0.0f;
    return respond(to, sizeof factor, &factor);
}
LV2_Worker_Status AnswerSine(LV2_Handle handle, std::uint32_t size, const void* data) {
    auto* voice = static_cast<SineVoice*>(handle);
    if (size == sizeof(float)) std::memcpy(&voice->factor, data, sizeof(float));
    return LV2_WORKER_SUCCESS;
}
const LV2_Worker_Interface kSineWorker = {WorkSine, AnswerSine, nullptr};

const void* SineExtension(const char* uri) { return std::strcmp(uri, LV2_WORKER__interface) == 0 ? &kSineWorker : nullptr; }

void CleanupSine(LV2_Handle handle) { delete static_cast<SineVoice*>(handle); }

const LV2_Descriptor kSineDescriptor = {kSineUri,   InstantiateSine, ConnectSine, nullptr, RunSine,
                                        nullptr,    CleanupSine,     SineExtension};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kSineDescriptor : nullptr;
}
