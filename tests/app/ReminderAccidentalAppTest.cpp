// The notes palette's reminder accidentals in the running program: applied to a selected note
// and taken by a note entered while one is chosen, the head gets its accidental in parentheses
// (the parentheses bit, shown, and the room the parentheses take before it).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "framework/Globals.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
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

// One staff, two quarter notes (C and E) at the start of bar 0.
constexpr const char* kScript =
    "new 0\n"
    "enter note 0 0 0 0 3\n"
    "enter note 0 0 480 2 3\n"
    "save notes.zel\n";

// The room the parentheses take before the accidental, in the head's accidental offset.
constexpr int kParenthesesRoom = 12;

struct Head {
    bool found = false;
    int accidental = 0, offset = 0;
    bool parenthesized = false, forced = false;
};

Head HeadOf(CBarItem* item) {
    Head h;
    if (!item || !item->IsNoteOrRawNote()) return h;
    const NoteHead* head = static_cast<CRawNote*>(item)->Head(0);
    h.found = true;
    h.accidental = head->Accidental();
    h.offset = head->AccidentalOffset();
    h.parenthesized = (head->Byte(NoteHead::kAccByte) & NoteHead::kAccParens) != 0;
    h.forced = (head->Byte(NoteHead::kAccByte) & NoteHead::kAccForced) != 0;
    return h;
}

std::vector<CBarItem*> Notes(CScore* score, int bar) {
    std::vector<CBarItem*> out;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, bar), [&](CBarItem* it) {
        if (it->IsNote()) out.push_back(it);
    });
    return out;
}

}  // namespace

class ReminderAccidentalApp : public testsupport::AppTest {};

TEST_F(ReminderAccidentalApp, TheChosenReminderGoesOnTheSelectedNoteAndOnTheNoteEntered) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/notes.zs");
        out << kScript;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "notes.zs", &log, dir.path()), 0) << log;

    Head applied, untouched, entered;
    int notesAfterEntry = 0, pending = 0;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = app.OpenDocumentFile((dir.path() + "/notes.zel").c_str());
        ASSERT_NE(doc, nullptr);
        app.SetActiveDocument(doc);
        RunUntilIdle();
        auto* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const auto click = [&](int x, int y) {
            const int px = x - int(paper.left), py = y - int(paper.top);
            Move(pane, px + 3, py + 2);
            Move(pane, px, py);
            Click(pane, px, py);
            RunUntilIdle();
        };
        ASSERT_EQ(Notes(score, 0).size(), 2u);

        // The first note selected by the select tool, then the palette's reminder sharp with Ctrl
        // (which applies a choice to the selected notes at once).
        Click(g_app.mainToolBar->FindButton(ToolState::kSelect), 12, 12);
        RunUntilIdle();
        {
            CBarItem* first = Notes(score, 0)[0];
            CBar* bar = score->GetBar(0);
            CStaff* staff = score->GetTrkBar(0, 0)->GetStaff();
            click(bar->FractionToX(first->PositionField()) + 2,
                  staff->PositionToY(static_cast<CRawNote*>(first)->Head(0)->Position()));
        }
        testsupport::ClickPalette(kNotesPalette, CNoteTools::kFirstCourtesy, kCtrl);
        applied = HeadOf(Notes(score, 0)[0]);
        untouched = HeadOf(Notes(score, 0)[1]);

        // A note entered in bar 1 while the reminder sharp waits for it: the quarter note, then
        // the reminder sharp.
        testsupport::ClickPalette(kNotesPalette, 3);
        testsupport::ClickPalette(kNotesPalette, CNoteTools::kFirstCourtesy);
        pending = g_toolState.accidental;
        CBar* bar = score->GetBar(1);
        CStaff* staff = score->GetTrkBar(0, 1)->GetStaff();
        click(bar->FractionToX(0), staff->PositionToY(4));
        const std::vector<CBarItem*> notes = Notes(score, 1);
        notesAfterEntry = int(notes.size());
        if (!notes.empty()) entered = HeadOf(notes[0]);
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);

    struct Row {
        const char* what;
        Head head;
        bool reminder;
    };
    for (const Row& r : {Row{"the selected note", applied, true}, Row{"the note entered", entered, true},
                         Row{"the note not selected", untouched, false}}) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.head.found);
        EXPECT_EQ(r.head.parenthesized, r.reminder);
        if (!r.reminder) continue;
        EXPECT_EQ(r.head.accidental, 1) << "a sharp";
        EXPECT_TRUE(r.head.forced) << "a reminder is always shown";
        EXPECT_EQ(r.head.offset, kParenthesesRoom) << "room for the parentheses before the sign";
    }
    EXPECT_EQ(pending, 1) << "the sharp waits for the next note";
    EXPECT_EQ(notesAfterEntry, 1);
}
