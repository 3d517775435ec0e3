// The layout of .enc and .mus score files (magics "SCOW" and "MTIW", little-endian): an 8-byte
// magic and header length word, the header (its fields in its first 186 bytes; 194 or 196 bytes
// long with the magic, as the word says), the track, page and system records, a block per bar (a
// 54-byte bar header and its event records), and trailing blocks ("PREC", "TITL", "TEXT", others
// passed over) ended by "FONT". A track record is 234 bytes long (104 before version 0x420) or as
// long as its head says. ReadScowFile reads the whole file image into these structures, checking
// every length and count against the file and the reader's caps; the score is built from them
// afterwards.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImportOutcome.h"

namespace formats {

// A signed little-endian 16-bit word of the file.
inline int S16(const std::uint8_t* p) { return std::int16_t(std::uint16_t(p[0] | p[1] << 8)); }

struct ScowTrack {
    std::string name;                       // at most 31 characters
    int staves = 1;                         // 1-4
    std::array<std::uint8_t, 4> shown{};    // per staff: 0 hidden in every system
    int transpose = 0;
    std::array<std::uint8_t, 4> brackets{}; // per staff: low nibble first level, high nibble second
    std::array<std::uint8_t, 4> clefs{};    // per staff: the file's clef code
    int sizeCode = 2;                       // 0-3: 66, 80, 100, 125 percent
    std::array<std::uint8_t, 8> channels{};
    std::array<std::uint8_t, 8> programs{}; // program number plus one
    std::array<std::uint8_t, 8> volumes{};
};

struct ScowPage {
    int firstSystem = 0;
    int systemCount = 0;
};

struct ScowSystem {
    static constexpr std::size_t kUsed = 1946;
    std::vector<std::uint8_t> body;         // the record's first bytes, zeros past its length
};

struct ScowBar {
    static constexpr std::size_t kHeaderSize = 54;
    std::array<std::uint8_t, kHeaderSize> header{};
    std::size_t eventsAt = 0;               // the event bytes in the file image
    std::size_t eventsLength = 0;
};

struct ScowText {
    struct Run {
        int start = 0;                      // character offset
        int font = 0;                       // into the "FONT" names
        int size = 0;                       // points
        std::uint8_t style = 0;
    };
    std::vector<Run> runs;
    std::string text;                       // code page; line breaks as carriage returns
};

// Where a file's records start and how long its track records are.
struct ScowLayout {
    std::size_t recordsAt = 194;
    bool trackSizeFromHead = true;  // the head's length when it holds the fields, else the version's size
};

struct ScowFile {
    static constexpr int kMaxFileTracks = 64;
    static constexpr int kMaxScoreTracks = 64;
    static constexpr std::size_t kMaxRecord = 16000;   // page and system records
    static constexpr std::size_t kMaxEvents = 32000;   // a bar's event bytes
    static constexpr std::size_t kHeaderAt = 8, kHeaderSize = 186;
    static constexpr std::uint32_t kShortHeader = 194, kLongHeader = 196;
    static constexpr std::size_t kLongTrackRecord = 234, kShortTrackRecord = 104;

    bool mtiw = false;
    std::uint32_t headerLength = 0;
    int version = 0;
    bool older = false;                     // below 0x420: the short track records, alert 10014
    ScowLayout layout;                      // the layout the records were read in
    bool trackSizesFromHeads = false;       // a track record's head gave another length than the version's
    int systemCount = 0, pageCount = 0, trackCount = 0, barCount = 0;
    std::uint8_t options = 0;               // header byte 61
    std::uint8_t restVoices = 0;            // header byte 63
    std::vector<ScowTrack> tracks;
    int scoreTracks = 0;                    // the staves of every track
    std::vector<ScowPage> pages;
    std::vector<ScowSystem> systems;
    std::vector<ScowBar> bars;
    bool hasPrec = false;
    int orientation = 0, scoreSize = 100;
    std::vector<std::uint8_t> titles;       // the "TITL" body
    std::vector<ScowText> texts;
    std::vector<std::string> fonts;
};

// Reads a file image: the header, then the records in the file's own layout (the header length
// word's, the track records as long as their heads say), else in the other layouts in turn. 101
// for a file that is not one, holds no track, ends inside a structure or before its "FONT" block,
// or passes a cap, with the problem, the record (numbered from 1) and the byte where that record
// begins; 105 for a version before 0x300 or an "MTIW" header of 166 bytes.
ImportOutcome ReadScowFile(const std::uint8_t* bytes, std::size_t size, ScowFile* out);

}  // namespace formats
