/*
 * Stores equal-sized elements back to back in one resizable memory block, with data pointing at
 * its locked bytes. Insertions and removals resize the block through SetByteSize, which leaves
 * byteSize alone, so each caller updates count and byteSize itself. A resize may move the block,
 * which makes element pointers obtained earlier stale. The array is stored in two forms: the raw
 * form carries element size, count and byte size, while the chunk form carries just a count and
 * the elements, so the element size must be set before reading. Device and patch arrays replace
 * the element steps of the chunk form to store their fields one by one.
 */
#include "platform/StdArray.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "platform/ChunkStream.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace {

// Writes byte by byte, low byte first, so the stored form does not depend on the machine's byte
// order.
void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

std::uint16_t GetLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint64_t BytesLeft(const CFile& file) {
    const std::uint64_t length = file.GetLength();
    // The min keeps the unsigned difference from wrapping when the position lies past the end:
    // length 100 at position 120 gives 0.
    return length - std::min(length, file.GetPosition());
}

[[noreturn]] void ThrowDamaged(const CFile& file) {
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
}

[[noreturn]] void ThrowEndOfFile(const CFile& file) {
    AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
}

bool Inside(const void* p, const std::uint8_t* from, std::uint32_t n) {
    // std::less orders even pointers into unrelated memory, where a plain < is not guaranteed to.
    // The range is half open, so an empty array contains nothing.
    std::less<const void*> less;
    return from && !less(p, from) && less(p, from + n);
}

}  // namespace

CStdArray::CStdArray() {
    block = AllocHandle(0);
    if (block) data = static_cast<std::uint8_t*>(LockHandle(block));
}

CStdArray::~CStdArray() { FreeHandle(block); }

CStdArray::CStdArray(const CStdArray& other)
    : CVirtualClass(other), elemSize(other.elemSize), count(other.count), byteSize(other.byteSize) {
    block = AllocHandle(0);
    if (!block) AfxThrowMemoryException();
    data = static_cast<std::uint8_t*>(LockHandle(block));
    if (byteSize > 0) {
        if (!CStdArray::SetByteSize(byteSize)) {
            // The destructor does not run for an object whose constructor throws, so the block has
            // to be freed here.
            FreeHandle(block);
            AfxThrowMemoryException();
        }
        std::memcpy(data, other.data, byteSize);
    }
}

CStdArray& CStdArray::operator=(const CStdArray& other) {
    if (this == &other) return *this;
    if (!TakeShapeOf(other)) AfxThrowMemoryException();
    if (byteSize > 0) std::memcpy(data, other.data, byteSize);
    return *this;
}

bool CStdArray::TakeShapeOf(const CStdArray& other) {
    // Size the block first, so a failure leaves this array as it was.
    if (!SetByteSize(other.byteSize)) return false;
    elemSize = other.elemSize;
    count = other.count;
    byteSize = other.byteSize;
    return true;
}

// --- elements ---------------------------------------------------------------------------------

void* CStdArray::InsertCopy(int index, const void* element) {
    // An element of this very array moves with the block; copy it out first.
    std::vector<std::uint8_t> saved;
    const void* src = element;
    // Two dangers for a source inside the block: the resize may move it, and the shift in
    // InsertEmpty may overwrite it. If fewer than elemSize bytes remain after the pointer, the
    // copy is filled up with zeros.
    if (elemSize > 0 && Inside(element, data, byteSize)) {
        const auto* e = static_cast<const std::uint8_t*>(element);
        saved.assign(e, e + std::min<std::uint32_t>(elemSize, std::uint32_t(data + byteSize - e)));
        saved.resize(std::size_t(elemSize), 0);
        src = saved.data();
    }
    void* p = InsertEmpty(index);
    if (p && elemSize > 0) std::memcpy(p, src, std::size_t(elemSize));
    return p;
}

void* CStdArray::Add(const void* element) { return InsertCopy(count, element); }

void CStdArray::RemoveAll() {
    count = 0;
    byteSize = 0;
    SetByteSize(0);
}

// Closes the gap by moving the tail down. With 4-byte elements, 12 bytes in use and the element at
// offset 4, the tail is 12 - 4 - 4 = 4 bytes. Pointers outside the bytes in use, or too near the
// end for a whole element, are ignored.
void CStdArray::Remove(void* element) {
    if (count <= 0 || elemSize <= 0 || !Inside(element, data, byteSize)) return;
    auto* p = static_cast<std::uint8_t*>(element);
    const std::uint32_t offset = std::uint32_t(p - data);
    if (offset + std::uint32_t(elemSize) > byteSize) return;
    const std::uint32_t tail = byteSize - offset - std::uint32_t(elemSize);
    if (tail > 0) std::memmove(p, p + elemSize, tail);
    count -= 1;
    // The block may stay larger than the bytes in use when it cannot shrink.
    SetByteSize(byteSize - std::uint32_t(elemSize));
    byteSize -= std::uint32_t(elemSize);
}

// Opens a zeroed gap; index == count appends. With 4-byte elements, three in use and index 1, the
// 8 bytes from offset 4 move to offset 8, bytes 4 to 7 are cleared and byteSize goes from 12 to
// 16. Returns null, with count and byteSize unchanged, when the index is out of range, the array
// is full or memory runs out.
void* CStdArray::InsertEmpty(int index) {
    if (index < 0 || index > count || count >= kMaxCount || elemSize < 0) return nullptr;
    if (!SetByteSize(byteSize + std::uint32_t(elemSize))) return nullptr;
    // The address is taken after the resize because the block may have moved; byteSize still holds
    // the old size, which the move below relies on.
    auto* p = static_cast<std::uint8_t*>(GetAt(index));
    const std::uint32_t offset = std::uint32_t(p - data);
    if (index < count && byteSize > offset) std::memmove(p + elemSize, p, byteSize - offset);
    if (elemSize > 0) std::memset(p, 0, std::size_t(elemSize));
    count += 1;
    byteSize += std::uint32_t(elemSize);
    return p;
}

void* CStdArray::InsertAt(int index, const void* element) { return InsertCopy(index, element); }

void CStdArray::RemoveAt(int index) {
    if (index >= 0 && index < count) Remove(GetAt(index));
}

void* CStdArray::InsertSized(void* before) {
    if (!data || count >= kMaxCount || elemSize < 0) return nullptr;
    const auto* b = static_cast<const std::uint8_t*>(before);
    // The end of the used bytes is accepted too and means append, although Inside rejects it.
    if (b != data + byteSize && !Inside(b, data, byteSize)) return nullptr;
    // The place is kept as an offset because the resize may move the block and leave `before`
    // pointing at the old one.
    const std::uint32_t offset = std::uint32_t(b - data);
    if (!SetByteSize(byteSize + std::uint32_t(elemSize))) return nullptr;
    std::uint8_t* p = data + offset;
    if (byteSize > offset) std::memmove(p + elemSize, p, byteSize - offset);
    if (elemSize > 0) std::memset(p, 0, std::size_t(elemSize));
    count += 1;
    byteSize += std::uint32_t(elemSize);
    return p;
}

void* CStdArray::GetAt(int n) {
    if (!data) return nullptr;
    // n == count is allowed and gives the address just past the last element, which InsertEmpty
    // needs for appending. Callers that read an element must check n < count themselves.
    if (n < 0 || n > count) return nullptr;  // past the end: nothing, never element 0
    return data + std::ptrdiff_t(n) * elemSize;
}

void CStdArray::CopyOut(int n, void* buffer) {
    // Stricter than GetAt: the place past the last element holds nothing to copy. The buffer must
    // have room for a whole element.
    if (n < 0 || n >= count) return;
    void* e = GetAt(n);
    const int size = ElemSize(e);
    if (size > 0) std::memcpy(buffer, e, std::size_t(size));
}

int CStdArray::GetCount() { return count; }
// Changes the number alone and neither resizes nor clears anything, so the caller must keep it in
// step with byteSize and the element size. The value is stored in 16 bits.
void CStdArray::SetCount(int n) { count = std::int16_t(n); }
std::uint32_t CStdArray::GetByteSize() { return byteSize; }
int CStdArray::GetElementSize() { return elemSize; }
void CStdArray::SetElemSize(int size) { elemSize = std::int16_t(size); }
void* CStdArray::GetData() { return data; }

// Resizes the block to n bytes but leaves byteSize to the caller, who still needs the old value to
// move elements.
bool CStdArray::SetByteSize(std::uint32_t n) {
    if (!block) {
        block = AllocHandle(n);
        if (!block) return false;
        data = static_cast<std::uint8_t*>(LockHandle(block));
        return true;
    }
    UnlockHandle(block);
    const int rc = ResizeHandle(&block, n);
    // Locks again whether or not the resize worked, because the block was unlocked for it and data
    // must point at locked memory in both cases.
    data = static_cast<std::uint8_t*>(LockHandle(block));
    return rc == 0;
}

bool CStdArray::Replace(int index, const void* element) {
    // Inserting before removing means a failed insertion leaves the old element in place. For
    // index 2 the old element slides to 3 and is removed there. The array needs room for one more
    // element meanwhile, so a full one refuses.
    if (!InsertAt(index, element)) return false;
    RemoveAt(index + 1);
    return true;
}

// Sets the room and byteSize for n elements but not count, and does not clear the new bytes.
bool CStdArray::SetSize(int n) {
    if (n < 0 || elemSize < 0) return false;
    const std::uint32_t bytes = std::uint32_t(n) * std::uint32_t(elemSize);
    if (!SetByteSize(bytes)) return false;
    byteSize = bytes;
    return true;
}

int CStdArray::ElemSize(const void*) { return elemSize; }

// --- raw form ---------------------------------------------------------------------------------

void CStdArray::LoadRaw(CFile& file) {
    ReadRawHead(file);
    ReadRawBody(file);
}

// Takes over the three fields once all checks have passed, so a bad head leaves the array as it
// was. The first four bytes, the word given to SaveRaw, are skipped. Afterwards the fields
// describe elements not yet loaded, so ReadRawBody must follow before any element is used.
void CStdArray::ReadRawHead(CFile& file) {
    std::uint8_t head[12];
    if (file.Read(head, sizeof head) < sizeof head) ThrowEndOfFile(file);
    const auto size = std::int16_t(GetLE16(head + 4));
    const auto n = std::int16_t(GetLE16(head + 6));
    const std::uint32_t bytes = GetLE32(head + 8);
    if (size < 0 || n < 0) ThrowDamaged(file);
    // Checked against the rest of the file before memory is requested, so a damaged size cannot
    // ask for a huge block.
    if (bytes > BytesLeft(file)) ThrowEndOfFile(file);
    elemSize = size;
    count = n;
    byteSize = bytes;
}

void CStdArray::ReadRawBody(CFile& file) {
    // The head has already set the fields, so each failure empties the array rather than leave it
    // claiming elements that were never read.
    const auto drop = [this] {
        count = 0;
        byteSize = 0;
    };
    // The stored byte size must equal element size times count: 6-byte elements and a count of 10
    // need exactly 60. The product is formed in 64 bits so that it cannot wrap.
    if (std::uint64_t(std::max<int>(elemSize, 0)) * std::uint64_t(std::max<int>(count, 0)) != byteSize) {
        drop();
        ThrowDamaged(file);
    }
    if (byteSize == 0) return;
    if (!SetByteSize(byteSize)) {
        drop();
        ThrowOutOfMemory();
    }
    if (file.Read(data, byteSize) < byteSize) {
        drop();
        ThrowEndOfFile(file);
    }
}

void CStdArray::SaveRaw(CFile& file, std::uint32_t word) {
    WriteRawHead(file, word);
    WriteRawBody(file);
}

void CStdArray::WriteRawHead(CFile& file, std::uint32_t word) {
    std::uint8_t head[12];
    PutLE32(head, word);
    PutLE16(head + 4, std::uint16_t(elemSize));
    PutLE16(head + 6, std::uint16_t(count));
    PutLE32(head + 8, byteSize);
    file.Write(head, sizeof head);
}

void CStdArray::WriteRawBody(CFile& file) {
    if (byteSize > 0) file.Write(data, byteSize);
}

// --- copies -----------------------------------------------------------------------------------

bool CStdArray::CopyTo(CStdArray* other) {
    if (!other) return false;
    if (other == this) return true;
    try {
        other->AssignObject(*this);
    } catch (const CMemoryException&) {
        return false;
    }
    return true;
}

CStdArray* CStdArray::Clone() {
    try {
        return NewObjectCopy();
    } catch (const CMemoryException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// --- walks ------------------------------------------------------------------------------------

void CStdArray::ForEach(ElementFn fn) {
    for (int i = 0; i < count; ++i) fn(GetAt(i));
}

void CStdArray::ForEachArg(ElementArgFn fn, void* arg) {
    for (int i = 0; i < count; ++i) fn(GetAt(i), arg);
}

// The result points into the block and holds only until the next insertion, removal or resize.
void* CStdArray::FirstThat(ElementTest test) {
    for (int i = 0; i < count; ++i) {
        void* e = GetAt(i);
        if (test(e)) return e;
    }
    return nullptr;
}

void* CStdArray::FirstThatArg(ElementArgTest test, void* arg) {
    for (int i = 0; i < count; ++i) {
        void* e = GetAt(i);
        if (test(e, arg)) return e;
    }
    return nullptr;
}

std::uint32_t CStdArray::ObjectSize() { return sizeof(CStdArray); }

// --- chunk form -------------------------------------------------------------------------------

void CStdArray::Read(CChunkStream& stream, std::uint32_t tag) {
    // An empty chunk holds no count word (the stream would otherwise read the next chunk's bytes).
    const std::uint32_t length = stream.BeginReadChunk(tag);
    const std::uint16_t n = length > 0 ? stream.ReadWord() : 0;
    if (n > kMaxCount) {
        // The chunk is closed before each throw, so the stream is not left inside it.
        stream.EndReadChunk();
        AfxThrowArchiveException(CArchiveException::badIndex,
                                 stream.GetFile() ? stream.GetFile()->GetFilePath().c_str() : nullptr);
    }
    const std::uint32_t bytes = std::uint32_t(std::max<int>(elemSize, 0)) * n;
    if (!SetByteSize(bytes)) {
        stream.EndReadChunk();
        ThrowOutOfMemory();
    }
    // Must be set before the loop, which runs up to GetCount() and has GetAt check its index
    // against count.
    count = std::int16_t(n);
    byteSize = bytes;
    // What the chunk does not hold stays zero.
    if (bytes > 0) std::memset(data, 0, bytes);
    try {
        for (int i = 0; i < GetCount(); ++i) ReadElement(stream, i);
    } catch (...) {
        // A damaged element: the array keeps nothing of the chunk.
        stream.EndReadChunk();
        count = 0;
        byteSize = 0;
        throw;
    }
    stream.EndReadChunk();
}

// Copies the element's bytes as they lie in memory, with no byte-order conversion; the derived
// arrays replace this for elements made of separate fields.
void CStdArray::ReadElement(CChunkStream& stream, int n) {
    if (elemSize > 0) stream.ReadBytes(GetAt(n), std::uint32_t(elemSize));
}

// The element size is not written, so whoever reads the chunk must have set the same one
// beforehand.
void CStdArray::Write(CChunkStream& stream, std::uint32_t tag) {
    stream.BeginChunk(tag, -1);
    stream.WriteWord(count);
    for (int i = 0; i < GetCount(); ++i) WriteElement(stream, i);
    stream.EndChunk(-1);
}

void CStdArray::WriteElement(CChunkStream& stream, int n) {
    if (elemSize > 0) stream.WriteBytes(GetAt(n), std::uint32_t(elemSize));
}

// --- devices and patches ----------------------------------------------------------------------

namespace {

// Reads a stored word over a host-order 16-bit field (left as it was past the chunk's end).
void ReadWordField(CChunkStream& stream, std::uint8_t* field) {
    std::uint16_t v;
    // memcpy is used because a field inside the byte block need not be aligned for a 16-bit
    // access.
    std::memcpy(&v, field, 2);
    stream.ReadWordTo(&v);
    std::memcpy(field, &v, 2);
}

void WriteWordField(CChunkStream& stream, const std::uint8_t* field) {
    std::uint16_t v;
    std::memcpy(&v, field, 2);
    stream.WriteWord(v);
}

std::string_view FieldText(const std::uint8_t* field, std::size_t size) {
    const char* s = reinterpret_cast<const char*>(field);
    // strnlen stops at the field's size, so a name that fills its field without a closing zero is
    // not read beyond it.
    return std::string_view(s, strnlen(s, size));
}

}  // namespace

void CDeviceArray::ReadElement(CChunkStream& stream, int n) {
    // Elements too small for the device layout are handled as plain bytes, since the field offsets
    // would run past them; WriteElement makes the same test, so both directions agree.
    if (GetElementSize() < kElementSize) return CStdArray::ReadElement(stream, n);
    auto* e = static_cast<std::uint8_t*>(GetAt(n));
    ReadWordField(stream, e);
    std::uint8_t* name = e + kNameOffset;
    std::memset(name, 0, kNameSize);
    const FileVersion& v = g_platform.fileVersion;
    // Older files hold the name as a fixed run of bytes: 32 below version 0x400, kNameSize after
    // that. From 0x410 with minor 2 on it is a string, so 0x410 with minor 1 still takes the fixed
    // form.
    if (v.version < 0x410 || (v.version == 0x410 && v.minor < 2)) {
        stream.ReadBytes(name, v.version < 0x400 ? 32 : kNameSize);
        // The fixed form may fill the whole field, so the last byte is forced to zero to end the
        // text.
        name[kNameSize - 1] = 0;
    } else {
        stream.ReadString(reinterpret_cast<char*>(name), kNameSize);
    }
}

void CDeviceArray::WriteElement(CChunkStream& stream, int n) {
    if (GetElementSize() < kElementSize) return CStdArray::WriteElement(stream, n);
    const auto* e = static_cast<const std::uint8_t*>(GetAt(n));
    WriteWordField(stream, e);
    // Writes the string form whatever g_platform.fileVersion says.
    stream.WriteString(FieldText(e + kNameOffset, kNameSize));
}

// The order of the fields is the stored format and must match WriteElement step by step: three
// words, two channel bytes, the name, the data length, the data and a padding byte if needed.
void CPatchArray::ReadElement(CChunkStream& stream, int n) {
    if (GetElementSize() < kElementSize) return CStdArray::ReadElement(stream, n);
    auto* e = static_cast<std::uint8_t*>(GetAt(n));
    ReadWordField(stream, e);
    ReadWordField(stream, e + 2);
    ReadWordField(stream, e + kPortOffset);
    stream.ReadBytes(e + kChannelOffset, 2);
    stream.ReadString(reinterpret_cast<char*>(e + kNameOffset), kNameSize);
    ReadWordField(stream, e + kDataLengthOffset);
    std::uint16_t length;
    std::memcpy(&length, e + kDataLengthOffset, 2);
    // Tested before the data is read, because a longer run would overflow the element's data
    // field. The length is zeroed first, so the element does not claim more data than it can hold.
    if (length > kDataSize) {
        std::memset(e + kDataLengthOffset, 0, 2);
        AfxThrowArchiveException(CArchiveException::badIndex,
                                 stream.GetFile() ? stream.GetFile()->GetFilePath().c_str() : nullptr);
    }
    stream.ReadBytes(e + kDataOffset, length);
    // Data takes an even number of bytes in the chunk: a length of 5 is followed by one padding
    // byte, which must be consumed or the next element would start one byte early.
    if (length % 2 != 0) stream.ReadByte();
}

void CPatchArray::WriteElement(CChunkStream& stream, int n) {
    if (GetElementSize() < kElementSize) return CStdArray::WriteElement(stream, n);
    const auto* e = static_cast<const std::uint8_t*>(GetAt(n));
    WriteWordField(stream, e);
    WriteWordField(stream, e + 2);
    WriteWordField(stream, e + kPortOffset);
    stream.WriteBytes(e + kChannelOffset, 2);
    stream.WriteString(FieldText(e + kNameOffset, kNameSize));
    std::uint16_t length;
    std::memcpy(&length, e + kDataLengthOffset, 2);
    // Limits the length to what the field can hold, so the stored length matches the bytes that
    // follow and passes the test in ReadElement.
    length = std::min<std::uint16_t>(length, kDataSize);
    stream.WriteWord(length);
    stream.WriteBytes(e + kDataOffset, length);
    if (length % 2 != 0) stream.WriteByte(0);
}
