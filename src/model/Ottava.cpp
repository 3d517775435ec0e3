// The octave line: its stored form, geometry, drawing, hit parts, chain range and removal.
#include "model/Ottava.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/BitOrder.h"
#include "model/DragTask.h"
#include "model/EditTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/ScoreLocation.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "model/ViewDragGlobals.h"

namespace {

// Keeps an octave line as a chain of records, at most one looked up in each bar, found by
// searching bar after bar rather than through links. Measuring, drawing and hit testing handle one
// record at a time and read the current bar, staff and track bar from g_model, so the record's own
// bar must be current first. A drag runs BeginDrag, DragBy and EndDrag in that order; they share
// the chain and track in g_viewDrag and the pressed part and its x in the drag record. A sideways
// drag ends by building a new line in place of the old one.
const OttavaBehaviour kOttava;
COttava& Ottava(CScoreItem& item) { return static_cast<COttava&>(item); }

// The flag byte: six one-bit fields, then the two-bit kind.
constexpr BitLayout kOttavaFlagLayout{1, 1, 1, 1, 1, 1, 2};
// WriteBody writes the entries in the order of these two lists, coordinates before words, so
// reordering either list changes the stored form.
constexpr int kOttavaWords[] = {COttava::kShift, COttava::kEndPosition, COttava::kEndTime};
constexpr int kOttavaCoords[] = {COttava::kVerticalOffset, COttava::kContinuationOffset};

// Swapping is its own inverse, so the same helper serves both directions of the conversion.
void SwapOttavaWord(std::uint8_t* p) { std::swap(p[0], p[1]); }

int OttavaMusicSize(const CStaff& staff, const CScoreItem& item) {
    const int size = staff.GetFontSize();
    // A scale of 0 means the item has none and takes the staff's size; otherwise it is a
    // percentage, so size 40 at scale 75 gives 30.
    return item.Scale() ? MulDiv(size, item.Scale(), 100) : size;
}

// Where a record stands in the current bar on the current staff.
struct Geometry {
    int left = 0;   // the start x (start record) or the bar's left edge
    int right = 0;  // the end x (end record) or the bar's right edge
    int y = 0;      // the line's reference y
    int h = 1;      // half the line spacing
    int s = 1;      // the line spacing
    // Stays false when no bar or staff is current; the other fields then hold only their defaults
    // and must not be used.
    bool ok = false;
};

// The vertical offset a continuation draws at: with the continuation offset when the chain's
// record in its system's first bar is a continuation too.
int DrawnOffset(COttava& o) {
    int offset = o.GetYOffset();
    // A start record draws at its own offset even when a continuation offset is set.
    if (o.IsStart() || o.GetContinuationOffset() == 0) return offset;
    CBar* bar = g_model.currentBar;
    CTrkBar* tb = g_model.currentTrkBar;
    CScore* score = g_model.currentScore;
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!tb || !score || !line) return offset;
    CTrkBar* first = score->GetTrkBar(tb->GetTrackIndex(), line->GetFirstBarIndex());
    // If the line begins in this system, its first bar holds either no record of the chain or the
    // start itself, and the continuations stay level with the start. Only a system the line was
    // carried into from an earlier one gets the extra offset.
    CBarItem* head = first ? first->FindOttava(&o) : nullptr;
    if (head && !static_cast<COttava*>(head)->IsStart()) offset += o.GetContinuationOffset();
    return offset;
}

Geometry Measure(COttava& o) {
    Geometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!bar || !staff) return g;
    g.s = staff->Space();
    // Halving a line spacing of 1 would give 0, so the lower limit keeps a gap and a strip height
    // at very small sizes.
    g.h = std::max(1, g.s / 2);
    // A record that is neither start nor end spans its whole bar, so neighbouring pieces meet at
    // the bar line. Start and end positions are fractions of the bar, which the drag keeps within
    // 0-1023.
    g.left = o.IsStart() ? bar->FractionToX(o.PositionField()) : bar->GetLeft();
    g.right = o.IsEnd() ? bar->FractionToX(o.GetEndPosition()) : bar->GetRight();
    g.y = staff->OffsetToY(DrawnOffset(o));
    g.ok = true;
    return g;
}

// Walks the chain from the record through the following bars of its track until the end
// record or the score's last bar; f(record, bar index) for each record found (the first one
// included).
template <typename F>
void WalkChain(COttava& o, CTrkBar* tb, F&& f) {
    // Without a track bar the function is not called at all, not even for the record itself;
    // callers that need at least one record must allow for that.
    if (!tb) return;
    f(&o, int(tb->GetBarIndex()));
    if (o.IsEnd()) return;
    for (CTrkBar* b = tb->Neighbour(1); b; b = b->Neighbour(1)) {
        auto* next = static_cast<COttava*>(b->FindOttava(&o));
        // A bar without a record of the chain ends the walk even when no end record was reached.
        // The walk goes forward only, so records before the given one are not visited.
        if (!next || next == &o) return;
        f(next, int(b->GetBarIndex()));
        if (next->IsEnd()) return;
    }
}

}  // namespace

const OttavaBehaviour& OttavaBehaviour::Instance() { return kOttava; }

COttava* COttava::Construct(void* buffer) {
    CBarItem::Construct(buffer);
    auto* o = static_cast<COttava*>(ConstructClass(kTypeCode, buffer));
    // Only the bytes from kFlags up to kSize are cleared; those before it stay as the construction
    // calls left them. A null from ConstructClass is passed on to the caller.
    if (o) std::fill(o->Bytes() + kFlags, o->Bytes() + kSize, std::uint8_t(0));
    return o;
}

// The first set has a glyph for each kind, with 2 and above sharing 182. The other set has two:
// 183 for kinds 0 and 1, 184 from kind 2 on.
int COttava::GlyphOf(int kind, bool set1) {
    if (set1) return kind == 0 ? 180 : kind == 1 ? 181 : 182;
    return kind >= 2 ? 184 : 183;
}

// Places an end dropped beyond its system a quarter of the way into the neighbouring bar. With 8
// bars, going right from bar 3 gives bar 4 at 256, while from bar 7, the last, it gives bar 7 at
// 1023. Going left from bar 4 gives bar 3 at 768, and from bar 0 it stays at position 0.
void COttava::ClampEndToSystem(bool right, int edgeBar, int barCount, int* bar, int* position) {
    if (right) {
        const bool next = edgeBar < barCount - 1;
        *bar = next ? edgeBar + 1 : edgeBar;
        *position = next ? 256 : 1023;
    } else {
        const bool previous = edgeBar > 0;
        *bar = previous ? edgeBar - 1 : edgeBar;
        *position = previous ? 768 : 0;
    }
}

// An end in a later bar passes whatever its position; in the start's bar it must lie at least 16
// beyond the start. With the start at bar 3, position 500, an end at 510 moves to 516 and the
// answer is true, which EndDrag takes as the sign to drop the line.
bool COttava::KeepEndAfterStart(int startBar, int startPosition, int* endBar, int* endPosition) {
    if (*endBar > startBar || (*endBar == startBar && *endPosition >= startPosition + 16)) return false;
    *endBar = startBar;
    *endPosition = startPosition + 16;
    return true;
}

void OttavaBehaviour::Draw(CScoreItem& item) const {
    auto& o = Ottava(item);
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    const Geometry g = Measure(o);
    // Leaving here, before PushFont and SetDrawColor, keeps both paired with the PopFont and
    // ResetDrawColor at the end. A new return further down would have to undo them itself.
    if (!a || !g.ok) return;
    CStaff& staff = *g_model.currentStaff;
    const int glyph = COttava::GlyphOf(o.GetKind(), (o.GetFlags() & COttava::kGlyphSetBit) != 0);
    a->PushFont();
    a->SetMusicFont(OttavaMusicSize(staff, o));
    // The selection colour is left out while dragging and on paper.
    o.SetDrawColor(o.IsSelectedBit() && !g_draw.dragInProgress && !g_draw.printingDC);
    int lineStart = g.left;
    if (o.IsStart()) {
        g_model.drawnPoint = POINT{g.left, g.y};
        a->DrawGlyph(g.left, g.y, glyph);
        // The line begins half a space after the glyph so that the two do not touch.
        lineStart = g.left + a->GlyphWidth(glyph) + g.h;
    } else if (bar->IsFirstInLine() && (o.GetFlags() & COttava::kBracketsBit)) {
        // At the head of a system a continuation can repeat the glyph between brackets, reaching
        // from one space above the reference y to half a space below. Other continuations draw no
        // glyph, and their line begins at the bar's left edge.
        const int top = g.y - g.s, bottom = g.y + g.s / 2;
        // DrawTallGlyph answers the x after the bracket it drew: the alternate one opens.
        const int x = DrawTallGlyph(g.left, top, bottom, true);
        a->DrawGlyph(x, g.y, glyph);
        lineStart = DrawTallGlyph(x + a->GlyphWidth(glyph), top, bottom, false) + g.h;
    }
    if (o.GetFlags() & COttava::kLineBit) {
        const int scale = o.Scale();
        // The pen follows the item's scale in whole numbers: at scale 60 the width is 15 * 60 /
        // 100 = 9.
        a->SetPenWidth(scale ? 15 * scale / 100 : 15);
        const bool solid = (o.GetFlags() & COttava::kSolidBit) != 0;
        const int ly = g.y - g.h;
        a->ThickLine(lineStart, ly, g.right, ly, solid ? 1 : 2);
        if (o.IsEnd()) {
            // Setting the lowest bit makes the hook's length odd, so a spacing of 8 gives 9. Kind
            // 1 turns the hook upwards, since y grows downwards; the other kinds have it hanging
            // down.
            const int length = (g.s | 1) * (o.GetKind() == 1 ? -1 : 1);
            if (solid) {
                a->Line(g.right - g.h, ly, g.right, ly);
                a->Line(g.right, ly, g.right, ly + length);
            } else {
                a->ThickLine(g.right, ly, g.right, ly + length, 2);
            }
        }
        a->SetPenWidth(20);
        if (o.IsEnd() && g_model.showHandles && !g_draw.dragInProgress) {
            // The handle is a square centred on the line's end, at least 2 units to each side so
            // that it stays visible at small sizes.
            const int e = std::max(2, g.h / 2);
            a->FrameRect(RECT{g.right - e, ly - e, g.right + e, ly + e});
        }
    }
    o.ResetDrawColor();
    a->PopFont();
}

void OttavaBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    // Continuations ignore the request; the command is sent for the start record alone.
    if (!Ottava(item).IsStart()) return;
    if (CZelDoc* doc = g_model.currentDoc) DocCommand(doc, COttava::kEditCommand);
}

// Part 0 is the strip along the line, part 1 the start's glyph and part 2 the end's hook. Asking
// for part 1 on a record without the start, or part 2 on one without the end, answers the whole
// strip, so callers check IsStart or IsEnd first where that matters. Without a current bar or
// staff the rectangle stays empty.
RECT* OttavaBehaviour::GetPartBounds(CScoreItem& item, RECT* rect, int part) const {
    auto& o = Ottava(item);
    *rect = RECT{};
    const Geometry g = Measure(o);
    if (!g.ok) return rect;
    rect->left = g.left;
    rect->right = o.IsEnd() ? g.right + g.h : g.right;
    if (part == 1 && o.IsStart()) {
        // With no artist to measure the glyph, its width is taken as two line spaces.
        int width = 2 * g.s;
        if (CArtist* a = g_draw.artist) {
            a->PushFont();
            a->SetMusicFont(OttavaMusicSize(*g_model.currentStaff, o));
            width = a->GlyphWidth(o.GetKind() == 2 ? 184 : 180);
            a->PopFont();
        }
        *rect = RECT{g.left, g.y - g.s, g.left + width, g.y + g.s};
        return rect;
    }
    // The hook's box is one line space wide around the end: with the end at x 100, spacing 8 and
    // half spacing 4, it runs from 96 to 104.
    if (part == 2 && o.IsEnd()) rect->left = rect->right - g.s;
    rect->bottom = g.y;
    // The line is drawn half a space above the reference y, so the strip reaches one unit above it
    // and down to the reference y.
    rect->top = g.y - g.h - 1;
    return rect;
}

RECT* OttavaBehaviour::GetBounds(CScoreItem& item, RECT* rect) const { return GetPartBounds(item, rect, 0); }

bool OttavaBehaviour::IntersectsRect(CScoreItem& item, const RECT& r) const {
    // The strip is thin and the glyph's box is taller, so each is tested by itself. On a
    // continuation part 1 falls back to the strip, which does no harm.
    for (int part : {0, 1}) {
        RECT p;
        GetPartBounds(item, &p, part);
        // The first comparison discards the empty rectangle that comes back when nothing could be
        // measured. Rectangles that merely share an edge do not count as meeting.
        if (p.right > p.left && p.left < r.right && r.left < p.right && p.top < r.bottom && r.top < p.bottom) return true;
    }
    return false;
}

// The glyph and the hook are tried before the line because the strip runs through both and would
// otherwise claim their hits. The first match is left in g_model.hitKind; a miss leaves that value
// as it was.
bool OttavaBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& o = Ottava(item);
    const auto in = [&](int part) {
        RECT r;
        GetPartBounds(o, &r, part);
        return PtInRect(r, x, y);
    };
    if (o.IsStart() && in(1)) {
        g_model.hitKind = COttava::kHitGlyph;
        return true;
    }
    if (o.IsEnd() && in(2)) {
        g_model.hitKind = COttava::kHitHook;
        return true;
    }
    if (in(0)) {
        g_model.hitKind = COttava::kHitLine;
        return true;
    }
    return false;
}

void OttavaBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    auto& o = Ottava(item);
    // A record too short to hold this class's fields is left to the base, as reading them would
    // run past its end.
    if (o.RecordSizeField() < COttava::kSize) return BarItemBehaviour::WriteBody(item, stream);
    stream.WriteByte(MirrorFields(o.GetFlags(), kOttavaFlagLayout));
    stream.WriteByte(o.GetIdentifier());
    for (int at : kOttavaCoords) stream.WriteCoord(rec::Get<std::int16_t>(&o, at));
    for (int at : kOttavaWords) stream.WriteWord(rec::Get<std::int16_t>(&o, at));
}

void OttavaBehaviour::ToFileOrder(CScoreItem& item) const {
    BarItemBehaviour::ToFileOrder(item);
    auto& o = Ottava(item);
    if (o.RecordSizeField() < COttava::kSize) return;
    MirrorFieldsToFile(o.Bytes() + COttava::kFlags, kOttavaFlagLayout);
    for (int at : kOttavaCoords) {
        // The division comes before the byte swap because it needs the number in memory order. It
        // drops the remainder: 123 is stored as 24 and comes back as 120.
        rec::Put(&o, at, std::int16_t(rec::Get<std::int16_t>(&o, at) / 5));
        SwapOttavaWord(o.Bytes() + at);
    }
    for (int at : kOttavaWords) SwapOttavaWord(o.Bytes() + at);
}

void OttavaBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& o = Ottava(item);
    if (o.RecordSizeField() < COttava::kSize) return;
    MirrorFieldsFromFile(o.Bytes() + COttava::kFlags, kOttavaFlagLayout);
    for (int at : kOttavaCoords) {
        // The steps of ToFileOrder in reverse: the bytes must be back in memory order before the
        // multiplication.
        SwapOttavaWord(o.Bytes() + at);
        rec::Put(&o, at, std::int16_t(rec::Get<std::int16_t>(&o, at) * 5));
    }
    for (int at : kOttavaWords) SwapOttavaWord(o.Bytes() + at);
    // The shift is derived anew from the kind, so the stored shift word has no effect. This has to
    // follow the flag conversion, since the kind sits in the flag byte.
    rec::Put(&o, COttava::kShift, std::int16_t(COttava::ShiftOfKind(o.GetKind())));
}

void OttavaBehaviour::MarkRemoved(CBarItem& item) const {
    auto& o = Ottava(item);
    std::vector<COttava*> chain;
    // The chain is gathered before any record is marked, so marking cannot disturb the walk.
    // Because the walk goes forward from the current track bar, removing a whole line means
    // calling this on its start record with that bar current.
    WalkChain(o, g_model.currentTrkBar, [&](COttava* r, int) { chain.push_back(r); });
    // With no current track bar the walk finds nothing, and the record itself is still marked.
    if (chain.empty()) chain.push_back(&o);
    for (COttava* r : chain) BarItemBehaviour::MarkRemoved(*r);
}

// Answers how many bars the chain reaches beyond the given one: from bar 4 to an end in bar 6 it
// is 2. Without a track bar, first, last and the answer are all 0. Either pointer may be null.
int OttavaBehaviour::GetBarRange(CBarItem& item, int* first, int* last, CTrkBar* trkBar) const {
    auto& o = Ottava(item);
    const int bar = trkBar ? trkBar->GetBarIndex() : 0;
    int end = bar;
    WalkChain(o, trkBar, [&](COttava*, int b) { end = b; });
    if (first) *first = bar;
    if (last) *last = end;
    return end - bar;
}

int OttavaBehaviour::GetVerticalOffset(CBarItem& item) const { return Ottava(item).GetYOffset(); }
int OttavaBehaviour::GetEndPosition(CBarItem& item) const { return Ottava(item).GetEndPosition(); }
void OttavaBehaviour::SetEndPosition(CBarItem& item, int position) const { Ottava(item).SetEndPosition(position); }
void OttavaBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { Ottava(item).SetYOffset(offset); }

// --- the drag ---------------------------------------------------------------------------------------

namespace {

// What the drag record keeps at the press: the page x of the part pressed and that part.
enum : int { kKeptX = 0, kKeptPart = 1 };

// Changes this one bit and leaves the others in the byte alone. The drag keeps it set on the
// chain's records, and DragBy lifts it around each change.
void SetOttavaRemovedBit(CBarItem& item, bool on) {
    item.SetFlagsB(on ? std::uint8_t(item.FlagsB() | CBarItem::kRemovedBit)
                      : std::uint8_t(item.FlagsB() & ~CBarItem::kRemovedBit));
}

// Makes a piece's bar of the dragged line's track current, for the time of a scope.
struct PieceContext {
    fw::ScopedGlobal<CTrkBar*> trkBar{g_model.currentTrkBar};
    fw::ScopedGlobal<CBar*> bar{g_model.currentBar};
    fw::ScopedGlobal<CStaff*> staff{g_model.currentStaff};
    fw::ScopedGlobal<CLine*> line{g_model.currentLine};
    fw::ScopedGlobal<CTrack*> track{g_model.currentTrack};
};

// Uses the track BeginDrag kept, so it is meaningful only once a drag has begun.
CTrkBar* PieceBar(int bar) {
    CScore* score = g_model.currentScore;
    return score ? score->GetTrkBar(g_viewDrag.chainTrack, bar) : nullptr;
}

bool InPart(COttava& o, int bar, int part, POINT p) {
    CTrkBar* tb = PieceBar(bar);
    if (!tb) return false;
    // The current objects must be saved before SetCurrent replaces them, and the measuring below
    // depends on that replacement.
    PieceContext keep;
    tb->SetCurrent();
    RECT r;
    OttavaBehaviour::Instance().GetPartBounds(o, &r, part);
    return PtInRect(r, p);
}

// The page x of a position in a bar.
int BarX(int bar, int position) {
    CScore* score = g_model.currentScore;
    CBar* b = score ? score->GetBar(bar) : nullptr;
    return b ? b->FractionToX(position) : 0;
}

}  // namespace

void OttavaBehaviour::BeginDrag(CScoreItem& item) const {
    auto& o = Ottava(item);
    auto& chain = g_viewDrag.chain;
    // Records left from an earlier drag must not be taken for this one's when no track bar is
    // current.
    chain.clear();
    CTrkBar* tb = g_model.currentTrkBar;
    if (tb) {
        g_viewDrag.chainTrack = tb->GetTrackIndex();
        WalkChain(o, tb, [&](COttava* r, int bar) { chain.push_back({r, bar}); });
    }
    BarItemBehaviour::BeginDrag(item);
    // The bit is set on the whole chain, after the base has begun the drag with the record's flags
    // still untouched. EndDrag takes it off again.
    for (auto& piece : chain) SetOttavaRemovedBit(*piece.record, true);
    CDragTask* task = g_viewDrag.currentTask;
    if (!task || chain.empty()) return;
    task->SetLayoutChanged();
    // Every bar of the line is saved for undo.
    task->SaveRange(g_viewDrag.chainTrack, chain.front().bar, g_viewDrag.chainTrack, chain.back().bar);
    // The part pressed: the start's glyph, the end's hook, else the line.
    auto& last = static_cast<COttava&>(*chain.back().record);
    // For a press on the line itself no x is kept, because EndDrag rebuilds the line only for the
    // glyph or the hook.
    int part = COttava::kHitLine;
    if (o.IsStart() && InPart(o, chain.front().bar, COttava::kHitGlyph, task->start)) {
        part = COttava::kHitGlyph;
        task->counters[kKeptX] = BarX(chain.front().bar, o.PositionField());
    } else if (last.IsEnd() && InPart(last, chain.back().bar, COttava::kHitHook, task->start)) {
        part = COttava::kHitHook;
        task->counters[kKeptX] = BarX(chain.back().bar, last.GetEndPosition());
    }
    task->counters[kKeptPart] = part;
}

void OttavaBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& o = Ottava(item);
    auto& chain = g_viewDrag.chain;
    if (!drag || chain.empty()) return;
    if (!drag->horizontal) {
        CTrkBar* tb = PieceBar(chain.front().bar);
        CStaff* staff = tb ? tb->GetStaff() : nullptr;
        if (!staff) return;
        // Both points are turned into staff offsets before subtracting, since the offset is
        // counted from the staff and not from the page. The first piece's staff serves the whole
        // chain, so every piece moves by the same amount.
        const int delta = staff->YToOffset(drag->current.y) - staff->YToOffset(drag->previous.y);
        if (delta == 0) return;
        // With Ctrl held the drag changes the continuation offset instead. It is written to every
        // record, though DrawnOffset adds it only where the line continues from an earlier system.
        const bool continuation = g_platform.ctrlDown != 0;
        const auto move = [&](CBarItem& r) {
            auto& piece = static_cast<COttava&>(r);
            SetOttavaRemovedBit(piece, false);
            if (continuation)
                rec::Put(&piece, COttava::kContinuationOffset, std::int16_t(piece.GetContinuationOffset() + delta));
            else
                piece.SetYOffset(piece.GetYOffset() + delta);
            SetOttavaRemovedBit(piece, true);
        };
        // The others first, then this record.
        for (auto& piece : chain)
            if (piece.record != &o) move(*piece.record);
        move(o);
        return;
    }
    // A sideways drag moves an end only within its present bar, while drawing follows it. The move
    // into another bar is worked out in EndDrag.
    const int part = drag->counters[kKeptPart];
    if (part == COttava::kHitGlyph && o.IsStart()) {
        SetOttavaRemovedBit(o, false);
        o.SetPositionField(std::int16_t(std::clamp(o.PositionField() + drag->positionStep, 0, 1023)));
        SetOttavaRemovedBit(o, true);
    } else if (part == COttava::kHitHook) {
        auto& last = static_cast<COttava&>(*chain.back().record);
        if (!last.IsEnd()) return;
        const int end = std::clamp(last.GetEndPosition() + drag->positionStep, 0, 1023);
        // The check against the start is needed only when one record holds both ends; otherwise
        // the end is in a later bar and cannot pass the start here.
        if (last.IsStart() && !COttava::EndDragAllowed(last.PositionField(), end)) return;
        SetOttavaRemovedBit(last, false);
        last.SetEndPosition(end);
        SetOttavaRemovedBit(last, true);
    }
}

void OttavaBehaviour::DrawDragFeedback(CScoreItem& item) const {
    // Every record of the chain on the page being drawn, each in its own bar.
    CScore* score = g_model.currentScore;
    if (!score) return;
    CPage* page = score->GetPage(g_viewDrag.dragStart.pageIndex);
    PieceContext keep;
    for (auto& piece : g_viewDrag.chain) {
        CTrkBar* tb = PieceBar(piece.bar);
        CBar* bar = score->GetBar(piece.bar);
        CLine* line = bar ? bar->GetLine() : nullptr;
        // Pieces on other pages are skipped; if the page cannot be found, none is skipped for that
        // reason.
        if (!tb || !line || (page && line->GetPageIndex() != page->GetIndex())) continue;
        // Draw measures against the current bar and staff, so each piece's own bar has to be made
        // current first.
        tb->SetCurrent();
        Draw(*piece.record);
    }
}

void OttavaBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& o = Ottava(item);
    // Moving the chain out leaves g_viewDrag empty on every path out of here, while the local copy
    // stays usable for the rebuilding.
    auto chain = std::move(g_viewDrag.chain);
    g_viewDrag.chain.clear();
    for (auto& piece : chain) SetOttavaRemovedBit(*piece.record, false);
    SetOttavaRemovedBit(o, false);
    CScore* score = g_model.currentScore;
    // A vertical drag is finished at this point, since DragBy has already written the new offsets
    // into the records.
    if (!drag || !drag->moved || !drag->horizontal || chain.empty() || !score) return;
    const int part = drag->counters[kKeptPart];
    if (part != COttava::kHitGlyph && part != COttava::kHitHook) return;
    auto& first = static_cast<COttava&>(*chain.front().record);
    auto& last = static_cast<COttava&>(*chain.back().record);
    // The chain was walked forward from the pressed record, so a press on a later piece yields one
    // without its start. Such a partial chain cannot describe the whole line and is not rebuilt.
    if (!first.IsStart() || !last.IsEnd()) return;

    // Where the dragged end was let go: in its system, or just beyond one of its ends.
    const int movedBar = part == COttava::kHitGlyph ? chain.front().bar : chain.back().bar;
    CBar* bar = score->GetBar(movedBar);
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!line || line->GetBarCount() <= 0) return;
    // Adding the pointer's travel to the end's own x keeps the distance between pointer and end:
    // an end at 300, pressed at 306 and released at 356, lands at 350.
    const int x = drag->counters[kKeptX] + int(drag->current.x - drag->start.x);
    CBar* firstBar = score->GetBar(line->GetFirstBarIndex());
    CBar* lastBar = score->GetBar(line->GetLastBar());
    if (!firstBar || !lastBar) return;
    int newBar = movedBar, newPosition = 0;
    if (x > lastBar->GetRight()) {
        COttava::ClampEndToSystem(true, lastBar->GetIndex(), score->GetBarCount(), &newBar, &newPosition);
    } else if (x < firstBar->GetLeft()) {
        COttava::ClampEndToSystem(false, firstBar->GetIndex(), score->GetBarCount(), &newBar, &newPosition);
    } else {
        ScoreLocation at{};
        at.pageIndex = std::uint16_t(line->GetPageIndex());
        line->LocatePoint(x, &at);
        newBar = at.barIndex;
        newPosition = std::clamp<int>(at.position, 0, 1023);
    }
    int startBar = chain.front().bar, startPosition = first.PositionField();
    int endBar = chain.back().bar, endPosition = last.GetEndPosition();
    if (part == COttava::kHitGlyph) {
        startBar = newBar;
        startPosition = newPosition;
    } else {
        endBar = newBar;
        endPosition = newPosition;
    }
    const std::uint8_t flags = first.GetFlags();
    bool line2 = (flags & COttava::kLineBit) != 0;
    // When the dragged end crosses the other one, the end is put just after the start and the line
    // is dropped, as there is no length left for it to span.
    if (COttava::KeepEndAfterStart(startBar, startPosition, &endBar, &endPosition)) line2 = false;
    const int track = g_viewDrag.chainTrack;
    if (CScoreTask* task = g_viewDrag.currentTask) {
        // The range covers both the old and the new bars, so undo can restore the old line and
        // take away the new one. Saving comes before any record is marked, and a failure leaves
        // the chain in place.
        const int from = std::min({startBar, chain.front().bar}), to = std::max({endBar, chain.back().bar});
        if (!task->SaveRange(track, from, track, to)) ThrowOutOfMemory();
        task->SetLayoutChanged();
        task->SetChanged(true);
    }
    // These are read from the old start record before ApplyOttava builds the new line, so that it
    // keeps the old one's look and offsets.
    const int offset = first.GetYOffset(), continuation = first.GetContinuationOffset(), kind = first.GetKind();
    for (auto& piece : chain) {
        piece.record->SetFlagsB(std::uint8_t(piece.record->FlagsB() & ~CBarItem::kSelectedBit));
        // The old records are marked removed before the new line is built; the failure branch
        // below clears the mark again.
        SetOttavaRemovedBit(*piece.record, true);
    }
    const fw::ScopedGlobal<CTrkBar*> keep(g_model.currentTrkBar);
    if (!score->ApplyOttava(startBar, startPosition, endBar, endPosition, track, offset, kind,
                            (flags & COttava::kGlyphSetBit) != 0, line2, (flags & COttava::kSolidBit) != 0,
                            (flags & COttava::kBracketsBit) != 0, continuation)) {
        // No line could be built there: the old one stays.
        for (auto& piece : chain) SetOttavaRemovedBit(*piece.record, false);
        ThrowOutOfMemory();
    }
}

void OttavaBehaviour::Invalidate(CScoreItem& item) const {
    auto& o = Ottava(item);
    // A start record repaints every bar its chain reaches, while a continuation is left to the
    // base.
    if (!o.IsStart()) return BarItemBehaviour::Invalidate(item);
    CZelDoc* doc = g_model.currentDoc;
    CScore* score = g_model.currentScore;
    CTrkBar* tb = g_model.currentTrkBar;
    if (!doc || !score || !tb) return;
    WalkChain(o, tb, [&](COttava*, int b) {
        CBar* bar = score->GetBar(b);
        CLine* line = bar ? bar->GetLine() : nullptr;
        CPage* page = line ? score->GetPage(line->GetPageIndex()) : nullptr;
        // This return leaves only the lambda, so the walk goes on to the next bar.
        if (!page) return;
        const int grow = page->ViewToTwentieths(6);
        // The whole height of the system is repainted, because the line's vertical offset can
        // place it well away from its staff. The margin around it covers what reaches past the
        // bar's edges.
        const RECT system = line->GetRect();
        DocAddDirtyRect(doc,
                        RECT{bar->GetLeft() - grow, system.top - grow, bar->GetRight() + grow, system.bottom + grow},
                        page->GetIndex());
    });
}
