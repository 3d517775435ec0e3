#include "model/ItemArray.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/Memory.h"
#include "model/BarItem.h"
#include "model/ChordRecords.h"
#include "model/ItemFactory.h"
#include "model/LentVector.h"
#include "model/ModelGlobals.h"
#include "platform/ChunkStream.h"
#include "platform/Handles.h"

namespace {

// Room kept free behind the element being read: the largest record a 16-bit size can name.
constexpr std::uint32_t kLargestRecord = 0x8000;

const char* PathOf(CChunkStream& stream) {
    CFile* f = stream.GetFile();
    return f ? f->GetFilePath().c_str() : nullptr;
}

// The size of a record that lies whole inside `length` bytes at `at`; 0 when it does not.
int WholeRecordSize(const std::uint8_t* base, std::uint32_t at, std::uint32_t length) {
    if (at + kRecordHeadSize > length) return 0;
    const int size = rec::Get<std::int16_t>(base + at, rec::kSize);
    if (size < kRecordHeadSize || std::uint32_t(size) > length - at) return 0;
    return size;
}

}  // namespace

// --- placing elements -----------------------------------------------------------------------

void* CItemArray::Add(const void* element) {
    if (!element || ElemSize(element) < kRecordHeadSize) return nullptr;
    return StdArrayClass::Add(element);
}

void* CItemArray::InsertAt(int index, const void* element) {
    if (!element || ElemSize(element) < kRecordHeadSize) return nullptr;
    return StdArrayClass::InsertAt(index, element);
}

void CItemArray::Remove(void* element) {
    if (!element || ElemSize(element) < kRecordHeadSize) return;
    StdArrayClass::Remove(element);
}

void* CItemArray::GetAt(int n) {
    auto* base = static_cast<std::uint8_t*>(GetData());
    if (!base || n < 0 || n > count) return nullptr;
    std::uint32_t at = 0;
    for (int i = 0; i < n; ++i) {
        const int size = WholeRecordSize(base, at, byteSize);
        if (!size) return nullptr;
        at += std::uint32_t(size);
    }
    return base + at;
}

int CItemArray::ElemSize(const void* element) {
    elemSize = rec::Get<std::int16_t>(element, rec::kSize);
    return elemSize;
}

// --- raw form -------------------------------------------------------------------------------

void CItemArray::ReadRawHead(CFile& file) {
    StdArrayClass::ReadRawHead(file);
    byteSize += std::uint32_t(rec::kSlotBytes) * std::uint32_t(std::max<int>(count, 0));
}

void CItemArray::ReadRawBody(CFile& file) {
    const int n = std::max<int>(count, 0);
    const std::uint32_t slots = std::uint32_t(rec::kSlotBytes) * std::uint32_t(n);
    const auto drop = [this] {
        count = 0;
        byteSize = 0;
    };
    if (byteSize < slots) {
        drop();
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
    }
    const std::uint32_t stored = byteSize - slots;
    if (stored == 0 && n == 0) return;
    HandleBuffer temp;
    struct Release {
        HandleBuffer& b;
        ~Release() { b.Free(); }
    } release{temp};
    void* src = temp.Resize(std::max<std::uint32_t>(stored, 1), false);
    if (!src) {
        drop();
        ThrowOutOfMemory();
    }
    if (file.Read(src, stored) < stored) {
        drop();
        AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    }
    const std::uint32_t room = std::max(2 * stored, stored + 6 * std::uint32_t(n));
    if (!SetByteSize(room)) {
        drop();
        ThrowOutOfMemory();
    }
    int revived = 0;
    const std::int32_t total = UnpackItems(src, stored, GetData(), room, n, &revived);
    if (revived != n) {
        drop();
        AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
    }
    SetByteSize(std::uint32_t(total));
    byteSize = std::uint32_t(total);
}

void CItemArray::WriteRawHead(CFile& file, std::uint32_t word) {
    const std::uint32_t live = byteSize;
    byteSize -= std::uint32_t(rec::kSlotBytes) * std::uint32_t(std::max<int>(count, 0));
    try {
        StdArrayClass::WriteRawHead(file, word);
    } catch (...) {
        byteSize = live;
        throw;
    }
    byteSize = live;
}

void CItemArray::WriteRawBody(CFile& file) {
    if (byteSize == 0) return;
    HandleBuffer temp;
    struct Release {
        HandleBuffer& b;
        ~Release() { b.Free(); }
    } release{temp};
    void* out = temp.Resize(byteSize, false);
    if (!out) ThrowOutOfMemory();
    const std::int32_t packed = PackItems(GetData(), byteSize, out, count);
    file.Write(out, UINT(packed));
}

// --- chunk form -----------------------------------------------------------------------------

void CItemArray::Read(CChunkStream& stream, std::uint32_t tag) {
    const std::uint32_t length = stream.BeginReadChunk(tag);
    const std::uint32_t bytes = stream.ReadLong();
    const std::uint16_t n = stream.ReadWord();
    const auto fail = [&] {
        stream.EndReadChunk();
        count = 0;
        byteSize = 0;
    };
    if (n > kMaxCount) {
        fail();
        AfxThrowArchiveException(CArchiveException::badIndex, PathOf(stream));
    }
    // Twice the byte count leaves room for records that grow when read; the chunk's own length
    // bounds what the byte count may claim.
    const std::uint64_t claimed = std::min<std::uint64_t>(bytes, std::uint64_t(length) + 4ull * n);
    const auto reserve = std::uint32_t(std::max<std::uint64_t>(2 * claimed, 16));
    if (!SetByteSize(reserve)) {
        fail();
        ThrowOutOfMemory();
    }
    count = 0;
    byteSize = 0;
    try {
        for (int i = 0; i < n; ++i) {
            ReadElement(stream, i);
            auto* item = static_cast<std::uint8_t*>(GetData()) + byteSize;
            const int size = rec::Get<std::int16_t>(item, rec::kSize);
            if (size < kRecordHeadSize) AfxThrowArchiveException(CArchiveException::badIndex, PathOf(stream));
            byteSize += std::uint32_t(size);
            count = std::int16_t(i + 1);
        }
    } catch (...) {
        fail();
        throw;
    }
    SetByteSize(std::max<std::uint32_t>(byteSize, 1));
    stream.EndReadChunk();
}

void CItemArray::ReadElement(CChunkStream& stream, int n) {
    auto* p = static_cast<std::uint8_t*>(GetAt(n));
    if (!p) AfxThrowArchiveException(CArchiveException::badIndex, PathOf(stream));
    std::uint32_t offset = std::uint32_t(p - static_cast<std::uint8_t*>(GetData()));
    std::uint32_t room;
    if (n == count) {
        // A new element at the end: keep the largest record's room behind it.
        if (GetHandleSize(block) < offset + kLargestRecord) {
            if (!SetByteSize(offset + kLargestRecord)) ThrowOutOfMemory();
        }
        p = static_cast<std::uint8_t*>(GetData()) + offset;
        room = GetHandleSize(block) - offset;
        // The place starts as an end record, which the record's own head then replaces.
        std::memset(p, 0, kEndRecordSize);
        rec::Put<std::int16_t>(p, rec::kSize, kEndRecordSize);
        rec::Put<std::uint8_t>(p, rec::kType, 255);
    } else {
        room = std::uint32_t(rec::Get<std::int16_t>(p, rec::kSize));
    }
    Revive(p);
    {
        fw::ScopedGlobal<std::int32_t> scoped(g_model.recordRoom, std::int32_t(std::min<std::uint32_t>(room, 0x7FFF)));
        ItemCast<CScoreItem>(p)->Read(stream);
    }
    // A typed array holds its own class whatever code the record carried (the base array
    // revives by the code read, as the read did).
    const std::int16_t size = rec::Get<std::int16_t>(p, rec::kSize);
    Revive(p);
    rec::Put<std::int16_t>(p, rec::kSize, size);
}

void CItemArray::Write(CChunkStream& stream, std::uint32_t tag) {
    stream.BeginChunk(tag, -1);
    stream.WriteLong(byteSize);
    stream.WriteWord(count);
    for (int i = 0; i < GetCount(); ++i) WriteElement(stream, i);
    stream.EndChunk(-1);
}

void CItemArray::WriteElement(CChunkStream& stream, int n) {
    if (n < 0 || n >= count) return;
    if (auto* item = GetItem(n)) item->Write(stream);
}

// --- revival and walks ----------------------------------------------------------------------

void CItemArray::ReviveAll() {
    auto* base = static_cast<std::uint8_t*>(GetData());
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = WholeRecordSize(base, at, byteSize);
        if (!size) return;
        Revive(base + at);
        rec::Put<std::int16_t>(base + at, rec::kSize, std::int16_t(size));
        at += std::uint32_t(size);
    }
}

void CItemArray::Revive(void* record) { ConstructItem(rec::Get<std::uint8_t>(record, rec::kType), record); }

void CItemArray::ForEachNotify(CFontArray* fonts) {
    auto* base = static_cast<std::uint8_t*>(GetData());
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = WholeRecordSize(base, at, byteSize);
        if (!size) return;
        ItemCast<CScoreItem>(base + at)->ResolveFonts(fonts);
        at += std::uint32_t(size);
    }
}

bool CItemArray::FitSizes() {
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        auto* base = static_cast<std::uint8_t*>(GetData());
        const int size = WholeRecordSize(base, at, byteSize);
        if (!size) return true;
        const int wanted = ItemCast<CScoreItem>(base + at)->GetWantedSize();
        if (wanted >= kRecordHeadSize && wanted <= 0x7FFF && wanted != size) {
            const std::uint32_t tail = at + std::uint32_t(size);
            const std::uint32_t rest = byteSize - tail;
            if (wanted > size) {
                const std::uint32_t grow = std::uint32_t(wanted - size);
                if (!SetByteSize(byteSize + grow)) return false;
                base = static_cast<std::uint8_t*>(GetData());
                std::memmove(base + tail + grow, base + tail, rest);
                std::memset(base + tail, 0, grow);
                byteSize += grow;
            } else {
                const std::uint32_t shrink = std::uint32_t(size - wanted);
                std::memmove(base + tail - shrink, base + tail, rest);
                byteSize -= shrink;
                SetByteSize(std::max<std::uint32_t>(byteSize, 1));
                base = static_cast<std::uint8_t*>(GetData());
            }
            rec::Put<std::int16_t>(base + at, rec::kSize, std::int16_t(wanted));
        }
        at += std::uint32_t(rec::Get<std::int16_t>(base + at, rec::kSize));
    }
    return true;
}

void CLyricArray::Revive(void* record) { ConstructItem(13, record); }
void CPageTextArray::Revive(void* record) { ConstructItem(12, record); }
void CGuitarFrameArray::Revive(void* record) { ConstructItem(CGuitarFrame::kType, record); }

// --- item block -----------------------------------------------------------------------------

void ItemBlock::Clear() {
    SetLength(0);
    SetHandle(0);
    rec::Put<std::uint32_t>(this, kAddress, 0);
}

void ItemBlock::Free() {
    FreeHandle(Handle());
    Clear();
}

bool ItemBlock::Resize(std::uint32_t bytes) {
    HGLOBAL h = Handle();
    if (!h) {
        h = AllocHandle(bytes);
        if (!h) return false;
        LockHandle(h);
    } else if (bytes != 0 && fw::GlobalReAllocWithRoom(h, bytes) == 0) {
        // The block stays locked through the resize: the allocator moves a locked block as it
        // moves any other, and a lock given back and taken again only cost two more look-ups
        // of the handle each time a run grew or shrank by a record. It is resized with room to
        // grow in: a run grows a record at a time, and grown to its exact length every record
        // was a reallocation (120 M instructions of a move to the track below of every note of
        // 64 x 1,000). The block's size stays the run's length; a run of 0 bytes keeps its
        // block as it is.
        return false;
    }
    SetHandle(h);
    SetLength(bytes);
    return true;
}

bool ItemBlock::ReplaceAfter(HGLOBAL after, std::uint32_t bytes, std::uint32_t room) {
    void* locked = nullptr;
    const HGLOBAL h = AllocHandleAfter(after, bytes, room, &locked);
    if (!h) return false;
    if (const HGLOBAL old = Handle()) FreeHandle(old);
    SetHandle(h);
    SetLength(bytes);
    return true;
}

CScoreItem* ItemBlock::ResizeRecord(CScoreItem* record, int delta, const void* fill) {
    std::uint8_t* base = Address();
    const std::uint32_t length = Length();
    auto* p = reinterpret_cast<std::uint8_t*>(record);
    if (!base || p < base || p >= base + length) return nullptr;
    const auto offset = std::uint32_t(p - base);
    const int size = WholeRecordSize(base, offset, length);
    if (!size) return nullptr;
    const std::uint32_t end = offset + std::uint32_t(size);
    if (delta >= 0) {
        if (size + delta > 0x7FFF) return nullptr;
        // Grown as Resize grows it (with room to grow in; the block is there, the run being
        // more than 0 bytes), the block's new address comes from the same look-up: Add Interval
        // grows every chord of a bar by a head, looking the block up three times for each.
        auto* grown = static_cast<std::uint8_t*>(fw::GlobalReAllocWithRoomAddress(Handle(), length + std::uint32_t(delta)));
        if (!grown) return nullptr;
        SetLength(length + std::uint32_t(delta));
        base = grown;
        std::memmove(base + end + delta, base + end, length - end);
        if (fill)
            std::memcpy(base + end, fill, std::size_t(delta));
        else
            std::memset(base + end, 0, std::size_t(delta));
    } else {
        if (end >= length) return record;
        if (size + delta < kRecordHeadSize) return nullptr;
        std::memmove(base + end + delta, base + end, length - end);
        if (!Resize(length - std::uint32_t(-delta))) SetLength(length - std::uint32_t(-delta));
        base = Address();
    }
    rec::Put<std::int16_t>(base + offset, rec::kSize, std::int16_t(size + delta));
    return ItemCast<CScoreItem>(base + offset);
}

CScoreItem* ItemBlock::DuplicateRecord(CScoreItem* record) {
    const int size = record->RecordSizeField();
    CScoreItem* r = ResizeRecord(record, size);
    if (!r) return nullptr;
    r->CBaseItem::SetSize(std::int16_t(size));
    std::memcpy(r->Bytes() + size, r->Bytes(), std::size_t(size));
    return r;
}

std::uint8_t* ItemBlock::OpenGapAtTime(std::uint8_t* base, int time, int bytes) {
    const std::uint32_t length = Length();
    std::uint32_t at = 0;
    for (;;) {
        const int size = WholeRecordSize(base, at, length);
        if (!size) return nullptr;
        if (base[at + rec::kType] == 255) break;
        const auto* item = ItemCast<CBarItem>(base + at);
        if (size >= CBarItem::kHeadEnd && !item->IsRemoved() && item->TimeField() >= time) break;
        at += std::uint32_t(size);
    }
    // Grown as Resize grows it (with room to grow in), the block's new address comes from the
    // same look-up: a move of every note of 64 x 1,000 into the track below looked the block up
    // five times for each note that went in.
    // No room asked: the block stays as it is (a run of 0 bytes keeps its block, as Resize keeps it).
    if (bytes == 0) return base + at;
    auto* grown = static_cast<std::uint8_t*>(fw::GlobalReAllocWithRoomAddress(Handle(), length + std::uint32_t(bytes)));
    if (!grown) return nullptr;
    SetLength(length + std::uint32_t(bytes));
    std::memmove(grown + at + bytes, grown + at, length - at);
    return grown + at;
}

std::uint8_t* ItemBlock::InsertGapAtTime(int time, int bytes) {
    std::uint8_t* base = Address();
    if (!base || bytes < 0) return nullptr;
    std::uint8_t* gap = OpenGapAtTime(base, time, bytes);
    if (!gap) return nullptr;
    std::memset(gap, 0, std::size_t(bytes));
    if (bytes >= CBarItem::kTime + 2) rec::Put<std::int16_t>(gap, CBarItem::kTime, std::int16_t(time));
    return gap;
}

namespace {

// Whether the look for a time's place stops at a record (InsertGapAtTime): a live one with a
// whole head, at the time or later.
bool StopsAt(const std::uint8_t* record, int size, int time) {
    const auto* item = ItemCast<CBarItem>(const_cast<std::uint8_t*>(record));
    return size >= CBarItem::kHeadEnd && !item->IsRemoved() && item->TimeField() >= time;
}

}  // namespace

bool ItemBlock::InsertCopiesAtTimes(const std::uint8_t* content, const TimedCopy* copies, int count) {
    std::uint8_t* base = Address();
    if (!base || count < 0) return false;
    const std::uint32_t length = Length();
    // Where each copy goes: in front of the run's own record at anchors[k]. The look for a time
    // passes over the records in front of where the copy before went when its time is not
    // earlier, and over the copies before when none of their records stops it: it then goes on
    // from there among the run's own records. Elsewhere (a time earlier than the one before, or
    // a copy's look that would stop in an earlier copy) the copies go in one at a time.
    LentVector<std::uint32_t> lent;
    std::vector<std::uint32_t>& anchors = *lent;
    anchors.resize(std::size_t(count));
    std::uint32_t at = 0;
    int latestCopied = INT_MIN;  // the latest time among the copies' records a look stops at
    std::uint64_t added = 0;
    bool oneAtATime = false;
    for (int k = 0; k < count && !oneAtATime; ++k) {
        const TimedCopy& c = copies[k];
        if (k > 0 && (c.time < copies[k - 1].time || latestCopied >= c.time)) {
            oneAtATime = true;
            break;
        }
        for (;;) {
            const int size = WholeRecordSize(base, at, length);
            if (!size) return false;
            if (base[at + rec::kType] == 255 || StopsAt(base + at, size, c.time)) break;
            at += std::uint32_t(size);
        }
        anchors[std::size_t(k)] = at;
        const std::uint8_t* copy = content + c.from;
        for (std::uint32_t in = 0; in < c.bytes;) {
            const int size = WholeRecordSize(copy, in, c.bytes);
            if (!size || copy[in + rec::kType] == 255) return false;
            if (StopsAt(copy + in, size, INT_MIN))
                latestCopied = std::max<int>(latestCopied, ItemCast<CBarItem>(const_cast<std::uint8_t*>(copy + in))->TimeField());
            in += std::uint32_t(size);
        }
        added += c.bytes;
    }
    if (oneAtATime) {
        for (int k = 0; k < count; ++k)
            if (!InsertCopyAtTime(Address(), copies[k].time, content + copies[k].from, int(copies[k].bytes))) return false;
        return true;
    }
    if (added == 0) return true;
    if (added > 0x7FFFFFFFu - length) return false;
    const std::uint32_t grownLength = length + std::uint32_t(added);
    auto* grown = static_cast<std::uint8_t*>(fw::GlobalReAllocWithRoomAddress(Handle(), grownLength));
    if (!grown) return false;
    SetLength(grownLength);
    // From the back: each stretch of the run's own records moves on by the copies in front of
    // it, which go in front of it; a record is never written over before it moved.
    std::uint32_t stretchEnd = length, to = grownLength;
    for (int k = count - 1; k >= 0; --k) {
        const std::uint32_t from = anchors[std::size_t(k)];
        to -= stretchEnd - from;
        std::memmove(grown + to, grown + from, stretchEnd - from);
        to -= copies[k].bytes;
        std::memcpy(grown + to, content + copies[k].from, copies[k].bytes);
        stretchEnd = from;
    }
    return true;
}

std::uint8_t* ItemBlock::InsertCopyAtTime(std::uint8_t* base, int time, const void* content, int bytes) {
    if (!base || bytes < 0) return nullptr;
    std::uint8_t* gap = OpenGapAtTime(base, time, bytes);
    if (gap) std::memcpy(gap, content, std::size_t(bytes));
    return gap;
}
