// Notate, Notate As and Improv as the user gives them in the running program, each compared with
// zelscript on a score of performance notes and tied notes: Note > Convert picked from the main
// frame's menu bar and Ctrl+R typed in the score window on the whole score selected, Note >
// Notate As > Single Note from the menu bar, and Improv through the document's command routing
// (no entry of the main frame carries it yet). Each saved score equals the script tool's run of
// the same command on the same selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Select.h"
#include "model/ZelDoc.h"
#include "platform/RvqUtil.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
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

}  // namespace
