// A bar of a track made current, whole or held: what stands current after each step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DrawTestSupport.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/TrkBar.h"

namespace {

using drawtest::ScoreDrawTest;

// Two tracks over three systems of two bars each: bars 0-1 on system 0, 2-3 on system 1, 4-5 on
// system 2, all on the one page.
class TrkBarCurrentTest : public ScoreDrawTest {
protected:
    void SetUp() override {
        ScoreDrawTest::SetUp();
        Build(2, {2, 2, 2});
        g_model.currentScore = s->score.get();
        g_model.currentDoc = &s->doc;
    }
    // Every current pointer as making the track's bar current on the system gives it.
    void ExpectCurrent(int track, int bar, int system, const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(g_model.currentTrkBar, s->TrkBar(track, bar));
        EXPECT_EQ(g_model.currentBar, s->Bar(bar));
        EXPECT_EQ(g_model.currentLine, s->Line(system));
        EXPECT_EQ(g_model.currentPage, s->Page());
        EXPECT_EQ(g_model.currentTrack, s->score->GetTrack(track));
        EXPECT_EQ(g_model.currentStaff, s->Line(system)->GetStaff(track));
        EXPECT_EQ(g_model.currentScore, s->score.get());
        EXPECT_EQ(g_model.currentDoc, &s->doc);
    }
};

// A held track bar made current again after others were made current meanwhile comes back
// whole; moved to another system inside the hold (which a holder vouches never happens) it
// stands on the system the hold found, and once the hold is over it is looked up afresh.
TEST_F(TrkBarCurrentTest, AHeldTrackBarComesBackWholeAfterOthersAndIsLookedUpAfreshOnceLetGo) {
    CTrkBar* held = s->TrkBar(1, 3);
    {
        const HeldCurrentTrkBar hold(held);
        ExpectCurrent(1, 3, 1, "the hold makes it current");
        s->TrkBar(0, 3)->SetCurrent();
        ExpectCurrent(0, 3, 1, "the other track's bar of the same bar");
        held->SetCurrent();
        ExpectCurrent(1, 3, 1, "back after the other track");
        s->TrkBar(1, 4)->SetCurrent();
        ExpectCurrent(1, 4, 2, "the next bar, on the next system");
        held->SetCurrent();
        ExpectCurrent(1, 3, 1, "back after the next system");
        // Standing as the hold left it, the bar's system is not asked again.
        s->Bar(3)->SetLine(s->score.get(), 2);
        held->SetCurrent();
        ExpectCurrent(1, 3, 1, "standing held");
    }
    EXPECT_EQ(g_model.heldCurrent.trkBar, nullptr);
    held->SetCurrent();
    ExpectCurrent(1, 3, 2, "let go, with its bar moved to system 2");
}

// A hold inside another gives the outer one back when it ends; a hold taken as made current
// holds nothing when another track bar stands current.
TEST_F(TrkBarCurrentTest, HoldsNestAndAHoldTakenAsMadeCurrentAsksThatItBe) {
    CTrkBar* outer = s->TrkBar(0, 1);
    const HeldCurrentTrkBar hold(outer);
    ExpectCurrent(0, 1, 0, "the outer hold");
    {
        const HeldCurrentTrkBar inner(s->TrkBar(1, 5));
        ExpectCurrent(1, 5, 2, "the inner hold");
        EXPECT_EQ(g_model.heldCurrent.trkBar, s->TrkBar(1, 5));
        {
            const HeldCurrentTrkBar asMade(s->TrkBar(0, 2), true);
            EXPECT_EQ(g_model.heldCurrent.trkBar, nullptr) << "track 1 of bar 5 stands current, not track 0 of bar 2";
            ExpectCurrent(1, 5, 2, "nothing made current by a hold taken as made");
        }
        EXPECT_EQ(g_model.heldCurrent.trkBar, s->TrkBar(1, 5));
    }
    EXPECT_EQ(g_model.heldCurrent.trkBar, outer);
    outer->SetCurrent();
    ExpectCurrent(0, 1, 0, "the outer one back after the inner one's bar");
    // Held again, the outer one stands on the system the hold found.
    s->Bar(1)->SetLine(s->score.get(), 1);
    outer->SetCurrent();
    ExpectCurrent(0, 1, 0, "standing held");
}

// Standing held, the track bar sets the zoom again as its whole making current does: the
// document's.
TEST_F(TrkBarCurrentTest, AHeldTrackBarSetsTheDocumentsZoomAgain) {
    s->doc.SetZoom(150, false);
    const HeldCurrentTrkBar hold(s->TrkBar(1, 2));
    EXPECT_EQ(GetArtist()->GetZoom(), 150);
    GetArtist()->SetZoom(75);
    s->TrkBar(1, 2)->SetCurrent();
    EXPECT_EQ(GetArtist()->GetZoom(), 150);
    ExpectCurrent(1, 2, 1, "standing held");
}

// Respacing a bar makes each of its track bars current in turn to measure and place its items:
// the last track's stands current at the end, with its own track and the staff of its track on
// the bar's system, and a hold of another bar's track bar taken before stands again after.
TEST_F(TrkBarCurrentTest, ARespacedBarLeavesItsLastTrackBarCurrentAndAHoldTakenBeforeStanding) {
    const HeldCurrentTrkBar hold(s->TrkBar(0, 5));
    ASSERT_TRUE(s->Bar(3)->Respace());
    ExpectCurrent(1, 3, 1, "after the respacing of bar 3");
    EXPECT_EQ(g_model.heldCurrent.trkBar, s->TrkBar(0, 5));
    s->TrkBar(0, 5)->SetCurrent();
    ExpectCurrent(0, 5, 2, "the held track bar made current again");
}

// A track bar whose staff is hidden on the system is placed but not measured: placed before the
// other track's, that one still ends current with its own track and staff, as it stood for its
// measure; and a hidden last one ends current with its own, not with those of the track measured.
TEST_F(TrkBarCurrentTest, ARespacedBarWithAStaffHiddenLeavesItsLastTrackBarCurrentWithItsOwnTrackAndStaff) {
    for (const int hidden : {0, 1}) {
        SCOPED_TRACE("track " + std::to_string(hidden) + "'s staff hidden on system 1");
        for (int t = 0; t < 2; ++t) s->Line(1)->GetStaff(t)->SetShown(t != hidden);
        ASSERT_TRUE(s->Bar(3)->Respace());
        ExpectCurrent(1, 3, 1, "after the respacing of bar 3");
    }
}

}  // namespace
