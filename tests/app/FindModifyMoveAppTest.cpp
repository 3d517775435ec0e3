// Edit > Find, Note > Modify and Note > Move to the Track Below picked from the main frame's menu
// bar (its updates first) in the running program: each dialog opens through the main frame and
// Cancel leaves every byte of the score and no undo entry; OK finds (the first note selected),
// and Modify and the move change the score with one undo entry each.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "support/TestData.h"
#include "view/ZelWnd.h"

namespace {

namespace ui = fw::uitest;

class FindModifyMoveApp : public testsupport::AppTest {};

TEST_F(FindModifyMoveApp, DialogsOpenFromTheMenuBarCancelKeepsAndOkApplies) {
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 8; ++i) boxes.Answer(IDNO);
    struct Seen {
        UINT id;
        bool found = false, enabled = false, cancelKept = false, okChanged = false;
        int undoAfterCancel = -1, undoBefore = -1, undoAfterOk = -1;
        std::vector<UINT> dialogs;
    };
    std::vector<Seen> seen = {{32916}, {35001}, {35603}};
    SelectCriteria() = SelectionCriteria{};
    SelectCriteria().find.notesOn = 1;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc || !testsupport::ActiveScoreWindow()) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto bytes = [doc] { return testsupport::ScoreBytesWithoutWindow(*doc); };
        ui::RunUntilIdle();
        for (Seen& s : seen) {
            // The move has no dialog: it runs once.
            const bool dialog = s.id != 35603;
            for (const int button : {IDCANCEL, IDOK}) {
                if (!dialog && button == IDCANCEL) continue;
                // The whole score selected (Edit > Select All), the find from the start.
                doc->GetSelection()->ClearAll();
                ui::RunUntilIdle();
                if (s.id != 32916) fw::ChooseFromMenuBar(frame, 57642);
                doc->location.trackIndex = 0, doc->location.barIndex = 0, doc->location.time = 0;
                ui::RunUntilIdle();
                const auto before = bytes();
                const int selected = doc->GetSelection()->GetItemCount();
                s.undoBefore = doc->GetUndoPosition();
                const std::size_t modals = ui::ModalsRun().size();
                if (dialog) ui::OnNextModal([button](CDialog& d) { ui::ClickControl(&d, button); });
                const fw::MenuBarEntryState e = fw::ChooseFromMenuBar(frame, s.id);
                ui::RunUntilIdle();
                for (std::size_t k = modals; k < ui::ModalsRun().size(); ++k) s.dialogs.push_back(ui::ModalsRun()[k]);
                s.found = e.found, s.enabled = e.enabled;
                if (button == IDCANCEL) {
                    s.cancelKept = bytes() == before && doc->GetSelection()->GetItemCount() == selected;
                    s.undoAfterCancel = doc->GetUndoPosition();
                } else {
                    s.okChanged = s.id == 32916 ? doc->GetSelection()->GetItemCount() == 1 : bytes() != before;
                    s.undoAfterOk = doc->GetUndoPosition();
                    if (s.id != 32916) {
                        fw::ChooseFromMenuBar(frame, 57643);
                        ui::RunUntilIdle();
                    }
                }
            }
        }
    };
    ui::Session session;
    testsupport::RunProgram(app, {testsupport::TestDataPath("edit/mixed.zel")});
    ASSERT_TRUE(app.started);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(s.found);
        EXPECT_TRUE(s.enabled);
        EXPECT_TRUE(s.okChanged);
        if (s.id != 35603) {
            EXPECT_TRUE(s.cancelKept);
            EXPECT_EQ(s.undoAfterCancel, s.undoBefore);
            const UINT dialog = s.id == 32916 ? 354u : 250u;
            EXPECT_EQ(s.dialogs, (std::vector<UINT>{dialog, dialog}));
        } else {
            EXPECT_TRUE(s.dialogs.empty());
        }
        EXPECT_EQ(s.undoAfterOk, s.id == 32916 ? s.undoBefore : s.undoBefore + 1);
    }
    SelectCriteria() = SelectionCriteria{};
}

}  // namespace
