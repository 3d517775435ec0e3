// The drum library's dialog on the built-in map: at most 16 keys in use, the grid's top row 85 at
// the first opening and as left afterwards, names cut to 31 bytes, Tab and Shift+Tab between keys
// wrapping at 0 and 127, the voice chooser's "3" stored as 2, the note-head palette's choice, and
// the staff-position picker under a press: one position per 2 pixels up to 10, and false with the
// last shown position when released outside its box.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/RecordTestSupport.h"
#include "framework/CodePage.h"
#include "framework/Dialog.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "dialogs/DrumDlg.h"
#include "libraries/DrumLib.h"
#include "platform/DCPort.h"
#include "platform/DlgEdit.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "support/PopupScript.h"
#include "support/StepChain.h"
#include "support/TempHome.h"

namespace {

namespace ui = fw::uitest;

int RowOf(int key) { return 127 - key; }

class DrumDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDrawing();
        FileSpec::CreateFolder(CLibrary::FolderPath().c_str());
        lib.SetDefaultNames();
        lib.SetModified(0);
    }
    void TearDown() override { session.reset(); }

    void Edit(std::function<void(CDrumDlg&)> step) {
        if (!session) session = std::make_unique<ui::Session>();
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CDrumDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        lib.Edit();
        ui::RunUntilIdle();
        ASSERT_FALSE(ui::ModalsRun().empty());
        EXPECT_EQ(ui::ModalsRun().back(), CDrumDlg::kTemplateId);
    }
    // A press in a cell of the grid (the row must be visible), `dy` below its top.
    static POINT CellPoint(CDrumDlg& d, int key, int column, int dy = 5) {
        RECT cell;
        d.grid.GetCellRect(RowOf(key), column, &cell);
        return POINT{cell.left + 5, cell.top + dy};
    }

    testsupport::TempHome home;
    recordtest::CleanGlobals clean;
    std::unique_ptr<ui::Session> session;
    CDrumLib lib;
};

}  // namespace

TEST_F(DrumDlgTest, SixteenKeysInUseAtMost) {
    // The built-in eight and eight more: 16 in use.
    for (int key = 40; key < 48; ++key) lib.GetDrumEntry(std::int16_t(key))->used = 1;
    ASSERT_EQ(CDrumLib::UsedKeys(*lib.Map()), 16);
    Edit([&](CDrumDlg& d) {
        d.OnCellClick(RowOf(30), CDrumDlg::kPitch);
        EXPECT_EQ(lib.GetDrumEntry(30)->used, 0) << "a 17th key stays off";
        EXPECT_FALSE(lib.IsModified());
        d.OnCellClick(RowOf(60), CDrumDlg::kPitch);
        d.OnCellClick(RowOf(30), CDrumDlg::kPitch);
        ui::ClickControl(&d, IDOK);
    });
    EXPECT_EQ(lib.GetDrumEntry(60)->used, 0);
    EXPECT_EQ(lib.GetDrumEntry(30)->used, 1);
    EXPECT_EQ(CDrumLib::UsedKeys(*lib.Map()), 16);
    EXPECT_TRUE(lib.IsModified());
}

TEST_F(DrumDlgTest, TheTopRowIs85AtFirstAndStaysWhereItWasLeft) {
    std::vector<int> tops;
    Edit([&](CDrumDlg& d) {
        tops.push_back(d.grid.topRow);
        CDCPort port(&d);
        d.SetScrollPos(CDrumDlg::kScroll, 100);
        ui::ClickControl(&d, IDCANCEL);
    });
    Edit([&](CDrumDlg& d) {
        tops.push_back(d.grid.topRow);
        tops.push_back(d.GetScrollPos(CDrumDlg::kScroll));
        ui::ClickControl(&d, IDOK);
    });
    EXPECT_EQ(tops, (std::vector<int>{85, 100, 100}));
}

TEST_F(DrumDlgTest, TypedNamesAreCutTo31AndTabWrapsBetweenKeys) {
    // Tab (with Shift or not) from a key: the key edited next.
    const struct {
        int from;
        bool shift;
        int to;
    } moves[] = {{126, true, 127}, {127, true, 0}, {0, false, 127}, {42, false, 41}};
    std::vector<int> reached;
    Edit([&](CDrumDlg& d) {
        std::vector<std::function<void()>> steps = {
            [&] {
                const POINT at = CellPoint(d, 42, CDrumDlg::kName);
                ui::Press(&d, at.x, at.y);
                ui::Release(&d, at.x, at.y);
            },
            [&] {
                ASSERT_NE(d.activeEditBox, nullptr);
                d.activeEditBox->SetText("");
                ui::Type(d.activeEditBox, "0123456789012345678901234567890123456789");
                ui::Key(d.activeEditBox, VK_RETURN);
            },
        };
        for (const auto& m : moves) {
            steps.push_back([&d, m] {
                CDCPort port(&d);
                d.SetScrollPos(CDrumDlg::kScroll, std::min(RowOf(m.from), 128 - d.grid.visibleRows));
                d.OnCellClick(RowOf(m.from), CDrumDlg::kName);
                ASSERT_NE(d.activeEditBox, nullptr);
                ui::Key(d.activeEditBox, VK_TAB, m.shift ? ui::kShift : ui::kNone);
            });
            steps.push_back([&d, &reached] {
                reached.push_back(d.currentKey);
                ASSERT_NE(d.activeEditBox, nullptr);
                const int row = RowOf(d.currentKey);
                EXPECT_GE(row, d.grid.topRow);
                EXPECT_LT(row, d.grid.topRow + d.grid.visibleRows);
                ui::Key(d.activeEditBox, VK_RETURN);
            });
        }
        steps.push_back([&d] { ui::ClickControl(&d, IDOK); });
        testsupport::ChainSteps(steps);
    });
    std::vector<int> expected;
    for (const auto& m : moves) expected.push_back(m.to);
    EXPECT_EQ(reached, expected);
    EXPECT_STREQ(lib.GetDrumEntry(42)->name, "0123456789012345678901234567890");
    EXPECT_TRUE(lib.IsModified());
}

// The voice chooser's "3" (cell 2) stores 2; the note-head palette's cell 5 stores 5.
TEST_F(DrumDlgTest, TheVoiceAndNoteHeadChoosersStoreTheirChoice) {
    Edit([&](CDrumDlg& d) {
        testsupport::ChainSteps({
            [&] {
                const POINT voice = CellPoint(d, 42, CDrumDlg::kVoice);
                ui::Press(&d, voice.x, voice.y);
            },
            [] { testsupport::ChooseInPopup(2); },
            [&] {
                const POINT head = CellPoint(d, 42, CDrumDlg::kNoteHead);
                ui::Press(&d, head.x, head.y);
            },
            [] { testsupport::ChooseInPopup(5); },
            [&] { ui::ClickControl(&d, IDOK); },
        });
    });
    EXPECT_EQ(lib.GetDrumEntry(42)->voice, 2);
    EXPECT_EQ(lib.GetDrumEntry(42)->noteHead, 5);
}

// Dragging upward from the press raises the position one step per 2 pixels, never past 10; a
// release outside the box gives false and the start position.
TEST_F(DrumDlgTest, TheStaffPositionPickerFollowsThePointer) {
    const struct {
        int start, dy;
        bool outside;
        int position;
        bool inside;
    } cases[] = {{0, -6, false, 3, true}, {2, -7, false, 5, true}, {-4, 9, false, -8, true},
                 {8, -8, false, 10, true}, {1, -5, true, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.dy);
        lib.GetDrumEntry(42)->position = std::int8_t(c.start);
        Edit([&](CDrumDlg& d) {
            const POINT at = CellPoint(d, 42, CDrumDlg::kPosition, 9);
            RECT cell;
            const int mid = d.grid.GetCellRect(RowOf(42), CDrumDlg::kPosition, &cell);
            const int y = (cell.top + cell.bottom) / 2;
            const RECT box = CDrumLib::StaffPositionBox(mid, y, c.start);
            const int endX = c.outside ? box.right + 30 : mid;
            ui::Drag(&d, {at, POINT{mid, y + c.dy / 2}, POINT{endX, y + c.dy}});
            ui::ClickControl(&d, IDOK);
        });
        EXPECT_EQ(lib.GetDrumEntry(42)->position, c.position);
        EXPECT_EQ(lib.IsModified(), c.inside);
        lib.SetModified(0);
    }
}
