/*
 * Prints the contents of a library file and writes new library files that hold a kind's start-up
 * defaults. A dump moves one LibReader through the bytes: type tag, version, a body whose layout
 * the tag decides, then an optional font table. The first thing that does not fit is thrown as
 * Damage, which DumpLibrary catches and reports with its offset. A file that passes is then loaded
 * through the program's own class, chosen by MakeLibrary; NewLibrary uses the same function to
 * make the library it fills and writes.
 */
#include "LibraryDump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToolScore.h"
#include "framework/CodePage.h"
#include "framework/File.h"
#include "model/ChordLib.h"
#include "libraries/AllotLib.h"
#include "libraries/DrumLib.h"
#include "libraries/ExprLib.h"
#include "model/GuitarLib.h"
#include "libraries/InstLib.h"
#include "platform/FileNames.h"
#include "libraries/FontLib.h"

namespace {

// Thrown by value from the reading helpers and caught in DumpLibrary. The offset counts from the
// start of the file, whatever block the fault lies in.
struct Damage {
    std::size_t offset;
    std::string what;
};

// Little-endian fields of a library file, each checked against its end.
class LibReader {
public:
    explicit LibReader(const std::vector<std::uint8_t>& b) : bytes(b) {}
    // A reference and not a copy, so the vector must outlive the reader. The dump functions also
    // take pointers into it, which hold because the vector is not changed after loading.
    const std::vector<std::uint8_t>& bytes;
    std::size_t pos = 0;
    // pos must never pass the end, as the unsigned difference would wrap to a huge number and let
    // every Need succeed. Call Need before moving pos.
    std::size_t Left() const { return bytes.size() - pos; }
    void Need(std::size_t n, const char* what) const {
        // Thrown before pos moves, so the offset names the start of the field that was cut off.
        if (Left() < n) throw Damage{pos, std::string("file ends inside ") + what};
    }
    std::uint16_t U16(const char* what) {
        Need(2, what);
        // Low byte first: the bytes 02 01 give 0x0102, which is 258.
        const std::uint16_t v = std::uint16_t(bytes[pos] | bytes[pos + 1] << 8);
        pos += 2;
        return v;
    }
    std::uint32_t U32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        // Runs from the last byte down to the first, so that the highest byte is shifted furthest:
        // 78 56 34 12 gives 0x12345678.
        for (int i = 3; i >= 0; --i) v = v << 8 | bytes[pos + std::size_t(i)];
        pos += 4;
        return v;
    }
    std::string Tag(const char* what) {
        Need(4, what);
        std::string s;
        for (int i = 0; i < 4; ++i) {
            const char c = char(bytes[pos + std::size_t(i)]);
            // Bytes that are not printable ASCII become question marks, so a damaged tag can be
            // shown in a message. None of the known tags has a question mark, so such a tag cannot
            // match one.
            s += (c >= 32 && c < 127) ? c : '?';
        }
        pos += 4;
        return s;
    }
};

// A raw block: its tag, entry size, count and byte count; the entries' offset.
struct Block {
    std::uint16_t size = 0;
    std::int16_t count = 0;
    std::size_t at = 0;
};

// The head is 12 bytes: tag 4, entry size 2, count 2, byte count 4. On return b.at is the offset
// of the first entry and the reader stands just past the last one, ready for the next block.
Block ReadBlock(LibReader& r, const char* tag) {
    const std::size_t start = r.pos;
    if (r.Tag(tag) != tag) throw Damage{start, std::string("no \"") + tag + "\" block"};
    Block b;
    b.size = r.U16("the block's head");
    b.count = std::int16_t(r.U16("the block's head"));
    const std::size_t countAt = r.pos - 2;
    const std::uint32_t byteCount = r.U32("the block's head");
    // Must come before the product below, where a negative count would turn into a huge unsigned
    // number and be reported as a wrong byte count.
    if (b.count < 0) throw Damage{countAt, "negative entry count"};
    if (std::uint64_t(b.size) * std::uint64_t(b.count) != byteCount)
        throw Damage{countAt + 2, "byte count " + std::to_string(byteCount) + " is not entry size x count"};
    // With the product checked above, this puts every entry inside the file: entry i starts at
    // b.at + i * size. Three entries of 20 bytes need a byte count of 60.
    r.Need(byteCount, "the entries");
    b.at = r.pos;
    r.pos += byteCount;
    return b;
}

std::string Text(const std::uint8_t* p, std::size_t room) {
    // strnlen stops at the first zero byte or at the end of the field, so a name that fills its
    // field with no terminator is read without running on into the next one.
    return fw::ToUtf8(std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), room)));
}

void PrintDrumMap(const std::uint8_t* entry) {
    DrumMap map;
    // Copied because an entry may start at any offset, while the struct may need alignment. The
    // caller has already matched the entry size with sizeof(DrumMap).
    std::memcpy(&map, entry, sizeof map);
    std::printf("  used keys %d\n", CDrumLib::UsedKeys(map));
    for (int k = 0; k < CDrumLib::kKeys; ++k) {
        const DrumKey& d = map.keys[k];
        // An unused key that still has a name is listed; only keys both unused and nameless are
        // left out. The five blanks below stand in for " used" so that the columns line up.
        if (!d.used && !d.name[0]) continue;
        std::printf("  key %3d%s head %d position %d voice %d \"%s\"\n", k, d.used ? " used" : "     ", d.noteHead,
                    d.position, d.voice, Text(reinterpret_cast<const std::uint8_t*>(d.name), sizeof d.name).c_str());
    }
}

// An entry is read as a struct only when both the tag and the entry size match. A known kind with
// another entry size falls to the hex dump at the end instead of being copied past its bytes.
void PrintEntry(const std::string& tag, int i, const std::uint8_t* e, int size) {
    if (tag == "ZELL" && size == CExprLib::kEntrySize) {
        ExpressionDef d;
        std::memcpy(&d, e, sizeof d);
        std::printf("  %d: kind %d flags 0x%02x font %u/%u/%u value %02x %02x %02x %02x key switch %s %d \"%s\"\n", i,
                    d.kind, d.flags, d.font.face, d.font.size, d.font.style, d.playback[0], d.playback[1],
                    d.playback[2], d.playback[3], d.keySwitchOn ? "on" : "off", d.keySwitchValue,
                    Text(e + 16, ExpressionDef::kTextBytes).c_str());
    } else if (tag == "ZLIL" && size == int(sizeof(InstrumentDef))) {
        InstrumentDef d;
        std::memcpy(&d, e, sizeof d);
        int drums = 0;
        // A drum slot with key 0 is empty, so this counts the slots in use.
        for (const InstrumentDrumSlot& s : d.drums) drums += s.key != 0;
        std::printf("  %d: staff %d program %d clef %d voices %d keys %u-%u drums %d \"%s\"\n", i, d.staffKind,
                    d.program, d.clef, d.voices, d.lowKey, d.highKey, drums,
                    fw::ToUtf8(CInstLib::NameOf(d)).c_str());
    } else if (tag == "ZATL" && size == SpacingTable::kBytes) {
        SpacingTable t;
        std::memcpy(&t, e, sizeof t);
        std::printf("  %d:", i);
        for (const auto& row : t.values) std::printf(" %d/%d/%d/%d", row[0], row[1], row[2], row[3]);
        std::printf("\n");
    } else if (tag == "FMAP" && size == int(sizeof(FontMapSlot))) {
        FontMapSlot s;
        std::memcpy(&s, e, sizeof s);
        // Slots that are off print nothing, so the slot numbers in the output may have gaps.
        if (s.on) std::printf("  slot %d: character %u face %u offset %d,%d\n", i, s.character, s.face, s.dx, s.dy);
    } else if (tag == "ZDML" && size == int(sizeof(DrumMap))) {
        PrintDrumMap(e);
    } else {
        std::printf("  %d:", i);
        // At most 16 bytes are shown: a 20-byte entry prints its first 16 and then the dots.
        for (int b = 0; b < size && b < 16; ++b) std::printf(" %02x", e[b]);
        std::printf("%s\n", size > 16 ? " ..." : "");
    }
}

// The chord library's 26 header bytes and its entries, suffix records of their own sizes.
void DumpChordEntries(LibReader& r, const std::vector<std::uint8_t>& bytes) {
    r.Need(CChordLib::kHeaderBytes, "the chord library's header");
    const std::uint8_t* h = &bytes[r.pos];
    std::printf("root font %u/%u/%u accidental font %u/%u/%u options %u %u styles %u %u %u %u\n", h[0] | h[1] << 8,
                h[2] | h[3] << 8, h[4], h[6] | h[7] << 8, h[8] | h[9] << 8, h[10], h[12], h[13], h[14], h[15], h[16],
                h[17]);
    r.pos += CChordLib::kHeaderBytes;
    const std::size_t start = r.pos;
    // The head is read here and not by ReadBlock, whose test of entry size times count fails for
    // records that differ in length. Only the byte count bounds these.
    if (r.Tag("ARRY") != "ARRY") throw Damage{start, "no \"ARRY\" block"};
    const std::uint16_t size = r.U16("the block's head");
    const auto count = std::int16_t(r.U16("the block's head"));
    const std::uint32_t byteCount = r.U32("the block's head");
    // The count lies 6 bytes into the block, after the 4-byte tag and the 2-byte size.
    if (count < 0) throw Damage{start + 6, "negative entry count"};
    r.Need(byteCount, "the entries");
    std::printf("entries: size %u count %d bytes %u\n", size, count, byteCount);
    std::size_t at = r.pos;
    const std::size_t end = r.pos + byteCount;
    for (int i = 0; i < count; ++i) {
        // at never passes end, so the subtraction cannot wrap. A whole record head must be there
        // before its size and element count are read.
        if (end - at < std::size_t(CSuffix::kHeadSize)) throw Damage{at, "entry " + std::to_string(i) + " runs past the block"};
        const std::uint8_t* e = &bytes[at];
        const int recordSize = e[4] | e[5] << 8, elements = e[CSuffix::kElementCount];
        // The stored size must equal the head plus its elements and must fit in what is left of
        // the block. This keeps the element loop inside the record, and as a record is never
        // shorter than its head, at moves forward each time.
        if (e[6] != CSuffix::kType || recordSize != CSuffix::kHeadSize + elements * SuffixElement::kSize ||
            std::size_t(recordSize) > end - at)
            throw Damage{at, "entry " + std::to_string(i) + " is not a whole suffix record"};
        std::printf("  %d: code 0x%04x root offset %u notes", i, e[8] | e[9] << 8, e[CSuffix::kRootOffset]);
        // The count comes from the file and is capped at the number of intervals a record has room
        // for. Intervals are signed bytes: 0xff prints -1.
        for (int n = 0; n < std::min<int>(e[CSuffix::kNoteCount], CSuffix::kMaxNotes); ++n)
            std::printf(" %d", std::int8_t(e[CSuffix::kIntervals + n]));
        std::printf(" elements %d\n", elements);
        for (int k = 0; k < elements; ++k) {
            const std::uint8_t* x = e + CSuffix::kHeadSize + k * SuffixElement::kSize;
            std::printf("     code %u gap %d rise %d font %u/%u/%u\n", x[10], std::int16_t(x[0] | x[1] << 8),
                        std::int16_t(x[2] | x[3] << 8), x[4] | x[5] << 8, x[6] | x[7] << 8, x[8]);
        }
        at += std::size_t(recordSize);
    }
    // The records must fill the block exactly; bytes left over mean that the count and the byte
    // count disagree.
    if (at != end) throw Damage{at, "bytes after the last entry inside the block"};
    r.pos = end;
}

// Big-endian fields of the guitar-frame library, which writes through the chunk stream.
std::uint16_t B16(LibReader& r, const char* what) {
    r.Need(2, what);
    // High byte first, the reverse of LibReader::U16: the bytes 02 01 give 0x0201, which is 513.
    const std::uint16_t v = std::uint16_t(r.bytes[r.pos] << 8 | r.bytes[r.pos + 1]);
    r.pos += 2;
    return v;
}

std::uint32_t B32(LibReader& r, const char* what) {
    // The high half is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first, and each call moves the reader.
    const std::uint32_t high = B16(r, what);
    return high << 16 | B16(r, what);
}

// The guitar-frame library after its tag and version: the header, the tunings, the key table and
// the frames' chunk, each frame a record in its stored form.
void DumpGuitarFrames(LibReader& r, const std::vector<std::uint8_t>& bytes, std::uint16_t version) {
    // Covers the 14 header bytes and the 2-byte tuning count that follows them.
    r.Need(16, "the guitar library's header");
    const std::uint8_t* h = &bytes[r.pos];
    std::printf("frame font %u/%u/%u limit %u options %u %u %u %u reserved %u suffixes %u\n", h[0] << 8 | h[1],
                h[2] << 8 | h[3], h[4], h[6] << 8 | h[7], h[8], h[9], h[10], h[11], h[12], h[13]);
    r.pos += 14;
    const auto tunings = std::int16_t(B16(r, "the tuning count"));
    // The reader already stands past the count, so 2 is taken off to report where it lies.
    if (tunings < 0 || tunings > CGuitarLib::kMaxTunings) throw Damage{r.pos - 2, "tuning count " + std::to_string(tunings)};
    std::printf("tunings: %d\n", tunings);
    for (int i = 0; i < tunings; ++i) {
        r.Need(sizeof(GuitarTuning), "the tunings");
        const std::uint8_t* t = &bytes[r.pos];
        std::printf("  %d: \"%s\" strings %u pitches", i, Text(t + 18, 32).c_str(), t[0]);
        // The pitches take bytes 2 to 17 of a tuning and its name starts at 18, so the string
        // count is capped at 16 to keep name bytes out of the pitches.
        for (int k = 0; k < std::min<int>(t[0], 16); ++k) std::printf(" %u", t[2 + k]);
        std::printf("\n");
        r.pos += sizeof(GuitarTuning);
    }
    // Only files from kGuitarVersion on hold this table. In an older file the frames' chunk
    // follows the tunings at once, so reading the table there would lose the place.
    if (version >= CGuitarLib::kGuitarVersion) {
        r.Need(CGuitarLib::kKeyTableSize, "the suffix key table");
        int changed = 0;
        // Counts the entries that do not hold their own index, so two swapped keys are reported as
        // 2 moved.
        for (int i = 0; i < CGuitarLib::kKeyTableSize; ++i) changed += bytes[r.pos + std::size_t(i)] != i;
        std::printf("suffix keys: %s\n", changed ? (std::to_string(changed) + " moved").c_str() : "identity");
        r.pos += CGuitarLib::kKeyTableSize;
    }
    const std::size_t start = r.pos;
    if (r.Tag("ARRY") != "ARRY") throw Damage{start, "no \"ARRY\" chunk"};
    const std::uint32_t length = B32(r, "the chunk's length");
    r.Need(length, "the frames' chunk");
    // The chunk's length counts what follows it, including the 6 bytes of byte count and frame
    // count read next, so end is fixed before those are read.
    const std::size_t end = r.pos + length;
    const std::uint32_t byteCount = B32(r, "the chunk's head");
    const auto count = std::int16_t(B16(r, "the chunk's head"));
    if (count < 0) throw Damage{start + 12, "negative frame count"};
    std::printf("frames: count %d bytes %u\n", count, byteCount);
    // Records of files before version 512 carry the older 10-byte head.
    const std::size_t head = version >= CGuitarLib::kGuitarVersion ? 12 : 10;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = r.pos;
        const int size = B16(r, "a frame's size");
        // The size in the file counts four bytes that are not stored, so a size of 70 puts the
        // next record 66 bytes after this one's start.
        const std::size_t stored = std::size_t(size - 4);  // the record without its class slot
        if (size < 20 || at + stored > end) throw Damage{at, "frame " + std::to_string(i) + " runs past the chunk"};
        const std::uint8_t* f = &bytes[at];
        const std::uint8_t* body = f + head;
        std::printf("  %d: type %u root %u suffix %u bass %u tuning %u strings %u base %u frets", i, f[2], body[0], body[1],
                    body[2], body[3], body[4], body[6]);
        for (int k = 0; k < std::min<int>(body[4], 16); ++k) {
            // Frets are stored raised by the bias: a byte equal to it prints 0, and a smaller one
            // prints x.
            const int fret = body[24 + k] - CGuitarFrame::kFretBias;
            fret < 0 ? std::printf(" x") : std::printf(" %d", fret);
        }
        std::printf(" name \"%s\"\n", Text(body + 42, 16).c_str());
        // Set from the record's start, since the fields above were read through pointers that do
        // not move the reader.
        r.pos = at + stored;
    }
    if (r.pos != end) throw Damage{r.pos, "bytes after the last frame inside the chunk"};
}

// The library of a kind, made as start-up makes it (null for a kind the program has none of).
std::unique_ptr<CLibrary> MakeLibrary(const std::string& tag) {
    // DumpLibrary looks up the file's tag here and NewLibrary the kind from the command line. A
    // new kind also has to be added to the two texts that list the kinds for --newlib.
    if (tag == "ZATL") return std::make_unique<CAllotLib>();
    if (tag == "ZDML") return std::make_unique<CDrumLib>();
    if (tag == "ZELL") return std::make_unique<CExprLib>();
    if (tag == "ZLIL") return std::make_unique<CInstLib>();
    if (tag == "FMAP") return std::make_unique<CFontLib>();
    if (tag == "ZCSL") return std::make_unique<CChordLib>();
    if (tag == "ZLGU") return std::make_unique<CGuitarLib>();
    return nullptr;
}

// Gives 2 when the file cannot be opened, 1 when it is damaged or its library refuses it, and 0
// otherwise.
int DumpLibrary(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zeldump: cannot open %s\n", path);
        return 2;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tools::UseStartupFonts();
    LibReader r(bytes);
    try {
        const std::string tag = r.Tag("the type tag");
        std::uint16_t version = r.U16("the version");
        // U16 has read the bytes in the wrong order for this kind: 02 00 came out as 2, and
        // swapping gives 512.
        if (tag == "ZLGU") version = std::uint16_t(version << 8 | version >> 8);  // stored big-endian
        std::printf("tag %s version %u\n", tag.c_str(), version);
        if (tag == "ZLGU") {
            DumpGuitarFrames(r, bytes, version);
        } else if (tag == "ZCSL") {
            DumpChordEntries(r, bytes);
        } else {
            const Block items = ReadBlock(r, "ARRY");
            std::printf("entries: size %u count %d\n", items.size, items.count);
            for (int i = 0; i < items.count; ++i)
                PrintEntry(tag, i, &bytes[items.at + std::size_t(i) * items.size], items.size);
        }
        // The font table is optional. Other bytes in its place are first reported as no font table
        // and then thrown as leftovers by the test below.
        if (r.Left() >= 8 && std::memcmp(&bytes[r.pos], "FNTS", 4) == 0) {
            const Block fonts = ReadBlock(r, "FNTS");
            std::printf("font table: size %u count %d\n", fonts.size, fonts.count);
            // An entry is a 2-byte number and a 32-byte name. With entries shorter than 34 bytes
            // only the size and count are printed.
            if (fonts.size >= 2 + 32)
                for (int i = 0; i < fonts.count; ++i) {
                    const std::uint8_t* f = &bytes[fonts.at + std::size_t(i) * fonts.size];
                    std::printf("  font %u \"%s\"\n", unsigned(f[0] | f[1] << 8), Text(f + 2, 32).c_str());
                }
        } else {
            std::printf("no font table\n");
        }
        if (r.Left() > 0) throw Damage{r.pos, std::to_string(r.Left()) + " bytes after the last block"};
        // The program's own reader must take it too.
        if (std::unique_ptr<CLibrary> lib = MakeLibrary(tag)) {
            FileSpec record;
            // The path on the command line is taken as UTF-8 and converted to the program's own
            // code page, then copied into the record's fixed field.
            fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
            if (!lib->Load(record)) {
                std::fprintf(stderr, "zeldump: the %s library refuses the file\n", tag.c_str());
                return 1;
            }
            std::printf("loads: %d entries\n", lib->GetCount());
        }
    } catch (const Damage& d) {
        std::fprintf(stderr, "zeldump: damaged at offset %zu: %s\n", d.offset, d.what.c_str());
        return 1;
    }
    return 0;
}

int NewLibrary(const std::string& kind, const char* out) {
    tools::UseStartupFonts();
    std::unique_ptr<CLibrary> lib = MakeLibrary(kind);
    // Tested before anything is written, so an unknown kind leaves the output path untouched.
    if (!lib) {
        std::fprintf(stderr, "zeldump: no library of kind %s (ZATL, ZCSL, ZDML, ZELL, ZLGU, ZLIL or FMAP)\n", kind.c_str());
        return 2;
    }
    // What each kind's start-up gives it when no file loads.
    if (auto* drums = dynamic_cast<CDrumLib*>(lib.get())) drums->SetDefaultNames();
    if (auto* words = dynamic_cast<CExprLib*>(lib.get())) words->AddBuiltIns();
    if (auto* instruments = dynamic_cast<CInstLib*>(lib.get())) instruments->BuildDefaults();
    std::vector<std::uint8_t> bytes;
    // The whole image is built in memory first; if that fails, the || skips the write and no file
    // is made.
    if (!lib->MakeImage(bytes) ||
        !fw::WriteFileAtomic(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        std::fprintf(stderr, "zeldump: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %s library, %zu bytes\n", out, kind.c_str(), bytes.size());
    return 0;
}

}  // namespace

// Follows the same convention as the other commands: -1 when the option is not one of these two, 2
// for a wrong number of arguments, otherwise the command's own exit code.
int RunLibraryCommand(int argc, char** argv) {
    if (argc < 2) return -1;
    if (std::strcmp(argv[1], "--lib") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: zeldump --lib FILE.lib\n");
            return 2;
        }
        return DumpLibrary(argv[2]);
    }
    if (std::strcmp(argv[1], "--newlib") == 0) {
        if (argc != 4) {
            std::fprintf(stderr, "usage: zeldump --newlib ZATL|ZCSL|ZDML|ZELL|ZLGU|ZLIL|FMAP OUT.lib\n");
            return 2;
        }
        return NewLibrary(argv[2], argv[3]);
    }
    return -1;
}
