/*
 * Shows a spacing table as a grid and edits it in place, one cell at a time. A click or an arrow
 * key leads to EditCell, which remembers the cell and opens a number popup over it; the value
 * comes back through OnNumericValue, which writes it to the table. The table holds twentieths of a
 * space while the popup and the grid work in hundredths, so values pass through Shown and Stored
 * on the way.
 */
#include "dialogs/AllotDlg.h"

#include "libraries/Library.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Numeric.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kSpacingColumnWidth = 32;
constexpr int kSpacingRowHeight = 18;
constexpr int kSpacingHeaderHeight = 20;
// The column headings: the note of each duration class from the notes strip (image 1 the whole
// note), 6 pixels in from the column's left.
constexpr int kSpacingNotesStrip = 1000;
constexpr int kSpacingHeadingOffset = 6;
}  // namespace

// The base class is given the same table as its subject.
CAllotDlg::CAllotDlg(SpacingTable* t, bool library) : libraryMode(library ? 1 : 0), table(t) { subject = t; }

// Rounds up to the next twentieth. For 33 the division gives 6, which shows as 30, so the loop
// steps to 7, shown as 35; 25 gives 5 at once.
std::int16_t CAllotDlg::Stored(int shown) {
    int cell = shown * 20 / 100;
    while (Shown(cell) < shown) ++cell;
    return std::int16_t(cell);
}

void CAllotDlg::InitControls() {
    row = 0;
    // No cell is chosen yet, so OnNumericValue ignores values until EditCell has run. From here
    // the right arrow goes to column 0.
    column = -1;
    grid.Init(this, kGrid, 0, kClasses, kKinds, kSpacingColumnWidth, kSpacingRowHeight, 1, kSpacingHeaderHeight);
    for (int c = 0; c < kClasses; ++c) grid.SetColumn(c, kSpacingHeadingOffset, c + 1, kSpacingNotesStrip);
    AttachGrid(&grid, 20);
    if (libraryMode) {
        if (title[0]) SetText(kName, title);
    } else {
        for (int id : {int(kNameLabel), int(kName), int(kSave), int(kSaveAs)}) HideControl(id);
    }
}

void CAllotDlg::DrawControl(int id) {
    if (id != kGrid) {
        CLibDlg::DrawControl(id);
        return;
    }
    CArtist* a = GetArtist();
    if (!a || !table) return;
    a->PushFont();
    const FontRef& ui = g_draw.standardFontRefs[0];
    a->SetFont(ui.face, ui.size, 0);
    grid.Draw(0);
    for (int c = 0; c < kClasses; ++c) {
        RECT cell;
        // The returned x is the centre for the text of the whole column. Only the top cell is
        // asked for; the rows below follow by adding the row height.
        const int x = grid.GetCellRect(0, c, &cell);
        int y = cell.top + 14;
        for (int kind = 0; kind < kKinds; ++kind, y += kSpacingRowHeight) {
            char text[16];
            FormatDecimal(Shown(table->values[c][kind]), text, 2);
            a->DrawTextCentered(x, y, text);
        }
    }
    a->PopFont();
}

void CAllotDlg::OnControl(int id) {
    if (id == kGrid) {
        POINT pt;
        GetPortMousePos(&pt);
        // Both start at -1, and EditCell turns away a cell outside the grid.
        int r = -1, c = -1;
        grid.HitTest(pt.x, pt.y, &r, &c, nullptr);
        EditCell(r, c);
    } else if (id == kTitleChanged) {
        SetText(kName, title);
    }
    CLibDlg::OnControl(id);
}

void CAllotDlg::EditCell(int r, int c) {
    if (r < 0 || r >= grid.rowCount || c < 0 || c >= kClasses || !table) return;
    // The popup hands back only a number, so the cell it belongs to is kept here for
    // OnNumericValue.
    row = std::int16_t(r);
    column = std::int16_t(c);
    RECT cell;
    grid.GetCellRect(r, c, &cell);
    auto* popup = new CDlgNumeric;
    popup->Init(Shown(table->values[c][r]), kMinimum, kMaximum, cell, nullptr);
    popup->decimals = 2;
    popup->SetFont(g_draw.standardFontRefs[0]);
    popup->Attach(this, kGrid);
    popup->DragChange();
}

void CAllotDlg::OnNumericValue(int value) {
    if (!table || column < 0 || column >= kClasses || row < 0 || row >= kKinds) return;
    // The table is indexed by duration class first and kind second, the reverse of the row and
    // column order of EditCell.
    std::int16_t& cell = table->values[column][row];
    const std::int16_t old = cell;
    cell = Stored(value);
    // Compares stored values, so a typed 33 over a cell already showing 35 does not mark the
    // library.
    if (libraryMode && library && cell != old) library->SetModified(1);
    InvalidateRect(nullptr, false);
}

bool CAllotDlg::OnKey(UINT key, UINT flags) {
    if (CLibDlg::OnKey(key, flags)) return true;
    int r = row, c = column;
    switch (key) {
    case 28:
        // Left from the first column goes to the last column of the row above, or of the same row
        // at the top. Right from the last cell returns to the first one, while up and down stop at
        // the edges.
        if (--c < 0) {
            c = kClasses - 1;
            r = r > 0 ? r - 1 : 0;
        }
        break;
    case 29:
        if (++c >= kClasses) {
            c = 0;
            r = (r + 1) % kKinds;
        }
        break;
    case 30: r = r > 0 ? r - 1 : 0; break;
    case 31: r = r < kKinds - 1 ? r + 1 : kKinds - 1; break;
    default: return false;
    }
    // Ends the running entry while row and column still name its cell; after EditCell a late value
    // would land in the new cell.
    EndNumericEntry();
    // Up or down before a cell was chosen leaves the column at -1, which becomes the first column.
    EditCell(r, c < 0 ? 0 : c);
    return true;
}
