// What a bar item does under the mouse and the keyboard: its hit test (over every system its
// span reaches), the walk over those systems, whether its staff shows it, keyboard nudges, the
// end of a drag, the drag's feedback line, and placing a dropped item into the bar and track
// under a page point (moving it into another bar of a track when it lands there).
#include <algorithm>
#include <cstring>

#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/DragTask.h"
#include "model/EditTask.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "model/Select.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "model/ViewDragGlobals.h"

namespace {

// Upper limit on the bars ForEachSpanSystem walks for one item; the end of the score cuts the span
// further.
constexpr int kMaxSpan = 1024;
constexpr int kWholeItem = -32767;

// Changes just this one bit and keeps the other flags. AddToBar sets it on the record it replaces
// and clears it again when the insertion fails.
void SetRemoved(CBarItem& item, bool on) {
    item.SetFlagsB(on ? std::uint8_t(item.FlagsB() | CBarItem::kRemovedBit)
                      : std::uint8_t(item.FlagsB() & ~CBarItem::kRemovedBit));
}

// Adapts HitTestShape to the callback form of ForEachSpanSystem. Neither cast is checked, so the
// argument must point to a POINT and the item must be a CBarItem.
int HitShapeCallback(CScoreItem* item, void* point) {
    const POINT* p = static_cast<const POINT*>(point);
    return static_cast<CBarItem*>(item)->HitTestShape(p->x, p->y) ? 1 : 0;
}

// The keys are read afresh first, so the answer is the state at the call and not that of an
// earlier event.
bool CtrlDown() {
    ReadModifierKeys();
    return g_platform.ctrlDown != 0;
}

}  // namespace

// --- hit testing over the span's systems -----------------------------------------------------------

bool BarItemBehaviour::HitTest(CScoreItem& scoreItem, int x, int y) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    // A selected item can still be hit when its staff doesn't show it.
    if (!item.IsShownOnStaff() && !item.IsSelectedBit()) return false;
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!score || !line) return item.HitTestShape(x, y);
    int last = bar->GetIndex() + item.GetBarSpan();
    // A span past the score's end is cut back in the item itself, so a hit test can change the
    // record. With 10 bars, an item in bar 8 spanning 5 would end in bar 13; it gets a span of 1
    // and ends at position 1023 of bar 9.
    if (last >= score->GetBarCount()) {
        last = score->GetBarCount() - 1;
        item.SetEnd(last - bar->GetIndex(), 1023);
    }
    // A system starting at bar 4 with 4 bars holds bars 4 to 7: an item ending in bar 7 is tested
    // directly, one ending in bar 8 needs the walk over the systems.
    if (last < line->GetFirstBarIndex() + line->GetBarCount()) return item.HitTestShape(x, y);
    POINT p{x, y};
    return item.ForEachSpanSystem(&HitShapeCallback, &p);
}

// Runs the callback through the page's DrawInPane, first for the bar's own system, then for the
// later systems the span reaches. A nonzero answer from the first ends the walk at once.
bool CBarItem::ForEachSpanSystem(int (*callback)(CScoreItem*, void*), void* arg) {
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    if (!bar || !score || !callback) return false;
    // With a nonzero arrangement mode, systems on pages other than the insertion page take part
    // too.
    const bool several = doc && DocArrangementMode(doc) != 0;
    const int insertionPage = doc ? DocLocation(doc)->pageIndex : 0;
    const bool continuation = g_viewDrag.dragStart.continuation != 0;
    // The drag flag comes back however the walk ends.
    fw::ScopedGlobal<bool> keepDrag(g_draw.dragInProgress);
    // Remembered before the flag is cleared, because the last system gets this value back. In a
    // continuation, the first system keeps the flag instead and the later ones run without it.
    const bool dragging = g_draw.dragInProgress;
    if (!continuation) g_draw.dragInProgress = false;
    bar->MakeCurrent();
    CPage* page = g_model.currentPage;
    bool answer = page && page->DrawInPane(this, callback, arg) != 0;
    if (answer) return true;
    g_draw.dragInProgress = false;
    int n = std::min(GetBarSpan(), kMaxSpan);
    // In a score of 10 bars, an item in bar 6 with a span of 9 is cut to 3 and ends in bar 9. In
    // the last bar n becomes 0 and no further system is walked.
    if (bar->GetIndex() + n >= score->GetBarCount()) n = score->GetBarCount() - bar->GetIndex() - 1;
    CBar* last = n > 0 ? score->GetBar(bar->GetIndex() + n) : nullptr;
    if (last && last->GetLine() != bar->GetLine()) {
        CLine* lastLine = last->GetLine();
        std::int32_t shift = 0;
        CLine* home = bar->GetLine();
        const auto advance = [&](CLine* before, CLine* s) {
            // Adds up the widths already passed: the home system counts up to its right edge, a
            // later one just from its first bar's left. With right edges at 1000 and a first bar
            // at 150, the shift is 1000, then 1850.
            shift += before == home ? before->GetRight() : before->GetRight() - before->GetFirstBar()->GetLeft();
            return shift;
        };
        answer = bar->WalkSpanSystems(n, advance, [&](CLine* s) {
            CPage* sPage = s->GetPage();
            // Answers false without calling the callback for a system that has no page or lies on
            // a page not taking part.
            if (!sPage || (sPage->GetIndex() != insertionPage && !several)) return false;
            // Drawing with this flag on adds the drag's feedback line, so it is on just for the
            // system where the span ends.
            if (!continuation) g_draw.dragInProgress = s == lastLine && dragging;
            // Drawing a system overwrites the drawn point; the caller's value returns after each
            // one.
            const fw::ScopedGlobal<POINT> keepPoint(g_model.drawnPoint);
            return sPage->DrawInPane(this, callback, arg) != 0;
        });
    }
    // The later systems may have changed what is current, so the item's own bar is made current
    // again.
    bar->MakeCurrent();
    return answer;
}

// --- the staff and keyboard moves --------------------------------------------------------------------

void BarItemBehaviour::Nudge(CScoreItem& scoreItem, int dx, int dy) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    // Data items are left where they are.
    if (item.IsData()) return;
    if (dx != 0)
        if (CBar* bar = g_model.currentBar) item.SetPosition(bar->StepX(item.PositionField(), std::int16_t(dx)));
    // The sign is turned round for the staff: a dy of 1 is passed as -1. Without a current staff
    // the vertical offset stays as it is.
    if (dy != 0)
        if (CStaff* staff = g_model.currentStaff)
            item.SetVerticalOffset(staff->StepToNextY(item.GetVerticalOffset(), -std::int16_t(dy)));
}

// --- moving into a bar ------------------------------------------------------------------------------

CBarItem* BarItemBehaviour::AddToBar(CBarItem& item, const ScoreLocation& at) const {
    // The whole record is copied byte by byte at its stored size, which must cover at least the
    // common head that the setters below write to.
    const int size = item.RecordSizeField();
    if (size < CBarItem::kHeadEnd) return nullptr;
    HandleBuffer copy;
    if (!copy.Append(&item, std::uint32_t(size))) return nullptr;
    // Frees the copy on each way out, failed insertions included.
    struct FreeCopy {
        HandleBuffer& b;
        ~FreeCopy() { b.Free(); }
    } freeCopy{copy};
    CScore* score = at.bar ? at.bar->GetScore() : g_model.currentScore;
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    // The task saves the target bar and track bar before anything is marked or inserted, so it
    // holds their earlier state.
    if (doc && DocCurrentTask(doc)) {
        DocCurrentTask(doc)->SaveBar(at.barIndex);
        if (at.trkBar) DocCurrentTask(doc)->SaveTrackBar(at.trkBar->GetTrackIndex(), at.barIndex);
    }
    // The old record is marked and not deleted here, so a failed insertion can be undone by
    // clearing the bit.
    SetRemoved(item, true);
    auto* record = static_cast<CBarItem*>(copy.GetData());
    CBarItem* placed = nullptr;
    // An item of the bar itself goes in as a record; a track item gets room for its size at its
    // time, then the bytes. If the location lacks the bar or track bar needed, nothing is placed
    // and the call fails.
    if (!item.IsTrackItem()) {
        if (at.bar) placed = at.bar->InsertItemSorted(record);
    } else if (at.trkBar) {
        placed = at.trkBar->InsertSpace(int(at.time), size);
        if (placed) std::memcpy(placed, record, std::size_t(size));
    }
    if (!placed) {
        SetRemoved(item, false);
        return nullptr;
    }
    // The copy carries the bit too if the item was already marked when this was called.
    SetRemoved(*placed, false);
    // The same whole tick that chose the slot of a track item: 480.7 gives 480 in both places. The
    // end of the span is left to the caller, as PlaceAtPoint does.
    placed->SetTime(int(at.time));
    placed->SetPosition(at.position);
    placed->SetHorizontalOffset(at.xOffset);
    placed->SetVerticalOffset(at.verticalOffset);
    return placed;
}

// --- the end of a drag and placing at a point ----------------------------------------------------------

void BarItemBehaviour::EndDrag(CScoreItem& scoreItem, CDragTask* drag) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    // Done before any return, so the item is unmarked even when the drag didn't move it.
    SetRemoved(item, false);
    if (!drag || !drag->moved || item.IsPageText()) return;
    // An item moves on a drop by its own rule, or with Ctrl held if it allows that; otherwise the
    // drag's result is left alone.
    if (!item.MovesOnDrop() && !(CtrlDown() && item.MovesOnDropByOption())) return;
    CScore* score = g_model.currentScore;
    CZelDoc* doc = score ? score->GetDocument() : g_model.currentDoc;
    if (!score || !doc) return;
    ScoreLocation start = *DocLocation(doc);
    ScoreLocation end = *DocLocation(doc);
    if (item.IsTrackItem()) {
        start.trkBar = g_model.hitTrkBar;
        if (start.trkBar) start.barIndex = std::int16_t(start.trkBar->GetBarIndex());
    } else {
        // An item of the bar itself has no track of its own, so the first track's bar stands in
        // for it.
        start.trkBar = score->GetTrkBar(0, start.barIndex);
        g_model.hitTrkBar = start.trkBar;
        const ScoreLocation& origin = g_viewDrag.dragStart;
        if (origin.barIndex == start.barIndex && origin.trackIndex == start.trackIndex) {
            start.trackIndex = 0;
            start.trkBar = score->GetTrkBar(0, start.barIndex);
        }
    }
    if (!start.trkBar) return;
    start.trkBar->SetCurrent();
    start.bar = score->GetBar(start.barIndex);
    // The item's points measured in its own bar and staff.
    POINT a{}, b{};
    item.GetEndPoints(&a, &b);
    start.pointX = a.x, start.pointY = a.y;
    end.pointX = b.x, end.pointY = b.y;
    // PlaceAtPoint rewrites start with the place where the item landed, which is why start can
    // become the document's location below.
    drag->result = item.PlaceAtPoint(start, end);
    if (g_model.hitKind == 0) *DocLocation(doc) = start;
    if (drag->result) drag->result->Invalidate();
}

void BarItemBehaviour::ShowDragFeedback(CBarItem& item, int x, int y) const {
    ScoreLocation& origin = g_viewDrag.dragStart;
    CBar* bar = origin.bar;
    CStaff* staff = origin.staff;
    CArtist* a = g_draw.artist;
    if (!bar || !staff || !a) return;
    // The line runs from the dragged point to the top of the staff at the time where the drag
    // began.
    const int x0 = bar->FractionToX(bar->TickToFraction(int(origin.time), true));
    a->ThickLine(x, y, x0, staff->GetTopLine(), 1);
    const double before = origin.time;
    // The event box reads its time from the drag's origin, so the item's time is lent to it for
    // this call and then replaced by the old one as a whole tick.
    origin.time = item.GetTimeWithOffset();
    MidiDataBox().ShowEvent(origin, 0, 1);
    origin.time = double(int(before));
}

// Resolves both points to bars and positions, then changes the item in place or moves it through
// AddToBar. Callers must go on with the returned item, which may be a new record; null means that
// nothing was placed.
CBarItem* BarItemBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    CScore* score = start.bar ? start.bar->GetScore() : g_model.currentScore;
    if (!score) return nullptr;
    // Clefs and key signatures: what the bar recalculation carries from bar to bar.
    const bool carried = item.IsClef() || item.IsKeySig();
    CZelDoc* doc = score->GetDocument();
    end.trackIndex = start.trackIndex;
    // Kept because locating the point can replace start.trkBar; comparing the two later decides
    // between changing and moving.
    CTrkBar* oldTrkBar = start.trkBar;
    start.voice = std::uint16_t(item.GetVoice());
    if (start.bar && start.bar->GetLine()) start.pageIndex = std::uint16_t(start.bar->GetLine()->GetPageIndex());
    const bool ctrl = CtrlDown();
    const ScoreLocation& origin = g_viewDrag.dragStart;
    CLine* system = start.system ? start.system : start.bar ? start.bar->GetLine() : nullptr;
    // A slur without Ctrl, or an item still on the track and system where the drag began, is
    // located by x within that system. Otherwise x and y are both looked up in the score, so the
    // item can land on another track.
    if (((item.IsSlur() && !ctrl) || (start.trackIndex == origin.trackIndex && start.systemIndex == origin.systemIndex)) &&
        system) {
        system->LocatePoint(start.pointX, &start);
        start.bar = score->GetBar(start.barIndex);
        if (!start.bar) return nullptr;
        start.time = start.bar->FractionToTick(start.position);
        start.trkBar = score->GetTrkBar(start.trackIndex, start.barIndex);
        if (start.staff) start.verticalOffset = start.staff->YToOffset(start.pointY);
    } else {
        score->LocatePoint(start.pointX, start.pointY, &start);
        start.bar = score->GetBar(start.barIndex);
        if (!start.bar) return nullptr;
        start.time = start.bar->FractionToTick(start.position);
    }
    system = start.system ? start.system : start.bar->GetLine();
    if (!start.trkBar || !system) return nullptr;
    // Limited before the offset is taken, so the offset is measured from the bar's position 0.
    if (start.position < 0) start.position = 0;
    CStaff* staff = start.staff;
    CScoreItem* scaler = item.IsMeasuredWithoutStaff() ? nullptr : staff;
    start.xOffset = start.bar->XToItemOffset(start.pointX, start.position, scaler);

    // The end point walks along the bars of the score from the start's bar.
    CBar* endBar = start.bar;
    CTrkBar* endTrkBar = start.trkBar;
    int d = end.pointX - endBar->GetLeft();
    // Carries the distance from bar to bar. With bars 200 wide and the start bar at 100, an end at
    // 650 gives 550, then 350, then 150: two bars on, 150 from that bar's left, even if it lies in
    // another system.
    while (d > endBar->GetWidth() && !endBar->IsLast()) {
        CBar* next = score->GetBar(endBar->GetIndex() + 1);
        if (!next) break;
        d -= endBar->GetWidth();
        endBar = next;
        endTrkBar = score->GetTrkBar(start.trackIndex, next->GetIndex());
    }
    // Past the last bar of the score, the end stops at that bar's right edge.
    end.pointX = endBar->IsLast() && d > endBar->GetWidth() ? endBar->GetRight() : endBar->GetLeft() + d;
    end.bar = endBar;
    end.trkBar = endTrkBar;
    if (endBar->GetLine() == start.bar->GetLine()) {
        end.voice = std::uint16_t(item.GetVoice());
        end.pageIndex = std::uint16_t(system->GetPageIndex());
        system->LocatePoint(end.pointX, &end);
    } else {
        end.barIndex = std::int16_t(endBar->GetIndex());
        end.position = endBar->XToFraction(end.pointX);
    }
    if (staff) end.verticalOffset = staff->YToOffset(end.pointY);
    // Locating the point may have chosen another bar than the walk did; the walk's bar is used if
    // that index has none.
    end.bar = score->GetBar(end.barIndex) ? score->GetBar(end.barIndex) : endBar;
    end.xOffset = end.bar->XToItemOffset(end.pointX, end.position, scaler);

    const bool recalc = item.IsTempo() || item.IsExpression();
    // The size check makes sure the record reaches this byte. Bit 0 is set on the first track,
    // cleared on others with Ctrl, and otherwise kept; it is written before AddToBar so that a
    // moved copy has it.
    if (item.IsTempo() && item.RecordSizeField() > CTempo::kEquation) {
        std::uint8_t flags = rec::Get<std::uint8_t>(&item, CTempo::kEquation);
        if (start.trackIndex == 0)
            flags |= 0x01;
        else if (ctrl)
            flags &= std::uint8_t(~0x01);
        rec::Put<std::uint8_t>(&item, CTempo::kEquation, flags);
    }

    CBarItem* target = &item;
    if (start.trkBar == oldTrkBar) {
        item.SetTime(int(start.time));
        item.SetPosition(start.position);
    } else {
        target = item.AddToBar(start);
        if (!target) return nullptr;
        start.bar->MakeCurrent();
        // The copied record still has its selected bit, so the document's selection is pointed at
        // the new record.
        if (target->IsSelectedBit() && target->IsTrackItem() && doc && DocSelection(doc))
            DocSelection(doc)->SelectItem(target, kWholeItem, start.trkBar, true);
    }
    target->SetHorizontalOffset(start.xOffset);
    target->SetVerticalOffset(start.verticalOffset);
    // The span is stored as a difference in bars: from bar 4 to bar 6 gives 2.
    target->SetEnd(end.barIndex - start.barIndex, end.position);
    target->SetEndHorizontalOffset(end.xOffset);
    target->SetEndVerticalOffset(end.verticalOffset);
    if (target->CanEndOnOtherStaff()) {
        CStaff* at = system->FindStaffAt(end.pointX, end.pointY);
        // Stored relative to the start's track: staff 3 from track 1 gives 2. The vertical offset
        // is then measured again from that staff, replacing the one set above.
        target->SetEndStaffOffset(at ? at->GetIndex() - start.trackIndex : 0);
        if (at) target->SetEndVerticalOffset(at->YToOffset(end.pointY));
    } else {
        target->SetEndStaffOffset(0);
    }
    if (recalc) {
        // The document's recalculation of the bars: the current bar of a track stays.
        const fw::ScopedGlobal<CTrkBar*> keep(g_model.currentTrkBar);
        score->RecalcBars(false);
        if (doc && DocCurrentTask(doc)) DocCurrentTask(doc)->SetLayoutChanged();
    } else if (carried) {
        // Left for the next recalculation, which then walks the whole score rather than on
        // from what the last one carried into a later system.
        score->ForgetRecalcStarts();
    }
    return target;
}
