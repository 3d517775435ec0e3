// The bar-number item's record: its defaults and its stored form.
#include "model/BarNumber.h"

#include <algorithm>
#include <cstring>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/ItemFactory.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Text.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Track.h"
#include "platform/ChunkStream.h"
#include "platform/FontRef.h"
#include "model/ViewDragGlobals.h"

namespace {

// The default item font of bar numbers in the program's default font table.
constexpr int kBarNumberFontSlot = 5;
// The alignment field takes two bits from bit 3, so centred is the value 1 shifted there. Together
// with the repeated style the default flag byte is 0x0C.
constexpr std::uint8_t kRepeatedLetters = 0x04;
constexpr std::uint8_t kCentred = 1 << 3;
// The bar's own bar-number offsets (coordinates A and B).
constexpr int kBarNumberX = CBar::kCoordA;
constexpr int kBarNumberY = CBar::kCoordB;

}  // namespace

// ConstructClass sets up the item in the buffer, and a null from it is passed on to the caller
// with nothing written.
CBarNumber* CBarNumber::Construct(void* buffer) {
    auto* item = static_cast<CBarNumber*>(ConstructClass(kTypeCode, buffer));
    if (item) item->SetDefaults();
    return item;
}

void CBarNumber::SetDefaults() {
    // Clears the 34 bytes from offset 16 to the record's end and leaves the head before them
    // alone. It must run before the stores below, and it is what makes every field not set there
    // zero: staff, prefix, number offset, enclosure.
    std::memset(Bytes() + kFlags, 0, kSize - kFlags);
    rec::Put<std::uint8_t>(this, kFlags, kRepeatedLetters | kCentred);
    rec::Put<std::uint8_t>(this, kShowMode, 1);
    rec::Put<std::uint8_t>(this, kFirstLetter, 'A');
    rec::Put<std::int16_t>(this, kYOffset, -360);
    rec::Put<std::int16_t>(this, kInterval, 1);
    // Without a default font table the font keeps the zeros of the clear above.
    if (const FontRef* table = DefaultFontTable()) std::memcpy(Bytes() + kFont, &table[kBarNumberFontSlot], sizeof(FontRef));
}

const BarNumberBehaviour& BarNumberBehaviour::Instance() {
    static const BarNumberBehaviour behaviour;
    return behaviour;
}

void BarNumberBehaviour::ReadBody(CScoreItem& item, CChunkStream& s) const {
    // A record that is not a whole bar-number item is read as the bytes it says it has.
    if (item.RecordSizeField() != CBarNumber::kSize) {
        BarItemBehaviour::ReadBody(item, s);
        return;
    }
    // Positions in b are those of the stored form, not of the record: the five flag bytes put
    // everything after them further along. Bytes 6 and 7 are the two zeros WriteBody writes, and
    // byte 27 ends the stored font; none of the three is kept.
    std::uint8_t b[CBarNumber::kStoredBody];
    ReadRecordBytes(s, b, CBarNumber::kStoredBody);
    std::uint8_t* r = item.Bytes();
    // Stored words have the high byte first. The cast to 16 bits restores the sign, so FF FE reads
    // as -2.
    const auto word = [&](int at) { return std::int16_t((b[at] << 8) | b[at + 1]); };
    // The masks keep an oversized stored byte from spilling into the neighbouring fields. The
    // stored bytes 0, 0, 1, 1, 0 give 0x04 + 0x08 = 0x0C, the default flags.
    r[CBarNumber::kFlags] = std::uint8_t((b[0] & 1) | (b[1] & 1) << 1 | (b[2] & 1) << 2 | (b[3] & 3) << 3 | (b[4] & 3) << 5);
    r[CBarNumber::kStaff] = b[5];
    r[CBarNumber::kShowMode] = b[8];
    r[CBarNumber::kFirstLetter] = b[9];
    // Coordinates are stored in steps of 5 units: a stored -72 becomes the default y offset of
    // -360.
    rec::Put(r, CBarNumber::kXOffset, std::int16_t(word(10) * 5));
    rec::Put(r, CBarNumber::kYOffset, std::int16_t(word(12) * 5));
    rec::Put(r, CBarNumber::kNumberOffset, word(14));
    rec::Put(r, CBarNumber::kTextWidth, word(16));
    rec::Put(r, CBarNumber::kInterval, word(18));
    r[CBarNumber::kPrefix] = b[20];
    r[CBarNumber::kPrefix + 1] = b[21];
    FontRef font;
    font.face = std::uint16_t(word(22));
    font.size = std::uint16_t(word(24));
    font.style = b[26];
    font.pad = 0;
    std::memcpy(r + CBarNumber::kFont, &font, sizeof font);
    r[CBarNumber::kEnclosure] = b[28];
    r[CBarNumber::kEnclosure + 1] = b[29];
    for (int i = 0; i < 4; ++i) rec::Put(r, CBarNumber::kEnclosureCoords + 2 * i, std::int16_t(word(30 + 2 * i) * 5));
    // Undoes the scaling at the end of WriteBody. A pen width of 20 is stored as 4 and comes back
    // as 20, while 22 is also stored as 4, so anything between multiples of 5 is lost in a save.
    rec::Put(r, CBarNumber::kEnclosureValue, std::int16_t(word(38) * 20 / 4));
}

// The order and width of these writes must match the byte positions ReadBody uses, 40 bytes in
// all. A field added or moved here has to change there and in kStoredBody too.
void BarNumberBehaviour::WriteBody(CScoreItem& item, CChunkStream& s) const {
    if (item.RecordSizeField() != CBarNumber::kSize) {
        BarItemBehaviour::WriteBody(item, s);
        return;
    }
    const std::uint8_t* r = item.Bytes();
    const auto word = [&](int at) { return rec::Get<std::int16_t>(r, std::size_t(at)); };
    const std::uint8_t flags = r[CBarNumber::kFlags];
    s.WriteByte(flags & 1);
    s.WriteByte((flags >> 1) & 1);
    s.WriteByte((flags >> 2) & 1);
    s.WriteByte((flags >> 3) & 3);
    s.WriteByte((flags >> 5) & 3);
    s.WriteByte(r[CBarNumber::kStaff]);
    s.WriteByte(0);
    s.WriteByte(0);
    s.WriteByte(r[CBarNumber::kShowMode]);
    s.WriteByte(r[CBarNumber::kFirstLetter]);
    s.WriteCoord(word(CBarNumber::kXOffset));
    s.WriteCoord(word(CBarNumber::kYOffset));
    s.WriteWord(word(CBarNumber::kNumberOffset));
    s.WriteWord(word(CBarNumber::kTextWidth));
    s.WriteWord(word(CBarNumber::kInterval));
    s.WriteBytes(r + CBarNumber::kPrefix, 2);
    FontRef font;
    std::memcpy(&font, r + CBarNumber::kFont, sizeof font);
    s.WriteFontRef(font);
    s.WriteBytes(r + CBarNumber::kEnclosure, 2);
    for (int i = 0; i < 4; ++i) s.WriteCoord(word(CBarNumber::kEnclosureCoords + 2 * i));
    s.WriteWord(word(CBarNumber::kEnclosureValue) * 4 / 20);
}

// --- what a bar shows ---------------------------------------------------------------------------

std::string CBarNumber::Letters(int n, char base, bool repeated) {
    // A bar that lies before the numbering start gives a negative n, which is shown as the first
    // letter.
    if (n < 0) n = 0;
    // For n 27 this is 27 / 26 + 1 = 2 copies of letter 1, "BB".
    if (repeated) return std::string(std::size_t(n / 26 + 1), char(base + n % 26));
    // Letters come out last first, so each is put in at the front. For n 27, v is 28 and yields B,
    // then v is 1 and yields A, giving "AB". Taking v - 1 before both the remainder and the
    // division is what leaves the system without a zero digit.
    std::string out;
    // Bijective base 26: A is 0, Z 25, AA 26, ZZ 701, AAA 702.
    for (int v = n + 1; v > 0; v = (v - 1) / 26) out.insert(out.begin(), char(base + (v - 1) % 26));
    return out;
}

bool CBarNumber::ShowsAt(int barIndex, int start, bool firstInSystem, bool firstOnPage) const {
    switch (GetShowMode()) {
    case kPageStarts:
        return firstInSystem && firstOnPage;
    case kSystemStarts:
        return firstInSystem;
    case kEveryN: {
        // The start bar shows whatever the interval is, and the n > 0 test keeps a zero interval
        // from dividing. With start 4 and interval 5 the bars 4, 9 and 14 show.
        const int n = GetInterval();
        const int d = barIndex - start;
        return d == 0 || (n > 0 && d % n == 0);
    }
    default:
        return false;
    }
}

std::string CBarNumber::TextFor(int barIndex, int start, int countedBars) const {
    // Zero prefix bytes are skipped, so a prefix may have none, one or two characters.
    std::string text;
    for (int i = 0; i < 2; ++i)
        if (const char c = char(rec::Get<std::uint8_t>(this, std::size_t(kPrefix + i)))) text += c;
    if (GetFlags() & kLettersBit) {
        // The first letter sets both the case and the starting point; a byte that is no letter
        // counts as "a". With first letter C and start 4, bar 6 gets 6 - 4 + 2 = 4, the letter E.
        const std::uint8_t first = GetFirstLetter();
        const char base = first >= 'A' && first <= 'Z' ? 'A' : 'a';
        const int from = base == 'A' ? first - 'A' : (first >= 'a' && first <= 'z' ? first - 'a' : 0);
        text += Letters(barIndex - start + from, base, (GetFlags() & kRepeatedBit) != 0);
    } else {
        text += std::to_string(countedBars + GetNumberOffset() + 1);
    }
    return text;
}

namespace {

// The index that intervals and letters count from. A bar governed by its own item starts at
// itself; otherwise the link gives the start. A negative link falls back to the bar's own index,
// which makes the distance 0.
int NumberingStart(CBar* bar) {
    if (bar->GetBarNumberItem(true) && bar->GetBarNumberItem(true) == bar->GetBarNumberItem(false)) return bar->GetIndex();
    const int link = bar->GetBarNumberLink();
    return link >= 0 ? link : bar->GetIndex();
}

// The system's flag that numbers in show mode 0 follow: the first system of its page.
bool FirstOnPage(CBar* bar) {
    CLine* line = bar->GetLine();
    return line && (line->GetLayoutFlags() & CLine::kFirstOnPageBit) != 0;
}

}  // namespace

bool CBarNumber::ShowsAt(CBar* bar) const {
    return bar && ShowsAt(bar->GetIndex(), NumberingStart(bar), bar->IsFirstInLine(), FirstOnPage(bar));
}

std::string CBarNumber::TextFor(CBar* bar) const {
    return bar ? TextFor(bar->GetIndex(), NumberingStart(bar), bar->GetCountedBars()) : std::string();
}

int CBarNumber::AvoidClef(int y, int top, int bottom, int space, int clef) {
    // y grows downwards. A baseline inside the staff moves down and one above it moves up, while
    // one exactly on the top line or below the bottom line stays. With top 100, bottom 140, space
    // 10 and clef 0, y 120 becomes 135 and y 90 becomes 75.
    if (y > top && y <= bottom) {
        if (clef == 0 || clef == 4 || clef == 5 || clef == 7) return y + 3 * space / 2;
        if (clef == 9) return y + 3 * space;
    } else if (y < top) {
        if (clef == 0 || clef == 3 || clef == 6 || clef == 8 || clef == 9) return y - 3 * space / 2;
        if (clef == 7) return y - 2 * space;
    }
    return y;
}

CStaff* CBarNumber::ChooseStaff() const {
    CLine* line = g_model.currentLine;
    if (!line || line->GetStaffCount() <= 0) return nullptr;
    // The staves considered are also limited by the score's track count, taken as at least 1. With
    // 4 staves, 3 tracks and a stored index of 5, the search starts at staff 2, then tries 1 and
    // 0. If none is shown, the wanted staff is returned although hidden.
    int count = line->GetStaffCount();
    if (CScore* score = g_model.currentScore) count = std::min<int>(count, std::max<int>(1, score->GetTrackCount()));
    const int wanted = std::min(GetStaffIndex(), count - 1);
    for (int i = wanted; i < count; ++i)
        if (CStaff* s = line->GetStaff(i); s && s->IsShown()) return s;
    for (int i = wanted - 1; i >= 0; --i)
        if (CStaff* s = line->GetStaff(i); s && s->IsShown()) return s;
    return line->GetStaff(wanted);
}

RECT CBarNumber::Rect(CBar* bar, int* measured) {
    RECT r{};
    if (!bar || !ShowsAt(bar)) return r;
    // ChooseStaff works on the current system, so the bar's own is made current for this call and
    // the former one comes back on return.
    fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine, bar->GetLine());
    CStaff* staff = ChooseStaff();
    CArtist* a = g_draw.artist;
    if (!staff || !a) return r;
    // The number is measured at the size of the staff it stands on, whatever staff earlier
    // work left current.
    fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff, staff);
    const int s = staff->Space();
    const std::string text = TextFor(bar);
    FontRef font;
    std::memcpy(&font, Bytes() + kFont, sizeof font);
    // The push and pop keep the font selected for measuring from staying on the artist.
    a->PushFont();
    UseFont(font);
    const int width = a->TextWidth(text.c_str());
    a->PopFont();
    // The width is not stored: drawing an unchanged score leaves its file unchanged.
    if (measured) *measured = width;
    // The item's offset, shared by the bars it governs, and the bar's own are added before
    // scaling.
    const int x0 = staff->ScaleOffset(GetXOffset() + rec::Get<std::int16_t>(bar, kBarNumberX));
    int y = staff->OffsetToY(GetYOffset() + rec::Get<std::int16_t>(bar, kBarNumberY));
    int x = 0;
    // Only this case starts from the staff's left edge and avoids the clef. With anchor 0, later
    // bars of the system take the last branch and start from their own left edge.
    if (bar->IsFirstInLine() && GetAnchor() == 0) {
        x = x0 + staff->GetLeft() + s;
        y = AvoidClef(y, staff->GetTopLine(), staff->GetBottomLine(), s, staff->GetClef());
    } else if (GetAnchor() == 1) {
        x = (bar->GetLeft() + bar->GetRight()) / 2 + x0;
    } else if (GetAnchor() == 2) {
        // The offset is subtracted here, so a positive one moves the number left; Drag negates dx
        // to match.
        x = bar->GetRight() - x0;
    } else {
        x = bar->GetLeft() + x0;
    }
    // Up to here x is the anchor point. With x 100 and width 30 the text spans 85 to 115 when
    // centred and 70 to 100 when right-aligned.
    if (GetAlignment() == 1) x -= width / 2;
    else if (GetAlignment() == 2) x -= width;
    // The bottom is the text's baseline, which Draw uses as the place to write.
    r = RECT{x, y - ScaleToView(font.size), x + width, y};
    if (IsEnclosed()) {
        r.left -= s / 3;
        r.right += s / 3;
    }
    return r;
}

bool CBarNumber::HitTest(CBar* bar, int x, int y) {
    if (!bar) return false;
    CBarItem* own = bar->GetBarNumberItem(true);
    if (own && own->IsHidden()) return false;
    auto* item = static_cast<CBarNumber*>(bar->GetBarNumberItem(false));
    if (!item || item->IsRemoved()) return false;
    fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar, bar);
    const RECT r = item->Rect(bar);
    // A bar that shows no number gives an empty rectangle, which must not be hit.
    return r.right > r.left && PtInRect(r, x, y);
}

// --- drawing, editing and dragging --------------------------------------------------------------

void BarNumberBehaviour::Draw(CScoreItem& item) const {
    auto& n = static_cast<CBarNumber&>(item);
    CBar* bar = g_model.currentBar;
    CArtist* a = g_draw.artist;
    if (!a || !bar) return;
    // A hidden item leaves its own bar without a number; the bars it governs show theirs.
    if (n.IsHidden() && bar->GetBarNumberItem(true) == &n) return;
    int width = 0;
    const RECT r = n.Rect(bar, &width);
    if (r.right <= r.left) return;
    FontRef font;
    std::memcpy(&font, n.Bytes() + CBarNumber::kFont, sizeof font);
    // The staff the number stands on, whose space widened its rectangle.
    CStaff* staff = nullptr;
    {
        fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine, bar->GetLine());
        staff = n.ChooseStaff();
    }
    const int s = staff ? staff->Space() : 6;
    // Takes back the widening Rect made for an enclosure, so both must use the same third of a
    // space.
    const int x = n.IsEnclosed() ? r.left + s / 3 : r.left;
    a->PushFont();
    n.UseFont(font);
    a->DrawText(x, r.bottom, n.TextFor(bar).c_str());
    if (n.IsEnclosed() && staff) {
        // The text's box, from the font's ascent to the baseline, one unit larger all round,
        // goes with the enclosure record to the staff's enclosure drawing.
        FontMetrics16 metrics{};
        // The number's font must still be selected here, which is why the pop waits until after
        // the enclosure.
        a->GetFontMetrics(&metrics);
        const int unit = n.ScaleToView(1);
        const RECT box{x - unit, r.bottom - metrics.ascent - unit, x + width + unit, r.bottom + unit};
        staff->DrawEnclosure(n, box, n.Bytes() + CBarNumber::kEnclosure);
    }
    a->PopFont();
    g_model.drawnPoint = POINT{x, r.bottom};
}

void BarNumberBehaviour::OpenProperties(CScoreItem&, int, int) const {
    if (CZelDoc* doc = g_model.currentDoc) DocCommand(doc, CBarNumber::kEditCommand);
}

// The bounds belong to the current bar's number, as one item serves many bars; without a current
// bar they are empty.
RECT* BarNumberBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    *rect = static_cast<CBarNumber&>(item).Rect(g_model.currentBar);
    return rect;
}

void BarNumberBehaviour::Drag(CBar* bar, CBarNumber& item, int dx, int dy, bool modifier) {
    // The gaps belong to the item, so this changes the enclosure at every bar it governs, whereas
    // the offsets below move one bar's number only.
    if (modifier) {
        for (auto [at, d] : {std::pair{CBarNumber::kEnclosureGapX, dx}, std::pair{CBarNumber::kEnclosureGapY, dy}})
            rec::Put(&item, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(&item, std::size_t(at)) + d));
        return;
    }
    if (!bar) return;
    // Rect subtracts the offset for anchor 2, so a drag of 10 to the right has to lower it by 10
    // for the number to follow.
    const int x = rec::Get<std::int16_t>(bar, kBarNumberX) + (item.GetAnchor() == 2 ? -dx : dx);
    // A vertical offset of 1400 dragged by 100 stops at 1440.
    const int y = std::clamp(rec::Get<std::int16_t>(bar, kBarNumberY) + dy, -CBarNumber::kDragLimit, CBarNumber::kDragLimit);
    rec::Put(bar, kBarNumberX, std::int16_t(x));
    rec::Put(bar, kBarNumberY, std::int16_t(y));
}

void BarNumberBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    CStaff* staff = g_model.currentStaff;
    // Rect scales offsets by the staff, so the drag distance is turned back into unscaled units
    // before it is added. Without a current staff it is used as it is.
    const int dx = staff ? staff->UnscaleOffset(drag->dx) : drag->dx;
    const int dy = staff ? staff->UnscaleOffset(drag->dy) : drag->dy;
    Drag(g_model.currentBar, static_cast<CBarNumber&>(item), dx, dy, g_viewDrag.modifierFlagA);
    if (dx || dy) drag->moved = 1;
}

// Clears the removed mark, which HitTest would otherwise take as a reason to ignore the item.
void BarNumberBehaviour::EndDrag(CScoreItem& item, CDragTask*) const {
    auto& n = static_cast<CBarNumber&>(item);
    n.SetFlagsB(std::uint8_t(n.FlagsB() & ~CBarItem::kRemovedBit));
}

// These three work on the item's own offsets, not on those a drag stores in the bar.
int BarNumberBehaviour::GetVerticalOffset(CBarItem& item) const { return static_cast<CBarNumber&>(item).GetYOffset(); }
void BarNumberBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const {
    rec::Put(&item, CBarNumber::kXOffset, std::int16_t(offset));
}
void BarNumberBehaviour::SetVerticalOffset(CBarItem& item, int offset) const {
    rec::Put(&item, CBarNumber::kYOffset, std::int16_t(offset));
}

// ReadBody also accepts records of other sizes, so the font is resolved only when the record
// reaches past its end at byte 38.
void BarNumberBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    if (item.RecordSizeField() >= CBarNumber::kFont + int(sizeof(FontRef)))
        ResolveFontAt(fonts, item.Bytes() + CBarNumber::kFont);
}
