// Import of transportable text files (".etf"): the layout skeleton of a score, without its notes.
// The file is read line by line; the instruments become one staff each with its clef, the bar
// records give the bar count, each bar's key and time signature, the page and system records the
// page layout, and the title records and blocks the title texts. Note entries are passed over, so
// the new score holds empty bars in the file's systems and pages.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImportOutcome.h"

class CZelDoc;

namespace formats {

// What the lines of a transportable file give, before a score is built from it.
struct EtfContents {
    static constexpr int kMaxInstruments = 64;
    static constexpr int kMaxTexts = 512;       // "^DT(" texts and font text blocks each
    static constexpr int kMaxBars = 32000;      // the bars a score can hold
    static constexpr std::size_t kMaxTextSize = 4096;

    struct Instrument {
        int staffCount = 0;     // 1 once its record was read
        int frame = 0;
        int clef = 0;           // clef code
    };
    // One bar, numbered from 1 (entry 0 stands for nothing).
    struct Bar {
        bool flag = false;      // the record's flag bit 0: a short bar
        int barlineStyle = 0;   // 1 cut time, 2 common time (carried on from the bar before)
        int key = 0;            // key code; 0 no accidentals
        int numerator = 0;      // 0: unchanged
        int denominator = 0;
    };
    struct Page {
        int height = 0, width = 0;
        int firstSystem = -1;   // 0-based; -1 not given
        int left = 0, top = 0, right = 0, bottom = 0;
        int scoreSize = 0;      // percent
    };
    struct System {
        bool given = false;
        int left = 0, top = 0, right = 0, bottom = 0;
        int firstBar = 0;       // 0-based
        int barCount = 0;
        int extra = 0;
    };
    struct Block {
        std::string face;
        int faceIndex = 0;
        std::uint32_t style = 0;  // point size, 0x10000 bold, 0x20000 italic
        std::string text;
    };

    int version = 0;
    bool othersSeen = false;
    std::string title, subtitle, composer, fourthText, thirdText;
    int instrumentCount = 0;
    std::array<Instrument, kMaxInstruments> instruments{};
    int barCount = 0;
    std::vector<Bar> bars{1};
    std::vector<Page> pages;
    std::vector<System> systems;
    std::vector<std::string> texts;
    std::vector<Block> blocks;
};

// The text of a block line ("^block(n)" and what follows): its markup tags ("^font(...)",
// "^size(...)", "^efx(...)", "^nfx(...)" and any other "^name" with or without a bracketed value)
// left out, up to "^end", without the spaces at its ends.
std::string EtfBlockText(const char* line);

// Reads the lines of a transportable file image. A first line without "ENIGMA TRANSPORTABLE
// FILE" is refused (101); so is a file that names no instrument.
ImportOutcome ReadEtf(const std::uint8_t* bytes, std::size_t size, EtfContents* out);

// Builds the score of a transportable file image in the document's score, which must be empty.
ImportOutcome ImportEtf(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc);

}  // namespace formats
