// The commands that give selected notes other heads: Add Interval (a head a fixed interval above
// or below each selected note), the pitches just played on the MIDI keyboard in place of one
// note's heads, and Show on the Staff Above or Below (heads and rests drawn on a neighbouring
// track's staff).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/EditTask.h"
#include "model/TaskMakers.h"

class CRawNote;
struct AttachedItemList;

// 35010-35025: up a ninth ... up a major second, down a major second ... down a ninth.
class CIntervalTask : public CCruise {
public:
    CIntervalTask();
    ~CIntervalTask() override;

    enum : int { kFirstId = 35010, kLastUpId = 35017, kLastId = 35025 };
    // The interval's steps (1..8 up, -1..-8 down) of a command id; 0 for any other id.
    static int IntervalOf(int id);
    // Semitones of an interval step count (its size).
    static int SemitonesOf(int interval);

    // A track's bars, each bar's clef and key at its start carried on from the bar before (new
    // heads change no clef, key signature or system).
    void WalkTracks() override;
    void WalkBars() override;
    // Adding heads adds no clef or key: while the track bar is walked, what is in force where it
    // begins is looked up once for the heads spelled on its own staff, and the bar's own records
    // per note only where its run sets a clef or key (CRawNote::HeldClefKeyStart).
    void DoTrackBar() override;
    void DoItem() override;
    // A compaction moves the track bar's records: the notes laid out are not known by their
    // places any longer.
    void EndTrackBar() override;
    // Builds the new head (or heads) of the note; returns the note's record (it moves when it
    // grows), null when nothing was added.
    virtual CRawNote* AddIntervalHead(CRawNote* note);

private:
    // The items attached to the note at hand, one list for the walk, cleared for each note.
    std::unique_ptr<AttachedItemList> attached;
    // The walked track bar's count of voices with notes (-1 until asked: heads added leave it as
    // it is).
    int voices = -1;
    // The notes of the walked track bar laid out after their last change, by their byte offset
    // in the bar's run (kept true as a note before them grows): the bar's end lays out only the
    // other notes that ask for it.
    std::vector<std::uint32_t> laidOut;
    // The notes of the walked track bar whose heads were only put in order (by their offsets,
    // kept true in the same way): laid out after the bar's accidentals, unless those did it.
    std::vector<std::uint32_t> sortedOnly;
};

// The selected note's heads become the pitches played (one head each), spelled for the clef
// and key in force at the note.
class CNewPitchTask : public CIntervalTask, public ChordPitchWalk {
public:
    // Copies n entries of the MIDI input (4 bytes each, the note number in the second byte).
    void SetPitches(const std::uint8_t* entries, int n) override;
    CRawNote* AddIntervalHead(CRawNote* note) override;

    std::vector<std::uint8_t> pitches;
};

// 35600 (argument 0) and 35601 (argument 1): the selected heads and rests are shown on the
// staff above or below.
class CNewStaffTask : public CCruise {
public:
    void DoItem() override;
    void DoTrackBar() override;
};
