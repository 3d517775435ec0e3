// The selection commands that set an attribute of the selected items with a dialog of their own,
// the playback time (32878: offset, playback on or off, and a chord symbol's or guitar frame's
// sounding length, roll and velocity) and the drawing scale (4313 the items, 4334 the staves of
// the current page), and the voice move (35900-35907: the selected items and heads into voice
// 1-8).
#pragma once
#include <cstdint>
#include <vector>

#include "edit/SelectionTasks.h"

class CBarItem;

class COffsetTimeTask : public CSelectionTask {
public:
    enum : int { kCommand = 32878 };

    // With one item selected the dialog opens on that item's values, else on the last ones.
    bool Prepare() override;
    void DoItem() override;
    // The dialog; tests answer in its place.
    virtual bool RunDialog();

    // Loads the choices from one item.
    static void LoadFrom(CBarItem* item);
};

// Argument 0 scales the item picked last and the selected items, 1 the selected staves of the
// current page.
class CPctTask : public CCruise {
public:
    enum : int { kScaleItem = 4313, kScaleStaff = 4334 };
    static constexpr int kLeast = 25, kMost = 250;

    bool Prepare() override;
    bool Perform() override;
    void DoItem() override;
    void EndVoice() override;
    virtual bool RunDialog();

    std::int16_t percent = 100;

private:
    // The item the last hit found when it is a live item of the insertion point's bar of a
    // track, else null.
    CBarItem* PickedItem();
};

// Argument: the voice the selected items go to (0-7). Notes move head by head: the selected heads
// of a note become a note of that voice, or join the note that voice has at the same time; a
// note whose time the voice already fills with another note stays. Ties, glissandi and slurs
// go along, and both voices are filled with rests and beamed again.
class CVoiceTask : public CSelectionTask {
public:
    enum : int { kFirst = 35900, kLast = 35907 };

    bool Perform() override;
    void WalkTracks() override;
    void DoItem() override;
    void EndVoice() override;

    // Whether the voice holds no note over the ticks [start, end) other than one at start.
    static bool VoiceFree(CTrkBar* trkBar, int voice, int start, int end);

private:
    // The beam and tuplet of a beamed note or rest go, its slurs and hairpins follow it.
    void MoveAttached(CBarItem* item);
    // Moves an item of another bar of the track to the voice, saving that bar first.
    void MoveElsewhere(CBarItem* item, CTrkBar* owner);

    // The records waiting to go into the voice, back to back: the notes' fields with the moved
    // heads (as many bytes as they take).
    std::vector<std::uint8_t> moved;
    int movedNotes = 0;
};
