#include "model/FindDataDlg.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "framework/StringTable.h"
#include "model/NoteFilterDlg.h"
#include "model/Tempo.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {

using C = FindCriteria;
using D = CFindDataDlg;

// A number field, its range, its format and where its value lives. A pitch bend's value runs
// over the whole bend and a tempo mark's is its tempo word (hundredths of a beat per minute,
// shown as beats with two decimals): a range of 0-127 would find neither.
struct Field {
    int id, minimum, maximum;
    std::int16_t C::*value;
    int format = CStdDlg::kFormatInteger;
};
constexpr int kBendLow = -8192, kBendHigh = 8191;
constexpr Field kFields[] = {
    {D::kPitchMin, 0, 127, &C::pitchMin},           {D::kPitchMax, 0, 127, &C::pitchMax},
    {D::kDurationMin, 15, 1920, &C::durationMin},   {D::kDurationMax, 15, 1920, &C::durationMax},
    {D::kVelocityMin, 1, 127, &C::velocityMin},     {D::kVelocityMax, 1, 127, &C::velocityMax},
    {D::kControllerNumber, 0, 127, &C::controllerNumber},
    {D::kControllerMin, 0, 127, &C::controllerMin}, {D::kControllerMax, 0, 127, &C::controllerMax},
    {D::kPatchNumber, 0, 127, &C::patchNumber},
    {D::kPitchBendMin, kBendLow, kBendHigh, &C::pitchBendMin}, {D::kPitchBendMax, kBendLow, kBendHigh, &C::pitchBendMax},
    {D::kTempoMin, CTempo::kMinTempo, CTempo::kMaxTempo, &C::tempoMin, CStdDlg::kFormatHundredths},
    {D::kTempoMax, CTempo::kMinTempo, CTempo::kMaxTempo, &C::tempoMax, CStdDlg::kFormatHundredths},
    {D::kHairpinMin, 0, 127, &C::hairpinMin},       {D::kHairpinMax, 0, 127, &C::hairpinMax},
    {D::kDynamicMin, 0, 127, &C::dynamicMin},       {D::kDynamicMax, 0, 127, &C::dynamicMax},
};
// The check boxes kept as bytes and those kept as words.
struct Switch {
    int id;
    std::uint8_t C::*flag;
};
constexpr Switch kSwitches[] = {
    {D::kNotes, &C::notesOn},           {D::kPitchOn, &C::pitchOn},       {D::kDurationOn, &C::durationOn},
    {D::kVelocityOn, &C::velocityOn},   {D::kValueOn, &C::noteValueOn},   {D::kMarksOn, &C::marksOn},
    {D::kController, &C::controllerOn}, {D::kPatch, &C::patchOn},         {D::kPitchBend, &C::pitchBendOn},
    {D::kPitchBendValueOn, &C::pitchBendValueOn}, {D::kTempo, &C::tempoOn}, {D::kTempoValueOn, &C::tempoValueOn},
    {D::kHairpin, &C::hairpinOn},       {D::kHairpinValueOn, &C::hairpinValueOn}, {D::kDynamic, &C::dynamicOn},
    {D::kDynamicValueOn, &C::dynamicValueOn}, {D::kExpression, &C::expressionOn},
    {D::kExpressionKindOn, &C::expressionKindOn},
};
struct WordSwitch {
    int id;
    std::int16_t C::*flag;
};
constexpr WordSwitch kWordSwitches[] = {
    {D::kControllerNumberOn, &C::controllerNumberOn},
    {D::kControllerValueOn, &C::controllerValueOn},
    {D::kPatchNumberOn, &C::patchNumberOn},
};
// The controls of each group (first, last) and the group's check box.
struct Group {
    int first, last, box;
};
constexpr Group kGroups[] = {
    {D::kFirstMark, D::kFirstMark + D::kMarkCount - 1, D::kMarksOn},
    {D::kPitchOn, D::kMarkPictures, D::kNotes},
    {D::kControllerNumberOn, D::kControllerMax, D::kController},
    {D::kPatchNumberOn, D::kPatchNumber, D::kPatch},
    {D::kPitchBendValueOn, D::kPitchBendMax, D::kPitchBend},
    {D::kTempoValueOn, D::kTempoMax, D::kTempo},
    {D::kHairpinValueOn, D::kHairpinMax, D::kHairpin},
    {D::kDynamicValueOn, D::kDynamicMax, D::kDynamic},
    {D::kExpressionKindOn, D::kExpressionKind, D::kExpression},
};
// The music glyph of each mark switch.
constexpr int kMarkGlyphs[D::kMarkCount] = {199, 192, 200, 194, 204, 205, 203, 178};
constexpr const char* kIncludeCaption = "Include";

}  // namespace

bool CFindDataDlg::Run(FindCriteria& criteria, int mode) {
    FindCriteria copy = criteria;
    copy.mode = std::uint8_t(mode);
    CFindDataDlg dialog(&copy);
    if (!dialog.RunModal()) return false;
    criteria = copy;
    return true;
}

void CFindDataDlg::InitControls() {
    working = *criteria;
    if (working.mode != 0) SetWindowText(kIncludeCaption);
    for (const Switch& s : kSwitches) SetCheck(s.id, working.*s.flag != 0);
    for (const WordSwitch& s : kWordSwitches) SetCheck(s.id, working.*s.flag != 0);
    // A value kept from an older run outside its range shows as it is, so OK refuses it.
    for (const Field& f : kFields) SetupNumericField(f.id, f.format, working.*f.value, f.minimum, f.maximum, false);
    for (int i = 0; i < kMarkCount; ++i) SetCheck(kFirstMark + i, working.marks[i] != 0);
    ClearCombo(kExpressionKind);
    for (int i = 0; i < kExpressionKinds; ++i) {
        std::string text;
        fw::LoadStringResource(kExpressionKindString + UINT(i), text);
        AddComboString(kExpressionKind, text.c_str());
    }
    SetComboSel(kExpressionKind, std::clamp<int>(working.expressionKind, 0, kExpressionKinds - 1));
    AddDrawnControl(kValue, 0);
    AddDrawnControl(kMarkPictures, 0);
}

bool CFindDataDlg::ReadBack() {
    // The text as typed, not the field's clamped value: an empty field or a number outside the
    // range is refused.
    std::int16_t values[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const Field& f = kFields[i];
        char text[32] = {};
        GetText(f.id, text);
        // A tempo is read as beats with decimals and held to its range.
        const int v = f.format == kFormatInteger ? std::atoi(text) : GetNumericField(f.id);
        if (!text[0] || v < f.minimum || v > f.maximum) {
            WarningBeep();
            GotoControl(f.id);
            SelectAllText(f.id);
            CStdDlg::OnControl(f.id);
            return false;
        }
        values[i] = std::int16_t(v);
    }
    for (std::size_t i = 0; i < std::size(kFields); ++i) working.*kFields[i].value = values[i];
    for (const Switch& s : kSwitches) working.*s.flag = GetCheck(s.id) ? 1 : 0;
    for (const WordSwitch& s : kWordSwitches) working.*s.flag = GetCheck(s.id) ? 1 : 0;
    for (int i = 0; i < kMarkCount; ++i) working.marks[i] = GetCheck(kFirstMark + i) ? 1 : 0;
    working.expressionKind = std::int16_t(std::max(GetComboSel(kExpressionKind), 0));
    return true;
}

void CFindDataDlg::OnControl(int id) {
    for (const Group& g : kGroups)
        if (id >= g.first && id <= g.last) SetCheck(g.box, true);
    if (id == kValue) CNoteFilterDlg::PickNoteValue(*this, kValue, &working.noteValue);
    if (id == IDOK) {
        if (!ReadBack()) return;
        *criteria = working;
    }
    CStdDlg::OnControl(id);
}

void CFindDataDlg::DrawControl(int id) {
    if (id == kValue) {
        CNoteFilterDlg::DrawNoteValue(*this, kValue, working.noteValue);
        return;
    }
    CArtist* a = GetArtist();
    if (id != kMarkPictures || !a) {
        CStdDlg::DrawControl(id);
        return;
    }
    RECT area;
    GetControlRect(kMarkPictures, &area);
    a->EraseRect(area);
    a->PushFont();
    a->SetMusicFont(kPictureSize);
    for (int i = 0; i < kMarkCount; ++i) {
        RECT box;
        GetControlRect(kFirstMark + i, &box);
        const int rise = (i == 0 || i == 2 || i == 6) ? kTallMarkRise : kMarkRise;
        a->DrawGlyphCentered(box.left + kMarkDx, box.bottom - rise, kMarkGlyphs[i]);
    }
    a->PopFont();
}
