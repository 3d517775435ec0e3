// Notes to performance notes (35801): every selected note of a pitched or percussion staff
// becomes one performance note per head (one pitch each, at the note's time plus the head's
// start offset, no beam, tie or mark), a tied chain folded into the first head's duration; the
// selected rests go. Tablature notes stay.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/SelectionTasks.h"
#include "model/TrkBar.h"

class CRawNote;

class CNoteToRawTask : public CSelectionTask {
public:
    enum : int { kCommand = 35801 };

    // The snapshot: the bars from one before the first to one after the last, the last grown
    // over the bars that a selected note's end reaches into.
    // The performance notes made stay selected (the selection counts them).
    bool Prepare() override;
    bool SaveTrackBarRange(int track1, int bar1, int track2, int bar2) override;
    bool Perform() override;
    // A run whose every record is a live, selected note without marks, of the insertion point's
    // voice, goes in one pass (ConvertWholeRun); any other the walk takes.
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    // The walk over a track's bars carries the clef and key at each bar's start on from the bar
    // before (the conversion changes no clef, key signature, staff or system).
    void WalkBars() override;

    // The chain of ties from the note's head: every tie and every later note (or head) of the
    // chain goes, the head lasting to the chain's end.
    void FoldTieChain(CRawNote* note, int head);

    std::uint16_t voices[8] = {};
    std::uint8_t converted = 0;

private:
    // Each track bar of tracks track1-track2 and bars bar1-bar2 made current in turn comes to
    // this: each bar made current once, the last track bar made current last.
    void MakeRangeCurrent(int track1, int bar1, int track2, int bar2);
    // The walk over the walked track bar's voices, for a run whose every record is a live,
    // selected note without marks, of the insertion point's voice, where the walk's redraw of
    // each would list nothing (no redraw asked, or the current page listed whole): each note
    // marked as the walk's DoItem marks it, then the voice's end, and the walk's voice state left
    // as the walk over the voices leaves it. False, with nothing done, for any other run.
    bool ConvertWholeRun();
    // ConvertWholeRun's conversion of a run of `items` whose every note Convert would find to take
    // its own bytes with its one performance note: each written in place, as the walk's marks,
    // the voice's end and Convert would leave it (the walk's voice state set by the caller).
    void ConvertInPlace(CBarItem* items);
    // The clef and key at the start of the walked track bar read once (startOf).
    void ReadStart();
    // Makes the performance notes of one marked note, `at` bytes into the walked track bar's run
    // (which the walk made current last); false when the run has no room. `tookItsPlace` gets
    // the run's first record where the note's one performance note was written over the note
    // (the run's records stand where they stood and the walked track bar is current), else null.
    // The records in front of `from` are those in front of the note that last took its place in
    // this run, and that note, a performance note of `frontTime` (from 0: none).
    bool Convert(CRawNote* note, std::ptrdiff_t at, std::uint32_t from, int frontTime, std::uint8_t** tookItsPlace);

    // The clef and key in force where the walked track bar `startOf` begins, looked up once per
    // track bar: the heads are spelled from them and the bar's own records before each note, or
    // from them alone when the bar holds no clef or key signature (`startHolds`; the conversion
    // adds none and takes none away).
    CTrkBar* startOf = nullptr;
    int startClef = 0, startKey = 0;
    bool startHolds = false;
    // The walk's kept starts (null outside WalkBars): what `startHolds` found of a bar is noted
    // there, so that the next bar's start goes on from it without reading it again.
    CTrkBar::ClefKeyStarts* keptStarts = nullptr;
    // The performance notes of the note converted, made here before they go in (kept from one
    // note to the next).
    std::vector<std::uint8_t> copies;
    // While ConvertWholeRun's notes are converted: every one so far took its own bytes, folded no
    // tie and lost no attached item. The run then holds no removed record and no scratch mark,
    // each of its records a performance note of its size, each of a later time than every record
    // in front of it: its compaction and its sort would change nothing.
    bool runStands = false;
    // While ConvertWholeRun's notes are converted: the run held notes alone when the pass took
    // it, so it holds no clef or key signature (the conversion adds none).
    bool notesAlone = false;
};
