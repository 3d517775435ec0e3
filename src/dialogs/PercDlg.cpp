/*
 * Edits an instrument's drum slots in a private copy and hands the slots back when the dialog ends
 * with OK. A press on the grid is resolved to a row and column, and the column decides between
 * dragging the row, opening a text box and opening a picker. The text box works through currentRow
 * and currentColumn: they must name the cell before it opens, because StoreEditText writes through
 * them. Drawing and typing both take sound names from SoundName, so a typed name is compared with
 * the same names the grid shows.
 */
#include "dialogs/PercDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "InstrMgr/NameList.h"
#include "framework/CodePage.h"
#include "libraries/DrumLib.h"
#include "platform/Artist.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"

namespace {
constexpr int kPercRowHeight = 20;
constexpr int kPercHeaderHeight = 20;
// One width per Column value, in the enum's order; a column added there needs its width here.
constexpr std::int16_t kPercWidths[CPercDlg::kColumns] = {18, 38, 140, 34, 32, 38};
constexpr int kPercFirstColumnTitle = 3800;  // columns 1-5
constexpr int kPercInterfaceStrip = 107, kPercHandleImage = 10;
constexpr int kPercNoteHeadStrip = 1400;
constexpr int kPercTextRead = 63;
}  // namespace

// Only the drum slots travel back on OK, so a change to another field of the copy would be lost. A
// cancelled dialog leaves def untouched.
bool CPercDlg::Run(InstrumentDef& def) {
    CPercDlg dialog;
    dialog.instrument = def;
    if (!dialog.RunModal(kTemplateId)) return false;
    std::memcpy(def.drums, dialog.instrument.drums, sizeof def.drums);
    return true;
}

std::string CPercDlg::SoundName(int key) {
    if (key <= 0) return {};
    return DrumLib().SoundName(instrument.port, instrument.channel, instrument.PatchWord(), key);
}

void CPercDlg::InitControls() {
    grid.Init(this, kGrid, kScroll, kColumns, kRows, 20, kPercRowHeight, 1, kPercHeaderHeight);
    grid.SetColumn(kHandle, 2, kPercHandleImage, kPercInterfaceStrip);
    // The titles follow the column order: kPitch takes 3800 and kVoice, column 5, takes 3804.
    for (int c = kPitch; c < kColumns; ++c) grid.SetColumn(c, 0, kPercFirstColumnTitle + c - kPitch, 0);
    grid.SetColumnWidths(kPercWidths);
    AttachGrid(&grid, 0);
    activeEditBox = nullptr;
    SetText(kName, CInstLib::NameOf(instrument).c_str());
}

void CPercDlg::OnControl(int id) {
    if (id == kGrid) {
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        OnCellClick(row, column);
        return;
    }
    CStdDlg::OnControl(id);
}

// Rotates just the stretch between the two places, so no slot is lost or doubled. From 2 to 5,
// slot 2 lands at 5 and slots 3-5 move to 2-4; from 5 to 2, slot 5 lands at 2 and slots 2-4 move
// to 3-5. A place outside the grid, or the row's own, changes nothing.
void CPercDlg::MoveRow(int from, int to) {
    if (from < 0 || from >= kRows || to < 0 || to >= kRows || from == to) return;
    InstrumentDrumSlot* slots = instrument.drums;
    if (from < to)
        std::rotate(slots + from, slots + from + 1, slots + to + 1);
    else
        std::rotate(slots + to, slots + from, slots + from + 1);
}

void CPercDlg::OnCellClick(int row, int column) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    InstrumentDrumSlot& slot = instrument.drums[row];
    // Set before an edit starts, since StoreEditText finds its slot by this row.
    currentRow = std::int16_t(row);
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    POINT screen{cell.left, cell.top};
    ClientToScreen(&screen);
    switch (column) {
    case kHandle: MoveRow(row, grid.TrackPress(row)); break;
    case kPitch:
    case kSound:
        // Tells StoreEditText whether the text is a pitch or a sound name. The return skips the
        // redraw, as no slot has changed yet.
        currentColumn = std::int16_t(column);
        StartTextEdit(row, column);
        return;
    case kNoteHead: {
        // The picker works on an int, so the narrower slot field goes through a local and is
        // written only after a choice; without one, slot and grid stay as they are.
        int head = slot.noteHead;
        if (!CDrumLib::PickField(CDrumLib::kHeadField, cell, screen, head)) return;
        slot.noteHead = std::uint8_t(head);
        break;
    }
    case kPosition: {
        int position = slot.position;
        if (!CDrumLib::PickField(CDrumLib::kPositionField, cell, screen, position)) return;
        slot.position = std::int8_t(position);
        break;
    }
    case kVoice: {
        int voice = slot.voice;
        if (!CDrumLib::PickField(CDrumLib::kVoiceField, cell, screen, voice)) return;
        slot.voice = std::uint8_t(voice);
        break;
    }
    default: return;
    }
    RedrawGrid();
}

// Opens the box with the cell's present text, empty for a slot without a key. It does nothing
// while another box is open, and it leaves currentRow and currentColumn to its callers.
void CPercDlg::StartTextEdit(int row, int column) {
    if (activeEditBox) return;
    const InstrumentDrumSlot& slot = instrument.drums[row];
    std::string text;
    if (column == kPitch && slot.key > 0)
        CTheory::AppendOctave(slot.key, 0, g_platform.noteNameStyle, text);
    else if (column == kSound)
        text = SoundName(slot.key);
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    CArtist* a = GetArtist();
    if (a) {
        a->PushFont();
        const FontRef& ui = g_draw.standardFontRefs[0];
        a->SetFont(ui.face, ui.size, 0);
    }
    OpenEditBox(RECT{cell.left + 3, cell.top + 2, cell.right, cell.bottom}, text.c_str(), -1);
    if (a) a->PopFont();
}

void CPercDlg::StoreEditText() {
    if (!activeEditBox || currentRow < 0 || currentRow >= kRows) return;
    char text[kPercTextRead + 1] = {};
    activeEditBox->GetText(text, sizeof text);
    InstrumentDrumSlot& slot = instrument.drums[currentRow];
    if (currentColumn == kPitch) {
        // Key 0 marks an empty slot: only an empty box empties it, and text that reads as no key
        // changes nothing.
        const int key = text[0] ? CTheory::ParseNoteName(text, g_platform.noteNameStyle) : 0;
        if (key > 0 || !text[0]) slot.key = std::uint8_t(key);
        return;
    }
    if (!text[0]) return;
    // Key 0 is the empty slot, so the search starts at 1; when several keys share a name, the
    // lowest wins.
    for (int key = 1; key < CDrumLib::kKeys; ++key) {
        if (instr::SameTitle(SoundName(key), text)) {
            slot.key = std::uint8_t(key);
            return;
        }
    }
}

bool CPercDlg::OnKey(UINT key, UINT flags) {
    if (!activeEditBox) return CGridLibDlg::OnKey(key, flags);
    if (key == '\t') {
        // The old box has to close before currentRow moves on, and StartTextEdit would refuse to
        // open the next one while it is still there.
        CloseEditBox(true);
        const int row = IsShiftDown() ? (currentRow == 0 ? kRows - 1 : currentRow - 1)
                                      : (currentRow == kRows - 1 ? 0 : currentRow + 1);
        currentRow = std::int16_t(row);
        StartTextEdit(row, currentColumn);
        return true;
    }
    return TypeIntoEditBox(key, flags);
}

// A negative column draws the whole row, any other value just that column.
void CPercDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    if (!a || row < 0 || row >= kRows) return;
    const InstrumentDrumSlot& slot = instrument.drums[row];
    for (int c = 0; c < kColumns; ++c) {
        if (column >= 0 && c != column) continue;
        RECT cell;
        const int mid = grid.GetCellRect(row, c, &cell);
        const int baseline = cell.top + 13;
        if (c == kHandle) {
            a->DrawStripImage(mid - 6, cell.top + 3, kPercInterfaceStrip, kPercHandleImage, 13);
            continue;
        }
        // An empty slot shows nothing but its handle.
        if (slot.key == 0) continue;
        switch (c) {
        case kPitch: {
            std::string name;
            CTheory::AppendOctave(slot.key, 0, g_platform.noteNameStyle, name);
            a->DrawTextCentered(mid, baseline, name.c_str());
            break;
        }
        case kSound: {
            char text[200];
            fw::CopyText(text, sizeof text - 2, SoundName(slot.key));
            FitTextToWidth(text, cell.right - cell.left - 4, true);
            a->DrawTextCentered(mid, baseline, text);
            break;
        }
        case kNoteHead: a->DrawStripImage(mid - 8, cell.top + 1, kPercNoteHeadStrip, slot.noteHead, 13); break;
        case kPosition: a->DrawTextCentered(mid, baseline, std::to_string(slot.position).c_str()); break;
        // Voices are stored from 0 and shown from 1: a stored 0 reads "1".
        case kVoice: a->DrawTextCentered(mid, baseline, std::to_string(slot.voice + 1).c_str()); break;
        default: break;
        }
    }
}
