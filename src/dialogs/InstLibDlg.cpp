/*
 * Shows the instruments of a library in a grid and edits them in place. OnControl sends grid
 * clicks to OnCellClick, which either changes the entry at once through a chooser or opens an edit
 * box or value field over the cell. Those report later through StoreEditText and OnNumericValue,
 * which find their target in currentRow, currentColumn and nameHalf, so these must be set before a
 * field opens. Changes in the number of rows go through InsertOrDelete and then AfterListChange,
 * which brings the count, scroll range and selection back in step with the library.
 */
#include "dialogs/InstLibDlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "InstrMgr/NameMgr.h"
#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "libraries/InstLib.h"
#include "model/MidiChoosers.h"
#include "dialogs/PercDlg.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "libraries/Library.h"
#include "platform/Numeric.h"
#include "platform/PlatformGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/SoundSets.h"
#include "platform/Theory.h"

namespace {
constexpr int kInstRowHeight = 28;
// Two levels of titles above the rows: the groups, then the columns.
constexpr int kInstHeaderHeight = 32;
constexpr int kGroupLevel = 16;
// One width for each column, in the order of the Column enum.
constexpr std::int16_t kInstWidths[CInstLibDlg::kColumns] = {19, 132, 22, 30, 17, 24, 160, 30, 28, 28, 34, 30, 34};
constexpr int kInstFirstColumnTitle = 6305;  // columns 1-12
// The interface strip: the row handle and the check mark.
constexpr int kInstInterfaceStrip = 107;
constexpr int kHandleImage = 10, kInstCheckImage = 3;
// The groups above the column titles: string, first and last column.
struct InstGroup {
    int title, first, last;
};
// The ranges follow on from each other and leave out column 0, the handle. DrawControl finds a
// group's right edge from the column after its last one.
constexpr InstGroup kInstGroups[] = {{6300, 1, 3}, {6301, 4, 5}, {6302, 6, 7}, {6303, 8, 10}, {6304, 11, 12}};
constexpr int kText = 0, kInstGrey = 10, kSelText = 141, kSelPaper = 142, kHeaderFace = 130;
// DrawCell looks up an instrument name only for ports below this number; the others show their
// device name.
constexpr int kEnginePorts = 2000;

// Copies at most `kept` bytes of a code-page text into a field, never splitting a character.
void CopyCut(char* field, std::size_t fieldSize, const char* text, int kept) {
    // Clearing the whole field first supplies the terminator and leaves no bytes of a longer old
    // text behind.
    std::memset(field, 0, fieldSize);
    int n = 0;
    char one[4];
    for (const char* p = text; *p;) {
        const int len = CopyMbChar(p, one);
        // With 7 bytes kept and 6 already copied, a two-byte character would make 8, so the copy
        // ends at 6. The test against fieldSize keeps one zero byte at the end, and a length of 0
        // or less stops a loop that could not advance.
        if (len <= 0 || n + len > kept || std::size_t(n + len) >= fieldSize) break;
        std::memcpy(field + n, p, std::size_t(len));
        n += len;
        p += len;
    }
}

void DrawFitted(CArtist* a, int x, int y, int width, const char* text) {
    // The text is shortened in a local copy, so the caller's string stays whole.
    char buf[200];
    fw::CopyText(buf, sizeof buf - 2, text);
    FitTextToWidth(buf, width, true);
    a->DrawText(x, y, buf);
}

void DrawClefFragment(CArtist* a, const RECT& cell, int clef) {
    const int mid = (cell.top + cell.bottom) / 2;
    constexpr int kSpacing = 3;
    a->DrawStaffLines(cell.left + 1, mid, cell.right - 1, clef == 13 ? 0xFC0 : 0x7C0, kSpacing, 10);
    a->PushFont();
    // A copy of the font reference, so halving its size leaves the shared one in g_draw alone. The
    // size does not go below 6.
    FontRef music = g_draw.standardFontRefs[4];
    music.size = std::uint16_t(std::max(6, music.size / 2));
    a->SetFontRef(music);
    // A symbol position counts in half staff spaces: position 4 lifts the glyph 3 * 4 / 2 = 6
    // pixels above the middle.
    a->DrawGlyph(cell.left + 3, mid - kSpacing * CTheory::GetClefSymbolPos(clef) / 2, CTheory::GetClefGlyph(clef));
    a->PopFont();
}

std::string KeyName(int key) {
    std::string name;
    CTheory::AppendOctave(key, 0, g_platform.noteNameStyle, name);
    return name;
}
}  // namespace

// The result points at the library's own entry, so writing through it edits the library. The
// caller then has to call SetModified itself.
InstrumentDef* CInstLibDlg::Instrument(int row) {
    return library ? static_cast<InstrumentDef*>(library->GetItem(row)) : nullptr;
}

// --- set-up --------------------------------------------------------------------------------------

void CInstLibDlg::SetupGrid() {
    grid.Init(this, kGrid, kScroll, kColumns, count, 20, kInstRowHeight, 1, kInstHeaderHeight);
    grid.SetColumn(kHandle, 2, kHandleImage, kInstInterfaceStrip);
    for (int c = kNames; c < kColumns; ++c) grid.SetColumn(c, 0, kInstFirstColumnTitle + c - 1, 0);
    // Set after the loop, which has already given this column a text title like the others.
    grid.SetColumn(kPercussion, 1, kInstCheckImage, kInstInterfaceStrip);
    grid.headerGroupsOnly = 1;
    for (const InstGroup& g : kInstGroups) grid.separatorKinds[g.first] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kInstWidths);
    AttachGrid(&grid, 0);
}

void CInstLibDlg::InitControls() {
    // The count has to be known before SetupGrid, which hands it to the grid as its number of
    // rows.
    count = std::int16_t(library ? library->GetCount() : 0);
    SetupGrid();
    currentRow = 0;
    selectedRow = -1;
    activeEditBox = nullptr;
    nameHalf = 1;
    if (title[0]) SetText(kTitle, title);
}

// --- controls ------------------------------------------------------------------------------------

POINT CInstLibDlg::MousePoint() {
    POINT pt{};
    GetPortMousePos(&pt);
    return pt;
}

void CInstLibDlg::OnControl(int id) {
    const bool listChange = id == kInsert || id == kDelete || id == kClear;
    if (id == kGrid) {
        // Both start at -1, so a press that hits no cell is dropped by the row test in
        // OnCellClick.
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        OnCellClick(row, column);
    } else if (id == kTitleChanged) {
        SetText(kTitle, title);
    } else if (id == kInsert || id == kDelete) {
        const int before = library ? library->GetCount() : 0;
        const bool insert = id == kInsert;
        // The first instrument put into an empty library becomes the selected row.
        if (before == 0 && insert) selectedRow = 0;
        InsertOrDelete(selectedRow >= 0 ? selectedRow : 0, insert);
        // After a delete the selection moves up one row: 3 becomes 2. Row 0 stays selected while
        // other rows remain, and deleting the only row gives -1, no selection.
        if (!insert && (selectedRow > 0 || before == 1)) selectedRow -= 1;
    } else if (id != kScroll) {
        // Scrolling keeps the selected row; the other controls that come here, Clear among them,
        // drop it.
        selectedRow = -1;
        if (id == kClear && library) {
            library->RemoveAllItems();
            record.name[0] = 0;
            title[0] = 0;
            SetText(kTitle, "");
        }
    }
    // The count and scroll range are refreshed before the base class handles the same control.
    if (listChange) AfterListChange();
    CLibDlg::OnControl(id);
}

void CInstLibDlg::AfterListChange() {
    count = std::int16_t(library ? library->GetCount() : 0);
    grid.rowCount = count;
    SetScrollRange(kScroll, 0, std::max(0, count - grid.visibleRows));
    // No empty rows under the last one while earlier rows are out of sight above.
    if (grid.topRow > 0 && grid.topRow + grid.visibleRows > count) SetScrollPos(kScroll, grid.topRow - 1);
    // In an empty list this gives -1, which means no selection.
    if (selectedRow >= count) selectedRow = count - 1;
    RedrawGrid();
    if (library) library->SetModified(1);
}

bool CInstLibDlg::OnTick() {
    CLibDlg::OnTick();
    // OnControl falls back to row 0 when nothing is selected. Disabling the buttons keeps that
    // fallback to the one case where it is wanted, the first insert into an empty library.
    EnableControl(kInsert, selectedRow >= 0 || count == 0);
    EnableControl(kDelete, selectedRow >= 0 && count > 0);
    return false;
}

void CInstLibDlg::InsertOrDelete(int index, bool insert) {
    if (!library) return;
    if (!insert) {
        library->RemoveItem(index);
        return;
    }
    if (library->GetCount() == 0) {
        InstrumentDef def;
        CInstLib::MakeInstrument(def, -1);
        library->InsertItem(0, &def);
        return;
    }
    InstrumentDef copy;
    if (!library->CopyItem(index, &copy)) return;
    // Only the two names are blanked; program, clefs, port and the other settings carry over. The
    // copy takes the row's index and pushes the row it came from one down, so the selection rests
    // on the copy.
    std::memset(copy.name, 0, sizeof copy.name);
    std::memset(copy.abbreviation, 0, sizeof copy.abbreviation);
    library->InsertItem(index, &copy);
}

void CInstLibDlg::MoveRow(int from, int to) {
    if (!library || from == to) return;
    // The buffer is sized by the library, not by InstrumentDef, so entries of another size can be
    // moved too.
    std::vector<std::uint8_t> entry(std::size_t(library->GetItemSize()));
    if (!library->CopyItem(from, entry.data())) return;
    // The entry is inserted before the old one is removed, so one of the two indexes must allow
    // for the extra row. From 1 to 3: insert at 4, remove 1, and the entry ends at 3. From 3 to 1:
    // insert at 1, which pushes the old entry to 4, and remove that.
    if (to > from) {
        library->InsertItem(to + 1, entry.data());
        library->RemoveItem(from);
    } else {
        library->InsertItem(to, entry.data());
        library->RemoveItem(from + 1);
    }
    library->SetModified(1);
}

// Choosers and menus open at screen positions, while grid cells are in client coordinates. `dy`
// moves the point down to the cell's lower line.
POINT CInstLibDlg::CellScreenPoint(const RECT& cell, int dy) {
    POINT pt{cell.left, cell.top + dy};
    ClientToScreen(&pt);
    return pt;
}

// Returns while the field is still open. The value arrives in OnNumericValue, which stores it by
// currentRow and currentColumn, so OnCellClick sets both beforehand.
void CInstLibDlg::OpenNumeric(int row, int column, int value, int minimum, int maximum, bool noteName) {
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    auto* field = new CDlgNumeric;
    field->Init(value, minimum, maximum, cell, nullptr);
    field->noteName = noteName ? 1 : 0;
    field->SetFont(g_draw.standardFontRefs[0]);
    field->Attach(this, kGrid);
    field->DragChange();
}

void CInstLibDlg::OnCellClick(int row, int column) {
    if (row < 0 || row >= count || !library) return;
    InstrumentDef* def = Instrument(row);
    if (!def) return;
    currentRow = row;
    currentColumn = column;
    EndNumericEntry();
    if (column != kHandle) selectedRow = -1;
    RECT cell;
    grid.GetCellRect(row, column, &cell);
    const POINT mouse = MousePoint();
    const bool lower = mouse.y >= cell.top + kLowerLine;
    switch (column) {
    case kHandle:
        // A single row has nowhere to go, so it is selected without tracking a drag.
        if (count == 1) {
            selectedRow = row;
        } else {
            // A press released on its own row returns that row; MoveRow then does nothing and the
            // row is just selected.
            const int target = grid.TrackPress(row);
            MoveRow(row, target);
            selectedRow = target;
        }
        RedrawGrid();
        return;
    case kNames: {
        // When Tab brings the edit box here with no button down, nameHalf keeps its value, so
        // typing goes on in the same line of the next row.
        if (IsMouseDown()) nameHalf = lower ? 0 : 1;
        RECT box = cell;
        box.left += 3;
        if (nameHalf) {
            box.bottom = box.top + kLowerLine;
        } else {
            box.top += kLowerLine;
        }
        OpenEditBox(box, nameHalf ? CInstLib::NameOf(*def).c_str() : def->abbreviation, -1);
        // Marked when the box opens, because StoreEditText writes the text without setting the
        // mark.
        library->SetModified(1);
        return;
    }
    case kProgram: {
        // The chooser works on a local value, so a missing chooser or a cancelled choice leaves
        // the entry as it was.
        int program = def->program;
        const POINT at = CellScreenPoint(cell);
        const auto& choose = TheMidiChoosers().gmProgram;
        if (!choose || !choose(at.x, at.y, &program, true)) return;
        def->program = std::int16_t(program);
        break;
    }
    case kClef:
    case kTransposedClef: {
        int clef = column == kClef ? def->clef : def->transposedClef;
        const POINT at = CellScreenPoint(cell);
        CClefMenu menu;
        if (!menu.Run(at.x, at.y, &clef, true)) return;
        ApplyClef(row, column, clef);
        return;
    }
    case kPercussion:
        // Any kind other than 1, so also the 2 that clef 13 sets, turns into 1 and gets its drum
        // map filled.
        if (def->staffKind == 1) {
            def->staffKind = 0;
        } else {
            def->staffKind = 1;
            static_cast<CInstLib*>(library)->FillDrumMap(std::int16_t(row));
        }
        break;
    case kMap:
        static_cast<CInstLib*>(library)->FillDrumMap(std::int16_t(row));
        // Fetched again, so the pointer taken before FillDrumMap is not relied on after it.
        def = Instrument(row);
        if (CPercDlg::Run(*def)) def->staffKind = 1;
        break;
    case kOutput: {
        const POINT at = CellScreenPoint(cell, lower ? kLowerLine : 0);
        // The upper line chooses the port, and holding Alt takes matching later rows along. The
        // lower line chooses a sound on that port.
        if (!lower) {
            int port = def->port;
            const auto& choose = TheMidiChoosers().output;
            if (!choose || !choose(at.x, at.y, &port)) return;
            ApplyPort(row, port, g_platform.altDown != 0);
            return;
        }
        if (!IsMouseDown()) return;
        CDevices* ports = GetMidiOutPorts();
        if (ports && ports->IsSamplePlayerPort(def->port)) {
            // On a sample player port the channel field holds the slot number.
            int port = def->port, slot = def->channel;
            if (!SoundSets::ChooseSlot(at.x, at.y, &port, &slot)) return;
            def->channel = std::int16_t(slot);
        } else {
            std::int32_t word = def->PatchWord();
            const auto& choose = TheMidiChoosers().patch;
            if (!choose || !choose(at.x, at.y, def->port, def->channel, &word, g_platform.altDown || g_platform.ctrlDown))
                return;
            SetPatchEntry(def->port, def->channel, word, def->patch);
        }
        break;
    }
    case kTranspose: OpenNumeric(row, column, def->playbackTranspose, -36, 36, false); return;
    // The two limits keep the low key under the high key: with keys 36 and 84, the low key may run
    // from 0 to 83 and the high key from 37 to 127. The outer max and min keep the limits
    // themselves within 0 to 127.
    case kLowKey: OpenNumeric(row, column, def->lowKey, 0, std::max(0, def->highKey - 1), true); return;
    case kHighKey: OpenNumeric(row, column, def->highKey, std::min(127, def->lowKey + 1), 127, true); return;
    case kVoices: OpenNumeric(row, column, def->voices, 1, 8, false); return;
    case kStep: OpenNumeric(row, column, def->transposition, -36, 36, false); return;
    default: return;
    }
    // Reached only by the cases that break; those that return have either changed nothing or leave
    // the mark and redraw to another method.
    library->SetModified(1);
    RedrawGrid();
}

void CInstLibDlg::ApplyClef(int row, int column, int clef) {
    InstrumentDef* def = Instrument(row);
    if (!def || !library) return;
    if (column == kTransposedClef) {
        if (def->transposedClef == clef) return;
        def->transposedClef = std::int16_t(clef);
    } else {
        if (def->clef == clef) return;
        def->clef = std::int16_t(clef);
        // Clefs 11 and 12 also set the transposed clef and staff kind 1, and 13 sets kind 2. Other
        // clefs leave the kind alone, so going back to one of them does not clear the percussion
        // check.
        if (clef == 11 || clef == 12) {
            def->staffKind = 1;
            def->transposedClef = std::int16_t(clef);
        } else if (clef == 13) {
            def->staffKind = 2;
        }
    }
    library->SetModified(1);
    RedrawGrid();
}

void CInstLibDlg::ApplyPort(int row, int port, bool following) {
    InstrumentDef* def = Instrument(row);
    if (!def || !library) return;
    // Saved before the row is overwritten, since later rows are matched against the old values. If
    // a row on port 1, channel 3 moves to port 5, a later row on port 1, channel 3 follows, while
    // one on port 1, channel 4 stays.
    const std::uint16_t oldPort = def->port;
    const std::int16_t oldChannel = def->channel;
    def->port = std::uint16_t(port);
    if (following) {
        for (int r = row + 1; r < count; ++r) {
            InstrumentDef* later = Instrument(r);
            if (later && later->port == oldPort && later->channel == oldChannel) {
                later->port = std::uint16_t(port);
                later->channel = def->channel;
            }
        }
    }
    library->SetModified(1);
    RedrawGrid();
}

void CInstLibDlg::OnNumericValue(int value) {
    InstrumentDef* def = Instrument(currentRow);
    if (!def || !library) return;
    // The column only selects the field, so the comparison, the store and the redraw are shared by
    // all five.
    std::int16_t* field = nullptr;
    switch (currentColumn) {
    case kTranspose: field = &def->playbackTranspose; break;
    case kVoices: field = &def->voices; break;
    case kStep: field = &def->transposition; break;
    case kLowKey: field = reinterpret_cast<std::int16_t*>(&def->lowKey); break;
    case kHighKey: field = reinterpret_cast<std::int16_t*>(&def->highKey); break;
    default: return;
    }
    // An unchanged value does not mark the library as modified.
    if (*field == value) return;
    *field = std::int16_t(value);
    library->SetModified(1);
    RedrawGrid();
}

// --- text editing --------------------------------------------------------------------------------

void CInstLibDlg::StoreEditText() {
    InstrumentDef* def = Instrument(currentRow);
    if (!def || !activeEditBox) return;
    // Up to 31 characters are read, but CopyCut keeps only 23 bytes of a name or 7 of an
    // abbreviation.
    char text[kTextRead + 1];
    activeEditBox->GetText(text, sizeof text);
    if (nameHalf)
        CopyCut(def->name, sizeof def->name, text, kNameKept);
    else
        CopyCut(def->abbreviation, sizeof def->abbreviation, text, kAbbreviationKept);
}

bool CInstLibDlg::OnKey(UINT key, UINT flags) {
    if (!activeEditBox) return CLibDlg::OnKey(key, flags);
    if (key == '\t') {
        // The box is closed before OnCellClick moves currentRow, because StoreEditText writes into
        // the entry of that row.
        CloseEditBox(true);
        if (count <= 0) return true;
        const bool back = IsShiftDown();
        int row = currentRow + (back ? -1 : 1);
        // With 5 rows, Tab from row 4 goes to 0 and Shift+Tab from row 0 goes to 4.
        if (row >= count) row = 0;
        if (row < 0) row = count - 1;
        // Scrolls just far enough to show the row, before OnCellClick places the box by the cell's
        // rectangle. With 10 visible rows from 0, row 12 scrolls to 3.
        if (row < grid.topRow)
            SetScrollPos(kScroll, row);
        else if (row >= grid.topRow + grid.visibleRows)
            SetScrollPos(kScroll, row - grid.visibleRows + 1);
        OnCellClick(row, currentColumn);
        return true;
    }
    return TypeIntoEditBox(key, flags);
}

// --- drawing -------------------------------------------------------------------------------------

void CInstLibDlg::DrawControl(int id) {
    CGridLibDlg::DrawControl(id);
    CArtist* a = GetArtist();
    if (id != kGrid || !a) return;
    // The groups' titles over the column titles, each group closed by a line.
    a->PushFont();
    const FontRef& ui = g_draw.standardFontRefs[0];
    a->SetFont(ui.face, ui.size, FontRef::kBold);
    const int top = grid.rect.top - kInstHeaderHeight;
    a->FillRectColor(RECT{grid.rect.left + 1, top + 1, grid.rect.right, top + kGroupLevel}, kHeaderFace);
    a->Line(grid.rect.left, top + kGroupLevel, grid.rect.right, top + kGroupLevel);
    for (const InstGroup& g : kInstGroups) {
        // For the last group this asks for column 13, one past the last, so the grid must give its
        // right edge there.
        const int left = grid.GetColumnLeft(g.first), right = grid.GetColumnLeft(g.last + 1);
        char text[64];
        LoadResString(UINT(g.title), text);
        a->DrawTextCentered((left + right) / 2, top + kGroupLevel - 4, text);
        a->Line(right, top, right, grid.rect.top);
    }
    a->PopFont();
    // Drawn last, so an open value field stays on top of the redrawn cells.
    if (activeNumeric) activeNumeric->Draw();
}

void CInstLibDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    if (!a || row < 0 || row >= count) return;
    // A negative column asks for the whole row. Only that path paints the selection's background,
    // so a change of selection needs whole rows redrawn.
    if (column >= 0) {
        DrawCell(row, column);
        return;
    }
    if (row == selectedRow) {
        RECT r;
        grid.GetCellRect(row, 0, &r);
        r.right = grid.rect.right - 1;
        a->FillRectColor(r, kSelPaper);
    }
    for (int c = 0; c < grid.columnCount; ++c) DrawCell(row, c);
}

void CInstLibDlg::DrawCell(int row, int column) {
    CArtist* a = GetArtist();
    const InstrumentDef* def = Instrument(row);
    if (!a || !def) return;
    RECT cell;
    const int mid = grid.GetCellRect(row, column, &cell);
    const int width = cell.right - cell.left - 4;
    // Text positions for the two 14-pixel lines of a 28-pixel row, and one between them for cells
    // with a single value.
    const int upper = cell.top + 11, lower = cell.top + kLowerLine + 11, centre = cell.top + 17;
    const int ink = row == selectedRow ? kSelText : kText;
    a->SetColor(ink);
    switch (column) {
    case kNames:
        DrawFitted(a, cell.left + 3, upper, width, CInstLib::NameOf(*def).c_str());
        // strnlen stops at the end of the field even if no zero byte ends the abbreviation.
        DrawFitted(a, cell.left + 3, lower, width, std::string(def->abbreviation, strnlen(def->abbreviation, sizeof def->abbreviation)).c_str());
        break;
    case kProgram:
        // Programs are stored from 0 and shown from 1; a negative one shows a dash.
        a->DrawTextCentered(mid, centre, def->program < 0 ? "-" : std::to_string(def->program + 1).c_str());
        break;
    case kClef:
    case kTransposedClef: DrawClefFragment(a, cell, column == kClef ? def->clef : def->transposedClef); break;
    case kPercussion:
        // Any kind but 0 shows the check, so a row with clef 13 has it too.
        if (def->staffKind != 0) a->DrawStripImage(cell.left, cell.top + 6, kInstInterfaceStrip, kInstCheckImage, 13);
        break;
    case kOutput: {
        char text[160] = {};
        CDevices* ports = GetMidiOutPorts();
        const int port = def->port;
        bool found = false;
        // The upper line prefers the name given to the instrument on this port and channel, and
        // falls back to the device name. An unavailable port is drawn in grey.
        if (ports && port < kEnginePorts) {
            const int device = ports->IndexOfId(port);
            if (CNameMgr* names = GetNameMgr(); names && device >= 0)
                found = names->GetInstrumentName(device, def->channel, text, sizeof text) && text[0];
        }
        if (!found && ports) ports->GetDeviceName(port, text, sizeof text);
        a->SetColor(ports && ports->IsPortAvailable(port) ? ink : kInstGrey);
        DrawFitted(a, cell.left + 3, upper, width, text);
        a->SetColor(ink);
        // Clears the port's name, so a lookup that finds nothing cannot leave it standing on the
        // lower line.
        text[0] = 0;
        if (ports && ports->IsSamplePlayerPort(port)) {
            std::string slot;
            SoundSets::GetSlotName(port, def->channel, slot, false);
            fw::CopyText(text, sizeof text, slot);
        } else if (def->patch.name[0]) {
            fw::CopyText(text, sizeof text, std::string(def->patch.name, strnlen(def->patch.name, sizeof def->patch.name)));
        } else {
            const PatchWord word = PatchWord(def->PatchWord());
            // Used when the entry stores no patch name. If the port has no name for the patch word
            // either, the fallback name is shown in grey.
            if (!GetPortPatchName(port, def->channel, word, text, sizeof text)) {
                GetPortPatchNameOrGM(port, def->channel, word, text, sizeof text);
                a->SetColor(kInstGrey);
            }
        }
        DrawFitted(a, cell.left + 3, lower, width, text);
        a->SetColor(ink);
        break;
    }
    case kTranspose: a->DrawTextCentered(mid, centre, std::to_string(def->playbackTranspose).c_str()); break;
    case kVoices: a->DrawTextCentered(mid, centre, std::to_string(def->voices).c_str()); break;
    case kStep: a->DrawTextCentered(mid, centre, std::to_string(def->transposition).c_str()); break;
    case kLowKey: a->DrawTextCentered(mid, centre, KeyName(def->lowKey).c_str()); break;
    case kHighKey: a->DrawTextCentered(mid, centre, KeyName(def->highKey).c_str()); break;
    default: break;
    }
    // Puts the plain text colour back, so the selected row's colour does not carry over into later
    // drawing.
    a->SetColor(kText);
}
