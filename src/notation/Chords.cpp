/*
 * Gives the chord symbol, the chord definition and the guitar frame their load, save, offset and
 * transpose behaviour. The three behaviours are constant objects without per-item state, bound to
 * their type codes by RegisterChordClasses, and each call works on the item passed in. Loading
 * turns the stored fields into memory order, and AfterLoad then fills in what records older than
 * kPlaybackVersion lack. Saving converts a copy, so the live record stays in memory order.
 * Transposing takes the key from the current track bar, and frames also pass along the library's
 * shapes.
 */
#include "notation/Chords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/ChordRecords.h"
#include "model/ItemClass.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/TrkBar.h"
#include "platform/ChunkStream.h"
#include "model/GuitarLib.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"

namespace {

const ChordBehaviour kChord;
const SuffixBehaviour kSuffix;
const GuitarFrameBehaviour kFrame;

// The format version from which the records hold their playback fields.
constexpr int kPlaybackVersion = 0x400;

// The words and coordinates of the stored forms.
const MarkField kChordFields[] = {
    {CChord::kYOffset, MarkField::Coord},
    {CChord::kKey, MarkField::Word},
    {CChord::kXOffset, MarkField::Coord},
    {CChord::kDuration, MarkField::Word},
};
// One table serves both directions, so a field added here is turned on reading and on writing
// alike.
const MarkField kFrameFields[] = {
    {CGuitarFrame::kKey, MarkField::Word},
    {CGuitarFrame::kXOffset, MarkField::Coord},
    {CGuitarFrame::kYOffset, MarkField::Coord},
    {CGuitarFrame::kDuration, MarkField::Word},
};

// The flags are turned only when the record reaches past kFlags, since a shorter record has no
// such bytes to touch.
void ChordFieldsToFile(CBarItem* item) {
    if (item->RecordSizeField() > CChord::kFlags) MirrorFieldsToFile(item->Bytes() + CChord::kFlags, CChord::kFlagLayout);
    marks::FieldsToFile(item, kChordFields, int(std::size(kChordFields)));
}

void ChordFieldsFromFile(CBarItem* item) {
    if (item->RecordSizeField() > CChord::kFlags) MirrorFieldsFromFile(item->Bytes() + CChord::kFlags, CChord::kFlagLayout);
    marks::FieldsFromFile(item, kChordFields, int(std::size(kChordFields)));
}

// Writes the bytes after the head of a copy of the record turned into file order by `convert`,
// at most up to `end`.
template <typename Convert>
void WriteConverted(CScoreItem& item, CChunkStream& stream, int end, Convert convert) {
    // The size is taken from the live record before any conversion. The copy spans that many
    // bytes, so the size field must match the memory behind the item.
    const int size = item.RecordSizeField();
    if (size <= CBarItem::kHeadEnd) return;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    std::memcpy(copy.data(), &item, copy.size());
    convert(reinterpret_cast<CBarItem*>(copy.data()));
    // The head is not written here. A record longer than `end` is cut there, and a shorter one is
    // written only as far as it goes.
    const int n = std::min(size, end) - CBarItem::kHeadEnd;
    if (n > 0) stream.WriteBytes(copy.data() + CBarItem::kHeadEnd, std::uint32_t(n));
}

// Grows a record read from an older file to `size` where its reader gave room, the new bytes
// zero; false when there is no room.
bool GrowTo(CScoreItem& item, int size) {
    // Growth happens in place, so pointers to the item taken before the call stay valid after it.
    // A record already long enough is left as it is and counts as success.
    const int was = item.RecordSizeField();
    if (was >= size) return true;
    if (RecordReadRoom(item) < size) return false;
    std::memset(item.Bytes() + was, 0, std::size_t(size - was));
    item.CBaseItem::SetSize(std::int16_t(size));
    return true;
}

// An unchecked downcast, valid only because the behaviours that use it are registered for bar item
// types.
CBarItem& Bar(CScoreItem& item) { return static_cast<CBarItem&>(item); }

}  // namespace

// --- the chord symbol ------------------------------------------------------------------------------

const ChordBehaviour& ChordBehaviour::Instance() { return kChord; }

void ChordBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteConverted(item, stream, CChord::kSize, ChordFieldsToFile);
}

// Unlike WriteBody, this turns the live record itself, so its fields must not be read as ordinary
// values afterwards until they are turned back. The chord's own fields go first, while the size
// they test is still untouched by the base class's step.
void ChordBehaviour::ToFileOrder(CScoreItem& item) const {
    ChordFieldsToFile(&Bar(item));
    BarItemBehaviour::ToFileOrder(item);
}

void ChordBehaviour::FromFileOrder(CScoreItem& item) const { ChordFieldsFromFile(&Bar(item)); }

void ChordBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    if (version >= kPlaybackVersion) return;
    // The record ended after the x offset: it gains its playback fields, and does not play.
    auto* c = CChord::Of(&Bar(item));
    // Without room the record stays short, and none of the setters below may run, because they
    // would write past its end.
    if (!GrowTo(item, CChord::kSize)) return;
    c->SetDuration(480);
    c->SetStrum(4, 4);
    c->SetParenthesised(false);
    // The bit is added to the flags already there, so the others survive.
    c->SetFlagsA(std::uint8_t(c->FlagsA() | CBarItem::kFlag8Bit1));
}

int ChordBehaviour::GetVerticalOffset(CBarItem& item) const { return CChord::Of(&item)->GetYOffset(); }
void ChordBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { CChord::Of(&item)->SetXOffset(offset); }
void ChordBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { CChord::Of(&item)->SetYOffset(offset); }
void ChordBehaviour::RespellSelected(CBarItem& item) const { CChord::Of(&item)->Respell(); }

void ChordBehaviour::TransposeSelected(CBarItem& item, int amount, int mode) const {
    int clef = 0, key = 0;
    if (CTrkBar* trkBar = g_model.currentTrkBar) trkBar->GetClefAndKeyAt(item.PositionField(), &clef, &key);
    CChord::Of(&item)->Transpose(amount, mode, key);
}

void ChordBehaviour::TransposeAll(CBarItem& item, int fromKey, int toKey, int, int semitones) const {
    if (semitones != 0) CChord::Of(&item)->TransposeKey(fromKey, toKey);
}

// --- the chord definition --------------------------------------------------------------------------

const SuffixBehaviour& SuffixBehaviour::Instance() { return kSuffix; }

// The check has to follow the base class's read, since it judges the element count against the
// size once the contents are in.
void SuffixBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    ScoreItemBehaviour::ReadBody(item, stream);
    if (!CSuffix::Of(&item)->IsWhole()) ThrowDamagedRecord(stream);
}

// The head comes first because it holds the size. A size of zero or less means there is no body to
// read, while a positive size below the fixed part is refused before the body is touched.
void SuffixBehaviour::Read(CScoreItem& item, CChunkStream& stream) const {
    item.ReadHead(stream);
    if (item.RecordSizeField() <= 0) return;
    if (item.RecordSizeField() < CSuffix::kHeadSize) ThrowDamagedRecord(stream);
    item.ReadBody(stream);
}

// --- the guitar frame ------------------------------------------------------------------------------

const GuitarFrameBehaviour& GuitarFrameBehaviour::Instance() { return kFrame; }

int GuitarFrameBehaviour::GetKind(CScoreItem& item) const { return CGuitarFrame::Of(&Bar(item))->GetChordType(); }

void GuitarFrameBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteConverted(item, stream, CGuitarFrame::kSize,
                   [](CBarItem* copy) { marks::FieldsToFile(copy, kFrameFields, int(std::size(kFrameFields))); });
}

void GuitarFrameBehaviour::ToFileOrder(CScoreItem& item) const {
    marks::FieldsToFile(&Bar(item), kFrameFields, int(std::size(kFrameFields)));
    BarItemBehaviour::ToFileOrder(item);
}

// The last byte of the name is forced to zero only when the record holds the whole name field, so
// a short record is not written past its end.
void GuitarFrameBehaviour::FromFileOrder(CScoreItem& item) const {
    auto* f = CGuitarFrame::Of(&Bar(item));
    marks::FieldsFromFile(f, kFrameFields, int(std::size(kFrameFields)));
    // The name ends within its field whatever the file held.
    if (f->RecordSizeField() >= CGuitarFrame::kName + CGuitarFrame::kNameSize)
        f->Bytes()[CGuitarFrame::kName + CGuitarFrame::kNameSize - 1] = 0;
}

void GuitarFrameBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    if (version >= kPlaybackVersion) return;
    auto* f = CGuitarFrame::Of(&Bar(item));
    const int type = f->GetChordType();
    // The first 13 type numbers are renumbered through the table; from 13 up the stored number is
    // kept.
    if (type < 13) f->SetChordType(CGuitarFrame::kOldChordTypes[type]);
    const int size = f->RecordSizeField();
    // Clears from the fingers to the record's end, but not beyond kSize. GrowTo zeroes the rest,
    // so together they leave no old bytes there. This part takes effect even when there is no room
    // to grow.
    if (size > CGuitarFrame::kFingers)
        std::memset(f->Bytes() + CGuitarFrame::kFingers, 0, std::size_t(std::min(size, int(CGuitarFrame::kSize)) - CGuitarFrame::kFingers));
    if (!GrowTo(item, CGuitarFrame::kSize)) return;
    // Set after the clearing and the growth, so neither can wipe it.
    f->SetDuration(480);
}

int GuitarFrameBehaviour::GetVerticalOffset(CBarItem& item) const { return CGuitarFrame::Of(&item)->GetYOffset(); }
void GuitarFrameBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { CGuitarFrame::Of(&item)->SetXOffset(offset); }
void GuitarFrameBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { CGuitarFrame::Of(&item)->SetYOffset(offset); }

void GuitarFrameBehaviour::RespellSelected(CBarItem& item) const {
    CGuitarFrame::Of(&item)->Respell(g_platform.noteNameStyle == CTheory::kGerman);
}

namespace {

// The guitar-frame library's frames.
std::vector<const CGuitarFrame*> LibraryFrames() {
    // The pointers are borrowed from the library and the list is rebuilt on each call, so it
    // should not be kept across library changes. Null entries are skipped, and without a library
    // the list is empty.
    std::vector<const CGuitarFrame*> library;
    if (CGuitarLib* lib = g_platform.guitarLib)
        for (int i = 0; i < lib->GetCount(); ++i)
            if (const void* entry = lib->GetItem(i)) library.push_back(static_cast<const CGuitarFrame*>(static_cast<const CBarItem*>(entry)));
    return library;
}

}  // namespace

void GuitarFrameBehaviour::TransposeSelected(CBarItem& item, int amount, int mode) const {
    int clef = 0, key = 0;
    if (CTrkBar* trkBar = g_model.currentTrkBar) trkBar->GetClefAndKeyAt(item.PositionField(), &clef, &key);
    CGuitarFrame::Of(&item)->Transpose(amount, mode, key, LibraryFrames());
}

// The semitone count only decides whether anything happens; the move itself follows from the two
// keys.
void GuitarFrameBehaviour::TransposeAll(CBarItem& item, int fromKey, int toKey, int, int semitones) const {
    if (semitones != 0) CGuitarFrame::Of(&item)->TransposeKey(fromKey, toKey, LibraryFrames());
}

// The table receives the addresses of this file's constants, which live as long as the program.
void RegisterChordClasses() {
    ItemClassTable& table = ItemClasses();
    table.SetBehaviourForCode(CChord::kType, &kChord);
    table.SetBehaviourForCode(CSuffix::kType, &kSuffix);
    table.SetBehaviourForCode(CGuitarFrame::kType, &kFrame);
}
