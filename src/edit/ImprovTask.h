// Improv (926): a freely played performance fitted to the bar grid. Each note of the insertion
// point's track marks one beat; every other track's notation becomes performance notes, re-timed
// so that the stretch between two reference notes lasts exactly one beat of the score's meters.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/NoteToRawTask.h"

class CImprovTask : public CNoteToRawTask {
public:
    enum : int { kCommand = 926 };

    // One beat of the map: where it was played (ticks from the score's start), where it is
    // written (its bar and ticks from that bar's start) and the bar's beat length.
    struct Beat {
        std::int32_t played = 0;
        std::int32_t written = 0;
        std::int32_t length = 480;
        std::int16_t bar = 0;
    };

    // Refused (no change, no undo entry) when the reference track holds no note.
    bool Prepare() override;
    // The whole score saved and selected, the beat map, the conversion, the re-timing.
    void WalkTracks() override;

    // The beats of the reference track: one per note at its played start (two notes at one time
    // make one beat), then one at the score's end; each given its written place bar by bar.
    void BuildBeatMap();
    // The beat whose stretch holds a played time: the last one that starts at or before it (the
    // first for an earlier time), never the closing entry.
    const Beat& FindBeat(std::int32_t played) const;
    const std::vector<Beat>& Map() const { return map; }

private:
    // Where a played time is written: its bar and ticks from that bar's start, with the pace of
    // its beat (the beat's written length over its played length).
    struct Placed {
        int bar = 0;
        std::int32_t time = 0;
        std::int32_t written = 480;
        std::int32_t played = 480;
        std::int32_t Scale(std::int32_t value) const;
    };
    Placed Place(std::int32_t played) const;

    int ReferenceTrack() const;
    // The bars' own items with a moment in the music (tempo marks, system texts) moved where the
    // map writes them, a tempo mark's value and each bar's starting tempo scaled with the pace,
    // so the music keeps its played speed.
    void RetimeBars();
    void Retime();
    // Re-times a copy of an item played at `played`; answers the bar it goes into.
    int RetimeItem(CBarItem* item, std::int32_t played);

    std::vector<Beat> map;
};
