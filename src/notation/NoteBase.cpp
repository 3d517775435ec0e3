/*
 * Reads, repairs, writes and edits the bytes that notes and rests share, together with the run of
 * variable-length marks behind them. A record is read in stored order, checked while still in that
 * order, converted in place, and then brought up to date by the after-load step, which depends on
 * the version of the loaded file. CRawHead forwards most operations to the behaviour of its class,
 * and the versions here are the defaults. Marks are found only by stepping over their sizes, so
 * mark sizes, mark count and record size have to change together. The current bar, track bar and
 * file version come from the shared g_model.
 */
#include "notation/NoteBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/Articulation.h"
#include "model/Bar.h"
#include "model/BitOrder.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/Track.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/NoteStandIns.h"
#include "notation/RawNote.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"

namespace {

const RawHeadBehaviour kBareRawHead;

constexpr BitLayout kNoteFlagsLayout = kLayout_1_1_1_1_1_1_2;
constexpr BitLayout kValueLayout = kLayout_1_3_4;

// Marks of files older than this lack parts that the readers repair.
constexpr int kMarkPlaybackVersion = 0x300;
constexpr int kMarkFieldsVersion = 0x400;
constexpr int kMarkVariantVersion = 0x410;
// The smallest mark the readers accept: size, code, flags and the two offsets.
constexpr int kMarkHead = NoteMark::kPlayback;
// The marks a note takes are copied on the stack up to this size before the run grows.
constexpr int kMarkCopyInPlace = 128;

// Stored words have the high byte first whatever the machine's own order: bytes 0x01 0x2C give
// 300.
std::uint16_t StoredWord(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

// The mark count as the value byte holds it, in memory or in stored bit order.
int MarkCountOf(std::uint8_t valueByte, bool stored) {
    // Mirroring reverses the order of the fields, so the count lies in bits 4-6 of the stored byte
    // and in bits 1-3 in memory. A count of 3 is 0x30 in the one and 0x06 in the other.
    return stored ? (valueByte >> 4) & 7 : (valueByte >> CRawHead::kMarkCountShift) & 7;
}

}  // namespace

// The build decides only between equal versions: version 0x401 is before (0x402, 9) with any
// build, while 0x402 build 9 is not.
bool LoadedFileBefore(int version, int build) {
    const int v = g_model.loadedFileVersion;
    return v < version || (v == version && g_model.loadedFileMinor < build);
}

int MusicFontFace() { return g_draw.standardFontRefs[4].face; }

CStaff* StaffAtOffset(int offset) {
    CLine* line = g_model.currentLine;
    const CTrkBar* trkBar = g_model.currentTrkBar;
    if (!line || !trkBar) return nullptr;
    CStaffArray* staves = line->GetStaffArray();
    // The offset may be negative, so both ends are checked before a staff is fetched: on track 2
    // an offset of -3 gives index -1 and the answer is null.
    const int index = trkBar->GetTrackIndex() + offset;
    if (!staves || index < 0 || index >= staves->GetCount()) return nullptr;
    return line->GetStaff(index);
}

const RawHeadBehaviour& RawHeadBehaviour::Bare() { return kBareRawHead; }

// The lookup falls back to the bare behaviour, so callers can use the reference without a check
// even for a class that registers none.
const RawHeadBehaviour& CRawHead::HeadBehaviour() const {
    const ItemClassInfo* info = ClassIn(ItemClasses());
    const auto* b = BehaviourAs<RawHeadBehaviour, 1>(info);
    return b ? *b : kBareRawHead;
}

// --- marks ------------------------------------------------------------------------------------

int CRawHead::WholeMarks(bool stored) {
    // Walks the marks without trusting count or sizes, and stops at the first that does not fit.
    // With marks of 20 bytes at 24 and 44 in a record of 60 bytes, the second has only 16 bytes
    // left, so the answer is 1. Passing the wrong `stored` misreads both the count and each size.
    const int size = RecordSizeField();
    const int count = MarkCountOf(ValueByte(), stored);
    if (count == 0) return 0;  // most notes carry no marks: no need to find where they would start
    int at = MarksOffset();
    int n = 0;
    for (; n < count; ++n) {
        if (at < kOwnBytes || at + 2 > size) break;
        const int ms = stored ? std::int16_t(StoredWord(Bytes() + at)) : rec::Get<std::int16_t>(this, std::size_t(at));
        // The lower bound also turns away zero and negative sizes, so the walk moves forward with
        // each mark it accepts.
        if (ms < kMarkHead || ms > size - at) break;
        at += ms;
    }
    return n;
}

void CRawHead::ApplyTrackMarkPlayback(int track) {
    CScore* score = g_model.currentScore;
    if (!score || track < 0 || track >= score->GetTrackCount()) return;
    if (CTrack* t = score->GetTrack(track)) ApplyMarkPlayback(t->MarkTable());
}

void CRawHead::ApplyMarkPlayback(const MarkPlaybackTable& table) {
    // Only whole marks are visited, because GetMark itself checks nothing.
    const int n = WholeMarks(false);
    for (int i = 0; i < n; ++i) {
        NoteMark* m = GetMark(i);
        const int index = MarkCodeToPlaybackIndex(m->Code());
        // A mark shorter than kClassFields has no complete playback field, and writing one would
        // run into the bytes of the next mark.
        if (index < 0 || m->Code() <= 1 || m->Size() < NoteMark::kClassFields) continue;
        m->Playback() = table.Entry(index);
    }
}

void CRawHead::WriteMarks(CChunkStream& stream) {
    const int n = WholeMarks(false);
    for (int i = 0; i < n; ++i) GetMark(i)->Write(stream);
    // GetMark(n) serves here as the address just behind the last mark written. If the count claims
    // more marks than lie whole in the record, the remaining bytes go out raw from that point.
    WriteTail(stream, n > 0 ? int(GetMark(n)->Bytes() - Bytes()) : MarksOffset());
}

void CRawHead::WriteTail(CChunkStream& stream, int from) {
    const int size = RecordSizeField();
    // A start before the end of the item head, or at or past the record's end, writes nothing.
    if (from >= CBarItem::kHeadEnd && from < size) stream.WriteBytes(Bytes() + from, std::uint32_t(size - from));
}

void CRawHead::MarksFromFileOrder() {
    // The count is read in memory order, so the value byte must have been converted before this
    // runs. Each mark is converted before its size is used, since that size leads to the next one.
    const int count = MarkCount();
    const bool old = g_model.loadedFileVersion < kMarkFieldsVersion;
    int at = MarksOffset();
    for (int i = 0; i < count; ++i) {
        // The size is read afresh for each mark because growing an earlier one lengthens the
        // record.
        const int size = RecordSizeField();
        if (at < kOwnBytes || at + 2 > size) return;
        auto* m = reinterpret_cast<NoteMark*>(Bytes() + at);
        if (!m->FromFileOrder(std::size_t(size - at))) return;
        if (old) {
            const int grow = m->GetSize() - m->Size();
            // If a mark has 46 bytes and its class takes 54, 8 bytes are put in and the marks
            // behind it move up by 8. Without room in the read buffer the mark keeps its short
            // size.
            if (grow > 0 && size + grow <= RecordReadRoom(*this)) {
                GrowAt(m->Bytes() + NoteMark::kPlayback, grow);
                // The new size is set before the step at the end of the loop, which would
                // otherwise land inside the enlarged mark.
                m->SetSize(std::int16_t(m->GetSize()));
            }
            // The tremolo strokes of older files stood in the note's byte 22.
            if (m->IsCode31To34() && IsNoteOrRawNote() && m->Size() > 18) {
                // The upper four bits move to the mark and the lower four stay: 0x35 gives the
                // mark 3 and leaves 0x05. This comes after the growth because a mark that was too
                // short may only now have a byte 18.
                const std::uint8_t b22 = rec::Get<std::uint8_t>(this, 22);
                m->SetByte(18, std::uint8_t(b22 >> 4));
                rec::Put(this, 22, std::uint8_t(b22 & 0x0F));
            }
        }
        at += m->Size();
    }
}

// --- stored form ------------------------------------------------------------------------------

void RawHeadBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    // The body is read as it is stored, so until the conversion at the end the count and sizes
    // below must be taken in stored order. Everything is checked before anything is converted or
    // grown.
    auto& head = static_cast<CRawHead&>(item);
    const int size = item.RecordSizeField();
    const int room = RecordReadRoom(item);
    if (size > CBarItem::kHeadEnd) {
        const auto n = std::uint32_t(size - CBarItem::kHeadEnd);
        // Inside a chunk a short body would leave stale bytes behind.
        if (stream.InChunk() && stream.Unread() < n) ThrowDamagedRecord(stream);
        stream.ReadBytes(item.Bytes() + CBarItem::kHeadEnd, n);
    }
    // A record shorter than its class reads as zeros where it ends.
    const int fixed = std::min(GetItemRecordSize(&item), room);
    if (size < fixed) std::memset(item.Bytes() + size, 0, std::size_t(fixed - size));
    // The class's fixed part, every mark whole, and room for what older marks gain.
    const int marksAt = head.MarksOffset();
    // The marks may start right at the end of the data, which is the normal place for a record
    // without marks, but not beyond it.
    if (marksAt > std::max(size, fixed)) ThrowDamagedRecord(stream);
    const int count = MarkCountOf(head.ValueByte(), true);
    if (count > 0) {
        // The font mapping after the read maps the text and letter marks' fonts.
        g_scoreFile.recordWithFonts = true;
        // A count that the bytes do not bear out is an error here, whereas AfterLoad lowers the
        // count instead. The loop below relies on this check when it steps by the stored sizes.
        if (head.WholeMarks(true) < count) ThrowDamagedRecord(stream);
        // Older marks grow to their class when they are read; a newer mark shorter than its
        // class would lend its fields' places to the bytes after it, and is damage.
        const bool old = g_model.loadedFileVersion < kMarkFieldsVersion;
        // The growth of all the marks is summed first, so a record that cannot hold them is
        // refused before any is moved: marks of 20 and 30 bytes with classes of 28 and 30 need 8
        // bytes more.
        int at = marksAt, growth = 0;
        for (int i = 0; i < count; ++i) {
            const int ms = std::int16_t(StoredWord(item.Bytes() + at));
            const int cls = NoteMark::ClassSize(item.Bytes()[at + NoteMark::kCode]);
            if (ms < cls) {
                if (!old) ThrowDamagedRecord(stream);
                growth += cls - ms;
            }
            at += ms;
        }
        if (size + growth > room) ThrowDamagedRecord(stream);
    }
    // This goes through the item, so a derived class converts its own fields too. It comes last
    // because the checks above read stored order.
    item.FromFileOrder();
}

void RawHeadBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    // Writes just the four shared bytes. The mirrored values are computed from copies, so the
    // record in memory keeps its order and stays usable after saving.
    auto& head = static_cast<CRawHead&>(item);
    stream.WriteByte(head.TupletCount());
    stream.WriteByte(head.TupletSpace());
    stream.WriteByte(MirrorFields(head.Flags(), kNoteFlagsLayout));
    stream.WriteByte(MirrorFields(head.ValueByte(), kValueLayout));
}

void RawHeadBehaviour::FromFileOrder(CScoreItem& item) const {
    // Flags and value are bytes 18 and 19, so a shorter record has nothing to convert. Run this
    // once for each record read: a second run would take converted bytes for stored ones.
    if (item.RecordSizeField() < CRawHead::kOwnBytes) return;
    MirrorFieldsFromFile(item.Bytes() + CRawHead::kFlags, kNoteFlagsLayout);
    MirrorFieldsFromFile(item.Bytes() + CRawHead::kValue, kValueLayout);
}

void RawHeadBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    auto& head = static_cast<CRawHead&>(item);
    if (item.RecordSizeField() < CRawHead::kOwnBytes) return;
    // Taken before any mark grows. Growing changes sizes but not the number of marks, so the same
    // n serves the loops below.
    const int n = head.WholeMarks(false);
    // Records revived from raw blocks come without the reader's checks: the count keeps to
    // the marks that lie whole inside the record.
    if (n < head.MarkCount()) head.SetMarkCount(n);
    // Marks of the oldest files lack their playback setting.
    if (version < kMarkPlaybackVersion) {
        for (int i = 0; i < n; ++i) {
            NoteMark* m = head.GetMark(i);
            const int grow = m->GetSize() - m->Size();
            // A mark that already has its class's size gives a growth of 0 and is left alone, so
            // marks enlarged during reading are not enlarged again.
            if (grow > 0 && head.RecordSizeField() + grow <= RecordReadRoom(item)) {
                head.GrowAt(m->Bytes() + NoteMark::kPlayback, grow);
                m->SetSize(std::int16_t(m->GetSize()));
            }
        }
    }
    // The stored value is overwritten whatever it was. Code 4 is the first that carries a flag
    // (see GetFlagCount).
    if (LoadedFileBefore(0x402, 9) && head.IsGrace()) head.SetNoteValue(4);

    // The place of a letter in this string is its offset from code 100: 'p' becomes 100, 'm' 102
    // and 'P' 107. Reordering the string would change the codes given to loaded marks.
    static constexpr char kLetters[] = "pimacTHP";
    const bool isNote = item.IsNoteOrRawNote();
    const bool oldFields = g_model.loadedFileVersion < kMarkFieldsVersion;
    for (int i = 0; i < n; ++i) {
        NoteMark* m = head.GetMark(i);
        // Code and size are taken once, before the repairs. A mark given a new code here does not
        // go through a second branch.
        const int code = m->Code();
        const int ms = m->Size();
        if (code == 240 && ms >= 48) {
            const std::uint16_t c = m->Character();
            for (int k = 0; k < 8; ++k)
                if (c == std::uint8_t(kLetters[k])) {
                    m->SetCode(std::uint8_t(100 + k));
                    break;
                }
        } else if (code == 250 && ms >= 48) {
            const std::uint16_t c = m->Character();
            // The face is tested as well, because the same character in another font is ordinary
            // text. Characters 220 to 228 become codes 108 to 116.
            if (m->Font().face == MusicFontFace() && c >= 220 && c <= 228) m->SetCode(std::uint8_t(c - 112));
        } else if (code <= 2 && ms >= 54) {
            if (oldFields) {
                const std::uint8_t flags = m->Flags();
                if (isNote) {
                    // Bit 2 of the note's byte 21 moves to the mark and is cleared in the note, so
                    // the bit is not left with two owners.
                    const std::uint8_t b21 = rec::Get<std::uint8_t>(&item, 21);
                    m->SetByte(51, std::uint8_t((b21 >> 2) & 1));
                    rec::Put(&item, 21, std::uint8_t(b21 & ~0x04));
                }
                // The upper half of the flags is split into two fields of two bits: 0xB5 gives 3
                // in byte 52 and 2 in byte 53, and 5 remains as the flags. The old value was saved
                // above because the flags are cut down only at the end.
                m->SetByte(52, std::uint8_t((flags >> 4) & 3));
                m->SetByte(53, std::uint8_t((flags >> 6) & 3));
                if (isNote) {
                    const std::uint8_t b22 = rec::Get<std::uint8_t>(&item, 22);
                    const int level = b22 >> 4;
                    // The upper four bits of the note's byte 22 fill the same bits of mark byte
                    // 49, and byte 48 is derived from them. With 0x35 the level is 3, so byte 48
                    // becomes 480 >> 3 = 60 and the note keeps 0x05.
                    m->SetByte(49, std::uint8_t((m->GetByte(49) & 0x0F) | (b22 & 0xF0)));
                    m->SetByte(48, std::uint8_t(480 >> level));
                    rec::Put(&item, 22, std::uint8_t(b22 & 0x0F));
                }
                m->SetFlags(std::uint8_t(flags & 0x0F));
            }
            // Carries whole units of 1024 from word 46 into word 44, in files of any version: 2500
            // becomes 452 with 2 carried. Exactly 1024 is left as it stands.
            while (m->GetWord(46) > 1024) {
                m->SetWord(46, std::int16_t(m->GetWord(46) - 1024));
                m->SetWord(44, std::int16_t(m->GetWord(44) + 1));
            }
        } else if (code >= 3 && code <= 5 && g_model.loadedFileVersion < kMarkVariantVersion) {
            // Code 5 gains one flag bit, while code 4 has its top two bits replaced by 01, so 0xC5
            // becomes 0x45. Code 3 stays unchanged.
            if (code == 5) m->SetFlags(std::uint8_t(m->Flags() | 0x10));
            if (code == 4) m->SetFlags(std::uint8_t((m->Flags() & 0x3F) | 0x40));
        }
        // Applies to marks of any code, after the repairs above. The length test makes sure that
        // byte 20 exists.
        if (LoadedFileBefore(0x400, 2) && ms > 20) {
            m->SetByte(19, std::uint8_t(-10));
            m->SetByte(20, std::uint8_t(-10));
        }
    }
}

// --- moving ------------------------------------------------------------------------------------

void RawHeadBehaviour::MoveToPosition(CBarItem& item, int position) const {
    auto& head = static_cast<CRawHead&>(item);
    // The old position is kept because it tells which end of a tuplet or beam segment belongs to
    // this item. The item itself moves last, after the things attached to it.
    const int old = item.PositionField();
    CTrkBar* trkBar = g_model.currentTrkBar;
    CBarItem* found[AttachedItemList::kCapacity];
    // Each call refills the same array, so the results of one kind must be used up before the next
    // is asked for. Without a current track bar the answer is 0 and nothing attached moves.
    const auto attached = [&](int kind) {
        return trkBar ? trkBar->GetAttachedItems(&head, found, AttachedItemList::kCapacity, kind) : 0;
    };
    if (head.HasLineStart() || head.HasSlurStart()) {
        const int n = attached(1);
        for (int i = 0; i < n; ++i) found[i]->SetPositionField(std::int16_t(position));
    }
    if (head.HasLineEnd() || head.HasSlurEnd()) {
        const int n = attached(0);
        for (int i = 0; i < n; ++i) found[i]->SetEndPosition(position);
    }
    if (head.IsTupletMember()) {
        const int n = attached(4);
        for (int i = 0; i < n; ++i) {
            CBarItem* t = found[i];
            // Only an end that stood at the old position follows. A member in the middle of the
            // group moves neither end, but the tuplet is still marked for a new layout.
            if (t->PositionField() == old)
                t->SetPositionField(std::int16_t(position));
            else if (t->GetEndPosition() == old)
                t->SetEndPosition(position);
            t->SetFlagsA(std::uint8_t(t->FlagsA() | CBarItem::kRelayoutBit));
        }
    }
    if (head.IsBeamed()) {
        // Inside this block `item` is the beam and hides the parameter of the same name; the item
        // being moved is reached through `head`.
        CBarItem* item = trkBar ? trkBar->FindBeamOfNote(&head) : nullptr;
        if (item && item->IsBeam()) {
            auto* beam = static_cast<CBeam*>(item);
            const int here = trkBar->GetBarIndex();
            // The finder gives the bar the beam starts in.
            const int beamBar = g_model.finderBar ? g_model.finderBar->GetBarIndex() : here;
            const int segments = beam->SegmentCount();
            for (int s = 0; s < segments; ++s) {
                BeamSegment seg = beam->Segment(s);
                // Positions repeat from bar to bar, so a match needs the right bar too. For a beam
                // starting in bar 4 with a segment whose start offset is 0 and end offset 1, a
                // note in bar 5 can match only the end.
                const int startBar = beamBar + seg.StartBarOffset();
                if (seg.StartPosition() == old && startBar == here) {
                    seg.SetStartPosition(std::int16_t(position));
                    // The beam's own position follows the start of its first segment, so the two
                    // must be set together.
                    if (s == 0) beam->SetPosition(position);
                } else if (seg.EndPosition() == old && startBar + seg.EndBarOffset() == here) {
                    seg.SetEndPosition(std::int16_t(position));
                }
            }
            beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
        }
    }
    item.SetPosition(position);
    // The update comes after the new position is set, so that it works from the place the item now
    // has.
    if (trkBar) trkBar->UpdateAttachedItems(&head);
}

// --- slots 149-175 ------------------------------------------------------------------------------

void RawHeadBehaviour::CycleDots(CRawHead& item) const { item.SetDotCount((item.DotCount() + 1) % 4); }

CRawHead* RawHeadBehaviour::AddMark(CRawHead& item, const NoteMark& mark) const {
    // On success the caller must go on with the returned address, since the resize may move the
    // run and leave `item` and `mark` stale. The refusals below leave the record as it was.
    const int count = item.MarkCount();
    if (count >= CRawHead::kMaxMarks) return nullptr;
    if (!item.TakesMark(mark.Code())) return nullptr;
    const int ms = mark.Size();
    // GetMark steps by this size, so a mark smaller than its own head would spoil the walk to
    // those behind it.
    if (ms < kMarkHead) return nullptr;
    // The mark may lie in the run that is about to move: it is copied first, on the stack (a
    // mark of the palettes is a few dozen bytes; the arpeggio of every note of a large score
    // paid more for a copy on the heap than for the rest of the addition), a larger one on the heap.
    std::uint8_t inPlace[kMarkCopyInPlace];
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* copy = inPlace;
    if (ms > int(sizeof inPlace)) {
        onHeap.resize(std::size_t(ms));
        copy = onHeap.data();
    }
    std::memcpy(copy, mark.Bytes(), std::size_t(ms));
    CTrkBar* trkBar = g_model.currentTrkBar;
    auto* grown = static_cast<CRawHead*>(trkBar ? trkBar->ResizeItem(&item, ms) : nullptr);
    if (!grown) return nullptr;
    // From here on only `grown` is used. GetMark(count) steps over the old marks to the place just
    // behind them, where the new one goes.
    grown->SetMarkCount(count + 1);
    std::memcpy(grown->GetMark(count), copy, std::size_t(ms));
    return grown;
}

CRawHead* RawHeadBehaviour::RemoveMark(CRawHead& item, int i) const {
    // An index outside the whole marks changes nothing and gives back the same item, not null.
    const int count = item.WholeMarks(false);
    if (i < 0 || i >= count) return &item;
    NoteMark* m = item.GetMark(i);
    const int ms = m->Size();
    std::uint8_t* end = item.Bytes() + item.RecordSizeField();
    // The bytes behind the mark close the gap first, because the resize then cuts the record at
    // its end. With two marks of 20 bytes at 24 and 44 in a record of 64, removing the first moves
    // bytes 44-63 down to 24.
    std::memmove(m->Bytes(), m->Bytes() + ms, std::size_t(end - (m->Bytes() + ms)));
    item.SetMarkCount(item.MarkCount() - 1);
    CTrkBar* trkBar = g_model.currentTrkBar;
    auto* shrunk = static_cast<CRawHead*>(trkBar ? trkBar->ResizeItem(&item, -ms) : nullptr);
    return shrunk ? shrunk : &item;
}

NoteMark* RawHeadBehaviour::GetMark(CRawHead& item, int i) const {
    // Marks begin behind the class's fixed part, so the start differs between classes. Nothing is
    // checked here: the sizes before mark i must be valid, and i may equal the count to get the
    // address behind the last mark. The pointer holds only until the run is resized.
    std::uint8_t* at = item.Bytes() + GetItemRecordSize(&item);
    for (int k = 0; k < i; ++k) at += reinterpret_cast<NoteMark*>(at)->Size();
    return reinterpret_cast<NoteMark*>(at);
}

int RawHeadBehaviour::GetTopHeadPos(CRawHead& item) const { return item.GetStaffPos(0); }

// Asks through the item, so a class that overrides only the top position gets the same answer for
// both.
int RawHeadBehaviour::GetBottomHeadPos(CRawHead& item) const { return item.GetTopHeadPos(); }

int RawHeadBehaviour::GetAttachPos(CRawHead& item, CTrkBar* trkBar, bool above, bool skipMarks) const {
    // The default lies two staff positions from the item's own, on the side asked for.
    return item.GetStaffPos(0) + (above ? 2 : -2);
}

void RawHeadBehaviour::InitMark(CRawHead& item, NoteMark* mark, int code, int arg, bool onStemSide) const {
    if (mark) mark->Init(code);
}

// The model asks these through the record's class (NoteDuration and the others look the class's
// behaviour up), so this behaviour is the record's head behaviour: the answers are asked of it
// directly rather than looked up again through the record (a command over every note of a large
// score asks a note's length millions of times).
double RawHeadBehaviour::NoteLength(const CBarItem& item) const {
    // The cast is needed because the slot takes a mutable item; the default GetDuration only reads
    // it. The call is virtual, so a derived behaviour's own duration is the one used.
    return GetDuration(const_cast<CRawHead&>(static_cast<const CRawHead&>(item)));
}

double RawHeadBehaviour::NoteEnd(const CBarItem& item) const {
    return GetEndTime(const_cast<CRawHead&>(static_cast<const CRawHead&>(item)));
}

void RawHeadBehaviour::NoteUpdateStem(CBarItem& item, int mode, bool propagate) const {
    // Rests share this behaviour, so the type test must come before the cast; for them the call
    // does nothing.
    if (item.IsNoteOrRawNote()) static_cast<CRawNote&>(item).UpdateStem(mode, propagate);
}

void RawHeadBehaviour::NoteSetLink(CBarItem& item, int link, bool on) const {
    auto& head = static_cast<CRawHead&>(item);
    switch (link) {
        case kSlurEndLink: head.SetSlurEnd(on); break;
        case kSlurStartLink: head.SetSlurStart(on); break;
        case kLineEndLink: head.SetLineEnd(on); break;
        case kLineStartLink: head.SetLineStart(on); break;
        default: break;
    }
}

void RawHeadBehaviour::NoteMoveHead(CBarItem& item, int head, int delta) const {
    if (item.IsNoteOrRawNote()) static_cast<CRawNote&>(item).MoveHead(head, delta);
}

void RawHeadBehaviour::NoteHeadFromPosition(CBarItem& item, int head, int accidental, int clef, int key) const {
    if (!item.IsNoteOrRawNote()) return;
    auto& note = static_cast<CRawNote&>(item);
    // The head count alone is not enough: the record must also be long enough to contain the head,
    // so head 2 needs room for three heads after kHeads. The other head operations below make the
    // same test before touching a head.
    if (head < 0 || head >= note.HeadCountField() || CRawNote::kHeads + NoteHead::kSize * (head + 1) > note.RecordSizeField())
        return;
    CRawNote::SetHeadFromPosition(*note.Head(head), accidental, clef, key);
}

bool RawHeadBehaviour::NoteStepHead(CBarItem& item, int head, int clef, int key, bool up, bool chromatic) const {
    if (!item.IsNoteOrRawNote()) return false;
    auto& note = static_cast<CRawNote&>(item);
    if (head < 0 || head >= note.HeadCountField() || CRawNote::kHeads + NoteHead::kSize * (head + 1) > note.RecordSizeField())
        return false;
    // The pitch is compared before and after, so a step that leaves it unchanged answers false.
    const int before = note.Head(head)->Pitch();
    note.StepHeadPitch(head, clef, key, up, chromatic);
    return note.Head(head)->Pitch() != before;
}

void RawHeadBehaviour::NoteApplyAccidental(CBarItem& item, int head, int accidental, bool parenthesized, int clef,
                                           int key) const {
    if (!item.IsNoteOrRawNote()) return;
    auto& note = static_cast<CRawNote&>(item);
    if (head < 0 || head >= note.HeadCountField() || CRawNote::kHeads + NoteHead::kSize * (head + 1) > note.RecordSizeField())
        return;
    note.ApplyHeadAccidental(head, accidental, parenthesized, clef, key);
}

void RawHeadBehaviour::NotePlaceTies(CBarItem& item, int track) const {
    if (item.IsNoteOrRawNote()) static_cast<CRawNote&>(item).PlaceTies(track);
}

int RawHeadBehaviour::NoteAttachY(CBarItem& item, bool above) const {
    return item.IsNoteOrRawNote() ? static_cast<CRawNote&>(item).GetAttachY(above, false) : 0;
}

// Asked through the record's class, as NoteLength is: the flags are asked of this behaviour.
bool RawHeadBehaviour::NoteHasLink(CBarItem& item, int link) const {
    auto& head = static_cast<CRawHead&>(item);
    switch (link) {
        case kSlurEndLink: return HasSlurEnd(head);
        case kSlurStartLink: return HasSlurStart(head);
        case kLineEndLink: return HasLineEnd(head);
        case kLineStartLink: return HasLineStart(head);
        default: return false;
    }
}

int RawHeadBehaviour::NoteLinks(CBarItem& item) const {
    auto& head = static_cast<CRawHead&>(item);
    // Each kind of link sets the bit numbered by its constant, so one call answers what would take
    // four calls of NoteHasLink.
    return (HasSlurEnd(head) ? 1 << kSlurEndLink : 0) | (HasSlurStart(head) ? 1 << kSlurStartLink : 0) |
           (HasLineEnd(head) ? 1 << kLineEndLink : 0) | (HasLineStart(head) ? 1 << kLineStartLink : 0);
}

void RawHeadBehaviour::NoteSpellHead(CTrkBar* trkBar, CBarItem& item, int head) const {
    if (!item.IsNoteOrRawNote()) return;
    auto& note = static_cast<CRawNote&>(item);
    if (head < 0 || head >= note.HeadCountField() || CRawNote::kHeads + NoteHead::kSize * (head + 1) > note.RecordSizeField())
        return;
    NoteHead& h = *note.Head(head);
    int clef = 0, key = 0;
    // Without a track bar, clef and key both stay 0 and the head is spelled with those.
    if (trkBar) trkBar->GetClefAndKeyAt(note.PositionField(), &clef, &key);
    CTrack* track = trkBar ? trkBar->GetTrack() : nullptr;
    if (track && track->IsPercussionStaff()) {
        // The drum map places the head.
        h.SetPosition(track->PlayedToWrittenPitch(h.Pitch(), note.VoiceField(), clef, key));
        return;
    }
    CRawNote::SpellHead(h, clef, key);
}

double RawHeadBehaviour::GetEndTime(CRawHead& item) const { return item.TimeField() + item.GetDuration(); }

double RawHeadBehaviour::GetDuration(CRawHead& item) const {
    // A whole-bar note lasts as long as the current bar (a 4/4 bar without one).
    const CBar* bar = g_model.currentBar;
    // The fallback of 1920 ticks makes a quarter 480.
    return NoteDuration(item, bar ? bar->GetLength() : 1920);
}

int RawHeadBehaviour::GetFlagCount(CRawHead& item) const {
    const int code = item.NoteValue();
    // Code 4 has one flag and code 8 has five; the longer values and the whole-bar code 0 have
    // none.
    return code >= 4 ? code - 3 : 0;
}

// Only the lowest bit of `on` counts, so 1 sets the flag and 2 clears it.
void RawHeadBehaviour::SetBeamed(CRawHead& item, int on) const { item.SetFlagBit(CRawHead::kBeamedBit, (on & 1) != 0); }

double NoteDuration(const CRawHead& item, int barLength) {
    const int code = item.NoteValue();
    double d;
    // A whole-bar item ignores dots and tuplet ratio, but the half flag below still applies to it.
    if (code == 0) {
        d = barLength;
    } else {
        // Codes above the 128th do not occur; they last as long as a 128th.
        int ticks = CRawHead::kValueTicks[std::min(code, 8)];
        // Each dot adds half of what the one before added: 480 ticks with two dots give 480 + 240
        // + 120 = 840.
        int half = ticks / 2;
        for (int i = item.DotCount(); i > 0; --i) {
            ticks += half;
            half /= 2;
        }
        d = ticks;
        // The ratio is applied after the dots: in a 3:2 group 840 becomes 560. A count of 0 means
        // no ratio and must not reach the division. Doubles are used because a ratio such as 4:7
        // does not give whole ticks.
        if (item.TupletCount() != 0) d = double(item.TupletSpace()) * d / double(item.TupletCount());
    }
    if (item.HasHalfFlag()) d /= 2;
    return d;
}
