// The song played through the audio engine's blocks: a score routed to an engine instrument,
// the real device layer and performer, the blocks run by a fake engine. The blocks neither lock
// nor allocate (the song clock follows them on its own thread, where the performer plays and
// generates), and each note reaches the engine one block after the block whose milliseconds
// played it, at the same millisecond within the block.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "audio/EngineHost.h"
#include "framework/Clock.h"
#include "framework/Globals.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "model/Playback.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/RawNote.h"
#include "support/FakeEngine.h"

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
        SetPerformer(nullptr);
        performer.reset();
        score.reset();
        SetTransportState(0);
        g_midi = nullptr;
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    // A quarter note of the key at a time of bar 0 of track 0.
    void Note(int time, int key) {
        CBarItem* item = score->GetTrkBar(0, 0)->NewItem(144, time);
        ASSERT_NE(item, nullptr);
        auto* note = static_cast<CRawNote*>(static_cast<CScoreItem*>(item));
        note->SetHeadCountField(1);
        note->Head(0)->SetPitch(key);
        note->Head(0)->SetDuration(480);
        note->Head(0)->SetByte(NoteHead::kVelocity, 80);
    }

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
    EngineClient client;
    client.engineTick = [](double ms) { g_midi->EngineTick(ms); };
    client.playing = [] { return PlaybackRunning().load(); };
    client.positionTick = [] { return ThePerformer().GetCurrentTick(); };
    client.lastBarTick = [] { return ThePerformer().GetLastBarTick(); };
    client.takePositionReset = [] { return ThePerformer().TakePositionReset(); };
    client.generateAhead = [](int ticks) { ThePerformer().GenerateAhead(ticks); };
    EngineHost::SetClient(client);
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

}  // namespace enginesongclocktest
