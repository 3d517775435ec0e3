/*
 * Gives the performance note its behaviour as operations on a raw byte record: a fixed part, a row
 * of 16-byte heads, then marks of varying size. The head count byte ties these together, since it
 * fixes both the heads a loop visits and the offset where the marks begin. On loading,
 * FromFileOrder puts the stored bytes into memory order, and AfterLoad then trims the head count
 * and reorders old heads; WriteBody goes the other way. CRawNote's own RemoveHead and MoveHead
 * dispatch through NoteBehaviour, so a derived class's override runs even when code here starts
 * the removal.
 */
#include "notation/RawNote.h"

#include <algorithm>
#include <cstring>

#include "model/BitOrder.h"
#include "model/ItemFactory.h"
#include "model/SystemStaff.h"
#include "platform/ChunkStream.h"

namespace {

// The one object that Instance hands out and that NoteBehaviour falls back on.
const RawNoteBehaviour kRawNote;

// The layouts name field widths from bit 0 up. WriteBody and FromFileOrder must use the same one
// for the same byte, or a saved note would not read back alike.
constexpr BitLayout kStemLayout = kLayout_1_7;
constexpr BitLayout kRawFlagsLayout = kLayout_1_1_1_3_1_1;
constexpr BitLayout kLinksLayout = kLayout_1_1_1_1_4;
// Indexed by head byte 0 to 3; the other twelve bytes of a head have no bit fields to convert.
constexpr BitLayout kHeadLayouts[4] = {kLayout_1_1_6, kLayout_1_1_1_1_2_1_1, kLayout_5_3, kLayout_2_1_1_1_3};

// Older files keep each head's duration, start offset and play bytes in another order.
constexpr int kHeadWordsVersion = 0x300;

CRawNote& Note(CScoreItem& item) { return static_cast<CRawNote&>(item); }

// The heads that lie whole inside the record.
int WholeHeads(CRawNote& note) {
    // A record of 50 bytes has room for (50 - 24) / 16 = 1 whole head, so a head count of 3 gives
    // 1. A record shorter than 24 bytes can make this negative; the max below then keeps the upper
    // bound of the clamp from falling under its lower one.
    const int room = (note.RecordSizeField() - CRawNote::kHeads) / NoteHead::kSize;
    return std::clamp(note.HeadCountField(), 0, std::max(room, 0));
}

void SwapRawWord(std::uint8_t* p) { std::swap(p[0], p[1]); }

CRawHead* SetLink(CRawHead& item, std::uint8_t bit, int on) {
    auto& n = static_cast<CRawNote&>(item);
    // Just the lowest bit of `on` counts, so 2 clears the link as 0 does. The other links and bits
    // 4-7 stay: 0x03 with the slur end taken off becomes 0x02.
    n.SetLinks((on & 1) ? std::uint8_t(n.Links() | bit) : std::uint8_t(n.Links() & ~bit));
    return &item;
}

bool HasLink(CRawHead& item, std::uint8_t bit) { return (static_cast<CRawNote&>(item).Links() & bit) != 0; }

}  // namespace

const RawNoteBehaviour& RawNoteBehaviour::Instance() { return kRawNote; }

CRawNote* CRawNote::Construct(void* record) {
    CBarItem::Construct(record);
    return static_cast<CRawNote*>(ConstructClass(kType, record));
}

const RawNoteBehaviour& CRawNote::NoteBehaviour() const {
    const ItemClassInfo* info = ClassIn(ItemClasses());
    const auto* b = BehaviourAs<RawNoteBehaviour, 2>(info);
    // A record whose class has no performance note behaviour still gets a usable one, so callers
    // need no null check.
    return b ? *b : kRawNote;
}

// --- heads ------------------------------------------------------------------------------------

int CRawNote::GetHeadDuration(int i) const {
    const int n = HeadCountField();
    if (i != kAllHeads || n <= 1) return Head(i == kAllHeads ? 0 : i)->Duration();
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += Head(k)->Duration();
    // Integer division drops the fraction: durations 100 and 101 give 100.
    return sum / n;
}

bool CRawNote::HasTie(bool begins, int i) const {
    const std::uint8_t bit = begins ? NoteHead::kTieStart : NoteHead::kTieEnd;
    // Here -1 asks about every head, not kAllHeads as in GetHeadDuration.
    if (i != -1) return (Head(i)->Byte(NoteHead::kLinkByte) & bit) != 0;
    for (int k = 0; k < HeadCountField(); ++k)
        if (Head(k)->Byte(NoteHead::kLinkByte) & bit) return true;
    return false;
}

int CRawNote::GetEntryStaffPos(const NoteHead& head) const {
    return IsSlash() ? CStaff::CurrentSlashPosition() : head.Position();
}

void CRawNote::SetStartStaffOffset(int offset) {
    for (int k = 0; k < HeadCountField(); ++k) Head(k)->SetCrossStaffOffset(offset);
}

bool CRawNote::IsShiftedRight() const {
    // The flag shifts the note whatever its stem. Without it, head 0 decides alone: it must stand
    // in column 1 with the stem down.
    if (NoteFlags() & kShiftedRight) return true;
    return Head(0)->Column() == 1 && !IsStemUp();
}

// --- selection --------------------------------------------------------------------------------

void RawNoteBehaviour::SelectPart(CScoreItem& item, int part) const {
    RawHeadBehaviour::SelectPart(item, part);
    auto& note = Note(item);
    const int n = note.HeadCountField();
    for (int k = 0; k < n; ++k)
        if (part == CRawNote::kAllHeads || part == k) note.Head(k)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
}

void RawNoteBehaviour::DeselectPart(CScoreItem& item, int part) const {
    // The bar item's part as the base deselects it, then every head, or the one asked (a part
    // past the heads deselects none): every selected note of a command over a large selection
    // is deselected here, and its copy in the snapshot too.
    auto& note = Note(item);
    note.ClearSelectedMarks();
    const int n = note.HeadCountField();
    if (part == CRawNote::kAllHeads) {
        note.DeselectEveryHead();
    } else if (part >= 0 && part < n) {
        note.Head(part)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    }
}

// Testing also selects: each head that overlaps the rectangle gets its selected bit. The loop
// therefore runs on after the first hit, and heads outside keep the bit they had.
bool RawNoteBehaviour::IntersectsRect(CScoreItem& item, const RECT& rect) const {
    auto& note = Note(item);
    bool any = false;
    for (int k = 0; k < note.HeadCountField(); ++k) {
        RECT r{};
        note.GetPartBounds(&r, k);
        const LONG l = std::max(r.left, rect.left), t = std::max(r.top, rect.top);
        const LONG rr = std::min(r.right, rect.right), b = std::min(r.bottom, rect.bottom);
        // Strict comparisons, so a shared edge is no overlap: a head ending at x = 10 misses a
        // rectangle starting at 10.
        if (l < rr && t < b) {
            note.Head(k)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
            any = true;
        }
    }
    return any;
}

int RawNoteBehaviour::GetHeadCount(CScoreItem& item) const { return Note(item).HeadCountField(); }

int RawNoteBehaviour::GetWantedSize(CScoreItem& item) const {
    auto& note = Note(item);
    // Two heads without marks need 24 + 2 * 16 = 56 bytes. This can be less than the record's size
    // field, for RemoveHead leaves that field alone.
    int size = CRawNote::kHeads + NoteHead::kSize * note.HeadCountField();
    // Most notes carry no marks: their size is their heads' (a run's compaction asks every note).
    if (note.MarkCount() == 0) return size;
    const int n = note.WholeMarks(false);
    for (int i = 0; i < n; ++i) size += note.GetMark(i)->Size();
    return size;
}

// --- stored form ------------------------------------------------------------------------------

void RawNoteBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    RawHeadBehaviour::WriteBody(item, stream);
    auto& note = Note(item);
    stream.WriteByte(MirrorFields(note.StemByte(), kStemLayout));
    stream.WriteByte(MirrorFields(note.NoteFlags(), kRawFlagsLayout));
    stream.WriteByte(MirrorFields(note.Links(), kLinksLayout));
    // The full count is written even when fewer heads lie whole in the record, so the count still
    // matches what the note claims.
    stream.WriteByte(std::uint8_t(note.HeadCountField()));
    const int n = WholeHeads(note);
    for (int k = 0; k < n; ++k) {
        NoteHead* h = note.Head(k);
        for (int b = 0; b < 4; ++b) stream.WriteByte(MirrorFields(h->Byte(b), kHeadLayouts[b]));
        // Bytes 4 to 11 are single-byte values and go out as they are; with the four before and
        // the two words after, they make up the 16 bytes of a head.
        stream.WriteBytes(h->Bytes() + NoteHead::kAccOffset, 8);
        stream.WriteWord(h->Duration());
        stream.WriteWord(h->StartOffset());
    }
    // The marks start after the last counted head, so they can't be located when the record ends
    // sooner. The bytes from the end of the last whole head go to WriteTail instead.
    if (n < note.HeadCountField()) {
        note.WriteTail(stream, CRawNote::kHeads + NoteHead::kSize * n);
        return;
    }
    note.WriteMarks(stream);
}

void RawNoteBehaviour::FromFileOrder(CScoreItem& item) const {
    RawHeadBehaviour::FromFileOrder(item);
    auto& note = Note(item);
    // Bytes 20 to 23, the head count among them, are there only from this size on, so the test
    // must come before they are touched.
    if (item.RecordSizeField() < CRawNote::kHeads) return;
    MirrorFieldsFromFile(note.Bytes() + CRawNote::kStem, kStemLayout);
    MirrorFieldsFromFile(note.Bytes() + CRawNote::kNoteFlags, kRawFlagsLayout);
    MirrorFieldsFromFile(note.Bytes() + CRawNote::kLinks, kLinksLayout);
    const int n = WholeHeads(note);
    for (int k = 0; k < n; ++k) {
        std::uint8_t* h = note.Head(k)->Bytes();
        for (int b = 0; b < 4; ++b) MirrorFieldsFromFile(h + b, kHeadLayouts[b]);
        // Swapping twice restores the stored order, so this conversion must run just once per
        // loaded record.
        SwapRawWord(h + NoteHead::kDuration);
        SwapRawWord(h + NoteHead::kStartOffset);
    }
    if (n == note.HeadCountField() && note.MarkCount() != 0) note.MarksFromFileOrder();
}

void RawNoteBehaviour::AfterLoad(CScoreItem& item, int version) const {
    RawHeadBehaviour::AfterLoad(item, version);
    auto& note = Note(item);
    const int n = WholeHeads(note);
    if (n < note.HeadCountField()) {
        // More heads named than the record holds (a raw block without the reader's checks):
        // the note keeps the heads it has and leaves the run.
        note.SetHeadCountField(n);
        note.SetFlagsB(std::uint8_t(note.FlagsB() | CBarItem::kRemovedBit));
    }
    // Must follow the trimming above, which applies to files of every version.
    if (version >= kHeadWordsVersion) return;
    for (int k = 0; k < n; ++k) {
        // The two 32-bit words at head bytes 10 and 12 change places: 10-11 take the old
        // 12-13, 12-13 the old 10-11, and 14-15 a copy of the old 12-13.
        std::uint8_t* h = note.Head(k)->Bytes();
        // The two words overlap in bytes 12-13, so both are copied out before either is written.
        // The order of the writes matters too: the second one settles what bytes 12-13 hold.
        std::uint8_t a[4], b[4];
        std::memcpy(a, h + 10, 4);
        std::memcpy(b, h + 12, 4);
        std::memcpy(h + 10, b, 4);
        std::memcpy(h + 12, a, 4);
    }
}

// --- removal ----------------------------------------------------------------------------------

void RawNoteBehaviour::RemoveHead(CRawNote& note, int i) const {
    const int n = note.HeadCountField();
    if (i < 0 || i >= n) return;
    // Comes before the single-head case because that head stays in the record, which is only
    // flagged as removed.
    note.DeselectPart(i);
    if (n == 1) {
        note.SetFlagsB(std::uint8_t(note.FlagsB() | CBarItem::kRemovedBit));
        return;
    }
    std::uint8_t* at = note.Head(i)->Bytes();
    std::uint8_t* end = note.Bytes() + note.RecordSizeField();
    // Later heads and the marks close the gap together. In a 72-byte record with three heads,
    // removing head 1 moves 72 - 40 - 16 = 16 bytes from offset 56 to 40. The test skips a last
    // head with nothing behind it, where the length would be zero or wrap round.
    if (at + NoteHead::kSize < end) std::memmove(at, at + NoteHead::kSize, std::size_t(end - at - NoteHead::kSize));
    note.SetHeadCountField(n - 1);
    int visible = 0;
    for (int k = 0; k < n - 1; ++k)
        if (!note.Head(k)->IsInvisible()) ++visible;
    // A chord left with invisible heads alone counts as removed and isn't laid out again.
    if (visible == 0)
        note.SetFlagsB(std::uint8_t(note.FlagsB() | CBarItem::kRemovedBit));
    else
        note.LayoutChord();
}

void RawNoteBehaviour::Delete(CBarItem& item) const {
    auto& note = Note(item);
    int visible = 0;
    // Runs downwards because RemoveHead shifts the heads above the removed one down a place;
    // running upwards would skip the one that moved into the gap.
    for (int k = note.HeadCountField() - 1; k >= 0; --k) {
        if (note.Head(k)->IsSelected())
            note.RemoveHead(k);
        else if (!note.Head(k)->IsInvisible())
            ++visible;
    }
    // Also catches a note whose unselected heads are all invisible.
    if (visible == 0 || note.HeadCountField() == 0) note.SetFlagsB(std::uint8_t(note.FlagsB() | CBarItem::kRemovedBit));
}

void RawNoteBehaviour::MarkRemoved(CBarItem& item) const {
    auto& note = Note(item);
    for (int k = note.HeadCountField() - 1; k >= 0; --k) note.RemoveHead(k);
}

void RawNoteBehaviour::MoveHead(CRawNote& note, int i, int delta, int oldPitch) const {
    NoteHead* h = note.Head(i);
    // The pitch stays as it is, and the sum is cut to a signed byte, so it should lie within -128
    // to 127.
    h->SetPosition(std::int8_t(h->Position() + delta));
}

// --- times and positions ----------------------------------------------------------------------

int RawNoteBehaviour::GetPlayStart(CBarItem& item, int head) const {
    auto& note = Note(item);
    const int n = note.HeadCountField();
    const int time = note.TimeField();
    if (head != CRawNote::kAllHeads || n <= 1) return time + note.Head(head == CRawNote::kAllHeads ? 0 : head)->StartOffset();
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += time + note.Head(k)->StartOffset();
    // A mean, not the earliest start: at time 480, offsets 0 and -11 give (480 + 469) / 2 = 474.
    return sum / n;
}

int RawNoteBehaviour::GetPlayEnd(CBarItem& item, int head) const {
    auto& note = Note(item);
    const int n = note.HeadCountField();
    const int time = note.TimeField();
    auto end = [&](int k) { return time + note.Head(k)->StartOffset() + note.Head(k)->Duration(); };
    if (head != CRawNote::kAllHeads || n <= 1) return end(head == CRawNote::kAllHeads ? 0 : head);
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += end(k);
    // Likewise the mean of the heads' ends, not the latest: ends at 720 and 590 give 655.
    return sum / n;
}

std::int16_t RawNoteBehaviour::GetStaffPos(CBarItem& item, int head) const {
    auto& note = Note(item);
    // Comes first, so a slash note ignores both its heads' positions and the head asked for.
    if (note.IsSlash()) return std::int16_t(CStaff::CurrentSlashPosition());
    const int n = note.HeadCountField();
    if (head != CRawNote::kAllHeads) return note.Head(head)->Position();
    if (n <= 1) return note.Head(0)->Position();
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += note.Head(k)->Position();
    // Rounds towards zero, so positions -3 and 0 give -1.
    return std::int16_t(sum / n);
}

std::int16_t RawNoteBehaviour::GetFirstHeadStaffPos(CBarItem& item) const {
    auto& note = Note(item);
    return std::int16_t(note.GetEntryStaffPos(*note.Head(0)));
}

bool RawNoteBehaviour::ReachesOtherStaff(CBarItem& item) const {
    auto& note = Note(item);
    for (int k = 0; k < note.HeadCountField(); ++k)
        if (note.Head(k)->CrossStaffOffset() != 0) return true;
    return false;
}

NoteMark* RawNoteBehaviour::GetMark(CRawHead& item, int i) const {
    auto& note = static_cast<CRawNote&>(item);
    // With two heads the marks begin at 24 + 32 = 56.
    std::uint8_t* at = note.Bytes() + CRawNote::kHeads + NoteHead::kSize * note.HeadCountField();
    // Each mark's size leads to the next, so reaching mark i means walking all before it. The
    // index isn't checked here; the caller keeps it below the mark count. The pointer returned
    // lies inside the record and goes stale when RemoveHead moves the marks.
    for (int k = 0; k < i; ++k) at += reinterpret_cast<NoteMark*>(at)->Size();
    return reinterpret_cast<NoteMark*>(at);
}

// With three heads, the top is head 2 when the stem is up and head 0 when it is down; the bottom
// is the opposite one.
int RawNoteBehaviour::GetTopHeadPos(CRawHead& item) const { return static_cast<CRawNote&>(item).OuterHeadPos(true); }

int RawNoteBehaviour::GetBottomHeadPos(CRawHead& item) const { return static_cast<CRawNote&>(item).OuterHeadPos(false); }

bool RawNoteBehaviour::GetFlag6(CRawHead& item) const { return (static_cast<CRawNote&>(item).NoteFlags() & CRawNote::kFlag6) != 0; }

CRawHead* RawNoteBehaviour::SetSlurEnd(CRawHead& item, int on) const { return SetLink(item, CRawNote::kSlurEnd, on); }
CRawHead* RawNoteBehaviour::SetSlurStart(CRawHead& item, int on) const { return SetLink(item, CRawNote::kSlurStart, on); }
CRawHead* RawNoteBehaviour::SetLineEnd(CRawHead& item, int on) const { return SetLink(item, CRawNote::kLineEnd, on); }
CRawHead* RawNoteBehaviour::SetLineStart(CRawHead& item, int on) const { return SetLink(item, CRawNote::kLineStart, on); }
bool RawNoteBehaviour::HasSlurEnd(CRawHead& item) const { return HasLink(item, CRawNote::kSlurEnd); }
bool RawNoteBehaviour::HasSlurStart(CRawHead& item) const { return HasLink(item, CRawNote::kSlurStart); }
bool RawNoteBehaviour::HasLineEnd(CRawHead& item) const { return HasLink(item, CRawNote::kLineEnd); }
bool RawNoteBehaviour::HasLineStart(CRawHead& item) const { return HasLink(item, CRawNote::kLineStart); }
