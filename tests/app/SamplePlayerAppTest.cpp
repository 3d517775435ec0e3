// The sample player in the running program: device definitions and a sound set in the writable
// data folder, the studio's output on the loopback. The score names its sound set, which opening
// selects; a track on the player's port shows its slot's sound on the transport bar's patch
// button, in the metronome dialog's player list and as its voice's patch name; the track
// window's patch chooser lists the definition's sounds as its menu tree; the name is saved again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MetroDlg.h"
#include "app/Transport.h"
#include "framework/Clock.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/Midi.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/RvqUtil.h"
#include "platform/SoundSets.h"
#include "platform/VSTDeviceDefs.h"
#include "sequencer/TrackView.h"
#include "sequencer/TrackWnd.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
namespace ui = fw::uitest;

namespace {

constexpr int kPlayerPort = 1000;
constexpr int kSlot = 2;  // "Celesta" of the first player

// The definitions and the sound set copied into the writable folder, where start-up and the
// score's sound-set name find them.
void InstallFixtures() {
    const fs::path user = fw::UserDataFolder();
    fs::create_directories(user / "VSTDevices" / "shared");
    fs::create_directories(user / "Sound Sets");
    const std::string devices = testsupport::TestDataPath("audio/devices");
    fs::copy_file(devices + "/orchestra.xml", user / "VSTDevices" / "orchestra.xml");
    fs::copy_file(devices + "/shared/common.xml", user / "VSTDevices" / "shared" / "common.xml");
    fs::copy_file(testsupport::TestDataPath("audio/soundsets/lf.txt"), user / "Sound Sets" / "lf.txt");
}

struct Seen {
    std::string soundSet, slotOfSet, patchButton, patchName, label, displayName;
    bool deviceRead = false, buttonEnabled = false, saved = false;
    std::vector<std::string> players;
    std::vector<ui::MenuItem> patchMenu;
    std::string chosenSound, reopenedSet;
};

}  // namespace

TEST(SamplePlayerAppTest, ATrackOnAPlayersPortShowsItsSlotAndChoosesFromTheDefinitionsTree) {
    fw::ResetAllGlobals();
    fw::EnsureGraphics();
    testsupport::TempHome home;
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    InstallFixtures();
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Sample Studio 1");  // the first output: opened at a first start
    Seen seen;
    testsupport::RunOnScoreFile(testsupport::TestDataPath("audio/soundset-score.zel"),
                                [&](testsupport::RunningApp& app, CFrameWnd* frame, CZelDoc* doc) {
        seen.soundSet = SoundSets::Current().fileName;
        seen.slotOfSet = SoundSets::Current().players[0].slots[kSlot];
        seen.deviceRead = GetVSTDeviceDefs()->FindForPort(kPlayerPort) != nullptr;
        SoundSets::GetPortDisplayName(kPlayerPort, seen.displayName);

        // The first track moves to the first player's port, its voices on the third slot; so
        // does the thru.
        CTrack* track = doc->GetScore()->GetTrack(0);
        track->SetDevice(kPlayerPort);
        for (int v = 0; v < 8; ++v) {
            track->SetVoiceChannel(v, kSlot);
            track->SetVoicePatch(v, 0, false);
        }
        g_preferences.SetWord(Preferences::kThruDevice, kPlayerPort);
        g_preferences.SetWord(Preferences::kThruChannel, kSlot);
        app.OnCommandRange(CZelApp::kThruCommand);  // the thru changed: the bar shows it
        seen.patchButton = g_app.transport->thruPatch.text;
        seen.buttonEnabled = g_app.transport->thruPatch.GetState() != 2;
        char name[CTrack::kPatchNameSize] = {};
        track->GetVoicePatchName(0, name, sizeof name);
        seen.patchName = name;

        // The metronome dialog lists the player's sounds for its port.
        g_preferences.SetWord(Preferences::kAccentedClick + 6, kPlayerPort);
        ui::OnNextModal([&](CDialog& d) {
            auto* slots = static_cast<CComboBox*>(d.GetDlgItem(CMetroDlg::kAccented.channel));
            for (int i = 0; i < slots->GetCount(); ++i) {
                CString text;
                slots->GetLBText(i, text);
                seen.players.emplace_back(text.c_str());
            }
            CString label;
            d.GetDlgItem(CMetroDlg::kAccented.label)->GetWindowText(label);
            seen.label = label.c_str();
            ui::ClickControl(&d, IDCANCEL);
        });
        frame->SendMessage(WM_COMMAND, 36204, 0);

        // The track window's patch cell: the definition's sounds, Timpani (the fifth) chosen.
        fw::ChooseFromMenuBar(frame, 37001);
        ui::RunUntilIdle();
        CTrackView& view = *g_app.trackWnd->GetView();
        const RECT c = CTrackView::CellRect(0, trackcols::PositionOfKind(trackcols::kPatch));
        ui::AnswerMenu(1000 + 1 + 4);
        const int x = int(c.left + c.right) / 2, y = int(c.top + c.bottom) / 2;
        fw::clocktest::SetManual(fw::GetTickCount());
        ui::Press(&view, x, y);
        ui::Call([] { fw::clocktest::Advance(200); });  // held: the chooser, not the inline field
        ui::Tick();
        ui::Release(&view, x, y);
        ui::RunUntilIdle();
        if (!ui::Menus().empty()) seen.patchMenu = ui::Menus().back().items;
        seen.chosenSound = track->GetVoiceDefName(0);

        // Saved, the score names its sound set again.
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*doc->GetScore(), *doc);
        const std::string text(bytes.begin(), bytes.end());
        seen.saved = text.find(std::string("SSET\0\0\0\x08\0\x06lf.txt", 16)) != std::string::npos;
    });
    fw::clocktest::Reset();
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);

    EXPECT_EQ(seen.soundSet, "lf.txt");
    EXPECT_EQ(seen.slotOfSet, "Celesta");
    EXPECT_TRUE(seen.deviceRead) << "the sample player's device is read without an engine instrument";
    EXPECT_EQ(seen.displayName, "Orchestra Player 1 - Keys");
    EXPECT_EQ(seen.patchButton, "Celesta");
    EXPECT_TRUE(seen.buttonEnabled);
    EXPECT_EQ(seen.patchName, "Celesta");
    EXPECT_EQ(seen.players, (std::vector<std::string>{"Concert Grand", "Harpsichord", "Celesta", "Slot 4", "Slot 5",
                                                      "Slot 6", "Slot 7", "Organ"}));
    EXPECT_EQ(seen.label, "Player:");
    ASSERT_EQ(seen.patchMenu.size(), 3u);
    EXPECT_EQ(seen.patchMenu[0].text, "None");
    EXPECT_EQ(seen.patchMenu[1].text, "Strings");
    ASSERT_EQ(seen.patchMenu[2].text, "Percussion");
    ASSERT_EQ(seen.patchMenu[2].popup.size(), 2u);
    EXPECT_EQ(seen.patchMenu[2].popup[0].text, "Timpani");
    EXPECT_EQ(seen.patchMenu[2].popup[0].id, 1005u);
    EXPECT_EQ(seen.chosenSound, "Timpani");
    EXPECT_TRUE(seen.saved);
}
