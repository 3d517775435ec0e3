/*
 * Takes the score out of a zip container held in memory. ReadMxlRootFile reads the central
 * directory into a member list, unpacks META-INF/container.xml, picks the root path it names and
 * unpacks that member into the caller's buffer. ZipReader keeps the refusal of the step that
 * failed in outcome_, and its methods return false so that the caller can hand that refusal on.
 * ReadDirectory has to succeed first, because Find searches the list it fills and Unpack relies on
 * the range checks it made on each entry.
 */
#include "formats/MxlContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace formats {
namespace {

// Signatures as ZipLong reads them, low byte first: 0x04034b50 stands in the file as the bytes 50
// 4B 03 04.
constexpr std::uint32_t kZipEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZipEntrySignature = 0x02014b50;
constexpr std::uint32_t kZipLocalSignature = 0x04034b50;
// The fixed part of each record. Names, extra fields and comments have varying lengths and are
// added where a record is read.
constexpr std::size_t kZipEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZipEntrySize = 46;
constexpr std::size_t kZipLocalSize = 30;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
// General-purpose flags: bit 0 encrypted, bit 6 strong encryption, bit 13 the directory masked.
constexpr std::uint16_t kZipEncryptedFlags = 0x0001 | 0x0040 | 0x2000;
constexpr std::uint16_t kZipStored = 0;
constexpr std::uint16_t kZipDeflated = 8;
// container.xml is a few lines; more than this is not one.
constexpr std::uint64_t kMaxContainerXml = 1024 * 1024;
constexpr const char* kContainerXmlName = "META-INF/container.xml";

// Put together byte by byte, so neither alignment nor the machine's byte order matters: 34 12
// gives 0x1234. The caller has to make sure the bytes are there.
std::uint16_t ZipWord(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
// Each half is widened before the shift; a high word of 0x8000 or more would otherwise run into
// the sign bit of an int.
std::uint32_t ZipLong(const std::uint8_t* p) { return std::uint32_t(ZipWord(p)) | std::uint32_t(ZipWord(p + 2)) << 16; }
std::uint64_t ZipQuad(const std::uint8_t* p) { return std::uint64_t(ZipLong(p)) | std::uint64_t(ZipLong(p + 4)) << 32; }

// The two sizes and localAt start as the directory's 32-bit fields and are replaced by 64-bit
// values where those fields are full.
struct ZipMember {
    int number = 0;                 // from 1, in the directory's order
    std::uint64_t entryAt = 0;      // its directory entry's byte
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t size = 0;
    // Where the member's local header starts, not its data; Unpack works out the data's place from
    // it.
    std::uint64_t localAt = 0;
};

// A name that leads outside the container when taken as a path: an absolute one (a leading
// slash or backslash, or a drive letter) or one with a ".." step.
bool ZipNameLeavesContainer(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    // Any colon in second place counts as a drive, whatever stands before it.
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    // Checks the name step by step, with both kinds of slash as separators: "a/../b" is caught at
    // its second step, while "a..b/c" passes. After a trailing slash start equals the size, which
    // substr still accepts and answers with an empty step.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Works on the caller's bytes without copying them, so they must outlive the reader.
class ZipReader {
public:
    ZipReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // Reads the central directory whole; false with the refusal in outcome_.
    bool ReadDirectory();
    // Compares names byte for byte, case included; of several members with one name the first in
    // the directory wins. The pointer leads into members_ and holds as long as that list is not
    // changed.
    const ZipMember* Find(std::string_view name) const {
        for (const ZipMember& m : members_)
            if (m.name == name) return &m;
        return nullptr;
    }
    // Unpacks a member of at most `limit` bytes; false with the refusal in outcome_.
    bool Unpack(const ZipMember& member, std::uint64_t limit, std::vector<std::uint8_t>& out);

    ImportOutcome outcome_;

private:
    bool Fail(ImportProblem problem, std::uint64_t at, int record = 0) {
        outcome_ = Refusal(problem, at, record);
        return false;
    }
    // Subtracts rather than adds, so that huge 64-bit values from the file can't wrap round: with
    // 100 bytes, at 90 and length 20, 20 is compared with 10 and refused.
    bool Holds(std::uint64_t at, std::uint64_t length) const { return at <= size_ && length <= size_ - at; }
    bool ReadZip64End(std::uint64_t endAt, std::uint64_t& count, std::uint64_t& dirSize, std::uint64_t& dirAt);
    bool ReadZip64Extra(ZipMember& m, const std::uint8_t* extra, std::size_t length, bool wantSize, bool wantPacked,
                        bool wantLocal);

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::vector<ZipMember> members_;
};

// Called when a field of the ordinary end record is full. The locator stands straight before that
// record and gives the place of the 64-bit one, from which all three values are taken, including
// those whose short field was not full.
bool ZipReader::ReadZip64End(std::uint64_t endAt, std::uint64_t& count, std::uint64_t& dirSize, std::uint64_t& dirAt) {
    if (endAt < kZip64LocatorSize) return Fail(ImportProblem::MxlDirectory, endAt);
    const std::uint64_t locatorAt = endAt - kZip64LocatorSize;
    const std::uint8_t* locator = bytes_ + locatorAt;
    if (ZipLong(locator) != kZip64LocatorSignature) return Fail(ImportProblem::MxlDirectory, endAt);
    const std::uint64_t recordAt = ZipQuad(locator + 8);
    // Only a single-volume container is taken, and the 64-bit record must lie in the file and
    // start before its locator.
    if (ZipLong(locator + 4) != 0 || ZipLong(locator + 16) > 1 || !Holds(recordAt, kZip64EndSize) ||
        recordAt >= locatorAt)
        return Fail(ImportProblem::MxlDirectory, locatorAt);
    const std::uint8_t* record = bytes_ + recordAt;
    if (ZipLong(record) != kZip64EndSignature || ZipLong(record + 16) != 0 || ZipLong(record + 20) != 0)
        return Fail(ImportProblem::MxlDirectory, recordAt);
    count = ZipQuad(record + 32);
    dirSize = ZipQuad(record + 40);
    dirAt = ZipQuad(record + 48);
    if (ZipQuad(record + 24) != count) return Fail(ImportProblem::MxlDirectory, recordAt);
    return true;
}

// Walks the extra field's blocks, each a tag, a length and that many bytes, until the 64-bit one
// is found. It is called only when a value is needed, so running out of blocks is a refusal.
bool ZipReader::ReadZip64Extra(ZipMember& m, const std::uint8_t* extra, std::size_t length, bool wantSize,
                               bool wantPacked, bool wantLocal) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint16_t tag = ZipWord(extra + at);
        const std::size_t fieldLength = ZipWord(extra + at + 2);
        // The loop condition guarantees four bytes here, so the subtraction can't wrap.
        if (fieldLength > length - at - 4) break;
        if (tag == kZip64ExtraTag) {
            // The values stand in this order, each only when its 32-bit field is full.
            const std::uint8_t* field = extra + at + 4;
            std::size_t used = 0;
            auto take = [&](std::uint64_t& value) {
                if (used + 8 > fieldLength) return false;
                value = ZipQuad(field + used);
                used += 8;
                return true;
            };
            // The left-to-right order of the tests is the order of the values in the field. With
            // size and localAt full but packedSize not, size comes from bytes 0-7 and localAt from
            // bytes 8-15.
            if ((wantSize && !take(m.size)) || (wantPacked && !take(m.packedSize)) || (wantLocal && !take(m.localAt)))
                return Fail(ImportProblem::MxlMember, m.entryAt, m.number);
            return true;
        }
        at += 4 + fieldLength;
    }
    return Fail(ImportProblem::MxlMember, m.entryAt, m.number);
}

bool ZipReader::ReadDirectory() {
    // The end record: the last one in the file's last 64 KB that its comment ends at the file's end,
    // else the last one found.
    // A file that starts as a container but has no end record is one cut short.
    const bool startsAsZip = size_ >= 4 && ZipLong(bytes_) == kZipLocalSignature;
    if (size_ < kZipEndSize) return startsAsZip ? Fail(ImportProblem::MxlDirectory, size_) : Fail(ImportProblem::MxlNotZip, 0);
    // A comment is at most 0xFFFF bytes long, so the end record can't start earlier. For 100000
    // bytes the search covers 99978 down to 34443; for 100 bytes it covers 78 down to 0.
    const std::size_t lowest = size_ - kZipEndSize - std::min<std::size_t>(size_ - kZipEndSize, 0xFFFF);
    std::size_t endAt = std::size_t(-1);
    // The test comes before the decrement, so the body sees each place from size_ - 22 down to
    // lowest itself, and the unsigned index does not wrap when lowest is 0.
    for (std::size_t at = size_ - kZipEndSize + 1; at-- > lowest;) {
        if (ZipLong(bytes_ + at) != kZipEndSignature) continue;
        if (endAt == std::size_t(-1)) endAt = at;
        if (at + kZipEndSize + ZipWord(bytes_ + at + 20) == size_) {
            endAt = at;
            break;
        }
    }
    if (endAt == std::size_t(-1))
        return startsAsZip ? Fail(ImportProblem::MxlDirectory, size_) : Fail(ImportProblem::MxlNotZip, 0);
    const std::uint8_t* end = bytes_ + endAt;
    if (ZipWord(end + 4) != 0 || ZipWord(end + 6) != 0 || ZipWord(end + 8) != ZipWord(end + 10))
        return Fail(ImportProblem::MxlDirectory, endAt);  // a container of several volumes
    std::uint64_t count = ZipWord(end + 10), dirSize = ZipLong(end + 12), dirAt = ZipLong(end + 16);
    // A full field means that the real value stands in the 64-bit end record.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF)
        if (!ReadZip64End(endAt, count, dirSize, dirAt)) return false;
    // Holds comes first, so the sum after it can't overflow. An entry takes at least 46 bytes, so
    // a directory of 460 bytes may claim 10 members at most; this also bounds the reserve below.
    if (!Holds(dirAt, dirSize) || dirAt + dirSize > endAt || count > dirSize / kZipEntrySize)
        return Fail(ImportProblem::MxlDirectory, endAt);

    members_.reserve(std::size_t(count));
    std::uint64_t at = dirAt;
    const std::uint64_t dirEnd = dirAt + dirSize;
    for (std::uint64_t k = 0; k < count; ++k) {
        ZipMember m;
        m.number = int(std::min<std::uint64_t>(k + 1, 0x7FFFFFFF));
        m.entryAt = at;
        // at never passes dirEnd, since each entry is checked against the bytes left before at
        // moves on, so the difference can't wrap.
        if (dirEnd - at < kZipEntrySize) return Fail(ImportProblem::MxlDirectory, at);
        const std::uint8_t* e = bytes_ + at;
        if (ZipLong(e) != kZipEntrySignature) return Fail(ImportProblem::MxlDirectory, at);
        m.flags = ZipWord(e + 8);
        m.method = ZipWord(e + 10);
        m.crc = ZipLong(e + 16);
        m.packedSize = ZipLong(e + 20);
        m.size = ZipLong(e + 24);
        const std::size_t nameLength = ZipWord(e + 28), extraLength = ZipWord(e + 30), commentLength = ZipWord(e + 32);
        m.localAt = ZipLong(e + 42);
        const std::uint64_t entryLength = kZipEntrySize + nameLength + extraLength + commentLength;
        if (dirEnd - at < entryLength) return Fail(ImportProblem::MxlDirectory, at);
        m.name.assign(reinterpret_cast<const char*>(e + kZipEntrySize), nameLength);
        const bool wantSize = m.size == 0xFFFFFFFF, wantPacked = m.packedSize == 0xFFFFFFFF,
                   wantLocal = m.localAt == 0xFFFFFFFF;
        if ((wantSize || wantPacked || wantLocal) &&
            !ReadZip64Extra(m, e + kZipEntrySize + nameLength, extraLength, wantSize, wantPacked, wantLocal))
            return false;
        if (ZipNameLeavesContainer(m.name)) return Fail(ImportProblem::MxlUnsafeName, at, m.number);
        // Comes after the 64-bit values are in, so it tests the final ones. The header and the
        // packed bytes must lie before the directory, and Unpack reads the fixed local header
        // without checking its range again.
        if (m.localAt >= dirAt || !Holds(m.localAt, kZipLocalSize) || m.packedSize > dirAt - m.localAt)
            return Fail(ImportProblem::MxlMember, at, m.number);
        members_.push_back(std::move(m));
        at += entryLength;
    }
    return true;
}

// Takes a member from the list ReadDirectory filled. The flags, method and size are checked before
// memory is taken, so the output buffer never exceeds limit.
bool ZipReader::Unpack(const ZipMember& m, std::uint64_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    if (m.flags & kZipEncryptedFlags) return Fail(ImportProblem::MxlEncrypted, m.entryAt, m.number);
    if (m.method != kZipStored && m.method != kZipDeflated) return Fail(ImportProblem::MxlMethod, m.entryAt, m.number);
    if (m.size > limit) return Fail(ImportProblem::MxlTooLarge, m.entryAt, m.number);
    // The local header: its own name and extra field stand before the data; the sizes are the
    // directory's (a local header may leave them to a descriptor after the data).
    const std::uint8_t* local = bytes_ + m.localAt;
    if (ZipLong(local) != kZipLocalSignature) return Fail(ImportProblem::MxlMember, m.localAt, m.number);
    // With localAt 0, a name of 22 bytes and no extra field, the data starts at 30 + 22 = 52.
    // These lengths may differ from the directory's, so the range is checked anew.
    const std::uint64_t dataAt = m.localAt + kZipLocalSize + ZipWord(local + 26) + ZipWord(local + 28);
    if (!Holds(dataAt, m.packedSize)) return Fail(ImportProblem::MxlMember, m.localAt, m.number);
    const std::uint8_t* data = bytes_ + dataAt;

    out.resize(std::size_t(m.size));
    if (m.method == kZipStored) {
        if (m.packedSize != m.size) return Fail(ImportProblem::MxlMember, m.localAt, m.number);
        if (m.size) std::memcpy(out.data(), data, std::size_t(m.size));
    } else {
        z_stream stream{};
        // Negative window bits select raw deflate, since zip members carry no zlib header or
        // trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Fail(ImportProblem::OutOfMemory, 0);
        // The packed bytes go in by pieces a uInt holds; the output never grows past the size the
        // directory gives: a member that unpacks to more is damaged.
        std::uint64_t fed = 0;
        // An empty member still has a deflate stream to run to its end, and inflate needs
        // somewhere to write. If a byte does land here, total_out no longer matches the size 0 and
        // the member is refused.
        std::uint8_t spare = 0;
        stream.next_out = out.empty() ? &spare : out.data();
        stream.avail_out = uInt(out.size());
        int result = Z_OK;
        while (result == Z_OK) {
            if (stream.avail_in == 0 && fed < m.packedSize) {
                const std::uint64_t piece = std::min<std::uint64_t>(m.packedSize - fed, 1u << 30);
                stream.next_in = const_cast<Bytef*>(data + fed);
                stream.avail_in = uInt(piece);
                fed += piece;
            }
            if (stream.avail_out == 0 && out.empty()) {
                stream.next_out = &spare;
                stream.avail_out = 1;
            }
            const uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
            result = inflate(&stream, Z_NO_FLUSH);
            // A call that neither takes input nor gives output would repeat forever; this ends the
            // loop for a stream that is cut short or wants more room than the size allows.
            if (result == Z_OK && stream.avail_in == inBefore && stream.avail_out == outBefore) result = Z_BUF_ERROR;
        }
        // The stream must reach its own end and give exactly the stated size; either one alone is
        // not enough.
        const bool whole = result == Z_STREAM_END && stream.total_out == m.size;
        inflateEnd(&stream);
        if (!whole) {
            out.clear();
            return Fail(ImportProblem::MxlMember, m.localAt, m.number);
        }
    }
    // The checksum is over the unpacked bytes. For an empty member Z_NULL makes crc32 return its
    // starting value 0, which is the checksum of no bytes.
    if (crc32(0L, out.empty() ? Z_NULL : out.data(), uInt(out.size())) != m.crc) {
        out.clear();
        return Fail(ImportProblem::MxlMember, m.localAt, m.number);
    }
    return true;
}

// The root file container.xml names: the first whose media type is MusicXML (or gives none),
// else the first; empty when it names none.
std::string MxlRootPath(std::vector<std::uint8_t>& containerXml) {
    // Parsing in place changes the buffer, and the tree points into it, so containerXml must
    // outlive xml; the paths are copied out as strings.
    pugi::xml_document xml;
    if (!xml.load_buffer_inplace(containerXml.data(), containerXml.size(), pugi::parse_default, pugi::encoding_auto))
        return {};
    std::string first, musicXml;
    // A missing container element gives a null node, over which the loops simply run zero times.
    for (pugi::xml_node rootfiles : xml.child("container").children("rootfiles"))
        for (pugi::xml_node file : rootfiles.children("rootfile")) {
            const std::string path = file.attribute("full-path").value();
            if (path.empty()) continue;
            if (first.empty()) first = path;
            const pugi::xml_attribute type = file.attribute("media-type");
            const std::string_view media = type.value();
            // If a PDF is listed first and a file whose type contains "musicxml" second, first
            // holds the PDF's path and the second path is returned.
            if (musicXml.empty() && (!type || media.find("musicxml") != std::string_view::npos)) musicXml = path;
        }
    return musicXml.empty() ? first : musicXml;
}

}  // namespace

// On success root holds the unpacked score and the outcome is a default one; otherwise the outcome
// tells which step refused.
ImportOutcome ReadMxlRootFile(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& root) {
    root.clear();
    ZipReader zip(bytes, size);
    if (!zip.ReadDirectory()) return zip.outcome_;
    const ZipMember* container = zip.Find(kContainerXmlName);
    if (!container) return Refusal(ImportProblem::MxlNoRootNamed, 0);
    std::vector<std::uint8_t> containerXml;
    if (!zip.Unpack(*container, kMaxContainerXml, containerXml)) {
        // A container.xml too large to be one names no root file.
        if (zip.outcome_.problem == ImportProblem::MxlTooLarge) return Refusal(ImportProblem::MxlNoRootNamed, 0);
        return zip.outcome_;
    }
    const std::string path = MxlRootPath(containerXml);
    if (path.empty()) return Refusal(ImportProblem::MxlNoRootNamed, container->localAt, 0);
    // The path must equal a member's name exactly, as nothing is normalised before the search.
    const ZipMember* file = zip.Find(path);
    if (!file) return Refusal(ImportProblem::MxlRootMissing, container->localAt, 0);
    if (!zip.Unpack(*file, kMaxMxlMember, root)) return zip.outcome_;
    return {};
}

}  // namespace formats
