// The built-in synthesizer behind the port list: FluidSynth on a General MIDI sound font,
// playing to an audio device or into a WAV file. Used by Midi.cpp and the audio engine only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _fluid_synth_t fluid_synth_t;

namespace fw::midi {

// One MIDI message played on a FluidSynth synthesizer (system exclusive whole, F0 to F7);
// false for bytes that are no message.
bool PlayMessage(fluid_synth_t* synth, const std::uint8_t* bytes, std::size_t count);
// FluidSynth's own reports go nowhere but its panics (once for the process).
void QuietenFluid();

class Synth {
public:
    Synth();
    ~Synth();  // finishes the WAV file
    // Loads the sound font; with a WAV path renders there (loaded at once), else plays to an
    // audio device when one opens (and takes messages all the same when none does), loaded on a
    // thread of its own unless loads are held back (HoldSoundFontLoads). False when the file is
    // no sound font or the WAV file cannot be opened.
    bool Open(const std::string& soundFont, const std::string& wavPath);
    // One MIDI message; false for bytes that are no message.
    bool Send(const std::uint8_t* bytes, std::size_t count);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::midi
