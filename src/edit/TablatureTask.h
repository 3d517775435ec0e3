// Tablature (35802): the selected notes of the selection's first track are written as string
// and fret notes into the tablature track directly below it, which is made when it is missing
// (after a question). Each head takes the first string, from the highest, on which it lies at
// or above the capo and the hand position and below the 25th fret; the heads of one note take
// strings from high to low, never one twice. A note no string reaches is named in an alert (OK
// skips it, Cancel ends the command and puts everything back). Converting again replaces the
// tablature notes at the same voice and time. When asked, the ties, glissandi and slurs between
// converted notes go along, on the strings their heads took; one whose other end is not
// converted is left out, and so is its flag on the converted note.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/SelectionTasks.h"
#include "edit/TabDlg.h"

class CRawNote;

class CTablatureTask : public CSelectionTask {
public:
    enum : int { kCommand = 35802 };
    // Strings: the question before a new tablature track; the two halves of the range alert.
    enum : UINT { kCreateQuestion = 10032, kRangeStart = 3700, kRangeEnd = 3701 };
    static constexpr int kFretLimit = 25;
    // A fret shows as the head shape 32 + the fret above the capo.
    static constexpr int kFirstFretShape = 32;

    bool Prepare() override;
    bool Perform() override;
    // After a new tablature track came or went, the bars and pages are laid out again.
    void SwapSnapshot() override;
    void DoTrackBar() override;
    void DoItem() override;
    // The dialog; tests answer in its place.
    virtual bool RunDialog();

    // The string each head of the pitches takes, in the order given (-1: none reaches it).
    std::vector<int> Strings(const std::vector<int>& pitches) const;

    CTabDlg::Values values;
    std::int16_t source = 0;
    std::uint8_t createTrack = 0;
    std::int8_t stringPositions[CTabDlg::kMostStrings] = {};
    std::int16_t lowestPitch = 127, highestPitch = 0;

private:
    // A tie, glissando or slur met on a converted note, waiting for the walk's end: its record
    // (on the tablature's strings), the bar it starts in, the voice and time of its first note,
    // where it ends (bar, position in the bar and the staff position of the head there before
    // the conversion), and whether the note it ends at was converted too.
    struct CopiedLine {
        std::vector<std::uint8_t> record;
        int bar = 0;
        int voice = 0;
        int time = 0;
        int endBar = 0;
        int endPosition = 0;
        int oldEndY = 0;
        bool ended = false;
    };

    // The hand position from the selected notes of the source track in bars b1..b2.
    void HandPosition(int b1, int b2);
    void Convert(CRawNote* note);
    // The lines that end at the note (theirs to the copy's strings) and start at it (taken
    // along) when lines are copied; a flag of the copy whose line is not taken along is cleared.
    // `oldPositions` are the heads' staff positions before the conversion.
    void CopyLines(CRawNote* note, CRawNote* copy, const std::vector<int>& oldPositions);
    void TakeLine(const CBarItem* line, int newPosition);
    // The collected lines into the tablature bars after the walk.
    void InsertLines();
    std::vector<CopiedLine> lines;
    std::uint8_t visited[8] = {};
};
