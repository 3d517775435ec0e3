// Reading .enc and .mus files into their structures: the header and its two magics, the track
// records of both sizes, page and system records, bars with their events, the trailing blocks;
// every length and count checked against the file and the reader's caps. The files are written by
// the fixture builder from descriptions; the committed fixtures are made again and compared.
#include <gtest/gtest.h>

#include <string>

#include "ScowFixture.h"
#include "formats/ScowFile.h"
#include "framework/File.h"
#include "support/TestData.h"

namespace {

using formatstest::ScowFixture;

formats::ImportOutcome Read(const std::string& bytes, formats::ScowFile* f) {
    return formats::ReadScowFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), f);
}

// One track, one page, one system, one bar, the "FONT" block.
const std::string kSmall = "track \"A\"\npage 0 1\nsystem 0 100 0 1\nstaff 0 0 1 0\nbar\nstop\nfont \"Times\"\n";

TEST(ScowFile, TheCommittedFixturesAreWhatTheirDescriptionsMake) {
    for (const char* name : {"two-tracks", "events", "marks", "words", "hostile/no-score-track", "hostile/narrow-bar",
                             "hostile/events-past-their-bar"}) {
        std::string description, committed;
        ASSERT_TRUE(fw::ReadWholeFile(testsupport::TestDataPath(std::string("formats/legacy/") + name + ".desc"), description));
        const std::string made = ScowFixture::Make(description);
        const std::string path = testsupport::TestDataPath(std::string("formats/legacy/") + name + ".enc");
        if (std::getenv("ZEL_UPDATE_REFERENCES")) fw::WriteFileAtomic(path, made);
        ASSERT_TRUE(fw::ReadWholeFile(path, committed)) << path;
        EXPECT_TRUE(made == committed) << name;
    }
}

TEST(ScowFile, AFileReadsIntoItsRecords) {
    std::string description;
    ASSERT_TRUE(fw::ReadWholeFile(testsupport::TestDataPath("formats/legacy/two-tracks.desc"), description));
    formats::ScowFile f;
    const formats::ImportOutcome outcome = Read(ScowFixture::Make(description), &f);
    ASSERT_EQ(outcome.code, 0) << outcome.reason << " at " << outcome.offset;
    EXPECT_FALSE(f.older);
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].name, "Piano");
    EXPECT_EQ(f.tracks[0].staves, 2);
    EXPECT_EQ(f.tracks[0].brackets[0], 10);
    EXPECT_EQ(f.tracks[0].clefs[1], 1);
    EXPECT_EQ(f.tracks[1].programs[0], 74);
    EXPECT_EQ(f.scoreTracks, 3);
    ASSERT_EQ(f.pages.size(), 1u);
    EXPECT_EQ(f.pages[0].systemCount, 2);
    ASSERT_EQ(f.systems.size(), 2u);
    EXPECT_EQ(f.systems[1].body[10], 2) << "the second system's first bar";
    EXPECT_EQ(f.systems[1].body[40 + 30 * 2], 130) << "the third staff's y";
    ASSERT_EQ(f.bars.size(), 4u);
    EXPECT_EQ(f.bars[0].header[2], 'c');
    EXPECT_EQ(f.bars[2].header[8], 3);
    EXPECT_EQ(f.bars[0].eventsLength, 4u);
    EXPECT_EQ(f.orientation, 1);
    EXPECT_EQ(f.scoreSize, 100);
    EXPECT_EQ(f.titles.size(), 2406u);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].text, "dolce");
    ASSERT_EQ(f.texts[0].runs.size(), 1u);
    EXPECT_EQ(f.texts[0].runs[0].size, 12);
    EXPECT_EQ(f.fonts, (std::vector<std::string>{"Times", "Arial"}));
}

TEST(ScowFile, HeadersVersionsAndRecordSizes) {
    struct Case {
        const char* name;
        std::string description;
        int code;
    } cases[] = {
        {"a header length of 0 read as 196", "length 0\n" + kSmall, 0},
        {"MTIW of 196", "magic MTIW\n" + kSmall, 0},
        {"MTIW of 194", "magic MTIW\nlength 194\n" + kSmall, 0},
        {"MTIW of 166", "magic MTIW\nlength 166\n" + kSmall, 105},
        {"MTIW of 200", "magic MTIW\nlength 200\n" + kSmall, 101},
        {"another magic", "magic SCOX\n" + kSmall, 101},
        {"version 0x2FF", "version 0x2FF\n" + kSmall, 105},
        {"version 0x305", "version 0x305\n" + kSmall, 0},
        {"65 tracks", "tracks 65\n" + kSmall, 101},
        {"a track of five staves", "track \"B\" staves=5\n" + kSmall, 101},
        {"sixty-five staves", [] {
             std::string d;
             for (int i = 0; i < 17; ++i) d += "track \"T\" staves=4\n";
             return d + kSmall;
         }(), 101},
        {"more bars than the file holds", "bars 3\n" + kSmall, 101},
        {"a file without FONT", "track \"A\"\nbar\nstop\n", 101},
        {"a file cut inside a track record", kSmall + "cut 300\n", 101},
        {"a page record of 16,000 bytes", "page 0 1 pad=15982\nbar\nstop\nfont \"T\"\n", 0},
        {"a page record past 16,000 bytes", "page 0 1 pad=15983\nbar\nstop\nfont \"T\"\n", 101},
        {"an unknown trailing block passed over by its length", "track \"A\"\nbar\nstop\nblock ABCD 40\nfont \"T\"\n", 0},
    };
    for (const Case& c : cases) {
        formats::ScowFile f;
        EXPECT_EQ(Read(ScowFixture::Make(c.description), &f).code, c.code) << c.name;
    }
}

TEST(ScowFile, OlderVersionsHaveShortTrackRecordsWithTheirDefaults) {
    formats::ScowFile f;
    const std::string bytes = ScowFixture::Make(
        "version 0x3FF\ntrack \"Old\" staffbyte=0 transpose=5 size=0\ntrack \"Two\" staves=2\nbar\nstop\nprec 2 80\n"
        "font \"T\"\n");
    ASSERT_EQ(Read(bytes, &f).code, 0);
    EXPECT_TRUE(f.older);
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].name, "Old");
    EXPECT_EQ(f.tracks[0].staves, 1) << "0 staves count as one";
    EXPECT_EQ(f.tracks[0].transpose, 0);
    EXPECT_EQ(f.tracks[0].sizeCode, 2);
    EXPECT_EQ(f.tracks[1].staves, 2);
    EXPECT_EQ(f.scoreTracks, 3);
    EXPECT_EQ(f.orientation, 1) << "an older file's page setup is portrait at 100 %";
    EXPECT_EQ(f.scoreSize, 100);
}

TEST(ScowFile, PageSetupTextsAndCaps) {
    {
        formats::ScowFile f;
        ASSERT_EQ(Read(ScowFixture::Make("bar\nstop\nprec 2 75\nfont \"T\"\n"), &f).code, 0);
        EXPECT_EQ(f.orientation, 2);
        EXPECT_EQ(f.scoreSize, 75);
        ASSERT_EQ(Read(ScowFixture::Make("bar\nstop\nprec 2 0\nfont \"T\"\n"), &f).code, 0);
        EXPECT_EQ(f.orientation, 1) << "a score size of 0 gives portrait at 100 %";
        EXPECT_EQ(f.scoreSize, 100);
    }
    {
        // Carriage returns and byte 4 break lines, line feeds go, a last byte 4 is dropped.
        formats::ScowFile f;
        std::string bytes = ScowFixture::Make("bar\nstop\ntext \"a\rbLcQdQ\"\nfont \"T\"\n");
        bytes.replace(bytes.find("bLcQdQ"), 6, "b\nc\x04" "d\x04");
        ASSERT_EQ(Read(bytes, &f).code, 0);
        ASSERT_EQ(f.texts.size(), 1u);
        EXPECT_EQ(f.texts[0].text, "a\rbc\rd");
    }
    {
        // A bar of 32,001 event bytes, and a text block whose count runs past its body.
        formats::ScowFile f;
        std::string many = "bar\n";
        for (int i = 0; i < 6401; ++i) many += "event 0 9 0 0 0\n";
        EXPECT_EQ(Read(ScowFixture::Make(many + "font \"T\"\n"), &f).code, 101);
        std::string text = ScowFixture::Make("bar\nstop\ntext \"x\"\nfont \"T\"\n");
        const std::size_t at = text.find("TEXT") + 8 + 2;
        text[at] = 9;  // nine entries, one written
        EXPECT_EQ(Read(text, &f).code, 101);
    }
}

}  // namespace
