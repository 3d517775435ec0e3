// The Note and Edit menu commands that set one thing on every selected item: transpose (35000
// with its dialog, 4912-4913 an octave up or down), the arrow keys' nudge (1530-1533), stems
// (35503 hide, 35505 show, 35506 set the length with its dialog, 35507 reset it), hide and show
// (32871-32872), playback off and on (32876-32877), the colour with the colour dialog (32873)
// and the voice that plays a head (35910 the default, 35911-35918 voices 1-8).
#pragma once
#include <cstdint>

#include "model/EditTask.h"

class CZelDoc;

// What the playback time and tablature dialogs keep while the program runs (from the values
// below at start; nothing stores them).
// Whether the document's selection holds an item: with none, the commands make no change and
// leave no undo entry.
bool SelectionHoldsItems(CZelDoc* doc);

// A walk of the selection that is refused while the selection is empty.
class CSelectionTask : public CCruise {
public:
    bool Prepare() override;
};

class CTransposeTask : public CSelectionTask {
public:
    enum : int { kCommand = 35000, kOctaveUp = 4912, kOctaveDown = 4913 };
    // The signed amount handed to the items (steps, or interval number with its sign) and
    // whether it counts scale steps.
    static int SignedAmount(bool up, bool diatonic, int diatonicIndex, int chromaticIndex);

    bool Prepare() override;
    // A transposition moves heads on their own staff only: the accidentals of the walk over every
    // track read each neighbouring bar once for heads drawn on another staff
    // (CTrkBar::CrossStaffHeadsKnown).
    void WalkTracks() override;
    // The walk over a track's bars keeps each bar's clef and key at its start for the next
    // (CTrkBar::ClefKeyStarts): a transposition changes no clef, key signature, staff or system.
    void WalkBars() override;
    // The track bar is held current as the walk made it while its notes, accidentals and
    // recalculation are done (they move no bar), and its run is looked through once for lyrics,
    // dynamics and tuplets, which a transposition never adds (HeldRunKinds); what is in force
    // where it begins is looked up once for the heads moved on its own staff, and its own records
    // only where its run sets a clef or key (CRawNote::HeldClefKeyStart). A run TakesWholeRun
    // takes goes in one pass (TransposeWholeRun), its kinds known from that look at it.
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    // The dialog; tests answer in its place.
    virtual bool RunDialog();

private:
    // What TakesWholeRun found of a run it takes.
    struct WholeRun;
    // The current item transposed by the dialog's choices.
    void TransposeItem();
    // Whether the walked track bar goes in one pass: its run is nothing but selected plain notes
    // of the voices walked, on a standard staff, on a page the walk listed whole, and it stands
    // current as the walk made it. Touches nothing.
    bool TakesWholeRun(WholeRun& run);
    // The pass over such a run's records in place of the walk over its voices: the same notes
    // transposed in the same order, each voice's end as the walk's.
    void TransposeWholeRun(const WholeRun& run);
};

class CNudgeTask : public CSelectionTask {
public:
    enum : int { kLeft = 1530, kRight = 1531, kUp = 1532, kDown = 1533 };
    // The arrow key held down (left, right, down, up tested in that order), 0 for none.
    static int HeldArrowKey();

    // The items stay selected: every repeat, and the next press, moves them again.
    bool Prepare() override;
    void WalkTracks() override;
    void DoItem() override;
    void EndVoice() override;

    // The presses' moves so far (each walk while repeating moves the items once).
    int moves = 0;

private:
    std::uint8_t repeating = 0;
    std::uint8_t relayout = 0;
    int dx = 0, dy = 0;
};

class CStemTask : public CSelectionTask {
public:
    enum : int { kHide = 35503, kShow = 35505, kSetLength = 35506, kResetLength = 35507 };
    // The default stem length in quarter spaces, stored as 0.
    static constexpr int kDefaultLength = 14;

    bool Prepare() override;
    void DoItem() override;
    void EndVoice() override;
    virtual bool RunDialog();
};

// Argument 0 hides, 1 shows.
class CVisibleTask : public CSelectionTask {
public:
    void DoItem() override;
};

// Argument 1 mutes, 0 plays again.
class CMuteTask : public CSelectionTask {
public:
    void DoItem() override;
};

// Argument: the play voice each selected head takes (0 the default, 1-8 voices 1-8).
class CPlayVoiceTask : public CSelectionTask {
public:
    void DoItem() override;
};

// The colour of the selected items, bar items of the bar's own list included (32873). The
// colour dialog opens on the colour of the one selected item (the default for more than one).
class CColorTask : public CSelectionTask {
public:
    enum : int { kCommand = 32873 };

    bool Prepare() override;
    void DoItem() override;
    void EndVoice() override;
    // The dialog; tests answer in its place.
    virtual bool RunDialog();

    // The colour stored: the palette's index plus one, 0 the default.
    std::uint8_t color = 0;
};
