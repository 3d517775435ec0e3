/*
 * Shows the enclosure's gaps, pen and two checks from copies made in the constructor and lets the
 * user change the copies. The clicks alter only these copies; on OK the three fields are checked
 * and the copies go back through the caller's pointers.
 */
#include "dialogs/EnclosureDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/PortLayer.h"
#include "model/Record.h"

namespace {
constexpr int kFields[] = {CEnclosureDlg::kGapX, CEnclosureDlg::kGapY, CEnclosureDlg::kPen};
constexpr int kOffsets[] = {CEnclosureDlg::kGapXOffset, CEnclosureDlg::kGapYOffset, CEnclosureDlg::kPenOffset};
}  // namespace

CEnclosureDlg::CEnclosureDlg(std::uint8_t* frame, std::uint8_t* shown, int* applyToAll)
    : workingShown(*shown), workingApplyToAll(*applyToAll), frame(frame), shown(shown), applyToAll(applyToAll) {
    std::memcpy(working, frame, sizeof working);
}

void CEnclosureDlg::InitControls() {
    for (int k = 0; k < 3; ++k) {
        // Division drops the remainder: a stored 12 shows as 2, and a stored 0 is raised to 1.
        const int value = std::clamp(rec::Get<std::int16_t>(working, kOffsets[k]) / kScale, kMin, kMax);
        // The field takes any number: one out of range is refused on OK, not changed.
        SetupNumericField(kFields[k], kFormatInteger, value, -32768, 32767, false);
    }
    SetCheck(kShown, workingShown != 0);
    SetCheck(kApplyToAll, workingApplyToAll != 0);
    GotoControl(kGapX);
}

void CEnclosureDlg::OnControl(int id) {
    if (id == kShown) {
        workingShown = workingShown ? 0 : 1;
        SetCheck(kShown, workingShown != 0);
    } else if (id == kApplyToAll) {
        workingApplyToAll = workingApplyToAll ? 0 : 1;
        SetCheck(kApplyToAll, workingApplyToAll != 0);
    } else if (id == IDOK) {
        for (int k = 0; k < 3; ++k) {
            const int value = GetNumericField(kFields[k]);
            if (value < kMin || value > kMax) {
                WarningBeep();
                GotoControl(kFields[k]);
                // The base class gets the field's id in place of IDOK, so a refused OK is not
                // passed on as one.
                CStdDlg::OnControl(kFields[k]);
                return;
            }
            rec::Put<std::int16_t>(working, kOffsets[k], std::int16_t(value * kScale));
        }
        // Reached only when the three fields are in range, so the caller gets the whole set of
        // changes or none.
        std::memcpy(frame, working, sizeof working);
        *shown = workingShown;
        *applyToAll = workingApplyToAll;
    }
    CStdDlg::OnControl(id);
}
