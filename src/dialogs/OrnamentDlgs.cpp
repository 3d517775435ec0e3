/*
 * Each Run function copies the caller's record into a dialog's working copy, lets the controls
 * edit it, and copies it back whole once the dialog is accepted. The shared base fills the send
 * controls from the playback entry on opening and reads them back only on OK, so the entry keeps
 * its old bytes until then. The trill resets its check marks from the working copy after a click,
 * while the mordent repaints pictures whose drawing reads that copy.
 */
#include "dialogs/OrnamentDlgs.h"

#include <algorithm>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {
// The start-of-note sends of a playback entry.
constexpr int kVoiceByte = 1, kKeySwitchByte = 2, kControllerByte = 4, kValueByte = 6;
}  // namespace

// --- the send group ------------------------------------------------------------------------------

void COrnamentDlg::ShowSends(const SendIds& ids, const MarkPlayback& entry) {
    // The lists are filled before the selections below, which need the items to be there.
    FillControllerCombo(ids.controller, port, instrument.c_str(), true);
    FillKeyCombo(ids.keySwitch, port, instrument.c_str(), true);
    FillVoiceCombo(ids.voice, true, true);
    // A voice byte above 8 shows as the first item, so OK then stores 0 unless another is picked.
    SetComboSel(ids.voice, entry.bytes[kVoiceByte] <= 8 ? entry.bytes[kVoiceByte] : 0);
    SelectControllerValue(ids.controller, entry.bytes[kControllerByte]);
    SelectKeyValue(ids.keySwitch, entry.bytes[kKeySwitchByte]);
    // A byte can hold up to 255 but the field stops at 127, so 200 shows as 127.
    SetupNumericField(ids.value, kFormatInteger, std::min<int>(entry.bytes[kValueByte], 127), 0, 127, false);
    scope = 0;
    playdlg::ShowScope(*this, ids.trackScope, ids.scoreScope, scope);
}

bool COrnamentDlg::StoreSends(const SendIds& ids, MarkPlayback& entry) {
    int value = 0;
    // The value is read first because it alone can be refused; returning here leaves the entry
    // untouched.
    if (!playdlg::ReadTypedField(*this, ids.value, 0, 127, &value)) return false;
    entry.bytes[kControllerByte] = std::uint8_t(GetControllerComboValue(ids.controller));
    entry.bytes[kValueByte] = std::uint8_t(value);
    entry.bytes[kKeySwitchByte] = std::uint8_t(GetKeyComboValue(ids.keySwitch));
    // A negative selection is stored as 0; cast straight to a byte, -1 would become 255.
    entry.bytes[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(ids.voice)));
    return true;
}

bool COrnamentDlg::ScopeControl(const SendIds& ids, int id) {
    if (id != ids.trackScope && id != ids.scoreScope) return false;
    // Both boxes are redrawn from the one resulting scope, so they cannot disagree with it.
    scope = playdlg::ToggleScope(scope, id == ids.trackScope ? 1 : 2);
    playdlg::ShowScope(*this, ids.trackScope, ids.scoreScope, scope);
    return true;
}

// --- the trill -----------------------------------------------------------------------------------

namespace {
// The ids follow the field order of SendIds; all are plain ints, so a swapped pair would still
// compile.
constexpr COrnamentDlg::SendIds kTrillSends{CTrillDlg::kKeySwitch, CTrillDlg::kController, CTrillDlg::kValue,
                                            CTrillDlg::kVoice,     CTrillDlg::kTrackScope, CTrillDlg::kScoreScope};
constexpr COrnamentDlg::SendIds kMordentSends{CMordentDlg::kKeySwitch, CMordentDlg::kController,
                                              CMordentDlg::kValue,     CMordentDlg::kVoice,
                                              CMordentDlg::kTrackScope, CMordentDlg::kScoreScope};
}  // namespace

// Sets the box whose index equals the working field and clears the rest of its group, which is
// what makes the choices exclusive.
void CTrillDlg::ShowChoices() {
    for (int i = 0; i < kIntervals; ++i) SetCheck(kFirstInterval + i, working.interval == i);
    for (int i = 0; i < kRates; ++i) SetCheck(kFirstRate + i, working.rate == i);
    for (int i = 0; i < kAccelerations; ++i) SetCheck(kFirstAcceleration + i, working.acceleration == i);
    SetCheck(kUpperFirst, working.upperFirst != 0);
}

void CTrillDlg::InitControls() {
    ShowChoices();
    // The clamp affects only what is shown; working.clocks keeps its stored length until a rate is
    // chosen or OK is accepted.
    SetupNumericField(kClocks, kFormatInteger, std::clamp<int>(working.clocks, kMinClocks, kMaxClocks), kMinClocks,
                      kMaxClocks, false);
    ShowSends(kTrillSends, working.playback);
}

void CTrillDlg::OnControl(int id) {
    if (id >= kFirstInterval && id < kFirstInterval + kIntervals) {
        working.interval = std::int16_t(id - kFirstInterval);
    } else if (id == kUpperFirst) {
        working.upperFirst = working.upperFirst ? 0 : 1;
    } else if (id >= kFirstRate && id < kFirstRate + kRates) {
        // Each step halves the note: 240 shifted right by rates 1 to 4 gives 120, 60, 30 and 15.
        working.rate = std::int16_t(id - kFirstRate);
        // No trill puts 0 in the field, which reads back as the shortest note.
        SetInt(kClocks, working.rate == 0 ? 0 : kMaxClocks >> working.rate);
        working.clocks = std::int16_t(std::clamp(GetInt(kClocks), kMinClocks, kMaxClocks));
    } else if (id >= kFirstAcceleration && id < kFirstAcceleration + kAccelerations) {
        working.acceleration = std::int16_t(id - kFirstAcceleration);
    } else if (id == IDOK) {
        // Without a trill the field's 0 stands for the shortest note; otherwise a length out
        // of range is refused.
        int clocks = kMinClocks;
        // Only a 0 in the field together with rate 0 skips the reading and keeps 15. With rate 0 a
        // typed 100 is still read and stored.
        if (GetInt(kClocks) != 0 || working.rate != 0) {
            if (!playdlg::ReadTypedField(*this, kClocks, kMinClocks, kMaxClocks, &clocks)) {
                // The base class gets the field's id in place of IDOK, and the return keeps the
                // final call from passing IDOK on.
                CStdDlg::OnControl(kClocks);
                return;
            }
        }
        if (!StoreSends(kTrillSends, working.playback)) {
            CStdDlg::OnControl(kValue);
            return;
        }
        // Stored only after both fields were accepted, so a refused OK leaves the working length
        // as it was.
        working.clocks = std::int16_t(clocks);
    } else {
        ScopeControl(kTrillSends, id);
    }
    if (id != IDOK && id != IDCANCEL) ShowChoices();
    CStdDlg::OnControl(id);
}

bool RunTrillDialog(TrillSettings* settings, int port, const char* instrument) {
    if (!settings) return false;
    CTrillDlg dlg(*settings, port, instrument);
    if (!dlg.RunModal(CTrillDlg::kTemplateId)) return false;
    *settings = dlg.working;
    // The copied record still carries the scope word it came in with, so the dialog's choice has
    // to be written after the copy.
    settings->scope = std::uint16_t(dlg.scope);
    return true;
}

// --- the mordent and the turn --------------------------------------------------------------------

int CMordentDlg::MarkGlyph(const MordentSettings& s) {
    // The turn's glyph ignores the pattern, while a mordent's depends on the pattern's lowest bit.
    if (!s.mordent) return s.lower ? 167 : 166;
    if (s.pattern & 1) return s.lower ? 173 : 165;
    return s.lower ? 164 : 163;
}

int CMordentDlg::PatternPicture(bool mordent, int pattern) {
    // Turn pattern 2 gives 3633 + 2 = 3635 and mordent pattern 1 gives 3632. Out-of-range patterns
    // are clamped for the turn and masked for the mordent, so the result stays within each one's
    // pictures.
    return mordent ? kFirstMordentPicture + (pattern & 1) : kFirstTurnPicture + std::clamp(pattern, 0, kPatterns - 1);
}

void CMordentDlg::Redraw(int id) {
    if (CWnd* w = GetDlgItem(id)) w->Invalidate();
}

void CMordentDlg::InitControls() {
    RECT r;
    GetControlRect(kMark, &r);
    // Only the template's top left corner is kept; the size is fixed to that of the picture.
    MoveControl(kMark, RECT{r.left, r.top, r.left + kMarkSide, r.top + kMarkSide});
    AddDrawnControl(kMark, 0);
    for (int i = 0; i < kPatterns; ++i) {
        GetControlRect(kFirstPattern + i, &r);
        MoveControl(kFirstPattern + i, RECT{r.left, r.top, r.left + kPatternWidth, r.top + kPatternHeight});
        AddDrawnControl(kFirstPattern + i, 0);
    }
    if (working.mordent) {
        // A mordent has two patterns, so the other two controls go and the stored pattern is cut
        // to its lowest bit: 3 becomes 1. Otherwise no visible picture would show as chosen.
        HideControl(kFirstPattern + 2);
        HideControl(kFirstPattern + 3);
        working.pattern = std::int16_t(working.pattern & 1);
    } else {
        working.pattern = std::int16_t(std::clamp<int>(working.pattern, 0, kPatterns - 1));
    }
    // The record holds the opposite of the box: silent 0 is a checked box.
    SetCheck(kPlays, working.silent == 0);
    SetCheck(kLower, working.lower != 0);
    ShowSends(kMordentSends, working.playback);
}

void CMordentDlg::OnControl(int id) {
    const int patterns = working.mordent ? kMordentPatterns : kPatterns;
    // The limit depends on the ornament, so the ids of a mordent's hidden patterns cannot become
    // the choice.
    if (id >= kFirstPattern && id < kFirstPattern + patterns) {
        // The old pattern is kept so that its picture can be repainted without the highlight. The
        // mark is repainted too, since a mordent's glyph changes with the pattern, such as from
        // 163 to 165.
        const int old = working.pattern;
        working.pattern = std::int16_t(id - kFirstPattern);
        Redraw(kFirstPattern + old);
        Redraw(id);
        Redraw(kMark);
    } else if (id == kPlays) {
        working.silent = working.silent ? 0 : 1;
        SetCheck(kPlays, working.silent == 0);
    } else if (id == kLower) {
        working.lower = working.lower ? 0 : 1;
        SetCheck(kLower, working.lower != 0);
        Redraw(kMark);
    } else if (id == IDOK) {
        if (!StoreSends(kMordentSends, working.playback)) {
            CStdDlg::OnControl(kValue);
            return;
        }
    } else {
        ScopeControl(kMordentSends, id);
    }
    CStdDlg::OnControl(id);
}

void CMordentDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    if (id == kMark) {
        a->EraseRect(r);
        a->DrawFieldFrame(r, false);
        a->DrawBitmapRes(r.left, r.top, kMarkPicture);
        a->SetMusicFont(kGlyphSize);
        const int glyph = MarkGlyph(working);
        int x = r.left + kGlyphX, y = r.top + kGlyphY;
        // Mordent pattern 1 starts its glyph at x offset 16 instead of 20, and the turn at y
        // offset 6 instead of 8.
        if (working.mordent && (working.pattern & 1)) x -= 4;
        if (!working.mordent) y -= 2;
        a->DrawGlyph(x, y, glyph);
        return;
    }
    if (id < kFirstPattern || id >= kFirstPattern + kPatterns) {
        CStdDlg::DrawControl(id);
        return;
    }
    // The chosen pattern's picture stands pressed in: moved one pixel right and down.
    const int pattern = id - kFirstPattern;
    const int pressed = pattern == working.pattern ? 1 : 0;
    const RECT shown{r.left + pressed, r.top + pressed, r.right + pressed, r.bottom + pressed};
    a->EraseRect(r);
    a->DrawFieldFrame(shown, false);
    a->DrawBitmapRes(shown.left, shown.top, PatternPicture(working.mordent != 0, pattern));
    // Inverting comes last so that it covers the frame and the picture; the bitmap would paint
    // over an earlier one.
    if (pattern == working.pattern) a->InvertRect(shown);
}

bool RunMordentDialog(MordentSettings* settings, int port, const char* instrument) {
    if (!settings) return false;
    CMordentDlg dlg(*settings, port, instrument);
    if (!dlg.RunModal(CMordentDlg::kTemplateId)) return false;
    *settings = dlg.working;
    // As with the trill, this must follow the copy, which would overwrite it.
    settings->scope = std::uint16_t(dlg.scope);
    return true;
}
