/*
 * Builds chunks in one growable buffer for writing and loads them whole into the same buffer for
 * reading, so each direction keeps its own pointer and count: writePtr with written, readPtr with
 * unread. Write calls go through EnsureRoom and reach the file when Flush runs, which BeginChunk,
 * EndChunk, Seek and the destructor do. Reads draw on unread bytes, and outside a chunk an empty
 * buffer is refilled through Fill. inChunk decides whether an empty buffer means the end of the
 * data or a refill. The mirror functions at the end work on single flag bytes and share no state
 * with the stream.
 */
#include "platform/ChunkStream.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "platform/PortLayer.h"

namespace {

void PutLongAt(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint32_t GetLongAt(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

constexpr std::uint32_t kFillsPerCursorLook = 128;

[[noreturn]] void ThrowEndOfFile(const CFile* file) {
    AfxThrowFileException(CFileException::endOfFile, -1, file ? file->GetFilePath().c_str() : nullptr);
}

}  // namespace

CChunkStream::CChunkStream() {
    ResizeBuffer(kBufferStep);
    readPtr = base;
    writePtr = base;
}

CChunkStream::~CChunkStream() {
    if (!inChunk && written > 0) {
        try {
            Flush();
        } catch (...) {
            // A destructor cannot report a failed write; the caller's own write paths do.
        }
    }
    buffer.Free();
}

// The block may move, so base is taken anew here, while readPtr and writePtr stay stale until the
// caller sets them, as EnsureRoom and Fill do. On failure it throws before base is overwritten.
void CChunkStream::ResizeBuffer(std::uint32_t n) {
    void* p = buffer.Resize(n, false);
    if (!p) ThrowOutOfMemory();
    base = static_cast<std::uint8_t*>(p);
}

std::int64_t CChunkStream::Seek(std::int64_t offset, unsigned from) {
    // Taken before Flush, which clears unread. With the file at 100 and 10 bytes unread, Seek(5,
    // current) first steps back to 90 and ends at 95.
    const std::uint32_t buffered = unread;
    // A chunk read to its last byte has nothing unread, so inChunk with nothing written also
    // counts as reading.
    const bool reading = buffered > 0 || (inChunk && written == 0);
    Flush();
    if (from == CFile::current && buffered > 0)
        file->Seek(std::int64_t(file->GetPosition()) - std::int64_t(buffered), CFile::begin);
    std::int64_t pos = file->Seek(offset, from);
    if (reading) {
        inChunk = 0;
        readLength = 0;
        readPtr = base;
    }
    return pos;
}

std::uint64_t CChunkStream::LeftInFile() const {
    if (!file) return 0;
    const std::uint64_t length = file->GetLength();
    // The subtraction is capped at the position so that the unsigned value cannot wrap. With
    // length 100, position 60 and 10 bytes unread, the logical position is 50 and 50 bytes are
    // left.
    const std::uint64_t at = file->GetPosition() - std::min<std::uint64_t>(file->GetPosition(), unread);
    return length - std::min(length, at);
}

// --- chunks ---------------------------------------------------------------------------------

void CChunkStream::Flush() {
    // Without a file the buffered bytes are dropped. Unread bytes are dropped too, without moving
    // the file back; Seek makes up for that itself.
    if (written > 0 && file) file->Write(base, written);
    unread = 0;
    written = 0;
    writePtr = base;
}

// The test is >=, which keeps one byte spare: with 8196 bytes of room and 8190 written, 5 more fit
// but 6 make the buffer grow. The sum is 64-bit so it cannot wrap.
void CChunkStream::EnsureRoom(std::uint32_t n) {
    while (std::uint64_t(written) + n >= buffer.size) ResizeBuffer(buffer.size + kBufferStep);
    writePtr = base + written;
}

void CChunkStream::BeginChunk(std::uint32_t tag, int version) {
    inChunk = 1;
    // Bytes written outside a chunk go to the file first, so the tag and length that follow start
    // at base, where EndChunk patches them.
    Flush();
    if (buffer.size < kBufferStep) ResizeBuffer(kBufferStep);
    written = 0;
    writePtr = base;
    openTag = tag;
    if (tag != 0) WriteTag(tag);
    WriteLong(0);
    if (version != -1) WriteWord(version);
}

void CChunkStream::EndChunk(int version) {
    if (openTag != 0) {
        // The length counts what follows the length field itself. A tagged chunk with a version
        // word and one more word has 12 bytes written and stores 4.
        if (written >= 8) PutLongAt(base + 4, written - 8);
    } else if (written >= 4) {
        PutLongAt(base, written - 4);
    }
    if (version != -1 && written >= 10) {
        base[8] = std::uint8_t(version >> 8);
        base[9] = std::uint8_t(version);
    }
    Flush();
    inChunk = 0;
}

void CChunkStream::ReadFromFile(void* dst, std::uint32_t n) {
    if (!file) ThrowEndOfFile(file);
    if (file->ReadBuffered(dst, n)) return;
    // A short read throws, so callers may take dst as completely filled on return.
    if (file->Read(dst, n) < n) ThrowEndOfFile(file);
}

std::uint32_t CChunkStream::BeginReadChunk(std::uint32_t tag) {
    unread = 0;
    // The state is cleared before anything is read, so an exception from the header or from Fill
    // leaves the stream outside any chunk.
    readPtr = base;
    inChunk = 0;
    readLength = 0;
    // The tag is passed over: the caller has already decided what it reads.
    std::uint8_t head[8];
    ReadFromFile(head, tag != 0 ? 8 : 4);
    const std::uint32_t length = GetLongAt(tag != 0 ? head + 4 : head);
    Fill(length);
    readLength = length;
    inChunk = length > 0;
    return length;
}

// No seek is needed to skip unread data: Fill loaded the whole chunk, so the file already stands
// behind it.
void CChunkStream::EndReadChunk() {
    unread = 0;
    readPtr = base;
    inChunk = 0;
    readLength = 0;
}

void CChunkStream::Fill(std::uint32_t n) {
    unread = 0;
    readPtr = base;
    // Never allocate or read for more than the file still holds.
    const std::uint64_t left = file ? file->GetLength() - std::min(file->GetLength(), file->GetPosition()) : 0;
    if (n > left) ThrowEndOfFile(file);
    // The wait cursor turns every few ticks, and a score file is tens of thousands of chunks a
    // few hundred bytes long, read in microseconds each: the cursor looks at the clock every
    // 128th fill and for every large one (each look was a clock read, 4 % of a large score's read).
    if (++fillsUnclocked >= kFillsPerCursorLook || n >= kBufferStep) {
        fillsUnclocked = 0;
        AnimateWaitCursor();
    }
    if (buffer.size < n) ResizeBuffer(n);
    if (n > 0) ReadFromFile(base, n);
    // Set only once the read has succeeded; after an exception the buffer counts as empty.
    unread = n;
    readPtr = base;
}

// --- writing --------------------------------------------------------------------------------

void CChunkStream::WriteByte(std::uint8_t b) {
    EnsureRoom(1);
    *writePtr++ = b;
    written += 1;
}

void CChunkStream::WriteBytes(const void* p, std::uint32_t n) {
    EnsureRoom(n);
    // A null text arrives here as a null pointer with n = 0, which must not reach memcpy.
    if (n) std::memcpy(writePtr, p, n);
    writePtr += n;
    written += n;
}

void CChunkStream::WriteWord(int v) {
    EnsureRoom(2);
    writePtr[0] = std::uint8_t(v >> 8);
    writePtr[1] = std::uint8_t(v);
    writePtr += 2;
    written += 2;
}

void CChunkStream::WriteLong(std::uint32_t v) {
    EnsureRoom(4);
    PutLongAt(writePtr, v);
    writePtr += 4;
    written += 4;
}

// Six bytes in all; the 0 keeps the record even, and ReadFontRef must skip it.
void CChunkStream::WriteFontRef(const FontRef& ref) {
    WriteWord(ref.face);
    WriteWord(ref.size);
    WriteByte(ref.style);
    WriteByte(0);
}

void CChunkStream::WriteString(std::string_view text) {
    // The pad makes the total even: "abc" is stored as 3 and its three bytes, "ab" as 2, its two
    // bytes and a 0, and an empty text as two 0 bytes.
    const std::size_t n = text.size() > 255 ? fw::FitBytes(text, 255) : text.size();
    WriteByte(std::uint8_t(n));
    WriteBytes(text.data(), std::uint32_t(n));
    if (n % 2 == 0) WriteByte(0);
}

void CChunkStream::WriteTag(std::uint32_t tag) { WriteLong(tag); }

// --- reading --------------------------------------------------------------------------------

bool CChunkStream::TakeRefilling(void* dst, std::uint32_t n) {
    if (unread == 0) {
        if (inChunk) return false;
        Fill(n);
    }
    if (unread < n) return false;
    std::memcpy(dst, readPtr, n);
    readPtr += n;
    unread -= n;
    return true;
}

bool CChunkStream::TakeLong(std::uint32_t* v) {
    std::uint8_t b[4];
    if (!Take(b, 4)) return false;
    *v = GetLongAt(b);
    return true;
}

std::uint32_t CChunkStream::TakeUpTo(void* dst, std::uint32_t n) {
    if (n == 0) return 0;
    if (unread == 0) {
        if (inChunk) return 0;
        Fill(n);
    }
    const std::uint32_t k = std::min(n, unread);
    std::memcpy(dst, readPtr, k);
    readPtr += k;
    unread -= k;
    return k;
}


std::int32_t CChunkStream::ReadCoord() {
    std::uint16_t v = 0;
    if (!TakeWord(&v)) return 0;
    // The sign must be restored before scaling: 0xFFFE is -2 and gives -10. WriteCoord divides by
    // 5, so 13 is stored as 2 and comes back as 10.
    return std::int32_t(std::int16_t(v)) * 5;
}

std::uint32_t CChunkStream::ReadLong() {
    std::uint32_t v = 0;
    TakeLong(&v);
    return v;
}

std::uint32_t CChunkStream::ReadTagValue() { return ReadLong(); }

std::uint32_t CChunkStream::PeekTag() {
    if (inChunk || !file) return 0;
    std::uint8_t head[4];
    if (file->PeekBuffered(head, 4)) return GetLongAt(head);
    const std::uint64_t length = file->GetLength();
    // Too few bytes give 0 here, where ReadFromFile would throw.
    if (length - std::min(length, file->GetPosition()) < 4) return 0;
    ReadFromFile(head, 4);
    file->Seek(-4, CFile::current);
    return GetLongAt(head);
}

void CChunkStream::ReadFontRef(FontRef* ref) {
    if (AtChunkEnd()) return;
    ReadWordTo(&ref->face);
    ReadWordTo(&ref->size);
    ReadByteTo(&ref->style);
    std::uint8_t pad;
    Take(&pad, 1);
}

void CChunkStream::ReadString(char* dest, std::size_t size) {
    std::uint8_t n;
    if (!Take(&n, 1)) return;
    char scratch[256];
    // n is at most 255, so scratch always holds it. The text is taken whole even if dest is null
    // or small, which keeps the stream in step.
    const std::uint32_t got = TakeUpTo(scratch, n);
    if (dest && size > 0) {
        // Only what the chunk really held, cut to the buffer on a character boundary.
        const std::size_t k = fw::FitBytes(std::string_view(scratch, got), size - 1);
        std::memcpy(dest, scratch, k);
        dest[k] = 0;
    }
    if (n % 2 == 0) {
        std::uint8_t pad;
        Take(&pad, 1);
    }
}

// --- mirrored flag bytes --------------------------------------------------------------------

namespace {

// The low n bits are reversed into the top and the other bits move down. With n = 5, 0x21 becomes
// 0x81: bit 0 goes to 0x80 and bit 5 to bit 0. MirrorFromFile turns 0x81 back into 0x21.
std::uint8_t MirrorToFile(std::uint8_t m, int n) {
    unsigned r = 0;
    for (int i = 0; i < n; ++i)
        if (m & (1u << i)) r |= 0x80u >> i;
    if (n < 8) r |= unsigned(m) >> n;
    return std::uint8_t(r);
}

std::uint8_t MirrorFromFile(std::uint8_t f, int n) {
    unsigned r = 0;
    for (int i = 0; i < n; ++i)
        if (f & (0x80u >> i)) r |= 1u << i;
    if (n < 8) r |= (unsigned(f) << n) & 0xFFu;
    return std::uint8_t(r);
}

}  // namespace

std::uint8_t MirrorBits8(std::uint8_t v) { return MirrorToFile(v, 8); }
void MirrorBits8ToFile(std::uint8_t* p) { *p = MirrorToFile(*p, 8); }
void MirrorBits8FromFile(std::uint8_t* p) { *p = MirrorFromFile(*p, 8); }
// Below eight flags the two directions differ and must not be swapped: with five, 0x80 becomes
// 0x04 towards the file but 0x01 from it. With eight they are the same reversal.
std::uint8_t MirrorBits6(std::uint8_t v) { return MirrorToFile(v, 6); }
void MirrorBits6ToFile(std::uint8_t* p) { *p = MirrorToFile(*p, 6); }
void MirrorBits6FromFile(std::uint8_t* p) { *p = MirrorFromFile(*p, 6); }
std::uint8_t MirrorBits5(std::uint8_t v) { return MirrorToFile(v, 5); }
void MirrorBits5ToFile(std::uint8_t* p) { *p = MirrorToFile(*p, 5); }
void MirrorBits5FromFile(std::uint8_t* p) { *p = MirrorFromFile(*p, 5); }
std::uint8_t MirrorBits4(std::uint8_t v) { return MirrorToFile(v, 4); }
void MirrorBits4ToFile(std::uint8_t* p) { *p = MirrorToFile(*p, 4); }
void MirrorBits4FromFile(std::uint8_t* p) { *p = MirrorFromFile(*p, 4); }
