// Marks placed on a piano score in the running program land where the pointer put them: a
// dynamic, a hairpin and a written crescendo just under the treble staff belong to the treble
// track and are drawn at the pointer, a hairpin ends where its drag is released, a lyric click
// under the treble staff starts the treble track's syllable, and a sideways select-tool drag
// keeps the item's track.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "view/LyricTask.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/PaletteClick.h"
#include "support/RunTool.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

// A piano score (treble track 0 over bass track 1) with quarter notes in bar 0 of both.
constexpr const char* kScript =
    "new 1\n"
    "enter note 0 0 0 0 3\n"
    "enter note 0 0 480 2 3\n"
    "enter note 1 0 0 0 3\n"
    "enter note 1 0 480 2 3\n"
    "save piano.zel\n";

struct Found {
    CBarItem* item = nullptr;
    int track = -1;
    int bar = -1;
};

// The live items of one type in the given bar of every track.
std::vector<Found> ItemsOfType(CScore* score, int bar, int type) {
    std::vector<Found> out;
    for (int t = 0; t < score->GetTrackCount(); ++t)
        trkbar::ForEachLiveItem(score->GetTrkBar(t, bar), [&](CBarItem* it) {
            if (it->TypeCode() == type) out.push_back(Found{it, t, bar});
        });
    return out;
}

// The item's box as the page draws it, measured in its own bar and staff.
RECT BoundsOf(CScore* score, const Found& f) {
    score->GetBar(f.bar)->MakeCurrent();
    score->GetTrkBar(f.track, f.bar)->SetCurrent();
    f.item->VerifyTrack();
    RECT r{};
    f.item->GetBounds(&r);
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

constexpr int kDynamicType = 20, kHairpinType = 19, kLyricType = 24;

}  // namespace

class MarkPlacementApp : public testsupport::AppTest {};

TEST_F(MarkPlacementApp, MarksPlacedUnderTheTrebleStaffBelongToItAndStandAtThePointer) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/piano.zs");
        out << kScript;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "piano.zs", &log, dir.path()), 0) << log;

    // What each placing did, seen after the program ends.
    struct Placed {
        const char* name;
        int tracks[2] = {0, 0};  // how many items of the kind each staff's track got
        POINT from{}, to{};       // the pointer's press and release in page coordinates
        RECT box{};               // the placed item's drawn box
        int undoSteps = 0;
    };
    std::vector<Placed> placed;
    int lyricTrack = -1;
    int trebleBottom = 0, bassTop = 0;
    struct Dragged {
        int trackBefore = -1, trackAfter = -1, leftBefore = 0, leftAfter = 0;
    } dragged;

    testsupport::RunningApp app;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = app.OpenDocumentFile((dir.path() + "/piano.zel").c_str());
        ASSERT_NE(doc, nullptr);
        app.SetActiveDocument(doc);
        RunUntilIdle();
        auto* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        ASSERT_GE(score->GetTrackCount(), 2);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const auto toPane = [&](POINT p) { return POINT{LONG(p.x - paper.left), LONG(p.y - paper.top)}; };
        CStaff* treble = score->GetBar(1)->GetLine()->GetStaff(0);
        CStaff* bass = score->GetBar(1)->GetLine()->GetStaff(1);
        trebleBottom = treble->GetBottomLine();
        bassTop = bass->GetTopLine();
        // Just under the treble staff, nearer its bottom line than the bass staff's top line.
        const int under = trebleBottom + (bassTop - trebleBottom) / 4;
        const auto xAt = [&](int bar, int position) { return int(score->GetBar(bar)->FractionToX(position)); };

        const auto drag = [&](POINT from, POINT to) {
            const POINT a = toPane(from), b = toPane(to);
            std::vector<POINT> way{a};
            const int steps = std::max(1L, std::max(std::labs(b.x - a.x), std::labs(b.y - a.y)) / 4);
            for (int i = 1; i <= steps; ++i)
                way.push_back(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
            Move(pane, int(a.x) + 3, int(a.y) + 2);
            Move(pane, int(a.x), int(a.y));
            if (a.x == b.x && a.y == b.y)
                Click(pane, int(a.x), int(a.y));
            else
                Drag(pane, way, kLeft);
            RunUntilIdle();
        };
        const auto place = [&](const char* name, int button, int bar, POINT from, POINT to) {
            testsupport::ClickPalette(kDynamicsPalette, button);
            const int steps = doc->GetUndoCount();
            drag(from, to);
            Placed p{name};
            p.from = from;
            p.to = to;
            p.undoSteps = doc->GetUndoCount() - steps;
            const int type = button < 16 ? kDynamicType : kHairpinType;
            for (const Found& f : ItemsOfType(score, bar, type)) {
                ++p.tracks[f.track];
                p.box = BoundsOf(score, f);
            }
            placed.push_back(p);
        };

        place("forte", 6, 1, POINT{xAt(1, 300), under}, POINT{xAt(1, 300), under});
        place("hairpin", 16, 2, POINT{xAt(2, 100), under}, POINT{xAt(2, 700), under});
        place("cresc.", 18, 3, POINT{xAt(3, 100), under}, POINT{xAt(3, 700), under});

        // The forte dragged sideways by the select tool stays on the treble track.
        Click(g_app.mainToolBar->FindButton(ToolState::kSelect), 12, 12);
        RunUntilIdle();
        if (auto forte = ItemsOfType(score, 1, kDynamicType); forte.size() == 1) {
            const RECT r = BoundsOf(score, forte[0]);
            dragged.trackBefore = forte[0].track;
            dragged.leftBefore = r.left;
            const POINT grab{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            drag(grab, POINT{grab.x + 40, grab.y});
            if (auto after = ItemsOfType(score, 1, kDynamicType); after.size() == 1) {
                dragged.trackAfter = after[0].track;
                dragged.leftAfter = BoundsOf(score, after[0]).left;
            }
        }

        // A lyric click under the treble staff's first note.
        testsupport::ClickPalette(kTextPalette, 4);
        drag(POINT{xAt(0, 0), under}, POINT{xAt(0, 0), under});
        if (doc->textTask) {
            Type(doc->textTask->Editor(), "la");
            Key(doc->textTask->Editor(), VK_ESCAPE);
            RunUntilIdle();
        }
        auto lyrics = ItemsOfType(score, 0, kLyricType);
        if (lyrics.size() == 1) lyricTrack = lyrics[0].track;
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_GT(bassTop, trebleBottom);

    ASSERT_EQ(placed.size(), 3u);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.tracks[0], 1) << "the treble track takes it";
        EXPECT_EQ(p.tracks[1], 0) << "the bass track does not";
        EXPECT_EQ(p.undoSteps, 1);
        // Drawn where the pointer was: its box reaches the pointer's height and starts at the press.
        EXPECT_LE(p.box.top, p.from.y + 4) << "box " << p.box.top << ".." << p.box.bottom << " pointer " << p.from.y;
        EXPECT_GE(p.box.bottom, p.from.y - 4) << "box " << p.box.top << ".." << p.box.bottom << " pointer " << p.from.y;
        EXPECT_NEAR(p.box.left, p.from.x, 12) << "left " << p.box.left << " press " << p.from.x;
        if (p.to.x != p.from.x) {
            EXPECT_NEAR(p.box.right, p.to.x, 6) << "it ends where the drag was released";
        }
    }
    EXPECT_EQ(dragged.trackBefore, 0);
    EXPECT_EQ(dragged.trackAfter, 0) << "a sideways drag keeps the item's track";
    EXPECT_NEAR(dragged.leftAfter - dragged.leftBefore, 40, 3);
    EXPECT_EQ(lyricTrack, 0) << "the lyric click under the treble staff starts the treble track's syllable";
}
