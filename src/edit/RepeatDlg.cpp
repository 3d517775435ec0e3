/*
 * Loads the controls from the working members, follows each change, and hands the result to the
 * caller's pointers before the base class handles OK.
 */
#include "edit/RepeatDlg.h"

#include <algorithm>

void CRepeatDlg::InitControls() {
    SetCheck(kWinged, workingWinged != 0);
    if (endRepeat) {
        // A kept count out of range is pulled in before it shows: 0 opens as 1, 120 as 99.
        workingCount = std::clamp(workingCount, std::int32_t(kMinCount), std::int32_t(kMaxCount));
        SetInt(kCount, int(workingCount));
        GotoControl(kCount);
    } else {
        for (int id : {kCount, kCountLabel, kTimesLabel}) HideControl(id);
        GotoControl(kWinged);
    }
}

void CRepeatDlg::OnControl(int id) {
    if (id == kCount && endRepeat) {
        workingCount = GetInt(kCount);
        EnableControl(IDOK, workingCount >= kMinCount && workingCount <= kMaxCount);
    } else if (id == kWinged) {
        workingWinged = workingWinged ? 0 : 1;
        SetCheck(kWinged, workingWinged != 0);
    } else if (id == IDOK) {
        *winged = workingWinged;
        // A start repeat leaves the caller's count untouched.
        if (endRepeat) *count = std::clamp(std::int32_t(GetInt(kCount)), std::int32_t(kMinCount), std::int32_t(kMaxCount));
    }
    CStdDlg::OnControl(id);
}
