// The page's pop-up menu on a score's marks in the running program: a right click on an ending
// and "设置属性..." run the ending's edit, as its double click does; a right click on a staff text
// and "设置围框属性..." run its enclosure's edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "chrome/MainToolBar.h"
#include "framework/Globals.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "support/CommandRecorder.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

// An ending over bar 5 and a staff text in track 0's bar 6.
constexpr const char* kScript =
    "new 1\n"
    "ending 5 1\n"
    "text 0 6 0 \"Solo\" kind=1 size=14 y=-700\n"
    "save items.zel\n";

constexpr UINT kItemProperties = 32918, kEnclosure = 4118;

// The first live mark the test accepts: one of a bar's own items (track -1) or a record of the
// track's bars, with its bar.
std::pair<CBarItem*, int> FindMark(CScore* score, int track, const std::function<bool(CBarItem*)>& want) {
    for (int b = 0; b < score->GetBarCount(); ++b) {
        if (track < 0) {
            CItemArray* own = score->GetBar(b)->GetItemArray();
            for (int i = 0; own && i < own->GetCount(); ++i) {
                auto* it = static_cast<CBarItem*>(own->GetAt(i));
                if (!it->IsRemoved() && want(it)) return {it, b};
            }
            continue;
        }
        CTrkBar* tb = score->GetTrkBar(track, b);
        for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem())
            if (!it->IsRemoved() && want(it)) return {it, b};
    }
    return {nullptr, -1};
}

// The item's bounds on its page, measured in its own bar and staff as the page draws it.
RECT BoundsOf(CScore* score, CBarItem* item, int bar, int track) {
    score->GetBar(bar)->MakeCurrent();
    if (CTrkBar* tb = score->GetTrkBar(std::max(track, 0), bar)) tb->SetCurrent();
    item->VerifyTrack();
    RECT r{};
    item->GetBounds(&r);
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

class ItemPopupEditApp : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(ItemPopupEditApp, PopUpEntriesRunTheMarksEdits) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/items.zs");
        out << kScript;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "items.zs", &log, dir.path()), 0) << log;

    struct Case {
        const char* what;
        int track;  // -1: one of the bar's own items
        std::function<bool(CBarItem*)> want;
        bool atTopLeft;  // the ending is taken by its hook's top
        UINT entry;
        const char* operation;
    };
    const std::vector<Case> cases = {
        {"an ending's properties", -1, [](CBarItem* i) { return i->IsEnding(); }, true, kItemProperties, "CEndingTask"},
        {"a staff text's enclosure", 0, [](CBarItem* i) { return i->IsText(); }, false, kEnclosure,
         "CEditEnclosureTask"},
    };
    std::vector<std::vector<std::string>> made;
    std::vector<bool> found;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = app.OpenDocumentFile((dir.path() + "/items.zel").c_str());
        ASSERT_NE(doc, nullptr);
        app.SetActiveDocument(doc);
        RunUntilIdle();
        auto* wnd = testsupport::ActiveScoreWindow();
        ASSERT_NE(wnd, nullptr);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        Click(g_app.mainToolBar->FindButton(ToolState::kSelect), 12, 12);
        RunUntilIdle();
        for (const Case& c : cases) {
            const auto [item, bar] = FindMark(score, c.track, c.want);
            found.push_back(item != nullptr);
            made.emplace_back();
            if (!item) continue;
            const RECT r = BoundsOf(score, item, bar, c.track);
            const RECT paper = score->GetPage(0)->GetPaperRect();
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (c.atTopLeft) at = POINT{r.left + 1, r.top + 1};
            const int x = int(at.x - paper.left), y = int(at.y - paper.top);
            AnswerMenu(c.entry);
            commandtest::MadeTasks tasks;
            Move(pane, x, y);
            Click(pane, x, y, kRight);
            RunUntilIdle();
            made.back() = tasks.classes;
            doc->GetSelection()->ClearAll();
            doc->GetSelection()->Recount();
            RunUntilIdle();
        }
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    ASSERT_EQ(made.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        ASSERT_TRUE(found[k]) << cases[k].what << ": the script made no such mark\n" << log;
        EXPECT_EQ(made[k], std::vector<std::string>{cases[k].operation}) << cases[k].what;
    }
}
