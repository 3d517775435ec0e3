// Measure > Rebar (34010): after a meter change, or time put in or taken out, the bars from the
// insertion point on hold more or less than their meters ask. The items of every track in the run
// of bars whose lengths are off are taken out, laid end to end on one time line and poured back
// into bars of their meters' lengths: bars are appended at the score's end as the excess needs,
// notes and rests running over a new bar line are cut there and tied on, a beam crossing one
// stops at it and its bar is beamed again by the meter; every voice a new bar holds is rested up
// to its meter. A run whose first bar already matches its meter leaves the score as it is, with
// no undo entry.
#pragma once

#include <cstdint>
#include <vector>

#include "model/EditTask.h"

class CBarItem;

class CRebarTask : public CCruise {
public:
    bool Perform() override;

    // The bars the last run rebuilt, the first and the last of the old ones (-1: none).
    int firstBar = -1, lastOld = -1;

private:
    // One record taken out of an old bar: its bytes and, for a beam or an item with two ends,
    // where its end lies in ticks from the start of its old bar.
    struct Taken {
        std::vector<std::uint8_t> bytes;
        int endTicks = 0;
    };
    // Where the pour of one track stands: the target bar, its start on the time line.
    struct Pour {
        int track = 0, bar = 0, start = 0;
    };
    // The contents' length of a bar as it is measured, without storing it.
    int MeasuredLength(int bar);
    // The end, in ticks from the start of its bar, of a beam or two-ended item of a live bar.
    int EndTicks(int track, int bar, CBarItem* item);
    // Empties the bars of the run, keeping their records per track and bar.
    void TakeOut(std::vector<std::vector<std::vector<Taken>>>* taken);
    // Puts one old record back at time `at` of the time line; false when memory ran out.
    bool PutBack(Pour& pour, const Taken& record, int at);
    // Cuts what runs over each new bar line, beams the bars a cut beam left, respaces the bars.
    void Repair(int lastNew);

    std::vector<int> oldLengths;                   // per bar of the run, its content length
    std::vector<std::vector<std::uint8_t>> rebeam;  // per track, per bar from firstBar: beam it again
};
