// The dialogs' globals: the choices a dialog keeps between its openings (not stored).
#pragma once
#include <cstdint>

struct DialogsGlobals {
    // Whether the tempo dialog last showed a mark's text and its metronome mark: a new tempo
    // mark shows them as they were.
    std::uint8_t tempoTextShown = 0;
    std::uint8_t tempoMarkShown = 0;
    // The track playback properties' choice, kept between runs: a sound chosen for voice 1 also
    // gives the track the name, clef and other settings of its definition file.
    std::uint8_t useSoundDefinition = 0;
};

extern DialogsGlobals g_dialogs;

void ResetDialogsGlobals();
