// The step-time entry window in the running program (the real start-up in process, offscreen):
// Window > 步进输入窗口 shows it with its menu entry checked, and keys typed into the score
// window ("c", keypad Enter, "e", keypad Enter, "g", Return) write one chord of three heads at
// the insertion point, which moves on by the value; the entry is one undo step; ";" ties the
// last two notes.
#include <gtest/gtest.h>

#include <vector>

#include "app/AppGlobals.h"
#include "chrome/ChordWnd.h"
#include "chrome/StepWnd.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/Page.h"
#include "model/SystemStaff.h"
#include "model/TrkBarWalk.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "platform/RvqUtil.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace ui = fw::uitest;

namespace {

class StepWndAppTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        testsupport::AppTest::SetUp();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
};

}  // namespace

TEST_F(StepWndAppTest, TheWindowMenuShowsItAndTypedKeysWriteAChord) {
    testsupport::RunOnScoreFile(testsupport::TestDataPath("edit/mixed.zel"),
                                [](testsupport::RunningApp& app, CFrameWnd* frame, CZelDoc*) {
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_NE(wnd, nullptr);
        CStepWnd* step = g_app.stepWnd;
        ASSERT_NE(step, nullptr);
        EXPECT_FALSE(step->IsVisible()) << "made hidden at start-up";
        fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, 37005);
        ui::RunUntilIdle();
        EXPECT_TRUE(entry.enabled);
        EXPECT_FALSE(entry.checked);
        EXPECT_TRUE(step->IsVisible());
        EXPECT_TRUE(fw::ChooseFromMenuBar(frame, 37005, false).checked);
        fw::CloseMenuBar(frame);

        doc->SetCurrentBar(0, false);
        doc->SetCurrentTrack(0);
        doc->location.time = 0;
        const int undos = doc->GetUndoPosition();
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        CWnd* view = wnd->GetView();
        ui::Type(view, "c");
        ui::Key(view, VK_RETURN, ui::kNone, true);
        ui::Type(view, "e");
        ui::Key(view, VK_RETURN, ui::kNone, true);
        ui::Type(view, "g");
        ui::Key(view, VK_RETURN);
        ui::RunUntilIdle();

        auto* note = static_cast<CRawNote*>(doc->GetScore()->GetTrkBar(0, 0)->FindItemOfKindAt(0, 0, 144, -1));
        ASSERT_NE(note, nullptr);
        ASSERT_EQ(note->HeadCountField(), 3);
        const int keys[3] = {60, 64, 67};
        for (int h = 0; h < 3; ++h) EXPECT_EQ(note->Head(h)->Pitch(), keys[h]);
        EXPECT_EQ(doc->location.barIndex, 0);
        EXPECT_EQ(int(doc->location.time), 480) << "moved on by the quarter";
        EXPECT_EQ(doc->GetUndoPosition(), undos + 3) << "two heads added at the point, then the Return";
        while (doc->GetUndoPosition() > undos) doc->Undo();
        EXPECT_EQ(testsupport::ScoreBytesWithoutWindow(*doc), before);

        // ";" ties the two notes just written.
        doc->location.time = 0;
        ui::Type(view, "c");
        ui::Key(view, VK_RETURN);
        ui::Key(view, VK_RETURN);
        ui::Type(view, ";");
        ui::RunUntilIdle();
        note = static_cast<CRawNote*>(doc->GetScore()->GetTrkBar(0, 0)->FindItemOfKindAt(0, 0, 144, -1));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->HasTie(true, 0));
        EXPECT_EQ(doc->GetUndoPosition(), undos + 3);
        while (doc->GetUndoPosition() > undos) doc->Undo();
        EXPECT_EQ(testsupport::ScoreBytesWithoutWindow(*doc), before);

        fw::ChooseFromMenuBar(frame, 37005);
        ui::RunUntilIdle();
        EXPECT_FALSE(step->IsVisible());
        // Ctrl+Shift+S shows and hides it too.
        ui::Key(view, 'S', ui::kCtrl | ui::kShift);
        ui::RunUntilIdle();
        EXPECT_TRUE(step->IsVisible());
        ui::Key(view, 'S', ui::kCtrl | ui::kShift);
        ui::RunUntilIdle();
        EXPECT_FALSE(step->IsVisible());
    });
}

// Window > 和弦窗口 shows the chord window; a click on its grid makes the chord tool current; a
// root typed into the score window and "+" set the chord the tool then places with a click
// above the staff; undo gives the score's bytes back.
TEST_F(StepWndAppTest, TheChordWindowSetsTheChordThatTheChordToolPlaces) {
    testsupport::RunOnScoreFile(testsupport::TestDataPath("edit/mixed.zel"),
                                [](testsupport::RunningApp& app, CFrameWnd* frame, CZelDoc*) {
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_NE(wnd, nullptr);
        CChordWnd* chords = g_app.chordWnd;
        ASSERT_NE(chords, nullptr);
        EXPECT_FALSE(chords->IsVisible()) << "made hidden at start-up";
        fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, 37003);
        ui::RunUntilIdle();
        EXPECT_TRUE(entry.enabled);
        EXPECT_TRUE(chords->IsVisible());
        EXPECT_TRUE(fw::ChooseFromMenuBar(frame, 37003, false).checked);
        fw::CloseMenuBar(frame);
        chords->SetMode(false);

        g_toolState.tool = ToolState::kSelect;
        ui::Click(chords->view.get(), 10, 10);
        ui::RunUntilIdle();
        EXPECT_EQ(g_toolState.tool, ToolState::kChord);
        EXPECT_EQ(chords->view->selected, 0);

        CWnd* view = wnd->GetView();
        ui::Type(view, "d+");
        ui::RunUntilIdle();
        EXPECT_EQ(g_toolState.chordRoot, 4) << "D sharp";
        // A key the window does not take goes on to the score: Return is no chord key.
        EXPECT_FALSE(chords->OnChordKey(13));

        CScore* score = doc->GetScore();
        const auto before = testsupport::ScoreBytesWithoutWindow(*doc);
        const int undos = doc->GetUndoPosition();
        CBar* bar = score->GetBar(0);
        CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const int x = bar->FractionToX(bar->TickToFraction(480, false)) - paper.left;
        const int y = staff->PositionToY(12) - paper.top;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        ui::Move(pane, x, y);
        ui::Click(pane, x, y);
        ui::RunUntilIdle();
        std::vector<CChord*> placed;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* item) {
            if (item->IsChord()) placed.push_back(CChord::Of(item));
        });
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0]->GetRootLetter(), 1);
        EXPECT_EQ(placed[0]->GetRootAccidental(), CChord::kSharp);
        EXPECT_FALSE(placed[0]->HasBass());
        EXPECT_EQ(doc->GetUndoPosition(), undos + 1);
        doc->Undo();
        EXPECT_EQ(testsupport::ScoreBytesWithoutWindow(*doc), before);

        fw::ChooseFromMenuBar(frame, 37003);
        ui::RunUntilIdle();
        EXPECT_FALSE(chords->IsVisible());
    });
}
