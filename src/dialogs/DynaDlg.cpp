/*
 * Edits one dynamic mark's playback: its marking, value, play kind, controller, voice and scope.
 * Choices made with a click go straight into the record or the scope, and ShowChoices then shows
 * the checks again from there, whereas the typed value, the voice and the controller are taken
 * from their controls on OK. Choosing a marking writes both the mark and its velocity, and
 * replaces the value typed so far.
 */
#include "dialogs/DynaDlg.h"

#include <algorithm>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/Window.h"
#include "model/BarItem.h"
#include "model/PlaybackMarks.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {
constexpr std::uint8_t kDynaNoPlayBit = CBarItem::kFlag8Bit1;
}  // namespace

void CDynaDlg::ShowChoices() {
    SetCheck(kPlays, !(dynamic->FlagsA() & kDynaNoPlayBit));
    SetCheck(kVelocityKind, dynamic->GetPlayKind() == CDynamic::kVelocityKind);
    SetCheck(kControllerKind, dynamic->GetPlayKind() == CDynamic::kControllerKind);
    SetCheck(kAllVoices, dynamic->IsAllVoices());
    SetCheck(kSolid, dynamic->ErasesBackground());
    playdlg::ShowScope(*this, kTrackScope, kScoreScope, *scope);
}

void CDynaDlg::InitControls() {
    *scope = 0;
    AddDrawnControl(kMarking, 0);
    ShowChoices();
    // An unset controller (outside 0-127) shows as 7.
    const int controller = dynamic->GetController() > 127 ? 7 : dynamic->GetController();
    FillControllerCombo(kController, port, instrument.c_str(), false);
    SelectControllerValue(kController, controller);
    FillVoiceCombo(kVoice, true, true);
    // A voice above 8 shows as entry 0.
    SetComboSel(kVoice, dynamic->GetChannelVoice() <= 8 ? dynamic->GetChannelVoice() : 0);
    SetupNumericField(kValue, kFormatInteger, dynamic->GetValue(), kMinValue, kMaxValue, false);
    GotoControl(kValue);
    SelectAllText(kValue);
}

void CDynaDlg::TakeMarking(int marking) {
    // Markings count from 0 here, so 0 is a real marking and a negative number is ignored.
    if (marking < 0 || marking >= playdlg::kMarkings) return;
    dynamic->SetMark(marking);
    dynamic->SetValue(playdlg::MarkingVelocity(marking));
    if (CWnd* w = GetDlgItem(kMarking)) w->Invalidate();
    SetInt(kValue, dynamic->GetValue());
    GotoControl(kValue);
    SelectAllText(kValue);
}

void CDynaDlg::OnControl(int id) {
    switch (id) {
    case IDOK: {
        int value = 0;
        if (!playdlg::ReadTypedField(*this, kValue, kMinValue, kMaxValue, &value)) {
            // Hands the refused field to the base class and returns before the value, voice or
            // controller is stored and before OK is passed on.
            CStdDlg::OnControl(kValue);
            return;
        }
        dynamic->SetValue(value);
        // With nothing selected the combo gives a negative index, which is stored as 0.
        dynamic->SetChannelVoice(std::max(0, GetComboSel(kVoice)));
        dynamic->SetController(GetControllerComboValue(kController));
        break;
    }
    case kMarking: {
        const int chosen = playdlg::ChooseMarkingUnder(*this, kMarking, kPopupMarkings, kPopupPerColumn, false,
                                                       dynamic->GetMark());
        // A negative result leaves the mark and its value as they are.
        if (chosen >= 0) TakeMarking(chosen);
        break;
    }
    case kVelocityKind: dynamic->SetPlayKind(CDynamic::kVelocityKind); break;
    case kControllerKind: dynamic->SetPlayKind(CDynamic::kControllerKind); break;
    // The bit means that the mark doesn't play, so the check shown is its inverse.
    case kPlays: dynamic->SetFlagsA(std::uint8_t(dynamic->FlagsA() ^ kDynaNoPlayBit)); break;
    case kAllVoices: dynamic->SetAllVoices(!dynamic->IsAllVoices()); break;
    case kSolid: dynamic->SetEraseBackground(!dynamic->ErasesBackground()); break;
    case kTrackScope: *scope = playdlg::ToggleScope(*scope, 1); break;
    case kScoreScope: *scope = playdlg::ToggleScope(*scope, 2); break;
    default: break;
    }
    if (id != IDOK && id != IDCANCEL) ShowChoices();
    CStdDlg::OnControl(id);
}

void CDynaDlg::DrawControl(int id) {
    if (id != kMarking) {
        CStdDlg::DrawControl(id);
        return;
    }
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kMarking, &r);
    a->EraseRect(r);
    a->FrameRect(r);
    a->SetMusicFont(kGlyphSize);
    const int glyph = playdlg::MarkingGlyph(dynamic->GetMark());
    // Centres the glyph: in a box from 10 to 50, a glyph 20 wide starts at (10 + 50 - 20) / 2 =
    // 20.
    const int x = (r.left + r.right - a->GlyphWidth(glyph)) / 2;
    a->DrawGlyph(x, r.bottom - kBaselineAbove, glyph);
}
