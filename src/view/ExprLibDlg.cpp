/*
 * Lets the user edit a library of expressions in a grid, one row an entry, and each entry's
 * playback settings in a dialog of their own. A click or Tab into a cell reaches OnCellClick,
 * which changes the entry in place or opens a menu, an edit box or a number field, whose results
 * come back through ApplyStyle, StoreEditText and OnNumericValue. The playback dialog works on a
 * copy of the entry instead: InitControls spreads it over the controls, OnControl follows the
 * chosen kind, and Store packs it again on OK. A register function at the end installs the dialog
 * behind a hook.
 */
#include "view/ExprLibDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/CodePage.h"
#include "framework/Fonts.h"
#include "InstrMgr/PatchHelpers.h"
#include "model/ScoreItem.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "platform/FontMap.h"
#include "libraries/Library.h"
#include "platform/Numeric.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdMenu.h"
#include "view/MenuBox.h"
#include "view/MidiChoosers.h"

namespace {
constexpr int kRowHeight = 16;
constexpr int kHeaderHeight = 20;
// One width for each column, in column order. A further column also needs a title in the run from
// kFirstColumnTitle and a case in both OnCellClick and DrawCell.
constexpr std::int16_t kWidths[CExpLibDlg::kColumns] = {19, 22, 170, 140, 30, 70, 56};
constexpr int kFirstColumnTitle = 3820;  // columns 1-6
constexpr int kInterfaceStrip = 107, kHandleImage = 10, kCheckImage = 3;
constexpr int kInk = 0, kOffColour = 7, kSelInk = 141;
constexpr UINT kStyleWord = 6400, kFirstKindName = 3830;
// The style bits the style menu's items 1-3 switch.
constexpr std::uint8_t kStyleBits[] = {0, FontRef::kBold, FontRef::kItalic, FontRef::kUnderline};
// The playback bytes the dialog writes: tempo at 0 (and the end tempo at 2); controller number
// at 0 and its value at 1; the playback voice (1-8) at 2.
constexpr int kTempoAt = 0, kEndTempoAt = 2, kControllerAt = 0, kValueAt = 1, kVoiceAt = 2;

// The length is bounded by the field's size, so a text that fills the field with no terminator is
// still read correctly.
std::string TextOf(const ExpressionDef& def) { return std::string(def.text, strnlen(def.text, sizeof def.text)); }

// The name of a font reference's face in the program's installed-font list.
std::string FaceName(int face) {
    const CFontList* faces = GetFontList();
    return faces ? faces->GetFaceName(face) : std::string();
}
}  // namespace

// --- the library dialog --------------------------------------------------------------------------

ExpressionDef* CExpLibDlg::Entry(int row) {
    // Gives null without a library. The row is not checked against count here; OnCellClick does
    // that before it asks.
    return library ? static_cast<ExpressionDef*>(library->GetItem(row)) : nullptr;
}

void CExpLibDlg::SetupGrid() {
    grid.Init(this, kGrid, kScroll, kColumns, count, 20, kRowHeight, 1, kHeaderHeight);
    grid.SetColumn(kHandle, 2, kHandleImage, kInterfaceStrip);
    // Titles are consecutive strings: column 1 takes 3820 and column 6 takes 3825. The handle
    // column shows an image instead.
    for (int c = kAllTracks; c < kColumns; ++c) grid.SetColumn(c, 0, kFirstColumnTitle + c - 1, 0);
    grid.SetColumnWidths(kWidths);
    AttachGrid(&grid, 0);
}

void CExpLibDlg::InitControls() {
    CInstLibDlg::InitControls();
    HideControl(kClear);
}

void CExpLibDlg::DrawControl(int id) {
    if (id != kGrid) {
        CLibDlg::DrawControl(id);
        return;
    }
    grid.DrawInDialogFont();
    // Drawn after the grid, so that the open number field lies on top of the cell it edits.
    if (activeNumeric) activeNumeric->Draw();
}

// Cases that end in break share the modified mark and the redraw at the bottom. Cases that return
// either do this themselves, leave it to the method that receives the value later, or changed
// nothing.
void CExpLibDlg::OnCellClick(int row, int column) {
    ExpressionDef* def = row >= 0 && row < count ? Entry(row) : nullptr;
    if (!def) return;
    currentRow = row;
    currentColumn = column;
    EndNumericEntry();
    // Only the handle column selects a row; a click in another column drops the selection.
    if (column != kHandle) selectedRow = -1;
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    const POINT at = CellScreenPoint(cell);
    switch (column) {
    case kHandle: {
        // A handle dropped on its own row moves nothing and leaves the library unmarked, but still
        // selects the row. After a real move the selection goes to the target row.
        const int target = grid.TrackPress(row);
        if (target != row) {
            MoveRow(row, target);
            library->SetModified(1);
        }
        selectedRow = target;
        RedrawGrid();
        return;
    }
    case kAllTracks: def->flags ^= 1; break;
    case kText: {
        // From a click the caret goes before the character under it; from Tab to the end.
        const RECT box{cell.left + 3, cell.top + 1, cell.right, cell.bottom};
        OpenEditBoxAt(box, TextOf(*def).c_str(), IsMouseDown() ? MousePoint().x : cell.right);
        // StoreEditText does not mark the library, so the mark is set here as the box opens.
        library->SetModified(1);
        return;
    }
    case kFace: {
        int face = def->font.face;
        CMenuFontBox box;
        // A cancelled menu and a choice of the same face both leave without marking the library.
        if (!box.Popup(at.x, at.y, &face) || face == def->font.face) return;
        def->font.face = std::uint16_t(face);
        break;
    }
    case kSize: OpenNumeric(row, column, def->font.size, kMinSize, kMaxSize, false); return;
    case kStyle: {
        CStdMenu menu;
        if (!menu.Load(kStyleMenu)) return;
        // Item 0 stands for no style at all and is checked only when no bit is set. The others are
        // independent: a bold italic entry has items 1 and 2 checked.
        menu.SetCheck(0, def->font.style == 0);
        for (int item = 1; item < int(std::size(kStyleBits)); ++item)
            menu.SetCheck(item, (def->font.style & kStyleBits[item]) != 0);
        const int item = menu.TrackSelect(at.x, at.y, -1);
        if (item < 0) return;
        ApplyStyle(row, item);
        return;
    }
    case kPlayback: {
        CPlayDlg dialog;
        // On cancel the entry is untouched, so neither the mark nor the redraw is needed.
        if (!dialog.RunOnEntry(*def)) return;
        break;
    }
    default: return;
    }
    // Every change is the library's: OK with "AutoSave" writes it.
    library->SetModified(1);
    RedrawGrid();
}

void CExpLibDlg::ApplyStyle(int row, int item) {
    ExpressionDef* def = Entry(row);
    if (!def || item < 0 || item >= int(std::size(kStyleBits))) return;
    // Item 0 clears the whole style; items 1-3 flip their own bit and keep the rest. On a bold
    // entry, item 2 gives bold italic, and item 2 again gives plain bold.
    def->font.style = item == 0 ? 0 : std::uint8_t(def->font.style ^ kStyleBits[item]);
    library->SetModified(1);
    RedrawGrid();
}

void CExpLibDlg::OnNumericValue(int value) {
    ExpressionDef* def = Entry(currentRow);
    // An unchanged size returns early, so that opening and leaving the field does not mark the
    // library.
    if (!def || currentColumn != kSize || def->font.size == value) return;
    def->font.size = std::uint16_t(value);
    library->SetModified(1);
    RedrawGrid();
}

void CExpLibDlg::StoreEditText() {
    ExpressionDef* def = Entry(currentRow);
    if (!def || !activeEditBox || currentColumn != kText) return;
    char text[kTextKept + 1];
    activeEditBox->GetText(text, sizeof text);
    // The whole field is zeroed first, so no tail of a longer earlier text stays behind the new
    // one.
    std::memset(def->text, 0, sizeof def->text);
    fw::CopyText(def->text, kTextKept + 1, text);
}

void CExpLibDlg::InsertOrDelete(int index, bool insert) {
    if (!library) return;
    if (!insert) {
        library->RemoveItem(index);
        return;
    }
    // Only the face and the size are set for a new entry; the other fields keep their
    // value-initialised state. The face is that of the first standard font.
    ExpressionDef def{};
    def.font.face = g_draw.standardFontRefs[0].face;
    def.font.size = kNewSize;
    library->InsertItem(index, &def);
}

void CExpLibDlg::DrawCell(int row, int column) {
    CArtist* a = GetArtist();
    const ExpressionDef* def = Entry(row);
    if (!a || !def) return;
    RECT cell;
    const int mid = grid.GetCellRect(row, column, &cell);
    // The text starts 3 pixels in and ends 1 before the right edge: a cell 170 wide leaves 166.
    const int baseline = cell.bottom - 3, width = cell.right - cell.left - 4;
    a->SetColor(row == selectedRow ? kSelInk : kInk);
    // Shortens a copy to the cell's width, so the entry's own text stays whole.
    const auto fitted = [&](const std::string& s) {
        char text[200];
        fw::CopyText(text, sizeof text - 2, s);
        FitTextToWidth(text, width, true);
        a->DrawText(cell.left + 3, baseline, text);
    };
    switch (column) {
    case kAllTracks:
        if (def->flags & 1)
            a->DrawStripImage(cell.left + 4, cell.top + 1, kInterfaceStrip, kCheckImage, 13);
        else
            a->FillRectColor(RECT{cell.left + 1, cell.top + 1, cell.right, cell.bottom}, kOffColour);
        break;
    case kText: fitted(TextOf(*def)); break;
    case kFace: fitted(FaceName(def->font.face)); break;
    case kSize: a->DrawTextCentered(mid, baseline, std::to_string(def->font.size).c_str()); break;
    case kStyle: {
        char word[64] = {};
        LoadResString(kStyleWord, word);
        // The sample word takes the entry's style but not its face. Push and pop keep that style
        // from reaching the cells drawn next.
        a->PushFont();
        a->SetFontStyle(def->font.style);
        a->DrawText(cell.left + 3, baseline, word);
        a->PopFont();
        break;
    }
    case kPlayback: {
        char name[64] = {};
        // The kind is used as an offset, so the names must stand in the order of the kinds: kind 2
        // is string 3832.
        LoadResString(kFirstKindName + def->kind, name);
        fitted(name);
        break;
    }
    default: break;
    }
    // Puts the normal ink back, so the colour of a selected row does not carry over into later
    // drawing.
    a->SetColor(kInk);
}

// --- the playback dialog -------------------------------------------------------------------------

bool CPlayDlg::RunOnEntry(ExpressionDef& entry) {
    // The dialog edits only this copy; the entry is overwritten in one step, and only when the
    // dialog ends with OK.
    working = entry;
    if (!RunModal(kTemplateId)) return false;
    entry = working;
    return true;
}

// Only the two number fields are tied to their kind. The patch and controller buttons and the
// voice list stay enabled, and using one of them switches to its kind in OnControl.
void CPlayDlg::ShowKind() {
    SetCheck(kNone, kind == ExpressionDef::kNone);
    SetCheck(kTempo, kind == ExpressionDef::kTempo);
    SetCheck(kPatch, kind == ExpressionDef::kPatch);
    SetCheck(kController, kind == ExpressionDef::kController);
    SetCheck(kVoice, kind == ExpressionDef::kPlaybackVoice);
    EnableControl(kTempoField, kind == ExpressionDef::kTempo);
    EnableControl(kValueField, kind == ExpressionDef::kController);
}

void CPlayDlg::InitControls() {
    port = -1;
    // With the key switch off the list still needs a key to show. The value goes into the working
    // copy, so OK carries it into the entry.
    if (!working.keySwitchOn) working.keySwitchValue = CExprLib::kKeySwitchShown;
    const std::uint8_t* bytes = working.playback;
    kind = working.kind;
    ShowKind();
    const bool tempo = kind == ExpressionDef::kTempo;
    // The same playback bytes mean different things under different kinds, so they are read as a
    // tempo only for a tempo entry; other kinds start from the default.
    const int shownTempo = tempo ? std::clamp<int>(rec::Get<std::uint16_t>(bytes, kTempoAt), kMinTempo, kMaxTempo) : kDefaultTempo;
    SetupNumericField(kTempoField, kFormatHundredths, shownTempo, kMinTempo, kMaxTempo, false);
    // Remembers whether the entry came in as a patch. Only then do the upper bytes of its word
    // mean something and have to survive the dialog.
    wasPatch_ = kind == ExpressionDef::kPatch;
    patchWord = wasPatch_ ? rec::Get<std::int32_t>(bytes, 0) : 0;
    ClearCombo(kVoiceList);
    for (int v = 1; v <= 8; ++v) AddComboString(kVoiceList, ("Voice " + std::to_string(v)).c_str());
    SetComboSel(kVoiceList, kind == ExpressionDef::kPlaybackVoice ? std::clamp(bytes[kVoiceAt] - 1, 0, 7) : 0);
    ClearCombo(kKeySwitchList);
    AddComboString(kKeySwitchList, "Unison On");
    AddComboString(kKeySwitchList, "Unison Off");
    CDevices* ports = GetMidiOutPorts();
    // The two unison lines take places 0 and 1, so a key's number equals its place only while
    // kFirstKey is 2. Both the selection below and Store rely on this.
    for (int key = kFirstKey; key <= kLastKey; ++key) {
        char name[64] = {};
        if (ports) ports->GetNoteName(port, 0, 0, key, name, sizeof name);
        // A key without a name on the port is listed by its number.
        AddComboString(kKeySwitchList, name[0] ? name : std::to_string(key).c_str());
    }
    const int value = working.keySwitchValue;
    // Each key stands at its own place; keys 0 and 1 are not offered.
    SetComboSel(kKeySwitchList, value == kUnisonOn ? 0 : value == kUnisonOff ? 1 : value >= kFirstKey ? value : -1);
    SetCheck(kKeySwitchOn, working.keySwitchOn != 0);
    const bool isController = kind == ExpressionDef::kController;
    controller = isController ? bytes[kControllerAt] & 127 : 0;
    SetupNumericField(kValueField, kFormatInteger, isController ? std::min<int>(bytes[kValueAt], 127) : 0, 0, 127, false);
    for (int id : {int(kPatchButton), int(kControllerButton)}) AddDrawnControl(id, 0);
    // The first four kinds map to consecutive control ids from kNone, the same rule OnControl uses
    // in reverse. The voice control is outside that run and is named separately.
    GotoControl(kind == ExpressionDef::kPlaybackVoice ? kVoice : kNone + std::min(kind, 3));
    if (tempo) {
        GotoControl(kTempoField);
        SelectAllText(kTempoField);
    }
}

// Reads the typed field of the current kind before it writes anything, so a refused value leaves
// the working copy as it was.
bool CPlayDlg::Store() {
    int tempo = 0, value = 0;
    if (kind == ExpressionDef::kTempo && !playdlg::ReadTypedField(*this, kTempoField, kMinTempo, kMaxTempo, &tempo, 2))
        return false;
    if (kind == ExpressionDef::kController && !playdlg::ReadTypedField(*this, kValueField, 0, 127, &value)) return false;
    std::uint8_t* bytes = working.playback;
    working.kind = std::uint8_t(kind);
    switch (kind) {
    case ExpressionDef::kNone: std::memset(bytes, 0, ExpressionDef::kPlaybackBytes); break;
    case ExpressionDef::kTempo: {
        rec::Put<std::uint16_t>(bytes, kTempoAt, std::uint16_t(tempo));
        // A steady tempo unless the entry already ends at a tempo of its own.
        const int end = rec::Get<std::uint16_t>(bytes, kEndTempoAt);
        if (end < kMinTempo || end > kMaxTempo) rec::Put<std::uint16_t>(bytes, kEndTempoAt, std::uint16_t(tempo));
        break;
    }
    case ExpressionDef::kPatch: {
        // A patch chosen afresh has no bank and sends no controller.
        const std::uint32_t word = wasPatch_ ? std::uint32_t(patchWord) : (std::uint32_t(patchWord) & 0xFF) | 0xFFFFFF00u;
        // For patch 5, an entry that came in as a patch keeps its upper three bytes, while a fresh
        // one stores 0xFFFFFF05.
        rec::Put<std::uint32_t>(bytes, 0, word);
        break;
    }
    case ExpressionDef::kController:
        bytes[kControllerAt] = std::uint8_t(controller);
        bytes[kValueAt] = std::uint8_t(value);
        break;
    case ExpressionDef::kPlaybackVoice:
        // Turns the list place back into a voice 1-8; with nothing selected, -1 is clamped and
        // gives voice 1.
        bytes[kVoiceAt] = std::uint8_t(std::clamp(GetComboSel(kVoiceList), 0, 7) + 1);
        break;
    default: break;
    }
    working.keySwitchOn = GetCheck(kKeySwitchOn) ? 1 : 0;
    const int sel = GetComboSel(kKeySwitchList);
    // Places 0 and 1 are the unison values, and from 2 on the place is the key itself. With the
    // switch off or nothing selected, the earlier value stays.
    if (working.keySwitchOn && sel >= 0) working.keySwitchValue = std::uint8_t(sel == 0 ? kUnisonOn : sel == 1 ? kUnisonOff : sel);
    return true;
}

// The returned point is in screen coordinates, for the menu; the rectangle stays in the dialog's
// own, for the redraw of the button.
POINT CPlayDlg::BelowButton(int id, RECT* rect) {
    GetControlRect(id, rect);
    POINT at{rect->left, rect->bottom};
    ClientToScreen(&at);
    return at;
}

void CPlayDlg::OnControl(int id) {
    const int before = kind;
    switch (id) {
    case IDOK:
        // Returning before the base class sees OK keeps the dialog open on a refused value.
        if (!Store()) return;
        break;
    case kNone:
    case kTempo:
    case kPatch:
    case kController: kind = id - kNone; break;
    case kTempoField: kind = ExpressionDef::kTempo; break;
    case kValueField: kind = ExpressionDef::kController; break;
    case kVoice:
    case kVoiceList: kind = ExpressionDef::kPlaybackVoice; break;
    case kPatchButton: {
        kind = ExpressionDef::kPatch;
        RECT r;
        const POINT at = BelowButton(kPatchButton, &r);
        std::int32_t word = wasPatch_ ? patchWord : patchWord & 0xFF;
        if (RunPatchMenu(at.x, at.y, port, 0, &word, g_platform.altDown || g_platform.ctrlDown)) {
            // Only the low byte comes from the menu: 0x00010203 with patch 0x45 chosen becomes
            // 0x00010245.
            patchWord = std::int32_t((std::uint32_t(patchWord) & 0xFFFFFF00u) | (std::uint32_t(word) & 0xFF));
            InvalidateRect(&r, false);
        }
        break;
    }
    case kControllerButton: {
        kind = ExpressionDef::kController;
        RECT r;
        const POINT at = BelowButton(kControllerButton, &r);
        // The kind was switched before the menu opened, so it stays switched even when the menu is
        // cancelled.
        if (RunControllerMenu(at.x, at.y, port, 0, &controller, nullptr)) InvalidateRect(&r, false);
        break;
    }
    case kKeySwitchOn: break;
    // Store ignores the list while the switch is off, so picking a key turns it on.
    case kKeySwitchList: SetCheck(kKeySwitchOn, true); break;
    default: break;
    }
    if (id != IDOK && kind != before) {
        // Has to come before the focus moves, because it enables the field that GotoControl goes
        // to. A field that raised the change itself is not entered again.
        ShowKind();
        if (kind == ExpressionDef::kTempo && id != kTempoField) GotoControl(kTempoField);
        if (kind == ExpressionDef::kController && id != kValueField) GotoControl(kValueField);
    }
    CStdDlg::OnControl(id);
}

void CPlayDlg::DrawControl(int id) {
    if (id != kPatchButton && id != kControllerButton) {
        CStdDlg::DrawControl(id);
        return;
    }
    std::string name;
    if (id == kControllerButton) {
        name = ControllerNameOnPort(port, 0, controller);
        // A controller without a name on the port is shown by its number.
        if (name.empty()) name = std::to_string(controller);
    } else {
        char text[256] = {};
        GetPortPatchNameOrGM(port, 0, PatchWord(std::uint32_t(patchWord) & 0xFF), text, sizeof text);
        name = text;
    }
    DrawTextField(id, 0, name.c_str());
}

void RegisterExpressionLibraryDialog() {
    // The hook has to be filled before the dialog is first asked for through it. Each call builds
    // a new dialog, so no state passes from one run to the next.
    ExpressionLibraryDialog() = [](CExprLib& library, FileSpec& record) {
        CExpLibDlg dialog;
        dialog.Run(library, CExpLibDlg::kTemplateId, record);
    };
}
