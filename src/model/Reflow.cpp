// Layout reflow: bars into systems by width or by wanted counts, systems into pages, and the
// passes for pages whose systems run past their bottom.
#include <algorithm>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"

#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/HeldNoteShapes.h"
#include "model/ItemArray.h"
#include "model/Page.h"
#include "model/PageSetup.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructure.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLocation.h"
#include "model/ScoreFile.h"
#include "platform/PortLayer.h"

using layout::LayoutPlan;

namespace {

// Told when staves run past the bottom of the page and are respaced to fit.
constexpr UINT kStaffOverflowMessage = 10004;

void SetPageChanged(CPage* page, bool on) {
    const std::uint8_t f = page->GetFlags();
    page->SetFlags(on ? std::uint8_t(f | layout::kPageChangedBit) : std::uint8_t(f & ~layout::kPageChangedBit));
}

int Available(CLine* line) { return line->GetRight() - line->GetFirstBarX(); }

// The automatic bar wrapping option: an overfull system or page sends its bars on.
bool AutoWrapOn() { return g_preferences.Byte(Preferences::kWrap) != 0; }

}  // namespace

bool CScore::RecalcLayout(int startSystem) {
    // A new layout starts from every page laid out.
    FinishPendingLayout();
    if (lineCount <= 0 || barCount <= 0) return false;
    startSystem = std::clamp<int>(startSystem, 0, lineCount - 1);
    LayoutPlan plan;
    plan.reserve(std::size_t(barCount) + 1);
    // Nothing below adds or removes an item: the bars each recalculation finds without key
    // signatures need no walk of their items for their courtesy widths in the justifications
    // and the page layout that follow it (on a large score, a fifth of an overfull bar's reflow).
    const KeylessBarsKept keep(*this);
    // Nor does anything below change what a recalculation finds in a run (its items' bar spans,
    // its clefs and key signatures; the page layout moves items and beam ends only): the walk
    // that measures the bars for the plan notes what it reads of each run, and the
    // recalculations after it take the notes of the runs without clefs or key signatures
    // rather than reading them again (on a large score each walk from an early system waited
    // on memory for every run).
    const LayoutRunNotes runNotesOfThePass(*this, true);
    // The fit below makes each later system's label room again: every track's label is
    // measured once in the pass, not once per system.
    const LabelWidthPass labelWidths;
    // Nor fonts: each staff's walk for its extent measures the notes' shapes, which stand for the
    // whole pass, so a note of a shape measured on any staff of the same size takes it.
    const HeldNoteShapes noteShapes;
    // Nor bars or tracks: the reindexes after the first (the reflow's, the page layouts') leave
    // the tracks' bars it numbered as they are.
    const TrackBarNumbersHeld trackBarNumbers(*this);
    // The systems before `startSystem` keep their bars: the widths the plan measures are those
    // of the bars from it on. Where the last recalculation's running values at that system
    // still hold, the walk that measures them starts there, and the recalculation after the
    // plan starts one system earlier (its first bar's key signature writes into the bar
    // before it). A recalculation is a function of the running values and each bar's own
    // records, and a justification of its system's bars, so the systems before come out as
    // the whole passes leave them; with `wholeScorePasses` both walk the whole score.
    bool shorter = false;
    if (!wholeScorePasses && startSystem >= 2) {
        shorter = RecalcBarsFrom(true, startSystem) == startSystem;
        // Without those values it walked the whole score, as RecalcBars does.
        if (!shorter) reindexStarts.clear();
    } else {
        RecalcBars(true);
    }
    for (int s = 0; s < startSystem; ++s) {
        CLine* line = GetLine(s);
        if (!shorter) line->Justify();
        plan.emplace_back(line->GetFirstBarIndex(), line->GetBarCount());
    }
    // The plan reads each system's room (its right edge less its header, which the headers
    // measured under the staves' values the walk above left give); the systems' justifications
    // are the recalculation's after the plan, which justifies every system from before
    // `startSystem` on and which nothing before it reads.
    int current = startSystem;
    CLine* line = GetLine(current);
    line->MeasureHeader();
    int available = Available(line);
    int scale = line->GetSpace() > 0 ? line->GetSpace() : 6;
    plan.emplace_back(line->GetFirstBarIndex(), 0);
    int sum = 0;
    for (int b = line->GetFirstBarIndex(); b < barCount; ++b) {
        CBar* bar = GetBar(b);
        const int m = layout::MeasureForFit(bar, scale);
        sum += m;
        auto& entry = plan.back();
        if (entry.second == 0 || (!bar->HasBarFlag(CBar::kSystemBreakBit) && sum < available)) {
            entry.second += 1;
            continue;
        }
        plan.emplace_back(b, 1);
        sum = m;
        if (current < lineCount - 1) {
            ++current;
            CLine* next = GetLine(current);
            next->UpdateBrackets(false);
            available = Available(next);
            scale = next->GetSpace() > 0 ? next->GetSpace() : 6;
        }
    }
    layout::BalanceLastTwo(plan, [&](int b) { return GetBar(b)->IsCovered(); });
    plan.emplace_back(barCount, 0);
    const int systems = int(plan.size()) - 1;

    const auto apply = [&]() {
        for (int i = 0; i < systems && i < lineCount; ++i) {
            CLine* l = GetLine(i);
            l->SetFirstBarIndex(plan[std::size_t(i)].first);
            l->SetBarCount(plan[std::size_t(i) + 1].first - plan[std::size_t(i)].first);
            l->SetFirstBar(this, plan[std::size_t(i)].first);
            layout::SetWantedBars(l, l->CountShownBars(false));
        }
    };
    if (systems == lineCount) {
        apply();
        // The systems before `startSystem` hold the bars they held, and each of their track
        // bars its track and index: the reindex renumbers the tracks' bars from there (its walk
        // of the bars' running values still starts at page 0).
        ReindexFrom(wholeScorePasses ? 0 : startSystem);
        // The recalculation justifies every system it walks, each once the first bar after it
        // is measured; the systems before it neither took other bars nor had their bars
        // measured again, so their justifications stand, but for the last bar of the one just
        // before, into which its first bar writes.
        if (shorter) {
            const int from = RecalcBarsFrom(false, startSystem - 1);
            reindexStarts.clear();
            if (from > 0) GetLine(from - 1)->Justify();
        } else {
            RecalcBars(false);
        }
        Repaginate();
        return true;
    }
    // The systems before `startSystem` keep their bars through the reflow too, so its own
    // recalculation starts from the running values noted there, as the one after the plan
    // does above; after a whole walk here it walks the whole score.
    while (lineCount > systems) {
        AnimateWaitCursor();
        lines->RemoveAt(lineCount - 1);
        --lineCount;
    }
    while (lineCount < systems) {
        AnimateWaitCursor();
        if (!InsertLine(lineCount)) return false;
    }
    apply();
    ReflowFromPage(std::clamp<int>(DocLocation(document)->pageIndex, 0, std::max(0, pageCount - 1)));
    // The reflow recalculated from the system before the first it reflowed (a system it moved
    // across pages recalculated the whole score), and its page layout since changed nothing a
    // recalculation reads: a second walk would write what the first wrote (on a large score a
    // walk of every bar, a millisecond or more). With `wholeScorePasses` it walks again.
    if (wholeScorePasses) RecalcBars(false);
    Repaginate();
    return true;
}

bool CScore::ReflowFromPage(int pageIndex) {
    FinishPendingLayout();
    if (pageCount <= 0 || lineCount <= 0 || barCount <= 0) return false;
    pageIndex = std::clamp(pageIndex, 0, pageCount - 1);
    CPage* page = GetPage(pageIndex);
    int s = std::clamp<int>(page->GetFirstSystem(), 0, lineCount - 1);
    CLine* line = GetLine(s);
    // A page whose systems lost all their bars: start from the system that holds the last bar.
    while (s > 0 && line->GetFirstBarIndex() >= barCount) line = GetLine(--s);
    if (line->GetPageIndex() < pageIndex) {
        pageIndex = std::clamp<int>(line->GetPageIndex(), 0, pageCount - 1);
        page = GetPage(pageIndex);
        page->SetSystemCount(std::max(1, s + 1 - page->GetFirstSystem()));
    }
    // The systems before this one keep their bars.
    const int firstReflowed = s;
    int p = pageIndex;
    int cur = std::clamp<int>(line->GetFirstBarIndex(), 0, barCount - 1);
    line->SetFirstBarIndex(cur);
    SetPageChanged(page, false);
    int placed = 0;
    while (cur < barCount) {
        AnimateWaitCursor();
        if (placed >= std::max(1, layout::WantedBars(line))) {
            line->SetBarCount(cur - line->GetFirstBarIndex());
            ++s;
            CBar* bar = GetBar(cur);
            if (s >= lineCount) {
                line = InsertLine(lineCount);
                if (!line) return false;
                const int request = layout::PendingRequest(bar);
                layout::SetWantedBars(line, request >= 1 ? request : layout::PageBarsPerSystem(page));
                SetPageChanged(page, true);
            } else {
                line = GetLine(s);
                if (s == lineCount - 1 && layout::WantedBars(line) < layout::PageBarsPerSystem(page))
                    layout::SetWantedBars(line, layout::PageBarsPerSystem(page));
            }
            layout::SetPendingRequest(bar, 0);
            line->SetFirstBarIndex(cur);
            line->SetIndex(s);
            placed = 0;
            if (s == page->GetFirstSystem() + page->GetSystemCount()) {
                if (p == pageCount - 1) {
                    const int h = page->TwentiethsToView(line->SumStaffSpacing());
                    CLine* prev = GetLine(s - 1);
                    if (page->GetContentBottom() + h < layout::PageBottomLimit(page)) {
                        page->SetSystemCount(page->GetSystemCount() + 1);
                        if (prev) line->SetTopOffset(prev->GetTopOffset() + prev->SumStaffSpacing());
                    } else {
                        page = InsertPage(pageCount);
                        if (!page) return false;
                        ++p;
                        SetPageChanged(page, true);
                        page->SetSystemCount(1);
                        page->SetFirstSystem(s);
                        line->SetTopOffset(DocPageTopSpace(document, p));
                    }
                    line->SetPage(this, p);
                    line->PlaceStaves();
                } else {
                    ++p;
                    page = GetPage(p);
                    page->SetFirstSystem(s);
                    line->SetPage(this, p);
                    for (int k = 1; k < page->GetSystemCount() && s + k < lineCount; ++k) {
                        CLine* after = GetLine(s + k);
                        after->SetPage(this, p);
                        after->PlaceStaves();
                    }
                }
                line->SetPageIndex(p);
                page->SetIndex(p);
            }
        }
        placed += 1;
        CBar* bar = GetBar(cur);
        cur += std::max<int>(1, bar->GetMultiRestSpan());
    }
    line->SetBarCount(barCount - line->GetFirstBarIndex());
    page->SetSystemCount(s + 1 - page->GetFirstSystem());
    if (page->GetSystemCount() == 1 && p != 0 && line->GetTopOffset() > 1440) line->SetTopOffset(1440);
    while (lineCount > s + 1) {
        lines->RemoveAt(lineCount - 1);
        --lineCount;
    }
    while (pageCount > p + 1) {
        pages->RemoveAt(pageCount - 1);
        --pageCount;
    }
    if (CLine* last = GetLine(lineCount - 1)) last->SetLastFlag(true);
    if (CPage* last = GetPage(pageCount - 1)) last->SetLastFlag(true);
    // After a bar insertion or deletion the systems before the reflowed ones hold the bars of
    // the tracks they held, already renumbered.
    const int renumberFrom = barEditReflow && !wholeScorePasses ? firstReflowed : 0;
    ReindexFrom(renumberFrom);
    // The systems are placed again; the recalculation that follows justifies each of them, and
    // a justification reads none of what an earlier one wrote, so they are not justified here.
    // The page layout that follows the recalculation places each of them again (from the page
    // of the system before the first reflowed one), from the values the recalculation leaves,
    // and nothing before it reads where they stand: they are placed there only (a click that
    // ran a system over on 64 x 1,000 placed every later system twice). With
    // `wholeScorePasses` they are laid out here too.
    const int relaidOut = GetPage(std::min<int>(pageIndex, pageCount - 1))->GetFirstSystem();
    for (int k = relaidOut; k < lineCount && wholeScorePasses; ++k) GetLine(k)->Relayout();
    // The recalculation starts at the system before the first that took other bars: its last
    // bar's widths and its justification follow the first bar of the next system.
    reflowRecalcFrom = std::max(0, std::min(firstReflowed, relaidOut) - 1);
    {
        // The page layout after the recalculation justifies the systems again and changes no
        // item: the bars the recalculation found without key signatures need no walk of their
        // items for their courtesy widths there either.
        const KeylessBarsKept keep(*this);
        if (wholeScorePasses) {
            RecalcBarsFromSystem(reflowRecalcFrom);
            DocLayoutAllPages(document, false);
        } else {
            // The pages before the one that holds the first recalculated system keep systems that
            // neither the reflow nor the recalculation touched: laying them out again changes
            // nothing. The page layout justifies every system from that page's first on, after
            // the recalculation has measured every bar: the recalculation leaves them unjustified
            // (it would justify each once, for the page layout to justify it again; a walk from
            // an earlier system, where the running values there do not hold, still justifies
            // the systems before that page).
            const CLine* from = GetLine(reflowRecalcFrom);
            const int firstPage = from ? from->GetPageIndex() : 0;
            const CPage* laidFrom = document && DocScore(document) == this ? GetPage(firstPage) : nullptr;
            {
                const fw::ScopedGlobal<int> leave(justifiedByPagesFrom, laidFrom ? int(laidFrom->GetFirstSystem()) : INT_MAX);
                RecalcBarsFromSystem(reflowRecalcFrom);
            }
            DocLayoutPagesFrom(document, firstPage);
        }
    }
    if (!DocLayoutViewPanes(document)) return false;
    DocSetCurrentBar(document, DocLocation(document)->barIndex, false);
    // The page layout changed no system's bars or page, nor the recalculation any bar's length,
    // span, ending or bar number, nor anything else the reindex reads: the numbering the reindex
    // above wrote stands (a second reindex wrote the same again, on a large score a walk of every
    // page, system and bar). With `wholeScorePasses` it is written again.
    if (wholeScorePasses) ReindexFrom(renumberFrom);
    if (!AutoWrapOn()) {
        FitPagesToHeight(false);
        return true;
    }
    return MoveOverflowSystems(std::min<int>(pageIndex, pageCount - 1));
}

bool CScore::UpdateBarLayout(int barIndex, int editedTrack, const std::function<bool()>& beforeReflow) {
    FinishPendingLayout();
    CBar* bar = GetBar(barIndex);
    if (!bar) return false;
    CLine* line = bar->GetLine();
    // With the edited track's row listed by the caller, what else the respacing and the
    // justification may change is kept to compare: a note that joins a chord or takes a free
    // beat leaves every other bar and track of the system as it was, and a repaint of all the
    // system's staves (a page of 64) was most of such a click.
    std::vector<std::uint8_t> before;
    if (editedTrack >= 0 && line) SystemOutsideTrack(*line, barIndex, editedTrack, before);
    if (!bar->Respace()) return false;
    if (!line) return true;
    line->Rejustify(false);
    bool listed = false;
    if (editedTrack < 0) {
        line->Invalidate();
        listed = true;
    } else {
        std::vector<std::uint8_t> after;
        SystemOutsideTrack(*line, barIndex, editedTrack, after);
        if (after != before) {
            line->Invalidate();
            listed = true;
        }
    }
    if (AutoWrapOn() && line->IsOverFull()) {
        if (!listed) line->Invalidate();
        if (editedTrack >= 0)
            if (CScoreTask* task = DocCurrentTask(document)) task->SetLayoutChanged();
        if (beforeReflow && !beforeReflow()) return false;
        if (!RecalcLayout(line->GetIndex())) return false;
        DocSetCurrentBar(document, DocLocation(document)->barIndex, false);
    }
    return true;
}

void CScore::SystemOutsideTrack(CLine& line, int barIndex, int track, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const auto take = [&bytes](const void* from, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(from);
        bytes.insert(bytes.end(), p, p + n);
    };
    CBar* b = line.GetFirstBar();
    for (int k = 0; b && k < line.GetBarCount(); ++k) {
        take(b->Bytes(), CBar::kSize);
        if (CItemArray* items = b->GetItemArray()) {
            const auto* first = static_cast<const std::uint8_t*>(items->GetData());
            const auto* end = static_cast<const std::uint8_t*>(items->GetAt(items->GetCount()));
            if (first && end && end >= first) take(first, std::size_t(end - first));
        }
        b = static_cast<CBar*>(b->NextOrNull());
    }
    const int tracks = std::min<int>(trackCount, kMaxTracks);
    for (int t = 0; t < tracks; ++t) {
        if (t == track) continue;
        CTrkBar* tb = GetTrkBar(t, barIndex);
        if (!tb) continue;
        const std::uint32_t length = tb->GetRunLength();
        take(&length, sizeof length);
        if (length && tb->Block()->Address()) take(tb->Block()->Address(), length);
    }
}

void CScore::FitPagesToHeight(bool alert) {
    DocLayoutAllPages(document, true);
    const int zoom = document && DocZoom(document) > 0 ? DocZoom(document) : 100;
    const int printable = DocFileShare(document)->pageSetup.GetMarginRect().bottom;
    int largest = -32767;
    for (int p = 0; p < pageCount; ++p) largest = std::max(largest, GetPage(p)->GetContentBottom());
    if (MulDiv(largest, 100, zoom) - printable <= 12) return;
    if (alert) {
        char text[512];
        AfxMessageBox(LoadResString(kStaffOverflowMessage, text), MB_OK);
    }
    for (int p = 0; p < pageCount; ++p) {
        CPage* page = GetPage(p);
        if (MulDiv(page->GetContentBottom(), 100, zoom) - printable > 12) {
            page->SpaceStaves(false);
            page->StretchToBottom();
        }
    }
}

bool CScore::MoveOverflowSystems(int pageIndex) {
    // Each shift moves one system on; the systems' count bounds the passes.
    int guard = lineCount * std::max<int>(1, pageCount) + 16;
    for (int p = std::max(0, pageIndex); p < pageCount && guard-- > 0;) {
        CPage* page = GetPage(p);
        if (layout::PageBottomLimit(page) < page->GetContentBottom() && page->GetSystemCount() > 1) {
            if (!ShiftSystemAcrossPages(p, false)) return false;
        } else {
            ++p;
        }
    }
    return true;
}

bool CScore::ShiftSystemAcrossPages(int pageIndex, bool pull) {
    CPage* page = GetPage(pageIndex);
    if (!page || page->GetSystemCount() <= 0) return false;
    const int lastOfPage = page->GetFirstSystem() + page->GetSystemCount() - 1;
    CLine* last = GetLine(lastOfPage);
    if (!last) return false;
    int first;
    if (!pull) {
        if (page->GetSystemCount() <= 1) return true;
        page->SetSystemCount(page->GetSystemCount() - 1);
        first = lastOfPage;
    } else {
        CLine* pulled = GetLine(lastOfPage + 1);
        if (!pulled) return true;
        pulled->SetTopOffset(last->GetTopOffset() + last->SumStaffSpacing());
        page->SetSystemCount(page->GetSystemCount() + 1);
        first = lastOfPage + 2;
    }
    int target = pageIndex;
    if (first < lineCount) {
        // Heights first, from the layout as it stands.
        std::vector<int> heights;
        for (int k = first; k < lineCount; ++k) {
            CLine* l = GetLine(k);
            CLine* next = GetLine(k + 1);
            int h;
            if (l->IsLastOnPage() || !next) {
                h = l->SumStaffSpacing() + (next ? std::max(0, next->GetTopOffset() - 1440) : 0);
            } else {
                h = next->GetTopOffset() - l->GetTopOffset();
            }
            heights.push_back(h);
        }
        target = pageIndex + 1;
        if (target >= pageCount && !InsertPage(pageCount)) return false;
        CPage* tp = GetPage(target);
        tp->SetFirstSystem(first);
        tp->SetSystemCount(0);
        int y = DocPageTopSpace(document, target);
        int limit = tp->ViewToTwentieths(layout::PageBottomLimit(tp) - tp->GetPrintableRect().top) - 360;
        for (int k = first; k < lineCount; ++k) {
            const int h = heights[std::size_t(k - first)];
            if (y + h >= limit && tp->GetSystemCount() > 0) {
                ++target;
                if (target >= pageCount && !InsertPage(pageCount)) return false;
                tp = GetPage(target);
                tp->SetFirstSystem(k);
                tp->SetSystemCount(0);
                y = 1440;
                limit = tp->ViewToTwentieths(layout::PageBottomLimit(tp) - tp->GetPrintableRect().top) - 360;
            }
            tp->SetSystemCount(tp->GetSystemCount() + 1);
            CLine* l = GetLine(k);
            l->SetTopOffset(y);
            l->SetPage(this, target);
            l->SetPageIndex(target);
            y += h;
        }
    }
    while (pageCount > target + 1) {
        pages->RemoveAt(pageCount - 1);
        --pageCount;
    }
    Reindex();
    DocLayoutAllPages(document, false);
    RecalcBars(false);
    if (pull)
        if (CLine* l = GetLine(lastOfPage + 1)) l->SpreadStaves();
    for (int p = pageIndex + 1; p < pageCount; ++p) {
        CPage* pg = GetPage(p);
        if (CLine* l = pg->GetLine(0)) l->SpreadStaves();
        if (pg->GetSystemCount() > 1)
            if (CLine* l = pg->GetLine(pull ? pg->GetSystemCount() - 1 : 1)) l->SpreadStaves();
    }
    return DocLayoutViewPanes(document);
}
