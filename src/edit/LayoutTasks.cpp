/*
 * Changes how a score's bars are spread over systems and pages, how staves are shown and spaced,
 * and the paper size, each as an undoable task. Where a task has a dialog, Prepare runs it and
 * leaves the choices in the task or in g_edit for Perform to read. The state is saved before the
 * layout is touched, and a failed save or allocation throws. Changes to systems and pages follow
 * one order: set the counts, reindex or reflow the score, then space and lay out the pages.
 * Pointers to systems and bars are looked up again by index after such steps.
 */
#include "edit/LayoutTasks.h"

#include <algorithm>

#include "edit/OptimizeDlg.h"
#include "edit/PageLayoutDlg.h"
#include "edit/PageSizeDlg.h"
#include "edit/RespaceDlg.h"
#include "model/EngraverSettings.h"
#include "edit/Transcriber.h"
#include "model/Preferences.h"

#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructure.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/BarItem.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {

// The insertion point's bar, within the score.
int CurrentBarIndex(const CScore& score, const CZelDoc& doc) {
    // The inner max keeps the upper bound at 0 for a score without bars, since std::clamp needs a
    // lower bound no greater than the upper one.
    return std::clamp<int>(doc.location.barIndex, 0, std::max(0, score.GetBarCount() - 1));
}

// The systems after `line` on its page move down by `height` (twentieths of a point): a system
// put in before them takes their place.
void MoveFollowingDown(CScore& score, CLine* line, int height) {
    // The page's system count must already include the inserted system, or the last system of the
    // page would be missed.
    CPage* page = line->GetPage();
    if (!page) return;
    const int end = page->GetFirstSystem() + page->GetSystemCount();
    for (int s = line->GetIndex() + 1; s < end && s < score.GetLineCount(); ++s) {
        CLine* after = score.GetLine(s);
        after->SetTopOffset(after->GetTopOffset() + height);
    }
}

}  // namespace

// Toggles the system break at the current bar. Setting it inside a system also cuts that system in
// two there; clearing it only changes the flag and joins nothing.
bool CSplitSystemTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0) return true;
    const int at = CurrentBarIndex(*score, *document);
    CBar* bar = score->GetBar(at);
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!line) return true;
    // The bars before the current one in its system, and those from it on: in a system of 6 bars
    // starting at bar 8, with bar 10 current, d is 2 and rest is 4.
    const int d = at - line->GetFirstBarIndex();
    const int rest = line->GetBarCount() - d;
    // Saved before the flag changes, so that undo also covers the case where nothing but the flag
    // is altered.
    if (!SaveAll()) ThrowOutOfMemory();
    const bool set = !bar->HasBarFlag(CBar::kSystemBreakBit);
    bar->SetBarFlag(CBar::kSystemBreakBit, set);
    // With d at 0 the bar already starts its system, and a split would give a system without bars.
    if (d == 0 || !set) return true;

    SetLayoutChanged(true);
    // Read before the insertion, because the system put in at s pushes the current one to s + 1.
    const int s = line->GetIndex();
    const int p = line->GetPageIndex();
    const int top = line->GetTopOffset();
    const int firstBar = line->GetFirstBarIndex();
    CLine* fresh = score->InsertLine(s);
    if (!fresh) ThrowOutOfMemory();
    // The new system takes the bars before the current one; the current system, one on, keeps
    // the rest from the current bar.
    fresh->SetPage(score, p);
    fresh->SetPageIndex(p);
    fresh->SetTopOffset(top);
    fresh->SetFirstBarIndex(firstBar);
    fresh->SetBarCount(d);
    layout::SetWantedBars(fresh, d);
    // Looked up by its new index rather than through the pointer taken before the insertion.
    CLine* held = score->GetLine(s + 1);
    held->SetFirstBarIndex(at);
    held->SetBarCount(rest);
    layout::SetWantedBars(held, rest);
    // The count has to grow before Reindex and before the page's systems are walked below, both of
    // which work on the new arrangement.
    if (CPage* page = score->GetPage(p)) page->SetSystemCount(page->GetSystemCount() + 1);
    score->Reindex();
    score->RecalcBars(false);
    fresh = score->GetLine(s);
    held = score->GetLine(s + 1);
    // Both halves still have the old top offset here. The shift starts at s + 1, so the second
    // half moves below the first, and the systems after it on the page move by the same height.
    MoveFollowingDown(*score, fresh, fresh->SumStaffSpacing());
    const CPage* page = score->GetPage(p);
    // Without a page the range falls back to the two halves, s and s + 1.
    const int end = page ? page->GetFirstSystem() + page->GetSystemCount() : s + 2;
    for (int k = s; k < end && k < score->GetLineCount(); ++k) {
        score->GetLine(k)->Relayout();
        score->GetLine(k)->PlaceStaves();
    }
    document->SetCurrentBar(at, false);
    document->LayoutPagesFrom(p);
    return true;
}

// Takes one bar more into the current system when the argument is not zero, or gives one up when
// it is zero. It only changes the wanted bar counts; the reflow then moves the bars.
bool CWrapBarTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0) return true;
    const int direction = argument != 0 ? 1 : -1;
    const int at = CurrentBarIndex(*score, *document);
    CBar* bar = score->GetBar(at);
    CLine* line = bar ? bar->GetLine() : nullptr;
    CPage* page = line ? line->GetPage() : nullptr;
    const bool lastBar = at == score->GetBarCount() - 1;
    // Nothing to move: no undo entry.
    if (!line || !page || page->GetSystemCount() <= 0 || line->GetBarCount() <= 0 ||
        (direction < 0 && (line->CountShownBars(false) <= 1 || lastBar))) {
        // Returns before SaveAll, so a system with one shown bar, or the score's last bar, leaves
        // nothing to undo when asked to shrink.
        undoable = 0;
        return true;
    }
    document->SetCurrentBar(at, false);
    const int s = line->GetIndex();
    const int p = line->GetPageIndex();
    CBar* appended = nullptr;
    // The whole score is kept, the bar appended at the end included, so that undo gives the
    // layout back as it was.
    if (!SaveAll()) ThrowOutOfMemory();
    // On the score's last bar there is nothing further on to take in, so an empty bar is appended.
    // The last bar's own track bars are kept first, for every track.
    if (direction > 0 && lastBar) {
        if (!SaveTrackBarRange(0, at, score->GetTrackCount() - 1, at)) ThrowOutOfMemory();
        appended = score->AppendBar(false);
        if (!appended) ThrowOutOfMemory();
        score->Reindex();
    }
    SetLayoutChanged(true);
    line = score->GetLine(s);
    // Counted in shown bars, not score bars: 4 shown bars become 5 or 3, and the count never falls
    // below 1.
    layout::SetWantedBars(line, std::max(1, line->CountShownBars(false) + direction));
    // The system after keeps its own count; the bars that come or go shift along the score.
    if (!lastBar)
        if (CLine* next = score->GetLine(s + 1))
            layout::SetWantedBars(next, std::max(layout::WantedBars(next), 1));
    // The wanted counts take effect here, from the system's page on.
    if (!score->ReflowFromPage(p)) ThrowOutOfMemory();
    if (appended)
        if (CBar* added = score->GetBar(score->GetBarCount() - 1)) added->Respace();
    // The reflow may change the number of systems, so both the bar and the system index are held
    // within the score before use.
    document->SetCurrentBar(std::min(at, score->GetBarCount() - 1), false);
    if (CLine* now = score->GetLine(std::min(s, score->GetLineCount() - 1))) now->Rejustify(true);
    return true;
}

// Puts a page of empty bars after the given page. Perform must have called SaveAll and set the
// current bar to the page's first bar, since the track bars saved here run from the current bar to
// the score's end.
void CWrapLineTask::AddPageOfBars(int pageIndex) {
    const int from = CurrentBarIndex(*score, *document);
    if (!SaveTrackBarRange(0, from, score->GetTrackCount() - 1, score->GetBarCount() - 1)) ThrowOutOfMemory();
    StartWaitCursor(true);
    // The wait cursor is put back before the throw, as nothing further up in this task would do
    // it.
    if (!score->InsertPageLike(pageIndex + 1, true)) {
        StartWaitCursor(false);
        ThrowOutOfMemory();
    }
    score->Reindex();
    if (CPage* added = score->GetPage(pageIndex + 1)) {
        // The staves are spaced first, since the collision and stretching steps then adjust those
        // positions.
        added->SpaceStaves(false);
        added->AvoidCollisions();
        added->StretchToBottom();
    }
    score->RecalcBars(false);
    StartWaitCursor(false);
    if (!document->LayoutViewPanes()) ThrowOutOfMemory();
    document->LayoutPagesFrom(pageIndex);
}

// Moves one system over the boundary between the current page and the next, or adds a page when
// the last page is to take in one more.
bool CWrapLineTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0 || score->GetPageCount() <= 0) return true;
    const int p = std::clamp<int>(document->location.pageIndex, 0, score->GetPageCount() - 1);
    CPage* page = score->GetPage(p);
    CLine* first = page ? score->GetLine(page->GetFirstSystem()) : nullptr;
    if (!first) {
        undoable = 0;
        return true;
    }
    // Non-zero: the page takes one system more, the next page's first (a page of empty bars
    // follows the last page); zero: the page's last system goes on to the next page.
    const bool pull = argument != 0;
    const bool atEnd = p == score->GetPageCount() - 1;
    // A page keeps at least one system, so its only system is not sent on. No undo entry is left.
    if (!pull && page->GetSystemCount() <= 1) {
        undoable = 0;
        return true;
    }
    if (!SaveAll()) ThrowOutOfMemory();
    SetLayoutChanged(true);
    document->SetCurrentBar(first->GetFirstBarIndex(), false);
    if (pull && atEnd) {
        AddPageOfBars(p);
        return true;
    }
    StartWaitCursor(true);
    // The result is held so that the wait cursor ends before a failure is thrown.
    const bool moved = score->ShiftSystemAcrossPages(p, pull);
    StartWaitCursor(false);
    // The shift re-places the systems from the page on, re-indexes and lays the pages out.
    if (!moved) ThrowOutOfMemory();
    return true;
}

bool CPageLayoutTask::Prepare() {
    if (!score || !document || score->GetBarCount() <= 0 || score->GetPageCount() <= 0) return false;
    CPageLayoutDlg dlg(&g_edit.pageLayout, document->GetSystemsPerPage(), document->GetBarsPerSystem());
    if (!dlg.RunModal()) return false;
    const auto& c = g_edit.pageLayout;
    toRemainingPages = c.toRemainingPages != 0;
    // Zero stands for "leave as it is" in both values, and Plan and Perform test them that way.
    systemsPerPage = c.applySystems ? c.systems : 0;
    barsPerSystem = c.applyBars ? c.bars : 0;
    return true;
}

// Works out the coming layout without changing the score: shown bars per system, score bars per
// system, and systems per page. Afterwards barPlan covers at least every bar of the score, and
// pagePlan adds up to exactly the number of planned systems. The score must have bars, or the last
// step would find no page.
void CPageLayoutTask::Plan(int shownPage) {
    CPage* page = score->GetPage(shownPage);
    const int first = page->GetFirstSystem();
    const int lines = score->GetLineCount(), bars = score->GetBarCount(), pages = score->GetPageCount();
    // While the plan is made the document's defaults are the new values where they apply to
    // every page from the shown one on.
    const int defaultBars = std::max(1, toRemainingPages && barsPerSystem ? barsPerSystem : document->GetBarsPerSystem());
    const int defaultSystems =
        std::max(1, toRemainingPages && systemsPerPage ? systemsPerPage : document->GetSystemsPerPage());
    // The first system that keeps its count again. For one page starting at system 4 with 6
    // systems asked for, systems 4 to 9 are changed and this is 10.
    const int lastToChange = toRemainingPages ? lines : first + (systemsPerPage ? systemsPerPage : page->GetSystemCount());
    shownPlan.clear();
    barPlan.clear();
    pagePlan.clear();
    int covered = 0;
    // The bars a system of `shown` shown bars spans from bar `from`: a multi-bar rest is one.
    const auto span = [&](int from, int shown) {
        // From bar 10, with a multi-bar rest of 4 there and plain bars after it, 3 shown bars take
        // b to 14, 15 and 16, so the span is 6. Bars past the score's end count as one each.
        int b = from, taken = 0;
        while (taken < shown) {
            const CBar* bar = b < bars ? score->GetBar(b) : nullptr;
            b += bar ? std::max<int>(1, bar->GetMultiRestSpan()) : 1;
            ++taken;
        }
        return b - from;
    };
    // At least one shown bar per system makes covered grow on each call, so the loop below ends.
    // The cap on systems also bounds the padding loop.
    const auto add = [&](int shown) {
        if (int(shownPlan.size()) >= kMaxSystems) ThrowOutOfMemory();
        shown = std::max(1, shown);
        shownPlan.push_back(shown);
        barPlan.push_back(span(covered, shown));
        covered += barPlan.back();
    };
    for (int k = 0; covered < bars; ++k) {
        int shown;
        // More systems than the score has now are needed when fewer bars go on each; these take
        // the default count.
        if (k >= lines) shown = defaultBars;
        else if (!barsPerSystem || k < first || k >= lastToChange) shown = score->GetLine(k)->CountShownBars(false);
        else shown = barsPerSystem;
        add(shown);
    }
    // The last page asked for more systems than it has: systems of empty bars are added.
    if (shownPage == pages - 1 && systemsPerPage > page->GetSystemCount())
        while (int(shownPlan.size()) < first + systemsPerPage) {
            // The page's own count, which Perform has written before calling Plan. These systems
            // push covered past the score's last bar, and Perform appends the bars that are
            // lacking.
            const int perSystem = layout::PageBarsPerSystem(page);
            add(perSystem > 0 ? perSystem : defaultBars);
        }
    int used = 0;
    for (int q = 0; used < int(shownPlan.size()); ++q) {
        if (q >= kMaxPages) ThrowOutOfMemory();
        int n;
        // Pages beyond the present ones take the default. Of the others, only the shown page, and
        // the later ones when all remaining pages are meant, take the new count.
        if (q >= pages) n = defaultSystems;
        else if (!systemsPerPage || (q != shownPage && (!toRemainingPages || q < shownPage))) n = score->GetPage(q)->GetSystemCount();
        else n = systemsPerPage;
        n = std::max(1, n);
        pagePlan.push_back(n);
        used += n;
    }
    // The last page gives back what the plan overshot: 10 systems at 4 per page give 4, 4, 4 with
    // used at 12, so the last becomes 2. It stays at least 1, because the loop only opens a page
    // while systems are left.
    pagePlan.back() -= used - int(shownPlan.size());
}

// Applies the plan in steps: write the page words, plan, grow the score to the planned size, deal
// out bars and systems, cut the surplus, then space only the pages that changed.
bool CPageLayoutTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0 || score->GetPageCount() <= 0) return true;
    const int p = std::clamp<int>(document->location.pageIndex, 0, score->GetPageCount() - 1);
    CPage* page = score->GetPage(p);
    CLine* firstLine = score->GetLine(page->GetFirstSystem());
    if (!firstLine) return true;
    // Noted before the systems are dealt out anew, so the same bar can be made current again at
    // the end.
    const int shownBar = firstLine->GetFirstBarIndex();
    document->SetCurrentBar(shownBar, false);
    if (!SaveAll() || !SaveTrackBarRange(0, shownBar, score->GetTrackCount() - 1, score->GetBarCount() - 1))
        ThrowOutOfMemory();
    SetLayoutChanged(true);
    // The pages' own words take the values that apply.
    for (int q = p; q < (toRemainingPages ? score->GetPageCount() : p + 1); ++q) {
        CPage* pg = score->GetPage(q);
        // A zero choice writes back the page's present value. This has to come before Plan, which
        // reads the bars per system from the page.
        layout::SetPageBarsPerSystem(pg, barsPerSystem ? barsPerSystem : layout::PageBarsPerSystem(pg),
                                     systemsPerPage ? systemsPerPage : rec::Get<std::int16_t>(pg, CPage::kLayoutWord2));
    }
    Plan(p);
    // Where each page's systems stood: a page whose systems change is spaced again.
    std::vector<std::pair<int, int>> before;
    for (int q = 0; q < score->GetPageCount(); ++q)
        before.emplace_back(score->GetPage(q)->GetFirstSystem(), score->GetPage(q)->GetSystemCount());
    std::vector<std::pair<int, int>> barsBefore;
    for (int k = 0; k < score->GetLineCount(); ++k)
        barsBefore.emplace_back(score->GetLine(k)->GetFirstBarIndex(), score->GetLine(k)->GetBarCount());

    // Never less than the score's bar count, so bars are appended here but none are removed.
    int total = 0;
    for (int n : barPlan) total += n;
    StartWaitCursor(true);
    while (score->GetBarCount() < total) {
        AnimateWaitCursor();
        if (!score->AppendBar(false)) {
            StartWaitCursor(false);
            ThrowOutOfMemory();
        }
    }
    const int systems = int(shownPlan.size()), pages = int(pagePlan.size());
    // New systems and pages go in at the end and get their contents from the loops below.
    while (score->GetLineCount() < systems)
        if (!score->InsertLine(score->GetLineCount())) {
            StartWaitCursor(false);
            ThrowOutOfMemory();
        }
    while (score->GetPageCount() < pages)
        if (!score->InsertPage(score->GetPageCount())) {
            StartWaitCursor(false);
            ThrowOutOfMemory();
        }
    int bar = 0;
    for (int k = 0; k < systems; ++k) {
        CLine* line = score->GetLine(k);
        // Each system starts where the one before ended, so the bars stay in one unbroken run:
        // plans of 4, 3 and 5 start at bars 0, 4 and 7.
        line->SetFirstBarIndex(bar);
        line->SetBarCount(barPlan[std::size_t(k)]);
        layout::SetWantedBars(line, shownPlan[std::size_t(k)]);
        bar += barPlan[std::size_t(k)];
    }
    int system = 0;
    for (int q = 0; q < pages; ++q) {
        CPage* pg = score->GetPage(q);
        pg->SetFirstSystem(system);
        pg->SetSystemCount(pagePlan[std::size_t(q)]);
        for (int k = system; k < system + pagePlan[std::size_t(q)]; ++k) {
            // The page is recorded on the system as well as in the page's own range, and the two
            // have to agree.
            score->GetLine(k)->SetPage(score, q);
            score->GetLine(k)->SetPageIndex(q);
        }
        system += pagePlan[std::size_t(q)];
    }
    // Surplus systems and pages go from the end (their bars are the planned systems' now).
    while (score->lineCount > systems) {
        // The array entry and the count go together, so that the count keeps matching the array.
        score->GetLineArray()->RemoveAt(score->lineCount - 1);
        --score->lineCount;
    }
    while (score->pageCount > pages) {
        score->GetPageArray()->RemoveAt(score->pageCount - 1);
        --score->pageCount;
    }
    // Runs once the bar, system and page ranges fit together again.
    score->Reindex();
    score->RecalcBars(false);
    // The systems of each page whose systems changed stand one under the other from its top.
    for (int q = p; q < pages; ++q) {
        CPage* pg = score->GetPage(q);
        // A page counts as unchanged only if it has the same first system, the same number of
        // systems, and the same bars in each. Such a page keeps its present spacing.
        bool same = q < int(before.size()) && before[std::size_t(q)] == std::pair<int, int>(pg->GetFirstSystem(), pg->GetSystemCount());
        for (int k = pg->GetFirstSystem(); same && k < pg->GetFirstSystem() + pg->GetSystemCount(); ++k)
            same = k < int(barsBefore.size()) &&
                   barsBefore[std::size_t(k)] ==
                       std::pair<int, int>(score->GetLine(k)->GetFirstBarIndex(), score->GetLine(k)->GetBarCount());
        if (same) continue;
        // The score's first system keeps its own top offset; other pages start at the document's
        // top space for that page.
        int y = pg->GetFirstSystem() == 0 ? score->GetLine(0)->GetTopOffset() : document->GetPageTopSpace(q);
        for (int k = pg->GetFirstSystem(); k < pg->GetFirstSystem() + pg->GetSystemCount(); ++k) {
            CLine* line = score->GetLine(k);
            line->SetTopOffset(y);
            // Stacks the systems: with a start of 1000 and heights of 2000 and 1800, the tops are
            // 1000 and 3000, and y ends at 4800.
            y += line->SumStaffSpacing();
        }
        pg->SpaceStaves(false);
        for (int k = pg->GetFirstSystem(); k < pg->GetFirstSystem() + pg->GetSystemCount(); ++k)
            score->GetLine(k)->Relayout();
    }
    StartWaitCursor(false);
    if (!document->LayoutViewPanes()) ThrowOutOfMemory();
    document->LayoutPagesFrom(p);
    // Fitting to the page height is done only with automatic wrapping off.
    if (g_preferences.Byte(Preferences::kWrap) == 0) score->FitPagesToHeight(false);
    // The insertion point stays at the shown page's first bar (an appended bar does not take it).
    document->SetCurrentBar(std::min<int>(shownBar, score->GetBarCount() - 1), false);
    return true;
}

namespace {

// The type codes above this are MIDI data.
constexpr int kLastNotationType = 169;

// Whether a track holds anything in a system's bars: rests only fill the bars' time (a
// transcribed track's empty bars hold them), so a staff of rests counts as empty.
bool HoldsNotation(CScore& score, int track, const CLine* line) {
    for (int b = line->GetFirstBarIndex(); b < line->GetFirstBarIndex() + line->GetBarCount(); ++b) {
        CTrkBar* tb = score.GetTrkBar(track, b);
        // The list ends at a null pointer or at an item with type code 255. Removed items can
        // still be in the list and do not count.
        for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->TypeCode() <= kLastNotationType && !item->IsRest() && !item->IsMultiRest())
                return true;
    }
    return false;
}

// Staff 0 shown when a system shows none.
void KeepOneShown(CLine* line) {
    // A system without a staff array has no staves here and is left alone.
    const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
    for (int i = 0; i < n; ++i)
        if (line->GetStaff(i)->IsShown()) return;
    if (n > 0) line->GetStaff(0)->SetShown(true);
}

void SpaceAllPages(CScore& score) {
    for (int p = 0; p < score.GetPageCount(); ++p) score.GetPage(p)->SpaceStaves(false);
}

// After the staves changed: the whole score reflowed with automatic wrapping on, else the pages
// whose content runs past the bottom fitted.
void AfterStavesChanged(CScore& score) {
    // The wrap preference decides between the two; a full reflow may move bars between systems,
    // which is unwanted with wrapping off.
    if (g_preferences.Byte(Preferences::kWrap) != 0)
        score.RecalcLayout(0);
    else
        score.FitPagesToHeight(false);
}

}  // namespace

// Shows, in each system of the range, the staves that hold notation and hides the rest. The range
// is cut to the score, and the caller does the saving before and the page layout after.
void edit::HideEmptyStaves(CScore& score, int first, int count) {
    const int end = std::min<int>(score.GetLineCount(), first + count);
    for (int s = std::max(0, first); s < end; ++s) {
        // The score's first system keeps its staves as they are, even when the range starts there.
        if (s == 0) continue;
        CLine* line = score.GetLine(s);
        // Staff i belongs to track i, so only indexes valid for both are used.
        const int n = std::min<int>(line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0, score.GetTrackCount());
        std::vector<bool> show(std::size_t(n), false);
        for (int i = 0; i < n; ++i) show[std::size_t(i)] = HoldsNotation(score, i, line);
        // The two staves of a grand staff stay together: if only the lower one has notes, both are
        // shown. The bound i + 1 < n leaves out a top staff with no partner in range.
        for (int i = 0; i + 1 < n; ++i)
            if (CTrack* t = score.GetTrack(i); t && t->IsGrandStaffTop() && (show[std::size_t(i)] || show[std::size_t(i) + 1]))
                show[std::size_t(i)] = show[std::size_t(i) + 1] = true;
        for (int i = 0; i < n; ++i) line->GetStaff(i)->SetShown(show[std::size_t(i)]);
        // Comes after the flags are set, for a system whose bars are empty on every staff, and
        // before the staves are placed.
        KeepOneShown(line);
        line->PlaceStaves();
        if (CPage* page = line->GetPage()) page->SpaceStaves(false);
    }
    SpaceAllPages(score);
}

bool COptimizeTask::Prepare() {
    if (!score || !document || score->GetLineCount() <= 0) return false;
    SetLayoutChanged(true);
    // The dialog starts from the staves shown in the current system, and Perform works from that
    // same system on.
    const int s = std::clamp<int>(document->location.systemIndex, 0, score->GetLineCount() - 1);
    CLine* line = score->GetLine(s);
    const int n = std::min(line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0, 64);
    for (int i = 0; i < n; ++i) shown[i] = line->GetStaff(i)->IsShown() ? 1 : 0;
    // The dialog gets the addresses of the task's own fields, so its choices reach Perform
    // directly. The last argument is the number of systems from the current one to the end.
    COptimizeDlg dlg(*score, &count, &autoHide, shown, score->GetLineCount() - s);
    if (!dlg.RunModal()) return false;
    // Saved only once the dialog is accepted; a cancelled one returns before this.
    if (!SaveAll()) ThrowOutOfMemory();
    return true;
}

bool COptimizeTask::Perform() {
    if (!score || !document || score->GetLineCount() <= 0) return true;
    const int first = std::clamp<int>(document->location.systemIndex, 0, score->GetLineCount() - 1);
    // At least the current system is treated, even with a count of zero or less.
    const int n = std::max<int>(1, count);
    if (autoHide) {
        edit::HideEmptyStaves(*score, first, n);
    } else {
        const int end = std::min<int>(score->GetLineCount(), first + n);
        for (int s = first; s < end; ++s) {
            CLine* line = score->GetLine(s);
            const int staves = std::min(line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0, 64);
            // The same pattern goes to each system of the range, for at most the 64 staves that
            // Prepare read.
            for (int i = 0; i < staves; ++i) line->GetStaff(i)->SetShown(shown[i] != 0);
            KeepOneShown(line);
            line->PlaceStaves();
            if (CPage* page = line->GetPage()) page->SpaceStaves(false);
        }
    }
    AfterStavesChanged(*score);
    document->LayoutAllPages(true);
    return true;
}

bool CRespaceTask::Prepare() {
    if (!score || !document || score->GetPageCount() <= 0) return false;
    CPage* page = score->GetPage(std::clamp<int>(document->location.pageIndex, 0, score->GetPageCount() - 1));
    auto& c = g_edit.respace;
    // A group gap of zero marks a page without its own spacings. Otherwise the page's three values
    // replace those left from the last run.
    if (page->GetGroupGap() == 0) {
        // A page without spacings of its own: the document's, the first time.
        if (c.group == 0) {
            c.staff = document->engraver.GetWord(EngraverSettings::kStaffSpacing);
            c.staffGroup = document->engraver.GetWord(EngraverSettings::kStaffGroupSpacing);
            c.group = document->engraver.GetWord(EngraverSettings::kGroupSpacing);
        }
    } else {
        c.group = page->GetGroupGap();
        c.staffGroup = page->GetSystemGap();
        c.staff = page->GetStaffGap();
    }
    CRespaceDlg dlg(&c);
    return dlg.RunModal();
}

// Spaces the current page, or it and all later ones, with the dialog's values, and stores those
// values on each page.
bool CRespaceTask::Perform() {
    if (!score || !document || score->GetPageCount() <= 0) return true;
    const int p = std::clamp<int>(document->location.pageIndex, 0, score->GetPageCount() - 1);
    CPage* page = score->GetPage(p);
    CLine* first = score->GetLine(page->GetFirstSystem());
    if (!first) return true;
    document->SetCurrentBar(first->GetFirstBarIndex(), false);
    if (!SaveAll() ||
        !SaveTrackBarRange(0, first->GetFirstBarIndex(), score->GetTrackCount() - 1, score->GetBarCount() - 1))
        ThrowOutOfMemory();
    SetLayoutChanged(true);
    const auto& c = g_edit.respace;
    // The document's spacings are the dialog's while the pages are spaced, then what they were.
    const EngraverSettings kept = document->engraver;
    document->engraver.SetWord(EngraverSettings::kStaffSpacing, c.staff);
    document->engraver.SetWord(EngraverSettings::kStaffGroupSpacing, c.staffGroup);
    document->engraver.SetWord(EngraverSettings::kGroupSpacing, c.group);
    const int last = c.allRemainingPages ? score->GetPageCount() - 1 : p;
    for (int q = p; q <= last; ++q) {
        CPage* pg = score->GetPage(q);
        pg->SetGaps(c.group, c.staffGroup, c.staff);
        // Even spacing comes first, then the optional collision step, and stretching to the bottom
        // last, so that it works on the final distances.
        pg->SpaceStaves(false);
        if (c.avoidCollisions) pg->AvoidCollisions();
        if (c.toPageBottom) pg->StretchToBottom();
    }
    // Put back before the pages are laid out, so the new spacings remain only in the pages' own
    // gaps.
    document->engraver = kept;
    document->LayoutPagesFrom(p);
    return true;
}

// The dialog changes the document while it is open, so everything is saved before it opens, and
// cancelling has to restore it.
bool CPageSizeTask::Prepare() {
    if (!score || !document) return false;
    // Kept apart from the snapshot, whose swap does not exchange the score size here.
    const int size = document->GetScoreSize();
    keptUnscaled = document->unscaledPageSetup;
    keptLandscape = document->landscape;
    // Without the snapshot the dialog's live changes could not be taken back: nothing opens.
    SavePageSetup();
    // The new paper respaces the notes of every bar: their track bars are kept too.
    if (!SaveAll() || !SaveAllTracksBars(0, score->GetBarCount() - 1)) ThrowOutOfMemory();
    CPageSizeDlg dlg(*document);
    if (dlg.RunModal()) return true;
    // On cancel the size goes back first, then the snapshot, and only then is the page geometry
    // worked out again from the restored values.
    document->scoreSize = std::int16_t(size);
    SwapSnapshot();
    document->RecalcPageGeometry(true, true);
    document->InvalidatePanes();
    return false;
}

// The new paper is already in place from Prepare, so only the layout-changed and modified marks
// remain to be set.
bool CPageSizeTask::Perform() {
    SetLayoutChanged(true);
    if (document) document->SetModified(true);
    return true;
}

// Exchanges the page setup and orientation with the kept ones, then lets the base class swap the
// rest. Being a swap, a second call gives back what the first took out. Without a snapshot the
// kept values are not used.
void CPageSizeTask::SwapSnapshot() {
    if (document && HasSnapshot()) {
        std::swap(document->unscaledPageSetup, keptUnscaled);
        std::swap(document->landscape, keptLandscape);
    }
    CCruise::SwapSnapshot();
}

bool CRecalcLayoutTask::Perform() {
    if (!score || !document || score->GetBarCount() <= 0) return true;
    // The layout respaces the notes of every bar: their track bars are kept too.
    if (!SaveAll() || !SaveAllTracksBars(0, score->GetBarCount() - 1)) ThrowOutOfMemory();
    StartWaitCursor(true);
    SetLayoutChanged(true);
    // Held until the wait cursor has ended, so a failed layout does not throw with it still on.
    const bool done = score->RecalcLayout(0);
    StartWaitCursor(false);
    if (!done) ThrowOutOfMemory();
    document->InvalidatePanes();
    return true;
}
