// The notes' shapes a layout measures once for all notes alike, held while the layout lasts.
#pragma once
#include <cstdint>

// A note's rectangle is its shape (its heads, dots, flag and stem, read from its own bytes and
// measured on its staff's font) moved to the note's x and its staff's middle line. A staff's
// walk for its extent asks every note of the staff, and the pagination walks every staff up to
// three times, though a score's notes take a few dozen shapes between them. While a holder
// lives, the notation keeps each shape it measured (notation/NoteHit.cpp), keyed by all the
// note's bytes and the staff's and the artist's values it was measured from, and a note alike
// takes it moved to its place: whoever makes a holder changes no font map, font list or
// glyph mapping while it lives (the artist, its port, the font map and the artist's face,
// style and angle are compared at each ask). Holders nest; what was kept is forgotten when the
// outermost ends. Memory only.
class HeldNoteShapes {
    struct State {
        int holds;
        std::uint32_t serial;
    };
    // Zero before any holder (a static's zero initialisation).
    static inline State state;

public:
    HeldNoteShapes() {
        if (state.holds++ == 0) ++state.serial;
    }
    ~HeldNoteShapes() { --state.holds; }
    HeldNoteShapes(const HeldNoteShapes&) = delete;
    HeldNoteShapes& operator=(const HeldNoteShapes&) = delete;

    // Whether a holder lives, and the number of the outermost holder's life: shapes kept under
    // another number are not taken.
    static bool Held() { return state.holds > 0; }
    static std::uint32_t Serial() { return state.serial; }

    // A staff's walk numbers each item it asks about (whether it shows, whether it reaches
    // another staff, its rectangle), one after another, and leaves a gap at its start and
    // before anything else it measures: an ask numbered one past the last one an item was
    // asked under follows it with nothing but the walk's own steps between (the bar and
    // track bar walked, whose staff a note finds again). The notation lets a note whose set-up
    // stood take the same set-up on, across the rests and beams after it that leave the
    // artist's font as they found it (nothing else their rectangles change bears on it),
    // without comparing everything it stands on again (notation/NoteHit.cpp). Zero outside an
    // ask.
    static std::uint64_t Asking() { return asks.asking; }
    // A gap: no ask after it follows one before it.
    static void Gap() { ++asks.last; }
    // The walk asks about an item (until EndAsk).
    static void BeginAsk() { asks.asking = ++asks.last; }
    static void EndAsk() { asks.asking = 0; }

private:
    struct Asks {
        std::uint64_t last;
        std::uint64_t asking;
    };
    static inline Asks asks;
};
