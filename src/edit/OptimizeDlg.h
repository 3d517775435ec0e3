// The hide-and-show-staves dialog (template 242): a grid of the tracks (number, name, shown mark)
// whose shown column a click toggles and a drag paints, the number of systems the choice applies
// to (field 6) and automatic hiding (box 5). It edits copies; OK writes them back, Cancel leaves
// them. A change that would leave no track shown is refused with a beep (once a drag).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CScore;

class COptimizeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 242;
    enum : int { kGrid = 3, kScroll = 4, kAuto = 5, kCount = 6, kColumns = 3, kShownColumn = 2 };
    static constexpr std::int16_t kColumnWidths[kColumns] = {20, 156, 40};
    static constexpr int kRowHeight = 16;
    static constexpr UINT kNumberTitle = 3860, kShownTitle = 3861;

    // shown: one byte a track; systemsLeft: the systems from the current one to the score's end.
    COptimizeDlg(CScore& score, std::int16_t* count, std::uint8_t* autoHide, std::uint8_t* shown, int systemsLeft);
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;

    // A press on a row of the shown column: that row and each row the mouse passes over while
    // the button is held take the opposite of the row's old value.
    void PaintRows(int row);

    CScore& score;
    std::int16_t* count;
    std::uint8_t* autoHide;
    std::uint8_t* shown;
    int systemsLeft;
    int tracks;
    std::vector<std::uint8_t> working;
    std::int16_t workingCount = 1;
    std::uint8_t workingAuto = 0;
    CDlgGrid grid;

private:
    // Sets one row; false (nothing changed) when it would leave no track shown.
    bool SetRow(int row, bool on);
};
