// Notate (35800, Ctrl+R): the selected notation goes back to performance notes, then the
// transcription engine writes every selected track and voice again with the current grid
// ("Quantize Index"), beamed, in one voice. A run that runs out of memory or is cancelled puts
// the score back as it was before the command.
#pragma once

#include "edit/NoteToRawTask.h"

class CNotateTask : public CNoteToRawTask {
public:
    enum : int { kCommand = 35800 };

    // Refused (no change, no undo entry) unless the selection holds a note or performance note
    // that can be notated (tablature notes stay as they are).
    bool Prepare() override;
    // A selected performance note is notated again in its own voice.
    void DoItem() override;
    // The conversion, then one transcription run per selected track and voice over the
    // selected bars; every track bar of the range is redrawn.
    void WalkTracks() override;
};
