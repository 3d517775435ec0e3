// The drawing, rectangles, hits and drags of the dynamic, the hairpin and the expression: each
// draws against the current bar, staff and artist, and a drag moves the record's offsets (the
// item being dragged also draws with the shared drag deltas of the model globals).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Preferences.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/PlaybackMarks.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/DrawGlobals.h"
#include "model/ViewDragGlobals.h"

namespace {

// The document commands that open the marks' dialogs.
constexpr int kEditDynamicCommand = 4103;
constexpr int kEditHairpinCommand = 4115;
constexpr int kEditExpressionCommand = 4105;
// The dynamics' offsets are measured from the staff's reference line; a new dynamic's 480 lies
// on it.
constexpr int kDynamicReference = 480;
// The hairpin's hit parts: its point, the open end's top, its bottom (a double hairpin's
// centre), and the whole item; the expression's start, end and whole item.
enum : int { kHairpinPoint = 0, kHairpinTop = 1, kHairpinBottom = 2, kHairpinWhole = 3 };
enum : int { kExpressionStart = 0, kExpressionEnd = 1, kExpressionWhole = 2 };

bool IsPrinting() { return g_draw.printingDC; }
// True both while feedback is drawn and during a drag. In that state the marks lose their
// highlight and handles and do not paint over the background beneath them.
bool DrawingFeedback() { return g_draw.feedbackDrawing || g_draw.dragInProgress; }
bool MarkHighlighted(const CBarItem& item) { return item.IsSelectedBit() && !IsPrinting() && !DrawingFeedback(); }
// Compares by address, so the shared deltas reach only the one record that BeginDrag stored; other
// marks measured in the same pass draw from their records alone.
bool IsDragged(const CBarItem& item) { return g_viewDrag.dragItem == &item; }
// A drag's page movement in the units of the marks' offsets (1/120 of the current staff's space).
int MarkUnits(int pixels) {
    // Without a current staff, the pixels pass through unscaled.
    CStaff* staff = g_model.currentStaff;
    return staff && pixels != 0 ? staff->UnscaleOffset(pixels) : pixels;
}

// The deltas are added while measuring and leave the record's horizontal offsets alone until
// EndDrag folds them in. Vertical movement goes straight into the record instead.
int MarkStartDelta(const CBarItem& item) { return IsDragged(item) ? g_viewDrag.itemDragX : 0; }
int EndDelta(const CBarItem& item) { return IsDragged(item) ? g_viewDrag.dragEndOffsetX : 0; }
bool DataShown() { return g_model.dataDisplayKind != 0; }

void OpenCommand(int id) {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(id);
}

// The item's music font: the staff's size, scaled by the item's own scale.
void SetItemMusicFont(CArtist* a, CStaff* staff, CBarItem& item) {
    // A staff without a font size counts as 24, and an item scale of 0 means unscaled. Size 24 at
    // scale 75 gives 18.
    const int size = staff->GetFontSize() ? staff->GetFontSize() : 24;
    a->SetMusicFont(item.Scale() ? MulDiv(size, item.Scale(), 100) : size);
}

// Paints the rectangle over with the page (on screen) or the paper (printing).
void PaintOver(CArtist* a, const RECT& r) {
    if (IsPrinting())
        a->EraseRect(r);
    else
        a->DrawClipped(r);
}

// Both edges count: with half 3 the square is 7 pixels wide and high.
bool MarkInSquare(int px, int py, int x, int y, int half) {
    return x >= px - half && x <= px + half && y >= py - half && y <= py + half;
}

RECT Normalised(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// --- the dynamic -----------------------------------------------------------------------------

struct DynamicGeometry {
    // Stays false when the bar, staff or artist is missing or the record is too short. The other
    // fields are then just their defaults, so callers test this first.
    bool ok = false;
    int x = 0, baseline = 0, glyph = 0;
    RECT rect{};
};

DynamicGeometry MeasureDynamic(CDynamic& d) {
    DynamicGeometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    CArtist* a = g_draw.artist;
    if (!bar || !staff || !a || d.RecordSizeField() < CDynamic::kSize) return g;
    // The mask keeps the index within 0 to 15 whatever the record holds. This number counts from
    // zero, unlike a hairpin's marks, which count from one.
    const DynamicMark& mark = kDynamicMarks[d.GetMark() & 15];
    g.glyph = mark.glyph;
    // An offset equal to the reference cancels out and puts the baseline on the staff's place C.
    // An offset of 600 lies 120 units, one staff space, further along. PlaceAtPoint applies the
    // inverse shift, so the two must change together.
    g.baseline = staff->OffsetToY(d.GetVerticalOffset() + staff->GetPlaceC() - kDynamicReference);
    g.x = bar->PositionToItemX(d.PositionField(), d.GetHorizontalOffset() + MarkStartDelta(d));
    // The glyph's width depends on the font in force, so the item's own font is selected for the
    // measurement and the caller's is restored afterwards.
    a->PushFont();
    SetItemMusicFont(a, staff, d);
    const int width = a->GlyphWidth(g.glyph);
    a->PopFont();
    g.rect = RECT{g.x, g.baseline - staff->ScaleQuarterSpaces(mark.above), g.x + width,
                  g.baseline + staff->ScaleQuarterSpaces(mark.below)};
    g.ok = true;
    return g;
}

// --- the hairpin -----------------------------------------------------------------------------

struct HairpinGeometry {
    bool ok = false;
    // In page coordinates: y is the centre line on which the point lies, top and bottom are the
    // edges of the opening, and s is the staff space. An end may lie left of the start.
    int start = 0, end = 0, y = 0, top = 0, bottom = 0, s = 1;
};

// Measuring is not read-only: the hairpin's end is clamped against the score's bar count before it
// is turned into an x, which is why the record comes in as non-const.
HairpinGeometry MeasureHairpin(CCresc& h) {
    HairpinGeometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    CScore* score = bar ? bar->GetScore() : nullptr;
    if (!bar || !staff || h.RecordSizeField() < CCresc::kSize) return g;
    if (score) h.ClampEnd(bar->GetIndex(), score->GetBarCount());
    g.start = bar->PositionToItemX(h.PositionField(), h.GetStartOffset() + MarkStartDelta(h));
    g.end = bar->SpanPositionToX(h.GetEndBar(), h.GetEndPosition(), h.GetEndOffset() + EndDelta(h), true);
    // The openings are distances from the centre: centre 480 with upper and lower 60 puts the
    // edges at 420 and 540. An opening of zero or less collapses its edge onto the centre line.
    const int centre = h.GetVerticalPosition();
    g.y = staff->OffsetToY(centre);
    g.top = h.GetUpper() > 0 ? staff->OffsetToY(centre - h.GetUpper()) : g.y;
    g.bottom = h.GetLower() > 0 ? staff->OffsetToY(centre + h.GetLower()) : g.y;
    g.s = staff->Space();
    g.ok = true;
    return g;
}

// The code counts from one: 0 means no mark and 1 is the table's first entry. Codes outside the
// table give 0 too, which the callers' if statements treat as nothing to draw.
int MarkGlyph(int coded) { return coded >= 1 && coded <= kDynamicMarkCount ? kDynamicMarks[coded - 1].glyph : 0; }

// The text form's text: its own, or the default of its shape.
std::string HairpinText(const CCresc& h) { return std::string(h.GetText()); }

// The x where the text form's text ends (its font selected by the caller).
int TextFormEnd(CArtist* a, CCresc& h, const HairpinGeometry& g) {
    const std::string text = HairpinText(h);
    return g.start + a->TextWidth(text.c_str());
}

// Works inwards from the measured ends: handles first, then the marks at either end, each
// shortening the stretch that is left, and last the lines or the text in what remains. The
// geometry itself stays untrimmed, so the handles and the reported point keep the true ends.
void DrawHairpin(CCresc& h) {
    CArtist* a = g_draw.artist;
    CStaff* staff = g_model.currentStaff;
    HairpinGeometry g = MeasureHairpin(h);
    if (!a || !g.ok) return;
    const bool crescendo = h.GetShape() == CCresc::kCrescendo;
    const bool isDouble = h.IsDouble();
    a->PushColor();
    a->PushFont();
    h.SetDrawColor(MarkHighlighted(h));
    // A single hairpin gets three handles, at the point and both corners of the opening; a double
    // one gets two on the centre line. These should stay in step with the squares tested in
    // HitTestShape.
    if (MarkHighlighted(h) && !h.IsTextForm()) {
        if (isDouble) {
            a->DrawHandle(g.start, g.y, false);
            a->DrawHandle(g.end, g.y, false);
        } else if (crescendo) {
            a->DrawHandle(g.start, g.y, false);
            a->DrawHandle(g.end, g.top, false);
            a->DrawHandle(g.end, g.bottom, false);
        } else {
            a->DrawHandle(g.end, g.y, false);
            a->DrawHandle(g.start, g.top, false);
            a->DrawHandle(g.start, g.bottom, false);
        }
    }
    // Baselines for the end marks: low hangs half a space under the centre line, mid half a space
    // under the middle of the opening. With y 100, space 8 and edges 90 and 110 both come to 104;
    // with edges 80 and 110, mid is 99.
    const int low = g.y + (g.s + 1) / 2;
    const int mid = g.bottom - (g.bottom - g.top + 1) / 2 + g.s / 2;
    // An opening of one pixel or less counts as closed, and the marks then use the centre line's
    // baseline.
    const bool open = g.bottom - g.top > 1;
    SetItemMusicFont(a, staff, h);
    int start = g.start, end = g.end;
    if (const int glyph = MarkGlyph(h.GetMark(0))) {
        // A start mark stands at the open side only in a decrescendo, so only there does it follow
        // the middle of the opening.
        a->DrawGlyph(start, !crescendo && open ? mid : low, glyph);
        start += a->GlyphWidth(glyph) + g.s / 4;
    }
    if (const int glyph = MarkGlyph(h.GetMark(2))) {
        const int w = a->GlyphWidth(glyph);
        a->DrawGlyph(end - w, crescendo && !isDouble && open ? mid : low, glyph);
        // The end moves left past the mark and a gap of about a quarter space: with space 8 the
        // gap is (4 + 1) / 2 = 2 pixels.
        end -= w + (g.s / 2 + 1) / 2;
    }
    if (!h.IsTextForm()) {
        staff->SetScaledPenWidth(15);
        if (!isDouble) {
            // The point and the open end come from the trimmed start and end, so the lines do not
            // run through the marks.
            const int point = crescendo ? start : end, openEnd = crescendo ? end : start;
            a->Line(point, g.y, openEnd, g.top);
            a->Line(point, g.y, openEnd, g.bottom);
        } else {
            // Length of each of the two wedges. Without a middle mark they leave one space between
            // them: start 100, end 200 and space 8 give 46, so the wedges cover 100 to 146 and 154
            // to 200.
            int half = ((end - start) - g.s) / 2;
            if (const int glyph = MarkGlyph(h.GetMark(1))) {
                const int w = a->GlyphWidth(glyph);
                // With a middle mark, its width makes the gap and half a space is added on each
                // side. For the same ends and a glyph 20 wide, half is 40, the glyph covers 140 to
                // 160, and half then drops to 36, ending the wedges at 136 and 164.
                half = (end - start) / 2 - w / 2;
                a->DrawGlyph(start + half, mid, glyph);
                half -= g.s / 2;
            }
            // A double decrescendo is open at its outer ends and closes towards the middle; a
            // double crescendo is the reverse. Ends that have crossed take the first form whatever
            // the shape.
            if (!crescendo || end < start) {
                a->Line(start, g.top, start + half, g.y);
                a->Line(start, g.bottom, start + half, g.y);
                a->Line(end - half, g.y, end, g.top);
                a->Line(end - half, g.y, end, g.bottom);
            } else {
                a->Line(start, g.y, start + half, g.top);
                a->Line(start, g.y, start + half, g.bottom);
                a->Line(end - half, g.top, end, g.y);
                a->Line(end - half, g.bottom, end, g.y);
            }
        }
        a->SetPenWidth(20);
    } else {
        // The text font may be selected only now, because the marks above need the music font.
        h.UseFont(h.GetFont());
        const std::string text = HairpinText(h);
        a->DrawText(start, g.y, text.c_str());
        // A dash every three dash widths from the text's end plus one; a dash of no width still
        // advances, so the walk always ends.
        const int dash = std::max(1, a->TextWidth("-"));
        // With start 100, end 160, text 30 wide and a dash of 4, dashes fall at 134, 146 and 158;
        // the next, at 170, is past the end.
        for (int x = start + a->TextWidth(text.c_str()) + dash; x < end; x += 3 * dash) a->DrawText(x, g.y, "-");
    }
    a->PopFont();
    a->PopColor();
    // Reported only during feedback, whereas the dynamic and the expression report their point on
    // each completed drawing.
    if (DrawingFeedback()) g_model.drawnPoint = POINT{g.end, g.y};
}

// --- the expression ----------------------------------------------------------------------------

struct ExpressionGeometry {
    bool ok = false;
    POINT start{}, end{};
    int textEnd = 0, ascent = 0, descent = 0, s = 1;
    // Kept with the measurements so that the text drawn is the one whose width was measured.
    std::string text;
};

// The expression's points, its font selected on the artist by the caller's scope.
ExpressionGeometry MeasureExpression(CExpression& e) {
    ExpressionGeometry g;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    CArtist* a = g_draw.artist;
    CScore* score = bar ? bar->GetScore() : nullptr;
    if (!bar || !staff || !a || e.RecordSizeField() < CExpression::kFixedSize) return g;
    g.text = e.GetDisplayText();
    // This font stays selected on return, and DrawShape relies on that to draw the text. Callers
    // therefore wrap the call in PushFont and PopFont.
    e.UseFont(e.GetFont());
    FontMetrics16 m;
    a->GetFontMetrics(&m);
    // A font that reports no ascent takes its size above the baseline, a quarter below.
    const int size = std::max(1, e.ScaleToView(e.GetFont().size));
    g.ascent = m.ascent > 0 ? m.ascent : size;
    g.descent = m.ascent > 0 ? m.descent : size / 4;
    g.s = staff->Space();
    g.start.x = bar->PositionToItemX(e.PositionField(), e.GetHorizontalOffset() + MarkStartDelta(e));
    g.start.y = staff->OffsetToY(e.GetVerticalOffset());
    if (score) {
        // The end bar counts from the current bar: in a score of 10 bars, an expression in the bar
        // with index 7 can reach at most 2 further. A larger value is written back to the record
        // clamped, with its position kept.
        const int most = std::max(0, score->GetBarCount() - bar->GetIndex() - 1);
        const int endBar = std::clamp<int>(e.GetEndBar(), 0, most);
        if (endBar != e.GetEndBar()) e.SetEnd(endBar, e.GetEndPosition());
    }
    g.end.x = bar->SpanPositionToX(e.GetEndBar(), e.GetEndPosition(), e.GetEndOffset() + EndDelta(e), true);
    // The end's height is relative to the start's vertical offset, so moving the expression up or
    // down carries its end along.
    g.end.y = staff->OffsetToY(e.GetVerticalOffset() + e.GetEndHeight());
    g.textEnd = g.start.x + a->TextWidth(g.text.c_str());
    // The end never lies left of the text's end, so an expression without a span has its end
    // handle just where the text stops.
    g.end.x = std::max<int>(g.end.x, g.textEnd);
    g.ok = true;
    return g;
}

// The record's own style wins. A line-less expression borrows style 3 while it is highlighted or
// being dragged, which also widens its rectangle, so bounds can change with the selection.
int ExpressionLineStyle(const CExpression& e) {
    if (e.GetLineStyle() != 0) return e.GetLineStyle();
    return MarkHighlighted(e) || (IsDragged(e) && DrawingFeedback()) ? 3 : 0;
}

// The key-switch label of an expression that plays one: "(" note name "-" key-switch name ")"
// of the track device's key-switch entry on the expression's pitch; empty when the preference
// is off, the device has no key switches or none sits on the pitch. The preference is the
// one that shows the voices' sound names (the key switches are the sound's own).
std::string KeySwitchLabel(const CExpression& e) {
    if (!e.HasPlayback() || IsPrinting() || !g_preferences.Byte(Preferences::kShowTrackVoiceNames)) return {};
    CTrkBar* trkBar = g_model.currentTrkBar;
    CTrack* track = trkBar ? trkBar->GetTrack() : nullptr;
    if (!track) return {};
    const int port = track->GetDevice();
    std::vector<VSTKeyEntry> table;
    // The mask limits the voice to 0 to 7 before its sound name is looked up.
    if (!GetVSTDeviceDefs()->GetKeySwitches(port, track->GetVoiceDefName(e.VoiceField() & 7), table)) return {};
    for (const VSTKeyEntry& k : table) {
        if (k.pitch != e.GetKeySwitchPitch()) continue;
        // Zeroed so that the label is built from a terminated, empty name if the port writes
        // nothing.
        char note[64] = {};
        GetMidiOutPorts()->GetNoteName(port, 0, 0, k.pitch, note, sizeof note);
        // The name's length is bounded by its array, since a name that fills it has no terminator.
        // The first entry on the pitch wins.
        return "(" + std::string(note) + "-" + std::string(k.name, strnlen(k.name, sizeof k.name)) + ")";
    }
    return {};
}

RECT ExpressionRect(const CExpression& e, const ExpressionGeometry& g) {
    RECT r{g.start.x, g.start.y - g.ascent, g.textEnd, g.start.y + g.descent};
    if (ExpressionLineStyle(e) == 0) {
        // At rest the rectangle is at least one staff space wide, so an expression with empty or
        // very short text can still be hit.
        if (!DrawingFeedback()) r.right = std::max<LONG>(r.right, g.start.x + g.s);
    } else {
        // The line ends at the measured end but at least one space past the text. DrawShape
        // computes the same right edge, and the two must agree or erasing would miss part of the
        // line.
        r.right = std::max(g.end.x, g.textEnd + g.s);
    }
    return r;
}

}  // namespace

// --- the dynamic -------------------------------------------------------------------------------

void DynamicBehaviour::OpenProperties(CScoreItem&, int, int) const { OpenCommand(kEditDynamicCommand); }

RECT* DynamicBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    const DynamicGeometry g = MeasureDynamic(*CDynamic::Of(&static_cast<CBarItem&>(item)));
    *rect = g.ok ? g.rect : RECT{};
    return rect;
}

void DynamicBehaviour::BeginDrag(CScoreItem& item) const {
    BarItemBehaviour::BeginDrag(item);
    // From here on the shared deltas apply to this item when it is measured; without this, EndDrag
    // would not fold them into the record either.
    g_viewDrag.dragItem = &item;
}

void DynamicBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto* d = CDynamic::Of(&static_cast<CBarItem&>(item));
    // The movement is added on each call, so dx and dy are increments since the last call, not
    // totals.
    g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + MarkUnits(drag->dx));
    d->SetVerticalOffset(d->GetVerticalOffset() + MarkUnits(drag->dy));
}

// The drop may place the item anew (which clears the deltas); what is left of them moves its
// offsets, and the drag is over for the item.
void DynamicBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    BarItemBehaviour::EndDrag(item, drag);
    auto* d = CDynamic::Of(&static_cast<CBarItem&>(item));
    if (g_viewDrag.dragItem == &item) {
        // Folding happens only if the item is still the dragged one, and after the base call, so
        // that deltas cleared by a new placement are not counted twice.
        d->SetHorizontalOffset(d->GetHorizontalOffset() + g_viewDrag.itemDragX);
        g_viewDrag.dragItem = nullptr;
    }
    g_viewDrag.itemDragX = 0;
}

void DynamicBehaviour::DrawShape(CBarItem& item) const {
    if (DataShown()) {
        item.DrawDataValue();
        return;
    }
    auto* d = CDynamic::Of(&item);
    CArtist* a = g_draw.artist;
    const DynamicGeometry g = MeasureDynamic(*d);
    if (!a || !g.ok) return;
    // Painting over has to come before the glyph, which it would otherwise cover. The area extends
    // at least one pixel above and below the measured rectangle.
    if (d->ErasesBackground() && !DrawingFeedback()) {
        const int unit = std::max(1, item.ScaleToPage(1));
        PaintOver(a, RECT{g.rect.left, g.rect.top - unit, g.rect.right, g.rect.bottom + unit});
    }
    a->PushColor();
    a->PushFont();
    d->SetDrawColor(MarkHighlighted(*d));
    SetItemMusicFont(a, g_model.currentStaff, *d);
    a->DrawGlyph(g.x, g.baseline, g.glyph);
    g_model.drawnPoint = POINT{g.x, g.baseline};
    a->PopFont();
    a->PopColor();
}

CBarItem* DynamicBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    g_viewDrag.itemDragX = 0;
    // Kept because the placement may change the location's track bar. The item is attached anew
    // only if the track differs afterwards, or if there was none before.
    CTrkBar* before = start.trkBar;
    if (CStaff* staff = start.staff ? start.staff : g_model.currentStaff) {
        const DynamicMark& mark = kDynamicMarks[CDynamic::Of(&item)->GetMark() & 15];
        // The given point is taken as the glyph's top, so it is moved down to the baseline. The
        // next step undoes the place C shift of MeasureDynamic: with place C at 600, measuring
        // adds 120 units and placing takes 120 off. The caller's location is changed by both.
        start.pointY += staff->ScaleQuarterSpaces(mark.above);
        start.pointY += staff->ScaleOffset(kDynamicReference - staff->GetPlaceC());
    }
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    if (placed && start.trkBar && (!before || before->GetTrackIndex() != start.trkBar->GetTrackIndex()))
        placed->AttachToTrack(start.trkBar->GetTrack());
    return placed;
}

// --- the hairpin -------------------------------------------------------------------------------

void marks::GetHairpinEnds(CBarItem& item, int* startX, int* endX) {
    // If the hairpin cannot be measured, both results are 0. Either pointer may be null.
    const HairpinGeometry g = MeasureHairpin(*CCresc::Of(&item));
    if (startX) *startX = g.start;
    if (endX) *endX = g.end;
}

void HairpinBehaviour::OpenProperties(CScoreItem&, int, int) const { OpenCommand(kEditHairpinCommand); }

RECT* HairpinBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& h = *CCresc::Of(&static_cast<CBarItem&>(item));
    const HairpinGeometry g = MeasureHairpin(h);
    *rect = RECT{};
    if (!g.ok) return rect;
    // Sorted because the end may lie left of the start, while a rectangle needs its left below its
    // right.
    RECT r = Normalised(g.start, g.top, g.end, g.bottom);
    if (h.IsTextForm())
        if (CArtist* a = g_draw.artist) {
            a->PushFont();
            h.UseFont(h.GetFont());
            // The text form ignores the opening: it reaches half the font's size above the centre
            // line, and further right if the text is longer than the span.
            r.top = g.y - h.ScaleToPage(h.GetFont().size) / 2;
            r.right = std::max<LONG>(r.right, TextFormEnd(a, h, g));
            r.bottom = std::max<LONG>(r.bottom, g.y);
            a->PopFont();
        }
    *rect = r;
    return rect;
}

// The handles are tested before the body, because their squares overlap it and would otherwise
// never be hit. The part found is left in the model globals, where DragBy reads it.
bool HairpinBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& h = *CCresc::Of(&item);
    const HairpinGeometry g = MeasureHairpin(h);
    if (!g.ok) return false;
    RECT r;
    GetBounds(item, &r);
    const bool crescendo = h.GetShape() == CCresc::kCrescendo;
    if (h.IsTextForm()) {
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
        // The last quarter of the text form acts as its end handle: from 100 to 180 that is x 160
        // onwards. The part reported depends on the shape, because DragBy moves the end through
        // the open side of a crescendo and through the point of a decrescendo.
        const bool endHandle = x >= r.right - (r.right - r.left) / 4;
        g_model.hitPart = std::int16_t(!endHandle ? kHairpinWhole : crescendo ? kHairpinBottom : kHairpinPoint);
        return true;
    }
    // Half a staff space, but at least 2 pixels, so the handles stay reachable in small views.
    const int half = std::max(2, g.s / 2);
    const int point = crescendo ? g.start : g.end, openEnd = crescendo ? g.end : g.start;
    // A double hairpin has no single point, so this test is skipped for it.
    if (!h.IsDouble() && MarkInSquare(point, g.y, x, y, half)) {
        g_model.hitPart = kHairpinPoint;
        return true;
    }
    if (MarkInSquare(openEnd, g.top, x, y, half)) {
        // Near a double hairpin's end mark the hit counts as the bottom part. DragBy treats top
        // and bottom alike unless modifierFlagA is set.
        const bool nearEnd = h.IsDouble() && h.GetMark(2) != 0 && std::abs(x - g.end) <= 2 * g.s;
        g_model.hitPart = std::int16_t(nearEnd ? kHairpinBottom : kHairpinTop);
        return true;
    }
    if (MarkInSquare(openEnd, h.IsDouble() ? g.y : g.bottom, x, y, half)) {
        g_model.hitPart = kHairpinBottom;
        return true;
    }
    // Between the two edge lines: each line's y at x by linear interpolation.
    const int left = std::min(g.start, g.end), right = std::max(g.start, g.end);
    // Equal ends are refused here because the length divides in the interpolation below.
    if (x < left || x > right || right == left) return false;
    int topY = g.top, bottomY = g.bottom;
    if (!h.IsDouble()) {
        // The distance is taken from the point, where the lines meet. With the point at x 100, y
        // 200, edges 180 and 220 and length 100, x 150 gives 190 and 210, and one pixel of
        // tolerance accepts 189 to 211. A double hairpin uses its whole box instead.
        const int t = std::abs(x - point), length = right - left;
        topY = g.y + MulDiv(g.top - g.y, t, length);
        bottomY = g.y + MulDiv(g.bottom - g.y, t, length);
    }
    if (y < std::min(topY, bottomY) - 1 || y > std::max(topY, bottomY) + 1) return false;
    g_model.hitPart = kHairpinWhole;
    return true;
}

void HairpinBehaviour::BeginDrag(CScoreItem& item) const {
    BarItemBehaviour::BeginDrag(item);
    g_viewDrag.dragItem = &item;
}

void HairpinBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& h = *CCresc::Of(&static_cast<CBarItem&>(item));
    const int dx = MarkUnits(drag->dx), dy = MarkUnits(drag->dy);
    const bool crescendo = h.GetShape() == CCresc::kCrescendo;
    int part = g_model.hitPart;
    // This modifier moves the hairpin as a whole, whichever part was hit.
    if (g_viewDrag.modifierFlagB) part = kHairpinWhole;
    switch (part) {
        case kHairpinPoint:
            if (crescendo)
                g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
            else
                g_viewDrag.dragEndOffsetX = std::int16_t(g_viewDrag.dragEndOffsetX + dx);
            // Only the centre moves; the openings change against it so that the open end's edges
            // stay put. From centre 480 with openings 60 and 60, a dy of 10 gives 490, 70 and 50,
            // and the edges are still 420 and 540.
            h.SetVerticalPosition(h.GetVerticalPosition() + dy);
            h.SetUpper(h.GetUpper() + dy);
            h.SetLower(h.GetLower() - dy);
            break;
        case kHairpinTop:
        case kHairpinBottom:
            // Three ways to drag the open end vertically: with modifierFlagA only the edge that
            // was hit moves; during feedback both openings change alike, so pulling up by 10
            // widens each by 10; otherwise the centre moves.
            if (g_viewDrag.modifierFlagA) {
                if (part == kHairpinTop)
                    h.SetUpper(h.GetUpper() - dy);
                else
                    h.SetLower(h.GetLower() + dy);
            } else if (DrawingFeedback()) {
                h.SetUpper(h.GetUpper() - dy);
                h.SetLower(h.GetLower() - dy);
            } else {
                h.SetVerticalPosition(h.GetVerticalPosition() + dy);
            }
            // The open end is a crescendo's end but a decrescendo's start, the mirror image of the
            // choice made for the point.
            if (crescendo)
                g_viewDrag.dragEndOffsetX = std::int16_t(g_viewDrag.dragEndOffsetX + dx);
            else
                g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
            break;
        default:
            // Both deltas grow alike, so the length is kept.
            g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
            g_viewDrag.dragEndOffsetX = std::int16_t(g_viewDrag.dragEndOffsetX + dx);
            h.SetVerticalPosition(h.GetVerticalPosition() + dy);
            break;
    }
    // The steps above can ask for an opening below zero: a lower opening of 5 with a dy of 10
    // gives -5. This must therefore follow each change to the openings.
    h.UncrossOpenings();
}

void HairpinBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    BarItemBehaviour::EndDrag(item, drag);
    auto& h = *CCresc::Of(&static_cast<CBarItem&>(item));
    // The start and the end carry separate deltas, so a drag of one side leaves the other's offset
    // as it was.
    if (g_viewDrag.dragItem == &item) {
        h.SetStartOffset(h.GetStartOffset() + g_viewDrag.itemDragX);
        h.SetEndOffset(h.GetEndOffset() + g_viewDrag.dragEndOffsetX);
        g_viewDrag.dragItem = nullptr;
    }
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragEndOffsetX = 0;
}

void HairpinBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    auto& h = *CCresc::Of(&static_cast<CBarItem&>(item));
    if (dy != 0)
        if (CStaff* staff = g_model.currentStaff) {
            // The old centre is needed after the record has moved on, since the rows below are
            // compared with where the edges lay before the step.
            const int centre = h.GetVerticalPosition();
            // Only the sign of dy counts: each call moves the centre by one step.
            const int next = staff->StepToNextY(centre, dy > 0 ? 1 : -1);
            h.SetVerticalPosition(next);
            // Each half-opening grows a unit at a time until its edge leaves its old row.
            for (int at : {CCresc::kUpper, CCresc::kLower}) {
                const bool upper = at == CCresc::kUpper;
                const int was = upper ? h.GetUpper() : h.GetLower();
                const int row = staff->OffsetToY(upper ? centre - was : centre + was);
                int v = was;
                // The limit ends the search even if the edge's row never changes.
                for (int i = 0; i < 4096; ++i) {
                    ++v;
                    if (staff->OffsetToY(upper ? next - v : next + v) != row) break;
                }
                if (upper)
                    h.SetUpper(v);
                else
                    h.SetLower(v);
            }
        }
    if (dx != 0)
        if (CBar* bar = g_model.currentBar) {
            h.SetPosition(bar->StepX(h.PositionField(), std::int16_t(dx)));
            h.SetEndPosition(bar->StepX(h.GetEndPosition(), std::int16_t(dx)));
        }
}

void HairpinBehaviour::DrawShape(CBarItem& item) const {
    if (DataShown()) {
        item.DrawDataValue();
        return;
    }
    DrawHairpin(*CCresc::Of(&item));
}

void HairpinBehaviour::DrawDataValue(CBarItem& item) const {
    auto& h = *CCresc::Of(&item);
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : nullptr;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (!a || !bar || !score) return;
    const int track = trkBar ? trkBar->GetTrackIndex() : 0;
    // The seven points at equal steps from the start to the end, carried across bar lines;
    // each drawn on its own bar's system.
    const int start = h.TimeField();
    // An end bar beyond the score falls back to the last bar.
    CBar* endBar = score->GetBar(std::min(bar->GetIndex() + std::max<int>(0, h.GetEndBar()), score->GetBarCount() - 1));
    // Ticks from start to end: the difference of the two positions plus the length of each bar
    // before the end bar. With bars of 1920 ticks, a start at 960 and an end at 480 in the next
    // bar, this is -480 + 1920 = 1440, so the points are 240 apart.
    int length = (endBar ? endBar->FractionToTick(h.GetEndPosition()) : 0) - start;
    for (int i = bar->GetIndex(); endBar && i < endBar->GetIndex(); ++i)
        if (CBar* b = score->GetBar(i)) length += b->GetLength();
    length = std::max(0, length);
    a->PushColor();
    a->SetRoleColor(MarkHighlighted(h) ? 9 : item.VoiceField());
    POINT last{};
    CLine* lastLine = nullptr;
    for (int i = 0; i < CCresc::kCurvePoints; ++i) {
        int t = start + i * length / 6;
        CBar* b = bar;
        // A point exactly on a bar line belongs to the next bar at tick 0; in the last bar it
        // stays where it is. In the example above, the point with index 4 falls at 1920 and moves
        // over.
        while (b && t >= b->GetLength() && !b->IsLast()) {
            t -= b->GetLength();
            b = score->GetBar(b->GetIndex() + 1);
        }
        CLine* line = b ? b->GetLine() : nullptr;
        CStaff* staff = line ? line->GetStaff(track) : nullptr;
        // A missing staff ends the walk rather than skipping a point, but the colour is still
        // restored below.
        if (!staff) break;
        const int y0 = staff->OffsetToY(staff->GetPlaceD()) - 2;
        const int x = b->TickToLinearX(t);
        // A value of 128 would fill the band's height: in a band 80 pixels high, 64 stands 40
        // above the base line.
        const int y = y0 - MulDiv(h.GetCurveValue(i), staff->ScaleLength(g_model.dataView.bandHeight), 128);
        a->Line(x, y, x, y0);
        a->FrameRect(RECT{x - 2, y - 2, x + 2, y + 2});
        // Each handle carries its point's index and the bar and tick it fell on. Feedback drawing
        // adds no handles.
        if (!g_draw.feedbackDrawing) DataHandles().push_back({&item, g_model.currentTrkBar, x, y, h.GetCurveValue(i), i, b, t});
        // Neighbouring points are joined only within one system; across a system break the line
        // would cut through the page.
        if (i > 0 && line == lastLine) a->ThickLine(last.x, last.y, x, y, 2);
        last = POINT{x, y};
        lastLine = line;
    }
    a->PopColor();
}

CBarItem* HairpinBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    auto& h = *CCresc::Of(&item);
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragEndOffsetX = 0;
    CTrkBar* before = start.trkBar;
    // Saved so that the hairpin keeps its height whatever the base placement does with the point's
    // y.
    const int centre = h.GetVerticalPosition();
    // Placed right to left: the start is where the drag ended.
    if (end.pointX < start.pointX) {
        // Only the x coordinates change places. Flipping the shape and the marks as well keeps the
        // picture as it was pulled out: a crescendo drawn from 300 back to 200 becomes a
        // decrescendo from 200 to 300.
        std::swap(start.pointX, end.pointX);
        h.FlipShape();
        h.SwapMarks();
    }
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    if (!placed) return nullptr;
    // Uses the returned item, which need not be the one passed in.
    CCresc::Of(placed)->SetVerticalPosition(centre);
    if (CScore* score = start.bar ? start.bar->GetScore() : nullptr)
        if (CZelDoc* doc = score->GetDocument()) doc->location = start;
    if (start.trkBar && (!before || before->GetTrackIndex() != start.trkBar->GetTrackIndex()))
        placed->AttachToTrack(start.trkBar->GetTrack());
    return placed;
}

// --- the expression ----------------------------------------------------------------------------

void marks::GetExpressionEnds(CBarItem& item, POINT* start, POINT* end) {
    CArtist* a = g_draw.artist;
    // Without an artist the caller's points are left untouched, so they need a value beforehand.
    if (!a) return;
    a->PushFont();
    const ExpressionGeometry g = MeasureExpression(*CExpression::Of(&item));
    a->PopFont();
    if (start) *start = g.start;
    if (end) *end = g.end;
}

void ExpressionBehaviour::OpenProperties(CScoreItem&, int, int) const { OpenCommand(kEditExpressionCommand); }

RECT* ExpressionBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& e = *CExpression::Of(&static_cast<CBarItem&>(item));
    *rect = RECT{};
    CArtist* a = g_draw.artist;
    if (!a) return rect;
    a->PushFont();
    const ExpressionGeometry g = MeasureExpression(e);
    a->PopFont();
    if (g.ok) *rect = ExpressionRect(e, g);
    return rect;
}

bool ExpressionBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& e = *CExpression::Of(&item);
    // An expression that is not shown on the staff can be hit only while it is selected.
    if (!e.IsSelectedBit() && !e.IsShownOnStaff()) return false;
    CArtist* a = g_draw.artist;
    if (!a) return false;
    a->PushFont();
    const ExpressionGeometry g = MeasureExpression(e);
    a->PopFont();
    if (!g.ok) return false;
    const int half = std::max(2, g.s / 2);
    // The end is tested first, because without a span it sits at the edge of the text and the
    // text's rectangle would claim part of its square.
    if (MarkInSquare(g.end.x, g.end.y, x, y, half)) {
        g_model.hitPart = kExpressionEnd;
        return true;
    }
    // With a visible span or an end in a later bar, the text moves the start alone; otherwise it
    // moves the whole. The part is set before the rectangle is tested, so it means something only
    // when the result is true.
    g_model.hitPart = std::int16_t(g.textEnd < g.end.x || e.GetEndBar() != 0 ? kExpressionStart : kExpressionWhole);
    const RECT r = ExpressionRect(e, g);
    return PtInRect(r, x, y);
}

void ExpressionBehaviour::BeginDrag(CScoreItem& item) const {
    BarItemBehaviour::BeginDrag(item);
    g_viewDrag.dragItem = &item;
    // The drag keeps the line style and shows a dotted line while the item has none.
    if (CDragTask* task = g_viewDrag.currentTask) task->startStaffPos = std::int16_t(CExpression::Of(&static_cast<CBarItem&>(item))->GetLineStyle());
}

void ExpressionBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& e = *CExpression::Of(&static_cast<CBarItem&>(item));
    const int dx = MarkUnits(drag->dx), dy = MarkUnits(drag->dy);
    const int part = g_model.hitPart;
    // The whole expression moves if it was hit as a whole, if modifierFlagB is set, or if its
    // start is dragged with modifierFlagA. Both deltas then grow alike and the span is kept.
    if ((part == kExpressionStart && g_viewDrag.modifierFlagA) || g_viewDrag.modifierFlagB || part == kExpressionWhole) {
        g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
        g_viewDrag.dragEndOffsetX = std::int16_t(g_viewDrag.dragEndOffsetX + dx);
        e.SetVerticalOffset(e.GetVerticalOffset() + dy);
    } else if (part == kExpressionStart) {
        g_viewDrag.itemDragX = std::int16_t(g_viewDrag.itemDragX + dx);
        e.SetVerticalOffset(e.GetVerticalOffset() + dy);
    } else if (part == kExpressionEnd) {
        // The end moves sideways only; dy is not used here.
        g_viewDrag.dragEndOffsetX = std::int16_t(g_viewDrag.dragEndOffsetX + dx);
        // Pulled out beyond its text, a line-less expression keeps a dotted line.
        if (drag->startStaffPos == 0 && dx > 0) drag->startStaffPos = 3;
    }
}

void ExpressionBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& e = *CExpression::Of(&static_cast<CBarItem&>(item));
    // Stores the style that the drag task carried since BeginDrag, including a dotted line gained
    // on the way. Without a task the style stays.
    if (drag) e.SetLineStyle(drag->startStaffPos);
    // Unlike the dynamic and the hairpin, the expression folds in its deltas before the base call.
    // They are already cleared when that runs, so it cannot apply them a second time.
    e.SetHorizontalOffset(e.GetHorizontalOffset() + g_viewDrag.itemDragX);
    e.SetEndOffset(e.GetEndOffset() + g_viewDrag.dragEndOffsetX);
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragEndOffsetX = 0;
    if (g_viewDrag.dragItem == &item) g_viewDrag.dragItem = nullptr;
    BarItemBehaviour::EndDrag(item, drag);
}

void ExpressionBehaviour::DrawShape(CBarItem& item) const {
    if (DataShown()) {
        item.DrawDataValue();
        return;
    }
    auto& e = *CExpression::Of(&item);
    CArtist* a = g_draw.artist;
    CStaff* staff = g_model.currentStaff;
    if (!a || !staff) return;
    if (!e.IsPrinted() && IsPrinting()) return;
    a->PushColor();
    a->PushFont();
    e.SetDrawColor(MarkHighlighted(e));
    // Also selects the text font, on which the text, the label and its width below depend.
    const ExpressionGeometry g = MeasureExpression(e);
    if (g.ok) {
        if (e.ErasesBackground() && !DrawingFeedback()) PaintOver(a, ExpressionRect(e, g));
        a->DrawText(g.start.x, g.start.y, g.text.c_str());
        g_model.drawnPoint = g.start;
        if (const std::string label = KeySwitchLabel(e); !label.empty()) {
            // The label goes three quarters of the font's size lower, plus at least one pixel: a
            // viewed size of 20 and a unit of 1 give 16.
            const int below = 3 * e.ScaleToView(e.GetFont().size) / 4 + std::max(1, e.ScaleToPage(1));
            if (e.ErasesBackground()) {
                const int w = a->TextWidth(label.c_str());
                PaintOver(a, RECT{g.start.x, g.start.y + below - g.ascent, g.start.x + w, g.start.y + below + g.descent});
            }
            a->DrawText(g.start.x, g.start.y + below, label.c_str());
        }
        const int style = ExpressionLineStyle(e);
        if (style != 0) {
            const int right = std::max(g.end.x, g.textEnd + g.s);
            staff->SetScaledPenWidth(10);
            // Styles count from one in the record, with 0 for no line, and from zero in the call,
            // so style 3 is passed as 2. The line runs level with the text's baseline and does not
            // use the end's height.
            a->ThickLine(g.textEnd, g.start.y, right, g.start.y, style - 1);
            const int hook = 3 * g.s / 4;
            // Bit 1 draws the hook upwards and bit 2 downwards, so 3 gives both. With a space of 8
            // each is 6 pixels long.
            if (e.GetEndHook() & 1) a->Line(right, g.start.y, right, g.start.y - hook);
            if (e.GetEndHook() & 2) a->Line(right, g.start.y, right, g.start.y + hook);
            a->SetPenWidth(20);
        }
    }
    a->PopFont();
    a->PopColor();
}

void ExpressionBehaviour::DrawDataValue(CBarItem& item) const {
    auto& e = *CExpression::Of(&item);
    if (!e.IsKind1()) {
        // An expression without a value (65535) has no stick: it would reach far off the page.
        if (e.GetValue() != 65535) BarItemBehaviour::DrawDataValue(item);
        return;
    }
    // A tempo expression: its start and end tempi, on a range of 300 beats per minute.
    item.VerifyTrack();
    // The full range of 300 beats is 30000, so tempi are held in hundredths: 120 beats are 12000,
    // two fifths of the height.
    DrawDataStalk(item, e.GetStartTempo(), 30000);
    if (e.GetEndTempo() != e.GetStartTempo()) {
        // Marks the second stalk as the end tempo's. The value is shared, so it must go back to 0
        // or later items would be taken for end tempi.
        DataHandleElement() = 1;
        DrawDataStalk(item, e.GetEndTempo(), 30000);
        DataHandleElement() = 0;
    }
}

CBarItem* ExpressionBehaviour::PlaceAtPoint(CBarItem& item, ScoreLocation& start, ScoreLocation& end) const {
    // Cleared because the item is about to take its place from the points; leftover deltas would
    // shift it again.
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragEndOffsetX = 0;
    CTrkBar* before = start.trkBar;
    CBarItem* placed = BarItemBehaviour::PlaceAtPoint(item, start, end);
    if (placed && start.trkBar && (!before || before->GetTrackIndex() != start.trkBar->GetTrackIndex()))
        placed->AttachToTrack(start.trkBar->GetTrack());
    return placed;
}
