/*
 * Shows the capo's fret and mode and writes both through the caller's pointers once OK finds a
 * valid fret; until then the chosen mode is held in shownMode.
 */
#include "dialogs/CapoDlg.h"

#include <algorithm>

#include "platform/PortLayer.h"

void CCapoDlg::InitControls() {
    SetupNumericField(kFret, kFormatInteger, std::clamp(*fret, 0, kMaxFret), 0, kMaxFret, false);
    shownMode = std::clamp(*mode, 0, kModes - 1);
    for (int i = 0; i < kModes; ++i) SetCheck(kFirstMode + i, i == shownMode);
    GotoControl(kFret);
    SelectAllText(kFret);
}

void CCapoDlg::OnControl(int id) {
    if (id >= kFirstMode && id < kFirstMode + kModes) {
        // Cleared before the new radio is set, so pressing the one already chosen leaves it on.
        SetCheck(kFirstMode + shownMode, false);
        shownMode = id - kFirstMode;
        SetCheck(id, true);
    } else if (id == IDOK) {
        char text[16] = {};
        GetText(kFret, text);
        const int typed = GetInt(kFret);
        // Fret 0 is valid, so an empty field has to be recognised by its text.
        if (!text[0] || typed < 0 || typed > kMaxFret) {
            WarningBeep();
            GotoControl(kFret);
            SelectAllText(kFret);
            CStdDlg::OnControl(kFret);
            return;
        }
        *fret = typed;
        *mode = shownMode;
    }
    CStdDlg::OnControl(id);
}
