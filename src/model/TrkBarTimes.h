// Whether a bar of a track stands as its re-timing (CTrkBar::RecalcTimes) would leave it, told
// from one walk over its run without the re-timing's sort, and the re-timing spent only where it
// may change something. Defined with the re-timing (TrkBarRecalcTimes.cpp).
#pragma once
#include <vector>

class CBarItem;
class CTrkBar;

namespace trkbar {

// Whether RecalcTimes would change no byte of the bar: the run holds notes and rests alone (no
// tuplet member, no grace rest, no two grace notes of a voice without a note that is no grace
// note between them) in the order the re-timing's sort leaves, each voice's notes and rests stand
// in rising columns in that order, each at the time its voice's lengths before it add up to (a
// grace note at the time of the record after it, adding none), the longest voice ends at the
// bar's content length, and the bar is no pickup. False wherever the walk cannot tell.
bool TimesStand(CTrkBar* tb);

// What the walk of TimesStand tells beside, where the times stand (a run holding a grace note is
// left to the re-timing here).
struct StandingRun {
    // A bit for each voice that the gap fill with the voice's rests taken away first
    // (FillGapsCurrent(voice, true, ...)) would change: one that holds a rest, a gap before,
    // between or after its notes, or no note at all. A voice whose bit is clear is left as it is
    // by that fill, but for the marks of the voices in use, which it counts again.
    unsigned changedByFill = 0;
    // Whether a note carries the beamed flag (in a run of notes and rests alone, no beam covers
    // it: the chords' recalculation takes the flag away and lays the note's heads out again).
    bool beamedNote = false;
    // Whether a rest carries the beamed flag (the chords' recalculation takes it away).
    bool beamedRest = false;
    // A bit for each voice that holds a live note or rest.
    unsigned heldVoices = 0;
    // Whether the run holds a removed record.
    bool removedRecord = false;
    // Whether the longest voice's notes and rests add up to the meter or more: a whole rest in
    // another voice (which takes the meter at most) then leaves the bar's content length as it is.
    bool reachesMeter = false;
    // A bit for each voice holding a live note or rest whose notes and rests add up to the longest
    // voice's length: a run left without some of its voices keeps the bar's content length while
    // one of these stays.
    unsigned longestVoices = 0;
};
bool TimesStand(CTrkBar* tb, StandingRun& run);

// TimesStand, telling beside where the times stand the lengths of the run's live records (each a
// note or rest, NoteDurations' answer with the current bar as it is now; a grace note's 0, as it
// takes no time), added to `lengths` in run order; `lengths` is left as it was where the times do
// not stand.
bool TimesStand(CTrkBar* tb, std::vector<double>& lengths);

// RecalcTimes(nullptr, nullptr) on a run whose one record in front of its end record is `rest`
// (what the gap fill leaves of a run it emptied), where the re-timing would only give the rest
// time 0 and forget the track's kept share of the bar's contents: the rest is no grace note and
// no tuplet member, the bar is no pickup, and the rest carries its voice to the bar's content
// length (so the bar keeps its length). Does that and answers true; false (nothing done) where
// the re-timing may do more. `bar` is the track bar's bar (null when it has none).
bool TimeLoneRest(CTrkBar* tb, CBar* bar, CBarItem* rest);

// RecalcTimes(nullptr, nullptr) where the times may not stand; where they do (TimesStand), only
// what the re-timing does to such a bar: the track's kept share of the bar's contents is
// forgotten.
void RecalcTimesUnlessStanding(CTrkBar* tb);

}  // namespace trkbar
