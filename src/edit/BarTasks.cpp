#include "edit/BarTasks.h"

#include <algorithm>
#include <vector>

#include "dialogs/CountDlg.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/BarSpans.h"
#include "model/KeySig.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kBarCountChanged = 4319;
constexpr int kBarEnd = 1023;
}  // namespace

// --- bars --------------------------------------------------------------------------------------

bool CAddBarTask::Prepare() {
    if (!score || !document) return false;
    const int command = name;
    count = 1;
    insert = (command == kDeleteMenu || command == kDeleteHere) ? 0 : 1;
    position = command == kAppend ? score->GetBarCount() : document->location.barIndex;
    int first = 0, last = 0;
    if (!insert && document->GetSelectedBarRange(&first, &last) && first >= 0 && first < score->GetBarCount()) {
        last = std::clamp(last, first, score->GetBarCount() - 1);
        position = std::int16_t(first);
        document->SetCurrentBar(first, false);
        count = std::int16_t(last - first + 1);
    }
    if (command == kDeleteHere || command == kAppend || command == kInsertBefore) return true;
    const int limit = insert ? kMaxInsert : score->GetBarCount() - position;
    CCountDlg dlg(count, limit);
    if (!dlg.Run(insert ? CCountDlg::kInsertBars : CCountDlg::kDeleteBars)) return false;
    count = std::int16_t(std::clamp(dlg.count, 1, std::max(1, limit)));
    if (insert && dlg.after) position = std::int16_t(position + 1);
    document->DeselectAll();
    return true;
}

void CAddBarTask::FitSpanningItems() {
    const BarSpans spans;
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        const CScore::TrkBarRow row = score->GetTrkBarRow(t);
        for (int b = 0; b < position; ++b) {
            // The runs lie apart in memory: a run a few bars ahead is asked for while this one
            // is read, so that the reads overlap.
            if (b + CTrkBar::kRunsAhead < position)
                if (const CTrkBar* ahead = row.At(b + CTrkBar::kRunsAhead)) ahead->PrefetchItems();
            CTrkBar* tb = row.At(b);
            if (!tb) continue;
            // Most runs hold no item that reaches the place: a look over the run's records, each
            // span asked of its class's behaviour found once, passes them by.
            bool reaches = false;
            trkbar::ForEachRecord(tb->Block()->Address(), tb->GetRunLength(), [&](CBarItem* item) {
                if (item->IsRemoved()) return true;
                const int n = spans.Of(*item);
                reaches = n > 0 && b + n >= position;
                return !reaches;
            });
            if (!reaches) continue;
            // A span is read from the item's own bytes: the bar becomes current only when one of
            // its items reaches the place, before that item changes.
            bool current = false;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved()) continue;
                const int n = item->GetBarSpan();
                if (n <= 0 || b + n < position) continue;
                if (!current) tb->SetCurrent();
                current = true;
                for (int k = b; k <= std::min(b + n, score->GetBarCount() - 1); ++k) {
                    if (!SaveBar(k) || !SaveTrackBar(t, k)) ThrowOutOfMemory();
                }
                // The saves copy runs aside, never the live one: the item stays where it is.
                carriedChanged = true;
                if (insert) {
                    item->SetEnd(n + count, item->GetEndPosition());
                } else if (item->IsTwoEnded()) {
                    item->MarkRemoved();
                } else if (b + n > position - 1 + count) {
                    item->SetEnd(n - count, item->GetEndPosition());
                } else {
                    item->SetEnd(position - b - 1, kBarEnd);
                }
            }
        }
    }
}

int CAddBarTask::FirstBarThePassesReach() const {
    // The reflow starts at the page that holds the place and the recalculation at the system
    // before it; a page more allows for the systems the page passes move back.
    const CBar* at = score->GetBar(std::min<int>(position, score->GetBarCount() - 1));
    const CLine* line = at ? at->GetLine() : nullptr;
    const CPage* page = line ? score->GetPage(std::max(0, line->GetPageIndex() - 1)) : nullptr;
    const CLine* first = page ? score->GetLine(std::max(0, page->GetFirstSystem() - 1)) : nullptr;
    return first ? std::min<int>(first->GetFirstBarIndex(), position) : 0;
}

void CAddBarTask::KeepKeyAfterDeletedBars() {
    const int after = position + count;
    if (after >= score->GetBarCount()) return;
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        // The last key change among the deleted bars: a key change before them is in force
        // after them already.
        CBarItem* key = nullptr;
        for (int b = position; b < after; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
                if (!item->IsRemoved() && item->TypeCode() == CKeySig::kTypeCode) key = item;
        }
        if (!key) continue;
        CTrkBar* target = score->GetTrkBar(t, after);
        bool hasOwn = false;
        for (CBarItem* item = target->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->TypeCode() == CKeySig::kTypeCode && item->TimeField() == 0) hasOwn = true;
        if (hasOwn) continue;
        if (!SaveTrackBar(t, after)) ThrowOutOfMemory();
        std::vector<std::uint8_t> copy(reinterpret_cast<const std::uint8_t*>(key),
                                       reinterpret_cast<const std::uint8_t*>(key) + key->GetSize());
        auto* record = reinterpret_cast<CBarItem*>(copy.data());
        record->SetTimeField(0);
        record->SetPositionField(0);
        record->SetFlagsB(std::uint8_t(record->FlagsB() & ~CBarItem::kSelectedBit));
        target->SetCurrent();
        if (!target->InsertCopy(record)) ThrowOutOfMemory();
        carriedChanged = true;
    }
}

bool CAddBarTask::Perform() {
    if (!score || !document) return true;
    SetLayoutChanged(true);
    // The bars after the place only move: the snapshot pairs each with the bar it becomes,
    // keeps of each track the records about the place alone (a window that stays one through
    // the move: the record at the place of an insertion, those of the deleted bars) and copies
    // the items of the deleted bars alone. What the passes after the edit rewrite in the
    // runs and the bars' own items they may reach is found by comparing them with their bytes
    // kept aside.
    const int lastTrack = score->GetTrackCount() - 1, lastBar = score->GetBarCount() - 1;
    const bool saved = insert ? SaveBarRecordsAt(0, lastTrack, std::min(int(position), lastBar))
                              : SaveTrackBarRange(0, position, lastTrack, std::min(position + count - 1, lastBar));
    if (!saved) ThrowOutOfMemory();
    if (position > 0) FitSpanningItems();
    if (!insert && position + count < score->GetBarCount()) KeepKeyAfterDeletedBars();
    // Changed items or keys before the place make the whole score recalculated.
    const int reached = carriedChanged ? 0 : FirstBarThePassesReach();
    PassesReachFrom(reached);
    // A deletion's windows stay windows where the live arrays keep the room for the bars to
    // come back if it fails (else they become whole arrays before any bar goes).
    if (!insert && !KeepWindowsThroughDeletion(position, std::min(int(count), lastBar + 1 - position))) ThrowOutOfMemory();
    if (!KeepBarItemsAside(reached, lastBar) || !KeepRunsAside(reached, lastBar)) ThrowOutOfMemory();
    try {
        for (int k = 0; k < count; ++k) {
            AnimateWaitCursor();
            // The runs are compared before each bar after the first, so that a failure there
            // leaves those the bars before changed saved.
            if (k > 0 && (!SaveRewrittenRuns(false) || !SaveRewrittenBarItems(false))) ThrowOutOfMemory();
            if (!insert && (score->GetBarCount() <= 1 || position >= score->GetBarCount())) break;
            // The move is announced before it is made: the passes after it save the bars they
            // change by their new places. The layout still pending is finished first, as the
            // move itself would, while the bars stand where they were.
            score->FinishPendingLayout();
            MoveSavedBars(position, insert ? k + 1 : -(k + 1));
            if (!insert) {
                score->DeleteBar(position);
                if (position >= score->GetBarCount()) break;
            } else if (!score->InsertBar(position)) {
                // The insertion taken back: the bars stand as after the ones before.
                MoveSavedBars(position, k);
                ThrowOutOfMemory();
            }
        }
        document->OnCommandRange(kBarCountChanged);
        // The bar edits recalculated from the first system they reflowed (decision 16), which
        // gives what a whole recalculation gives unless items or keys before that changed.
        if (carriedChanged) score->RecalcBars(false);
        if (!SaveRewrittenRuns(true) || !SaveRewrittenBarItems(true)) ThrowOutOfMemory();
    } catch (...) {
        SaveRewrittenRuns(true, true);
        SaveRewrittenBarItems(true, true);
        throw;
    }
    return true;
}

// --- pages -------------------------------------------------------------------------------------

bool CAddPageTask::Prepare() {
    if (!score || !document) return false;
    count = 1;
    insert = argument != 0 ? 1 : 0;
    const int limit = insert ? CAddBarTask::kMaxInsert : score->GetPageCount();
    CCountDlg dlg(count, limit);
    if (!dlg.Run(insert ? CCountDlg::kInsertPages : CCountDlg::kDeletePages)) return false;
    count = std::int16_t(std::clamp(dlg.count, 1, std::max(1, limit)));
    after = dlg.after ? 1 : 0;
    page = std::int16_t(document->location.pageIndex);
    return true;
}

bool CAddPageTask::Perform() {
    if (!score || !document) return true;
    if (!SavePageTexts()) {
        hasSnapshot = 0;
        ThrowOutOfMemory();
    }
    if (!SaveTrackBarRange(0, 0, score->GetTrackCount() - 1, score->GetBarCount() - 1)) ThrowOutOfMemory();
    SetLayoutChanged(true);
    int bar = document->location.barIndex;
    if (!insert) {
        // The score keeps one page: deleting them all would leave nothing to lay out.
        for (int k = 0; k < count && score->GetPageCount() > 1; ++k) {
            if (page >= score->GetPageCount()) break;
            score->DeletePage(page);
        }
        bar = std::min(bar, score->GetBarCount() - 1);
        if (page < score->GetPageCount())
            if (CLine* line = score->GetLine(score->GetPage(page)->GetFirstSystem())) bar = line->GetFirstBarIndex();
    } else {
        const int index = page + (after ? 1 : 0);
        for (int k = 0; k < count; ++k) {
            AnimateWaitCursor();
            if (!score->InsertPageLike(index, after != 0)) ThrowOutOfMemory();
        }
        if (after)
            if (CPage* next = score->GetPage(page + 1))
                if (CLine* line = score->GetLine(next->GetFirstSystem())) bar = line->GetFirstBarIndex();
    }
    document->SetCurrentBar(bar, false);
    if (!document->LayoutViewPanes()) ThrowOutOfMemory();
    document->LayoutAllPages(true);
    score->RecalcBars(false);
    return true;
}
