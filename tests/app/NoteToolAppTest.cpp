// The note tool in the running program: the notes palette's quarter note enters a note with a
// click on the page; the palette's first accidental button, clicked on that note, hands the note
// to "Add Accidental" (one undo step) and enters no note; on empty staff it does nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/Menu.h"
#include "framework/DC.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/PaletteClick.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

class NoteToolApp : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    testsupport::TempHome home;
};

namespace {

// The point of the page pane over a tick of bar 1 of the first staff, at a staff position.
POINT PointAt(CScore* score, int tick, int staffPosition) {
    const RECT paper = score->GetPage(0)->GetPaperRect();
    CBar* b = score->GetBar(0);
    CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
    return POINT{LONG(b->FractionToX(b->TickToFraction(tick, false)) - paper.left),
                 LONG(staff->PositionToY(staffPosition) - paper.top)};
}

// A click there as a hand makes it: the pointer comes over the point first.
void ClickAt(CPagePane* pane, POINT p) {
    Move(pane, int(p.x) + 5, int(p.y) + 3);
    Move(pane, int(p.x), int(p.y));
    Click(pane, int(p.x), int(p.y), kLeft);
    RunUntilIdle();
}

}  // namespace

TEST_F(NoteToolApp, TheAccidentalButtonOnANoteRunsAddAccidentalAndOnEmptyStaffNothing) {
    testsupport::RunningApp app;
    struct Seen {
        int tool = 0, subTool = 0;
        int notesAfterEntry = 0, pitchEntered = -1;
        int undoAfterEntry = -1, undoAfterEmpty = -1, notesAfterEmpty = 0;
        int undoAfterNote = -1, notesAfterNote = 0, accidental = -1, pitchAfter = -1;
    } seen;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_TRUE(doc && wnd);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        auto at = [&](int tick, int staffPosition) { return PointAt(score, tick, staffPosition); };
        auto click = [&](POINT p) { ClickAt(pane, p); };
        auto notes = [&] {
            std::vector<CBarItem*> out;
            trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
                if (it->IsNote()) out.push_back(it);
            });
            return out;
        };
        // A point of the note's head that its own hit test takes.
        auto headPoint = [&](CBarItem* note) {
            CTrkBar* tb = score->GetTrkBar(0, 0);
            tb->SetCurrent();
            RECT bounds{};
            static_cast<CScoreItem*>(note)->GetBounds(&bounds);
            for (int y = int(bounds.bottom); y >= int(bounds.top); --y)
                for (int x = int(bounds.left); x <= int(bounds.right); ++x)
                    if (static_cast<CScoreItem*>(note)->HitTest(x, y)) return POINT{LONG(x - paper.left), LONG(y - paper.top)};
            return POINT{-1, -1};
        };

        // The main tool bar's notes button (a quarter note, as a new session starts).
        ASSERT_NE(g_app.mainToolBar, nullptr);
        CToolBtn* notesButton = g_app.mainToolBar->FindButton(ToolState::kNote);
        ASSERT_NE(notesButton, nullptr);
        Click(notesButton, 12, 12);
        RunUntilIdle();
        click(at(0, 1));                               // C5
        seen.notesAfterEntry = int(notes().size());
        if (seen.notesAfterEntry != 1) return;
        seen.pitchEntered = entry::HeadAt(notes()[0], 0)[entry::kHeadPitch];
        seen.undoAfterEntry = doc->GetUndoCount();

        // Accidentals not sticky: the palette's accidental is a tool of its own.
        g_preferences.SetByte(Preferences::kAccidentalSticky, 0);
        // The notes palette's first accidental, the pointer brought over it first.
        testsupport::ShowPalette(kNotesPalette);
        const POINT sharp = Palette(kNotesPalette).ButtonCentre(CNoteTools::kFirstAccidental);
        Move(&Palette(kNotesPalette), int(sharp.x), int(sharp.y));
        RunUntilIdle();
        testsupport::ClickPalette(kNotesPalette, CNoteTools::kFirstAccidental);
        seen.tool = g_toolState.tool;
        seen.subTool = g_toolState.subTool;
        click(at(960, 1));
        seen.undoAfterEmpty = doc->GetUndoCount();
        seen.notesAfterEmpty = int(notes().size());

        const POINT head = headPoint(notes()[0]);
        if (head.x < 0) return;
        click(head);
        seen.undoAfterNote = doc->GetUndoCount();
        seen.notesAfterNote = int(notes().size());
        const std::uint8_t* h = entry::HeadAt(notes()[0], 0);
        seen.pitchAfter = h[entry::kHeadPitch];
        seen.accidental = entry::HeadAccidentalShown(h) ? 1 : 0;
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_EQ(seen.notesAfterEntry, 1);
    EXPECT_EQ(seen.pitchEntered, 72);
    EXPECT_EQ(seen.tool, 903);
    EXPECT_EQ(seen.subTool, ToolState::kAccidentalSub);
    EXPECT_EQ(seen.undoAfterEmpty, seen.undoAfterEntry) << "nothing on empty staff";
    EXPECT_EQ(seen.notesAfterEmpty, 1);
    EXPECT_EQ(seen.undoAfterNote, seen.undoAfterEntry + 1) << "Add Accidental is one undo step";
    EXPECT_EQ(seen.notesAfterNote, 1) << "no note entered";
    EXPECT_EQ(seen.accidental, 1) << "the head shows its accidental";
    EXPECT_NE(seen.pitchAfter, seen.pitchEntered);
}

// The note tool's preview (the note drawn at the pointer) is never left on the page: four
// quarters clicked into bar 1 fill it, the insertion point and the pointer move on to the start
// of bar 2, where the preview shows while the page is repainted for the new notes; then the
// pointer leaves the page. Bar 2 holds nothing but its whole rest in its middle: from its
// barline to a quarter of its width, from two spaces above the staff to two below, every pixel
// off the staff lines and the caret's columns is white.
TEST_F(NoteToolApp, ThePreviewLeavesNoCopyWhereThePointerMovesOnAfterAFullBar) {
    testsupport::RunningApp app;
    struct Seen {
        int notes = 0, inked = -1, checked = 0;
    } seen;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_TRUE(doc && wnd);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
        CBar* bar1 = score->GetBar(0);
        Click(g_app.mainToolBar->FindButton(ToolState::kNote), 12, 12);
        RunUntilIdle();
        for (int tick = 0; tick < 1920; tick += 480) {
            const POINT p{LONG(bar1->FractionToX(bar1->TickToFraction(tick, false)) - paper.left),
                          LONG(staff->PositionToY(1) - paper.top)};
            Move(pane, int(p.x) + 5, int(p.y) + 3);
            Move(pane, int(p.x), int(p.y));
            Click(pane, int(p.x), int(p.y), kLeft);
            RunUntilIdle();
        }
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) { seen.notes += it->IsNote() ? 1 : 0; });
        // The pointer leaves the page pane for the main tool bar.
        Move(g_app.mainToolBar, 2, 2);
        RunUntilIdle();
        CBar* bar2 = score->GetBar(1);
        const int space = staff->Space();
        const int left = bar2->GetLeft() - int(paper.left) + 1;
        const int right = left + (bar2->GetRight() - bar2->GetLeft()) / 4;
        const int top = int(staff->GetTopLine() - paper.top) - 2 * space;
        const int bottom = int(staff->GetBottomLine() - paper.top) + 2 * space;
        CClientDC dc(pane);
        auto dark = [&](int x, int y) {
            const COLORREF c = dc.GetPixel(x, y);
            return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 160;
        };
        // A column dark from the top of the staff to its bottom is the caret's.
        std::vector<bool> caret(std::size_t(right - left + 1), false);
        for (int x = left; x <= right; ++x) {
            bool all = true;
            for (int y = int(staff->GetTopLine() - paper.top); y <= int(staff->GetBottomLine() - paper.top); ++y)
                all = all && dark(x, y);
            caret[std::size_t(x - left)] = all;
        }
        seen.inked = 0;
        for (int y = top; y <= bottom; ++y) {
            // A staff line's row is dark all the way across.
            int row = 0, width = 0;
            for (int x = left; x <= right; ++x) {
                if (caret[std::size_t(x - left)]) continue;
                ++width;
                row += dark(x, y) ? 1 : 0;
            }
            if (row == width) continue;
            ++seen.checked;
            seen.inked += row;
        }
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_EQ(seen.notes, 4);
    EXPECT_GT(seen.checked, 0);
    EXPECT_EQ(seen.inked, 0) << "dark pixels left in bar 2 off its staff lines";
}

// A note clicked into a full bar makes it longer without running its system over: the bars
// after it start later in time as they do in ticks. A new score runs at quarter = 96 (625 ms a
// quarter) over 32 bars of 4/4 (80 s): four quarters fill bar 1 (1,920 ticks, 2,500 ms); a fifth
// clicked between the first two makes it 2,400 ticks, so bar 2 starts at 3,125 ms and bar 3 at
// 5,625 ms, as the time codes over the bars show them, and the score lasts 80,625 ms. Undo puts
// them back at 2,500 and 5,000 ms.
TEST_F(NoteToolApp, ANoteThatMakesABarLongerStartsTheBarsAfterItThatMuchLater) {
    testsupport::RunningApp app;
    struct Seen {
        int tempo = 0, bars = 0, lengthFull = 0, lengthLonger = 0, lengthUndone = 0;
        std::int32_t ticks[3] = {-1, -1, -1}, starts[3] = {-1, -1, -1}, startsUndone[3] = {-1, -1, -1};
        std::uint32_t duration = 0, durationUndone = 0;
        bool oneSystemHoldsBar2 = false;
    } seen;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_TRUE(doc && wnd);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        score->timecode[0] = 1;  // a time code over every bar
        auto click = [&](int tick, int staffPosition) { ClickAt(pane, PointAt(score, tick, staffPosition)); };
        CToolBtn* notesButton = g_app.mainToolBar->FindButton(ToolState::kNote);
        ASSERT_NE(notesButton, nullptr);
        Click(notesButton, 12, 12);
        RunUntilIdle();
        seen.tempo = score->GetBar(0)->GetTempo();
        seen.bars = score->GetBarCount();
        for (int q = 0; q < 4; ++q) click(480 * q, q);
        seen.lengthFull = score->GetBar(0)->GetLength();
        click(240, 2);
        seen.lengthLonger = score->GetBar(0)->GetLength();
        seen.oneSystemHoldsBar2 = score->GetBar(0)->GetLine() == score->GetBar(1)->GetLine();
        for (int b = 0; b < 3; ++b) {
            seen.ticks[b] = score->GetBar(b)->GetStartTicks();
            seen.starts[b] = score->GetBar(b)->GetStartTime();
        }
        seen.duration = score->scoreDuration;
        fw::ChooseFromMenuBar(g_app.mainFrame, 57643);  // Edit > Undo
        RunUntilIdle();
        seen.lengthUndone = score->GetBar(0)->GetLength();
        for (int b = 0; b < 3; ++b) seen.startsUndone[b] = score->GetBar(b)->GetStartTime();
        seen.durationUndone = score->scoreDuration;
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_EQ(seen.tempo, 9600);
    ASSERT_EQ(seen.bars, 32);
    ASSERT_EQ(seen.lengthFull, 1920);
    ASSERT_EQ(seen.lengthLonger, 2400);
    EXPECT_TRUE(seen.oneSystemHoldsBar2) << "the longer bar did not run its system over";
    const std::int32_t ticks[3] = {0, 2400, 4320}, starts[3] = {0, 3125, 5625}, undone[3] = {0, 2500, 5000};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(seen.ticks[b], ticks[b]) << "bar " << b + 1;
        EXPECT_EQ(seen.starts[b], starts[b]) << "bar " << b + 1;
        EXPECT_EQ(seen.startsUndone[b], undone[b]) << "bar " << b + 1 << " after undo";
    }
    EXPECT_EQ(seen.duration, 80625u);
    EXPECT_EQ(seen.lengthUndone, 1920);
    EXPECT_EQ(seen.durationUndone, 80000u);
}
