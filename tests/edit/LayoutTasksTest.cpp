// The layout commands: split a system, take or give a bar, move a system across a page end, page
// layout and staff respacing through their dialogs, and the whole score's reflow. Each edit is
// undone to the bytes the score had; the refusals leave no undo entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "edit/LayoutTasks.h"
#include "edit/OptimizeDlg.h"
#include "edit/PageLayoutDlg.h"
#include "edit/PageSizeDlg.h"
#include "edit/RepeatDlg.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "edit/RespaceDlg.h"
#include "model/EngraverSettings.h"
#include "edit/Transcriber.h"
#include "framework/Controls.h"
#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/Window.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "model/ScoreStructure.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"

namespace {

using edittest::EditScore;
namespace ui = fw::uitest;

std::vector<std::uint8_t> Bytes(EditScore& s) { return ScoreFile::WriteToBytes(*s.score, *s.doc); }

int DoCommand(EditScore& s, CCruise* task, int id, int argument) {
    task->Attach(s.doc.get(), id, argument);
    // The undo position: one on when the operation was kept for undo.
    const int before = s.doc->GetUndoPosition();
    s.doc->DoTask(task);
    return s.doc->GetUndoPosition() - before;
}

void ExpectUndoneToBytes(EditScore& s, const std::vector<std::uint8_t>& before, const char* what) {
    s.doc->Undo();
    const auto after = Bytes(s);
    std::size_t at = 0;
    while (at < after.size() && at < before.size() && after[at] == before[at]) ++at;
    EXPECT_TRUE(after == before) << what << ": undo gives the score's bytes back; byte " << at << " of "
                                 << before.size() << " (now " << after.size() << ")";
}

// The systems' first bars, in order.
std::vector<int> SystemStarts(EditScore& s) {
    std::vector<int> starts;
    for (int k = 0; k < s.score->GetLineCount(); ++k) starts.push_back(s.score->GetLine(k)->GetFirstBarIndex());
    return starts;
}

// The bars of every system cover the score once, in order.
void ExpectSystemsCoverTheBars(EditScore& s, const char* what) {
    int next = 0;
    for (int k = 0; k < s.score->GetLineCount(); ++k) {
        CLine* line = s.score->GetLine(k);
        EXPECT_EQ(line->GetFirstBarIndex(), next) << what << ", system " << k;
        EXPECT_GT(line->GetBarCount(), 0) << what << ", system " << k;
        next = line->GetFirstBarIndex() + line->GetBarCount();
    }
    EXPECT_EQ(next, s.score->GetBarCount()) << what;
    int system = 0;
    for (int p = 0; p < s.score->GetPageCount(); ++p) {
        EXPECT_EQ(s.score->GetPage(p)->GetFirstSystem(), system) << what << ", page " << p;
        system += s.score->GetPage(p)->GetSystemCount();
    }
    EXPECT_EQ(system, s.score->GetLineCount()) << what;
}

// A bar inside a system starts a new one; the same command there again only clears the break;
// at a system's first bar the break flag alone changes.
TEST(SplitSystemTask, InsideASystemSplitsItAtItsFirstBarOnlyTheFlagChanges) {
    EditScore s;
    CLine* first = s.score->GetLine(0);
    ASSERT_GT(first->GetBarCount(), 2);
    const int systems = s.score->GetLineCount();
    const int pageSystems = s.score->GetPage(0)->GetSystemCount();
    const auto before = Bytes(s);

    s.doc->SetCurrentBar(1, false);
    ASSERT_EQ(DoCommand(s, new CSplitSystemTask, 34004, 0), 1);
    EXPECT_TRUE(s.score->GetBar(1)->HasBarFlag(CBar::kSystemBreakBit));
    EXPECT_EQ(s.score->GetLineCount(), systems + 1);
    EXPECT_EQ(s.score->GetPage(0)->GetSystemCount(), pageSystems + 1);
    EXPECT_EQ(s.score->GetLine(0)->GetBarCount(), 1);
    EXPECT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), 1);
    EXPECT_GT(s.score->GetLine(1)->GetTopOffset(), s.score->GetLine(0)->GetTopOffset())
        << "the split system's second half lies below its first";
    ExpectSystemsCoverTheBars(s, "split at bar 1");
    const auto split = Bytes(s);

    // Bar 1 now starts its system: a second split clears the break, the systems stay.
    ASSERT_EQ(DoCommand(s, new CSplitSystemTask, 34004, 0), 1);
    EXPECT_FALSE(s.score->GetBar(1)->HasBarFlag(CBar::kSystemBreakBit));
    EXPECT_EQ(s.score->GetLineCount(), systems + 1);
    ExpectUndoneToBytes(s, split, "the second split");
    ExpectUndoneToBytes(s, before, "the first split");

    // At a system's first bar: the flag only.
    s.doc->SetCurrentBar(0, false);
    ASSERT_EQ(DoCommand(s, new CSplitSystemTask, 34004, 0), 1);
    EXPECT_TRUE(s.score->GetBar(0)->HasBarFlag(CBar::kSystemBreakBit));
    EXPECT_EQ(s.score->GetLineCount(), systems);
    ExpectUndoneToBytes(s, before, "the flag at a system's first bar");
}

// Taking one more bar moves the next system's first bar up; giving one away sends the last
// bar on; at the score's last bar a bar is appended; a one-bar system cannot give its bar.
TEST(WrapBarTask, TakesAndGivesOneBarAndRefusesWhatCannotMove) {
    EditScore s;
    ASSERT_GT(s.score->GetLineCount(), 1);
    const auto before = Bytes(s);
    const auto starts = SystemStarts(s);
    const int bars = s.score->GetBarCount();

    struct Case {
        const char* what;
        int argument, system0Change;
    };
    for (const Case& c : {Case{"take one more bar", 1, 1}, Case{"give the last bar away", 0, -1}}) {
        s.doc->SetCurrentBar(0, false);
        const int had = s.score->GetLine(0)->GetBarCount();
        ASSERT_EQ(DoCommand(s, new CWrapBarTask, c.argument ? 34002 : 34003, c.argument), 1) << c.what;
        EXPECT_EQ(s.score->GetLine(0)->GetBarCount(), had + c.system0Change) << c.what;
        EXPECT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), starts[1] + c.system0Change) << c.what;
        EXPECT_EQ(s.score->GetBarCount(), bars) << c.what;
        ExpectSystemsCoverTheBars(s, c.what);
        ExpectUndoneToBytes(s, before, c.what);
    }

    // The score's last bar: one more bar is appended into its system.
    const int last = bars - 1;
    s.doc->SetCurrentBar(last, false);
    const int lastSystem = s.score->GetLineCount() - 1;
    const int held = s.score->GetLine(lastSystem)->GetBarCount();
    ASSERT_EQ(DoCommand(s, new CWrapBarTask, 34002, 1), 1);
    EXPECT_EQ(s.score->GetBarCount(), bars + 1);
    EXPECT_EQ(s.score->GetLine(s.score->GetLineCount() - 1)->GetFirstBarIndex() +
                  s.score->GetLine(s.score->GetLineCount() - 1)->GetBarCount(),
              bars + 1);
    EXPECT_GE(s.score->GetLine(lastSystem)->GetBarCount(), std::min(held + 1, 2));
    ExpectSystemsCoverTheBars(s, "a bar appended");
    ExpectUndoneToBytes(s, before, "a bar appended");

    // A system of one bar cannot give it away; nor can the score's last bar: no undo entry.
    s.doc->SetCurrentBar(last, false);
    EXPECT_EQ(DoCommand(s, new CWrapBarTask, 34003, 0), 0) << "the score's last bar";
    s.doc->SetCurrentBar(1, false);
    ASSERT_EQ(DoCommand(s, new CSplitSystemTask, 34004, 0), 1);
    ASSERT_EQ(s.score->GetLine(0)->GetBarCount(), 1);
    const auto oneBar = Bytes(s);
    s.doc->SetCurrentBar(0, false);
    EXPECT_EQ(DoCommand(s, new CWrapBarTask, 34003, 0), 0) << "a one-bar system";
    EXPECT_TRUE(Bytes(s) == oneBar) << "a refusal changes nothing";
}

// Score > Remove a System sends the page's last system on to the next page; Add a System pulls
// it back; on the last page Add a System makes a page of empty bars after it. Each is undone to
// the bytes.
TEST(WrapLineTask, SendsOnAndPullsBackSystemsAcrossThePageEnd) {
    EditScore s;
    ASSERT_GT(s.score->GetPage(0)->GetSystemCount(), 1);
    const auto before = Bytes(s);
    const int pages = s.score->GetPageCount();
    const int onFirst = s.score->GetPage(0)->GetSystemCount();

    s.doc->SetCurrentBar(0, false);
    ASSERT_EQ(DoCommand(s, new CWrapLineTask, 33005, 0), 1);
    EXPECT_EQ(s.score->GetPage(0)->GetSystemCount(), onFirst - 1);
    EXPECT_GE(s.score->GetPageCount(), std::max(pages, 2));
    ExpectSystemsCoverTheBars(s, "sent on");
    const auto sent = Bytes(s);

    s.doc->SetCurrentBar(0, false);
    ASSERT_EQ(DoCommand(s, new CWrapLineTask, 33004, 1), 1);
    EXPECT_EQ(s.score->GetPage(0)->GetSystemCount(), onFirst);
    ExpectSystemsCoverTheBars(s, "pulled back");
    ExpectUndoneToBytes(s, sent, "pulled back");
    ExpectUndoneToBytes(s, before, "sent on");

    // The last page: a page of empty bars follows it.
    const int bars = s.score->GetBarCount();
    s.doc->SetCurrentBar(bars - 1, false);
    ASSERT_EQ(DoCommand(s, new CWrapLineTask, 33004, 1), 1);
    EXPECT_EQ(s.score->GetPageCount(), pages + 1);
    EXPECT_GT(s.score->GetBarCount(), bars);
    for (int b = bars; b < s.score->GetBarCount(); ++b)
        for (int t = 0; t < s.score->GetTrackCount(); ++t) EXPECT_TRUE(s.Live(t, b).empty()) << "bar " << b;
    ExpectSystemsCoverTheBars(s, "a page of empty bars");
    ExpectUndoneToBytes(s, before, "a page of empty bars");

    // A page of one system has none to send on: no undo entry.
    s.doc->SetCurrentBar(s.score->GetBarCount() - 1, false);
    while (s.score->GetPage(s.doc->location.pageIndex)->GetSystemCount() > 1) {
        ASSERT_EQ(DoCommand(s, new CWrapLineTask, 33005, 0), 1);
        s.doc->SetCurrentBar(s.score->GetBarCount() - 1, false);
    }
    EXPECT_EQ(DoCommand(s, new CWrapLineTask, 33005, 0), 0);
}

// Score > Page Layout through its dialog: the boxes and counts given, the systems and pages
// rebuilt from the shown page; the document's defaults stay; undone to the bytes.
TEST(PageLayoutTask, RebuildsSystemsAndPagesFromTheShownPage) {
    struct Case {
        const char* what;
        bool applySystems;
        int systems;
        bool applyBars;
        int bars;
        bool toRemaining;
        int shownPage;
    };
    const Case cases[] = {
        {"both boxes off", false, 3, false, 2, true, 0},
        {"two bars a system on the first page only", false, 3, true, 2, false, 0},
        {"three bars a system, two systems a page, every page", true, 2, true, 3, true, 0},
        {"one bar a system from the second page on", false, 3, true, 1, true, 1},
        {"eight systems on the last page", true, 8, false, 4, false, -1},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        g_edit.pageLayout = {};
        const int shown = c.shownPage < 0 ? s.score->GetPageCount() - 1 : c.shownPage;
        ASSERT_LT(shown, s.score->GetPageCount()) << c.what;
        const int shownBar = s.score->GetLine(s.score->GetPage(shown)->GetFirstSystem())->GetFirstBarIndex();
        s.doc->SetCurrentBar(shownBar, false);
        ASSERT_EQ(s.doc->location.pageIndex, shown) << c.what;
        const auto before = Bytes(s);
        const auto starts = SystemStarts(s);
        std::vector<int> pageSystems;
        for (int p = 0; p < s.score->GetPageCount(); ++p) pageSystems.push_back(s.score->GetPage(p)->GetSystemCount());
        const int defaultBars = s.doc->GetBarsPerSystem(), defaultSystems = s.doc->GetSystemsPerPage();
        const int bars = s.score->GetBarCount();
        const int firstSystem = s.score->GetPage(shown)->GetFirstSystem();
        ui::OnNextModal([&](CDialog& d) {
            auto check = [&](int id, bool on) {
                ui::Call([&d, id, on] { static_cast<CButton*>(d.GetDlgItem(id))->SetCheck(on ? 1 : 0); });
            };
            check(CPageLayoutDlg::kApplySystems, c.applySystems);
            check(CPageLayoutDlg::kApplyBars, c.applyBars);
            check(CPageLayoutDlg::kToRemaining, c.toRemaining);
            d.SetDlgItemText(CPageLayoutDlg::kSystems, std::to_string(c.systems).c_str());
            d.SetDlgItemText(CPageLayoutDlg::kBars, std::to_string(c.bars).c_str());
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(33002);
        ui::RunUntilIdle();
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        ExpectSystemsCoverTheBars(s, c.what);
        EXPECT_EQ(s.doc->location.barIndex, shownBar) << c.what << ": the insertion point stays";
        EXPECT_EQ(s.doc->GetBarsPerSystem(), defaultBars) << c.what << ": the document's defaults stay";
        EXPECT_EQ(s.doc->GetSystemsPerPage(), defaultSystems) << c.what;
        if (!c.applyBars && !c.applySystems) {
            EXPECT_EQ(SystemStarts(s), starts) << c.what;
            for (int p = 0; p < s.score->GetPageCount(); ++p)
                EXPECT_EQ(s.score->GetPage(p)->GetSystemCount(), pageSystems[std::size_t(p)]) << c.what << " page " << p;
        }
        if (c.applyBars) {
            // The changed systems hold the count, the last of the score what is left.
            const int lastChanged = c.toRemaining ? s.score->GetLineCount() - 1
                                                  : firstSystem + s.score->GetPage(shown)->GetSystemCount() - 1;
            for (int k = firstSystem; k <= lastChanged && k < s.score->GetLineCount() - 1; ++k)
                EXPECT_EQ(s.score->GetLine(k)->GetBarCount(), c.bars) << c.what << " system " << k;
            for (int k = 0; k < firstSystem; ++k)
                EXPECT_EQ(s.score->GetLine(k)->GetFirstBarIndex(), starts[std::size_t(k)]) << c.what << " system " << k;
            EXPECT_EQ(layout::PageBarsPerSystem(s.score->GetPage(shown)), c.bars) << c.what;
        }
        if (c.applySystems) {
            const int lastPage = s.score->GetPageCount() - 1;
            for (int p = shown; p < (c.toRemaining ? lastPage : shown + 1) && p <= lastPage; ++p)
                EXPECT_EQ(s.score->GetPage(p)->GetSystemCount(), c.systems) << c.what << " page " << p;
        }
        if (c.shownPage < 0) {
            EXPECT_EQ(s.score->GetPage(shown)->GetSystemCount(), c.systems) << c.what;
            EXPECT_GT(s.score->GetBarCount(), bars) << c.what << ": the new systems' bars are appended";
        } else {
            EXPECT_EQ(s.score->GetBarCount(), bars) << c.what;
        }
        ExpectUndoneToBytes(s, before, c.what);
    }
}

// A multi-bar rest counts as one bar of a system's count.
TEST(PageLayoutTask, AMultiBarRestCountsAsOneBar) {
    EditScore s;
    ASSERT_TRUE(s.score->BuildMultiRests(1, 3, 2, 9999, nullptr));
    ASSERT_EQ(s.score->GetBar(1)->GetMultiRestSpan(), 3);
    s.doc->SetCurrentBar(0, false);
    // The dialog's answer: two bars a system on every page.
    struct Given : CPageLayoutTask {
        bool Prepare() override {
            barsPerSystem = 2;
            toRemainingPages = true;
            return true;
        }
    };
    ASSERT_EQ(DoCommand(s, new Given, 33002, 0), 1);
    EXPECT_EQ(s.score->GetLine(0)->GetFirstBarIndex(), 0);
    EXPECT_EQ(s.score->GetLine(0)->GetBarCount(), 4) << "bar 0 and the rest over bars 1-3";
    EXPECT_EQ(s.score->GetLine(1)->GetFirstBarIndex(), 4);
    EXPECT_EQ(s.score->GetLine(1)->GetBarCount(), 2);
}

// The dialog: the counts stay within 1-64 systems and 1-16 bars; Cancel keeps the choices and
// leaves no undo entry.
TEST(PageLayoutDlg, CountsStayInTheirRangesAndCancelKeepsTheChoices) {
    struct Case {
        const char* what;
        const char *systems, *bars;
        int button, keptSystems, keptBars;
    };
    const Case cases[] = {
        {"65 systems, 17 bars", "65", "17", IDOK, 64, 16},
        {"0 systems, 0 bars", "0", "0", IDOK, 1, 1},
        {"Cancel", "5", "5", IDCANCEL, 0, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        g_edit.pageLayout = {};
        const auto before = Bytes(s);
        ui::OnNextModal([&](CDialog& d) {
            d.SetDlgItemText(CPageLayoutDlg::kSystems, c.systems);
            d.SetDlgItemText(CPageLayoutDlg::kBars, c.bars);
            ui::ClickControl(&d, c.button);
        });
        s.doc->OnCommandRange(33002);
        ui::RunUntilIdle();
        EXPECT_EQ(g_edit.pageLayout.systems, c.keptSystems) << c.what;
        EXPECT_EQ(g_edit.pageLayout.bars, c.keptBars) << c.what;
        if (c.button == IDCANCEL) {
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what << ": Cancel leaves no undo entry";
            EXPECT_TRUE(Bytes(s) == before) << c.what;
        }
    }
}

// Score > Respace Staves: a page without spacings of its own starts the dialog from the
// document's; the current page alone takes the new spacings unless every page is asked for; the
// document's spacings end as they were; undone to the bytes.
TEST(RespaceTask, SpacesTheCurrentPageOrEveryPageFromIt) {
    struct Case {
        const char* what;
        bool allPages;
    };
    for (const Case& c : {Case{"the current page", false}, Case{"every page from it", true}}) {
        EditScore s;
        ui::Session session;
        g_edit.respace = {};
        if (s.score->GetPageCount() < 3) {
            s.doc->SetCurrentBar(s.score->GetBarCount() - 1, false);
            while (s.score->GetPageCount() < 3) ASSERT_EQ(DoCommand(s, new CWrapLineTask, 33004, 1), 1);
        }
        for (int p = 0; p < s.score->GetPageCount(); ++p) s.score->GetPage(p)->SetGaps(0, 0, 0);
        const EngraverSettings engraver = s.doc->engraver;
        s.doc->SetCurrentBar(s.score->GetLine(s.score->GetPage(1)->GetFirstSystem())->GetFirstBarIndex(), false);
        ASSERT_EQ(s.doc->location.pageIndex, 1);
        const auto before = Bytes(s);
        const int undoBefore = s.doc->GetUndoCount();
        std::string shown[3];
        ui::OnNextModal([&](CDialog& d) {
            char text[16];
            for (int k = 0; k < 3; ++k) {
                d.GetDlgItemText(CRespaceDlg::kStaff + k, text, sizeof text);
                shown[k] = text;
            }
            d.SetDlgItemText(CRespaceDlg::kStaff, "9");
            d.SetDlgItemText(CRespaceDlg::kStaffGroup, "11");
            d.SetDlgItemText(CRespaceDlg::kGroup, "13");
            if (c.allPages) ui::Call([&] { static_cast<CButton*>(d.GetDlgItem(CRespaceDlg::kAllPages))->SetCheck(1); });
            ui::ClickControl(&d, IDOK);
        });
        s.doc->OnCommandRange(33010);
        ui::RunUntilIdle();
        ASSERT_EQ(s.doc->GetUndoCount(), undoBefore + 1) << c.what;
        EXPECT_EQ(shown[0], std::to_string(engraver.GetWord(EngraverSettings::kStaffSpacing) / 120)) << c.what;
        EXPECT_EQ(shown[1], std::to_string(engraver.GetWord(EngraverSettings::kStaffGroupSpacing) / 120)) << c.what;
        EXPECT_EQ(shown[2], std::to_string(engraver.GetWord(EngraverSettings::kGroupSpacing) / 120)) << c.what;
        EXPECT_EQ(s.score->GetPage(0)->GetStaffGap(), 0) << c.what << ": the page before keeps its spacings";
        EXPECT_EQ(s.score->GetPage(1)->GetStaffGap(), 9 * 120) << c.what;
        EXPECT_EQ(s.score->GetPage(1)->GetSystemGap(), 11 * 120) << c.what;
        EXPECT_EQ(s.score->GetPage(1)->GetGroupGap(), 13 * 120) << c.what;
        EXPECT_EQ(s.score->GetPage(2)->GetStaffGap(), c.allPages ? 9 * 120 : 0) << c.what;
        EXPECT_EQ(std::memcmp(s.doc->engraver.bytes, engraver.bytes, sizeof engraver.bytes), 0)
            << c.what << ": the document's spacings stay";
        ExpectUndoneToBytes(s, before, c.what);
    }
}

// The hide-and-show dialog: a drag down the shown column paints every row it passes with the
// first row's opposite; the last shown track stays shown with one beep for the drag; OK hands
// the rows back, Cancel leaves them.
TEST(OptimizeDlg, ADragPaintsTheShownColumnAndTheLastShownTrackStays) {
    EditScore s;
    ui::Session session;
    ASSERT_EQ(s.score->GetTrackCount(), 3);
    for (int button : {IDOK, IDCANCEL}) {
        fw::msgboxtest::Capture boxes;
        std::int16_t count = 0;
        std::uint8_t autoHide = 0, shown[64] = {1, 1, 1};
        COptimizeDlg dlg(*s.score, &count, &autoHide, shown, 5);
        ui::OnNextModal([&](CDialog& d) {
            RECT grid{};
            dlg.GetControlRect(COptimizeDlg::kGrid, &grid);
            std::vector<POINT> points;
            for (int row = 0; row < 3; ++row) {
                RECT cell{};
                dlg.grid.GetCellRect(row, COptimizeDlg::kShownColumn, &cell);
                points.push_back({(cell.left + cell.right) / 2 - grid.left, (cell.top + cell.bottom) / 2 - grid.top});
            }
            ui::Drag(d.GetDlgItem(COptimizeDlg::kGrid), points);
            d.SetDlgItemText(COptimizeDlg::kCount, "3");
            ui::ClickControl(&d, button);
        });
        EXPECT_EQ(dlg.RunModal(), button == IDOK);
        EXPECT_EQ(std::vector<std::uint8_t>(dlg.working.begin(), dlg.working.begin() + 3), (std::vector<std::uint8_t>{0, 0, 1}))
            << "the drag hides the first two; the third, the last shown, stays";
        EXPECT_EQ(boxes.beeps(), 1) << "one beep for the drag";
        if (button == IDOK) {
            EXPECT_EQ(std::vector<int>(shown, shown + 3), (std::vector<int>{0, 0, 1}));
            EXPECT_EQ(count, 3);
        } else {
            EXPECT_EQ(std::vector<int>(shown, shown + 3), (std::vector<int>{1, 1, 1})) << "Cancel leaves them";
            EXPECT_EQ(count, 0);
        }
    }
}

// The operation with its dialog's answer given.
struct GivenOptimize : COptimizeTask {
    GivenOptimize(int n, bool automatic, std::vector<int> rows) : n(n), automatic(automatic), rows(std::move(rows)) {}
    bool Prepare() override {
        count = std::int16_t(n);
        autoHide = automatic ? 1 : 0;
        for (std::size_t i = 0; i < rows.size(); ++i) shown[i] = std::uint8_t(rows[i]);
        return SaveAll();
    }
    int n;
    bool automatic;
    std::vector<int> rows;
};

std::vector<int> ShownStaves(EditScore& s, int system) {
    std::vector<int> out;
    CLine* line = s.score->GetLine(system);
    for (int i = 0; i < line->GetStaffArray()->GetCount(); ++i) out.push_back(line->GetStaff(i)->IsShown() ? 1 : 0);
    return out;
}

// By hand the rows go to the run of systems (stopping at the score's last), staff 0 shown where
// none would be; automatically the empty staves hide, never in the first system, a grand staff's
// two together. Each is undone to the bytes.
TEST(OptimizeTask, ShowsTheChosenStavesOrHidesTheEmptyOnes) {
    EditScore s;
    // Without automatic bar wrapping the systems keep their bars (the page fit check runs).
    g_preferences.SetByte(Preferences::kWrap, 0);
    ASSERT_GE(s.score->GetLineCount(), 3);
    const int systems = s.score->GetLineCount();
    const auto before = Bytes(s);

    s.doc->SetCurrentBar(s.score->GetLine(systems - 2)->GetFirstBarIndex(), false);
    ASSERT_EQ(DoCommand(s, new GivenOptimize(99, false, {1, 0, 0}), 33006, 0), 1);
    EXPECT_EQ(ShownStaves(s, systems - 2), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(ShownStaves(s, systems - 1), (std::vector<int>{1, 0, 0})) << "the count stops at the last system";
    EXPECT_EQ(ShownStaves(s, systems - 3), (std::vector<int>{1, 1, 1})) << "the system before keeps its staves";
    ExpectUndoneToBytes(s, before, "by hand");

    s.doc->SetCurrentBar(s.score->GetLine(1)->GetFirstBarIndex(), false);
    ASSERT_EQ(DoCommand(s, new GivenOptimize(1, false, {0, 0, 0}), 33006, 0), 1);
    EXPECT_EQ(ShownStaves(s, 1), (std::vector<int>{1, 0, 0})) << "staff 0 where none would be shown";
    ExpectUndoneToBytes(s, before, "none shown");

    // A note in the piano's lower staff in system 1, a rest in its upper staff in system 2;
    // every other bar empty.
    const int bar = s.score->GetLine(1)->GetFirstBarIndex();
    s.AddNote(2, bar, 0, 4, {48});
    s.AddRest(1, s.score->GetLine(2)->GetFirstBarIndex(), 0, 0, false);
    const auto withNote = Bytes(s);
    s.doc->SetCurrentBar(0, false);
    ASSERT_EQ(DoCommand(s, new GivenOptimize(systems, true, {1, 1, 1}), 33006, 0), 1);
    EXPECT_EQ(ShownStaves(s, 0), (std::vector<int>{1, 1, 1})) << "the first system never changes";
    EXPECT_EQ(ShownStaves(s, 1), (std::vector<int>{0, 1, 1})) << "the grand staff shows both its staves";
    EXPECT_EQ(ShownStaves(s, 2), (std::vector<int>{1, 0, 0})) << "rests alone hide; an empty system keeps staff 0";
    ExpectUndoneToBytes(s, withNote, "automatic");
}

// The whole score reflows from its first system: a split made by hand in the flags stays, a
// system's bar count set by hand goes.
TEST(RecalcLayoutTask, ReflowsTheWholeScoreAndUndoes) {
    EditScore s;
    s.doc->SetCurrentBar(0, false);
    ASSERT_EQ(DoCommand(s, new CWrapBarTask, 34003, 0), 1);
    s.score->GetBar(3)->SetBarFlag(CBar::kSystemBreakBit, true);
    const auto flagged = Bytes(s);
    ASSERT_EQ(DoCommand(s, new CRecalcLayoutTask, 33011, 0), 1);
    bool starts3 = false;
    for (int k = 0; k < s.score->GetLineCount(); ++k) starts3 |= s.score->GetLine(k)->GetFirstBarIndex() == 3;
    EXPECT_TRUE(starts3) << "a system break starts a system";
    ExpectSystemsCoverTheBars(s, "reflowed");
    ExpectUndoneToBytes(s, flagged, "reflowed");
}

// The layout commands given from the menu, where no port is current, leave each system they
// make or fill its room for the names and the brace left of it. The score is voice and piano,
// laid out as the program lays a new score out (names measured): "Voice" and "Piano" on the first
// system, no names on the others, a brace over the piano's two staves in every system.
//   The first system: the score names no label font of its own, so the names take the program's,
// 10 points of Times New Roman, which the tests' fonts give as DejaVu Serif. "Piano" advances
// 1378 + 655 + 1221 + 1319 + 1233 = 5806 of the face's 2048 units to the em, 28.35 points, 28;
// "Voice" is no wider (5726 units, 27.96 points, before its V-o kerning). The names' room:
// 28 x 20 twentieths + 60, less the label's offset of -30, is 650 twentieths.
//   The brace, at zoom 100 (20 twentieths to a point): its column lies 140 + 20 twentieths left
// of the staff, which the zoom scales to 159 and the point truncates to 7 points; its width
// field, 140 twentieths, brings it 7 points back; it is drawn a third of the system's font size wide, 24 / 3 = 8 points. Its left
// edge lies 7 - 7 + 8 = 8 points left of the system: 160 twentieths.
//   So the first system's names stand 650 / 2 + 160 = 485 twentieths left of it, and its left
// indent is 485 + 650 / 2 = 810; every other system's names stand 0 / 2 + 160 = 160 left of it,
// and its left indent is at least 160.
TEST(LayoutFromTheMenu, EverySystemItMakesOrFillsKeepsRoomForTheNamesAndTheBrace) {
    enum Command { kInsertPageFirst, kPagePulledAfterTheLast, kRecalculateLayout };
    struct Case {
        const char* what;
        Command command;
    };
    const Case cases[] = {
        {"Score > Insert Page before the first page", kInsertPageFirst},
        {"Score > Add a System on the last page: a page of empty bars after it", kPagePulledAfterTheLast},
        {"Score > Recalculate Layout", kRecalculateLayout},
    };
    constexpr int kFirstNames = 485, kFirstLeft = 810, kBraceOnly = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        ui::Session session;
        ASSERT_EQ(s.score->textFont2.size, 0) << "the names take the program's label font";
        ASSERT_EQ(s.score->GetLine(0)->GetFontSize(), 24);
        {
            MeasuringPortScope port;
            for (int k = 0; k < s.score->GetLineCount(); ++k) s.score->GetLine(k)->UpdateBrackets();
        }
        ASSERT_EQ(s.score->GetLine(0)->GetNameIndent(), kFirstNames);
        ASSERT_EQ(s.score->GetLine(0)->GetLeftIndent(), kFirstLeft);
        for (int k = 1; k < s.score->GetLineCount(); ++k) ASSERT_EQ(s.score->GetLine(k)->GetNameIndent(), kBraceOnly) << k;
        const auto before = Bytes(s);
        const int systems = s.score->GetLineCount();
        ASSERT_EQ(GetCurrentPort(), nullptr) << "a menu command comes without a port";
        // The systems to look at: those the command made or filled.
        int from = 1, to = 0;
        switch (c.command) {
        case kInsertPageFirst:
            s.doc->SetCurrentBar(0, false);
            ui::OnNextModal([](CDialog& d) { ui::ClickControl(&d, IDOK); });
            s.doc->OnCommandRange(33000);
            from = 0;
            to = s.score->GetLineCount() - systems - 1;
            break;
        case kPagePulledAfterTheLast:
            s.doc->SetCurrentBar(s.score->GetBarCount() - 1, false);
            s.doc->OnCommandRange(33004);
            from = systems;
            to = s.score->GetLineCount() - 1;
            break;
        case kRecalculateLayout:
            s.doc->OnCommandRange(33011);
            to = s.score->GetLineCount() - 1;
            break;
        }
        ASSERT_EQ(s.doc->GetUndoPosition(), 1);
        ASSERT_LE(from, to) << "the command made or filled systems";
        for (int k = from; k <= to; ++k) {
            CLine* line = s.score->GetLine(k);
            EXPECT_EQ(line->GetNameIndent(), k == 0 ? kFirstNames : kBraceOnly) << "system " << k;
            if (k == 0)
                EXPECT_EQ(line->GetLeftIndent(), kFirstLeft) << "system " << k;
            else
                EXPECT_GE(line->GetLeftIndent(), kBraceOnly) << "system " << k;
        }
        ExpectUndoneToBytes(s, before, c.what);
    }
}

// The scale ruler: a click selects the interval under it and the quarter of the interval before
// its tick; past the last tick or before the first nothing.
TEST(PageSizeDlg, ARulerClickGivesTheSizeByTheQuarterOfItsInterval) {
    const int ticks[CPageSizeDlg::kTicks] = {0, 20, 40, 60, 80, 100, 120, 140};
    const struct {
        int x, stored;
    } cases[] = {{0, 10}, {4, 10}, {5, 15}, {10, 20}, {19, 25}, {20, 30}, {39, 45}, {121, 130}, {125, 135}, {139, 135}, {140, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(CPageSizeDlg::StoredSizeAt(c.x, ticks), c.stored) << "x " << c.x;
}

std::string FieldText(CDialog& d, int id) {
    char text[32] = {};
    d.GetDlgItemText(id, text, sizeof text);
    return text;
}

// Score > Page Size through its dialog, each case from a new score (shown at 100 %, stored 85):
// the dialog's reading of the document, its refusals and its live changes, then OK (one undo
// step, undone to the bytes) or Cancel (every byte and the page as they were, no undo entry).
TEST(PageSizeTask, TheDialogChangesThePageLiveAndCancelPutsItBack) {
    struct Seen {
        bool open = false;
        int focus = 0, beeps = 0, slider = 0, sliderMin = 0, sliderMax = 0, size = 0;
        std::uint8_t landscape = 0;
        std::vector<std::string> texts;
        std::vector<bool> visible;
        RECT preview{}, previewAfter{};
        RECT scaled{};
    };
    using Act = std::function<void(CPageSizeDlg&, Seen&, CZelDoc&)>;
    // The beeps of each case are counted from its start.
    std::unique_ptr<fw::msgboxtest::Capture> capture;
    const auto boxes = [&]() -> fw::msgboxtest::Capture& { return *capture; };
    // What the dialog shows once the actions before have been handled.
    const auto texts = [](CPageSizeDlg& d, Seen& seen) {
        ui::Call([&] {
            for (int id : {4, 5, 13, 14, 15, 16, 10, 23, 29}) seen.texts.push_back(FieldText(d, id));
        });
    };
    const auto paint = [](CPageSizeDlg& d) { ui::Call([&] { d.UpdateWindow(); }); };
    struct Case {
        const char* what;
        Act act;
        int button;
        std::function<void(EditScore&, const Seen&)> check;
    };
    const std::vector<Case> cases = {
        {"what it shows",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             texts(d, seen);
             ui::Call([&] {
                 seen.slider = d.GetSliderPos(CPageSizeDlg::kSlider);
                 seen.sliderMin = d.GetSliderMin(CPageSizeDlg::kSlider);
                 seen.sliderMax = d.GetSliderMax(CPageSizeDlg::kSlider);
                 for (int id : {17, 18, 19, 20, 21}) seen.visible.push_back(d.GetDlgItem(id)->IsWindowVisible() != FALSE);
             });
         },
         IDCANCEL,
         [](EditScore&, const Seen& seen) {
             EXPECT_EQ(seen.slider, 85);
             EXPECT_EQ(seen.sliderMin, 5);
             EXPECT_EQ(seen.sliderMax, 135);
             // The default paper, 8.5 x 11 inches with half-inch margins.
             EXPECT_EQ(seen.texts, (std::vector<std::string>{"8.50", "11.00", "0.50", "0.50", "0.50", "0.50", "100%", "in.", "in."}));
             EXPECT_EQ(seen.visible, (std::vector<bool>{false, false, false, true, true})) << "the presets never show";
         }},
        {"landscape swaps the sides and the margins' pairs",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             d.SetDlgItemText(CPageSizeDlg::kLeft, "0.25");
             d.SetDlgItemText(CPageSizeDlg::kBottom, "1.00");
             ui::ClickControl(&d, CPageSizeDlg::kLandscape);
             texts(d, seen);
             ui::Call([&] { seen.landscape = d.GetCheck(CPageSizeDlg::kLandscape) ? 1 : 0; });
         },
         IDOK,
         [](EditScore& s, const Seen& seen) {
             EXPECT_EQ(seen.texts[0], "11.00");
             EXPECT_EQ(seen.texts[1], "8.50");
             EXPECT_EQ(std::vector<std::string>(seen.texts.begin() + 2, seen.texts.begin() + 6),
                       (std::vector<std::string>{"0.50", "0.25", "1.00", "0.50"}));
             EXPECT_EQ(seen.landscape, 1);
             EXPECT_EQ(s.doc->landscape, 1);
             const RECT paper = s.doc->GetScaledPageRect();
             EXPECT_NEAR(paper.right - paper.left, 792, 1);
             EXPECT_NEAR(paper.bottom - paper.top, 612, 1);
         }},
        {"a page 35 inches wide",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             d.SetDlgItemText(CPageSizeDlg::kWidth, "35.00");
             ui::ClickControl(&d, IDOK);
             ui::Call([&] {
                 seen.open = d.IsWindowVisible() != FALSE;
                 CWnd* f = CWnd::GetFocus();
                 seen.focus = f ? f->GetDlgCtrlID() : 0;
                 seen.beeps = boxes().beeps();
             });
         },
         IDCANCEL,
         [](EditScore&, const Seen& seen) {
             EXPECT_TRUE(seen.open);
             EXPECT_EQ(seen.focus, CPageSizeDlg::kWidth);
             EXPECT_GE(seen.beeps, 1);
         }},
        {"the unit switch converts the fields",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             d.SetDlgItemText(CPageSizeDlg::kTop, "1.00");
             ui::ClickControl(&d, CPageSizeDlg::kCentimetres);
             texts(d, seen);
             ui::ClickControl(&d, CPageSizeDlg::kInches);
         },
         IDCANCEL,
         [](EditScore&, const Seen& seen) {
             EXPECT_EQ(seen.texts[0], "21.59");
             EXPECT_EQ(seen.texts[1], "27.94");
             EXPECT_EQ(seen.texts[3], "2.54");
             EXPECT_EQ(seen.texts[7], "cm.");
             EXPECT_EQ(seen.texts[8], "cm.");
             EXPECT_FALSE(MetricUnits());
         }},
        {"a ruler click sets the size; the preview follows the fields",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             paint(d);
             ui::Call([&] { seen.preview = d.previewRect; });
             // The ticks stand evenly over the ruler: a press just after the second tick lies in
             // the first quarter of its interval: 20 + 5 + 5 stored, shown 45 %.
             CWnd* ruler = d.GetDlgItem(CPageSizeDlg::kRuler);
             RECT r{};
             ruler->GetClientRect(&r);
             ui::Click(ruler, int(r.right - r.left - 1) / (CPageSizeDlg::kTicks - 1) + 1, 2);
             texts(d, seen);
             ui::Call([&] {
                 seen.slider = d.GetSliderPos(CPageSizeDlg::kSlider);
                 seen.size = doc.GetScoreSize();
                 d.SetDlgItemText(CPageSizeDlg::kWidth, "4.25");
             });
             paint(d);
             ui::Call([&] { seen.previewAfter = d.previewRect; });
         },
         IDOK,
         [](EditScore& s, const Seen& seen) {
             EXPECT_EQ(seen.slider, 30);
             EXPECT_EQ(seen.texts[6], "45%");
             EXPECT_EQ(seen.size, 30) << "the document takes the size at once";
             EXPECT_EQ(s.doc->GetScoreSize(), 30);
             const int h0 = int(seen.preview.bottom - seen.preview.top), w0 = int(seen.preview.right - seen.preview.left);
             const int h1 = int(seen.previewAfter.bottom - seen.previewAfter.top),
                       w1 = int(seen.previewAfter.right - seen.previewAfter.left);
             ASSERT_GT(h0, 0);
             ASSERT_GT(h1, 0);
             EXPECT_NEAR(double(w0) / h0, 8.5 / 11, 0.05);
             EXPECT_NEAR(double(w1) / h1, 4.25 / 11, 0.05) << "the preview page is half as wide";
         }},
        {"Cancel after live changes",
         [&](CPageSizeDlg& d, Seen& seen, CZelDoc& doc) {
             d.SetDlgItemText(CPageSizeDlg::kWidth, "6.00");
             d.SetDlgItemText(CPageSizeDlg::kRight, "2.00");
             ui::Call([&] {
                 d.SetSliderPos(CPageSizeDlg::kSlider, 50);
                 d.DispatchControl(CPageSizeDlg::kSlider);
             });
             ui::ClickControl(&d, CPageSizeDlg::kLandscape);
             ui::ClickControl(&d, CPageSizeDlg::kTile);
             ui::Call([&] {
                 seen.size = doc.GetScoreSize();
                 seen.scaled = doc.GetScaledPageRect();
                 seen.landscape = doc.landscape;
             });
         },
         IDCANCEL,
         [](EditScore& s, const Seen& seen) {
             EXPECT_EQ(seen.size, 50) << "live";
             EXPECT_NEAR(seen.scaled.bottom - seen.scaled.top, 432, 1) << "live: 6 inches high in landscape";
             EXPECT_EQ(seen.landscape, 1) << "live";
             EXPECT_EQ(s.doc->GetScoreSize(), 85);
             EXPECT_EQ(s.doc->landscape, 0);
             EXPECT_EQ(s.score->tilePages, 0);
             const RECT paper = s.doc->GetScaledPageRect();
             EXPECT_NEAR(paper.right - paper.left, 612, 1);
         }},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        // One capture at a time: the case before's goes first.
        capture.reset();
        capture = std::make_unique<fw::msgboxtest::Capture>();
        g_preferences.SetByte(Preferences::kWrap, 1);
        const auto before = Bytes(s);
        const std::vector<int> starts = SystemStarts(s);
        const CPageSetup unscaled = s.doc->unscaledPageSetup;
        Seen seen;
        ui::OnNextModal([&](CDialog& d) {
            c.act(static_cast<CPageSizeDlg&>(d), seen, *s.doc);
            ui::ClickControl(&d, c.button);
        });
        s.doc->OnCommandRange(33003);
        ui::RunUntilIdle();
        c.check(s, seen);
        if (c.button == IDCANCEL) {
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what << ": Cancel leaves no undo entry";
            EXPECT_TRUE(Bytes(s) == before) << c.what << ": Cancel leaves every byte";
            EXPECT_EQ(SystemStarts(s), starts) << c.what << ": and the layout";
            EXPECT_EQ(std::memcmp(&s.doc->unscaledPageSetup, &unscaled, sizeof unscaled), 0) << c.what;
        } else {
            EXPECT_EQ(s.doc->GetUndoCount(), 1) << c.what;
            EXPECT_FALSE(Bytes(s) == before) << c.what;
            ExpectUndoneToBytes(s, before, c.what);
            EXPECT_EQ(s.doc->GetScoreSize(), 85) << c.what;
            EXPECT_EQ(s.doc->landscape, 0) << c.what;
        }
    }
    capture.reset();
}

// A double click on a repeat bar line: a start repeat's box alone chooses kind 2 or 9 (no count
// shown); an end repeat takes kind 3 or 10 and its count, OK enabled only for 1-99. OK is one
// undo step, undone to the bytes; Cancel leaves every byte and no undo entry.
TEST(RepeatTask, SetsTheRepeatKindAndItsCount) {
    struct Case {
        const char* what;
        bool end;
        int startKind;            // the bar line's kind before
        bool wingedBox;           // the box as the user leaves it
        const char* count;        // typed into the count field (end repeats)
        int button;
        bool shownWinged, countShown, okEnabled;
        int kind, storedCount;    // after OK
    };
    const Case cases[] = {
        {"a start repeat made winged", false, 2, true, nullptr, IDOK, false, false, true, 9, 0},
        {"a winged start made plain", false, 9, false, nullptr, IDOK, true, false, true, 2, 0},
        {"an end repeat played three times, winged", true, 3, true, "3", IDOK, false, true, true, 10, 3},
        {"an end repeat played 99 times", true, 10, false, "99", IDOK, true, true, true, 3, 99},
        {"a count of 0", true, 3, false, "0", IDCANCEL, false, true, false, 0, 0},
        {"a count of 100", true, 3, false, "100", IDCANCEL, false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        EditScore s;
        ui::Session session;
        const int b = 2;
        CBar* bar = s.score->GetBar(b);
        if (c.end) {
            ASSERT_TRUE(bar->SetRepeatEnd());
            bar->SetClosingKind(c.startKind);
        } else {
            bar->SetOpeningKind(c.startKind);
        }
        s.score->Reindex();
        const auto before = Bytes(s);
        CBaseItem* hit = bar;
        if (c.end)
            for (int i = 0; i < bar->CountJumpers(); ++i)
                if (CJumper::Of(bar->GetJumper(i))->GetKind() == CJumper::kRepeatCount) hit = bar->GetJumper(i);
        ASSERT_NE(hit, nullptr);
        g_model.hitBar = bar;
        g_model.hitItem = hit;
        bool shownWinged = false, countShown = false, okEnabled = false;
        ui::OnNextModal([&](CDialog& d) {
            ui::Call([&] {
                shownWinged = d.IsDlgButtonChecked(CRepeatDlg::kWinged) != 0;
                countShown = d.GetDlgItem(CRepeatDlg::kCount)->IsWindowVisible() != FALSE;
            });
            if (c.shownWinged != c.wingedBox) ui::ClickControl(&d, CRepeatDlg::kWinged);
            if (c.count) d.SetDlgItemText(CRepeatDlg::kCount, c.count);
            ui::Call([&] { okEnabled = d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; });
            ui::ClickControl(&d, c.button);
        });
        s.doc->OnCommandRange(4110);
        ui::RunUntilIdle();
        EXPECT_EQ(shownWinged, c.shownWinged) << c.what;
        EXPECT_EQ(countShown, c.countShown) << c.what;
        EXPECT_EQ(okEnabled, c.okEnabled) << c.what;
        if (c.button == IDCANCEL) {
            EXPECT_EQ(s.doc->GetUndoCount(), 0) << c.what;
            EXPECT_TRUE(Bytes(s) == before) << c.what;
            continue;
        }
        ASSERT_EQ(s.doc->GetUndoCount(), 1) << c.what;
        bar = s.score->GetBar(b);
        EXPECT_EQ(c.end ? bar->GetClosingKind() : bar->GetOpeningKind(), c.kind) << c.what;
        if (c.end) {
            int count = 0;
            for (int i = 0; i < bar->CountJumpers(); ++i)
                if (CJumper::Of(bar->GetJumper(i))->GetKind() == CJumper::kRepeatCount)
                    count = CJumper::Of(bar->GetJumper(i))->GetCount();
            EXPECT_EQ(count, c.storedCount) << c.what;
            EXPECT_EQ(g_edit.repeatCount, c.storedCount) << c.what;
        }
        ExpectUndoneToBytes(s, before, c.what);
    }
}

}  // namespace
