// The audio engine in the running program: start-up with "Use Engine" opens the stored null
// output and puts the General MIDI instrument on port 2000; the VST menu's audio parameters
// (401) show the stored values; recording (33308) arms a wave file that a play of the score
// through the instrument fills; a start-up that finds no instrument asks 418, and one that opens
// no output says so and plays through the MIDI ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/AudioPrefsDlg.h"
#include "app/TapeDeck.h"
#include "app/VSTWnd.h"
#include "audio/RackText.h"
#include "audio/EngineHost.h"
#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/UiTest.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "platform/PlugInRack.h"
#include "platform/RvqUtil.h"
#include "sequencer/TrackView.h"
#include "sequencer/TrackWnd.h"
#include "support/FakeEngine.h"
#include "support/MenuBoxScript.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "support/WavePeak.h"

namespace {

namespace fs = std::filesystem;

class AudioEngineAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
        ASSERT_TRUE(SaveRegDword("Preferences\\Audio", "Use Engine", 1));
    }
    void TearDown() override {
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    // The engine's output is the null driver (blocks rendered, nothing heard).
    static void UseTheNullOutput() {
        ASSERT_TRUE(SaveRegString("Preferences\\Audio", "Driver Name", fw::FromUtf8("[null] 无声输出").c_str()));
    }
    // The null output, the tests' LV2 plug-ins as the plug-in folder and no sound font.
    static void UseTestPlugInsOnTheNullOutput() {
        UseTheNullOutput();
        const std::string folder = std::string(std::getenv("ZEL_BUILD_DIR")) + "/test-lv2";
        ASSERT_TRUE(SaveRegString("Preferences\\Path Names", "VST Plugins", folder.c_str()));
        fw::audio::SetSystemSoundFont("");
    }
    testsupport::TempHome home;
};

using testsupport::WavePeak;

TEST_F(AudioEngineAppTest, TheVstMenuOpensTheAudioParametersAndRecordsAPlayedScoreToAWaveFile) {
    if (!fs::exists(fw::audio::SystemSoundFont())) GTEST_SKIP() << "no General MIDI sound font installed";
    ASSERT_NO_FATAL_FAILURE(UseTheNullOutput());
    ASSERT_TRUE(SaveRegDword("Preferences\\Audio", "Buffer Size", 1024));
    ASSERT_TRUE(SaveRegDword("Preferences\\Audio", "Bit Depth", 24));
    const std::string wave = home.root() + "/take.wav";
    fw::msgboxtest::Capture boxes;
    fw::filedialogtest::Script files;
    testsupport::RunningApp app;
    struct Seen {
        bool open = false, driverOpen = false, running = false;
        int rackPort = -1, rackCount = 0;
        bool parametersEnabled = false, recordEnabled = false, rackEnabled = false, folderEnabled = true;
        std::string driver;
        int bufferItem = -1, rateItem = -1;
        bool bits24 = false, panelEnabled = true;
        bool armed = false, recordingStarted = false, disarmedAfterStop = false;
        bool greyWhilePlaying = false;
        int played = 0, presets = -1;
        std::string folder, folderTitle;
        bool folderAsked = false;
    } seen;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZelDoc* doc = app.GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        fw::uitest::RunUntilIdle();
        seen.open = EngineHost::IsOpen();
        seen.driverOpen = EngineHost::DriverOpen();
        seen.running = EngineHost::AudioRunning();
        seen.rackCount = PlugInTable::GetCount();
        if (const PlugInSlot* slot = PlugInTable::GetSlot(0)) seen.rackPort = slot->GetPortId();
        seen.parametersEnabled = fw::ChooseFromMenuBar(frame, 33306, false).enabled;
        seen.recordEnabled = fw::ChooseFromMenuBar(frame, 33308, false).enabled;
        seen.rackEnabled = fw::ChooseFromMenuBar(frame, 33307, false).enabled;
        seen.folderEnabled = fw::ChooseFromMenuBar(frame, 33309, false).enabled;
        // The plug-in folder: chosen and stored; a cancel keeps it, and so does a refused folder.
        files.Answer(home.root() + "/fonts");
        fw::ChooseFromMenuBar(frame, 33309);
        fw::uitest::RunUntilIdle();
        files.Cancel();
        fw::ChooseFromMenuBar(frame, 33309);
        fw::uitest::RunUntilIdle();
        // The system's program folder cannot be selected: the chooser ends as a cancel.
        files.Answer("/usr");
        fw::ChooseFromMenuBar(frame, 33309);
        fw::uitest::RunUntilIdle();
        seen.folder = g_preferences.Text(Preferences::kVstFolder);
        if (files.asked().size() == 3) seen.folderTitle = files.asked()[0].title, seen.folderAsked = files.asked()[2].folder;

        // The audio parameters on the stored values; Cancel keeps them.
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CAudioPrefsDlg&>(d);
            char name[300] = {};
            dlg.GetComboText(CAudioPrefsDlg::kDriver, dlg.GetComboSel(CAudioPrefsDlg::kDriver), name, sizeof name);
            seen.driver = fw::ToUtf8(name);
            seen.bufferItem = dlg.GetComboSel(CAudioPrefsDlg::kBuffer);
            seen.rateItem = dlg.GetComboSel(CAudioPrefsDlg::kRate);
            seen.bits24 = dlg.GetCheck(CAudioPrefsDlg::kBits24);
            seen.panelEnabled = dlg.GetDlgItem(CAudioPrefsDlg::kPanel)->IsWindowEnabled();
            d.EndDialog(IDCANCEL);
        });
        fw::ChooseFromMenuBar(frame, 33306);
        fw::uitest::RunUntilIdle();

        // Record to a wave file, then play the score through the instrument.
        files.Answer(wave);
        fw::ChooseFromMenuBar(frame, 33308);
        fw::uitest::RunUntilIdle();
        seen.armed = EngineHost::RecordingArmed();
        // The instrument's font has loaded (beside start-up) before the play.
        fw::audio::PlugInRecord gm;
        EngineHost::GetInstrument(0, &gm);
        seen.presets = EngineHost::PresetCount(gm.id, 0, true);
        CScore* score = doc->GetScore();
        for (int t = 0; t < score->GetTrackCount(); ++t) score->GetTrack(t)->SetDevice(2000);
        frame->SendMessage(WM_COMMAND, CTapeDeck::kPlayFromStart, 0);
        fw::uitest::RunUntilIdle();
        seen.recordingStarted = EngineHost::RecordingStarted();
        fw::clocktest::Advance(100);  // the engine's blocks drive the song clock
        fw::uitest::RunUntilIdle();
        seen.greyWhilePlaying = PlaybackRunning() && !fw::ChooseFromMenuBar(frame, 33306, false).enabled;
        for (int ms = 0; ms < 4000 && GetTransportState() != 0; ms += 10) {
            fw::clocktest::Advance(10);
            fw::uitest::RunUntilIdle();
            ++seen.played;
        }
        frame->SendMessage(WM_COMMAND, CTapeDeck::kStop, 0);
        fw::uitest::RunUntilIdle();
        seen.disarmedAfterStop = !EngineHost::RecordingArmed() && !EngineHost::RecordingStarted();
    };
    fw::uitest::Session session;
    // The engine's null output runs its blocks from the virtual clock from the start on.
    fw::clocktest::SetManual(1000);
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.open);
    EXPECT_TRUE(seen.driverOpen);
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(seen.rackCount, 1);
    EXPECT_EQ(seen.rackPort, 2000);
    EXPECT_GE(seen.presets, 128);
    EXPECT_TRUE(seen.parametersEnabled);
    EXPECT_TRUE(seen.recordEnabled);
    EXPECT_TRUE(seen.rackEnabled);
    EXPECT_TRUE(seen.folderEnabled);
    EXPECT_EQ(seen.folder, home.root() + "/fonts");
    EXPECT_EQ(fw::ToUtf8(seen.folderTitle), "选择 VST 插件文件夹");
    EXPECT_TRUE(seen.folderAsked);
    EXPECT_EQ(seen.driver, "[null] 无声输出");
    EXPECT_EQ(seen.bufferItem, 4) << "a stored buffer of 1024 shows as 512";
    EXPECT_EQ(seen.rateItem, 0);
    EXPECT_TRUE(seen.bits24);
    EXPECT_FALSE(seen.panelEnabled) << "the null output has no control panel";
    EXPECT_TRUE(seen.armed);
    EXPECT_TRUE(seen.recordingStarted);
    EXPECT_TRUE(seen.greyWhilePlaying);
    EXPECT_GT(seen.played, 10);
    EXPECT_TRUE(seen.disarmedAfterStop);
    EXPECT_TRUE(boxes.shown().empty());
    int bits = 0;
    EXPECT_GT(WavePeak(wave, &bits), 0.01) << "the played notes sound in the file";
    EXPECT_EQ(bits, 24) << "the stored bit depth";
    EXPECT_FALSE(EngineHost::IsOpen()) << "the engine closes at exit";
}

// The rack window from the VST menu: its loading row puts a second GM instrument on port 2001,
// the first one muted there; a track set to 2001 in the track window's device cell plays through
// it into a recorded wave; the saved score carries the rack, and opened again puts it back.
TEST_F(AudioEngineAppTest, TheRackWindowLoadsAnInstrumentATrackPlaysThroughAndTheScoreKeepsTheRack) {
    if (!fs::exists(fw::audio::SystemSoundFont())) GTEST_SKIP() << "no General MIDI sound font installed";
    ASSERT_NO_FATAL_FAILURE(UseTheNullOutput());
    const std::string wave = home.root() + "/through.wav", saved = home.root() + "/racked.zel";
    fw::filedialogtest::Script files;
    VSTRackText::SetReloadQuestion([](const std::string&) { return true; });
    testsupport::RunningApp app;
    struct Seen {
        bool shownBefore = true, shown = false;
        int rackAfterLoad = 0, trackPort = -1;
        std::vector<int> ports;
        bool muted = false, chunkSaved = false;
        int rackAfterRemove = -1, rackReopened = -1, presets = -1;
        bool mutedReopened = false;
    } seen;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZelDoc* doc = app.GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        fw::uitest::RunUntilIdle();
        ASSERT_NE(g_app.vstWnd, nullptr);
        seen.shownBefore = g_app.vstWnd->IsVisible();
        fw::ChooseFromMenuBar(frame, 33307);
        fw::uitest::RunUntilIdle();
        seen.shown = g_app.vstWnd->IsVisible();

        // The loading row: the first instrument of the catalogue (command 3).
        const auto rows = rackview::Rows();
        ASSERT_GE(rows.size(), 2u);
        auto click = [&](const RECT& cell) {
            fw::uitest::Click(g_app.vstWnd->GetRackView(), int(cell.left + cell.right) / 2, int(cell.top + cell.bottom) / 2);
            fw::uitest::RunUntilIdle();
        };
        fw::uitest::AnswerMenu(3);
        click(rows[1].name);
        seen.rackAfterLoad = PlugInTable::GetCount();
        for (int i = 0; i < PlugInTable::GetCount(); ++i) seen.ports.push_back(PlugInTable::GetSlot(i)->GetPortId());
        click(rows[0].mute);
        seen.muted = PlugInTable::GetSlot(0)->IsMuted();

        // The first track goes to 2001 through the track window's device cell.
        CScore* score = doc->GetScore();
        for (int t = 0; t < score->GetTrackCount(); ++t) score->GetTrack(t)->SetDevice(2000);
        fw::ChooseFromMenuBar(frame, 37001);
        fw::uitest::RunUntilIdle();
        CTrackView& view = *g_app.trackWnd->GetView();
        const RECT c = CTrackView::CellRect(0, trackcols::PositionOfKind(trackcols::kDevice));
        // The output box runs while the button is held: the second entry (the new instrument).
        fw::uitest::Press(&view, int(c.left + c.right) / 2, int(c.top + c.bottom) / 2);
        testsupport::ChooseInMenuBoxes({1});
        fw::uitest::RunUntilIdle();
        seen.trackPort = score->GetTrack(0)->GetDevice();
        // The other tracks follow it, so that only the new instrument can sound; its font has
        // loaded before the play.
        for (int t = 1; t < score->GetTrackCount(); ++t) score->GetTrack(t)->SetDevice(2001);
        fw::audio::PlugInRecord gm;
        EngineHost::GetInstrument(0, &gm);
        seen.presets = EngineHost::PresetCount(gm.id, PlugInTable::GetSlot(1)->GetEngineHandle(), true);

        files.Answer(wave);
        fw::ChooseFromMenuBar(frame, 33308);
        fw::uitest::RunUntilIdle();
        frame->SendMessage(WM_COMMAND, CTapeDeck::kPlayFromStart, 0);
        fw::uitest::RunUntilIdle();
        for (int ms = 0; ms < 4000 && GetTransportState() != 0; ms += 10) {
            fw::clocktest::Advance(10);
            fw::uitest::RunUntilIdle();
        }
        frame->SendMessage(WM_COMMAND, CTapeDeck::kStop, 0);
        fw::uitest::RunUntilIdle();

        // Saved with the rack; the rack changed; the saved score opened again puts it back.
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*score, *doc);
        const std::string text(bytes.begin(), bytes.end());
        seen.chunkSaved = text.find("VSTD") != std::string::npos && text.find("<VST Rack>") != std::string::npos;
        std::ofstream(saved, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        PlugInTable::RemoveInstrument(1);
        PlugInTable::GetSlot(0)->SetMuted(false);
        seen.rackAfterRemove = PlugInTable::GetCount();
        ASSERT_NE(app.OpenDocumentFile(saved.c_str()), nullptr);
        fw::uitest::RunUntilIdle();
        seen.rackReopened = PlugInTable::GetCount();
        seen.mutedReopened = PlugInTable::GetSlot(0) && PlugInTable::GetSlot(0)->IsMuted();
    };
    fw::uitest::Session session;
    fw::clocktest::SetManual(1000);
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    VSTRackText::SetReloadQuestion(nullptr);
    ASSERT_TRUE(app.started);
    EXPECT_FALSE(seen.shownBefore);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.rackAfterLoad, 2);
    EXPECT_EQ(seen.ports, (std::vector<int>{2000, 2001}));
    EXPECT_TRUE(seen.muted);
    EXPECT_EQ(seen.trackPort, 2001);
    EXPECT_GE(seen.presets, 128);
    int bits = 0;
    EXPECT_GT(WavePeak(wave, &bits), 0.01) << "the first track sounds through the second instrument";
    EXPECT_TRUE(seen.chunkSaved);
    EXPECT_EQ(seen.rackAfterRemove, 1);
    EXPECT_EQ(seen.rackReopened, 2);
    EXPECT_TRUE(seen.mutedReopened);
}

// The tests' LV2 sine as the only instrument (no General MIDI font): the start-up puts it on
// port 2000, a play of the score through it records its sine at its gain port's 0.5 (one voice,
// whatever the velocity), and the score saved carries its LV2 state in the rack.
TEST_F(AudioEngineAppTest, AnLv2InstrumentJoinsTheRackAtStartUpAndPlaysTheScore) {
    ASSERT_NO_FATAL_FAILURE(UseTestPlugInsOnTheNullOutput());
    const std::string wave = home.root() + "/sine.wav";
    fw::filedialogtest::Script files;
    testsupport::RunningApp app;
    int rack = -1, port = -1;
    std::string name;
    bool stateSaved = false;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZelDoc* doc = app.GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        fw::uitest::RunUntilIdle();
        rack = PlugInTable::GetCount();
        ASSERT_GE(rack, 1);
        port = PlugInTable::GetSlot(0)->GetPortId();
        name = PlugInTable::GetSlot(0)->GetName();
        CScore* score = doc->GetScore();
        for (int t = 0; t < score->GetTrackCount(); ++t) score->GetTrack(t)->SetDevice(2000);
        files.Answer(wave);
        fw::ChooseFromMenuBar(frame, 33308);
        fw::uitest::RunUntilIdle();
        frame->SendMessage(WM_COMMAND, CTapeDeck::kPlayFromStart, 0);
        fw::uitest::RunUntilIdle();
        for (int ms = 0; ms < 4000 && GetTransportState() != 0; ms += 10) {
            fw::clocktest::Advance(10);
            fw::uitest::RunUntilIdle();
        }
        frame->SendMessage(WM_COMMAND, CTapeDeck::kStop, 0);
        fw::uitest::RunUntilIdle();
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*score, *doc);
        stateSaved = std::string(bytes.begin(), bytes.end()).find("<urn:zelmarin:test:sine>") != std::string::npos;
    };
    fw::uitest::Session session;
    fw::clocktest::SetManual(1000);
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::audio::SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    ASSERT_TRUE(app.started);
    EXPECT_EQ(rack, 1);
    EXPECT_EQ(port, 2000);
    EXPECT_EQ(name, "Test Sine");
    int bits = 0;
    EXPECT_NEAR(WavePeak(wave, &bits), 0.5, 0.002);
    EXPECT_TRUE(stateSaved);
}

// Two of the tests' sines in the rack (ports 2000 and 2001), both tracks of the score on the
// second, and so is the keyboard's thru. Removing the first (the rack window's Remove of its
// row) takes it out: the second becomes port 2000 and both tracks and the thru follow it; the
// track window marks both rows' device cells to be drawn again (before, only the current
// track's row was, and the other kept the old name).
TEST_F(AudioEngineAppTest, RemovingAnInstrumentMovesEveryTrackOnTheLaterOnesAndTheTrackWindowShowsEachRow) {
    ASSERT_NO_FATAL_FAILURE(UseTestPlugInsOnTheNullOutput());
    testsupport::RunningApp app;
    std::vector<int> portsBefore, portsAfter;
    int rackAfter = -1, thruAfter = -1;
    bool firstRowMarked = false, secondRowMarked = false;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZelDoc* doc = app.GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        fw::uitest::RunUntilIdle();
        ASSERT_EQ(PlugInTable::GetCount(), 1);
        fw::audio::PlugInRecord sine;
        ASSERT_TRUE(EngineHost::FindPlugInByName("Test Sine", &sine, -1));
        ASSERT_TRUE(PlugInTable::AddInstrument(1, sine));
        CScore* score = doc->GetScore();
        ASSERT_EQ(score->GetTrackCount(), 2);
        for (int t = 0; t < 2; ++t) score->GetTrack(t)->SetDevice(2001);
        for (int t = 0; t < 2; ++t) portsBefore.push_back(score->GetTrack(t)->GetDevice());
        g_preferences.SetWord(Preferences::kThruDevice, 2001);
        fw::ChooseFromMenuBar(frame, 37001);  // the track window
        fw::ChooseFromMenuBar(frame, 33307);  // the rack window
        fw::uitest::RunUntilIdle();
        CTrackView& view = *g_app.trackWnd->GetView();
        ASSERT_FALSE(view.GetUpdateRect(nullptr)) << "the track window is drawn";
        // What the first row's Remove does (the rack window's own test clicks it); the windows
        // are looked at before the event loop draws them.
        PlugInTable::RemoveInstrument(0);
        rackAfter = PlugInTable::GetCount();
        for (int t = 0; t < 2; ++t) portsAfter.push_back(score->GetTrack(t)->GetDevice());
        thruAfter = g_preferences.Word(Preferences::kThruDevice);
        RECT marked{};
        view.GetUpdateRect(&marked);
        const auto covers = [&](int row) {
            const RECT c = CTrackView::CellRect(row, trackcols::PositionOfKind(trackcols::kDevice));
            return marked.left <= c.left && marked.top <= c.top && marked.right >= c.right && marked.bottom >= c.bottom;
        };
        firstRowMarked = covers(0);
        secondRowMarked = covers(1);
        fw::uitest::RunUntilIdle();
    };
    fw::uitest::Session session;
    fw::clocktest::SetManual(1000);
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::audio::SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    ASSERT_TRUE(app.started);
    EXPECT_EQ(portsBefore, (std::vector<int>{2001, 2001}));
    EXPECT_EQ(rackAfter, 1);
    EXPECT_EQ(portsAfter, (std::vector<int>{2000, 2000}));
    EXPECT_EQ(thruAfter, 2000) << "the keyboard's thru follows the instrument";
    EXPECT_TRUE(firstRowMarked);
    EXPECT_TRUE(secondRowMarked);
}

// The rack window's Open on the tests' LV2 gain effect (no UI of its own) shows the generic
// editor of its one control port, "Gain" (0 to 2, 0.5 by default, a 1000-step slider). A page up
// on the slider moves it 100 steps: 0.5 + 100/1000 × 2 = 0.7, so the sine instrument's 0.5 comes
// out at 0.5 × 0.7 = 0.35 where the default gave 0.25. The editor window moved to (130, 90), 400
// by 300, keeps that rectangle in its slot; the score saved and opened again brings the effect
// back with its gain at 0.7 and the rectangle, and the note sounds at 0.35 again.
TEST_F(AudioEngineAppTest, TheGenericEditorOfAnLv2EffectSetsItsGainAndTheScoreKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(UseTestPlugInsOnTheNullOutput());
    const std::string before = home.root() + "/default.wav", after = home.root() + "/moved.wav",
                      reopened = home.root() + "/reopened.wav", saved = home.root() + "/gain.zel";
    fw::filedialogtest::Script files;
    VSTRackText::SetReloadQuestion([](const std::string&) { return true; });
    testsupport::RunningApp app;
    struct Seen {
        bool openGreyForSine = false, openGreyForGain = true, editorShown = false;
        std::string title, label, valueBefore, valueAfter;
        int sliderMin = -1, sliderMax = -1, sliderBefore = -1, sliderAfter = -1;
        float portAfter = -1;
        RECT rect{};
        int effectsReopened = -1;
        float portReopened = -1;
        RECT rectReopened{};
    } seen;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        CZelDoc* doc = app.GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        fw::uitest::RunUntilIdle();
        ASSERT_EQ(PlugInTable::GetCount(), 1);
        CScore* score = doc->GetScore();
        for (int t = 0; t < score->GetTrackCount(); ++t) score->GetTrack(t)->SetDevice(2000);
        auto play = [&](const std::string& wave) {
            files.Answer(wave);
            fw::ChooseFromMenuBar(frame, 33308);
            fw::uitest::RunUntilIdle();
            frame->SendMessage(WM_COMMAND, CTapeDeck::kPlayFromStart, 0);
            fw::uitest::RunUntilIdle();
            for (int ms = 0; ms < 4000 && GetTransportState() != 0; ms += 10) {
                fw::clocktest::Advance(10);
                fw::uitest::RunUntilIdle();
            }
            frame->SendMessage(WM_COMMAND, CTapeDeck::kStop, 0);
            fw::uitest::RunUntilIdle();
        };

        // The gain effect into the effects' loading row (the first effect of the catalogue).
        fw::ChooseFromMenuBar(frame, 33307);
        fw::uitest::RunUntilIdle();
        auto rowOf = [](bool effect, int index) {
            for (const rackview::Row& r : rackview::Rows())
                if (r.effect == effect && r.index == index) return r;
            return rackview::Row{};
        };
        auto click = [&](const RECT& cell) {
            fw::uitest::Click(g_app.vstWnd->GetRackView(), int(cell.left + cell.right) / 2, int(cell.top + cell.bottom) / 2);
            fw::uitest::RunUntilIdle();
        };
        fw::audio::PlugInRecord first;
        ASSERT_TRUE(EngineHost::GetEffect(0, &first));
        ASSERT_STREQ(first.name, "Test Gain");
        fw::uitest::AnswerMenu(3);
        click(rowOf(true, 0).name);
        ASSERT_EQ(PlugInTable::GetEffectCount(), 1);
        play(before);

        // Open, on the sine's row and on the effect's.
        fw::uitest::AnswerMenu(0);
        click(rowOf(false, 0).name);
        fw::uitest::AnswerMenu(1);
        click(rowOf(true, 0).name);
        const auto& menus = fw::uitest::Menus();
        ASSERT_GE(menus.size(), 2u);
        seen.openGreyForSine = (menus[menus.size() - 2].items[0].flags & MF_GRAYED) != 0;
        seen.openGreyForGain = (menus.back().items[0].flags & MF_GRAYED) != 0;
        PlugInSlot* gain = PlugInTable::GetEffect(0);
        CWnd* editor = gain->EditorWindow();
        ASSERT_NE(editor, nullptr);
        seen.editorShown = editor->IsWindowVisible();
        seen.title = fw::ToUtf8(editor->GetWindowText());
        CWnd* panel = editor->GetWindow(GW_CHILD);
        ASSERT_NE(panel, nullptr);
        auto* slider = static_cast<CSliderCtrl*>(panel->GetDlgItem(1000));
        ASSERT_NE(slider, nullptr);
        seen.label = fw::ToUtf8(panel->GetDlgItem(2000)->GetWindowText());
        seen.valueBefore = fw::ToUtf8(panel->GetDlgItem(3000)->GetWindowText());
        slider->GetRange(seen.sliderMin, seen.sliderMax);
        seen.sliderBefore = slider->GetPos();
        fw::uitest::Key(slider, VK_PRIOR);
        fw::uitest::RunUntilIdle();
        seen.sliderAfter = slider->GetPos();
        seen.valueAfter = fw::ToUtf8(panel->GetDlgItem(3000)->GetWindowText());
        editor->MoveWindow(130, 90, 400, 300);
        fw::uitest::RunUntilIdle();
        std::memcpy(&seen.rect, gain->EditorRect(), sizeof seen.rect);
        play(after);

        // Closing the editor keeps its rectangle; the score saved and opened again.
        editor->SendMessage(WM_CLOSE, 0, 0);
        fw::uitest::RunUntilIdle();
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*score, *doc);
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        PlugInTable::RemoveEffect(0);
        ASSERT_NE(app.OpenDocumentFile(saved.c_str()), nullptr);
        fw::uitest::RunUntilIdle();
        seen.effectsReopened = PlugInTable::GetEffectCount();
        ASSERT_EQ(seen.effectsReopened, 1);
        std::memcpy(&seen.rectReopened, PlugInTable::GetEffect(0)->EditorRect(), sizeof seen.rectReopened);
        ASSERT_TRUE(PlugInTable::GetEffect(0)->OpenEditor(0));
        fw::uitest::RunUntilIdle();
        CWnd* again = PlugInTable::GetEffect(0)->EditorWindow();
        ASSERT_NE(again, nullptr);
        auto* sliderAgain = static_cast<CSliderCtrl*>(again->GetWindow(GW_CHILD)->GetDlgItem(1000));
        ASSERT_NE(sliderAgain, nullptr);
        seen.portReopened = float(sliderAgain->GetPos());
        CZelDoc* reopenedDoc = app.GetActiveDocument();
        for (int t = 0; t < reopenedDoc->GetScore()->GetTrackCount(); ++t) reopenedDoc->GetScore()->GetTrack(t)->SetDevice(2000);
        play(reopened);
    };
    fw::uitest::Session session;
    fw::clocktest::SetManual(1000);
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    fw::audio::SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
    VSTRackText::SetReloadQuestion(nullptr);
    ASSERT_TRUE(app.started);
    EXPECT_FALSE(seen.openGreyForSine) << "the LV2 instrument has the generic editor too";
    EXPECT_FALSE(seen.openGreyForGain);
    EXPECT_TRUE(seen.editorShown);
    EXPECT_EQ(seen.title, "Test Gain 1");
    EXPECT_EQ(seen.label, "Gain");
    EXPECT_EQ(seen.sliderMin, 0);
    EXPECT_EQ(seen.sliderMax, 1000);
    EXPECT_EQ(seen.sliderBefore, 250);
    EXPECT_EQ(seen.valueBefore, "0.5");
    EXPECT_EQ(seen.sliderAfter, 350);
    EXPECT_EQ(seen.valueAfter, "0.7");
    EXPECT_EQ(seen.rect.left, 130);
    EXPECT_EQ(seen.rect.top, 90);
    EXPECT_EQ(seen.rect.right - seen.rect.left, 400);
    EXPECT_EQ(seen.rect.bottom - seen.rect.top, 300);
    int bits = 0;
    EXPECT_NEAR(WavePeak(before, &bits), 0.25, 0.002);
    EXPECT_NEAR(WavePeak(after, &bits), 0.35, 0.002);
    EXPECT_EQ(seen.rectReopened.left, seen.rect.left);
    EXPECT_EQ(seen.rectReopened.top, seen.rect.top);
    EXPECT_EQ(seen.rectReopened.right, seen.rect.right);
    EXPECT_EQ(seen.rectReopened.bottom, seen.rect.bottom);
    EXPECT_EQ(seen.portReopened, 350.0f) << "the slider shows the gain the state brought back";
    EXPECT_NEAR(WavePeak(reopened, &bits), 0.35, 0.002);
}

// zelscript's `engine rack`: a rack file the writer made (two GM instruments, the second muted
// on program 41, the reverb, the gains) read into the rack with the real engine and written again
// to the same bytes; the open score saved afterwards carries the rack.
TEST_F(AudioEngineAppTest, ZelscriptReadsARackFileAndWritesItAgainToTheSameBytes) {
    if (!fs::exists(fw::audio::SystemSoundFont())) GTEST_SKIP() << "no General MIDI sound font installed";
    const std::string in = testsupport::TestDataPath("audio/rack/gm.vrk"), out = home.root() + "/again.vrk",
                      score = home.root() + "/racked.zel", zs = home.root() + "/rack.zs";
    std::ofstream(zs) << "open " << testsupport::TestDataPath("edit/mixed.zel") << "\nengine rack " << in << " " << out
                      << "\nsave " << score << "\n";
    std::string printed;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &printed), 0) << printed;
    EXPECT_NE(printed.find("instrument\t2\tport 2001\tslot 1\tdefault-GM\tpreset -\tmuted"), std::string::npos) << printed;
    EXPECT_NE(printed.find("gains\t-3.2\t1.5"), std::string::npos) << printed;
    const auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string rack = bytes(in);
    ASSERT_FALSE(rack.empty());
    EXPECT_EQ(bytes(out), rack);
    const std::string saved = bytes(score);
    EXPECT_NE(saved.find("VSTD"), std::string::npos);
    EXPECT_NE(saved.find(rack), std::string::npos) << "the score's rack is the rack read";
}

TEST_F(AudioEngineAppTest, NoInstrumentAsksWhetherToStopUsingTheEngineAndYesClearsTheFlag) {
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(SaveRegDword("Preferences\\Audio", "Use Engine", 1));
        testsupport::FakeEngine engine(false);
        engine.plugins.clear();
        testsupport::RunningApp app;
        std::vector<UINT> modals;
        bool engineOn = true, open = true;
        std::vector<bool> enabled;  // 33306-33309
        app.whileRunning = [&] {
            modals = fw::uitest::ModalsRun();
            engineOn = g_app.audioEngineOn != 0;
            open = EngineHost::IsOpen();
            auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
            ASSERT_NE(frame, nullptr);
            for (UINT id = 33306; id <= 33309; ++id) enabled.push_back(fw::ChooseFromMenuBar(frame, id, false).enabled);
        };
        fw::uitest::Session session;
        fw::uitest::OnNextModal([&](CDialog& d) { d.EndDialog(answer); });
        testsupport::RunProgram(app);
        ASSERT_TRUE(app.started);
        EXPECT_EQ(modals, (std::vector<UINT>{418}));
        EXPECT_FALSE(engineOn);
        EXPECT_FALSE(open);
        EXPECT_EQ(g_preferences.Byte(Preferences::kUseEngine), answer == IDOK ? 0 : 1);
        EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}))
            << "without the engine only the plug-in folder can be chosen";
    }
}

TEST_F(AudioEngineAppTest, AStartThatOpensNoOutputSaysSoAndKeepsTheMidiPorts) {
    testsupport::FakeEngine engine(false);
    engine.results[fw::audio::kOpOpenDriver] = 3;
    engine.results[fw::audio::kOpStartAudio] = 1;
    fw::msgboxtest::Capture boxes;
    testsupport::RunningApp app;
    bool engineOn = false, drives = true;
    app.whileRunning = [&] {
        engineOn = g_app.audioEngineOn != 0;
        drives = EngineHost::AudioRunning();
    };
    fw::uitest::Session session;
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(engineOn) << "the engine stays in use: its instruments may still be loaded";
    EXPECT_FALSE(drives);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(fw::ToUtf8(boxes.shown()[0].text).find("没有音频输出"), std::string::npos);
    // The caution is no menu entry's prompt: pointing at "fit page width" (33310) does not show it.
    std::string prompt;
    fw::LoadStringResource(33310, prompt);
    EXPECT_EQ(fw::ToUtf8(prompt).find("音频"), std::string::npos);
}

// The audio parameters on a fake engine: a stored driver that is gone selects the first; a
// driver chosen opens at once; Cancel keeps the stored values, OK stores them and reopens.
TEST_F(AudioEngineAppTest, TheAudioParametersOpenAChosenDriverAtOnceAndOnlyOkStoresIt) {
    g_preferences.SetText(Preferences::kDriverName, "[gone] card");
    g_preferences.SetDword(Preferences::kSampleRate, 48000);
    g_preferences.SetDword(Preferences::kBufferSize, 128);
    g_preferences.SetDword(Preferences::kBitDepth, 16);
    testsupport::FakeEngine engine(false);
    engine.drivers = {testsupport::FakeEngine::Driver("a", "one", 44100),
                      testsupport::FakeEngine::Driver("b", "two", 44100, true)};
    ASSERT_TRUE(EngineHost::Start(nullptr));
    fw::uitest::Session session;
    for (const int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        engine.calls.clear();
        int selected = -1;
        bool panelBefore = true, panelAfter = false;
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CAudioPrefsDlg&>(d);
            selected = dlg.GetComboSel(CAudioPrefsDlg::kDriver);
            panelBefore = dlg.GetDlgItem(CAudioPrefsDlg::kPanel)->IsWindowEnabled();
            dlg.SetComboSel(CAudioPrefsDlg::kDriver, 1);
            dlg.OnControl(CAudioPrefsDlg::kDriver);
            panelAfter = dlg.GetDlgItem(CAudioPrefsDlg::kPanel)->IsWindowEnabled();
            dlg.SetCheck(CAudioPrefsDlg::kBits24, true);
            dlg.OnControl(CAudioPrefsDlg::kBits24);
            dlg.OnControl(end);
            dlg.EndDialog(end);
        });
        ShowAudioPreferences();
        EXPECT_EQ(selected, 0) << "the stored driver is gone: the first";
        EXPECT_FALSE(panelBefore);
        EXPECT_TRUE(panelAfter) << "the panel button follows the driver";
        const std::vector<testsupport::FakeEngine::Call> opened = engine.CallsOf(fw::audio::kOpOpenDriver);
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(engine.CallsOf(fw::audio::kOpSelectDriver)[0].a3, 1) << "the chosen driver opens at once";
        EXPECT_EQ(opened[0].a3, 48000);
        EXPECT_EQ(opened[0].a4, 128);
        const std::string stored = g_preferences.Text(Preferences::kDriverName);
        if (end == IDCANCEL) {
            EXPECT_EQ(stored, "[gone] card") << "Cancel keeps the stored values";
            EXPECT_EQ(g_preferences.Dword(Preferences::kBitDepth), 16);
            EXPECT_EQ(opened.size(), 1u);
        } else {
            EXPECT_EQ(stored, "[b] two");
            EXPECT_EQ(g_preferences.Dword(Preferences::kBitDepth), 24);
            EXPECT_EQ(opened.size(), 2u) << "changed values reopen the driver";
        }
        EXPECT_EQ(engine.Opcodes().back(), fw::audio::kOpStartAudio) << "audio starts again in every case";
    }
}

}  // namespace
