// How a system draws itself on its page (opening barline, brackets, staves, track names and
// the time signatures of its start), how brackets are set and measured, and which of its parts
// lie under a point.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"

namespace {

constexpr int kSystemBrace = 1;
constexpr int kHookedBracket = 2;
constexpr int kBracketMiddle = 7;
constexpr int kSystemGroupRun = 127;
constexpr int kBraceGlyph = 62;
constexpr int kBracketGlyph = 188;
constexpr std::uint8_t kMeterRulesBit = 0x80;  // meter display flag 7 of a bar's meter

// The field is a byte offset inside the slot's record, and the value is signed: the stored x is
// normally negative because brackets stand left of the staff.
std::int16_t BracketWord(const CStaff* staff, int slot, int field) {
    return rec::Get<std::int16_t>(staff->Bracket(slot), std::size_t(field));
}

// A system without a staff array counts as having no staves, so the loops below simply do not run.
int StaffCount(CLine* line) { return line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0; }

// GetBracketRect answers with an all-zero rectangle when there is nothing to show, and this is how
// its callers notice it.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// A null bar gives false, so Draw can pass on GetFirstBar() before checking it.
bool BarAsksMeterRules(const CBar* bar) { return bar && (bar->GetMeter()->GetDisplayFlags() & kMeterRulesBit) != 0; }

void LineBehaviour::Draw(CScoreItem& item) const { static_cast<CLine&>(item).Draw(); }

// --- brackets ---------------------------------------------------------------------------------------

bool CLine::SetBracket(int kind, int first, int last, bool relayout) {
    // An index range outside the staves is refused before anything is written.
    const int n = StaffCount(this);
    if (first < 0 || last < first || last >= n) return false;
    // A group run takes no bracket slot. It sets the continue bit on each staff but the last and
    // clears it on the staff above, so that an earlier run ends there. With first 2 and last 4,
    // staves 2 and 3 are set, 1 is cleared and 4 keeps its flag. This path returns without a
    // layout, whatever relayout says.
    if (kind == kSystemGroupRun) {
        for (int i = first; i < last; ++i) {
            CStaff* st = GetStaff(i);
            st->SetStaffFlags(std::uint8_t(st->GetStaffFlags() | CStaff::kGroupContinuesBit));
        }
        if (first > 0) {
            CStaff* st = GetStaff(first - 1);
            st->SetStaffFlags(std::uint8_t(st->GetStaffFlags() & ~CStaff::kGroupContinuesBit));
        }
        return true;
    }
    // The top staff alone decides the slot; fill then writes that same slot number on the other
    // staves it marks.
    CStaff* top = GetStaff(first);
    int slot = 0;
    while (slot < CStaff::kBracketSlots && top->GetBracketKind(slot) != 0) ++slot;
    // A staff holds four brackets: a fifth is refused and nothing changes.
    if (slot == CStaff::kBracketSlots) return false;
    // Widths and x are in twentieths, the unit GetBracketRect passes to TwentiethsToView.
    const int w = kind == kSystemBrace ? 140 : 100;
    int base = 0;
    // Brackets nest outwards: a new one starts where the one in the slot before it ends. A first
    // bracket of width 100 gets x -100, and a brace added in the next slot gets -100 - 140 = -240.
    if (slot > 0) {
        base = BracketWord(top, slot - 1, CStaff::kBracketX);
    } else {
        // With its first slot free, the staff may still lie under a bracket opened higher up. Slot
        // 0 of the staves above is searched for one whose span reaches this staff, and the
        // leftmost x wins, so the new bracket is set outside it.
        bool found = false;
        for (int k = 0; k < first; ++k) {
            CStaff* st = GetStaff(k);
            const int kk = st->GetBracketKind(0);
            if (kk == 0 || kk == kBracketMiddle || k + st->GetBracketSpan(0) < first) continue;
            const int x = BracketWord(st, 0, CStaff::kBracketX);
            base = found ? std::min(base, x) : x;
            found = true;
        }
    }
    // The stored x is the left edge, base less the width. Top and bottom start at 0, which means
    // no shift from the staff lines.
    const auto fill = [&](CStaff* st, int k, int span) {
        std::uint8_t* b = st->Bracket(slot);
        b[CStaff::kBracketKind] = std::uint8_t(k);
        b[CStaff::kBracketSpan] = std::uint8_t(span);
        rec::Put<std::int16_t>(b, CStaff::kBracketTop, 0);
        rec::Put<std::int16_t>(b, CStaff::kBracketBottom, 0);
        rec::Put<std::int16_t>(b, CStaff::kBracketWidth, std::int16_t(w));
        rec::Put<std::int16_t>(b, CStaff::kBracketX, std::int16_t(base - w));
    };
    // The span counts the staves below the top one, so a bracket on a single staff has span 0.
    fill(top, kind, last - first);
    // Staves between the ends get the middle kind, which keeps the slot occupied without drawing.
    // For first 1 and last 4, staff 1 holds span 3, staves 2 and 3 are marked, and staff 4 gets no
    // mark.
    for (int i = first + 1; i < last; ++i) fill(GetStaff(i), kBracketMiddle, 0);
    if (relayout) UpdateBrackets();
    return true;
}

// Measures a bracket in view units, from the first to the last shown staff it covers. It also has
// a side effect: it sets the name indent of the staves in between, which UpdateBrackets relies on.
// An invalid index gives the empty rectangle and changes nothing.
RECT CLine::GetBracketRect(int staffIndex, int slot) {
    RECT r{0, 0, 0, 0};
    const int n = StaffCount(this);
    if (staffIndex < 0 || staffIndex >= n || slot < 0 || slot >= CStaff::kBracketSlots) return r;
    CStaff* staff = GetStaff(staffIndex);
    const int kind = staff->GetBracketKind(slot);
    const int span = staff->GetBracketSpan(slot);
    int firstShown = -1, lastShown = -1, shown = 0;
    for (int i = staffIndex; i <= staffIndex + span && i < n; ++i) {
        if (!GetStaff(i)->IsShown()) continue;
        if (firstShown < 0) firstShown = i;
        lastShown = i;
        ++shown;
    }
    // A bracket meant for several staves vanishes when just one of them is shown; one set on a
    // single staff has span 0 and stays.
    if (firstShown < 0 || (shown == 1 && span > 0)) return r;
    CStaff* top = GetStaff(firstShown);
    CStaff* bottom = GetStaff(lastShown);
    r.bottom = bottom->GetBottomLine() + TwentiethsToView(BracketWord(staff, slot, CStaff::kBracketBottom));
    r.top = top->GetTopLine() + TwentiethsToView(BracketWord(staff, slot, CStaff::kBracketTop));
    const int d = BracketWord(staff, slot, CStaff::kBracketX) - 20;
    int left = top->GetLeft() + TwentiethsToView(d);
    int width = 0;
    // The glyph can be measured only with an artist and a port. Without them the width stays 0 and
    // the rectangle counts as empty.
    if (CArtist* a = g_draw.artist; a && g_draw.currentPort) {
        if (kind == kSystemBrace) {
            width = GetFontSize() / 3;
        } else {
            a->SetMusicFont(top->GetFontSize());
            width = a->GlyphWidth(kBracketGlyph) + 1;
        }
    }
    // The glyph is aligned to the right edge of its stored box, so a narrow glyph stays close to
    // the staff. With x -100 and width 100, that edge is at -120 + 100 = -20 twentieths from the
    // staff's left.
    left = left + TwentiethsToView(BracketWord(staff, slot, CStaff::kBracketWidth)) - width;
    r.left = left;
    r.right = left + width;
    // The indent grows with the distance of the bracket: x -100 makes d -120 and the indent 180.
    // When several slots are measured in turn, the last one measured sets the value.
    for (int i = firstShown; i <= lastShown; ++i) GetStaff(i)->SetNameIndent(std::int16_t(60 - d));
    return r;
}

void CLine::DrawBracket(int staffIndex, int slot) {
    CArtist* a = g_draw.artist;
    const RECT r = GetBracketRect(staffIndex, slot);
    // The empty rectangle covers a bad index, hidden staves and a missing port in one test.
    if (!a || EmptyRect(r)) return;
    CStaff* staff = GetStaff(staffIndex);
    const int kind = staff->GetBracketKind(slot);
    if (kind == kSystemBrace) {
        RECT glyph = r;
        // The rectangle ends at the bottom line's y, so a pen thicker than one unit needs the
        // extra length to cover that line.
        glyph.bottom += staff->GetPenWidth() - 1;
        // The brace's font follows the height of the bracket, not of a staff: a height of 95 units
        // gives (95 + 1) / 4 = 24.
        a->SetMusicFont(int((r.bottom - r.top + 1) / 4));
        a->DrawGlyphInRect(glyph);
        return;
    }
    // The first shown staff the bracket covers gives the font size.
    CStaff* top = staff;
    for (int i = staffIndex; i <= staffIndex + staff->GetBracketSpan(slot) && i < StaffCount(this); ++i)
        if (GetStaff(i)->IsShown()) {
            top = GetStaff(i);
            break;
        }
    const int size = top->GetFontSize();
    a->SetMusicFont(size);
    const int staffHeight = top->GetBottomLine() - top->GetTopLine();
    // Only printing stacks glyphs, and only if the bracket is at least one staff high; otherwise a
    // single barline stroke does the work. The last glyph is set exactly at the bottom, since the
    // steps rarely end there.
    if (g_draw.printingDC && r.bottom - r.top >= staffHeight) {
        // The glyph is stacked down the bracket; each step is at least one unit, so a font of
        // size 1 still ends.
        const int step = std::max(1, size - 1);
        for (int y = r.top + staffHeight - 1; y < r.bottom; y += step) a->DrawGlyph(r.left, y, kBracketGlyph);
        a->DrawGlyph(r.left, r.bottom, kBracketGlyph);
    } else {
        a->DrawBarline(r.left, r.top, r.bottom, 8, 0);
    }
    if (kind == kHookedBracket) {
        a->DrawGlyph(r.left, r.top, 59);
        a->DrawGlyph(r.left, r.bottom + staff->GetPenWidth(), 60);
    }
}

// Draws the brackets that open on this staff. Middle marks are passed over because the opening
// staff draws the whole length.
void CLine::DrawBrackets(int staffIndex) {
    CStaff* staff = GetStaff(staffIndex);
    if (!staff) return;
    for (int slot = 0; slot < CStaff::kBracketSlots; ++slot) {
        const int kind = staff->GetBracketKind(slot);
        if (kind != 0 && kind != kBracketMiddle) DrawBracket(staffIndex, slot);
    }
}

namespace {

// The name a track shows on a system: its full name on the score's first system when the
// full-name flag is set, its abbreviation on later systems when that flag is set; else none.
const char* ShownName(CTrack* track, bool firstSystem) {
    // No name is returned as an empty string, never as null, so callers may test the first
    // character directly.
    if (!track) return "";
    const std::uint8_t flags = track->GetTrackFlags();
    if (firstSystem ? !(flags & 0x01) : !(flags & 0x02)) return "";
    return track->GetLabelText(firstSystem);
}

}  // namespace

// Measures brackets first, then names, and sets the system's indents from both before laying it
// out. placeStaves and measureHeader count only when justify is false.
void CLine::UpdateBrackets(bool justify, bool placeStaves, bool measureHeader) {
    MakeCurrent();
    CScore* score = GetScore();
    // The staves taken from their array, found once and not again for every staff (a track's
    // removal updates every system's brackets: 64 staves of 200 systems at 64 x 1,000).
    CStaffArray* const staves = GetStaffArray();
    const int n = staves ? staves->GetCount() : 0;
    const auto staffAt = [staves](int i) { return static_cast<CStaff*>(staves->GetAt(i)); };
    // The indents must go back to 60 before the measuring loop, because GetBracketRect raises them
    // as it goes; otherwise a removed bracket would leave its old indent behind.
    for (int i = 0; i < n; ++i) staffAt(i)->SetNameIndent(60);
    const int left = GetLeft();
    int b = 0;
    for (int i = 0; i < n; ++i) {
        CStaff* st = staffAt(i);
        for (int slot = 0; slot < CStaff::kBracketSlots; ++slot) {
            const int kind = st->GetBracketKind(slot);
            if (kind == 0 || kind == kBracketMiddle) continue;
            const RECT r = GetBracketRect(i, slot);
            if (EmptyRect(r)) continue;
            // b becomes the reach of the outermost bracket left of the system, in twentieths, and
            // is at least 0.
            b = std::max(b, ViewToTwentieths(left - int(r.left)));
        }
    }
    int names = 0;
    CArtist* a = g_draw.artist;
    const bool first = GetIndex() == 0;
    for (int i = 0; score && a && g_draw.currentPort && i < n; ++i) {
        CStaff* st = staffAt(i);
        CTrack* track = score->GetTrack(i);
        const char* text = ShownName(track, first);
        if (!st->IsShown() || !text[0]) continue;
        // The widest line of the name, in the font the label draws with.
        const int widest = track->MeasureLabel(text, first);
        // A negative label offset adds to the room needed, and 60 is the margin.
        names = std::max(names, ViewToTwentieths(widest) + 60 - track->GetLabelOffsetX(first));
    }
    // The name indent is the brackets' reach plus half the name width. With names 400 and b 120 it
    // is 320, and the left indent must then be at least 520. The left indent is only ever raised
    // here, so a wider one already set is kept.
    SetNameIndent(names / 2 + b);
    if (GetLeftIndent() < GetNameIndent() + names / 2) SetLeftIndent(GetNameIndent() + names / 2);
    if (justify) Relayout();
    else PlaceOnPage(placeStaves, measureHeader);
}

// --- drawing ------------------------------------------------------------------------------------------

void CLine::DrawStaves() {
    MakeCurrent();
    for (int i = 0; i < StaffCount(this); ++i) GetStaff(i)->Draw();
}

// Draws the opening barline, then staff by staff the brackets, lines, name and time signature, and
// last the meter rules that cross the staves. The early returns come before PushColor, so its
// PopColor at the end is always reached.
void CLine::Draw() {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    if (!a || !score) return;
    const int n = StaffCount(this);
    if (n == 0) return;
    if (g_model.highlightMode) {
        a->PushColor();
        a->SetColor(g_model.highlightColor);
    }
    if (!score->singleTrack) {
        a->SetMusicFont(GetFontSize());
        // The opening barline: from the first staff that joins it to the last shown staff.
        int i = GetFirstShownStaff();
        const int last = GetLastShownStaff();
        // The search also stops at a shown staff that merely continues a group. Since the barline
        // needs the joined bit, such a staff leaves the system without an opening line.
        while (i < last) {
            CStaff* st = GetStaff(i);
            if (st->IsShown() && (st->GetStaffFlags() & (CStaff::kJoinedBarlineBit | CStaff::kGroupContinuesBit)))
                break;
            ++i;
        }
        CStaff* top = GetStaff(i);
        if (top->GetStaffFlags() & CStaff::kJoinedBarlineBit)
            a->DrawBarline(GetLeft(), top->GetTopLine(), GetStaff(last)->GetBottomLine(), 0, 0);
    }
    a->SetMusicFont(GetStaff(0)->GetFontSize());
    CBar* firstBar = GetFirstBar();
    const bool rules = BarAsksMeterRules(firstBar);
    const bool firstSystem = GetIndex() == 0;
    bool meterDrawn = false;
    for (int i = 0; i < n; ++i) {
        CStaff* st = GetStaff(i);
        CTrack* track = score->GetTrack(i);
        // The selected flag is cleared on each staff and set again only for those in the update
        // area, so no mark survives from an earlier paint.
        st->SetSelected(false);
        // Brackets are drawn even from a hidden staff, because one that opens there may cover
        // shown staves below.
        DrawBrackets(i);
        bool drawn = false;
        if (st->IsShown()) {
            const int h = st->GetBottomLine() - st->GetTopLine();
            // The band reaches one staff height above and below, and 1440 twentieths to the left
            // for names and brackets. A staff from 100 to 124 is tested as 76 to 148.
            const RECT band{st->GetLeft() - TwentiethsToView(1440), st->GetTopLine() - h, st->GetRight(),
                            st->GetBottomLine() + h};
            drawn = RectsIntersect(band, g_model.updateRect);
            st->SetSelected(drawn);
        }
        // When meter rules are asked for, staves outside the update area are drawn too, as the
        // rules run across the system.
        if (!drawn && !rules) continue;
        st->Draw();
        if (g_model.showHandles) {
            a->DrawHandle(GetLeft(), st->GetMiddleY(), false);
            a->DrawHandle(GetRight(), st->GetMiddleY(), false);
        }
        const char* name = ShownName(track, firstSystem);
        if (name[0]) {
            int y = st->GetReferenceY();
            // The name of a grand staff sits halfway between its two staves: reference lines at
            // 100 and 180 put it at 140.
            if (i + 1 < n && track->IsGrandStaffTop()) y = (y + GetStaff(i + 1)->GetReferenceY()) / 2;
            track->DrawLabel(GetNameX(st), y, firstSystem);
        }
        if (firstBar && (st->GetDisplay() & CStaff::kMeterShownBit)) {
            int x = GetContentLeft();
            const int w = firstBar->GetMeterWidth();
            // A smaller staff draws a narrower sign, and half of the lost width centres it. For
            // width 600 at 75 percent the shift is (600 - 450) / 2 = 75 before scaling; at 100
            // percent or more nothing moves.
            const int shift = ScaleToView((w - w * st->GetScalePercent() / 100) / 2);
            if (shift > 0) x += shift;
            // The sign's drawn middle goes to a copy: drawing leaves the stored bar as it was.
            std::uint8_t words[12];
            std::memcpy(words, firstBar->Bytes() + CBar::kMeterDisplayWord, sizeof words);
            st->DrawTimeSignature(x, firstBar->GetMeter(), words);
            meterDrawn = true;
        }
    }
    if (rules && meterDrawn) DrawMeterRules(firstBar);
    if (g_model.highlightMode) a->PopColor();
}

void CLine::DrawMeterRules(CBar* bar) {
    CArtist* a = g_draw.artist;
    CScore* score = GetScore();
    if (!a || !bar || !score) return;
    const int n = StaffCount(this);
    const int x = bar->GetMeterX() + ScaleToView(bar->GetMeterWidth()) / 4;
    // The line thickness follows the largest shown staff and is at least 1 when drawn.
    int tallest = 0;
    for (int i = 0; i < n; ++i)
        if (GetStaff(i)->IsShown()) tallest = std::max(tallest, GetStaff(i)->ScaleLength(bar->GetMeterWidth() / 60));
    a->PushColor();
    if (!score->showColors) a->SetColor(0);
    // A run of staves outside the meter group joins the lower number above it to the upper
    // number of the next staff in the group.
    int openY = -1;
    // openY holds the start of a pending line, or -1 when none is pending. For staves grouped,
    // plain, plain, grouped, the second sets it, the third leaves it alone, and the fourth draws
    // down to its own position 4 and resets it.
    for (int i = 0; i < n; ++i) {
        CStaff* st = GetStaff(i);
        CTrack* track = score->GetTrack(i);
        if (!st->IsShown() || !track) continue;
        const bool grouped = track->IsMeterGroup();
        if (grouped) {
            const int upper = st->PositionToY(4);
            // A line shorter than the staff's height is left out, but the run is still closed.
            if (openY >= 0 && upper - openY >= st->GetBottomLine() - st->GetTopLine())
                a->LineWidth(x, openY, x, upper, std::max(1, tallest) * 20);
            openY = -1;
        } else if (openY < 0) {
            openY = st->PositionToY(-4);
        }
    }
    // A run still open after the last staff is drawn down to the bottom of the system.
    if (openY >= 0 && GetBottom() - openY > 0) a->LineWidth(x, openY, x, GetBottom(), std::max(1, tallest) * 20);
    a->PopColor();
}

// --- hit tests ---------------------------------------------------------------------------------------

bool CLine::HitTestBracket(int x, int y, int* staff) {
    const int n = StaffCount(this);
    for (int i = 0; i < n; ++i)
        for (int slot = 0; slot < CStaff::kBracketSlots; ++slot) {
            if (GetStaff(i)->GetBracketKind(slot) == 0) continue;
            if (PtInRect(GetBracketRect(i, slot), x, y)) {
                if (staff) *staff = i;
                g_model.currentBracketSlot = slot;
                return true;
            }
        }
    return false;
}

bool CLine::HitTestTrackName(int x, int y, int* track) {
    // A track's HitTest receives only the point, so this system has to be made current first.
    MakeCurrent();
    CScore* score = GetScore();
    if (!score) return false;
    // Each track answers for its own label on this system.
    for (int i = 0; i < StaffCount(this); ++i) {
        CTrack* t = score->GetTrack(i);
        if (t && t->HitTest(x, y)) {
            if (track) *track = i;
            return true;
        }
    }
    return false;
}

// Looks for a time signature under the point, in the first bar and in later bars that show one.
// The part and bar are stored in g_model only on a hit.
bool CLine::HitTestMeter(int x, int y, int* staff) {
    CScore* score = GetScore();
    CBar* bar = GetFirstBar();
    if (!score || !bar) return false;
    for (int b = 0; bar && b < GetBarCount(); ++b, bar = static_cast<CBar*>(bar->NextOrNull())) {
        const bool first = b == 0;
        if (!first && (bar->IsCovered() || !bar->HasBarFlag(CBar::kShowsMeterBit))) continue;
        for (int i = 0; i < StaffCount(this); ++i) {
            CStaff* st = GetStaff(i);
            CTrack* track = score->GetTrack(i);
            if (!st->IsShown() || !track || !track->IsMeterGroup()) continue;
            // The first bar counts if either the staff shows the system's opening meter or the bar
            // itself carries one.
            if (first && !(st->GetDisplay() & CStaff::kMeterShownBit) && !bar->HasBarFlag(CBar::kShowsMeterBit))
                continue;
            const int w = ScaleToView(bar->GetMeterWidth());
            // This is the right edge of the centred sign: width 40 at 50 percent is drawn 20 wide
            // after a shift of 10, so the area ends at 30.
            const int narrowed = w - (w - w * st->GetScalePercent() / 100) / 2;
            const int left = first ? GetContentLeft() : bar->GetMeterX();
            const int top = st->PositionToY(4), bottom = st->PositionToY(-4), mid = st->GetMiddleY();
            // Inside the sign the middle line divides part 2 above from part 3 below.
            const RECT whole{left, top, left + narrowed, bottom};
            int part = -1;
            if (PtInRect(whole, x, y)) part = y < mid ? 2 : 3;
            // Parts 0 and 1 are reached only when the whole sign was missed, so in effect they
            // catch the 2 units just above and just below it.
            const RECT upper{left, top - 2, left + narrowed, mid + 2};
            const RECT lower{left, mid - 2, left + narrowed, bottom + 2};
            if (part < 0 && PtInRect(upper, x, y)) part = 0;
            if (part < 0 && PtInRect(lower, x, y)) part = 1;
            if (part >= 0) {
                if (staff) *staff = i;
                g_model.currentMeterPart = part;
                g_model.currentBar = bar;
                return true;
            }
        }
    }
    return false;
}
