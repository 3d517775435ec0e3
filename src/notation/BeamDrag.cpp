// The drags of a beam's handles and body, and its arrow-key moves.
#include "notation/BeamDrag.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/Beaming.h"
#include "model/TieType.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "model/ViewDragGlobals.h"

namespace {

// The cast is unchecked, so each caller tests the record size before it touches the fields of
// segment 0.
CBeam& DraggedBeam(CScoreItem& item) { return static_cast<CBeam&>(item); }

// A vertical drag step moves a fine offset by this many units.
constexpr int kFineStep = 15;
enum : int { kStartHandle = 0, kBody = 1, kEndHandle = 2 };
// Segment 0's fine offsets counted from the start of the record: 30 + 12 = 42 for the start and 30
// + 14 = 44 for the end. The second one ends at byte 46, which is CBeam::kSize, so a record of at
// least that size holds both.
constexpr int kStartFine = int(CBeam::kSegments) + int(BeamSegment::kStartFine);
constexpr int kEndFine = int(CBeam::kSegments) + int(BeamSegment::kEndFine);

// Adds v to the signed 16-bit word at byte offset `at` of the record. Nothing is checked here: the
// caller must know that the record reaches that far.
void AddWord(CBeam& beam, int at, int v) { rec::Put(&beam, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(&beam, std::size_t(at)) + v)); }

// Asks every covered item of a bar `k` bars after the beam's to redraw.
void InvalidateCovered(CBeam& beam, CTrkBar* trkBar, int k) {
    for (CBarItem* it = trkBar ? trkBar->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem()) {
        // A record too short for the common head ends the walk before Covers is asked about it.
        if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
        if (beam.Covers(it, k)) it->Invalidate();
    }
}

}  // namespace

// Gives null when memory runs out, which is why DragBy and EndDrag test the task first.
CDragTask* BeamBehaviour::CreateDragTask(CScoreItem& item) const { return new (std::nothrow) CDragBeam; }

// Applies one drag step straight to the record's stored offsets. Staff positions stay as they are
// until EndDrag turns the resulting height back into position and remainder.
void BeamBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& beam = DraggedBeam(item);
    if (!drag || beam.RecordSizeField() < CBeam::kSize) return;
    const int dy = (drag->dy + 1) / 2;
    // Only the direction of the vertical movement counts, not its length: a dy of 9 gives 5 and
    // then +15, a dy of -4 gives -1 and then -15. The task's flag suppresses the vertical step
    // altogether.
    const int step = drag->flag ? 0 : (dy > 0 ? kFineStep : -kFineStep);
    const int part = g_viewDrag.draggedPart;
    const int n = beam.WholeSegments();
    if (part == kBody) {
        // Both ends get the same step, so the beam keeps its slope.
        AddWord(beam, kStartFine, step);
        AddWord(beam, kEndFine, step);
    } else if (beam.IsTremolo()) {
        // The strokes' insets move with the handle; modifier A moves the other end the other way.
        const bool fromFirst = !(beam.OffsetsByte() & CBeam::kFullFirstSegments) || g_viewDrag.modifierFlagB;
        // With the full-first-segments bit set, the segments before the first stroke segment keep
        // their insets, unless modifier B includes them.
        const int first = fromFirst ? 0 : rec::Get<std::uint8_t>(&beam, CBeam::kGroups);
        const int own = part == kStartHandle ? BeamSegment::kStartInset : BeamSegment::kEndInset;
        const int other = part == kStartHandle ? BeamSegment::kEndInset : BeamSegment::kStartInset;
        for (int i = first; i < n; ++i) {
            BeamSegment s = beam.Segment(i);
            s.SetWord(own, std::int16_t(s.Word(own) + drag->dx));
            if (g_viewDrag.modifierFlagA) s.SetWord(other, std::int16_t(s.Word(other) - drag->dx));
            // A start inset stays at 0 or above and an end inset at 0 or below, whichever handle
            // moved. A start inset of 10 dragged by -25 would be -15 and becomes 0.
            s.SetWord(BeamSegment::kStartInset, std::int16_t(std::max<int>(s.Word(BeamSegment::kStartInset), 0)));
            s.SetWord(BeamSegment::kEndInset, std::int16_t(std::min<int>(s.Word(BeamSegment::kEndInset), 0)));
        }
        AddWord(beam, part == kStartHandle ? kStartFine : kEndFine, step);
    } else {
        const std::uint8_t bit = part == kStartHandle ? CBeam::kStartToggled : CBeam::kEndToggled;
        const int fine = part == kStartHandle ? BeamSegment::kStartFine : BeamSegment::kEndFine;
        if (g_viewDrag.modifierFlagB && n > 1) {
            // Once per drag: the sub-beams at this end change side and lose their fine offsets.
            if (!drag->toggled) {
                // The bit is flipped, not set, so without the task's toggled mark the next step of
                // the same drag would turn it back.
                beam.SetBeamFlags(std::uint8_t(beam.BeamFlags() ^ bit));
                // The loop begins at segment 0, so the main beam's fine offset at this end is
                // cleared too.
                for (int i = 0; i < n; ++i) beam.Segment(i).SetWord(fine, 0);
                drag->toggled = 1;
                drag->moved = 1;
            }
            // Leaves before the vertical step: while modifier B is held, a handle of a beam with
            // sub-beams changes no height.
            return;
        }
        AddWord(beam, part == kStartHandle ? kStartFine : kEndFine, step);
    }
    if (step != 0 || drag->dx != 0) drag->moved = 1;
}

void BeamBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& beam = DraggedBeam(item);
    // Done before the early return, so that a beam that was not moved also becomes visible again.
    beam.SetFlagsB(std::uint8_t(beam.FlagsB() & ~CBarItem::kRemovedBit));
    if (!drag || !drag->moved || beam.RecordSizeField() < CBeam::kSize) return;
    BeamGeometry g = beam.Measure();
    // The end points were measured before this copy. For a level beam the start takes over the
    // end's values, but the loop below writes the start again if its staff is found, so the copy
    // lasts only without one.
    if (g.start.y == g.end.y) {
        rec::Put(&beam, CBeam::kStartStaffPos, rec::Get<std::int8_t>(&beam, CBeam::kEndStaffPos));
        rec::Put(&beam, std::size_t(kStartFine), rec::Get<std::int16_t>(&beam, std::size_t(kEndFine)));
    }
    // Each end's y back into a staff position and a fine offset on its own staff.
    for (bool atEnd : {false, true}) {
        const CStaff* staff = beam.EndStaff(atEnd);
        if (!staff) continue;
        int y = atEnd ? g.end.y : g.start.y;
        if ((staff->GetDisplay() & 0x01) && !g_draw.printingDC) --y;
        const int pos = staff->YToPosition(y);
        rec::Put(&beam, atEnd ? CBeam::kEndStaffPos : CBeam::kStartStaffPos, std::int8_t(pos));
        // What the whole staff position leaves over is kept as the fine offset, unscaled: with y
        // at 103 and the position's own y at 100, the 3 left over is converted and stored.
        rec::Put(&beam, std::size_t(atEnd ? kEndFine : kStartFine), std::int16_t(staff->UnscaleOffset(y - staff->PositionToY(pos))));
    }
    CTrkBar* own = g_model.currentTrkBar;
    // The bar offset must match the track bar: Covers tests the start position only at offset 0
    // and the end position only at the beam's bar span.
    InvalidateCovered(beam, own, 0);
    if (beam.BarSpanField() > 0 && own && g_model.currentScore)
        InvalidateCovered(beam, g_model.currentScore->GetTrkBar(own->GetTrackIndex(), own->GetBarIndex() + 1), 1);
}

// --- the drag task ------------------------------------------------------------------------------

namespace {
bool BeamAbove(CBeam& beam) { return (beam.Segment(0).Flags() & BeamSegment::kFirstUp) != 0; }
// This is the signed staff position of an end (byte 20 or 21), not the staff offset packed into
// byte 17.
int EndOffset(CBeam& beam, bool atEnd) { return rec::Get<std::int8_t>(&beam, atEnd ? CBeam::kEndStaffPos : CBeam::kStartStaffPos); }
int EndHeight(CBeam& beam, bool atEnd) { return beam.Segment(0).Word(atEnd ? BeamSegment::kEndFine : BeamSegment::kStartFine); }
}  // namespace

void CDragBeam::BeginItemDrag() {
    auto* bi = static_cast<CBarItem*>(item);
    // Anything but a beam record with a whole first segment leaves `beam` null, and the task then
    // acts as a plain CDragTask here and in EndItemDrag.
    beam = bi && bi->TypeCode() == CBeam::kType && bi->RecordSizeField() >= CBeam::kSize ? static_cast<CBeam*>(bi) : nullptr;
    if (!beam) {
        CDragTask::BeginItemDrag();
        return;
    }
    // Must come before the base call below, which hides the beam.
    beam->Invalidate();
    if (document) {
        // The bars the beam reaches into, and the bar before (a note's beam may begin there).
        const ScoreLocation& at = document->location;
        // A beam in bar 4 with a span of 1 saves bars 3 to 5; in bar 0 the range starts at 0.
        SaveTrackBarRange(at.trackIndex, std::max(0, at.barIndex - 1), at.trackIndex, at.barIndex + beam->BarSpanField());
    }
    // Side, staff positions and fine offsets as they were before the first step; FollowTuplets
    // measures its changes against them.
    startAbove = BeamAbove(*beam) ? 1 : 0;
    for (int end = 0; end < 2; ++end) {
        startOffsets[end] = EndOffset(*beam, end != 0);
        startHeights[end] = EndHeight(*beam, end != 0);
    }
    CDragTask::BeginItemDrag();  // the beam is marked removed: it shows only as the drag image
    g_viewDrag.dragItem = beam;
}

void CDragBeam::EndItemDrag() {
    if (!beam) {
        CDragTask::EndItemDrag();
        return;
    }
    beam->SetFlagsB(std::uint8_t(beam->FlagsB() & ~CBarItem::kRemovedBit));
    if (g_viewDrag.dragItem == beam) g_viewDrag.dragItem = nullptr;
    if (!moved) return;
    // The beam's own track bar is current for its end hook and its layout.
    CTrkBar* own = score && document ? score->GetTrkBar(document->location.trackIndex, document->location.barIndex) : nullptr;
    // EndDrag takes its track bar from g_model.currentTrkBar, so this has to come first.
    if (own) own->SetCurrent();
    beam->EndDrag(this);
    if (own) {
        // The notes follow the heights the drag gave the beam; the record may have moved.
        g_beamContext.Init(own, 1, 0);
        // On null the old pointer stays in use. Otherwise both `beam` and `item` take the returned
        // record, since FollowTuplets reads the beam next.
        if (CBarItem* laid = g_beamContext.MakeBeam(beam, 0)) beam = static_cast<CBeam*>(laid);
        item = beam;
    }
    // Runs after the layout, so the tuplets follow the final heights and side.
    FollowTuplets(own);
}

void CDragBeam::FollowTuplets(CTrkBar* own) {
    if (!own || !beam) return;
    const bool above = BeamAbove(*beam);
    const int newOffsets[2] = {EndOffset(*beam, false), EndOffset(*beam, true)};
    // New minus old for each end: a start that went from staff position 4 to 6 gives 2.
    const int offsetChange[2] = {newOffsets[0] - startOffsets[0], newOffsets[1] - startOffsets[1]};
    const int heightChange[2] = {EndHeight(*beam, false) - startHeights[0], EndHeight(*beam, true) - startHeights[1]};
    const int oldOffsets[2] = {startOffsets[0], startOffsets[1]};
    const int voice = beam->VoiceField(), first = beam->StartPositionField(), last = beam->EndPositionField();
    std::vector<CTuplet*> tuplets;
    // The tuplets are collected first and changed only after the walk, so the run is not altered
    // while it is being walked. Taken are those of the beam's voice that lie between its start and
    // end positions.
    trkbar::ForEachLiveItem(own, [&](CBarItem* r) {
        if (!r->IsTuplet() || r->VoiceField() != voice || r->RecordSizeField() < CTuplet::kSize) return;
        auto* t = static_cast<CTuplet*>(r);
        if (t->PositionField() >= first && t->EndPositionField() <= last) tuplets.push_back(t);
    });
    for (CTuplet* t : tuplets) {
        t->Invalidate();
        const int side = t->Hook();
        // A positive hook goes with a beam above, a negative one with a beam below. If the beam
        // kept its side and the tuplet shares it, the tuplet shifts by the changes.
        if (above == (startAbove != 0) && (above ? side > 0 : side < 0)) {
            t->FollowBeam(offsetChange, heightChange);
        } else if (above != (startAbove != 0) && startAbove && side < 0) {
            t->MirrorWithBeam(oldOffsets, newOffsets, heightChange);
        } else {
            // Placed afresh on its own side: turned over and back.
            t->Flip(0);
            t->Flip(0);
        }
        t->Invalidate();
    }
}

void BeamBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    auto& beam = DraggedBeam(item);
    if (beam.RecordSizeField() < CBeam::kSize) return;
    CBar* bar = g_model.currentBar;
    if (beam.IsTremolo() && dx != 0 && bar) {
        // Starts at 1: the main beam's positions define which notes the beam covers, so only the
        // strokes move sideways.
        for (int i = 1; i < beam.WholeSegments(); ++i) {
            BeamSegment s = beam.Segment(i);
            // Each step is the smallest position change that moves x.
            int start = s.StartPosition(), end = s.EndPosition();
            for (int k = 0; k < std::abs(dx); ++k) {
                start = bar->StepX(start, dx > 0 ? 1 : -1);
                end = bar->StepX(end, dx > 0 ? 1 : -1);
            }
            s.SetStartPosition(std::int16_t(start));
            s.SetEndPosition(std::int16_t(end));
        }
    }
    if (dy != 0) {
        const CStaff* staff = g_model.currentStaff;
        // The stored amount for one unit of dy at the staff's scale, or 1 without a current staff.
        // With a unit of 5, a dy of -2 adds -10 to both ends.
        const int unit = staff ? staff->UnscaleOffset(1) : 1;
        AddWord(beam, kStartFine, dy * unit);
        AddWord(beam, kEndFine, dy * unit);
    }
    // Keeps the item's own position equal to the start of segment 0, the same rule GetPosition and
    // SetPosition follow.
    beam.SetPositionField(beam.StartPositionField());
}
