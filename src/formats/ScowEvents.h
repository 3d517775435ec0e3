// The events of the bars of a read .enc or .mus file put into the score its frame was built for:
// tempo changes, clef changes, key changes, ties, rests and notes (with their chords, stems and
// articulations). Each event goes into the bar of the file track's first score track, carrying
// its staff as the cross-staff offset; a clef change goes into its own staff's track.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/ScowFile.h"
#include "model/ScoreLocation.h"

class CScore;
class CZelDoc;

namespace formats {

class ScowSkeleton;

class ScowEvents {
public:
    ScowEvents(const ScowFile& file, const std::uint8_t* image, ScowSkeleton& frame, CZelDoc& doc);

    // Converts the events of every bar. Raises the out-of-memory error when an item cannot be
    // made.
    void ConvertAll();

    // The mark codes of a file's articulation code (0: none); codes 5-7 add a second mark.
    static int MapArticulation(int code);
    static int SecondMark(int code);

private:
    struct Event {
        const std::uint8_t* p;
        std::size_t length;
        int kind, voice, fileTrack, staff, time;
    };
    void ConvertBar(int bar);
    void ConvertTempo(const Event& e);
    void ConvertClef(const Event& e);
    void ConvertKey(const Event& e);
    void ConvertTie(const Event& e);
    void ConvertRest(const Event& e);
    void ConvertNote(const Event& e);
    // The place in 1/1024 of the current bar of x points from the bar's start.
    int Position(int x) const;
    // The insertion point of the event at a position of the current bar.
    ScoreLocation Location(const Event& e, int position) const;

    const ScowFile& f_;
    const std::uint8_t* image_;
    ScowSkeleton& frame_;
    CZelDoc& doc_;
    CScore& score_;
    int bar_ = 0;
    int leading_ = 0;
    int track_ = -1;      // the file track's first score track
};

}  // namespace formats
