// Commands given one after another in the running program on one opened score, each compared
// afterwards with zelscript's run of the same command. Before each step the selection is cleared
// and the step makes its own; the step acts; the score is saved to FOLDER/appK.zel as File >
// Save As saves it; Edit > Undo from the menu bar takes the step back.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Select.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace testsupport {

struct ScoreStepsSeen {
    std::vector<fw::MenuBarEntryState> entries;  // the menu bar entries the steps picked
    std::vector<bool> changed;                   // whether each step changed the score
    // The score with nothing selected before each step and after its undo.
    std::vector<std::vector<std::uint8_t>> cleanBefore, cleanAfter;
    std::string window;  // zelscript's window line for the score's window
};

// What one step sees of the running program.
struct ScoreStep {
    CZelDoc* doc;
    CFrameWnd* frame;
    CZelView* view;
    std::size_t k;
    ScoreStepsSeen& seen;

    // Picks a menu bar entry and keeps what the menu bar showed of it.
    void Choose(UINT id) { seen.entries.push_back(fw::ChooseFromMenuBar(frame, id)); }
};

struct ScoreStepHooks {
    std::function<void(ScoreStep&)> select;  // makes the step's selection on the cleared one
    std::function<void(ScoreStep&)> act;     // gives the command
    std::function<int(std::size_t)> undos;   // how many undos take step k back (1 when empty)
};

// Runs `count` steps on the application's active score (from its whileRunning); false when the
// program shows no score.
inline bool RunScoreSteps(RunningApp& app, std::size_t count, const std::string& folder, const ScoreStepHooks& hooks,
                          ScoreStepsSeen& seen) {
    namespace ui = fw::uitest;
    CZelDoc* doc = app.GetActiveDocument();
    auto* wnd = ActiveScoreWindow();
    if (!doc || !wnd) return false;
    auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    auto bytes = [doc] { return ScoreBytesWithoutWindow(*doc); };
    seen.window = ScriptWindowLine(*doc);
    ui::RunUntilIdle();
    for (std::size_t k = 0; k < count; ++k) {
        ScoreStep step{doc, frame, wnd->GetView(), k, seen};
        doc->GetSelection()->ClearAll();
        ui::RunUntilIdle();
        seen.cleanBefore.push_back(bytes());
        if (hooks.select) hooks.select(step);
        ui::RunUntilIdle();
        const std::vector<std::uint8_t> before = bytes();
        hooks.act(step);
        ui::RunUntilIdle();
        seen.changed.push_back(bytes() != before);
        const std::string path = folder + "/app" + std::to_string(k) + ".zel";
        doc->OnSaveDocument(path.c_str());
        // The menu's command runs when the frame next takes its messages.
        for (int u = hooks.undos ? hooks.undos(k) : 1; u > 0; --u) {
            fw::ChooseFromMenuBar(frame, 57643);
            ui::RunUntilIdle();
        }
        doc->GetSelection()->ClearAll();
        ui::RunUntilIdle();
        seen.cleanAfter.push_back(bytes());
    }
    return true;
}

// Every entry picked was there and enabled; each step changed the score as `changes` says, its
// undo gave the score back, and its saved score equals zelscript's run of `script(k)` after the
// window line on the same score file. `what(k)` names the step in failures.
inline void ExpectStepsSaveWhatTheScriptsSave(const ScoreStepsSeen& seen, std::size_t count, const std::string& folder,
                                              const std::string& file,
                                              const std::function<std::string(std::size_t)>& script,
                                              const std::function<std::string(std::size_t)>& what,
                                              const std::function<bool(std::size_t)>& changes = {}) {
    for (const fw::MenuBarEntryState& e : seen.entries) {
        EXPECT_TRUE(e.found);
        EXPECT_TRUE(e.enabled);
    }
    ASSERT_EQ(seen.changed.size(), count);
    ASSERT_EQ(seen.cleanAfter.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(seen.changed[k], changes ? changes(k) : true) << what(k);
        EXPECT_TRUE(seen.cleanAfter[k] == seen.cleanBefore[k]) << what(k) << ": undo gives the score back";
        EXPECT_EQ(ScriptStepDifference(folder, k, file, seen.window + script(k)), "") << what(k);
    }
}

}  // namespace testsupport
