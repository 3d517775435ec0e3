/*
 * Converts the three spacings to whole staff spaces for display and back to stored units on OK;
 * nothing is read from the controls before that.
 */
#include "edit/RespaceDlg.h"

#include <algorithm>


void CRespaceDlg::InitControls() {
    // The order must match the consecutive ids from kStaff, since k indexes both.
    const std::int16_t* values[] = {&working.staff, &working.staffGroup, &working.group};
    // Division drops the remainder: a stored 1000 shows as 8, and OK then stores 960.
    for (int k = 0; k < 3; ++k)
        SetupNumericField(kStaff + k, kFormatInteger, std::clamp(*values[k] / kUnit, 1, kMax), 1, kMax, false);
    SetCheck(kAvoid, working.avoidCollisions != 0);
    SetCheck(kToBottom, working.toPageBottom != 0);
    SetCheck(kAllPages, working.allRemainingPages != 0);
    GotoControl(kStaff);
}

void CRespaceDlg::OnControl(int id) {
    if (id == IDOK) {
        // The numeric fields hold their values within 1-99.
        working.staff = std::int16_t(GetNumericField(kStaff) * kUnit);
        working.staffGroup = std::int16_t(GetNumericField(kStaffGroup) * kUnit);
        working.group = std::int16_t(GetNumericField(kGroup) * kUnit);
        working.avoidCollisions = GetCheck(kAvoid) ? 1 : 0;
        working.toPageBottom = GetCheck(kToBottom) ? 1 : 0;
        working.allRemainingPages = GetCheck(kAllPages) ? 1 : 0;
        *choices = working;
    }
    // Runs last, so the choices are already written when the base class handles OK.
    CStdDlg::OnControl(id);
}
