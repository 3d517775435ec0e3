// The time signature dialog (template 247): the working time signature of Measure > Time
// Signature, its run of bars, the short-bar flag, its colour, and the large signature's style
// through the large signature dialog (template 434).
#pragma once
#include <cstdint>

#include "model/Meter.h"
#include "platform/FontRef.h"
#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CScore;

// What the time signature dialog edits beside the signature itself: the tracks that draw the
// large signature across their staves, the score's time-signature font and the large
// signature's words (a bar's words, the score's copy of the last ones set).
struct HollywoodStyle {
    static constexpr int kTracks = 64, kWordsSize = 12;
    std::uint8_t trackShown[kTracks] = {};  // 1: the track shows the time signature
    std::int16_t trackCount = 0;
    CScore* score = nullptr;                // the tracks, for their names
    FontRef font{};
    std::uint8_t words[kWordsSize] = {};
};

class CMeterDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 247;
    enum : int {
        kPresets = 3, kShowMain = 4, kParenMain = 5, kNumerator = 6, kDenominator = 7, kBeats = 8, kShowAdditive = 9,
        kParenAdditive = 10, kTopGroup = 11, kBottomGroup = 14, kBeamGroup = 17, kSixteenthOn = 21, kSixteenth = 22,
        kThirtySecondOn = 23, kThirtySecond = 24, kBeforeBreak = 25, kShortBar = 26, kAltFont = 27, kColor = 28,
        kLarge = 29, kFrom = 31, kTo = 32, kToLast = 33, kLargeStyle = 34, kFont = 35,
    };
    // The display flags the check boxes stand for, beside those Meter names.
    enum : std::uint8_t { kBeforeBreakBit = 0x10, kSixteenthBit = 0x20, kThirtySecondBit = 0x40, kLargeBit = 0x80 };
    static constexpr int kCell = 22, kStripWidth = kCell * Meter::kPresetCount;
    static constexpr UINT kLastBarIcon = 334;

    // meter: the signature edited (written back on OK only); shortBar: the short-bar flag (0 or
    // 1); range: the first and last bar, from 1; previous: the signature in force before the
    // range (all zero from bar 1); style: the large signature's tracks, font and words.
    CMeterDlg(Meter* meter, std::uint16_t* shortBar, std::int16_t* range, int barCount, const Meter* previous,
              HollywoodStyle* style)
        : meter(meter), shortBar(shortBar), range(range), barCount(barCount), previous(previous), style(style) {}
    // False on Cancel, which leaves everything it was given.
    bool RunModal();

    // The preset cell a signature shows as chosen: 0 common time, 1 cut time, 2-6 the meters
    // 2/4 to 6/4, 7-10 3/8, 6/8, 9/8 and 12/8; -1 none.
    static int PresetCell(const Meter& m);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    bool OnKey(UINT key, UINT flags) override;

    Meter working{};
    std::int16_t selected = -1;
    std::uint8_t color = 0;  // palette index plus one, 0 the default colour

private:
    // The fields from the working signature; no field's change acts while they are written.
    void FillFields();
    // The preset cell chosen: the highlight moves, the signature takes the preset.
    void ChooseCell(int cell);
    void DrawStrip();
    RECT CellRect(int cell);
    // Beeps and keeps the dialog open with the focus on the field.
    void Refuse(int id);
    // What the field holds; an empty field reads as its minimum.
    int Typed(int id, int minimum);
    void SetField(int id, int value, int minimum, int maximum, bool minAsEmpty);

    Meter* meter;
    std::uint16_t* shortBar;
    std::int16_t* range;
    int barCount;
    const Meter* previous;
    HollywoodStyle* style;
};

// The large signature's style (template 434): which tracks show it (a grid of the tracks, the
// third column a check mark), the line thickness, the offsets and the two letter spacings, all
// in quarter pixels. The grid's changes stand at once; OK stores the five values.
class CHollywoodDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 434;
    enum : int { kGrid = 3, kScroll = 4, kThickness = 5, kOffsetX = 6, kOffsetY = 7, kSpacing1 = 8, kSpacing2 = 9 };
    static constexpr int kRowHeight = 18, kHeaderHeight = 18;
    static constexpr UINT kTrackTitle = 3860, kShowTitle = 3862;

    explicit CHollywoodDlg(HollywoodStyle* style) : style(style) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    void SetScrollPos(int id, int pos) override;

    CDlgGrid grid;

private:
    // The tracking of a press in the grid's third column: every row passed takes the state the
    // first one's switch did not have; none may be left without the signature.
    void TrackSwitches();
    int TrackCount() const;

    HollywoodStyle* style;
};
