/*
 * Moves the quantise and humanise settings between dialog controls and a choices record that the
 * dialog only points to. InitControls fills the controls from the record, and OnControl writes
 * changes back before passing the id to CStdDlg. The numbers in the fields reach the record only
 * on OK.
 */
#include "edit/PerformanceDlgs.h"

#include <algorithm>

// --- quantise ----------------------------------------------------------------------------------

void CQuantizeDlg::InitControls() {
    auto& c = *choices;
    for (int id = kHalf; id <= kThirtySecond; ++id) SetCheck(id, id - kHalf == c.resolution);
    SetCheck(kTriplet, c.triplet != 0);
    SetCheck(kStart, c.changeStart != 0);
    SetCheck(kDuration, c.changeDuration != 0);
    // A stored value out of range is only shown clamped: a swing of 0 appears as 50, and the
    // record keeps 0 until OK.
    SetupNumericField(kStrength, kFormatInteger, std::clamp<int>(c.strength, 0, 100), 0, 100, false);
    SetupNumericField(kSwing, kFormatInteger, std::clamp<int>(c.swing, 50, 100), 50, 100, false);
    SetupNumericField(kWindow, kFormatInteger, std::clamp<int>(c.window, 0, 100), 0, 100, false);
    SetupNumericField(kOffset, kFormatInteger, std::clamp<int>(c.offset, -100, 100), -100, 100, false);
    SelectAllText(kStrength);
}

void CQuantizeDlg::OnControl(int id) {
    auto& c = *choices;
    if (id >= kHalf && id <= kThirtySecond) {
        // The stored resolution tells which radio to clear, so this must come before the new one
        // is stored. Id 5 stores 2, which GridOf turns into 960 >> 2 = 240 ticks.
        SetCheck(kHalf + c.resolution, false);
        c.resolution = std::int16_t(id - kHalf);
        SetCheck(id, true);
    } else if (id == kTriplet || id == kStart || id == kDuration) {
        std::int16_t& flag = id == kTriplet ? c.triplet : id == kStart ? c.changeStart : c.changeDuration;
        flag = flag ? 0 : 1;
        SetCheck(id, flag != 0);
    } else if (id == IDOK) {
        c.strength = std::int16_t(GetNumericField(kStrength));
        c.swing = std::int16_t(GetNumericField(kSwing));
        c.window = std::int16_t(GetNumericField(kWindow));
        c.offset = std::int16_t(GetNumericField(kOffset));
    }
    CStdDlg::OnControl(id);
}

// --- humanise ----------------------------------------------------------------------------------

std::int32_t* CHumanizeDlg::Range(int i) {
    auto& c = *choices;
    // The order must match the check boxes and fields, which are reached by the same index.
    std::int32_t* ranges[kRanges] = {&c.start, &c.end, &c.velocity, &c.tempo};
    return ranges[i];
}

void CHumanizeDlg::InitControls() {
    for (int i = 0; i < kRanges; ++i) {
        // Zero doubles as the off state, so a box checked over a field of 0 comes back unchecked
        // next time.
        SetCheck(kFirstCheck + i, *Range(i) != 0);
        SetupNumericField(kFirstField + i, kFormatInteger, std::clamp(*Range(i), -kMostRange, kMostRange), -kMostRange,
                          kMostRange, false);
    }
}

void CHumanizeDlg::OnControl(int id) {
    if (id == IDOK)
        for (int i = 0; i < kRanges; ++i)
            *Range(i) = GetCheck(kFirstCheck + i) ? GetNumericField(kFirstField + i) : 0;
    CStdDlg::OnControl(id);
}
