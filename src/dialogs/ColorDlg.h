// The colour chooser (template 351): the palette's colours 0-121 as 16 × 8 cells of 12 pixels
// (control 4), the chosen colour's sample (3) and, for a byte stored as index plus one (0 the
// default colour), a check box that gives the default back (5).
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CColorDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 351;
    enum : int { kSample = 3, kPalette = 4, kDefault = 5 };
    static constexpr int kCell = 12, kColumns = 16, kRows = 8, kColors = 122;
    // The frame of every cell and of the chosen one.
    static constexpr int kCellFrame = 0, kChosenFrame = 7;

    // color: the byte edited; plusOne: it holds the palette index plus one (0 the default).
    explicit CColorDlg(std::uint8_t* color, bool plusOne = true) : color(color), plusOne(plusOne) {}
    // False on Cancel, which leaves the byte.
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // The palette colour of a point of the palette control (its own coordinates); -1 outside
    // the cells.
    static int ColorAt(int x, int y);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    int chosen = 0;

private:
    RECT PaletteRect();
    void Redraw();

    std::uint8_t* color;
    bool plusOne;
};
