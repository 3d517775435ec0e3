// The select tool on the score's words, marks and drawings in the running program: a double
// click on each opens its edit (the document command that makes its operation), the page's
// pop-up menu runs an ending's, a harp marking's and a staff text's edits, whose answered dialogs
// (and an end repeat's, double-clicked) save what the script tool saves, and a drag in the page
// pane moves a text, a graphic and a tempo mark as the hand moved them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "chrome/MainToolBar.h"
#include "dialogs/EnclosureDlg.h"
#include "dialogs/EndingDlg.h"
#include "dialogs/HarpDlg.h"
#include "edit/RepeatDlg.h"
#include "framework/Dialog.h"
#include "framework/Globals.h"
#include "framework/Mdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Graphic.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "support/AppScore.h"
#include "support/CommandRecorder.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/SavedScore.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

using ItemApp = testsupport::RunningApp;

// One of each kind, away from the bars' rests: a dynamic, a hairpin, an expression, a coda, an
// ending, a staff text, a text symbol, a rectangle, a harp marking and a tempo mark that shows
// its metronome mark (the new score's own shows nothing).
constexpr const char* kScript =
    "new 1\n"
    "dynamic 0 1 0 5\n"
    "hairpin 1 2 0 0 900 open=90\n"
    "expr 1 3 0 rit. style=1 end=450 printed\n"
    "jumper 4 1\n"
    "ending 5 1\n"
    "text 0 6 0 \"Solo\" kind=1 size=14 y=-700\n"
    "symbol 0 7 0 65 face=1 size=18 y=-500\n"
    "put 0 0 graphic 0 shape=0 place=300,245,340,270\n"
    "put 0 0 harp 0 place=110,520,110,520 pedals=-1,0,1,0,-1,1,0\n"
    "tempo 2 0 90\n"
    "save items.zel\n";

struct Found {
    CBarItem* item = nullptr;
    int bar = -1;
    int track = -1;  // -1: one of the bar's own items
};

// The first live item of the track's bars (or the bars' own items) that the test accepts.
Found Find(CScore* score, int track, const std::function<bool(CBarItem*)>& want) {
    for (int b = 0; b < score->GetBarCount(); ++b) {
        if (track >= 0) {
            Found f;
            trkbar::ForEachLiveItem(score->GetTrkBar(track, b), [&](CBarItem* it) {
                if (!f.item && want(it)) f = Found{it, b, track};
            });
            if (f.item) return f;
            continue;
        }
        CBar* bar = score->GetBar(b);
        CBarItem* it = bar->GetFirstItem();
        for (int i = 0, n = bar->GetItemCount(); it && i < n; ++i, it = it->NextItem())
            if (!rec::IsRemoved(it) && want(it)) return Found{it, b, -1};
    }
    return {};
}

bool ShownTempo(CBarItem* i) { return i->IsTempo() && (i->Bytes()[CTempo::kUnit] & CTempo::kMetronomeShownBit); }

// The item's bounds on its page, measured in its own bar and staff as the page draws it.
RECT BoundsOf(CScore* score, const Found& f) {
    CBar* bar = score->GetBar(f.bar);
    bar->MakeCurrent();
    if (CTrkBar* tb = score->GetTrkBar(std::max(f.track, 0), f.bar)) tb->SetCurrent();
    f.item->VerifyTrack();
    RECT r{};
    f.item->GetBounds(&r);
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// The file opened in its score window as the active document, the select tool picked; all null
// when it did not open or has no window.
struct Opened {
    CZelDoc* doc = nullptr;
    CPagePane* pane = nullptr;
    CScore* score = nullptr;
};
Opened OpenWithSelectTool(ItemApp& app, const std::string& path) {
    CZelDoc* doc = app.OpenDocumentFile(path.c_str());
    if (!doc) return {};
    app.SetActiveDocument(doc);
    RunUntilIdle();
    auto* wnd = testsupport::ActiveScoreWindow();
    if (!wnd) return {};
    Click(g_app.mainToolBar->FindButton(ToolState::kSelect), 12, 12);
    RunUntilIdle();
    return {doc, wnd->GetView()->GetPane(0), doc->GetScore()};
}

}  // namespace

class ItemEditDragApp : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(ItemEditDragApp, DoubleClicksEditTheMarksWordsAndDrawingsAndDragsMoveThem) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/items.zs");
        out << kScript;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "items.zs", &log, dir.path()), 0) << log;

    struct Edit {
        const char* name;
        int track;
        std::function<bool(CBarItem*)> want;
        const char* task;
    };
    const std::vector<Edit> edits = {
        {"dynamic", 0, [](CBarItem* i) { return i->IsDynamic(); }, "CEditDynamicTask"},
        {"hairpin", 1, [](CBarItem* i) { return i->TypeCode() == 19; }, "CEditCrescTask"},
        {"expression", 1, [](CBarItem* i) { return i->IsExpression(); }, "CEditExprTask"},
        {"coda", -1, [](CBarItem* i) { return i->IsJumperOrEnding() && !i->IsEnding(); }, "CJumperTask"},
        {"ending", -1, [](CBarItem* i) { return i->IsEnding(); }, "CEndingTask"},
        {"symbol", 0, [](CBarItem* i) { return i->IsSymbol(); }, "CEditPlaybackTask"},
        {"graphic", 0, [](CBarItem* i) { return i->IsGraphic(); }, "CEditPlaybackTask"},
        {"harp", 0, [](CBarItem* i) { return i->IsHarpPed(); }, "CHarpTask"},
        {"tempo", -1, [](CBarItem* i) { return ShownTempo(i); }, "CAddTempoTask"},
    };
    struct Seen {
        std::vector<std::string> made;      // per edit, the operations its double click made
        std::vector<std::string> missing;   // the kinds the score lacked
        int textLeftBefore = 0, textLeftAfter = 0;
        int graphicTopBefore = 0, graphicTopAfter = 0, graphicBottomBefore = 0, graphicBottomAfter = 0;
        int tempoBarBefore = -1, tempoBarAfter = -1, tempoPositionAfter = -1, tempos = 0;
        bool tempoTrailing = false;
    } seen;

    ItemApp app;
    app.whileRunning = [&] {
        Session session;
        const Opened opened = OpenWithSelectTool(app, dir.path() + "/items.zel");
        ASSERT_NE(opened.pane, nullptr);
        CPagePane* pane = opened.pane;
        CScore* score = opened.score;
        const RECT paper = score->GetPage(0)->GetPaperRect();
        const auto toPane = [&](POINT p) { return POINT{LONG(p.x - paper.left), LONG(p.y - paper.top)}; };

        // Each item's double click, a little inside its box's left edge at mid height; the
        // hairpin at its closed end, the ending on its hook's top.
        for (const Edit& e : edits) {
            const Found f = Find(score, e.track, e.want);
            if (!f.item) {
                seen.missing.push_back(e.name);
                seen.made.push_back("");
                continue;
            }
            const RECT r = BoundsOf(score, f);
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (f.item->TypeCode() == 19) at = POINT{r.left + 1, (r.top + r.bottom) / 2};
            if (f.item->IsEnding()) at = POINT{r.left + 1, r.top + 1};
            const POINT p = toPane(at);
            commandtest::MadeTasks tasks;
            Move(pane, int(p.x), int(p.y));
            Click(pane, int(p.x), int(p.y));
            Click(pane, int(p.x), int(p.y), kLeft, kNone, 2);
            RunUntilIdle();
            std::string made;
            for (const std::string& c : tasks.classes) made += (made.empty() ? "" : ",") + c;
            seen.made.push_back(made);
        }

        auto drag = [&](POINT from, POINT to) {
            const POINT a = toPane(from), b = toPane(to);
            std::vector<POINT> way{a};
            const int steps = std::max(1L, std::max(std::labs(b.x - a.x), std::labs(b.y - a.y)) / 4);
            for (int i = 1; i <= steps; ++i)
                way.push_back(POINT{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
            Move(pane, int(a.x), int(a.y));
            Drag(pane, way, kLeft);
            RunUntilIdle();
        };

        // The text 40 to the right.
        const auto isText = [](CBarItem* i) { return i->IsText(); };
        if (Found f = Find(score, 0, isText); f.item) {
            const RECT r = BoundsOf(score, f);
            seen.textLeftBefore = r.left;
            drag(POINT{r.left + 4, (r.top + r.bottom) / 2}, POINT{r.left + 44, (r.top + r.bottom) / 2});
            if (Found g = Find(score, 0, isText); g.item) seen.textLeftAfter = BoundsOf(score, g).left;
        }
        // The rectangle by its inside 30 down.
        const auto isGraphic = [](CBarItem* i) { return i->IsGraphic(); };
        if (Found f = Find(score, 0, isGraphic); f.item) {
            const RECT r = BoundsOf(score, f);
            seen.graphicTopBefore = r.top;
            seen.graphicBottomBefore = r.bottom;
            const POINT mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            drag(mid, POINT{mid.x, mid.y + 30});
            if (Found g = Find(score, 0, isGraphic); g.item) {
                const RECT after = BoundsOf(score, g);
                seen.graphicTopAfter = after.top;
                seen.graphicBottomAfter = after.bottom;
            }
        }
        // The tempo mark dropped with its left past the end of its bar's notes: it goes to the
        // start of the next bar.
        if (Found f = Find(score, -1, ShownTempo); f.item) {
            seen.tempoBarBefore = f.bar;
            const RECT r = BoundsOf(score, f);
            CBar* bar = score->GetBar(f.bar);
            const int end = bar->FractionToX(1024);
            seen.tempoTrailing = end + 1 < bar->GetRight();
            const POINT grab{r.left + 3, r.bottom - 3};
            drag(grab, POINT{grab.x + (end + 1 - r.left), grab.y});
            for (int b = 0; b < score->GetBarCount(); ++b) {
                CBar* each = score->GetBar(b);
                CBarItem* it = each->GetFirstItem();
                for (int i = 0, n = each->GetItemCount(); it && i < n; ++i, it = it->NextItem())
                    if (!rec::IsRemoved(it) && ShownTempo(it)) {
                        ++seen.tempos;
                        seen.tempoBarAfter = b;
                        seen.tempoPositionAfter = it->PositionField();
                    }
            }
        }
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    EXPECT_TRUE(seen.missing.empty()) << seen.missing.front();
    ASSERT_EQ(seen.made.size(), edits.size());
    for (std::size_t i = 0; i < edits.size(); ++i) EXPECT_EQ(seen.made[i], edits[i].task) << edits[i].name;
    EXPECT_NEAR(seen.textLeftAfter - seen.textLeftBefore, 40, 2) << "the text follows the hand";
    EXPECT_NEAR(seen.graphicTopAfter - seen.graphicTopBefore, 30, 2);
    EXPECT_NEAR(seen.graphicBottomAfter - seen.graphicBottomBefore, 30, 2) << "the whole rectangle moves";
    EXPECT_EQ(seen.tempoBarBefore, 2);
    EXPECT_EQ(seen.tempos, 1);
    EXPECT_EQ(seen.tempoBarAfter, 3);
    if (seen.tempoTrailing) { EXPECT_EQ(seen.tempoPositionAfter, 0) << "the start of the next bar"; }
}

// A chord symbol over the first of four quarter notes, dragged sideways with the select tool until
// its left edge stands on the third note's column: it takes that note's time and stands where
// the hand left it; an undo puts it back.
// A right click on the ending and "设置属性..." run the ending's edit, as its double click does; a
// right click on the staff text and "设置围框属性..." run its enclosure's edit.
TEST_F(ItemEditDragApp, PopUpEntriesRunTheMarksEdits) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/items.zs");
        out << kScript;
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "items.zs", &log, dir.path()), 0) << log;
    constexpr UINT kItemProperties = 32918, kEnclosure = 4118;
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
    ItemApp app;
    app.whileRunning = [&] {
        Session session;
        const Opened opened = OpenWithSelectTool(app, dir.path() + "/items.zel");
        ASSERT_NE(opened.pane, nullptr);
        CZelDoc* doc = opened.doc;
        CPagePane* pane = opened.pane;
        CScore* score = opened.score;
        for (const Case& c : cases) {
            const Found f = Find(score, c.track, c.want);
            found.push_back(f.item != nullptr);
            made.emplace_back();
            if (!f.item) continue;
            const RECT r = BoundsOf(score, f);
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

// The edit fixture with an ending over bar 1, a harp marking in track 0's bar 2, a staff text in
// its bar 3 and an end repeat closing bar 2.
constexpr const char* kMarksOnMixed =
    "ending 1 1\n"
    "put 0 2 harp 0 pedals=-1,0,1,0,-1,1,0\n"
    "text 0 3 0 \"Solo\" kind=1 size=14 y=-700\n"
    "jumper 2 8 count=2\n"
    "barline 2 3\n";

// The record's index as the script tool's `hit` names it: the bar's own item N, or the record
// of the track's bar counted from its first.
std::string HitLine(CScore* score, const Found& f) {
    std::string at = "hit " + std::to_string(f.bar) + " ";
    if (f.track < 0) {
        CItemArray* own = score->GetBar(f.bar)->GetItemArray();
        for (int i = 0; own && i < own->GetCount(); ++i)
            if (own->GetAt(i) == static_cast<CBaseItem*>(f.item)) return at + "own=" + std::to_string(i) + "\n";
        return at + "own=-1\n";
    }
    int k = 0;
    for (CBarItem* i = score->GetTrkBar(f.track, f.bar)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem(), ++k)
        if (i == f.item) break;
    return at + std::to_string(f.track) + " " + std::to_string(k) + "\n";
}

// The page's pop-up entries and an end repeat's double click on the edit fixture, each dialog
// answered as the user answers it: an ending's 设置属性... (215), a harp marking's 设置属性...
// (223), a staff text's 设置围框属性... (420) and the repeat's count (214). Each saved score
// equals the script tool's run of the same edit on the same record; a cancelled dialog leaves
// every byte and no undo step.
TEST_F(ItemEditDragApp, PopUpAndRepeatDialogsSaveWhatTheScriptToolSaves) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const std::string marks = dir.path() + "/marks.zel";
    {
        std::ofstream out(dir.path() + "/marks.zs");
        out << "open " << testsupport::TestDataPath("edit/mixed.zel") << "\n" << kMarksOnMixed << "save " << marks << "\n";
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "marks.zs", &log, dir.path()), 0) << log;

    constexpr UINT kItemProperties = 32918, kEnclosure = 4118, kDoubleClick = 0;
    struct Case {
        const char* what;
        int track;  // -1: one of the bar's own items
        std::function<bool(CBarItem*)> want;
        bool atTop;  // the ending is taken by its hook's top left
        UINT entry;  // the pop-up's entry, or a double click
        UINT dialog;
        std::function<void(CDialog&)> answer;
        std::string fields;  // the same answer for the script tool; empty: cancelled
        UINT command;
    };
    const auto isEnding = [](CBarItem* i) { return i->IsEnding(); };
    const std::vector<Case> cases = {
        {"an ending's properties: passes 1 and 3", -1, isEnding, true, kItemProperties, CEndingDlg::kTemplateId,
         [](CDialog& d) {
             ClickControl(&d, CEndingDlg::kFirstPass + 2);
             ClickControl(&d, IDOK);
         },
         "answer ok " + std::to_string(CEndingDlg::kFirstPass + 2) + "=1\n", 4104},
        {"an ending's properties cancelled", -1, isEnding, true, kItemProperties, CEndingDlg::kTemplateId,
         [](CDialog& d) {
             ClickControl(&d, CEndingDlg::kFirstPass + 4);
             ClickControl(&d, IDCANCEL);
         },
         "", 4104},
        {"a harp marking's properties: the second pedal pressed up, the letter D", 0,
         [](CBarItem* i) { return i->IsHarpPed(); }, false, kItemProperties, CHarpDlg::kTemplateId,
         [](CDialog& d) {
             Click(d.GetDlgItem(CHarpDlg::kDiagram), CHarpDlg::PedalX(1), 1);
             ClickControl(&d, CHarpDlg::kFirstLetter + 1);
             ClickControl(&d, IDOK);
         },
         "answer ok " + std::to_string(CHarpDlg::kDiagram) + "=" + std::to_string(CHarpDlg::PedalX(1)) + ",1 " +
             std::to_string(CHarpDlg::kFirstLetter + 1) + "=1\n",
         4106},
        {"a staff text's enclosure: gaps 10 and 16, a pen of 1, shown", 0, [](CBarItem* i) { return i->IsText(); },
         false, kEnclosure, CEnclosureDlg::kTemplateId,
         [](CDialog& d) {
             d.SetDlgItemText(CEnclosureDlg::kGapX, "10");
             d.SetDlgItemText(CEnclosureDlg::kGapY, "16");
             d.SetDlgItemText(CEnclosureDlg::kPen, "1");
             ClickControl(&d, CEnclosureDlg::kShown);
             ClickControl(&d, IDOK);
         },
         "answer ok 3=10 4=16 5=1 6=1\n", 4118},
        {"an end repeat's count, double-clicked: three times, winged", -1,
         [](CBarItem* i) { return i->TypeCode() == CJumper::kType && CJumper::Of(i)->GetKind() == CJumper::kRepeatCount; },
         false, kDoubleClick, CRepeatDlg::kTemplateId,
         [](CDialog& d) {
             ClickControl(&d, CRepeatDlg::kWinged);
             d.SetDlgItemText(CRepeatDlg::kCount, "3");
             ClickControl(&d, IDOK);
         },
         "answer ok 3=1 4=3\n", 4110},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string program = dir.path() + "/program" + std::to_string(k) + ".zel";
        std::string hit, window;
        std::vector<UINT> modals;
        int undoSteps = -1;
        fw::ResetAllGlobals();
        ItemApp app;
        app.whileRunning = [&] {
            Session session;
            const Opened opened = OpenWithSelectTool(app, marks);
            ASSERT_NE(opened.pane, nullptr);
            CZelDoc* doc = opened.doc;
            CScore* score = opened.score;
            const Found f = Find(score, c.track, c.want);
            ASSERT_NE(f.item, nullptr) << c.what;
            hit = HitLine(score, f);
            window = testsupport::ScriptWindowLine(*doc);
            const RECT r = BoundsOf(score, f);
            const RECT paper = score->GetPage(0)->GetPaperRect();
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (c.atTop) at = POINT{r.left + 1, r.top + 1};
            if (r.right <= r.left) {
                // The repeat's count is drawn by the bar line it closes: taken above the first
                // staff, two spaces over its top line, on the bar's right edge.
                CBar* bar = score->GetBar(f.bar);
                CStaff* staff = bar->GetLine()->GetStaff(CLine::kFirstShown);
                at = POINT{bar->GetRight() - 1, LONG(staff->GetTopLine()) - 2 * staff->Space()};
            }
            const int x = int(at.x - paper.left), y = int(at.y - paper.top);
            const std::size_t before = ModalsRun().size();
            Move(opened.pane, x, y);
            if (c.entry == kDoubleClick) {
                OnNextModal(c.answer);
                Click(opened.pane, x, y);
                Click(opened.pane, x, y, kLeft, kNone, 2);
            } else {
                // The pop-up shows on the press; the hand comes up over it before the dialog
                // its entry opens is answered (a real menu takes that release).
                AnswerMenu(c.entry);
                OnNextModal([&c, pane = opened.pane, x, y](CDialog& d) {
                    Release(pane, x, y, kRight);
                    c.answer(d);
                });
                Press(opened.pane, x, y, kRight);
            }
            RunUntilIdle();
            modals.assign(ModalsRun().begin() + std::ptrdiff_t(before), ModalsRun().end());
            undoSteps = doc->GetUndoCount();
            doc->GetSelection()->ClearAll();
            doc->GetSelection()->Recount();
            RunUntilIdle();
            doc->OnSaveDocument(program.c_str());
        };
        testsupport::RunProgram(app);
        ASSERT_TRUE(app.started) << c.what;
        EXPECT_EQ(modals, std::vector<UINT>{c.dialog}) << c.what << ": the dialog shown";
        EXPECT_EQ(undoSteps, c.fields.empty() ? 0 : 1) << c.what;
        // The script tool's run of the same edit on the same record, or for a cancelled dialog the
        // fixture as it was.
        const std::string script = dir.path() + "/script" + std::to_string(k) + ".zel";
        {
            std::ofstream f(dir.path() + "/check.zs");
            f << "open " << marks << "\n" << window;
            if (!c.fields.empty()) f << hit << c.fields << "cmd " << c.command << "\n";
            f << "paint\nsave " << script << "\n";
        }
        log.clear();
        ASSERT_EQ(testsupport::RunTool("zelscript", "check.zs", &log, dir.path()), 0) << c.what << "\n" << log;
        EXPECT_EQ(testsupport::ScoreDifference(program, script), "") << c.what;
    }
}

TEST_F(ItemEditDragApp, ASidewaysDragOfAChordSymbolMovesItToTheColumnUnderIt) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    {
        std::ofstream out(dir.path() + "/chord.zs");
        out << "new 0\n"
               "enter note 0 0 0 0 3\n"
               "enter note 0 0 480 2 3\n"
               "enter note 0 0 960 4 3\n"
               "enter note 0 0 1440 2 3\n"
               "window mode 0 zoom 100\n"
               "chorddef 145\n"
               "tool 920 chord 0 -1 145 0\n"
               "click 0:0:t0:10\n"
               "save chord.zel\n";
    }
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelscript", "chord.zs", &log, dir.path()), 0) << log;

    const auto isChord = [](CBarItem* i) { return i->TypeCode() == 17; };
    struct Seen {
        int timeBefore = -1, timeAfter = -1, timeUndone = -1;
        int leftBefore = 0, leftAfter = 0, leftUndone = 0, column = 0, chords = 0;
        bool undoable = false;
    } seen;

    ItemApp app;
    app.whileRunning = [&] {
        Session session;
        const Opened opened = OpenWithSelectTool(app, dir.path() + "/chord.zel");
        ASSERT_NE(opened.pane, nullptr);
        CZelDoc* doc = opened.doc;
        CPagePane* pane = opened.pane;
        CScore* score = opened.score;
        const RECT paper = score->GetPage(0)->GetPaperRect();

        const Found f = Find(score, 0, isChord);
        ASSERT_NE(f.item, nullptr) << log;
        seen.timeBefore = f.item->TimeField();
        const RECT r = BoundsOf(score, f);
        seen.leftBefore = r.left;
        int third = -1;
        trkbar::ForEachLiveItem(score->GetTrkBar(0, 0), [&](CBarItem* it) {
            if (it->IsNote() && it->TimeField() == 960) third = it->PositionField();
        });
        ASSERT_GE(third, 0);
        seen.column = score->GetBar(0)->FractionToX(third);
        const int dx = seen.column - r.left;
        const POINT from{r.left + 3 - paper.left, (r.top + r.bottom) / 2 - paper.top};
        std::vector<POINT> way{from};
        for (int i = 1; i <= 8; ++i) way.push_back(POINT{from.x + dx * i / 8, from.y});
        const int stepsBefore = doc->GetUndoPosition();
        Move(pane, int(from.x), int(from.y));
        Drag(pane, way, kLeft);
        RunUntilIdle();
        seen.undoable = doc->GetUndoPosition() == stepsBefore + 1;

        seen.chords = 0;
        for (int b = 0; b < score->GetBarCount(); ++b)
            trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) { seen.chords += isChord(it); });
        if (Found g = Find(score, 0, isChord); g.item) {
            seen.timeAfter = g.item->TimeField();
            seen.leftAfter = BoundsOf(score, g).left;
        }
        doc->Undo();
        RunUntilIdle();
        if (Found g = Find(score, 0, isChord); g.item) {
            seen.timeUndone = g.item->TimeField();
            seen.leftUndone = BoundsOf(score, g).left;
        }
    };
    testsupport::RunProgram(app);
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.timeBefore, 0);
    EXPECT_EQ(seen.chords, 1);
    EXPECT_EQ(seen.timeAfter, 960) << "the time of the column under its left edge";
    EXPECT_NEAR(seen.leftAfter, seen.column, 2) << "it stands where the hand left it";
    EXPECT_TRUE(seen.undoable) << "one undo step";
    EXPECT_EQ(seen.timeUndone, 0);
    EXPECT_EQ(seen.leftUndone, seen.leftBefore);
}
