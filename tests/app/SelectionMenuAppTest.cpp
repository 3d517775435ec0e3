// The selection commands as the user gives them in the running program, each compared with
// zelscript: Note > Transpose, Quantize, Humanize, Notes to Raw Notes, Voice 2, Modify and Move to
// the Track Below and Edit > Hide, Set Colour and Playback Time picked from the main frame's menu
// bar on the whole score selected (their dialogs answered with OK, the colour's after a click on a
// palette cell),
// and the Up arrow pressed in the score window with one note selected. Each saved score equals
// the script tool's run of the same command on the same selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "dialogs/ColorDlg.h"
#include "edit/ModifyDlgs.h"
#include "framework/Input.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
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

// Every draw of the random source: the script's "random 5" gives the same.
int FixedDraw() { return 5; }

struct Step {
    const char* what;
    UINT id;
    bool dialog;         // the command's dialog is answered with OK
    bool arrow;          // the Up arrow pressed with the first note of track 0's bar 0 selected
    std::string script;  // what zelscript runs for it, after the same selection
    // What is done in the dialog before its OK (nothing when empty).
    std::function<void(CDialog&)> inDialog = {};
};

class SelectionMenuApp : public testsupport::AppTest {};

TEST_F(SelectionMenuApp, EachMenuCommandAndTheArrowKeySaveWhatTheScriptSaves) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    const std::vector<Step> steps = {
        {"Note > Transpose", 35000, true, false, "answer ok dialog\ncmd 35000\n"},
        {"Note > Quantize", 35003, true, false, "answer ok dialog\ncmd 35003\n"},
        {"Note > Humanize", 35002, true, false, "random 5\nanswer ok dialog\ncmd 35002\n"},
        {"Note > Notes to Raw Notes", 35801, false, false, "cmd 35801\n"},
        {"Edit > Hide", 32871, false, false, "cmd 32871\n"},
        {"the Up arrow", 1532, false, true, "cmd 1532\n"},
        // The palette's third cell, the default box cleared.
        {"Edit > Set Colour", 32873, true, false, "answer ok 5=0 4=30,6\ncmd 32873\n",
         [](CDialog& d) {
             ui::Call([&d] {
                 static_cast<CColorDlg&>(d).chosen = 2;
                 static_cast<CStdDlg&>(d).SetCheck(CColorDlg::kDefault, false);
             });
         }},
        {"Edit > Playback Time", 32878, true, false, "answer ok dialog\ncmd 32878\n"},
        {"Note > Voice 2", 35901, false, false, "cmd 35901\n"},
        {"Note > Move to the track below", 35603, false, false, "cmd 35603\n"},
        // Durations scaled to 50 %.
        {"Note > Modify", 35001, true, false, "answer ok 3=1 7=50\ncmd 35001\n",
         [](CDialog& d) {
             ui::Call([&d] {
                 auto& dlg = static_cast<CStdDlg&>(d);
                 dlg.SetComboSel(CModifyDlg::kOperation, CModifyDlg::kScale);
                 dlg.DispatchControl(CModifyDlg::kOperation);
                 dlg.SetInt(CModifyDlg::kValue, 50);
             });
         }},
    };
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    testsupport::ScoreStepsSeen seen;
    testsupport::ScoreStepHooks hooks;
    hooks.select = [&steps](testsupport::ScoreStep& at) {
        if (steps[at.k].arrow) {
            // Track 0's first note (a chord) selected whole, as a click on it selects it.
            CTrkBar* tb = at.doc->score->GetTrkBar(0, 0);
            at.doc->GetSelection()->MarkItem(tb->GetItems(), CSelect::kWhole, tb);
        } else {
            fw::ChooseFromMenuBar(at.frame, 57642);
        }
    };
    hooks.act = [&steps](testsupport::ScoreStep& at) {
        const Step& s = steps[at.k];
        g_model.randomSource = &FixedDraw;
        if (s.dialog)
            ui::OnNextModal([&s](CDialog& d) {
                if (s.inDialog) s.inDialog(d);
                ui::ClickControl(&d, IDOK);
            });
        {
            // The key state is the script's (nothing held) while the press is delivered: the
            // nudge moves once, as for a press that is let go at once.
            fw::inputtest::Script keys;
            if (s.arrow)
                ui::Key(at.view, VK_UP);
            else
                at.Choose(s.id);
            ui::RunUntilIdle();
        }
        g_model.randomSource = nullptr;
    };
    testsupport::RunningApp app;
    app.whileRunning = [&] { testsupport::RunScoreSteps(app, steps.size(), dir.path(), hooks, seen); };
    ui::Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    testsupport::ExpectStepsSaveWhatTheScriptsSave(
        seen, steps.size(), dir.path(), file,
        [&steps](std::size_t k) { return (steps[k].arrow ? "select note 0 0 0\n" : "cmd 57642\n") + steps[k].script; },
        [&steps](std::size_t k) { return std::string(steps[k].what); });
}

}  // namespace
