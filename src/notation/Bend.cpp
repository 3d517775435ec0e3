// The bend and the lines built on its record (groups, barres, pedal lines): points, drawing,
// bounds, hits, drags, label steps, creation defaults, note marks and stored form.
#include <algorithm>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Arith.h"
#include "model/DragTask.h"
#include "model/ItemClass.h"
#include "model/ItemFactory.h"
#include "model/ItemPlayAction.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationGlobals.h"
#include "notation/PedalDrag.h"
#include "notation/RawNote.h"
#include "notation/TieType.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {

// Stored in g_model.hitPart to mean that the drag moves the item as a unit; the DragBy handlers
// test for it before they look at single handles.
constexpr int kWhole = TieTypeBehaviour::kWholeItem;
// The first string of the label amounts (0-12 quarters of a bend).
constexpr unsigned kLabelStrings = 6100;
// The glyphs of the groups' kinds, and the wave glyphs of bends of kind 7 and up.
constexpr int kGroupOpen = 254, kGroupClose = 255, kGroupSingle = 250, kGroupOther = 251;
// Indexed by kind - 7, so the seven entries serve kinds 7 to 13; DrawLine checks that range before
// indexing.
constexpr int kVibratoGlyphs[7] = {228, 229, 230, 231, 232, 233, 162};

CBend& BendOf(CScoreItem& item) { return static_cast<CBend&>(item); }

// The staff of end 0 (the item's track offset by its start staff offset) or the current one.
CStaff* StartStaff(const CTieType& item) {
    CLine* line = g_model.currentLine;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (!line) return g_model.currentStaff;
    // Without a track bar the count starts at track 0, and the max below keeps a negative staff
    // offset from asking for a staff before the first.
    const int track = trkBar ? trkBar->GetTrackIndex() : 0;
    CStaff* s = line->GetStaff(std::max(0, track + item.StartStaffOffset()));
    return s ? s : g_model.currentStaff;
}

int Space() { return g_model.currentStaff ? g_model.currentStaff->Space() : 6; }
// With no staff the scale assumes a spacing of 6, the same fallback Space() gives: 120 units come
// out as 6 and 40 units as 2.
int Offset(int units) { return g_model.currentStaff ? g_model.currentStaff->ScaleOffset(units) : units * 6 / 120; }
int HandleHalf() { return g_draw.artist ? g_draw.artist->Scale(2) : 2; }
bool InSquare(const POINT& p, int x, int y, int half) {
    return x >= p.x - half && x <= p.x + half && y >= p.y - half && y <= p.y + half;
}
// The label square: one line spacing, its bottom-left corner the anchor.
bool InLabel(const POINT& anchor, int x, int y) {
    const int s = Space();
    return x >= anchor.x && x <= anchor.x + s && y >= anchor.y - s && y <= anchor.y;
}
// Grows r just enough to take in the point. The rectangle must already hold a real point, since a
// zeroed one would stretch the result to the origin.
void Union(RECT& r, int x, int y) {
    r.left = std::min<LONG>(r.left, x);
    r.top = std::min<LONG>(r.top, y);
    r.right = std::max<LONG>(r.right, x);
    r.bottom = std::max<LONG>(r.bottom, y);
}
// The current font's height (ascent and descent) in view units.
int FontHeight(CArtist& a) {
    FontMetrics16 m;
    a.GetFontMetrics(&m);
    return a.Scale(m.ascent + m.descent);
}

// The sub-tool the palettes chose (0 without the hook).
int SubTool() { return ChosenSubTool() ? ChosenSubTool()() : 0; }

// The common creation steps: the base placement, the type, the staff position of the click for
// both ends and the end at the start.
void PlaceBase(CBend& b, const ScoreLocation& location, int type) {
    BarItemBehaviour::Bare().PlaceAt(b, location);
    b.SetType(type);
    // Groups want the opposite default, so GroupBehaviour::PlaceAt clears this bit after the call.
    b.SetAboveBit(true);
    b.SetStartY(location.staffPosition);
    b.SetEndY(location.staffPosition);
    // Copied from the position the base placement has just set, so that step must come first. The
    // item starts with no length, and the kinds that need some widen it afterwards.
    b.SetEndPositionField(b.PositionField());
}

}  // namespace

// --- the bend -----------------------------------------------------------------------------------------

const BendBehaviour& BendBehaviour::Instance() {
    static const BendBehaviour behaviour;
    return behaviour;
}

// The strings cover magnitudes only: the sign is stripped, the magnitude is held to kMaxLabel so
// the id stays inside the label range, and a minus is put back in front. An amount of -2 loads
// string 6102 and shows it with "-".
std::string BendBehaviour::LabelText(int amount) {
    char text[32] = {};
    LoadResString(kLabelStrings + unsigned(std::min(std::abs(amount), int(CBend::kMaxLabel))), text);
    return amount < 0 ? "-" + std::string(text) : std::string(text);
}

int BendBehaviour::GetKind(CScoreItem& item) const { return BendOf(item).Kind(); }

int BendBehaviour::GetWantedSize(CScoreItem& item) const {
    auto& b = BendOf(item);
    // Takes the larger of what the fields need and what the record already has, so a record with
    // extra bytes is not cut down.
    return std::max(b.WantedSize(), int(GetItemRecordSize(&item)));
}

// Fills p with the start, the inner points and the end, in that order, and returns how many were
// written. Drawing, bounds and hit testing share this order, so an index into p is also a handle
// number. The caller's array must hold kMaxPoints entries.
int BendBehaviour::GetPoints(CTieType& item, POINT* p) const {
    auto& b = static_cast<CBend&>(item);
    POINT p0{}, p1{};
    EndPoints(b, &p0, &p1);
    // Two slots stay reserved for the ends, however many points the record claims.
    const int n = std::min(b.PointCount(), kMaxPoints - 2);
    p[0] = p0;
    CBar* bar = g_model.currentBar;
    CStaff* staff = StartStaff(b);
    for (int i = 0; i < n; ++i) {
        const int at = b.PositionField() + b.GetPointValue(i);
        // Divides rounding down, so a point dragged left of the bar still gets a position from 0
        // to 1023. For at = 1300 this gives bar 1, position 276; for at = -1 it gives bar -1,
        // position 1023, where plain division would give bar 0 and a negative position.
        const int bars = at >= 0 ? at / 1024 : -((1023 - at) / 1024);
        p[i + 1].x = bar ? bar->SpanPositionToX(bars, at - 1024 * bars, b.StartDx(), true) : p0.x;
        // Inner points store their height relative to the start, so moving the start carries them
        // along.
        p[i + 1].y = p0.y + (staff ? staff->ScaleOffset(b.PointDy(i)) : 0);
    }
    p[n + 1] = p1;
    // A notched pedal line is level, so its end takes the start's height whatever offset is
    // stored.
    if (b.IsPedal() && b.Kind() == CPedal::kNotched) p[n + 1].y = p0.y;
    return n + 2;
}

// Lists the visible labels, the end's first and then those of the inner points, and returns their
// number. An amount of 0 means no label and takes no slot. Both arrays need 1 + kMaxPoints
// entries; drawing and bounds use the same list, which keeps them in agreement.
int BendBehaviour::LabelAnchors(CBend& b, const POINT* p, int n, POINT* anchors, int* amounts) const {
    int k = 0;
    if (b.EndLabel() != 0) {
        anchors[k] = POINT{p[n - 1].x + Offset(b.EndLabelDx()), p[n - 1].y + Offset(b.EndLabelDy())};
        amounts[k++] = b.EndLabel();
    }
    // Bounded by the points GetPoints produced as well as by the record's count, because GetPoints
    // may have capped the number.
    for (int i = 0; i + 2 < n && i < b.PointCount(); ++i) {
        if (b.PointLabel(i) == 0) continue;
        anchors[k] = POINT{p[i + 1].x + Offset(b.PointLabelDx(i)), p[i + 1].y + Offset(b.PointLabelDy(i))};
        amounts[k++] = b.PointLabel(i);
    }
    return k;
}

// Draws the labels first and then the shape for the kind, using the points as GetPoints ordered
// them. A kind whose inner points are not there draws its labels but no shape.
void BendBehaviour::DrawLine(CTieType& item, POINT* p, int n) const {
    auto& b = static_cast<CBend&>(item);
    CArtist* a = g_draw.artist;
    if (!a || n < 2) return;
    const int s = Space();
    // The width follows half the spacing's distance from 6, in integer steps: spacing 6 gives 15,
    // spacing 4 gives 12 and spacing 10 gives 20.
    a->SetPenWidth(15 * (6 - (6 - s) / 2) / 6);
    a->PushFont();
    POINT anchors[1 + kMaxPoints];
    int amounts[1 + kMaxPoints];
    const int labels = LabelAnchors(b, p, n, anchors, amounts);
    if (labels > 0) {
        CScore* score = g_model.currentScore;
        FontRef font = score ? score->textFont1 : FontRef{};
        font.size = 8;
        b.UseFont(font);
        for (int i = 0; i < labels; ++i) a->DrawText(anchors[i].x, anchors[i].y, LabelText(amounts[i]).c_str());
    }
    // Outside the label test because the push above also happens when there are no labels.
    a->PopFont();
    const int kind = b.Kind();
    const POINT& e = p[n - 1];
    switch (kind) {
        case 0: a->DrawArcShape(p[0].x, p[0].y, e.x, e.y, true, s); break;
        case 1: a->DrawArcShape(p[0].x, p[0].y, e.x, e.y, false, s); break;
        case 2:
        case 3:
            // Kinds 2 and 3 bend to one inner point and release from it, so p[1] must be an inner
            // point and not the end.
            if (n < 3) break;
            a->DrawArcShape(p[0].x, p[0].y, p[1].x, p[1].y, kind == 2, s);
            a->DrawArcShape(p[1].x, p[1].y, e.x, e.y, false, s);
            break;
        case 4:
        case 5:
            // The hold between the two arcs needs two inner points, p[1] and p[2].
            if (n < 4) break;
            a->DrawArcShape(p[0].x, p[0].y, p[1].x, p[1].y, kind == 4, s);
            a->ThickLineAlt(p[1].x, p[1].y, p[2].x, p[2].y, 1);
            a->DrawArcShape(p[2].x, p[2].y, e.x, e.y, false, s);
            break;
        case 6:
            if (n < 3) break;
            a->LineAlt(p[0].x, p[0].y, p[1].x, p[1].y);
            a->LineAlt(p[1].x, p[1].y, e.x, e.y);
            break;
        default:
            // The range test guards the table: a kind outside 0 to 13 draws no shape.
            if (kind >= 7 && kind <= 13) a->DrawGlyphRun(p[0].x, p[0].y, e.x, e.y, kVibratoGlyphs[kind - 7]);
            break;
    }
    const int hit = g_model.hitPart;
    // Reports the grabbed handle as the drawn point. Label hits are negative and whole-item drags
    // have no handle, so both fall back to the start.
    g_model.drawnPoint = (!g_notation.anchorAtStart && hit != kWhole && hit >= 0 && hit < n) ? p[hit] : p[0];
    a->SetPenWidth(20);
}

// Encloses the points and the label squares. The rectangle is seeded from the start point so that
// Union has something real to grow.
RECT* BendBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& b = BendOf(item);
    POINT p[kMaxPoints];
    const int n = GetPoints(b, p);
    RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) Union(r, p[i].x, p[i].y);
    // This margin applies to the points alone; the later one applies to labels too. A lone point
    // at x = 100 therefore spans 97 to 103.
    r.left -= 1, r.top -= 1, r.right += 1, r.bottom += 1;
    POINT anchors[1 + kMaxPoints];
    int amounts[1 + kMaxPoints];
    const int labels = LabelAnchors(b, p, n, anchors, amounts);
    const int s = Space();
    for (int i = 0; i < labels; ++i) {
        // The two corners of the square InLabel tests: the anchor is bottom left, so the square
        // reaches one spacing up and one to the right.
        Union(r, anchors[i].x, anchors[i].y - s);
        Union(r, anchors[i].x + s, anchors[i].y);
    }
    r.left -= 2, r.top -= 2, r.right += 2, r.bottom += 2;
    *rect = r;
    return rect;
}

// Records what was hit in g_model.hitPart, which StepLabel and DragBy decode later: 0 to n - 1 for
// the points, -1 for the end label and -2 - i for the label of inner point i. On a miss hitPart is
// left as it was.
bool BendBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& b = BendOf(item);
    POINT p[kMaxPoints];
    const int n = GetPoints(b, p);
    const int half = HandleHalf();
    // Handles are tried before labels and in point order, so where the start and another handle
    // overlap, the start wins.
    for (int i = 0; i < n; ++i)
        if (InSquare(p[i], x, y, half)) {
            g_model.hitPart = std::int16_t(i);
            return true;
        }
    if (b.EndLabel() != 0 &&
        InLabel(POINT{p[n - 1].x + Offset(b.EndLabelDx()), p[n - 1].y + Offset(b.EndLabelDy())}, x, y)) {
        g_model.hitPart = -1;
        return true;
    }
    for (int i = 0; i + 2 < n; ++i) {
        if (b.PointLabel(i) == 0) continue;
        if (InLabel(POINT{p[i + 1].x + Offset(b.PointLabelDx(i)), p[i + 1].y + Offset(b.PointLabelDy(i))}, x, y)) {
            // The label of inner point 0 becomes -2 and that of point 1 becomes -3; -2 - index
            // turns the code back into the point number.
            g_model.hitPart = std::int16_t(-2 - i);
            return true;
        }
    }
    return false;
}

// Changes a label's amount by one per call. Either the handle or its label may be grabbed, and
// both lead to the same amount.
void BendBehaviour::StepLabel(CBend& b, const CDragTask& drag) const {
    const int index = g_model.hitPart;
    if (index == kWhole) return;
    const int count = b.PointCount();
    // Integer division makes a movement of one unit count as none. Beyond that the distance does
    // not matter, just the direction: dy = -5 gives d = -2 and raises the amount by 1.
    const int d = drag.dy / 2;
    if (d == 0) return;
    const int step = d > 0 ? -1 : 1;
    // Amounts may go below zero, and stop at kMaxLabel in both directions.
    const auto held = [](int v) { return std::clamp(v, -int(CBend::kMaxLabel), int(CBend::kMaxLabel)); };
    if (index == -1 || index == count + 1) {
        b.SetEndLabel(held(b.EndLabel() + step));
    } else if (index >= 1 && index <= count) {
        b.SetPointLabel(index - 1, held(b.PointLabel(index - 1) + step));
    } else if (index <= -2 && -2 - index < count) {
        b.SetPointLabel(-2 - index, held(b.PointLabel(-2 - index) + step));
    }
}

// Applies one drag step according to the part hit: the whole item, the end handle, a label or an
// inner point. With Alt held the step changes a label amount and moves nothing.
void BendBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& b = BendOf(item);
    if (!drag) return;
    // The start handle stands for the whole item. The choice is written back to the shared hit
    // part, so later steps stay with it, and since this runs before the Alt test, Alt on the start
    // handle moves the item too.
    if (g_model.hitPart == 0 || g_platform.ctrlDown) g_model.hitPart = kWhole;
    const int index = g_model.hitPart;
    if (g_platform.altDown && index != kWhole) {
        StepLabel(b, *drag);
        return;
    }
    const int p = drag->positionStep, dx = drag->dx, dy = drag->dy;
    const int count = b.PointCount();
    if (index == kWhole) {
        // Both ends take the same steps, which keeps the item's length and slope. Inner points are
        // stored relative to the start and need no change.
        b.SetPositionField(b.PositionField() + p);
        b.SetEndPositionField(b.EndPositionField() + p);
        b.SetStartDy(b.StartDy() + dy);
        b.SetEndDy(b.EndDy() + dy);
        return;
    }
    if (index == count + 1) {
        // The end handle moves by its horizontal offset and leaves its position in the bar alone.
        b.SetEndDx(b.EndDx() + dx);
        if (b.IsPedal()) {
            b.SetEndDy(b.EndDy() + dy);
            // Pedal lines other than the bracket are level, so the start has to follow the end's
            // height.
            if (b.Kind() != CPedal::kBracket) b.SetStartDy(b.StartDy() + dy);
        } else if (b.Kind() < 7) {
            b.SetEndDy(b.EndDy() + dy);
            // The last inner point is where the closing arc begins. It takes the drag's position
            // step, so the flat stretch before it absorbs the change.
            if ((b.Kind() == 4 || b.Kind() == 5) && count > 0) b.SetPointValue(count - 1, b.GetPointValue(count - 1) + p);
        } else {
            b.SetEndDy(b.EndDy() + dy);
            // Keeps a wave at least 32/1024 of a bar long: start 500 with end 510 becomes end 532.
            // The test holds just within one bar, because an end in a later bar may have a smaller
            // position and still lie to the right.
            if (b.EndBarOffset() == 0 && b.EndPositionField() < b.PositionField() + 32)
                b.SetEndPositionField(b.PositionField() + 32);
        }
        return;
    }
    if (index == -1) {
        // Dragging a label shifts its offset from the point and leaves both the point and the
        // amount unchanged.
        b.SetEndLabelDx(b.EndLabelDx() + dx);
        b.SetEndLabelDy(b.EndLabelDy() + dy);
        return;
    }
    if (index <= -2 && -2 - index < count) {
        const int i = -2 - index;
        b.SetPointLabelOffsets(i, b.PointLabelDx(i) + dx, b.PointLabelDy(i) + dy);
        return;
    }
    if (index >= 1 && index <= count) {
        // The point's position is in 1/1024 of a bar: it takes the drag's position step.
        b.SetPointValue(index - 1, b.GetPointValue(index - 1) + p);
        // The notches of a pedal line sit on a level line, so their vertical movement is dropped.
        if (!(b.IsPedal() && b.Kind() == CPedal::kNotched)) b.SetPointDy(index - 1, b.PointDy(index - 1) + dy);
    }
}

void BendBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    PlaceKind(BendOf(item), location, SubTool());
}

// Sets up a new bend of the given kind. Kinds 0 and 1 stay at the start position and differ in
// offsets; the other kinds get length, and kinds 2 to 6 also get the inner points DrawLine
// requires of them.
void BendBehaviour::PlaceKind(CBend& b, const ScoreLocation& location, int kind) {
    PlaceBase(b, location, CBend::kType);
    b.SetKind(kind);
    // Kinds 0 to 5 begin with an amount of 2 quarters; kind 6 and the waves begin without a label.
    b.SetEndLabel(kind < 6 ? 2 : 0);
    b.SetEndLabelDx(CBend::kDefaultLabelDx);
    b.SetEndLabelDy(CBend::kDefaultLabelDy);
    switch (kind) {
        case 0: b.SetEndDy(CBend::kDefaultOffset); break;
        case 1:
            // Kind 1 ends to the left of its start.
            b.SetEndDx(-CBend::kDefaultOffset);
            b.SetEndDy(CBend::kDefaultOffset);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {
            // A quarter of the bar. It must be set before Span() is read below.
            b.SetEndPositionField(b.PositionField() + 256);
            b.AppendPoint(0, CBend::kDefaultOffset);
            const int span = b.Span();
            // Kind 2 keeps its point above the start, while kinds 3 and 6 move it to the middle:
            // 128 for a span of 256.
            if (kind == 3 || kind == 6) b.SetPointValue(0, span / 2);
            if (kind == 4 || kind == 5) {
                // For a span of 256 the second point lands at 2 * 85 = 170. Kind 4 keeps the first
                // point at 0, and kind 5 moves it to 85.
                b.AppendPoint(2 * (span / 3), CBend::kDefaultOffset);
                if (kind == 5) b.SetPointValue(0, span / 3);
            }
            break;
        }
        default: b.SetEndPositionField(b.PositionField() + 256); break;
    }
}

// The marks of the lines built on the bend: bit 3 (start) and bit 2 (end) of the note's flags.
bool BendBehaviour::HasStartNoteMark(const CTieType&, CBarItem* note, int) const {
    // A missing note reads as unmarked, and the setters below ignore one, so callers may pass the
    // result of a failed note search.
    return note && NoteHasLink(*note, kLineStartLink);
}
bool BendBehaviour::HasEndNoteMark(const CTieType&, CBarItem* note, int) const {
    return note && NoteHasLink(*note, kLineEndLink);
}
void BendBehaviour::SetStartNoteMark(const CTieType&, CBarItem* note, bool on, int) const {
    if (note) NoteSetLink(*note, kLineStartLink, on);
}
void BendBehaviour::SetEndNoteMark(const CTieType&, CBarItem* note, bool on, int) const {
    if (note) NoteSetLink(*note, kLineEndLink, on);
}

// Reached through the virtual call in FromFileOrder, which lets the barre add its own byte
// conversions.
void BendBehaviour::OwnFieldsFromFileOrder(CTieType& item) const { static_cast<CBend&>(item).OwnFieldsFromFileOrder(); }
void BendBehaviour::OwnFieldsToFileOrder(CTieType& item) const { static_cast<CBend&>(item).OwnFieldsToFileOrder(); }

// Turns a freshly read record into memory order. The common fields come first; what follows
// depends on the file version, since older records lack the playback setting.
void BendBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& b = BendOf(item);
    b.FieldsFromFileOrder();
    if (g_model.loadedFileVersion >= 0x400) {
        OwnFieldsFromFileOrder(b);
        return;
    }
    // An older file holds no playback setting: its points follow at 44. They move up by the
    // setting's 32 bytes where the reader gave room, and the setting reads zero.
    const int size = b.RecordSizeField();
    // Too short to hold the old fixed part, so there are no own fields to convert.
    if (size < CBend::kOldFixedSize) return;
    b.OwnFieldsFromFileOrder(CBend::kOldFixedSize);
    // Without room for 32 more bytes the record keeps its old layout and size, because moving the
    // points would write past its end.
    if (RecordReadRoom(item) < size + CBend::kPlaybackSize) return;
    std::uint8_t* bytes = b.Bytes();
    // The points must move before the setting is cleared, as the clearing covers the place they
    // came from; the ranges can overlap, hence memmove. A 60-byte record moves its 16 bytes of
    // points and ends up 92 bytes long.
    std::memmove(bytes + CBend::kPoints, bytes + CBend::kOldFixedSize, std::size_t(size - CBend::kOldFixedSize));
    std::memset(bytes + CBend::kPlayback, 0, CBend::kPlaybackSize);
    b.CBaseItem::SetSize(std::int16_t(size + CBend::kPlaybackSize));
}

void BendBehaviour::AfterLoad(CScoreItem& item, int version) const {
    TieTypeBehaviour::AfterLoad(item, version);
    const int file = g_model.loadedFileVersion;
    // Files later than 0x400, and 0x400 itself from minor 2 on, keep the offsets they stored.
    if (file > 0x400 || (file == 0x400 && g_model.loadedFileMinor >= 2)) return;
    auto& b = BendOf(item);
    // Going through a signed byte stores a negative value as its two's complement. This runs after
    // the load conversion, so it replaces the zeros that conversion put there for older files.
    b.PutByte(CBend::kPlaybackOffsetBytes, std::uint8_t(std::int8_t(CBend::kOldOffsetValue)));
    b.PutByte(CBend::kPlaybackOffsetBytes + 1, std::uint8_t(std::int8_t(CBend::kOldOffsetValue)));
}

// --- the group ----------------------------------------------------------------------------------------

namespace {

CGroup& GroupOf(CScoreItem& item) { return static_cast<CGroup&>(item); }

// The glyph size of a group in view units, with the music font selected at it (twice the line
// spacing as its second measure).
int SelectGroupFont(CGroup& g) {
    int size = g.GroupSize();
    // The scale is a percentage, with 0 meaning unscaled: size 20 at scale 150 becomes 30.
    if (g.Scale()) size = size * g.Scale() / 100;
    CArtist* a = g_draw.artist;
    const int s = a ? a->Scale(size) : size;
    if (a) a->SetMusicFont(s);
    return s;
}

int GroupGlyph(int kind) { return kind == CGroup::kSingleGlyph ? kGroupSingle : kGroupOther; }

}  // namespace

const GroupBehaviour& GroupBehaviour::Instance() {
    static const GroupBehaviour behaviour;
    return behaviour;
}

// Gives the two ends as drawn; either pointer may be null. For a vertical bracket this also writes
// to the item, so even measuring it brings its end back into line with the start.
void GroupBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    auto& g = GroupOf(item);
    if (g.Kind() == CGroup::kVerticalBracket) {
        // A vertical bracket has one column, so the end copies the start's position and horizontal
        // offset before the points are computed.
        g.SetEndPositionField(g.PositionField());
        g.SetEndDx(g.StartDx());
    }
    POINT a{}, b{};
    EndPoints(g, &a, &b);
    // The stored size adds to the bracket's length here. EndDrag later moves that length into the
    // end's staff position and clears the size.
    if (g.Kind() == CGroup::kVerticalBracket) b.y += g.GroupSize();
    if (start) *start = a;
    if (end) *end = b;
}

int GroupBehaviour::GetPoints(CTieType& item, POINT* p) const {
    GetEndPoints(item, &p[0], &p[1]);
    return 2;
}

void GroupBehaviour::DrawLine(CTieType& item, POINT* p, int n) const {
    auto& g = static_cast<CGroup&>(item);
    CArtist* a = g_draw.artist;
    if (!a || n < 2) return;
    a->PushFont();
    SelectGroupFont(g);
    g_model.drawnPoint = p[0];
    // While feedback is drawn for a drag of the far end, the drawn point takes the end's x but
    // keeps the start's height.
    if (g_draw.feedbackDrawing && !g_notation.anchorAtStart) g_model.drawnPoint.x = p[1].x;
    const int kind = g.Kind();
    const int s = Space();
    const bool above = g.AboveBit();
    if (kind == CGroup::kGlyphPair) {
        a->DrawGlyph(p[0].x, p[0].y, kGroupOpen);
        // Uses the start's y for both glyphs, so the pair stays level whatever height the end
        // stores.
        a->DrawGlyph(p[1].x, p[0].y, kGroupClose);
    } else if (kind == CGroup::kVerticalBracket || kind == CGroup::kHorizontalBracket) {
        a->SetPenWidth(g_draw.bracketLineWidth);
        // The sign picks the side of the end strokes. With spacing 6 and the above bit set, h is
        // -6: a vertical bracket's strokes reach 6 to the left, and a horizontal bracket's reach 6
        // down towards the music.
        const int h = above ? -s : s;
        if (kind == CGroup::kVerticalBracket) {
            a->Line(p[0].x + h, p[0].y, p[0].x, p[0].y);
            a->Line(p[0].x, p[0].y, p[1].x, p[1].y);
            a->Line(p[1].x + h, p[1].y, p[1].x, p[1].y);
        } else {
            a->Line(p[0].x, p[0].y - h, p[0].x, p[0].y);
            a->Line(p[0].x, p[0].y, p[1].x, p[1].y);
            a->Line(p[1].x, p[1].y - h, p[1].x, p[1].y);
        }
        a->SetPenWidth(20);
    } else {
        const int glyph = GroupGlyph(kind);
        if (above) {
            a->SetTextAngle(180);
            // Turned by 180 degrees the glyph extends left from its origin, so the origin shifts
            // right by the glyph's width to cover the same place. The angle must go back to 0 or
            // later text would be turned as well.
            a->DrawGlyph(p[0].x + a->GlyphWidth(glyph), p[0].y, glyph);
            a->SetTextAngle(0);
        } else {
            a->DrawGlyph(p[0].x, p[0].y, glyph);
        }
    }
    a->PopFont();
}

RECT* GroupBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& g = GroupOf(item);
    POINT p[2];
    GetPoints(g, p);
    const int s = Space();
    const int kind = g.Kind();
    RECT r{};
    if (kind == CGroup::kVerticalBracket) {
        r = RECT{p[0].x, p[0].y - s, p[1].x + s, p[1].y + s};
        // The end strokes point right by default; with the above bit they point left, so the box
        // moves over by one spacing.
        if (g.AboveBit()) r.left -= s, r.right -= s;
    } else {
        CArtist* a = g_draw.artist;
        if (a) a->PushFont();
        // Glyph widths depend on the selected font, so this must come before the GlyphWidth calls
        // below.
        const int size = SelectGroupFont(g);
        r.left = p[0].x;
        r.top = p[0].y - size / 2;
        r.bottom = p[0].y + size / 2;
        if (kind == CGroup::kGlyphPair) r.right = p[1].x + (a ? a->GlyphWidth(kGroupClose) : 0);
        else if (kind == CGroup::kHorizontalBracket) r.right = p[1].x;
        else r.right = p[0].x + (a ? a->GlyphWidth(GroupGlyph(kind)) : 0);
        if (a) a->PopFont();
        // Trims half a spacing from the top and bottom: size 24 with spacing 6 gives 9 above and 9
        // below the start.
        r.top += s / 2;
        r.bottom -= s / 2;
    }
    // The sides can cross when the end lies left of the start, or when the trimming exceeds a very
    // small size: size 4 with spacing 6 puts top at y + 1 and bottom at y - 1.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    *rect = r;
    return rect;
}

// Brackets have two end handles and otherwise count as a whole. Glyph groups report parts 0 to 5,
// which DragBy reads as move or resize.
bool GroupBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& g = GroupOf(item);
    const int kind = g.Kind();
    RECT r;
    GetBounds(g, &r);
    if (kind == CGroup::kVerticalBracket || kind == CGroup::kHorizontalBracket) {
        POINT p[2];
        GetPoints(g, p);
        const int half = HandleHalf();
        for (int i = 0; i < 2; ++i)
            if (InSquare(p[i], x, y, half)) {
                g_model.hitPart = std::int16_t(i);
                return true;
            }
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            g_model.hitPart = kWhole;
            return true;
        }
        return false;
    }
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) return false;
    const int s = Space();
    // The space between the glyphs is not a hit. A shape no wider than two spacings has no such
    // gap and can be hit across its full width.
    if (x > r.left + s && x < r.right - s) return false;
    const int h = r.bottom - r.top;
    // Splits the height in thirds: 1 is the top, 2 the bottom and 0 the middle. With top 100 and
    // bottom 118, y below 106 gives 1 and y above 112 gives 2.
    int part = y < r.top + h / 3 ? 1 : y > r.bottom - h / 3 ? 2 : 0;
    // The right glyph of a pair uses the same thirds numbered 3 to 5.
    if (kind == CGroup::kGlyphPair && x > (r.left + r.right) / 2) part += 3;
    g_model.hitPart = std::int16_t(part);
    return true;
}

void GroupBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& g = GroupOf(item);
    if (!drag) return;
    // Unlike a bend, a group's part 0 moves by itself; Alt or Ctrl is needed to move the whole.
    if ((g_model.hitPart == 0 && g_platform.altDown) || g_platform.ctrlDown) g_model.hitPart = kWhole;
    const int hit = g_model.hitPart, p = drag->positionStep, dy = drag->dy;
    const int kind = g.Kind();
    if (hit == kWhole) {
        g.SetPositionField(g.PositionField() + p);
        g.SetEndPositionField(g.EndPositionField() + p);
        g.SetStartDy(g.StartDy() + dy);
        g.SetEndDy(g.EndDy() + dy);
    } else if (kind == CGroup::kVerticalBracket) {
        // Either handle carries the bracket sideways, but the height changes just for the end that
        // was grabbed.
        g.SetPositionField(g.PositionField() + p);
        if (hit == 0) g.SetStartDy(g.StartDy() + dy);
        else g.SetEndDy(g.EndDy() + dy);
    } else if (kind == CGroup::kHorizontalBracket) {
        if (hit == 0) {
            g.SetPositionField(g.PositionField() + p);
            g.SetStartDy(g.StartDy() + dy);
        } else {
            g.SetEndPositionField(g.EndPositionField() + p);
            g.SetEndDy(g.EndDy() + dy);
        }
    } else {
        // Parts 0 to 2 belong to the left glyph and move the start; the others move the end.
        if (hit >= 0 && hit <= 2) g.SetPositionField(g.PositionField() + p);
        else g.SetEndPositionField(g.EndPositionField() + p);
        if (hit == 0 || hit == 3) {
            g.SetStartDy(g.StartDy() + dy);
            // Keeps the closing glyph's stored height equal to the opening one's.
            if (kind == CGroup::kGlyphPair) g.SetEndDy(g.StartDy());
        }
        int size = g.GroupSize();
        // Pulling an edge outwards enlarges the glyphs and pushing it inwards shrinks them, by one
        // size per call whatever the distance. The clamp below also applies when a middle part is
        // dragged.
        if (hit == 1 || hit == 4) size += dy > 0 ? -1 : dy < 0 ? 1 : 0;
        if (hit == 2 || hit == 5) size += dy > 0 ? 1 : dy < 0 ? -1 : 0;
        g.SetGroupSize(std::clamp(size, int(CGroup::kMinSize), int(CGroup::kMaxSize)));
    }
    if (kind == CGroup::kVerticalBracket) g.SetEndPositionField(g.PositionField());
}

// After a vertical bracket is dropped, rewrites its two heights as staff positions, so that its
// length no longer depends on the stored size and its end may belong to another staff.
void GroupBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& g = GroupOf(item);
    POINT old0{}, old1{};
    // Taken before the base handler runs, because that may replace the item; these are the heights
    // on screen at the drop.
    if (g.Kind() == CGroup::kVerticalBracket) GetEndPoints(g, &old0, &old1);
    TieTypeBehaviour::EndDrag(item, drag);
    if (g.Kind() != CGroup::kVerticalBracket || !drag || !drag->moved) return;
    // The drag may have produced a new item; the heights must go to that one when it exists.
    auto* placed = static_cast<CGroup*>(drag->result ? drag->result : &g);
    // old1.y already includes the size, so keeping it would count the length twice.
    placed->SetGroupSize(0);
    CStaff* staff = g_model.currentStaff;
    if (!staff) return;
    int steps = 0;
    // The height is stored in two parts, the staff position returned and the remainder left in
    // steps, which becomes the fine offset.
    placed->SetStartY(staff->YToPositionStep(old0.y, &steps));
    placed->SetStartDy(steps);
    CStaff* endStaff = staff;
    CTrack* track = g_model.currentTrack;
    CLine* line = g_model.currentLine;
    if (track && line && track->IsGrandStaffTop()) {
        for (int i = 0; CStaff* s = line->GetStaff(i); ++i) {
            const int top = s->PositionToY(8), bottom = s->PositionToY(0);
            // A staff claims the end when it lies within two spacings of the span from position 0
            // to position 8. The first match wins; with none, the end stays on the current staff.
            if (old1.y >= std::min(top, bottom) - s->Space() * 2 && old1.y <= std::max(top, bottom) + s->Space() * 2) {
                endStaff = s;
                // Stored relative to the item's track, the same way StartStaff reads the start's
                // offset.
                if (CTrkBar* trkBar = g_model.currentTrkBar) placed->SetEndStaffOffset(i - trkBar->GetTrackIndex());
                break;
            }
        }
    }
    // Measured on the end's own staff, so the staff search has to be finished first.
    placed->SetEndY(endStaff->YToPositionStep(old1.y, &steps));
    placed->SetEndDy(steps);
    placed->Invalidate();
}

void GroupBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    auto& g = GroupOf(item);
    PlaceBase(g, location, CGroup::kType);
    g.SetAboveBit(false);
    // Must precede the end position below, which depends on the kind: a vertical bracket gets no
    // width and the others a quarter of the bar.
    g.SetKind(SubTool());
    g.SetGroupSize(CGroup::kToolSize);
    g.SetEndPositionField(g.Kind() == CGroup::kVerticalBracket ? g.PositionField() : g.PositionField() + 256);
}

// Mode 1 refits the group on its present side, and other modes flip it first. A horizontal bracket
// is then attached to its start and end notes; if either note is missing, its heights stay as they
// are.
void GroupBehaviour::AutoShape(CTieType& item, int mode) const {
    auto& g = static_cast<CGroup&>(item);
    if (mode != 1) g.SetAboveBit(!g.AboveBit());
    if (g.Kind() != CGroup::kHorizontalBracket) return;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (!trkBar) return;
    CBarItem* start = trkBar->FindLineStartNote(&g);
    CBarItem* end = trkBar->FindLineEndNote(&g);
    if (!start || !end) return;
    trkBar->SetCurrent();
    // Reads the above bit after the flip, so the height comes from the new side of the note.
    g.SetStartY(NoteAttachY(*start, g.AboveBit()));
    g.SetEndY(NoteAttachY(*end, g.AboveBit()));
    if (mode != 1) {
        // Mirrors the fine offsets with the flip: 12 below the old attachment becomes 12 above the
        // new one.
        g.SetStartDy(-g.StartDy());
        g.SetEndDy(-g.EndDy());
    }
}

// --- the barre ----------------------------------------------------------------------------------------

namespace {

CBarre& BarreOf(CScoreItem& item) { return static_cast<CBarre&>(item); }

}  // namespace

const BarreBehaviour& BarreBehaviour::Instance() {
    static const BarreBehaviour behaviour;
    return behaviour;
}

// Writes both ends but reports the second just when the barre has a hook, so p needs room for two
// either way.
int BarreBehaviour::GetPoints(CTieType& item, POINT* p) const {
    EndPoints(item, &p[0], &p[1]);
    return static_cast<CBarre&>(item).HasHook() ? 2 : 1;
}

// Ignores the points passed in, because the end may be moved below to keep the minimum width and
// the points must then be computed again.
void BarreBehaviour::DrawLine(CTieType& item, POINT*, int) const {
    auto& b = static_cast<CBarre&>(item);
    CArtist* a = g_draw.artist;
    if (!a) return;
    // Within one bar the barre is at least 80/1024 wide: start 100 with end 120 becomes end 180.
    if (b.EndBarOffset() == 0 && b.EndPositionField() < b.PositionField() + 80) b.SetEndPositionField(b.PositionField() + 80);
    POINT p0{}, p1{};
    EndPoints(b, &p0, &p1);
    g_model.drawnPoint = p0;
    a->SetPenWidth(10);
    const int h = Space() / 2;
    CStaff* staff = g_model.currentStaff;
    const auto scaled = [&](int v) { return staff ? staff->ScaleToView(v) : v; };
    int x = p0.x;
    if (b.ShowsLabel()) {
        CScore* score = g_model.currentScore;
        FontRef face = score ? score->textFont1 : FontRef{};
        a->PushFont();
        FontRef small = face;
        small.size = std::uint16_t(scaled(8));
        FontRef large = face;
        large.size = std::uint16_t(scaled(12));
        a->SetFontRef(large);
        const int largeHeight = FontHeight(*a);
        // Raises the fraction by half the large font's height, rounded up, so that it centres on
        // the fret label: a height of 20 puts it 10 higher.
        const int baseline = p0.y - (largeHeight + 1) / 2;
        const int fraction = b.Fraction();
        // Fraction 0 means none. The value indexes both tables, so 3 draws 1 over 2 and 5 draws 5
        // over 6.
        if (fraction >= 1 && fraction <= 5) {
            static const char* const kNumerators[] = {"", "1", "1", "1", "2", "5"};
            static const char* const kDenominators[] = {"", "6", "3", "2", "3", "6"};
            a->SetFontRef(small);
            const int smallHeight = FontHeight(*a);
            a->DrawText(x, baseline, kNumerators[fraction]);
            // The underscore at the numerator's baseline serves as the fraction line.
            a->DrawText(x, baseline, "_");
            a->DrawText(x, baseline + smallHeight + scaled(1), kDenominators[fraction]);
            x += a->TextWidth(kDenominators[fraction]) + scaled(1);
        }
        a->SetFontRef(large);
        char text[24] = {};
        char roman[16];
        CBarre::RomanFret(b.Fret(), roman);
        // Prefix 1 gives 'B' and 2 gives 'C'; 0 leaves the Roman numeral alone.
        if (b.Prefix() != 0) std::snprintf(text, sizeof text, "%c%s", 'A' + b.Prefix(), roman);
        else std::snprintf(text, sizeof text, "%s", roman);
        a->DrawText(x, p0.y, text);
        x += a->TextWidth(text) + h;
        a->PopFont();
    }
    // Kind 0 draws a level line at the end's height; other kinds run from the start's height to
    // the end's.
    const int lineY = b.Kind() == 0 ? p1.y : p0.y;
    // No line is drawn when the label already reaches the end, or when the barre is at its minimum
    // width of 80 within one bar.
    if (x < p1.x && (b.EndBarOffset() != 0 || b.EndPositionField() > b.PositionField() + 80))
        a->ThickLine(x, lineY, p1.x, p1.y, b.LineStyle());
    if (b.HasHook()) {
        if (b.Kind() == 0) a->Line(p1.x, p1.y, p1.x, p1.y + h);
        else a->Line(p1.x, p1.y - h, p1.x, p1.y + h);
    }
    a->SetPenWidth(20);
}

// Tests the square at the start, where the label stands, and then the end handle. The line between
// them is not a hit.
bool BarreBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    auto& b = BarreOf(item);
    POINT p0{}, p1{};
    EndPoints(b, &p0, &p1);
    const int s = Space();
    if (x >= p0.x && x <= p0.x + s && y >= p0.y - s && y <= p0.y) {
        g_model.hitPart = 0;
        return true;
    }
    if (InSquare(p1, x, y, HandleHalf())) {
        g_model.hitPart = 1;
        return true;
    }
    return false;
}

void BarreBehaviour::StepLabel(CBend& item, const CDragTask& drag) const {
    auto& b = static_cast<CBarre&>(item);
    if (g_model.hitPart == 1) {
        // Switches on each call, without looking at the distance or direction of the drag.
        b.SetHook(!b.HasHook());
        return;
    }
    const int vertical = drag.dy / 2, horizontal = drag.dx / 2;
    if (b.Kind() == 0) {
        // Cycles through 0 to 5. Adding 6 corrects the negative remainder: from 0, a downward drag
        // gives -1 and then 5.
        if (vertical != 0) b.SetFraction(((b.Fraction() + (vertical > 0 ? -1 : 1)) % 6 + 6) % 6);
        if (horizontal != 0) b.SetFret(std::clamp(b.Fret() + (horizontal > 0 ? 1 : -1), 1, int(CBarre::kMaxFret)));
    } else if (vertical != 0 || horizontal != 0) {
        // Other kinds have no fret to step, so movement in either direction goes on to the next of
        // three line styles.
        b.SetLineStyle((b.LineStyle() + 1) % 3);
    }
}

void BarreBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    auto& b = BarreOf(item);
    if (!drag) return;
    if (g_platform.ctrlDown) g_model.hitPart = kWhole;
    const int index = g_model.hitPart;
    if (g_platform.altDown && index != kWhole) {
        StepLabel(b, *drag);
    } else if (index == kWhole || index == 0) {
        b.SetStartDx(b.StartDx() + drag->dx);
        if (index == kWhole) b.SetEndDx(b.EndDx() + drag->dx);
        // Both ends change height together, so dragging the start keeps the slope and changes just
        // the length.
        b.SetStartDy(b.StartDy() + drag->dy);
        b.SetEndDy(b.EndDy() + drag->dy);
    } else {
        b.SetEndDx(b.EndDx() + drag->dx);
        if (b.Kind() == 0 && drag->dy != 0) b.SetEndDy(b.EndDy() + drag->dy);
    }
    // Runs after the Alt branch as well: grabbing the end handle, part 1, turns the start anchor
    // off and part 0 turns it on.
    g_notation.anchorAtStart = index < 1;
}

void BarreBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    auto& b = BarreOf(item);
    PlaceBase(b, location, CBarre::kType);
    const int kind = SubTool();
    b.SetKind(kind);
    b.SetEndPositionField(b.PositionField() + 256);
    b.SetEndLabelDy(CBend::kDefaultLabelDy);
    b.SetFret(1);
    // Together with fret 1 this makes a new barre read "BI", and fraction 3 below puts 1/2 in
    // front of it when the label is shown.
    b.SetPrefix(1);
    b.SetLineStyle(1);
    b.SetHook(true);
    b.SetShowsLabel(kind == 0);
    b.SetFraction(3);
}

void BarreBehaviour::OwnFieldsFromFileOrder(CTieType& item) const {
    auto& b = static_cast<CBarre&>(item);
    // The shared fields are converted first; the fret and flag bytes then change from their stored
    // encoding to the one in memory. The saving method below mirrors this and must be kept in
    // step.
    b.OwnFieldsFromFileOrder();
    b.PutByte(CBarre::kFret, CBarre::FretFromFile(b.Byte(CBarre::kFret)));
    b.PutByte(CBarre::kFlags, CBarre::FlagsFromFile(b.Byte(CBarre::kFlags)));
}

void BarreBehaviour::OwnFieldsToFileOrder(CTieType& item) const {
    auto& b = static_cast<CBarre&>(item);
    b.OwnFieldsToFileOrder();
    b.PutByte(CBarre::kFret, CBarre::FretToFile(b.Byte(CBarre::kFret)));
    b.PutByte(CBarre::kFlags, CBarre::FlagsToFile(b.Byte(CBarre::kFlags)));
}

// --- the pedal line -----------------------------------------------------------------------------------

const PedalBehaviour& PedalBehaviour::Instance() {
    static const PedalBehaviour behaviour;
    return behaviour;
}

// A failed allocation gives a null task and no exception.
CDragTask* PedalBehaviour::CreateDragTask(CScoreItem&) const { return new (std::nothrow) CDragPedal; }

void PedalBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    auto& p = static_cast<CPedal&>(item);
    PlaceBase(p, location, CPedal::kType);
    p.SetKind(SubTool());
    p.SetEndLabel(0);
    p.SetEndPositionField(p.PositionField() + 256);
    p.SetEndDy(CBend::kDefaultOffset);
    if (p.Kind() == CPedal::kNotched) {
        // Half of the 256 set above, so the notch starts in the middle of the line.
        p.AppendPoint(128, 0);
        p.SetStartDy(0);
        p.SetEndDy(0);
    }
}

// Fills the action and returns 2, or returns 0 when the pedal has no playback setting. The action
// is reset first, so in that case it holds no values from an earlier use.
int PedalBehaviour::GetPlayAction(CBarItem& item, ItemPlayAction* action) const {
    *action = ItemPlayAction{};
    const CPedal& pedal = static_cast<const CPedal&>(static_cast<CScoreItem&>(item));
    if (!pedal.GetPlayback(action->playback.bytes)) return 0;
    // Keeps the low three bits, so voice and slot lie between 0 and 7.
    action->voice = action->slot = std::int16_t(item.VoiceField() & 7);
    action->startPosition = item.TimeField();
    action->endBar = std::max<int>(0, pedal.EndBarOffset());
    action->endPosition = pedal.EndPositionField();
    return 2;
}

void PedalBehaviour::Flip(CBarItem& item, int) const {
    auto& p = static_cast<CPedal&>(item);
    p.SetAboveBit(!p.AboveBit());
}

void PedalBehaviour::DrawLine(CTieType& item, POINT* pts, int n) const {
    auto& p = static_cast<CPedal&>(item);
    CArtist* a = g_draw.artist;
    if (!a || n < 2) return;
    a->SetPenWidth(p.ScaleToView(10));
    const POINT p0 = pts[0], p1 = pts[n - 1];
    const int s = Space();
    if (p.Kind() == CPedal::kBracket) {
        // The bracket goes down into the line at the start and on down from it at the end.
        a->MoveTo(p0.x, p0.y - s);
        a->LineTo(p0.x, p0.y);
        a->LineTo(p1.x, p1.y);
        a->LineTo(p1.x, p1.y + s);
    } else {
        // At least 2, so the end strokes remain visible on a very small staff. The sign sends them
        // and the notches up when the above bit is set and down otherwise.
        int d = std::max(s, 2);
        if (!p.AboveBit()) d = -d;
        const int e = 3 * d / 4, f = std::abs(e);
        a->MoveTo(p0.x, p0.y - d);
        a->LineTo(p0.x, p0.y);
        for (int i = 1; i + 1 < n; ++i) {
            a->LineTo(pts[i].x - f, p0.y);
            a->LineTo(pts[i].x, p0.y - e);
            a->LineTo(pts[i].x + f, p0.y);
        }
        a->LineTo(p1.x, p0.y);
        a->LineTo(p1.x, p0.y - d);
    }
    const int hit = g_model.hitPart;
    g_model.drawnPoint = (p.IsSelectedBit() && hit >= 0 && hit < n) ? pts[hit] : p0;
    a->SetPenWidth(20);
}

// Describes the pedal's span in time. The end comes from where the line is drawn to end, so its
// horizontal offset counts as well as its stored position.
int DescribeSpanPlayback(CPedal& pedal, SpanPlayback& out) {
    CTrkBar* trkBar = g_model.currentTrkBar;
    CBar* bar = g_model.currentBar;
    CScore* score = bar ? bar->GetScore() : g_model.currentScore;
    out = SpanPlayback{};
    out.startBar = bar ? bar->GetIndex() : 0;
    out.startTime = pedal.GetTimeWithOffset();
    out.startTimeAgain = out.startTime;
    out.startPosition = pedal.PositionField();
    out.voice = pedal.VoiceField();
    out.endBar = out.startBar + pedal.EndBarOffset();
    CBar* endBar = score ? score->GetBar(out.endBar) : nullptr;
    POINT p0{}, p1{};
    TieTypeBehaviour::Of(pedal).EndPoints(pedal, &p0, &p1);
    if (endBar && trkBar) {
        CTrkBar* endTrkBar = score->GetTrkBar(trkBar->GetTrackIndex(), out.endBar);
        out.endTimeInBar = endTrkBar ? endTrkBar->XToTick(p1.x) : 0;
        out.endPosition = endBar->TickToFraction(out.endTimeInBar, false);
        // Makes the start's track bar current again after the end bar has been queried.
        trkBar->SetCurrent();
    }
    out.endTime = out.endTimeInBar;
    // Adds the lengths of the bars from the start up to the end bar, making endTime relative to
    // the beginning of the start bar. With two bars of 4096 before an end at 1024, it is 9216. The
    // sum stops at a missing or covered bar.
    for (int b = out.startBar; score && b < out.endBar; ++b) {
        CBar* each = score->GetBar(b);
        if (!each || each->HasBarFlag(CBar::kCoveredBit)) break;
        out.endTime += each->GetLength();
    }
    pedal.GetPlayback(out.setting);
    return 2;
}

void BendBehaviour::AutoShape(CTieType& item, int mode) const {
    // Flips in mode 0 alone, whereas the group flips in every mode but 1.
    if (mode == 0) item.SetAboveBit(!item.AboveBit());
}

void BendBehaviour::OpenProperties(CScoreItem& item, int, int) const {
    const int command = item.TypeCode() == CBarre::kType   ? CBend::kEditBarreCommand
                        : item.TypeCode() == CGroup::kType ? CBend::kEditGroupCommand
                                                           : CBend::kEditBendCommand;
    if (CZelDoc* doc = g_model.currentDoc) doc->OnCommandRange(command);
}
