// The multi-bar rest on the page: the ends of its bar, the bar with its count, range and end
// strokes, its rectangle and handles, and the drags of its ends and count, which the user may
// carry to every track's multi-bar rest of the bar.
#include <algorithm>

#include "framework/DC.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "notation/MultiRest.h"
#include "notation/NoteStandIns.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "model/ViewDragGlobals.h"

namespace {

CMultiRest& MultiOf(CScoreItem& item) { return static_cast<CMultiRest&>(item); }

constexpr int kEditCommand = 4108;
constexpr int kOwnNumberKind = 3;
constexpr int kMinPercent = 10, kMaxPercent = 100;
// Handles of the item: the two ends and the count.
enum : int { kLeftEnd = 0, kCount = 1, kRightEnd = 2 };

// The distance of the count (and the range) from the staff's reference line.
int CountDistance(CMultiRest& m, const CStaff& staff) { return 3 * staff.Space() + staff.ScaleOffset(m.CountOffset()); }

// The bar-number item that governs the bar, when it is one that places its own numbers.
CBarItem* GoverningNumberItem(CBar& bar) {
    CBarItem* item = bar.GetBarNumberItem(false);
    return item && item->GetKind() != kOwnNumberKind ? item : nullptr;
}

}  // namespace

// Everything that needs the ends calls this, so drawing, bounds and hit testing agree. Without a
// current bar or staff both points stay at zero and the record is not changed.
void CMultiRest::GetEnds(POINT* left, POINT* right) {
    // This comes before the globals are read, since it can change the current staff.
    VerifyTrack();
    *left = POINT{};
    *right = POINT{};
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    CScore* score = g_model.currentScore;
    if (!bar || !staff) return;
    CLine* line = bar->GetLine();
    const int lineSpace = line ? line->GetSpace() : 0;
    // The span ends inside the score and never before the rest's own bar.
    const int first = bar->GetIndex();
    const int bars = score ? score->GetBarCount() : first + 1;
    // In a score of 15 bars, a span of 8 from index 10 would end at 17 and is cut to 14. The inner
    // max keeps the upper limit from falling below the lower one, which clamp requires.
    const int lastIndex = std::clamp(first + bar->GetMultiRestSpan() - 1, first, std::max(first, bars - 1));
    CBar* last = score ? score->GetBar(lastIndex) : nullptr;
    if (!last) last = bar;

    int lx = bar->GetLeft();
    if (bar->GetKeySigPart() != 0) lx += bar->GetKeySigPart();
    if (bar->HasBarFlag(CBar::kShowsMeterBit)) lx += bar->GetMeterPart() - lineSpace;
    // Without an opening sign the first bar of a line gains half a space on the left; with one,
    // the bar starts a full space later.
    if (bar->GetOpeningKind() == 0) {
        if (bar->IsFirstInLine()) lx -= lineSpace / 2;
    } else {
        lx += lineSpace;
    }
    // The right edge is that of the rest's own bar, but the closing sign and trailing width are
    // those of the last bar in the span.
    int rx = bar->GetRight();
    if (last->GetClosingKind() != 0 || (last->IsLast() && (!score || score->multiBarRestOption == 0)))
        rx -= last->GetTrailingWidth();

    // The default is written into the record, so a later change of the score's default no longer
    // affects this rest.
    if (Percent() == 0 && score) SetPercent(score->multiBarRestDefault);
    // Dividing by 200 gives each end half of what is left over: a width of 400 at 80 percent gives
    // 400 * 20 / 200 = 40 at each end and a bar of 320.
    const int inset = (rx - lx) * (100 - Percent()) / 200;
    lx += inset;
    rx -= inset;
    SetInset(std::int16_t(staff->UnscaleOffset(inset)));

    const int yr = staff->GetMiddleY();
    *left = POINT{lx, yr};
    *right = POINT{rx, yr};
    // Y grows downwards, so the left end drops and the right end rises, two spaces apart in all.
    if (Flags() & kSlanted) {
        left->y += staff->Space();
        right->y -= staff->Space();
    }
}

void MultiRestBehaviour::Draw(CScoreItem& item) const {
    auto& m = MultiOf(item);
    CArtist* a = g_draw.artist;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!a || !bar || !staff) return;
    // Hiding the count is allowed only beside a range, so the bit is cleared in the record itself,
    // not just for this drawing.
    if ((m.Flags() & CMultiRest::kHideCount) && !(m.Flags() & CMultiRest::kShowRange))
        m.SetFlags(std::uint8_t(m.Flags() & ~CMultiRest::kHideCount));
    // Matched by the PopFont at the end; a return between the two would leave the font stack
    // unbalanced.
    a->PushFont();
    POINT l, r;
    m.GetEnds(&l, &r);
    const int s = staff->Space();
    const int yr = staff->GetMiddleY();
    const int mid = l.x + (r.x - l.x) / 2;

    // With a space of 8 the bar is 7 thick and its y is raised by 3, which centres it on the line
    // between the ends.
    const int t = std::max(s - 1, 1);
    a->DrawMultiRestBar(l.x, l.y - t / 2, r.x, r.y - t / 2, l.x, l.y - t / 2, r.x, r.y - t / 2, t, true, true);

    const int n = bar->GetMultiRestSpan();
    // The range runs from f + 1 to f + n: a display number of 4 with a span of 3 prints 5 and 7.
    const int f = bar->GetDisplayNumber();
    const int d = CountDistance(m, *staff);
    const bool below = (m.Flags() & CMultiRest::kCountBelow) != 0;
    CScore* score = g_model.currentScore;
    FontMetrics16 fm;
    if (m.Flags() & CMultiRest::kShowRange) {
        if (score) m.UseFont(score->textFont1);
        a->GetFontMetrics(&fm);
        // The range takes the opposite side of the staff from the count, so the signs here are the
        // reverse of those for the count below.
        int y = below ? yr - d : yr + d + fm.ascent - fm.descent;
        bool shown = true;
        if (CBarItem* number = GoverningNumberItem(*bar)) {
            CStaff* before = g_model.currentStaff;
            // VerifyTrack may switch the current staff to the number item's. If it does, the range
            // is not drawn on this staff and the old staff is put back, because later drawing
            // relies on it. Otherwise the range takes the item's height when that lies on the
            // range's side.
            number->VerifyTrack();
            const int offset = number->GetVerticalOffset();
            if (g_model.currentStaff != before) {
                g_model.currentStaff = before;
                shown = false;
            } else if ((!below && offset > 0) || (below && offset < 0)) {
                y = staff->OffsetToY(offset + rec::Get<std::int16_t>(bar, CBar::kCoordB));
            }
        } else {
            CLine* line = g_model.currentLine;
            shown = !line || line->GetFirstShownStaff() == staff->GetIndex();
        }
        if (shown) {
            int x = mid;
            // When the last number has more digits than the first, as in 8 to 12, the pair moves
            // left to look centred.
            if ((f + 1 < 10 && 10 < f + n) || (f + 1 < 100 && 100 < f + n)) x -= s / 2;
            a->DrawNumberRight(x - s, y, f + 1);
            a->DrawNumber(x + s, y, f + n);
            // Halfway up the text: with ascent 10 and descent 2 the dash lies at y + 2 - 6, four
            // above the baseline.
            const int dashY = y + fm.descent - (fm.ascent + fm.descent) / 2;
            a->Line(x - s / 2, dashY, x + s / 2, dashY);
        }
    }
    if (!(m.Flags() & CMultiRest::kHideCount)) {
        if (score) m.UseFont(score->textFont5);
        // The metrics are read again because the count has its own font.
        a->GetFontMetrics(&fm);
        const int y = below ? yr + d + fm.ascent - fm.descent : yr - d;
        a->DrawNumberCentered(mid, y, n);
    }
    if (m.StrokeStyle() != 2) {
        const int w = std::max(staff->ScaleLength(m.StrokeStyle() == 0 ? 1 : 4), 1);
        const int mode = g_draw.currentPort ? g_draw.currentPort->GetROP2() : R2_COPYPEN;
        for (const RECT& stroke : {RECT{l.x, l.y - s, l.x + w, l.y + s}, RECT{r.x - w / 2, r.y - s, r.x - w / 2 + w, r.y + s}}) {
            // The strokes follow rubber-band drawing: erased in white mode, inverted in "not".
            if (mode == R2_WHITE)
                a->EraseRect(stroke);
            else if (mode == R2_NOT)
                a->InvertRect(stroke);
            else
                a->FillRectColor(stroke, 0);
        }
    }
    a->PopFont();
}

RECT* MultiRestBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& m = MultiOf(item);
    POINT l, r;
    m.GetEnds(&l, &r);
    const int s = g_model.currentStaff ? g_model.currentStaff->Space() : 0;
    // On a slant the right end is the higher one, so it gives the top: middle 100 and space 8 give
    // 92 to 108. A straight bar gives 96 to 104.
    if (m.Flags() & CMultiRest::kSlanted)
        *rect = RECT{l.x, r.y, r.x, l.y};
    else
        *rect = RECT{l.x, l.y - s / 2, r.x, r.y + s / 2};
    return rect;
}

// Leaves the part that was hit in g_model.hitPart, which DragBy and EndDrag read. The ends are
// tested before the count, and on a miss hitPart keeps its old value.
bool MultiRestBehaviour::HitTest(CScoreItem& item, int x, int y) const {
    auto& m = MultiOf(item);
    if (!m.IsShownOnStaff() && !m.IsSelectedBit()) return false;
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!bar || !staff) return false;
    POINT l, r;
    m.GetEnds(&l, &r);
    int part = -1;
    if (HitHandleSquare(x, y, l.x, l.y)) {
        part = kLeftEnd;
    } else if (HitHandleSquare(x, y, r.x, r.y)) {
        part = kRightEnd;
    } else {
        const int yr = staff->GetMiddleY();
        const int d = CountDistance(m, *staff);
        bool below = (m.Flags() & CMultiRest::kCountBelow) != 0;
        if (!below && (m.Flags() & CMultiRest::kShowRange)) {
            if (CBarItem* number = GoverningNumberItem(*bar)) below = number->GetVerticalOffset() < 0;
        }
        if (HitHandleSquare(x, y, bar->GetCenterX(), below ? yr + d + staff->Space() : yr - d)) part = kCount;
    }
    if (part < 0) return false;
    g_model.hitPart = std::int16_t(part);
    return true;
}

void MultiRestBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& m = MultiOf(item);
    const int part = g_model.hitPart;
    if (part == kCount) {
        // Moving away from the staff increases the offset on either side: a dy of 4 adds 4 below
        // the staff and takes off 4 above it.
        const int step = (m.Flags() & CMultiRest::kCountBelow) ? drag->dy : -drag->dy;
        m.SetCountOffset(std::int16_t(m.CountOffset() + step));
        return;
    }
    // Twenty units of dx make one percent and the rest is dropped, so 45 changes the length by 2.
    const int change = drag->dx / 20;
    // Pulling either end outwards lengthens the bar, hence the opposite signs. The clamp works on
    // the int, before the cast to a byte could wrap a negative result.
    const int percent = part == kLeftEnd ? m.Percent() - change : m.Percent() + change;
    m.SetPercent(std::uint8_t(std::clamp(percent, kMinPercent, kMaxPercent)));
}

void MultiRestBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& m = MultiOf(item);
    CScore* score = g_model.currentScore;
    CTrkBar* own = g_model.currentTrkBar;
    if (g_viewDrag.allTracksFlag && score && own) {
        const int barIndex = own->GetBarIndex();
        const bool count = g_model.hitPart == kCount;
        // Each track's bar is saved for undo before its rests are changed. The dragged rest's own
        // track is included, but the rest itself is skipped further down.
        for (int t = 0; t < score->GetTrackCount(); ++t) {
            CTrkBar* trkBar = score->GetTrkBar(t, barIndex);
            if (!trkBar) continue;
            trkBar->Invalidate();
            if (CZelDoc* doc = g_model.currentDoc) doc->SaveBarForUndo(t, barIndex);
            for (CBarItem* it = trkBar->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
                // A record too short for its own head ends the walk, as does the closing type 255.
                if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
                if (it == &m || it->IsRemoved() || it->TypeCode() != CMultiRest::kType) continue;
                if (it->RecordSizeField() < CMultiRest::kSize) continue;
                auto& other = static_cast<CMultiRest&>(*it);
                if (count) {
                    // Only the side bit is taken over; slant, range and stroke style stay as each
                    // rest has them.
                    other.SetFlags(std::uint8_t((other.Flags() & ~CMultiRest::kCountBelow) | (m.Flags() & CMultiRest::kCountBelow)));
                    other.SetCountOffset(m.CountOffset());
                } else {
                    other.SetPercent(m.Percent());
                    other.SetInset(std::int16_t(m.GetHorizontalOffset()));
                }
            }
        }
    }
    // The base class finishes the drag last, whether or not other tracks were changed.
    BarItemBehaviour::EndDrag(item, drag);
}

void MultiRestBehaviour::OpenProperties(CScoreItem& item, int x, int y) const {
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(kEditCommand);
}
