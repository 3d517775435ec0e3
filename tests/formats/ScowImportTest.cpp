// Opening .enc and .mus files through the document: the fixtures of tests/data/formats/legacy
// against their `zeldump --items` dumps, saved, read back and saved again to the same bytes; an
// older version warned of; refused and damaged files that open nothing and log their reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImportEnv.h"
#include "ScowFixture.h"
#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/ItemArray.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/DebugLog.h"
#include "platform/PlatformGlobals.h"
#include "platform/Handles.h"
#include "support/TestData.h"

namespace {

using formatstest::ReadFile;
using formatstest::ScowFixture;

std::string Fixture(const std::string& name) { return testsupport::TestDataPath("formats/legacy/" + name); }

// One track, one page, one system, one bar, the "FONT" block.
const std::string kSmall = "track \"A\"\npage 0 1\nsystem 0 100 0 1\nstaff 0 0 1 0\nbar\nstop\nfont \"Times\"\n";

// Opens the file: "opened" when it opened and saves, reads back and saves again to the same
// bytes; "refused N" with the code when refused and nothing was built; or what went wrong.
std::string OpenSaveAndReadBack(formatstest::ImportEnv& env, const std::string& path) {
    CZelDoc doc;
    if (!doc.OnOpenDocument(path.c_str())) {
        if (doc.GetScore()->GetBarCount() != 0) return "refused with a score built";
        return "refused " + std::to_string(doc.lastReadCode);
    }
    if (!doc.OnSaveDocument(env.Path("first.zel").c_str())) return "not saved";
    CZelDoc again;
    if (!again.OnOpenDocument(env.Path("first.zel").c_str())) return "its save cannot be read back";
    if (!again.OnSaveDocument(env.Path("second.zel").c_str())) return "read back, not saved";
    if (ReadFile(env.Path("first.zel")) != ReadFile(env.Path("second.zel"))) return "read back, saved other bytes";
    return "opened";
}

TEST(ScowImport, EachFixtureImportsToItsDump) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    struct Case {
        const char* file;
        std::vector<const char*> claims;
    } cases[] = {
        // A piano of two staves under a brace (the name on the first), a flute on channel 1; two
        // systems of two bars on one page; 4/4 with the common-time sign at 96, then 3/4; the last
        // bar's closing barline double.
        {"two-tracks.enc",
         {R"(^track 0: "Piano" )", R"(^track 1: "" )", R"(^track 2: "Flute" .* channel 1 )",
          R"(^bar 0: 4/4 common )", R"(^bar 2: 3/4 )", R"(^system 0: page 0 bars 0-1, bracket staff 0 kind 1 span 1$)",
          R"(^system 1: page 0 bars 2-3, )"}},
        // Notes, a chord, rests, a tie into the next bar, clef, key and tempo changes.
        {"events.enc", {R"(^track 0: "Piano" )", R"(^track 1: "" )"}},
        // Beams and a tuplet bracket, dynamics, a symbol, metronome marks, a hairpin, a slur and
        // syllables joined by their hyphens and extenders.
        // "-" puts a hyphen after "Glo" (flags 09), two "_" one extender after "ri" (0a); a "-"
        // with no syllable before it in its bar is a syllable; tempo 0 shows the bar's 88; file
        // dynamics 1 and 3 are p and f; the fermata; a crescendo into bar 2.
        {"marks.enc",
         {R"(^track 0: "Flute" )", R"( verse 0 flags 09 "Glo" )", R"( verse 0 flags 0a "ri" )",
          R"(^0 1: \d+ Lyric .* verse 0 flags 08 "-" )", R"( verse 1 flags 08 "a" )",
          R"(^bar 0: .* tempo 72.00 beat unit 3 dotted )", R"(^bar 1: .* tempo 88.00 )", R"(^0 0: \d+ Dynamic .* mark 2 )",
          R"(^0 1: \d+ Dynamic .* mark 4 )", R"(^0 0: \d+ Symbol .* char 166 )", R"(^0 0: \d+ Crescendo .* end 1:)",
          R"(^0 0: \d+ Tuplet )", R"(^0 0: \d+ Beam )", R"(^0 0: \d+ Slur )"}},
        // Texts: "dolce" at the bar's start moved back 20 points, a single font; "Allegro" and
        // "con brio" in two runs on two lines; a box spanning into the next bar. The slur from
        // the first quarter (position 29) to the fourth (702). (The tools have no guitar-frame
        // library: the chord symbols find no frame.)
        {"words.enc",
         {R"(^0 0: \d+ Text time 0 pos 0 .* x -400 y -680 w 920 h 240 "dolce" size 12 style 0$)",
          R"(^0 0: \d+ Text .* "Allegro\\rcon brio" runs 2 lines 2 run@0 14/1 run@8 10/2 line@0 line@8$)",
          R"(^0 1: \d+ Text .* w 2920 h 240 "cresc. poco a poco")", R"(^0 0: \d+ Slur time 0 pos 29 )"}},
        // The layout of the current versions (a header of 196 bytes): a clarinet (program byte 72,
        // program 71), a piano of two staves under a brace on channel 1; one system of two bars of
        // 3/4; the clarinet's E4 (the bottom line, 4 steps below the middle) and the text "espr."
        // at the first bar's start, the piano's G3 in its bass staff's top space (3 steps up; in
        // the piano's first track, one staff down), the clarinet's half C5 (third space, 1 up).
        {"header-196.enc",
         {R"(^score: 3 tracks, 2 bars, 1 systems, 1 pages$)", R"(^track 0: "Clarinet" .* channel 0 program 71$)",
          R"(^track 1: "Piano" .* clef 0 .* channel 1 program 0$)", R"(^track 2: "" .* clef 1 )", R"(^bar 0: 3/4 )",
          R"(^bar 1: 3/4 )", R"(^system 0: page 0 bars 0-1, bracket staff 1 kind 1 span 1$)",
          R"(^0 0: \d+ Note time 0 .* pitches 64 value 3 .* \[-4 c0 d0 a0/0 480\]$)",
          R"(^1 0: \d+ Note time 0 .* pitches 55 value 3 .* \[3 c0 d0 a0/0 x1 480\]$)",
          R"(^0 0: \d+ Text time 0 .* "espr\." size 12 )", R"(^0 1: \d+ Note time 0 .* pitches 72 value 2 .* \[1 c0 d0 a0/0 960\]$)"}},
        // A bar of 68/4 holding a whole-bar rest (value 0), then a 4/4 bar with a quarter C3.
        {"whole-bar-68.enc",
         {R"(^score: 1 tracks, 2 bars, 1 systems, 1 pages$)", R"(^bar 0: 68/4 )", R"(^bar 1: 4/4 )",
          R"(^0 0: \d+ Rest time 0 .* value 0 )", R"(^0 1: \d+ Note time 0 .* pitches 48 value 3 .* \[-1 c0 d0 a0/0 480\]$)"}},
    };
    for (const Case& c : cases) {
        const std::string name = c.file;
        formatstest::ExpectDump(Fixture(name), Fixture(name.substr(0, name.size() - 4) + ".items"), c.claims);
    }
}

TEST(ScowImport, EveryFixtureSavesReadsBackAndSavesTheSameBytes) {
    formatstest::ImportEnv env;
    for (const char* file : {"two-tracks.enc", "events.enc", "marks.enc", "words.enc", "header-196.enc", "whole-bar-68.enc"})
        EXPECT_EQ(OpenSaveAndReadBack(env, Fixture(file)), "opened") << file;
    // The same bytes as a .mus file, and an MTIW file, open the same way.
    fw::WriteFileAtomic(env.Path("copy.mus"), ReadFile(Fixture("events.enc")));
    EXPECT_EQ(OpenSaveAndReadBack(env, env.Path("copy.mus")), "opened");
    fw::WriteFileAtomic(env.Path("m.mus"), ScowFixture::Make("magic MTIW\nlength 194\n" + kSmall));
    EXPECT_EQ(OpenSaveAndReadBack(env, env.Path("m.mus")), "opened");
}

TEST(ScowImport, AnOlderVersionIsWarnedOfAndOpens) {
    formatstest::ImportEnv env;
    fw::WriteFileAtomic(env.Path("old.enc"), ScowFixture::Make("version 0x3FF\n" + kSmall));
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Path("old.enc").c_str()));
    ASSERT_EQ(env.boxes.shown().size(), 1u);
    EXPECT_EQ(fw::ToUtf8(env.boxes.shown()[0].text), "琴谱由低版本的Encore或MusicTime制作，转换可能出现非预期的结果。");
    EXPECT_EQ(doc.GetScore()->GetBarCount(), 1);
}

TEST(ScowImport, RefusedFilesOpenNoDocumentAndLogTheirReason) {
    formatstest::ImportEnv env;
    g_platform.debugLog = 1;
    // Each refusal in the log (English, with the byte) and in the message the user reads after
    // the file's name (the program's language, the byte where the failing record begins).
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        const char* reason;
        const char* shown;
    } cases[] = {
        {"an empty file", "", 101, "neither SCOW nor MTIW at byte 0", "文件不是以“SCOW”或“MTIW”开头的乐谱文件。"},
        {"another magic", ScowFixture::Make("magic SCOX\n" + kSmall), 101, "neither SCOW nor MTIW at byte 0",
         "文件不是以“SCOW”或“MTIW”开头的乐谱文件。"},
        {"cut inside a track record", ScowFixture::Make(kSmall + "cut 300\n"), 101,
         "track record 1 runs past the file's end at byte 196", "第 1 个音轨记录超出了文件末尾。（第 196 字节）"},
        {"no FONT block", ScowFixture::Make("track \"A\"\nbar\nstop\n"), 101, "the file ends before its FONT block at byte 504",
         "文件在“FONT”块之前结束。（第 504 字节）"},
        {"no track", ScowFixture::Make("length 194\nfont\n"), 101, "the file holds no track", "文件中没有音轨。"},
        {"an MTIW header of 166", ScowFixture::Make("magic MTIW\nlength 166\n" + kSmall), 105, "an MTIW header of 166 bytes",
         "只有Encore 4.0， MusicTime 3.5或以上版本琴谱能被转换"},
        {"a version before 0x300", ScowFixture::Make("version 0x2FF\n" + kSmall), 105, "a version before 0x300",
         "只有Encore 4.0， MusicTime 3.5或以上版本琴谱能被转换"},
    };
    for (const Case& c : cases) {
        StartLog(nullptr);
        fw::WriteFileAtomic(env.Path("bad.enc"), c.bytes);
        const std::size_t boxes = env.boxes.shown().size();
        CZelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(env.Path("bad.enc").c_str())) << c.name;
        EXPECT_EQ(doc.lastReadCode, c.code) << c.name;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), 0) << c.name << ": nothing built";
        ASSERT_EQ(env.boxes.shown().size(), boxes + 1) << c.name << ": the failure is told";
        const std::string shown = fw::ToUtf8(env.boxes.shown()[boxes].text);
        if (c.code == 105)
            EXPECT_EQ(shown, c.shown) << c.name;
        else
            EXPECT_EQ(shown, "文件格式不正确，无法打开。\n(" + env.Path("bad.enc") + ")\n" + c.shown) << c.name;
        const std::string log = ReadFile(env.home.state() + "/Harrowick/Zelmarin.log");
        EXPECT_NE(log.find(std::string("SCOW/MTIW file refused: ") + c.reason), std::string::npos)
            << c.name << ": the log holds\n" << log;
    }
}

// A whole-bar value lasts as long as its own bar: the 68/4 bar's rest fills its 68 quarters
// (32,640 ticks) whichever bar was current before; the 4/4 bar after it holds one quarter (480
// ticks of contents); the score saves, reads back and saves again to the same bytes.
TEST(ScowImport, AWholeBarValueIsMeasuredInItsOwnBar) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("whole-bar-68.enc").c_str()));
    CScore& score = *doc.GetScore();
    ASSERT_EQ(score.GetBarCount(), 2);
    EXPECT_EQ(score.GetBar(0)->GetMeterLength(), 68 * 480);
    EXPECT_EQ(score.GetBar(0)->GetContentLength(), 68 * 480);
    EXPECT_EQ(score.GetBar(1)->GetMeterLength(), 1920);
    EXPECT_EQ(score.GetBar(1)->GetContentLength(), 480);
    // The second bar starts when the first ends.
    EXPECT_EQ(score.GetBar(1)->GetStartTicks() - score.GetBar(0)->GetStartTicks(), 68 * 480);
    EXPECT_EQ(OpenSaveAndReadBack(env, Fixture("whole-bar-68.enc")), "opened");
}

// Damaged files, each with the outcome it must have (the hostile folder's README says what each
// holds).
TEST(ScowImport, HostileFilesEndAsTheyMust) {
    formatstest::ImportEnv env;
    struct Case {
        const char* file;
        const char* outcome;
    } cases[] = {
        {"hostile/no-score-track.enc", "opened"},
        {"hostile/narrow-bar.enc", "opened"},
        {"hostile/events-past-their-bar.enc", "refused 101"},
        {"hostile/slow-tempo.enc", "opened"},
        {"hostile/long-bar.enc", "opened"},
        {"hostile/two-segment-beam.enc", "opened"},
        {"hostile/empty.enc", "refused 101"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(ReadFile(Fixture(c.file)).empty()) << c.file << " is missing";
        EXPECT_EQ(OpenSaveAndReadBack(env, Fixture(c.file)), c.outcome) << c.file;
    }
}

// Chord symbols are the frames of the program's guitar-frame library found by root, bass and
// suffix, each search made afresh (the library's search cursor, left past every frame by an
// earlier search, does not hide a frame); a chord whose own bass has no frame takes its root's
// frame with "/" and the bass in its name; a chord the library has no frame of makes nothing.
TEST(ScowImport, ChordSymbolsAreLibraryFramesFoundByRootBassAndSuffix) {
    formatstest::ImportEnv env;
    CGuitarLib library;
    library.GetFrame(0)->SetName("C");
    alignas(8) std::uint8_t bytes[CGuitarFrame::kSize];
    std::memcpy(bytes, library.GetFrame(0), sizeof bytes);
    auto* augmented = CGuitarFrame::Of(reinterpret_cast<CBarItem*>(bytes));
    augmented->SetRoot(11);
    augmented->SetBass(11);
    augmented->SetChordType(3);
    augmented->SetName("G#+");
    augmented->SetStringFret(0, 4);
    ASSERT_TRUE(library.AddEntry(bytes));
    ASSERT_NE(library.FindFirst(11, 11, 3, 0), nullptr);
    ASSERT_EQ(library.FindNext(library.GetFrame(1)), nullptr) << "the search cursor stands at the end";
    g_platform.guitarLib = &library;
    struct Restore {
        ~Restore() { g_platform.guitarLib = nullptr; }
    } restore;

    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("words.enc").c_str()));
    std::vector<CGuitarFrame*> frames;
    trkbar::ForEachLiveItem(doc.GetScore()->GetTrkBar(0, 0), [&](CBarItem* i) {
        if (i->TypeCode() == CGuitarFrame::kType) frames.push_back(CGuitarFrame::Of(i));
    });
    ASSERT_EQ(frames.size(), 4u) << "C twice, C/G and G#+";
    EXPECT_EQ(frames[0]->GetName(), "C");
    EXPECT_EQ(frames[1]->GetName(), "C") << "the same chord found again";
    EXPECT_EQ(frames[2]->GetName(), "C/G");
    EXPECT_EQ(frames[2]->GetRoot(), 0);
    EXPECT_EQ(frames[2]->GetBass(), 10);
    // Suffix code 47 with root G sharp: root 11, suffix 3.
    EXPECT_EQ(frames[3]->GetName(), "G#+");
    EXPECT_EQ(frames[3]->GetRoot(), 11);
    EXPECT_EQ(frames[3]->GetChordType(), 3);
    EXPECT_EQ(frames[3]->GetStringFret(0), 4) << "the library's fingering";
    for (CGuitarFrame* f : frames) {
        EXPECT_TRUE(f->IsNameOnly());
        EXPECT_EQ(f->GetDuration(), 480);
        EXPECT_EQ(f->GetVelocity(), 80);
        EXPECT_TRUE(f->FlagsA() & CBarItem::kFlag8Bit1);
    }
    EXPECT_EQ(frames[0]->PositionField(), 29) << "at its x, as the notes";
    EXPECT_EQ(frames[3]->TimeField(), 1440);
    EXPECT_EQ(OpenSaveAndReadBack(env, Fixture("words.enc")), "opened");

    // Without the root's frame nothing is made.
    library.GetFrame(0)->SetChordType(9);
    CZelDoc none;
    ASSERT_TRUE(none.OnOpenDocument(Fixture("words.enc").c_str()));
    int left = 0;
    trkbar::ForEachLiveItem(none.GetScore()->GetTrkBar(0, 0), [&](CBarItem* i) { left += i->TypeCode() == CGuitarFrame::kType; });
    EXPECT_EQ(left, 1) << "only G#+";
}

}  // namespace

// A metronome mark of tempo 0 shows the bar's tempo as its number: the tempo is the bar's, and
// the mark draws a number, not a second note value.
TEST(ScowImport, AMetronomeMarkOfTempoZeroShowsTheBarsTempo) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("marks.enc").c_str()));
    CBar* bar = doc.GetScore()->GetBar(1);
    ASSERT_NE(bar, nullptr);
    CItemArray* items = bar->GetItemArray();
    const CTempo* shown = nullptr;
    for (int i = 0; i < items->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(items->GetAt(i));
        if (item->TypeCode() == CTempo::kTypeCode && !item->IsRemoved() && (item->FlagsA() & 0x02)) shown = static_cast<CTempo*>(item);
    }
    ASSERT_NE(shown, nullptr) << "bar 1 holds the mark of tempo 0";
    EXPECT_EQ(shown->GetValue(), 8800);
    EXPECT_NE(rec::Get<std::uint8_t>(shown, CTempo::kNumberKind), 1) << "a second note value would show in place of the number";
}
