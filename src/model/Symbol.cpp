// The symbol's record: playback accessors, stored form, older files' fix-up and fonts.
#include "model/Symbol.h"
#include "model/ItemPlayAction.h"

#include <algorithm>
#include <cstring>

#include "model/BitOrder.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/ScoreFile.h"
#include "model/ScoreItem.h"
#include "model/Text.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"
#include "platform/FontMap.h"

namespace {

// File versions below which AfterLoad patches a symbol. Below 0x300 glyphs 208 and 209 also gain a
// flag bit; below 0x400 no playback setting was stored, so FromFileOrder zeroes one and AfterLoad
// fills it in from the character.
constexpr int kPlaybackVersion = 0x300;
constexpr int kSettingsVersion = 0x400;
// The MIDI data views' kinds that symbols carry.
constexpr int kVelocityKind = 2, kControllerKind = 3;
// The sustain pedal's controller, stored + 1.
constexpr std::uint8_t kSustainByte = 65;

// Swapping is its own inverse, so ToFileOrder and FromFileOrder share it.
void SwapSymbolWord(std::uint8_t* p) { std::swap(p[0], p[1]); }

// Guards the fields up to byte 61. A shorter record ends before its playback setting does, so
// callers leave it to the bar item's behaviour or report no value.
bool SymbolWhole(const CScoreItem& item) { return item.RecordSizeField() >= CSymbol::kSize; }

// The face of the current music font (the document's font map, else the program's default).
std::uint16_t MusicFace() { return g_draw.fontMap ? g_draw.fontMap->musicFace : g_draw.defaultMusicFontRef.face; }

}  // namespace

FontRef CSymbol::GetFont() const {
    FontRef f;
    std::memcpy(&f, Bytes() + kFont, sizeof f);
    return f;
}

void CSymbol::SetFont(const FontRef& font) { std::memcpy(Bytes() + kFont, &font, sizeof font); }

bool CSymbol::GetPlayback(std::uint8_t out[kPlaybackSize]) const {
    std::memcpy(out, Bytes() + kPlayback, kPlaybackSize);
    return true;
}

void CSymbol::SetPlayback(const std::uint8_t in[kPlaybackSize]) { std::memcpy(Bytes() + kPlayback, in, kPlaybackSize); }

// Needs both the velocity bit and the switch byte, while GetDataValue tests the bit alone: a
// symbol can show a velocity in the data view and still return -1 here.
int CSymbol::GetVelocity() const {
    if ((Bytes()[kPlayback] & kVelocityBit) && Bytes()[kVelocitySwitch] == 1) return rec::Get<std::int16_t>(this, kVelocity);
    return -1;
}

int CSymbol::GetDataValue() const {
    const DataViewSettings& view = g_model.dataView;
    if (view.kind == kControllerKind && GetController() == view.controller) return Bytes()[kControllerValue];
    // Read unsigned, so a stored -1 comes back as 65535 and is indistinguishable from
    // kNoDataValue.
    if (view.kind == kVelocityKind && (Bytes()[kPlayback] & kVelocityBit)) return rec::Get<std::uint16_t>(this, kVelocity);
    return kNoDataValue;
}

void CSymbol::SetDataValue(int value) {
    const DataViewSettings& view = g_model.dataView;
    // Same tests as GetDataValue, so a value is written only where that getter would read it. The
    // controller value keeps the low eight bits.
    if (view.kind == kControllerKind && GetController() == view.controller)
        Bytes()[kControllerValue] = std::uint8_t(value);
    else if (view.kind == kVelocityKind && (Bytes()[kPlayback] & kVelocityBit))
        rec::Put(this, kVelocity, std::int16_t(value));
}

CSymbol* CSymbol::Make(void* buffer, int character, const FontRef& font, std::uint8_t flags) {
    // Zeroing comes before construction so that it cannot wipe what ConstructClass writes. It also
    // leaves the playback setting empty: controller byte 0 reads as -1, and with the velocity bit
    // clear GetVelocity gives -1.
    std::memset(buffer, 0, kSize);
    auto* s = static_cast<CSymbol*>(ConstructClass(kTypeCode, buffer));
    if (!s) return nullptr;
    rec::Put(s, kFlags, flags);
    rec::Put(s, kCharacter, std::uint8_t(character));
    s->SetFont(font);
    return s;
}

// --- stored form ------------------------------------------------------------------------------

const SymbolBehaviour& SymbolBehaviour::Instance() {
    static const SymbolBehaviour behaviour;
    return behaviour;
}

void SymbolBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    BarItemBehaviour::ReadBody(item, stream);
    g_scoreFile.recordWithFonts = true;
}

void SymbolBehaviour::WriteBody(CScoreItem& item, CChunkStream& s) const {
    if (!SymbolWhole(item)) {
        BarItemBehaviour::WriteBody(item, s);
        return;
    }
    auto& sym = static_cast<CSymbol&>(item);
    const std::uint8_t* b = sym.Bytes();
    s.WriteCoord(sym.GetX());
    s.WriteCoord(sym.GetY());
    // The flag bits go out mirrored: the music-font bit 0x02 is stored as 0x40.
    s.WriteByte(MirrorFields(sym.SymbolFlags(), kLayout_1_1_1_1_1_3));
    s.WriteByte(b[CSymbol::kReserved]);
    s.WriteBytes(b + CSymbol::kCharacter, 2);
    s.WriteFontRef(sym.GetFont());
    s.WriteBytes(b + CSymbol::kPlayback, CSymbol::kPlaybackWords - CSymbol::kPlayback);
    // The words at 54, 56, 58 and 60 go through WriteWord one by one, unlike the 24 raw bytes
    // before them; the last is the velocity.
    for (int w = 0; w < 4; ++w) s.WriteWord(rec::Get<std::int16_t>(b, std::size_t(CSymbol::kPlaybackWords + 2 * w)));
    const int size = sym.RecordSizeField();
    // Bytes past the 62 known ones are written unchanged, so a 70-byte record keeps its last 8.
    if (size > CSymbol::kSize) s.WriteBytes(b + CSymbol::kSize, std::uint32_t(size - CSymbol::kSize));
}

// Converts the record in place, so the accessors no longer give usable coordinates, font or words
// afterwards.
void SymbolBehaviour::ToFileOrder(CScoreItem& item) const {
    if (SymbolWhole(item)) {
        std::uint8_t* b = item.Bytes();
        for (int at : {int(CSymbol::kXOffset), int(CSymbol::kYOffset)}) {
            // Divide first, swap second: the arithmetic needs memory byte order. The division
            // drops the remainder, so 1442 is stored as 288 and reads back as 1440.
            rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) / 5));
            SwapSymbolWord(b + at);
        }
        MirrorFieldsToFile(b + CSymbol::kFlags, kLayout_1_1_1_1_1_3);
        SwapSymbolWord(b + CSymbol::kFont);
        SwapSymbolWord(b + CSymbol::kFont + 2);
        b[CSymbol::kFont + 5] = 0;
        for (int w = 0; w < 4; ++w) SwapSymbolWord(b + CSymbol::kPlaybackWords + 2 * w);
    }
    // The base gets the record last, because SymbolWhole has to read the size field before the
    // base converts anything.
    BarItemBehaviour::ToFileOrder(item);
}

void SymbolBehaviour::FromFileOrder(CScoreItem& item) const {
    const int size = item.RecordSizeField();
    // Below 30 bytes the font is incomplete, so nothing is converted.
    if (size < CSymbol::kPlayback) return;
    std::uint8_t* b = item.Bytes();
    for (int at : {int(CSymbol::kXOffset), int(CSymbol::kYOffset)}) {
        // The reverse of ToFileOrder: swap to memory order, then multiply by 5.
        SwapSymbolWord(b + at);
        rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) * 5));
    }
    MirrorFieldsFromFile(b + CSymbol::kFlags, kLayout_1_1_1_1_1_3);
    SwapSymbolWord(b + CSymbol::kFont);
    SwapSymbolWord(b + CSymbol::kFont + 2);
    if (g_model.loadedFileVersion < kSettingsVersion || size < CSymbol::kSize) {
        // No playback setting was stored: a zeroed one takes its place, where the reader gave
        // room for it (a record without the room stays short and is refused as damaged).
        if (RecordReadRoom(item) < CSymbol::kSize) return;
        std::memset(b + CSymbol::kPlayback, 0, CSymbol::kPlaybackSize);
        // The new size makes SymbolWhole true, which AfterLoad requires before it fills in the
        // setting. An older record longer than 62 bytes is cut to 62 here.
        item.CBaseItem::SetSize(CSymbol::kSize);
        return;
    }
    for (int w = 0; w < 4; ++w) SwapSymbolWord(b + CSymbol::kPlaybackWords + 2 * w);
    // A record longer than a symbol keeps its surplus, as written.
}

void SymbolBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    if (!SymbolWhole(item)) return;
    auto& sym = static_cast<CSymbol&>(item);
    std::uint8_t* b = sym.Bytes();
    // The tests below use the loaded file's version from g_model; the version argument goes only
    // to the base.
    const int file = g_model.loadedFileVersion;
    const int c = sym.GetCharacter();
    if (file < kPlaybackVersion && (c == 208 || c == 209)) sym.SetFlag8Bit1(true);
    if (file >= kSettingsVersion) return;
    b[CSymbol::kFlags] = std::uint8_t(b[CSymbol::kFlags] & ~CSymbol::kOldFileBit);
    if (c == 208 || c == 209) {
        // The controller is stored plus one: 65 here makes GetController return 64. Glyph 208 gets
        // the value 127 and glyph 209 gets 0.
        b[CSymbol::kController] = kSustainByte;
        b[CSymbol::kControllerValue] = c == 208 ? 127 : 0;
    } else if (c == 178 || c == 179 || c == 185 || c == 186) {
        // Overwrites the whole byte, so the velocity bit ends up clear and only the marker is set.
        b[CSymbol::kPlayback] = CSymbol::kOldValueMarker;
        const std::uint8_t old = b[CSymbol::kOldValue];
        // An old value of 0 becomes 10; others are carried over as they are.
        b[CSymbol::kPlaybackOldValue] = old == 0 ? 10 : old;
    }
}

void SymbolBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    if (!SymbolWhole(item)) return;
    auto& sym = static_cast<CSymbol&>(item);
    // Only text-font symbols keep a face of their own, resolved through the font table. Bar-line
    // marks and music glyphs follow the current music font.
    if (!sym.IsBarLineMark() && !sym.IsMusicFont()) {
        ResolveFontAt(fonts, sym.Bytes() + CSymbol::kFont);
        return;
    }
    FontRef font = sym.GetFont();
    if (font.face == MusicFace()) return;
    // KeepLive is given the font's bytes while they still hold the old face, so it must precede
    // SetFont. The font array may be null.
    if (fonts) fonts->KeepLive(sym.Bytes() + CSymbol::kFont);
    // Only the face changes; the rest of the FontRef stays as it was.
    font.face = MusicFace();
    sym.SetFont(font);
}

bool SymbolBehaviour::IsSameKind(CScoreItem& item, CScoreItem& other) const {
    if (!BarItemBehaviour::IsSameKind(item, other)) return false;
    if (!SymbolWhole(item) || !SymbolWhole(other)) return true;
    auto& a = static_cast<CSymbol&>(item);
    auto& o = static_cast<CSymbol&>(other);
    // The font itself is not compared: the same character in two different text fonts counts as
    // one kind.
    return a.IsMusicFont() == o.IsMusicFont() && a.GetCharacter() == o.GetCharacter();
}

int SymbolBehaviour::GetPlayAction(CBarItem& item, ItemPlayAction* action) const {
    const CSymbol& symbol = static_cast<CSymbol&>(item);
    *action = ItemPlayAction{};
    if (!symbol.GetPlayback(action->playback.bytes)) return 0;
    // Voice and slot both take the low three bits, so a field of 9 gives 1.
    action->voice = action->slot = std::int16_t(item.VoiceField() & 7);
    action->startPosition = item.TimeField();
    action->endPosition = -1;  // both phases at its time
    return 2;
}

int SymbolBehaviour::GetValue(CBarItem& item) const {
    return SymbolWhole(item) ? static_cast<CSymbol&>(item).GetDataValue() : CSymbol::kNoDataValue;
}

void SymbolBehaviour::SetValue(CBarItem& item, int value) const {
    if (SymbolWhole(item)) static_cast<CSymbol&>(item).SetDataValue(value);
}

int SymbolBehaviour::GetPlaybackController(CBarItem& item, int) const {
    return SymbolWhole(item) ? static_cast<CSymbol&>(item).GetController() : -1;
}

// Reports the velocity, not the controller value, which is reached through GetValue.
int SymbolBehaviour::GetPlaybackValue(CBarItem& item, int) const {
    return SymbolWhole(item) ? static_cast<CSymbol&>(item).GetVelocity() : -1;
}

void SymbolBehaviour::DrawDataValue(CBarItem& item) const {
    // 65535 marks the absence of a value for the kind shown, so it must not reach the base as a
    // number to draw.
    if (item.GetValue() != CSymbol::kNoDataValue) BarItemBehaviour::DrawDataValue(item);
}

bool SymbolBehaviour::IsTrackItem(CBarItem& item) const {
    return SymbolWhole(item) ? static_cast<CSymbol&>(item).IsTrackItem() : BarItemBehaviour::IsTrackItem(item);
}
