// The events of the bars of a read .enc or .mus file put into the score its frame was built for:
// tempo changes, clef changes, key changes, ties, beams and tuplet brackets, rests and notes (with
// their chords, stems and articulations), dynamics, symbols, metronome marks, hairpins, slurs,
// texts, lyric syllables and chord symbols (guitar frames of the program's library, found by root,
// suffix and bass). Each event goes into the bar of the file track's first score track, carrying
// its staff as the cross-staff offset; a clef change goes into its own staff's track. Once every
// bar is in, slurs, beams and syllables are tied to the notes nearest their ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/ScowFile.h"
#include "model/ScoreLocation.h"

class CScore;
class CZelDoc;

namespace formats {

class ScowSkeleton;

// Builds the score of a .enc or .mus file image in the document's score, which must be empty: the
// file is read whole first (a file it cannot read is refused with 101, an unsupported version
// with 105, and nothing is built), a version before 0x420 is warned of (alert 10014), then the
// frame, the bars' events and the finish.
ImportOutcome ImportScowFile(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc);

class ScowEvents {
public:
    ScowEvents(const ScowFile& file, const std::uint8_t* image, ScowSkeleton& frame, CZelDoc& doc);

    // Converts the events of every bar. Raises the out-of-memory error when an item cannot be
    // made.
    void ConvertAll();

    // The mark codes of a file's articulation code (0: none); codes 5-7 add a second mark.
    static int MapArticulation(int code);
    static int SecondMark(int code);
    // The dynamic mark of a file's dynamic code 0-15, and the symbol code of a file's symbol code
    // (-1: none).
    static int MapDynamic(int code);
    static int MapSymbol(int code);
    // The guitar-frame suffix of a file's chord suffix code 0-63 (-1: none), and the spelled
    // pitch index 0-16 of a root or bass byte (low nibble the letter C-B, high nibble 1 sharp,
    // 2 flat; -1 for a letter past B).
    static int MapChordSuffix(int code);
    static int ChordRootIndex(int byte);

    // The largest text record a text event makes; a longer text keeps what fits.
    static constexpr int kMaxTextRecord = 1600;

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
    void ConvertBeam(const Event& e);
    // A beam record's first segment drawn as a tuplet bracket.
    void ConvertBeamSegment(const Event& e, const std::uint8_t* segment);
    void ConvertRest(const Event& e);
    void ConvertNote(const Event& e);
    void ConvertMark(const Event& e);
    void ConvertDynamic(const Event& e);
    void ConvertSymbol(const Event& e);
    void ConvertMetronome(const Event& e);
    void ConvertHairpin(const Event& e);
    void ConvertSlur(const Event& e);
    void ConvertText(const Event& e);
    void ConvertLyric(const Event& e);
    void ConvertChordSymbol(const Event& e);
    // Each slur's ends moved onto the notes or rests of its voice nearest to them, each beam's
    // staff offsets taken from the notes at its ends.
    void AnchorSlursAndBeams();
    // Every syllable moved to the note or rest of its voice nearest to it.
    void AnchorLyrics();
    // A size in points at the staff size of the current track.
    int ScaleToStaff(int v) const;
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
    int staffSize_ = 100; // its staff size, percent
};

}  // namespace formats
