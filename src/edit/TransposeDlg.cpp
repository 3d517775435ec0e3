/*
 * Moves the transpose choices between working and the controls. One combo serves both lists, and
 * ShownIndex ties it to the index of the list shown, so switching lists keeps both choices.
 */
#include "edit/TransposeDlg.h"

#include <string>

#include "framework/StringTable.h"

void CTransposeDlg::InitControls() {
    ClearCombo(kInterval);
    const int count = working.diatonic ? kStepCount : kIntervalCount;
    for (int i = 0; i < count; ++i) {
        std::string text;
        fw::LoadStringResource(working.diatonic ? StepString(i) : IntervalString(i), text);
        AddComboString(kInterval, text.c_str());
    }
    SetComboSel(kInterval, ShownIndex());
    SetCheck(kDiatonic, working.diatonic != 0);
    SetCheck(kChromatic, working.diatonic == 0);
    SetCheck(kUp, working.up != 0);
    SetCheck(kDown, working.up == 0);
}

void CTransposeDlg::OnControl(int id) {
    switch (id) {
    case kDiatonic:
    case kChromatic:
        if (std::uint8_t(id == kDiatonic) != working.diatonic) {
            // Set before InitControls, which picks the list and its selection by this flag.
            working.diatonic = id == kDiatonic ? 1 : 0;
            HideControl(kInterval);
            InitControls();
            ShowControl(kInterval);
        }
        break;
    case kUp:
    case kDown:
        working.up = id == kUp ? 1 : 0;
        SetCheck(kUp, working.up != 0);
        SetCheck(kDown, working.up == 0);
        break;
    case kInterval: {
        const int sel = GetComboSel(kInterval);
        // A negative result, no row selected, keeps the stored index. Rows count without the
        // string gap: interval row 1 shows string 3112 but stores 1.
        if (sel >= 0) ShownIndex() = std::int16_t(sel);
        break;
    }
    case IDOK:
        *kept = working;
        break;
    default:
        break;
    }
    // Runs last, so OK has stored the choices before the base class handles it.
    CStdDlg::OnControl(id);
}
