// The frame of a score built from a read .enc or .mus file, before any note is placed: a score
// track per staff of every file track, the pages and systems with their staves, brackets and
// braces, the bars with their time signatures, tempi and barlines, the titles, the page setup;
// and, once the bars' events are in, the endings and the final recalculation.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "formats/ScowFile.h"
#include "platform/FontRef.h"

class CScore;
class CZelDoc;

namespace formats {

// A staff step of the file as a vertical offset: 6 is the reference step.
inline int StepToOffset(int step) { return (step - 6) * -60; }

class ScowSkeleton {
public:
    ScowSkeleton(const ScowFile& file, CZelDoc& doc);

    // The empty score of the file's counts with its tracks, pages, systems, bars, titles and page
    // setup; false when the score's arrays cannot be made.
    bool Build();
    // After the events: the endings, the tracks' clefs from the first system, the systems moved
    // up by the top margin, the title fonts and every bar recalculated.
    void Finish();

    // The score track of a staff of a file track (-1: none).
    int ScoreTrack(int fileTrack, int staff) const;
    // The staff size of a score track, percent.
    int StaffSize(int scoreTrack) const {
        return scoreTrack >= 0 && scoreTrack < int(staffSize_.size()) ? staffSize_[std::size_t(scoreTrack)] : 100;
    }
    // A position in 1/1024 of bar `bar`: x in points from the bar's start less its leading width.
    int XToFraction(int x, int bar) const;
    // A font record's font number mapped through the file's font names into the font list.
    FontRef MapFont(const FontRef& record) const;

private:
    struct BarEntry {
        int width = 0, leading = 0, endings = 0, endingFlags = 0, height = 0, drop = 0, place = 0;
        bool noHook = false;
    };
    bool AllocateScore();
    void ConvertTrack(int fileTrack, int staff, int scoreTrack);
    void ConvertPage(int index);
    bool ConvertSystem(int index);
    void ConvertBar(int index);
    void ConvertTitles();
    void FinishPageSetup();
    void MakeEndings();

    const ScowFile& f_;
    CZelDoc& doc_;
    CScore& score_;
    std::vector<int> firstScoreTrack_;   // per file track
    std::vector<int> fileTrackOf_;       // per score track
    std::vector<int> staffSize_;         // per score track, percent
    std::vector<BarEntry> bars_;
    std::array<FontRef, 9> titleFonts_{};
    int marginCode_ = 0;
};

}  // namespace formats
