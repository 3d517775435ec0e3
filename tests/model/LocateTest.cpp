// Locating a page point in the score: the nearest shown staff, and the track, staff position,
// stem setting, bar and bar of a track that follow from it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <memory>
#include <string>

#include "RecordTestSupport.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"

namespace {

// Members are destroyed in reverse order, so the score goes before the document whose address it
// was given, and clean goes last. Keep that order when adding members.
struct LocateFixture {
    recordtest::CleanGlobals clean;
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    // 12 bars of 3 tracks: three systems of three staves on page 0.
    LocateFixture() {
        RegisterTrackClass();
        score = std::make_unique<CScore>(&doc);
        // A constructor cannot use ASSERT, so a failed build is only recorded here and the test
        // body still runs.
        EXPECT_TRUE(score->BuildSkeleton(12, 3));
    }
    CStaff* Staff(int system, int staff) { return score->GetLine(system)->GetStaff(staff); }
    // Overwrites just two 32-bit words of the staff's rectangle, top at +4 and bottom at +12. The
    // words at +0 and +8 keep the skeleton's values, so mid() still gives the same x.
    void SetStaffRect(int system, int staff, int top, int bottom) {
        CStaff* st = Staff(system, staff);
        rec::Put<std::int32_t>(st, CStaff::kRect + 4, top);
        rec::Put<std::int32_t>(st, CStaff::kRect + 12, bottom);
    }
};

struct Point {
    int x, y;
};

}  // namespace

// Together the cases fix an order of rules: a staff that holds the point wins outright; a staff's
// bottom line counts against the next staff of its own system, but not against the top line of the
// next system; a tie goes to the earlier staff.
TEST(LocateTest, PicksTheNearestShownStaff) {
    struct Case {
        std::string name;
        std::function<void(LocateFixture&)> setup;
        std::function<Point(LocateFixture&)> point;
        int system, staff;
    };
    const auto mid = [](CStaff* s) { return (s->GetLeft() + s->GetRight()) / 2; };
    const std::vector<Case> cases = {
        {"inside a staff", nullptr,
         [&](LocateFixture& f) {
             CStaff* s = f.Staff(1, 2);
             return Point{mid(s), (s->GetTopLine() + s->GetBottomLine()) / 2};
         },
         1, 2},
        {"inside a staff with the next top line nearer",
         [](LocateFixture& f) {
             // Staff 0 of system 0 reaches down to 2 points above staff 1's top line.
             CStaff* s1 = f.Staff(0, 1);
             // With staff 1's top line at T, the rectangle runs from T - 30 to T - 2 and the point
             // is at T - 3. That is one point inside staff 0 and only three from T, so comparing
             // top lines alone would pick staff 1.
             f.SetStaffRect(0, 0, s1->GetTopLine() - 30, s1->GetTopLine() - 2);
         },
         [&](LocateFixture& f) { return Point{mid(f.Staff(0, 0)), f.Staff(0, 1)->GetTopLine() - 3}; }, 0, 0},
        {"left of the systems: nearest top line", nullptr,
         [](LocateFixture& f) { return Point{f.Staff(0, 1)->GetLeft() - 50, f.Staff(0, 1)->GetTopLine() + 30}; }, 0, 1},
        {"below the last system: its last staff", nullptr,
         [&](LocateFixture& f) { return Point{mid(f.Staff(2, 2)), f.Staff(2, 2)->GetBottomLine() + 200}; }, 2, 2},
        {"halfway between two top lines: the first", nullptr,
         [&](LocateFixture& f) {
             const int a = f.Staff(1, 0)->GetTopLine(), b = f.Staff(1, 1)->GetTopLine();
             // An odd gap would leave no true tie: with lines at 100 and 141 the division gives
             // 120, already nearer the first.
             EXPECT_EQ((b - a) % 2, 0);
             return Point{mid(f.Staff(1, 0)), (a + b) / 2};
         },
         1, 0},
        {"under a staff, nearer its bottom line than the next top line: that staff", nullptr,
         [&](LocateFixture& f) {
             const int bottom = f.Staff(1, 0)->GetBottomLine(), next = f.Staff(1, 1)->GetTopLine();
             // Two points short of the middle of the gap. With top 100, bottom 140 and next 180, y
             // is 158: 18 from the bottom line, 22 from the next top line, 58 from its own top
             // line.
             const int y = bottom + (next - bottom) / 2 - 2;
             // The next staff's top line is nearer than this staff's own top line.
             EXPECT_LT(next - y, y - f.Staff(1, 0)->GetTopLine());
             return Point{mid(f.Staff(1, 0)), y};
         },
         1, 0},
        {"under a system's last staff, nearer the next system's top line than its own: the next system",
         nullptr,
         [&](LocateFixture& f) {
             const int top = f.Staff(0, 2)->GetTopLine(), bottom = f.Staff(0, 2)->GetBottomLine();
             const int next = f.Staff(1, 0)->GetTopLine();
             // Three points past the middle of the two top lines. With top 100, bottom 132 and
             // next 200, y is 153: 47 from the next system, 53 from its own top line, 21 from its
             // bottom line.
             const int y = (top + next) / 2 + 3;
             // Nearer the last staff's bottom line, yet nearer the next top line than its own.
             EXPECT_LT(y - bottom, next - y);
             EXPECT_LT(next - y, y - top);
             return Point{mid(f.Staff(0, 2)), y};
         },
         1, 0},
        {"just over a staff, nearer its top line than the bottom line above: that staff", nullptr,
         [&](LocateFixture& f) { return Point{mid(f.Staff(1, 1)), f.Staff(1, 1)->GetTopLine() - 3}; }, 1, 1},
        {"a hidden staff is never picked",
         [](LocateFixture& f) { f.Staff(1, 1)->SetShown(false); },
         [&](LocateFixture& f) {
             // The point lies within the hidden staff, so the choice falls to its shown
             // neighbours, and the staff below is the nearer.
             CStaff* s = f.Staff(1, 1);
             return Point{mid(s), s->GetBottomLine() - 2};
         },
         1, 2},
    };
    for (const Case& c : cases) {
        // A new score for each case keeps a moved or hidden staff out of the next one.
        LocateFixture f;
        CScore& s = *f.score;
        ASSERT_EQ(s.GetPage(0)->GetSystemCount(), 3) << c.name;
        // Runs before the point is worked out, so the point follows the changed geometry. Calling
        // an empty std::function would throw, hence the test.
        if (c.setup) c.setup(f);
        const Point pt = c.point(f);
        ScoreLocation loc;
        s.LocatePoint(pt.x, pt.y, &loc);
        EXPECT_EQ(loc.system, s.GetLine(c.system)) << c.name;
        EXPECT_EQ(loc.staff, f.Staff(c.system, c.staff)) << c.name;
        EXPECT_EQ(loc.page, s.GetPage(0)) << c.name;
        EXPECT_EQ(loc.systemIndex, c.system) << c.name;
        EXPECT_EQ(loc.trackIndex, c.staff) << c.name;
        EXPECT_EQ(loc.track, s.GetTrack(c.staff)) << c.name;
        CLine* line = s.GetLine(c.system);
        // Only the range is checked, because one case has its x left of the system; even then the
        // bar must belong to the system picked.
        EXPECT_GE(loc.barIndex, line->GetFirstBarIndex()) << c.name;
        EXPECT_LT(loc.barIndex, line->GetFirstBarIndex() + line->GetBarCount()) << c.name;
        EXPECT_EQ(loc.trkBar, s.GetTrkBar(c.staff, loc.barIndex)) << c.name;
    }
}

TEST(LocateTest, FillsPositionOffsetStemAndTheBarUnderX) {
    LocateFixture f;
    CScore& s = *f.score;
    // The stem settings take one byte per voice, so + 3 sets voice 3 of track 2 alone. Voice 0
    // keeps its 0, which the end of the test relies on.
    rec::Put<std::uint8_t>(s.GetTrack(2), CTrack::kStems + 3, 2);
    CStaff* staff = f.Staff(1, 2);
    CLine* line = s.GetLine(1);
    const int space = staff->GetLineSpacing();
    // With a spacing of 1, space / 2 would be 0 and repeat the first case.
    ASSERT_GT(space, 1);
    struct Case {
        int dy;
    };
    for (const Case& c : {Case{0}, Case{space}, Case{space / 2}, Case{4 * space}}) {
        ScoreLocation loc;
        loc.voice = 3;
        // x in the system's last bar.
        CBar* last = s.GetBar(line->GetFirstBarIndex() + line->GetBarCount() - 1);
        const int x = last->GetRight() - 2;
        s.LocatePoint(x, staff->GetTopLine() + c.dy, &loc);
        EXPECT_EQ(loc.staff, staff) << c.dy;
        // The staff position and offset lead back to the point through the staff's own geometry.
        const int y = staff->GetTopLine() + c.dy;
        // The staff position is the coarser measure: at a spacing of 8 it may be 3 points off,
        // while the offset below may miss by 1.
        EXPECT_LE(std::abs(staff->PositionToY(loc.staffPosition) - y), space / 4 + 1) << c.dy;
        EXPECT_LE(std::abs(staff->OffsetToY(loc.verticalOffset) - y), 1) << c.dy;
        EXPECT_EQ(loc.stemDirection, 2);
        EXPECT_EQ(loc.barIndex, last->GetIndex());
        EXPECT_GE(loc.position, 0);
        EXPECT_LE(loc.position, 1023);
        EXPECT_EQ(loc.trkBar, s.GetTrkBar(2, last->GetIndex()));
    }
    // Voice 0 has the automatic setting.
    ScoreLocation loc;
    s.LocatePoint(staff->GetLeft() + 1, staff->GetTopLine(), &loc);
    EXPECT_EQ(loc.stemDirection, 0);
    EXPECT_EQ(loc.barIndex, line->GetFirstBarIndex());
}

// The staff and the system can disagree afterwards: the staff falls back to the first system's,
// while the system is whatever the caller had put in.
TEST(LocateTest, NoShownStaffKeepsStaffZeroAndTheSystemLeftBefore) {
    LocateFixture f;
    CScore& s = *f.score;
    for (int k = 0; k < 3; ++k)
        for (int t = 0; t < 3; ++t) f.Staff(k, t)->SetShown(false);
    ScoreLocation loc;
    CLine* before = s.GetLine(2);
    // Starting from the third system tells a field left alone from one reset to null or to the
    // first system.
    loc.system = before;
    s.LocatePoint(100, 100, &loc);
    EXPECT_EQ(loc.staff, f.Staff(0, 0));
    EXPECT_EQ(loc.system, before);
    EXPECT_EQ(loc.page, s.GetPage(0));
    EXPECT_EQ(loc.trackIndex, 0);
}

TEST(LocateTest, APageWithoutSystemsLeavesTheRecordUnchanged) {
    LocateFixture f;
    CScore& s = *f.score;
    ASSERT_NE(s.InsertPage(s.GetPageCount()), nullptr);
    // The count already includes the page just added, so with two pages the indexes are 1, the
    // empty page, and 5, past the end.
    for (int pageIndex : {s.GetPageCount() - 1, s.GetPageCount() + 3}) {
        ScoreLocation loc;
        loc.pageIndex = std::uint16_t(pageIndex);
        // Unusual starting values, so that a write of 0 would show.
        loc.trackIndex = 7;
        loc.staffPosition = -5;
        s.LocatePoint(100, 100, &loc);
        EXPECT_EQ(loc.system, nullptr);
        EXPECT_EQ(loc.staff, nullptr);
        EXPECT_EQ(loc.page, nullptr);
        EXPECT_EQ(loc.trackIndex, 7);
        EXPECT_EQ(loc.staffPosition, -5);
    }
}
