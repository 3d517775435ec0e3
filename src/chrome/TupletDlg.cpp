/*
 * Runs a modal dialog whose results land in two globals: the counts in g_tupletDefault, the style
 * and the two flags in g_tupletSettings. RunTupletDialog loads the dialog's fields before the run
 * and copies them back only when it is accepted. The registered operation then reads both globals
 * to fill the caller's choice, so the IDOK branch must have stored the counts by then.
 */
#include "chrome/TupletDlg.h"

#include "framework/Globals.h"
#include "model/TaskMakers.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "view/ToolState.h"

TupletSettings g_tupletSettings;

namespace {
void ResetTupletSettings() { g_tupletSettings = TupletSettings{}; }
// The constant exists for its initializer, which registers the reset while the program's statics
// are being set up.
[[maybe_unused]] const bool tupletSettingsReset = fw::RegisterGlobalsReset(&ResetTupletSettings);
}  // namespace

void CTupletDlg::InitControls() {
    SetupNumericField(kCount, kFormatInteger, g_tupletDefault.count, 1, 99, false);
    SetupNumericField(kSpace, kFormatInteger, g_tupletDefault.space, 1, 99, false);
    AddDrawnControl(kStyles, 1);
    RECT r;
    GetControlRect(kStyles, &r);
    // Exactly five cells, 110 by 22, so the hit test and the drawing share one grid.
    MoveControl(kStyles, RECT{r.left, r.top, r.left + kStyleCount * kCell, r.top + kCell});
    SetCheck(kShowSecond, showSecond != 0);
    SetCheck(kChangeDuration, changeDuration != 0);
}

void CTupletDlg::OnControl(int id) {
    switch (id) {
    case kStyles: {
        POINT p;
        GetPortMousePos(&p);
        RECT r;
        GetControlRect(kStyles, &r);
        // A click 50 from the left edge gives 50 / 22 = cell 2; one at 110 gives 5, which the
        // range check drops, keeping the old style.
        const int cell = (p.x - r.left) / kCell;
        if (cell >= 0 && cell < kStyleCount) style = std::int16_t(cell);
        if (CWnd* c = GetDlgItem(kStyles)) c->Invalidate();
        break;
    }
    case kShowSecond: showSecond = GetCheck(kShowSecond) ? 1 : 0; break;
    case kChangeDuration: changeDuration = GetCheck(kChangeDuration) ? 1 : 0; break;
    case IDOK:
        // Stored before the base class handles IDOK; no other control id changes the counts.
        g_tupletDefault.count = std::int16_t(GetNumericField(kCount));
        g_tupletDefault.space = std::int16_t(GetNumericField(kSpace));
        break;
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CTupletDlg::DrawControl(int id) {
    if (id != kStyles) return CStdDlg::DrawControl(id);
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    for (int i = 0; i < kStyleCount; ++i) a->DrawStripImage(r.left + i * kCell + 3, r.top + 3, kStyleStrip, i, 13);
    const int x = r.left + style * kCell;
    // Marks the chosen cell, inset by 2 on each side: style 4 inverts from left + 90 to left +
    // 108.
    a->InvertRect(RECT{x + 2, r.top + 2, x + kCell - 2, r.top + kCell - 2});
}

bool RunTupletDialog() {
    CTupletDlg dlg;
    dlg.style = g_tupletSettings.style;
    dlg.showSecond = g_tupletSettings.showSecond;
    dlg.changeDuration = g_tupletSettings.changeDuration;
    if (!dlg.RunModal(CTupletDlg::kTemplateId)) return false;
    g_tupletSettings.style = dlg.style;
    g_tupletSettings.showSecond = dlg.showSecond;
    g_tupletSettings.changeDuration = dlg.changeDuration;
    return true;
}

void RegisterTupletDialogOperation() {
    TupletDialogOperation() = [](TupletChoice& choice) {
        // A cancelled dialog leaves the caller's choice untouched.
        if (!RunTupletDialog()) return false;
        choice.count = g_tupletDefault.count;
        choice.space = g_tupletDefault.space;
        choice.kind = g_tupletSettings.style;
        choice.ratio = g_tupletSettings.showSecond != 0;
        choice.changeDuration = g_tupletSettings.changeDuration != 0;
        return true;
    };
}
