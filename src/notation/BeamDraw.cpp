// The beam on the page: its end points, the notes it lists with their stems, the main beam and
// its further segments (stubs, levels, tremolo strokes, numbers), its rectangle and hit test.
#include <algorithm>
#include <cstdlib>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/EngraverSettings.h"
#include "model/HeldNoteShapes.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/ItemStaff.h"
#include "notation/NoteMetrics.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "model/ViewDragGlobals.h"

namespace {

// Turns a beam's stored ends into screen points and paints, bounds and hit-tests the beam from
// them. Measure gives one geometry (end points, thickness, gap, spacing, head width), and
// CollectNotes sets each listed item's stem against the sloped line of that geometry. Drawing,
// bounds, end points and hit test each measure afresh, so the current bar, staff and track bar of
// the model must be the beam's own before a call. Measuring can also write to the beam: an end
// past the score's last bar is pulled back into the beam's first bar.
CBeam& DrawnBeam(CScoreItem& item) { return static_cast<CBeam&>(item); }

// Size of the note array in DrawItem; CollectNotes stops there, and notes beyond it get no stem.
constexpr int kMaxNotes = 256;
// Highest position inside a bar; the layout counts 1024 positions to the bar.
constexpr int kLastPosition = 1023;
// The staff's display flag that draws its items one unit lower on the screen.
constexpr std::uint8_t kLowerByOneBit = 0x01;

// The x of a position `bars` bars after the bar, running on into the following bars.
int SpanX(CBar& bar, int bars, int position) { return bar.SpanPositionToX(bars, position, 0, true); }

// A band of thickness t from (xa, ya) to (xb, yb), its top edge on the line.
void Band(CArtist& a, int xa, int ya, int xb, int yb, int t) {
    a.DrawBeam(xa, ya, xb, yb, xa, ya, xb, yb, 20 * t, true, true, 0, 0, false, false);
}

// Draws a band, or with the inner notes hidden, its two pieces of 1.5 line spacings.
void BandOrEnds(CArtist& a, int xa, int ya, int xb, int yb, int t, bool ends, int space) {
    // Up to three spacings wide, the two pieces would meet or overlap, so the whole band is drawn.
    // With a spacing of 8 each piece is 12 wide, and a beam of 24 or less stays whole.
    if (!ends || xb - xa <= 3 * space) {
        Band(a, xa, ya, xb, yb, t);
        return;
    }
    const int piece = 3 * space / 2;
    // The cut ends are taken from the full line, so both pieces keep its slope: from (0, 10) to
    // (100, 30) the left piece of 12 ends at y 12.
    const auto yAt = [&](int x) { return xb == xa ? ya : ya + MulDiv(x - xa, yb - ya, xb - xa); };
    Band(a, xa, ya, xa + piece, yAt(xa + piece), t);
    Band(a, xb - piece, yAt(xb - piece), xb, yb, t);
}

}  // namespace

// An x outside the two ends is not clamped but continues the slope, which stubs rely on. From
// (100, 50) to (300, 70), x 150 gives 50 + 50 * 20 / 200 = 55. Ends with the same x would divide
// by zero, so they give the start's y.
int BeamGeometry::LineY(int x) const {
    if (end.x == start.x) return start.y;
    return start.y + MulDiv(x - start.x, end.y - start.y, end.x - start.x);
}

// Each end has its own staff offset, because a beam may start on one staff and end on another.
CStaff* CBeam::EndStaff(bool atEnd) {
    return notation::StaffOrCurrent(atEnd ? GetEndStaffOffset() : GetStartStaffOffset());
}

BeamGeometry CBeam::Measure() {
    BeamGeometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    // A record shorter than a full beam has no segment 0 to read, so the geometry goes back as
    // constructed.
    if (!bar || !staff || RecordSizeField() < kSize) return g;
    CScore* score = g_model.currentScore;
    // A beam in bar 10 with a span of 2 needs bar 12; in a score of 12 bars (0 to 11) it is cut to
    // the end of its own bar. The change stays in the record.
    if (score && bar->GetIndex() + BarSpanField() >= score->GetBarCount()) SetEnd(0, kLastPosition);
    const int scale = Scale();
    // A scale of 0 means unscaled; otherwise it is a percentage, so 10 at 80 becomes 8.
    const auto scaled = [&](int v) { return scale ? MulDiv(v, scale, 100) : v; };
    int size = staff->GetFontSize();
    if (scale) size = MulDiv(size, scale, 100);
    int w = staff->GetHeadWidth();
    // The head width is measured at the scaled font size. Without an artist the staff's own
    // unscaled width stands in. The push and pop keep the caller's font.
    if (CArtist* a = g_draw.artist) {
        a->PushFont();
        a->SetMusicFont(size);
        w = a->GlyphWidth(0x74);
        a->PopFont();
    }
    const EngraverSettings& es = CurrentEngraverSettings();
    g.headWidth = w;
    // Thickness, gap and spacing are at least 1, so small scales neither lose the band nor put two
    // levels on the same line.
    g.thickness = std::max(scaled(staff->ScaleOffset(es.GetWord(EngraverSettings::kBeamWidth))), 1);
    g.gap = std::max(scaled(staff->ScaleOffset(es.GetWord(9))), 1);
    g.space = std::max(scaled(staff->Space()), 1);
    BeamSegment main = Segment(0);
    // An up stem stands at the right of its head, hence the extra head width: position x 200,
    // inset 3 and width 10 give 213 with the stem up, 203 with it down.
    g.start.x = SpanX(*bar, 0, StartPositionField()) + staff->ScaleOffset(main.Word(BeamSegment::kStartInset)) +
                ((main.Flags() & BeamSegment::kFirstUp) ? w : 0);
    g.end.x = SpanX(*bar, BarSpanField(), EndPositionField()) + staff->ScaleOffset(main.Word(BeamSegment::kEndInset)) +
              ((main.Flags() & BeamSegment::kLastUp) ? w : 0);
    // Each end's height is counted in steps of its own staff, then shifted by its fine offset; a
    // positive fine offset moves it down the page.
    const auto endY = [&](bool atEnd) {
        const CStaff& s = *EndStaff(atEnd);
        const int pos = rec::Get<std::int8_t>(this, atEnd ? kEndStaffPos : kStartStaffPos);
        int y = s.PositionToY(pos) + s.ScaleOffset(main.Word(atEnd ? BeamSegment::kEndFine : BeamSegment::kStartFine));
        if ((s.GetDisplay() & kLowerByOneBit) && !g_draw.printingDC) ++y;
        return y;
    };
    g.start.y = endY(false);
    g.end.y = endY(true);
    return g;
}

// Fills out with the covered items in bar order, rests included, and returns their number, at most
// room. A long tremolo gives 0, so no stems are drawn for it.
int CBeam::CollectNotes(const BeamGeometry& g, BeamNote* out, int room) {
    CTrkBar* own = g_model.currentTrkBar;
    CBar* ownBar = g_model.currentBar;
    CScore* score = g_model.currentScore;
    if (!own || !ownBar || (BeamFlags() & kLongTremolo)) return 0;
    const bool beamUp = (Segment(0).Flags() & BeamSegment::kFirstUp) != 0;
    const int track = own->GetTrackIndex();
    int n = 0;
    CBar* bar = ownBar;
    for (int k = 0; k <= BarSpanField() && n < room; ++k) {
        // Without a score only the beam's own bar can be walked.
        CTrkBar* trkBar = k == 0 ? own : (score ? score->GetTrkBar(track, ownBar->GetIndex() + k) : nullptr);
        if (!trkBar || !bar) break;
        for (CBarItem* it = trkBar->GetItems(); it && it->TypeCode() != 255 && n < room; it = it->NextItem()) {
            if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
            if (!Covers(it, k)) continue;
            BeamNote& e = out[n++];
            e.item = it;
            e.trkBar = trkBar;
            e.bar = bar;
            e.barOffset = k;
            e.position = it->PositionField();
            // Measured from the beam's own bar, as the end points are, so that stems and band
            // share one x axis.
            const int x = SpanX(*ownBar, k, e.position);
            if (it->IsNote()) {
                auto* note = static_cast<CRawNote*>(it);
                const bool up = note->IsStemUp();
                e.stemX = x + (up ? g.headWidth : 0) + (note->IsShiftedRight() ? g.headWidth : 0);
                const int lineY = g.LineY(e.stemX);
                // A stem on the far side of the beam meets the first level on its side.
                e.beamY = up == beamUp ? (up ? lineY : lineY + g.thickness) : (up ? lineY + g.thickness : lineY);
                e.headY = static_cast<CNote*>(note)->GetStemBaseY();
            } else {
                e.stemX = x;
                // Equal heights mark an item without a stem; DrawItem skips it.
                e.beamY = e.headY = g.LineY(x);
            }
            e.role = 1;
        }
        if (bar->IsLast()) break;
        bar = static_cast<CBar*>(bar->NextRecord());
    }
    if (n > 0) {
        // Roles are 0 for the first item, 1 inside and 2 for the last. A lone item ends up as 2,
        // so hiding the inner notes never hides it.
        out[0].role = 0;
        out[n - 1].role = 2;
    }
    return n;
}

// Either pointer may be null when the caller wants only one end.
void BeamBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    const BeamGeometry g = DrawnBeam(item).Measure();
    if (start) *start = g.start;
    if (end) *end = g.end;
}

void BeamBehaviour::DrawItem(CScoreItem& item) const {
    auto& beam = DrawnBeam(item);
    CArtist* a = g_draw.artist;
    CBar* ownBar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !ownBar || !staff || beam.RecordSizeField() < CBeam::kSize) return;
    const BeamGeometry g = beam.Measure();
    // Shared by all calls and overwritten by each; only the first n entries belong to this beam.
    static BeamNote notes[kMaxNotes];
    const int n = beam.CollectNotes(g, notes, kMaxNotes);
    const std::uint8_t flags = beam.BeamFlags();
    const bool hideInner = (flags & CBeam::kHideInner) != 0;
    const bool tremolo = (flags & CBeam::kTremolo) != 0;
    const bool beamUp = (beam.Segment(0).Flags() & BeamSegment::kFirstUp) != 0;
    const bool selected = beam.IsSelectedBit() && !g_draw.printingDC;
    beam.SetDrawColor(selected && !g_draw.feedbackDrawing);

    if (!((flags & CBeam::kLongTremolo) && !tremolo)) {
        const int pen = a->SetNoteMetrics(nullptr, nullptr, CurrentEngraverSettings().GetWord(EngraverSettings::kStemWidth),
                                          staff->GetFontSize());
        g_draw.stemThickness = pen;
        for (int i = 0; i < n; ++i) {
            const BeamNote& e = notes[i];
            if (hideInner && e.role == 1) continue;
            // Stems outside the beam's width are left out, as after its end was cut back to its
            // own bar.
            if (e.headY == e.beamY || e.stemX < g.start.x || e.stemX > g.end.x) continue;
            a->LineWidth(e.stemX, e.headY, e.stemX, e.beamY, pen);
        }
    }

    // The main beam.
    BeamSegment main = beam.Segment(0);
    // A partial main beam uses only the start point: with start x 100 and head width 10 it runs
    // from 90 to 100 to the left, or from 100 to 110 to the right.
    if (!tremolo && (main.Flags() & BeamSegment::kPartial)) {
        const int xb = (main.Flags() & BeamSegment::kStubLeft) ? g.start.x - g.headWidth : g.start.x + g.headWidth;
        Band(*a, std::min(g.start.x, xb), g.LineY(std::min(g.start.x, xb)), std::max(g.start.x, xb),
             g.LineY(std::max(g.start.x, xb)), g.thickness);
    } else {
        BandOrEnds(*a, g.start.x, g.start.y, g.end.x, g.end.y, g.thickness, hideInner, g.space);
    }

    // Further segments, each (level - 1) levels from the main beam towards the heads.
    CScore* score = g_model.currentScore;
    const int stub = std::min(g.headWidth, g.space);
    const int segments = beam.WholeSegments();
    for (int i = 1; i < segments; ++i) {
        BeamSegment seg = beam.Segment(i);
        // The same cut as in Measure, made for this segment alone and also written to the record.
        if (score && ownBar->GetIndex() + seg.StartBarOffset() + seg.EndBarOffset() >= score->GetBarCount()) {
            seg.Bytes()[BeamSegment::kEndBar] = 0;
            seg.SetEndPosition(kLastPosition);
        }
        const int startBar = seg.StartBarOffset(), endBar = seg.StartBarOffset() + seg.EndBarOffset();
        // An end on a collected note takes that note's stem x, so band and stem meet exactly, and
        // the inset counts only in the fallback. A tremolo always uses the fallback.
        const auto stemAt = [&](int bars, int position, int fallback) {
            if (!tremolo)
                for (int k = 0; k < n; ++k)
                    if (notes[k].barOffset == bars && notes[k].position == position) return notes[k].stemX;
            return fallback;
        };
        int xa = stemAt(startBar, seg.StartPosition(),
                        SpanX(*ownBar, startBar, seg.StartPosition()) + staff->ScaleOffset(seg.Word(BeamSegment::kStartInset)) +
                            ((seg.Flags() & BeamSegment::kFirstUp) ? g.headWidth : 0));
        int xb = stemAt(endBar, seg.EndPosition(),
                        SpanX(*ownBar, endBar, seg.EndPosition()) + staff->ScaleOffset(seg.Word(BeamSegment::kEndInset)) +
                            ((seg.Flags() & BeamSegment::kLastUp) ? g.headWidth : 0));
        if (seg.Flags() & BeamSegment::kPartial) {
            // The stored end is ignored for a stub, which is measured from its start; the swap
            // keeps the ends in left to right order.
            xb = (seg.Flags() & BeamSegment::kStubLeft) ? xa - stub : xa + stub;
            if (xb < xa) std::swap(xa, xb);
        }
        const bool towardsHeads = !(seg.Flags() & BeamSegment::kReversed);
        // Screen y grows downwards, so 1 stacks levels below the main beam. With the first stem
        // up, thickness 5 and gap 3, level 3 lies 2 * 8 = 16 lower, or 16 higher if reversed.
        const int dir = (beamUp == towardsHeads) ? 1 : -1;
        const int shift = dir * (std::max(seg.Level(), 1) - 1) * (g.thickness + g.gap);
        const int ya = g.LineY(xa) + shift + staff->ScaleOffset(seg.Word(BeamSegment::kStartFine));
        const int yb = g.LineY(xb) + shift + staff->ScaleOffset(seg.Word(BeamSegment::kEndFine));
        BandOrEnds(*a, xa, ya, xb, yb, g.thickness, hideInner, g.space);
        if (seg.Number() && !(beam.OffsetsByte() & CBeam::kNoNumber))
            a->DrawNumberCentered(xa + (xb - xa) / 2, (ya + yb) / 2 + (dir > 0 ? 2 * g.space : -g.space / 2), seg.Number());
    }

    // The number over the middle of the beam.
    if (main.Number() && !(beam.OffsetsByte() & CBeam::kNoNumber)) {
        const int mid = g.start.x + (g.end.x - g.start.x) / 2;
        // GetBounds uses the same height for the number; change both together, or the number
        // leaves the rectangle.
        const int y = g.LineY(mid) + (beamUp ? -g.space / 2 : 2 * g.space);
        a->PushFont();
        if (score) beam.UseFont(score->textFont3);
        a->DrawNumberCentered(mid, y, main.Number());
        a->PopFont();
    }
    if (selected) {
        // The handles sit on the points that HitTestShape checks.
        a->DrawHandle(g.start.x, g.start.y, false);
        a->DrawHandle(g.end.x, g.end.y, false);
    }
    beam.ResetDrawColor();
}

RECT* BeamBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& beam = DrawnBeam(item);
    // Must be taken before Measure changes the artist's font, since FollowNoteSetUp receives it
    // afterwards.
    const std::uint64_t ask = HeldNoteShapes::Asking();
    const BeamGeometry g = beam.Measure();
    const int grow = g.space / 3;
    *rect = RECT{std::min(g.start.x, g.end.x) - grow, std::min(g.start.y, g.end.y) - grow,
                 std::max(g.start.x, g.end.x) + grow, std::max(g.start.y, g.end.y) + grow};
    if (beam.RecordSizeField() >= CBeam::kSize && beam.Segment(0).Number() && !(beam.OffsetsByte() & CBeam::kNoNumber)) {
        const int mid = g.start.x + (g.end.x - g.start.x) / 2;
        const bool up = (beam.Segment(0).Flags() & BeamSegment::kFirstUp) != 0;
        const int y = g.LineY(mid) + (up ? -g.space / 2 : 2 * g.space);
        rect->top = std::min<LONG>(rect->top, y);
        rect->bottom = std::max<LONG>(rect->bottom, y);
    }
    // Only the artist's font changed (and the beam's end past the score's last bar): a staff
    // walk's next note may take the set-up of the note before on.
    notation::FollowNoteSetUp(ask);
    return rect;
}

bool BeamBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    const BeamGeometry g = DrawnBeam(item).Measure();
    int part = -1;
    // The handles come before the body, so where they overlap the press takes an end. Parts are 0
    // for the start, 1 for the body and 2 for the end, and the dragged part is written only on a
    // hit.
    if (HitHandleSquare(x, y, g.start.x, g.start.y))
        part = 0;
    else if (HitHandleSquare(x, y, g.end.x, g.end.y))
        part = 2;
    else if (x >= g.start.x && x <= g.end.x && y >= g.LineY(x) && y <= g.LineY(x) + g.thickness)
        part = 1;
    if (part < 0) return false;
    g_viewDrag.draggedPart = part;
    return true;
}
