// The MIDI device layer on loopback ports: what reaches each output (redirect, patches, resets,
// message lists, clock and real-time sends) and what MIDI input does (queue, thru echo, the
// redirect of an accepted input, and what is ignored).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/EngineHost.h"
#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/Midi.h"
#include "midi/ClockPerformer.h"
#include "midi/MidiLayer.h"
#include "midi/PortLists.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "support/FakeEngine.h"
#include "support/TempHome.h"
#include "support/WavePeak.h"

namespace {

namespace midi = fw::midi;
namespace loopback = fw::midi::loopback;

using Bytes = std::vector<int>;

// Each test gets a new layer over the same ports. Tests drive it by calling it directly or by
// playing into the keyboard or pad output, then compare what Sent, Queued or the engine ring gives
// back. Those readers consume what they return, so each expectation covers just what happened
// since the previous read.
class MidiLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals go back to their defaults before the preference below is written; the other
        // way round the reset would wipe it.
        fw::ResetAllGlobals();
        fw::clocktest::SetManual(1000);
        g_preferences.SetByte(Preferences::kResetModWheel, 0);
        // Outputs A (id 0), B (1), C (2), a sample player (1000); the keyboard's loopback
        // output feeds the input "Keys" (id 6), another feeds "Pads" (7).
        for (const char* name : {"Out A", "Out B", "Out C", "Sample Studio 1"}) loopback::AddOutput(name);
        loopback::AddOutput("Keyboard", "Keys");
        loopback::AddOutput("Pad", "Pads");
        loopback::AddInput("Keys");
        loopback::AddInput("Pads");
        // The enumeration fills the device list that the OpenByName calls search, so each loopback
        // port has to exist before it runs.
        EnumDevices(system);
        for (const char* name : {"Out A", "Out B", "Out C", "Sample Studio 1"}) ASSERT_TRUE(out.OpenByName(system, name));
        ASSERT_TRUE(in.OpenByName(system, "Keys"));
        ASSERT_TRUE(in.OpenByName(system, "Pads"));
        // These two are opened directly and not through the layer's port list. Their handles
        // therefore have no id there, and Sent recognises them by handle.
        keyboard = midi::OpenOutput("Keyboard");
        pad = midi::OpenOutput("Pad");
        ASSERT_NE(keyboard, 0u);
        layer = CreateMidi();
        // The layer is given the addresses of the fixture's port lists, so they must outlive it;
        // TearDown destroys the layer before it empties them.
        layer->SetPorts(&in, &out);
        // Arm is not called here. The input tests that play straight away count on a new layer
        // taking input once it is accepted.
        layer->SetInputAccepted(true);
        loopback::ClearLog();
    }
    void TearDown() override {
        // The pointer is null here after the test that destroys the layer itself, so this call
        // also has to accept null.
        DestroyMidi(layer);
        in.RemoveAll();
        out.RemoveAll();
        fw::clocktest::Reset();
        fw::ResetAllGlobals();
    }
    // What each output received, as "port: bytes" in order (the keyboards' own sends left out).
    std::vector<std::pair<int, Bytes>> Sent() {
        std::vector<std::pair<int, Bytes>> sent;
        for (const loopback::Captured& c : loopback::Log()) {
            if (c.port == keyboard || c.port == pad) continue;
            // An id of -1 stays when the handle belongs to none of the open outputs. No test
            // expects that id, so a stray send shows up as a mismatch instead of vanishing.
            int id = -1;
            for (int i = 0; i < out.GetCount(); ++i)
                if (out.GetAt(i).handle == c.port) id = out.GetAt(i).id;
            sent.push_back({id, Bytes(c.bytes, c.bytes + c.count)});
        }
        // Clearing makes a second call return an empty list unless something was sent in between,
        // which the checks against an empty Sends rely on.
        loopback::ClearLog();
        return sent;
    }
    std::vector<QueueRecord> Queued() {
        std::vector<QueueRecord> records;
        // Get takes a record out and returns false once the queue is empty, so the loop drains it
        // and the next call starts from nothing.
        for (QueueRecord r; TheInputQueue().Get(&r);) records.push_back(r);
        return records;
    }
    // The bytes go out of a loopback output and come in at the input wired to it. Tests read the
    // queue right after this returns, so on the manual clock delivery must be complete by then.
    void Play(midi::PortId from, std::vector<std::uint8_t> bytes) { midi::Send(from, bytes.data(), bytes.size()); }

    testsupport::TempHome home;
    CSystemDevices system;
    CMidiInPorts in;
    CMidiOutPorts out;
    midi::PortId keyboard = 0, pad = 0;
    // Made by CreateMidi and released with DestroyMidi, not with delete. A test that destroys it
    // early must set it to null.
    CMidi* layer = nullptr;
};

using Sends = std::vector<std::pair<int, Bytes>>;

TEST_F(MidiLayerTest, ARedirectTurnsEachPortToTheOtherAndOnlyTheFirstEntryApplies) {
    // An entry holds a port, an input (-1 for none) and a target, and works in both directions.
    // Port 0 matches the first entry and goes to 1, and port 1 matches its target and goes to 0.
    // Port 2 first appears as the target of the second entry and goes to 0. The second entry is
    // not used for port 0, which the first has already settled.
    layer->SetRedirects({{0, -1, 1}, {0, -1, 2}, {2, -1, 0}});
    for (int port : {0, 1, 2, 3}) layer->SendMessage3(port, 0x90, 60, 100);
    EXPECT_EQ(Sent(), (Sends{{1, {0x90, 60, 100}}, {0, {0x90, 60, 100}}, {0, {0x90, 60, 100}}}))
        << "A sounds on B, B on A, C on A by the first entry naming it; D (no port 3) nothing";
    layer->SetRedirects({});
    layer->SendMessage3(0, 0x80, 60, 0);
    EXPECT_EQ(Sent(), (Sends{{0, {0x80, 60, 0}}}));
    EXPECT_TRUE(layer->OutputActivity());
}

TEST_F(MidiLayerTest, SendPatchSendsTheBankWhenForcedOrPresentAndNothingForNoProgram) {
    struct Case {
        const char* name;
        // The low byte is the program, bits 16 to 23 go to controller 32 and bits 24 to 31 to
        // controller 0. So 0x01020005 gives controller 0 the value 1, controller 32 the value 2,
        // and then program 5. A program of 128 or a word of -1 sends nothing, even though the call
        // still succeeds.
        std::int32_t word;
        // With 1 the two bank controllers are sent even when the bank bits are zero, as the last
        // case shows with word 7.
        int force;
        Sends sent;
    } cases[] = {
        {"no patch", -1, 0, {}},
        {"program 128", 128, 1, {}},
        {"program alone", 5, 0, {{1, {0xC3, 5}}}},
        {"bank bits", 0x01020005, 0, {{1, {0xB3, 0, 1}}, {1, {0xB3, 32, 2}}, {1, {0xC3, 5}}}},
        {"forced bank", 7, 1, {{1, {0xB3, 0, 0}}, {1, {0xB3, 32, 0}}, {1, {0xC3, 7}}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(layer->SendPatch(1, 3, c.word, c.force)) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

TEST_F(MidiLayerTest, ResettingAChannelSendsTheSampleplayersOwnBytes) {
    struct Case {
        const char* name;
        int port;
        // Matters to the sample player alone: the plain port's case has it on and still gets no
        // controller 1. The plain port gets controller 64 at 0 instead, which the sample player
        // does not.
        bool modWheel;
        Sends sent;
    } cases[] = {
        {"plain port", 2, true,
         {{2, {0xB4, 123, 0}}, {2, {0xE4, 0, 0x40}}, {2, {0xB4, 64, 0}}, {2, {0xD4, 0}}, {2, {0xA4, 0, 0}}}},
        {"sample player, mod wheel reset", 1000, true,
         {{1000, {0xB4, 123, 0}}, {1000, {0xE4, 0, 0x40}}, {1000, {0xB4, 1, 96}}, {1000, {0xD4, 0}}, {1000, {0xA4, 0, 0}}}},
        {"sample player", 1000, false,
         {{1000, {0xB4, 123, 0}}, {1000, {0xE4, 0, 0x40}}, {1000, {0xD4, 0}}, {1000, {0xA4, 0, 0}}}},
    };
    for (const Case& c : cases) {
        // Written after the layer was created and changed between cases, so ResetChannel has to
        // read the preference at each call and not keep a copy.
        g_preferences.SetByte(Preferences::kResetModWheel, c.modWheel);
        EXPECT_TRUE(layer->ResetChannel(c.port, 4)) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

TEST_F(MidiLayerTest, AMessageListWaitsItsPausesOnTheClock) {
    // Note on, wait 30/60 s; program change (two bytes), no wait; note off, end.
    const std::uint8_t list[] = {0x90, 60, 100, 30, 0xC0, 9, 0, 0x80, 60, 0, 0xFF};
    const DWORD before = fw::GetTickCount();
    EXPECT_TRUE(layer->SendMessageList(0, 2, list));
    // 30 sixtieths of a second are 500 ms. The tolerance of 17 ms is about one sixtieth, enough
    // for rounding but not for a pause of one unit more or less in addition to it.
    EXPECT_NEAR(double(fw::GetTickCount() - before), 500.0, 17.0);
    // The list's status bytes carry channel 0 and the channel argument 2 is put in: 0x90 goes out
    // as 0x92. The pause bytes 30 and 0 are not sent, and the program change is sent with its
    // single data byte.
    EXPECT_EQ(Sent(), (Sends{{0, {0x92, 60, 100}}, {0, {0xC2, 9}}, {0, {0x82, 60, 0}}}));
    // A first byte of 0xFF selects the other form of list, without pauses or an end byte. Here 4
    // goes to controller 32 and 11 is the program, both on channel 1; nothing is sent for the
    // second 0xFF.
    const std::uint8_t triple[] = {0xFF, 0xFF, 4, 11};
    EXPECT_TRUE(layer->SendMessageList(0, 1, triple));
    EXPECT_EQ(Sent(), (Sends{{0, {0xB1, 32, 4}}, {0, {0xC1, 11}}}));
}

TEST_F(MidiLayerTest, ClockSongPositionAndRealTimeToNoPortSucceedWithoutSending) {
    EXPECT_TRUE(layer->SendClock(-1));
    EXPECT_TRUE(layer->SendSongPosition(-1, 300));
    EXPECT_TRUE(layer->SendRealtime(-1, 0xFA));
    EXPECT_EQ(Sent(), Sends{});
    EXPECT_TRUE(layer->SendClock(0));
    EXPECT_TRUE(layer->SendSongPosition(0, 300));
    EXPECT_TRUE(layer->SendRealtime(0, 0xFC));
    // The song position is split into seven-bit halves, low half first: 300 gives 44 and 2, and 2
    // * 128 + 44 is 300 again.
    EXPECT_EQ(Sent(), (Sends{{0, {0xF8}}, {0, {0xF2, 300 & 127, 300 >> 7}}, {0, {0xFC}}}));
}

TEST_F(MidiLayerTest, InputIsQueuedAndEchoedOnTheThruChannelWithTheThruTranspose) {
    // The fields used here are the switch, the channel 9, the output 2 and, last, the transpose
    // 12. Key 60 is echoed as 72 with status 0x99, while the controller changes channel only and
    // keeps its data bytes.
    layer->SetThru({true, 9, 2, -1, 12});
    Play(keyboard, {0x91, 60, 100});
    Play(keyboard, {0xB1, 7, 90});
    Play(keyboard, {0x91, 120, 0});  // 132 is no key: no echo, but queued
    const std::vector<QueueRecord> queued = Queued();
    ASSERT_EQ(queued.size(), 3u);
    // The queue holds the message without its channel (0x91 became 0x90) and with the key as
    // played, since the transpose applies to the echo alone.
    EXPECT_EQ(queued[0].status, 0x90);
    EXPECT_EQ(queued[0].data1, 60);
    EXPECT_EQ(queued[1].status, 0xB0);
    EXPECT_EQ(queued[2].status, 0x80);  // a velocity-0 note-on is a note-off
    EXPECT_EQ(Sent(), (Sends{{2, {0x99, 72, 100}}, {2, {0xB9, 7, 90}}}));
    EXPECT_TRUE(layer->InputActivity());

    // Switching thru off stops the echo only; the note must still reach the queue.
    layer->SetThru({false, 9, 2, -1, 12});
    Play(keyboard, {0x91, 60, 100});
    EXPECT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Sent(), Sends{});
}

TEST_F(MidiLayerTest, AnAcceptedInputPlaysOnItsTracksDeviceAndIsNotQueued) {
    layer->SetThru({true, 0, 2, -1, 0});
    // The track plays on A (0) and accepts the pads (input 7), its sound redirected to C (2).
    layer->SetRedirects({{0, 7, 2}});
    Play(pad, {0x95, 40, 80});
    // The pad's note goes to the entry's first port, 0, and not on to its target 2. It keeps its
    // own channel 5, where a thru echo would have been moved to channel 0.
    EXPECT_EQ(Sent(), (Sends{{0, {0x95, 40, 80}}}));
    EXPECT_TRUE(Queued().empty());
    Play(keyboard, {0x95, 40, 80});  // the other input: queued and echoed
    EXPECT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Sent(), (Sends{{0, {0x90, 40, 80}}})) << "thru to C, which the table turns to A";
}

TEST_F(MidiLayerTest, InputThatIsNoChannelMessageOrComesWhileNotTakenIsIgnored) {
    layer->SetThru({true, 0, 1, -1, 0});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Each of the first three cases closes just one of these gates, so each gate is shown to
        // be enough by itself. The last three leave all of them open, so there the kind of message
        // is the reason for ignoring it.
        bool armed, muted, accepted;
    } cases[] = {
        {"disarmed", {0x90, 60, 100}, false, false, true},
        {"muted", {0x90, 60, 100}, true, true, true},
        {"not accepted", {0x90, 60, 100}, true, false, false},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0xF7}, true, false, true},
        {"a lone data byte", {0x3C}, true, false, true},
        {"song position", {0xF2, 1, 2}, true, false, true},
    };
    for (const Case& c : cases) {
        // The comma expression gives the Disarm side an int, so that both sides of the conditional
        // have a value. All three gates are set anew for each case, so none carries over from the
        // one before.
        c.armed ? layer->Arm() : (layer->Disarm(), 0);
        c.muted ? layer->MuteOn() : layer->MuteOff();
        layer->SetInputAccepted(c.accepted);
        Play(keyboard, c.bytes);
        EXPECT_TRUE(Queued().empty()) << c.name;
        EXPECT_EQ(Sent(), Sends{}) << c.name;
        EXPECT_FALSE(layer->InputActivity()) << c.name;
    }
}

TEST_F(MidiLayerTest, TheLayerIsTheModelsWhileItLives) {
    EXPECT_EQ(&TheMidi(), static_cast<MidiSender*>(layer));
    TheMidi().SendMessage3(1, 0x90, 64, 1);
    EXPECT_EQ(Sent(), (Sends{{1, {0x90, 64, 1}}}));
    DestroyMidi(layer);
    // Without this TearDown would destroy the same layer a second time.
    layer = nullptr;
    EXPECT_NE(&TheMidi(), nullptr);
    // With the layer gone TheMidi still returns a sender, one that reports success and sends
    // nothing, so model code can call it without asking whether a layer exists.
    EXPECT_TRUE(TheMidi().SendMessage3(1, 0x90, 64, 1));
    EXPECT_EQ(Sent(), Sends{});
}

// What the engine's next block takes from the ring: slot, offset and bytes of each message.
struct RingEntry {
    EngineHandle slot;
    // Milliseconds from the start of the block. The defaulted comparison is exact, which suits the
    // whole numbers the tests expect.
    double offset;
    Bytes bytes;
    bool operator==(const RingEntry&) const = default;
};
// Running a block takes the waiting messages out of the ring, so each call returns those added
// since the last one. Three bytes are copied for every message, which is why a program change is
// compared with a trailing 0.
std::vector<RingEntry> RingEntries(testsupport::FakeEngine& engine) {
    std::vector<RingEntry> entries;
    for (const fw::audio::EngineEvent& e : engine.RunBlock().events)
        entries.push_back({e.slot, e.msOffset, Bytes(e.bytes, e.bytes + 3)});
    return entries;
}

TEST_F(MidiLayerTest, EnginePortsQueueForTheirSlotAndAMutedSlotReleasesInsteadOfStriking) {
    testsupport::FakeEngine engine;
    // The last argument mutes the slot. The second slot leaves it out and is open.
    engine.AddSlot(2000, "Strings", true);
    engine.AddSlot(2003, "Piano");
    const EngineHandle muted = engine.HandleOf(2000), open = engine.HandleOf(2003);
    struct Case {
        const char* name;
        int port;
        Bytes sent;
        std::vector<RingEntry> queued;
    } cases[] = {
        {"note-on to a muted slot: a note-off, same key and velocity", 2000, {0x93, 60, 100}, {{muted, 0, {0x83, 60, 100}}}},
        {"note-off to a muted slot", 2000, {0x83, 60, 64}, {{muted, 0, {0x83, 60, 64}}}},
        {"controller to a muted slot", 2000, {0xB5, 7, 90}, {{muted, 0, {0xB5, 7, 90}}}},
        {"program change to a muted slot", 2000, {0xC1, 12, 0}, {{muted, 0, {0xC1, 12, 0}}}},
        {"pitch bend to a muted slot", 2000, {0xE0, 0, 64}, {{muted, 0, {0xE0, 0, 64}}}},
        {"note-on to an open slot", 2003, {0x90, 62, 80}, {{open, 0, {0x90, 62, 80}}}},
        {"a port no slot carries", 2001, {0x90, 62, 80}, {}},
        {"a port far above", 32767, {0x90, 62, 80}, {}},
    };
    for (const Case& c : cases) {
        // The activity flag stays set from earlier sends, so it is cleared to make the check below
        // speak for this case alone. A port no slot carries returns true but must leave the flag
        // off.
        layer->ClearActivity();
        EXPECT_TRUE(layer->SendMessage3(c.port, c.sent[0], c.sent[1], c.sent[2])) << c.name;
        EXPECT_EQ(RingEntries(engine), c.queued) << c.name;
        EXPECT_EQ(layer->OutputActivity(), !c.queued.empty()) << c.name;
    }
    EXPECT_EQ(Sent(), Sends{}) << "no MIDI port hears the engine's messages";

    // A redirect turns a MIDI port to an instrument and back.
    layer->SetRedirects({{1, -1, 2003}});
    layer->SendMessage3(1, 0x91, 70, 30);
    // The same entry read backwards: the message for the instrument's port leaves the ring alone
    // and comes out on MIDI output 1.
    layer->SendMessage3(2003, 0x91, 71, 30);
    EXPECT_EQ(RingEntries(engine), (std::vector<RingEntry>{{open, 0, {0x91, 70, 30}}}));
    EXPECT_EQ(Sent(), (Sends{{1, {0x91, 71, 30}}}));
}

// Through our engine into a wave file from the virtual clock: a note sent to the instrument's
// port sounds; the same note with the slot muted renders silence.
TEST_F(MidiLayerTest, ANoteSentToAnInstrumentsPortSoundsAndWithItsSlotMutedIsSilent) {
    if (!std::filesystem::exists(fw::audio::SystemSoundFont())) GTEST_SKIP() << "no General MIDI sound font installed";
    EngineHost::SetEngine(nullptr);
    EngineHost::SetClient(EngineClient{});
    // The driver and the bit depth have to be in the preferences before Start opens the driver.
    // The depth is checked later against the recorded file.
    g_preferences.SetText(Preferences::kDriverName, fw::FromUtf8("[null] 无声输出").c_str());
    g_preferences.SetDword(Preferences::kBitDepth, 16);
    ASSERT_TRUE(EngineHost::Start(nullptr));
    ASSERT_TRUE(EngineHost::DriverOpen());
    fw::audio::PlugInRecord gm;
    ASSERT_TRUE(EngineHost::GetInstrument(0, &gm));
    ASSERT_TRUE(PlugInTable::AddInstrument(0, gm));
    PlugInSlot* slot = PlugInTable::GetSlot(0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->GetPortId(), 2000);
    ASSERT_GT(EngineHost::PresetCount(gm.id, slot->GetEngineHandle(), true), 0) << "the font has loaded";
    // Records one note into its own file and returns the file's peak. The mute is set before the
    // note is sent, because muting works by turning the note-on into a note-off at the time of
    // sending.
    auto take = [&](bool muted, const char* name) {
        const std::string path = home.root() + "/" + name;
        slot->SetMuted(muted);
        EXPECT_TRUE(EngineHost::ArmRecording(path.c_str()));
        EXPECT_TRUE(EngineHost::StartRecording());
        layer->SendMessage3(2000, 0x90, 60, 110);
        fw::clocktest::Advance(300);
        layer->SendMessage3(2000, 0x80, 60, 0);
        fw::clocktest::Advance(2000);  // the release dies away before the next take
        EngineHost::StopRecording();
        int bits = 0;
        const double peak = testsupport::WavePeak(path, &bits);
        EXPECT_EQ(bits, 16) << name;
        return peak;
    };
    // The muted take comes first, so no tail of the audible note can reach it and spoil the
    // comparison with exactly 0.0.
    const double mutedPeak = take(true, "muted.wav");
    const double openPeak = take(false, "open.wav");
    PlugInTable::CloseAll();
    EngineHost::Shutdown();
    EXPECT_EQ(mutedPeak, 0.0) << "a muted slot strikes nothing";
    EXPECT_GT(openPeak, 0.01) << "the note sounds";
}

TEST_F(MidiLayerTest, AFullEngineRingRefusesNewMessagesAndKeepsTheUnreadOnes) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    // The ring keeps one place empty to tell full from empty, so 512 places hold 511 messages and
    // the send with i = 511 is refused. The changing value, kept within 0 to 127, marks each
    // message so that the loop below can check that order and content survived.
    for (int i = 0; i < EngineRing::kSize; ++i) layer->SendMessage3(2000, 0xB0, 7, i % 128);
    EXPECT_EQ(EngineHost::RefusedEvents(), 1u) << "511 entries fill the ring: the 512th is refused";
    const std::vector<RingEntry> first = RingEntries(engine);
    ASSERT_EQ(first.size(), std::size_t(EngineRing::kSize - 1));
    for (int i = 0; i < EngineRing::kSize - 1; ++i) EXPECT_EQ(first[std::size_t(i)].bytes[2], i % 128) << i;
    // Once the engine has read them the ring takes messages again, past its end and round.
    layer->SendMessage3(2000, 0x90, 60, 1);
    EXPECT_EQ(RingEntries(engine), (std::vector<RingEntry>{{engine.HandleOf(2000), 0, {0x90, 60, 1}}}));
    EXPECT_EQ(EngineHost::Ring().writeIndex.load(), 0u) << "the 512th entry written: the index is back at the first";
}

TEST_F(MidiLayerTest, WithoutAnOpenEngineNothingIsQueued) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    EngineHost::Shutdown();
    EXPECT_FALSE(EngineHost::IsOpen());
    EXPECT_TRUE(layer->SendMessage3(2000, 0x90, 60, 100));
    // Equal indices mean an empty ring. The slot is still known here, so it is the closed engine
    // alone that keeps the message out, and the call still reports success.
    EXPECT_EQ(EngineHost::Ring().writeIndex.load(), EngineHost::Ring().readIndex.load());
    EXPECT_EQ(Sent(), Sends{});
}

TEST_F(MidiLayerTest, SendersOnTwoThreadsEachGetTheirOwnEntriesOfTheEngineRing) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    constexpr int kEach = 200;  // both together stay below the ring's room
    auto send = [&](int status) {
        for (int i = 0; i < kEach; ++i) layer->SendMessage3(2000, status, i % 128, 1);
    };
    // Each thread has its own status byte, so the entries can be told apart afterwards. If two
    // senders took the same place, one message would be overwritten and the counts would fall
    // short of 200.
    std::thread other(send, 0xB1);
    send(0xB2);
    other.join();
    const std::vector<RingEntry> queued = RingEntries(engine);
    EXPECT_EQ(queued.size(), 2u * kEach);
    int first = 0, second = 0;
    for (const RingEntry& q : queued) {
        first += q.bytes[0] == 0xB1 ? 1 : 0;
        second += q.bytes[0] == 0xB2 ? 1 : 0;
    }
    EXPECT_EQ(first, kEach);
    EXPECT_EQ(second, kEach);
}

// A performer that plays a note on an engine instrument at every tick.
class EnginePerformer : public ClockPerformer {
public:
    explicit EnginePerformer(CMidi* midi) : midi_(midi) {}
    int GetTransportState() override { return 1; }
    int GetTempo() override { return 12500; }  // one tick a millisecond
    // The key rises by one per tick, so an entry's key tells which tick sent it: 60 for the first,
    // 63 for the fourth.
    void PlayTick() override { midi_->SendMessage3(2000, 0x90, 60 + ticks_++, 100); }

private:
    CMidi* midi_;
    int ticks_ = 0;
};

TEST_F(MidiLayerTest, MessagesTheEnginesBlocksPlayCarryTheirMillisecondInTheBlock) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2000, "Strings");
    EnginePerformer performer(layer);
    SetPerformer(&performer);
    layer->SetEngineDrivesClock(true);
    ASSERT_TRUE(layer->StartClock());
    // At one tick a millisecond a block of 4 ms plays four ticks, whose messages carry the offsets
    // 0, 1, 2 and 3.
    layer->EngineTick(4.0);
    layer->SendMessage3(2000, 0x80, 60, 0);  // from outside the block
    layer->StopClock();
    // The performer is a local object, so it is taken out of use before it goes out of scope, and
    // after the clock that calls it has stopped.
    SetPerformer(nullptr);
    const EngineHandle h = engine.HandleOf(2000);
    EXPECT_EQ(RingEntries(engine), (std::vector<RingEntry>{{h, 0, {0x90, 60, 100}},
                                                        {h, 1, {0x90, 61, 100}},
                                                        {h, 2, {0x90, 62, 100}},
                                                        {h, 3, {0x90, 63, 100}},
                                                        {h, 3, {0x80, 60, 0}}}))
        << "a message from outside the block goes at the latest millisecond of those waiting, 3";
}

// A performer that sends a note on output B from the clock's thread every 10th tick.
class SendingPerformer : public ClockPerformer {
public:
    explicit SendingPerformer(CMidi* midi) : midi_(midi) {}
    int GetTransportState() override { return 1; }
    void PlayTick() override {
        // Status 0x92 marks the clock's sends: in the test below the echo uses channel 3 and the
        // test's own thread sends 0xB0, so counting 0x92 counts these alone.
        if (++ticks_ % 10 == 0) midi_->SendMessage3(1, 0x92, 50, 60);
    }

private:
    CMidi* midi_;
    int ticks_ = 0;
};

TEST_F(MidiLayerTest, SendsFromTheUserInterfaceWhileTheInputAndClockThreadsRunArriveWhole) {
    // The real clock, the clock's thread sending, an input thread playing the keyboard (queued,
    // echoed through thru), and this thread sending, arming, muting and swapping the snapshots.
    fw::clocktest::Reset();
    g_preferences.SetWord(Preferences::kSyncDevice, -1);
    SendingPerformer performer(layer);
    SetPerformer(&performer);
    layer->SetThru({true, 3, 2, -1, 0});
    layer->Arm();
    ASSERT_TRUE(layer->StartPlayback());
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; !done; ++i) {
            // Keys run from 40 to 79 and the thru transpose adds at most 2, so an echoed key stays
            // within the data byte range.
            Play(keyboard, {0x90, std::uint8_t(40 + i % 40), 100});
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        layer->SendMessage3(0, 0xB0, 7, i % 128);
        if (i % 50 == 0) {
            // The table is swapped while the other threads may be sending through it. A controller
            // may come out on output 0 or 1, so the final count goes by status byte and not by
            // port.
            layer->SetRedirects(i % 100 == 0 ? std::vector<RedirectEntry>{{0, -1, 1}} : std::vector<RedirectEntry>{});
            layer->SetThru({i % 200 != 0, 3, 2, -1, i % 3});
            i % 150 == 0 ? layer->MuteOn() : layer->MuteOff();
            layer->SetTempoUnlessRecording(9000 + i);
            layer->TakeInputActivity();
            layer->TakeOutputActivity();
        }
        // Emptying the queue on each pass keeps the records of the input thread from piling up.
        for (QueueRecord r; TheInputQueue().Get(&r);) {
        }
        if (i % 200 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Wait (with a generous deadline) until the clock's thread has sent.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto clockSends = [&] {
        int n = 0;
        for (const loopback::Captured& c : loopback::Log()) n += c.count == 3 && c.bytes[0] == 0x92 ? 1 : 0;
        return n;
    };
    while (clockSends() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    input.join();
    // The clock is stopped after the input thread has been joined and before the performer is
    // taken away, since the clock's thread calls it. From here on the log no longer changes and
    // can be checked entry by entry.
    layer->StopClock();
    SetPerformer(nullptr);
    EXPECT_GT(clockSends(), 0);
    // Every message arrived whole: three bytes, a status byte first, data bytes after it.
    int controllers = 0;
    for (const loopback::Captured& c : loopback::Log()) {
        if (c.port == keyboard || c.port == pad) continue;
        ASSERT_EQ(c.count, 3u);
        EXPECT_GE(c.bytes[0], 0x80);
        EXPECT_LT(c.bytes[1], 0x80);
        EXPECT_LT(c.bytes[2], 0x80);
        controllers += c.bytes[0] == 0xB0 ? 1 : 0;
    }
    // Muting and redirecting went on throughout, yet all 2000 controllers must arrive: muting the
    // layer holds back input, not direct sends.
    EXPECT_EQ(controllers, 2000);
}

}  // namespace
