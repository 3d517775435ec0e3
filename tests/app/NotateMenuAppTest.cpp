// Notate, Notate As and Improv as the user gives them in the running program, each compared with
// zelscript on a score of performance notes and tied notes: Note > Convert picked from the main
// frame's menu bar and Ctrl+R typed in the score window on the whole score selected, Note >
// Notate As > Single Note from the menu bar, and Improv through the document's command routing
// (no entry of the main frame carries it yet). Each saved score equals the script tool's run of
// the same command on the same selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/RvqUtil.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/RunTool.h"
#include "support/SavedScore.h"
#include "support/ScoreSteps.h"
#include "support/TestData.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

namespace ui = fw::uitest;

// How the user gives a command.
enum class Way { MenuBar, CtrlR, Routed };

struct Step {
    const char* what;
    UINT id;
    Way way;
};

class NotateMenuApp : public testsupport::AppTest {};

TEST_F(NotateMenuApp, ConvertCtrlRSingleNoteAndImprovSaveWhatTheScriptSaves) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::vector<Step> steps = {
        {"Note > Convert", 35800, Way::MenuBar},
        {"Ctrl+R", 35800, Way::CtrlR},
        {"Note > Notate As > Single Note", 35706, Way::MenuBar},
        {"Improv", 926, Way::Routed},
    };
    const std::string file = testsupport::TestDataPath("edit/perfnotes.zel");
    testsupport::ScoreStepsSeen seen;
    testsupport::ScoreStepHooks hooks;
    hooks.select = [](testsupport::ScoreStep& at) { fw::ChooseFromMenuBar(at.frame, 57642); };
    hooks.act = [&steps](testsupport::ScoreStep& at) {
        const Step& s = steps[at.k];
        switch (s.way) {
        case Way::MenuBar: at.Choose(s.id); break;
        case Way::CtrlR: ui::Key(at.view, 'R', ui::kCtrl); break;
        case Way::Routed: at.doc->OnCommandRange(int(s.id)); break;
        }
    };
    testsupport::RunningApp app;
    app.whileRunning = [&] { testsupport::RunScoreSteps(app, steps.size(), dir.path(), hooks, seen); };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    testsupport::ExpectStepsSaveWhatTheScriptsSave(
        seen, steps.size(), dir.path(), file,
        [&steps](std::size_t k) { return "cmd 57642\ncmd " + std::to_string(steps[k].id) + "\n"; },
        [&steps](std::size_t k) { return std::string(steps[k].what); });
}

// The stems of the live notes of a track's bar, in run order: 'u' up, 'd' down.
std::string Stems(CScore& score, int track, int bar) {
    std::string stems;
    CTrkBar* tb = score.GetTrkBar(track, bar);
    for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote()) stems += static_cast<CRawNote*>(item)->IsStemUp() ? 'u' : 'd';
    return stems;
}

// Notated results take their stems as entry gives them, whatever the notes they came from had:
// Note > Notate As > Triplet on a C and an E below the middle line whose stems point down (a
// triplet quarter and eighth, both stemmed up, their "3" above), Note > Convert on performance
// notes D, G, A and the D above the middle line (up, up, up, down), and
// Note > Move to the track below of a middle C stemmed up on the treble staff (on the bass staff
// it stands above the middle line: down).
TEST_F(NotateMenuApp, NotatedAndMovedNotesTakeTheirStemsAsEntered) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    const std::string made = dir.path() + "/stems.zel";
    {
        std::ofstream f(dir.path() + "/stems.zs");
        f << "new 1\n"
             "note 0 0 0 4 -6m60d300 dots=1 down\nnote 0 0 360 5 -4m64d100 down\n"
             "note 0 1 0 3 -5m62 perf\nnote 0 1 480 3 -2m67 perf\nnote 0 1 960 3 -1m69 perf\nnote 0 1 1440 3 2m74 perf\n"
             "note 0 2 0 3 -6m60 up\nsave "
          << made << "\n";
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", dir.path() + "/stems.zs", &out), 0) << out;
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    struct Seen {
        std::string triplet, notated, moved;
        int tupletsAbove = 0, tuplets = 0;
    } seen;
    testsupport::RunOnScoreFile(made, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) {
        CScore& score = *doc->GetScore();
        const auto choose = [&](int bar, UINT id) {
            CSelect* sel = doc->GetSelection();
            sel->ClearAll();
            sel->SelectSpan(0, bar, 0, 0, bar, 1024, true);
            sel->Recount();
            ui::RunUntilIdle();
            fw::ChooseFromMenuBar(frame, id);
            ui::RunUntilIdle();
        };
        choose(0, 35704);
        seen.triplet = Stems(score, 0, 0);
        for (CBarItem* item = score.GetTrkBar(0, 0)->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->TypeCode() == CTuplet::kType) {
                ++seen.tuplets;
                if (static_cast<CTuplet*>(item)->Hook() > 0) ++seen.tupletsAbove;
            }
        choose(1, 35800);
        seen.notated = Stems(score, 0, 1);
        choose(2, 35603);
        seen.moved = Stems(score, 1, 2);
    });
    EXPECT_EQ(seen.triplet, "uu") << "Notate As > Triplet";
    EXPECT_EQ(seen.tuplets, 1);
    EXPECT_EQ(seen.tupletsAbove, 1) << "the triplet's 3 stands on the stems' side";
    EXPECT_EQ(seen.notated, "uuud") << "Note > Convert";
    EXPECT_EQ(seen.moved, "d") << "Note > Move to the track below";
}

}  // namespace
