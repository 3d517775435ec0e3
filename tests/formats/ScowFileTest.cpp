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
    for (const char* name : {"two-tracks", "events", "marks", "words", "header-196", "whole-bar-68", "hostile/no-score-track",
                             "hostile/narrow-bar", "hostile/events-past-their-bar", "hostile/empty"}) {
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
        {"a header length word of 196", kSmall, 0},
        {"a header length word of 194", "length 194\n" + kSmall, 0},
        {"a word of 0 over a header of 194 bytes", "length 0\n" + kSmall, 0},
        {"a word of 0 over a header of 196 bytes", "length 0\nheaderbytes 196\n" + kSmall, 0},
        {"MTIW of 196", "magic MTIW\n" + kSmall, 0},
        {"MTIW of 194", "magic MTIW\nlength 194\n" + kSmall, 0},
        {"MTIW of 166", "magic MTIW\nlength 166\n" + kSmall, 105},
        {"MTIW of 200", "magic MTIW\nlength 200\n" + kSmall, 101},
        {"another magic", "magic SCOX\n" + kSmall, 101},
        {"version 0x2FF", "version 0x2FF\n" + kSmall, 105},
        {"version 0x305", "version 0x305\n" + kSmall, 0},
        {"65 tracks", "tracks 65\n" + kSmall, 101},
        {"no track", "page 0 1\nsystem 0 100 0 1\nbar\nstop\nfont \"Times\"\n", 101},
        {"a track of five staves", "track \"B\" staves=5\n" + kSmall, 101},
        {"sixty-five staves", [] {
             std::string d;
             for (int i = 0; i < 17; ++i) d += "track \"T\" staves=4\n";
             return d + kSmall;
         }(), 101},
        {"more bars than the file holds", "bars 3\n" + kSmall, 101},
        {"a file without FONT", "track \"A\"\nbar\nstop\n", 101},
        {"a file cut inside a track record", kSmall + "cut 300\n", 101},
        {"a page record of 16,000 bytes", "track \"A\"\npage 0 1 pad=15982\nbar\nstop\nfont \"T\"\n", 0},
        {"a page record past 16,000 bytes", "track \"A\"\npage 0 1 pad=15983\nbar\nstop\nfont \"T\"\n", 101},
        {"an unknown trailing block passed over by its length", "track \"A\"\nbar\nstop\nblock ABCD 40\nfont \"T\"\n", 0},
    };
    for (const Case& c : cases) {
        formats::ScowFile f;
        EXPECT_EQ(Read(ScowFixture::Make(c.description), &f).code, c.code) << c.name;
    }
    // A trailing head of another tag whose length runs past the file's end is passed over alone:
    // the next head is read at the byte after it.
    {
        std::string bytes = ScowFixture::Make("track \"A\"\nbar\nstop\nblock ABCD 0\nfont \"Times\"\n");
        const std::size_t at = bytes.find("ABCD");
        bytes.replace(at + 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));
        formats::ScowFile f;
        ASSERT_EQ(Read(bytes, &f).code, 0);
        EXPECT_EQ(f.fonts, std::vector<std::string>{"Times"});
    }
}

// The records start where the header length word says (194 or 196 bytes into the file; a word
// of another value tries both), and a track record is as long as its head says when the head
// gives room for its fields, else as long as its version makes it.
TEST(ScowFile, TheRecordsStartWhereTheHeaderSaysAndTrackRecordsAreAsLongAsTheirHeads) {
    // Two tracks (the second of two staves), then a page whose record says it holds 3 systems:
    // read in the wrong place, the track or page fields come out other than these.
    const std::string records = "track \"Oboe\"\ntrack \"Harp\" staves=2 clefs=0,1\npage 0 3\nbar\nstop\nfont \"T\"\n";
    struct Case {
        const char* name;
        std::string description;
        std::size_t recordsAt;
        bool fromHeads;  // a track head's length other than the version's size was read
    } cases[] = {
        {"196 bytes", "length 196\n" + records, 196, false},
        {"194 bytes", "length 194\n" + records, 194, false},
        {"a word of 0, records at 194", "length 0\nheaderbytes 194\n" + records, 194, false},
        {"a word of 0, records at 196", "length 0\nheaderbytes 196\n" + records, 196, false},
        {"MTIW of 196", "magic MTIW\nlength 196\n" + records, 196, false},
        // Longer track records than the version's 234 bytes, their heads saying so.
        {"track records of 260 bytes",
         "track \"Oboe\" bytes=260\ntrack \"Harp\" staves=2 clefs=0,1 bytes=300\npage 0 3\nbar\nstop\nfont \"T\"\n", 196, true},
        // A head too short for the fields: the version's size.
        {"a track head of 0", "track \"Oboe\" headlength=0\ntrack \"Harp\" staves=2 clefs=0,1\npage 0 3\nbar\nstop\nfont \"T\"\n",
         196, false},
        // A head that says more than the record holds: read so, the rest of the file does not
        // fit; read at the version's size, it does.
        {"a track head of 300 over 234 bytes",
         "track \"Oboe\" headlength=300\ntrack \"Harp\" staves=2 clefs=0,1\npage 0 3\nbar\nstop\nfont \"T\"\n", 196, false},
        // The short records of an older version, longer than 104 bytes.
        {"older records of 120 bytes",
         "version 0x3FF\ntrack \"Oboe\" bytes=120\ntrack \"Harp\" staves=2 bytes=120\npage 0 3\nbar\nstop\nfont \"T\"\n", 196, true},
    };
    for (const Case& c : cases) {
        formats::ScowFile f;
        const formats::ImportOutcome outcome = Read(ScowFixture::Make(c.description), &f);
        ASSERT_EQ(outcome.code, 0) << c.name << ": " << outcome.reason << " at " << outcome.offset;
        EXPECT_EQ(f.layout.recordsAt, c.recordsAt) << c.name;
        EXPECT_EQ(f.trackSizesFromHeads, c.fromHeads) << c.name;
        ASSERT_EQ(f.tracks.size(), 2u) << c.name;
        EXPECT_EQ(f.tracks[0].name, "Oboe") << c.name;
        EXPECT_EQ(f.tracks[1].name, "Harp") << c.name;
        EXPECT_EQ(f.tracks[1].staves, 2) << c.name;
        EXPECT_EQ(f.scoreTracks, 3) << c.name;
        ASSERT_EQ(f.pages.size(), 1u) << c.name;
        EXPECT_EQ(f.pages[0].systemCount, 3) << c.name;
        EXPECT_EQ(f.fonts, std::vector<std::string>{"T"}) << c.name;
    }
}

// A refused file names the record that failed, numbered from 1, and the byte where that record
// begins. The records start at byte 196; a track record is 8 + 234 = 242 bytes, a page record
// 8 + 18 = 26, a bar 8 + 54 bytes and its events (4 for the end record alone).
TEST(ScowFile, ARefusalNamesTheRecordAndTheByteWhereItBegins) {
    using formats::ImportProblem;
    std::string text = ScowFixture::Make("track \"A\"\nbar\nstop\ntext \"a\" \"b\"\nfont \"T\"\n");
    // The TEXT block's body starts 8 bytes after its tag; its entries 8 bytes into the body; the
    // first entry is 2 + 2 + 4 + 6 + 1 + 2 = 17 bytes long. The second entry's length word made
    // to run past the block.
    const std::size_t second = text.find("TEXT") + 8 + 8 + 17;
    text[second] = char(0xE8);
    text[second + 1] = char(0x03);
    std::string huge = ScowFixture::Make("track \"A\"\nbar\nstop\nbar\nstop\nfont \"T\"\n");
    huge.replace(196 + 242 + 66 + 4, 4, std::string("\x01\x7D\x00\x00", 4));  // bar 2's events: 32,001 bytes
    struct Case {
        const char* name;
        std::string bytes;
        ImportProblem problem;
        int record;
        std::size_t offset;
    } cases[] = {
        {"the file ends inside track 2", ScowFixture::Make("track \"A\"\ntrack \"B\"\n" + kSmall + "cut 500\n"),
         ImportProblem::ScowTrackRecord, 2, 196 + 242},
        {"page 2 longer than 16,000 bytes",
         ScowFixture::Make("track \"A\"\npage 0 1\npage 0 1 pad=15983\nbar\nstop\nfont \"T\"\n"), ImportProblem::ScowPageRecord,
         2, 196 + 242 + 26},
        {"the file ends inside system 1", ScowFixture::Make("track \"A\"\nsystem 0 100 0 1\nstaff 0 0 1 0\ncut 460\n"),
         ImportProblem::ScowSystemRecord, 1, 196 + 242},
        {"the file ends inside bar 2's header", ScowFixture::Make("track \"A\"\nbar\nstop\nbar\nstop\ncut 530\n"),
         ImportProblem::ScowBarHead, 2, 196 + 242 + 66},
        {"the file ends inside bar 2's events", ScowFixture::Make("track \"A\"\nbar\nstop\nbar\nstop\ncut 568\n"),
         ImportProblem::ScowBarEvents, 2, 196 + 242 + 66},
        {"bar 2's events longer than 32,000 bytes", huge, ImportProblem::ScowBarEvents, 2, 196 + 242 + 66},
        {"text entry 2 runs past its block", text, ImportProblem::ScowTextEntry, 2, second},
        {"the PREC block cut", ScowFixture::Make("track \"A\"\nbar\nstop\nprec 1 100\ncut 520\n"),
         ImportProblem::ScowTrailingBlock, 1, 196 + 242 + 66},
        {"no FONT block", ScowFixture::Make("track \"A\"\nbar\nstop\nprec 1 100\n"), ImportProblem::ScowNoFontBlock, 2,
         196 + 242 + 66 + 68},
        {"no track", ScowFixture::Make("bar\nstop\nfont \"T\"\n"), ImportProblem::ScowNoTrack, 0, 50},
    };
    for (const Case& c : cases) {
        formats::ScowFile f;
        const formats::ImportOutcome outcome = Read(c.bytes, &f);
        EXPECT_EQ(outcome.code, 101) << c.name;
        EXPECT_EQ(int(outcome.problem), int(c.problem)) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.record, c.record) << c.name;
        EXPECT_EQ(outcome.offset, c.offset) << c.name;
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
        ASSERT_EQ(Read(ScowFixture::Make("track \"A\"\nbar\nstop\nprec 2 75\nfont \"T\"\n"), &f).code, 0);
        EXPECT_EQ(f.orientation, 2);
        EXPECT_EQ(f.scoreSize, 75);
        ASSERT_EQ(Read(ScowFixture::Make("track \"A\"\nbar\nstop\nprec 2 0\nfont \"T\"\n"), &f).code, 0);
        EXPECT_EQ(f.orientation, 1) << "a score size of 0 gives portrait at 100 %";
        EXPECT_EQ(f.scoreSize, 100);
    }
    {
        // Carriage returns and byte 4 break lines, line feeds go, a last byte 4 is dropped.
        formats::ScowFile f;
        std::string bytes = ScowFixture::Make("track \"A\"\nbar\nstop\ntext \"a\rbLcQdQ\"\nfont \"T\"\n");
        bytes.replace(bytes.find("bLcQdQ"), 6, "b\nc\x04" "d\x04");
        ASSERT_EQ(Read(bytes, &f).code, 0);
        ASSERT_EQ(f.texts.size(), 1u);
        EXPECT_EQ(f.texts[0].text, "a\rbc\rd");
    }
    {
        // A bar of 32,001 event bytes, and a text block whose count runs past its body.
        formats::ScowFile f;
        std::string many = "track \"A\"\nbar\n";
        for (int i = 0; i < 6401; ++i) many += "event 0 9 0 0 0\n";
        EXPECT_EQ(Read(ScowFixture::Make(many + "font \"T\"\n"), &f).code, 101);
        std::string text = ScowFixture::Make("track \"A\"\nbar\nstop\ntext \"x\"\nfont \"T\"\n");
        const std::size_t at = text.find("TEXT") + 8 + 2;
        text[at] = 9;  // nine entries, one written
        EXPECT_EQ(Read(text, &f).code, 101);
    }
}

}  // namespace
