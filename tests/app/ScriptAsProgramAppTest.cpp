// zelscript runs as the program runs: each case is given once in the running program (its main
// frame's menu bar, keys typed in the score window, a palette's button clicked with Ctrl held)
// and once as a script, each on a fresh start with the same score, and the two saved scores must
// be the same. The script's set-up registers what start-up registers, so a typed key as its first
// edit, the palette's chosen button and Edit > Select > None behave as in the program.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "chrome/ToolBox.h"
#include "framework/Gdi.h"
#include "framework/Dialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Select.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/RvqUtil.h"
#include "support/AppScore.h"
#include "support/LayoutAnswers.h"
#include "support/PaletteClick.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

namespace ui = fw::uitest;

constexpr UINT kSelectAll = 57642, kSelectNone = 32901, kKeySignature = 34005, kTimeSignature = 34006,
               kTempo = 34007, kTimeCode = 33018, kUndo = 57643;

// Measure > Key Signature from the menu bar at the insertion point's first bar, the dialog's key
// chooser moved to a position and the dialog answered with the button.
void ChooseKeyFromMenuBar(CFrameWnd* frame, CZelDoc* doc, int position, int button) {
    doc->SetCurrentBar(0, true);
    doc->location.insertionPlaced = 1;
    ui::OnNextModal([position, button](CDialog& d) {
        ui::Call([&d, position] {
            d.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), LPARAM(d.GetDlgItem(14)));
        });
        ui::ClickControl(&d, button);
    });
    fw::ChooseFromMenuBar(frame, kKeySignature);
    ui::RunUntilIdle();
}

// A Measure or Score entry (time signature, tempo, time code) from the menu bar at the first
// bar, the dialog's fields set in turn (as `answer` sets them) and the dialog answered with the
// button.
void ChooseWithFieldsFromMenuBar(CFrameWnd* frame, CZelDoc* doc, UINT command,
                                 std::vector<std::pair<int, std::string>> fields, int button) {
    doc->SetCurrentBar(0, true);
    doc->location.insertionPlaced = 1;
    ui::OnNextModal([fields, button](CDialog& d) {
        for (const auto& [id, text] : fields) d.SetDlgItemText(id, text.c_str());
        ui::ClickControl(&d, button);
    });
    fw::ChooseFromMenuBar(frame, command);
    ui::RunUntilIdle();
}

struct Case {
    const char* what;
    std::function<void(CFrameWnd*, CZelDoc*)> inProgram;  // what the user does
    std::string script;                                   // the same as script lines
};

// Every note selected from the menu bar, as Edit > Select All selects it.
void SelectAll(CFrameWnd* frame) {
    fw::ChooseFromMenuBar(frame, kSelectAll);
    ui::RunUntilIdle();
}

// The first note of track 0's bar 0 selected with all its heads, as `select note 0 0 I` marks it.
int SelectFirstNote(CZelDoc* doc) {
    CTrkBar* tb = doc->GetScore()->GetTrkBar(0, 0);
    int index = 0;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem(), ++index)
        if (!item->IsRemoved() && item->IsNote()) {
            static_cast<CRawNote*>(item)->DeselectPart(CRawNote::kAllHeads);
            doc->GetSelection()->MarkItem(item, CSelect::kWhole, tb);
            return index;
        }
    return -1;
}

class ScriptAsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    // The case run in the program: its saved score's path, and the window's line for the script.
    std::string RunInProgram(const Case& c, int k, std::string* window) {
        const std::string path = dir.path() + "/program" + std::to_string(k) + ".zel";
        fw::ResetAllGlobals();
        testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
            *window = testsupport::ScriptWindowLine(*doc);
            c.inProgram(frame, doc);
            ui::RunUntilIdle();
            doc->OnSaveDocument(path.c_str());
        });
        return path;
    }

    // The script's lines run on the same score in its window, painted as the window paints it.
    std::string RunScript(const std::string& lines, const std::string& window, const std::string& name) {
        const std::string saved = dir.path() + "/" + name + ".zel", zs = dir.path() + "/" + name + ".zs";
        {
            std::ofstream f(zs);
            f << "open " << testsupport::TestDataPath("edit/mixed.zel") << "\n" << window << lines << "paint\nsave " << saved
              << "\n";
        }
        std::string out;
        EXPECT_EQ(testsupport::RunTool("zelscript", zs, &out, dir.path()), 0) << lines << out;
        return saved;
    }

    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(ScriptAsProgram, EachCaseSavesTheSameScoreFromTheScriptAsFromTheProgram) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const std::vector<Case> cases = {
        {"4 typed as the first edit: every selected note a quarter",
         [](CFrameWnd* frame, CZelDoc* doc) {
             SelectAll(frame);
             ui::Type(testsupport::ActiveScoreWindow()->GetView(), "4");
             (void)doc;
         },
         "cmd 57642\npress 4\n"},
        {"the heads palette's fourth head, Ctrl held: the selected notes take it (4903)",
         [](CFrameWnd* frame, CZelDoc*) {
             SelectAll(frame);
             testsupport::ClickPalette(kHeadsPalette, 3, ui::kCtrl);
         },
         "cmd 57642\ntool 907 button 3\ncmd 4903\n"},
        {"the tablature palette's third head, Ctrl held (4904)",
         [](CFrameWnd* frame, CZelDoc*) {
             SelectAll(frame);
             testsupport::ClickPalette(kTablaturePalette, 2, ui::kCtrl);
         },
         "cmd 57642\ntool 912 button 2\ncmd 4904\n"},
        // The articulations palette's buttons stand for the mark codes from 15 (the third is 17), and
        // the Ctrl held while the click applies the mark places it below.
        {"the articulations palette's third mark, Ctrl held (4007)",
         [](CFrameWnd* frame, CZelDoc*) {
             SelectAll(frame);
             testsupport::ClickPalette(kArticulationsPalette, 2, ui::kCtrl);
         },
         "cmd 57642\ntool 908 button 17\ncmd 4007 ctrl\n"},
        // The notes palette sends its reminder accidental with the accidental as the chosen button.
        {"a reminder accidental put on the selected notes (4000)",
         [](CFrameWnd* frame, CZelDoc* doc) {
             SelectAll(frame);
             g_toolState.tool = 903;
             g_toolState.button = 1;
             PaletteDocumentCommand()(*doc, 4000);
         },
         "cmd 57642\ntool 903 button 1\ncmd 4000\n"},
        {"a note selected, then Edit > Select > None",
         [](CFrameWnd* frame, CZelDoc* doc) {
             ASSERT_EQ(SelectFirstNote(doc), 0);
             ui::RunUntilIdle();
             fw::ChooseFromMenuBar(frame, kSelectNone);
         },
         "select note 0 0 0\nselect note none\n"},
        {"Measure > Key Signature: F major from the first bar",
         [](CFrameWnd* frame, CZelDoc* doc) { ChooseKeyFromMenuBar(frame, doc, 6, IDOK); },
         "at 0\nanswer ok 14=6\ncmd 34005\n"},
        // Compared with the score as it was opened: nothing changed.
        {"Measure > Key Signature cancelled",
         [](CFrameWnd* frame, CZelDoc* doc) { ChooseKeyFromMenuBar(frame, doc, 3, IDCANCEL); }, ""},
        {"Measure > Time Signature: 6/8 in two beats over the first two bars",
         [](CFrameWnd* frame, CZelDoc* doc) {
             ChooseWithFieldsFromMenuBar(frame, doc, kTimeSignature,
                                         {{6, "6"}, {7, "8"}, {8, "2"}, {31, "1"}, {32, "2"}}, IDOK);
         },
         "at 0\nanswer ok 6=6 7=8 8=2 31=1 32=2\ncmd 34006\n"},
        {"Measure > Time Signature cancelled",
         [](CFrameWnd* frame, CZelDoc* doc) {
             ChooseWithFieldsFromMenuBar(frame, doc, kTimeSignature, {{6, "5"}}, IDCANCEL);
         },
         ""},
        {"Measure > Tempo: 96 at the insertion point",
         [](CFrameWnd* frame, CZelDoc* doc) { ChooseWithFieldsFromMenuBar(frame, doc, kTempo, {{7, "96"}}, IDOK); },
         "at 0\nanswer ok 7=96\ncmd 34007\n"},
        {"Measure > Tempo: 60 over bars 2 and 3, the old tempo after them",
         [](CFrameWnd* frame, CZelDoc* doc) {
             ChooseWithFieldsFromMenuBar(frame, doc, kTempo, {{7, "60"}, {3, "2"}, {4, "3"}}, IDOK);
         },
         "at 0\nanswer ok 7=60 3=2 4=3\ncmd 34007\n"},
        {"Score > Time Code: from 1:02:03",
         [](CFrameWnd* frame, CZelDoc* doc) {
             ChooseWithFieldsFromMenuBar(frame, doc, kTimeCode, {{12, "1"}, {13, "2"}, {14, "3"}, {15, "0"}}, IDOK);
         },
         "at 0\nanswer ok 12=1 13=2 14=3 15=0\ncmd 33018\n"},
        {"Measure > Tempo cancelled",
         [](CFrameWnd* frame, CZelDoc* doc) { ChooseWithFieldsFromMenuBar(frame, doc, kTempo, {{7, "50"}}, IDCANCEL); },
         ""},
        // The main frame takes Ctrl+C and Ctrl+V typed into the score window: copy and paste.
        {"a note copied with Ctrl+C and pasted at bar 2 with Ctrl+V",
         [](CFrameWnd*, CZelDoc* doc) {
             ASSERT_EQ(SelectFirstNote(doc), 0);
             ui::RunUntilIdle();
             CZelView* view = testsupport::ActiveScoreWindow()->GetView();
             ui::Key(view, 'C', ui::kCtrl);
             ui::RunUntilIdle();
             doc->SetCurrentBar(2, true);
             doc->location.insertionPlaced = 1;
             ui::Key(view, 'V', ui::kCtrl);
         },
         "select note 0 0 0\npress ctrl+c\nat 2\npress ctrl+v\n"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        std::string window;
        const std::string program = RunInProgram(c, int(k), &window);
        ASSERT_FALSE(window.empty()) << c.what;
        const std::string script = RunScript(c.script, window, "script" + std::to_string(k));
        EXPECT_EQ(testsupport::ScoreDifference(program, script), "") << c.what;
        // Clearing the selection leaves the score as it was before the note was selected.
        if (c.script.find("select note none") != std::string::npos) {
            EXPECT_EQ(testsupport::ScoreDifference(script, RunScript("", window, "untouched")), "") << c.what;
        }
    }
}

// A Score or Measure entry from the menu bar with the insertion point in a bar, its dialog (when
// it has one) answered by the steps given.
void ChooseAtBarFromMenuBar(CFrameWnd* frame, CZelDoc* doc, int bar, UINT command,
                            std::function<void(CDialog&)> answer) {
    doc->SetCurrentBar(bar, true);
    doc->location.insertionPlaced = 1;
    ui::RunUntilIdle();
    if (answer) ui::OnNextModal(answer);
    fw::ChooseFromMenuBar(frame, command);
    ui::RunUntilIdle();
}

// What the score window shows, as a picture file's bytes: what its paints since the last picture
// left on it, or, repainted whole first, the score as it now is.
std::string WindowPicture(const std::string& path, bool repaintedWhole) {
    CZelView* view = testsupport::ActiveScoreWindow()->GetView();
    if (repaintedWhole) view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (!view->SaveImage(path)) return "";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The layout commands of the Score and Measure menus: each saves what the script saves, and the
// score window shows the new layout without a repaint of its own (its picture equals the picture
// of the window repainted whole, and differs from the picture before the command); after Edit >
// Undo too the window shows the score as it now is.
TEST_F(ScriptAsProgram, LayoutCommandsSaveAsTheScriptAndTheWindowShowsTheirLayout) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const testsupport::DialogAnswer threeBars = testsupport::ThreeBarsASystem(), landscape = testsupport::SevenInchesLandscape(),
                                    emptyHidden = testsupport::EmptyStavesHidden(),
                                    eightApart = testsupport::StavesEightSpacesApart();
    struct LayoutCase {
        const char* what;
        int bar;
        UINT command;
        std::function<void(CDialog&)> answer;
        std::string script;
        bool changesLayout = true;
    };
    const std::vector<LayoutCase> cases = {
        {"Score > Page Layout: three bars a system on every page", 0, 33002, threeBars.answer, threeBars.script},
        {"Score > Page Size: a page 7 inches wide turned to landscape", 0, 33003, landscape.answer, landscape.script},
        {"Score > Hide/Show Staves: the empty staves hidden automatically", 0, 33006, emptyHidden.answer,
         emptyHidden.script},
        {"Score > Respace Staves: staves eight spaces apart on every page", 0, 33010, eightApart.answer,
         eightApart.script},
        {"Score > Recalculate Layout", 0, 33011, nullptr, "cmd 33011\n"},
        {"Measure > Tighten: one more bar in the first system", 0, 34002, nullptr, "cmd 34002\n"},
        {"Measure > Split System at bar 2", 2, 34004, nullptr, "at 2\ncmd 34004\n"},
        // Every bar of the file holds its meter's length: the rebar leaves the layout as it is.
        {"Measure > Rebar from bar 1", 1, 34010, nullptr, "at 1\ncmd 34010\n", false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const LayoutCase& c = cases[k];
        const std::string program = dir.path() + "/layout" + std::to_string(k) + ".zel";
        const std::string picture = dir.path() + "/layout" + std::to_string(k) + ".png";
        std::string window, before, shown, whole, undoneShown, undoneWhole;
        fw::ResetAllGlobals();
        testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
            window = testsupport::ScriptWindowLine(*doc);
            doc->SetCurrentBar(c.bar, true);
            doc->location.insertionPlaced = 1;
            ui::RunUntilIdle();
            before = WindowPicture(picture, true);
            ChooseAtBarFromMenuBar(frame, doc, c.bar, c.command, c.answer);
            shown = WindowPicture(picture, false);
            whole = WindowPicture(picture, true);
            doc->OnSaveDocument(program.c_str());
            // Edit > Undo: the window shows the layout as it was.
            fw::ChooseFromMenuBar(frame, kUndo);
            ui::RunUntilIdle();
            undoneShown = WindowPicture(picture, false);
            undoneWhole = WindowPicture(picture, true);
        });
        ASSERT_FALSE(window.empty()) << c.what;
        const std::string script = RunScript("at " + std::to_string(c.bar) + "\n" + c.script, window,
                                             "layoutscript" + std::to_string(k));
        EXPECT_EQ(testsupport::ScoreDifference(program, script), "") << c.what;
        ASSERT_FALSE(whole.empty()) << c.what;
        EXPECT_TRUE(shown == whole) << c.what << ": the window shows a layout it did not repaint";
        if (c.changesLayout) { EXPECT_FALSE(before == whole) << c.what << ": the window shows no change"; }
        EXPECT_TRUE(undoneShown == undoneWhole) << c.what << ": after the undo the window shows a layout it did not repaint";
    }
}

}  // namespace
