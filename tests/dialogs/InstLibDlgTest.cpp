// The instrument library's dialog on the built-in instruments: inserting copies the selected row
// without its names (an empty library gets an empty instrument), deleting the only row leaves no
// selection, names and abbreviations typed over a row are cut to 23 and 7 bytes and Tab moves on
// to the next row (wrapping), clef 11 makes an instrument percussion, a port chosen with Alt
// reaches the later rows that shared the old port and channel, dragging a row's handle moves it,
// and a value field stores what it ends with.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "model/RecordTestSupport.h"
#include "framework/CodePage.h"
#include "framework/Dialog.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "libraries/InstLib.h"
#include "dialogs/InstLibDlg.h"
#include "model/Preferences.h"
#include "platform/DlgEdit.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "support/Bytes.h"
#include "support/StepChain.h"
#include "support/TempHome.h"

namespace {

namespace ui = fw::uitest;

bool Exists(const std::string& path) { return std::ifstream(fw::ToUtf8(path)).good(); }
std::string Name(const InstrumentDef& d) { return CInstLib::NameOf(d); }
std::string Abbreviation(const InstrumentDef& d) { return std::string(d.abbreviation, strnlen(d.abbreviation, 16)); }

class InstLibDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDrawing();
        FileSpec::CreateFolder(CLibrary::FolderPath().c_str());
        ASSERT_TRUE(lib.BuildDefaults());
        lib.SetModified(0);
        g_platform.libraryFiles.instrument = FileSpec{};
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 0);
    }
    void TearDown() override { session.reset(); }

    // Runs the library's Edit with `step` answering the dialog.
    void Edit(std::function<void(CInstLibDlg&)> step) {
        if (!session) session = std::make_unique<ui::Session>();
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CInstLibDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        lib.Edit();
        ui::RunUntilIdle();
        ASSERT_FALSE(ui::ModalsRun().empty());
        EXPECT_EQ(ui::ModalsRun().back(), CInstLibDlg::kTemplateId);
    }
    // A button as the user clicks it: enabled or not as the dialog's tick leaves it.
    static void ClickButton(CInstLibDlg& d, int id) {
        ui::Call([&d] { d.OnTick(); });
        ui::ClickControl(&d, id);
    }
    // A press (and release) in a cell of a row, dy pixels below its top.
    static void PressCell(CInstLibDlg& d, int row, int column, int dy) {
        RECT cell;
        d.grid.GetCellRect(row, column, &cell);
        ui::Press(&d, cell.left + 6, cell.top + dy);
        ui::Release(&d, cell.left + 6, cell.top + dy);
    }

    testsupport::TempHome home;
    recordtest::CleanGlobals clean;
    std::unique_ptr<ui::Session> session;
    CInstLib lib;
};

}  // namespace

TEST_F(InstLibDlgTest, InsertAndDeleteFollowTheSelection) {
    const std::string third = Name(*lib.GetInstrument(3));
    bool insertEnabled = false, deleteEnabled = true;
    Edit([&](CInstLibDlg& d) {
        // Nothing selected: Insert and Delete are grey.
        d.OnTick();
        insertEnabled = d.GetDlgItem(CInstLibDlg::kInsert)->IsWindowEnabled();
        deleteEnabled = d.GetDlgItem(CInstLibDlg::kDelete)->IsWindowEnabled();
        d.selectedRow = 3;
        ClickButton(d, CInstLibDlg::kInsert);
        ui::ClickControl(&d, IDOK);
    });
    EXPECT_FALSE(insertEnabled);
    EXPECT_FALSE(deleteEnabled);
    ASSERT_EQ(lib.GetCount(), CInstLib::kBuiltIns + 1);
    InstrumentDef expected;
    CInstLib::MakeInstrument(expected, 3);
    std::memset(expected.name, 0, sizeof expected.name);
    std::memset(expected.abbreviation, 0, sizeof expected.abbreviation);
    EXPECT_EQ(std::memcmp(lib.GetInstrument(3), &expected, sizeof expected), 0);
    EXPECT_EQ(Name(*lib.GetInstrument(4)), third);
    EXPECT_TRUE(lib.IsModified());

    // Cleared, then an insert into the empty library, then the only row deleted.
    int selected = 0, afterDelete = 0;
    Edit([&](CInstLibDlg& d) {
        ClickButton(d, CInstLibDlg::kClear);
        ui::Call([&] { EXPECT_EQ(lib.GetCount(), 0); });
        ClickButton(d, CInstLibDlg::kInsert);
        ui::Call([&] {
            selected = d.selectedRow;
            ASSERT_EQ(lib.GetCount(), 1);
            const InstrumentDef& made = *lib.GetInstrument(0);
            EXPECT_EQ(made.voices, 1);
            EXPECT_EQ(made.lowKey, 0);
            EXPECT_EQ(made.highKey, 127);
            EXPECT_EQ(made.program, -1);
            EXPECT_EQ(Name(made), "");
        });
        ClickButton(d, CInstLibDlg::kDelete);
        ui::Call([&] {
            afterDelete = d.selectedRow;
            d.OnTick();
            deleteEnabled = d.GetDlgItem(CInstLibDlg::kDelete)->IsWindowEnabled();
            insertEnabled = d.GetDlgItem(CInstLibDlg::kInsert)->IsWindowEnabled();
        });
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(afterDelete, -1);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_TRUE(insertEnabled);
    // Cancel put the library back.
    EXPECT_EQ(lib.GetCount(), CInstLib::kBuiltIns + 1);
}

// Names typed into the edit box over a row: the name from the upper line, the abbreviation from
// the lower one, each cut; Tab carries the edit to the next row's same line, from the last row to
// the first, and Shift+Tab back.
TEST_F(InstLibDlgTest, TypedNamesAreCutAndTabMovesBetweenRowsWrapping) {
    const int last = CInstLib::kBuiltIns - 1;
    std::vector<int> rowsEdited;
    Edit([&](CInstLibDlg& d) {
        const auto typed = [&d](const char* text, int key, UINT mods) {
            return [&d, text, key, mods] {
                ASSERT_NE(d.activeEditBox, nullptr);
                if (text) ui::Type(d.activeEditBox, text);
                ui::Key(d.activeEditBox, key, mods);
            };
        };
        const auto row = [&] { rowsEdited.push_back(d.currentRow); };
        testsupport::ChainSteps({
            [&] { PressCell(d, 0, CInstLibDlg::kNames, 4); },
            [&] { EXPECT_EQ(d.nameHalf, 1); },
            // Thirty characters after the name's own: the name keeps 23 bytes.
            typed("abcdefghijklmnopqrstuvwxyz0123", VK_RETURN, ui::kNone),
            [&] {
                EXPECT_EQ(d.activeEditBox, nullptr);
                PressCell(d, 1, CInstLibDlg::kNames, 20);
            },
            [&] {
                ASSERT_NE(d.activeEditBox, nullptr);
                EXPECT_EQ(d.nameHalf, 0);
                d.activeEditBox->SetText("");
            },
            typed("Abbreviation", VK_TAB, ui::kNone),
            row,
            // The last row's abbreviation, then Tab wraps to the first and Shift+Tab back.
            [&] { d.OnCellClick(last, CInstLibDlg::kNames); },
            typed(nullptr, VK_TAB, ui::kNone),
            row,
            typed(nullptr, VK_TAB, ui::kShift),
            row,
            [&] {
                EXPECT_EQ(d.nameHalf, 0);
                EXPECT_GE(d.currentRow, d.grid.topRow);
                EXPECT_LT(d.currentRow, d.grid.topRow + d.grid.visibleRows);
                ui::ClickControl(&d, IDOK);
            },
        });
    });
    EXPECT_EQ(rowsEdited, (std::vector<int>{2, 0, last}));
    EXPECT_EQ(Name(*lib.GetInstrument(0)), "Altoabcdefghijklmnopqrs");
    EXPECT_EQ(Abbreviation(*lib.GetInstrument(1)), "Abbrevi");
    EXPECT_TRUE(lib.IsModified());
}

TEST_F(InstLibDlgTest, ClefsPortsDragsAndValues) {
    const int rows = CInstLib::kBuiltIns;
    // Rows 1, 4 and 6 share a port and channel; rows 5 and 6 another channel.
    for (int r = 0; r < rows; ++r) {
        InstrumentDef& def = *lib.GetInstrument(r);
        def.port = 7;
        def.channel = r == 5 ? 3 : 0;
    }
    const std::string first = Name(*lib.GetInstrument(0)), second = Name(*lib.GetInstrument(1));
    Edit([&](CInstLibDlg& d) {
        // Clef 11 makes the instrument percussion with the same transposed clef.
        d.ApplyClef(0, CInstLibDlg::kClef, 11);
        // Tablature's clef makes a tablature staff; the transposed clef alone changes nothing else.
        d.ApplyClef(2, CInstLibDlg::kClef, 13);
        d.ApplyClef(3, CInstLibDlg::kTransposedClef, 4);
        // A port with Alt: this row and the later rows on port 7, channel 0; not row 5 (channel 3)
        // nor the rows above.
        d.ApplyPort(4, 9, true);
        d.ApplyPort(10, 11, false);
        // A value field: the playback transposition of row 7.
        d.currentRow = 7;
        d.currentColumn = CInstLibDlg::kTranspose;
        d.OnNumericValue(-12);
        // Row 0's handle dragged down to row 1.
        RECT from, to;
        d.grid.GetCellRect(0, CInstLibDlg::kHandle, &from);
        d.grid.GetCellRect(1, CInstLibDlg::kHandle, &to);
        ui::Drag(&d, {POINT{from.left + 5, from.top + 5}, POINT{from.left + 5, from.top + 15},
                      POINT{to.left + 5, to.top + 5}});
        ui::Call([&] { EXPECT_EQ(d.selectedRow, 1); });
        ui::ClickControl(&d, IDOK);
    });
    const InstrumentDef& percussion = *lib.GetInstrument(1);
    EXPECT_EQ(Name(percussion), first);
    EXPECT_EQ(Name(*lib.GetInstrument(0)), second);
    EXPECT_EQ(percussion.staffKind, 1);
    EXPECT_EQ(percussion.clef, 11);
    EXPECT_EQ(percussion.transposedClef, 11);
    EXPECT_EQ(lib.GetInstrument(2)->staffKind, 2);
    EXPECT_EQ(lib.GetInstrument(3)->staffKind, 0);
    EXPECT_EQ(lib.GetInstrument(3)->transposedClef, 4);
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const int port = r == 10 ? 11 : (r >= 4 && r != 5) ? 9 : 7;
        EXPECT_EQ(lib.GetInstrument(r)->port, port);
    }
    EXPECT_EQ(lib.GetInstrument(5)->channel, 3);
    EXPECT_EQ(lib.GetInstrument(7)->playbackTranspose, -12);
}

// OK writes a changed library to its file with auto-save on; OK without a change writes
// nothing, and Cancel after Save As keeps the new file and name but puts the library back.
TEST_F(InstLibDlgTest, SavingThroughTheDialog) {
    g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
    FileSpec& record = g_platform.libraryFiles.instrument;
    fw::CopyText(record.name, sizeof record.name, "Band.lib");
    const std::string path = CLibrary::FolderPath() + "Band.lib";
    Edit([&](CInstLibDlg& d) { ui::ClickControl(&d, IDOK); });
    EXPECT_FALSE(Exists(path));
    Edit([&](CInstLibDlg& d) {
        d.currentRow = 2;
        d.currentColumn = CInstLibDlg::kVoices;
        d.OnNumericValue(3);
        ui::ClickControl(&d, IDOK);
    });
    const std::vector<std::uint8_t> saved = testsupport::ReadBytes(path);
    ASSERT_EQ(saved.size(), 4u + 2 + 12 + 358u * CInstLib::kBuiltIns);
    EXPECT_EQ(saved[18 + 2 * 358 + 206], 3);
    EXPECT_FALSE(lib.IsModified());
}

// Clear empties the dialog's file name with the list; Cancel gives back both the list and the
// name the library's file has, so the next automatic save does not ask for one.
TEST_F(InstLibDlgTest, CancelAfterClearKeepsTheLibrarysFileName) {
    FileSpec& record = g_platform.libraryFiles.instrument;
    fw::CopyText(record.name, sizeof record.name, "Band.lib");
    std::string titleAfterClear = "?";
    Edit([&](CInstLibDlg& d) {
        ClickButton(d, CInstLibDlg::kClear);
        ui::Call([&] { titleAfterClear = d.record.name; });
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(titleAfterClear, "") << "Clear empties the dialog's file name";
    EXPECT_EQ(lib.GetCount(), CInstLib::kBuiltIns);
    EXPECT_STREQ(record.name, "Band.lib");
}
