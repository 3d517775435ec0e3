/*
 * Lets the user pick a font and one character, working on copies until Accept writes them through
 * the caller's pointers. InitControls fills the copies and the combos, then BuildGrid measures the
 * font and lays out the cells. A changed combo runs BuildGrid again, which first reads the combos
 * back. A click in the grid goes from the pointer's cell through CodeAt to a code, and DrawCell
 * does the reverse, so both depend on the column count that BuildGrid last set.
 */
#include "platform/SymbolDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "platform/Port.h"
#include "platform/StdDlgGlobals.h"

namespace {
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72};
const char* const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic"};
// Colour-table entries of a cell: the chosen one's ground and character, the others' ground.
constexpr int kSelectedGround = 142, kSelectedText = 141, kGround = 7;
// The code number: this size, this far in from the right and down from the top.
constexpr int kNumberSize = 7, kNumberRight = 2, kNumberDown = 10;
// The pointer is polled this often while a double click waits for the release.
constexpr UINT kReleasePollMs = 20;
}  // namespace

CSymbolDlg::CSymbolDlg(FontRef* font, std::uint16_t* character, bool faceOnly)
    : font(font), character(character), faceOnly(faceOnly) {}

bool CSymbolDlg::Run(FontRef* font, std::uint16_t* character, bool faceOnly) {
    // A null pointer ends here without a dialog. Otherwise the dialog keeps both pointers, so
    // their targets must outlive the modal run.
    if (!font || !character) return false;
    CSymbolDlg dialog(font, character, faceOnly);
    return dialog.RunModal();
}

// Size 24 gives 60; size 12 gives 30, which is raised to 48.
int CSymbolDlg::CellHeight(int size) { return std::max(kMinCellHeight, int(size * 2.5)); }

// A widest character of 60 gives 68, one of 30 gives the minimum 48, and one of 200 is held at
// 128.
int CSymbolDlg::CellWidth(int widest) { return std::clamp(widest + kCellMargin, kMinCellWidth, kMaxCellWidth); }

int CSymbolDlg::ColumnsIn(int width, int cellWidth) { return cellWidth > 0 ? std::max(1, width / cellWidth) : 1; }

int CSymbolDlg::RowsFor(int columns) {
    columns = std::max(1, columns);
    // Rounds up so that a partly filled last row counts: 224 codes in 10 columns take 23 rows, the
    // last holding 4.
    return (kCodeCount + columns - 1) / columns;
}

int CSymbolDlg::CodeAt(int row, int column, int columns) {
    if (row < 0 || column < 0 || column >= columns) return -1;
    // In 10 columns, row 22 column 3 is 220 + 3 + 32 = 255; column 4 would be 256 and gives -1.
    const int code = row * columns + column + kFirstCode;
    return code <= kLastCode ? code : -1;
}

void CSymbolDlg::InitControls() {
    face = font->face;
    size = font->size ? font->size : kDefaultSize;
    // Only the two low bits are edited here; Accept puts the other style bits back.
    style = font->style & 3;
    selected = std::clamp<int>(*character, kFirstCode, kLastCode);
    // Saved before BuildGrid first narrows the control. Each rebuild measures from this rectangle,
    // or the grid could shrink with every font change.
    GetControlRect(kGrid, &placeholder);

    FillFontCombo(kFace);
    SelectFontInCombo(kFace, face);
    if (faceOnly) {
        for (int id : {int(kSizeLabel), int(kSize), int(kStyleLabel), int(kStyle)}) HideControl(id);
    } else {
        ClearCombo(kSize);
        for (int s : kSizes) AddComboString(kSize, std::to_string(s).c_str());
        SelectSizeInCombo(kSize, size);
        // When no list entry ends up selected, the size is shown as plain text in the field.
        if (GetComboSel(kSize) < 0) SetText(kSize, std::to_string(size).c_str());
        ClearCombo(kStyle);
        for (const char* s : kStyles) AddComboString(kStyle, s);
        SelectStyleInCombo(kStyle, style);
    }
    // Without the size, the face takes the focus.
    GotoControl(faceOnly ? kFace : kSize);
    if (!faceOnly) SelectAllText(kSize);
    BuildGrid(false);
}

int CSymbolDlg::WidestCharacter() {
    CArtist* a = GetArtist();
    // Zero is harmless to the layout, as CellWidth raises it to the minimum width.
    if (!a) return 0;
    a->PushFont();
    a->SetFont(face, size, style);
    // The default music font is measured by glyph, the same choice DrawCell makes when drawing, so
    // the widths fit what is drawn.
    const bool music = face == g_draw.defaultMusicFontRef.face;
    int widest = 0;
    for (int c = kFirstCode; c <= kLastCode; ++c) widest = std::max(widest, music ? a->GlyphWidth(c) : a->CharWidth(c));
    a->PopFont();
    return widest;
}

void CSymbolDlg::BuildGrid(bool changed) {
    if (changed) {
        HideControl(kGrid);
        HideControl(kScroll);
        // A negative result means no face was read, and the working one stays.
        if (const int f = GetFontComboFace(kFace); f >= 0) face = f;
        if (!faceOnly) {
            ReadSizeField();
            style = GetStyleComboValue(kStyle);
        }
    }
    const int placeHeight = int(placeholder.bottom - placeholder.top);
    // A cell taller than the grid would leave no row to show: one row then fills it.
    const int height = std::min(CellHeight(size), std::max(1, placeHeight));
    // Measured only after the combos are read, since the width depends on the new face, size and
    // style.
    const int width = CellWidth(WidestCharacter());
    columns = ColumnsIn(int(placeholder.right - placeholder.left), width);
    const int rows = RowsFor(columns);
    RECT narrowed = placeholder;
    // Drops the leftover strip at the right: 300 pixels with cells of 68 hold 4 columns, so the
    // grid becomes 272 wide.
    narrowed.right = narrowed.left + columns * width;
    MoveControl(kGrid, narrowed);
    grid.Init(this, kGrid, kScroll, columns, rows, width, height, 1, 0);
    // The chosen character's row in the middle, as far as the rows reach.
    const int row = (selected - kFirstCode) / columns;
    // With 10 columns and 5 visible rows, code 65 is in row 3 and the top row becomes 1; code 255
    // in row 22 would give 20, held at 18.
    grid.topRow = std::int16_t(std::clamp(row - grid.visibleRows / 2, 0, std::max(0, rows - grid.visibleRows)));
    AttachGrid(&grid, 1);
    ShowControl(kScroll);
    ShowControl(kGrid);
    if (CWnd* w = GetDlgItem(kGrid)) w->Invalidate();
}

void CSymbolDlg::ReadSizeField() {
    char text[32] = {};
    GetText(kSize, text);
    char* end = nullptr;
    // strtol sets errno only on failure, so an old value has to be cleared first.
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Only a number is taken; below the least size it is the least size.
    if (end == text || errno == ERANGE) return;
    // The upper bound is what the 16-bit size in the font reference can hold.
    size = int(std::clamp<long>(n, kLeastSize, 0xFFFF));
}

std::int16_t CSymbolDlg::GetScrollPageStep(int id) {
    // A page is the rows in view, but at least one, so paging still moves.
    return id == kScroll ? std::max<std::int16_t>(1, grid.visibleRows) : CStdDlg::GetScrollPageStep(id);
}

void CSymbolDlg::SetScrollPos(int id, int pos) {
    CStdDlg::SetScrollPos(id, pos);
    // The grid moves only to a row it does not show first already (attaching it sets the bar).
    if (id == kScroll && ready && pos != grid.topRow) grid.ScrollTo(pos);
}

void CSymbolDlg::Accept() {
    if (face >= 0 && face < 0xFFFF) font->face = std::uint16_t(face);
    if (!faceOnly) {
        // Read again so that a size typed last counts even if no rebuild took it.
        ReadSizeField();
        font->size = std::uint16_t(size);
        // Swaps only the two low bits: a style of 13 with 2 chosen becomes 14.
        font->style = std::uint8_t((font->style & ~3) | style);
    }
    *character = std::uint16_t(selected);
}

void CSymbolDlg::OnControl(int id) {
    switch (id) {
    case kFace: {
        const int f = GetFontComboFace(kFace);
        if (f >= 0 && f != face) BuildGrid(true);
        break;
    }
    case kSize:
        if (!faceOnly && GetSizeComboValue(kSize) > 0 && GetSizeComboValue(kSize) != size) BuildGrid(true);
        break;
    case kStyle:
        if (!faceOnly && GetComboSel(kStyle) >= 0 && GetStyleComboValue(kStyle) != style) BuildGrid(true);
        break;
    case kGrid: {
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        // Also turns away the initial row of -1, when the pointer is over no cell.
        if (row < grid.topRow || row >= grid.topRow + grid.visibleRows) break;
        const int code = CodeAt(row, column, columns);
        if (code < 0) break;
        if (code != selected) {
            const int old = selected;
            // Changed before the two redraws, because DrawCell compares with it: the old cell
            // loses its highlight and the new one gains it.
            selected = code;
            DrawCell(old);
            DrawCell(code);
        }
        if (g_ui.clickCount == 2) {
            while (fw::MouseLoopStep(kReleasePollMs)) {
            }
            // The values are written back before the base class handles OK, and the return keeps
            // the grid's own id from being passed on as well.
            Accept();
            CStdDlg::OnControl(IDOK);
            return;
        }
        break;
    }
    // Only this case and the double click call Accept; any other way out leaves the caller's
    // values alone.
    case IDOK: Accept(); break;
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CSymbolDlg::DrawControl(int id) {
    if (id != kGrid) {
        CStdDlg::DrawControl(id);
        return;
    }
    CArtist* a = GetArtist();
    if (!a) return;
    a->PushClip();
    a->SetClipRect(RECT{grid.rect.left, grid.rect.top, grid.rect.right + 1, grid.rect.bottom + 1});
    grid.Draw(1);
    a->PopClip();
}

void CSymbolDlg::DrawGridCell(int row, int column) {
    // A negative column stands for the whole row.
    if (column < 0) {
        for (int c = 0; c < columns; ++c) DrawGridCell(row, c);
        return;
    }
    const int code = CodeAt(row, column, columns);
    // Cells after code 255 in the last row have no character and are left undrawn.
    if (code >= 0) DrawCell(code);
}

void CSymbolDlg::DrawCell(int code) {
    CArtist* a = GetArtist();
    if (!a || code < kFirstCode || code > kLastCode) return;
    const int row = (code - kFirstCode) / columns, column = (code - kFirstCode) % columns;
    // A redraw may be asked for a character scrolled out of view, such as the previously chosen
    // one.
    if (row < grid.topRow || row >= grid.topRow + grid.visibleRows) return;
    RECT cell;
    const int mid = grid.GetCellRect(row, column, &cell);
    // One pixel in on each side, so the fill spares the cell's border.
    const RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
    const bool chosen = code == selected;
    a->PushColor();
    a->FillRectColor(inner, chosen ? kSelectedGround : kGround);
    a->SetColor(chosen ? kSelectedText : 0);
    a->PushFont();
    a->SetFont(face, size, style);
    // A third of the row height stays below the baseline: 16 pixels in a row of 48.
    const int baseline = int(cell.bottom) - grid.rowHeight / 3;
    if (face == g_draw.defaultMusicFontRef.face) {
        a->DrawGlyph(mid - a->GlyphWidth(code) / 2, baseline, code);
    } else {
        a->DrawCharEx(mid - a->CharWidth(code) / 2, baseline, code);
    }
    const FontRef& ui = g_draw.standardFontRefs[0];
    // The number uses the standard font, since the chosen one may have no readable digits; the
    // single PopFont below undoes both font changes.
    a->SetFont(ui.face, kNumberSize, 0);
    a->DrawTextRight(int(cell.right) - kNumberRight, int(cell.top) + kNumberDown, std::to_string(code).c_str());
    a->PopFont();
    a->PopColor();
}
