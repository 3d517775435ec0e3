// The drag of a mark on a note or rest: the whole mark moves (flipping across the note when
// dragged through it), a trill's wavy line starts or ends elsewhere (its end may reach into
// later bars), a jazz line's ends move, an arpeggio grows longer or changes its arrow.
#include <algorithm>

#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NoteBase.h"
#include "notation/NoteDrags.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "model/ViewDragGlobals.h"

namespace {
enum : std::uint8_t { kDragged = 0x01, kWavyLine = 0x02, kSide = 0x04, kFlipped = 0x08, kArrows = 0x30 };
// The meaning of these words follows the mark's code. Up to code 2, kEndY counts the bars from the
// note's bar to the line's end and kEndPosition is the position there; for 70 to 89, kExtent and
// kEndY place the far end from the start; for 30, kExtent is the length.
enum : int { kLineStart = 40, kExtent = 42, kEndY = 44, kEndPosition = 46 };
constexpr int kTrillGlyph = 172;

CRawHead* HeadOf(CScoreItem* item) {
    auto* bi = static_cast<CBarItem*>(item);
    return item && bi->IsNoteOrRest() ? static_cast<CRawHead*>(bi) : nullptr;
}

bool StemUp(const CRawHead& note) { return (rec::Get<std::uint8_t>(&note, CRawHead::kOwnBytes) & 1) != 0; }

// Page pixels to the staff's units (those of the mark offsets), the remainder kept in *rest.
int ToUnits(const CStaff* staff, int px, std::int32_t* rest) {
    // The pixels that 100 units take up, kept at 1 or more because it divides. At 40 pixels, a
    // move of 3 gives 300 / 40 = 7 units and leaves 20; a further move of 1 gives 120 / 40 = 3 and
    // leaves nothing.
    const int per100 = staff ? std::max(1, staff->ScaleOffset(100)) : 5;
    *rest += px * 100;
    const int units = *rest / per100;
    *rest -= units * per100;
    return units;
}

void AddWord(NoteMark* mark, int offset, int delta) { mark->SetWord(offset, std::int16_t(mark->GetWord(offset) + delta)); }
}  // namespace

// The side rule: a vertical move of a mark above or below the note; dragged across the note it
// goes to the other side once, its y offset reset.
static void SideRule(NoteMark* mark, CRawHead& note, int staffPos, int du) {
    // The limits lie apart so that a mark does not jump back and forth. With the stem up, top head
    // 4 and bottom head 2, an unflipped mark crosses at 6 or more and a flipped one returns at 0
    // or less. Callers pass the vertical move in du.
    const bool up = StemUp(note);
    const int stemSide = up ? note.GetTopHeadPos() : note.GetBottomHeadPos();
    const int farSide = up ? note.GetBottomHeadPos() : note.GetTopHeadPos();
    std::uint8_t f = mark->Flags();
    if (!(f & kFlipped)) {
        if (staffPos > stemSide + 1) {
            mark->SetFlags(std::uint8_t((f ^ kSide) | kFlipped));
            mark->SetYOffset(0);
        } else {
            AddWord(mark, NoteMark::kYOffset, du);
        }
    } else {
        if (staffPos < farSide - 1) {
            mark->SetFlags(std::uint8_t((f ^ kSide) & ~kFlipped));
            mark->SetYOffset(0);
        } else {
            // While flipped, the y offset counts the other way, so the move is taken off.
            AddWord(mark, NoteMark::kYOffset, -du);
        }
    }
}

// Picks the mark by g_model.hitPart and the handle by the point where the drag began. If it finds
// no mark, mark stays null and the other three methods return at once.
void CDragMark::BeginItemDrag() {
    CRawHead* note = HeadOf(item);
    mark = nullptr;
    if (!note || !score || !document) return;
    markIndex = g_model.hitPart;
    if (markIndex < 0 || markIndex >= note->MarkCount()) return;
    mark = note->GetMark(markIndex);
    if (CBar* bar = score->GetBar(document->location.barIndex)) noteX = bar->PositionToItemX(note->PositionField(), 0);
    RECT r{};
    note->GetMarkRect(&r, markIndex);
    upperHalf = mark->GetGlyph() == kTrillGlyph ? (start.y < r.top + (r.bottom - r.top) / 2) : 1;
    handle = kStartHandle;
    const int code = mark->Code();
    CArtist* artist = g_draw.artist;
    const int glyphWidth = artist ? artist->GlyphWidth(kTrillGlyph) : int(r.bottom - r.top);
    if (code <= 1) {
        // With a rectangle from 100 to 200 and a glyph 20 wide, a start at up to 120 keeps the
        // start handle, 121 to 149 takes the line and 150 onwards the end.
        if (start.x > r.left + glyphWidth) {
            handle = start.x < (r.left + r.right) / 2 ? kLineHandle : kEndHandle;
            upperHalf = 0;
        }
    } else if (code == 2) {
        if (start.x > r.left + glyphWidth / 2) {
            handle = kEndHandle;
            upperHalf = 0;
        }
    } else if (code != 30) {
        handle = kWholeMark;
        if (mark->IsCode70To75Or80Or81()) {
            const CStaff* staff = g_model.currentStaff;
            const int half = staff ? std::max(1, staff->Space() / 2) : 3;
            const POINT at = note->PlaceMark(noteX, mark);
            const auto near = [&](POINT p) {
                return start.x >= p.x - half && start.x <= p.x + half && start.y >= p.y - half && start.y <= p.y + half;
            };
            const int ex = staff ? staff->ScaleOffset(mark->GetWord(kExtent)) : mark->GetWord(kExtent);
            const int ey = staff ? staff->ScaleOffset(mark->GetWord(kEndY)) : mark->GetWord(kEndY);
            // Each end answers within half a staff space either way; the start is tested first and
            // wins where the two overlap.
            if (near(at))
                handle = kStartHandle;
            else if (near(POINT{at.x + ex, at.y + ey}))
                handle = kEndHandle;
        }
    }
    mark->SetFlags(std::uint8_t(mark->Flags() | kDragged));
}

void CDragMark::MoveItemDrag() {
    CRawHead* note = HeadOf(item);
    if (!note || !mark) return;
    note->Invalidate();
    const CStaff* staff = g_model.currentStaff;
    // Each axis keeps its own remainder between calls, so a slow drag loses no fractions of a
    // unit.
    const int du = ToUnits(staff, dx, &counters[0]);
    const int dv = ToUnits(staff, dy, &counters[1]);
    const int code = mark->Code();
    const bool up = StemUp(*note);
    if (code >= 70 && code <= 89) {
        if (handle == kWholeMark) {
            AddWord(mark, NoteMark::kXOffset, du);
            AddWord(mark, NoteMark::kYOffset, mark->GetPlacementKind() == 0 && up ? dv : -dv);
        } else if (handle == kStartHandle) {
            AddWord(mark, NoteMark::kXOffset, du);
            AddWord(mark, NoteMark::kYOffset, -dv);
            // The far end is stored relative to the start, so it must give back the move to stay
            // put: offset 10 and extent 40 moved by 5 become 15 and 35, still ending at 50.
            AddWord(mark, kExtent, -du);
            AddWord(mark, kEndY, -dv);
        } else if (handle == kEndHandle) {
            AddWord(mark, kExtent, du);
            AddWord(mark, kEndY, dv);
        }
        return;
    }
    if (handle == kWholeMark) {
        AddWord(mark, NoteMark::kXOffset, du);
        SideRule(mark, *note, targetStaffPos, dv);
        return;
    }
    if (!horizontal) {
        if (code == 30) {
            // Both arrow bits are cleared before one is set, so reversing the drag replaces the
            // arrow.
            if (g_viewDrag.modifierFlagB && dv != 0)
                mark->SetFlags(std::uint8_t((mark->Flags() & ~kArrows) | (dv > 0 ? 0x10 : 0x20)));
            if (!upperHalf)
                mark->SetWord(kExtent, std::int16_t(std::max(0, mark->GetWord(kExtent) + dv)));
            else
                AddWord(mark, NoteMark::kYOffset, dv);
        } else if (code <= 2 && handle != kStartHandle) {
            AddWord(mark, kExtent, dv);
        } else {
            SideRule(mark, *note, targetStaffPos, dv);
        }
        return;
    }
    if (handle == kStartHandle) {
        AddWord(mark, NoteMark::kXOffset, du);
    } else if (code <= 2) {
        if (handle == kLineHandle) {
            AddWord(mark, kLineStart, du);
        } else if (handle == kEndHandle) {
            AddWord(mark, kEndPosition, positionStep);
            // Going back past a bar's start lands at the end of the bar before: position 10 moved
            // by -30 becomes 1023 with one bar fewer. In the note's own bar the end stops at the
            // note's position.
            if (mark->GetWord(kEndY) > 0 && mark->GetWord(kEndPosition) < 0) {
                mark->SetWord(kEndPosition, 1023);
                AddWord(mark, kEndY, -1);
            } else if (mark->GetWord(kEndY) == 0 && mark->GetWord(kEndPosition) < note->PositionField()) {
                mark->SetWord(kEndPosition, note->PositionField());
            }
        }
    }
}

void CDragMark::EndItemDrag() {
    CRawHead* note = HeadOf(item);
    if (!note || !mark) return;
    mark->SetFlags(std::uint8_t(mark->Flags() & ~kDragged));
    if (mark->Code() <= 1) {
        // The drag lets the position run past the bar; here the excess becomes whole bars, so 2500
        // turns into 452 two bars further on. Exactly 1024 stays.
        while (mark->GetWord(kEndPosition) > 1024) {
            AddWord(mark, kEndPosition, -1024);
            AddWord(mark, kEndY, 1);
        }
    }
    // Only code 30 leads to new spacing here, and the bar is respaced before its line is
    // rejustified.
    if (mark->Code() == 30 && moved && g_preferences.Byte(Preferences::kSpace) && score && document) {
        if (CBar* bar = score->GetBar(document->location.barIndex)) {
            bar->Respace();
            if (CLine* line = document->location.system) line->Rejustify(true);
        }
    }
    RECT r{};
    note->GetMarkRect(&r, markIndex);
    if (document) AddDirtyRect(r, document->location.pageIndex);
    // From here on the other methods do nothing until BeginItemDrag picks a mark again.
    mark = nullptr;
}

void CDragMark::DrawDragImage() {
    CRawHead* note = HeadOf(item);
    if (!note || !mark) return;
    note->VerifyTrack();
    note->DrawMark(noteX, mark);
}
