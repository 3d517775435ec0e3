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
#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/MessageBox.h"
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
        // Lines ended by carriage returns alone, as the common versions write them: the title, a
        // treble and a bass staff, four bars of three quarters, two systems of two bars.
        {"cr-lines",
         {R"(^score: 2 tracks, 4 bars, 2 systems, 1 pages$)", R"(^title 0 line 0: "Song of the Lines"$)",
          R"(^track 0: "" "" flags 11 clef 0 )", R"(^track 1: "" "" flags 11 clef 1 )", R"(^bar 0: 3/4 )",
          R"(^bar 3: 3/4 )", R"(^system 0: page 0 bars 0-1$)", R"(^system 1: page 0 bars 2-3$)"}},
        // System records of one line, their first bars 1, 3 and 5 and no end bar: three systems
        // of two bars each, none merged into the one before.
        {"one-line-systems",
         {R"(^score: 1 tracks, 6 bars, 3 systems, 1 pages$)", R"(^system 0: page 0 bars 0-1$)",
          R"(^system 1: page 0 bars 2-3$)", R"(^system 2: page 0 bars 4-5$)"}},
        // System records of three lines, ends 3, 5 and 7: the same three systems.
        {"three-line-systems",
         {R"(^score: 1 tracks, 6 bars, 3 systems, 1 pages$)", R"(^system 0: page 0 bars 0-1$)",
          R"(^system 1: page 0 bars 2-3$)", R"(^system 2: page 0 bars 4-5$)"}},
        // Title blocks written with "^nfx" effects and other font marks: their texts alone (the
        // third block holds a staff's name).
        {"nfx-titles",
         {R"(^title 0 line 0: "Sonatina in G"$)", R"(^title 2 line 0: "Anna Weber"$)", R"(^title 3 line 0: "Flute"$)",
          R"(^system 0: page 0 bars 0-1$)"}},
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
    for (const char* file : {"layout", "stacked", "cr-lines", "one-line-systems", "three-line-systems", "nfx-titles",
                             "hostile/tiny-score-size", "hostile/wide-indent"}) {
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
    // "^27" after "^others" leaves the title; an empty first or second block leaves its text
    // empty (no made-up "Title" or "Composer"); the blocks give their texts without markup.
    {
        const auto c = Read(kHead + kOneInstrument + "^27 \"Real\"\n^others\n^27 \"Other\"\n");
        EXPECT_EQ(c.title, "Real");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(1) ^font(Times) ^size(12) ^efx(0)^end\n").title, "");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(2) ^font(Times) ^size(12) ^nfx(0)^end\n").composer, "");
        EXPECT_EQ(Read(kHead + kOneInstrument + "^block(1) ^font(Times) ^size(12) ^efx(0)Sonata^end\n").title, "Sonata");
        const auto blocks = Read(kHead + "^block(1) ^fontid(2)^size(20)^nfx(1)Air^end\n^block(2) ^nfx(0)J. Doe^end\n" +
                                 "^block(3) ^nfx(0)Oboe^end\n" + kOneInstrument);
        EXPECT_EQ(blocks.title, "Air");
        EXPECT_EQ(blocks.composer, "J. Doe");
        EXPECT_EQ(blocks.thirdText, "Oboe");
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

// A block's text: what follows its mark, every "^name" mark with its bracketed value left out,
// up to "^end".
TEST(EtfImport, BlockTextsLeaveTheirMarkupOut) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"^block(1) ^font(Times) ^size(12) ^efx(0)Sonata^end", "Sonata"},
        {"^block(1) ^fontTxt(Times New Roman,4096)^size(24)^nfx(1)Sonatina in G^end", "Sonatina in G"},
        // A face name with its script in brackets inside the mark's brackets.
        {"^block(3) ^font(Arial(Western))^size(10)^nfx(2)Flute^end", "Flute"},
        // Marks inside the text; the text ends at "^end", not at the line's end.
        {"^block(2) ^nfx(0)Words ^size(9)and more^end trailing", "Words and more"},
        // The number without brackets, no "^end": the text runs to the line's end.
        {"^block 5 ^nfx(0)Plain words", "Plain words"},
        // A caret that starts no mark is text.
        {"^block(4) 3 ^ 4^end", "3 ^ 4"},
        // Nothing but marks: no text.
        {"^block(1) ^font(Times) ^size(12) ^efx(0)^end", ""},
        {"^block(1) ^font(Times", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formats::EtfBlockText(c.line), c.text) << c.line;
}

// Lines end at a carriage return, a line feed or the two together; a record's continuation lines
// are lines of numbers, so a record written shorter than its rule leaves the next record whole.
TEST(EtfImport, LinesEndAtEitherCharacterAndRecordsTakeOnlyTheirOwnLines) {
    const std::vector<std::string> lines = {"^ENIGMA TRANSPORTABLE FILE", "^IS(1) 0", "0 3 0 0", "0 0 0 0",
                                            "^MS(1) 0 1 4 1024 0 0", "^MS(2) 0 0 3 1024 0 0", "^SS(1) -96 0 0 -200 1",
                                            "0 2 0 0 0", "^SS(2) -96 0 0 -200 2", "0 3 0 0 0"};
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        int code = -1;
        const auto c = Read(text, &code);
        const std::string name = end[0] == '\n' ? "LF" : end[1] ? "CR LF" : "CR";
        EXPECT_EQ(code, 0) << name;
        EXPECT_EQ(c.instrumentCount, 1) << name;
        EXPECT_EQ(c.instruments[0].clef, 1) << name << ": the bass clef from the continuation line";
        EXPECT_EQ(c.barCount, 2) << name;
        EXPECT_EQ(c.bars[1].key, 8) << name;
        EXPECT_EQ(c.bars[2].numerator, 3) << name;
        ASSERT_EQ(c.systems.size(), 2u) << name;
        EXPECT_EQ(c.systems[1].firstBar, 1) << name;
        EXPECT_EQ(c.systems[1].barCount, 1) << name;
    }
    struct Case {
        const char* name;
        std::string records;
        int systems, secondFirst, secondCount, pages;
    } cases[] = {
        // One line: the first bar and no count; the page record after it is read as itself.
        {"one line", "^SS(1) -96 0 0 -200 1\n^SS(2) -96 0 0 -200 4\n^PS(1) 900 2448 1\n0 0 0 0 0 100\n", 2, 3, 0, 1},
        // Two lines: the end bar from the second.
        {"two lines", "^SS(1) -96 0 0 -200 1\n0 4 0 0 0\n^SS(2) -96 0 0 -200 4\n0 6 0 0 0\n", 2, 3, 2, 0},
        // Three lines: the third passed over with the record.
        {"three lines", "^SS(1) -96 0 0 -200 1\n0 4 0 0 0\n9 9 9 9 9\n^SS(2) -96 0 0 -200 4\n0 6 0 0 0\n9 9 9 9 9\n"
                        "^PS(1) 900 2448 1\n0 0 0 0 0 100\n", 2, 3, 2, 1},
        // A fourth line of numbers is no longer the record's: it is read as a line of its own, and
        // a line of numbers is no record.
        {"four lines", "^SS(1) -96 0 0 -200 1\n0 4 0 0 0\n9 9 9 9 9\n8 8 8 8 8\n^SS(2) -96 0 0 -200 4\n0 6 0 0 0\n",
         2, 3, 2, 0},
        // A continuation line that starts with a minus sign is one.
        {"a negative number first", "^SS(1) -96 0 0 -200 1\n-1 4 0 0 0\n^SS(2) -96 0 0 -200 4\n -1 6 0 0 0\n", 2, 3, 2, 0},
    };
    for (const Case& c : cases) {
        const auto read = Read(kHead + kOneInstrument + c.records);
        ASSERT_EQ(int(read.systems.size()), c.systems) << c.name;
        EXPECT_TRUE(read.systems[1].given) << c.name;
        EXPECT_EQ(read.systems[1].firstBar, c.secondFirst) << c.name;
        EXPECT_EQ(read.systems[1].barCount, c.secondCount) << c.name;
        EXPECT_EQ(int(read.pages.size()), c.pages) << c.name;
    }
    // An instrument record cut short by the next record: the clef reads 0 and the bar record
    // after it is read.
    {
        const auto c = Read(kHead + "^IS(1) 0\n^MS(1) 0 2 4 1024 0 0\n");
        EXPECT_EQ(c.instrumentCount, 1);
        EXPECT_EQ(c.instruments[0].clef, 0);
        EXPECT_EQ(c.barCount, 1);
        EXPECT_EQ(c.bars[1].key, 9);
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
    // The last line is read without an end after it.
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
        const char* shown;  // what the user reads after the file's name
    } cases[] = {
        {"an empty file", "", "the first line does not name a transportable file",
         "文件的第一行没有“ENIGMA TRANSPORTABLE FILE”，不是可移植文件。"},
        {"another text file", "hello\n" + kHead + kOneInstrument, "the first line does not name a transportable file",
         "文件的第一行没有“ENIGMA TRANSPORTABLE FILE”，不是可移植文件。"},
        {"no instrument", kHead + "^MS(1) 0 0 4 1024 0 0\n", "the file names no instrument", "文件中没有乐器记录（^IS）。"},
    };
    for (const Case& c : cases) {
        StartLog(nullptr);
        fw::WriteFileAtomic(env.Path("bad.etf"), c.bytes);
        const std::size_t boxes = env.boxes.shown().size();
        CZelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(env.Path("bad.etf").c_str())) << c.name;
        EXPECT_EQ(doc.lastReadCode, 101) << c.name;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), 0) << c.name << ": nothing built";
        ASSERT_EQ(env.boxes.shown().size(), boxes + 1) << c.name << ": the refusal is told";
        const std::string shown = fw::ToUtf8(env.boxes.shown()[boxes].text);
        EXPECT_EQ(shown, "文件格式不正确，无法打开。\n(" + env.Path("bad.etf") + ")\n" + c.shown) << c.name;
        const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
        EXPECT_NE(log.find(std::string("Transportable file refused: ") + c.reason), std::string::npos)
            << c.name << ": the log holds\n" << log;
    }
}

}  // namespace
