/*
 * Edits playback entries of marks in a working copy, through one set of controls that shows a
 * single entry and one of its two message sets at a time. SelectEntry is the hinge: it stores the
 * controls into the entry being left, switches, then fills them from the new one. Option bits and
 * the velocity kind go into the entry as soon as their controls change, while most other values
 * wait for StoreShown. RunEditMarkDialog copies the result back on OK; in table mode, changing the
 * track also writes the table being left into its track.
 */
#include "dialogs/ArticulationDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/Window.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {

// Marks with codes from 70 up are drawn from an image strip, the others as a glyph of the music
// font.
constexpr int kJazzStrip = 1700, kFirstJazzCode = 70, kGlyphSize = 24, kGlyphByte = 4;

// Words are signed 16-bit values addressed by their byte offset in the entry, not by a word index.
std::int16_t WordAt(const MarkPlayback& e, int at) { return rec::Get<std::int16_t>(e.bytes, std::size_t(at)); }
void PutWord(MarkPlayback& e, int at, int v) { rec::Put<std::int16_t>(e.bytes, std::size_t(at), std::int16_t(v)); }

struct Range {
    int id, low, high;
};

}  // namespace

CEditMarkDlg::CEditMarkDlg(CScore& score, CZelDoc& doc, MarkPlayback* entries, int code)
    : score(score), doc(doc), entries(entries), code(code) {
    // In single mode the pointer stands for one entry only, so no more than that may be read. A
    // null pointer leaves the working copy zeroed.
    if (entries) std::memcpy(working, entries, sizeof(MarkPlayback) * std::size_t(TableMode() ? kEntries : 1));
    // The upper limit is kept at 0 or more, so that a score without tracks still gives clamp a
    // valid range.
    shownTrack = std::clamp<int>(doc.location.trackIndex, 0, std::max(0, score.GetTrackCount() - 1));
    voice = doc.location.voice;
}

void CEditMarkDlg::VelocityRange(int kind, int* low, int* high) {
    *low = kind == 0 ? -127 : kind == 1 ? 1 : 10;
    *high = kind == 2 ? 200 : 127;
}

// The bounds are tested before dividing, as a point right of the last column would otherwise count
// as a cell of the next row. The point (30, 27) gives row 1 and column 1, so cell 11.
int CEditMarkDlg::CellAt(int x, int y) {
    if (x < 0 || y < 0 || x >= kCellsPerRow * kCellSize || y >= 2 * kCellSize) return -1;
    return (y / kCellSize) * kCellsPerRow + x / kCellSize;
}

// The choices depend on the device, the voice's definition and its patch, so this runs again
// whenever the entry's voice or the track changes. The selections are made after the lists are
// filled, from the bytes of the current message set.
void CEditMarkDlg::FillSendCombos() {
    CTrack* track = score.GetTrack(shownTrack);
    // The stored voice counts from 1, and 0 names no single voice; both 0 and 1 take their lists
    // from the track's first voice.
    const int entryVoice = std::max(0, Shown().bytes[kVoiceByte] - 1);
    const char* definition = track ? track->GetVoiceDefName(entryVoice) : "";
    const std::uint32_t patch = track ? std::uint32_t(track->GetVoicePatch(entryVoice)) : 0;
    FillControllerCombo(kController, port, definition, true);
    FillKeyCombo(kKeySwitch, port, definition, true);
    FillPatchCombo(kProgram, port, patch, definition, true);
    const int set = messageSet;
    // Each send has two neighbouring bytes, the start set first and the end set second: the
    // program is in byte 13 or 14.
    SelectPatchValue(kProgram, Shown().bytes[kProgramByte + set]);
    SelectKeyValue(kKeySwitch, Shown().bytes[kKeySwitchByte + set]);
    SelectControllerValue(kController, Shown().bytes[kControllerByte + set]);
}

// Overwrites the whole working table without saving it and leaves the controls alone. The caller
// has to store the old table first and show an entry afterwards.
void CEditMarkDlg::LoadTrack(int track) {
    shownTrack = track;
    CTrack* t = score.GetTrack(track);
    port = t ? t->GetDevice() : 0;
    if (t && TableMode()) std::memcpy(working, &t->MarkTable().Entry(0), sizeof working);
}

void CEditMarkDlg::ShowVelocityKind() {
    const int kind = std::clamp<int>(Shown().bytes[kVelocityKindByte], 0, 2);
    for (int k = 0; k < 3; ++k) SetCheck(kFirstVelocityKind + k, k == kind);
    int low, high;
    VelocityRange(kind, &low, &high);
    // The stored word is fitted to the kind's range for display only: -20 kept from adding shows
    // as 10 under percent. The entry takes the fitted number when StoreShown runs.
    SetupNumericField(kVelocityValue, kFormatInteger, std::clamp<int>(WordAt(Shown(), kVelocityWord), low, high), low,
                      high, false);
}

void CEditMarkDlg::ShowEntry() {
    // Filling the fields can report changes, which OnControl would take for typing and answer by
    // switching options on. The flag makes it return at once.
    loading = true;
    const MarkPlayback& e = Shown();
    const std::uint8_t options = e.bytes[kOptions];
    SetCheck(kAttack, options & kAttackBit);
    SetCheck(kDuration, options & kDurationBit);
    SetCheck(kVelocity, options & kVelocityBit);
    SetCheck(kHold, options & kHoldBit);
    ShowVelocityKind();
    // The sign of the byte carries the choice: 3 is a standard tremolo of 3, and 0xFA reads as -6,
    // a custom one of 6. Zero counts as standard.
    const int tremolo = std::int8_t(e.bytes[kTremoloByte]);
    const bool custom = tremolo < 0;
    SetCheck(kStandardTremolo, !custom);
    SetCheck(kCustomTremolo, custom);
    SetupNumericField(kTremoloCount, kFormatInteger, std::min(std::abs(tremolo), custom ? 128 : 5), 0, custom ? 128 : 5,
                      false);
    SetupNumericField(kAttackFrom, kFormatInteger, std::clamp<int>(WordAt(e, kAttackFromWord), -200, 200), -200, 200, false);
    SetupNumericField(kAttackTo, kFormatInteger, std::clamp<int>(WordAt(e, kAttackToWord), -200, 200), -200, 200, false);
    SetupNumericField(kDurationValue, kFormatInteger, std::clamp<int>(WordAt(e, kDurationWord), 0, 100), 0, 100, false);
    SetupNumericField(kHoldTime, kFormatInteger, std::max<int>(1, e.bytes[kHoldByte]), 1, 255, false);
    SetupNumericField(kOffset, kFormatInteger, std::clamp<int>(std::int8_t(e.bytes[kOffsetByte + messageSet]), -127, 127),
                      -127, 127, false);
    SetupNumericField(kControllerValue, kFormatInteger, std::min<int>(e.bytes[kValueByte + messageSet], 127), 0, 127, false);
    SetCheck(kStart, messageSet == 0);
    SetCheck(kEnd, messageSet == 1);
    // The list is indexed by the stored byte itself; a value above 8 shows the first item.
    SetComboSel(kVoice, e.bytes[kVoiceByte] <= 8 ? e.bytes[kVoiceByte] : 0);
    FillSendCombos();
    loading = false;
}

void CEditMarkDlg::StoreShown() {
    // With no cell shown, Shown() falls back to the first cell of the page, and the controls may
    // still hold another entry's values. Returning here keeps them from overwriting it. The option
    // bits and the velocity kind are not written here, as OnControl keeps them current.
    if (shownCell < 0) return;
    MarkPlayback& e = Shown();
    PutWord(e, kAttackFromWord, GetNumericField(kAttackFrom));
    PutWord(e, kAttackToWord, GetNumericField(kAttackTo));
    PutWord(e, kDurationWord, GetNumericField(kDurationValue));
    PutWord(e, kVelocityWord, GetNumericField(kVelocityValue));
    e.bytes[kKeySwitchByte + messageSet] = std::uint8_t(GetKeyComboValue(kKeySwitch));
    e.bytes[kControllerByte + messageSet] = std::uint8_t(GetControllerComboValue(kController));
    e.bytes[kProgramByte + messageSet] = std::uint8_t(GetPatchComboValue(kProgram));
    e.bytes[kValueByte + messageSet] = std::uint8_t(GetNumericField(kControllerValue));
    e.bytes[kOffsetByte + messageSet] = std::uint8_t(std::int8_t(GetNumericField(kOffset)));
    // The hold field shows at least 1; an entry without a hold time keeps its 0 unless another
    // time is typed.
    const int hold = GetNumericField(kHoldTime);
    if (hold != std::max<int>(1, e.bytes[kHoldByte])) e.bytes[kHoldByte] = std::uint8_t(hold);
    e.bytes[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(kVoice)));
    const int count = GetNumericField(kTremoloCount);
    // The largest custom count, 128, becomes -128, which just fits the signed byte.
    e.bytes[kTremoloByte] = std::uint8_t(std::int8_t(GetCheck(kCustomTremolo) ? -count : count));
}

// Has to run before StoreShown, which takes numbers already clamped and would hide a bad one. The
// velocity limits follow the entry's kind and the tremolo limit follows the checks, so the same
// typed 40 passes as a custom count and fails as a standard one.
bool CEditMarkDlg::CheckTyped() {
    int low, high;
    VelocityRange(std::clamp<int>(Shown().bytes[kVelocityKindByte], 0, 2), &low, &high);
    const bool custom = GetCheck(kCustomTremolo);
    const Range ranges[] = {{kAttackFrom, -200, 200}, {kAttackTo, -200, 200}, {kDurationValue, 0, 100},
                            {kVelocityValue, low, high}, {kHoldTime, 1, 255}, {kTremoloCount, 0, custom ? 128 : 5},
                            {kOffset, -127, 127}, {kControllerValue, 0, 127}};
    for (const Range& r : ranges) {
        int value = 0;
        if (!playdlg::ReadTypedField(*this, r.id, r.low, r.high, &value)) {
            // Goes straight to the base class: this class's own handler would switch on the option
            // belonging to the field.
            CStdDlg::OnControl(r.id);
            return false;
        }
    }
    return true;
}

void CEditMarkDlg::SelectEntry(int cell, int set) {
    if (shownCell >= 0) {
        // Storing comes before the two assignments below, because StoreShown finds its target
        // through the old cell and message set.
        StoreShown();
        if (TableMode())
            if (CWnd* w = GetDlgItem(kGrid)) w->Invalidate();
    }
    shownCell = cell;
    messageSet = set;
    ShowEntry();
}

void CEditMarkDlg::InitControls() {
    scope = 0;
    pageOffset = 0;
    messageSet = 0;
    // Marks the controls as not filled yet, so that the SelectEntry call at the end does not store
    // their initial contents into the first entry.
    shownCell = -1;
    RECT r;
    GetControlRect(kGrid, &r);
    MoveControl(kGrid, RECT{r.left, r.top, r.left + kGridWidth, r.top + kGridHeight});
    AddDrawnControl(kGrid, 0);
    SetCheck(kStandardPage, true);
    SetCheck(kJazzPage, false);
    CTrack* insertion = score.GetTrack(shownTrack);
    port = insertion ? insertion->GetDevice() : 0;
    ClearCombo(kTrack);
    // Gives the track's name, followed by " - " and the definition name of its first voice if
    // there is one. A missing track gives an empty string, which still takes a place in the list,
    // so that list positions stay equal to track numbers.
    auto trackText = [&](int t) {
        char name[256] = {};
        CTrack* track = score.GetTrack(t);
        if (!track) return std::string();
        std::string text = track->GetName(name, false);
        const char* definition = track->GetVoiceDefName(0);
        if (definition && definition[0]) text += std::string(" - ") + definition;
        return text;
    };
    if (TableMode()) {
        for (int t = 0; t < score.GetTrackCount(); ++t) AddComboString(kTrack, trackText(t).c_str());
        SetComboSel(kTrack, shownTrack);
        HideControl(kTrackScope);
        HideControl(kScoreScope);
        RECT w;
        GetWindowRect(&w);
        // The window loses height because the scope checks are hidden in table mode.
        MoveWindow(w.left, w.top, w.right - w.left, w.bottom - w.top - kShorterInTable);
    } else {
        // The list holds only the mark's own track here, so its position 0 is not a track number;
        // the disabled control and the TableMode test in OnControl keep it from being read as one.
        AddComboString(kTrack, trackText(shownTrack).c_str());
        SetComboSel(kTrack, 0);
        EnableControl(kTrack, false);
        HideControl(kStandardPage);
        HideControl(kJazzPage);
    }
    FillVoiceCombo(kVoice, true, true);
    playdlg::ShowScope(*this, kTrackScope, kScoreScope, scope);
    SelectEntry(0, 0);
}

void CEditMarkDlg::OnControl(int id) {
    if (loading) return;
    // Refers to the entry shown when the call began. After a SelectEntry below it may be the wrong
    // one, which is why the end of this function asks Shown() again.
    MarkPlayback& e = Shown();
    auto option = [&](std::uint8_t bit, bool on) {
        e.bytes[kOptions] = std::uint8_t(on ? (e.bytes[kOptions] | bit) : (e.bytes[kOptions] & ~bit));
    };
    switch (id) {
    case IDOK:
        // Returning without the base class's handling leaves the dialog open with the entry
        // unchanged.
        if (!CheckTyped()) return;
        StoreShown();
        break;
    case kGrid:
        if (TableMode()) {
            POINT pt;
            GetPortMousePos(&pt);
            RECT r;
            GetControlRect(kGrid, &r);
            const int cell = CellAt(pt.x - r.left, pt.y - r.top);
            // Ignores the shown cell and the blank places: the second page has 12 marks, so its
            // cells 12 to 19 do nothing.
            if (cell >= 0 && cell != shownCell && pageOffset + cell < kShownEntries && cell < CellsOnPage()) SelectEntry(cell, 0);
        }
        break;
    // The four option checks flip the bit in the entry, and the check itself is redrawn from that
    // bit at the end. Typing in a field that belongs to an option switches the option on.
    case kAttack: option(kAttackBit, !(e.bytes[kOptions] & kAttackBit)); break;
    case kAttackFrom:
    case kAttackTo: option(kAttackBit, true); break;
    case kDuration: option(kDurationBit, !(e.bytes[kOptions] & kDurationBit)); break;
    case kDurationValue: option(kDurationBit, true); break;
    case kVelocity: option(kVelocityBit, !(e.bytes[kOptions] & kVelocityBit)); break;
    case kVelocityValue:
        option(kVelocityBit, true);
        PutWord(e, kVelocityWord, GetNumericField(kVelocityValue));
        break;
    case kHold: option(kHoldBit, !(e.bytes[kOptions] & kHoldBit)); break;
    case kStandardTremolo:
    case kCustomTremolo: {
        const bool custom = id == kCustomTremolo;
        // The count survives the change of kind as far as the new limit allows: a custom 40
        // becomes a standard 5, and a standard 3 stays 3. The entry is not touched here, since
        // StoreShown derives the sign from the checks.
        const int count = std::abs(GetInt(kTremoloCount));
        SetCheck(kStandardTremolo, !custom);
        SetCheck(kCustomTremolo, custom);
        loading = true;
        SetupNumericField(kTremoloCount, kFormatInteger, std::min(count, custom ? 128 : 5), 0, custom ? 128 : 5, false);
        loading = false;
        break;
    }
    case kStart:
    // The same cell is selected again with the other message set, so the sends on display are
    // stored into their own bytes before the others are shown.
    case kEnd: SelectEntry(shownCell, id == kEnd ? 1 : 0); break;
    case kVoice:
        // The byte must be written first, as FillSendCombos reads the voice from the entry.
        e.bytes[kVoiceByte] = std::uint8_t(std::max(0, GetComboSel(kVoice)));
        FillSendCombos();
        break;
    case kTrackScope: scope = playdlg::ToggleScope(scope, 1); break;
    case kScoreScope: scope = playdlg::ToggleScope(scope, 2); break;
    case kTrack:
        if (TableMode() && GetComboSel(kTrack) >= 0 && GetComboSel(kTrack) != shownTrack) {
            // The order matters: the controls go into the working table, that table goes into its
            // track, and only then does LoadTrack replace it. RunEditMarkDialog writes just the
            // track shown at the end, so this is where the earlier one is saved.
            StoreShown();
            // The table shown until now is written into its track at once.
            if (CTrack* t = score.GetTrack(shownTrack)) std::memcpy(&t->MarkTable().Entry(0), working, sizeof working);
            LoadTrack(GetComboSel(kTrack));
            // The controls still hold the previous track's entry. Without this, SelectEntry would
            // store them into the table just loaded.
            shownCell = -1;
            SelectEntry(0, 0);
            Invalidate();
        }
        break;
    case kStandardPage:
    case kJazzPage: {
        const int offset = id == kJazzPage ? kJazzOffset : 0;
        if (TableMode() && offset != pageOffset) {
            // Stored while pageOffset still points to the old page. The cell is then cleared, or
            // SelectEntry would write the old mark's values into an entry of the new page.
            StoreShown();
            pageOffset = offset;
            shownCell = -1;
            if (CWnd* w = GetDlgItem(kGrid)) w->Invalidate();
            SelectEntry(0, 0);
        }
        // Both checks are set from the page in use, so clicking the current page's check leaves it
        // on.
        SetCheck(kStandardPage, pageOffset == 0);
        SetCheck(kJazzPage, pageOffset != 0);
        break;
    }
    default:
        if (id >= kFirstVelocityKind && id < kFirstVelocityKind + 3) {
            // The typed number is saved before the kind changes, because ShowVelocityKind fills
            // the field again from the stored word.
            PutWord(e, kVelocityWord, GetNumericField(kVelocityValue));
            e.bytes[kVelocityKindByte] = std::uint8_t(id - kFirstVelocityKind);
            option(kVelocityBit, true);
            loading = true;
            ShowVelocityKind();
            loading = false;
        }
        break;
    }
    // Shows the options as they now stand in the entry, whichever case above changed them or moved
    // to another entry.
    if (id != IDOK && id != IDCANCEL) {
        const std::uint8_t options = Shown().bytes[kOptions];
        SetCheck(kAttack, options & kAttackBit);
        SetCheck(kDuration, options & kDurationBit);
        SetCheck(kVelocity, options & kVelocityBit);
        SetCheck(kHold, options & kHoldBit);
        playdlg::ShowScope(*this, kTrackScope, kScoreScope, scope);
    }
    CStdDlg::OnControl(id);
}

bool CEditMarkDlg::OnKey(UINT key, UINT flags) {
    if (!TableMode() || (key != 28 && key != 29)) return CStdDlg::OnKey(key, flags);
    const int cells = CellsOnPage();
    // Key 28 steps back and 29 forward, wrapping within the page. Adding cells - 1 keeps the sum
    // from going negative: from cell 0 of 20, 19 % 20 gives the last cell.
    const int cell = key == 28 ? (shownCell + cells - 1) % cells : (shownCell + 1) % cells;
    SelectEntry(cell, 0);
    return true;
}

void CEditMarkDlg::DrawControl(int id) {
    if (id != kGrid) {
        CStdDlg::DrawControl(id);
        return;
    }
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kGrid, &r);
    a->EraseRect(r);
    a->DrawFieldFrame(r, false);
    a->SetMusicFont(kGlyphSize);
    auto drawMark = [&](int markCode, const RECT& cell) {
        if (markCode >= kFirstJazzCode) {
            // Code 70 is image 0 of the strip, so code 72 is image 2.
            a->DrawStripImage(cell.left + 5, cell.top + 5, kJazzStrip, markCode - kFirstJazzCode, 13);
            return;
        }
        const unsigned char* glyphs = GetMarkGlyphs(markCode);
        // A mark without glyph data, or with a zero in that byte, leaves its cell empty.
        const int glyph = glyphs ? glyphs[kGlyphByte] : 0;
        if (glyph) a->DrawGlyphCentered((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, glyph);
    };
    // Single mode has no cells: the one mark is centred in the whole grid area, unless it comes
    // from the strip.
    if (!TableMode()) {
        drawMark(code, r);
        return;
    }
    for (int cell = 0; cell < kCells; ++cell) {
        // The second page starts at entry 20, so its cell 3 shows entry 23. The table index is
        // then turned into a mark code for drawing.
        const int entry = pageOffset + cell;
        if (entry >= kShownEntries || cell >= CellsOnPage()) break;
        const RECT c{r.left + (cell % kCellsPerRow) * kCellSize, r.top + (cell / kCellsPerRow) * kCellSize,
                     r.left + (cell % kCellsPerRow + 1) * kCellSize, r.top + (cell / kCellsPerRow + 1) * kCellSize};
        drawMark(PlaybackIndexToMarkCode(entry), c);
        if (cell == shownCell) a->InvertRect(RECT{c.left + 1, c.top + 1, c.right + 1, c.bottom + 1});
    }
}

bool RunEditMarkDialog(CScore& score, CZelDoc& doc, MarkPlayback* entries, int code, std::uint16_t* scope) {
    if (!entries) return false;
    CEditMarkDlg dlg(score, doc, entries, code);
    if (!dlg.RunModal(CEditMarkDlg::kTemplateId)) return false;
    if (dlg.TableMode()) {
        // Table mode writes to the track on display at OK, which may differ from the one the
        // dialog opened with, so the entries pointer is not used for the result.
        if (CTrack* t = score.GetTrack(dlg.shownTrack)) std::memcpy(&t->MarkTable().Entry(0), dlg.working, sizeof dlg.working);
    } else {
        *entries = dlg.working[0];
    }
    // The scope is handed out only after OK; a cancelled dialog leaves the caller's value as it
    // was.
    if (scope) *scope = std::uint16_t(dlg.scope);
    return true;
}
