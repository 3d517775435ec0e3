// The bracket, placement-handle and title-block drags of the select tool.
#include "view/LayoutDrags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Meter.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "model/ViewDragGlobals.h"

namespace {

constexpr int kDragName = 4900;
constexpr int kTitleName = 6410;
constexpr int kPlacementLines = 100;  // the staff's placement words A-E
constexpr int kLyricLines = 84;       // the staff's eight lyric line offsets
constexpr int kLowestD = -240;

// A page without a pane has nothing to redraw.
void InvalidatePage(CZelDoc* doc, int page) {
    if (!doc) return;
    if (CPagePaneBase* pane = doc->GetPagePane(page)) pane->Invalidate();
}

}  // namespace

int LayoutDragRange(CScore& score, int line) {
    if (g_platform.ctrlDown) return score.GetLineCount() - line;
    if (g_platform.altDown) {
        CLine* l = score.GetLine(line);
        CPage* page = l ? score.GetPage(l->GetPageIndex()) : nullptr;
        if (page) return page->GetFirstSystem() + page->GetSystemCount() - line;
    }
    return 1;
}

// --- the bracket -----------------------------------------------------------------------------------

void CDragBracket::Begin(CZelDoc* doc, CScoreItem* hit, int nameId) {
    // Null is passed in place of the hit item, because the bracket is found by line, staff and
    // slot on every step.
    CDragTask::Begin(doc, nullptr, nameId);
    if (!doc || !score) return;
    line = doc->location.systemIndex;
    staff = doc->location.trackIndex;
    // The slot is clamped because it indexes the staff's fixed set of bracket records.
    slot = std::clamp(g_model.currentBracketSlot, 0, CStaff::kBracketSlots - 1);
    SaveAll();
}

void CDragBracket::BeginItemDrag() {}

// Moves the bracket on the dragged line only; the other lines follow in EndItemDrag.
void CDragBracket::MoveItemDrag() {
    CLine* l = score ? score->GetLine(line) : nullptr;
    CStaff* s = l && staff < l->GetStaffCount() ? l->GetStaff(staff) : nullptr;
    if (!s) return;
    std::uint8_t* b = s->Bracket(slot);
    const int width = rec::Get<std::int16_t>(b, CStaff::kBracketWidth);
    // Keeps x + width at or below zero: a bracket 40 wide at -50, moved by 20, would reach -30 and
    // is held at -40.
    const int x = std::min(rec::Get<std::int16_t>(b, CStaff::kBracketX) + unitDx, -width);
    rec::Put<std::int16_t>(b, CStaff::kBracketX, std::int16_t(x));
    InvalidatePage(document, l->GetPageIndex());
}

void CDragBracket::EndItemDrag() {
    if (!moved || !score) return;
    CLine* l = score->GetLine(line);
    CStaff* s = l && staff < l->GetStaffCount() ? l->GetStaff(staff) : nullptr;
    if (!s) return;
    const std::int16_t x = rec::Get<std::int16_t>(s->Bracket(slot), CStaff::kBracketX);
    const int n = LayoutDragRange(*score, line);
    // The range is checked against the line count again, and lines with too few staves are
    // skipped. The position is copied as it stands, so all lines reached end up equal whatever
    // they held before.
    for (int k = line; k < line + n && k < score->GetLineCount(); ++k) {
        CLine* each = score->GetLine(k);
        if (!each || staff >= each->GetStaffCount()) continue;
        rec::Put<std::int16_t>(each->GetStaff(staff)->Bracket(slot), CStaff::kBracketX, x);
        each->UpdateBrackets();
        InvalidatePage(document, each->GetPageIndex());
    }
    SetLayoutChanged();
}

// --- the placement handles ---------------------------------------------------------------------------

std::int16_t CDragIndicator::Word(const CStaff& s, int h) {
    // Handles 5 to 12 are the eight lyric words at bytes 84 to 98, and handles 0 to 4 the
    // placement words at 100 to 108: handle 7 reads byte 88, handle 2 byte 104. Other numbers are
    // clamped into the placement words.
    if (h >= 5 && h <= 12) return rec::Get<std::int16_t>(&s, std::size_t(kLyricLines + 2 * (h - 5)));
    return rec::Get<std::int16_t>(&s, std::size_t(kPlacementLines + 2 * std::clamp(h, 0, 4)));
}

void CDragIndicator::SetWord(CStaff& s, int h, int v) {
    // Must pick the same offsets as Word, since the drag reads a word, adds the step and writes it
    // back.
    if (h >= 5 && h <= 12)
        rec::Put<std::int16_t>(&s, std::size_t(kLyricLines + 2 * (h - 5)), std::int16_t(v));
    else
        rec::Put<std::int16_t>(&s, std::size_t(kPlacementLines + 2 * std::clamp(h, 0, 4)), std::int16_t(v));
}

// Null when the score or line is missing or the line has fewer staves, so callers have to check
// it.
CStaff* CDragIndicator::Staff() const {
    CLine* l = score ? score->GetLine(line) : nullptr;
    return l && staff < l->GetStaffCount() ? l->GetStaff(staff) : nullptr;
}

void CDragIndicator::Begin(CZelDoc* doc, CScoreItem* hit, int nameId) {
    handle = g_model.hitHandleKind;
    CDragTask::Begin(doc, nullptr, nameId);
    if (!doc || !score) return;
    line = doc->location.systemIndex;
    staff = doc->location.trackIndex;
    // Handle 1 needs the bars of every track saved as well as the lines. If that fails, the handle
    // becomes -1, which makes both MoveItemDrag and EndItemDrag do nothing.
    if (handle == 1 && !SaveTrackBars(0, score->GetTrackCount() - 1)) {
        handle = -1;
        return;
    }
    SaveLines();
}

void CDragIndicator::SetContext() {
    CDragTask::SetContext();
    // Code run during the drag finds the dragged line as the current one, on top of what the base
    // sets.
    if (CLine* l = score ? score->GetLine(line) : nullptr) l->MakeCurrent();
}

void CDragIndicator::MoveItemDrag() {
    CStaff* s = Staff();
    if (!s || handle < 0) return;
    const int step = unitDy;
    switch (handle) {
        case 0:
        case 2:
        case 4: SetWord(*s, handle, Word(*s, handle) + step); break;
        // This word may not rise above -240: -250 moved by 20 stays at -240.
        case 3: SetWord(*s, handle, std::min(Word(*s, handle) + step, kLowestD)); break;
        case 1:
            // Here the word is a staff position taken from the pointer itself, not a sum of steps,
            // and it changes only when the pointer has moved vertically.
            if (step != 0) SetWord(*s, 1, std::clamp(s->YToPosition(current.y), -32, 32));
            break;
        default: {
            // The hit lyric line and every later one move, until one would come closer than
            // the gap to the one before it.
            for (int h = handle; h <= 12; ++h) {
                const int want = Word(*s, h) + step;
                // The line before has already moved, so this compares the spacing as it was before
                // the step: 300 and 360 moved by 10 become 310 and 370, still 60 apart. When the
                // chain stops, that line and all later ones stay where they are.
                if (h > handle && std::abs(want - Word(*s, h - 1)) < kLyricGap) break;
                SetWord(*s, h, want);
            }
            break;
        }
    }
    if (CLine* l = score->GetLine(line)) InvalidatePage(document, l->GetPageIndex());
}

void CDragIndicator::EndItemDrag() {
    // With Shift the release counts even if nothing moved, so a plain Shift click spreads the
    // handle's present value over the lines in range.
    if (g_platform.shiftDown) undoable = 1;
    if ((!moved && !g_platform.shiftDown) || handle < 0 || !score) return;
    CStaff* s = Staff();
    if (!s) return;
    const int n = LayoutDragRange(*score, line);
    // A lyric handle carries the lines after it along, as in the drag: handle 6 copies words 6 to
    // 12, while a placement handle copies only its own.
    const int lo = handle, hi = handle >= 5 ? 12 : handle;
    for (int k = line; k < line + n && k < score->GetLineCount(); ++k) {
        CLine* each = score->GetLine(k);
        if (!each || staff >= each->GetStaffCount()) continue;
        CStaff* target = each->GetStaff(staff);
        // Values are copied, not offsets added, so each line in range takes the dragged line's
        // exact placement.
        for (int h = lo; h <= hi; ++h) SetWord(*target, h, Word(*s, h));
        document->AddDirtyRect(each->GetRect(), each->GetPageIndex());
        // The items that hang on the moved line are drawn again where it now lies.
        for (int b = each->GetFirstBarIndex(); b < each->GetFirstBarIndex() + each->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(staff, b);
            if (!tb) continue;
            // The bar is made current before its items are visited, as they are invalidated in its
            // context.
            tb->SetCurrent();
            trkbar::ForEachLiveItem(tb, [&](CBarItem* it) {
                const bool hangs = (handle == 0 && (it->IsChord() || it->IsGuitarFrame())) ||
                                   (handle == 2 && (it->IsDynamic() || it->IsCresc())) || (handle >= 5 && it->IsLyric());
                if (hangs) it->Invalidate();
            });
        }
    }
    SetLayoutChanged();
}

// --- the large time signature ------------------------------------------------------------------

int CDragHollywood::Word(const CBar& b, int which) {
    // The display settings are consecutive 16-bit words in the bar, so an index one higher lies
    // two bytes further on.
    return rec::Get<std::int16_t>(&b, std::size_t(CBar::kMeterDisplayWords + 2 * which));
}

void CDragHollywood::SetWord(CBar& b, int which, int value) {
    rec::Put<std::int16_t>(&b, std::size_t(CBar::kMeterDisplayWords + 2 * which), std::int16_t(value));
}

CBar* CDragHollywood::Bar() const { return score ? score->GetBar(bar) : nullptr; }

void CDragHollywood::Begin(CZelDoc* doc, CScoreItem* hit, int nameId) {
    // Handles 0 and 1 change the placement or width, handles 2 and 3 the upper and lower spacing.
    handle = std::clamp(g_model.currentMeterPart, 0, 3);
    CDragTask::Begin(doc, nullptr, nameId);
    axisLockAllowed = 0;  // Shift widens the signature here
    if (!doc || !score) return;
    bar = doc->location.barIndex;
    SetLayoutChanged();
    // A bar array that cannot be saved is the out-of-memory error of the first move, inside
    // the pane's mouse loop, which gives the score back.
    noSnapshot = !SaveBarArray();
}

void CDragHollywood::MoveItemDrag() {
    if (noSnapshot) ThrowOutOfMemory();
    CBar* b = Bar();
    CLine* line = b ? b->GetLine() : nullptr;
    if (!b || !line) return;
    // Scales pointer travel up where one unit covers little of the view: a scale result of 1 gives
    // a factor of 4, 2 gives 2, and 3 or more gives 1. The inner max prevents division by zero,
    // the outer one a factor of zero that would freeze the drag.
    const int k = std::max(1, 4 / std::max(1, line->ScaleToView(1)));
    const int mx = k * (current.x - previous.x);
    int my = k * (current.y - previous.y);
    // The upper handles count vertical travel the opposite way to the lower ones, so pulling
    // either outward has the same effect on its word.
    if (handle == 0 || handle == 2) my = -my;
    const bool shift = g_platform.shiftDown != 0;
    if (handle <= 1) {
        if (!shift) {
            SetWord(*b, kHorizontal, std::clamp(Word(*b, kHorizontal) + mx, -72, 72));
            SetWord(*b, kVertical, std::clamp(Word(*b, kVertical) + my, 0, 72));
        } else {
            // Width has a floor of 1, so it can't collapse to zero or turn negative; vertical
            // travel is ignored here.
            SetWord(*b, kWidth, std::clamp(Word(*b, kWidth) + mx, 1, 72));
        }
    } else if (b->GetMeter() && (rec::Get<std::uint8_t>(b->GetMeter(), Meter::kKindFlags) & Meter::kKindDisplay)) {
        // Reached only when the bar has a meter whose kind flags include the display bit;
        // otherwise the spacing handles do nothing.
        const int own = handle == 2 ? kUpperSpacing : kLowerSpacing, other = handle == 2 ? kLowerSpacing : kUpperSpacing;
        const int v = std::clamp(Word(*b, own) + my, -36, 36);
        SetWord(*b, own, v);
        // Shift makes the two spacings equal rather than moving both by the same amount: 30 moved
        // by 10 stops at 36, and the other becomes 36 too.
        if (shift) SetWord(*b, other, v);
    }
    if (CPage* page = b->GetPage()) InvalidatePage(document, page->GetIndex());
}

void CDragHollywood::EndItemDrag() {
    CBar* b = Bar();
    // The dragged bar already holds its new words from the moves, so without Ctrl nothing is left
    // to do.
    if (!moved || !b || !score || !g_platform.ctrlDown) return;
    // Every bar takes the dragged bar's words: the placement and width, or the spacing word.
    for (int i = 0; i < score->GetBarCount(); ++i) {
        CBar* each = score->GetBar(i);
        if (!each || each == b) continue;
        if (handle <= 1) {
            for (const int w : {kWidth, kHorizontal, kVertical}) SetWord(*each, w, Word(*b, w));
        } else {
            const int own = handle == 2 ? kUpperSpacing : kLowerSpacing;
            SetWord(*each, own, Word(*b, own));
        }
    }
}

// --- the title blocks ------------------------------------------------------------------------------

void CDragTitleItem::BeginTitle(CZelDoc* doc, int i) {
    CDragTask::Begin(doc, nullptr, kTitleName);
    index = std::clamp(i, 0, TitleBlock::kBlocks - 1);
    // The block is copied before the first move, and this copy is what SwapSnapshot exchanges with
    // the live one.
    if (doc) std::memcpy(static_cast<void*>(&copy), &doc->titles[index], sizeof(TitleBlock));
}

void CDragTitleItem::MoveItemDrag() {
    if (!document) return;
    TitleBlock& t = document->titles[index];
    t.yOffset = std::int16_t(t.yOffset + unitDy);
    const int page = g_viewDrag.dragStart.pageIndex;
    // A flipping title is mirrored on pages whose parity differs from its start page: with start
    // page 1, it is mirrored on page 2 but not on page 3. There the horizontal step is subtracted,
    // so that the block follows the pointer.
    const bool mirrored = t.flip != 0 && (page % 2) != (t.startPage % 2);
    t.xOffset = std::int16_t(mirrored ? t.xOffset - unitDx : t.xOffset + unitDx);
}

void CDragTitleItem::EndItemDrag() {
    if (document) document->InvalidatePanes();
}

// Exchanges the live block and the copy, so one call brings back the earlier state and the next
// call restores the later one. The temporary is needed because each side must survive the
// overwriting of the other.
void CDragTitleItem::SwapSnapshot() {
    if (!document) return;
    TitleBlock live;
    std::memcpy(static_cast<void*>(&live), &document->titles[index], sizeof(TitleBlock));
    std::memcpy(static_cast<void*>(&document->titles[index]), &copy, sizeof(TitleBlock));
    std::memcpy(static_cast<void*>(&copy), &live, sizeof(TitleBlock));
    document->InvalidatePanes();
}
