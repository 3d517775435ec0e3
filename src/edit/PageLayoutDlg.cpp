/*
 * Offers a count of systems and one of bars, each with its own box, and a box for the remaining
 * pages. Edits reach `working` and then `*choices` only on OK, so any other control leaves the
 * caller's choices alone.
 */
#include "edit/PageLayoutDlg.h"

#include <algorithm>


void CPageLayoutDlg::InitControls() {
    // Zero marks choices not yet confirmed, as the field's minimum of 1 keeps OK from storing it.
    // The defaults are held in range too, so a default of 0 becomes 1.
    if (working.systems == 0) {
        // The first run: every box on, the document's values.
        working.applySystems = working.applyBars = working.toRemainingPages = 1;
        working.systems = std::int16_t(std::clamp(defaultSystems, 1, kMaxSystems));
        working.bars = std::int16_t(std::clamp(defaultBars, 1, kMaxBars));
    }
    SetCheck(kApplySystems, working.applySystems != 0);
    SetCheck(kApplyBars, working.applyBars != 0);
    SetCheck(kToRemaining, working.toRemainingPages != 0);
    SetupNumericField(kSystems, kFormatInteger, std::clamp<int>(working.systems, 1, kMaxSystems), 1, kMaxSystems, false);
    SetupNumericField(kBars, kFormatInteger, std::clamp<int>(working.bars, 1, kMaxBars), 1, kMaxBars, false);
    GotoControl(kSystems);
}

void CPageLayoutDlg::OnControl(int id) {
    if (id == IDOK) {
        // The numeric fields hold their counts within their ranges.
        working.applySystems = GetCheck(kApplySystems) ? 1 : 0;
        working.applyBars = GetCheck(kApplyBars) ? 1 : 0;
        working.toRemainingPages = GetCheck(kToRemaining) ? 1 : 0;
        working.systems = std::int16_t(GetNumericField(kSystems));
        working.bars = std::int16_t(GetNumericField(kBars));
        *choices = working;
    }
    CStdDlg::OnControl(id);
}
