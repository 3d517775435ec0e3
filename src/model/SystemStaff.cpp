/*
 * Turns a staff's scale and the zoom into line spacing, font size and pen width, converts staff
 * positions and label offsets to y and back, and saves and loads the staff's record. UpdateSpacing
 * derives the sizes and SetPosition builds the rectangle from them, so a new scale or zoom needs
 * the first before the second. Hit areas and handles are then worked out from that stored
 * geometry. Fields live at fixed byte offsets and are reached through rec::Get and rec::Put. Write
 * and Read must walk the chunk in the same order, because its fields carry no tags.
 */
#include "model/SystemStaff.h"
#include "model/RecordFields.h"

#include <algorithm>
#include <cstring>

#include "framework/Arith.h"
#include "model/EngraverSettings.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"

namespace {

// A missing document and a zoom of 0 or less both count as 100, so the scaling below never
// multiplies by zero zoom.
int CurrentZoomOr100() {
    const CZelDoc* doc = g_model.currentDoc;
    return (doc && DocZoom(doc) > 0) ? DocZoom(doc) : 100;
}

// Reads one stored flag byte into a bit: set when not 0, kept past the chunk's end.
void ReadFlagBit(CChunkStream& s, void* record, int offset, int bit) {
    if (s.Unread() == 0) return;
    const std::uint8_t stored = s.ReadByte();
    std::uint8_t v = rec::Get<std::uint8_t>(record, offset);
    // Only the one bit changes; bits that have no stored byte, such as the two lowest display
    // bits, survive a read.
    v = stored ? std::uint8_t(v | (1u << bit)) : std::uint8_t(v & ~(1u << bit));
    rec::Put(record, offset, v);
}

}  // namespace

// Callers always get usable settings: the fallback is built once, on first use, and lives as long
// as the program.
const EngraverSettings& CurrentEngraverSettings() {
    if (g_model.engraverSettings) return *g_model.engraverSettings;
    static const EngraverSettings defaults = [] {
        EngraverSettings e{};
        InitEngraverSettings(e);
        return e;
    }();
    return defaults;
}

CStaff* CStaff::Construct(void* record) { return static_cast<CStaff*>(ConstructClass(2, record)); }

// Fills the record with the sizes of a staff at scale 100 and zoom 100: 100 * 6 * 100 / 10000
// gives spacing 6, and four spaces give font size 24.
void CStaff::SetDefaults() {
    SetKey(0);
    SetClef(0);
    // The base class's setter is called so that UpdateSpacing does not run and replace these sizes
    // with ones for the current zoom.
    CBaseItem::SetScale(100);
    rec::Put<std::int16_t>(this, kHeadWidth, 6);
    SetLineSpacing(6);
    rec::Put<std::uint8_t>(this, kPenWidth, 1);
    SetLineMask(kFiveLines);
    SetStaffFlags(std::uint8_t(GetStaffFlags() | kJoinedBarlineBit | kShownBit));
    // Sets display bits 4 to 7, clears 2 and 3 and leaves 0 and 1 as they were.
    SetDisplay(std::uint8_t((GetDisplay() | 0xF0) & ~0x0C));
    SetFontSize(24);
    rec::Put<std::int16_t>(this, kPlaceA, -480);
    rec::Put<std::int16_t>(this, kPlaceC, 480);
    rec::Put<std::int16_t>(this, kPlaceD, -240);
    rec::Put<std::int16_t>(this, kPlaceE, -720);
    // The eight lyric lines lie 240 units apart, from 600 to 2280.
    for (int k = 0; k < 8; ++k) rec::Put<std::int16_t>(this, kLyricOffsets + 2 * k, std::int16_t(600 + 240 * k));
    SetSpacing(std::int16_t(CurrentEngraverSettings().GetWord(EngraverSettings::kStaffSpacing) + 480));
    SetNameIndent(60);
}

// The percentage is kept in one byte, so it has to fit 0 to 255. The sizes follow at once, but the
// rectangle stays as it is until SetPosition runs.
void CStaff::SetScale(int percent) {
    CBaseItem::SetScale(std::uint8_t(percent));
    UpdateSpacing();
}

void CStaff::KeepStoredPrecision() {
    // What the file cannot hold would otherwise come back changed after one save: a coordinate
    // below 5 saves as 0, and the next read repairs it to its default.
    const auto keepFifths = [&](int at) { rec::Put(this, at, std::int16_t(rec::Get<std::int16_t>(this, at) / 5 * 5)); };
    keepFifths(kSpacing);
    for (int k = 0; k < 8; ++k) keepFifths(kLyricOffsets + 2 * k);
    for (int at : {kPlaceA, kPlaceC, kPlaceD, kPlaceE}) keepFifths(at);
    for (int i = 0; i < kBracketSlots; ++i)
        for (int f = kBracketTop; f <= kBracketX; f += 2) keepFifths(kBrackets + i * kBracketSize + f);
}

// Replaces values that cannot be used and reports whether it changed any. Zero means missing for
// places C, D and E, but place A may be 0.
bool CStaff::RepairDefaults() {
    bool repaired = false;
    // The stored form holds the font size in one byte: a size it cannot hold (an older raw
    // record may bring one) counts as none.
    if (GetFontSize() <= 0 || GetFontSize() > 255) {
        SetFontSize(24);
        repaired = true;
    }
    if (GetLineSpacing() == 0) {
        // The spacing falls back to the low byte of the head width, or to 1 if that is 0 too,
        // because later code divides by the spacing.
        const std::uint8_t fromHead = std::uint8_t(GetHeadWidth() & 0xFF);
        SetLineSpacing(fromHead ? fromHead : 1);
        repaired = true;
    }
    if (GetPlaceC() == 0) SetPlaceC(480), repaired = true;
    if (GetPlaceD() == 0) SetPlaceD(-240), repaired = true;
    if (GetPlaceE() == 0) SetPlaceE(-600), repaired = true;
    return repaired;
}

// --- positions, label units and y -----------------------------------------------------------

int CStaff::PositionToY(int pos) const {
    // Positions count half spaces upwards from the middle line, so p is twice the distance in
    // pixels. With space 6 and the middle at 100, position 4 gives 100 - 24 / 2 = 88.
    const std::int16_t p = std::int16_t(pos * Space());
    // An odd p loses half a pixel in the division, and the hint tells the artist which way: -1
    // upwards, 1 downwards. With space 5, position 1 is drawn 2 pixels up instead of 2.5, with
    // hint -1.
    if (CArtist* a = g_draw.artist) a->halfPixelHint = p % 2 == 0 ? 0 : pos < 1 ? 1 : -1;
    return GetMiddleY() - p / 2;
}

int CStaff::YToPosition(int y) const {
    const int space = Space();
    // Points within a fifth of a space of a line snap to it; the rest fall in the space between.
    // With space 10 and the middle at 100, y 102 gives 0, y 103 gives -1 and y 108 gives -2.
    const int t = space / 5;
    const int ref = GetMiddleY();
    if (y > ref) {
        const int k = (y - ref + t) / space;
        return y > ref + space * k + t ? -2 * k - 1 : -2 * k;
    }
    const int k = (ref - y + t) / space;
    return y < ref - space * k - t ? 2 * k + 1 : 2 * k;
}

// Splits y into the nearest position and a remainder in ScaleOffset units. The remainder is the
// smallest step from that position that reaches y, and 0 when y is exactly on it. steps may be
// null.
int CStaff::YToPositionStep(int y, int* steps) const {
    const int pos = YToPosition(y);
    const int base = PositionToY(pos);
    int n = 0;
    // ScaleOffset grows with its argument, so each loop ends; the bound only guards overflow.
    if (base < y)
        while (n < 0x7FFF && base + ScaleOffset(n) < y) ++n;
    else if (y < base)
        while (n > -0x7FFF && base + ScaleOffset(n) > y) --n;
    if (steps) *steps = n;
    return pos;
}

// A line space is 120 units. With a space of exactly 6, 480 units give 24 pixels and 30 units give
// 1, as the fraction is cut off.
int CStaff::ScaleOffset(int units) const { return int(double(units) * Exact() / 120.0); }

int CStaff::UnscaleOffset(int pixels) const {
    // ScaleOffset cuts fractions, so the direct inverse can fall short and is corrected by
    // stepping. With a space of 7, 5 pixels estimate 85 units, which scale to only 4; 86 gives 5.
    // The space must not be 0.
    int k = int(double(pixels) * 120.0 / Exact());
    for (int i = 0; i < 1 << 16 && ScaleOffset(k) < pixels; ++i) ++k;
    for (int i = 0; i < 1 << 16 && ScaleOffset(k) > pixels; ++i) --k;
    return k;
}

int CStaff::YToOffset(int y) const {
    // The estimate is corrected against OffsetToY itself, so that an offset taken from a dragged y
    // is drawn at that y again.
    int k = UnscaleOffset(y - GetMiddleY());
    for (int i = 0; i < 1 << 16 && OffsetToY(k) < y; ++i) ++k;
    for (int i = 0; i < 1 << 16 && OffsetToY(k) > y; ++i) --k;
    return k;
}

// Many units share one pixel, about 20 at a space of 6, so one step might show no change. This
// keeps stepping until the y differs, and direction 0 returns the value untouched.
int CStaff::StepToNextY(int value, int direction) const {
    if (direction == 0) return value;
    const int start = OffsetToY(value);
    int v = value;
    for (int i = 0; i < 1 << 16; ++i) {
        v += direction;
        if (OffsetToY(v) != start) break;
    }
    return v;
}

// With space 10, 25 pixels are 5 half spaces, and 5 half spaces are 25 pixels again.
int CStaff::PixelsToHalfSpaces(int v) const { return MulDiv(v, 2, Space()); }
int CStaff::PixelsToQuarterSpaces(int v) const { return MulDiv(v, 4, Space()); }
int CStaff::HalfSpacesToPixels(int v) const { return MulDiv(v, Space(), 2); }
int CStaff::ScaleQuarterSpaces(int v) const { return MulDiv(v, Space(), 4); }

// Scale and zoom are applied in one MulDiv, so rounding happens once: 60 at scale 50 and zoom 200
// comes back as 60.
int CStaff::ScaleLength(int v) const {
    const int scale = GetScalePercent();
    const int zoom = CurrentZoomOr100();
    if (scale == 100) return zoom == 100 ? v : MulDiv(v, zoom, 100);
    return MulDiv(v, scale * zoom, 10000);
}

int CStaff::SetScaledPenWidth(int w) const {
    // The pen grows half as fast as the spacing. Spacing 6 keeps w, and spacing 10 multiplies it
    // by 8 / 6, so 3 becomes 4. A thin pen on a small staff can come out as 0.
    const int width = w * (6 - (6 - GetLineSpacing()) / 2) / 6;
    if (CArtist* artist = g_draw.artist) artist->SetPenWidth(width);
    return width;
}

int CStaff::GetTextY(const void* text, bool below) const {
    // text must point to at least four 16-bit words, laid out as size, width and the two offsets.
    const int size = rec::Get<std::int16_t>(text, 0);
    const int width = rec::Get<std::int16_t>(text, 2);
    const int offsetAbove = rec::Get<std::int16_t>(text, 4);
    const int offsetBelow = rec::Get<std::int16_t>(text, 6);
    const int zoom = CurrentZoomOr100();
    const int h = MulDiv(std::max(1, size / 4), zoom, 100);
    const int w = MulDiv(width, zoom, 100) / 4;
    if (!below) return GetMiddleY() + GetTextGap() + h / 2 + w + ScaleOffset(offsetBelow * 5);
    return GetMiddleY() - GetTextGap() - h / 2 - w - ScaleOffset(offsetAbove * 5);
}

// --- hit areas and handles --------------------------------------------------------------------

bool CStaff::HitTest(int x, int y) const {
    if (!IsShown()) return false;
    // Only the left and right ends of a staff respond, within a third of a space to either side. A
    // hit leaves its x in g_staffDrag for the drag that follows.
    const int t = Space() / 3;
    for (const int edge : {GetLeft(), GetRight()}) {
        const RECT r{edge - t, GetTopLine() - 1, edge + t, GetBottomLine() + 1};
        if (PtInRect(r, x, y)) {
            g_staffDrag.hitX = x;
            return true;
        }
    }
    return false;
}

int CStaff::CurrentSlashPosition() {
    const CStaff* staff = g_model.currentStaff;
    return staff ? staff->GetSlashPosition() : 0;
}

RECT* CStaff::GetHandleRect(RECT* rect, int which) const {
    // Handles never get smaller than 8 by 8 units, so they can still be grabbed at a low zoom.
    const int h = std::max(4, ScaleLength(4));
    int centre = GetMiddleY();
    switch (which) {
        case 0: centre = OffsetToY(GetPlaceA()); break;
        case 1: centre = PositionToY(GetSlashPosition()); break;
        case 2: centre = OffsetToY(GetPlaceC()); break;
        case 3: centre = OffsetToY(GetPlaceD()); break;
        case 4: centre = OffsetToY(GetPlaceE()); break;
        default:
            // Numbers 5 to 12 are the eight lyric lines; an unknown number leaves the handle on
            // the middle line.
            if (which >= 5 && which <= 12) centre = OffsetToY(GetLyricOffset(which - 5));
            break;
    }
    // With h 4 the handle runs from 16 to 8 units left of the staff, clear of its lines.
    rect->left = GetLeft() - 4 * h;
    rect->right = rect->left + 2 * h;
    rect->top = centre - h;
    rect->bottom = centre + h;
    return rect;
}

bool CStaff::HitHandle(int x, int y, int which) const {
    RECT r;
    return PtInRect(*GetHandleRect(&r, which), x, y);
}

void CStaff::UpdateSpacing() { UpdateSpacing(CurrentZoomOr100()); }

void CStaff::UpdateSpacing(int zoom) {
    // The exact space keeps its fraction for ScaleOffset, while the line spacing is cut to whole
    // pixels and is at least 1. Scale 75 at zoom 150 gives 6.75 and spacing 6.
    const double exact = double(GetScalePercent()) * 6.0 * double(zoom > 0 ? zoom : 100) / 10000.0;
    rec::Put<double>(this, kExactSpace, exact);
    int space = int(exact);
    if (space < 1) space = 1;
    SetLineSpacing(std::uint8_t(space));
    // The bit is cleared first, so a font rounded up at an earlier zoom leaves no trace.
    std::uint8_t display = std::uint8_t(GetDisplay() & ~kRoundedUpBit);
    int font = 4 * space;
    // Small fonts lose the most to cutting, so they get one size back. Scale 75 at zoom 100 has an
    // exact space of 4.5, spacing 4 and font 16; as 18 is more than 16, the font becomes 17 and
    // the bit is set.
    if (font < 24 && 4.0 * exact > double(font)) {
        font += 1;
        display |= kRoundedUpBit;
    }
    SetDisplay(display);
    SetFontSize(std::int16_t(font));
    rec::Put<std::uint8_t>(this, kPenWidth, std::uint8_t(font < 72 ? 1 : font < 136 ? 2 : 3));
}

// Higher bits are higher lines, and SetPosition puts bit 8 at the middle y. A mask with no lines
// gives 7 from both searches.
int CStaff::GetHighestLineBit() const {
    const std::uint16_t mask = GetLineMask();
    for (int b = 14; b >= 0; --b)
        if (mask & (1u << b)) return b;
    return 7;
}

int CStaff::GetLowestLineBit() const {
    const std::uint16_t mask = GetLineMask();
    for (int b = 0; b <= 14; ++b)
        if (mask & (1u << b)) return b;
    return 7;
}

void CStaff::SetPosition(int x, int y, int width) {
    const int space = GetLineSpacing();
    rec::Put<std::int16_t>(this, kMiddleY, std::int16_t(y));
    int top, bottom;
    if (GetLineMask() == kFiveLines) {
        top = y - 2 * space;
        bottom = y + 2 * space;
    } else {
        // A mask with bits 6 to 10 reaches two spaces up and two down, the same as the five-line
        // case.
        top = y - (GetHighestLineBit() - 8) * space;
        bottom = y + (8 - GetLowestLineBit()) * space;
    }
    // A single line would have no height, so it gets two spaces on each side to give hit tests and
    // barlines something to span. With space 6 at y 100 that is 88 to 112.
    if (top == bottom) {
        top -= 2 * space;
        bottom += 2 * space;
    }
    rec::Put<std::int32_t>(this, kRect, x);
    rec::Put<std::int32_t>(this, kRect + 4, top);
    rec::Put<std::int32_t>(this, kRect + 8, x + width);
    rec::Put<std::int32_t>(this, kRect + 12, bottom);
}

RECT CStaff::GetRect() const { return {GetLeft(), GetTopLine(), GetRight(), GetBottomLine()}; }

bool CStaff::OpensBracketGroup(int* last) const {
    for (int i = 0; i < kBracketSlots; ++i) {
        const std::uint8_t kind = GetBracketKind(i);
        // Middle marks lie outside kinds 1 to 4, so only the staff where a bracket opens answers.
        // The first such slot decides: index 2 with span 3 gives last 5. last stays unset on
        // false.
        if (kind >= 1 && kind <= 4) {
            if (last) *last = GetIndex() + GetBracketSpan(i);
            return true;
        }
    }
    return false;
}

// --- "STAF" ---------------------------------------------------------------------------------

const StaffBehaviour& StaffBehaviour::Instance() {
    static const StaffBehaviour behaviour;
    return behaviour;
}

// These casts are unchecked, so the item must really be a CStaff.
bool StaffBehaviour::HitTest(CScoreItem& item, int x, int y) const { return static_cast<CStaff&>(item).HitTest(x, y); }
void StaffBehaviour::SetScale(CScoreItem& item, int percent) const { static_cast<CStaff&>(item).SetScale(percent); }
int StaffBehaviour::ScaleToView(CScoreItem& item, int v) const { return static_cast<CStaff&>(item).ScaleLength(v); }
int StaffBehaviour::TwentiethsToView(CScoreItem& item, int v) const { return static_cast<CStaff&>(item).ScaleOffset(v); }
int StaffBehaviour::ViewToTwentieths(CScoreItem& item, int v) const { return static_cast<CStaff&>(item).UnscaleOffset(v); }

void StaffBehaviour::Write(CScoreItem& item, CChunkStream& s) const {
    auto& staff = static_cast<CStaff&>(item);
    s.BeginChunk(MakeChunkTag("STAF"), -1);
    s.WriteWord(staff.RecordSizeField());
    s.WriteByte(staff.TypeCode());
    s.WriteByte(staff.CBaseItem::Scale());
    s.WriteByte(staff.GetPenWidth());
    // The size is cut to one byte, which is why RepairDefaults refuses sizes above 255.
    s.WriteByte(std::uint8_t(staff.GetFontSize()));
    s.WriteByte(staff.GetLineSpacing());
    s.WriteByte(staff.GetClef());
    s.WriteByte(staff.GetKey());
    s.WriteByte(std::uint8_t(rec::Get<std::int16_t>(&staff, CStaff::kPlaceB)));
    // Bit 0 marks the staves a paint or a selection walk is working on: it is not saved.
    for (int bit = 0; bit <= 3; ++bit) s.WriteByte(bit == 0 ? 0 : (staff.GetStaffFlags() >> bit) & 1);
    for (int bit = 2; bit <= 7; ++bit) s.WriteByte((staff.GetDisplay() >> bit) & 1);
    s.WriteWord(staff.GetHeadWidth());
    s.WriteWord(staff.GetLineMask());
    s.WriteCoord(staff.GetSpacing());
    for (int k = 0; k < 8; ++k) s.WriteCoord(rec::Get<std::int16_t>(&staff, CStaff::kLyricOffsets + 2 * k));
    s.WriteCoord(rec::Get<std::int16_t>(&staff, CStaff::kPlaceA));
    s.WriteCoord(rec::Get<std::int16_t>(&staff, CStaff::kPlaceC));
    s.WriteCoord(rec::Get<std::int16_t>(&staff, CStaff::kPlaceD));
    s.WriteCoord(rec::Get<std::int16_t>(&staff, CStaff::kPlaceE));
    // Read skips this word right after place E, so the two must stay paired.
    s.WriteWord(0);
    for (int i = 0; i < CStaff::kBracketSlots; ++i) {
        const std::uint8_t* b = staff.Bracket(i);
        s.WriteByte(b[CStaff::kBracketKind]);
        s.WriteByte(b[CStaff::kBracketSpan]);
        for (int f = CStaff::kBracketTop; f <= CStaff::kBracketX; f += 2) s.WriteCoord(rec::Get<std::int16_t>(b, f));
    }
    s.EndChunk(-1);
}

void StaffBehaviour::Read(CScoreItem& item, CChunkStream& s) const {
    auto& staff = static_cast<CStaff&>(item);
    // An empty chunk leaves the record as it was (reads outside a chunk would take the file's
    // next bytes).
    if (s.BeginReadChunk(MakeChunkTag("STAF")) == 0) {
        s.EndReadChunk();
        return;
    }
    s.ReadWord();  // the record size and the type code are the class's own
    s.ReadByte();
    // The present value is loaded first, so a chunk that ends early puts back what was there.
    std::uint8_t scale = staff.CBaseItem::Scale();
    s.ReadByteTo(&scale);
    staff.CBaseItem::SetScale(scale);
    rec::ReadByteField(s, &staff, CStaff::kPenWidth);
    std::uint8_t font = std::uint8_t(staff.GetFontSize());
    // Without this check a chunk that ends here would store the old size cut to one byte.
    if (s.Unread() > 0) {
        s.ReadByteTo(&font);
        staff.SetFontSize(font);
    }
    rec::ReadByteField(s, &staff, CStaff::kSpace);
    rec::ReadByteField(s, &staff, CStaff::kClef);
    rec::ReadByteField(s, &staff, CStaff::kKey);
    // The signed cast restores negative values: -3 is stored as 253 and read as -3.
    if (s.Unread() > 0) rec::Put<std::int16_t>(&staff, CStaff::kPlaceB, std::int8_t(s.ReadByte()));
    for (int bit = 0; bit <= 3; ++bit) ReadFlagBit(s, &staff, CStaff::kFlags, bit);
    for (int bit = 2; bit <= 7; ++bit) ReadFlagBit(s, &staff, CStaff::kDisplay, bit);
    std::int16_t word = staff.GetHeadWidth();
    s.ReadWordTo(&word);
    rec::Put(&staff, CStaff::kHeadWidth, word);
    std::uint16_t mask = staff.GetLineMask();
    s.ReadWordTo(&mask);
    staff.SetLineMask(mask);
    rec::ReadCoordField(s, &staff, CStaff::kSpacing);
    for (int k = 0; k < 8; ++k) rec::ReadCoordField(s, &staff, CStaff::kLyricOffsets + 2 * k);
    rec::ReadCoordField(s, &staff, CStaff::kPlaceA);
    // Files below this version go straight from place A to the brackets. Reading the extra fields
    // there would consume bracket bytes, so the record keeps its present values.
    if (g_model.loadedFileVersion >= 0x400) {
        rec::ReadCoordField(s, &staff, CStaff::kPlaceC);
        rec::ReadCoordField(s, &staff, CStaff::kPlaceD);
        rec::ReadCoordField(s, &staff, CStaff::kPlaceE);
        s.ReadWord();
    }
    for (int i = 0; i < CStaff::kBracketSlots; ++i) {
        const int at = CStaff::kBrackets + i * CStaff::kBracketSize;
        rec::ReadByteField(s, &staff, at + CStaff::kBracketKind);
        rec::ReadByteField(s, &staff, at + CStaff::kBracketSpan);
        for (int f = CStaff::kBracketTop; f <= CStaff::kBracketX; f += 2) rec::ReadCoordField(s, &staff, at + f);
    }
    s.EndReadChunk();
    // The exact space is not stored and has to be derived again. UpdateSpacing is not used here,
    // as it would also replace the spacing, font and pen just read.
    rec::Put<double>(&staff, CStaff::kExactSpace,
                     double(staff.GetScalePercent()) * 6.0 * double(CurrentZoomOr100()) / 10000.0);
}
