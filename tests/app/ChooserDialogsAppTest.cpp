// The symbol chooser and the note filter in the running program: the graphics palette's symbol
// button asks for a character before a click places it, and Edit > Select > Note Filter from the
// menu bar narrows the selection by what its dialog was told; Cancel changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chrome/ToolBox.h"
#include "framework/Dialog.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/ModelGlobals.h"
#include "model/NoteFilterDlg.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Select.h"
#include "model/Symbol.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/SymbolDlg.h"
#include "support/AppScore.h"
#include "support/PaletteClick.h"
#include "support/RunningApp.h"
#include "view/PagePane.h"
#include "view/ShapeTools.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

namespace ui = fw::uitest;
constexpr UINT kSelectAll = 57642, kNoteFilter = 32902;

using ChooserDialogsApp = testsupport::AppTest;

// The symbols of a bar of track 0.
std::vector<CSymbol*> Symbols(CScore& score, int bar) {
    std::vector<CSymbol*> out;
    trkbar::ForEachLiveItem(score.GetTrkBar(0, bar), [&](CBarItem* it) {
        if (it->TypeCode() == CSymbol::kTypeCode) out.push_back(static_cast<CSymbol*>(it));
    });
    return out;
}

// The cell of a character in the chooser pressed (the tool's first choice, the space, shows the
// first rows), then the button.
void PickCharacter(CDialog& d, int code, int button) {
    auto& dlg = static_cast<CSymbolDlg&>(d);
    const int columns = dlg.grid.columnCount, n = code - CSymbolDlg::kFirstCode;
    RECT cell;
    dlg.grid.GetCellRect(n / columns, n % columns, &cell);
    ui::Click(d.GetDlgItem(CSymbolDlg::kGrid), cell.left - dlg.grid.rect.left + 4, cell.top - dlg.grid.rect.top + 4);
    ui::ClickControl(&d, button);
}

TEST_F(ChooserDialogsApp, TheSymbolButtonAsksTheChooserBeforeAClickPlacesTheCharacter) {
    testsupport::RunOnScore([](CFrameWnd*, CZelDoc* doc) {
        CScore& score = *doc->GetScore();
        CPagePane* pane = testsupport::ActiveScoreWindow()->GetView()->GetPane(0);
        testsupport::ClickPalette(kGraphicsPalette, CGraphicTool::kSymbolButton);
        const std::size_t before = Symbols(score, 1).size();
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(score, *doc);
        const int undos = doc->GetUndoCount();

        ui::OnNextModal([](CDialog& d) { PickCharacter(d, '%', IDCANCEL); });
        testsupport::ClickAt(pane, testsupport::ScorePlace(score, 0, 1, 300, 12));
        EXPECT_EQ(Symbols(score, 1).size(), before) << "cancelled";
        EXPECT_TRUE(ScoreFile::WriteToBytes(score, *doc) == bytes) << "cancelled: every byte as it was";
        EXPECT_EQ(doc->GetUndoCount(), undos);

        ui::OnNextModal([](CDialog& d) { PickCharacter(d, '%', IDOK); });
        testsupport::ClickAt(pane, testsupport::ScorePlace(score, 0, 1, 300, 12));
        const std::vector<CSymbol*> after = Symbols(score, 1);
        ASSERT_EQ(after.size(), before + 1);
        int placed = 0;
        for (CSymbol* s : after) placed += s->GetCharacter() == '%';
        EXPECT_EQ(placed, 1) << "the character picked";
        EXPECT_EQ(g_model.noteMarkInputs.textChar, '%') << "the tool keeps the choice";
        EXPECT_EQ(doc->GetUndoCount(), undos + 1);
    });
}

TEST_F(ChooserDialogsApp, TheNoteFilterFromTheMenuBarKeepsTheNotesItWasTold) {
    testsupport::RunOnScore([](CFrameWnd* frame, CZelDoc* doc) {
        SelectCriteria() = SelectionCriteria{};
        fw::ChooseFromMenuBar(frame, kSelectAll);
        ui::RunUntilIdle();
        CSelect* sel = doc->GetSelection();
        const int all = sel->itemCount;
        ASSERT_GT(all, 1);

        // Cancelled: the selection and the criteria stay.
        ui::OnNextModal([](CDialog& d) {
            ui::ClickControl(&d, CNoteFilterDlg::kVelocityOn);
            ui::ClickControl(&d, IDCANCEL);
        });
        fw::ChooseFromMenuBar(frame, kNoteFilter);
        ui::RunUntilIdle();
        EXPECT_EQ(sel->itemCount, all);
        EXPECT_EQ(SelectCriteria().noteFilter.velocityOn, 0);

        // Only notes whose play duration is a quarter's or more: the shorter ones go.
        ui::OnNextModal([](CDialog& d) {
            ui::ClickControl(&d, CNoteFilterDlg::kDurationOn);
            d.SetDlgItemText(CNoteFilterDlg::kDurationMin, "400");
            d.SetDlgItemText(CNoteFilterDlg::kDurationMax, "1920");
            ui::ClickControl(&d, IDOK);
        });
        fw::ChooseFromMenuBar(frame, kNoteFilter);
        ui::RunUntilIdle();
        EXPECT_EQ(SelectCriteria().noteFilter.durationOn, 1);
        EXPECT_EQ(SelectCriteria().noteFilter.durationMin, 400);
        EXPECT_GT(sel->itemCount, 0);
        EXPECT_LT(sel->itemCount, all) << "the shorter notes and every other item went";
        SelectCriteria() = SelectionCriteria{};
    });
}

}  // namespace
