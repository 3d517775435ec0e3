/*
 * Lets the user edit a copy of the note filter criteria and hands it back on OK. InitControls
 * copies the caller's criteria into working and fills the controls from it, with two tables tying
 * control ids to members. Numeric fields, switches and sliders are read back on OK, while the note
 * value stays in working and is changed there by the picker. A refused field stops OK before
 * anything reaches the caller's criteria.
 */
#include "model/NoteFilterDlg.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
// A numeric field, its range and where its value lives.
struct FilterField {
    int id, format, minimum, maximum;
    std::int16_t NoteFilterCriteria::*value;
};
// Table order is checking order: ReadBack stops at the first bad entry, so that field gets the
// focus.
constexpr FilterField kFilterFields[] = {
    {CNoteFilterDlg::kPitchMin, CStdDlg::kFormatNoteName, 0, 127, &NoteFilterCriteria::pitchMin},
    {CNoteFilterDlg::kPitchMax, CStdDlg::kFormatNoteName, 0, 127, &NoteFilterCriteria::pitchMax},
    {CNoteFilterDlg::kDurationMin, CStdDlg::kFormatInteger, 15, 1920, &NoteFilterCriteria::durationMin},
    {CNoteFilterDlg::kDurationMax, CStdDlg::kFormatInteger, 15, 1920, &NoteFilterCriteria::durationMax},
    {CNoteFilterDlg::kVelocityMin, CStdDlg::kFormatInteger, 1, 127, &NoteFilterCriteria::velocityMin},
    {CNoteFilterDlg::kVelocityMax, CStdDlg::kFormatInteger, 1, 127, &NoteFilterCriteria::velocityMax},
};
// A switch and the flag it sets.
struct FilterSwitch {
    int id;
    std::uint8_t NoteFilterCriteria::*flag;
};
constexpr FilterSwitch kFilterSwitches[] = {
    {CNoteFilterDlg::kPitchOn, &NoteFilterCriteria::pitchOn},
    {CNoteFilterDlg::kDurationOn, &NoteFilterCriteria::durationOn},
    {CNoteFilterDlg::kVelocityOn, &NoteFilterCriteria::velocityOn},
    {CNoteFilterDlg::kValueOn, &NoteFilterCriteria::noteValueOn},
    {CNoteFilterDlg::kPositionOn, &NoteFilterCriteria::positionOn},
    {CNoteFilterDlg::kEveryOn, &NoteFilterCriteria::everyOn},
    {CNoteFilterDlg::kMarksOn, &NoteFilterCriteria::marksOn},
};
// The strip image's size inside the note value button.
constexpr int kStripImage = 16;
// The music font's size in the mark pictures.
constexpr int kPictureSize = 20;
}  // namespace

bool CNoteFilterDlg::Run(NoteFilterCriteria& criteria) {
    CNoteFilterDlg dialog(&criteria);
    return dialog.RunModal();
}

void CNoteFilterDlg::InitControls() {
    working = *criteria;
    for (const FilterSwitch& s : kFilterSwitches) SetCheck(s.id, working.*s.flag != 0);
    for (const FilterField& f : kFilterFields) {
        // A value kept from an older run outside the range shows as it is, so OK refuses it.
        SetupNumericField(f.id, f.format, working.*f.value, f.minimum, f.maximum, false);
    }
    SetupSlider(kPosition, 0, kSliderMax, 1);
    SetSliderPos(kPosition, std::clamp<int>(working.positionIndex, 0, kSliderMax));
    SetupSlider(kEvery, 0, kSliderMax, 1);
    SetSliderPos(kEvery, std::clamp<int>(working.everyIndex, 0, kSliderMax));
    for (int i = 0; i < kMarkCount; ++i) SetCheck(kFirstMark + i, working.marks[i] != 0);
    // Clamped in working itself, since no control holds this value and ReadBack does not touch it;
    // the sliders are clamped for display and read back on OK.
    working.noteValue = std::int16_t(std::clamp<int>(working.noteValue, 0, kValueCount - 1));
    AddDrawnControl(kValue, 0);
    AddDrawnControl(kMarkPicturesA, 0);
    AddDrawnControl(kMarkPicturesB, 0);
}

// Passes on the field's id and not IDOK, so the base class does not get to handle the OK that
// failed.
void CNoteFilterDlg::Refuse(int id) {
    WarningBeep();
    GotoControl(id);
    SelectAllText(id);
    CStdDlg::OnControl(id);
}

bool CNoteFilterDlg::ReadBack() {
    // The text as typed, not the field's clamped value: an empty field or a number outside the
    // range is refused.
    std::int16_t values[std::size(kFilterFields)];
    // The numbers gather in a local array first, so a bad later field leaves working unchanged.
    for (std::size_t i = 0; i < std::size(kFilterFields); ++i) {
        const FilterField& f = kFilterFields[i];
        char text[32] = {};
        GetText(f.id, text);
        // atoi turns text that is no number into 0, below the integer minimums 15 and 1, so it is
        // refused. A duration of 2000 fails against the maximum 1920.
        const int v = f.format == kFormatNoteName ? GetNoteField(f.id) : std::atoi(text);
        if (!text[0] || v < f.minimum || v > f.maximum) {
            Refuse(f.id);
            return false;
        }
        values[i] = std::int16_t(v);
    }
    for (std::size_t i = 0; i < std::size(kFilterFields); ++i) working.*kFilterFields[i].value = values[i];
    for (const FilterSwitch& s : kFilterSwitches) working.*s.flag = GetCheck(s.id) ? 1 : 0;
    working.positionIndex = std::int16_t(GetSliderPos(kPosition));
    working.everyIndex = std::int16_t(GetSliderPos(kEvery));
    for (int i = 0; i < kMarkCount; ++i) working.marks[i] = GetCheck(kFirstMark + i) ? 1 : 0;
    return true;
}

bool CNoteFilterDlg::PickNoteValue(CStdDlg& dlg, int id, std::int16_t* value) {
    RECT r;
    dlg.GetControlRect(id, &r);
    POINT pt{r.left + kPickerOffset, r.top};
    dlg.ClientToScreen(&pt);
    CPopup picker;
    if (!picker.Init(kValueRows, kValueCount, kValueCell, kValueCell, kValueStrip, kStripImage)) return false;
    picker.SetRowOrder(true);
    int chosen = *value;
    // No choice, or one outside 0 to 13, leaves *value alone and the button is not redrawn.
    if (!picker.Track(pt.x, pt.y, &chosen, false) || chosen < 0 || chosen >= kValueCount) return false;
    *value = std::int16_t(chosen);
    if (CWnd* w = dlg.GetDlgItem(id)) w->Invalidate();
    return true;
}

void CNoteFilterDlg::DrawNoteValue(CStdDlg& dlg, int id, int value) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    dlg.GetControlRect(id, &r);
    a->DrawButtonEdge(r, false);
    // Centres the 16-pixel image: a button from 10 to 40 puts it at (10 + 40 - 16) / 2 = 17. A
    // value outside 0 to 13 shows the picture at the nearer end.
    a->DrawStripImage((r.left + r.right - kStripImage) / 2, (r.top + r.bottom - kStripImage) / 2, kValueStrip,
                      std::clamp(value, 0, kValueCount - 1), 13);
}

void CNoteFilterDlg::OnControlTrack(int id) {
    // Moving a slider turns its condition on, so the chosen position counts without a click on the
    // switch.
    if (id == kPosition) SetCheck(kPositionOn, true);
    if (id == kEvery) SetCheck(kEveryOn, true);
    CStdDlg::OnControlTrack(id);
}

void CNoteFilterDlg::OnControl(int id) {
    if (id == kPosition) SetCheck(kPositionOn, true);
    else if (id == kEvery) SetCheck(kEveryOn, true);
    else if (id >= kFirstMark && id < kFirstMark + kMarkCount) SetCheck(kMarksOn, true);
    else if (id == kValue) PickNoteValue(*this, kValue, &working.noteValue);
    else if (id == IDOK && !ReadBack()) return;
    // On OK, working has just been filled by ReadBack; a refusal has returned above, before the
    // base class could handle IDOK.
    if (id == IDOK) *criteria = working;
    CStdDlg::OnControl(id);
}

void CNoteFilterDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    if (id == kValue) {
        DrawNoteValue(*this, kValue, working.noteValue);
        return;
    }
    if (id != kMarkPicturesA && id != kMarkPicturesB) {
        CStdDlg::DrawControl(id);
        return;
    }
    // Each picture stands beside its switch: four rows, one mark in each.
    a->EraseRect(r);
    // The first picture holds marks 0 to 3, the second 4 to 7, in the order of the switches.
    const int first = id == kMarkPicturesA ? 0 : kMarksPerPicture;
    const int row = (r.bottom - r.top) / kMarksPerPicture;
    // Saves the font that PopFont brings back after the glyphs, so the music font does not stay
    // selected for later drawing.
    a->PushFont();
    a->SetMusicFont(kPictureSize);
    for (int i = 0; i < kMarksPerPicture; ++i) {
        // Half a row down is the row's middle: in a picture 80 high the rows are 20 and the marks
        // sit at 10, 30, 50 and 70.
        const int y = r.top + row * i + row / 2;
        a->DrawGlyphCentered((r.left + r.right) / 2, y, kMarkGlyphs[first + i]);
    }
    a->PopFont();
}
