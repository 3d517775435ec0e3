// The sequencer views' globals: the track list's column table (changed in place by its header,
// never stored), its one open inline field, and the operation by which the track list opens a
// track's MIDI redirect dialog (the application registers it at start-up), and the graphic
// window's fonts.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CTrack;
class CTVNumeric;
struct GraphicFontSet;

// One column of the track list: its kind (what it shows), its width in pixels and the index of
// its header label (string 6000 + index; -1 none).
struct TrackColumn {
    std::int16_t kind = 0;
    std::int16_t width = 0;
    std::int16_t label = -1;
};

struct SequencerGlobals {
    static constexpr int kColumns = 14;
    // The columns in their initial order; the first two never move.
    static constexpr std::array<TrackColumn, kColumns> kInitialColumns = {{{0, 16, -1},
                                                                           {1, 14, -1},
                                                                           {2, 100, 1},
                                                                           {3, 16, 2},
                                                                           {4, 16, 3},
                                                                           {5, 30, 4},
                                                                           {6, 30, 5},
                                                                           {7, 32, 6},
                                                                           {8, 134, 9},
                                                                           {9, 30, 10},
                                                                           {10, 100, 11},
                                                                           {11, 120, 8},
                                                                           {12, 40, 12},
                                                                           {13, 38, 13}}};
    std::array<TrackColumn, kColumns> columns = kInitialColumns;
    // The open inline field of the track list (none: null).
    CTVNumeric* currentField = nullptr;
    // Opens a track's MIDI redirect dialog; true on OK (none registered: nothing opens).
    std::function<bool(CTrack&)> redirectDialog;
    // The graphic window's fonts and measures (sequencer/GraphicFonts.h): made when first asked.
    std::shared_ptr<GraphicFontSet> graphicFonts;
    // The time and pitch the piano roll's corner text last showed (none: 0x7FFFFFFF and -1).
    long lastShownTime = 0x7FFFFFFF;
    int lastShownPitch = -1;
    // The time and value the controller lane's corner text last showed (none: 0x7FFFFFFF and -1).
    long laneShownTime = 0x7FFFFFFF;
    int laneShownValue = -1;
    // The keyboard strip's sounding key and the key its drag began at (-1: none).
    int stripSounding = -1;
    int stripAnchor = -1;
};

extern SequencerGlobals g_sequencer;

void ResetSequencerGlobals();
