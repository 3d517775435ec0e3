// The tempo dialog (template 246): one tempo mark's playback tempo, its beat unit, the metronome
// mark and how its number shows, the tempo text, swing eighths, the two fonts and the run of
// bars that takes the mark. It edits its own copy of the mark; OK writes the copy back, Cancel
// leaves the mark as it was.
#pragma once
#include <cstdint>
#include <string>

#include "model/Tempo.h"
#include "platform/StdDlg.h"

class CTempoDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 246;
    enum : int {
        kFrom = 3, kTo = 4, kToLast = 5, kUnit = 6, kTempo = 7, kShowText = 8, kText = 9, kShowMark = 10, kParentheses = 11,
        kFirstMode = 12, kDecimals = 16, kWhole = 17, kSecondUnit = 18, kSecondText = 19, kSwing = 20, kTextFont = 21,
        kMarkFont = 22,
    };
    // How the mark's number shows: the tempo with decimals, a second note value, the second
    // text, the tempo as a whole number.
    enum : int { kModeDecimals = 0, kModeNote = 1, kModeText = 2, kModeWhole = 3, kModes = 4 };
    // The unit strips: six note values (a whole note to a thirty-second, stored as their
    // note-value code less one) and the dot.
    static constexpr int kCell = 22, kCells = 7, kDotCell = 6, kStripWidth = kCell * kCells;
    static constexpr UINT kLastBarIcon = 334;
    // The metronome glyphs' size byte from the metronome font's size.
    static constexpr int kGlyphScaleTenths = 16;

    // tempo: the mark edited (written back on OK only); range: the first and last bar, from 1,
    // written back on OK; barCount: the range fields' upper bound.
    CTempoDlg(CTempo* tempo, std::int16_t* range, int barCount);
    // False on Cancel, which leaves the mark and the range.
    bool RunModal();

    // Static 16: "96(.00 )" for a whole tempo (hundredths), "96.50" for one with a fraction.
    static std::string DecimalsText(int tempo);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    alignas(8) std::uint8_t working[CTempo::kSize] = {};
    // The cells chosen in the two strips (0-5) and their dots.
    std::int16_t unit = 2, dotted = 0, secondUnit = 3, secondDotted = 0;
    std::int16_t mode = kModeDecimals;

private:
    CTempo& Working() { return *reinterpret_cast<CTempo*>(working); }
    std::uint8_t& FlagsA() { return working[CTempo::kUnit]; }
    std::uint8_t& FlagsB() { return working[CTempo::kEquation]; }
    void ShowTempo();
    void ShowMode();
    void EnableMarkControls();
    void DrawStrip(int id);
    RECT CellRect(int id, int cell);
    // A press in a strip: the cell chosen or its dot toggled.
    void PressStrip(int id);
    // Beeps and keeps the dialog open with the focus on the field.
    void Refuse(int id);
    // The tempo typed (hundredths), -1 when the field holds no number.
    int TypedTempo();

    CTempo* tempo;
    std::int16_t* range;
    int barCount;
};
