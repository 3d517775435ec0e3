// Notate As (35700-35708): the selected notes and rests of each voice of a bar of a track,
// rewritten as one figure when the voice has been walked: an arpeggio, trill or turn folded into
// one chord note with an ornament mark and invisible auxiliary heads, notes joined with the rests
// or tied notes after them, two straight eighths out of a swung pair, a triplet, one note split
// into two tied notes, or cue-size notes. The joining of a note with the note or rest after it is
// notation/JoinNote.h's, which MIDI import shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/SelectionTasks.h"

class CBarItem;
class CRawNote;
class CTrkBar;

class CNotateAsTask : public CSelectionTask {
public:
    enum : int {
        kArpeggio = 35700,
        kJoinRests = 35701,
        kSwing = 35702,
        kTrill = 35703,
        kTriplet = 35704,
        kTurn = 35705,
        kSingleNote = 35706,
        kTwoNotes = 35707,
        kCue = 35708,
    };
    bool Perform() override;
    // Walks every track, then respaces each bar with a rewritten voice once and beams the
    // rewritten voices (see pendingBeams).
    void WalkTracks() override;
    void DoItem() override;
    void EndVoice() override;

    // Set by the turn when its fifth note is shorter than its first: the mark is inverted.
    std::uint8_t invertedTurn = 0;
    // The time from which a trill's two ending notes stand; -1 without.
    int turnEndingStart = -1;
    // Ticks of one trill alternation, given to the trill mark.
    int trillLength = 0;

private:
    bool Merging() const { return argument == kArpeggio || argument == kTrill || argument == kTurn; }
    std::ptrdiff_t OffsetOf(CBarItem* item);
    CBarItem* AtOffset(std::ptrdiff_t at);
    CBarItem* Collected(std::size_t i);
    // The collected items marked for the rewrite: the scratch bit, their beams and tuplets marked
    // (an ornament's removed), the rests among an ornament's notes removed.
    void TakeCollected();

    void CollectTies();
    // Adds the ornament mark to the note; answers the note's new address.
    CBarItem* AddOrnament(CRawNote* note, int code);
    void MergeToOrnament();
    void JoinTiedPairs();
    void JoinRests();
    void Straighten();
    void StraightenBeat(const std::vector<std::size_t>& beat);
    void MakeTriplet();
    void MakeCue();
    void SplitInTwo();

    // The notes and rests taken in walk order, as offsets into the track bar's run (a record
    // inserted before them moves them).
    std::vector<std::ptrdiff_t> collected;
    std::vector<std::ptrdiff_t> mergedRests;
    // The ties that end on a head of the figure and those that leave it, by bar and offset.
    struct TieAt {
        CTrkBar* bar;
        std::ptrdiff_t offset;
    };
    std::vector<TieAt> incoming, outgoing;

    // A rewritten voice, beamed once every track of the walk is rewritten and its bar respaced
    // (once, whatever number of tracks and voices it holds): a beam is laid out on its notes'
    // columns, and a respacing carries the items on a note's column to its new one, so a bar
    // respaced or beamed between two tracks' rewrites would leave each track's beams, ties and
    // rests where the tracks rewritten before it put the columns. The window of times beamed
    // again (start < end, or none), and the times of the rewritten notes, whose tuplets then
    // stand on their stems' side.
    struct PendingBeam {
        int track = 0, bar = 0, voice = 0;
        int windowStart = -1, windowEnd = -1;
        std::vector<int> rewrittenTimes;
    };
    std::vector<PendingBeam> pendingBeams;
    void FinishRewrittenBars();
};
