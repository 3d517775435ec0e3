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
    struct Seen {
        std::vector<fw::MenuBarEntryState> entries;
        std::vector<bool> changed;
        std::string window;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        if (!wnd) return;
        CZelView* view = wnd->GetView();
        auto bytes = [doc] { return testsupport::ScoreBytesWithoutWindow(*doc); };
        seen.window = testsupport::ScriptWindowLine(*doc);
        ui::RunUntilIdle();
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            doc->GetSelection()->ClearAll();
            ui::RunUntilIdle();
            fw::ChooseFromMenuBar(frame, 57642);
            ui::RunUntilIdle();
            const std::vector<std::uint8_t> before = bytes();
            switch (s.way) {
            case Way::MenuBar: seen.entries.push_back(fw::ChooseFromMenuBar(frame, s.id)); break;
            case Way::CtrlR: ui::Key(view, 'R', ui::kCtrl); break;
            case Way::Routed: doc->OnCommandRange(int(s.id)); break;
            }
            ui::RunUntilIdle();
            seen.changed.push_back(bytes() != before);
            const std::string path = dir.path() + "/app" + std::to_string(k) + ".zel";
            doc->OnSaveDocument(path.c_str());
            // Undo for the next step.
            fw::ChooseFromMenuBar(frame, 57643);
            ui::RunUntilIdle();
        }
    };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    for (const fw::MenuBarEntryState& e : seen.entries) {
        EXPECT_TRUE(e.found);
        EXPECT_TRUE(e.enabled);
    }
    ASSERT_EQ(seen.changed.size(), steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        EXPECT_TRUE(seen.changed[k]) << steps[k].what;
        EXPECT_EQ(testsupport::ScriptStepDifference(dir.path(), k, file,
                                                    seen.window + "cmd 57642\ncmd " + std::to_string(steps[k].id) + "\n"),
                  "")
            << steps[k].what;
    }
}

}  // namespace
