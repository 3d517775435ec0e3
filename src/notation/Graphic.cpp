// The graphics, the harp pedal marking and the picture: geometry, drawing, hits, drags,
// placement and stored form.
#include "notation/Graphic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/ItemClass.h"
#include "model/ItemFactory.h"
#include "model/ItemPlayAction.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationGlobals.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "model/ViewDragGlobals.h"

namespace {

// Beside this whole-item code, the box shapes use hit parts 0 to 3 for the corners and 5 to 8 for
// the edges. HitTestShape stores the part in g_model.hitPart, and BeginDrag, DragBy and the
// drawing code read it from there.
constexpr int kGraphicWhole = GraphicBehaviour::kWholeItem;

// The cast is unchecked, so the item must hold a graphic's record. That rests on the type codes
// registered at the end of the file.
CGraphic& G(CScoreItem& item) { return static_cast<CGraphic&>(item); }

// A drag's page movement in the units of the offsets (1/120 of the current staff's space).
int Units(int pixels) {
    // Without a current staff the pixels pass through unconverted. A zero movement skips the
    // conversion, so an axis that did not move adds nothing to an offset.
    CStaff* staff = g_model.currentStaff;
    return staff && pixels != 0 ? staff->UnscaleOffset(pixels) : pixels;
}

bool OnScreen() { return !g_draw.printingDC && !g_draw.feedbackDrawing; }
// This is half the side of a handle's hit square. InSquare counts both edges, so a half of 2
// accepts five pixels across, from p.x - 2 to p.x + 2.
int GraphicHandleHalf() { return g_draw.artist ? g_draw.artist->Scale(2) : 2; }
bool InSquare(const POINT& p, int x, int y) {
    const int h = GraphicHandleHalf();
    return x >= p.x - h && x <= p.x + h && y >= p.y - h && y <= p.y + h;
}
// The box shapes keep their start at left/top and their end at right/bottom, which can leave a
// rectangle reversed. Code that compares or fills areas has to order it first.
RECT Ordered(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}
void Handles(const POINT* p, int n) {
    if (CArtist* a = g_draw.artist)
        for (int i = 0; i < n; ++i) a->DrawHandle(p[i].x, p[i].y, false);
}

// Writes the record's bytes after the head in file order through a copy.
template <typename Convert>
void WriteConverted(CScoreItem& item, CChunkStream& stream, Convert convert) {
    // The copy includes the head, so the converter can use the same field offsets as on a live
    // item, and the item itself stays in memory order. A record no longer than its head writes
    // nothing.
    const int size = item.RecordSizeField();
    if (size <= CBarItem::kHeadEnd) return;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    std::memcpy(copy.data(), &item, copy.size());
    convert(reinterpret_cast<CBarItem*>(copy.data()));
    stream.WriteBytes(copy.data() + CBarItem::kHeadEnd, std::uint32_t(size - CBarItem::kHeadEnd));
}

// The staff of a track of the current system, held to the system's staves (a file's end staff
// of any value names one of them).
CStaff* StaffOfTrack(int track) {
    // With four staves, track 6 gives staff 3 and track -1 gives staff 0. Without a system, or
    // with one that has no staves, the current staff stands in, which may itself be null.
    CLine* line = g_model.currentLine;
    if (!line) return g_model.currentStaff;
    const int count = line->GetStaffCount();
    if (count <= 0) return g_model.currentStaff;
    return line->GetStaff(std::clamp(track, 0, count - 1));
}

}  // namespace

// --- the graphic ------------------------------------------------------------------------------------

const GraphicBehaviour& GraphicBehaviour::Instance() {
    // The instance is built on the first call and lives until the program ends, so the address put
    // into the class table stays valid. The other Instance methods work the same way.
    static const GraphicBehaviour behaviour;
    return behaviour;
}

// The added 1 keeps thin lines reachable with the pointer: a scaled width of 80 gives 3, and a
// width of 0 still gives 1.
int GraphicBehaviour::Tolerance(CGraphic& g) { return g.ScaleToView(g.LineWidth()) / 40 + 1; }

void GraphicBehaviour::OpenProperties(CScoreItem&, int, int) const {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(kEditCommand);
}

int GraphicBehaviour::GetKind(CScoreItem& item) const { return G(item).Kind(); }

// An item of the base type takes its size from its kind. One with a specific type code keeps the
// size its record already has.
int GraphicBehaviour::GetWantedSize(CScoreItem& item) const {
    auto& g = G(item);
    return g.TypeCode() == CGraphic::kBaseType ? CGraphic::SizeOfKind(g.Kind()) : GetItemRecordSize(&item);
}

// Finds the start and end in pixels and, on the way, corrects the item: an end beyond the last bar
// is written back. Drawing, bounds and hit tests go through here, so calling any of them can
// change the stored end.
void GraphicBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    auto& g = G(item);
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : g_model.currentScore;
    // The end is pulled back to the last bar. In a score of 8 bars, a graphic in bar index 6 with
    // EndBars 3 reaches 9, so EndBars becomes 8 - 6 - 1 = 1 and the position 1023.
    if (bar && score && g.EndBars() > 0 && bar->GetIndex() + g.EndBars() >= score->GetBarCount()) {
        g.SetEndBars(score->GetBarCount() - bar->GetIndex() - 1);
        g.SetEndPosition(1023);
    }
    // This runs after the clamp because the subtraction above can itself give a negative count
    // when the bar's index is not below the bar count.
    if (g.EndBars() < 0) g.SetEndBars(0);
    POINT s{}, e{};
    CStaff* staff = g_model.currentStaff;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (bar) {
        // The two drag globals are added to the stored offsets, so a drag in progress shows on the
        // page before its x movement is part of the item.
        s.x = bar->PositionToItemX(g.PositionField(), g.StartDx() + g_notation.graphicStartDragX);
        e.x = bar->SpanPositionToX(g.EndBars(), g.EndPosition(), g.EndDx() + g_notation.graphicEndDragX, true);
    }
    if (staff) s.y = staff->OffsetToY(g.StartDy());
    // The end may lie on another staff: its y is measured from the staff EndStaff tracks away,
    // held to the system's range. Without a track bar both ends use the current staff.
    CStaff* endStaff = trkBar ? StaffOfTrack(trkBar->GetTrackIndex() + g.EndStaff()) : staff;
    if (endStaff) e.y = endStaff->OffsetToY(g.EndDy());
    if (start) *start = s;
    if (end) *end = e;
}

// Gives the start, the corner at the end's x and start's y, the corner at the start's x and end's
// y, and the end. The curve overrides this and puts its control points in the two middle places.
int GraphicBehaviour::GetPoints(CGraphic& g, POINT* p) const {
    GetEndPoints(g, &p[0], &p[3]);
    p[1] = POINT{p[3].x, p[0].y};
    p[2] = POINT{p[0].x, p[3].y};
    return 4;
}

// The result is not ordered: left and top belong to the start, right and bottom to the end, even
// when the end lies further left or higher. HitTestShape depends on this to tell which end a
// handle moves.
RECT* GraphicBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& g = G(item);
    POINT s{}, e{};
    GetEndPoints(g, &s, &e);
    RECT r{s.x, s.y, e.x, e.y};
    if (g.LineStyle() == 2 && (g.Kind() == CGraphic::kRect || g.Kind() == CGraphic::kRoundRect)) {
        // The references pick the smaller and larger x whichever way the rectangle runs. The
        // smaller is moved outward to an odd value and the larger to an even one, so 10 to 21
        // becomes 9 to 22.
        LONG& lo = r.left <= r.right ? r.left : r.right;
        LONG& hi = r.left <= r.right ? r.right : r.left;
        if (lo % 2 == 0) lo -= 1;
        if (hi % 2 != 0) hi += 1;
    }
    // A flat shape is widened to one pixel, because the strict comparisons in IntersectsRect could
    // otherwise miss it.
    if (r.left == r.right) r.right += 1;
    if (r.top == r.bottom) r.bottom += 1;
    *rect = r;
    return rect;
}

// The comparisons are strict, so a rectangle that merely touches an edge of the bounds does not
// count as meeting the graphic.
bool GraphicBehaviour::IntersectsRect(CScoreItem& item, const RECT& rect) const {
    RECT r;
    const RECT b = Ordered(*GetBounds(item, &r));
    return b.left < rect.right && b.right > rect.left && b.top < rect.bottom && b.bottom > rect.top;
}

// When a data display is switched on, the item's value is drawn in place of its figure.
void GraphicBehaviour::DrawShape(CBarItem& item) const {
    if (g_model.dataDisplayKind != 0)
        item.DrawDataValue();
    else
        DrawFigure(G(item));
}

void GraphicBehaviour::DrawDataValue(CBarItem& item) const { DrawSpanPlayback(item); }

void GraphicBehaviour::DrawFigure(CGraphic& g) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    RECT r;
    GetBounds(g, &r);
    const bool dragging = g_draw.feedbackDrawing;
    // The fill comes first so that the outline ends up on top of it. It is left out while
    // dragging, and it needs an ordered rectangle, unlike the outline call below, which takes the
    // bounds as they run.
    if (g.IsFilled() && !dragging && g.Kind() != CGraphic::kWedge) FillShape(g, Ordered(r));
    const bool selected = g.IsSelectedBit() && OnScreen();
    g.SetDrawColor(selected);
    // A graphic of line width 0 has no outline, but while dragging it is outlined all the same,
    // since its fill is skipped then and nothing would be visible.
    if (g.LineWidth() != 0 || dragging)
        a->DrawGraphicShape(r, g.Kind(), g.ScaleToView(g.LineWidth()), g.LineStyle(), g.Radius());
    if (selected) {
        const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        Handles(corners, 4);
    }
    g.ResetDrawColor();
    if (dragging) {
        // The drawn point takes the x of the side being dragged: the start side for parts 0, 1, 5
        // and the whole item, the end side for the rest. Its y is the end's in each case.
        const int hit = g_model.hitPart;
        const bool left = hit == 0 || hit == 1 || hit == 5 || hit == kGraphicWhole;
        g_model.drawnPoint = POINT{left ? r.left : r.right, r.bottom};
    }
}

// Tests from the smallest target to the largest: corners, then edges, then the inside. Testing the
// inside first would hide the handles. The inside counts as a hit even when the shape is not
// filled, and a miss leaves hitPart as it was.
bool GraphicBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& g = G(item);
    RECT r;
    GetBounds(g, &r);
    const POINT tl{r.left, r.top}, br{r.right, r.bottom}, bl{r.left, r.bottom}, tr{r.right, r.top};
    // The order settles overlaps on a tiny shape: the start corner wins, then the end corner, then
    // the two mixed ones. Part 0 pairs the start's x with the end's y, and part 2 the end's x with
    // the start's y.
    const std::pair<POINT, int> handles[4] = {{tl, 1}, {br, 3}, {bl, 0}, {tr, 2}};
    for (const auto& [p, part] : handles)
        if (InSquare(p, x, y)) {
            g_model.hitPart = std::int16_t(part);
            return true;
        }
    const RECT o = Ordered(r);
    // Edges get twice the base tolerance. It applies across the edge and not along it, so a point
    // beyond a corner needs that corner's handle square to count.
    const int t = Tolerance(g) * 2;
    if (y >= o.top && y <= o.bottom) {
        if (std::abs(x - r.left) <= t) return g_model.hitPart = 5, true;
        if (std::abs(x - r.right) <= t) return g_model.hitPart = 6, true;
    }
    if (x >= o.left && x <= o.right) {
        if (std::abs(y - r.top) <= t) return g_model.hitPart = 7, true;
        if (std::abs(y - r.bottom) <= t) return g_model.hitPart = 8, true;
    }
    if (x >= o.left && x <= o.right && y >= o.top && y <= o.bottom) return g_model.hitPart = kGraphicWhole, true;
    return false;
}

// For a part that moves the end, the drag's anchor is put one pixel short of the end point on the
// axis concerned, before the base class begins the drag. With Alt or Ctrl the whole item moves, so
// the anchor is left alone.
void GraphicBehaviour::BeginDrag(CScoreItem& item) const {
    CDragTask* drag = g_viewDrag.currentTask;
    const int part = g_model.hitPart;
    if (drag && drag->item == &item && part != kWholeItem && !g_platform.altDown && !g_platform.ctrlDown) {
        POINT s{}, e{};
        GetEndPoints(static_cast<CBarItem&>(item), &s, &e);
        // The handles and the edge that move the end's x, then those that move its y.
        if (part == 2 || part == 3 || part == 6) {
            drag->anchor.x = e.x - 1;
            drag->moved = 0;
        }
        if (part == 0 || part == 3 || part == 8) drag->anchor.y = e.y - 1;
    }
    BarItemBehaviour::BeginDrag(item);
}

// Vertical movement goes straight into the item's offsets, while the x movement of corners and of
// the whole item gathers in the two globals that GetEndPoints adds. PlaceAtPoint sets those
// globals back to zero.
void GraphicBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& g = G(item);
    if (!drag) return;
    const int dx = Units(drag->dx), dy = Units(drag->dy);
    int& s = g_notation.graphicStartDragX;
    int& e = g_notation.graphicEndDragX;
    // Alt or Ctrl turns a drag of any handle or edge into a move of the whole graphic. The keys
    // are read on each call, so pressing one midway changes what the rest of the drag does.
    const int part = g_platform.altDown || g_platform.ctrlDown ? kGraphicWhole : g_model.hitPart;
    switch (part) {
        case kGraphicWhole:
            s += dx, e += dx;
            g.SetStartDy(g.StartDy() + dy);
            g.SetEndDy(g.EndDy() + dy);
            break;
        case 1:
            s += dx;
            g.SetStartDy(g.StartDy() + dy);
            break;
        case 0:
            s += dx;
            g.SetEndDy(g.EndDy() + dy);
            break;
        case 2:
            e += dx;
            g.SetStartDy(g.StartDy() + dy);
            break;
        case 3:
            e += dx;
            g.SetEndDy(g.EndDy() + dy);
            // With Shift, each axis also receives the other's movement, so the end moves equally
            // on both: a dx of 3 and a dy of 1 move it by 4 each way. Lines and curves are exempt.
            if (g_platform.shiftDown && g.Kind() != CGraphic::kLine && g.Kind() != CGraphic::kCurve) {
                e += dy;
                g.SetEndDy(g.EndDy() + dx);
            }
            break;
        case 5: g.SetStartDx(g.StartDx() + dx); break;
        case 6: e += dx; break;
        case 7: g.SetStartDy(g.StartDy() + dy); break;
        case 8: g.SetEndDy(g.EndDy() + dy); break;
        default: break;
    }
}

// Just the sign of dx and dy matters, so a nudge by 5 is still one step. Both ends step together,
// and for y the sign is turned round before it is passed on.
void GraphicBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    auto& g = G(item);
    CStaff* staff = g_model.currentStaff;
    if (!staff) return;
    if (dx != 0) {
        g.SetStartDx(staff->StepToNextY(g.StartDx(), dx > 0 ? 1 : -1));
        g.SetEndDx(staff->StepToNextY(g.EndDx(), dx > 0 ? 1 : -1));
    }
    if (dy != 0) {
        g.SetStartDy(staff->StepToNextY(g.StartDy(), dy > 0 ? -1 : 1));
        g.SetEndDy(staff->StepToNextY(g.EndDy(), dy > 0 ? -1 : 1));
    }
}

int GraphicBehaviour::GetPlaybackController(CBarItem& item, int arg) const { return G(item).GetPlaybackController(arg); }
int GraphicBehaviour::GetPlaybackValue(CBarItem& item, int) const { return G(item).GetPlaybackValue(); }

int GraphicBehaviour::GetPlayAction(CBarItem& item, ItemPlayAction* action) const {
    *action = ItemPlayAction{};
    // Type codes outside the graphic range return 0, with the action already cleared. The range
    // test relies on the graphic codes running from the base type to the wedge without strangers
    // between them.
    if (item.TypeCode() < CGraphic::kBaseType || item.TypeCode() > CGraphic::kWedgeType) return 0;
    const CGraphic& g = G(item);
    g.GetPlayback(action->playback.bytes);
    // Keeps the low three bits, so voice and slot lie between 0 and 7; a field of 9 gives 1.
    action->voice = action->slot = std::int16_t(item.VoiceField() & 7);
    action->startPosition = item.TimeField();
    // This is a count of bars from the start, not a bar index as in DescribeGraphicPlayback, and a
    // negative count is taken as 0.
    action->endBar = std::max(0, g.EndBars());
    action->endPosition = g.EndPosition();
    return 2;
}

void GraphicBehaviour::SetEndStaffOffset(CBarItem& item, int staves) const { G(item).SetEndStaff(staves); }
void GraphicBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { G(item).SetStartDx(offset); }
void GraphicBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { G(item).SetStartDy(offset); }
void GraphicBehaviour::SetEndHorizontalOffset(CBarItem& item, int offset) const { G(item).SetEndDx(offset); }
void GraphicBehaviour::SetEndVerticalOffset(CBarItem& item, int offset) const { G(item).SetEndDy(offset); }
// Stores the values unchecked. A bar count that runs past the score or below zero is corrected the
// next time GetEndPoints runs with a current bar.
void GraphicBehaviour::SetEnd(CBarItem& item, int bars, int position) const {
    G(item).SetEndBars(bars);
    G(item).SetEndPosition(position);
}

// Puts the two points in normal order, lets the base class place the item, then ties the end to
// the start. The points are swapped in the caller's own locations, so the caller sees the new
// order too.
CBarItem* GraphicBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    auto& g = G(item);
    const int kind = g.Kind();
    // A wedge dragged from right to left turns its reversed flag over. This has to happen before
    // the swap below, which wipes out the direction of the drag.
    if (kind == CGraphic::kWedge && end.pointX < start.pointX) g.SetFlag(CGraphic::kReversed, !g.HasFlag(CGraphic::kReversed));
    // The finished drag's movement is dropped here; otherwise GetEndPoints would go on adding it
    // to the placed graphic and to the next one.
    g_notation.graphicStartDragX = 0;
    g_notation.graphicEndDragX = 0;
    if (kind == CGraphic::kLine || kind == CGraphic::kCurve) {
        // A line or curve swaps x and y together, which keeps its slope. The box shapes further
        // down order each axis by itself, since any two opposite corners describe the same box.
        if (end.pointX < start.pointX) {
            std::swap(start.pointX, end.pointX);
            std::swap(start.pointY, end.pointY);
            if (kind == CGraphic::kCurve) {
                // Control heights are measured from the start, which is about to become the old
                // end. With StartDy 100, EndDy 40 and a control at 20, the height is 120; the
                // shift of 60 makes it 80, and 40 + 80 is 120 again.
                const int shift = g.StartDy() - g.EndDy();
                for (int i = 0; i < 2; ++i) g.SetControl(i, g.ControlX(i), g.ControlY(i) + shift);
            } else {
                // Start and end change places, so the arrow flags do as well, and an arrowhead
                // stays at the same end on the page.
                const bool a = g.HasFlag(CGraphic::kArrowStart), b = g.HasFlag(CGraphic::kArrowEnd);
                g.SetFlag(CGraphic::kArrowStart, b);
                g.SetFlag(CGraphic::kArrowEnd, a);
            }
        }
    } else {
        if (end.pointX < start.pointX) std::swap(start.pointX, end.pointX);
        if (end.pointY < start.pointY) std::swap(start.pointY, end.pointY);
    }
    // Read before the base call, which receives end by reference and may change it.
    const int releaseX = end.pointX;
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    if (!placed) return nullptr;
    auto* p = CGraphic::Of(placed);
    // Unless its end is free, the graphic ends in the bar and at the position of its start, and
    // the whole width is held in EndDx. The distance is therefore measured from the start's
    // position to the release point.
    if (!p->HasFlag(CGraphic::kFreeEnd) && start.bar) {
        p->SetEndBars(0);
        p->SetEndPosition(p->PositionField());
        p->SetEndDx(start.bar->XToItemOffset(releaseX, p->PositionField(), start.staff));
    }
    if (CZelDoc* doc = start.bar && start.bar->GetScore() ? start.bar->GetScore()->GetDocument() : nullptr)
        doc->location = start;
    return placed;
}

void GraphicBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteConverted(item, stream, [](CBarItem* copy) { CGraphic::Of(copy)->FieldsToFileOrder(); });
}

// Converts the item in place, unlike WriteBody, so its accessors see file-order values afterwards.
// The graphic's own fields go first, then the base class has its turn.
void GraphicBehaviour::ToFileOrder(CScoreItem& item) const {
    G(item).FieldsToFileOrder();
    BarItemBehaviour::ToFileOrder(item);
}

void GraphicBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& g = G(item);
    const int size = g.RecordSizeField();
    if (g_model.loadedFileVersion >= 0x400 || size < CGraphic::kOldSize) {
        g.FieldsFromFileOrder();
        return;
    }
    // An older file holds no playback setting: 32 zero bytes open at 40 where the reader gave
    // room, and the graphic does not play.
    if (RecordReadRoom(item) < size + CGraphic::kPlaybackSize) {
        g.FieldsFromFileOrder();
        return;
    }
    std::uint8_t* b = g.Bytes();
    // The two ranges can overlap, hence memmove. A record of 60 bytes moves its last 20 from 40 to
    // 72 and grows to 92. The size is raised afterwards, because the move needs the old one.
    std::memmove(b + CGraphic::kPlayback + CGraphic::kPlaybackSize, b + CGraphic::kPlayback, std::size_t(size - CGraphic::kPlayback));
    std::memset(b + CGraphic::kPlayback, 0, CGraphic::kPlaybackSize);
    g.CBaseItem::SetSize(std::int16_t(size + CGraphic::kPlaybackSize));
    // The fields are converted once the gap is open and the size is right, and the flag is set
    // last so that it lands in converted fields.
    g.FieldsFromFileOrder();
    g.SetFlag8Bit1(true);
}

// Fills a description with bar indexes counted from the start of the score, and times counted in
// ticks from the beginning of the start bar. Without a current bar the start bar is 0.
int DescribeGraphicPlayback(CGraphic& g, SpanPlayback& out) {
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : g_model.currentScore;
    out = SpanPlayback{};
    out.startBar = bar ? bar->GetIndex() : 0;
    out.startTime = g.TimeField();
    out.startTimeAgain = out.startTime;
    out.startPosition = g.PositionField();
    out.voice = g.VoiceField();
    out.endBar = out.startBar + std::max(0, g.EndBars());
    CBar* endBar = score ? score->GetBar(out.endBar) : nullptr;
    out.endPosition = g.EndPosition();
    out.endTimeInBar = endBar ? endBar->FractionToTick(g.EndPosition()) : 0;
    out.endTime = out.endTimeInBar;
    // Adds the lengths of the start bar and the bars before the end bar. With a span of 2, bars of
    // 480 ticks and an end 100 ticks into its bar, endTime is 480 + 480 + 100 = 1060. A bar the
    // score does not return adds nothing.
    for (int b = out.startBar; score && b < out.endBar; ++b)
        if (CBar* each = score->GetBar(b)) out.endTime += each->GetLength();
    g.GetPlayback(out.setting);
    return 2;
}

// --- the shapes ----------------------------------------------------------------------------------------

const GrRectBehaviour& GrRectBehaviour::Instance() {
    static const GrRectBehaviour behaviour;
    return behaviour;
}
// Expects an ordered rectangle, as DrawFigure passes it. Printing and the screen use different
// calls of the artist.
void GrRectBehaviour::FillShape(CGraphic&, const RECT& rect) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    if (g_draw.printingDC) a->EraseRect(rect);
    else a->DrawClipped(rect);
}

const GrRoundRectBehaviour& GrRoundRectBehaviour::Instance() {
    static const GrRoundRectBehaviour behaviour;
    return behaviour;
}
void GrRoundRectBehaviour::FillShape(CGraphic& g, const RECT& rect) const {
    // Without rounded corners it fills as a rectangle does.
    if (g.Radius() == 0) {
        GrRectBehaviour::Instance().FillShape(g, rect);
        return;
    }
    if (CArtist* a = g_draw.artist) a->PaintRoundRect(rect, g.Radius(), g.Radius());
}

const GrOvalBehaviour& GrOvalBehaviour::Instance() {
    static const GrOvalBehaviour behaviour;
    return behaviour;
}
void GrOvalBehaviour::FillShape(CGraphic&, const RECT& rect) const {
    if (CArtist* a = g_draw.artist) a->PaintOval(rect);
}

const GrLineBehaviour& GrLineBehaviour::Instance() {
    static const GrLineBehaviour behaviour;
    return behaviour;
}

// The head grows with the line but never vanishes on a thin one: a width of 20 gives 20 / 10 + 5 =
// 7, and a width of 0 gives 5, before scaling to the staff.
int GrLineBehaviour::ArrowSize(CGraphic& g) {
    CStaff* staff = g_model.currentStaff;
    const int v = g.LineWidth() / 10 + 5;
    return staff ? staff->ScaleToView(v) : v;
}

// A line counts when one of its ends lies inside the rectangle. One that merely crosses it, with
// both ends outside, does not.
bool GrLineBehaviour::IntersectsRect(CScoreItem& item, const RECT& rect) const {
    POINT s{}, e{};
    GetEndPoints(G(item), &s, &e);
    const auto in = [&](const POINT& p) { return PtInRect(rect, p); };
    return in(s) || in(e);
}

void GrLineBehaviour::DrawFigure(CGraphic& g) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    const bool selected = g.IsSelectedBit() && OnScreen();
    g.SetDrawColor(selected);
    a->SetPenWidth(g.ScaleToView(g.LineWidth()));
    POINT s{}, e{};
    GetEndPoints(g, &s, &e);
    POINT from = s, to = e;
    const bool arrowStart = g.HasFlag(CGraphic::kArrowStart), arrowEnd = g.HasFlag(CGraphic::kArrowEnd);
    if (arrowStart || arrowEnd) {
        const int size = ArrowSize(g);
        const double len = std::hypot(double(e.x - s.x), double(e.y - s.y));
        // A line of no length has no direction, and the division below would be by zero, so it
        // gets no arrowheads.
        if (len > 0) {
            const double f = size / len;
            if (arrowStart) {
                // The shaft stops where the head begins, so it does not show through the tip. From
                // (0,0) to (100,0) with a head of 10, f is 0.1: an arrow at the start moves from
                // to x 10, and one at the end moves to to x 90.
                from = POINT{s.x + LONG(std::lround((e.x - s.x) * f)), s.y + LONG(std::lround((e.y - s.y) * f))};
                a->FillRotatedShape(e.x, e.y, s.x, s.y, size, false, g.IsFilled());
            }
            if (arrowEnd) {
                to = POINT{s.x + LONG(std::lround((e.x - s.x) * (1 - f))), s.y + LONG(std::lround((e.y - s.y) * (1 - f)))};
                a->FillRotatedShape(s.x, s.y, e.x, e.y, size, false, g.IsFilled());
            }
        }
    }
    a->ThickLine(from.x, from.y, to.x, to.y, g.LineStyle());
    // Puts the pen back to 20, the width the harp diagram also restores, so that later drawing
    // does not inherit this line's width.
    a->SetPenWidth(20);
    if (selected) {
        // The handles sit on the true ends, not on the points shortened for the arrowheads, and so
        // match the squares HitTestShape checks.
        const POINT ends[2] = {s, e};
        Handles(ends, 2);
    }
    g.ResetDrawColor();
    if (g_draw.feedbackDrawing) g_model.drawnPoint = g_model.hitPart == 3 ? e : s;
}

bool GrLineBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& g = G(item);
    POINT s{}, e{};
    GetEndPoints(g, &s, &e);
    if (InSquare(s, x, y)) return g_model.hitPart = 1, true;
    if (InSquare(e, x, y)) return g_model.hitPart = 3, true;
    // This is set before the distance is known, so after a miss hitPart already holds the
    // whole-item code. Callers have to go by the return value.
    g_model.hitPart = kGraphicWhole;
    const int t = Tolerance(g);
    const RECT r = Ordered(RECT{s.x, s.y, e.x, e.y});
    // Upright and level lines are tested apart from the rest, since an upright one has no single y
    // for an x. Their tolerance reaches to the right or downward.
    if (s.x == e.x) return x >= r.left && x <= r.right + t && y >= r.top && y <= r.bottom;
    if (s.y == e.y) return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom + t;
    if (x <= r.left || x >= r.right) return false;
    // The distance is measured straight up and down, not at right angles to the line. Where the
    // line passes y 20 at this x and the tolerance is 3, y from 17 to 23 is a hit.
    return std::abs(y - Interpolate(s.x, s.y, e.x, e.y, x)) <= t;
}

const GrCurveBehaviour& GrCurveBehaviour::Instance() {
    static const GrCurveBehaviour behaviour;
    return behaviour;
}

// Returns the start, two control points and the end. Hit parts 0 to 3 are indexes into this array,
// so its order must stay in step with HitTestShape and DragBy.
int GrCurveBehaviour::GetPoints(CGraphic& g, POINT* p) const {
    GetEndPoints(g, &p[0], &p[3]);
    CStaff* staff = g_model.currentStaff;
    for (int i = 0; i < 2; ++i) {
        // A control's x is a share of the span in 1/1024: from 100 to 300, a ControlX of 512 gives
        // 200. The product is formed in 64 bits so that a long span cannot overflow.
        p[i + 1].x = p[0].x + int((long long)(p[3].x - p[0].x) * g.ControlX(i) / 1024);
        p[i + 1].y = staff ? staff->OffsetToY(g.StartDy() + g.ControlY(i)) : p[0].y;
    }
    return 4;
}

// A Bezier curve stays within the hull of its four points, so their extent covers it, if sometimes
// loosely. The extra pixel on each side keeps a flat curve from having empty bounds. Unlike the
// box shapes, this result is ordered.
RECT* GrCurveBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    POINT p[4];
    GetPoints(G(item), p);
    RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const POINT& q : p) {
        r.left = std::min<LONG>(r.left, q.x);
        r.top = std::min<LONG>(r.top, q.y);
        r.right = std::max<LONG>(r.right, q.x);
        r.bottom = std::max<LONG>(r.bottom, q.y);
    }
    r.left -= 1, r.top -= 1, r.right += 1, r.bottom += 1;
    *rect = r;
    return rect;
}

void GrCurveBehaviour::DrawFigure(CGraphic& g) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    POINT p[4];
    GetPoints(g, p);
    const bool selected = g.IsSelectedBit() && OnScreen();
    g.SetDrawColor(selected);
    a->DrawBezier(p, g.ScaleToView(g.LineWidth()), 0, g.LineStyle());
    if (selected) Handles(p, 4);
    g.ResetDrawColor();
    if (g_draw.feedbackDrawing) {
        const int hit = g_model.hitPart;
        // Parts 0 to 3 name a point directly. The curve's body, part 4, and any other value fall
        // back to the start.
        g_model.drawnPoint = hit >= 0 && hit <= 3 ? p[hit] : p[0];
    }
}

bool GrCurveBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& g = G(item);
    POINT p[4];
    GetPoints(g, p);
    for (int i = 0; i < 4; ++i)
        if (InSquare(p[i], x, y)) return g_model.hitPart = std::int16_t(i), true;
    POINT flat[20];
    // The curve is tested as a chain of short straight pieces. The cap of 20 keeps the loop inside
    // the array whatever count comes back.
    const int n = std::min(FlattenBezier(p, flat, 10), 20);
    for (int i = 0; i + 1 < n; ++i) {
        const POINT a = flat[i], b = flat[i + 1];
        if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
        // An upright piece would give Interpolate no width to work with, so the y of its first
        // point stands for it.
        const int yy = a.x == b.x ? a.y : Interpolate(a.x, a.y, b.x, b.y, x);
        if (std::abs(y - yy) <= 1) return g_model.hitPart = 4, true;
    }
    return false;
}

// Writes the movement straight into the item's offsets, not into the shared drag globals that the
// box shapes and the line use.
void GrCurveBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& g = G(item);
    if (!drag) return;
    const int dx = Units(drag->dx), dy = Units(drag->dy);
    POINT s{}, e{};
    GetEndPoints(g, &s, &e);
    // The span is taken in pixels before this step moves an end. With a span of 200, a movement of
    // 50 gives 50 * 1024 / 200 = 256; a span of 0 leaves the fractions alone.
    const int span = e.x - s.x;
    // The control points' fractions of the span follow the pointer on the page.
    const int fraction = span != 0 ? drag->dx * 1024 / span : 0;
    // Moving both ends by the same amount carries the controls along, since they are stored
    // relative to the ends and need no change of their own.
    if (g_platform.altDown || g_platform.ctrlDown) {
        g.SetStartDx(g.StartDx() + dx);
        g.SetEndDx(g.EndDx() + dx);
        g.SetStartDy(g.StartDy() + dy);
        g.SetEndDy(g.EndDy() + dy);
        return;
    }
    switch (g_model.hitPart) {
        case 0:
            g.SetStartDx(g.StartDx() + dx);
            g.SetStartDy(g.StartDy() + dy);
            // Control heights hang on the start, so dy is taken off them to hold them still. With
            // StartDy 100, a control at 20 and a dy of 5, the height stays 105 + 15 = 120.
            for (int i = 0; i < 2; ++i) g.SetControl(i, g.ControlX(i), g.ControlY(i) - dy);
            break;
        case 1:
        case 2: {
            const int i = g_model.hitPart - 1;
            g.SetControl(i, g.ControlX(i) + fraction, g.ControlY(i) + dy);
            break;
        }
        case 3:
            // The controls need no correction in y here, because their heights are measured from
            // the start and not from the end.
            g.SetEndDx(g.EndDx() + dx);
            g.SetEndDy(g.EndDy() + dy);
            break;
        // Dragging the curve's body moves both controls and leaves the ends in place, which bends
        // the curve.
        case 4:
            for (int i = 0; i < 2; ++i) g.SetControl(i, g.ControlX(i) + fraction, g.ControlY(i) + dy);
            break;
        default: break;
    }
}

const GrWedgeBehaviour& GrWedgeBehaviour::Instance() {
    static const GrWedgeBehaviour behaviour;
    return behaviour;
}

void GrWedgeBehaviour::DrawFigure(CGraphic& g) const {
    CArtist* a = g_draw.artist;
    if (!a) return;
    POINT s{}, e{};
    GetEndPoints(g, &s, &e);
    RECT r{s.x, s.y, e.x, e.y};
    // Swapping left and right mirrors the drawn wedge while the stored ends stay as they are. The
    // widening follows the swap so that it works on the final sides.
    if (g.HasFlag(CGraphic::kReversed)) std::swap(r.left, r.right);
    if (r.left == r.right) r.right += 1;
    if (r.top == r.bottom) r.bottom += 1;
    const bool selected = g.IsSelectedBit() && OnScreen();
    g.SetDrawColor(selected);
    if (g.LineWidth() != 0 || g_draw.feedbackDrawing)
        a->DrawGraphicShape(r, CGraphic::kWedge, g.ScaleToView(g.LineWidth()), g.LineStyle(), g.IsFilled() ? 1 : 0);
    if (selected) {
        const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        Handles(corners, 4);
    }
    g.ResetDrawColor();
    if (g_draw.feedbackDrawing) g_model.drawnPoint = POINT{g_model.hitPart == kGraphicWhole ? r.left : r.right, r.bottom};
}

// --- the harp pedal marking ------------------------------------------------------------------------

namespace {

CHarpPed& H(CScoreItem& item) { return static_cast<CHarpPed&>(item); }

// The marking's measure: its point, a unit s of one line spacing and its half h. The defaults
// serve when there is no current staff.
struct HarpGeometry {
    int x = 0, y = 0, s = 6, h = 3;
};

HarpGeometry HarpAt(CHarpPed& harp) {
    HarpGeometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (bar) g.x = bar->PositionToItemX(harp.PositionField(), harp.XOffset());
    if (staff) {
        g.y = staff->OffsetToY(harp.YOffset());
        g.s = staff->Space();
    }
    // The scale is a percentage, and 0 means unscaled. A spacing of 8 at 150 gives s 12 and h 6.
    // The half is taken after scaling, so the two stay in proportion.
    if (harp.Scale()) g.s = g.s * harp.Scale() / 100;
    g.h = g.s / 2;
    return g;
}

// The letters' font (a text face at the staff's scaling of 14, by the item's scale) selected.
int SelectLetterFont(CHarpPed& harp) {
    // The artist is used unchecked, so callers test it first. They also push the font beforehand
    // and pop it afterwards, because this changes the selected one. The result is the step between
    // letters, one and a half widths of a D.
    CArtist* a = g_draw.artist;
    CScore* score = g_model.currentScore;
    FontRef font = score ? score->textFont1 : FontRef{};
    font.size = 14;
    if (harp.Scale()) font.size = std::uint16_t(font.size * harp.Scale() / 100);
    CStaff* staff = g_model.currentStaff;
    // The zoom is divided out again: a scaled size of 28 at zoom 200 gives 14. The inner max
    // guards the division and the outer one keeps the size at 1 or more.
    if (staff) font.size = std::uint16_t(std::max(1, staff->ScaleToView(font.size) * 100 / std::max(1, a->GetZoom())));
    a->SetFontRef(font);
    return a->TextWidth("D") * 3 / 2;
}

// The mask counts in style 3 alone, with bit i for pedal i: a mask of 5 shows pedals 0 and 2. The
// other styles show all pedals.
bool HarpShown(CHarpPed& harp, int i) { return harp.Style() != 3 || (harp.Shown() >> i & 1) != 0; }

}  // namespace

const HarpPedBehaviour& HarpPedBehaviour::Instance() {
    static const HarpPedBehaviour behaviour;
    return behaviour;
}

void HarpPedBehaviour::OpenProperties(CScoreItem&, int, int) const {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(kEditCommand);
}

void HarpPedBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    const HarpGeometry g = HarpAt(H(item));
    if (start) *start = POINT{g.x, g.y};
    // The end is 8.25 spacings to the right at the same height, 66 pixels for a spacing of 8. The
    // style plays no part in it.
    if (end) *end = POINT{g.x + g.s * 33 / 4, g.y};
}

RECT* HarpPedBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& harp = H(item);
    const HarpGeometry g = HarpAt(harp);
    // The same measures as the diagram in DrawShape: the long line's width, and three half
    // spacings above and below it. A change to one has to be made in the other.
    if (harp.Style() == 0) {
        *rect = RECT{g.x, g.y - 3 * g.h, g.x + 8 * g.s + g.h / 2, g.y + 3 * g.h};
        return rect;
    }
    RECT r{g.x, g.y - 2 * g.s, g.x, g.y + g.h};
    if (CArtist* a = g_draw.artist) {
        // Measuring needs the letter font selected, so the artist's own font is saved around it.
        // Without an artist the width stays 0.
        a->PushFont();
        const int step = SelectLetterFont(harp);
        a->PopFont();
        for (int i = 0; i < CHarpPed::kPedalCount; ++i) {
            // Style 2 sets three letters in its first row and the rest below. The width therefore
            // stops at four steps, and the height gains one and a half spacings.
            if (harp.Style() == 2 && i == 4) {
                r.bottom += g.s + g.h;
                break;
            }
            if (HarpShown(harp, i)) r.right += step;
        }
    }
    *rect = r;
    return rect;
}

void HarpPedBehaviour::DrawShape(CBarItem& item) const {
    auto& harp = H(item);
    CArtist* a = g_draw.artist;
    if (!a || !harp.Whole()) return;
    const HarpGeometry g = HarpAt(harp);
    // Unlike the graphics, the marking records its own point whether or not it is being dragged.
    g_model.drawnPoint = POINT{g.x, g.y};
    const bool selected = harp.IsSelectedBit() && !g_draw.dragInProgress && !g_draw.printingDC;
    harp.SetDrawColor(selected);
    if (harp.Style() == 0) {
        a->SetPenWidth(harp.ScaleToView(10));
        a->Line(g.x, g.y, g.x + 8 * g.s + g.h / 2, g.y);
        // The divider stands in the gap after the third pedal. With s 8 and h 4 the third box
        // starts at 20 and the fourth at 36 from the left, and the divider is at 30.
        const int divider = g.x + 4 * g.s - g.h / 2;
        a->Line(divider, g.y - 3 * g.h, divider, g.y + 3 * g.h);
        a->SetPenWidth(20);
        int x = g.x + g.h;
        const int w = harp.ScaleToView(2) + 1;
        for (int i = 0; i < CHarpPed::kPedalCount; ++i) {
            const int v = harp.Pedal(i);
            // A negative pedal sits above the line, zero across it and a positive one below. With
            // y 100, s 8 and h 4 the tops are 88, 96 and 104, and each box is 9 high.
            const int top = v < 0 ? g.y - 3 * g.h : v == 0 ? g.y - g.h : g.y + g.h;
            const RECT box{x, top, x + w, top + g.s + 1};
            if (g_draw.printingDC) a->FillRectColor(RECT{box.left, box.top - 1, box.right, box.bottom}, 0);
            else a->FillRectRgn(box);
            x += g.s;
            // One spacing is left empty after the third pedal to make room for the divider.
            if (i == 2) x += g.s;
        }
    } else {
        a->PushFont();
        const int step = SelectLetterFont(harp);
        int musicSize = 16;
        if (harp.Scale()) musicSize = musicSize * harp.Scale() / 100;
        CStaff* staff = g_model.currentStaff;
        const int glyphSize = staff ? staff->ScaleToView(musicSize) : musicSize;
        int x = g.x, y = harp.Style() == 2 ? g.y - g.h : g.y;
        for (int i = 0; i < CHarpPed::kPedalCount; ++i) {
            // Goes back to the left edge for the second row. The first row was raised by half a
            // spacing above, so the two rows spread around the marking's point.
            if (harp.Style() == 2 && i == 3) {
                x = g.x;
                y += 2 * g.s;
            }
            // A hidden pedal is skipped before x advances, so the letters that follow close up.
            // GetBounds counts the same way.
            if (!HarpShown(harp, i)) continue;
            const char letter[2] = {CHarpPed::kLetters[i], 0};
            a->DrawCharEx(x, y, CHarpPed::kLetters[i]);
            const int letterWidth = a->TextWidth(letter);
            const int v = harp.Pedal(i);
            const int glyph = v < 0 ? 34 : v == 0 ? 35 : 33;
            // The sign is lifted from the letter's baseline, by half a spacing less for a negative
            // pedal. With s 8, h 4 and a scaled 1 of 1, the lift is 7, or 3 when negative.
            const int raise = g.s - harp.ScaleToView(1) - (v < 0 ? g.h : 0);
            // The inner push keeps the letter font, so the next letter is drawn and measured with
            // it after the sign.
            a->PushFont();
            a->SetMusicFont(glyphSize);
            a->DrawGlyph(x + letterWidth, y - raise, glyph);
            a->PopFont();
            x += step;
        }
        a->PopFont();
    }
    harp.ResetDrawColor();
}

void HarpPedBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& harp = H(item);
    harp.SetXOffset(harp.XOffset() + Units(drag->dx));
    harp.SetYOffset(harp.YOffset() + Units(drag->dy));
}

void HarpPedBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { H(item).SetXOffset(offset); }
void HarpPedBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { H(item).SetYOffset(offset); }

namespace {

// The file holds the two offsets divided by 5 and with their bytes swapped, so the steps run in
// opposite order each way. An offset of 600 is stored as 120. The division drops any remainder, so
// 13 comes back as 10.
void HarpCoords(CBarItem* item, bool toFile) {
    auto* h = static_cast<CHarpPed*>(item);
    if (!h->Whole()) return;
    const auto swapped = [](std::int16_t v) { return std::int16_t(std::uint16_t(std::uint16_t(v) << 8 | std::uint16_t(v) >> 8)); };
    for (int at : {int(CHarpPed::kXOffset), int(CHarpPed::kYOffset)}) {
        const auto v = rec::Get<std::int16_t>(h, std::size_t(at));
        rec::Put<std::int16_t>(h, std::size_t(at), toFile ? swapped(std::int16_t(v / 5)) : std::int16_t(swapped(v) * 5));
    }
}

}  // namespace

void HarpPedBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteConverted(item, stream, [](CBarItem* copy) { HarpCoords(copy, true); });
}

void HarpPedBehaviour::ToFileOrder(CScoreItem& item) const {
    // The offsets are converted before the base class runs, so the Whole check in HarpCoords still
    // sees the record in memory order.
    HarpCoords(&static_cast<CBarItem&>(item), true);
    BarItemBehaviour::ToFileOrder(item);
}

void HarpPedBehaviour::FromFileOrder(CScoreItem& item) const { HarpCoords(&static_cast<CBarItem&>(item), false); }

// --- the picture -------------------------------------------------------------------------------------

namespace {

CPict& P(CScoreItem& item) { return static_cast<CPict&>(item); }

}  // namespace

const PictBehaviour& PictBehaviour::Instance() {
    static const PictBehaviour behaviour;
    return behaviour;
}

// A picture has no content: its extent is two line spacings square from its point, so that its
// frame and hit test never use unset bounds.
RECT* PictBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& p = P(item);
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    // The x comes from the position alone, with an offset of 0, which fits DragBy, where a picture
    // moves sideways by position. With neither bar nor staff the result is a 12 by 12 square at
    // the origin.
    const int x = bar ? bar->PositionToItemX(p.PositionField(), 0) : 0;
    const int y = staff ? staff->OffsetToY(p.YOffset()) : 0;
    const int s = staff ? staff->Space() : 6;
    *rect = RECT{x, y, x + 2 * s, y + 2 * s};
    return rect;
}

void PictBehaviour::DrawShape(CBarItem& item) const {
    auto& p = P(item);
    CArtist* a = g_draw.artist;
    // An unselected picture draws nothing. During a drag this stays quiet as well, and
    // DrawDragFeedback draws the frame without asking for a selection.
    if (!a || !p.IsSelectedBit() || g_draw.dragInProgress || g_draw.printingDC) return;
    RECT r;
    GetBounds(p, &r);
    a->FrameRectInColor(r);
}

void PictBehaviour::DrawDragFeedback(CScoreItem& item) const {
    auto& p = P(item);
    p.Invalidate();
    RECT r;
    GetBounds(p, &r);
    if (CArtist* a = g_draw.artist) a->FrameRectInColor(r);
}

void PictBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& p = P(item);
    p.SetYOffset(p.YOffset() + Units(drag->dy));
    // Sideways the picture moves by the drag's own position step, not by converted pixels as it
    // does vertically.
    p.SetPositionField(std::int16_t(p.PositionField() + drag->positionStep));
}

void PictBehaviour::ToFileOrder(CScoreItem& item) const { BarItemBehaviour::ToFileOrder(item); }

void PictBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { P(item).SetYOffset(offset); }

CBarItem* PictBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    const int x = start.pointX, y = start.pointY;
    // The base class is given the height halfway between press and release: 100 and 140 make 120.
    // The true start is put back after placement, and the vertical offset is worked out from it.
    start.pointY = y + (end.pointY - y) / 2;
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    if (!placed) return nullptr;
    start.pointX = x;
    start.pointY = y;
    if (start.staff) P(*placed).SetYOffset(start.staff->YToOffset(y));
    // With no item at the start point and a negative x offset there, the position is taken from
    // the pointer's x within the bar instead.
    if (!start.item && start.xOffset < 0 && start.bar) placed->SetPositionField(start.bar->XToFraction(x));
    return placed;
}

// --- registration --------------------------------------------------------------------------------------

void RegisterGraphicClasses() {
    // Ties each type code to the behaviour that handles it. The unchecked casts in this file rely
    // on these pairs, so a code must go with a behaviour that knows its record's layout.
    ItemClassTable& table = ItemClasses();
    table.SetBehaviourForCode(CGraphic::kBaseType, &GraphicBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kRectType, &GrRectBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kRoundRectType, &GrRoundRectBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kOvalType, &GrOvalBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kLineType, &GrLineBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kCurveType, &GrCurveBehaviour::Instance());
    table.SetBehaviourForCode(CGraphic::kWedgeType, &GrWedgeBehaviour::Instance());
    table.SetBehaviourForCode(CHarpPed::kType, &HarpPedBehaviour::Instance());
    table.SetBehaviourForCode(CPict::kType, &PictBehaviour::Instance());
}
