// The other host's layouts against the fake engine: board and studio layouts (made here: base64
// of zlib data) put the player and the reverb into the rack with their states as bank images;
// small, damaged or badly summed states load nothing; bank files of both kinds read and damaged
// ones refused; base64's signed byte sum; and mutated racks and layouts keep the rack whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "audio/LayoutImport.h"
#include "audio/RackFuzzCheck.h"
#include "audio/RackText.h"
#include "platform/PlugInRack.h"
#include "support/FakeEngine.h"
#include "support/Mutants.h"
#include "support/TempHome.h"

namespace {

using testsupport::FakeEngine;
namespace op = fw::audio;

// The studio layouts below name the same two ids in decimal: 0x4E4B704F is 1313566799 and
// 0x67626E63 is 1734504035.
constexpr std::uint32_t kPlayer = 0x4E4B704F, kReverb = 0x67626E63;

// Turns each three bytes into four characters and fills a short last group with '='. The single
// byte 0xFF makes n 0xFF0000, whose upper two groups of six bits are 63 and 48, giving "/w==".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += abc[n >> 18];
        out += abc[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[n & 63] : '=';
    }
    return out;
}

// Fills a state with a repeatable pattern: seed 1 gives 1, 8, 15 and so on, wrapping at 256.
// Different seeds keep two states apart when they are compared.
std::vector<std::uint8_t> State(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> s(size);
    for (std::size_t i = 0; i < size; ++i) s[i] = std::uint8_t(seed + i * 7);
    return s;
}

// Packs a state with zlib. compressBound gives the largest size the result can have; compress then
// puts the real one into length, and the buffer is cut down to it.
std::vector<std::uint8_t> Zip(const std::vector<std::uint8_t>& state) {
    uLongf length = compressBound(uLong(state.size()));
    std::vector<std::uint8_t> out(length);
    compress(out.data(), &length, state.data(), uLong(state.size()));
    out.resize(length);
    return out;
}

// Adds the bytes as signed values, so 0xFF counts as -1 and 0x80 as -128. A board layout stores
// this sum over the packed bytes, not over the state itself.
std::int32_t SignedSum(const std::vector<std::uint8_t>& bytes) {
    std::int32_t sum = 0;
    for (std::uint8_t b : bytes) sum += std::int8_t(b);
    return sum;
}

// Reads four bytes with the highest first, as the bank images store their numbers. The caller must
// make sure that at + 3 lies within b.
std::uint32_t BE(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// One plug-in of a board layout: its module text and its state's custom data.
std::string BoardModuleOf(const char* uid, const std::vector<std::uint8_t>& zipped, std::size_t size, std::int32_t sum,
                          const char* extra = "") {
    // The size and the sum are taken from the caller and not worked out here, so a test can write
    // a module whose numbers disagree with its data. The size is that of the unpacked state, the
    // sum that of the packed bytes.
    return std::string("<Module \"") + uid + "\" name=\"x\">\n" + "<CustomData name=\"VSTChunk\">" + Base64(zipped) +
           "</CustomData>\n<CustomData name=\"VSTChunkCompressed\">yes</CustomData>\n" +
           "<CustomData name=\"VSTChunkSize\">" + std::to_string(size) + "</CustomData>\n" +
           "<CustomData name=\"VSTChunkSum\">" + std::to_string(sum) + "</CustomData>\n" + extra + "</Module>\n";
}
std::string BoardModule(const char* uid, const std::vector<std::uint8_t>& state, std::int32_t sumDelta = 0,
                        const char* extra = "") {
    // Builds a matching module; a sumDelta other than 0 puts only the stored sum off and leaves
    // the data whole.
    const std::vector<std::uint8_t> zipped = Zip(state);
    return BoardModuleOf(uid, zipped, state.size(), SignedSum(zipped) + sumDelta, extra);
}

// A studio chunk carries the unpacked size and the packed data but no sum.
std::string StudioChunk(const std::vector<std::uint8_t>& state) {
    return "<Chunk size=\"" + std::to_string(state.size()) + "\">" + Base64(Zip(state)) + "</Chunk>\n";
}

// Starts the host on a fake that knows the player and the reverb. Tests read a layout into the
// rack and then look at the rack and at the states the fake received.
class LayoutImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both must be listed before Start, which is when the host reads the engine's plug-ins.
        engine.plugins.push_back(FakeEngine::PlugIn(0x501, kLayoutPlayerName, true));
        engine.plugins.push_back(FakeEngine::PlugIn(0x502, kLayoutReverbName, false));
        ASSERT_TRUE(EngineHost::Start(nullptr));
        // The faders are moved away from 0 so that a test can see that reading a layout sets them
        // back.
        PlugInTable::SetFaderValue(0, -10);
        PlugInTable::SetFaderValue(1, -10);
    }
    void Read(const std::string& text) {
        // The rack is emptied first, so the counts after a read come from this text alone.
        PlugInTable::CloseAll();
        VSTRackText::Read(text.data(), text.size());
    }
    std::vector<std::uint8_t> StateOf(bool instrument, std::uint32_t id, std::uint32_t slot) {
        // The fake keeps what it was given by kind, plug-in id and slot; the reverb in the first
        // effect slot is {false, 0x502, 0}.
        return engine.states[{instrument, id, slot}];
    }
    FakeEngine engine{false};
};

TEST_F(LayoutImportTest, ABoardLayoutPutsThePlayersAndTheReverbIntoTheRackWithTheirBanks) {
    const auto player = State(1000, 1), second = State(300, 9), reverb = State(400, 5);
    // Instance 3 stands before instance 1 on purpose: slots are handed out in the order of the
    // text, not by the instance's number.
    Read("<?xml version=\"1.0\"?>\n<BoardLayout>\n" + BoardModule("STO3_UID", player) +
         BoardModule("AMB_UID", reverb, 0, "<CustomData name=\"curProg\">2</CustomData>\n") +
         BoardModule("STO1_UID", second) + BoardModule("STO9_UID", second) + "</BoardLayout>\n");
    ASSERT_EQ(PlugInTable::GetCount(), 2) << "player instance 3 first, then instance 1; no instance 9";
    ASSERT_EQ(PlugInTable::GetEffectCount(), 1);
    EXPECT_EQ(PlugInTable::GetSlot(0)->GetEngineHandle(), 0u);
    EXPECT_EQ(PlugInTable::GetSlot(1)->GetEngineHandle(), 1u);
    EXPECT_EQ(PlugInTable::GetEffect(0)->GetCurrentPreset(), 2);
    ASSERT_EQ(engine.CallsOf(op::kOpSelectEffectPreset).size(), 1u);
    EXPECT_DOUBLE_EQ(PlugInTable::GetFaderValue(0), 0.0);
    EXPECT_DOUBLE_EQ(PlugInTable::GetFaderValue(1), 0.0);

    // A 1,000-byte state: a 1,160-byte chunk bank, its size at 156, big-endian, the state from 160.
    const auto bank = StateOf(true, 0x501, 0);
    ASSERT_EQ(bank.size(), 1160u);
    EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FBCh");
    EXPECT_EQ(BE(bank, 12), 1u) << "format version";
    EXPECT_EQ(BE(bank, 16), kPlayer);
    EXPECT_EQ(BE(bank, 20), 1u) << "plug-in version";
    EXPECT_EQ(BE(bank, 24), 1u) << "one program";
    EXPECT_EQ(BE(bank, 156), 1000u);
    EXPECT_EQ(std::vector<std::uint8_t>(bank.begin() + 160, bank.end()), player);
    // The second player's state of 300 bytes behind the 160-byte header makes 460; the reverb's
    // 400 bytes make 560.
    EXPECT_EQ(StateOf(true, 0x501, 1).size(), 460u);
    const auto reverbBank = StateOf(false, 0x502, 0);
    ASSERT_EQ(reverbBank.size(), 560u);
    EXPECT_EQ(BE(reverbBank, 16), kReverb);
}

TEST_F(LayoutImportTest, SmallBadlySummedOrDamagedStatesLoadNothing) {
    const auto good = State(1000, 3);
    std::vector<std::uint8_t> broken = Zip(good);
    broken[broken.size() / 2] ^= 0x5A;  // zlib refuses it; the stored sum is the damaged bytes' own
    // The sum is taken from the damaged bytes, so the sum check passes and only the unpacking is
    // left to refuse the state.
    const std::string damaged = BoardModuleOf("STO1_UID", broken, good.size(), SignedSum(broken));
    // 199 and 200 bytes mark the limit, which applies to the unpacked state: the smaller is
    // refused and the larger loaded.
    const struct {
        const char* what;
        std::string module;
        bool loaded;
    } cases[] = {
        {"whole", BoardModule("STO1_UID", good), true},
        {"under 200 bytes", BoardModule("STO1_UID", State(199, 3)), false},
        {"200 bytes", BoardModule("STO1_UID", State(200, 3)), true},
        {"a sum one off", BoardModule("STO1_UID", good, 1), false},
        {"zlib data damaged", damaged, false},
    };
    for (const auto& c : cases) {
        // Clearing the calls makes the count below that of this case alone.
        engine.states.clear();
        engine.calls.clear();
        Read("<BoardLayout>\n" + c.module + "</BoardLayout>\n");
        EXPECT_EQ(engine.CallsOf(op::kOpSetInstrumentState).size(), c.loaded ? 1u : 0u) << c.what;
    }
    // A state said to be larger than it unpacks to, or past 64 MB, gives no bank.
    const std::string text = Base64(Zip(good));
    // The good state unpacks to 1000 bytes, so a stated 1001 is one too many. The next line goes
    // one byte past 64 MB.
    EXPECT_TRUE(DecodeChunkText(text, true, 1001, false, 0).empty());
    EXPECT_TRUE(DecodeChunkText(text, true, (64u << 20) + 1, false, 0).empty());
    EXPECT_EQ(DecodeChunkText(text, true, 1000, false, 0), good);
    EXPECT_EQ(DecodeChunkText(Base64(good), false, 0, false, 0), good) << "a state stored unpacked is taken as it is";
}

TEST_F(LayoutImportTest, AStudioLayoutLoadsItsChunksWithoutAStoredSum) {
    const auto player = State(1000, 1), reverb = State(250, 2);
    // Makes sure the test means something: if the reader took a missing sum for 0 and compared it,
    // this state would be refused.
    ASSERT_NE(SignedSum(Zip(player)), 0);
    // Only the first instrument can load: type 42 is no known plug-in, and the last one has just
    // 100 bytes.
    Read("<StudioLayout>\n<Instrument type=\"1313566799\">\n" + StudioChunk(player) + "</Instrument>\n" +
         "<Instrument type=\"42\">\n" + StudioChunk(player) + "</Instrument>\n" +
         "<Effect type=\"1734504035\" slot=\"1\">\n" + StudioChunk(reverb) + "<Preset number=\"3\"/>\n</Effect>\n" +
         "<Instrument type=\"1313566799\">\n" + StudioChunk(State(100, 1)) + "</Instrument>\n</StudioLayout>\n");
    EXPECT_EQ(PlugInTable::GetCount(), 1) << "a chunk under 200 bytes loads nothing";
    ASSERT_EQ(PlugInTable::GetEffectCount(), 1);
    EXPECT_EQ(PlugInTable::GetEffect(0)->GetCurrentPreset(), 3);
    const auto bank = StateOf(true, 0x501, 0);
    ASSERT_EQ(bank.size(), 1160u);
    EXPECT_EQ(std::vector<std::uint8_t>(bank.begin() + 160, bank.end()), player);
    // The text names slot 1 for the effect, yet as the first one loaded it sits in slot 0. Its 250
    // bytes and the 160-byte header make 410.
    EXPECT_EQ(StateOf(false, 0x502, 0).size(), 410u);
}

// Loads both kinds of bank from a file and saves them unchanged, refuses the same banks after one
// change each, and then gives a program bank a new id.
TEST(VSTFxBank, LoadsBothBankKindsAndRefusesCutOrDamagedOnes) {
    testsupport::TempHome home;
    const std::vector<std::uint8_t> chunkBank = WrapChunkAsBank("abcd", State(40, 1).data(), 40);
    // A program bank: two programs of three parameters each.
    std::vector<std::uint8_t> programBank(156, 0);
    // Writes v with its highest byte first, the counterpart of BE: i = 0 shifts by 24 and i = 3 by
    // 0.
    const auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    };
    put(programBank, 0, 0x43636E4B);
    put(programBank, 8, 0x4678426B);  // "FxBk"
    put(programBank, 12, 1);
    put(programBank, 16, 0x61626364);
    // The number of programs that follow the 156-byte header.
    put(programBank, 24, 2);
    for (int p = 0; p < 2; ++p) {
        // A program is a 56-byte header and four bytes for each of its three parameters, 68 in
        // all, so the second one begins at 156 + 68 = 224.
        std::vector<std::uint8_t> program(56 + 12, 0);
        put(program, 0, 0x43636E4B);
        put(program, 8, 0x4678436B);  // "FxCk"
        put(program, 24, 3);
        // The values tell the programs apart: the first holds 0, 1, 2 and the second 10, 11, 12.
        for (int k = 0; k < 3; ++k) put(program, 56 + std::size_t(k) * 4, std::uint32_t(p * 10 + k));
        programBank.insert(programBank.end(), program.begin(), program.end());
    }
    // Takes the bank by value, so the original stays whole for the cases after it; cut does the
    // same.
    auto changed = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Each refused case differs from a good bank in one place. Byte 15 is the low byte of the
    // version stored from 12. Putting 0x7F into the high byte of a parameter count makes it
    // 0x7F000003, and four times that no longer fits 32 bits, so a size check must not wrap.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool loads;
        int programs;
    } cases[] = {
        {"a chunk bank", chunkBank, true, 0},
        {"a program bank", programBank, true, 2},
        {"a chunk cut short", cut(chunkBank, 1), false, 0},
        {"a program cut short", cut(programBank, 1), false, 0},
        {"no CcnK", changed(chunkBank, 0, 'X'), false, 0},
        {"version 2", changed(chunkBank, 15, 2), false, 0},
        {"another bank magic", changed(chunkBank, 11, 'x'), false, 0},
        {"a program without FxCk", changed(programBank, 156 + 8, 'Q'), false, 0},
        {"a huge parameter count", changed(programBank, 156 + 24, 0x7F), false, 0},
        {"a header only", std::vector<std::uint8_t>(chunkBank.begin(), chunkBank.begin() + 100), false, 0},
    };
    for (const auto& c : cases) {
        const std::string path = home.root() + "/bank.fxb";
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the bank is loaded.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        VSTFxBank bank;
        EXPECT_EQ(bank.LoadFile(path), c.loads) << c.what;
        EXPECT_EQ(bank.IsValid(), c.loads) << c.what;
        // A chunk bank has no separate programs and reports 0, as a refused bank does.
        EXPECT_EQ(bank.GetProgramCount(), c.programs) << c.what;
        if (!c.loads) continue;
        EXPECT_EQ(bank.PlugInId(), 0x61626364u) << c.what;
        EXPECT_EQ(bank.SaveImage(), c.bytes) << c.what << ": saved as read";
    }
    VSTFxBank programs;
    ASSERT_TRUE(programs.LoadBytes(programBank.data(), programBank.size()));
    programs.SetPlugInId(0x41424344);
    const auto saved = programs.SaveImage();
    EXPECT_EQ(BE(saved, 16), 0x41424344u);
    // GetProgram gives the program's offset within the image. The id stands at 16 in the program's
    // header, just as it does in the bank's.
    EXPECT_EQ(BE(saved, std::size_t(programs.GetProgram(1)) + 16), 0x41424344u) << "every program takes the id";
    // The third parameter of the second program, 1 * 10 + 2, is still 12, so the new id left the
    // values alone.
    EXPECT_EQ(BE(saved, std::size_t(programs.GetProgram(1)) + 56 + 8), 12u);
    EXPECT_FALSE(VSTFxBank().LoadFile(home.root() + "/none.fxb"));
}

TEST(DecodeBase64, SumsTheBytesAsSignedAndStopsAtPadding) {
    // Three bytes of 0x7F sum to 381 and three of 0x80 to -384. Text after the padding is ignored,
    // line breaks are skipped, and an unfinished group such as "AQ" gives no byte.
    const struct {
        const char* text;
        std::vector<std::uint8_t> bytes;
        std::int32_t sum;
    } cases[] = {
        {"/w==", {0xFF}, -1},
        {"AP8=", {0x00, 0xFF}, -1},
        {"f39/", {0x7F, 0x7F, 0x7F}, 381},
        {"gICA", {0x80, 0x80, 0x80}, -384},
        {"AQ==AAAA", {0x01}, 1},
        {"AQID\r\nBA==", {1, 2, 3, 4}, 10},
        {"AQ", {}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        // Starts at 99 so that the cases without any bytes show that the sum is set to 0 and not
        // left untouched.
        std::int32_t sum = 99;
        EXPECT_EQ(DecodeBase64(c.text, &sum, out), c.bytes.size()) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
        EXPECT_EQ(sum, c.sum) << c.text;
    }
}

// Mutants of a rack text and both layouts, each read into the rack and checked
// (RackFuzzCheck.h); ZEL_FUZZ_ITERATIONS and ZEL_FUZZ_SEED run it longer or elsewhere.
TEST(LayoutImport, MutatedRacksAndLayoutsKeepTheRackWhole) {
    // The second rack holds "</VSTI>" inside a chunk of 9 bytes, so a reader that looked for the
    // closing tag instead of going by the length would end the plug-in too early. The two layouts
    // take the mutants through base64 and zlib as well.
    const std::vector<std::string> seeds = {
        "<VST Rack>\r\n\t<Instruments Count=\"2\">\r\n\t\t<VSTI Name=\"GM\" ID=\"256\" Slot=\"0\" Mute=\"1\" Left=\"50\" "
        "Top=\"50\" Right=\"1024\" Bottom=\"1024\">\r\n\t\t\t<Preset Name=\"P\"/>\r\n\t\t\t<Chunk Length=\"8\">\x01\x02\x03\x04"
        "\x05\x06\x07\x08</Chunk>\r\n\t\t</VSTI>\r\n\t\t<VSTI Name=\"GM\" ID=\"256\" Slot=\"1\" Mute=\"0\" Left=\"50\" "
        "Top=\"50\" Right=\"1024\" Bottom=\"1024\">\r\n\t\t\t<Chunk Length=\"3\">abc</Chunk>\r\n\t\t</VSTI>\r\n"
        "\t</Instruments>\r\n\t<Effects Count=\"1\">\r\n\t\t<VSTFX Name=\"Studio Ambience\" ID=\"258\" Slot=\"0\" Mute=\"0\" "
        "Left=\"50\" Top=\"50\" Right=\"1024\" Bottom=\"1024\">\r\n\t\t\t<Chunk Length=\"2\">zz</Chunk>\r\n\t\t</VSTFX>\r\n"
        "\t</Effects>\r\n\t<Pre-Gain Value=\"-32\"/>\r\n\t<Master-Gain Value=\"0\"/>\r\n</VST Rack>\r\n",
        "<VST Rack>\r\n\t<Instruments Count=\"2\">\r\n\t\t<VSTI Name=\"Organ\" ID=\"77\" Slot=\"0\" Mute=\"0\">\r\n"
        "\t\t\t<Chunk Length=\"9\"></VSTI>\x01\x02</Chunk>\r\n\t\t</VSTI>\r\n\t\t<VSTI Name=\"GM\" ID=\"256\" Slot=\"1\">\r\n"
        "\t\t\t<Chunk Length=\"1\">g</Chunk>\r\n\t\t</VSTI>\r\n\t</Instruments>\r\n\t<Effects Count=\"1\">\r\n"
        "\t\t<VSTFX Name=\"Echo\" ID=\"78\"><Chunk Length=\"0\"></Chunk></VSTFX>\r\n\t</Effects>\r\n</VST Rack>\r\n",
        "<BoardLayout>\n" + BoardModule("STO1_UID", State(300, 1)) + BoardModule("AMB_UID", State(250, 2)) + "</BoardLayout>\n",
        "<StudioLayout>\n<Instrument type=\"1313566799\">\n" + StudioChunk(State(300, 4)) +
            "</Instrument>\n<Effect type=\"1734504035\" slot=\"0\">\n<Preset number=\"1\"/>\n" + StudioChunk(State(220, 5)) +
            "</Effect>\n</StudioLayout>\n",
    };
    EngineHost::Shutdown();
    // Characters that matter to the texts, along with a zero byte and 0xFF. The view is built with
    // an explicit length, since one made from the pointer alone would end at the zero byte; the -1
    // leaves out the terminator.
    const char kSpecial[] = "<>\"=/ 0-9\0\xff";
    testsupport::CheckMutants(seeds, 105u, {std::string_view(kSpecial, sizeof kSpecial - 1)},
                              [](const std::string& s) { return rackfuzz::Check(s); });
    // Leaves an empty rack and a host with no engine set, so nothing from the last mutant reaches
    // a later test.
    PlugInTable::CloseAll();
    EngineHost::Shutdown();
    EngineHost::SetEngine(nullptr);
}

}  // namespace
