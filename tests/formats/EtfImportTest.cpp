// Opening transportable files (".etf"): the fixtures of tests/data/formats/legacy against their
// `zeldump --items` dumps and saved, read back and saved again to the same bytes; the records'
// rules as a table of short files read by the reader alone; refused files that open nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "ImportEnv.h"
#include "formats/EtfImport.h"
#include "framework/File.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/ZelDoc.h"
#include "platform/DebugLog.h"
#include "platform/PlatformGlobals.h"
#include "support/RunTool.h"
#include "support/TestData.h"

namespace {

std::string Fixture(const std::string& name) { return testsupport::TestDataPath("formats/legacy/" + name); }

using formatstest::ReadFile;

formats::EtfContents Read(const std::string& text, int* code = nullptr) {
    formats::EtfContents c;
    const formats::ImportOutcome outcome =
        formats::ReadEtf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &c);
    if (code) *code = outcome.code;
    return c;
}

const std::string kHead = "^ENIGMA TRANSPORTABLE FILE\n";
const std::string kOneInstrument = "^IS(1) 0\n0 0 0\n0 0 0\n";

// --- the fixtures ---------------------------------------------------------------------------------

TEST(EtfImport, EachFixtureImportsToItsDump) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    struct Case {
        const char* file;
        std::vector<const char*> claims;
    } cases[] = {
        // Titles from "^27"-"^29" before "^others"; a staff per instrument, the second in the bass
        // clef, no brace; channels 0 and 1; D major then B flat major; 4/4 common, 3/4, 6/8 from
        // two dotted quarters, the fifth bar short; systems and pages as the records give them.
        {"layout",
         {R"(^title 0 line 0: "Etude in D"$)", R"(^title 2 line 0: "Anna Composer"$)",
          R"(^title 3 line 0: "Copyright line"$)", R"(^track 0: "" "" flags 11 clef 0 key 9 channel 0 )",
          R"(^track 1: "" "" flags 11 clef 1 key 9 channel 1 )", R"(^bar 0: 4/4 common )", R"(^bar 2: 3/4 flags 00 )",
          R"(^bar 4: 6/8 flags 08 )", R"(^0 4: 0 Key Signature .* key 2 previous 9 )", R"(^system 0: page 0 bars 0-1$)",
          R"(^system 2: page 1 bars 4-5$)"}},
        // The second page names no first system: systems of 416 units stack on the first page's
        // 900 until the third passes it; systems without an end bar continue the one before.
        {"stacked",
         {R"(^track 0: .* clef 2 )", R"(^system 1: page 0 bars 2-3$)", R"(^system 2: page 1 bars 4-5$)",
          R"(^system 3: page 1 bars 6-7$)"}},
    };
    for (const Case& c : cases) {
        const std::string dump = formatstest::ExpectDump(Fixture(std::string(c.file) + ".etf"),
                                                         Fixture(std::string(c.file) + ".items"), c.claims);
        EXPECT_EQ(dump.find("brace"), std::string::npos) << c.file << ": one staff per instrument, no brace";
    }
}

TEST(EtfImport, TheFirstSystemAndTheScoreSizeFollowTheRecords) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("layout.etf").c_str()));
    // 72 and 360 in 288ths of an inch left and above: 360 and 1,800 twips.
    CLine* first = doc.GetScore()->GetLine(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetLeftIndent(), 360);
    EXPECT_EQ(first->GetTopOffset(), 1800);
    EXPECT_EQ(doc.GetScoreSize(), 80);
}

TEST(EtfImport, EveryFixtureSavesReadsBackAndSavesTheSameBytes) {
    formatstest::ImportEnv env;
    for (const char* file : {"layout", "stacked", "hostile/tiny-score-size", "hostile/wide-indent"}) {
        std::string first, second;
        {
            CZelDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Fixture(std::string(file) + ".etf").c_str())) << file;
            ASSERT_TRUE(doc.OnSaveDocument(env.Path("first.zel").c_str())) << file;
            first = ReadFile(env.Path("first.zel"));
        }
        {
            CZelDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(env.Path("first.zel").c_str())) << file;
            ASSERT_TRUE(doc.OnSaveDocument(env.Path("second.zel").c_str())) << file;
            second = ReadFile(env.Path("second.zel"));
        }
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == second) << file << ": the score read back saves other bytes";
    }
}

// --- the records ----------------------------------------------------------------------------------

TEST(EtfImport, RecordsReadAsTheirRulesSay) {
    // A record for bar 3 makes bars 1-3; the later record for bar 1 changes nothing.
    {
        const auto c = Read(kHead + kOneInstrument + "^MS(3) 0 2 0 0 0 0\n^MS(1) 0 5 0 0 0 0\n");
        EXPECT_EQ(c.barCount, 3);
        EXPECT_EQ(c.bars[3].key, 9);
        EXPECT_EQ(c.bars[1].key, 0);
    }
    // A line holding both marks is a bar record.
    {
        const auto c = Read(kHead + kOneInstrument + "^MS(2) 0 1 0 0 0 0 ^IS(5)\n");
        EXPECT_EQ(c.barCount, 2);
        EXPECT_EQ(c.instrumentCount, 1);
    }
    // "^27" after "^others" leaves the title; an empty first block sets "Title".
    {
        const auto c = Read(kHead + kOneInstrument + "^27 \"Real\"\n^others\n^27 \"Other\"\n");
        EXPECT_EQ(c.title, "Real");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(1) ^font(Times) ^size(12) ^efx(0)^end\n").title, "Title");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(1) ^font(Times) ^size(12) ^efx\n").title, "Title");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(1) ^font(Times) ^size(12) ^efx(0)Sonata^end\n").title, "Sonata");
    }
    // Key numbers: 1-6 sharps, 255 down to 249 flats, 7 and the rest no accidentals.
    {
        const std::pair<int, int> keys[] = {{0, 0}, {1, 8}, {6, 13}, {7, 0}, {255, 1}, {249, 7}, {248, 0}, {-1, 0}};
        for (const auto& [number, code] : keys) {
            const auto c = Read(kHead + kOneInstrument + "^MS(1) 0 " + std::to_string(number) + " 4 1024 0 0\n");
            EXPECT_EQ(c.bars[1].key, code) << "key number " << number;
        }
    }
    // The clef table of the instrument record (its first continuation line's second number, low
    // four bits).
    {
        const std::pair<int, int> clefs[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 11}, {5, 9}, {6, 10}, {7, 6}, {8, 0}, {17, 2}};
        for (const auto& [number, code] : clefs) {
            const auto c = Read(kHead + "^IS(1) 0\n0 " + std::to_string(number) + " 0\n0 0 0\n");
            EXPECT_EQ(c.instruments[0].clef, code) << "clef number " << number;
            EXPECT_EQ(c.instruments[0].staffCount, 1);
        }
    }
    // Time signatures: beats of a beat duration in 1,024ths of a quarter; a dotted beat makes a
    // compound meter; a duration of no note value changes nothing.
    {
        struct Meter {
            int beats, duration, numerator, denominator;
        } meters[] = {{3, 1024, 3, 4}, {2, 2048, 2, 2}, {5, 512, 5, 8}, {2, 1536, 6, 8}, {3, 3072, 9, 4}, {4, 1000, 0, 0}};
        for (const Meter& m : meters) {
            const auto c = Read(kHead + kOneInstrument + "^MS(1) 0 0 " + std::to_string(m.beats) + " " +
                                std::to_string(m.duration) + " 0 0\n");
            EXPECT_EQ(c.bars[1].numerator, m.numerator) << m.beats << "/" << m.duration;
            EXPECT_EQ(c.bars[1].denominator, m.denominator) << m.beats << "/" << m.duration;
        }
    }
    // Pages: the first system given less one (0 not given); margins and size from the next line.
    {
        const auto c = Read(kHead + kOneInstrument + "^PS(2) 3000 2000 0\n0 10 20 30 40 75\n");
        ASSERT_EQ(c.pages.size(), 2u);
        EXPECT_EQ(c.pages[1].firstSystem, -1);
        EXPECT_EQ(c.pages[1].top, 10);
        EXPECT_EQ(c.pages[1].bottom, 40);
        EXPECT_EQ(c.pages[1].scoreSize, 75);
    }
    // Texts append to a text already read; font blocks keep face, size and effects.
    {
        const auto c = Read(kHead + kOneInstrument +
                            "^DT(1) first\n^DT(1) second\n^block(4) ^font(Sans(1)) ^size(14) ^efx(bold italic)Allegro^end\n");
        ASSERT_EQ(c.texts.size(), 1u);
        EXPECT_NE(c.texts[0].find("second"), std::string::npos);
        ASSERT_EQ(c.blocks.size(), 1u);
        EXPECT_EQ(c.blocks[0].face, "Sans");
        EXPECT_EQ(c.blocks[0].style, 14u | 0x10000u | 0x20000u);
        EXPECT_EQ(c.blocks[0].text, "Allegro");
    }
}

TEST(EtfImport, RecordsPastTheLimitsAreLeftAndNothingIsWrittenPastThem) {
    // Instruments 0 and 65, a bar past the score's limit, a record without its ")".
    {
        const auto c = Read(kHead + kOneInstrument + "^IS(0) 0\n0 0 0\n0 0 0\n^IS(65) 0\n0 0 0\n0 0 0\n" +
                            "^MS(32001) 0 0 0 0 0 0\n^MS(2 0 0 0 0 0 0\n^IS(2 0\n0 0 0\n0 0 0\n");
        EXPECT_EQ(c.instrumentCount, 1);
        EXPECT_EQ(c.barCount, 0);
    }
    // A text appended to without end stays within its size; texts past 512 are not kept.
    {
        std::string text = kHead + kOneInstrument;
        for (int i = 0; i < 100; ++i) text += "^DT(1) " + std::string(200, 'x') + "\n";
        for (int i = 0; i < 600; ++i) text += "^DT(" + std::to_string(2 + i) + ") t\n";
        const auto c = Read(text);
        EXPECT_EQ(c.texts.front().size(), formats::EtfContents::kMaxTextSize);
        EXPECT_EQ(int(c.texts.size()), formats::EtfContents::kMaxTexts);
    }
    // A line over 255 characters is not read as a record; the lines after it are.
    {
        const auto c = Read(kHead + kOneInstrument + "^MS(1) 0 2 0 0 0 0 " + std::string(300, '9') + "\n^MS(2) 0 1 0 0 0 0\n");
        EXPECT_EQ(c.barCount, 2);
        EXPECT_EQ(c.bars[1].key, 0);
        EXPECT_EQ(c.bars[2].key, 8);
    }
    // The last line is read without a line feed after it; carriage returns are dropped.
    {
        const auto c = Read("^ENIGMA TRANSPORTABLE FILE\r\n^IS(1) 0\r\n0 3 0\r\n0 0 0\r\n^MS(1) 0 1 0 0 0 0");
        EXPECT_EQ(c.instruments[0].clef, 1);
        EXPECT_EQ(c.barCount, 1);
    }
}

TEST(EtfImport, RefusedFilesOpenNoDocumentAndLogTheirReason) {
    formatstest::ImportEnv env;
    g_platform.debugLog = 1;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"an empty file", "", "the first line does not name a transportable file"},
        {"another text file", "hello\n" + kHead + kOneInstrument, "the first line does not name a transportable file"},
        {"no instrument", kHead + "^MS(1) 0 0 4 1024 0 0\n", "the file names no instrument"},
    };
    for (const Case& c : cases) {
        StartLog(nullptr);
        fw::WriteFileAtomic(env.Path("bad.etf"), c.bytes);
        CZelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(env.Path("bad.etf").c_str())) << c.name;
        EXPECT_EQ(doc.lastReadCode, 101) << c.name;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), 0) << c.name << ": nothing built";
        const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
        EXPECT_NE(log.find(std::string("Transportable file refused: ") + c.reason), std::string::npos)
            << c.name << ": the log holds\n" << log;
    }
}

}  // namespace
