// The song played through the audio engine's blocks: a score routed to an engine instrument,
// the real device layer and performer. With the blocks run by a fake engine, they neither lock
// nor allocate (the song clock follows them on its own thread, where the performer plays and
// generates), and each note reaches the engine one block after the block whose milliseconds
// played it, at the same millisecond within the block. With the real engine, every part runs
// on its own thread while the rack changes, and the recording is what the score played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "audio/EngineHost.h"
#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/Globals.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/RawNote.h"
#include "platform/PlugInRack.h"
#include "support/FakeEngine.h"
#include "support/ProcessWait.h"
#include "support/TempHome.h"
#include "support/WavePeak.h"

namespace enginesongclocktest {

CMidi* g_midi = nullptr;

struct EngineSongClockTest : ::testing::Test {
    void SetUp() override {
        fw::ResetAllGlobals();
        RegisterNotationClasses();
        RegisterTrackClass();
        fw::clocktest::SetManual(1000);
    }
    void TearDown() override {
        // The real engine's test stops what it started, its threads first, also after a failure.
        midi.StopClock();
        midi.SetEngineDrivesClock(false);
        if (realEngine) {
            EngineHost::StopAudio();
            EngineHost::SetClient({});
            PlugInTable::CloseAll();
            EngineHost::Shutdown();
            fw::audio::SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
        }
        SetPerformer(nullptr);
        performer.reset();
        score.reset();
        SetTransportState(0);
        g_midi = nullptr;
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    // A note of the key at a time of bar 0 of track 0 (a quarter unless told).
    void Note(int time, int key, int length = 480) {
        CBarItem* item = score->GetTrkBar(0, 0)->NewItem(144, time);
        ASSERT_NE(item, nullptr);
        auto* note = static_cast<CRawNote*>(static_cast<CScoreItem*>(item));
        note->SetHeadCountField(1);
        note->Head(0)->SetPitch(key);
        note->Head(0)->SetDuration(length);
        note->Head(0)->SetByte(NoteHead::kVelocity, 80);
    }

    // The application's client: the song clock and the performer follow the engine's blocks.
    static void InstallClient() {
        EngineClient client;
        client.engineTick = [](double ms) { g_midi->EngineTick(ms); };
        client.playing = [] { return PlaybackRunning().load(); };
        client.positionTick = [] { return ThePerformer().GetCurrentTick(); };
        client.lastBarTick = [] { return ThePerformer().GetLastBarTick(); };
        client.takePositionReset = [] { return ThePerformer().TakePositionReset(); };
        client.generateAhead = [](int ticks) { ThePerformer().GenerateAhead(ticks); };
        EngineHost::SetClient(client);
    }

    bool realEngine = false;
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    CMidi midi;
    std::unique_ptr<Performer> performer;
};

TEST_F(EngineSongClockTest, TheBlocksPlayAScoreWithoutLockingOrAllocatingAndEachNoteComesOneBlockLater) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    score = std::make_unique<CScore>(&doc);
    ASSERT_TRUE(score->BuildSkeleton(2, 1));
    score->Reindex();
    score->GetTrack(0)->SetVoiceCount(1);
    score->GetTrack(0)->SetDevice(2000);
    // At 120 quarters a minute a millisecond brings 0.96 ticks: tick n plays in the first
    // millisecond m with (m + 1) x 0.96 >= n + 1, tick 0 in millisecond 1 and tick 480 (the
    // second quarter) in millisecond 501.
    Note(0, 60);
    Note(480, 62);
    performer = std::make_unique<Performer>(&midi);
    SetPerformer(performer.get());
    SetTransportState(1);
    g_midi = &midi;
    InstallClient();
    midi.SetEngineDrivesClock(true);
    performer->Start(score.get(), 0, 0, 0, 0, false, true);
    performer->SetTempo(12000);  // 120 quarters a minute (the new score's bars have 96)
    ASSERT_TRUE(midi.StartClock());

    // (block, millisecond in it, key) of each note-on the engine took.
    std::vector<std::tuple<int, double, int>> noteOns;
    int lockingBlocks = 0, allocatingBlocks = 0;
    for (int b = 0; b < 60; ++b) {
        const testsupport::FakeEngine::Block block = engine.RunBlock(10.0);
        lockingBlocks += block.locks != 0 ? 1 : 0;
        allocatingBlocks += block.allocations != 0 ? 1 : 0;
        for (const fw::audio::EngineEvent& e : block.events)
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0) noteOns.emplace_back(b, e.msOffset, e.bytes[1]);
        fw::clocktest::Advance(1);  // the song clock's next millisecond follows the block
    }
    midi.StopClock();
    midi.SetEngineDrivesClock(false);
    EngineHost::SetClient({});

    if (testsupport::RealtimeGuard::LocksCounted()) EXPECT_EQ(lockingBlocks, 0);
    EXPECT_EQ(allocatingBlocks, 0);
    EXPECT_EQ(noteOns, (std::vector<std::tuple<int, double, int>>{{1, 1.0, 60}, {51, 1.0, 62}}));
}

// The real engine's null output runs its blocks on a thread of its own (10 ms blocks of the
// tests' LV2 sine at 44.1 kHz), the song clock follows them on the 1 ms clock's thread, the wave
// file's writer has its thread, and meanwhile the user-interface thread does what a person does
// while a score plays and records: mutes and unmutes the instrument, moves the master fader, adds
// a second instrument to the rack and takes it out again, changes the tempo and edits the score.
// Run under the thread sanitizer, it shows each thread's share of the hand-over; in any build,
// the take shows what was heard.
//
// Eight eighth notes from key 69 (A, 440 Hz) at 240 quarters a minute (240 ticks each,
// 125 ms): the take's first sound is the sine of key 69, which the changes (made after the
// second note) leave alone: from its onset ten periods (1,003 frames) at 440 Hz, its peak the gain
// port's 0.5 (the faders at 0 dB). Only the first 23 ms of the note are measured: on a loaded
// machine the clock's thread may follow the blocks late and the note-on of key 69 come some blocks
// after its time, the next note's on time, so the note may sound shorter than its 125 ms.
TEST_F(EngineSongClockTest, OnTheirOwnThreadsTheBlocksTheSongClockAndTheRecordingFollowARackChangedDuringPlay) {
    fw::clocktest::Reset();  // the real clocks: the engine's blocks and the song clock on their threads
    realEngine = true;
    fw::audio::SetSystemSoundFont("");
    const std::string folder = std::string(std::getenv("ZEL_BUILD_DIR")) + "/test-lv2";
    g_preferences.SetText(Preferences::kVstFolder, folder.c_str());
    g_preferences.SetDword(Preferences::kBitDepth, 16);
    PlugInTable::SetFaderValue(0, 0.0);
    PlugInTable::SetFaderValue(1, 0.0);
    EngineHost::SetEngine(nullptr);
    // The device layer and the performer are made before the engine starts its blocks, which
    // read the performer's position, as the application makes them.
    performer = std::make_unique<Performer>(&midi);
    SetPerformer(performer.get());
    g_midi = &midi;
    InstallClient();
    ASSERT_TRUE(EngineHost::Start(nullptr));
    std::string nullDriver;
    for (int i = 0; i < EngineHost::DriverCount(); ++i) {
        char name[300] = {};
        EngineHost::GetDriverName(i, name, sizeof name);
        if (std::string(name).rfind("[null]", 0) == 0) nullDriver = name;
    }
    ASSERT_FALSE(nullDriver.empty());
    ASSERT_TRUE(EngineHost::OpenDriver(nullDriver.c_str(), 44100, 441));
    fw::audio::PlugInRecord sine;
    ASSERT_TRUE(EngineHost::FindPlugInByName("Test Sine", &sine, -1));
    ASSERT_TRUE(PlugInTable::AddInstrument(0, sine));
    score = std::make_unique<CScore>(&doc);
    ASSERT_TRUE(score->BuildSkeleton(2, 1));
    score->Reindex();
    score->GetTrack(0)->SetVoiceCount(1);
    score->GetTrack(0)->SetDevice(2000);
    const int keys[] = {69, 71, 72, 74, 76, 77, 79, 81};
    for (int i = 0; i < 8; ++i) Note(i * 240, keys[i], 240);
    SetTransportState(1);
    midi.SetEngineDrivesClock(true);
    midi.Arm();
    testsupport::TempDir dir;
    const std::string take = dir.path() + "/take.wav";
    ASSERT_TRUE(EngineHost::ArmRecording(take.c_str()));
    performer->Start(score.get(), 0, 0, 0, 0, false, true);
    performer->SetTempo(24000);
    ASSERT_TRUE(midi.StartPlayback());

    const auto reaches = [&](int tick) { return testsupport::WaitUntil([&] { return performer->GetCurrentTick() >= tick; }); };
    ASSERT_TRUE(reaches(480)) << "the song follows the blocks";
    PlugInSlot* first = PlugInTable::GetSlot(0);
    ASSERT_NE(first, nullptr);
    first->SetMuted(true);
    ASSERT_TRUE(reaches(600));
    first->SetMuted(false);
    EngineHost::SetGain(1, 0.5f);
    EngineHost::SetGain(1, 1.0f);
    ASSERT_TRUE(PlugInTable::AddInstrument(1, sine));
    EXPECT_EQ(PlugInTable::GetSlot(1)->GetPortId(), 2001);
    ASSERT_TRUE(reaches(840));
    PlugInTable::RemoveInstrument(1);
    midi.SetTempo(20000, 4, 4);
    {
        // An edit holds the play lock while it changes the score.
        std::lock_guard<std::recursive_mutex> lock(performer->PlayLock());
        CBarItem* item = score->GetTrkBar(0, 0)->GetItems();
        ASSERT_TRUE(item && item->TypeCode() == 144);
        static_cast<CRawNote*>(static_cast<CScoreItem*>(item))->Head(0)->SetPitch(70);
    }
    ASSERT_TRUE(reaches(1200));
    midi.StopPlayback();  // the clock stopped, every note silenced, the recording stopped

    const std::vector<double> s = testsupport::WaveFirstChannel(take, 2);
    std::size_t onset = 0;
    while (onset < s.size() && s[onset] == 0) ++onset;
    constexpr std::size_t kWindow = 1003;  // ten periods of 440 Hz at 44.1 kHz: 1,002.3 frames
    ASSERT_LT(onset + kWindow, s.size());
    // Rising zero crossings over the ten periods, placed between frames by interpolation.
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (std::size_t i = onset + 1; i < onset + kWindow; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    ASSERT_GT(crossings, 1);
    EXPECT_NEAR((crossings - 1) * 44100.0 / (lastCrossing - firstCrossing), 440.0, 0.5);
    // At the gain port's 0.5, the faders at 0 dB.
    double peak = 0;
    for (std::size_t i = onset; i < onset + kWindow; ++i) peak = std::max(peak, std::fabs(s[i]));
    EXPECT_NEAR(peak, 0.5, 0.002);
}

}  // namespace enginesongclocktest
