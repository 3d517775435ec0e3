// The lyric syllable and the lyric line: their stored forms, sizes and fonts, and the filling of
// a syllable from its line after a score is read.
#include "model/Lyric.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/BitOrder.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/ScoreFile.h"
#include "model/ScoreItem.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "platform/ChunkStream.h"
#include "platform/FontArray.h"

namespace {

// Offsets of the plain 16-bit values that are byte-swapped between memory and file order. The font
// counts as two words here, at 30 and 32; its last two bytes, 34 and 35, are single bytes and need
// no swap.
constexpr int kWords[] = {CLyric::kHyphenOffset, CLyric::kLineIndex, CLyric::kSyllableIndex, CLyric::kVerse,
                          CLyric::kFont, CLyric::kFont + 2};
// Kept apart from the plain words because coordinates are also scaled by 5 on the way to and from
// the file.
constexpr int kCoords[] = {CLyric::kXOffset, CLyric::kYOffset};

void Swap16(std::uint8_t* p) { std::swap(p[0], p[1]); }

// A record may be shorter than the fixed part. Every field up to offset 35 may be touched only
// after this holds, so the file-order, write and font methods test it first.
bool Whole(const CScoreItem& item) { return item.RecordSizeField() >= CLyric::kFixedSize; }

// The record stays in its run and only gains a bit, so its address and size stay as they were and
// the caller can go on from it.
void SetRemoved(CBarItem* item) { item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)); }

}  // namespace

// --- syllable -----------------------------------------------------------------------------------

FontRef CLyric::GetFont() const {
    FontRef f;
    std::memcpy(&f, Bytes() + kFont, sizeof f);
    return f;
}

// Copied as bytes, like in GetFont, because the font lies inside a raw record at offset 30, which
// is not a place for a real FontRef object.
void CLyric::SetFont(const FontRef& font) { std::memcpy(Bytes() + kFont, &font, sizeof font); }

// The search for the zero is bounded by the record's own size: a record of 40 bytes has only bytes
// 36 to 39 looked at. A record that claims text but ends at or before offset 36 fails.
bool CLyric::CheckText() const {
    if (!HoldsText()) return true;
    const int size = RecordSizeField();
    return size > kText && std::memchr(Bytes() + kText, 0, std::size_t(size - kText)) != nullptr;
}

// The caller's buffer must have room for SizeFor(strlen(text)) bytes, as nothing here checks it.
// For "la" that is 40: the characters at 36 and 37, the terminating zero at 38 and a pad byte at
// 39.
CLyric* CLyric::Make(void* buffer, int line, int syllable, int verse, const char* text, const FontRef& font) {
    const int bytes = int(std::strlen(text));
    const int size = SizeFor(bytes);
    // This fill supplies the text's zero, the pad byte and every field not set below. It has to
    // come before ConstructClass, or it would wipe what that call puts in the record.
    std::memset(buffer, 0, std::size_t(size));
    auto* l = static_cast<CLyric*>(ConstructClass(kTypeCode, buffer));
    if (!l) return nullptr;
    l->CBaseItem::SetSize(std::int16_t(size));
    rec::Put(l, kLineIndex, std::uint16_t(line));
    rec::Put(l, kSyllableIndex, std::uint16_t(syllable));
    rec::Put(l, kVerse, std::int16_t(verse));
    l->SetFont(font);
    // Empty text leaves all lyric flags clear, though the record still has two zero bytes at
    // offset 36. A caller that wants other flags must set them after this call.
    if (bytes > 0) {
        std::memcpy(l->Bytes() + kText, text, std::size_t(bytes));
        l->SetLyricFlags(kHoldsTextBit);
    }
    return l;
}

// Works in three steps: find and check the line's entry, resize the record to the entry's length,
// then write the characters, font and flags. The caller must go on with the returned pointer,
// since the one passed in may be stale after a resize.
CLyric* CLyric::SyncFromLine(CLyric* syllable, CTrkBar* trkBar, CLyricArray* lines) {
    if (!syllable) return nullptr;
    const int index = syllable->GetSyllableIndex();
    auto* line = lines ? static_cast<CLyricLine*>(lines->GetItem(syllable->GetLineIndex())) : nullptr;
    // With no array the count is 0, so every index is refused; an index at or past the count is
    // treated as a missing line whatever the lookup gave.
    if (syllable->GetLineIndex() >= (lines ? lines->GetCount() : 0)) line = nullptr;
    // No line, an empty line, an entry past the count, or a damaged entry: the syllable goes.
    if (!line || !line->CheckLayout() || line->GetTextLength() <= 0 || line->GetEntryCount() <= index ||
        !line->CheckEntry(index)) {
        // The syllable itself is returned here, not null, because nothing moved and the caller can
        // carry on from the marked record.
        SetRemoved(syllable);
        return syllable;
    }
    // CheckEntry has already shown that offset plus length lies within the line's text, so these
    // bytes can be read without another test.
    const int length = line->EntryLength(index);
    const char* text = line->GetText() + line->EntryOffset(index);
    const auto is = [&](const char* s, int n, char c) { return n == 1 && s[0] == c; };
    if ((is(text, length, '_') && !syllable->HasExtender()) || (is(text, length, '-') && syllable->HasHyphen())) {
        SetRemoved(syllable);
        return syllable;
    }
    // The characters are copied out first: resizing the run may move the line's neighbours
    // (never the line itself, which lies in another array), but a copy keeps this plain.
    std::string chars(text, std::size_t(length));
    // The entry names its style run, and the run gives the font. CheckEntry made sure the run
    // index is below the run count.
    const FontRef font = line->GetRunFont(line->EntryRun(index));
    // A syllable of 36 bytes that takes 5 characters wants (36 + 5 + 2) & ~1 = 42, a delta of 6.
    // The delta is negative when the record is longer than it needs to be, and the run then
    // shrinks.
    const int wanted = SizeFor(length);
    const int delta = wanted - syllable->RecordSizeField();
    if (delta != 0) {
        // Without a bar to resize in, a syllable of the wrong size takes the same path as a failed
        // resize.
        CBarItem* moved = trkBar ? trkBar->ResizeItem(syllable, delta) : nullptr;
        if (!moved) {
            SetRemoved(syllable);
            return nullptr;
        }
        // The resize may hand back another address, so every write below must go through the new
        // pointer.
        syllable = static_cast<CLyric*>(moved);
    }
    syllable->SetLyricFlags(std::uint8_t(syllable->LyricFlags() | kHoldsTextBit));
    syllable->SetFont(font);
    // Clears the whole text area first, since the copy brings no terminator: with 5 characters, 6
    // bytes are cleared and 5 written, and the last one ends the text. Old text of a reused record
    // goes too.
    std::memset(syllable->Bytes() + kText, 0, std::size_t(wanted - kText));
    std::memcpy(syllable->Bytes() + kText, chars.data(), chars.size());
    if (index + 1 < line->GetEntryCount() && line->CheckEntry(index + 1) && line->EntryLength(index + 1) == 1 &&
        line->GetText()[line->EntryOffset(index + 1)] == '-')
        syllable->SetLyricFlags(std::uint8_t(syllable->LyricFlags() | kHyphenBit));
    return syllable;
}

const LyricBehaviour& LyricBehaviour::Instance() {
    static const LyricBehaviour behaviour;
    return behaviour;
}

// The base reads the body first, because the checks below look at the bytes it stored. The flags
// byte of a short record is touched only when the size is above 16, that is, when the record
// reaches it.
void LyricBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    BarItemBehaviour::ReadBody(item, stream);
    auto& syllable = static_cast<CLyric&>(item);
    // A syllable whose text runs past its record is refused: drawing reads it to its zero.
    if (Whole(item) && !syllable.CheckText()) ThrowDamagedRecord(stream);
    // One shorter than its fixed part grows to it, zero-filled, once read: no text lies in it,
    // whatever its flags say. Kept, the flag sent drawing past the record, and the saved syllable
    // (now whole) was refused when the file was opened again, with the rest of its bar.
    if (!Whole(item) && item.RecordSizeField() > CLyric::kFlags)
        syllable.SetLyricFlags(std::uint8_t(syllable.LyricFlags() & ~CLyric::kHoldsTextBit));
    // Set for short records as well as whole ones.
    g_scoreFile.recordWithFonts = true;
}

// The order of the writes is the stored layout, so a field moved here no longer matches files
// already saved.
void LyricBehaviour::WriteBody(CScoreItem& item, CChunkStream& s) const {
    if (!Whole(item)) {
        // A short record lacks some of the fields written below, and reading them would run past
        // its end, so the base handles it.
        BarItemBehaviour::WriteBody(item, s);
        return;
    }
    auto& l = static_cast<CLyric&>(item);
    // The flag bits are rearranged for the file as six one-bit fields and one two-bit field; the
    // copy in the record keeps its memory order.
    s.WriteByte(MirrorFields(l.LyricFlags(), kLayout_1_1_1_1_1_1_2));
    s.WriteByte(rec::Get<std::uint8_t>(&l, CLyric::kReserved));
    s.WriteCoord(l.GetX());
    s.WriteCoord(l.GetY());
    s.WriteWord(l.GetHyphenOffset());
    s.WriteWord(l.GetLineIndex());
    s.WriteWord(l.GetSyllableIndex());
    s.WriteWord(l.GetVerse());
    s.WriteFontRef(l.GetFont());
    // The bytes after the fixed part: the text while the record holds one. A record longer
    // than its fixed part writes them whatever its flags say, so the body is as long as the size
    // in its head.
    const int size = l.RecordSizeField();
    if (size > CLyric::kFixedSize) s.WriteBytes(l.Bytes() + CLyric::kFixedSize, std::uint32_t(size - CLyric::kFixedSize));
}

// Converts the record in place, so it is unreadable to the getters until FromFileOrder has run.
// The base conversion comes last, after the size test and the fields here have been dealt with.
void LyricBehaviour::ToFileOrder(CScoreItem& item) const {
    if (Whole(item)) {
        std::uint8_t* b = item.Bytes();
        MirrorFieldsToFile(b + CLyric::kFlags, kLayout_1_1_1_1_1_1_2);
        for (int at : kCoords) {
            // The division must come before the swap, while the number is still in memory order.
            // It drops the remainder: 103 becomes 20 and comes back as 100.
            rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) / 5));
            Swap16(b + at);
        }
        for (int at : kWords) Swap16(b + at);
        // Offset 35 is the last byte of both the font and the fixed part; it leaves as zero
        // whatever it held.
        b[CLyric::kFont + 5] = 0;
    }
    BarItemBehaviour::ToFileOrder(item);
}

// Mirrors ToFileOrder with the coordinate steps reversed: swap first, then multiply by 5, because
// the product only makes sense on a number in memory order.
void LyricBehaviour::FromFileOrder(CScoreItem& item) const {
    if (!Whole(item)) return;
    std::uint8_t* b = item.Bytes();
    MirrorFieldsFromFile(b + CLyric::kFlags, kLayout_1_1_1_1_1_1_2);
    for (int at : kCoords) {
        Swap16(b + at);
        rec::Put(b, std::size_t(at), std::int16_t(rec::Get<std::int16_t>(b, std::size_t(at)) * 5));
    }
    for (int at : kWords) Swap16(b + at);
}

// The font takes bytes 30 to 35, the end of the fixed part, so a shorter record does not hold a
// complete one.
void LyricBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    if (Whole(item)) ResolveFontAt(fonts, item.Bytes() + CLyric::kFont);
}

// --- line ---------------------------------------------------------------------------------------

int CLyricLine::GetRunCount() const { return rec::Get<std::int16_t>(GetTextEnd(), 0); }

// Runs start two bytes after the text, past the run count, and are 8 bytes each. Neither the index
// nor the layout is tested, so callers check the layout first and stay below the run count.
int CLyricLine::GetRunOffset(int i) const { return rec::Get<std::int16_t>(GetTextEnd() + 2 + kRunSize * i, 0); }

FontRef CLyricLine::GetRunFont(int i) const {
    FontRef f;
    std::memcpy(&f, GetTextEnd() + 2 + kRunSize * i + 2, sizeof f);
    return f;
}

// A text length of 10 with 2 runs and 3 entries gives 50 + 10 + 2 + 16 + 18 = 96. The run count is
// read from the record at a place that depends on the text length, so CheckLayout must hold first.
int CLyricLine::WantedSize() const {
    const int length = GetTextLength();
    const int entries = GetEntryCount();
    if (length == 0 || entries == 0) return kFixedSize + std::max(length, 0);
    return kFixedSize + length + 2 + kRunSize * GetRunCount() + kEntrySize * entries;
}

// The tests go from the front of the record to its back, because each one makes the next read
// possible: the text length must fit before the run count after it can be found.
bool CLyricLine::CheckLayout() const {
    const int size = RecordSizeField();
    const int length = GetTextLength();
    const int entries = GetEntryCount();
    if (size < kFixedSize || length < 0 || entries < 0 || kFixedSize + length > size) return false;
    // With no text or no entries the record has no run count, runs or entries, so there is nothing
    // more to test.
    if (length == 0 || entries == 0) return true;
    // The two bytes of the run count must lie inside the record before they are read on the next
    // lines.
    if (kFixedSize + length + 2 > size) return false;
    const int runs = GetRunCount();
    return runs >= 0 && kFixedSize + length + 2 + kRunSize * runs + kEntrySize * entries <= size;
}

// Finding an entry needs the run count, so CheckLayout has to hold before this is called. An entry
// may end exactly at the text's end, and the length byte cannot be negative.
bool CLyricLine::CheckEntry(int i) const {
    if (i < 0 || i >= GetEntryCount()) return false;
    const int offset = EntryOffset(i);
    const int length = EntryLength(i);
    return offset >= 0 && offset + length <= GetTextLength() && EntryRun(i) < GetRunCount();
}

// For "la" and "di" the text is "la di" and a zero, 6 bytes, and the record is 50 + 6 + 2 + 16 +
// 12 = 86 bytes. The entries then lie at offsets 0 and 3 with length 2.
CLyricLine* CLyricLine::Make(void* buffer, int room, const char* const* syllables, int count, const FontRef& font) {
    int length = 0;
    for (int i = 0; i < count; ++i) length += int(std::strlen(syllables[i])) + 1;
    const int size = kFixedSize + length + 2 + kRunSize * count + kEntrySize * count;
    // The run index has six bits in an entry and there is one run per syllable, which limits the
    // count; the size must fit a signed 16-bit field.
    if (count <= 0 || size > room || size > 0x7FFF || count > 63) return nullptr;
    std::memset(buffer, 0, std::size_t(size));
    auto* line = static_cast<CLyricLine*>(ConstructClass(kTypeCode, buffer));
    if (!line) return nullptr;
    line->CBaseItem::SetSize(std::int16_t(size));
    rec::Put(line, kEntryCount, std::int16_t(count));
    // Must be set before GetTextEnd is used below, which adds this length to find the runs.
    rec::Put(line, kTextLength, std::int16_t(length));
    int at = 0;
    for (int i = 0; i < count; ++i) {
        const int n = int(std::strlen(syllables[i]));
        std::memcpy(line->GetText() + at, syllables[i], std::size_t(n));
        line->GetText()[at + n] = i + 1 < count ? ' ' : '\0';
        std::uint8_t* run = line->GetTextEnd() + 2 + kRunSize * i;
        rec::Put<std::int16_t>(run, 0, std::int16_t(at));
        std::memcpy(run + 2, &font, sizeof font);
        at += n + 1;
    }
    // The run count has to be stored before the entries are written, because GetEntry uses it to
    // step over the runs. That is why the syllables are walked twice.
    rec::Put<std::int16_t>(line->GetTextEnd(), 0, std::int16_t(count));
    at = 0;
    for (int i = 0; i < count; ++i) {
        const int n = int(std::strlen(syllables[i]));
        std::uint8_t* e = line->GetEntry(i);
        rec::Put<std::int16_t>(e, 0, std::int16_t(at));
        e[4] = std::uint8_t(n);
        // The run index goes in the upper six bits, leaving the kept two-bit field at zero;
        // syllable i uses run i.
        e[5] = std::uint8_t(i << 2);
        at += n + 1;
    }
    return line;
}

const LyricLineBehaviour& LyricLineBehaviour::Instance() {
    static const LyricLineBehaviour behaviour;
    return behaviour;
}

// Writes the line field by field in the order Read takes it back.
void LyricLineBehaviour::Write(CScoreItem& item, CChunkStream& s) const {
    auto& line = static_cast<CLyricLine&>(item);
    const std::uint8_t* b = line.Bytes();
    const bool whole = line.CheckLayout();
    s.WriteWord(whole ? line.WantedSize() : line.RecordSizeField());
    s.WriteByte(line.TypeCode());
    s.WriteByte(line.CBaseItem::Scale());
    for (int at : {8, 9, 12, 13}) s.WriteByte(b[at]);
    s.WriteWord(rec::Get<std::int16_t>(b, 10));
    // When the layout check fails both counts go out as zero, so the method returns after the kept
    // bytes and never follows a bad count past the record.
    const int entries = whole ? line.GetEntryCount() : 0;
    const int length = whole ? line.GetTextLength() : 0;
    s.WriteWord(entries);
    s.WriteWord(length);
    // Three filler words; Read skips the same number.
    for (int i = 0; i < 3; ++i) s.WriteWord(0);
    s.WriteBytes(b + CLyricLine::kKept, CLyricLine::kKeptSize);
    if (entries == 0 || length == 0) return;
    s.WriteBytes(b + CLyricLine::kText, std::uint32_t(length));
    const int runs = line.GetRunCount();
    s.WriteWord(runs);
    for (int i = 0; i < runs; ++i) {
        s.WriteWord(line.GetRunOffset(i));
        s.WriteFontRef(line.GetRunFont(i));
    }
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* e = line.GetEntry(i);
        s.WriteWord(rec::Get<std::int16_t>(e, 0));
        s.WriteWord(rec::Get<std::int16_t>(e, 2));
        s.WriteByte(e[4]);
        // The packed byte is split into two for the file: 13 is written as 1 and then 3. With the
        // zero byte after them, an entry takes 8 bytes in the file against 6 in memory.
        s.WriteByte(e[5] & 3);
        s.WriteByte(e[5] >> 2);
        s.WriteByte(0);
    }
}

// The room is the limit for everything stored here. Each count is tested against it before the
// bytes it covers are read.
void LyricLineBehaviour::Read(CScoreItem& item, CChunkStream& s) const {
    const int room = RecordReadRoom(item);
    std::uint8_t* b = item.Bytes();
    if (room < CLyricLine::kFixedSize) ThrowDamagedRecord(s);
    // The stored size is checked like any record's; the line then takes the size its counts
    // ask for.
    const int stored = std::int16_t(s.ReadWord());
    if (stored < kRecordHeadSize || stored > room) ThrowDamagedRecord(s);
    const std::uint8_t type = s.ReadByte();
    const std::uint8_t scale = s.ReadByte();
    (void)type;
    // The bytes before kSlotBytes are left alone; the rest of the fixed part starts at zero.
    std::memset(b + rec::kSlotBytes, 0, CLyricLine::kFixedSize - rec::kSlotBytes);
    ConstructItem(CLyricLine::kTypeCode, &item);
    item.CBaseItem::SetType(CLyricLine::kTypeCode);
    item.CBaseItem::SetScale(scale);
    // The size starts at the bare fixed part, so the early return for a line without text or
    // entries leaves a proper record of 50 bytes. The end of the method replaces it.
    item.CBaseItem::SetSize(CLyricLine::kFixedSize);
    for (int at : {8, 9, 12, 13}) b[at] = s.ReadByte();
    rec::Put<std::int16_t>(b, 10, std::int16_t(s.ReadWord()));
    const int entries = std::int16_t(s.ReadWord());
    const int length = std::int16_t(s.ReadWord());
    for (int i = 0; i < 3; ++i) (void)s.ReadWord();
    ReadRecordBytes(s, b + CLyricLine::kKept, CLyricLine::kKeptSize);
    // Tested before either count is used as a length or a loop limit.
    if (entries < 0 || length < 0) ThrowDamagedRecord(s);
    rec::Put<std::int16_t>(b, CLyricLine::kEntryCount, std::int16_t(entries));
    rec::Put<std::int16_t>(b, CLyricLine::kTextLength, std::int16_t(length));
    if (entries == 0 || length == 0) {
        // Nothing follows the kept bytes; a text without entries is not kept either.
        rec::Put<std::int16_t>(b, CLyricLine::kTextLength, 0);
        return;
    }
    int at = CLyricLine::kText;
    // The extra 2 is the run count, which is stored straight after the text.
    if (at + length + 2 > room) ThrowDamagedRecord(s);
    ReadRecordBytes(s, b + at, length);
    at += length;
    const int runs = std::int16_t(s.ReadWord());
    // One test covers all runs and entries, so the two loops below write without testing again.
    if (runs < 0 || at + 2 + CLyricLine::kRunSize * runs + CLyricLine::kEntrySize * entries > room) ThrowDamagedRecord(s);
    rec::Put<std::int16_t>(b, std::size_t(at), std::int16_t(runs));
    at += 2;
    for (int i = 0; i < runs; ++i, at += CLyricLine::kRunSize) {
        rec::Put<std::int16_t>(b, std::size_t(at), std::int16_t(s.ReadWord()));
        rec::Put<std::uint16_t>(b, std::size_t(at + 2), s.ReadWord());
        rec::Put<std::uint16_t>(b, std::size_t(at + 4), s.ReadWord());
        b[at + 6] = s.ReadByte();
        b[at + 7] = s.ReadByte();
    }
    for (int i = 0; i < entries; ++i, at += CLyricLine::kEntrySize) {
        rec::Put<std::int16_t>(b, std::size_t(at), std::int16_t(s.ReadWord()));
        rec::Put<std::int16_t>(b, std::size_t(at + 2), std::int16_t(s.ReadWord()));
        b[at + 4] = s.ReadByte();
        const std::uint8_t field = s.ReadByte() & 3;
        const std::uint8_t run = s.ReadByte() & 0x3F;
        (void)s.ReadByte();
        // Packs the file's two bytes back into one. The masks keep each part inside its bits, so a
        // large run number cannot spill into the kept field.
        b[at + 5] = std::uint8_t(field | (run << 2));
    }
    // The write position now stands just past the last entry, which is the same size WantedSize
    // works out from the counts.
    item.CBaseItem::SetSize(std::int16_t(at));
}

// When the counts do not fit the record they say nothing useful about its size, so the line keeps
// the size it has.
int LyricLineBehaviour::GetWantedSize(CScoreItem& item) const {
    auto& line = static_cast<CLyricLine&>(item);
    return line.CheckLayout() ? line.WantedSize() : item.RecordSizeField();
}

void LyricLineBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    auto& line = static_cast<CLyricLine&>(item);
    // Without text or entries there is no run count in the record, and reading one would take
    // bytes beyond its end.
    if (!line.CheckLayout() || line.GetEntryCount() == 0 || line.GetTextLength() == 0) return;
    for (int i = 0, n = line.GetRunCount(); i < n; ++i) ResolveFontAt(fonts, line.GetTextEnd() + 2 + CLyricLine::kRunSize * i + 2);
}
