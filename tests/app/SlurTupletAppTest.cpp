// A slur and a triplet as the user makes them in the running program: three notes of a score
// selected with the mouse and made eighths, Note > Group > Slur picked from the menu bar, then
// "3" typed. The saved score equals zelscript's run of the same commands, and Edit > Undo
// (three times: the triplet, the slur, the eighths) gives the score back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/Gdi.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Select.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/RvqUtil.h"
#include "support/RunTool.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

using testsupport::Place;

class SlurTupletApp : public testsupport::AppTest {};

TEST_F(SlurTupletApp, MouseSelectionSlurFromTheMenuBarAndTypedThreeSaveWhatTheScriptSaves) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    fw::msgboxtest::Capture boxes;
    const std::string file = testsupport::TestDataPath("edit/mixed.zel");
    const std::string mine = dir.path() + "/app.zel", theirs = dir.path() + "/script.zel";
    struct Seen {
        std::vector<std::uint8_t> start, undone;
        fw::MenuBarEntryState slurEntry;
        int slurs = 0, tuplets = 0, undoSteps = 0;
        std::string script;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        CZelDoc* doc = app.GetActiveDocument();
        if (!doc) return;
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        auto* wnd = testsupport::ActiveScoreWindow();
        if (!wnd) return;
        CZelView* view = wnd->GetView();
        CPagePane* pane = view->GetPane(0);
        CScore* score = doc->GetScore();
        auto bytes = [doc] { return testsupport::ScoreBytesWithoutWindow(*doc); };
        auto place = [&](int track, int bar, int position, int staffPosition) {
            return testsupport::ScorePlace(*score, track, bar, position, staffPosition);
        };
        auto drag = [&](const Place& from, const Place& to) { testsupport::DragInSteps(pane, from, to); };
        RunUntilIdle();
        doc->GetSelection()->ClearAll();
        RunUntilIdle();
        seen.start = bytes();
        seen.script = "open " + file + "\nwindow mode " + std::to_string(doc->location.arrangementMode) + " zoom " +
                      std::to_string(doc->GetZoom()) + "\n";
        // The select tool's rubber band round the top staff's first bar: a chord and two notes.
        Click(g_app.mainToolBar->FindButton(800), 12, 12);
        RunUntilIdle();
        const Place from = place(0, 0, 4, 9), to = place(0, 0, 700, -11);
        drag(from, to);
        // "8": they become eighths; the band again selects the three.
        Type(view, "8");
        RunUntilIdle();
        drag(from, to);
        seen.slurEntry = fw::ChooseFromMenuBar(frame, 35301);
        RunUntilIdle();
        Type(view, "3");
        RunUntilIdle();
        seen.script += "tool 800\ndrag " + from.text + " " + to.text + "\ncmd 1004\ndrag " + from.text + " " + to.text +
                       "\ncmd 35301\ncmd 1106\npaint\nsave " + theirs + "\n";
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->TypeCode() == CSlur::kType) ++seen.slurs;
            if (it->TypeCode() == CTuplet::kType) ++seen.tuplets;
        });
        seen.undoSteps = doc->GetUndoPosition();
        doc->OnSaveDocument(mine.c_str());
        for (int i = 0; i < 3; ++i) {
            fw::ChooseFromMenuBar(frame, 57643);
            RunUntilIdle();
        }
        doc->GetSelection()->ClearAll();
        RunUntilIdle();
        seen.undone = bytes();
    };
    Session session;
    testsupport::RunProgram(app, {file});
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.slurEntry.found);
    EXPECT_TRUE(seen.slurEntry.enabled);
    EXPECT_EQ(seen.slurs, 1);
    EXPECT_EQ(seen.tuplets, 1);
    EXPECT_EQ(seen.undoSteps, 3) << "the eighths, the slur and the triplet";
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(seen.undone == seen.start) << "Edit > Undo gives the score back";
    const std::string zs = dir.path() + "/steps.zs";
    {
        std::ofstream f(zs);
        f << seen.script;
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    EXPECT_EQ(testsupport::ScoreDifference(mine, theirs), "");
}

// The note lines of zelscript's play log of a score file: "tick status key velocity" of every
// note on and off, in the order they go out.
std::vector<std::string> PlayedNotes(const std::string& file, const std::string& dir) {
    const std::string zs = dir + "/play.zs";
    {
        std::ofstream f(zs);
        f << "open " << file << "\nplay log to 1\n";
    }
    std::string out;
    EXPECT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    std::vector<std::string> notes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() == 4 && (fields[3][0] == '8' || fields[3][0] == '9')) notes.push_back(fields[1] + " " + fields[3]);
    }
    return notes;
}

// Note > Group > Tuplet on three eighths chosen with the mouse, the dialog's 3 in the time of 2
// confirmed as it opens: the score the program saves plays D, E and F at 0, 160 and 320, each for
// two thirds of what it played before (216, 240 and 120 ticks: 144, 160, 80), never over the
// next; G and the half note A follow at 480 and 720, and an eighth rest ends the bar.
TEST_F(SlurTupletApp, TupletFromTheMenuPlaysItsNotesInItsTime) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    const std::string made = dir.path() + "/eighths.zel", saved = dir.path() + "/tuplet.zel";
    {
        std::ofstream f(dir.path() + "/eighths.zs");
        f << "new 1\nnote 0 0 0 4 -5m62d216 up\nnote 0 0 240 4 -4m64 up\nnote 0 0 480 4 -3m65d120 up\n"
             "note 0 0 720 4 -2m67 up\nnote 0 0 960 2 -1m69 up\nsave "
          << made << "\n";
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", dir.path() + "/eighths.zs", &out), 0) << out;
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    bool dialogShown = false;
    int tuplets = 0;
    testsupport::RunOnScoreFile(made, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) {
        auto* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        RunUntilIdle();
        Click(g_app.mainToolBar->FindButton(800), 12, 12);
        RunUntilIdle();
        // The band from above the first eighth to below, short of the fourth (G at 720).
        CTrkBar* tb = score->GetTrkBar(0, 0);
        const int gColumn = tb->TickToFraction(720), fColumn = tb->TickToFraction(480);
        testsupport::DragInSteps(pane, testsupport::ScorePlace(*score, 0, 0, 0, 9),
                                 testsupport::ScorePlace(*score, 0, 0, (fColumn + gColumn) / 2, -11));
        fw::uitest::OnNextModal([&](CDialog& d) {
            dialogShown = true;
            fw::uitest::ClickControl(&d, IDOK);
        });
        fw::ChooseFromMenuBar(frame, 35303);
        RunUntilIdle();
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->TypeCode() == CTuplet::kType) ++tuplets;
        });
        doc->OnSaveDocument(saved.c_str());
    });
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(tuplets, 1);
    const std::vector<std::string> expected = {
        "0 90 3E 50",   "144 80 3E 00", "160 90 40 50", "320 80 40 00", "320 90 41 50",
        "400 80 41 00", "480 90 43 50", "720 80 43 00", "720 90 45 50", "1680 80 45 00",
    };
    EXPECT_EQ(PlayedNotes(saved, dir.path()), expected);
}

// The tuplet on a selection it cannot group says why: the two eighths D and E (480 ticks) as a
// triplet would give each member 160 ticks, no note value, so the command shows "所选音符的时值
// 不能组成这个连音。" and makes no tuplet and no undo entry.
TEST_F(SlurTupletApp, ATupletTheSelectionCannotMakeSaysWhy) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    const std::string made = dir.path() + "/eighths.zel";
    {
        std::ofstream f(dir.path() + "/eighths.zs");
        f << "new 1\nnote 0 0 0 4 -5m62 up\nnote 0 0 240 4 -4m64 up\nnote 0 0 480 4 -3m65 up\n"
             "note 0 0 720 4 -2m67 up\nnote 0 0 960 2 -1m69 up\nsave "
          << made << "\n";
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", dir.path() + "/eighths.zs", &out), 0) << out;
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    int tuplets = -1, undos = -1, selected = 0;
    std::vector<std::string> shown;
    testsupport::RunOnScoreFile(made, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) {
        auto* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        RunUntilIdle();
        Click(g_app.mainToolBar->FindButton(800), 12, 12);
        RunUntilIdle();
        // The band from above D to below, short of F (at 480).
        CTrkBar* tb = score->GetTrkBar(0, 0);
        const int eColumn = tb->TickToFraction(240), fColumn = tb->TickToFraction(480);
        testsupport::DragInSteps(pane, testsupport::ScorePlace(*score, 0, 0, 0, 9),
                                 testsupport::ScorePlace(*score, 0, 0, (eColumn + fColumn) / 2, -11));
        selected = doc->GetSelection()->noteCount;
        const std::size_t before = boxes.shown().size();
        fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
        fw::ChooseFromMenuBar(frame, 35303);
        RunUntilIdle();
        for (std::size_t i = before; i < boxes.shown().size(); ++i) shown.push_back(boxes.shown()[i].text);
        tuplets = 0;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->TypeCode() == CTuplet::kType) ++tuplets;
        });
        undos = doc->GetUndoCount();
    });
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(shown, std::vector<std::string>{fw::FromUtf8("所选音符的时值不能组成这个连音。")});
    EXPECT_EQ(tuplets, 0);
    EXPECT_EQ(undos, 0);
}

}  // namespace
