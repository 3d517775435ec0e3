// Measure > Tempo (34007, also a tempo mark's double click): a tempo mark at the insertion point
// through the tempo dialog. The mark already there (or the one double-clicked in the insertion
// point's bar) is edited; otherwise a new mark is made, showing its text and metronome mark as
// the dialog last left them. The run of bars reaches from the insertion point's bar up to the
// bar before the next tempo mark; a run the dialog starts in another bar puts the mark at that
// bar's start, and a run that ends before the next mark writes the tempo that was in force
// after it back at the start of the bar that follows. Playback follows the new tempo.
#pragma once
#include <cstdint>

#include "model/EditTask.h"
#include "model/Tempo.h"

class CBar;

class CAddTempoTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;

    // The mark as the dialog left it.
    alignas(8) std::uint8_t mark[CTempo::kSize] = {};
    // The mark edited: its index among the insertion bar's own items; -1 a new mark.
    int editedIndex = -1;
    // The insertion point: its bar and time.
    int bar = 0, time = 0;
    // The run of bars (from 0).
    std::int16_t first = 0, last = 0;
    // The tempo mark in force after the run, copied before the dialog ran (its tempo when no
    // mark is found).
    alignas(8) std::uint8_t after[CTempo::kSize] = {};

protected:
    // The tempo dialog on the mark and the run (first and last bar from 1); false on Cancel.
    virtual bool RunDialog(std::int16_t* range, int barCount);

private:
    // The live tempo mark among a bar's own items at a time (any time: -1), or null; its index
    // goes to `index`.
    static CTempo* MarkAt(CBar* bar, int time, int* index);
};
