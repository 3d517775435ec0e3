// Options > 乐器管理 in the running program: with a definitions file in the writable data
// folder, the assignment dialog gives an output port's channel an instrument, OK writes
// INSTRMAP.INI beside it, and the track on that port and channel shows the instrument's names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "InstrMgr/InstrDialogs.h"
#include "InstrMgr/InstrTreeDlg.h"
#include "InstrMgr/NameMgr.h"
#include "framework/Controls.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Devices.h"
#include "support/ListClick.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"

namespace {

// Binary mode keeps the CR LF pairs, which the tests search for. A path that can't be opened gives
// an empty string, so a missing file shows up as a failed search.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ClickRow(CDialog& d, int id, int row) { testsupport::ClickListRow(d, id, row); }

}  // namespace

TEST(InstrumentManagerAppTest, TheAssignmentDialogGivesAChannelItsInstrumentAndWritesTheMap) {
    fw::ResetAllGlobals();
    testsupport::TempHome home;
    std::filesystem::create_directories(fw::UserDataFolder());
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before RunOnScore starts the program and its start-up loads the definitions.
    std::ofstream(fw::UserDataFolder() + "/MASTER.INS", std::ios::binary)
        << ".Patch Names\r\n[Strings Bank]\r\n0=Warm Strings\r\n1=Bright Strings\r\n"
           ".Instrument Definitions\r\n[Studio Module]\r\nPatch[*]=Strings Bank\r\n";
    const std::string map = fw::UserDataFolder() + "/INSTRMAP.INI";
    CDevices ports;
    // The ids 7 and 8 differ from the list positions 0 and 1 on purpose: the track is given an id,
    // while the map's key below is made from the position.
    for (const auto& [id, name] : {std::pair{7, "Test Out"}, std::pair{8, "Second Out"}}) {
        DeviceRecord record{};
        record.id = id;
        std::snprintf(record.name, sizeof record.name, "%s", name);
        ports.Add(record);
    }
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
        CDevices* saved = GetMidiOutPorts();
        SetMidiOutPorts(&ports);
        CTrack* track = doc->GetScore()->GetTrack(0);
        track->SetDevice(8);
        // Each of the eight voices gets channel 2, counted from 0 and shown as 3, and program 1
        // with no bank. Patch[*] leads that program to Strings Bank, where entry 1 is "Bright
        // Strings".
        for (int v = 0; v < 8; ++v) {
            track->SetVoiceChannel(v, 2);
            track->SetVoicePatch(v, std::int32_t(kNoBankBits | 1), false);
        }
        char before[128] = {}, after[128] = {};
        // Read before the dialog runs, so that the later comparison shows the assignment brought
        // the name in.
        track->GetVoicePatchName(0, before, sizeof before);
        std::vector<std::string> items;
        // Set up before the menu command, because the dialog runs inside that command and has to
        // be answered there. The rows are copied out to be checked once it has closed.
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto* list = static_cast<CListBox*>(d.GetDlgItem(CAssignInstrumentsDlg::kPorts));
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                items.emplace_back(text.c_str());
            }
            // Rows count from 0 with sixteen channels to a port: the second port's third channel
            // is 16 * 1 + 2 = 18.
            ClickRow(d, CAssignInstrumentsDlg::kPorts, 16 + 2);  // port 2, channel 3
            // Row 0 is "<default>", so the only defined instrument is row 1.
            ClickRow(d, CAssignInstrumentsDlg::kInstruments, 1);  // Studio Module
            fw::uitest::ClickControl(&d, IDOK);
        });
        const fw::MenuBarEntryState state = fw::ChooseFromMenuBar(frame, 36402);
        EXPECT_TRUE(state.enabled);
        fw::uitest::RunUntilIdle();
        const std::vector<UINT>& modals = fw::uitest::ModalsRun();
        ASSERT_FALSE(modals.empty());
        EXPECT_EQ(modals.back(), CAssignInstrumentsDlg::kTemplateId);
        // Two ports of sixteen channels make 32 rows. The assertion also guards the index 18
        // below.
        ASSERT_EQ(items.size(), 32u);
        EXPECT_EQ(items[18], "2: Second Out / 3");
        // The key is the port's position times 256 plus the channel, 1 * 256 + 2 = 258; the device
        // id 8 plays no part. The line breaks around it keep a longer key or name from matching.
        EXPECT_NE(ReadFile(map).find("\r\n258=Studio Module\r\n"), std::string::npos) << ReadFile(map);
        track->GetVoicePatchName(0, after, sizeof after);
        EXPECT_STRNE(before, "Bright Strings");
        EXPECT_STREQ(after, "Bright Strings");
        SetMidiOutPorts(saved);
    });
}

// Define in the assignment dialog opens the tree editor on the chosen instrument; a rename there
// and the editor's close button write MASTER.INS, and the assignment dialog lists the new name,
// its Cancel button now reading "Close".
TEST(InstrumentManagerAppTest, DefineOpensTheTreeEditorWhoseCloseWritesTheDefinitions) {
    fw::ResetAllGlobals();
    testsupport::TempHome home;
    std::filesystem::create_directories(fw::UserDataFolder());
    const std::string master = fw::UserDataFolder() + "/MASTER.INS";
    std::ofstream(master, std::ios::binary) << ".Patch Names\r\n[Strings Bank]\r\n0=Warm Strings\r\n"
                                               ".Instrument Definitions\r\n[Studio Module]\r\nPatch[*]=Strings Bank\r\n";
    CDevices ports;
    DeviceRecord record{};
    record.id = 7;
    std::snprintf(record.name, sizeof record.name, "%s", "Test Out");
    ports.Add(record);
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc*) {
        CDevices* saved = GetMidiOutPorts();
        SetMidiOutPorts(&ports);
        // Filled by the nested dialog handlers and checked after both dialogs have closed.
        std::vector<std::string> listed;
        std::string cancelText, editorSelection;
        fw::uitest::OnNextModal([&](CDialog& assign) {
            ClickRow(assign, CAssignInstrumentsDlg::kInstruments, 1);  // Studio Module
            fw::uitest::Call([&] {
                // Registered before Define is clicked, so the next modal dialog it answers is the
                // tree editor.
                fw::uitest::OnNextModal([&](CDialog& d) {
                    auto& editor = static_cast<CInstrumentTreeDlg&>(d);
                    CTreeCtrl* tree = editor.InstrumentTree();
                    // Taken before the rename, to show that the editor opened on the instrument
                    // chosen in the assignment dialog.
                    editorSelection = static_cast<const char*>(tree->GetItemText(tree->GetSelectedItem()));
                    // VK_F1 + 1 is F2, which starts the rename of the selected item. Return ends
                    // it before the editor is closed, so the new name is in place when the file is
                    // written.
                    fw::uitest::Key(tree, VK_F1 + 1);
                    fw::uitest::Type(tree, "Stage Module");
                    fw::uitest::Key(tree, VK_RETURN);
                    fw::uitest::ClickControl(&d, IDOK);
                });
            });
            fw::uitest::ClickControl(&assign, CAssignInstrumentsDlg::kDefine);
            // The list and the button are read after the Define click and while the assignment
            // dialog is still open; the new name and "Close" appear only once the editor is done.
            fw::uitest::Call([&] {
                auto* list = static_cast<CListBox*>(assign.GetDlgItem(CAssignInstrumentsDlg::kInstruments));
                for (int i = 0; i < list->GetCount(); ++i) {
                    CString text;
                    list->GetText(i, text);
                    listed.emplace_back(text.c_str());
                }
                cancelText = assign.GetDlgItem(IDCANCEL)->GetWindowText().c_str();
            });
            fw::uitest::ClickControl(&assign, IDOK);
        });
        fw::ChooseFromMenuBar(frame, 36402);
        fw::uitest::RunUntilIdle();
        const std::vector<UINT>& modals = fw::uitest::ModalsRun();
        ASSERT_GE(modals.size(), 2u);
        // Only the last two dialogs count, in the order they opened; the size assertion above
        // keeps end() - 2 in range.
        EXPECT_EQ(std::vector<UINT>(modals.end() - 2, modals.end()),
                  (std::vector<UINT>{CAssignInstrumentsDlg::kTemplateId, CInstrumentTreeDlg::kTemplateId}));
        EXPECT_EQ(editorSelection, "Studio Module");
        // The whole list is compared, so an old name left beside the new one would fail too.
        EXPECT_EQ(listed, (std::vector<std::string>{"<default>", "Stage Module"}));
        EXPECT_EQ(cancelText, "Close");
        // The renamed section must still be followed directly by its own Patch line.
        EXPECT_NE(ReadFile(master).find("\r\n[Stage Module]\r\nPatch[*]=Strings Bank\r\n"), std::string::npos)
            << ReadFile(master);
        SetMidiOutPorts(saved);
    });
}

// zelscript loads the definitions as start-up does (the installed MASTER.INS) and names the
// dialog that Options > 乐器管理 runs as it answers it: Cancel writes nothing, OK writes the
// assignments into the writable data folder.
TEST(InstrumentManagerAppTest, ZelscriptNamesTheAssignmentDialogAsItAnswersIt) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempHome home;
    testsupport::TempDir dir;
    const std::string zs = dir.path() + "/t.zs";
    const std::string map = fw::UserDataFolder() + "/INSTRMAP.INI";
    // The answer comes before the command, since the dialog needs it as soon as the command opens
    // it.
    std::ofstream(zs) << "new 1\nanswer cancel dialog\ncmd 36402\n";
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    EXPECT_NE(out.find("dialog 953: cancel\n"), std::string::npos) << out;
    // Loading the definitions must not put a message about the file into the tool's output.
    EXPECT_EQ(out.find("MASTER.INS"), std::string::npos) << out;
    // The cancelled run goes first: after the OK run the map exists, and this check would prove
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(map));
    std::ofstream(zs) << "new 1\nanswer ok dialog\ncmd 36402\n";
    // Emptied so that the search below can't be met by text from the first run.
    out.clear();
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    EXPECT_NE(out.find("dialog 953: ok\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(map));
}
