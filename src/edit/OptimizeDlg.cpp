/*
 * Runs a modal choice of which tracks are shown, working on private copies of the caller's values.
 * The constructor copies the shown bytes, InitControls sets up the grid and fields, and clicks and
 * drags reach the copy through OnControl, PaintRows and SetRow, which has the window repainted
 * after a change. The caller's three values are written together, and only on OK.
 */
#include "edit/OptimizeDlg.h"

#include <algorithm>
#include <string>

#include "framework/Window.h"
#include "model/Score.h"
#include "model/Track.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
constexpr UINT kPaintPollMs = 50;
}  // namespace

// `shown` must point to 64 readable and writable bytes however few tracks the score has, since all
// 64 are copied here and written back on OK; tracks past the 64th get no row.
COptimizeDlg::COptimizeDlg(CScore& score, std::int16_t* count, std::uint8_t* autoHide, std::uint8_t* shown,
                           int systemsLeft)
    : score(score), count(count), autoHide(autoHide), shown(shown), systemsLeft(std::max(1, systemsLeft)),
      tracks(std::clamp<int>(score.GetTrackCount(), 0, 64)), working(shown, shown + 64) {}

void COptimizeDlg::InitControls() {
    // The caller's count and automatic hiding are not read: each opening starts at one system with
    // the box clear.
    workingCount = 1;
    workingAuto = 0;
    grid.Init(this, kGrid, kScroll, kColumns, tracks, 20, kRowHeight, 1, kRowHeight);
    grid.SetColumn(1, -1, int(kNumberTitle), 0);
    grid.SetColumn(2, 0, int(kShownTitle), 0);
    for (int c = 0; c < kColumns; ++c) grid.separatorKinds[c] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kColumnWidths);
    // The scroll bar runs up beside the heading band.
    AttachGrid(&grid, kRowHeight);
    SetScrollRange(kScroll, 0, std::max(0, tracks - 1));
    SetupNumericField(kCount, kFormatInteger, 1, 1, systemsLeft, false);
    SetCheck(kAuto, false);
    GotoControl(kCount);
}

bool COptimizeDlg::SetRow(int row, bool on) {
    if (row < 0 || row >= tracks || (working[std::size_t(row)] != 0) == on) return true;
    // With 3 tracks shown as 1, 0, 0, switching off row 0 finds a count of 1 and is refused. A row
    // already in the wanted state has returned true above, so it causes no beep.
    if (!on && std::count_if(working.begin(), working.begin() + tracks, [](std::uint8_t b) { return b != 0; }) <= 1)
        return false;
    working[std::size_t(row)] = on ? 1 : 0;
    if (IsWindow()) InvalidateRect(nullptr, false);
    return true;
}

void COptimizeDlg::PaintRows(int row) {
    if (row < 0 || row >= tracks) return;
    // Taken once before the drag, so passing over a row again sets the same value instead of
    // flipping it back.
    const bool value = working[std::size_t(row)] == 0;
    bool beeped = false;
    const auto apply = [&](int r) {
        if (!SetRow(r, value) && !beeped) {
            WarningBeep();
            beeped = true;
        }
    };
    apply(row);
    while (fw::MouseLoopStep(kPaintPollMs)) {
        int r = -1, column = -1;
        grid.CellUnderPointer(&r, &column, nullptr);
        if (column == kShownColumn && r >= grid.topRow && r < grid.topRow + grid.visibleRows) apply(r);
        UpdateWindow();
    }
}

void COptimizeDlg::OnControl(int id) {
    // The box is not read back: the flag flips from the 0 that matches the clear box set in
    // InitControls.
    if (id == kAuto) workingAuto = workingAuto ? 0 : 1;
    if (id == kGrid) {
        int row = -1, column = -1;
        grid.CellUnderPointer(&row, &column, nullptr);
        if (column == kShownColumn && row >= grid.topRow && row < grid.topRow + grid.visibleRows) PaintRows(row);
    }
    workingCount = std::int16_t(std::clamp<int>(GetNumericField(kCount), 1, systemsLeft));
    if (id == IDOK) {
        *count = workingCount;
        *autoHide = workingAuto;
        std::copy(working.begin(), working.end(), shown);
    }
    CStdDlg::OnControl(id);
}

void COptimizeDlg::DrawControl(int id) {
    if (id != kGrid) {
        CStdDlg::DrawControl(id);
        return;
    }
    grid.DrawInDialogFont();
}

void COptimizeDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    if (!a || row < 0 || row >= tracks) return;
    if (column < 0) {
        for (int c = 0; c < kColumns; ++c) DrawGridCell(row, c);
        return;
    }
    RECT cell;
    const int centre = grid.GetCellRect(row, column, &cell);
    a->EraseRect(cell);
    const int baseline = cell.bottom - 4;
    if (column == 0) {
        a->DrawTextRight(cell.right - 3, baseline, std::to_string(row + 1).c_str());
    } else if (column == 1) {
        char name[CTrack::kNameLength + 16] = {};
        if (CTrack* track = score.GetTrack(row)) a->DrawText(cell.left + 3, baseline, track->GetName(name, false));
    } else if (working[std::size_t(row)]) {
        // A check mark.
        const int y = (cell.top + cell.bottom) / 2;
        a->Line(centre - 5, y, centre - 2, y + 4);
        a->Line(centre - 2, y + 4, centre + 5, y - 4);
    }
}

std::int16_t COptimizeDlg::GetScrollPageStep(int id) {
    // Pages overlap by one row: 10 visible rows page by 9, and a grid of one row still moves by 1.
    if (id == kScroll) return std::int16_t(std::max(1, grid.visibleRows - 1));
    return CStdDlg::GetScrollPageStep(id);
}

void COptimizeDlg::SetScrollPos(int id, int pos) {
    CStdDlg::SetScrollPos(id, pos);
    if (id == kScroll && grid.dialog) {
        grid.ScrollTo(pos);
        if (IsWindow()) InvalidateRect(nullptr, false);
    }
}
