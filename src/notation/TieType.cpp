// The two-ended items' common behaviour: end points, drawing frame and handles, handle hits,
// the no-notes check's partner operations, nudging, re-anchoring after a drag, the end notes'
// marks and the stored form of the shared fields.
#include "notation/TieType.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Arith.h"
#include "model/DragTask.h"
#include "model/ItemClass.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {

// Gives the two-ended items their common geometry, drawing, hit testing, re-anchoring and storage,
// leaving the differences to hooks such as GetPoints, DrawLine, MovesEndWithNote and the note
// marks. EndPoints turns stored bar, position and offsets into view points using the current bar,
// track and line in g_model, so these must be set before drawing or testing. Drawing, bounds and
// hits all start from GetPoints. HitTestShape leaves the handle index in g_model.hitPart, which
// EndDrag later reads to decide whether the item must be attached to new notes.
CTieType& Ends(CScoreItem& item) { return static_cast<CTieType&>(item); }

// The staff of a track of the current system, offset by a cross-staff offset (the system's
// lookup clamps it); null without a current system.
CStaff* StaffAt(int offset) {
    CLine* line = g_model.currentLine;
    CTrkBar* trkBar = g_model.currentTrkBar;
    // Without a current line the offset cannot be applied, so the current staff serves both ends.
    if (!line) return g_model.currentStaff;
    const int track = trkBar ? trkBar->GetTrackIndex() : 0;
    // An offset that would lead above the first track stops at it: track 0 with offset -1 gives
    // track 0.
    return line->GetStaff(std::max(0, track + offset));
}

// The first head speaks for the whole note. Rests and notes without heads count as lying on their
// own staff.
int StaffOffsetOfNote(CBarItem* note) {
    if (!note->IsNoteOrRawNote()) return 0;
    auto* n = static_cast<CRawNote*>(note);
    return n->HeadCountField() > 0 ? n->Head(0)->CrossStaffOffset() : 0;
}

// The edges are included, so a half size of 2 accepts offsets from -2 to 2 in both directions.
bool TieInSquare(const POINT& p, int x, int y, int half) {
    return x >= p.x - half && x <= p.x + half && y >= p.y - half && y <= p.y + half;
}

}  // namespace

// Callers get a usable reference for every item: one whose behaviour is not two-ended falls back
// to a shared plain instance instead of a null.
const TieTypeBehaviour& TieTypeBehaviour::Of(const CBarItem& item) {
    const BarItemBehaviour& b = const_cast<CBarItem&>(item).BarBehaviour();
    if (const auto* t = dynamic_cast<const TieTypeBehaviour*>(&b)) return *t;
    static const TieTypeBehaviour bare;
    return bare;
}

// --- points ---------------------------------------------------------------------------------------

void TieTypeBehaviour::EndPoints(CTieType& item, POINT* p0, POINT* p1) const {
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : g_model.currentScore;
    // An end beyond the last bar is pulled back into the start bar, at position 1023. In a score
    // of 8 bars, an item in bar index 6 with offset 3 would end at 9, so its offset becomes 0.
    // This changes the stored item, even when only its points were asked for.
    if (item.EndBarOffset() != 0 && bar && score && bar->GetIndex() + item.EndBarOffset() >= score->GetBarCount()) {
        item.SetEndBarOffset(0);
        item.SetEndPositionField(1023);
    }
    *p0 = POINT{0, 0};
    *p1 = POINT{0, 0};
    // Without a current bar both points stay at the origin; a missing staff below leaves just that
    // end's y at 0.
    if (!bar) return;
    CStaff* s0 = StaffAt(item.StartStaffOffset());
    CStaff* s1 = StaffAt(item.EndStaffOffset());
    p0->x = bar->PositionToItemX(item.PositionField(), item.StartDx());
    // The end's x is measured from the current bar across the bar offset, so the item must belong
    // to that bar.
    p1->x = bar->SpanPositionToX(item.EndBarOffset(), item.EndPositionField(), item.EndDx(), true);
    if (s0) p0->y = s0->PositionToYOffset(GetEndY(item, 0), item.StartDy());
    if (s1) p1->y = s1->PositionToYOffset(GetEndY(item, 1), item.EndDy());
}

int TieTypeBehaviour::GetPoints(CTieType& item, POINT* points) const {
    EndPoints(item, &points[0], &points[1]);
    return 2;
}

// Stored heights count unless the item has a fixed position; glissandos keep theirs even then.
// Other kinds take the slash position, and tuplets are set off from it or from a note. In the
// fixed case the answer does not depend on which end is asked for, so both ends get the same
// height.
int TieTypeBehaviour::GetEndY(CTieType& item, int end) const {
    const int stored = end == 0 ? item.StartY() : item.EndY();
    if (!item.HasFixedPosition() || item.IsGlissando()) return stored;
    const int fixed = CStaff::CurrentSlashPosition();
    if (!item.IsTuplet()) return fixed;
    const bool above = static_cast<const CTuplet&>(item).Hook() > 0;
    // The starting value for a tuplet with no note in its range. A note found below replaces it.
    int answer = above ? fixed + 3 : fixed - 6;
    if (CTrkBar* trkBar = g_model.currentTrkBar) {
        const int voice = item.VoiceField(), start = item.PositionField(), last = item.EndPositionField();
        bool found = false;
        trkbar::ForEachLiveItem(trkBar, [&](CBarItem* r) {
            // The first live note of the tuplet's voice between its start and end positions, both
            // included, decides the height; found makes the walk pass over the later ones. An
            // attach height of 10 gives 11 above or 9 below.
            if (found || !r->IsNoteOrRawNote() || r->VoiceField() != voice) return;
            if (r->PositionField() < start || r->PositionField() > last) return;
            found = true;
            const int y = NoteAttachY(*r, above);
            answer = above ? y + 1 : y - 1;
        });
    }
    return answer;
}

// Returns the points for drawing, or for ties with handles set, the places of the handles.
// DrawShape and HitTestShape both ask for the handle form, so what is clicked matches what is
// shown; change the shifts only here.
int TieTypeBehaviour::HandlePoints(CTieType& item, POINT* points, bool handles) const {
    const int n = GetPoints(item, points);
    if (!item.IsTie() || n < 3) return n;
    if (points[2].x < points[0].x) std::swap(points[0].x, points[2].x);
    if (handles) {
        CArtist* a = g_draw.artist;
        const int d = a ? a->Scale(2) : 2;
        // The outer handles move inwards and the apex handle moves towards the ends. With the apex
        // at y 80, the start at 100 and d of 2, it lands at 82.
        points[0].x += 3;
        points[2].x -= 4;
        points[1].y += points[1].y < points[0].y ? d : -d;
    }
    return n;
}

void TieTypeBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    POINT a{}, b{};
    EndPoints(Ends(item), &a, &b);
    if (start) *start = a;
    if (end) *end = b;
}

// --- drawing, bounds, hits --------------------------------------------------------------------------

void TieTypeBehaviour::DrawShape(CBarItem& bar) const {
    auto& item = Ends(bar);
    CArtist* a = g_draw.artist;
    if (!a) return;
    POINT points[kMaxPoints];
    const int n = HandlePoints(item, points, false);
    // Selection colour and handles belong to the normal screen view, so they are left out of drag
    // feedback and printing.
    const bool selected = item.IsSelectedBit() && !g_draw.feedbackDrawing && !g_draw.printingDC;
    item.SetDrawColor(selected);
    DrawLine(item, points, n);
    // An end bar offset of -1 suppresses the handles, though the line is still drawn in the
    // selection colour.
    if (selected && item.EndBarOffset() != -1) {
        // The points are computed afresh because a tie's handles are shifted from its curve, which
        // has already been drawn from the unshifted points.
        HandlePoints(item, points, true);
        for (int i = 0; i < n; ++i) a->DrawHandle(points[i].x, points[i].y, false);
    }
    item.ResetDrawColor();
}

// The box encloses the points of GetPoints, not the shifted handles.
RECT* TieTypeBehaviour::GetBounds(CScoreItem& scoreItem, RECT* rect) const {
    auto& item = Ends(scoreItem);
    POINT p[kMaxPoints];
    const int n = GetPoints(item, p);
    RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        r.left = std::min<LONG>(r.left, p[i].x);
        r.top = std::min<LONG>(r.top, p[i].y);
        r.right = std::max<LONG>(r.right, p[i].x);
        r.bottom = std::max<LONG>(r.bottom, p[i].y);
    }
    // One unit more on each side keeps a level item from having an empty box: two ends at y 50
    // give 49 to 51.
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    *rect = r;
    return rect;
}

// It is enough for one point to lie in the rectangle; the stretch of line between the points is
// not tested.
bool TieTypeBehaviour::IntersectsRect(CScoreItem& scoreItem, const RECT& rect) const {
    POINT p[kMaxPoints];
    const int n = GetPoints(Ends(scoreItem), p);
    for (int i = 0; i < n; ++i)
        if (PtInRect(rect, p[i])) return true;
    return false;
}

bool TieTypeBehaviour::HitTestShape(CBarItem& bar, int x, int y) const {
    auto& item = Ends(bar);
    POINT p[kMaxPoints];
    const int n = HandlePoints(item, p, true);
    CArtist* a = g_draw.artist;
    const int half = a ? a->Scale(2) : 2;
    // Where handles overlap, the lowest index wins, so the start is preferred to the end.
    for (int i = 0; i < n; ++i)
        if (TieInSquare(p[i], x, y, half)) {
            g_model.hitPart = std::int16_t(i);
            return true;
        }
    // A miss stores the point count, one past the last handle, so an index from an earlier hit
    // does not linger.
    g_model.hitPart = std::int16_t(n);
    return false;
}

// --- ends, marks and removal --------------------------------------------------------------------------

void TieTypeBehaviour::MarkRemoved(CBarItem& bar) const {
    auto& item = Ends(bar);
    if (CTrkBar* trkBar = g_model.currentTrkBar) {
        // The marks are cleared on head 0, and before the base call flags the item, while the
        // searches can still use it as it was.
        if (CBarItem* start = trkBar->FindLineStartNote(&item)) SetStartNoteMark(item, start, false, 0);
        if (CBarItem* end = trkBar->FindLineEndNote(&item)) SetEndNoteMark(item, end, false, 0);
    }
    BarItemBehaviour::MarkRemoved(item);
}

std::int16_t TieTypeBehaviour::GetStartStaffOffset(CBarItem& item) const {
    return std::int16_t(Ends(item).StartStaffOffset());
}
int TieTypeBehaviour::GetBarSpan(CBarItem& item) const { return Ends(item).EndBarOffset(); }
int TieTypeBehaviour::GetEndPosition(CBarItem& item) const {
    // An item whose record does not hold the end fields is treated as ending where it starts.
    return Ends(item).HoldsEnds() ? Ends(item).EndPositionField() : item.PositionField();
}
void TieTypeBehaviour::SetEndPosition(CBarItem& item, int position) const { Ends(item).SetEndPositionField(position); }
void TieTypeBehaviour::SetEndStaffOffset(CBarItem& item, int staves) const { Ends(item).SetEndStaffOffset(staves); }
void TieTypeBehaviour::SetStartStaffOffset(CBarItem& item, int staves) const { Ends(item).SetStartStaffOffset(staves); }
std::int16_t TieTypeBehaviour::GetEndStaffOffset(CBarItem& item) const { return std::int16_t(Ends(item).EndStaffOffset()); }
// The plain offset setters move the start only; the end has its own pair below.
void TieTypeBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { Ends(item).SetStartDx(offset); }
void TieTypeBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { Ends(item).SetStartDy(offset); }
void TieTypeBehaviour::SetEndHorizontalOffset(CBarItem& item, int offset) const { Ends(item).SetEndDx(offset); }
void TieTypeBehaviour::SetEndVerticalOffset(CBarItem& item, int offset) const { Ends(item).SetEndDy(offset); }
void TieTypeBehaviour::SetEnd(CBarItem& item, int bars, int position) const {
    // Bar and position of the end are set together or not at all, so a record without these fields
    // is left untouched.
    if (!Ends(item).HoldsEnds()) return;
    Ends(item).SetEndBarOffset(bars);
    Ends(item).SetEndPositionField(position);
}
// A note is accepted by the mark it already carries, not by its place. AttachStart and AttachEnd
// set these marks, so they must have run for the matching test to succeed.
bool TieTypeBehaviour::AcceptsStartNote(CBarItem& item, CBarItem* note, int head) const {
    return note && HasStartNoteMark(Ends(item), note, head);
}
bool TieTypeBehaviour::AcceptsEndNote(CBarItem& item, CBarItem* note, int head) const {
    return note && HasEndNoteMark(Ends(item), note, head);
}
void TieTypeBehaviour::AttachStart(CBarItem& item, CBarItem* note, int head, int) const {
    if (note) SetStartNoteMark(Ends(item), note, true, head);
}
void TieTypeBehaviour::AttachEnd(CBarItem& item, CBarItem* note, int head, int) const {
    if (note) SetEndNoteMark(Ends(item), note, true, head);
}
void TieTypeBehaviour::Flip(CBarItem& item, int mode) const { AutoShape(Ends(item), mode); }
bool TieTypeBehaviour::ReachesOtherStaff(CBarItem& item) const { return Ends(item).SpansStaves(); }
bool TieTypeBehaviour::LineIsAbove(const CBarItem& item) const { return IsAbove(*CTieType::Of(&item)); }

// --- moves ------------------------------------------------------------------------------------------

void TieTypeBehaviour::Nudge(CScoreItem& scoreItem, int dx, int dy) const {
    auto& item = Ends(scoreItem);
    CTrkBar* trkBar = g_model.currentTrkBar;
    CStaff* staff = g_model.currentStaff;
    if (trkBar) {
        // Looks at the notes of both ends. If either joined head is selected, the item is not
        // nudged as well, which would move it twice.
        for (bool backwards : {false, true}) {
            int head = 0;
            CBarItem* note = trkBar->FindTieEndNote(&item, &head, backwards);
            if (note && note->IsNoteOrRawNote() && head >= 0 && head < static_cast<CRawNote*>(note)->HeadCountField() &&
                (static_cast<CRawNote*>(note)->Head(head)->Byte(NoteHead::kShapeByte) & NoteHead::kSelected))
                return;  // the head's own move carries the item
        }
    }
    if (!staff) return;
    if (dx != 0) {
        // Only the sign of dx counts: 1 and 5 both move each end's offset by one step.
        item.SetStartDx(staff->StepToNextY(item.StartDx(), dx > 0 ? 1 : -1));
        item.SetEndDx(staff->StepToNextY(item.EndDx(), dx > 0 ? 1 : -1));
    }
    if (dy != 0) {
        // The direction is reversed here: a positive dy steps the stored offsets down by one, a
        // negative dy up.
        item.SetStartDy(staff->StepToNextY(item.StartDy(), dy > 0 ? -1 : 1));
        item.SetEndDy(staff->StepToNextY(item.EndDy(), dy > 0 ? -1 : 1));
    }
}

void TieTypeBehaviour::EndDrag(CScoreItem& scoreItem, CDragTask* drag) const {
    auto& item = Ends(scoreItem);
    // Done before any early return, so the item comes back into view even when the drag is missing
    // or did not move.
    item.SetFlagsB(std::uint8_t(item.FlagsB() & ~CBarItem::kRemovedBit));
    if (!drag || !drag->moved) return;
    // Called while the fields still describe the place before re-anchoring.
    item.Invalidate();
    if (!ReanchorsAfterDrag(item)) return;
    CTrkBar* trkBar = g_model.currentTrkBar;
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : g_model.currentScore;
    CZelDoc* doc = score ? score->GetDocument() : g_model.currentDoc;
    if (!trkBar || !bar || !score || !doc) return;
    POINT p[kMaxPoints];
    // The dropped points must be taken now, since placing the item and changing its anchors below
    // alters the fields they are computed from.
    const int n = GetPoints(item, p);
    const POINT first = p[0], last = p[n - 1];
    ReadModifierKeys();
    const bool ctrl = g_platform.ctrlDown != 0;
    const int hit = g_model.hitPart;
    // Only an end handle, the whole item or a ctrl drag leads to new anchors. For a tie with three
    // points, dragging the apex (part 1) stops here and keeps its notes.
    if (!(hit == 0 || hit == n - 1 || hit == kWholeItem || ctrl)) return;

    // Placing works with document locations, so the document's own is kept and put back straight
    // afterwards, even if placing fails.
    const ScoreLocation saved = doc->location;
    const int oldEndBars = item.EndBarOffset(), oldEndDx = item.EndDx(), oldEndY = item.EndY(), oldEndDy = item.EndDy();
    const int oldEndPosition = item.EndPositionField(), oldEndStaff = item.EndStaffOffset();
    // The end bar is remembered as an absolute index, because the start may change bars. From bar
    // 3 with offset 2 it is 5; if the new home is bar 4, the offset becomes 1.
    const int oldEndBar = trkBar->GetBarIndex() + oldEndBars;
    // Without ctrl the old notes give up their marks before the new ones are chosen. With ctrl
    // they keep them.
    if (!ctrl) {
        if (CBarItem* note = trkBar->FindLineStartNote(&item)) SetStartNoteMark(item, note, false, 0);
        CTrkBar* found = nullptr;
        CBarItem* note = trkBar->FindLineEndNote(&item, &found);
        // The end mark is cleared only if the search reports no other bar or the bar the item
        // really ended in, so a note found elsewhere keeps its mark.
        if (note && (!found || found->GetBarIndex() == trkBar->GetBarIndex() + oldEndBars))
            SetEndNoteMark(item, note, false, 0);
    }
    ScoreLocation start = doc->location, end = doc->location;
    start.trackIndex = trkBar->GetTrackIndex();
    start.trkBar = trkBar;
    start.barIndex = std::int16_t(trkBar->GetBarIndex());
    start.bar = bar;
    start.pointX = first.x, start.pointY = first.y;
    end.pointX = last.x, end.pointY = last.y;
    auto* placed = static_cast<CTieType*>(item.PlaceAtPoint(start, end));
    doc->location = saved;
    // The result is handed over even when it is null, so the drag does not keep an older one.
    drag->result = placed;
    if (!placed) return;
    // The start may have been dropped in another bar. All later offsets are counted from this
    // home, with the original bar as fallback.
    CTrkBar* home = start.trkBar ? start.trkBar : trkBar;
    CBar* homeBar = start.bar ? start.bar : bar;
    // The lookups and staff conversions below depend on the current track bar and staff, so home
    // must be made current first.
    home->SetCurrent();
    const int voice = placed->VoiceField();
    const int track = home->GetTrackIndex();

    // The start takes the time, position and staff offset of the nearest note or rest in its
    // voice. If there is none, the values from placing stay.
    if (CBarItem* note = home->FindNearestNoteOrRest(voice, start.position, false, false)) {
        placed->SetTimeField(note->TimeField());
        SetStartNoteMark(*placed, note, true, 0);
        placed->SetPositionField(note->PositionField());
        placed->SetStartStaffOffset(StaffOffsetOfNote(note));
        // Keeps the distance between the note and the drop point, so the start stays where it was
        // released although it is now anchored to the note.
        placed->SetStartDx(homeBar->XToItemOffset(first.x, note->PositionField(), g_model.currentStaff));
    }
    bool endFound = false;
    if (MovesEndWithNote(*placed)) {
        // The end is searched on the home track, in the bar where it was dropped.
        CTrkBar* endTrkBar = score->GetTrkBar(track, end.barIndex);
        CBar* endBar = score->GetBar(end.barIndex);
        CBarItem* note = endTrkBar ? endTrkBar->FindNearestNoteOrRest(voice, end.position, false, false) : nullptr;
        if (note && endBar) {
            endFound = true;
            SetEndNoteMark(*placed, note, true, 0);
            // An end dropped before the home bar counts as in it: home 4 and end 6 give 2, home 4
            // and end 3 give 0.
            placed->SetEndBarOffset(std::max(0, end.barIndex - home->GetBarIndex()));
            placed->SetEndPositionField(note->PositionField());
            placed->SetEndStaffOffset(StaffOffsetOfNote(note));
            placed->SetEndDx(endBar->XToItemOffset(last.x, note->PositionField(), g_model.currentStaff));
        }
    }
    if (!endFound) {
        // No note under the end: it keeps its place and staff; only its height follows the drop.
        placed->SetEndBarOffset(std::max(0, oldEndBar - home->GetBarIndex()));
        placed->SetEndPositionField(oldEndPosition);
        placed->SetEndStaffOffset(oldEndStaff);
        placed->SetEndDx(oldEndDx);
    }
    // The end search may have left another bar current, and StaffAt reads the current track and
    // line.
    home->SetCurrent();
    int steps = 0;
    if (CStaff* s0 = StaffAt(placed->StartStaffOffset())) {
        // The drop height is split into a staff position and a remaining fine offset, so that
        // PositionToYOffset can rebuild it from the two.
        placed->SetStartY(s0->YToPositionStep(first.y, &steps));
        placed->SetStartDy(steps);
    }
    if (CStaff* s1 = StaffAt(placed->EndStaffOffset())) {
        placed->SetEndY(s1->YToPositionStep(last.y, &steps));
        placed->SetEndDy(steps);
    }
    // For kinds whose end is not tied to a note, the end shares the start's position and keeps its
    // old horizontal offset. This must follow the fallback above, which restored the old end
    // position.
    if (!MovesEndWithNote(*placed)) {
        placed->SetEndPositionField(placed->PositionField());
        placed->SetEndDx(oldEndDx);
    }
    // Must come after the heights were taken from the drop, since it puts back the old end height
    // for kinds that do not let it follow.
    if (!MovesEndHeight(*placed)) {
        placed->SetEndY(oldEndY);
        placed->SetEndDy(oldEndDy);
    }
}

// --- stored form ----------------------------------------------------------------------------------------

void TieTypeBehaviour::WriteBody(CScoreItem& scoreItem, CChunkStream& stream) const {
    auto& item = Ends(scoreItem);
    const int size = item.RecordSizeField();
    // A record no longer than the common head has no body to write, and the length below would not
    // be positive.
    if (size <= CBarItem::kHeadEnd) return;
    // A copy turned into file order: the same conversion as the raw path's.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    // The live item stays in native order because only the copy is converted. The size was read
    // beforehand, so the conversion cannot affect the byte count.
    std::memcpy(copy.data(), &item, copy.size());
    auto* fileOrder = reinterpret_cast<CTieType*>(copy.data());
    fileOrder->FieldsToFileOrder();
    OwnFieldsToFileOrder(*fileOrder);
    // Only the bytes after the common head are written here.
    stream.WriteBytes(copy.data() + CBarItem::kHeadEnd, std::uint32_t(size - CBarItem::kHeadEnd));
}

void TieTypeBehaviour::ToFileOrder(CScoreItem& scoreItem) const {
    auto& item = Ends(scoreItem);
    // The kind's and the common fields first, while the size field still reads natively.
    OwnFieldsToFileOrder(item);
    item.FieldsToFileOrder();
    BarItemBehaviour::ToFileOrder(item);
}

void TieTypeBehaviour::FromFileOrder(CScoreItem& scoreItem) const {
    auto& item = Ends(scoreItem);
    // Undoes the two steps in the reverse order of ToFileOrder: shared fields first, then those of
    // the kind, such as a tie's height.
    item.FieldsFromFileOrder();
    OwnFieldsFromFileOrder(item);
}

// --- registration -------------------------------------------------------------------------------------

void RegisterTwoEndedClasses() {
    // Binds each type code to the one behaviour object of its kind. The table is given addresses,
    // so the instances must outlive their use through it; the tie's is a function static, built on
    // first request. A new two-ended kind needs its own entry here.
    ItemClassTable& table = ItemClasses();
    table.SetBehaviourForCode(CTie::kType, &TieBehaviour::Instance());
    table.SetBehaviourForCode(CSlur::kType, &SlurBehaviour::Instance());
    table.SetBehaviourForCode(CTuplet::kType, &TupletBehaviour::Instance());
    table.SetBehaviourForCode(CGlissando::kType, &GlissandoBehaviour::Instance());
    table.SetBehaviourForCode(CBend::kType, &BendBehaviour::Instance());
    table.SetBehaviourForCode(CBarre::kType, &BarreBehaviour::Instance());
    table.SetBehaviourForCode(CPedal::kType, &PedalBehaviour::Instance());
    table.SetBehaviourForCode(CGroup::kType, &GroupBehaviour::Instance());
}
