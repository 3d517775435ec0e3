// Bars an edit leaves for the idle turns: the bars past the page after the last shown one that
// an edit works through bar after bar once the score is recalculated, done later in the same
// order, by the idle work a slice at a time or at once by the first reader that reaches them.
#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <memory>
#include <utility>

#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"

int CScore::FirstBarLeftPending(int from) {
    // Nothing is left with whole passes, without views to ask, or while pages are pending
    // (their layout reads every bar).
    if (wholeScorePasses || pending || pendingBars) return barCount;
    const int shown = LastPageToLayOutNow();
    if (shown < 0 || shown + 2 >= pageCount) return barCount;
    // The first bar of the page two past the last shown: the page after the shown one is done
    // at once, as a pagination lays it out, so that nothing the shown pages reach (the next
    // system, a beam of the bar before) waits.
    CPage* page = GetPage(shown + 2);
    CLine* line = page ? GetLine(page->GetFirstSystem()) : nullptr;
    if (!line) return barCount;
    const int bar = line->GetFirstBarIndex();
    if (bar <= 0 || bar >= barCount) return barCount;
    return std::max(bar, from);
}

void CScore::LeaveBarsPending(int from, int end, std::function<void(int bar)> step) {
    if (from >= end) return;
    auto w = std::make_unique<PendingBars>();
    w->next = from;
    w->end = end;
    // The reader gates: from the system that holds the bar before the first pending one (a
    // step may write a beam reaching back into that bar, and justifies its own system again),
    // its first bar and its page, or the page after the shown one if that comes first.
    const int system = SystemHoldingBar(from - 1);
    CLine* line = GetLine(system);
    const int shown = LastPageToLayOutNow();
    w->gateSystem = system;
    w->gateBar = line ? std::min<int>(line->GetFirstBarIndex(), from - 1) : 0;
    w->gatePage = std::max(0, line ? std::min<int>(line->StoredPageIndex(), shown + 1) : 0);
    w->step = std::move(step);
    pendingBars = std::move(w);
}

bool CScore::RunPendingBars(int until, double milliseconds) {
    if (!pendingBars) return false;
    // Taken out while it runs: the steps reach the bars without finishing them again.
    std::unique_ptr<PendingBars> w = std::move(pendingBars);
    AsTheDocument([&] {
        if (!document) g_model.currentScore = this;
        const auto start = std::chrono::steady_clock::now();
        // (Every edit that adds or removes bars or tracks finishes them first; a bar past the
        // end is left alone rather than read.)
        while (w->next < w->end && w->next < until && w->next < barCount) {
            w->step(w->next++);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            if (spent.count() >= milliseconds) break;
        }
    });
    if (w->next < w->end && w->next < barCount) pendingBars = std::move(w);
    return pendingBars != nullptr;
}

void CScore::FinishPendingBars() { RunPendingBars(INT_MAX, std::numeric_limits<double>::infinity()); }

bool CScore::ContinuePendingBars(int bars, double milliseconds) {
    if (!pendingBars) return false;
    const int next = pendingBars->next;
    return RunPendingBars(bars >= INT_MAX - next ? INT_MAX : next + std::max(1, bars), milliseconds);
}
