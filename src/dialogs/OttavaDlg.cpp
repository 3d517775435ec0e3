/*
 * Edits the octave line's kind and options on private copies, loaded when the dialog opens and
 * written through the caller's two pointers on OK. Clicks update a copy and the controls that
 * depend on it.
 */
#include "dialogs/OttavaDlg.h"

#include <algorithm>

void COttavaDlg::InitControls() {
    shownKind = *kind;
    // Non-zero flags become 1, so OK writes back only 0 or 1.
    for (int i = 0; i < kFlags; ++i) shown[i] = flags[i] ? 1 : 0;
    for (int i = 0; i < kKinds; ++i) SetCheck(kFirstKind + i, i == shownKind);
    SetCheck(kCourtesy, shown[kCourtesyFlag] != 0);
    SetCheck(kShortTexts, shown[kShortTextsFlag] != 0);
    SetCheck(kLineShown, shown[kLineShownFlag] != 0);
    ShowStyle();
}

void COttavaDlg::ShowStyle() {
    SetCheck(kDashed, shown[kDashedFlag] != 0);
    SetCheck(kDotDashed, shown[kDashedFlag] == 0);
    // Disabling leaves the dash flag alone, so the style returns with the line.
    EnableControl(kDashed, shown[kLineShownFlag] != 0);
    EnableControl(kDotDashed, shown[kLineShownFlag] != 0);
}

void COttavaDlg::OnControl(int id) {
    if (id >= kFirstKind && id < kFirstKind + kKinds) {
        // A kind outside 0 to 2 has no box to clear.
        if (shownKind >= 0 && shownKind < kKinds) SetCheck(kFirstKind + shownKind, false);
        shownKind = std::int16_t(id - kFirstKind);
        SetCheck(id, true);
    } else if (id == kCourtesy) {
        shown[kCourtesyFlag] = GetCheck(id) ? 1 : 0;
    } else if (id == kShortTexts) {
        shown[kShortTextsFlag] = GetCheck(id) ? 1 : 0;
    } else if (id == kLineShown) {
        shown[kLineShownFlag] = GetCheck(id) ? 1 : 0;
        ShowStyle();
    } else if (id == kDashed || id == kDotDashed) {
        shown[kDashedFlag] = id == kDashed ? 1 : 0;
        ShowStyle();
    } else if (id == IDOK) {
        *kind = shownKind;
        std::copy(shown, shown + kFlags, flags);
    }
    CStdDlg::OnControl(id);
}
