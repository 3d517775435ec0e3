/*
 * Shows the score's part list in a modal dialog and, after OK, has the parts written under a
 * progress window. Run holds the sequence: it seeds two options from the preferences, runs the
 * dialog, stores them back, then hands the dialog's list, options and basePath to ExtractParts.
 * Inside the dialog, clicks on the grid change the PartList, and DrawGridCell reads the rows back
 * when they are painted. UpdateFields pulls the number fields into options and decides whether OK
 * is enabled. InitControls must build the list before the grid, whose row count comes from it.
 */
#include "formats/Extracter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/Window.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/TaskMakers.h"
#include "model/ViewInterface.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Numeric.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {

constexpr UINT kFirstTitleString = 3840;
constexpr UINT kChooserTitleString = 3848;
constexpr UINT kPartSuffixString = 3849;
constexpr UINT kExtensionString = 3401;
constexpr UINT kFilterString = 3402;
constexpr UINT kSaveFailedString = 61705;
constexpr int kCheckStrip = 107;
constexpr UINT kSelectionDragPollMs = 50;

std::string TableString(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// The key state is refreshed first, so the answer holds for the moment of the call.
bool AltDown() {
    ReadModifierKeys();
    return IsKeyDown(VK_MENU);
}

}  // namespace

void CExtracter::Register() {
    PartExtractor() = [](CZelDoc& doc) { Run(doc); };
}

void CExtracter::InitControls() {
    CScore& score = *doc.GetScore();
    list = parts::PartList::FromScore(score, doc.location.trackIndex);
    options.multiRests = true;
    const parts::RestBounds bounds = parts::GetRestBounds(&doc);
    options.restMin = bounds.min;
    options.restMax = bounds.max;
    grid.Init(this, kGrid, kScroll, kColumns, int(list.rows.size()), 36, kRowHeight, 0, kRowHeight);
    // Column c takes string 3840 + c - 1, so columns 1 to 4 use 3840 to 3843; column 0, the
    // handle, gets no title.
    for (int c = 1; c < kColumns; ++c) grid.SetColumn(c, 0, int(kFirstTitleString) + c - 1, 0);
    for (int c = 0; c < kColumns; ++c) grid.separatorKinds[c] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kColumnWidths);
    AttachGrid(&grid, 0);
    SetCheck(kMultiRests, true);
    SetCheck(kLeftEdge, options.leftEdgeBar);
    SetupNumericField(kReduce, kFormatInteger, options.reducePercent, 10, 100, false);
    SetupNumericField(kRestMin, kFormatInteger, options.restMin, 1, 99, false);
    SetupNumericField(kRestMax, kFormatInteger, options.restMax, 2, 999, false);
    // Runs last, because it reads all three number fields, and gives OK its first enabled state.
    UpdateFields();
}

// Brings the options in line with the number fields, limiting values that are out of range. The
// maximum is raised to at least the minimum, so a minimum of 5 with a maximum of 3 gives 5 and 5;
// OK needs the minimum strictly below the maximum and is disabled then.
void CExtracter::UpdateFields() {
    options.reducePercent = std::clamp<int>(GetNumericField(kReduce), 10, 100);
    options.restMin = std::max<int>(1, GetNumericField(kRestMin));
    options.restMax = std::max<int>(options.restMin, GetNumericField(kRestMax));
    EnableControl(IDOK, options.restMin < options.restMax);
}

void CExtracter::Redraw() {
    if (IsWindow()) InvalidateRect(nullptr, false);
}

bool CExtracter::ChooseBaseName() {
    std::string initial = doc.GetPathName();
    if (!initial.empty() && initial.back() == '*') initial.pop_back();
    // The extension is cut only if no slash follows the last dot: "/scores/trio.abc" becomes
    // "/scores/trio", while "/my.scores/trio" stays whole because its dot belongs to a folder.
    if (const std::size_t dot = initial.rfind('.'); dot != std::string::npos && initial.find('/', dot) == std::string::npos)
        initial.resize(dot);
    if (initial.empty()) initial = "untitled";
    initial = (initial + TableString(kPartSuffixString)).substr(0, 255);
    // Kept in a named variable because m_ofn holds just a pointer to the characters, which must
    // stay valid until DoModal returns.
    const std::string title = TableString(kChooserTitleString);
    const std::string filter = TableString(kFilterString);
    CFileDialog dialog(false, TableString(kExtensionString).c_str(), initial.c_str(), OFN_HIDEREADONLY,
                       filter.c_str());
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (dialog.DoModal() != IDOK) return false;
    basePath = parts::BasePathFromChoice(fw::ToUtf8(dialog.GetPathName().c_str()));
    return true;
}

void CExtracter::OnControl(int id) {
    switch (id) {
    case IDOK:
        UpdateFields();
        if (!ChooseBaseName()) {
            // The dialog stays open: the click ends nothing.
            exitCode = 0;
            return;
        }
        break;
    case kGrid: {
        // ClickCell refuses row -1, so a lookup that sets nothing changes nothing.
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        ClickCell(row, column, AltDown());
        break;
    }
    case kLeftEdge:
        options.leftEdgeBar = !options.leftEdgeBar;
        SetCheck(kLeftEdge, options.leftEdgeBar);
        break;
    case kMultiRests:
        options.multiRests = !options.multiRests;
        SetCheck(kMultiRests, options.multiRests);
        break;
    default: break;
    }
    // Reached by each control except an OK whose file chooser was cancelled; the base class sees
    // the click after the options are up to date.
    UpdateFields();
    CStdDlg::OnControl(id);
}

// Rows are indexes into the whole list, not screen positions: with topRow 4 and 10 visible rows, 4
// to 13 respond. Columns without a case return before the redraw.
void CExtracter::ClickCell(int row, int column, bool alt) {
    const int rows = int(list.rows.size());
    if (row < 0 || row >= rows || row < grid.topRow || row >= grid.topRow + grid.visibleRows) return;
    parts::PartListEntry& e = list.rows[std::size_t(row)];
    switch (column) {
    case 0: {
        const int t = grid.TrackPress(row);
        list.DragRow(row, t, alt);
        break;
    }
    case 1: {
        // The press toggles the row; while the button is held every row the pointer passes
        // that still shows the pressed row's old state takes the new one.
        const bool was = e.selected != 0;
        list.SetSelected(row, !was, false);
        // Drawn directly because Redraw merely marks the window for a later paint, while the loop
        // below keeps this handler busy.
        DrawSelectionCheck(row);
        while (fw::MouseLoopStep(kSelectionDragPollMs)) {
            int over = -1, column = -1;
            grid.CellUnderPointer(&over, &column, nullptr);
            // Both limits are needed: with 6 rows in a grid showing 10, the limit is 6, and a
            // pointer in the empty space below must not index past the list.
            if (over < grid.topRow || over >= std::min(rows, grid.topRow + grid.visibleRows)) continue;
            if ((list.rows[std::size_t(over)].selected != 0) != was) continue;
            list.SetSelected(over, !was, false);
            DrawSelectionCheck(over);
        }
        // Alt takes effect once, after the drag, and from the pressed row; the calls before it
        // pass false and so leave the rows below alone.
        if (alt) list.SetSelected(row, !was, true);
        break;
    }
    case 3: {
        // The popup delivers its value later through OnNumericValue, so the row and the Alt state
        // of this click are kept for it. Nothing has changed yet, hence the return without a
        // redraw.
        currentRow = row;
        altForEntry = alt;
        RECT cell;
        grid.GetCellRect(row, column, &cell);
        auto* popup = new CDlgNumeric;
        popup->Init(e.voicesPerPart, 0, 4, cell, "-");
        popup->SetFont(g_draw.standardFontRefs[0]);
        popup->Attach(this, kGrid);
        popup->DragChange();
        return;
    }
    case 4: list.SetSplit(row, !e.split, alt); break;
    default: return;
    }
    Redraw();
}

void CExtracter::DrawSelectionCheck(int row) {
    CArtist* a = GetArtist();
    if (!a || row < 0 || row >= int(list.rows.size())) return;
    RECT cell;
    grid.GetCellRect(row, 1, &cell);
    // Image 3 is the selected state, 2 the unselected one. In a cell 36 wide it starts at 26,
    // clear of the row number that DrawGridCell places at 18.
    a->DrawStripImage(cell.right - 10, cell.top + 1, kCheckStrip, list.rows[std::size_t(row)].selected ? 3 : 2, 13);
}

void CExtracter::OnNumericValue(int value) {
    // The check also covers an empty list, where the initial currentRow of 0 is already out of
    // range.
    if (currentRow < 0 || currentRow >= int(list.rows.size())) return;
    list.SetVoicesPerPart(currentRow, value, altForEntry);
    Redraw();
}

void CExtracter::DrawControl(int id) {
    if (id != kGrid) {
        CStdDlg::DrawControl(id);
        return;
    }
    grid.DrawInDialogFont();
}

// Paints the whole row in one call, which is why the column is ignored. The value GetCellRect
// returns serves as the centre for the voices and split texts; 0 voices shows as "-".
void CExtracter::DrawGridCell(int row, int) {
    CArtist* a = GetArtist();
    if (!a || row < 0 || row >= int(list.rows.size())) return;
    const parts::PartListEntry& e = list.rows[std::size_t(row)];
    RECT cell;
    grid.GetCellRect(row, 1, &cell);
    const int baseline = cell.top + 11;
    a->DrawNumberRight(cell.left + 18, baseline, row + 1);
    DrawSelectionCheck(row);
    grid.GetCellRect(row, 2, &cell);
    a->DrawText(cell.left + 3, baseline, e.name);
    const int voicesX = grid.GetCellRect(row, 3, &cell);
    const std::string voices = e.voicesPerPart ? std::to_string(e.voicesPerPart) : "-";
    a->DrawTextCentered(voicesX, baseline, voices.c_str());
    const int splitX = grid.GetCellRect(row, 4, &cell);
    a->DrawTextCentered(splitX, baseline, e.split ? "on" : "off");
    // The end of a part: a line under the row.
    if (e.partEnd && row < grid.topRow + grid.visibleRows - 1) {
        // With topRow 4 and rows 16 high, row 6 is the third one shown and its line lies 48 below
        // the grid's top. The last visible row gets none, as it would fall on the end of the rows.
        const int y = grid.rect.top + (row - grid.topRow + 1) * grid.rowHeight;
        a->Line(grid.rect.left + 1, y, grid.rect.right - 1, y);
    }
}

std::int16_t CExtracter::GetScrollPageStep(int id) {
    // One row less than a full page, so a row stays in sight as context: 10 visible rows step by
    // 9. The minimum of 1 keeps paging moving in a very small grid.
    if (id == kScroll) return std::int16_t(std::max(1, grid.visibleRows - 1));
    return CStdDlg::GetScrollPageStep(id);
}

void CExtracter::SetScrollPos(int id, int pos) {
    CStdDlg::SetScrollPos(id, pos);
    // A grid without a dialog is not scrolled.
    if (id == kScroll && grid.dialog) {
        grid.ScrollTo(pos);
        Redraw();
    }
}

void CExtracter::Run(CZelDoc& doc) {
    CExtracter dialog(doc);
    dialog.options.leftEdgeBar = g_preferences.Byte(Preferences::kLeftEdgeBarline) != 0;
    // The preference is a byte from 0 to 255, so it is limited here: 0 gives 10 and 200 gives 100.
    dialog.options.reducePercent = std::clamp<int>(g_preferences.Byte(Preferences::kExtractPercentage), 10, 100);
    if (!dialog.RunModal(kTemplateId)) return;
    g_preferences.SetByte(Preferences::kLeftEdgeBarline, dialog.options.leftEdgeBar ? 1 : 0);
    g_preferences.SetByte(Preferences::kExtractPercentage, std::uint8_t(dialog.options.reducePercent));
    // Tested after the preferences are stored, so OK with no part selected still keeps the two
    // options.
    if (dialog.list.SelectedCount() <= 0) return;
    if (doc.view) doc.view->Update();
    CProgressDlg progress;
    progress.Open(kProgressTemplateId);
    // A score without lines would otherwise give an empty range from 0 to 0.
    progress.SetRange(0, std::max<int>(1, doc.GetScore()->GetLineCount()));
    parts::ExtractHooks hooks;
    hooks.step = [&] { return progress.Step(); };
    hooks.starting = [&](const std::string& name) { progress.SetMessage(name.c_str()); };
    std::vector<std::string> written;
    std::string failure;
    const bool ok = parts::ExtractParts(doc, dialog.list, dialog.options, dialog.basePath, hooks, &written, &failure);
    progress.Close();
    // A false result with an empty failure text ends without a message. The text is converted from
    // UTF-8 before it joins the table string.
    if (!ok && !failure.empty()) {
        const std::string text = TableString(kSaveFailedString) + "(" + fw::FromUtf8(failure) + ")";
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}
