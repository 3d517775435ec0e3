// Slurs over the selection (35301, and 4005 with a dotted pen): one for each voice of each
// track, from its first selected note to its last in time, across bar lines and system breaks,
// on the side a tie of that note would take. A voice with fewer than two selected notes gets
// none. The line items that also run over the selected notes build on the same walk.
#pragma once
#include <vector>

#include "model/EditTask.h"

class CBarItem;
class CTrkBar;

class CAddSlurTask : public CCruise {
public:
    // The selected notes of one voice of one track: the first and the last in time.
    struct NoteKey {
        int bar = 0, time = 0, position = 0;
    };
    struct Span {
        int track = 0, voice = 0, notes = 0;
        NoteKey first, last;
    };

    // Nothing is made (and nothing goes on the undo list) unless some voice has enough notes.
    bool Prepare() override;
    bool Perform() override;

    // The selected notes of the selection's extent, one span per track and voice, in track and
    // voice order.
    std::vector<Span> CollectSpans() const;
    // The live note of a voice at the time and column in a track's bar.
    CBarItem* FindNote(int trackIndex, const NoteKey& key, int voice) const;

    // A tie's side for a slur from the note: against its stem in a bar of one voice, with more
    // voices above for voices 0 and 4.
    static bool AboveFrom(CTrkBar* home, CBarItem* start);

    std::vector<Span> spans;

protected:
    // The notes a span needs for its item.
    virtual int LeastNotes() const { return 2; }
    // Puts the item over the span; false when memory ran out.
    virtual bool MakeItem(const Span& span);
};
