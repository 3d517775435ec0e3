/*
 * Asks for a count and, for insertions, a side, writing both back only on OK.
 */
#include "dialogs/CountDlg.h"

#include <algorithm>

void CCountDlg::InitControls() {
    // A limit below 1 counts as 1, keeping the range valid.
    SetupNumericField(kCountField, kFormatInteger, std::clamp(count, 1, std::max(1, limit)), 1, std::max(1, limit), false);
    if (hasChoice) {
        SetCheck(kBefore, !after);
        SetCheck(kAfter, after);
    }
}

void CCountDlg::OnControl(int id) {
    if (id == IDOK) {
        count = GetNumericField(kCountField);
        if (hasChoice) after = GetCheck(kAfter);
    }
    CStdDlg::OnControl(id);
}

bool CCountDlg::Run(UINT templateId) {
    // Must precede RunModal, since InitControls reads it.
    hasChoice = templateId == kInsertBars || templateId == kInsertPages;
    return RunModal(templateId);
}
