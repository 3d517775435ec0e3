// The name manager and the patch helpers: names by port and channel, bank words by the
// bank-select method, the bytes a patch is sent as, loading counted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "InstrMgr/InsFile.h"
#include "InstrMgr/PatchHelpers.h"
#include "framework/Paths.h"
#include "support/Definitions.h"
#include "support/TestData.h"

using namespace instr;

namespace {

// Port index 0 channel c serves an instrument of method c (0-3).
constexpr const char* kMethods =
    ".Patch Names\n[Bank300]\n0=Three hundred\n[Bank256]\n0=Two fifty-six\n"
    ".Instrument Definitions\n[M0]\nPatch[300]=Bank300\n[M1]\nBankSelMethod=1\nPatch[256]=Bank256\n"
    "[M2]\nBankSelMethod=2\n[M3]\nBankSelMethod=3\n";
// The keys are port * 256 + channel, so 0 to 3 are the first four channels of port 0.
constexpr const char* kMethodMap = "0=M0\n1=M1\n2=M2\n3=M3\n";

}  // namespace

// A patch word holds the program in its low byte and the bank in the bytes above: bits 24-31 the
// MSB, bits 16-23 the LSB, and bits 8-15 the byte that method 3 uses. Bytes a method does not use
// stay 0xFF.
TEST(NameMgrTest, BankWordsForTheFourMethods) {
    testsupport::Definitions defs(kMethods, kMethodMap);
    const CNameMgr& names = *GetNameMgr();
    struct Case {
        int channel, bank;
        PatchWord word;
        int readBack;
    };
    // Bank 300 is 2 * 128 + 44, and 44 is 0x2C. Method 0 keeps both parts and reads back 300.
    // Method 1 keeps the 2 and reads back 256, while methods 2 and 3 keep only the 44. Bank 0 must
    // remain distinct from no bank: it writes a 0 byte where -1 leaves 0xFF.
    const Case cases[] = {
        {0, 300, 0x022CFF05u, 300},  // method 0: MSB 2, LSB 44
        {1, 300, 0x02FFFF05u, 256},  // method 1: MSB only
        {2, 300, 0xFF2CFF05u, 44},   // method 2: LSB only, bank mod 128
        {3, 300, 0xFFFF2C05u, 44},   // method 3: bits 8-15
        {0, 0, 0x0000FF05u, 0},
        {2, 0, 0xFF00FF05u, 0},
        {3, 0, 0xFFFF0005u, 0},
        {0, -1, 0xFFFFFF05u, -1},
        {3, -1, 0xFFFFFF05u, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names.MakeBankWord(0, c.channel, c.bank, 5), c.word) << "method " << c.channel << " bank " << c.bank;
        EXPECT_EQ(names.GetBankNumber(0, c.channel, c.word), c.readBack) << "method " << c.channel << " bank " << c.bank;
    }
    // A word whose upper 24 bits are all set has no bank under every method.
    for (int method = 0; method < 4; ++method) EXPECT_EQ(names.GetBankNumber(0, method, 0xFFFFFF05u), -1);
    char text[64];
    EXPECT_TRUE(names.GetPatchName(0, 0, names.MakeBankWord(0, 0, 300, 0), text, sizeof text));
    EXPECT_STREQ(text, "Three hundred");
    // Method 1 carries only multiples of 128, so its list sits at bank 256; a list at 300 could
    // not be reached through a word.
    EXPECT_TRUE(names.GetPatchName(0, 1, names.MakeBankWord(0, 1, 256, 0), text, sizeof text));
    EXPECT_STREQ(text, "Two fifty-six");
    EXPECT_TRUE(names.GetBankName(0, 0, 300, text, sizeof text));
    EXPECT_STREQ(text, "Bank300");
    // For a bank without a list the result is false, yet the buffer still receives the number as
    // text.
    EXPECT_FALSE(names.GetBankName(0, 0, 301, text, sizeof text));
    EXPECT_STREQ(text, "301");
    // The index counts the instrument's patch list entries, not banks. Entry 0 of M0 is bank 300,
    // and program 7 goes into the low byte. Past the last entry the word has no bank but keeps the
    // program.
    EXPECT_EQ(names.GetBankWordByIndex(0, 0, 0, 7), 0x022CFF07u);
    EXPECT_EQ(names.GetBankWordByIndex(0, 0, 1, 7), 0xFFFFFF07u);  // no such entry
}

TEST(NameMgrTest, PatchAndControllerNamesByPortAndChannel) {
    testsupport::Definitions defs(kMethods, kMethodMap);
    const CNameMgr& names = *GetNameMgr();
    // The buffer starts non-empty, so the empty string expected next proves that the call wrote to
    // it.
    char text[64] = "x";
    // The low byte 0x82 is 130, past the 128 programs of the list. That still counts as success,
    // with an empty name instead of the number as text.
    EXPECT_TRUE(names.GetPatchName(5, 0, 0xFFFFFF82u, text, sizeof text));  // program 130 of 128
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(names.GetPatchName(5, 0, 0xFFFFFFFFu, text, sizeof text));  // program 0xFF
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(names.GetPatchName(-1, 0, 40, text, sizeof text));  // no port: "<default>", General MIDI
    EXPECT_STREQ(text, "Violin");
    EXPECT_EQ(names.GetPatchCount(-1, 0, 40), 128);
    // False does not mean an empty buffer: without a port the name is still filled in.
    // GetInstrumentName behaves the same way below, whereas GetPatchName returns true for port -1.
    EXPECT_FALSE(names.GetControllerName(-1, 0, 0, text, sizeof text));
    EXPECT_STREQ(text, "Bank Select");
    EXPECT_TRUE(names.GetControllerName(0, 0, 7, text, sizeof text));
    EXPECT_STREQ(text, "Volume");  // the installed Standard list
    EXPECT_TRUE(names.GetInstrumentName(0, 2, text, sizeof text));
    EXPECT_STREQ(text, "M2");
    EXPECT_FALSE(names.GetInstrumentName(-1, 2, text, sizeof text));
    EXPECT_STREQ(text, "<default>");
    // The default key names are spelled by the program; a key list names its keys.
    EXPECT_TRUE(names.UsesSpelledNoteNames(0, 0, 0));
    EXPECT_FALSE(names.PatchListHasEntries(0, 9, 0));
    // These definitions are added to the database already in use, and the manager's answers for
    // channel 9 change at once. Key[*,*] gives the kit to every bank and patch, and map key 9 is
    // port 0, channel 9.
    ReadInsText(defs.db(), ".Note Names\n[Kit]\n36=Kick\n.Instrument Definitions\n[Drums]\nKey[*,*]=Kit\n");
    ReadInstrMapText(defs.db(), "9=Drums\n");
    EXPECT_FALSE(names.UsesSpelledNoteNames(0, 9, 0));
    EXPECT_TRUE(names.PatchListHasEntries(0, 9, 0)) << "the kit names keys of its own";
    // Channel 8 has no assignment, so the new kit must not show up there.
    EXPECT_FALSE(names.PatchListHasEntries(0, 8, 0));
    EXPECT_EQ(names.GetNoteList(0, 9, 0)->GetName(36), "Kick");
}

TEST(PatchHelpersTest, BytesAndEntriesOfAPatchWord) {
    struct Case {
        std::int32_t word;
        bool withBank;
        int result;
        std::uint8_t bytes[4];
    };
    // The bytes come out as 0xFF, MSB, LSB, program. A plain program has 0xFF in both bank places
    // unless withBank is set, which puts zeros there. Programs above 127 are refused with -1, with
    // or without a bank.
    const Case cases[] = {
        {0x0102FF05, false, 0, {0xFF, 1, 2, 5}},  // MSB 1, LSB 2: bits 8-15 not carried
        {5, false, 0, {0xFF, 0xFF, 0xFF, 5}},
        {5, true, 0, {0xFF, 0, 0, 5}},
        {-1, false, -1, {}},
        {200, false, -1, {}},
        {0x0102FF85, false, -1, {}},  // program 133 with a bank
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[4] = {};
        EXPECT_EQ(BuildPatchBytes(c.word, bytes, c.withBank), c.result) << std::hex << c.word;
        // The bytes are compared only after success; a refused word makes no promise about them.
        if (c.result == 0) {
            EXPECT_EQ(std::vector<int>(bytes, bytes + 4), std::vector<int>(c.bytes, c.bytes + 4)) << std::hex << c.word;
        }
    }
    PatchEntry entry{};
    // SetPatchEntry fills the other fields but must leave the name alone, so a known name is put
    // in first.
    std::strcpy(entry.name, "kept");
    EXPECT_EQ(SetPatchEntry(3, 9, 5, entry), 0);
    EXPECT_EQ(entry.program, 5);
    EXPECT_EQ(std::vector<int>(entry.packed, entry.packed + 4), (std::vector<int>{0xFF, 0xFF, 0xFF, 5}));
    EXPECT_EQ(entry.byteCount, 4);
    EXPECT_EQ(entry.word, 0xFFFF);
    EXPECT_EQ(entry.port, 3);
    EXPECT_EQ(entry.channel, 9);
    EXPECT_STREQ(entry.name, "kept");
    // With a bank the entry has no plain program, hence -1, and packed holds the word's bytes
    // lowest first. That is a different order from BuildPatchBytes, which puts the program last.
    EXPECT_EQ(SetPatchEntry(3, 9, 0x0102FF05, entry), 0);
    EXPECT_EQ(entry.program, -1);
    EXPECT_EQ(std::vector<int>(entry.packed, entry.packed + 4), (std::vector<int>{0x05, 0xFF, 0x02, 0x01}));
    // Here -1 is a valid way to say no patch: it succeeds and empties the entry, although
    // BuildPatchBytes refuses the same word.
    EXPECT_EQ(SetPatchEntry(3, 9, -1, entry), 0);
    EXPECT_EQ(entry.byteCount, 0);
    EXPECT_EQ(entry.program, -1);
    // A program of 7 and the port of 3 from the earlier calls show that a refused word changes
    // nothing, not even the port passed with it.
    entry.program = 7;
    EXPECT_EQ(SetPatchEntry(4, 1, 200, entry), -1);
    EXPECT_EQ(entry.program, 7);
    EXPECT_EQ(entry.port, 3);
    const std::uint8_t packed[4] = {1, 2, 3, 4};
    // The first byte ends up highest in the word.
    EXPECT_EQ(PackPatchBytes(packed), 0x01020304u);
    EXPECT_EQ(GetProgramByte(-1), -1);
    EXPECT_EQ(GetProgramByte(0x1FF), -1);
    EXPECT_EQ(CheckGMProgram(0, 0, 128), -1);
}

TEST(PatchHelpersTest, GeneralMidiNamesWhenNothingIsLoaded) {
    // The General MIDI fallback is tested with nothing loaded, so a load left open by an earlier
    // test has to stop this one here.
    ASSERT_FALSE(GetNameMgr()->IsLoaded());
    char name[64] = {}, number[8] = {};
    // The number text counts from 1, so program 0 is shown as "1".
    EXPECT_TRUE(GetPortPatchNameOrGM(1, 0, 0, name, sizeof name, number, sizeof number));
    EXPECT_STREQ(name, "Acoustic Grand Piano");
    EXPECT_STREQ(number, "1");
    // A word with all bank bits set means no bank, and is treated like the plain program 0 above.
    EXPECT_TRUE(GetPortPatchNameOrGM(1, 0, 0xFFFFFF00u, name, sizeof name, number, sizeof number));
    EXPECT_STREQ(name, "Acoustic Grand Piano");
    EXPECT_TRUE(GetPortPatchNameOrGM(1, 0, 127, name, sizeof name));
    EXPECT_STREQ(name, "Gunshot");
    EXPECT_FALSE(GetPortPatchNameOrGM(1, 0, 0x0102FF05u, name, sizeof name));  // a bank
    // On failure the buffer is emptied, so the name from the previous call does not linger.
    EXPECT_FALSE(GetGMPatchName(128, name, sizeof name));
    EXPECT_STREQ(name, "");
}

TEST(NameMgrTest, LoadsCountedAndAMissingMasterInsToldOnce) {
    // The sink is a lambda without captures, so it can reach only a static. Clearing it keeps a
    // repeated run in the same process from seeing old messages.
    static std::vector<std::string> messages;
    messages.clear();
    CNameMgr& names = *GetNameMgr();
    names.SetMessageSink([](const char* text) { messages.emplace_back(text); });
    const char* saved = std::getenv("ZEL_DATA_DIR");
    // The value is copied because a later setenv may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    ::setenv("ZEL_DATA_DIR", "/nonexistent", 1);
    names.Load();
    // The second load raises the count but does not repeat the message. Each Load needs its own
    // Unload before IsLoaded turns false.
    names.Load();
    EXPECT_EQ(names.LoadCount(), 2);
    EXPECT_TRUE(names.IsLoaded());
    EXPECT_FALSE(names.HasDefinitions()) << "loaded, but no definitions file was read";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The instrument definitions file, MASTER.INS, was not found");
    names.Unload();
    EXPECT_TRUE(names.IsLoaded());
    names.Unload();
    EXPECT_FALSE(names.IsLoaded());
    names.Unload();  // one too many changes nothing
    EXPECT_EQ(names.LoadCount(), 0);
    ::setenv("ZEL_DATA_DIR", keep.c_str(), 1);

    // The writable folder's files come first.
    std::filesystem::create_directories(fw::UserDataFolder());
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it. Binary mode keeps the CRLF line ends exactly as written.
    std::ofstream(CNameMgr::WritePath("MASTER.INS"), std::ios::binary)
        << ".Patch Names\r\n[General MIDI]\r\n0=Own Piano\r\n.Instrument Definitions\r\n[Mine]\r\n";
    // 513 is 2 * 256 + 1, which is port 2, channel 1 in the lookup below.
    std::ofstream(CNameMgr::WritePath("INSTRMAP.INI"), std::ios::binary) << "513=Mine\r\n";
    names.Load();
    EXPECT_TRUE(names.HasDefinitions());
    char text[64];
    EXPECT_TRUE(names.GetInstrumentName(2, 1, text, sizeof text));
    EXPECT_STREQ(text, "Mine");
    // Without a port the default instrument answers, and its General MIDI name for program 0 now
    // comes from the file instead of the built-in "Acoustic Grand Piano".
    names.GetPatchName(-1, 0, 0, text, sizeof text);
    EXPECT_STREQ(text, "Own Piano");
    names.Unload();
    // The files must go, or later loads would find them before any others.
    std::filesystem::remove(CNameMgr::WritePath("MASTER.INS"));
    std::filesystem::remove(CNameMgr::WritePath("INSTRMAP.INI"));
    names.SetMessageSink(nullptr);
    // The load that found its definitions file added no message.
    EXPECT_EQ(messages.size(), 1u);
}
