// The MIDI data box as the user meets it in the running program: Edit > MIDI 数据 shows it, its
// kind menu chooses velocity, a drag up a head's column in the graph under the staff raises the
// head's velocity one step a mouse move (one undo entry, Edit > Undo gives the score back), and
// with the controller kind chosen, a controller typed by name in the box becomes its controller;
// the box hidden as its close button hides it, the score shows no data until the menu shows the
// box again with its kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "chrome/MidiDataBox.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

constexpr int kHeadVelocity = 8;

class MidiDataApp : public testsupport::AppTest {};

TEST_F(MidiDataApp, TheBoxChoosesVelocityADragRaisesAHeadAndAControllerIsTypedByName) {
    fw::msgboxtest::Capture boxes;
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    struct Seen {
        bool ran = false, shown = false, undone = false;
        int kind = -1, shownKind = -1, before = -1, after = -1, undo = -1, controller = -1, typedWhileGrey = -1;
        int closedKind = -1, reopenedKind = -1;
        bool closedShown = true;
        std::string position, expectedPosition, controllerText;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        if (!doc || !wnd || seen.ran) return;
        seen.ran = true;
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        RunUntilIdle();
        const std::vector<std::uint8_t> start = testsupport::ScoreBytesWithoutWindow(*doc);
        fw::ChooseFromMenuBar(frame, 32874);
        RunUntilIdle();
        CMidiDataBox& box = MidiDataBoxObject();
        seen.shown = box.IsShown() && MidiDataBox().IsShown();
        AnswerMenu(3);
        Click(&box.kindField, 20, 9);
        RunUntilIdle();
        seen.kind = MidiDataBox().kind;
        seen.shownKind = g_model.dataDisplayKind;

        // The first head of the top staff's first bar that has notes.
        CBar* bar = nullptr;
        CBarItem* note = nullptr;
        for (int b = 0; b < score->GetBarCount() && !note; ++b)
            trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) {
                if (!note && it->IsNoteOrRawNote()) {
                    note = it;
                    bar = score->GetBar(b);
                }
            });
        ASSERT_NE(note, nullptr);
        std::uint8_t* head = entry::HeadAt(note, 0);
        const int time = note->TimeField() + rec::Get<std::int16_t>(head, entry::kHeadPlayOffset);
        RECT graph{};
        score->GetTrkBar(0, bar->GetIndex())->GetRect(&graph);
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const POINT from{bar->TickToLinearX(time) + 1 - paper.left, (graph.top + graph.bottom) / 2 - paper.top};
        const POINT to{from.x, from.y - 20};
        seen.before = head[kHeadVelocity];
        const int beat = bar->GetBeatLength();
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d:%03d:%03d", bar->GetIndex() + 1, time / beat + 1, time % beat);
        seen.expectedPosition = expected;
        testsupport::DragInSteps(pane, testsupport::Place{"", from}, testsupport::Place{"", to});
        RunUntilIdle();
        seen.after = head[kHeadVelocity];
        seen.position = MidiDataBox().positionText;
        seen.undo = doc->GetUndoPosition();

        // The controller field takes typing once the kind is the controller.
        Type(&box.controllerField, "Pan\r");
        RunUntilIdle();
        seen.typedWhileGrey = MidiDataBox().controller;
        AnswerMenu(4);
        Click(&box.kindField, 20, 9);
        RunUntilIdle();
        Type(&box.controllerField, "Volume\r");
        RunUntilIdle();
        seen.controller = MidiDataBox().controller;
        seen.controllerText = box.controllerField.text;

        fw::ChooseFromMenuBar(frame, 57643);
        RunUntilIdle();
        seen.undone = testsupport::ScoreBytesWithoutWindow(*doc) == start;

        // What the floating bar's close button does.
        frame->ShowControlBar(&box, FALSE);
        RunUntilIdle();
        seen.closedKind = g_model.dataDisplayKind;
        seen.closedShown = MidiDataBox().IsShown();
        fw::ChooseFromMenuBar(frame, 32874);
        RunUntilIdle();
        seen.reopenedKind = g_model.dataDisplayKind;
    };
    Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(seen.shown) << "Edit > MIDI 数据 shows the box";
    EXPECT_EQ(seen.kind, 2) << "the kind menu's third entry is velocity";
    EXPECT_EQ(seen.shownKind, 2);
    EXPECT_EQ(seen.after, std::min(127, seen.before + 5)) << "five steps of four pixels up";
    EXPECT_EQ(seen.position, seen.expectedPosition);
    EXPECT_EQ(seen.undo, 1) << "one undo entry";
    EXPECT_EQ(seen.typedWhileGrey, 0) << "a grey controller field takes no typing";
    EXPECT_EQ(seen.controller, 7);
    EXPECT_EQ(seen.controllerText, "Volume");
    EXPECT_TRUE(seen.undone) << "Edit > Undo gives the score back";
    EXPECT_EQ(seen.closedKind, 0) << "a closed box shows no data in the score";
    EXPECT_FALSE(seen.closedShown);
    EXPECT_EQ(seen.reopenedKind, 3) << "shown again, the box's kind";
}

}  // namespace
