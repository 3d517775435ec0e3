/*
 * Shows a stem length stored in quarters as hundredths and converts it back on OK: 14 quarters
 * appear as 3.50.
 */
#include "edit/StemDlg.h"

#include <algorithm>

#include "framework/Arith.h"

void CStemDlg::InitControls() {
    const int hundredths = std::clamp(MulDiv(*quarters, 100, 4), 0, kMostHundredths);
    SetupNumericField(kLength, kFormatHundredths, hundredths, 0, kMostHundredths, false);
    GotoControl(kLength);
}

void CStemDlg::OnControl(int id) {
    if (id == IDOK) *quarters = std::int16_t(MulDiv(GetNumericField(kLength), 4, 100));
    CStdDlg::OnControl(id);
}
