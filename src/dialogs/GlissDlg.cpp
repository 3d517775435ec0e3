/*
 * Shows a glissando record's flags in the dialog's checks and writes most choices straight into
 * the record as they are clicked. The thickness and the text are the exception: they stay in their
 * fields until OK stores them. OnControl ends by running ShowChoices, so the checks follow the
 * record and not the click.
 */
#include "dialogs/GlissDlg.h"

#include <algorithm>

#include "model/Record.h"
#include "model/TieType.h"

void CGlissDlg::ShowChoices() {
    SetCheck(kStraight, !gliss->IsWavy());
    SetCheck(kWavy, gliss->IsWavy());
    for (int i = 0; i < kPlayKinds; ++i) SetCheck(kFirstPlay + i, i == gliss->PlayKind());
    SetCheck(kShowText, gliss->ShowsText());
    SetCheck(kPlays, !(gliss->FlagsA() & kNoPlayBit));
    EnableControl(kThickness, !gliss->IsWavy());
}

void CGlissDlg::InitControls() {
    ShowChoices();
    // The stored byte is read as signed, so one above 127 turns negative and shows as 0: 200
    // becomes -56, then 0.
    const int thickness = std::clamp<int>(std::int8_t(gliss->WaveSize()), 0, kMaxThickness);
    SetupNumericField(kThickness, kFormatInteger, thickness, 0, kMaxThickness, false);
    SetText(kText, gliss->GetText().c_str());
}

void CGlissDlg::OnControl(int id) {
    switch (id) {
    case kStraight:
    case kWavy: gliss->SetWavy(id == kWavy); break;
    case kShowText: gliss->SetShowsText(!gliss->ShowsText()); break;
    case kFont: {
        FontRef font = gliss->GetFont();
        if (ChooseFontRef(&font)) gliss->SetFont(font);
        break;
    }
    case kPlays: gliss->SetFlagsA(std::uint8_t(gliss->FlagsA() ^ kNoPlayBit)); break;
    case IDOK: {
        gliss->SetWaveSize(std::max(0, int(GetNumericField(kThickness))));
        char text[CGlissando::kTextSize] = {};
        GetText(kText, text);
        gliss->SetText(text);
        break;
    }
    default:
        if (id >= kFirstPlay && id < kFirstPlay + kPlayKinds) rec::Put<std::uint8_t>(gliss, CGlissando::kPlayKind, std::uint8_t(id - kFirstPlay));
        break;
    }
    ShowChoices();
    CStdDlg::OnControl(id);
}
