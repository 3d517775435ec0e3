// The text item's record: its layout checks, sizes, stored form and fonts.
#include "model/Text.h"

#include <algorithm>
#include <cstring>

#include "model/BitOrder.h"
#include "model/ItemFactory.h"
#include "model/ScoreFile.h"
#include "model/ScoreItem.h"
#include "platform/ChunkStream.h"
#include "platform/FontArray.h"

namespace {

// The positions and sizes held as 32-bit coordinates. WriteBody, ToFileOrder and FromFileOrder all
// walk this list, so an offset added here changes the stored form in each of them; WriteBody also
// writes the fields in this order.
constexpr int kCoords32[] = {CText::kXOffset, CText::kYOffset, CText::kWidth, CText::kHeight};
// The frame's 16-bit coordinates. The two frame bytes that WriteBody puts out just before them are
// raw and take no part in scaling or swapping.
constexpr int kFrameCoords[] = {CText::kFrameWordA, CText::kFrameWordB, CText::kFrameMarginX, CText::kFrameMarginY,
                                CText::kFrameLineWidth};

void SwapTextWord(std::uint8_t* p) { std::swap(p[0], p[1]); }
void Swap32(std::uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
// Turns only the two leading words; the last two bytes of the six are single-byte fields and read
// the same in either order.
void SwapFontRef(std::uint8_t* p) {
    SwapTextWord(p);
    SwapTextWord(p + 2);
}

std::int16_t Word(const std::uint8_t* p) { return rec::Get<std::int16_t>(p, 0); }

// Where the tables of a text lie once its length word is known; each offset is checked against
// the record's size before it is read.
struct Tables {
    // An offset of -1 means the search stopped before that table. SwapTables tests these one after
    // another to know how far it may go.
    int runCountAt = -1;
    int runsAt = -1;
    int lineCountAt = -1;
    int linesAt = -1;
    int end = -1;
};

// The tables of a record whose length and counts are in memory order; fields that do not fit
// leave the later offsets at -1.
Tables FindTables(const CText& t, bool swapped) {
    // Walks the record front to back, since each table's place depends on the counts before it.
    // With the text ending at A, two runs put the run table at A + 2, the line count at A + 2 + 2
    // * kRunSize and the lines two bytes after that.
    Tables tb;
    const int size = t.RecordSizeField();
    const auto word = [&](int at) {
        // Works on a copy of the two bytes, so a record still in file order can be measured
        // without changing it.
        std::uint8_t b[2] = {t.Bytes()[at], t.Bytes()[at + 1]};
        if (swapped) SwapTextWord(b);
        return int(Word(b));
    };
    const int length = word(CText::kTextLength);
    if (length < 0 || CText::kText + length > size) return tb;
    const int after = CText::kText + length;
    // A single-font text has no run or line tables: one six-byte font reference follows the text,
    // and only the end is filled in.
    if (t.IsSingleFont()) {
        if (after + 6 <= size) tb.end = after + 6;
        return tb;
    }
    if (after + 2 > size) return tb;
    tb.runCountAt = after;
    const int runs = word(after);
    // The extra 2 leaves room for the line count word behind the runs, so the next read stays
    // inside the record.
    if (runs < 0 || after + 2 + CText::kRunSize * runs + 2 > size) return tb;
    tb.runsAt = after + 2;
    tb.lineCountAt = tb.runsAt + CText::kRunSize * runs;
    const int lines = word(tb.lineCountAt);
    if (lines < 0 || tb.lineCountAt + 2 + CText::kLineSize * lines > size) return tb;
    tb.linesAt = tb.lineCountAt + 2;
    tb.end = tb.linesAt + CText::kLineSize * lines;
    return tb;
}

// The byte-order work of the tables in both directions; only fields that lie inside the record
// are touched, and every count is read in memory order.
void SwapTables(CText& t, bool toFile) {
    std::uint8_t* b = t.Bytes();
    // The tables are located before anything is swapped. Going to the file the counts are still in
    // memory order; coming from it they are turned on a copy.
    const Tables tb = FindTables(t, !toFile);
    const auto count = [&](int at) {
        std::uint8_t c[2] = {b[at], b[at + 1]};
        if (!toFile) SwapTextWord(c);
        return int(Word(c));
    };
    SwapTextWord(b + CText::kTextLength);
    if (t.IsSingleFont()) {
        if (tb.end > 0) SwapFontRef(b + tb.end - 6);
        return;
    }
    if (tb.runCountAt < 0) return;
    // The count is taken before its own word is swapped; read afterwards, it would have the wrong
    // byte order and the loop a wrong bound. The line count below follows the same order.
    const int runs = count(tb.runCountAt);
    SwapTextWord(b + tb.runCountAt);
    if (tb.runsAt < 0) return;
    for (int i = 0; i < runs; ++i) {
        std::uint8_t* r = b + tb.runsAt + CText::kRunSize * i;
        SwapTextWord(r);
        SwapFontRef(r + 2);
    }
    const int lines = count(tb.lineCountAt);
    SwapTextWord(b + tb.lineCountAt);
    if (tb.linesAt < 0) return;
    for (int i = 0; i < lines; ++i)
        for (int w = 0; w < 4; ++w) SwapTextWord(b + tb.linesAt + CText::kLineSize * i + 2 * w);
}

}  // namespace

// --- accessors --------------------------------------------------------------------------------

bool CText::ShowsOnPage(int pageNumber) const {
    // The text's own page number matters only to the one-page and from-page filters: with 3
    // stored, the first shows on page 3 alone, the second on 3 and later. An unknown filter value
    // shows nowhere.
    const int own = GetPageNumber();
    switch (GetPageFilter()) {
        case kOnePage: return pageNumber == own;
        case kEveryPage: return true;
        case kOddPages: return (pageNumber & 1) != 0;
        case kEvenPages: return (pageNumber & 1) == 0;
        case kFromPage: return pageNumber >= own;
        default: return false;
    }
}

// The frame bytes are copied out even when the text is not framed; the result tells whether the
// frame is in use.
bool CText::GetFrame(std::uint8_t frame[kFrameSize]) const {
    std::memcpy(frame, Bytes() + kFrame, kFrameSize);
    return IsFramed();
}

void CText::SetFrame(const std::uint8_t frame[kFrameSize], bool framed) {
    std::memcpy(Bytes() + kFrame, frame, kFrameSize);
    // Only the framed bit changes. The frame's values are stored even when it is switched off, so
    // they are still there when it is switched on again.
    rec::Put(this, kFlags, std::uint8_t(framed ? (TextFlags() | kFramedBit) : (TextFlags() & ~kFramedBit)));
}

void CText::DefaultFrame(std::uint8_t frame[kFrameSize]) {
    std::memset(frame, 0, kFrameSize);
    // The field constants count from the start of the record, while this buffer starts at the
    // frame, hence the subtraction. Values are in memory units: ToFileOrder stores 40 as 8 and 20
    // as 4.
    rec::Put<std::int16_t>(frame, kFrameMarginX - kFrame, 40);
    rec::Put<std::int16_t>(frame, kFrameMarginY - kFrame, 40);
    rec::Put<std::int16_t>(frame, kFrameLineWidth - kFrame, 20);
}

// Meaningful for a single-font text only; in a text with runs the same place holds the run count.
// The bytes are copied because the reference need not be aligned there.
FontRef CText::GetSingleFont() const {
    FontRef f;
    std::memcpy(&f, Bytes() + kText + GetTextLength(), sizeof f);
    return f;
}

void CText::SetFont(const FontRef& font) { std::memcpy(GetFontRecord(), &font, sizeof font); }

int CText::GetRunCount() const { return rec::Get<std::int16_t>(Bytes(), std::size_t(kText + GetTextLength())); }

// A run is a text offset word followed by its font reference. Like the other table accessors this
// does no bounds check, so the layout must have passed CheckLayout and i must be below the run
// count.
int CText::GetRunOffset(int i) const {
    return rec::Get<std::int16_t>(Bytes(), std::size_t(kText + GetTextLength() + 2 + kRunSize * i));
}

FontRef CText::GetRunFont(int i) const {
    FontRef f;
    std::memcpy(&f, Bytes() + kText + GetTextLength() + 2 + kRunSize * i + 2, sizeof f);
    return f;
}

int CText::GetLineCount() const {
    return rec::Get<std::int16_t>(Bytes(), std::size_t(kText + GetTextLength() + 2 + kRunSize * GetRunCount()));
}

// Each line has four words, word being 0 to 3; word 0 is an offset into the text. The place is
// worked out afresh from the length and run count on each call.
int CText::GetLineWord(int i, int word) const {
    const int at = kText + GetTextLength() + 2 + kRunSize * GetRunCount() + 2 + kLineSize * i + 2 * word;
    return rec::Get<std::int16_t>(Bytes(), std::size_t(at));
}

// The number of bytes the fields and tables take, or -1 when they do not fit the record.
int CText::WantedSize() const { return FindTables(*this, false).end; }

bool CText::CheckLayout() const {
    // Must come first, because FindTables reads the length word without testing that the record
    // reaches that far.
    if (RecordSizeField() < kFixedSize) return false;
    const Tables tb = FindTables(*this, false);
    if (tb.end < 0) return false;
    const int length = GetTextLength();
    // A text with any bytes needs a zero among them, so that string functions stop inside it; a
    // length of 0 passes without one.
    if (length > 0 && !std::memchr(GetText(), 0, std::size_t(length))) return false;
    if (IsSingleFont()) return true;
    for (int i = 0, n = GetRunCount(); i < n; ++i) {
        const int at = GetRunOffset(i);
        // An offset equal to the length is allowed: it stands for the end of the text.
        if (at < 0 || at > length) return false;
    }
    for (int i = 0, n = GetLineCount(); i < n; ++i) {
        const int at = GetLineWord(i, 0);
        if (at < 0 || at > length) return false;
    }
    return true;
}

// Adds the terminating zero and rounds up to an even count: 4 bytes give 6, 5 give 6, and an empty
// text gives 2.
int CText::EvenTextLength(int bytes) { return (bytes + 1 + 1) & ~1; }

int CText::PlainSize(const char* text) { return kFixedSize + EvenTextLength(int(std::strlen(text))) + 6; }

CText* CText::MakePlain(void* buffer, int room, int type, int kind, const char* text, const FontRef& font, bool framed) {
    const int bytes = int(std::strlen(text));
    const int size = PlainSize(text);
    // The record's size is kept in a signed 16-bit field, so a longer text is refused, as is one
    // that exceeds the caller's buffer. Nothing has been written at this point.
    if (size > 0x7FFF || size > room) return nullptr;
    std::memset(buffer, 0, std::size_t(size));
    auto* t = static_cast<CText*>(ConstructClass(type, buffer));
    if (!t) return nullptr;
    t->CBaseItem::SetSize(std::int16_t(size));
    // The kind takes the top three bits of the flags: kind 2 gives 0x40 beside the single-font
    // bit.
    rec::Put(t, kFlags, std::uint8_t(kSingleFontBit | ((kind & 7) << 5)));
    // The length is stored before the font is set, because the font's place follows from it. The
    // copy below leaves out the terminator, which the cleared buffer supplies.
    rec::Put(t, kTextLength, std::int16_t(EvenTextLength(bytes)));
    std::memcpy(t->GetText(), text, std::size_t(bytes));
    t->SetFont(font);
    if (framed) {
        std::uint8_t frame[kFrameSize];
        DefaultFrame(frame);
        t->SetFrame(frame, true);
    }
    return t;
}

void ResolveFontAt(CFontArray* fonts, std::uint8_t* at) {
    if (!fonts) return;
    FontRef font;
    std::memcpy(&font, at, sizeof font);
    const FontRef was = font;
    fonts->ResolveFont(&font);
    // An unchanged reference is left alone. When it did change, KeepLive is called before the new
    // bytes go in.
    if (std::memcmp(&was, &font, sizeof font) == 0) return;
    fonts->KeepLive(at);
    std::memcpy(at, &font, sizeof font);
}

// --- stored form ------------------------------------------------------------------------------

const TextBehaviour& TextBehaviour::Instance() {
    static const TextBehaviour behaviour;
    return behaviour;
}

const PageTextBehaviour& PageTextBehaviour::Instance() {
    static const PageTextBehaviour behaviour;
    return behaviour;
}

void TextBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    BarItemBehaviour::ReadBody(item, stream);
    // A text whose length, tables or offsets leave its record is refused: drawing walks them.
    if (!static_cast<CText&>(item).CheckLayout()) ThrowDamagedRecord(stream);
    // The font mapping after the read maps the text's fonts.
    g_scoreFile.recordWithFonts = true;
}

void TextBehaviour::WriteBody(CScoreItem& item, CChunkStream& s) const {
    auto& t = static_cast<CText&>(item);
    // A record whose tables do not add up goes to the base class's writer, since the
    // field-by-field path below trusts the counts.
    if (!t.CheckLayout()) {
        BarItemBehaviour::WriteBody(item, s);
        return;
    }
    const std::uint8_t* b = t.Bytes();
    s.WriteByte(MirrorFields(t.TextFlags(), kLayout_1_1_1_2_3));
    s.WriteByte(MirrorFields(t.PlacementFlags(), kLayout_1_2_3_2));
    for (int at : kCoords32) s.WriteLongCoord(rec::Get<std::int32_t>(b, std::size_t(at)));
    s.WriteBytes(b + CText::kFrame, 2);
    for (int at : kFrameCoords) s.WriteCoord(rec::Get<std::int16_t>(b, std::size_t(at)));
    s.WriteWord(t.GetPageNumber());
    const int length = t.GetTextLength();
    s.WriteWord(length);
    s.WriteBytes(b + CText::kText, std::uint32_t(length));
    if (t.IsSingleFont()) {
        s.WriteFontRef(t.GetSingleFont());
    } else {
        const int runs = t.GetRunCount();
        s.WriteWord(runs);
        for (int i = 0; i < runs; ++i) {
            s.WriteWord(t.GetRunOffset(i));
            s.WriteFontRef(t.GetRunFont(i));
        }
        const int lines = t.GetLineCount();
        s.WriteWord(lines);
        for (int i = 0; i < lines; ++i)
            for (int w = 0; w < 4; ++w) s.WriteWord(t.GetLineWord(i, w));
    }
    // Bytes behind the last table are written raw, so the body matches the record's size: 100
    // bytes with 96 wanted adds 4.
    const int wanted = t.WantedSize();
    const int size = t.RecordSizeField();
    if (size > wanted) s.WriteBytes(b + wanted, std::uint32_t(size - wanted));
}

void TextBehaviour::ToFileOrder(CScoreItem& item) const {
    auto& t = static_cast<CText&>(item);
    if (t.CheckLayout()) {
        std::uint8_t* b = t.Bytes();
        // Comes before the flags are mirrored: the table search asks whether the text has a single
        // font, which is a bit in those flags.
        SwapTables(t, true);
        MirrorFieldsToFile(b + CText::kFlags, kLayout_1_1_1_2_3);
        MirrorFieldsToFile(b + CText::kPlacement, kLayout_1_2_3_2);
        for (int at : kCoords32) {
            // Division needs memory order, so it precedes the swap. It cuts toward zero: 43 is
            // stored as 8 and comes back as 40.
            rec::Put(b, std::size_t(at), std::int32_t(rec::Get<std::int32_t>(b, std::size_t(at)) / 5));
            Swap32(b + at);
        }
        for (int at : kFrameCoords) {
            rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) / 5));
            SwapTextWord(b + at);
        }
        SwapTextWord(b + CText::kPageNumber);
    }
    BarItemBehaviour::ToFileOrder(item);
}

void TextBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& t = static_cast<CText&>(item);
    // Only the fixed part can be tested here, as CheckLayout expects memory order; SwapTables
    // checks the tables itself as it goes.
    if (t.RecordSizeField() < CText::kFixedSize) return;
    std::uint8_t* b = t.Bytes();
    MirrorFieldsFromFile(b + CText::kFlags, kLayout_1_1_1_2_3);
    MirrorFieldsFromFile(b + CText::kPlacement, kLayout_1_2_3_2);
    for (int at : kCoords32) {
        Swap32(b + at);
        // The product is taken unsigned so that a huge stored value wraps instead of overflowing a
        // signed integer.
        rec::Put(b, std::size_t(at), std::int32_t(std::uint32_t(rec::Get<std::int32_t>(b, std::size_t(at))) * 5u));
    }
    for (int at : kFrameCoords) {
        SwapTextWord(b + at);
        rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) * 5));
    }
    SwapTextWord(b + CText::kPageNumber);
    // Runs last, once the flags are back in memory order and the single-font bit can be read.
    SwapTables(t, false);
}

int TextBehaviour::GetWantedSize(CScoreItem& item) const {
    const int wanted = static_cast<CText&>(item).WantedSize();
    // When the tables do not fit, the record's present size is given instead of -1.
    return wanted > 0 ? wanted : item.RecordSizeField();
}

int TextBehaviour::GetKind(CScoreItem& item) const { return static_cast<CText&>(item).GetKind(); }

void TextBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    auto& t = static_cast<CText&>(item);
    if (!t.CheckLayout()) return;
    if (t.IsSingleFont()) {
        ResolveFontAt(fonts, t.GetFontRecord());
        return;
    }
    // The first 2 skips the run count word, the second the run's text offset, so each call gets
    // the address of a font reference inside the record.
    for (int i = 0, n = t.GetRunCount(); i < n; ++i) ResolveFontAt(fonts, t.GetStyleRuns() + 2 + CText::kRunSize * i + 2);
}

bool TextBehaviour::IsTextKindTwo(CScoreItem& item) const { return static_cast<CText&>(item).IsMarkingText(); }
bool TextBehaviour::IsTextKindOne(CScoreItem& item) const { return static_cast<CText&>(item).IsStaffText(); }

// Answered from the text record alone; the base class's rule is not consulted.
bool TextBehaviour::IsTrackItem(CBarItem& item) const { return static_cast<CText&>(item).IsTrackText(); }
