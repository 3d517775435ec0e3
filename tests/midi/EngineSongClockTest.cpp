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

#include "app/AppGlobals.h"
#include "app/ZelApp.h"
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
#include "support/NullDriver.h"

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
        PlugInTable::SetAppLinks(nullptr, nullptr, nullptr, nullptr);
        g_app.performer = nullptr;
        SetPerformer(nullptr);
        performer.reset();
        doc.score = docOwnScore;  // the document frees its own score, not the test's
        score.reset();
        SetTransportState(0);
        g_midi = nullptr;
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    // A score of two bars and `tracks` tracks of one voice each, track t on port `firstPort` + t.
    void MakeScore(int tracks, int firstPort) {
        score = std::make_unique<CScore>(&doc);
        ASSERT_TRUE(score->BuildSkeleton(2, tracks));
        score->Reindex();
        for (int t = 0; t < tracks; ++t) {
            score->GetTrack(t)->SetVoiceCount(1);
            score->GetTrack(t)->SetDevice(firstPort + t);
        }
    }
    // A note of the key at a time of bar 0 of a track (track 0 and a quarter unless told).
    void Note(int time, int key, int length = 480, int track = 0) {
        CBarItem* item = score->GetTrkBar(track, 0)->NewItem(144, time);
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

    // The real engine on its null output (blocks of 441 frames, 10 ms at 44.1 kHz) with the tests'
    // LV2 plug-ins, the device layer and the performer made first, as the application makes them.
    // With the real clocks the engine's blocks and the song clock run on their own threads; with
    // the virtual one each millisecond stepped renders the blocks due, then the song follows them.
    void StartSineEngine(fw::audio::PlugInRecord* sine, bool realClocks = true) {
        if (realClocks) fw::clocktest::Reset();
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
        const std::string nullDriver = testsupport::NullDriverName();
        ASSERT_FALSE(nullDriver.empty());
        ASSERT_TRUE(EngineHost::OpenDriver(nullDriver.c_str(), 44100, 441));
        ASSERT_TRUE(EngineHost::FindPlugInByName("Test Sine", sine, -1));
    }

    // Plays the score from its start at 240 quarters a minute on the engine's clock, the engine's
    // output recorded to `take`.
    void PlayRecorded(const std::string& take) {
        SetTransportState(1);
        midi.SetEngineDrivesClock(true);
        midi.Arm();
        ASSERT_TRUE(EngineHost::ArmRecording(take.c_str()));
        performer->Start(score.get(), 0, 0, 0, 0, false, true);
        performer->SetTempo(24000);
        ASSERT_TRUE(midi.StartPlayback());
    }
    // Whether the song reaches the tick (on the real clocks' threads).
    bool Reaches(int tick) {
        return testsupport::WaitUntil([&] { return performer->GetCurrentTick() >= tick; });
    }

    // The application's rack links: a removal moves the tracks' ports, and the performer's, with
    // the song's sends held.
    void InstallRackLinks() {
        doc.score = score.get();
        g_app.performer = performer.get();
        PlugInTable::SetAppLinks(&CZelApp::ReplacePortInTracks, nullptr, nullptr, &CZelApp::HoldRackSends);
    }

    bool realEngine = false;
    CZelDoc doc;
    CScore* const docOwnScore = doc.score;
    std::unique_ptr<CScore> score;
    CMidi midi;
    std::unique_ptr<Performer> performer;
};

TEST_F(EngineSongClockTest, TheBlocksPlayAScoreWithoutLockingOrAllocatingAndEachNoteComesOneBlockLater) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    ASSERT_NO_FATAL_FAILURE(MakeScore(1, 2000));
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

// Instruments A, B and C on ports 2000-2002 (engine slots 0-2); track 0 plays B a half note of
// key 60, track 1 plays C a half note of key 64 and then a quarter of key 67, all from tick 0
// at 120 quarters a minute. Halfway through the half notes A is taken out of the rack: B moves to
// port 2000 and C to 2001, and so do the tracks and the notes already sounding or generated, so
// each note-off reaches the engine slot of its note-on. Tick 0 plays in millisecond 1 (block 0,
// so the engine takes it in block 1), tick 960 in millisecond 1001 (block 100, taken in block
// 101), tick 1440 in millisecond 1501 (block 150, taken in 151). Before, B's note-off went to
// port 2001, now C's, and C's to 2002, now nobody's: both notes hung and key 67 was never heard.
TEST_F(EngineSongClockTest, AnInstrumentTakenOutDuringPlayLeavesTheLaterInstrumentsEndingTheirNotes) {
    testsupport::FakeEngine engine;
    for (int port : {2000, 2001, 2002}) engine.AddSlot(port, "Strings");
    ASSERT_NO_FATAL_FAILURE(MakeScore(2, 2001));
    Note(0, 60, 960, 0);
    Note(0, 64, 960, 1);
    Note(960, 67, 480, 1);
    performer = std::make_unique<Performer>(&midi);
    SetPerformer(performer.get());
    InstallRackLinks();
    SetTransportState(1);
    g_midi = &midi;
    InstallClient();
    midi.SetEngineDrivesClock(true);
    performer->Start(score.get(), 0, 1, 0, 0, false, true);
    performer->SetTempo(12000);
    ASSERT_TRUE(midi.StartClock());

    // (block, engine slot, note-on or note-off, key) of every note message the engine took.
    std::vector<std::tuple<int, unsigned, int, int>> notes;
    for (int b = 0; b < 170; ++b) {
        if (b == 50) PlugInTable::RemoveInstrument(0);
        for (const fw::audio::EngineEvent& e : engine.RunBlock(10.0).events) {
            const int kind = e.bytes[0] & 0xF0;
            if (kind == 0x90 || kind == 0x80) notes.emplace_back(b, unsigned(e.slot), kind, e.bytes[1]);
        }
        fw::clocktest::Advance(1);
    }
    midi.StopClock();
    midi.SetEngineDrivesClock(false);
    EngineHost::SetClient({});

    EXPECT_EQ(score->GetTrack(0)->GetDevice(), 2000);
    EXPECT_EQ(score->GetTrack(1)->GetDevice(), 2001);
    std::sort(notes.begin(), notes.end());
    const std::vector<std::tuple<int, unsigned, int, int>> expected = {
        {1, 1, 0x90, 60},   {1, 2, 0x90, 64},                       // B and C begin
        {101, 1, 0x80, 60}, {101, 2, 0x80, 64}, {101, 2, 0x90, 67},  // each ends on its own slot
        {151, 2, 0x80, 67}};
    EXPECT_EQ(notes, expected);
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
    fw::audio::PlugInRecord sine;
    StartSineEngine(&sine);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlugInTable::AddInstrument(0, sine));
    ASSERT_NO_FATAL_FAILURE(MakeScore(1, 2000));
    const int keys[] = {69, 71, 72, 74, 76, 77, 79, 81};
    for (int i = 0; i < 8; ++i) Note(i * 240, keys[i], 240);
    testsupport::TempDir dir;
    const std::string take = dir.path() + "/take.wav";
    PlayRecorded(take);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(Reaches(480)) << "the song follows the blocks";
    PlugInSlot* first = PlugInTable::GetSlot(0);
    ASSERT_NE(first, nullptr);
    first->SetMuted(true);
    ASSERT_TRUE(Reaches(600));
    first->SetMuted(false);
    EngineHost::SetGain(1, 0.5f);
    EngineHost::SetGain(1, 1.0f);
    ASSERT_TRUE(PlugInTable::AddInstrument(1, sine));
    EXPECT_EQ(PlugInTable::GetSlot(1)->GetPortId(), 2001);
    ASSERT_TRUE(Reaches(840));
    PlugInTable::RemoveInstrument(1);
    midi.SetTempo(20000, 4, 4);
    {
        // An edit holds the play lock while it changes the score.
        std::lock_guard<std::recursive_mutex> lock(performer->PlayLock());
        CBarItem* item = score->GetTrkBar(0, 0)->GetItems();
        ASSERT_TRUE(item && item->TypeCode() == 144);
        static_cast<CRawNote*>(static_cast<CScoreItem*>(item))->Head(0)->SetPitch(70);
    }
    ASSERT_TRUE(Reaches(1200));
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

// On their own threads as above, with two sines in the rack, A on port 2000 and B on 2001: the
// score plays B a half note of key 69 (500 ms at 240 quarters a minute, 960 ticks), and A is taken
// out of the rack at tick 240, while it sounds. B moves to port 2000 with its track and its
// sounding note, so its note-off, at tick 960, ends it: the take's last 400 ms (the stop comes at
// tick 1440, the recording 30 ticks of 60 a second after it) are silent. Before, the note-off went
// to port 2001, which no instrument held any more, and the note sounded to the end of the take.
TEST_F(EngineSongClockTest, OnTheirOwnThreadsALaterInstrumentsNoteEndsOnItWhenAnEarlierOneIsTakenOut) {
    fw::audio::PlugInRecord sine;
    StartSineEngine(&sine);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlugInTable::AddInstrument(0, sine));
    ASSERT_TRUE(PlugInTable::AddInstrument(1, sine));
    ASSERT_NO_FATAL_FAILURE(MakeScore(1, 2001));
    Note(0, 69, 960);
    InstallRackLinks();
    testsupport::TempDir dir;
    const std::string take = dir.path() + "/take.wav";
    PlayRecorded(take);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Reaches(240));
    PlugInTable::RemoveInstrument(0);
    EXPECT_EQ(score->GetTrack(0)->GetDevice(), 2000) << "the track follows B";
    ASSERT_TRUE(Reaches(1440));
    midi.StopPlayback();

    const std::vector<double> s = testsupport::WaveFirstChannel(take, 2);
    std::size_t onset = 0;
    while (onset < s.size() && s[onset] == 0) ++onset;
    constexpr std::size_t kTail = 400 * 44100 / 1000;
    ASSERT_GT(s.size(), onset + kTail);
    double lastSound = 0, tail = 0;
    std::size_t last = onset;
    for (std::size_t i = onset; i < s.size(); ++i) {
        if (s[i] != 0) last = i;
        if (i >= s.size() - kTail) tail = std::max(tail, std::fabs(s[i]));
    }
    lastSound = double(last - onset) * 1000.0 / 44100;
    // B went on sounding past the removal, and its note ended: nothing in the take's last 400 ms.
    EXPECT_GT(lastSound, 250.0);
    EXPECT_EQ(tail, 0.0) << "B's note hangs " << lastSound << " ms after its onset";
}

// Frequency of a sine between two frames at 44.1 kHz from its rising zero crossings.
double SineFrequency(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0;
}

// Two takes, the second armed and played right after the first stopped, on the virtual clock:
// a quarter of key 69 (A, 440 Hz) at tick 0 and one of key 81 (880 Hz) at tick 480, at 240
// quarters a minute (250 ms each), each take stopped in the second note (tick 600). A take holds
// what the transport played from the start of its play to half a second (30 ticks of 60 a second)
// after its stop. Each note reaches the engine one block after the block whose milliseconds
// played it: tick 0 plays in the song's millisecond 0 (1.92 ticks a millisecond), which the first
// block of the take covers, so the take's first block (frames 0-440) is silent and the sine
// starts at frame 441 (its first frame is its zero, so the first frame heard is 442); tick 480
// plays in millisecond 250 (block 25), so key 81 starts at frame 26 x 441 = 11,466. The stop's
// note-off comes in the block after the stop, from its first frame; the rest is silence. The
// second take holds nothing of the first (no tail, no message left in the ring), its song clock
// counts each block once (its second note at the same frame), so the two are the same frames.
TEST_F(EngineSongClockTest, ASecondTakeRightAfterAStopHoldsItsOwnPlayAsTheFirstDid) {
    fw::audio::PlugInRecord sine;
    StartSineEngine(&sine, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PlugInTable::AddInstrument(0, sine));
    ASSERT_NO_FATAL_FAILURE(MakeScore(1, 2000));
    Note(0, 69);
    Note(480, 81);
    midi.SetEngineDrivesClock(true);
    testsupport::TempDir dir;
    std::vector<double> takes[2];
    for (int t = 0; t < 2; ++t) {
        const std::string take = dir.path() + "/take" + std::to_string(t) + ".wav";
        midi.Arm();
        ASSERT_TRUE(EngineHost::ArmRecording(take.c_str()));
        SetTransportState(1);
        performer->Start(score.get(), 0, 0, 0, 0, false, true);
        performer->SetTempo(24000);
        ASSERT_TRUE(midi.StartPlayback());
        for (int ms = 0; ms < 1000 && performer->GetCurrentTick() < 600; ++ms) fw::clocktest::Advance(1);
        ASSERT_GE(performer->GetCurrentTick(), 600);
        midi.StopPlayback();  // the half second's wait steps the virtual clock
        SetTransportState(0);
        takes[t] = testsupport::WaveFirstChannel(take, 2);
    }
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const std::vector<double>& s = takes[t];
        std::size_t first = 0, last = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] != 0) {
                if (!first) first = i;
                last = i;
            }
        EXPECT_EQ(first, 442u);
        EXPECT_NEAR(SineFrequency(s, 441, 11466), 440.0, 0.05);
        EXPECT_NEAR(SineFrequency(s, 11466, last), 880.0, 0.05);
        EXPECT_EQ((last + 1) % 441, 0u) << "the stop's note-off ends the sound at a block's end";
        EXPECT_GE(s.size() - last - 1, 22050u) << "half a second after the stop";
    }
    EXPECT_EQ(takes[0], takes[1]);
}

}  // namespace enginesongclocktest
