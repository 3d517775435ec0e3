/*
 * Supplies the default behaviour of items that stand in a bar, which a class keeps wherever it
 * does not override it. The behaviour object holds no item data: each method gets the record and
 * works on its bytes at fixed offsets, mostly through the accessors of CBarItem. Calls made on the
 * item are dispatched by the record's class, so a default method can still reach a class's own
 * override. Loading runs from Read through ReadHead, the body and AfterLoad to the final growth,
 * and each step relies on the size and type left by the one before. The loaded file version, the
 * voice colours and the current staff, bar and document come from g_model.
 */
#include "model/BarItem.h"

#include <algorithm>
#include <cstring>

#include "model/ArrayItem.h"
#include "model/BitOrder.h"
#include "model/DragTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/ChunkStream.h"
#include "model/ViewDragGlobals.h"

namespace {

const BarItemBehaviour kBareBarItem;

// The first file version whose bar-item heads hold the colour and time-offset bytes.
constexpr int kColorHeadVersion = 0x400;
// Records of files older than this lack those two bytes in memory too (the oldest format).
constexpr int kOldestFormatVersion = 0x300;

// The bit argument is a mask, not a bit number; the other bits of the byte are kept.
void SetFlagBit(CBarItem& item, std::size_t offset, std::uint8_t bit, bool on) {
    std::uint8_t v = rec::Get<std::uint8_t>(&item, offset);
    v = on ? std::uint8_t(v | bit) : std::uint8_t(v & ~bit);
    rec::Put(&item, offset, v);
}

// An unchecked downcast: the caller must hold a record with the full bar-item head.
CBarItem& Bar(CScoreItem& item) { return static_cast<CBarItem&>(item); }

// Codes for which Read goes on past the head; for others it stops there.
bool HasHeadType(int type) { return (type >= 8 && type <= 175) || type == 255; }

}  // namespace

const BarItemBehaviour& BarItemBehaviour::Bare() { return kBareBarItem; }


// Needs kSize writable bytes at record. The first rec::kSlotBytes bytes are not cleared here.
CBarItem* CBarItem::Construct(void* record) {
    auto* item = ItemCast<CBarItem>(record);
    std::memset(item->Bytes() + rec::kSlotBytes, 0, kSize - rec::kSlotBytes);
    // As ConstructClass(255, item) revives it (the end record's class, of this size), with the
    // class found once: a read makes every record of a score this way first.
    static const std::uint32_t endClass = ItemClasses().IndexForCode(255);
    item->SetClassIndex(endClass);
    item->CBaseItem::SetType(255);
    item->CBaseItem::SetSize(std::int16_t(kSize));
    return item;
}

// --- score-item slots -------------------------------------------------------------------------

void BarItemBehaviour::Redraw(CScoreItem& item) const { item.Draw(); }

void BarItemBehaviour::Select(CScoreItem& item) const { SetFlagBit(Bar(item), CBarItem::kFlagsB, CBarItem::kSelectedBit, true); }

// The part is ignored: by default an item can only be selected as a whole.
void BarItemBehaviour::SelectPart(CScoreItem& item, int part) const {
    SetFlagBit(Bar(item), CBarItem::kFlagsB, CBarItem::kSelectedBit, true);
}

void BarItemBehaviour::DeselectPart(CScoreItem& item, int part) const { Bar(item).ClearSelectedMarks(); }

void BarItemBehaviour::Invalidate(CScoreItem& item) const { ScoreItemBehaviour::Invalidate(item); }

int BarItemBehaviour::GetTime(CScoreItem& item) const { return Bar(item).TimeField(); }

// The offset is signed, so time 480 with offset -10 gives 470.
int BarItemBehaviour::GetTimeWithOffset(CScoreItem& item) const {
    return Bar(item).TimeField() + Bar(item).TimeOffsetField();
}

int BarItemBehaviour::GetPosition(CScoreItem& item) const { return Bar(item).PositionField(); }

// A stored 3 gives colour index 2, while 0 falls back to the table entry of the item's voice,
// which is 0 to 7 because it comes from three bits.
int BarItemBehaviour::GetColorIndex(CScoreItem& item) const {
    const int color = Bar(item).ColorField();
    if (color) return color - 1;
    return g_model.voiceColors[Bar(item).VoiceField()];
}

// Stores the byte as given, in the form where 0 means the voice's colour, so a 3 set here reads
// back from GetColorIndex as 2.
void BarItemBehaviour::SetColorIndex(CScoreItem& item, int color) const {
    rec::Put<std::uint8_t>(&item, CBarItem::kColor, std::uint8_t(color));
}

// The removed bit is raised before the base step, so IsAlive already answers false while that step
// runs. It is not lowered again here.
void BarItemBehaviour::BeginDrag(CScoreItem& item) const {
    SetFlagBit(Bar(item), CBarItem::kFlagsB, CBarItem::kRemovedBit, true);
    ScoreItemBehaviour::BeginDrag(item);
}

// The item moves by the drag's horizontal distance in 1/1024 of the bar.
void BarItemBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    Bar(item).SetPosition(GetPosition(item) + drag->positionStep);
}

void BarItemBehaviour::DrawDragFeedback(CScoreItem& item) const {
    if (g_viewDrag.dragItem != &item) return;
    Bar(item).VerifyTrack();
    item.Redraw();
}

void BarItemBehaviour::ReadHead(CScoreItem& item, CChunkStream& stream) const {
    ScoreItemBehaviour::ReadHead(item, stream);
    const int size = item.RecordSizeField();
    if (size <= 0) return;
    const bool old = g_model.loadedFileVersion < kColorHeadVersion;
    // The head fields below are written at fixed offsets with no size check of their own, so a
    // record must reach offset 16, or offset 14 in files without the colour and time-offset bytes.
    if (size < (old ? CBarItem::kColor : CBarItem::kHeadEnd)) ThrowDamagedRecord(stream);
    // The two flag bytes, the time, the position, the colour and the time offset: where the
    // buffer holds all eight (the usual case), in one copy, as they would come field by field.
    std::uint8_t head[8];
    const bool whole = !old && stream.Unread() >= sizeof head;
    if (whole) stream.ReadBytes(head, sizeof head);
    std::uint8_t a = whole ? head[0] : stream.ReadByte();
    std::uint8_t b = whole ? head[1] : stream.ReadByte();
    // Both flag bytes are turned to memory order before use, because kRemovedBit and the other
    // masks name bits of the byte as it lies in memory.
    MirrorFieldsFromFile(&a, kLayout_1_1_6);
    MirrorFieldsFromFile(&b, kLayout_1_1_1_1_1_3);
    auto& bar = Bar(item);
    bar.SetFlagsA(a);
    // A code without a class stays marked removed whatever flags the record carried.
    if (IsBareScoreItem(&item)) b |= CBarItem::kRemovedBit;
    bar.SetFlagsB(b);
    // Words are stored high byte first: 0x01 0xE0 gives 480. The cast restores the sign, so 0xFF
    // 0xF0 gives -16.
    bar.SetTimeField(std::int16_t(whole ? (head[2] << 8) | head[3] : stream.ReadWord()));
    bar.SetPositionField(std::int16_t(whole ? (head[4] << 8) | head[5] : stream.ReadWord()));
    // These types keep two separate data bytes where others keep the position. Stored as a
    // little-endian word, file bytes 0x3C 0x40 lie as 0x40 0x3C; the exchange puts 0x3C back at 12
    // and 0x40 at 13.
    if (g_model.swappedDataBytes && item.TypeCode() >= 170 && item.TypeCode() <= 175) {
        const std::uint8_t lo = rec::Get<std::uint8_t>(&item, 12);
        rec::Put(&item, 12, rec::Get<std::uint8_t>(&item, 13));
        rec::Put(&item, 13, lo);
    }
    if (whole)
        std::memcpy(item.Bytes() + CBarItem::kColor, head + 6, 2);
    else if (!old)
        stream.ReadBytes(item.Bytes() + CBarItem::kColor, 2);
}

// Writes the eight-byte form whatever version was loaded. The flag bytes are mirrored as values,
// so the record in memory stays usable, unlike after ToFileOrder.
void BarItemBehaviour::WriteHead(CScoreItem& item, CChunkStream& stream) const {
    ScoreItemBehaviour::WriteHead(item, stream);
    auto& bar = Bar(item);
    stream.WriteByte(MirrorFields(bar.FlagsA(), kLayout_1_1_6));
    stream.WriteByte(MirrorFields(bar.FlagsB(), kLayout_1_1_1_1_1_3));
    stream.WriteWord(bar.TimeField());
    stream.WriteWord(bar.PositionField());
    stream.WriteBytes(item.Bytes() + CBarItem::kColor, 2);
}

// The size field counts the head too, so a record of 40 bytes has 24 left to read. The class's
// FromFileOrder runs only once all of them are in place.
void BarItemBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    const int size = item.RecordSizeField();
    if (size > CBarItem::kHeadEnd) {
        ReadRecordBytes(stream, item.Bytes() + CBarItem::kHeadEnd, size - CBarItem::kHeadEnd);
        item.FromFileOrder();
    }
}

void BarItemBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    const int size = item.RecordSizeField();
    if (size > CBarItem::kHeadEnd) stream.WriteBytes(item.Bytes() + CBarItem::kHeadEnd, std::uint32_t(size - CBarItem::kHeadEnd));
}

void BarItemBehaviour::Read(CScoreItem& item, CChunkStream& stream) const {
    // Taken before ReadHead, which replaces the record's size and type.
    const int room = RecordReadRoom(item);
    item.ReadHead(stream);
    const int size = item.RecordSizeField();
    const int type = item.TypeCode();
    if (size <= 0 || !HasHeadType(type)) return;
    const bool old = g_model.loadedFileVersion < kColorHeadVersion;
    // The older head is two bytes shorter. A stored size of 38 means 14 of head and 24 of body;
    // raising it to 40 makes ReadBody take those same 24 bytes and put them at offset 16. The
    // zeros mean the voice's colour and no time offset. The end record keeps its size.
    if (old && type != 255) {
        if (size + 2 > room) ThrowDamagedRecord(stream);
        item.CBaseItem::SetSize(std::int16_t(size + 2));
        rec::Put<std::uint8_t>(&item, CBarItem::kColor, 0);
        rec::Put<std::uint8_t>(&item, CBarItem::kTimeOffset, 0);
    }
    // The body follows the bar-item head that was read; a record revived as a class that is
    // no bar item (a code without a class) takes it as a bar item would, so that the stream
    // stays in step. The class the head revived is looked up once for the body, the fix-ups
    // and the wanted size: none of them revives the record again.
    const ScoreItemBehaviour& revived = item.Behaviour();
    if (revived.AsBarItem())
        revived.ReadBody(item, stream);
    else
        BarItemBehaviour::ReadBody(item, stream);
    // Files older than 0x400 are reported as 0x300, since the two bytes were already added above;
    // a lower number would make the default AfterLoad open them a second time.
    revived.AfterLoad(item, old ? 0x300 : 0x400);
    GrowToWantedSize(item, room, stream, revived);
}

// Converts the head in place: time 480 goes from E0 01 to 01 E0. Afterwards the flag, time and
// position accessors no longer give usable values. Colour and time offset are single bytes and
// stay as they are.
void BarItemBehaviour::ToFileOrder(CScoreItem& item) const {
    ScoreItemBehaviour::ToFileOrder(item);
    auto& bar = Bar(item);
    MirrorFieldsToFile(bar.Bytes() + CBarItem::kFlagsA, kLayout_1_1_6);
    MirrorFieldsToFile(bar.Bytes() + CBarItem::kFlagsB, kLayout_1_1_1_1_1_3);
    for (std::size_t at : {std::size_t(CBarItem::kTime), std::size_t(CBarItem::kPosition)}) {
        const std::uint8_t lo = rec::Get<std::uint8_t>(&item, at);
        rec::Put(&item, at, rec::Get<std::uint8_t>(&item, at + 1));
        rec::Put(&item, at + 1, lo);
    }
}

void BarItemBehaviour::AfterLoad(CScoreItem& item, int version) const {
    if (version >= kOldestFormatVersion) return;
    // A record too short to reach the colour byte is no bar item of that format.
    if (item.TypeCode() < 255 && !item.IsData() && item.RecordSizeField() >= CBarItem::kColor)
        Bar(item).GrowAt(item.Bytes() + CBarItem::kColor, 2);
    // Tested after the growth above, so offset 73 counts in the layout with the 16-byte head.
    if (item.IsTempo() && item.RecordSizeField() > 73)
        rec::Put<std::uint8_t>(&item, 73, rec::Get<std::uint8_t>(&item, 73) & std::uint8_t(~0x02));
}

bool BarItemBehaviour::IsAlive(CScoreItem& item) const { return !Bar(item).IsRemoved(); }

// The item's own percentage applies first, 0 meaning none, and the division truncates: 30 at 75
// percent gives 22. The current staff, if there is one, then scales that result.
int BarItemBehaviour::ScaleToView(CScoreItem& item, int v) const {
    const int scale = item.CBaseItem::Scale();
    if (scale) v = v * scale / 100;
    CScoreItem* staff = g_model.currentStaff;
    return staff ? staff->ScaleToView(v) : v;
}

// --- slots 79-148 -----------------------------------------------------------------------------

void BarItemBehaviour::InitNew(CBarItem& item, int voice, int time, int position) const {
    item.CBaseItem::SetScale(0);
    item.SetFlagsA(0);
    // Must come before SetVoice, which keeps the low five bits; otherwise old selected, removed or
    // hidden marks would survive in reused memory.
    item.SetFlagsB(0);
    item.SetVoice(voice);
    item.SetTime(time);
    item.SetPosition(position);
    item.CBaseItem::SetSize(std::int16_t(GetItemRecordSize(&item)));
}

// The record must already have its class, since InitNew is dispatched by it. Colour and time
// offset are cleared here because the default InitNew leaves them alone.
void BarItemBehaviour::PlaceAt(CBarItem& item, const ScoreLocation& location) const {
    item.InitNew(location.voice, int(location.time), location.position);
    rec::Put<std::uint8_t>(&item, CBarItem::kColor, 0);
    item.SetTimeOffsetField(0);
}

// The record is only marked: its bytes and size stay, so a walk over the packed run can still step
// past it.
void BarItemBehaviour::Delete(CBarItem& item) const { item.MarkRemoved(); }

void BarItemBehaviour::MarkRemoved(CBarItem& item) const {
    SetFlagBit(item, CBarItem::kFlagsB, CBarItem::kRemovedBit, true);
}

bool BarItemBehaviour::HitTestShape(CBarItem& item, int x, int y) const {
    g_model.hitKind = 0;
    RECT r;
    item.GetBounds(&r);
    // The bounds in either order of their edges.
    const RECT ordered{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                       std::max(r.top, r.bottom)};
    return PtInRect(ordered, x, y);
}

// Start and end are the same by default, so the item has no length in playback; the head is
// ignored.
int BarItemBehaviour::GetPlayStart(CBarItem& item, int head) const { return item.TimeField(); }
int BarItemBehaviour::GetPlayEnd(CBarItem& item, int head) const { return item.TimeField(); }

// A span of 2 from bar 5 gives first 5 and last 7, and returns 2. Either pointer may be null, and
// without a track bar the numbers count from 0.
int BarItemBehaviour::GetBarRange(CBarItem& item, int* first, int* last, CTrkBar* trkBar) const {
    const int span = item.GetBarSpan();
    const int bar = trkBar ? trkBar->GetBarIndex() : 0;
    if (first) *first = bar;
    if (last) *last = bar + span;
    return span;
}

int BarItemBehaviour::GetVoice(CBarItem& item) const { return item.VoiceField(); }

int BarItemBehaviour::GetEndPosition(CBarItem& item) const { return item.PositionField(); }

void BarItemBehaviour::SetTime(CBarItem& item, int time) const { item.SetTimeField(std::int16_t(time)); }

void BarItemBehaviour::SetPosition(CBarItem& item, int position) const {
    item.SetPositionField(std::int16_t(position));
}

// Only three bits are kept, so voice 9 becomes 1. With flags 0x01, voice 3 gives 0x61.
void BarItemBehaviour::SetVoice(CBarItem& item, int voice) const {
    item.SetFlagsB(std::uint8_t((item.FlagsB() & 0x1F) | ((voice & 7) << CBarItem::kVoiceShift)));
}

void BarItemBehaviour::SetFlag8Bit1(CBarItem& item, bool on) const {
    SetFlagBit(item, CBarItem::kFlagsA, CBarItem::kFlag8Bit1, on);
}

void BarItemBehaviour::GetEndPoints(CBarItem& item, POINT* start, POINT* end) const {
    RECT r;
    item.GetBounds(&r);
    if (start) *start = POINT{r.left, r.top};
    if (end) *end = POINT{r.right, r.bottom};
}

// For notes, -32767 asks about the item as a whole. Any other part needs both the item's bit and
// that head's own: part 2 looks at offset 56, so a record of 56 bytes answers false.
bool BarItemBehaviour::IsSelected(CBarItem& item, int part) const {
    if (item.IsNoteOrRawNote() && part != -32767) {
        if (!item.IsSelectedBit()) return false;
        // Head entries of 16 bytes from offset 24; an index outside the record selects nothing.
        const long at = 24L + 16L * part;
        if (part < 0 || at >= item.RecordSizeField()) return false;
        return (rec::Get<std::uint8_t>(&item, std::size_t(at)) & 0x02) != 0;
    }
    return item.IsSelectedBit();
}

bool BarItemBehaviour::GetFlag8Bit1(CBarItem& item) const { return (item.FlagsA() & CBarItem::kFlag8Bit1) != 0; }

// Writes the field directly, so a class's SetPosition override does not run.
void BarItemBehaviour::MoveToPosition(CBarItem& item, int position) const {
    item.SetPositionField(std::int16_t(position));
}

void BarItemBehaviour::SaveSpannedBars(CBarItem& item) const {
    CZelDoc* doc = g_model.currentDoc;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (!doc || !trkBar) return;
    const int span = item.GetBarSpan();
    // Starts at 1, so the current bar itself is not saved: index 4 with span 2 saves bars 5 and 6,
    // and span 0 saves nothing.
    for (int i = 1; i <= span; ++i) DocSaveBarForUndo(doc, trkBar->GetTrackByte(), trkBar->GetIndex() + i);
}

// With size 38, offset 14 and n 2, the 24 bytes from 14 move to 16, bytes 14 and 15 become zero,
// and 40 is returned. The ranges overlap, hence memmove. At the record's end nothing moves and
// zeros are appended. Pointers to fields from that place on are stale afterwards.
int BarItemBehaviour::GrowAt(CBarItem& item, std::uint8_t* at, int n) const {
    const int size = item.RecordSizeField();
    std::uint8_t* end = item.Bytes() + size;
    if (end > at) std::memmove(at + n, at, std::size_t(end - at));
    std::memset(at, 0, std::size_t(n));
    item.CBaseItem::SetSize(std::int16_t(size + n));
    return size + n;
}
