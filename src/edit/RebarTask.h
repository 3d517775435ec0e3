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
class CTrkBar;

class CRebarTask : public CCruise {
public:
    bool Perform() override;

    // The bars the last run rebuilt, the first and the last of the old ones (-1: none).
    int firstBar = -1, lastOld = -1;

private:
    // One record taken out of an old bar: where its bytes lie in its track's taken bytes, and,
    // for a beam or an item with two ends, where its end lies in ticks from the start of its
    // old bar.
    struct Taken {
        std::size_t offset = 0;
        int size = 0;
        int endTicks = 0;
    };
    // What the run's bars of one track held, bar after bar: every record's bytes one behind
    // another, the records in their bars' order, and where each bar's records begin (one entry
    // more than the bars). A block per track, not one per record: a run to the end of a large
    // score takes out some tens of thousands of records.
    struct TrackTaken {
        std::vector<std::uint8_t> bytes;
        std::vector<Taken> records;
        std::vector<std::size_t> barStarts;
    };
    // One record bound for the target bar: which taken record, its time in the bar, and what
    // is written into it once it lies there (for a beam or a two-ended item, its end: bars
    // spanned and position; its own position).
    struct Poured {
        const CBarItem* source = nullptr;
        int size = 0;
        int time = 0;
        int endBars = 0;
        std::int16_t endPosition = 0;
        std::int16_t position = 0;
    };
    // Where the pour of one track stands: the target bar, its start on the time line, and the
    // records bound for it, put into its run together when the pour moves on (one growth of the
    // run per bar, not one per record).
    struct Pour {
        int track = 0, bar = 0, start = 0;
        std::vector<Poured> pending;
    };
    // The contents' length of a bar as it is measured, without storing it.
    int MeasuredLength(int bar);
    // The end, in ticks from the start of its bar, of a beam or two-ended item of a live bar.
    int EndTicks(int track, int bar, CBarItem* item);
    // Empties the bars of the run, keeping their records per track and bar.
    void TakeOut(std::vector<TrackTaken>* taken);
    // Puts one old record (its bytes at `source`) back at time `at` of the time line; false when
    // memory ran out.
    bool PutBack(Pour& pour, const CBarItem* source, const Taken& record, int at);
    // Puts the records bound for the target bar into its run; false when memory ran out.
    bool Flush(Pour& pour);
    // Writes what a record takes in its new bar into the record lying there.
    static void Finish(CBarItem* item, const Poured& p);
    // Cuts what runs over each new bar line, beams the bars a cut beam left, respaces the bars.
    void Repair(int lastNew);
    // Makes the bar the pour laid out last current, when it is not already.
    void MakeDeferredCurrent();

    std::vector<int> oldLengths;                   // per bar of the run, its content length
    std::vector<std::size_t> order;                 // the pending records in their run order (Flush)
    std::vector<std::vector<std::uint8_t>> rebeam;  // per track, per bar from firstBar: beam it again
    CTrkBar* deferredCurrent = nullptr;             // the bar the pour laid out last, not yet made current
};
