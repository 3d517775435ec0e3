/*
 * Gives the plain repeat count, the text jumper and the ending one set of text, font and size
 * methods over the raw record. TextOffset finds the text by type code, and the text and size
 * methods go through it, taking 0 to mean a record without text. SetKind picks its size and
 * defaults by the same code, so the type must be set before it runs. The field tables leave out
 * the four single bytes from offset 16 and the text.
 */
#include "model/Jumper.h"

#include <cstring>

#include "model/Preferences.h"
#include "platform/DrawGlobals.h"

namespace {
// The preferences' font reference that new text jumpers and endings take.
constexpr int kJumperFontSlot = 9;
// The music face of the start-up font references.
constexpr int kJumperMusicFontRef = 4;
}  // namespace

const MarkField CJumper::kFields[] = {{20, MarkField::Word}, {kTarget, MarkField::Word}, {24, MarkField::Word}};
const int CJumper::kFieldCount = 3;

const MarkField CTextJumper::kFields[] = {
    {20, MarkField::Word},         {kTarget, MarkField::Word},     {24, MarkField::Word},
    {kTextX, MarkField::Coord},    {kTextHeight, MarkField::Coord}, {kSegnoX, MarkField::Coord},
    {kSegnoY, MarkField::Coord},   {kCodaX, MarkField::Coord},     {kCodaY, MarkField::Coord},
    {kTextFont, MarkField::Font},  {kGlyphFont, MarkField::Font},
};
const int CTextJumper::kFieldCount = int(sizeof kFields / sizeof kFields[0]);

const MarkField CEnding::kFields[] = {
    {20, MarkField::Word},          {kTarget, MarkField::Word},      {24, MarkField::Word},
    {kStartX, MarkField::Coord},    {kLeftHook, MarkField::Coord},   {kEndX, MarkField::Coord},
    {kRightHook, MarkField::Coord}, {kHeight, MarkField::Coord},     {kTextX, MarkField::Coord},
    {kTextHeight, MarkField::Coord}, {kTextFont, MarkField::Font},
};
const int CEnding::kFieldCount = int(sizeof kFields / sizeof kFields[0]);

int CJumper::TextOffset() const {
    switch (TypeCode()) {
        case CTextJumper::kType: return CTextJumper::kText;
        case CEnding::kType: return CEnding::kText;
        default: return 0;
    }
}

std::string_view CJumper::GetText() const {
    const int at = TextOffset();
    return at ? marks::TextIn(this, at, kMaxText + 1) : std::string_view();
}

void CJumper::SetText(std::string_view text) {
    if (const int at = TextOffset()) marks::PutTextIn(this, at, kMaxText + 1, text);
}

// The terminator counts, and an odd length is rounded up: "1." takes 3 bytes and is stored as 4,
// an empty text as 2.
int CJumper::GetStoredSize() const {
    const int at = TextOffset();
    if (!at) return RecordSizeField() - rec::kSlotBytes;
    const int n = int(GetText().size()) + 1;
    return at - rec::kSlotBytes + (n + 1) / 2 * 2;
}

// A record too short to hold a font at this offset, such as the plain jumper, gives a default
// FontRef.
FontRef CJumper::Font(int at) const {
    FontRef font;
    if (RecordSizeField() >= at + 6) std::memcpy(&font, Bytes() + at, sizeof font);
    return font;
}

void CJumper::SetFont(int at, const FontRef& font) {
    if (RecordSizeField() >= at + 6) std::memcpy(Bytes() + at, &font, sizeof font);
}

void CJumper::SetKind(int kind) {
    const int type = TypeCode();
    const int size = type == CTextJumper::kType ? CTextJumper::kSize : type == CEnding::kType ? CEnding::kSize : kSize;
    // The size comes before the fonts, because SetFont silently writes nothing when the size field
    // does not reach past them.
    CBaseItem::SetSize(std::int16_t(size));
    PutByte(kKind, std::uint8_t(kind));
    SetCount(1);
    SetTarget(1);
    const FontRef font = g_preferences.Font(kJumperFontSlot);
    if (type == CTextJumper::kType) {
        SetFont(CTextJumper::kTextFont, font);
        FontRef glyphs = font;
        glyphs.face = g_draw.standardFontRefs[kJumperMusicFontRef].face;
        // The glyph font keeps the text font's other settings but takes the music face at double
        // size, so 12 becomes 24.
        glyphs.size = std::uint16_t(font.size * 2);
        SetFont(CTextJumper::kGlyphFont, glyphs);
        SetText({});
        PutWord(CTextJumper::kTextX, 0);
        PutWord(CTextJumper::kTextHeight, 180);
        PutWord(CTextJumper::kSegnoX, 0);
        PutWord(CTextJumper::kSegnoY, -90);
        PutWord(CTextJumper::kCodaX, 0);
        PutWord(CTextJumper::kCodaY, -90);
    } else if (type == CEnding::kType) {
        // Overwrites the kind stored above: a new ending starts as kind 9 whatever the caller
        // passed.
        PutByte(kKind, kEndingBefore);
        SetFont(CEnding::kTextFont, font);
        PutWord(CEnding::kHeight, 576);
        PutWord(CEnding::kLeftHook, 270);
        PutWord(CEnding::kRightHook, 270);
        PutWord(CEnding::kEndX, -11);
        PutWord(CEnding::kTextX, 120);
        // Bracket height less the hook length, 306, which puts the text level with the hooks'
        // ends.
        PutWord(CEnding::kTextHeight, 576 - 270);
        SetText("1.");
    }
}
