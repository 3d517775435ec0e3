// How the piano roll paints one note head: a bar (filled in its voice's colour, framed and
// bevelled; in the colour of voices not shown without a frame; selected in the selection's
// colour), a diamond on a percussion staff, or a plain black outline.
#pragma once
#include "framework/Types.h"

class CDC;

struct PianoRollNotePainter {
    enum Mode { kBar, kDiamond, kOutline };
    Mode mode = kBar;
    // role: the voice's colour role (0-7).
    void Paint(CDC& dc, const RECT& rect, int role, bool shownVoice, bool selected) const;
};
