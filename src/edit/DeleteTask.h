// Removing the selection (Clear and Cut) or stripping something from the selected notes (their
// marks, their beams, their duplicate heads): a walk over the selection that deletes or strips
// each selected item, fills an emptied voice with rests and recalculates each changed bar.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/EditTask.h"
#include "model/HeldWholePage.h"

struct AttachedItemList;
class HeldRunKinds;

class CDeleteTask : public CCruise {
public:
    CDeleteTask();
    ~CDeleteTask() override;

    // The commands the operation serves.
    enum : int { kClear = 57632, kCut = 57635, kDeleteMarks = 35100, kDeleteBeams = 35101, kDeleteDuplicates = 35102 };
    static bool Serves(int id) {
        return id == kClear || id == kCut || id == kDeleteMarks || id == kDeleteBeams || id == kDeleteDuplicates;
    }

    // The selection's range widened by one track and one bar on each side; the page texts too
    // when one of them is selected.
    bool SaveTrackBarRange(int track1, int bar1, int track2, int bar2) override;
    bool Perform() override;
    void DoTrackBar() override;
    void DoItem() override;
    void EndTrackBar() override;
    // The walk, then each bar a track bar changed in spaced once, with every track's change in
    // it, and each system of them justified again after its last (spaced after each track bar, a
    // bar of many selected tracks was measured once per track). A system holding a clef or a grace note in a bar of
    // the selection is spaced after each track bar still: where spacing puts those depends on
    // the bar's width, which each justification of the system changes.
    void WalkTracks() override;

    std::uint8_t fillGaps = 0;    // a note left the current track bar: its voice gets rests
    std::uint8_t emptiedVoices = 0;   // bit v: a note of voice v left the current track bar
    std::uint8_t tempoGone = 0;   // a tempo mark went: every bar's running state is rebuilt
    std::uint8_t carriedGone = 0; // a clef or key signature went (see Perform)

private:
    // Whether Clear or Cut removes the note as a record alone (CNote::MarkRemovedAlone): a note of
    // one selected head that links nothing, in a run held without lyrics and dynamics.
    bool RemovesAlone(CBarItem* item) const;
    // Clear and Cut of a run of notes alone whose every live one is selected, without marks, and
    // goes as a record alone (RemovesAlone), of a voice the walk takes, while the walked track bar
    // stands current on a page the walk listed whole: the walk over its items, in one pass. Each
    // note's invalidation and rectangles add nothing to the redraw there (see
    // InvalidateListsNothing and PassesOverPlainNotesOf), the walk's making the track bar current
    // again for each note finds it standing, and the removal of each is its mark as a record
    // alone (CNote::MarkRemovedLinkingNothing), or no mark at all where the fill writes the
    // emptied voice's whole rest over every record (see emptiedRun); the end step follows.
    // False, with nothing done, for any other run: the walk takes it.
    bool RemoveWholeRun();
    // The notes of the run RemoveWholeRun took whole without marks (see emptiedRun) marked
    // removed, as it marks them elsewhere; the fill then walks the run as it walks any.
    void MarkEmptiedRunRemoved();
    void DeleteDuplicateHeads();
    void StripMarks();
    bool endDone = false;
    // The walked track bar's bar where RemoveWholeRun took its run whole without marking its
    // notes removed: the fill of the first voice it emptied writes the rest over them (null
    // elsewhere).
    CBar* emptiedRun = nullptr;
    std::vector<bool> barsToSpace;  // by bar index: a track bar of it changed
    // By bar index, bit t: track t's bar was timed at the end of its walk (see EndTrackBar).
    std::vector<std::uint64_t> timedTracks;
    std::vector<bool> spacedAtOnce;  // by bar index: its system is spaced after each track bar
    // The walk's holder of the page its notes found listed whole, while the items are removed
    // (null outside DoTrackBar); the end step drops it.
    std::optional<HeldWholePage>* heldPage = nullptr;
    // The walk's holder of the kinds of record the walked bar's run holds, while its items are
    // removed (null outside DoTrackBar); the end step drops it.
    std::optional<HeldRunKinds>* heldKinds = nullptr;
    // What the walk's making current of the walked track bar left current (trkBar null: it did
    // not stand so), for the end step's hold of the track bar.
    HeldCurrentPointers walkedCurrent;
    // The walk's note of the bars whose heads all stand on their own staff (null outside
    // WalkTracks).
    CTrkBar::CrossStaffHeadsKnown* crossKnown = nullptr;
    // The items attached to the note at hand, one list for the walk, cleared for each note.
    std::unique_ptr<AttachedItemList> attached;
};
