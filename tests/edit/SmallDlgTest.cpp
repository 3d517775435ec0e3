// The small property dialogs the edit operations open: what they hand back on OK, that Cancel
// hands back nothing, and that a field out of range keeps the dialog open on that field.
#include <gtest/gtest.h>

#include <string>

#include "EditFixture.h"
#include "edit/CapoDlg.h"
#include "edit/ColorDlg.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Score.h"
#include "model/ScoreFile.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

// Note > Capo (35803): the typed fret and the chosen chord name mode reach the score; a fret
// past 24 (or none) is refused with the focus on the field, and Cancel leaves the score's bytes.
TEST(CapoDlg, TheFretAndTheModeReachTheScoreAndAFretPast24IsRefused) {
    const struct {
        const char* typed;
        int mode;
        bool accepted;
    } cases[] = {{"24", 2, true}, {"0", 0, true}, {"25", 1, false}, {"", 1, false}};
    for (const auto& c : cases) {
        EditScore s;
        ui::Session session;
        s.score->capoFret = 3;
        s.score->capoMode = 1;
        const auto before = ScoreFile::WriteToBytes(*s.score, *s.doc);
        bool openAfterOk = false;
        int focus = 0;
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CCapoDlg::kFret, c.typed);
            ui::ClickControl(&d, CCapoDlg::kFirstMode + c.mode);
            ui::ClickControl(&d, IDOK);
            // An accepted fret ends the dialog: only a refused one is still there to ask.
            if (c.accepted) return;
            ui::Call([&] {
                openAfterOk = d.IsWindowVisible() != FALSE;
                CWnd* f = CWnd::GetFocus();
                focus = f ? f->GetDlgCtrlID() : 0;
            });
            ui::ClickControl(&d, IDCANCEL);
        });
        s.doc->OnCommandRange(35803);
        ui::RunUntilIdle();
        if (c.accepted) {
            EXPECT_EQ(s.score->capoFret, std::atoi(c.typed)) << c.typed;
            EXPECT_EQ(s.score->capoMode, c.mode) << c.typed;
            EXPECT_EQ(s.doc->GetUndoCount(), 1) << c.typed;
        } else {
            EXPECT_TRUE(openAfterOk) << c.typed;
            EXPECT_EQ(focus, CCapoDlg::kFret) << c.typed;
            EXPECT_TRUE(ScoreFile::WriteToBytes(*s.score, *s.doc) == before) << c.typed << ": cancelled";
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.typed;
        }
    }
}

// The palette's cells: 16 to a row, 12 pixels each, colours 0-121 and nothing past them.
TEST(ColorDlg, EachCellHoldsItsColourAndNothingPast121) {
    const struct {
        int x, y, color;
    } cases[] = {{0, 0, 0}, {191, 0, 15}, {13, 12, 17}, {9 * 12 + 11, 7 * 12 + 11, 121}, {10 * 12, 7 * 12, -1},
                 {-1, 0, -1}, {192, 5, -1}, {5, 96, -1}};
    for (const auto& c : cases) EXPECT_EQ(CColorDlg::ColorAt(c.x, c.y), c.color) << c.x << "," << c.y;
}

// A press on a cell chooses its colour; OK stores it (plus one when the byte is so kept),
// "restore the default colour" stores 0 and Cancel leaves the byte.
TEST(ColorDlg, OkStoresThePressedColourOrTheDefaultAndCancelLeavesIt) {
    EditScore s;
    ui::Session session;
    const struct {
        const char* what;
        bool plusOne, restore;
        int button, expected;
    } cases[] = {
        {"colour 17 as index plus one", true, false, IDOK, 18},
        {"colour 17 as the index", false, false, IDOK, 17},
        {"the default restored", true, true, IDOK, 0},
        {"cancelled", true, false, IDCANCEL, 9},
    };
    for (const auto& c : cases) {
        std::uint8_t color = 9;
        CColorDlg dlg(&color, c.plusOne);
        bool defaultShown = false;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] { defaultShown = d.GetDlgItem(CColorDlg::kDefault)->IsWindowVisible() != FALSE; });
            ui::Click(d.GetDlgItem(CColorDlg::kPalette), 12 + 5, 12 + 5);
            if (c.restore) ui::ClickControl(&d, CColorDlg::kDefault);
            ui::ClickControl(&d, c.button);
        });
        EXPECT_EQ(dlg.RunModal(), c.button == IDOK) << c.what;
        EXPECT_EQ(int(color), c.expected) << c.what;
        EXPECT_EQ(defaultShown, c.plusOne) << c.what;
    }
}

}  // namespace
