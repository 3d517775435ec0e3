// The track setup (Score > 音轨设置, 33009; also a double click on a staff's clef area or on a
// track number in the track window): the track setup dialog edits the live track records, and
// on OK the staves and notes follow what changed: a new clef re-clefs the staff (every system of
// a percussion or tablature staff, the first system of a standard one, whose notes are placed
// again), a new written transposition re-spells the notes while the score shows transposed
// parts, and every staff takes its lines, elements and scale again. Cancel puts every track and
// the score's label font back. One undo entry gives back tracks, staves, bars and notes.
#pragma once

#include "model/EditTask.h"
#include "platform/FontRef.h"

class CSetupTrackTask : public CCruise {
public:
    static constexpr int kCommand = 33009;

    bool Prepare() override;
    bool Perform() override;
    // The base swap, the score's label font with it, and the windows told that the tracks
    // changed.
    void SwapSnapshot() override;

    // Clears the setup mark of every track.
    static void ClearSetupMarks(CScore& score);

protected:
    // Runs the dialog over the live tracks; false (the tracks as before) when it is cancelled.
    virtual bool RunDialog();
    // Puts the saved tracks and label font back into the score.
    void RestoreTracks();
    // Every staff of every system takes its track's lines, elements and scale; true when a
    // scale changed.
    bool ApplyStaffDisplay();

    FontRef savedLabelFont;
};
