// The ending drag: begin (a new ending on the pressed bar, or a copy of the hit one kept), and
// the release that snaps the ending's start or end to a bar and moves it there.
#include "model/EndingDrag.h"

#include <algorithm>
#include <cstring>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/ZelDoc.h"
#include "model/ViewDragGlobals.h"

namespace {

// The value of g_model.hitPart that makes the release move the ending's end; parts 0 and 1 both
// move its start.
constexpr int kEndHandle = 2;
constexpr int kSnap = 8;
constexpr int kFirstEndingKind = CJumper::kEndingBefore;  // 9: closes with a repeat
constexpr int kFirstEndingEndX = -60;

CStaff* FirstStaffOf(CBar* bar) {
    CLine* line = bar ? bar->GetLine() : nullptr;
    return line && line->GetStaffCount() > 0 ? line->GetStaff(0) : nullptr;
}

// Turns a page distance into the units the ending's X words use, through the scale of the first
// staff in the bar's line. A bar without a line or staff gives the distance back unchanged.
int ToCoordinate(CBar* bar, int pageDistance) {
    CStaff* staff = FirstStaffOf(bar);
    return staff ? staff->UnscaleOffset(pageDistance) : pageDistance;
}

}  // namespace

void CDragEnding::Begin(CZelDoc* doc, CScoreItem* hit, int nameId) {
    CDragTask::Begin(doc, hit, nameId);
    if (!doc || !score) return;
    // The location may carry just an index, so the bar is then looked up by it.
    startBar = doc->location.bar ? doc->location.bar : score->GetBar(doc->location.barIndex);
    if (!startBar) return;
    startBar->MakeCurrent();
    // The bar is saved before the changes below, so that undo has its earlier state.
    SaveBar(startBar->GetIndex());
    auto* hitItem = hit && hit->ClassTestC() ? static_cast<CBarItem*>(hit) : nullptr;
    if (!hitItem || !hitItem->IsEnding()) {
        // A new first ending on the pressed bar; its end handle follows the pointer.
        g_viewDrag.dragItem = nullptr;
        // From here a null dragItem stands for a new ending; EndItemDrag and EndEnd both test it.
        std::memset(scratch, 0, sizeof scratch);
        if (CBarItem* old = startBar->GetEnding()) old->Invalidate();
        auto* made = static_cast<CBarItem*>(ConstructClass(CEnding::kType, scratch));
        if (!made) return;
        CJumper::Of(made)->SetKind(kFirstEndingKind);
        // The end X is measured from the bar's right edge: a press 40 to the left of it gives -40
        // before unscaling.
        made->PutWord(CEnding::kEndX, ToCoordinate(startBar, doc->location.pointX - startBar->GetRight()));
        // The new ending has one of these kinds itself, so the old jumpers must go before AddItem
        // puts it in the bar.
        for (const int kind : {CJumper::kEndingBefore, CJumper::kEndingAfter, CJumper::kRepeatCount})
            startBar->RemoveJumper(kind);
        ending = startBar->AddItem(made);
        item = ending;
        // Sends a release after a move to EndEnd, as if the end handle had been hit.
        g_model.hitPart = kEndHandle;
    } else {
        ending = hitItem;
        std::memcpy(scratch, ending, std::min<std::size_t>(sizeof scratch, std::size_t(ending->RecordSizeField())));
    }
    barItem = 1;
    // The last bar counts the start bar as the first of the span: start bar 4 with span 3 ends at
    // 4 - 1 + 3 = 6. A span of 0 counts as 1 and ends at bar 4.
    lastBar = ending ? startBar->GetIndex() - 1 + std::max<int>(1, CEnding::Of(ending)->GetSpan()) : startBar->GetIndex();
}

void CDragEnding::EndItemDrag() {
    if (!ending || !startBar || !score) {
        CDragTask::EndItemDrag();
        return;
    }
    // A press without a move on an existing ending leaves nothing to undo, while a new ending
    // stays undoable even when the pointer never moved.
    if (!moved && g_viewDrag.dragItem) undoable = 0;
    const int handle = g_model.hitPart;
    if (moved && (handle == 0 || handle == 1))
        EndStart();
    else if (moved && handle == kEndHandle)
        EndEnd();
    else
        CDragTask::EndItemDrag();
    startBar->MakeCurrent();
    score->Reindex();
}

void CDragEnding::EndStart() {
    CLine* line = startBar->GetLine();
    if (!line) return;
    // Works on a copy, so finding the drop point leaves the document's location alone.
    ScoreLocation at = document->location;
    line->LocatePoint(current.x, &at);
    int located = at.barIndex;
    CBar* first = line->GetFirstBar();
    const int lastInLine = std::min(line->GetFirstBarIndex() + line->GetBarCount() - 1, score->GetBarCount() - 1);
    if (current.x < line->GetLeft() - kSnap) {
        // A drop more than kSnap left of the system means the bar before it: a system that starts
        // at bar 12 gives 11. The first system gives -1, which is refused below.
        located = line->GetFirstBarIndex() - 1;
    } else if (first && current.x < first->GetLeft() + kSnap) {
        located = lastInLine;
    } else if (at.position > 768 && score->GetBarCount() > 1) {
        // A drop late in a bar puts the start on the following bar.
        located += 1;
    }
    CDragTask::EndItemDrag();
    // The start may not pass the ending's last bar, so the span computed below is at least 1.
    if (located < 0 || located == startBar->GetIndex() || located > lastBar) return;
    CBar* target = score->GetBar(located);
    if (!target) return;
    SaveBar(startBar->GetIndex());
    SaveBar(located);
    // The record is copied out before RemoveItem takes it from the old bar, because AddItem needs
    // it as the source for the new one.
    alignas(8) std::uint8_t moving[256] = {};
    std::memcpy(moving, ending, std::min<std::size_t>(sizeof moving, std::size_t(ending->RecordSizeField())));
    auto* copy = reinterpret_cast<CBarItem*>(moving);
    const int startX = copy->Word(CEnding::kStartX);
    // Moves the start to offset 0 and keeps the horizontal length: start 30 and end 90 become 0
    // and 60.
    copy->PutWord(CEnding::kEndX, copy->Word(CEnding::kEndX) - startX);
    copy->PutWord(CEnding::kStartX, 0);
    // The last bar stays where it was: a start moved to bar 6 with last bar 8 gives a span of 3.
    CJumper::Of(copy)->SetTarget(lastBar - located + 1);
    ending->Invalidate();
    startBar->RemoveItem(ending);
    ending = target->AddItem(copy);
    // EndItemDrag makes startBar current after this returns, so it has to name the new bar.
    startBar = target;
    if (ending) ending->Invalidate();
}

void CDragEnding::EndEnd() {
    CStaff* staff = FirstStaffOf(startBar);
    const int space = staff ? staff->GetLineSpacing() : 0;
    ScoreLocation at = document->location;
    // The lookup point lies two staff-line spacings below the pointer, or at the pointer itself
    // when there is no staff.
    score->LocatePoint(current.x, current.y + 2 * space, &at);
    int located = std::max<int>(at.barIndex, startBar->GetIndex());
    CBar* locatedBar = score->GetBar(located);
    CLine* line = locatedBar ? locatedBar->GetLine() : nullptr;
    CBar* first = line ? line->GetFirstBar() : nullptr;
    // Past the right edge the end goes to the next system's first bar (first bar 8 and 4 bars give
    // 12), left of the system to the bar before it, and early in a bar to the previous bar.
    if (line && current.x > line->GetRight() + kSnap)
        located = line->GetFirstBarIndex() + line->GetBarCount();
    else if (first && current.x < first->GetLeft() - kSnap)
        located = line->GetFirstBarIndex() - 1;
    else if (at.barIndex >= startBar->GetIndex() && at.position <= 256)
        located -= 1;
    // The steps above can give one bar past the score or one before the start bar; both are
    // brought back into range here.
    located = std::clamp(located, int(startBar->GetIndex()), score->GetBarCount() - 1);
    // Each bar from the start to the new end is saved before the ending or a repeat is changed.
    for (int b = startBar->GetIndex(); b <= located; ++b) SaveBar(b);
    CBar* end = score->GetBar(located);
    if (!end) return;
    end->MakeCurrent();
    auto* e = CJumper::Of(ending);
    const bool first9 = e->GetKind() == kFirstEndingKind;
    int endX = first9 ? kFirstEndingEndX : 0;
    // An existing ending dropped in the same last bar keeps the exact pointer offset; otherwise
    // the end takes its preset, -60 for a first ending and 0 for other kinds.
    if (located == lastBar && g_viewDrag.dragItem) endX = ToCoordinate(end, current.x - end->GetRight());
    e->PutWord(CEnding::kEndX, endX);
    e->SetTarget(located - startBar->GetIndex() + 1);
    lastBar = located;
    CDragTask::EndItemDrag();
    ending->Invalidate();
    if (first9) {
        // The records of the bars' own arrays may move: the ending is found again after.
        startBar->RemoveJumper(CJumper::kRepeatCount);
        end->SetRepeatEnd();
        ending = startBar->GetEnding();
    }
}
