// The audio engine behind its opcodes, on the General MIDI font, run by its null and file
// outputs from the virtual clock: the catalogue and its scan, instruments loaded and unloaded,
// their presets and state, the gains, recording to 16- and 24-bit wave files, and the reasons
// the engine calls back with.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/Lv2Editor.h"
#include "framework/Lv2Host.h"
#include "framework/Messages.h"
#include "framework/Window.h"
#include "support/ProcessWait.h"
#include "support/TempHome.h"

namespace {

using namespace fw::audio;
namespace lv2 = fw::audio::lv2;
namespace fs = std::filesystem;

// The host side of the test: the messages for the next block, and what the engine reported.
struct Host {
    // A test queues notes here and then advances the clock. HostCallback hands the whole queue to
    // the next block and empties it, so a note pushed before an Advance is heard in the first
    // block that Advance renders.
    std::vector<EngineEvent> pending;
    // The list given to the engine holds pointers into this array, so the events must stay put
    // after the callback returns; that is why they are members and not locals. The callback copies
    // without a bound check, so a test must not queue more than kEngineEventCapacity notes for one
    // block.
    EngineEvent buffers[kEngineEventCapacity];
    EngineEventList list;
    EngineTransport transport;
    int blocks = 0;
    std::vector<double> blockMs;
    std::vector<std::pair<int, int>> progress;  // scan progress: p3, p4
    std::vector<std::string> scanned, messages;
    // The size starts at -1, so a value above 0 shows both that a report came and that it held
    // something.
    int cpuReports = 0, fileSizeKb = -1;
};
// HostCallback finds its Host only through this pointer and uses it unchecked. SetUp therefore
// sets it before registering the callback, and TearDown clears it only after the engine is closed.
Host* g_host = nullptr;

// The meaning of the words depends on the reason: an audio block passes addresses for the event
// list and the transport to be written to, while a message or scan report passes a C string in p1
// and numbers in p3 and p4. A reason not handled here answers 3 instead of 0.
int HostCallback(int reason, EngineWord p1, EngineWord p2, EngineWord p3, EngineWord p4, float p5, EngineWord, EngineWord) {
    Host& h = *g_host;
    switch (reason) {
    case kReasonAudioBlock:
        // The list is built afresh for every block. Without this reset, the notes of the last
        // block would be handed over again.
        h.list.count = 0;
        for (const EngineEvent& e : h.pending) {
            h.buffers[h.list.count] = e;
            // The pointer goes to the copy in buffers, not to the element of pending, because
            // pending is cleared before the engine reads the list.
            h.list.events[h.list.count] = &h.buffers[h.list.count];
            ++h.list.count;
        }
        h.pending.clear();
        *reinterpret_cast<EngineEventList**>(p1) = &h.list;
        *reinterpret_cast<EngineTransport**>(p2) = &h.transport;
        ++h.blocks;
        h.blockMs.push_back(p5);
        return 0;
    case kReasonCpuLoad: ++h.cpuReports; return 0;
    case kReasonFileSize: h.fileSizeKb = int(p3); return 0;
    case kReasonScanProgress:
        h.progress.emplace_back(int(p3), int(p4));
        // Only the file name is kept, so the expectations need not know the temporary folder's
        // path.
        h.scanned.push_back(fs::path(reinterpret_cast<const char*>(p1)).filename().string());
        return 0;
    case kReasonMessage: h.messages.push_back(reinterpret_cast<const char*>(p1)); return 0;
    default: return 3;
    }
}

// Words left out go in as 0, and the tests read a result of 0 as done and anything else as
// refused. Pointers travel as EngineWord; the gains are the opcodes here that use the float a5.
int Op(int code, EngineWord a1 = 0, EngineWord a2 = 0, EngineWord a3 = 0, EngineWord a4 = 0, float a5 = 0) {
    return engineOpcode(code, a1, a2, a3, a4, a5, 0);
}

// ReadWave leaves this at its defaults when it can't accept the file, so bits of 0 and no samples
// mean "no readable wave", which is not the same as a silent take.
struct WaveData {
    int bits = 0, channels = 0, rate = 0, blockAlign = 0;
    std::vector<double> left;  // the left channel, -1..1
    // The peak is taken relative to full scale: a largest sample of 0.01 gives 20 × log10(0.01) =
    // -40 dB. Silence, or no samples at all, gives -999, as the logarithm of 0 is not finite.
    double PeakDb() const {
        double peak = 0;
        for (double v : left) peak = std::max(peak, std::fabs(v));
        return peak > 0 ? 20 * std::log10(peak) : -999;
    }
    // The first frame louder than -60 dBFS (-1: none).
    int FirstSound() const {
        // The threshold 0.001 is -60 dBFS. In a 16-bit file a sample of 32 (0.00098) still counts
        // as silence and one of 33 (0.00101) counts as sound.
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > 0.001) return int(i);
        return -1;
    }
};

// Reads the file whole and expects the plain 44-byte header, with the format chunk first and the
// data size at byte 40. A file that is missing, shorter than the header or of another kind yields
// an empty WaveData; wrong sizes in the header fail the test from in here.
WaveData ReadWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WaveData w;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0) return w;
    // Wave numbers are little-endian, so byte i is shifted up by 8 × i bits: the bytes 44 AC 00 00
    // at offset 24 read as 0xAC44 = 44100.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
        return v;
    };
    w.channels = int(le(22, 2));
    w.rate = int(le(24, 4));
    w.blockAlign = int(le(32, 2));
    w.bits = int(le(34, 2));
    const std::size_t data = le(40, 4);
    // The RIFF size leaves out its own 8 bytes of tag and length, so it is 44 - 8 = 36 plus the
    // samples.
    EXPECT_EQ(le(4, 4), 36 + data) << "the RIFF size covers the samples";
    EXPECT_EQ(b.size(), 44 + data) << "the data size is the samples written";
    const int bytes = w.bits / 8;
    // Each step is one whole frame and the read starts at its first sample, which is the left
    // channel. An incomplete frame at the end is left out.
    for (std::size_t at = 44; at + std::size_t(w.blockAlign) <= b.size(); at += std::size_t(w.blockAlign)) {
        // Shifting the sample to the top of 32 bits and back down copies its sign bit. At 24 bits,
        // FF FF FF becomes 0xFFFFFF00 and then -1, where the plain value would be 16777215; at 16
        // bits, 0xC000 becomes -16384, which divided by 32768 is -0.5.
        std::int32_t s = std::int32_t(le(at, bytes) << (32 - w.bits)) >> (32 - w.bits);
        w.left.push_back(s / double(1 << (w.bits - 1)));
    }
    return w;
}

// The offset counts milliseconds from the start of the block that takes the event, not from the
// start of the audio. Status 0x90 is a note-on for MIDI channel 0.
EngineEvent Note(std::uint32_t slot, double ms, std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
    EngineEvent e;
    e.bytes[0] = status;
    e.bytes[1] = key;
    e.bytes[2] = velocity;
    e.msOffset = ms;
    e.slot = slot;
    return e;
}

// Each test gets a freshly started engine on a hand-moved clock, with HostCallback registered.
// TearDown runs after a skipped SetUp too, so its calls must also work for an engine that was
// never started.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(SystemSoundFont())) GTEST_SKIP() << "no General MIDI sound font installed";
        g_host = &host;
        // With the clock held by hand at 0 before the engine starts, the blocks come only from the
        // tests' Advance calls, which makes their number exact: 600 ms in blocks of 10 ms is 60
        // blocks.
        fw::clocktest::SetManual(0);
        ASSERT_EQ(Op(kOpStart), 0);
        ASSERT_EQ(Op(kOpSetCallback, EngineWord(&HostCallback)), 0);
    }
    void TearDown() override {
        Op(kOpClose);
        fw::clocktest::Reset();
        // Some tests set an empty font path, and the setting outlives the fixture. Left that way,
        // SetUp would find no font and skip every later test of this class.
        SetSystemSoundFont("/usr/share/sounds/sf2/default-GM.sf2");
        g_host = nullptr;
    }

    // Listing takes two calls: the first passes no array and gets the count, the second passes an
    // array of that size. Should the first call fail, count stays -1 and is raised to 0, so the
    // vector is not asked for an impossible size.
    std::vector<PlugInRecord> Scan() {
        std::int32_t count = -1;
        EXPECT_EQ(Op(kOpListPlugIns, 0, EngineWord(&count)), 0);
        std::vector<PlugInRecord> records(static_cast<std::size_t>(std::max(count, 0)));
        EXPECT_EQ(Op(kOpListPlugIns, EngineWord(records.data()), 0, count), 0);
        return records;
    }
    // The index found is what kOpSelectDriver takes. It is looked up by type because the number of
    // system outputs before the null output differs between machines; -1 means there is no such
    // driver.
    int DriverIndex(const char* type) {
        std::int32_t n = 0;
        Op(kOpCountDrivers, EngineWord(&n));
        for (int i = 0; i < n; ++i) {
            DriverInfo d;
            Op(kOpDescribeDriver, EngineWord(&d), 0, i);
            if (std::strcmp(d.type, type) == 0) return i;
        }
        return -1;
    }
    // The GM instrument loaded into engine slot `slot`.
    std::uint32_t LoadGm(std::uint32_t slot) {
        // The system font comes first in the catalogue, so entry 0 is the GM instrument only while
        // a system font is set. Loading returns before the font is ready; asking for the presets
        // waits for it, so a note sent after this helper finds its instrument in place.
        const std::vector<PlugInRecord> catalogue = Scan();
        EXPECT_FALSE(catalogue.empty());
        const std::uint32_t id = catalogue.empty() ? 0 : catalogue[0].id;
        EXPECT_EQ(Op(kOpLoadInstrument, 0, 0, id, slot), 0);
        std::int32_t presets = 0;
        EXPECT_EQ(Op(kOpInstrumentPresets, 0, EngineWord(&presets), id, slot), 0) << "waits for the font";
        return id;
    }
    // Records `ms` milliseconds of the null output at that depth, a note struck at `noteMs`.
    WaveData RecordNote(int bits, int noteMs, int ms) {
        // The steps have an order: the instrument is loaded and the driver open before the
        // recording is armed, and the recording is started before the audio, so that the take
        // begins with the very first block.
        const std::string path = dir.path() + "/take.wav";
        LoadGm(0);
        Op(kOpSelectDriver, 0, 0, DriverIndex("null"));
        EXPECT_EQ(Op(kOpOpenDriver, 0, 0, 44100, 441), 0) << "blocks of 10 ms";
        EXPECT_EQ(Op(kOpArmRecording, EngineWord(path.c_str()), 0, bits, 1), 0);
        EXPECT_EQ(Op(kOpStartRecording), 0);
        EXPECT_EQ(Op(kOpStartAudio), 0);
        // The clock first stops at the start of the note's block and the rest of noteMs becomes
        // the offset within it. For a note at 205 in a take of 600: advance 200 (20 blocks), queue
        // the note at offset 5, then advance 600 - 200 = 400 (40 blocks), 60 blocks in all.
        fw::clocktest::Advance(DWORD(noteMs - noteMs % 10));
        host.pending.push_back(Note(0, noteMs % 10, 0x90, 60, 110));
        fw::clocktest::Advance(DWORD(ms - (noteMs - noteMs % 10)));
        // The file is read only after the recording is stopped, because ReadWave compares the
        // sizes in the header with the length of the finished file.
        Op(kOpStopAudio);
        Op(kOpStopRecording);
        return ReadWave(path);
    }

    // Both members outlive the engine's use of them, since TearDown closes the engine before the
    // fixture is destroyed: the callback writes into host, and recordings and plug-in folders lie
    // in dir.
    Host host;
    testsupport::TempDir dir;
};

TEST_F(AudioEngineTest, TheCatalogueHoldsTheGmFontTheFolderFontsAndTheEffectsAndLeavesOutABrokenFont) {
    // The link offers the same font under a second name, which makes two instruments with equal
    // contents and different file names.
    fs::create_symlink(SystemSoundFont(), dir.path() + "/Piano.sf2");
    std::ofstream(dir.path() + "/Broken.sf2") << "not a sound font";
    std::ofstream(dir.path() + "/notes.txt") << "not looked at";
    const std::string folder = dir.path();
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    const std::vector<PlugInRecord> first = Scan();
    ASSERT_EQ(first.size(), 4u);
    struct Expected {
        const char* name;
        bool instrument;
    } expected[] = {{"default-GM", true}, {"Piano", true}, {"混响", false}, {"合唱", false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fw::ToUtf8(first[i].name), expected[i].name) << i;
        EXPECT_EQ(first[i].instrument != 0, expected[i].instrument) << i;
        EXPECT_EQ(first[i].hasEditor, 0) << "a sound font has no editor";
    }
    EXPECT_NE(first[0].id, first[1].id);
    // The broken font counts as a step of the scan although it never reaches the catalogue: three
    // font files are looked at, two are listed, and the two built-in effects bring the list to
    // four without a step of their own. The text file is not counted at all.
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(host.scanned, (std::vector<std::string>{"default-GM.sf2", "Broken.sf2", "Piano.sf2"}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Broken.sf2"), std::string::npos) << "the font that failed is named";

    // Ids come from the file names: another scan, and another run, give the same ones.
    Op(kOpClose);
    // Closing forgets the set-up, so the callback and the folder are given again before the second
    // scan.
    Op(kOpStart);
    Op(kOpSetCallback, EngineWord(&HostCallback));
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    const std::vector<PlugInRecord> again = Scan();
    ASSERT_EQ(again.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(again[i].id, first[i].id) << i;
}

TEST_F(AudioEngineTest, InstrumentsLoadAndUnloadWithTheFontsPresetsAndTheirStateRoundTrips) {
    const std::uint32_t id = LoadGm(3);
    EXPECT_NE(Op(kOpLoadInstrument, 0, 0, id, 3), 0) << "a slot holds one instance";
    EXPECT_NE(Op(kOpLoadInstrument, 0, 0, id + 1, 4), 0) << "an id the catalogue does not hold";
    EXPECT_EQ(Op(kOpLoadInstrument, 0, 0, id, 4), 0) << "a second instance in another slot";

    std::int32_t count = 0;
    // Without an array the call gives only the count, which then sizes the array for the second
    // call.
    ASSERT_EQ(Op(kOpInstrumentPresets, 0, EngineWord(&count), id, 3), 0);
    ASSERT_GE(count, 128) << "a General MIDI font has every program of bank 0";
    std::vector<PresetName> names(static_cast<std::size_t>(count));
    ASSERT_EQ(Op(kOpInstrumentPresets, EngineWord(names.data()), EngineWord(&count), id, 3), 0);
    EXPECT_EQ(names[0].number, 0);
    EXPECT_GT(std::strlen(names[0].name), 0u);
    EXPECT_EQ(names[40].number, 40) << "bank 0's programs in order";
    EXPECT_NE(Op(kOpInstrumentPresets, 0, EngineWord(&count), id, 9), 0) << "no instance in slot 9";

    // Preset 40 chosen on slot 3: its state carries it to slot 4.
    std::int32_t preset = 40;
    EXPECT_EQ(Op(kOpSelectInstrumentPreset, EngineWord(&preset), 0, id, 3), 0);
    const std::uint8_t* chunk = nullptr;
    std::int32_t length = 0;
    ASSERT_EQ(Op(kOpGetInstrumentState, EngineWord(&chunk), EngineWord(&length), id, 3), 0);
    ASSERT_EQ(length, 52);
    // The engine hands out a pointer to bytes it owns, so they are copied before the next state
    // call. The copy is what slot 4 is given and later compared with.
    const std::vector<std::uint8_t> saved(chunk, chunk + length);
    EXPECT_EQ(saved[4 + 2], 40) << "channel 0's program";
    ASSERT_EQ(Op(kOpSetInstrumentState, EngineWord(saved.data()), EngineWord(&length), id, 4), 0);
    ASSERT_EQ(Op(kOpGetInstrumentState, EngineWord(&chunk), EngineWord(&length), id, 4), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(chunk, chunk + length), saved);
    // A state is taken whole or refused: a changed first byte is enough to fail it, and so is a
    // length of 51 instead of 52.
    std::vector<std::uint8_t> damaged = saved;
    damaged[0] = 'X';
    EXPECT_NE(Op(kOpSetInstrumentState, EngineWord(damaged.data()), EngineWord(&length), id, 4), 0);
    std::int32_t shorter = length - 1;
    EXPECT_NE(Op(kOpSetInstrumentState, EngineWord(saved.data()), EngineWord(&shorter), id, 4), 0);

    EXPECT_EQ(Op(kOpUnloadInstrument, 0, 0, id, 3), 0);
    EXPECT_NE(Op(kOpUnloadInstrument, 0, 0, id, 3), 0) << "unloaded already";
    EXPECT_NE(Op(kOpGetInstrumentState, EngineWord(&chunk), EngineWord(&length), id, 3), 0);
    // Slot 4 still holds its instance here, so this refusal comes from the sound font having no
    // editor and not from an empty slot.
    EXPECT_NE(Op(kOpInstrumentEditor, 0, 0, id, 4), 0) << "no editor window";
}

TEST_F(AudioEngineTest, ANoteRecordsAt24BitsWithItsOnsetInItsBlockAndTheGainsScaleIt) {
    const WaveData w = RecordNote(24, 205, 600);
    EXPECT_EQ(w.bits, 24);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100);
    // A frame is 2 channels × 3 bytes.
    EXPECT_EQ(w.blockAlign, 6);
    EXPECT_EQ(w.left.size(), 600u * 441 / 10) << "60 blocks of 441 frames";
    EXPECT_GT(w.PeakDb(), -40.0);
    // At 44.1 frames a millisecond, 205 ms is frame 9040 in whole numbers and 215 ms is frame
    // 9481. The note's block covers frames 8820 to 9260, so an onset at the block's start, with
    // the 5 ms offset ignored, would fail the lower bound.
    const int onset = w.FirstSound();
    EXPECT_GE(onset, 205 * 441 / 10) << "not before its millisecond";
    EXPECT_LT(onset, 215 * 441 / 10) << "within its block";
    EXPECT_EQ(host.blocks, 60);
    // The callback is told the length of each block in milliseconds: 441 / 44100 s = 10.
    EXPECT_NEAR(host.blockMs.front(), 10.0, 1e-3);
    EXPECT_EQ(host.cpuReports, 60);
    EXPECT_GT(host.fileSizeKb, 0);
}

TEST_F(AudioEngineTest, GainsOfZeroSilenceTheOutputAndAStopWithoutStartRecordsNothing) {
    // One gain at a time is set to 0 and put back to 1 after its take, so each must silence the
    // output by itself.
    for (int which : {kOpPreGain, kOpMasterGain}) {
        SCOPED_TRACE(which);
        Op(which, 0, 0, 0, 0, 0.0f);
        const WaveData w = RecordNote(16, 20, 200);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.blockAlign, 4);
        // An unreadable file would give -1 as well; the checks of the depth and the frame size
        // above show that a real take was read and is silent.
        EXPECT_EQ(w.FirstSound(), -1);
        Op(which, 0, 0, 0, 0, 1.0f);
        // The next round loads into slot 0 again, and a slot that still holds an instance would
        // refuse it.
        Op(kOpUnloadInstrument, 0, 0, Scan()[0].id, 0);
    }
    // Both takes before were armed and stopped, so this also shows that arming lasts for one
    // recording only.
    EXPECT_NE(Op(kOpStartRecording), 0) << "not armed";
    EXPECT_NE(Op(kOpArmRecording, EngineWord("/nonexistent/folder/x.wav"), 0, 16, 1), 0);
    EXPECT_NE(Op(kOpArmRecording, EngineWord((dir.path() + "/x.wav").c_str()), 0, 20, 1), 0) << "20 bits";
}

TEST_F(AudioEngineTest, TheDriversAreTheSystemsOutputsThenTheNullAndTheFileOutput) {
    std::int32_t n = 0;
    ASSERT_EQ(Op(kOpCountDrivers, EngineWord(&n)), 0);
    ASSERT_GE(n, 2);
    DriverInfo last, beforeLast;
    Op(kOpDescribeDriver, EngineWord(&beforeLast), 0, n - 2);
    Op(kOpDescribeDriver, EngineWord(&last), 0, n - 1);
    EXPECT_STREQ(beforeLast.type, "null");
    EXPECT_STREQ(last.type, "file");
    EXPECT_EQ(last.sampleRate, 44100u);
    // The valid indices run from 0 to n - 1, so n is the first one refused, both for describing
    // and for selecting.
    EXPECT_NE(Op(kOpDescribeDriver, EngineWord(&last), 0, n), 0);
    EXPECT_NE(Op(kOpSelectDriver, 0, 0, n), 0);

    // The file output writes every block into its wave file.
    const std::string path = dir.path() + "/out.wav";
    LoadGm(0);
    // The path has to be set before the driver is opened, since opening is the step that fails
    // when the file can't be written, as the end of this test shows.
    Op(kOpFileDriverPath, EngineWord(path.c_str()));
    Op(kOpSelectDriver, 0, 0, n - 1);
    EXPECT_NE(Op(kOpOpenDriver, 0, 0, 44100, 5), 0) << "a buffer too small";
    // 480 frames at 48000 are 10 ms, so the 100 ms below make 10 blocks and 4800 frames.
    ASSERT_EQ(Op(kOpOpenDriver, 0, 0, 48000, 480), 0);
    ASSERT_EQ(Op(kOpStartAudio), 0);
    host.pending.push_back(Note(0, 0, 0x90, 67, 100));
    fw::clocktest::Advance(100);
    EXPECT_EQ(Op(kOpStopAudio), 0);
    Op(kOpClose);  // the file is finished
    const WaveData w = ReadWave(path);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.left.size(), 10u * 480);
    EXPECT_GT(w.PeakDb(), -40.0);

    // The file output without a file it can write opens nothing and says why.
    Op(kOpStart);
    Op(kOpSetCallback, EngineWord(&HostCallback));
    Op(kOpFileDriverPath, EngineWord("/nonexistent/folder/out.wav"));
    Op(kOpCountDrivers, EngineWord(&n));
    Op(kOpSelectDriver, 0, 0, n - 1);
    EXPECT_NE(Op(kOpOpenDriver, 0, 0, 44100, 512), 0);
    // With the open refused there is no driver to run, so starting the audio fails too.
    EXPECT_NE(Op(kOpStartAudio), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().find("/nonexistent/folder/out.wav"), std::string::npos);
}

TEST_F(AudioEngineTest, AFontThatFailsToLoadIsNamedAtTheNextIdleCallAndHasNoPresets) {
    // A sound font's header over nothing: it passes the scan and fails to load.
    {
        std::ofstream bad(dir.path() + "/Hollow.sf2", std::ios::binary);
        // The length is given by hand because the text contains zero bytes. The 12 bytes are the
        // tag, a RIFF size of 4 and the form type "sfbk", which is all those 4 bytes cover.
        bad.write("RIFF\x04\x00\x00\x00sfbk", 12);
    }
    // Without a system font the hollow one is the first entry of the catalogue.
    SetSystemSoundFont("");
    const std::string folder = dir.path();
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    const std::vector<PlugInRecord> catalogue = Scan();
    ASSERT_EQ(catalogue.size(), 3u) << "the font and the two effects";
    ASSERT_TRUE(catalogue[0].instrument);
    EXPECT_EQ(Op(kOpLoadInstrument, 0, 0, catalogue[0].id, 0), 0) << "the font loads beside the caller";
    std::int32_t presets = 0;
    // Loading was accepted above because it only begins there. This call waits for its end and so
    // is the first to see the failure, yet the host hears of it only from kOpIdle, on the thread
    // that calls it.
    EXPECT_NE(Op(kOpInstrumentPresets, 0, EngineWord(&presets), catalogue[0].id, 0), 0);
    EXPECT_TRUE(host.messages.empty()) << "not from the loading thread";
    Op(kOpIdle);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Hollow.sf2"), std::string::npos);
    Op(kOpIdle);
    EXPECT_EQ(host.messages.size(), 1u) << "named once";
}

TEST_F(AudioEngineTest, AnEngineNotStartedRefusesEveryOpcodeButTheStart) {
    Op(kOpClose);
    std::int32_t n = 0;
    // The opcodes get valid addresses, so it is the closed engine that refuses them and not a null
    // argument.
    for (int code : {kOpSetCallback, kOpCountDrivers, kOpListPlugIns, kOpStartAudio, kOpLoadInstrument})
        EXPECT_NE(Op(code, EngineWord(&n), EngineWord(&n)), 0) << code;
    EXPECT_EQ(Op(kOpStart), 0);
    EXPECT_NE(Op(99), 0) << "an opcode the engine does not know";
}

// The tests' LV2 bundles (build/test-lv2): "Test Sine", an instrument, and "Test Gain", an effect.
std::string TestLv2Folder() { return std::string(std::getenv("ZEL_BUILD_DIR")) + "/test-lv2"; }

TEST_F(AudioEngineTest, TheLv2PlugInsOfThePlugInFolderJoinTheCatalogueWithTheirKindAndAStableId) {
    SetSystemSoundFont("");
    // TestLv2Folder reads ZEL_BUILD_DIR from the environment, so the variable must be set when
    // these tests run.
    const std::string folder = TestLv2Folder();
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    const std::vector<PlugInRecord> catalogue = Scan();
    ASSERT_EQ(catalogue.size(), 4u) << "the URIs' order (gain before sine), then the two effects";
    struct Expected {
        const char* name;
        const char* group;
        bool instrument;
        const char* uri;
    } expected[] = {{"Test Gain", "Amplifier", false, "urn:zelmarin:test:gain"},
                    {"Test Sine", "Instrument", true, "urn:zelmarin:test:sine"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fw::ToUtf8(catalogue[i].name), expected[i].name);
        EXPECT_EQ(fw::ToUtf8(catalogue[i].group), expected[i].group);
        EXPECT_EQ(catalogue[i].instrument != 0, expected[i].instrument);
        EXPECT_EQ(catalogue[i].hasEditor, 1) << "neither has a UI: the generic editor of its controls";
        EXPECT_EQ(catalogue[i].id, lv2::HashOfText(expected[i].uri)) << "the hash of the URI";
    }
    // A scan step is a bundle here, and the two built-in effects add none: the total is 2 for a
    // catalogue of 4.
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(host.scanned, (std::vector<std::string>{"zel-test-gain.lv2", "zel-test-sine.lv2"})) << "each bundle shown";
    EXPECT_TRUE(host.messages.empty());

    // The same bundles on the standard path (and the folder unset) list the same plug-ins.
    Op(kOpClose);
    const char* before = std::getenv("LV2_PATH");
    // The old value is copied before the variable is changed, since a pointer from getenv may no
    // longer hold after setenv. The variable belongs to the whole process, so it is put back once
    // the scan is done.
    const std::string saved = before ? before : "";
    ::setenv("LV2_PATH", (saved + ":" + folder).c_str(), 1);
    Op(kOpStart);
    Op(kOpSetCallback, EngineWord(&HostCallback));
    // With the folder unset, the plug-ins can only come from LV2_PATH. Their ids stay the same
    // because they are hashed from the URI and not from where the bundle lies.
    Op(kOpPlugInFolder, 0);
    const std::vector<PlugInRecord> again = Scan();
    ::setenv("LV2_PATH", saved.c_str(), 1);
    ASSERT_EQ(again.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(again[i].id, catalogue[i].id) << i;
}

// A bundle whose shared object is gone is listed, refuses to load and is named; the rest loads.
TEST_F(AudioEngineTest, AnLv2PlugInThatCannotBeMadeIsNamedAndTheOthersStillLoad) {
    SetSystemSoundFont("");
    const fs::path broken = fs::path(dir.path()) / "zel-test-sine.lv2";
    fs::create_directories(broken);
    // Only the descriptions are copied, not the shared object. They are all the catalogue needs,
    // so the plug-in is still listed and fails only when an instance is made.
    for (const char* ttl : {"manifest.ttl", "sine.ttl", "presets.ttl"})
        fs::copy_file(fs::path(TestLv2Folder()) / "zel-test-sine.lv2" / ttl, broken / ttl);
    fs::create_directory_symlink(fs::path(TestLv2Folder()) / "zel-test-gain.lv2", fs::path(dir.path()) / "zel-test-gain.lv2");
    const std::string folder = dir.path();
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    const std::vector<PlugInRecord> catalogue = Scan();
    ASSERT_EQ(catalogue.size(), 4u);
    ASSERT_EQ(fw::ToUtf8(catalogue[1].name), "Test Sine");
    EXPECT_NE(Op(kOpLoadInstrument, 0, 0, catalogue[1].id, 0), 0);
    // The message is there without a kOpIdle in between: this failure is reported during the load
    // call itself, unlike that of a sound font, which loads on another thread.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(fw::ToUtf8(host.messages[0]).find("Test Sine"), std::string::npos) << fw::ToUtf8(host.messages[0]);
    EXPECT_EQ(Op(kOpLoadEffect, 0, 0, catalogue[0].id, 0), 0) << "the gain loads";
    std::int32_t presets = 0;
    EXPECT_EQ(Op(kOpEffectPresets, 0, EngineWord(&presets), catalogue[0].id, 0), 0);
    EXPECT_EQ(presets, 1) << "\"Unity\"";
}

// The tests' sine hands a program change to the host's worker: the factor 1 / (p + 1) is worked
// out on the worker thread (the plug-in answers 0 if asked on the thread that runs it) and comes
// back at the end of a later run. Program 1: the level port shows 0.5, and a note at the gain
// port's 0.5 sounds at 0.5 × 0.5 = 0.25; program 3 then gives 0.5 × 1/4 = 0.125.
TEST(Lv2Worker, AProgramChangeIsWorkedOutOffTheAudioThreadAndAnsweredAtTheEndOfARun) {
    lv2::Lv2World world;
    world.Discover(TestLv2Folder());
    std::string why;
    auto sine = world.Instantiate("urn:zelmarin:test:sine", 44100, 512, 512, &why);
    ASSERT_NE(sine, nullptr) << why;
    EXPECT_TRUE(sine->HasWorker());
    const int level = sine->PortIndex("level");
    ASSERT_GE(level, 0);
    // The value starts at -1, so a port that can't be read fails the comparisons instead of
    // passing by chance.
    auto levelNow = [&] {
        float v = -1;
        sine->ControlAt(std::uint32_t(level), &v);
        return v;
    };
    // The peak is taken over 4 × 512 = 2048 frames. The note-off gets a run of its own that is not
    // measured, so the note is released before the next program is tried.
    auto peakOfNote = [&] {
        const std::uint8_t on[3] = {0x90, 69, 100}, off[3] = {0x80, 69, 0};
        sine->BeginEvents();
        sine->AddMidi(0, on);
        double peak = 0;
        for (int block = 0; block < 4; ++block) {
            sine->Run(512, nullptr, nullptr);
            for (int i = 0; i < 512; ++i) peak = std::max(peak, std::fabs(double(sine->Output(0)[i])));
        }
        sine->AddMidi(0, off);
        sine->Run(512, nullptr, nullptr);
        return peak;
    };
    sine->Run(64, nullptr, nullptr);
    EXPECT_EQ(levelNow(), 1.0f) << "no program yet";
    // The factors follow from 1 / (p + 1): program 1 gives 1/2 and program 3 gives 1/4. Each
    // differs from the level before it (1, then 0.5), which the wait below relies on to notice the
    // answer.
    for (const auto& [program, factor] : {std::pair{1, 0.5f}, std::pair{3, 0.25f}}) {
        SCOPED_TRACE(program);
        const float before = levelNow();
        // A program change has a single data byte; the third byte only fills the array of three
        // that AddMidi is given here.
        const std::uint8_t change[3] = {0xC0, std::uint8_t(program), 0};
        sine->AddMidi(0, change);
        sine->Run(64, nullptr, nullptr);
        // This thread runs the plug-in: a run after the worker answered takes the answer.
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            sine->Run(64, nullptr, nullptr);
            return levelNow() != before;
        }));
        EXPECT_EQ(levelNow(), factor) << "0 would mean the work was done on the audio thread";
        EXPECT_NEAR(peakOfNote(), 0.5 * factor, 1e-4);
    }
}

// The engine's blocks on a real clock's thread while this thread changes the rack under them:
// effects loaded and unloaded, a control set, states and presets moved, the gains set, the
// recording started and stopped. Nothing here may race with a block (the thread sanitizer build
// runs it), and the blocks keep coming; the last recording holds the sine at its gain port's
// 0.5 through the gain effect set to 1.5: 0.75.
struct ThreadedHost {
    // The audio thread counts and the test thread waits on the count, so it is atomic, as is
    // noteOn. The event, list and transport need no guard because the callback alone touches them.
    std::atomic<int> blocks{0};
    std::atomic<int> noteOn{-1};  // a key for the next block, taken by it
    EngineEvent event;
    EngineEvent* eventPtr = &event;
    EngineEventList list;
    EngineTransport transport;
};
ThreadedHost* g_threaded = nullptr;

int ThreadedCallback(int reason, EngineWord p1, EngineWord p2, EngineWord, EngineWord, float, EngineWord, EngineWord) {
    if (reason != kReasonAudioBlock) return 0;
    ThreadedHost& h = *g_threaded;
    h.list.count = 0;
    // Taking the key and leaving -1 is one atomic step, so a key is struck in one block only, even
    // if the test stores the next one at the same moment.
    const int key = h.noteOn.exchange(-1);
    if (key >= 0) {
        h.event = Note(0, 0, 0x90, std::uint8_t(key), 100);
        h.list.events[0] = &h.event;
        h.list.count = 1;
    }
    *reinterpret_cast<EngineEventList**>(p1) = &h.list;
    *reinterpret_cast<EngineTransport**>(p2) = &h.transport;
    h.blocks.fetch_add(1);
    return 0;
}

TEST(Lv2Threads, TheRackChangesWhileBlocksRenderOnTheirOwnThread) {
    // With no system font the LV2 plug-ins lead the catalogue in the order of their URIs, which is
    // why entry 0 is the gain and entry 1 the sine below.
    SetSystemSoundFont("");
    // The real clock is put back in place of the hand-moved one, so blocks arrive by themselves
    // and none of the steps below advances time.
    fw::clocktest::Reset();
    ThreadedHost host;
    g_threaded = &host;
    testsupport::TempDir dir;
    ASSERT_EQ(Op(kOpStart), 0);
    ASSERT_EQ(Op(kOpSetCallback, EngineWord(&ThreadedCallback)), 0);
    const std::string folder = TestLv2Folder();
    Op(kOpPlugInFolder, EngineWord(folder.c_str()));
    std::int32_t count = -1;
    ASSERT_EQ(Op(kOpListPlugIns, 0, EngineWord(&count)), 0);
    std::vector<PlugInRecord> catalogue(static_cast<std::size_t>(count));
    ASSERT_EQ(Op(kOpListPlugIns, EngineWord(catalogue.data()), 0, count), 0);
    ASSERT_GE(catalogue.size(), 2u);
    const std::uint32_t gain = catalogue[0].id, sine = catalogue[1].id;
    std::int32_t nDrivers = 0;
    Op(kOpCountDrivers, EngineWord(&nDrivers));
    int nullDriver = -1;
    for (int i = 0; i < nDrivers; ++i) {
        DriverInfo d;
        Op(kOpDescribeDriver, EngineWord(&d), 0, i);
        if (std::strcmp(d.type, "null") == 0) nullDriver = i;
    }
    ASSERT_GE(nullDriver, 0);
    Op(kOpSelectDriver, 0, 0, nullDriver);
    ASSERT_EQ(Op(kOpOpenDriver, 0, 0, 44100, 256), 0);
    ASSERT_EQ(Op(kOpLoadInstrument, 0, 0, sine, 0), 0);
    ASSERT_EQ(Op(kOpStartAudio), 0);
    // The count goes up when a block asks for its events, before it is rendered. Waiting for two
    // more therefore also sees the first of them through, with the changes made before the wait.
    auto blocksPass = [&](int n) {
        const int from = host.blocks.load();
        return testsupport::WaitUntil([&] { return host.blocks.load() >= from + n; });
    };
    // No note-off follows, so the rack is changed under a held note.
    host.noteOn = 69;
    ASSERT_TRUE(blocksPass(2));
    const std::string take = dir.path() + "/threads.wav";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Op(kOpLoadEffect, 0, 0, gain, 0), 0);
        const std::uint8_t* chunk = nullptr;
        std::int32_t length = 0;
        ASSERT_EQ(Op(kOpGetInstrumentState, EngineWord(&chunk), EngineWord(&length), sine, 0), 0);
        // The state is copied out of the engine's memory first, so that setting it does not read
        // from the buffer the engine handed out.
        const std::string state(reinterpret_cast<const char*>(chunk), std::size_t(length));
        ASSERT_EQ(Op(kOpSetInstrumentState, EngineWord(state.data()), EngineWord(&length), sine, 0), 0);
        std::int32_t preset = 0;
        ASSERT_EQ(Op(kOpSelectEffectPreset, EngineWord(&preset), 0, gain, 0), 0);  // "Unity"
        Op(kOpPreGain, 0, 0, 0, 0, 1.0f);
        Op(kOpMasterGain, 0, 0, 0, 0, 1.0f);
        ASSERT_TRUE(blocksPass(2));
        // Four rounds take the effect out again while blocks run. The fifth leaves it in slot 0,
        // where the recording below needs it.
        if (round < 4) {
            ASSERT_EQ(Op(kOpUnloadEffect, 0, 0, gain, 0), 0);
            ASSERT_TRUE(blocksPass(1));
        }
    }
    ASSERT_EQ(Op(kOpArmRecording, EngineWord(take.c_str()), 0, 16, 1), 0);
    std::int32_t gainState = 0;
    // An effect's state is a Turtle text that names each control by its port symbol. Its length
    // goes in as a separate word, in bytes and without the closing zero.
    const std::string onePointFive = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                     "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                     "<urn:zelmarin:state> a pset:Preset ; lv2:appliesTo <urn:zelmarin:test:gain> ;\n"
                                     "  lv2:port [ lv2:symbol \"gain\" ; pset:value 1.5 ] .\n";
    gainState = std::int32_t(onePointFive.size());
    ASSERT_EQ(Op(kOpSetEffectState, EngineWord(onePointFive.data()), EngineWord(&gainState), gain, 0), 0);
    ASSERT_EQ(Op(kOpStartRecording), 0);
    host.noteOn = 69;
    // 20 blocks of 256 frames at 44100 are about 116 ms of sound.
    ASSERT_TRUE(blocksPass(20));
    // The recording is stopped while blocks still arrive, so closing the file has to be kept apart
    // from the thread that writes to it.
    ASSERT_EQ(Op(kOpStopRecording), 0);
    Op(kOpStopAudio);
    Op(kOpClose);
    // The callback uses this pointer unchecked, so it is cleared only after the engine is closed.
    g_threaded = nullptr;
    const WaveData wave = ReadWave(take);
    double peak = 0;
    for (double v : wave.left) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.75, 0.002);
}

// An editor sets a control port from the user-interface thread while another thread runs the
// plug-in: the tests' gain effect, its inputs held at 1.0, comes out at each gain set; the last,
// 1.5, gives 1.0 × 1.5 = 1.5 at the next run.
TEST(Lv2Threads, AControlSetWhileAnotherThreadRunsThePlugInReachesItsNextRun) {
    lv2::Lv2World world;
    world.Discover(TestLv2Folder());
    std::string why;
    auto gain = world.Instantiate("urn:zelmarin:test:gain", 44100, 256, 256, &why);
    ASSERT_NE(gain, nullptr) << why;
    std::atomic<bool> stop{false};
    std::atomic<float> lastOut{0};
    std::thread audio([&] {
        // With every input sample at 1.0, an output sample is the gain itself and can be compared
        // with it directly.
        std::vector<float> ones(256, 1.0f);
        while (!stop.load()) {
            gain->Run(256, ones.data(), ones.data());
            lastOut.store(gain->Output(0)[255]);
        }
    });
    for (int i = 1; i <= 20; ++i) {
        // The gain climbs from 0.1 to 2.0 and is read back at once: Control must return the value
        // just set whether or not a run has taken it yet. The same expression is worked out on
        // both sides, so the floats may be compared exactly.
        gain->SetControl("gain", 0.1f * float(i));
        float seen = 0;
        gain->Control("gain", &seen);
        EXPECT_EQ(seen, 0.1f * float(i));
    }
    gain->SetControl("gain", 1.5f);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return lastOut.load() == 1.5f; }));
    // The thread uses gain and the two atomics by reference, so it is joined before they go out of
    // scope. The last output is checked again afterwards, because runs may have followed the one
    // the wait saw.
    stop = true;
    audio.join();
    EXPECT_EQ(lastOut.load(), 1.5f);
}

// The generic editor in a window too short for its rows scrolls them: the gain's one row (a
// 10-pixel margin, 30 pixels, a margin: 50 pixels) in a 30-pixel window scrolls by at most 20,
// so the slider's top goes from 10 to -10. A window tall enough has no bar and no scroll.
TEST(Lv2Editor, TheGenericEditorScrollsRowsThatDoNotFitItsWindow) {
    lv2::Lv2World world;
    world.Discover(TestLv2Folder());
    std::string why;
    std::unique_ptr<lv2::Lv2Plugin> plugin = world.Instantiate("urn:zelmarin:test:gain", 44100, 512, 512, &why);
    ASSERT_TRUE(plugin) << why;
    CWnd window;
    // This makes a window 400 pixels wide and 30 high.
    RECT r{100, 100, 500, 130};
    ASSERT_TRUE(window.CreateEx(0, nullptr, "editor", WS_POPUP | WS_VISIBLE, r, nullptr, 0));
    ASSERT_TRUE(lv2::OpenEditor(&window, [&] { return plugin.get(); }, true));
    CWnd* panel = window.GetWindow(GW_CHILD);
    ASSERT_NE(panel, nullptr);
    CWnd* slider = panel->GetDlgItem(1000);
    ASSERT_NE(slider, nullptr);
    // The slider's screen rectangle is turned into the panel's coordinates, so a row scrolled past
    // the upper edge gives a negative top.
    auto sliderTop = [&] {
        RECT at{};
        slider->GetWindowRect(&at);
        panel->ScreenToClient(&at);
        return int(at.top);
    };
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    ASSERT_TRUE(panel->GetScrollInfo(SB_VERT, &si, SIF_ALL));
    // Scroll ranges include both ends: 0 to 49 stands for 50 pixels, and with a page of 30 the
    // furthest position is 49 - 30 + 1 = 20.
    EXPECT_EQ(si.nMax, 49);
    EXPECT_EQ(int(si.nPage), 30);
    EXPECT_EQ(sliderTop(), 10);

    panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(sliderTop(), -10) << "a row down, held at the last row's end";
    EXPECT_EQ(panel->GetScrollPos(SB_VERT), 20);
    panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(sliderTop(), 10);
    panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 0);
    EXPECT_EQ(sliderTop(), 3) << "the thumb dragged to 7";
    // One notch is 120, and negative means down. From position 7 a notch would pass the end, so it
    // stops at 20; the notch up then stops at 0.
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(sliderTop(), -10) << "a notch of the wheel down";
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(sliderTop(), 10);

    // Grown to 100 pixels, the row fits: no scroll is left, and none is taken.
    panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(sliderTop(), -10);
    panel->MoveWindow(0, 0, 400, 100);
    EXPECT_EQ(sliderTop(), 10);
    panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(sliderTop(), 10);
    // The editor reaches the plug-in through the function given to OpenEditor, so the window goes
    // while the plug-in is still alive.
    window.DestroyWindow();
}

// An editor's atoms (the atom event transfer). The tests' sine has an atom output, "notify"
// (port 4): it tells of each note it starts and gives back the other messages its event input
// (port 0) got. An atom:Int 42 posted for port 0 joins the sequence the run after the next (the
// next run's end readies the following run's events) and comes back on port 4 as the same 8-byte
// header and 42; a note-on played in a block comes back as the MIDI event 90 45 64. Nothing
// comes back while no editor listens; an atom for a port that is no atom input, or whose size
// disagrees with its header, is refused.
TEST(Lv2Atoms, AnEditorsAtomReachesThePlugInAndItsNotificationsComeBack) {
    lv2::Lv2World world;
    world.Discover(TestLv2Folder());
    std::string why;
    std::unique_ptr<lv2::Lv2Plugin> plugin = world.Instantiate("urn:zelmarin:test:sine", 44100, 512, 512, &why);
    ASSERT_TRUE(plugin) << why;
    EXPECT_EQ(plugin->PortIndex("events"), 0);
    EXPECT_EQ(plugin->PortIndex("notify"), 4) << "every kind of port by its symbol, as a UI asks";
    const std::uint32_t intType = lv2::MapUri("http://lv2plug.in/ns/ext/atom#Int");
    const std::uint32_t midiType = lv2::MapUri("http://lv2plug.in/ns/ext/midi#MidiEvent");
    // The size in an atom's header counts the body alone: 4 bytes for the number, 12 bytes in all
    // with the header.
    const std::uint32_t message[3] = {4, intType, 42};  // size, type, body
    std::uint32_t port = 99;
    std::vector<std::uint8_t> atom;

    // This first atom is posted and run through with nobody listening. It must leave nothing
    // behind, or it would turn up as an extra message once the listener is on.
    ASSERT_TRUE(plugin->PostAtom(0, message, sizeof message));
    plugin->Run(64, nullptr, nullptr);
    plugin->Run(64, nullptr, nullptr);
    EXPECT_FALSE(plugin->TakeAtom(&port, &atom)) << "no editor listens";

    plugin->ListenToOutputs(true);
    ASSERT_TRUE(plugin->PostAtom(0, message, sizeof message));
    plugin->Run(64, nullptr, nullptr);
    EXPECT_FALSE(plugin->TakeAtom(&port, &atom)) << "the atom waits for the run after";
    plugin->Run(64, nullptr, nullptr);
    ASSERT_TRUE(plugin->TakeAtom(&port, &atom));
    EXPECT_EQ(port, 4u);
    ASSERT_EQ(atom.size(), 12u);
    std::uint32_t back[3] = {};
    std::memcpy(back, atom.data(), sizeof back);
    EXPECT_EQ(back[0], 4u);
    EXPECT_EQ(back[1], intType);
    EXPECT_EQ(back[2], 42u);
    EXPECT_FALSE(plugin->TakeAtom(&port, &atom)) << "once";

    const std::uint8_t note[3] = {0x90, 69, 100};
    // Unlike a posted atom, a MIDI event joins the very next run, here at frame 10, so a single
    // run is enough to get it back.
    ASSERT_TRUE(plugin->AddMidi(10, note));
    plugin->Run(64, nullptr, nullptr);
    ASSERT_TRUE(plugin->TakeAtom(&port, &atom));
    EXPECT_EQ(port, 4u);
    // 8 bytes of header and 3 of MIDI: the atom is handed over without the padding that rounds
    // events up to 8 bytes inside a sequence.
    ASSERT_EQ(atom.size(), 11u);
    std::uint32_t head[2] = {};
    std::memcpy(head, atom.data(), sizeof head);
    EXPECT_EQ(head[0], 3u);
    EXPECT_EQ(head[1], midiType);
    EXPECT_EQ(std::vector<std::uint8_t>(atom.begin() + 8, atom.end()), (std::vector<std::uint8_t>{0x90, 69, 100}));
    EXPECT_FALSE(plugin->TakeAtom(&port, &atom));

    // A refused atom returns false at once: port 1 and port 4 exist but are of the wrong kind,
    // port 99 does not exist, and 11 bytes disagree with the 4 + 8 that the header implies.
    EXPECT_FALSE(plugin->PostAtom(1, message, sizeof message)) << "the gain is a control port";
    EXPECT_FALSE(plugin->PostAtom(4, message, sizeof message)) << "notify is an output";
    EXPECT_FALSE(plugin->PostAtom(99, message, sizeof message));
    EXPECT_FALSE(plugin->PostAtom(0, message, sizeof message - 1)) << "a size its header does not give";
    EXPECT_FALSE(plugin->PostAtom(0, message, 4)) << "shorter than a header";
}

TEST(Lv2Ids, AnIdIsTheUrisFnvHashAndATakenOneIsHashedAgainWithACount) {
    // FNV-1a by hand: 0x811C9DC5 xor 'a' (0x61) = 0x811C9DA4, times 16777619 = 0xE40C292C.
    EXPECT_EQ(lv2::HashOfText("a"), 0xE40C292Cu);
    EXPECT_EQ(lv2::HashOfText(""), 2166136261u);
    // These are the fallbacks for a URI whose hash is taken: the text gets "#1", then "#2", and is
    // hashed anew.
    const std::uint32_t a = lv2::HashOfText("a"), a1 = lv2::HashOfText("a#1"), a2 = lv2::HashOfText("a#2");
    // The first list holds the URIs and the second the ids already in use; the result gives one id
    // for each URI, in the same order.
    EXPECT_EQ(lv2::AssignIds({"a", "b"}, {}), (std::vector<std::uint32_t>{a, lv2::HashOfText("b")}));
    EXPECT_EQ(lv2::AssignIds({"a"}, {a}), (std::vector<std::uint32_t>{a1})) << "taken by a sound font";
    EXPECT_EQ(lv2::AssignIds({"a"}, {a, a1}), (std::vector<std::uint32_t>{a2}));
    // Ids given out earlier in the same call count as taken too, so the order of the URIs decides
    // which one keeps the plain hash.
    EXPECT_EQ(lv2::AssignIds({"a", "a"}, {}), (std::vector<std::uint32_t>{a, a1})) << "taken by an earlier plug-in";
}

}  // namespace
