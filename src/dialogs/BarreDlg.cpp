/*
 * Edits a byte copy of the barre, so Cancel leaves the barre itself untouched. Each press on a
 * radio or the hook changes the copy, from which ShowChoices sets the checks again; the fret stays
 * in its text field until OK has checked it.
 */
#include "dialogs/BarreDlg.h"

#include <algorithm>
#include <cstring>

#include "platform/PortLayer.h"

CBarreDlg::CBarreDlg(CBarre* barre) : barre(barre) {
    // A record shorter than kSize is not copied, as the copy would read past its end; RunModal
    // refuses it by the same test.
    if (barre && barre->RecordSizeField() >= CBarre::kSize) std::memcpy(working, static_cast<const void*>(barre), sizeof working);
}

bool CBarreDlg::RunModal() {
    if (!barre || barre->RecordSizeField() < CBarre::kSize) return false;
    const bool ok = CStdDlg::RunModal(kTemplateId);
    // The record's head and ends stay the barre's own: only its fraction, fret and flags change.
    if (ok) {
        barre->SetFraction(Working().Fraction());
        barre->SetFret(Working().Fret());
        barre->SetFlags(Working().Flags());
    }
    return ok;
}

void CBarreDlg::ShowChoices() {
    CBarre& b = Working();
    for (int i = 0; i < kPrefixes; ++i) SetCheck(kFirstPrefix + i, i == b.Prefix());
    SetCheck(kHook, b.HasHook());
    for (int i = 0; i < kStyles; ++i) SetCheck(kFirstStyle + i, i == b.LineStyle());
    for (int i = 0; i < kAmounts; ++i) SetCheck(kFirstAmount + i, i == b.Fraction());
}

void CBarreDlg::InitControls() {
    ShowChoices();
    SetupNumericField(kFret, kFormatInteger, std::clamp(Working().Fret(), 1, int(CBarre::kMaxFret)), 1, CBarre::kMaxFret, false);
    GotoControl(kFret);
    SelectAllText(kFret);
}

int CBarreDlg::TypedFret() {
    char text[16] = {};
    GetText(kFret, text);
    // GetInt alone could not tell an empty field from a number; -1 falls outside 1 to 31, so both
    // range checks in OnControl reject it.
    return text[0] ? GetInt(kFret) : -1;
}

void CBarreDlg::OnControl(int id) {
    CBarre& b = Working();
    if (id >= kFirstPrefix && id < kFirstPrefix + kPrefixes) {
        b.SetPrefix(id - kFirstPrefix);
    } else if (id == kHook) {
        b.SetHook(!b.HasHook());
    } else if (id >= kFirstStyle && id < kFirstStyle + kStyles) {
        b.SetLineStyle(id - kFirstStyle);
    } else if (id >= kFirstAmount && id < kFirstAmount + kAmounts) {
        b.SetFraction(id - kFirstAmount);
    } else if (id == kFret) {
        const int fret = TypedFret();
        EnableControl(IDOK, fret >= 1 && fret <= CBarre::kMaxFret);
    } else if (id == IDOK) {
        const int fret = TypedFret();
        if (fret < 1 || fret > CBarre::kMaxFret) {
            WarningBeep();
            GotoControl(kFret);
            // The base class is given the field's id in place of IDOK, so it does not see the
            // refused OK.
            CStdDlg::OnControl(kFret);
            return;
        }
        b.SetFret(fret);
    }
    ShowChoices();
    CStdDlg::OnControl(id);
}
