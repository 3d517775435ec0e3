// The tests' LV2 instrument: one sine voice that a MIDI note-on on its event input starts at the
// note's pitch (440 Hz at key 69, a factor 2^(1/12) a key) and the note-off of that key stops,
// its level the gain port's value (velocity aside), written to one audio output.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

namespace {

constexpr const char* kSineUri = "urn:zelmarin:test:sine";

enum SinePort : std::uint32_t { kSineEvents = 0, kSineGain = 1, kSineOut = 2 };

struct SineVoice {
    const LV2_Atom_Sequence* events = nullptr;
    const float* gain = nullptr;
    float* out = nullptr;
    LV2_URID midiEvent = 0;
    double rate = 44100;
    double phase = 0;  // in cycles, 0..1
    double step = 0;   // cycles a frame
    int key = -1;      // the sounding key, -1 silent

    void Render(std::uint32_t from, std::uint32_t to) {
        const float level = gain ? *gain : 0.0f;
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
        if (size < 3) return;
        const std::uint8_t kind = msg[0] & 0xF0;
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
    if (!map) return nullptr;
    auto* voice = new SineVoice;
    voice->rate = rate;
    voice->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    return voice;
}

void ConnectSine(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* voice = static_cast<SineVoice*>(handle);
    if (port == kSineEvents) voice->events = static_cast<const LV2_Atom_Sequence*>(data);
    if (port == kSineGain) voice->gain = static_cast<const float*>(data);
    if (port == kSineOut) voice->out = static_cast<float*>(data);
}

void RunSine(LV2_Handle handle, std::uint32_t frames) {
    auto* voice = static_cast<SineVoice*>(handle);
    std::uint32_t done = 0;
    if (voice->events) {
        LV2_ATOM_SEQUENCE_FOREACH(voice->events, ev) {
            if (ev->body.type != voice->midiEvent) continue;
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
}

void CleanupSine(LV2_Handle handle) { delete static_cast<SineVoice*>(handle); }

const LV2_Descriptor kSineDescriptor = {kSineUri, InstantiateSine, ConnectSine, nullptr, RunSine, nullptr, CleanupSine, nullptr};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kSineDescriptor : nullptr;
}
