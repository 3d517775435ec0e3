// The instrument manager's small dialogs driven as a user would: the assignment of instruments
// to output ports and channels (and INSTRMAP.INI behind it), the choice of instruments to
// import, and the bank and patch number fields with their ranges.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrDialogs.h"
#include "InstrMgr/NameMgr.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "support/ListClick.h"
#include "FakeInstrHost.h"

using namespace instr;
namespace ui = fw::uitest;

namespace {

using instrtest::FakeHost;
using instrtest::ReadFile;

// Reads the rows one by one in list order. The loop condition also tests the pointer, so a dialog
// without that control gives an empty vector. The cast is unchecked: the id must be that of a list
// box.
std::vector<std::string> Items(CDialog& d, int id) {
    std::vector<std::string> out;
    auto* list = static_cast<CListBox*>(d.GetDlgItem(id));
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        out.emplace_back(text.c_str());
    }
    return out;
}

// "(none)" stands both for a list with nothing selected (a negative GetCurSel) and for a missing
// control, so a test that expects it should also check that the list has its rows.
std::string Selected(CDialog& d, int id) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(id));
    if (!list || list->GetCurSel() < 0) return "(none)";
    CString text;
    list->GetText(list->GetCurSel(), text);
    return text.c_str();
}

void ClickRow(CDialog& d, int id, int row, UINT mods = ui::kNone) { testsupport::ClickListRow(d, id, row, mods); }

// The order of the members matters: db keeps a pointer to host, and the session is started last.
// As members are destroyed in reverse, the session goes first, then db, then the host it points
// to.
class InstrDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        // Removes what an earlier test wrote, so that no old INSTRMAP.INI is there when a dialog
        // reads or writes it.
        std::filesystem::remove_all(fw::UserDataFolder());
        db.SetHost(&host);
        // Two of the names differ only in letter case and must stay two instruments. The dialog
        // lists them in this order after <default>, so the row numbers the tests click are 1 for
        // Synth A, 2 for synth a and 3 for Module B.
        ReadInsText(db, ".Instrument Definitions\n[Synth A]\n[synth a]\n[Module B]\n");
        a = db.FindInstrument("Synth A");
        lowerA = db.FindInstrument("synth a");
        b = db.FindInstrument("Module B");
        session = std::make_unique<ui::Session>();
    }
    FakeHost host;
    InstrumentDatabase db;
    CInstrument* a = nullptr;
    CInstrument* lowerA = nullptr;
    CInstrument* b = nullptr;
    std::unique_ptr<ui::Session> session;
};

TEST_F(InstrDialogsTest, PortsAndChannelsAreListedOneItemEachAndDefineNeedsAPort) {
    struct Case {
        std::vector<std::string> ports;
        std::size_t items;
        std::string first, last;
    };
    // Two ports give 2 x 16 = 32 items. A port with an empty name still counts and gives 16, with
    // nothing between the colon and the slash. No ports give an empty list and a disabled Define
    // button.
    for (const Case& c : {Case{{"Out A", "Out B"}, 32, "1: Out A / 1", "2: Out B / 16"},
                          Case{{""}, 16, "1:  / 1", "1:  / 16"}, Case{{}, 0, "", ""}}) {
        host.ports = c.ports;
        std::vector<std::string> items, instruments;
        bool defineEnabled = true;
        std::string preselected;
        // The script must be handed over before the dialog is run, because the run returns only
        // once the dialog is closed. The script ends it with EndDialog, and the results it leaves
        // in these locals are checked afterwards.
        ui::OnNextModal([&](CDialog& d) {
            items = Items(d, CAssignInstrumentsDlg::kPorts);
            instruments = Items(d, CAssignInstrumentsDlg::kInstruments);
            defineEnabled = d.GetDlgItem(CAssignInstrumentsDlg::kDefine)->IsWindowEnabled();
            preselected = Selected(d, CAssignInstrumentsDlg::kInstruments);
            d.EndDialog(IDCANCEL);
        });
        RunAssignInstrumentsDlg(db, 0, 0);
        ASSERT_EQ(items.size(), c.items);
        if (!items.empty()) {
            EXPECT_EQ(items.front(), c.first);
            EXPECT_EQ(items.back(), c.last);
            EXPECT_EQ(preselected, "<default>") << "port 1, channel 1 preselected, on the default instrument";
        } else {
            EXPECT_EQ(preselected, "(none)");
        }
        EXPECT_EQ(instruments, (std::vector<std::string>{"<default>", "Synth A", "synth a", "Module B"}));
        EXPECT_EQ(defineEnabled, !c.ports.empty());
    }
}

TEST_F(InstrDialogsTest, ChannelsWithDifferentInstrumentsShowNoneAndTakeTheOneChosen) {
    host.ports = {"Out A", "Out B"};
    // Ports and channels count from 0 here, while the list is flat with 16 rows a port: (0, 1) is
    // row 1 and (1, 0) is row 1 x 16 + 0 = 16.
    db.AssignInstrument(0, 1, a);
    db.AssignInstrument(1, 0, lowerA);
    std::vector<std::string> shown;
    ui::OnNextModal([&](CDialog& d) {
        // The reading goes through ui::Call so that it takes its turn between the clicks. Read
        // directly, the list would be seen before the clicks had been carried out.
        auto note = [&] { ui::Call([&] { shown.push_back(Selected(d, CAssignInstrumentsDlg::kInstruments)); }); };
        note();                                                 // port 1 channel 1: <default>
        ClickRow(d, CAssignInstrumentsDlg::kPorts, 1);          // port 1 channel 2 alone: Synth A
        note();
        ClickRow(d, CAssignInstrumentsDlg::kPorts, 16, ui::kCtrl);  // and port 2 channel 1: synth a
        note();
        ClickRow(d, CAssignInstrumentsDlg::kInstruments, 3);    // Module B for both
        note();
        ClickRow(d, CAssignInstrumentsDlg::kPorts, 16);         // port 2 channel 1 alone
        note();
        ui::ClickControl(&d, IDOK);
    });
    RunAssignInstrumentsDlg(db, 0, 0);
    // The third entry is the mixed selection, Synth A with synth a. The last one shows that Module
    // B went to both channels and not just to the one clicked first.
    EXPECT_EQ(shown, (std::vector<std::string>{"<default>", "Synth A", "(none)", "Module B", "Module B"}));
    EXPECT_EQ(db.GetAssignedInstrument(0, 1), b);
    EXPECT_EQ(db.GetAssignedInstrument(1, 0), b);
    EXPECT_EQ(db.GetAssignedInstrument(0, 0), db.DefaultInstrument());
}

TEST_F(InstrDialogsTest, CancelReadsTheFileAgainAndOkWritesItWhileTheSwitchIsOn) {
    host.ports = {"Out A"};
    std::filesystem::create_directories(fw::UserDataFolder());
    const std::string path = fw::UserDataFolder() + "/INSTRMAP.INI";
    std::ofstream(path, std::ios::binary) << "0=Synth A\r\n";
    // Key 0 is port 1, channel 1. The assignment is loaded before the dialog opens, so that Cancel
    // has a state in the file to return to.
    ReadInstrMap(db, path);
    // Cancel: port 1 channel 1 goes back to the file's instrument; channel 2, which the file
    // does not name, keeps what the dialog gave it.
    ui::OnNextModal([&](CDialog& d) {
        // The dialog opens with row 0 selected, from the 0, 0 passed to it. The Ctrl click adds
        // row 1, so Module B goes to channels 1 and 2 together.
        ClickRow(d, CAssignInstrumentsDlg::kPorts, 1, ui::kCtrl);
        ClickRow(d, CAssignInstrumentsDlg::kInstruments, 3);
        ui::ClickControl(&d, IDCANCEL);
    });
    EXPECT_EQ(RunAssignInstrumentsDlg(db, 0, 0), IDCANCEL);
    EXPECT_EQ(db.GetAssignedInstrument(0, 0), a);
    EXPECT_EQ(db.GetAssignedInstrument(0, 1), b);
    EXPECT_EQ(ReadFile(path), "0=Synth A\r\n");
    EXPECT_EQ(host.changes, 0);

    // OK with the switch on (as a run starts): the file holds the dialog's assignments.
    EXPECT_TRUE(CAssignInstrumentsDlg::SaveChanges());
    // Nothing is clicked in the port list, so the instrument goes to the preselected port 1,
    // channel 1. Row 2 is synth a, which the file must then name with its exact letter case.
    ui::OnNextModal([&](CDialog& d) {
        ClickRow(d, CAssignInstrumentsDlg::kInstruments, 2);
        ui::ClickControl(&d, IDOK);
    });
    RunAssignInstrumentsDlg(db, 0, 0);
    EXPECT_EQ(ReadFile(path), InstrMapText(db).empty() ? "" : WithCrLf(InstrMapText(db)));
    EXPECT_NE(ReadFile(path).find("0=synth a\r\n"), std::string::npos);
    EXPECT_EQ(host.changes, 1);

    // OK with the switch off: the change stays in memory, the file as it was, and the next
    // dialog of the run starts with the switch off.
    const std::string before = ReadFile(path);
    // Starts as true, the opposite of what is expected, so that the check at the end passes only
    // if the script really read the box.
    bool checkedNext = true;
    ui::OnNextModal([&](CDialog& d) {
        // A click toggles the box, so this turns saving off only because the dialog opened with it
        // on. The switch outlives the dialog, which makes the order of the parts of this test
        // matter.
        ui::ClickControl(&d, CAssignInstrumentsDlg::kSave);
        ClickRow(d, CAssignInstrumentsDlg::kInstruments, 1);
        ui::ClickControl(&d, IDOK);
    });
    RunAssignInstrumentsDlg(db, 0, 0);
    EXPECT_EQ(db.GetAssignedInstrument(0, 0), a);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(CAssignInstrumentsDlg::SaveChanges());
    ui::OnNextModal([&](CDialog& d) {
        checkedNext = d.IsDlgButtonChecked(CAssignInstrumentsDlg::kSave) != 0;
        d.EndDialog(IDCANCEL);
    });
    RunAssignInstrumentsDlg(db, 0, 0);
    EXPECT_FALSE(checkedNext);
}

TEST_F(InstrDialogsTest, AFailedWriteKeepsThePreviousFileAndIsReported) {
    host.ports = {"Out A"};
    // The file's place is taken by a folder: nothing can be written there.
    std::filesystem::create_directories(fw::UserDataFolder() + "/INSTRMAP.INI");
    ui::OnNextModal([&](CDialog& d) {
        ClickRow(d, CAssignInstrumentsDlg::kInstruments, 1);
        ui::ClickControl(&d, IDOK);
    });
    RunAssignInstrumentsDlg(db, 0, 0);
    // The failure arrives as one message at the host, and the folder still standing shows that the
    // write did not clear away what was at the path.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.messages[0].empty());
    EXPECT_TRUE(std::filesystem::is_directory(fw::UserDataFolder() + "/INSTRMAP.INI"));
}

TEST_F(InstrDialogsTest, NumberFieldsRefuseWhatIsOutsideTheirRangeAndStayOpen) {
    struct Case {
        bool bank;
        const char* typed;
        int value;  // taken; -99: refused
        const char* message;
    };
    // -1 is a valid number in both dialogs, so refusal is marked with -99, which lies outside both
    // ranges. Blanks around a number are accepted. Digits too many for an int, as in 99999999999,
    // get the message about the range and not the one about a whole number.
    const Case cases[] = {
        {true, "16383", 16383, nullptr}, {true, "-1", -1, nullptr},  {true, "0", 0, nullptr},
        {true, "16384", -99, "请输入一个介于 -1 和 16383 之间的整数。"},
        {true, "-2", -99, "请输入一个介于 -1 和 16383 之间的整数。"},
        {true, "12x", -99, "请输入一个整数。"}, {true, "", -99, "请输入一个整数。"},
        {true, "99999999999", -99, "请输入一个介于 -1 和 16383 之间的整数。"},
        {false, "127", 127, nullptr}, {false, " 5 ", 5, nullptr},
        {false, "128", -99, "请输入一个介于 -1 和 127 之间的整数。"},
    };
    for (const Case& c : cases) {
        fw::msgboxtest::Capture boxes;
        CBankNumberDlg bank;
        CPatchNumberDlg patch;
        // One side is cast to the base so that both sides of the choice have a common type and dlg
        // refers to the dialog itself, not to a copy.
        CNumberDlg& dlg = c.bank ? static_cast<CNumberDlg&>(bank) : patch;
        const int field = c.bank ? int(CBankNumberDlg::kNumber) : int(CPatchNumberDlg::kNumber);
        // 7 lies in both ranges and is none of the accepted values in the table, so finding 7
        // again after a refusal shows that value was left alone.
        dlg.value = 7;
        std::string initial;
        ui::OnNextModal([&](CDialog& d) {
            initial = d.GetDlgItem(field)->GetWindowText();
            ui::Call([&] { d.SetDlgItemText(field, c.typed); });
            ui::Call([&] { d.SendMessage(WM_COMMAND, IDOK, 0); });
            ui::Call([&] { d.EndDialog(IDCANCEL); });  // reached only when OK left it open
        });
        // The result tells which step closed the dialog: IDOK when the number was taken, IDCANCEL
        // when OK left it open and the last step of the script had to end it.
        const INT_PTR result = dlg.DoModal();
        EXPECT_EQ(initial, "7");
        if (c.value != -99) {
            EXPECT_EQ(result, IDOK) << c.typed;
            EXPECT_EQ(dlg.value, c.value) << c.typed;
            EXPECT_TRUE(boxes.shown().empty()) << c.typed;
        } else {
            EXPECT_EQ(result, IDCANCEL) << c.typed;
            EXPECT_EQ(dlg.value, 7) << c.typed;
            ASSERT_EQ(boxes.shown().size(), 1u) << c.typed;
            EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), c.message) << c.typed;
        }
    }
}

TEST_F(InstrDialogsTest, ImportTakesExactlyTheChosenNamesInListOrder) {
    // "Two" is there twice, so a row cannot be identified by its text alone. Row 3 is the second
    // one.
    std::vector<std::string> names = {"One", "Two", "Three", "Two"};
    std::vector<bool> okEnabled;
    ui::OnNextModal([&](CDialog& d) {
        auto ok = [&] { ui::Call([&] { okEnabled.push_back(d.GetDlgItem(IDOK)->IsWindowEnabled()); }); };
        ok();
        ClickRow(d, CImportInstrumentsDlg::kNames, 2);
        ok();
        ClickRow(d, CImportInstrumentsDlg::kNames, 2, ui::kCtrl);  // off again
        ok();
        ClickRow(d, CImportInstrumentsDlg::kNames, 3, ui::kCtrl);
        // Row 3 is chosen before row 0, yet the result is One, Two: the order comes from the list
        // and not from the clicks.
        ClickRow(d, CImportInstrumentsDlg::kNames, 0, ui::kCtrl);
        ok();
        ui::Call([&] { d.SendMessage(WM_COMMAND, IDOK, 0); });
    });
    // The dialog writes the choice back into the vector it was given, so names must outlive it. OK
    // replaces the contents with the chosen names, and Cancel leaves them.
    CImportInstrumentsDlg dlg(names);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    // Cancel leaves the names as they were.
    std::vector<std::string> kept = {"A", "B"};
    ui::OnNextModal([&](CDialog& d) {
        ClickRow(d, CImportInstrumentsDlg::kNames, 0);
        ui::Call([&] { d.EndDialog(IDCANCEL); });
    });
    CImportInstrumentsDlg cancelled(kept);
    cancelled.DoModal();
    EXPECT_EQ(kept, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
