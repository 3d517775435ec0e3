// The frame of a score built from a read .enc or .mus file: a track per staff with its name,
// clef, sounds and size; pages and systems with their staves, brackets and braces; bars with
// their time signatures, presets, tempi and barlines; titles and margins; endings.
#include <gtest/gtest.h>

#include <string>

#include "ImportEnv.h"
#include "ScowFixture.h"
#include "formats/ImportRun.h"
#include "formats/ScowFile.h"
#include "formats/ScowSkeleton.h"
#include "model/Bar.h"
#include "model/Jumper.h"
#include "model/Meter.h"
#include "model/PageSetup.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "support/TestData.h"

namespace {

using formatstest::ScowFixture;

// Builds the frame of the file the description makes, finished, in the document.
void BuildFrame(const std::string& description, CZelDoc& doc) {
    const std::string bytes = ScowFixture::Make(description);
    formats::ScowFile f;
    ASSERT_EQ(formats::ReadScowFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &f).code, 0);
    formats::BuildPort port;
    doc.MakeCurrent();
    formats::ScowSkeleton frame(f, doc);
    ASSERT_TRUE(frame.Build());
    frame.Finish();
}

std::string Description(const char* name) {
    std::string file = "formats/legacy/";
    file += name;
    file += ".desc";
    std::string d;
    fw::ReadWholeFile(testsupport::TestDataPath(file), d);
    return d;
}

TEST(ScowSkeleton, TracksStavesAndBracketsFollowTheRecords) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    BuildFrame(Description("two-tracks"), doc);
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 3) << "a track per staff";
    EXPECT_STREQ(s.GetTrack(0)->GetFullName(), "Piano");
    EXPECT_STREQ(s.GetTrack(1)->GetFullName(), "") << "the name on the first staff only";
    EXPECT_STREQ(s.GetTrack(2)->GetFullName(), "Flute");
    EXPECT_EQ(s.GetTrack(1)->GetClef(), 1);
    EXPECT_EQ(s.GetTrack(2)->GetVoiceProgram(0), 73);
    EXPECT_EQ(s.GetTrack(2)->GetVoiceChannel(0), 1);
    ASSERT_EQ(s.GetLineCount(), 2);
    ASSERT_EQ(s.GetPageCount(), 1);
    EXPECT_EQ(s.GetLine(1)->GetFirstBarIndex(), 2);
    EXPECT_EQ(s.GetLine(1)->GetBarCount(), 2);
    // The piano's staves under a brace, the flute without.
    const CStaff* top = s.GetLine(0)->GetStaff(0);
    EXPECT_EQ(top->GetBracketKind(0), 1);
    EXPECT_EQ(top->GetBracketSpan(0), 1);
    EXPECT_EQ(s.GetLine(0)->GetStaff(2)->GetBracketKind(0), 0);
    // Margin code 7: an inch on every side.
    const RECT m = doc.unscaledPageSetup.GetMarginsPoints();
    EXPECT_EQ(m.left, 72);
    EXPECT_EQ(m.top, 72);
}

TEST(ScowSkeleton, BarsTakeTheirMetersPresetsTempiAndBarlines) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    BuildFrame("track \"A\"\npage 0 1\nsystem 0 100 0 4\nstaff 0 0 1 0\n"
               "bar tempo=96 sign=c meter=4/4 start=0xFF\nstop\n"
               "bar meter=6/8 ticks=720 end=6\nstop\n"
               "bar meter=5/8 ticks=600 start=8\nstop\n"
               "bar meter=2/2 sign=C end=0xFF\nstop\n"
               "font \"T\"\n",
               doc);
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetBarCount(), 4);
    const Meter* m0 = s.GetBar(0)->GetMeter();
    EXPECT_TRUE(m0->IsCommonTime());
    EXPECT_EQ(s.GetBar(0)->GetTempo(), 9600);
    EXPECT_EQ(s.GetBar(0)->GetClosingKind(), 6) << "a start code 0xFF in the first bar closes it";
    EXPECT_EQ(s.GetBar(1)->GetMeter()->GetNumerator(), 6);
    EXPECT_EQ(s.GetBar(1)->GetClosingKind(), 5) << "end code 6 read as 3, then closed by the next bar's 8";
    EXPECT_EQ(s.GetBar(2)->GetOpeningKind(), 0);
    EXPECT_TRUE(s.GetBar(3)->GetMeter()->IsCutTime());
    EXPECT_EQ(s.GetBar(3)->GetClosingKind(), 6);
}

TEST(ScowSkeleton, EndingsSpanTheirBarsWithTheirNumbers) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    BuildFrame("track \"A\"\npage 0 1\nsystem 0 100 0 4\nstaff 0 0 1 0\n"
               "bar\nstop\n"
               "bar flags=0x80 endings=3 height=4 drop=1\nstop\n"
               "bar endings=3\nstop\n"
               "bar flags=0x80 endings=4 height=4 nohook\nstop\n"
               "font \"T\"\n",
               doc);
    CScore& s = *doc.GetScore();
    auto endingOf = [&](int b) -> CEnding* {
        CBarItem* e = s.GetBar(b)->GetEnding();
        return e ? CEnding::Of(e) : nullptr;
    };
    ASSERT_TRUE(endingOf(1));
    EXPECT_EQ(endingOf(1)->GetKind(), CJumper::kEndingBefore);
    EXPECT_EQ(endingOf(1)->GetText(), "1.,2.");
    EXPECT_EQ(endingOf(1)->GetSpan(), 2);
    // The passes it plays on (1 and 2: mask 3) are the count playback reads; no pass counted yet.
    EXPECT_EQ(endingOf(1)->GetCount(), 3);
    EXPECT_EQ(endingOf(1)->GetPass(), 0);
    EXPECT_EQ(endingOf(1)->Word(CEnding::kLeftHook), 180);
    EXPECT_EQ(endingOf(1)->Word(CEnding::kEndX), -80) << "stopped by the next ending";
    ASSERT_TRUE(endingOf(3));
    EXPECT_EQ(endingOf(3)->GetKind(), CJumper::kEndingAfter);
    EXPECT_EQ(endingOf(3)->GetText(), "3.");
    EXPECT_EQ(endingOf(3)->GetCount(), 4) << "the third pass only";
    EXPECT_EQ(endingOf(3)->GetPass(), 0);
    EXPECT_EQ(endingOf(3)->Word(CEnding::kRightHook), 0) << "no closing hook";
    EXPECT_FALSE(endingOf(2));
}

TEST(ScowSkeleton, ABracketNeverClosedIsDroppedAndMarginCodeZeroKeepsThePrintersMargins) {
    formatstest::ImportEnv env;
    CZelDoc doc;
    const RECT printer = doc.unscaledPageSetup.GetMarginsPoints();
    // The first staff opens a bracket (9) that no staff closes (5); the second opens a brace (10)
    // that the third closes (6).
    BuildFrame("track \"A\" staves=3 brackets=9,10,6\npage 0 1\nsystem 0 100 0 1\nstaff 0 0 1 0\nstaff 0 0 1 60\n"
               "staff 0 0 1 120\nbar\nstop\ntitl 0\nfont \"T\"\n",
               doc);
    CLine* line = doc.GetScore()->GetLine(0);
    EXPECT_EQ(line->GetStaff(0)->GetBracketKind(0), 0) << "the bracket without its closing staff";
    EXPECT_EQ(line->GetStaff(1)->GetBracketKind(0), 1);
    EXPECT_EQ(line->GetStaff(1)->GetBracketSpan(0), 1);
    const RECT m = doc.unscaledPageSetup.GetMarginsPoints();
    EXPECT_EQ(m.left, printer.left);
    EXPECT_EQ(m.top, printer.top);
    EXPECT_EQ(m.right, printer.right);
    EXPECT_EQ(m.bottom, printer.bottom);
}

}  // namespace
