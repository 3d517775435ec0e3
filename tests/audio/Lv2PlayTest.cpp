// An LV2 instrument in the rack, played through the real engine's null output from the virtual
// clock: the host's queued messages reach it at their frames, its sine sounds at the pitch of
// the key and the level of its gain port, an LV2 effect scales the mix, no audio block
// allocates, and the plug-in's presets and state reach the rack and its text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/AllocationCount.h"
#include "audio/EngineHost.h"
#include "audio/RackText.h"
#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "model/Preferences.h"
#include "platform/PlugInRack.h"
#include "support/TempHome.h"
#include "support/WavePeak.h"
#include "support/NullDriver.h"

namespace {

namespace op = fw::audio;
using testsupport::g_allocations;
using testsupport::g_countAllocations;

constexpr int kRate = 44100, kBlock = 441;  // blocks of 10 ms

// The frequency of a steady tone between two frames: rising zero crossings, placed between
// samples by interpolation, counted over the time from the first to the last.
double ToneFrequency(const std::vector<double>& s, std::size_t from, std::size_t to, int rate = kRate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}

double PeakOf(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double peak = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

class Lv2PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::clocktest::SetManual(0);
        op::SetSystemSoundFont("");
        const std::string folder = std::string(std::getenv("ZEL_BUILD_DIR")) + "/test-lv2";
        g_preferences.SetText(Preferences::kVstFolder, folder.c_str());
        g_preferences.SetText(Preferences::kDriverName, "");
        g_preferences.SetDword(Preferences::kSampleRate, 0);
        g_preferences.SetDword(Preferences::kBufferSize, 0);
        g_preferences.SetDword(Preferences::kBitDepth, 16);
        // The rack's faders at 0 dB (a rack text read sends them to the engine).
        PlugInTable::SetFaderValue(0, 0.0);
        PlugInTable::SetFaderValue(1, 0.0);
        StartEngine();
        ASSERT_TRUE(EngineHost::FindPlugInByName("Test Sine", &sine, -1));
        ASSERT_TRUE(sine.instrument);
        ASSERT_TRUE(PlugInTable::AddInstrument(0, sine));
        slot = PlugInTable::GetSlot(0)->GetEngineHandle();
        EXPECT_EQ(PlugInTable::GetSlot(0)->GetPortId(), 2000) << "the instrument is an output port";
    }
    void TearDown() override {
        EngineHost::StopAudio();
        PlugInTable::CloseAll();
        EngineHost::Shutdown();
        VSTRackText::SetReloadQuestion(nullptr);
        fw::clocktest::Reset();
        op::SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
        g_preferences.SetText(Preferences::kVstFolder, "");
    }

    // The engine started on the null output.
    static void StartEngine(int rate = kRate) {
        ASSERT_TRUE(EngineHost::Start(nullptr));
        const std::string nullDriver = testsupport::NullDriverName();
        ASSERT_FALSE(nullDriver.empty());
        ASSERT_TRUE(EngineHost::OpenDriver(nullDriver.c_str(), rate, rate / 100));
    }
    // Starts recording and the output; the blocks run so far are none.
    void Begin() {
        ASSERT_TRUE(EngineHost::ArmRecording(take.c_str()));
        ASSERT_TRUE(EngineHost::StartRecording());
        ASSERT_TRUE(EngineHost::StartAudio());
    }
    // Runs blocks up to that millisecond of the output.
    void RunTo(DWORD ms) {
        fw::clocktest::Advance(ms - now);
        now = ms;
    }
    std::vector<double> Finish() {
        EngineHost::StopAudio();
        EngineHost::StopRecording();
        return testsupport::WaveFirstChannel(take, 2);
    }
    static void Send(std::uint32_t engineSlot, double ms, std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
        const std::uint8_t bytes[3] = {status, key, velocity};
        EngineHost::QueueEvent(engineSlot, ms, bytes);
    }

    testsupport::TempDir dir;
    std::string take = dir.path() + "/take.wav";
    op::PlugInRecord sine;
    std::uint32_t slot = 0;
    DWORD now = 0;  // the virtual clock's millisecond
};

// Each key for 300 ms from a block's start: 440 Hz times 2^((key - 69) / 12) at the gain
// port's default 0.5 (the faders at 0 dB).
TEST_F(Lv2PlayTest, ANoteSoundsAtItsKeysPitchAndTheGainPortsLevel) {
    struct Case {
        int key;
        double hz;
    } cases[] = {{69, 440.0}, {81, 880.0}, {57, 220.0}, {60, 261.6256}};
    Begin();
    DWORD ms = 100;
    for (const Case& c : cases) {
        RunTo(ms);
        Send(slot, 0, 0x90, std::uint8_t(c.key), 100);
        RunTo(ms + 300);
        Send(slot, 0, 0x80, std::uint8_t(c.key), 0);
        ms += 400;
    }
    RunTo(ms);
    const std::vector<double> left = Finish();
    ASSERT_GE(left.size(), std::size_t(ms) * kRate / 1000);
    ms = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A message sent at a block's millisecond plays from that block's first frame.
        const std::size_t on = std::size_t(ms) * kRate / 1000, off = on + 300 * kRate / 1000;
        EXPECT_NEAR(ToneFrequency(left, on + 100, off - 100), c.hz, 0.05);
        EXPECT_NEAR(PeakOf(left, on, off), 0.5, 0.002);
        EXPECT_EQ(PeakOf(left, off + 10, off + 4000), 0) << "the note-off silences it";
        ms += 400;
    }
    EXPECT_EQ(PeakOf(left, 0, 100 * kRate / 1000), 0) << "nothing before the first note";
}

// The instrument was made at 44.1 kHz; a driver opened at 48 kHz makes it anew, and its A is
// still 440 Hz at the gain it had.
TEST_F(Lv2PlayTest, ADriverOfAnotherRateRemakesThePlugInAtThatRate) {
    PlugInSlot* loaded = PlugInTable::GetSlot(0);
    loaded->SetCurrentPreset(0);
    loaded->SelectPreset();  // "Quiet": gain 0.25
    ASSERT_TRUE(EngineHost::OpenDriver(testsupport::NullDriverName().c_str(), 48000, 480));
    Begin();
    RunTo(100);
    Send(slot, 0, 0x90, 69, 100);
    RunTo(300);
    const std::vector<double> left = Finish();
    EXPECT_NEAR(ToneFrequency(left, 4800 + 100, 14400, 48000), 440.0, 0.05);
    EXPECT_NEAR(PeakOf(left, 0, left.size()), 0.25, 0.002);
}

// A note-on at 2 ms and its note-off at 7 ms of one block sound from frame 88 (2 × 44.1,
// the sine's zero) to frame 307 (the last before 7 × 44.1 = 308.7) of that block.
TEST_F(Lv2PlayTest, MessagesReachThePlugInAtTheirFrameWithinTheBlock) {
    Begin();
    RunTo(50);
    Send(slot, 2.0, 0x90, 69, 100);
    Send(slot, 7.0, 0x80, 69, 0);
    RunTo(100);
    const std::vector<double> left = Finish();
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(first, 0u);
    const std::size_t blockStart = first - 89;
    EXPECT_EQ(blockStart % kBlock, 0u) << first;
    EXPECT_EQ(last - blockStart, 307u);
}

TEST_F(Lv2PlayTest, TheGainEffectProcessesTheMix) {
    op::PlugInRecord gain;
    ASSERT_TRUE(EngineHost::FindPlugInByName("Test Gain", &gain, -1));
    ASSERT_FALSE(gain.instrument);
    ASSERT_TRUE(PlugInTable::AddEffect(0, gain));
    Begin();
    RunTo(100);
    Send(slot, 0, 0x90, 69, 100);
    RunTo(300);
    Send(slot, 0, 0x80, 69, 0);
    RunTo(400);
    const std::vector<double> left = Finish();
    // The effect's gain port is 0.5 by default: the sine's 0.5 comes out at 0.25.
    EXPECT_NEAR(PeakOf(left, 0, left.size()), 0.25, 0.002);
    EXPECT_NEAR(ToneFrequency(left, 100 * kRate / 1000 + 100, 300 * kRate / 1000), 440.0, 0.05);
}

TEST_F(Lv2PlayTest, PlayingTheInstrumentAllocatesNothing) {
    Begin();
    RunTo(100);
    g_allocations = 0;
    g_countAllocations = true;
    for (int i = 0; i < 20; ++i) {
        Send(slot, 1.0 + i % 5, 0x90, std::uint8_t(60 + i), 100);
        RunTo(DWORD(100 + 10 * i + 10));
        Send(slot, 3.0, 0x80, std::uint8_t(60 + i), 0);
        RunTo(DWORD(100 + 10 * i + 20));
    }
    g_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
    const std::vector<double> left = Finish();
    EXPECT_NEAR(PeakOf(left, 0, left.size()), 0.5, 0.002);
}

// The sine's one preset, "Quiet", sets its gain to 0.25; the slot's state, written into the
// rack text, brings that gain back in a new engine, and the note sounds at 0.25.
TEST_F(Lv2PlayTest, ThePresetsAreThePlugInsAndTheStateGoesIntoTheRackTextAndBack) {
    PlugInSlot* loaded = PlugInTable::GetSlot(0);
    ASSERT_EQ(loaded->GetPresetCount(), 1);
    loaded->SetCurrentPreset(0);
    loaded->SelectPreset();
    std::string preset;
    ASSERT_TRUE(loaded->GetCurrentPresetName(preset));
    EXPECT_EQ(preset, "Quiet");
    const std::uint8_t* chunk = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(loaded->GetState(&chunk, &length));
    const std::string state(reinterpret_cast<const char*>(chunk), length);
    EXPECT_NE(state.find("urn:zelmarin:test:sine"), std::string::npos) << state;
    EXPECT_NE(state.find("0.25"), std::string::npos) << state;

    const std::string rack = VSTRackText::Write();
    EXPECT_NE(rack.find("<Chunk Length=\"" + std::to_string(length) + "\">" + state + "</Chunk>"), std::string::npos)
        << rack;
    PlugInTable::CloseAll();
    EngineHost::Shutdown();
    StartEngine();
    ASSERT_EQ(PlugInTable::GetCount(), 0);
    VSTRackText::SetReloadQuestion([](const std::string&) { return true; });
    const VSTRackText::ReadResult read = VSTRackText::Read(rack.data(), rack.size());
    EXPECT_EQ(read.instruments, 1);
    EXPECT_TRUE(read.missing.empty());
    ASSERT_EQ(PlugInTable::GetCount(), 1);
    slot = PlugInTable::GetSlot(0)->GetEngineHandle();
    Begin();
    RunTo(100);
    Send(slot, 0, 0x90, 69, 100);
    RunTo(300);
    const std::vector<double> left = Finish();
    EXPECT_NEAR(PeakOf(left, 0, left.size()), 0.25, 0.002);
    EXPECT_NEAR(ToneFrequency(left, 100 * kRate / 1000 + 100, 300 * kRate / 1000), 440.0, 0.05);

    // Another plug-in's state, or text that is no state, is refused and changes nothing.
    const std::string other = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:zelmarin:state> a "
                              "<http://lv2plug.in/ns/ext/presets#Preset> ; lv2:appliesTo <urn:zelmarin:test:gain> .\n";
    EXPECT_FALSE(PlugInTable::GetSlot(0)->LoadState(other.data(), std::uint32_t(other.size())));
    EXPECT_FALSE(PlugInTable::GetSlot(0)->LoadState("not a state", 11));
}

// Recorded at 44 kHz, A (440 Hz) has a period of exactly 100 frames. Struck at 100 ms (frame
// 4400, a block's first) at the gain port's 0.5, frame 25 of each period is 0.5, in 16 bits
// lround(0.5 x 32767) = 16384, frame 75 is -16384, frames 0 and 50 are 0, on both channels;
// nothing sounds before. 300 ms are 30 blocks of 440 frames: 13,200 frames of 4 bytes. The
// file is written by its own thread from what the blocks hand over.
TEST_F(Lv2PlayTest, ARecordedSineIsTheWaveFileWorkedOutByHandHeaderAndSamples) {
    const std::string nullDriver = testsupport::NullDriverName();
    ASSERT_TRUE(EngineHost::OpenDriver(nullDriver.c_str(), 44000, 440));
    Begin();
    RunTo(100);
    Send(slot, 0, 0x90, 69, 100);
    RunTo(300);
    EngineHost::StopAudio();
    EngineHost::StopRecording();

    std::ifstream in(take, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::uint32_t kData = 13200 * 4;
    ASSERT_EQ(b.size(), 44 + kData);
    auto text = [&](std::size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); };
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
        return v;
    };
    EXPECT_EQ(text(0), "RIFF");
    EXPECT_EQ(le(4, 4), 36 + kData);
    EXPECT_EQ(text(8), "WAVE");
    EXPECT_EQ(text(12), "fmt ");
    EXPECT_EQ(le(16, 4), 16u);
    EXPECT_EQ(le(20, 2), 1u) << "PCM";
    EXPECT_EQ(le(22, 2), 2u) << "stereo";
    EXPECT_EQ(le(24, 4), 44000u);
    EXPECT_EQ(le(28, 4), 176000u) << "bytes a second";
    EXPECT_EQ(le(32, 2), 4u) << "bytes a frame";
    EXPECT_EQ(le(34, 2), 16u);
    EXPECT_EQ(text(36), "data");
    EXPECT_EQ(le(40, 4), kData);
    auto sample = [&](int frame, int channel) {
        return int(std::int16_t(le(44 + std::size_t(frame) * 4 + std::size_t(channel) * 2, 2)));
    };
    int before = 0;
    for (int f = 0; f < 4400; ++f) before += sample(f, 0) != 0 || sample(f, 1) != 0 ? 1 : 0;
    EXPECT_EQ(before, 0) << "silence before the note";
    for (int period : {0, 1, 44, 87})
        for (int channel : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "period " << period << " channel " << channel);
            const int start = 4400 + 100 * period;
            EXPECT_EQ(sample(start, channel), 0);
            EXPECT_EQ(sample(start + 25, channel), 16384);
            EXPECT_EQ(sample(start + 50, channel), 0);
            EXPECT_EQ(sample(start + 75, channel), -16384);
        }
}

}  // namespace
