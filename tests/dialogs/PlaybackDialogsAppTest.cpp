// The playback dialogs reached in the running program as a user reaches them, on the mixed score
// with a forte, a crescendo, a trill, an expression and a text symbol added: Score >
// Articulations from the menu bar, the forte's pop-up Edit, a double click on the trill with the
// ornaments' trill tool, and a double click on the hairpin, the expression and the symbol with
// the select tool. Each OK saves the score the same script run saves and is one undo step, which gives the
// score back; each Cancel changes no byte and adds no undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "chrome/MainToolBar.h"
#include "chrome/ToolBox.h"
#include "dialogs/ArticulationDlg.h"
#include "dialogs/CrescDlg.h"
#include "dialogs/DynaDlg.h"
#include "dialogs/ExprDlg.h"
#include "dialogs/ItemPlaybackDlg.h"
#include "edit/MarkTask.h"
#include "dialogs/OrnamentDlgs.h"
#include "framework/Dialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/PaletteClick.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

namespace ui = fw::uitest;

constexpr UINT kArticulations = 33014, kItemProperties = 32918;
constexpr int kNoteType = 144;

// The marks and items added to the mixed score: a forte on track 0's bar 1, a crescendo on
// track 1's bar 1, a trill on the first note of track 0's bar 1 (a single head: a click on a
// chord's mark takes the chord's heads as a group), "rit." on track 1's bar 3 and a text
// symbol on track 0's bar 7.
std::string MarksScript() {
    return "open " + testsupport::TestDataPath("edit/mixed.zel") +
           "\n"
           "dynamic 0 1 0 6\n"
           "hairpin 1 1 0 0 900\n"
           "mark 0 1 1 0\n"
           "expr 1 3 0 rit. printed\n"
           "symbol 0 7 0 65 face=1 size=18 y=-500\n"
           "save marks.zel\n";
}

// The live record of the type in track t's bar b that comes after `skip` others, -1 none.
int IndexOf(CScore* score, int t, int b, int type, int skip = 0) {
    CTrkBar* tb = score->GetTrkBar(t, b);
    int index = 0;
    for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem(), ++index)
        if (!i->IsRemoved() && i->TypeCode() == type && skip-- == 0) return index;
    return -1;
}

CBarItem* RecordAt(CScore* score, int t, int b, int index) {
    CTrkBar* tb = score->GetTrkBar(t, b);
    CBarItem* i = tb->GetItems();
    for (int k = 0; i && k < index; ++k) i = i->NextItem();
    return i;
}

// An item's middle in the pane, measured in its own bar and staff as the page draws it.
POINT MiddleOf(CScore* score, int t, int b, int index) {
    score->GetBar(b)->MakeCurrent();
    CTrkBar* tb = score->GetTrkBar(t, b);
    tb->SetCurrent();
    CBarItem* item = RecordAt(score, t, b, index);
    item->VerifyTrack();
    RECT r{};
    item->GetBounds(&r);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    return POINT{LONG((r.left + r.right) / 2 - paper.left), LONG((r.top + r.bottom) / 2 - paper.top)};
}

CPagePane* Pane() {
    auto* wnd = testsupport::ActiveScoreWindow();
    return wnd ? wnd->GetView()->GetPane(0) : nullptr;
}

// A point of the pane where the pointer, resting, finds mark m of the note (the hover's own hit
// test: the note, the mark tool's part, the mark's index); x -1 when none lies near the note.
POINT MarkPoint(CZelDoc* doc, CScore* score, int t, int b, int index, int m) {
    score->GetBar(b)->MakeCurrent();
    score->GetTrkBar(t, b)->SetCurrent();
    CBarItem* note = RecordAt(score, t, b, index);
    note->VerifyTrack();
    RECT r{};
    note->GetBounds(&r);
    const RECT paper = score->GetPage(0)->GetPaperRect();
    CPagePane* pane = Pane();
    for (LONG y = r.top; y <= r.bottom; y += 2)
        for (LONG x = r.left; x <= r.right; x += 2) {
            const POINT at{x - paper.left, y - paper.top};
            ui::Move(pane, int(at.x), int(at.y));
            ui::RunUntilIdle();
            if (doc->paneLocation.item == note && g_model.hitTool == CEditMarkTask::kMenu && g_model.hitPart == m)
                return at;
        }
    return POINT{-1, -1};
}

void SelectTool() {
    ui::Click(g_app.mainToolBar->FindButton(ToolState::kSelect), 12, 12);
    ui::RunUntilIdle();
}

void DoubleClick(POINT at) {
    CPagePane* pane = Pane();
    ui::Move(pane, int(at.x), int(at.y));
    ui::Click(pane, int(at.x), int(at.y));
    ui::Click(pane, int(at.x), int(at.y), ui::kLeft, ui::kNone, 2);
    ui::RunUntilIdle();
}

// What a dialog is given: fields typed or clicked in order, then OK or Cancel.
struct Step {
    int id;
    const char* text;  // nullptr: a click on the control
};
void Answer(std::vector<Step> steps, bool cancel) {
    ui::OnNextModal([steps, cancel](CDialog& d) {
        for (const Step& s : steps) {
            if (!s.text) {
                ui::ClickControl(&d, s.id);
                continue;
            }
            const int id = s.id;
            const std::string text = s.text;
            ui::Call([&d, id, text] { d.SetDlgItemText(id, text.c_str()); });
        }
        ui::ClickControl(&d, cancel ? IDCANCEL : IDOK);
    });
}

struct Case {
    const char* what;
    UINT dialog;
    std::vector<Step> steps;
    // How the user opens the dialog, and the script lines that give the same edit.
    std::function<void(CFrameWnd*, CZelDoc*, std::string*)> open;
};

class PlaybackDialogsApp : public testsupport::AppTest {};

TEST_F(PlaybackDialogsApp, EachDialogOpensThroughTheMainFrameAndItsOkIsTheScriptsEdit) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/marks.zs");
        out << MarksScript();
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "marks.zs", &log, dir.path()), 0) << log;
    const std::string marks = dir.path() + "/marks.zel";

    const std::vector<Case> cases = {
        {"Score > Articulations: the marcato held for half a second", CEditMarkDlg::kTemplateId,
         {{CEditMarkDlg::kHold, nullptr}, {CEditMarkDlg::kHoldTime, "5"}},
         [](CFrameWnd* frame, CZelDoc* doc, std::string* script) {
             doc->SetCurrentBar(0, true);
             doc->location.insertionPlaced = 1;
             fw::ChooseFromMenuBar(frame, kArticulations);
             *script = "at 0\nanswer ok 14=1 15=5\ncmd 33014\n";
         }},
        {"a double click on the crescendo: its start at 10", CCrescDlg::kTemplateId, {{11, "10"}},
         [](CFrameWnd*, CZelDoc* doc, std::string* script) {
             SelectTool();
             CScore* score = doc->GetScore();
             const int index = IndexOf(score, 1, 1, 19);
             score->GetBar(1)->MakeCurrent();
             score->GetTrkBar(1, 1)->SetCurrent();
             RECT r{};
             RecordAt(score, 1, 1, index)->GetBounds(&r);
             const RECT paper = score->GetPage(0)->GetPaperRect();
             DoubleClick(POINT{LONG(r.left + 1 - paper.left), LONG((r.top + r.bottom) / 2 - paper.top)});
             *script = "answer ok 11=10\nhit 1 1 " + std::to_string(index) + "\ncmd 4115\n";
         }},
        {"a double click on the expression: \"dolce\"", CExprDlg::kTemplateId, {{CExprDlg::kText, "dolce"}},
         [](CFrameWnd*, CZelDoc* doc, std::string* script) {
             SelectTool();
             CScore* score = doc->GetScore();
             const int index = IndexOf(score, 1, 3, 37);
             DoubleClick(MiddleOf(score, 1, 3, index));
             *script = "answer ok 7=dolce\nhit 3 1 " + std::to_string(index) + "\ncmd 4105\n";
         }},
        {"the forte's pop-up Edit: velocity 70", CDynaDlg::kTemplateId, {{CDynaDlg::kValue, "70"}},
         [](CFrameWnd*, CZelDoc* doc, std::string* script) {
             SelectTool();
             CScore* score = doc->GetScore();
             const int index = IndexOf(score, 0, 1, CDynamic::kType);
             const POINT at = MiddleOf(score, 0, 1, index);
             ui::AnswerMenu(kItemProperties);
             ui::Move(Pane(), int(at.x), int(at.y));
             ui::Click(Pane(), int(at.x), int(at.y), ui::kRight);
             ui::RunUntilIdle();
             *script = "answer ok " + std::to_string(CDynaDlg::kValue) + "=70\nhit 1 0 " + std::to_string(index) +
                       "\ncmd 4103\n";
         }},
        {"the trill double-clicked with the ornaments' trill: sixty-fourths", CTrillDlg::kTemplateId,
         {{CTrillDlg::kFirstRate + 4, nullptr}},
         [](CFrameWnd*, CZelDoc* doc, std::string* script) {
             testsupport::ClickPalette(kOrnamentsPalette, 0);
             CScore* score = doc->GetScore();
             const int index = IndexOf(score, 0, 1, kNoteType);
             const POINT at = MarkPoint(doc, score, 0, 1, index, 0);
             ASSERT_GE(at.x, 0) << "no point of the pane hits the trill";
             DoubleClick(at);
             // The script's double click at the same point of the view, with the same tool.
             RECT r{};
             Pane()->GetWindowRect(&r);
             testsupport::ActiveScoreWindow()->GetView()->ScreenToClient(&r);
             *script = "tool 906 button 0\nanswer ok " + std::to_string(CTrillDlg::kFirstRate + 4) + "=1\nclick @" +
                       std::to_string(at.x + r.left) + ":" + std::to_string(at.y + r.top) + " double\n";
         }},
        {"a double click on the symbol: not played, 30 ticks late", CPlaybackDlg::kTemplateId,
         {{CPlaybackDlg::kPlays, nullptr}, {CPlaybackDlg::kOffset, "30"}, {CPlaybackDlg::kPlays, nullptr}},
         [](CFrameWnd*, CZelDoc* doc, std::string* script) {
             SelectTool();
             CScore* score = doc->GetScore();
             const int index = IndexOf(score, 0, 7, 22);
             DoubleClick(MiddleOf(score, 0, 7, index));
             *script = "answer ok 3=0 4=30 3=0\nhit 7 0 " + std::to_string(index) + "\ncmd 4111\n";
         }},
    };

    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        for (const bool cancel : {false, true}) {
            const std::string tag = std::to_string(k) + (cancel ? "c" : "");
            const std::string start = dir.path() + "/start" + tag + ".zel", edited = dir.path() + "/program" + tag + ".zel",
                              undone = dir.path() + "/undone" + tag + ".zel";
            std::string script, window;
            std::vector<UINT> modals;
            int undoSteps = -1;
            fw::ResetAllGlobals();
            fw::EnsureGraphics();
            testsupport::RunOnScoreFile(marks, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) {
                window = testsupport::ScriptWindowLine(*doc);
                ASSERT_TRUE(doc->OnSaveDocument(start.c_str()));
                Answer(c.steps, cancel);
                c.open(frame, doc, &script);
                ui::RunUntilIdle();
                modals = ui::ModalsRun();
                undoSteps = doc->GetUndoCount();
                doc->GetSelection()->ClearAll();
                ASSERT_TRUE(doc->OnSaveDocument(edited.c_str()));
                if (undoSteps > 0) doc->Undo();
                ASSERT_TRUE(doc->OnSaveDocument(undone.c_str()));
            });
            EXPECT_NE(std::find(modals.begin(), modals.end(), c.dialog), modals.end()) << "dialog " << c.dialog;
            if (cancel) {
                EXPECT_EQ(undoSteps, 0);
                EXPECT_EQ(testsupport::ScoreDifference(edited, start), "") << "a Cancel changes no byte";
                continue;
            }
            EXPECT_EQ(undoSteps, 1);
            EXPECT_EQ(testsupport::ScoreDifference(undone, start), "") << "the undo gives the score back";
            const std::string zs = dir.path() + "/script" + tag + ".zs", saved = dir.path() + "/script" + tag + ".zel";
            {
                std::ofstream f(zs);
                f << "open " << marks << "\n" << window << script << "paint\nsave " << saved << "\n";
            }
            std::string out;
            ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out, dir.path()), 0) << script << out;
            EXPECT_EQ(testsupport::ScoreDifference(edited, saved), "") << script;
        }
    }
}

}  // namespace
