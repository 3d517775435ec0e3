// The symbol chooser: the grid's geometry for a font, what a press in the grid picks, and that
// OK hands back the font and the character while Cancel hands back nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "UiBaseFixture.h"
#include "framework/Dialog.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "platform/SymbolDlg.h"

namespace {

namespace ui = fw::uitest;

TEST(SymbolDlgGeometry, CellsFollowTheSizeAndTheWidestCharacter) {
    const struct {
        int size, height;
    } heights[] = {{12, 48}, {30, 75}, {8, 48}, {19, 48}, {20, 50}, {72, 180}};
    for (const auto& c : heights) EXPECT_EQ(CSymbolDlg::CellHeight(c.size), c.height) << c.size;
    const struct {
        int widest, width;
    } widths[] = {{200, 128}, {120, 128}, {119, 127}, {60, 68}, {40, 48}, {0, 48}};
    for (const auto& c : widths) EXPECT_EQ(CSymbolDlg::CellWidth(c.widest), c.width) << c.widest;
    // At least one column, however narrow the grid; 224 characters fill the rows.
    const struct {
        int width, cell, columns, rows;
    } grids[] = {{450, 48, 9, 25}, {450, 128, 3, 75}, {40, 48, 1, 224}, {0, 128, 1, 224}, {448, 56, 8, 28}};
    for (const auto& c : grids) {
        EXPECT_EQ(CSymbolDlg::ColumnsIn(c.width, c.cell), c.columns) << c.width << "/" << c.cell;
        EXPECT_EQ(CSymbolDlg::RowsFor(c.columns), c.rows) << c.columns;
    }
}

TEST(SymbolDlgGeometry, CellsPastTheLastCharacterHoldNone) {
    const struct {
        int row, column, columns, code;
    } cases[] = {{0, 0, 9, 32}, {0, 8, 9, 40}, {24, 7, 9, 255}, {24, 8, 9, -1}, {0, 9, 9, -1},
                 {74, 1, 3, 255}, {74, 2, 3, -1}, {223, 0, 1, 255}, {224, 0, 1, -1}, {-1, 0, 9, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CSymbolDlg::CodeAt(c.row, c.column, c.columns), c.code) << c.row << "," << c.column;
}

class SymbolDlgTest : public UiBaseTest {
protected:
    // Runs the chooser on the font and character with `step` as the user.
    bool Run(bool faceOnly, std::function<void(CSymbolDlg&)> step) {
        ui::OnNextModal([step](CDialog& d) { step(static_cast<CSymbolDlg&>(d)); });
        return CSymbolDlg::Run(&font, &character, faceOnly);
    }
    // A press on the cell of a character (which must be in view).
    static void PressCell(CSymbolDlg& d, int code, int clicks = 1) {
        const int columns = d.grid.columnCount;
        RECT cell;
        d.grid.GetCellRect((code - CSymbolDlg::kFirstCode) / columns, (code - CSymbolDlg::kFirstCode) % columns, &cell);
        ui::Click(d.GetDlgItem(CSymbolDlg::kGrid), cell.left - d.grid.rect.left + 4, cell.top - d.grid.rect.top + 4,
                  ui::kLeft, ui::kNone, clicks);
    }
    // Chooses an entry of a combo as the user does (the dialog acts on it at once).
    static void Choose(CSymbolDlg& d, int id, int index) {
        d.SetComboSel(id, index);
        d.DispatchControl(id);
    }
    static int SizeIndex(CSymbolDlg& d, const char* size) {
        for (int i = 0; i < d.GetComboCount(CSymbolDlg::kSize); ++i) {
            char text[16];
            d.GetComboText(CSymbolDlg::kSize, i, text, sizeof text);
            if (std::string(text) == size) return i;
        }
        return -1;
    }

    FontRef font{1, 12, FontRef::kItalic, 0};
    std::uint16_t character = 'A';
};

TEST_F(SymbolDlgTest, OkHandsBackTheFontAndTheCharacterPickedAndCancelNothing) {
    ASSERT_GT(GetFontList()->GetCount(), 1);
    const struct {
        const char* what;
        const char* size;  // chosen from the list; null: as it was
        int styleIndex;    // -1: as it was
        int pressed;       // the cell pressed, -1 none
        int button;
        FontRef expectedFont;
        std::uint16_t expectedCharacter;
    } cases[] = {
        {"a character picked", nullptr, -1, 'B', IDOK, {1, 12, FontRef::kItalic, 0}, 'B'},
        {"size and style chosen", "32", 3, 'C', IDOK, {1, 32, FontRef::kBold | FontRef::kItalic, 0}, 'C'},
        {"nothing changed", nullptr, -1, -1, IDOK, {1, 12, FontRef::kItalic, 0}, 'A'},
        {"cancelled", "32", 1, 'B', IDCANCEL, {1, 12, FontRef::kItalic, 0}, 'A'},
    };
    for (const auto& c : cases) {
        font = FontRef{1, 12, FontRef::kItalic, 0};
        character = 'A';
        int rowHeight = 0;
        const bool ok = Run(false, [&](CSymbolDlg& d) {
            if (c.size) Choose(d, CSymbolDlg::kSize, SizeIndex(d, c.size));
            if (c.styleIndex >= 0) Choose(d, CSymbolDlg::kStyle, c.styleIndex);
            rowHeight = d.grid.rowHeight;
            if (c.pressed >= 0) PressCell(d, c.pressed);
            ui::ClickControl(&d, c.button);
        });
        EXPECT_EQ(ok, c.button == IDOK) << c.what;
        EXPECT_EQ(font.face, c.expectedFont.face) << c.what;
        EXPECT_EQ(font.size, c.expectedFont.size) << c.what;
        EXPECT_EQ(font.style, c.expectedFont.style) << c.what;
        EXPECT_EQ(character, c.expectedCharacter) << c.what;
        EXPECT_EQ(rowHeight, CSymbolDlg::CellHeight(c.size ? std::atoi(c.size) : 12)) << c.what << ": the grid rebuilt";
    }
}

// Cells past 255 in the last row ignore presses; a double click picks and ends as OK.
TEST_F(SymbolDlgTest, ThePastTheLastCellIgnoresPressesAndADoubleClickEndsAsOk) {
    character = 250;
    int columns = 0;
    const bool ok = Run(false, [&](CSymbolDlg& d) {
        columns = d.grid.columnCount;
        const int lastRow = d.grid.rowCount - 1;
        ASSERT_GE(lastRow, d.grid.topRow);
        ASSERT_LT(lastRow, d.grid.topRow + d.grid.visibleRows) << "the chosen character's row is in view";
        RECT last;
        d.grid.GetCellRect(lastRow, columns - 1, &last);
        if (CSymbolDlg::CodeAt(lastRow, columns - 1, columns) < 0)
            ui::Click(d.GetDlgItem(CSymbolDlg::kGrid), last.left - d.grid.rect.left + 4, last.top - d.grid.rect.top + 4);
        ui::Call([&] { EXPECT_EQ(d.selected, 250) << "an empty cell picks nothing"; });
        PressCell(d, 255, 2);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(character, 255);
    EXPECT_NE(224 % columns, 0) << "the grid's last row has empty cells to press";
}

// With the face-only flag only the face is offered and written, and a size of 0 is shown as 12;
// a typed size is read on OK.
TEST_F(SymbolDlgTest, TheFaceAloneAndTheLeastSize) {
    font = FontRef{1, 0, 0, 0};
    bool sizeShown = true;
    int shownSize = 0;
    EXPECT_TRUE(Run(true, [&](CSymbolDlg& d) {
        sizeShown = d.GetDlgItem(CSymbolDlg::kSize)->IsWindowVisible() != FALSE;
        shownSize = d.size;
        Choose(d, CSymbolDlg::kFace, 0);
        ui::ClickControl(&d, IDOK);
    }));
    EXPECT_FALSE(sizeShown);
    EXPECT_EQ(shownSize, 12);
    EXPECT_EQ(font.face, 0);
    EXPECT_EQ(font.size, 0) << "the size is the caller's";

    // A size typed (not in the list) is taken on OK; below 6 it is 6.
    const struct {
        const char* typed;
        int size;
    } typed[] = {{"3", 6}, {"30", 30}, {"x", 12}};
    for (const auto& t : typed) {
        font = FontRef{1, 12, 0, 0};
        EXPECT_TRUE(Run(false, [&](CSymbolDlg& d) {
            d.SetText(CSymbolDlg::kSize, t.typed);
            ui::ClickControl(&d, IDOK);
        }));
        EXPECT_EQ(font.size, t.size) << t.typed;
    }
}

}  // namespace
