// What the mouse and the keys do to the score's words and single signs: hit parts, drags,
// nudges and the double click that edits them, for texts, page texts, tempo marks, lyric
// syllables and symbols.
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/Bar.h"
#include "model/TextTask.h"
#include "model/DragTask.h"
#include "model/EditTask.h"
#include "model/ItemArray.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "model/ViewDragGlobals.h"

namespace {

// The document commands a double click runs.
constexpr int kSetTempoCommand = 34007;
constexpr int kEditSymbolCommand = 4111;
// The part of a hit that lies on no handle and no edge. It fits in 16 bits, which is how hitPart
// is stored.
constexpr int kBody = -32767;
// A position at the end of a bar (1/1024 of its width).
constexpr int kBarEnd = 1024;
// A text's edge hit parts.
enum : int { kBottomLeft = 0, kTopLeft = 1, kTopRight = 2, kBottomRight = 3, kLeftEdge = 5, kRightEdge = 6, kTopEdge = 7, kBottomEdge = 8 };
// A lyric's hit parts: the syllable, its hyphen.
enum : int { kSyllable = 0, kHyphen = 1 };

// With no current document the command is dropped without a word.
void RunCommand(int id) {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(id);
}

// All four sides count as inside, and the sides must be in order (left before right, top before
// bottom). An empty rectangle still contains the points on its own edge, so callers that mean
// "nothing drawn" test the width first.
bool Within(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// One step of an offset at a time until its scaled value moves (at most a page's worth).
template <typename Scale>
int StepUntilMoved(int value, int direction, Scale scale) {
    // The starting scaled value is the yardstick. If ten units make one pixel, rounded down, a
    // value of 20 stepped by +1 ends at 30 and stepped by -1 ends at 19: the nearest offset in
    // that direction that shows. The loop's bound ends the search when the scale never changes.
    const int start = scale(value);
    for (int i = 0; i < 1 << 16; ++i) {
        value += direction;
        if (scale(value) != start) break;
    }
    return value;
}

// A drag's page movement in the units of a staff item's offsets (1/120 of the staff's space).
int ToUnits(int pixels) {
    // Without a current staff there is nothing to convert by, and the pixels pass through
    // unchanged.
    CStaff* staff = g_model.currentStaff;
    return staff && pixels != 0 ? staff->UnscaleOffset(pixels) : pixels;
}

// The bar whose own items hold the record (null: a track bar's, or none).
CBar* OwnItemsBar(CScore* score, const CBarItem* record) {
    // The record is matched by its address, so it must be the one stored in the score: a byte copy
    // of it is never found. Records are walked with NextItem, and the item count ends the walk.
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CBar* bar = score->GetBar(b);
        CBarItem* it = bar ? bar->GetFirstItem() : nullptr;
        for (int i = 0, n = bar ? bar->GetItemCount() : 0; it && i < n; ++i, it = it->NextItem())
            if (it == record) return bar;
    }
    return nullptr;
}

}  // namespace

// --- texts ----------------------------------------------------------------------------------------

void TextBehaviour::OpenProperties(CScoreItem& item, int, int) const { StartTextEntry(static_cast<CBarItem&>(item)); }

// The frame widened by the tolerance decides whether the text is hit at all; then corners, edges
// and body are tried in that order. hitPart is written on a hit, while a miss leaves the earlier
// value in place.
bool TextBehaviour::HitTest(CScoreItem& scoreItem, int x, int y) const {
    auto& t = static_cast<CText&>(scoreItem);
    // A selected text can still be hit when it is not shown on this staff.
    if (!t.IsShownOnStaff() && !t.IsSelectedBit()) return false;
    RECT r;
    t.GetBounds(&r);
    // The bounds can come with their sides swapped, and both Within and the edge tests below need
    // them in order.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    const int tol = t.ScaleToView(4);
    if (!Within(RECT{r.left - tol, r.top - tol, r.right + tol, r.bottom + tol}, x, y)) return false;
    int part = kBody;
    // Corners come first because a point near one may also lie within reach of two edges. With a
    // frame from 100 to 200 across, 50 to 70 down and a tolerance of 4, the point (103, 60) is the
    // left edge if no handle claims it, and (150, 60) is the body. A point just outside a corner
    // that misses the handle is also the body, since the edge tests keep to the frame's own span.
    if (HitHandleSquare(x, y, r.left, r.top)) part = kTopLeft;
    else if (HitHandleSquare(x, y, r.right, r.bottom)) part = kBottomRight;
    else if (HitHandleSquare(x, y, r.left, r.bottom)) part = kBottomLeft;
    else if (HitHandleSquare(x, y, r.right, r.top)) part = kTopRight;
    else if (std::abs(x - r.left) <= tol && y >= r.top && y <= r.bottom) part = kLeftEdge;
    else if (std::abs(x - r.right) <= tol && y >= r.top && y <= r.bottom) part = kRightEdge;
    else if (std::abs(y - r.top) <= tol && x >= r.left && x <= r.right) part = kTopEdge;
    else if (std::abs(y - r.bottom) <= tol && x >= r.left && x <= r.right) part = kBottomEdge;
    g_model.hitPart = std::int16_t(part);
    return true;
}

// The two directions are kept differently: vertical movement goes into the record at each step,
// horizontal movement gathers in g_viewDrag.itemDragX until EndDrag adds it to the x offset. Steps
// of 5, 5 and -2 units leave 8 there, with the record's x still untouched.
void TextBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& t = static_cast<CText&>(item);
    // A page text's offsets count in the page's units, a bar text's in its staff's.
    CPage* page = g_model.currentPage;
    // Page and bar texts must not share a conversion, as their offsets are stored in different
    // units. Without a current page a page text takes the movement as it comes.
    const auto units = [&](int v) { return t.IsPageText() ? (page ? page->ScaleFromView(v) : v) : ToUnits(v); };
    const int dx = units(drag->dx), dy = units(drag->dy);
    g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
    // With this modifier the drag changes the frame's vertical margin, a 16-bit field, and leaves
    // the text's own y offset alone.
    if (g_viewDrag.modifierFlagA)
        rec::Put(&t, CText::kFrameMarginY, std::int16_t(rec::Get<std::int16_t>(&t, CText::kFrameMarginY) + dy));
    else
        rec::Put(&t, CText::kYOffset, std::int32_t(t.GetY() + dy));
}

void TextBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    BarItemBehaviour::EndDrag(item, drag);
    auto& t = static_cast<CText&>(item);
    // The gathered movement is added once and then cleared, otherwise the next drag would start
    // with this one's distance.
    if (g_viewDrag.itemDragX != 0) rec::Put(&t, CText::kXOffset, std::int32_t(t.GetX() + g_viewDrag.itemDragX));
    g_viewDrag.itemDragX = 0;
}

void TextBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { static_cast<CText&>(item).SetX(offset); }
void TextBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { static_cast<CText&>(item).SetY(offset); }

// The result tells the caller where the text now lives: null when nothing was placed here, the
// same item when it stays in its array, or another record when it went into a new one and the old
// one was marked removed. Track texts take the general path of the base class.
CBarItem* TextBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    // The gathered movement is dropped because a system text gets its x offset from the drop point
    // below; adding it again in EndDrag would count the distance twice.
    g_viewDrag.itemDragX = 0;
    if (item.IsPageText()) return nullptr;
    auto& t = static_cast<CText&>(item);
    if (t.IsTrackText()) return BarItemBehaviour::PlaceAtPoint(item, start, end);

    // A system text: located in the score, its place in the bar taken from the drop.
    CScore* score = start.bar ? start.bar->GetScore() : g_model.currentScore;
    if (!score) return nullptr;
    // Null when no bar's own items hold the record; the comparison with the target bar below then
    // fails and the text is inserted as new.
    CBar* home = OwnItemsBar(score, &item);
    score->LocatePoint(start.pointX, start.pointY, &start);
    CBar* bar = score->GetBar(start.barIndex);
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!bar || !line) return nullptr;
    start.bar = bar;
    CZelDoc* doc = score->GetDocument();
    // The target bar goes into the running task before its items change, so this must stay ahead
    // of the insertion.
    if (doc && doc->currentTask) doc->currentTask->SaveBar(start.barIndex);
    // The order matters: the tick is derived from the located position, and the x offset is what
    // remains between that position and the drop point.
    start.time = bar->FractionToTick(start.position);
    start.xOffset = bar->XToItemOffset(start.pointX, start.position, start.staff);
    // These go into the source record before it is copied, so the copy carries them, and the
    // source is right too if the text stays where it is.
    item.SetTime(int(start.time));
    item.SetPosition(start.position);
    t.SetX(start.xOffset);
    // The topmost shown staff of the system, which a system text's height is measured from. If
    // every staff is hidden the text stays in its array with its new time, position and x offset.
    CStaff* first = nullptr;
    for (int i = 0; i < line->GetStaffCount() && !first; ++i)
        if (line->GetStaff(i)->IsShown()) first = line->GetStaff(i);
    if (!first) return &item;
    ReadModifierKeys();
    // Ctrl turns a system text into a track text, but only on a staff below the first shown one.
    // If that is staff 1, a drop on staff 1 keeps a system text and a drop on staff 2 makes a
    // track text.
    const bool intoTrack = g_platform.ctrlDown && start.staff && start.staff->GetIndex() > first->GetIndex();
    // Records vary in length, so the copy is taken as bytes, by the size the record itself states.
    // The copy lives in this vector and ends with the method; what is returned must be the
    // inserted record, never this one.
    const std::vector<std::uint8_t> record(item.Bytes(), item.Bytes() + item.RecordSizeField());
    auto* copy = reinterpret_cast<CBarItem*>(const_cast<std::uint8_t*>(record.data()));
    auto* copyText = static_cast<CText*>(copy);
    CBarItem* placed = nullptr;
    if (!intoTrack) {
        // Within its own bar the text keeps its record and its y offset.
        if (bar == home) return &item;
        // The drop point is the text's top: the top kept, measured from the new system's staff.
        copyText->SetY(first->YToOffset(start.pointY));
        // The source may carry the removed mark; the copy must not, or the inserted text would
        // count as removed.
        copy->SetFlagsB(std::uint8_t(copy->FlagsB() & ~CBarItem::kRemovedBit));
        placed = bar->InsertItemSorted(copy);
    } else {
        CTrkBar* trkBar = score->GetTrkBar(start.trackIndex, start.barIndex);
        if (!trkBar) return &item;
        // As with the bar above, the track bar is saved before room is made in it.
        if (doc && doc->currentTask) doc->currentTask->SaveTrackBar(start.trackIndex, start.barIndex);
        copyText->SetY(start.staff->YToOffset(start.pointY));
        copy->SetFlagsB(std::uint8_t(copy->FlagsB() & ~CBarItem::kRemovedBit));
        // Clearing this bit is what makes the copy a track's text; otherwise it would sit in a
        // track bar still marked as the system's.
        rec::Put<std::uint8_t>(copy, CText::kPlacement, std::uint8_t(copyText->PlacementFlags() & ~CText::kSystemTextBit));
        // InsertSpace makes room for the whole record at that time and the copy then fills it, so
        // the size asked for and the size copied must agree.
        placed = trkBar->InsertSpace(int(start.time), copy->RecordSizeField());
        if (placed) std::memcpy(placed, copy, record.size());
        start.trkBar = trkBar;
    }
    // When the insertion fails the source is left unmarked, so the text is not lost.
    if (!placed) return &item;
    // The insertion went into another array: the source record has not moved.
    item.SetFlagsB(std::uint8_t(item.FlagsB() | CBarItem::kRemovedBit));
    // From here on the caller must work with this record: the source is still in its old array,
    // but marked removed.
    return placed;
}

// --- page texts -----------------------------------------------------------------------------------

bool PageTextBehaviour::HitTest(CScoreItem& item, int x, int y) const {
    auto& t = static_cast<CText&>(item);
    CPage* page = g_model.currentPage;
    if (!page || rec::IsRemoved(&item) || !t.ShowsOnPage(page->GetIndex())) return false;
    RECT r;
    t.GetBounds(&r);
    // The frame reaches 2 pixels outwards, and the sizing corner covers 3 pixels inwards from the
    // lower right. With right 200 and bottom 80, the point (198, 78) gives part 2 and (190, 78)
    // gives part 0.
    if (!Within(RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, x, y)) return false;
    // Part 2: the corner that sizes it; 0: the text.
    g_model.hitPart = std::int16_t(x >= r.right - 3 && y >= r.bottom - 3 ? 2 : 0);
    return true;
}

// A page text keeps its record when dragged. Clearing the removed mark matters because HitTest
// passes over marked texts.
void PageTextBehaviour::EndDrag(CScoreItem& item, CDragTask*) const {
    auto& t = static_cast<CText&>(item);
    t.SetFlagsB(std::uint8_t(t.FlagsB() & ~CBarItem::kRemovedBit));
    rec::Put(&t, CText::kXOffset, std::int32_t(t.GetX() + g_viewDrag.itemDragX));
    g_viewDrag.itemDragX = 0;
}

void PageTextBehaviour::DrawDragFeedback(CScoreItem& item) const { Draw(item); }

void PageTextBehaviour::MarkRemoved(CBarItem& item) const {
    CScore* score = g_model.currentScore;
    CPageTextArray* texts = score ? score->GetPageTextArray() : nullptr;
    // The match is by address, which tells the score's own record from a copy with the same
    // contents. The method returns right after the removal, as the count taken at the loop's start
    // no longer holds.
    for (int i = 0, n = texts ? texts->GetCount() : 0; i < n; ++i)
        if (texts->GetAt(i) == &item) {
            texts->Remove(&item);
            return;
        }
    // A copy outside the score's page texts (a clipboard's, an undo record's) is marked.
    TextBehaviour::MarkRemoved(item);
}

void PageTextBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    auto& t = static_cast<CText&>(item);
    CPage* page = g_model.currentPage;
    // Only the sign of dx and dy counts: each nudge goes on until the offset shows a change at the
    // current scale. Without a page the scale is one to one and a nudge is a single unit.
    const auto scale = [page](int v) { return page ? page->ScaleToView(v) : v; };
    if (dx != 0) rec::Put(&t, CText::kXOffset, std::int32_t(StepUntilMoved(t.GetX(), dx > 0 ? 1 : -1, scale)));
    if (dy != 0) rec::Put(&t, CText::kYOffset, std::int32_t(StepUntilMoved(t.GetY(), dy > 0 ? 1 : -1, scale)));
}

// --- tempo marks ----------------------------------------------------------------------------------

void TempoBehaviour::OpenProperties(CScoreItem&, int, int) const { RunCommand(kSetTempoCommand); }

// A mark has two parts, its text (0) and its metronome mark (1), and the part found here decides
// in DragBy and PlaceAtPoint what a drag moves. The text is tried first and wins where the two
// overlap.
bool TempoBehaviour::HitTest(CScoreItem& scoreItem, int x, int y) const {
    auto& item = static_cast<CBarItem&>(scoreItem);
    // A shorter record lacks the fields read below, so its size is checked before any of them.
    if (item.RecordSizeField() < CTempo::kSize) return false;
    const CZelDoc* doc = g_model.currentDoc;
    // Hidden marks can be hit while the document shows hidden objects, but not while printing.
    const bool showHidden = doc && doc->location.hiddenObjects && !g_draw.printingDC;
    if (item.IsHidden() && !showHidden && !item.IsSelectedBit()) return false;
    g_model.hitPart = 0;
    RECT r;
    GetPartBounds(item, &r, 0);
    // An empty rectangle means the mark has no text to hit.
    const bool textShown = r.right > r.left;
    if (textShown && Within(r, x, y)) return true;
    const std::uint8_t flags = item.Bytes()[CTempo::kUnit];
    const std::uint8_t eq = item.Bytes()[CTempo::kEquation];
    if (!(flags & CTempo::kMetronomeShownBit) && !(eq & CTempo::kSwingBit) && !showHidden && !item.IsSelectedBit()) return false;
    GetPartBounds(item, &r, 1);
    if (r.right <= r.left || !Within(r, x, y)) return false;
    // Without a text the metronome mark stands for the whole mark and reports part 0, so a drag
    // moves the mark itself and PlaceAtPoint can put it in another bar.
    g_model.hitPart = std::int16_t(textShown ? 1 : 0);
    return true;
}

void TempoBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag || item.RecordSizeField() < CTempo::kSize) return;
    auto& t = static_cast<CTempo&>(static_cast<CBarItem&>(item));
    const int dx = ToUnits(drag->dx), dy = ToUnits(drag->dy);
    // Part 0 moves the mark's own offsets; otherwise just the metronome's separate 16-bit offsets
    // change.
    if (g_model.hitPart == 0) {
        t.SetX(t.GetX() + dx);
        t.SetY(t.GetY() + dy);
    } else {
        rec::Put(&t, CTempo::kMetronomeX, std::int16_t(rec::Get<std::int16_t>(&t, CTempo::kMetronomeX) + dx));
        rec::Put(&t, CTempo::kMetronomeY, std::int16_t(rec::Get<std::int16_t>(&t, CTempo::kMetronomeY) + dy));
    }
}

void TempoBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const {
    if (item.RecordSizeField() >= CTempo::kSize) static_cast<CTempo&>(item).SetX(offset);
}

CBarItem* TempoBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    // A metronome mark dragged by itself has only moved its own offsets.
    if (g_model.hitPart != 0 || item.RecordSizeField() < CTempo::kSize) return nullptr;
    // The base class places the mark first; what follows only decides whether it belongs in the
    // next bar instead. Each early return below keeps that first placement.
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    CBar* bar = placed ? start.bar : nullptr;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!score || !line) return placed;
    // The located position stops short of the bar's end: whether the mark's point lies at or
    // past the end is measured on the bar itself.
    if (bar->XToFraction(start.pointX) < kBarEnd || bar->IsCovered()) return placed;
    // The system's last bar keeps the mark, since the next bar lies on another system. With a
    // first bar of 8 and 4 bars, that is bar 11 (8 + 4 - 1).
    if (bar->GetIndex() >= line->GetFirstBarIndex() + line->GetBarCount() - 1) return placed;
    CBar* next = score->GetBar(bar->GetIndex() + 1);
    // A bar that starts a multi-bar rest takes no mark dropped before it.
    if (!next || next->GetMultiRestSpan() != 0) return placed;
    // The new place is built in a copy, so start still describes the first placement if AddToBar
    // fails.
    ScoreLocation at = start;
    at.bar = next;
    at.barIndex = std::int16_t(next->GetIndex());
    at.trkBar = score->GetTrkBar(start.trackIndex, at.barIndex);
    at.time = 0;
    at.position = 0;
    // The mark is tied to the next bar's beginning, and the offset is measured from there to the
    // drop point, so it stays where it was dropped.
    at.xOffset = next->XToItemOffset(start.pointX, 0, start.staff);
    CBarItem* moved = placed->AddToBar(at);
    if (!moved) return placed;
    // The caller reads the final place from start, so it must name the bar that now holds the
    // mark.
    start = at;
    next->MakeCurrent();
    score->RecalcBars(false);
    return moved;
}

// --- lyric syllables ------------------------------------------------------------------------------

// A double click on a syllable opens lyric entry there, on the current document's current pane
// (not while a text is being typed).
void LyricBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    CZelDoc* doc = g_model.currentDoc;
    if (!doc || !doc->currentPane || doc->textTask) return;
    doc->currentPane->StartLyricEntry(0, 0, &static_cast<CBarItem&>(item));
}

bool LyricBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    g_model.hitKind = 0;
    RECT r;
    item.GetBounds(&r);
    if (r.right <= r.left || !Within(r, x, y)) return false;
    auto& l = static_cast<CLyric&>(item);
    CStaff* staff = g_model.currentStaff;
    const int space = staff ? staff->Space() : 0;
    // The last two staff spaces of the bounds belong to the hyphen. With a right side of 300 and a
    // space of 8, x from 285 on is the hyphen and 284 still the syllable. Without a staff the
    // space is 0 and the syllable is always hit.
    g_model.hitPart = std::int16_t(l.HasHyphen() && x > r.right - 2 * space ? kHyphen : kSyllable);
    return true;
}

void LyricBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag || item.RecordSizeField() < CLyric::kFixedSize) return;
    auto& l = static_cast<CLyric&>(static_cast<CBarItem&>(item));
    const int dx = ToUnits(drag->dx), dy = ToUnits(drag->dy);
    // A hyphen moves sideways only. A syllable moves along one axis per drag, as drag->horizontal
    // says, so a small slip across it does not shift the other offset.
    if (g_model.hitPart == kHyphen) {
        if (dx != 0) rec::Put(&l, CLyric::kHyphenOffset, std::int16_t(l.GetHyphenOffset() + dx));
    } else if (drag->horizontal == 0) {
        l.SetY(l.GetY() + dy);
    } else {
        l.SetX(l.GetX() + dx);
    }
}

void LyricBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    if (item.RecordSizeField() < CLyric::kFixedSize) return;
    auto& l = static_cast<CLyric&>(static_cast<CBarItem&>(item));
    CStaff* staff = g_model.currentStaff;
    if (!staff) return;
    const auto scale = [staff](int v) { return staff->ScaleOffset(v); };
    if (dx != 0) l.SetX(StepUntilMoved(l.GetX(), dx > 0 ? 1 : -1, scale));
    // Vertical nudges go through the staff's own steps rather than StepUntilMoved, and StepToNextY
    // is given the opposite sign of dy.
    if (dy != 0) l.SetY(staff->StepToNextY(l.GetY(), -(dy > 0 ? 1 : -1)));
}

int LyricBehaviour::GetVerticalOffset(CBarItem& item) const {
    // A record too short to hold a y offset reports 0, and the setters below leave it unchanged.
    return item.RecordSizeField() >= CLyric::kFixedSize ? static_cast<CLyric&>(item).GetY() : 0;
}
void LyricBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const {
    if (item.RecordSizeField() >= CLyric::kFixedSize) static_cast<CLyric&>(item).SetX(offset);
}
void LyricBehaviour::SetVerticalOffset(CBarItem& item, int offset) const {
    if (item.RecordSizeField() >= CLyric::kFixedSize) static_cast<CLyric&>(item).SetY(offset);
}

// --- symbols --------------------------------------------------------------------------------------

void SymbolBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    if (item.RecordSizeField() < CSymbol::kSize) return;
    const auto& s = static_cast<const CSymbol&>(static_cast<CBarItem&>(item));
    // The edit command is run neither for bar line marks nor for music font signs.
    if (!s.IsBarLineMark() && !s.IsMusicFont()) RunCommand(kEditSymbolCommand);
}

void SymbolBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag || item.RecordSizeField() < CSymbol::kSize) return;
    auto& s = static_cast<CSymbol&>(static_cast<CBarItem&>(item));
    s.SetX(s.GetX() + ToUnits(drag->dx));
    // A bar line mark moves sideways only; SetVerticalOffset keeps the same rule.
    if (!s.IsBarLineMark()) s.SetY(s.GetY() + ToUnits(drag->dy));
}

void SymbolBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const {
    if (item.RecordSizeField() >= CSymbol::kSize) static_cast<CSymbol&>(item).SetX(offset);
}

void SymbolBehaviour::SetVerticalOffset(CBarItem& item, int offset) const {
    if (item.RecordSizeField() < CSymbol::kSize) return;
    auto& s = static_cast<CSymbol&>(item);
    if (!s.IsBarLineMark()) s.SetY(offset);
}

void SymbolBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    RECT r;
    GetBounds(item, &r);
    // The corners of the bounds serve bar line marks, music font signs and records too short to
    // read, and also the case of no current staff.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    auto& s = static_cast<CSymbol&>(item);
    CStaff* staff = g_model.currentStaff;
    // The size test stands first so that the symbol's fields are not read from a shorter record.
    // The symbols that pass get both points at the height of their y offset, giving a level line.
    if (item.RecordSizeField() >= CSymbol::kSize && !s.IsBarLineMark() && !s.IsMusicFont() && staff) {
        const int baseline = staff->OffsetToY(s.GetY());
        a = POINT{r.left, baseline};
        b = POINT{r.right, baseline};
    }
    if (start) *start = a;
    if (end) *end = b;
}

// The drop point is adjusted by the kind of symbol before the base class locates it, so these
// changes to start must come ahead of that call.
CBarItem* SymbolBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    if (item.RecordSizeField() < CSymbol::kSize) return nullptr;
    auto& s = static_cast<CSymbol&>(item);
    CStaff* staff = g_model.currentStaff;
    if (staff && s.IsBarLineMark()) {
        // The box reaches half a space left of the mark's x.
        start.pointX += staff->Space() / 2;
    } else if (staff && s.IsMusicFont()) {
        start.pointY = staff->OffsetToY(s.GetY());
        // A centred sign is located by its middle rather than its left side: one 20 pixels wide
        // adds 10 to the x.
        if (s.IsCentred()) {
            RECT r;
            GetBounds(item, &r);
            start.pointX += (r.right - r.left) / 2;
        }
    }
    return BarItemBehaviour::PlaceAtPoint(item, start, end);
}

// The result is cleared first, so a record too short for playback data leaves the setting at its
// default and still gets its bar, time, position and voice.
bool DescribeSymbolPlayback(CSymbol& symbol, const CBar& bar, SymbolPlayback& out) {
    out = SymbolPlayback{};
    out.bar = bar.GetIndex();
    out.time = symbol.GetTimeWithOffset();
    out.timeAgain = out.time;
    out.position = symbol.PositionField();
    out.voice = symbol.GetVoice();
    if (symbol.RecordSizeField() >= CSymbol::kSize) symbol.GetPlayback(out.setting);
    return true;
}
