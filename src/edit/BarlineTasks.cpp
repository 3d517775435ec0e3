/*
 * Applies bar-line edits to the score, and each task saves what it will change before touching it,
 * throwing when that save fails. The palette task turns the insertion point into a bar and a side,
 * sets the bar-line kind there and then respaces the bar. The repeat edit runs in two steps:
 * Prepare notes the bar that was hit and lets the dialog write the choices into g_edit, and
 * Perform reads them back from there. The line-break task clears one staff flag in each system
 * that has the staff. All of them finish an edit by reporting a changed layout.
 */
#include "edit/BarlineTasks.h"

#include <algorithm>
#include <utility>

#include "edit/RepeatDlg.h"
#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"

namespace {
// Bar-line kinds of a bar's record.
enum : int { kKindPlain = 0, kKindDouble = 1, kKindRepeatStart = 2, kKindFinal = 4, kKindDotted = 5, kKindInvisible = 6 };
// Positions within a bar: its first half lies below this.
constexpr int kHalfBar = 512;
}  // namespace

bool CBarlineTask::Perform() {
    if (!score || !document) return true;
    // A zero argument falls back to the task's name, so either one can carry the command id.
    const int command = argument ? argument : name;
    if (!((command >= kPlain && command <= kDotted) || command == kInvisible)) {
        // No bar line of its own: nothing changes and nothing is kept for undo.
        hasSnapshot = 0;
        return true;
    }
    // A bar index outside the score goes to the nearest bar: index 12 in a score of 10 bars gives
    // bar 9.
    const int b = std::clamp<int>(document->location.barIndex, 0, score->GetBarCount() - 1);
    // The bar's respacing below re-places the items of every track's bar too: they are kept
    // with the bars, or an undo would leave them placed by the changed bar's spacing.
    if (!SaveBars(b - 1, b + 1) ||
        !SaveAllTracksBars(std::max(b - 1, 0), std::min(b + 1, score->GetBarCount() - 1)))
        ThrowOutOfMemory();
    // These two flags belong to the score, not to a bar, so the bar saves above do not cover them;
    // SwapSnapshot exchanges them.
    otherSingleTrack = score->singleTrack;
    otherNoFinal = score->noAutomaticFinalBarline;
    CBar* bar = score->GetBar(b);
    const int kind = command == kDouble      ? kKindDouble
                     : command == kDotted    ? kKindDotted
                     : command == kInvisible ? kKindInvisible
                     : command == kFinal     ? kKindFinal
                                             : kKindPlain;
    if (command == kRepeatEnd) {
        if (!bar->SetRepeatEnd()) ThrowOutOfMemory();
    } else {
        // Position 511 still means the start of the bar, 512 its end; the next two lines override
        // this for commands that have a fixed side.
        bool start = document->location.position < kHalfBar;
        if (command == kRepeatStart) start = true;
        if (command == kFinal) start = false;
        if (start) {
            if (command == kPlain && b == 0) {
                // Only a one-track score toggles the flag; with more tracks it is cleared.
                score->singleTrack = score->GetTrackCount() == 1 ? std::uint8_t(!score->singleTrack) : 0;
                SetLayoutChanged(true);
            }
            if (command == kRepeatStart) {
                bar->SetOpeningKind(kKindRepeatStart);
            } else if (command == kPlain) {
                bar->SetOpeningKind(kKindPlain);
                // The line between two bars is held twice, as this bar's opening and the previous
                // bar's closing, so a plain line has to clear both.
                if (b > 0) score->GetBar(b - 1)->SetClosingKind(kKindPlain);
            } else if (command == kDouble || command == kDotted || command == kInvisible) {
                bar->SetOpeningKind(kind);
            }
        } else {
            bar->RemoveRepeat(false, kind);
            if (bar->IsLast()) {
                // The score's last bar line is the score's own: a final one is drawn by it.
                score->noAutomaticFinalBarline = kind != kKindFinal ? 1 : 0;
                if (kind == kKindFinal) bar->SetClosingKind(kKindPlain);
            }
        }
    }
    bar = score->GetBar(b);
    bar->Respace();
    if (CLine* line = bar->GetLine()) line->Rejustify(true);
    SetLayoutChanged(true);
    return true;
}

// Exchanging rather than copying lets the same call serve undo and redo: a second call brings the
// first state back.
void CBarlineTask::SwapSnapshot() {
    if (score && hasSnapshot) {
        std::swap(score->singleTrack, otherSingleTrack);
        std::swap(score->noAutomaticFinalBarline, otherNoFinal);
    }
    CCruise::SwapSnapshot();
}

namespace {

// The bar whose closing bar line an end repeat in `bar` draws: the last of a multi-bar rest.
int ClosingBar(CScore& score, int bar) {
    const CBar* b = score.GetBar(bar);
    const int span = b ? b->GetMultiRestSpan() : 0;
    // A rest of 3 bars starting at bar 4 closes at bar 6, or at the score's last bar if that comes
    // sooner. A span of 0 or 1 gives the bar itself.
    return span > 1 ? std::min(bar + span - 1, score.GetBarCount() - 1) : bar;
}

CJumper* RepeatCountJumper(CBar* bar) {
    for (int i = 0, n = bar ? bar->CountJumpers() : 0; i < n; ++i)
        if (CBarItem* j = bar->GetJumper(i); j && j->TypeCode() == CJumper::kType &&
                                             CJumper::Of(j)->GetKind() == CJumper::kRepeatCount)
            return CJumper::Of(j);
    return nullptr;
}

}  // namespace

bool CRepeatTask::Prepare() {
    if (!score || !document) return false;
    CBaseItem* hit = g_model.hitItem;
    CBar* bar = g_model.hitBar;
    if (!hit || !bar || bar->GetIndex() >= score->GetBarCount()) return false;
    auto* item = static_cast<CScoreItem*>(hit);
    // A hit on the bar itself means its start repeat; an end repeat is reached only through its
    // count jumper.
    if (hit == static_cast<CBaseItem*>(bar)) {
        endRepeat = false;
    } else if (item->TypeCode() == CJumper::kType && CJumper::Of(static_cast<CBarItem*>(item))->GetKind() == CJumper::kRepeatCount) {
        endRepeat = true;
    } else {
        return false;
    }
    barIndex = bar->GetIndex();
    auto& c = g_edit;
    if (endRepeat) {
        c.repeatWinged = score->GetBar(ClosingBar(*score, barIndex))->GetClosingKind() == kEndWinged ? 1 : 0;
        c.repeatCount = std::clamp(CJumper::Of(static_cast<CBarItem*>(item))->GetCount(), CRepeatDlg::kMinCount, CRepeatDlg::kMaxCount);
    } else {
        c.repeatWinged = bar->GetOpeningKind() == kStartWinged ? 1 : 0;
    }
    // The dialog works on the g_edit fields by address, which is how its choices reach Perform.
    CRepeatDlg dlg(&c.repeatWinged, &c.repeatCount, endRepeat);
    return dlg.RunModal();
}

bool CRepeatTask::Perform() {
    if (!score || barIndex < 0 || barIndex >= score->GetBarCount()) return true;
    const int closing = endRepeat ? ClosingBar(*score, barIndex) : barIndex;
    // The range runs to the closing bar, since under a multi-bar rest the bar whose kind changes
    // can lie after the one hit.
    if (!SaveTrackBarRange(0, barIndex, score->GetTrackCount() - 1, closing)) ThrowOutOfMemory();
    const auto& c = g_edit;
    CBar* bar = score->GetBar(barIndex);
    if (!endRepeat) {
        bar->SetOpeningKind(c.repeatWinged ? kStartWinged : kStartPlain);
    } else {
        score->GetBar(closing)->SetClosingKind(c.repeatWinged ? kEndWinged : kEndPlain);
        // The count stays with the bar that was hit, while the closing kind went to the closing
        // bar; without a jumper only the kind changes.
        if (CJumper* count = RepeatCountJumper(bar))
            count->SetCount(std::clamp(int(c.repeatCount), CRepeatDlg::kMinCount, CRepeatDlg::kMaxCount));
    }
    curBar = std::int16_t(barIndex);
    SetLayoutChanged(true);
    return true;
}

bool CBreakLineTask::Perform() {
    if (!score || !document) return true;
    if (!SaveAll()) ThrowOutOfMemory();
    const int t = document->location.trackIndex;
    for (int s = 0; s < score->GetLineCount(); ++s) {
        CLine* line = score->GetLine(s);
        // A system with too few staves for this index is skipped, and the others are still
        // changed.
        if (t < 0 || t >= line->GetStaffCount()) continue;
        CStaff* staff = line->GetStaff(t);
        staff->SetStaffFlags(std::uint8_t(staff->GetStaffFlags() & ~CStaff::kGroupContinuesBit));
    }
    SetLayoutChanged(true);
    return true;
}
