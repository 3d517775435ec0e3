// The engine host against a fake engine: the start-up and each way it fails, the driver opened
// by name with its defaults, recording armed, started and stopped, the audio block (the ring
// drained in order, the performer generating ahead by how busy the block was, the transport),
// the ring refusing rather than overwriting when full, and a block that allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "support/AllocationCount.h"
#include "audio/EngineHost.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "platform/Port.h"
#include "platform/StdDlg.h"
#include "support/FakeEngine.h"
#include "support/RealtimeGuard.h"

namespace {

using fw::audio::EngineEvent;
using testsupport::FakeEngine;
namespace op = fw::audio;
using testsupport::g_allocations;
using testsupport::g_countAllocations;

// The host is reached through static calls, so its state and the preferences outlive a single
// test. SetUp puts the stored values back to unset, and each test builds its own FakeEngine before
// it touches the host, so one test's driver, rate or tempo cannot decide the result of the next.
class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_preferences.SetText(Preferences::kVstFolder, "");
        g_preferences.SetText(Preferences::kDriverName, "");
        // A stored 0 means not chosen: the host then takes the driver's own rate, a buffer of 512
        // and a recording depth of 16 bits, and several tests below count on these defaults.
        g_preferences.SetDword(Preferences::kSampleRate, 0);
        g_preferences.SetDword(Preferences::kBufferSize, 0);
        g_preferences.SetDword(Preferences::kBitDepth, 0);
        // The tempo is given in hundredths of a beat per minute, so 12000 reaches the block's
        // transport as 120.0.
        EngineHost::SetTransportTempo(12000, 4, 4);
    }
};

// Queues n messages that can be told apart when they come out: message i carries i % 128 in its
// second byte and lies at i * 0.5 ms, so message 130 has the byte 2 and 65 ms. The offsets only
// rise, so the rule that a message never goes before one queued ahead of it leaves them unchanged.
void Queue(int n, std::uint32_t slot = 1) {
    for (int i = 0; i < n; ++i) {
        const std::uint8_t bytes[3] = {0x90, std::uint8_t(i % 128), 100};
        EngineHost::QueueEvent(slot, i * 0.5, bytes);
    }
}

// The fake is built with false, which leaves the host closed, so the drivers and plug-ins can be
// set up before the test calls Start itself. The calls the fake recorded are then compared with
// the expected start-up.
TEST_F(EngineHostTest, StartUpCallsTheEngineInOrderAndOpensTheStoredDriver) {
    g_preferences.SetText(Preferences::kVstFolder, "/fonts");
    g_preferences.SetText(Preferences::kDriverName, "[b] two");
    FakeEngine engine(false);
    engine.drivers = {FakeEngine::Driver("a", "one", 44100), FakeEngine::Driver("b", "two", 48000)};
    engine.plugins.push_back(FakeEngine::PlugIn(0x55, "Reverb", false));
    ASSERT_TRUE(EngineHost::Start(nullptr));
    // The complete list is compared, so an added, missing or moved call fails here. The two driver
    // descriptions answer to the two drivers set up above, and a driver is selected only after the
    // plug-ins have been listed.
    EXPECT_EQ(engine.Opcodes(), (std::vector<int>{op::kOpStart, op::kOpSetCallback, op::kOpPlugInFolder, op::kOpCountDrivers,
                                                  op::kOpDescribeDriver, op::kOpDescribeDriver, op::kOpListPlugIns,
                                                  op::kOpListPlugIns, op::kOpSelectDriver, op::kOpOpenDriver,
                                                  op::kOpStartAudio}));
    EXPECT_STREQ(reinterpret_cast<const char*>(engine.CallsOf(op::kOpPlugInFolder)[0].a1), "/fonts");
    // A driver's name is its two parts put together as "[b] two"; the engine is given the
    // zero-based position in its list, here 1.
    EXPECT_EQ(engine.CallsOf(op::kOpSelectDriver)[0].a3, 1) << "the stored driver by its name";
    EXPECT_EQ(engine.CallsOf(op::kOpOpenDriver)[0].a3, 48000) << "a stored rate of 0 takes the driver's";
    EXPECT_EQ(engine.CallsOf(op::kOpOpenDriver)[0].a4, 512);
    // The rate taken from the driver is written back, so the stored 0 has become 48000 after the
    // start.
    EXPECT_EQ(g_preferences.Dword(Preferences::kSampleRate), 48000);
    EXPECT_TRUE(EngineHost::IsOpen());
    EXPECT_TRUE(EngineHost::Available());
    EXPECT_TRUE(EngineHost::DriverOpen());
    EXPECT_TRUE(EngineHost::AudioRunning());
    // The test added only the Reverb, an effect. The one instrument counted is GM, which the fake
    // lists without being asked.
    EXPECT_EQ(EngineHost::InstrumentCount(), 1);
    EXPECT_EQ(EngineHost::EffectCount(), 1);
    fw::audio::PlugInRecord r;
    EXPECT_TRUE(EngineHost::GetEffect(0, &r));
    EXPECT_STREQ(r.name, "Reverb");
    EXPECT_FALSE(EngineHost::GetEffect(1, &r));
    // The last argument narrows the search by id. With -1 the name alone decides; 0x55 is the
    // Reverb's id, so GM is not found with it.
    EXPECT_TRUE(EngineHost::FindPlugInByName("GM", &r, -1));
    EXPECT_FALSE(EngineHost::FindPlugInByName("GM", &r, 0x55));
    EXPECT_TRUE(EngineHost::FindPlugInById(0x55, &r));
    char name[300];
    EXPECT_TRUE(EngineHost::GetDriverName(1, name, sizeof name));
    EXPECT_STREQ(name, "[b] two");
    // An index past the last driver fails and also empties the buffer, so the name read just
    // before does not stay in it.
    EXPECT_FALSE(EngineHost::GetDriverName(2, name, sizeof name));
    EXPECT_STREQ(name, "");

    EngineHost::Shutdown();
    EXPECT_FALSE(EngineHost::IsOpen());
    // Closing the engine has to be the last call, after the running audio has been stopped exactly
    // once.
    EXPECT_EQ(engine.Opcodes().back(), op::kOpClose);
    EXPECT_EQ(engine.CallsOf(op::kOpStopAudio).size(), 1u);
}

// Each case makes one start-up call fail on a fresh fake. The start must then report failure,
// leave the host closed and never get as far as opening a driver.
TEST_F(EngineHostTest, EachFailingStartStepEndsTheStartAndLeavesTheEngineClosed) {
    struct Case {
        int failing;
        const char* name;
    } cases[] = {{op::kOpStart, "start"}, {op::kOpSetCallback, "callback"}, {op::kOpCountDrivers, "driver count"},
                 {op::kOpListPlugIns, "plug-in list"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine(false);
        // The fake answers this one opcode with 7; a nonzero answer counts as a failure to the
        // host.
        engine.results[c.failing] = 7;
        EXPECT_FALSE(EngineHost::Start(nullptr));
        EXPECT_FALSE(EngineHost::IsOpen());
        EXPECT_FALSE(EngineHost::Available());
        EXPECT_TRUE(engine.CallsOf(op::kOpOpenDriver).empty());
        const std::uint8_t bytes[3] = {0x90, 60, 1};
        // With the engine closed a queued message must not enter the ring. Equal read and write
        // indices show that, whatever values earlier tests left in them.
        EngineHost::QueueEvent(0, 0, bytes);
        EXPECT_EQ(EngineHost::Ring().writeIndex.load(), EngineHost::Ring().readIndex.load()) << "nothing queued";
        // When kOpStart itself fails the last call is not checked. After the later failures the
        // engine had already started, so the host must end with kOpClose.
        if (c.failing != op::kOpStart) { EXPECT_EQ(engine.Opcodes().back(), op::kOpClose) << "the engine let go"; }
    }
}

// Two starts that succeed with something missing: without plug-ins the host is open but not
// Available, and with a driver whose rate it does not take it is open without a driver.
TEST_F(EngineHostTest, NoPlugInsStartsWithoutInstrumentsAndAnOddDriverRateOpensNoDriver) {
    {
        FakeEngine engine(false);
        engine.plugins.clear();
        EXPECT_TRUE(EngineHost::Start(nullptr));
        EXPECT_TRUE(EngineHost::IsOpen());
        EXPECT_FALSE(EngineHost::Available()) << "no instrument";
        // The messages are queued on an open host that has no instrument to play them, so the
        // block must come back with no event lists at all.
        Queue(3);
        const FakeEngine::Block block = engine.RunBlock();
        EXPECT_EQ(block.listCount, 0) << "no event buffers: the messages are dropped";
    }
    {
        g_preferences.SetText(Preferences::kDriverName, "[odd] card");
        FakeEngine engine(false);
        // The stored rate is 0, so the driver's own 22050 would be used. The host does not open a
        // driver at that rate, yet Start still returns true.
        engine.drivers = {FakeEngine::Driver("odd", "card", 22050)};
        EXPECT_TRUE(EngineHost::Start(nullptr)) << "still a successful start";
        EXPECT_TRUE(engine.CallsOf(op::kOpOpenDriver).empty());
        EXPECT_FALSE(EngineHost::DriverOpen());
    }
}

// Runs OpenDriver directly: first on a closed host, then through names and values that do and do
// not match, and last against an engine that refuses.
TEST_F(EngineHostTest, OpenDriverMatchesTheNameTakesDefaultsAndReportsTheEnginesAnswer) {
    FakeEngine engine(false);
    engine.drivers = {FakeEngine::Driver("a", "one", 44100), FakeEngine::Driver("b", "two", 44100)};
    EXPECT_FALSE(EngineHost::OpenDriver("[b] two", 0, 0)) << "the engine is not open";
    ASSERT_TRUE(EngineHost::Start(nullptr));
    // The last three numbers are what the engine must be given. An unknown name falls back to
    // driver 0, and so does "[b]two", since the missing space makes it a different name. A rate or
    // buffer of 0 is replaced by the driver's 44100 or by 512, each on its own: "[b]two" with 0
    // and 128 opens at 44100 with 128.
    struct Case {
        const char* name;
        int rate, buffer;
        int index, openedRate, openedBuffer;
    } cases[] = {{"[b] two", 0, 0, 1, 44100, 512}, {"[a] one", 96000, 64, 0, 96000, 64}, {"[c] gone", 48000, 0, 0, 48000, 512},
                 {"[b]two", 0, 128, 0, 44100, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is cleared so that entry 0 of each opcode below belongs to this case.
        engine.calls.clear();
        EXPECT_TRUE(EngineHost::OpenDriver(c.name, c.rate, c.buffer));
        // Audio is already running from Start or from the case before, so every change of driver
        // has to begin by stopping it.
        EXPECT_EQ(engine.Opcodes(), (std::vector<int>{op::kOpStopAudio, op::kOpSelectDriver, op::kOpOpenDriver, op::kOpStartAudio}));
        EXPECT_EQ(engine.CallsOf(op::kOpSelectDriver)[0].a3, c.index);
        EXPECT_EQ(engine.CallsOf(op::kOpOpenDriver)[0].a3, c.openedRate);
        EXPECT_EQ(engine.CallsOf(op::kOpOpenDriver)[0].a4, c.openedBuffer);
    }
    // Opening and starting are both refused now. The flags were true after the cases above, so
    // this also shows that a failed change takes them back to false.
    engine.results[op::kOpOpenDriver] = 1;
    engine.results[op::kOpStartAudio] = 1;
    EXPECT_FALSE(EngineHost::OpenDriver("[a] one", 0, 0));
    EXPECT_FALSE(EngineHost::DriverOpen());
    EXPECT_FALSE(EngineHost::AudioRunning());
}

// Follows one recording from arming to stopping, then a stop with nothing started, then an arming
// that the engine refuses.
TEST_F(EngineHostTest, RecordingIsArmedStartedAndStoppedAndAStopDisarms) {
    FakeEngine engine;
    EXPECT_FALSE(EngineHost::StartRecording()) << "not armed";
    // The host refuses by itself: an unarmed start must not reach the engine.
    EXPECT_TRUE(engine.CallsOf(op::kOpStartRecording).empty());
    ASSERT_TRUE(EngineHost::ArmRecording("/tmp/take.wav"));
    EXPECT_EQ(engine.recordPath, "/tmp/take.wav");
    EXPECT_EQ(engine.CallsOf(op::kOpArmRecording)[0].a3, 16) << "a stored depth of 0 records 16 bits";
    EXPECT_EQ(engine.CallsOf(op::kOpArmRecording)[0].a4, 1);
    EXPECT_TRUE(EngineHost::StartRecording());
    EXPECT_TRUE(EngineHost::RecordingStarted());
    EngineHost::StopRecording();
    EXPECT_EQ(engine.CallsOf(op::kOpStopRecording).size(), 1u);
    // One stop ends the armed state too, so the next recording has to be armed again before it can
    // start.
    EXPECT_FALSE(EngineHost::RecordingArmed());

    // A stop without a started recording sends nothing and still disarms.
    g_preferences.SetDword(Preferences::kBitDepth, 24);
    ASSERT_TRUE(EngineHost::ArmRecording("/tmp/take.wav"));
    EXPECT_EQ(engine.CallsOf(op::kOpArmRecording)[1].a3, 24);
    EngineHost::StopRecording();
    // The count is still the 1 from the first recording, so this second stop sent nothing to the
    // engine.
    EXPECT_EQ(engine.CallsOf(op::kOpStopRecording).size(), 1u);
    EXPECT_FALSE(EngineHost::RecordingArmed());
    engine.results[op::kOpArmRecording] = 2;
    EXPECT_FALSE(EngineHost::ArmRecording("/nowhere/take.wav"));
    EXPECT_FALSE(EngineHost::RecordingArmed());
}

// What the block asks of the song clock and the performer.
struct Song {
    // The length in milliseconds of each block the song clock was moved by, in order.
    std::vector<double> ticked;
    // The number of ticks asked for in each call to generate ahead; a block that asks for nothing
    // adds no entry.
    std::vector<int> generated;
    // The reset is a one-time request: the client's takePositionReset clears it as it reads it.
    bool playing = false, reset = false;
    // Both are in ticks, 480 to a quarter note: 1200 reads as 2.5 in the transport.
    int position = 0, lastBar = 0;
};
// The client's functions capture nothing and find the song through this pointer. It must point at
// a living Song before the client is used, and each test that sets it clears it again at its end.
Song* g_song = nullptr;

EngineClient SongClient() {
    EngineClient c;
    c.engineTick = [](double ms) { g_song->ticked.push_back(ms); };
    c.playing = [] { return g_song->playing; };
    c.positionTick = [] { return g_song->position; };
    c.lastBarTick = [] { return g_song->lastBar; };
    // The exchange hands back the old value and leaves false behind, so one request is seen by one
    // block only.
    c.takePositionReset = [] { return std::exchange(g_song->reset, false); };
    c.generateAhead = [](int ticks) { g_song->generated.push_back(ticks); };
    return c;
}

// RunBlock plays the audio side and only drains the ring; FollowBlocks then moves the song clock
// and generates. Keeping the two calls apart lets the test check what each one does.
TEST_F(EngineHostTest, TheBlockDrainsTheRingInOrderAndTheSongClockFollowingItGeneratesAheadByHowManyWentOut) {
    FakeEngine engine;
    Song song;
    g_song = &song;
    EngineHost::SetClient(SongClient());
    song.playing = true;
    // The counts sit on both sides of each step: no message asks for 20 ticks, 1 to 9 ask for 15,
    // 10 to 19 for 10, and 20 or more for none. 300 also shows that one block empties the ring
    // however many messages wait.
    struct Case {
        int queued;
        std::vector<int> generated;
    } cases[] = {{0, {20}}, {1, {15}}, {9, {15}}, {10, {10}}, {19, {10}}, {20, {}}, {300, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        song.generated.clear();
        Queue(c.queued, 5);
        const FakeEngine::Block block = engine.RunBlock(11.5);
        EXPECT_TRUE(song.ticked.empty() && song.generated.empty()) << "the block itself neither plays nor generates";
        EngineHost::FollowBlocks();
        ASSERT_EQ(int(block.events.size()), c.queued);
        for (int i = 0; i < c.queued; ++i) {
            // Together the second byte, the offset and the slot prove that message i arrived in
            // place i and unaltered.
            EXPECT_EQ(block.events[std::size_t(i)].bytes[1], i % 128);
            EXPECT_EQ(block.events[std::size_t(i)].msOffset, i * 0.5);
            EXPECT_EQ(block.events[std::size_t(i)].slot, 5u);
        }
        EXPECT_EQ(song.generated, c.generated);
        EXPECT_EQ(song.ticked, std::vector<double>{11.5}) << "the song clock moved by the block";
        song.ticked.clear();
    }
    song.playing = false;
    song.generated.clear();
    engine.RunBlock();
    EngineHost::FollowBlocks();
    EXPECT_TRUE(song.generated.empty()) << "nothing generated while not playing";
    song.ticked.clear();

    // Blocks run while the song clock could not follow are followed in order, each with its
    // own length and count; a ring of blocks full while playing drops the newest, counted.
    song.playing = true;
    // All 12 messages go out with the first block, which therefore asks for 10 ticks; the second
    // finds the ring empty and asks for 20. A shared count would give the same number twice.
    Queue(12, 5);
    engine.RunBlock(5.0);
    engine.RunBlock(6.0);
    EngineHost::FollowBlocks();
    EXPECT_EQ(song.ticked, (std::vector<double>{5.0, 6.0}));
    EXPECT_EQ(song.generated, (std::vector<int>{10, 20}));
    song.ticked.clear();
    // Nothing follows these 70 blocks while they run, so 63 are kept and the other 7 are dropped
    // and counted.
    for (int i = 0; i < 70; ++i) engine.RunBlock(1.0);
    EXPECT_EQ(EngineHost::DroppedBlocks(), 7u) << "63 blocks wait in the ring";
    EngineHost::FollowBlocks();
    EXPECT_EQ(song.ticked.size(), 63u);
    g_song = nullptr;
}

// The engine plays the messages of a block in the order of their milliseconds. The song clock
// followed two blocks before the engine took either's messages (a note-on at 9 ms of the first,
// its note-off at 2 ms of the second), and a stop on another thread sends a note-off at 0: each
// goes at the latest millisecond queued ahead of it, 9, so the note-offs stay after the note-on.
// Once the engine has taken them, the next block's messages keep their own milliseconds.
TEST_F(EngineHostTest, AMessageNeverGoesBeforeOneQueuedAheadOfItThatTheEngineHasNotTaken) {
    FakeEngine engine;
    // The three messages are a note-on for note 60, its note-off, and a note-off for note 62 that
    // plays the part of the stop.
    const std::uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0}, stop[3] = {0x80, 62, 0};
    EngineHost::QueueEvent(1, 3.0, on);
    EngineHost::QueueEvent(1, 9.0, on);
    EngineHost::QueueEvent(1, 2.0, off);
    EngineHost::QueueEvent(1, 0.0, stop);
    const FakeEngine::Block first = engine.RunBlock(10.0);
    std::vector<std::pair<int, double>> taken;
    // The status and the note are packed into one number, the note shifted up by 8, so a message
    // and its offset compare as a plain pair.
    for (const fw::audio::EngineEvent& e : first.events) taken.emplace_back(e.bytes[0] | e.bytes[1] << 8, e.msOffset);
    EXPECT_EQ(taken, (std::vector<std::pair<int, double>>{{0x90 | 60 << 8, 3.0}, {0x90 | 60 << 8, 9.0},
                                                          {0x80 | 60 << 8, 9.0}, {0x80 | 62 << 8, 9.0}}));
    // The block above emptied the ring, so the 9 ms no longer holds anything back: 2.0 stays as it
    // is. It is then itself waiting when 0.5 is queued, which is raised to 2.0.
    EngineHost::QueueEvent(1, 2.0, on);
    EngineHost::QueueEvent(1, 0.5, stop);
    const FakeEngine::Block second = engine.RunBlock(10.0);
    ASSERT_EQ(second.events.size(), 2u);
    EXPECT_EQ(second.events[0].msOffset, 2.0) << "a message to an empty ring keeps its millisecond";
    EXPECT_EQ(second.events[1].msOffset, 2.0);
}

TEST_F(EngineHostTest, TheTransportCarriesPositionBarTempoMeterAndThePlayingFlag) {
    FakeEngine engine;
    Song song;
    g_song = &song;
    EngineHost::SetClient(SongClient());
    FakeEngine::Block block = engine.RunBlock();
    EXPECT_EQ(block.transport.tempo, 120.0);
    EXPECT_EQ(block.transport.numerator, 4);
    EXPECT_EQ(block.transport.denominator, 4);
    EXPECT_EQ(block.transport.playing, 0);

    song.playing = true;
    // At 480 ticks to a quarter note, position 1200 gives 1200 / 480 = 2.5 and the bar start 960
    // gives 2.0; the tempo 9050 gives 90.5.
    song.position = 1200;
    song.lastBar = 960;
    EngineHost::SetTransportTempo(9050, 3, 8);
    block = engine.RunBlock();
    EXPECT_EQ(block.transport.songPosition, 2.5);
    EXPECT_EQ(block.transport.barStart, 2.0);
    EXPECT_EQ(block.transport.tempo, 90.5);
    EXPECT_EQ(block.transport.numerator, 3);
    EXPECT_EQ(block.transport.denominator, 8);
    EXPECT_EQ(block.transport.playing, 1);
    song.reset = true;
    block = engine.RunBlock();
    EXPECT_EQ(block.transport.songPosition, 0.0) << "a position reset starts the song again";
    EXPECT_FALSE(song.reset) << "and is taken";
    // The song's position is still 1200, so once the request has been taken the transport goes
    // back to 2.5.
    block = engine.RunBlock();
    EXPECT_EQ(block.transport.songPosition, 2.5);
    g_song = nullptr;
}

// One thread keeps changing tempo and meter while blocks read them. The values of a block must all
// come from the same call.
TEST_F(EngineHostTest, TheTempoAndMeterAreNeverReadFromTwoDifferentCalls) {
    FakeEngine engine;
    std::atomic<bool> done{false};
    std::thread setter([&] {
        // The two settings differ in all three values, so any mixture of them, such as 60.0 with
        // 7/16, matches none of the accepted combinations below.
        for (int i = 0; !done; ++i) i % 2 ? EngineHost::SetTransportTempo(6000, 3, 8) : EngineHost::SetTransportTempo(18000, 7, 16);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const fw::audio::EngineTransport t = engine.RunBlock().transport;
        const bool first = t.tempo == 60.0 && t.numerator == 3 && t.denominator == 8;
        const bool second = t.tempo == 180.0 && t.numerator == 7 && t.denominator == 16;
        // Blocks that run before the setter's first call still see what SetUp stored, which is a
        // whole setting too.
        const bool initial = t.tempo == 120.0 && t.numerator == 4 && t.denominator == 4;
        torn += first || second || initial ? 0 : 1;
    }
    done = true;
    setter.join();
    EXPECT_EQ(torn, 0);
}

// Two threads write while this one reads, far more than the ring need hold. Messages may be
// refused, but those accepted must keep each writer's order, and none may vanish uncounted.
TEST_F(EngineHostTest, AFullRingRefusesAndCountsWhileTheEngineReadsEveryAcceptedMessageInOrder) {
    FakeEngine engine;
    constexpr int kEach = 16000;  // below 2^14: the count fits the two data bytes
    std::atomic<int> writersDone{0};
    auto write = [&](std::uint32_t slot) {
        for (int i = 0; i < kEach; ++i) {
            // The count is split into two 7-bit halves: 300 becomes 44 and 2, and the reader puts
            // it back together as 44 | 2 << 7 = 300.
            const std::uint8_t bytes[3] = {0x90, std::uint8_t(i & 0x7F), std::uint8_t((i >> 7) & 0x7F)};
            EngineHost::QueueEvent(slot, 0, bytes);
        }
        ++writersDone;
    };
    std::thread a(write, 1), b(write, 2);
    int received = 0;
    // Indexed by slot, which tells the writers apart; starting at -1 lets the first message,
    // number 0, pass as larger.
    int last[3] = {-1, -1, -1};
    bool ordered = true;
    auto take = [&] {
        for (const EngineEvent& e : engine.RunBlock().events) {
            const int n = e.bytes[1] | (e.bytes[2] << 7);
            // The number must grow but need not grow by one, since a refused message leaves a gap.
            // A repeated or overtaken message fails.
            ordered = ordered && n > last[e.slot];
            last[e.slot] = n;
            ++received;
        }
    };
    while (writersDone < 2) take();
    a.join();
    b.join();
    // Takes what was written after the loop's last block. Both writers have been joined, so
    // nothing can arrive after this one.
    take();
    EXPECT_TRUE(ordered) << "each writer's messages come out in the order they went in";
    EXPECT_EQ(std::uint64_t(received) + EngineHost::RefusedEvents(), 2u * kEach) << "each refused message is counted";
}

TEST_F(EngineHostTest, TheAudioBlockNeitherAllocatesNorLocks) {
    FakeEngine engine;
    Song song;
    g_song = &song;
    EngineHost::SetClient(SongClient());
    song.playing = true;
    // Room is reserved beforehand, so that recording into the song would not itself count as an
    // allocation.
    song.generated.reserve(16);
    song.ticked.reserve(16);
    Queue(100);
    fw::audio::EngineEventList* list = nullptr;
    fw::audio::EngineTransport* transport = nullptr;
    g_allocations = 0;
    g_countAllocations = true;
    // The callback is called directly and not through RunBlock, whose result holds a vector of
    // events and would allocate on its own. The first two words are addresses into which the
    // callback writes its list and its transport.
    EngineHost::Callback(op::kReasonAudioBlock, fw::audio::EngineWord(&list), fw::audio::EngineWord(&transport), 0, 0, 10.0f, 0, 0);
    g_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 100);
    EXPECT_NE(transport, nullptr);
    // And no lock, a full ring of blocks included.
    for (int i = 0; i < 70; ++i) {
        const FakeEngine::Block block = engine.RunBlock();
        EXPECT_EQ(block.locks, 0);
        EXPECT_EQ(block.allocations, 0);
    }
    g_song = nullptr;
}

// The guard the blocks are checked with sees a lock and an allocation where they are made.
TEST_F(EngineHostTest, TheRealtimeGuardCountsTheLocksAndAllocationsOfItsOwnThread) {
    std::mutex mutex;
    std::atomic<int> step{0};
    std::thread other([&] {
        step.wait(0);
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto elsewhere = std::make_unique<int>(1);
        }
        step = 2;
        step.notify_one();
    });
    // Made after the thread, since starting a thread may allocate on the thread that starts it.
    testsupport::RealtimeGuard guard;
    step = 1;
    step.notify_one();
    step.wait(1);
    EXPECT_EQ(guard.Locks(), 0) << "another thread's lock is not counted";
    EXPECT_EQ(guard.Allocations(), 0) << "nor its allocation";
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    auto here = std::make_unique<int>(2);
    // Where LocksCounted() says that locks are not counted, the guard must report 0 in spite of
    // the lock taken just above.
    EXPECT_EQ(guard.Locks(), testsupport::RealtimeGuard::LocksCounted() ? 1 : 0);
    EXPECT_EQ(guard.Allocations(), 1);
    other.join();
}

// Reason 6 is one the callback does not handle, and it answers 3; the handled reasons answer 0.
// The load arrives as a fraction and is kept in percent, so 0.25 reads as 25.
TEST_F(EngineHostTest, TheCallbackAnswersThreeAboveItsReasonsAndKeepsTheMeters) {
    FakeEngine engine;
    EXPECT_EQ(EngineHost::Callback(6, 0, 0, 0, 0, 0, 0, 0), 3);
    EXPECT_EQ(EngineHost::Callback(op::kReasonCpuLoad, 0, 0, 0, 0, 0.25f, 0, 0), 0);
    EXPECT_EQ(EngineHost::CpuLoad(), 25);
    EXPECT_EQ(EngineHost::Callback(op::kReasonFileSize, 0, 0, 640, 0, 0, 0, 0), 0);
    EXPECT_EQ(EngineHost::FileSizeKb(), 640);
    EXPECT_EQ(EngineHost::Callback(op::kReasonScanProgress, fw::audio::EngineWord("a.sf2"), 0, 1, 2, 0, 0, 0), 0);
    EXPECT_EQ(EngineHost::Callback(op::kReasonMessage, fw::audio::EngineWord("x"), fw::audio::EngineWord("y"), 0, 0, 0, 0, 0), 0)
        << "kind 0: no message";
}

// While the start-up's progress shows, the scan's progress and the engine's messages go there;
// afterwards a message goes to a box with its kind's icon.
TEST_F(EngineHostTest, ScanProgressAndMessagesGoToTheStartUpProgressElseToABox) {
    FakeEngine engine;
    InitDrawing();
    fw::clocktest::SetManual(1000);
    fw::uitest::Session session;
    // Collects the message boxes, so that their text, caption and type can be read back below.
    fw::msgboxtest::Capture boxes;
    std::string title, line, afterMessage, afterLine;
    int position = -1, high = -1;
    {
        // The inner scope bounds the progress window: messages sent within it belong to the
        // window, those after it to a box. What it showed is copied into the variables above,
        // since the window is gone when they are checked.
        CProgressDlg progress;
        ASSERT_TRUE(progress.Open(406));
        // The range is first set to 8, so a high end of 5 read back later must have come from the
        // scan's own total.
        progress.SetRange(0, 8);
        EngineHost::Callback(op::kReasonScanProgress, fw::audio::EngineWord("strings.sf2"), 0, 2, 5, 0, 0, 0);
        title = fw::ToUtf8(progress.GetDlgItem(3)->GetWindowText());
        line = progress.GetDlgItem(4)->GetWindowText();
        position = int(progress.progressBar->SendMessage(PBM_GETPOS, 0, 0));
        // With FALSE the message returns the upper end of the range.
        high = int(progress.progressBar->SendMessage(PBM_GETRANGE, FALSE, 0));
        // Kind 2 would show a box once the window is closed; here its text takes the place of the
        // title and its caption that of the line below.
        EngineHost::Callback(op::kReasonMessage, fw::audio::EngineWord("broken.sf2"), fw::audio::EngineWord("load"), 2, 0, 0, 0, 0);
        afterMessage = progress.GetDlgItem(3)->GetWindowText();
        afterLine = progress.GetDlgItem(4)->GetWindowText();
        progress.Close();
    }
    EXPECT_EQ(title, "正在扫描第 2 个插件，共 5 个");
    EXPECT_EQ(line, "strings.sf2");
    EXPECT_EQ(position, 2);
    EXPECT_EQ(high, 5);
    EXPECT_EQ(afterMessage, "broken.sf2");
    EXPECT_EQ(afterLine, "load");
    EXPECT_TRUE(boxes.shown().empty()) << "nothing goes to a box while the progress shows";

    for (auto [kind, icon] : {std::pair{1, UINT(MB_ICONEXCLAMATION)}, std::pair{2, UINT(MB_ICONSTOP)}}) {
        EngineHost::Callback(op::kReasonMessage, fw::audio::EngineWord("text"), fw::audio::EngineWord("caption"), kind, 0, 0, 0, 0);
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown().back().text, "text");
        EXPECT_EQ(boxes.shown().back().caption, "caption");
        // The mask keeps only the bits of the type that choose the icon, so the buttons do not
        // matter.
        EXPECT_EQ(boxes.shown().back().type & 0xF0, icon);
    }
    EngineHost::Callback(op::kReasonMessage, fw::audio::EngineWord("none"), 0, 0, 0, 0, 0, 0);
    // The two boxes are those of the loop above, one for each kind.
    EXPECT_EQ(boxes.shown().size(), 2u) << "kind 0 shows nothing";
    fw::clocktest::Reset();
}

}  // namespace
