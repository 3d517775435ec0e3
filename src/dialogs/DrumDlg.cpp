/*
 * Shows and edits a drum map as a grid with one row per key, row 0 being key 127. A click reaches
 * OnControl, which finds the cell and passes it to OnCellClick; that toggles use, opens a picker
 * or opens an edit box for the name. Entries are reached through Key, which may give null, and are
 * changed in place. The typed name goes to the entry of currentKey, so that has to be set before
 * typing starts.
 */
#include "dialogs/DrumDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "libraries/DrumLib.h"
#include "framework/Globals.h"
#include "platform/Artist.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "libraries/Library.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"

namespace {
constexpr int kDrumRowHeight = 20;
constexpr int kDrumHeaderHeight = 20;
constexpr std::int16_t kWidths[CDrumDlg::kColumns] = {38, 140, 34, 28, 38};
constexpr int kFirstColumnTitle = 3800;
constexpr int kInterfaceStrip = 107, kCheckImage = 3;
constexpr int kNoteHeadStrip = 1400;
constexpr int kTextRead = 31;
constexpr int kHighestKey = CDrumDlg::kRows - 1;

// Both functions mirror about 127 and undo each other: row 85 is key 42, and key 42 is row 85.
int KeyOfRow(int row) { return kHighestKey - row; }
int RowOfKey(int key) { return kHighestKey - key; }

// A key's staff position drawn small in its cell: five lines 3 pixels apart, the note as a
// block, ledger lines beyond the staff; clipped to the cell.
void DrawPosition(CArtist* a, const RECT& cell, int position) {
    constexpr int kGap = 3;
    const int mid = (cell.top + cell.bottom) / 2, x = (cell.left + cell.right) / 2;
    a->PushClip();
    a->SetClipRect(cell);
    for (int line = -2; line <= 2; ++line) a->Line(cell.left + 3, mid + line * kGap, cell.right - 3, mid + line * kGap);
    // One position is half a line gap, cut to whole pixels: position 4 lies 6 pixels up, on the
    // top line, and position 3 lies 4 pixels up.
    const int y = mid - position * kGap / 2;
    // The staff ends at position 4, so ledger lines start at 6 and come at even positions; a note
    // at 7 gets the one at 6. From -5 to 5 neither loop runs.
    for (int p = 6; p <= position; p += 2) a->Line(x - 5, mid - p * kGap / 2, x + 5, mid - p * kGap / 2);
    for (int p = -6; p >= position; p -= 2) a->Line(x - 5, mid - p * kGap / 2, x + 5, mid - p * kGap / 2);
    a->FillRectColor(RECT{x - 3, y - 1, x + 3, y + 2}, 0);
    a->PopClip();
}

std::int16_t g_topRow = CDrumDlg::kFirstTopRow;
const bool drumTopRowResetRegistered = (fw::RegisterGlobalsReset([] { g_topRow = CDrumDlg::kFirstTopRow; }), true);
}  // namespace

std::int16_t& CDrumDlg::RememberedTopRow() { return g_topRow; }

DrumKey* CDrumDlg::Key(int key) {
    auto* drums = dynamic_cast<CDrumLib*>(library);
    // Null when the library is no drum library, has no map, or key is outside 0 to 127; callers
    // test for it before use.
    return drums && drums->Map() && key >= 0 && key < kRows ? drums->GetDrumEntry(std::int16_t(key)) : nullptr;
}

void CDrumDlg::InitControls() {
    grid.Init(this, kGrid, kScroll, kColumns, kRows, 20, kDrumRowHeight, 1, kDrumHeaderHeight);
    for (int c = 0; c < kColumns; ++c) grid.SetColumn(c, 0, kFirstColumnTitle + c, 0);
    grid.SetColumnWidths(kWidths);
    // Keeps the last page full: with 10 visible rows the top row is at most 118. The inner max
    // covers a grid that shows more than 128 rows.
    const int top = std::clamp<int>(RememberedTopRow(), 0, std::max(0, kRows - grid.visibleRows));
    grid.topRow = std::int16_t(top);
    currentKey = std::int16_t(top);
    AttachGrid(&grid, 0);
    activeEditBox = nullptr;
    if (title[0]) SetText(kTitle, title);
}

void CDrumDlg::OnControl(int id) {
    if (id == kGrid) {
        // Starting at -1 makes OnCellClick ignore the click if the grid sets no cell.
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        OnCellClick(row, column);
    } else if (id == kTitleChanged) {
        SetText(kTitle, title);
    }
    RememberedTopRow() = grid.topRow;
    CLibDlg::OnControl(id);
}

void CDrumDlg::ToggleUsed(int key) {
    DrumKey* entry = Key(key);
    auto* drums = dynamic_cast<CDrumLib*>(library);
    if (!entry || !drums) return;
    // The limit counts only when a key is switched on; a key in use can still be switched off at
    // 16.
    if (!entry->used && CDrumLib::UsedKeys(*drums->Map()) >= CDrumLib::kMostUsed) return;
    entry->used = entry->used ? 0 : 1;
    library->SetModified(1);
    RedrawGrid();
}

void CDrumDlg::OnCellClick(int row, int column) {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
    const int key = KeyOfRow(row);
    DrumKey* entry = Key(key);
    if (!entry) return;
    currentKey = std::int16_t(key);
    currentColumn = std::int16_t(column);
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    POINT screen{cell.left, cell.top};
    ClientToScreen(&screen);
    switch (column) {
    // Skips the shared ending below, since ToggleUsed marks the library and redraws by itself, and
    // only when something changed.
    case kPitch: ToggleUsed(key); return;
    case kName: {
        POINT pt{};
        GetPortMousePos(&pt);
        StartNameEdit(row, pt.x);
        return;
    }
    case kNoteHead: {
        int head = entry->noteHead;
        // The picker works on a local copy; a false result leaves the entry, the modified mark and
        // the grid as they were.
        if (!CDrumLib::PickField(CDrumLib::kHeadField, cell, screen, head)) return;
        entry->noteHead = std::uint8_t(head);
        break;
    }
    case kPosition: {
        int position = entry->position;
        if (!CDrumLib::PickField(CDrumLib::kPositionField, cell, screen, position)) return;
        entry->position = std::int8_t(position);
        break;
    }
    case kVoice: {
        int voice = entry->voice;
        if (!CDrumLib::PickField(CDrumLib::kVoiceField, cell, screen, voice)) return;
        entry->voice = std::uint8_t(voice);
        break;
    }
    default: return;
    }
    library->SetModified(1);
    RedrawGrid();
}

void CDrumDlg::StartNameEdit(int row, int clickX) {
    const DrumKey* entry = Key(KeyOfRow(row));
    if (activeEditBox || !entry) return;
    RECT cell;
    grid.GetCellRect(row, kName, &cell);
    const RECT box{cell.left + 3, cell.top + 2, cell.right, cell.bottom};
    OpenEditBoxAt(box, std::string(entry->name, strnlen(entry->name, sizeof entry->name)).c_str(), clickX);
}

void CDrumDlg::StoreEditText() {
    DrumKey* entry = Key(currentKey);
    if (!entry || !activeEditBox) return;
    char text[kTextRead + 1];
    activeEditBox->GetText(text, sizeof text);
    // Cleared in full so that a shorter name leaves no bytes of the old one behind its end.
    std::memset(entry->name, 0, sizeof entry->name);
    fw::CopyText(entry->name, kNameKept + 1, text);
}

bool CDrumDlg::OnKey(UINT key, UINT flags) {
    if (!activeEditBox) return CLibDlg::OnKey(key, flags);
    if (key == '\t') {
        // Has to come before currentKey moves on, as StoreEditText writes to that key, and
        // StartNameEdit opens nothing while a box is active.
        CloseEditBox(true);
        const int next = IsShiftDown() ? (currentKey == kHighestKey ? 0 : currentKey + 1)
                                       : (currentKey == 0 ? kHighestKey : currentKey - 1);
        const int row = RowOfKey(next);
        // Scrolls only for a row out of view, again keeping the last page full: with 10 visible
        // rows, going to a hidden row 125 puts row 118 at the top.
        if (row < grid.topRow || row >= grid.topRow + grid.visibleRows)
            SetScrollPos(kScroll, std::min(row, std::max(0, kRows - grid.visibleRows)));
        currentKey = std::int16_t(next);
        RememberedTopRow() = grid.topRow;
        RECT cell;
        grid.GetCellRect(row, kName, &cell);
        StartNameEdit(row, cell.right);
        return true;
    }
    return TypeIntoEditBox(key, flags);
}

void CDrumDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    const DrumKey* entry = Key(KeyOfRow(row));
    if (!a || !entry) return;
    for (int c = 0; c < kColumns; ++c) {
        // A negative column draws the whole row.
        if (column >= 0 && c != column) continue;
        RECT cell;
        const int mid = grid.GetCellRect(row, c, &cell);
        const int baseline = cell.top + 13;
        switch (c) {
        case kPitch: {
            std::string name;
            CTheory::AppendOctave(KeyOfRow(row), 0, g_platform.noteNameStyle, name);
            a->DrawText(cell.left + 2, baseline, name.c_str());
            if (entry->used) a->DrawStripImage(cell.right - 10, cell.top + 2, kInterfaceStrip, kCheckImage, 13);
            break;
        }
        case kName: {
            char text[200];
            fw::CopyText(text, sizeof text - 2, std::string(entry->name, strnlen(entry->name, sizeof entry->name)));
            FitTextToWidth(text, cell.right - cell.left - 4, true);
            a->DrawText(cell.left + 3, baseline, text);
            break;
        }
        case kNoteHead: a->DrawStripImage(mid - 8, cell.top + 1, kNoteHeadStrip, entry->noteHead, 13); break;
        case kPosition: DrawPosition(a, cell, entry->position); break;
        // Voices are stored from 0 and shown from 1.
        case kVoice: a->DrawTextCentered(mid, baseline, std::to_string(entry->voice + 1).c_str()); break;
        default: break;
        }
    }
}
