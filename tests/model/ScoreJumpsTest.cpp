// The jump marks' links: signs, codas, repeat counts, endings and their chain counts, the
// playback pass reset, and a random walk over generated marks that always ends in range.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ItemFactory.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"

namespace {

// The values stored in a mark's kind byte. Kind 5 has no name here, but the random test generates
// it too.
constexpr int kSign = 0, kCoda = 1, kToCoda = 2, kSignAlCoda = 3, kSignAlFine = 4, kStartAlFine = 6, kFine = 7,
              kRepeatCount = 8, kEnding = 9, kEndingAfter = 10;

// A one-track score to which tests add marks, link them, and read targets and chain counts back
// from the records. The score is declared after the document it points to, so it is destroyed
// first.
struct Fixture {
    recordtest::CleanGlobals clean;
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    explicit Fixture(int bars) {
        RegisterTrackClass();
        score = std::make_unique<CScore>(&doc);
        EXPECT_TRUE(score->BuildSkeleton(bars, 1));
        // BuildSkeleton can round a bar count down (10 bars become 8), which would shift every bar
        // number a test uses. The tests therefore ask for multiples of four.
        EXPECT_EQ(score->GetBarCount(), bars);
    }
    // A jump mark of the kind in the bar's own items, with a stored target; the kind picks the
    // class as a stored file does (8 repeat count, 9-10 ending, else a text jumper).
    void Add(int bar, int kind, int target = 1) {
        const int type = kind == kRepeatCount ? 48 : (kind == kEnding || kind == kEndingAfter) ? 50 : 49;
        // This buffer ends with the call, so tests fetch the bar's mark through Mark() instead of
        // holding on to this one.
        alignas(8) std::uint8_t scratch[256] = {};
        auto* mark = static_cast<CBarItem*>(ConstructClass(type, scratch));
        // A failed ASSERT leaves only Add(), not the calling test, which then goes on without the
        // mark.
        ASSERT_NE(mark, nullptr);
        rec::Put<std::uint8_t>(mark, CBar::kJumperKind, std::uint8_t(kind));
        rec::Put<std::int16_t>(mark, CBar::kJumperTarget, std::int16_t(target));
        // A value no expected chain reaches, so a 99 read back means that linking never wrote the
        // count.
        rec::Put<std::uint8_t>(mark, CBar::kJumperChainCount, 99);
        ASSERT_NE(score->GetBar(bar)->AddItem(mark), nullptr);
    }
    // The n-th jump mark of a bar.
    CBarItem* Mark(int bar, int n = 0) { return score->GetBar(bar)->GetJumper(n); }
    // Read as signed, because -1 means that the mark leads nowhere and an ending may hold a
    // negative offset.
    int Target(int bar, int n = 0) { return rec::Get<std::int16_t>(Mark(bar, n), CBar::kJumperTarget); }
    int Chain(int bar, int n = 0) { return rec::Get<std::uint8_t>(Mark(bar, n), CBar::kJumperChainCount); }
};

struct Mark {
    int bar, kind, target;
};
struct Expect {
    int bar, n, target, chain;  // chain -1: not checked
};
// One table row: repeat starts and ends are bar numbers, and marks are added in the order listed,
// which fixes the n used for a bar with several marks.
struct Case {
    std::string name;
    int bars;
    std::vector<int> repeatStarts;
    std::vector<int> repeatEnds;
    std::vector<Mark> marks;
    std::vector<Expect> expected;
};

TEST(JumpLinksTest, TargetsAndChainCounts) {
    // Targets are bar numbers, except that an ending holds an offset from its own bar. Ending 5 in
    // bar 6 of 8 is cut to 2, since 6 + 2 = 8. A chain count is the number of endings reached by
    // following the offsets: endings in bars 3, 4 and 5 with offset 1 give 2, 1 and 0. With
    // endings in bars 3 and 5, the chain runs out at bar 6, whose closing repeat adds one, giving
    // 2 and 1.
    const std::vector<Case> cases = {
        {"D.S. al Fine without a sign leads nowhere", 8, {}, {}, {{2, kSignAlFine, 5}}, {{2, 0, -1, -1}}},
        {"D.S. al Coda goes back to the latest sign", 8, {}, {}, {{1, kSign, 7}, {3, kSign, 7}, {5, kSignAlCoda, 7}, {6, kSignAlFine, 0}},
         {{1, 0, -1, -1}, {3, 0, -1, -1}, {5, 0, 3, -1}, {6, 0, 1, -1}}},
        {"of two To Coda marks the later one is linked", 8, {}, {}, {{1, kToCoda, 3}, {2, kToCoda, 3}, {4, kCoda, 3}},
         {{1, 0, -1, -1}, {2, 0, 4, -1}, {4, 0, -1, -1}}},
        {"a coda sign with no open jump", 4, {}, {}, {{2, kCoda, 3}}, {{2, 0, -1, -1}}},
        {"D.C. marks go to the first bar, Fine keeps its target", 8, {}, {}, {{3, kStartAlFine, 5}, {4, kFine, 5}},
         {{3, 0, 0, -1}, {4, 0, 5, -1}}},
        {"a repeat count with no repeat start goes to bar 0", 8, {}, {3}, {{3, kRepeatCount, 5}}, {{3, 0, 0, 0}}},
        {"repeat counts take the starts most recent first", 8, {1, 3}, {4, 6}, {{4, kRepeatCount, 1}, {6, kRepeatCount, 1}},
         {{4, 0, 3, 0}, {6, 0, 1, 0}}},
        {"an ending that would pass the end is limited", 8, {}, {}, {{6, kEnding, 5}, {7, kEnding, 1}, {2, kEnding, 3}},
         {{6, 0, 2, -1}, {7, 0, 1, -1}, {2, 0, 3, -1}}},
        {"first, second and third endings after a repeat", 8, {0}, {3, 4}, {{3, kEnding, 1}, {4, kEnding, 1}, {5, kEndingAfter, 1}},
         {{3, 0, 1, 2}, {4, 0, 1, 1}, {5, 0, 1, 0}}},
        {"a repeat closing the bar after the chain counts once more", 8, {0}, {4, 6}, {{3, kEnding, 2}, {5, kEnding, 1}},
         {{3, 0, 2, 2}, {5, 0, 1, 1}}},
        {"an ending offset of 0 ends its chain and the walk goes on", 8, {}, {}, {{2, kEnding, 0}, {3, kEnding, 1}, {5, kEnding, -3}},
         {{2, 0, 0, 0}, {3, 0, 1, 0}, {5, 0, -3, 0}}},
        // Bar 1's ending stands behind a sign; bar 2 holds two endings, of which the chains
        // count the first: bar 1 -> bar 2 -> bar 3 (none) is one ending following, bar 2 -> 3
        // none, and bar 2's second ending is left as it was stored (99).
        {"a bar's first ending counts, behind other marks, and a second one is passed over", 8, {}, {},
         {{1, kSign, 7}, {1, kEnding, 1}, {2, kEnding, 1}, {2, kEndingAfter, 5}},
         {{1, 1, 1, 1}, {2, 0, 1, 0}, {2, 1, 5, 99}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.bars);
        // Opening kind 2 is a repeat start and closing kind 3 a repeat end. Both must be in place
        // before LinkJumpers(), which pairs the repeat counts with the starts.
        for (int b : c.repeatStarts) f.score->GetBar(b)->SetOpeningKind(2);
        for (int b : c.repeatEnds) f.score->GetBar(b)->SetClosingKind(3);
        for (const Mark& m : c.marks) f.Add(m.bar, m.kind, m.target);
        f.score->LinkJumpers();
        for (const Expect& e : c.expected) {
            SCOPED_TRACE("bar " + std::to_string(e.bar));
            EXPECT_EQ(f.Target(e.bar, e.n), e.target);
            if (e.chain >= 0) {
                EXPECT_EQ(f.Chain(e.bar, e.n), e.chain);
            }
        }
    }
}

// Signs stand in bars 0 to 16. The first sixteen, bars 0 to 15, are kept, so the jump in bar 17
// finds 15 as the latest rather than 16.
TEST(JumpLinksTest, SignsPastSixteenAreNotRemembered) {
    Fixture f(20);
    for (int b = 0; b < 17; ++b) f.Add(b, kSign);
    f.Add(17, kSignAlFine);
    f.score->LinkJumpers();
    EXPECT_EQ(f.Target(17), 15) << "the seventeenth sign was not remembered";
}

// Starts fill bars 0 to 69 and counts bars 70 to 139. Each count takes the latest start still
// open, so bar 70 goes to 69 and bar 139 to 0; a start dropped anywhere would shift the targets.
TEST(JumpLinksTest, MoreThanSixtyFourRepeatStartsAreAllKept) {
    Fixture f(140);
    for (int b = 0; b < 70; ++b) f.score->GetBar(b)->SetOpeningKind(2);
    for (int b = 70; b < 140; ++b) f.Add(b, kRepeatCount);
    f.score->LinkJumpers();
    for (int k = 0; k < 70; ++k) EXPECT_EQ(f.Target(70 + k), 69 - k) << k;
}

TEST(JumpLinksTest, ABarInsertionRelinksTheMarks) {
    Fixture f(8);
    f.Add(1, kSign);
    f.Add(4, kSignAlCoda);
    // There is no direct LinkJumpers() call in this test: reindexing, inserting and deleting must
    // each renew the links themselves.
    f.score->Reindex();
    EXPECT_EQ(f.Target(4), 1);
    ASSERT_NE(f.score->InsertBar(0), nullptr);
    EXPECT_EQ(f.Target(5), 2) << "the sign moved one bar on with the insertion";
    f.score->DeleteBar(0);
    // The first deletion moves the sign back to bar 1 and the jump to bar 4. This one removes the
    // sign's bar and leaves the jump in bar 3 with nothing to go to.
    f.score->DeleteBar(1);
    EXPECT_EQ(f.Target(3), -1) << "the sign's bar is gone";
}

TEST(JumpLinksTest, ResetClearsThePassOfLiveMarksOnly) {
    Fixture f(4);
    f.Add(1, kRepeatCount);
    f.Add(2, kEnding);
    f.Add(2, kSign);
    // A nonzero pass in all three marks, so a reset and a skipped mark can be told apart.
    for (CBarItem* m : {f.Mark(1), f.Mark(2, 0), f.Mark(2, 1)}) rec::Put<std::uint8_t>(m, CBar::kJumperPass, 3);
    // Kept as a pointer, so the final check does not depend on GetJumper() still finding the mark
    // once it is flagged.
    CBarItem* removed = f.Mark(2, 1);
    // Adds the removed bit and keeps the mark's other flags; the mark is flagged, not taken out of
    // the bar.
    removed->SetFlagsB(std::uint8_t(removed->FlagsB() | CBarItem::kRemovedBit));
    f.score->ResetJumpState();
    EXPECT_EQ(rec::Get<std::uint8_t>(f.Mark(1), CBar::kJumperPass), 0);
    EXPECT_EQ(rec::Get<std::uint8_t>(f.Mark(2, 0), CBar::kJumperPass), 0);
    EXPECT_EQ(rec::Get<std::uint8_t>(removed, CBar::kJumperPass), 3) << "a removed mark is left alone";
}

TEST(JumpLinksTest, RandomMarksAlwaysEndInRange) {
    // A fixed seed repeats the same marks on each run of a build, so the round and bar in a
    // failure's trace can be found again.
    std::mt19937 random(5617);
    for (int round = 0; round < 300; ++round) {
        // 4 to 40 bars in steps of four, sizes that BuildSkeleton keeps unrounded.
        const int bars = 4 * int(1 + random() % 10);
        Fixture f(bars);
        for (int b = 0; b < bars; ++b) {
            // About a quarter of the bars get a special opening, half of them repeat starts and
            // half another kind; the closings below are drawn the same way.
            if (random() % 4 == 0) f.score->GetBar(b)->SetOpeningKind(random() % 2 ? 2 : 9);
            if (random() % 4 == 0) f.score->GetBar(b)->SetClosingKind(random() % 2 ? 3 : 10);
            // Up to two marks a bar, of kinds 0 to 10 and with stored targets from -10 to 49, so
            // many point outside the score before linking.
            for (int k = int(random() % 3); k > 0; --k)
                f.Add(b, int(random() % 11), int(random() % 60) - 10);
        }
        f.score->LinkJumpers();
        for (int b = 0; b < bars; ++b) {
            for (int k = 0; k < f.score->GetBar(b)->CountJumpers(); ++k) {
                SCOPED_TRACE("round " + std::to_string(round) + " bar " + std::to_string(b));
                const int kind = rec::Get<std::uint8_t>(f.Mark(b, k), CBar::kJumperKind);
                const int target = f.Target(b, k);
                // An ending's target is an offset, so it is checked from its own bar; reaching
                // exactly the bar count is allowed. There is no lower limit, as a negative offset
                // stays as stored. A Fine mark keeps its stored target and is not checked.
                if (kind == kEnding || kind == kEndingAfter) {
                    EXPECT_LE(b + target, bars) << "an ending past the end";
                } else if (kind != kFine) {
                    // The remaining kinds must hold either -1, for no target, or the number of an
                    // existing bar.
                    EXPECT_GE(target, -1);
                    EXPECT_LT(target, bars);
                }
            }
        }
    }
}

}  // namespace
