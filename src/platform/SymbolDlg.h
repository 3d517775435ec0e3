// The symbol chooser (template 213): one character of a font, picked from a scrolling grid of
// every character from 32 to 255 drawn in that font, together with the font itself (3 face,
// 4 size, 6 style; with the face-only flag the size and style are hidden and kept). It edits
// its own copies: OK writes the font and the character back, Cancel leaves both. A double
// click on a character ends the dialog as OK.
#pragma once
#include <cstdint>

#include "platform/FontRef.h"
#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CSymbolDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 213;
    enum : int {
        kFace = 3, kSize = 4, kStyleLabel = 5, kStyle = 6, kGrid = 7, kScroll = 8, kSizeLabel = 9, kFaceLabel = 10,
    };
    // The characters the grid shows.
    static constexpr int kFirstCode = 32, kLastCode = 255, kCodeCount = kLastCode - kFirstCode + 1;
    // A cell is at least this high and between these widths; the widest character gets this
    // much room beside it.
    static constexpr int kMinCellHeight = 48, kMinCellWidth = 48, kMaxCellWidth = 128, kCellMargin = 8;
    // The size a font reference without one is shown at, and the least size taken.
    static constexpr int kDefaultSize = 12, kLeastSize = 6;

    // The caller's font and character; with faceOnly only the face is chosen.
    CSymbolDlg(FontRef* font, std::uint16_t* character, bool faceOnly);
    // Runs the dialog; true on OK, which wrote the font and the character back.
    static bool Run(FontRef* font, std::uint16_t* character, bool faceOnly);
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // The grid's geometry: the cell height for a font size, the cell width for the widest
    // character, the columns a width holds (at least one), and the rows 224 characters take.
    static int CellHeight(int size);
    static int CellWidth(int widestCharacter);
    static int ColumnsIn(int width, int cellWidth);
    static int RowsFor(int columns);
    // The character of a cell, -1 past the last one.
    static int CodeAt(int row, int column, int columns);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;
    std::int16_t GetScrollPageStep(int id) override;
    void SetScrollPos(int id, int pos) override;

    // The working copies.
    int face = 0, size = kDefaultSize, style = 0, selected = kFirstCode;
    CDlgGrid grid;

private:
    // Builds the grid for the working font; after a change first takes the font from the
    // combos.
    void BuildGrid(bool changed);
    int WidestCharacter();
    void DrawCell(int code);
    void ReadSizeField();
    void Accept();

    FontRef* font;
    std::uint16_t* character;
    bool faceOnly;
    RECT placeholder{};
    int columns = 1;
};
