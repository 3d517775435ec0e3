/*
 * Two small dialogs that edit values owned by the caller through pointers: the playback offsets,
 * duration and velocity, and a percentage. Each loads its fields held to the allowed range and
 * writes them back on OK, before the base class handles the button. The first relies on the
 * fields' own limits, while the second checks the typed number itself and can refuse it.
 */
#include "edit/AttributeDlgs.h"

#include <algorithm>

#include "platform/PortLayer.h"

// --- playback time -----------------------------------------------------------------------------

void COffsetDlg::InitControls() {
    auto& c = *choices;
    SetCheck(kApplyOffset, c.applyOffset != 0);
    SetCheck(kPlay, c.play != 0);
    SetCheck(kApplyDuration, c.applyDuration != 0);
    SetCheck(kApplyRoll, c.applyRoll != 0);
    SetCheck(kApplyVelocity, c.applyVelocity != 0);
    // A velocity of 0 counts as not yet set. The replacement goes into the caller's choices at
    // once, not only on OK.
    if (c.velocity == 0) c.velocity = kShownVelocity;
    const int duration = std::max<int>(c.duration, 0);
    SetupNumericField(kOffset, kFormatInteger, std::clamp<int>(c.offset, -kMostOffset, kMostOffset), -kMostOffset,
                      kMostOffset, false);
    // The duration is split into whole quarters and the remaining clocks, and OK joins them again:
    // 2 quarters and 30 clocks become 2 * kTicksPerQuarter + 30. A negative duration is shown as
    // 0.
    SetupNumericField(kQuarters, kFormatInteger, std::min(duration / kTicksPerQuarter, kMostQuarters), 0,
                      kMostQuarters, false);
    SetupNumericField(kClocks, kFormatInteger, duration % kTicksPerQuarter, 0, kTicksPerQuarter - 1, false);
    SetupNumericField(kRollStart, kFormatInteger, std::clamp<int>(c.rollStart, -kMostOffset, kMostOffset),
                      -kMostOffset, kMostOffset, false);
    SetupNumericField(kRollEnd, kFormatInteger, std::clamp<int>(c.rollEnd, -kMostOffset, kMostOffset), -kMostOffset,
                      kMostOffset, false);
    SetupNumericField(kVelocity, kFormatInteger, std::clamp<int>(c.velocity, 1, 127), 1, 127, false);
    GotoControl(kOffset);
    SelectAllText(kOffset);
}

void COffsetDlg::OnControl(int id) {
    if (id == IDOK) {
        auto& c = *choices;
        c.applyOffset = GetCheck(kApplyOffset) ? 1 : 0;
        c.play = GetCheck(kPlay) ? 1 : 0;
        c.applyDuration = GetCheck(kApplyDuration) ? 1 : 0;
        c.applyRoll = GetCheck(kApplyRoll) ? 1 : 0;
        c.applyVelocity = GetCheck(kApplyVelocity) ? 1 : 0;
        c.offset = std::int16_t(GetNumericField(kOffset));
        // At least one tick is stored, so 0 quarters and 0 clocks give 1.
        c.duration = std::int16_t(std::max(1, GetNumericField(kQuarters) * kTicksPerQuarter + GetNumericField(kClocks)));
        c.rollStart = std::int16_t(GetNumericField(kRollStart));
        c.rollEnd = std::int16_t(GetNumericField(kRollEnd));
        c.velocity = std::int16_t(std::max(1, GetNumericField(kVelocity)));
    }
    CStdDlg::OnControl(id);
}

// --- scale -------------------------------------------------------------------------------------

void CPctDlg::InitControls() {
    // A stored value outside the range is shown at the nearest limit, but the caller's number
    // changes only on OK.
    SetupNumericField(kPercent, kFormatInteger, std::clamp<int>(*percent, kLeast, kMost), kLeast, kMost, false);
    GotoControl(kPercent);
    SelectAllText(kPercent);
}

void CPctDlg::OnControl(int id) {
    if (id == IDOK) {
        // The typed text, not the field's value held to its range: a value outside is refused.
        const int typed = GetInt(kPercent);
        // Both limits are themselves accepted. A refusal returns before the assignment, so the
        // caller's percentage stays as it was.
        if (typed < kLeast || typed > kMost) {
            WarningBeep();
            GotoControl(kPercent);
            SelectAllText(kPercent);
            // The dialog stays open: the action is the field's, not OK's.
            CStdDlg::OnControl(kPercent);
            return;
        }
        *percent = std::int16_t(typed);
    }
    CStdDlg::OnControl(id);
}
