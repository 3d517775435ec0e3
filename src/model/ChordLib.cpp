/*
 * Keeps the chord suffix records, finds the one that names a set of notes, and carries them to and
 * from files. Records differ in size, so a block read from a file is walked and checked in a
 * scratch buffer before the array takes it, and the header read with it waits in pending. Lookups
 * reduce notes to a code relative to a reference note, and the first entry with that key wins.
 * Element texts depend on the four style choices, and glyph texts need the music face, so changing
 * a choice or mapping fonts also corrects the faces inside the entries.
 */
#include "model/ChordLib.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "libraries/LibraryPreferences.h"
#include "model/ItemFactory.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace {

constexpr int kMusicFontRef = 4, kTextFontRef = 1;  // the music face, the default text face
constexpr int kRootSize = 14, kAccidentalSize = 16;
// ElementText puts one of these codes in a one-character text, and IsGlyphText knows a glyph by
// that character.
enum : int { kSharpGlyph = 33, kFlatGlyph = 34, kNaturalGlyph = 35, kMinusGlyph = 200, kCircleGlyph = 237,
             kSlashedCircleGlyph = 238, kTriangleGlyph = 239 };


// Six bytes, low byte first, written one by one so that neither the machine's byte order nor
// struct padding reaches the file. Size 14 is stored as 14, 0.
void PutFont(std::uint8_t* p, const FontRef& f) {
    p[0] = std::uint8_t(f.face), p[1] = std::uint8_t(f.face >> 8);
    p[2] = std::uint8_t(f.size), p[3] = std::uint8_t(f.size >> 8);
    p[4] = f.style, p[5] = f.pad;
}

FontRef GetFont(const std::uint8_t* p) {
    FontRef f;
    f.face = std::uint16_t(p[0] | p[1] << 8);
    f.size = std::uint16_t(p[2] | p[3] << 8);
    f.style = p[4], f.pad = p[5];
    return f;
}

// The words of the major, minor, diminished and augmented styles.
const char* const kMajorWords[] = {"MAJ", "Maj", "maj", "MA", "Ma", "M", "^"};
// The stored style choice is an index into these rows, so reordering the words would respell saved
// libraries.
const char* const kMinorWords[] = {"min", "mi", "m", "-"};
const char* const kDiminishedWords[] = {"Dim", "dim", "o"};
const char* const kAugmentedWords[] = {"Aug", "aug", "+"};
// The texts of element codes 4-31 (21 draws nothing).
const char* const kElementTexts[] = {"sus", "alt", "add", "omit", "no", "o", "+", "2", "3", "4", "5", "6", "7", "9",
                                     "11", "13", "^", "", "_", "-", "/", "(", ")", "[", "]", "#", "b", "n"};

// A choice past the end takes the last word: 200 for the major style gives "^".
std::string StyleWord(const char* const* words, int count, int style) { return words[std::clamp(style, 0, count - 1)]; }

// The program's library's choice (none before start-up makes it).
int WordStyle(int i) {
    const CChordLib* lib = g_platform.chordLib;
    return lib ? lib->GetStyleChoice(i & 3) : 0;
}

[[noreturn]] void ThrowDamaged(const CFile& file) {
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
}

// The size of the whole suffix record at `at` in `bytes` bytes, 0 when it is not one: a type-14
// record of 48 + 14 n bytes for its n elements, inside the block.
int SuffixRecordSize(const std::uint8_t* base, std::uint32_t at, std::uint32_t bytes) {
    // The subtraction is unsigned and needs at <= bytes. The callers keep to that by advancing
    // only by sizes returned here. At the very end of the block 0 bytes remain, so a count that is
    // too high also ends here.
    if (bytes - at < std::uint32_t(CSuffix::kHeadSize)) return 0;
    const std::uint8_t* r = base + at;
    const int size = r[rec::kSize] | r[rec::kSize + 1] << 8;
    const int elements = r[CSuffix::kElementCount];
    // The size must follow from the element count: 3 elements need 48 + 42 = 90 bytes.
    if (r[rec::kType] != CSuffix::kType || size != CSuffix::kHeadSize + elements * SuffixElement::kSize) return 0;
    if (std::uint32_t(size) > bytes - at) return 0;
    return size;
}

}  // namespace

// --- element texts -------------------------------------------------------------------------------

std::string CSuffix::ElementText(int code) {
    // With no library at hand, the choices are those of the program's own library; GetElementText
    // passes its own instead.
    const std::uint8_t styles[4] = {std::uint8_t(WordStyle(0)), std::uint8_t(WordStyle(1)), std::uint8_t(WordStyle(2)),
                                    std::uint8_t(WordStyle(3))};
    return ElementText(code, styles);
}

std::string CSuffix::ElementText(int code, const std::uint8_t* styles) {
    std::string t;
    // Codes 0 to 3 follow the style choices, 4 to 31 come from the table, and from 32 up the code
    // is the character itself.
    if (code == 0) t = StyleWord(kMajorWords, 7, styles[0]);
    else if (code == 1) t = StyleWord(kMinorWords, 4, styles[1]);
    else if (code == 2) t = StyleWord(kDiminishedWords, 3, styles[2]);
    else if (code == 3) t = StyleWord(kAugmentedWords, 3, styles[3]);
    else if (code < 32) t = kElementTexts[code - 4];
    else t = std::string(1, char(code));
    if (t.empty()) return t;
    const unsigned char c = static_cast<unsigned char>(t[0]);
    int mapped = -1;
    // A match replaces the whole text with one glyph. "n" must match entirely because "no" starts
    // with the same letter.
    if (c == '#') mapped = kSharpGlyph;
    else if (c == 'b' && t.size() == 1) mapped = kFlatGlyph;
    else if (t == "n") mapped = kNaturalGlyph;
    else if (c == '-') mapped = kMinusGlyph;
    else if (c == 176) mapped = kCircleGlyph;
    else if (c == 248 || c == '~') mapped = kSlashedCircleGlyph;
    else if (c == '^') mapped = kTriangleGlyph;
    if (mapped >= 0) t = std::string(1, char(mapped));
    return t;
}

// Expects text already mapped by ElementText: a raw '#' is character 35, the same value as
// kNaturalGlyph.
bool CSuffix::IsGlyphText(const std::string& text) {
    if (text.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    return c == kSharpGlyph || c == kFlatGlyph || c == kNaturalGlyph || c == kMinusGlyph || c == kCircleGlyph ||
           c == kSlashedCircleGlyph || c == kTriangleGlyph;
}

// --- the entries' array ---------------------------------------------------------------------------

void CSuffixArray::Revive(void* record) { ConstructItem(CSuffix::kType, record); }

void CSuffixArray::ReadRawHead(CFile& file) { CStdArray::ReadRawHead(file); }

// Needs the byteSize and count that the raw head supplies. The bytes are checked in a local
// buffer, so no record is revived from a damaged block.
void CSuffixArray::ReadRawBody(CFile& file) {
    // Run before each throw, so that a failed read does not leave the array claiming records it
    // does not hold.
    const auto drop = [this] {
        count = 0;
        byteSize = 0;
    };
    if (byteSize == 0 && count == 0) return;
    // Both zero is an empty library, but one without the other is damage.
    if (byteSize == 0 || count <= 0) {
        drop();
        ThrowDamaged(file);
    }
    std::vector<std::uint8_t> bytes;
    // The size comes from the file and may be more than memory allows; the failure is turned into
    // the framework's own exception.
    try {
        bytes.resize(byteSize);
    } catch (const std::bad_alloc&) {
        drop();
        ThrowOutOfMemory();
    }
    if (file.Read(bytes.data(), byteSize) < byteSize) {
        drop();
        AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    }
    // Every record whole and of its kind, the block holding exactly the records it counts; the
    // head's 4 bytes are never taken from the file.
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = SuffixRecordSize(bytes.data(), at, byteSize);
        if (!size) {
            drop();
            ThrowDamaged(file);
        }
        std::memset(bytes.data() + at, 0, rec::kSlotBytes);
        at += std::uint32_t(size);
    }
    // The records must fill the block exactly: two of 48 and 62 bytes need a byteSize of 110.
    if (at != byteSize) {
        drop();
        ThrowDamaged(file);
    }
    if (!SetByteSize(byteSize)) {
        drop();
        ThrowOutOfMemory();
    }
    std::memcpy(GetData(), bytes.data(), byteSize);
    // Revive constructs an item on a record, so the bytes have to be in place first.
    ReviveAll();
}

void CSuffixArray::WriteRawHead(CFile& file, std::uint32_t word) {
    // The entry size word is entry 0's size (0 with none), whatever entry was handled last.
    const void* first = count > 0 ? GetAt(0) : nullptr;
    elemSize = first ? rec::Get<std::int16_t>(first, rec::kSize) : 0;
    CStdArray::WriteRawHead(file, word);
}

void CSuffixArray::WriteRawBody(CFile& file) {
    if (byteSize == 0) return;
    // The heads are zeroed in a copy, because the records in memory go on using theirs.
    std::vector<std::uint8_t> out(static_cast<const std::uint8_t*>(GetData()),
                                  static_cast<const std::uint8_t*>(GetData()) + byteSize);
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int size = SuffixRecordSize(out.data(), at, byteSize);
        if (!size) break;
        std::memset(out.data() + at, 0, rec::kSlotBytes);
        at += std::uint32_t(size);
    }
    file.Write(out.data(), byteSize);
}

// --- the library ----------------------------------------------------------------------------------

CChordLib::CChordLib() {
    SetTag(Tag("ZCSL"));
    header.rootFont = FontRef{TextFace(), kRootSize, 0, 0};
    header.accidentalFont = FontRef{MusicFace(), kAccidentalSize, 0, 0};
    // Both headers start with usable fonts, before any file has been read.
    pending = header;
    items = std::make_unique<CSuffixArray>();
    // InitEntry forms the record directly in these bytes, hence the alignment and the zeros.
    // AddEntry stores a copy, so the buffer may end with the constructor.
    alignas(8) std::uint8_t buffer[CSuffix::kHeadSize] = {};
    CSuffix* triad = InitEntry(buffer);
    // Against reference 60 these notes set bits 0, 4 and 7 in MakeChordCode, which is 0x091,
    // kMajorTriad.
    const int notes[] = {60, 64, 67};
    triad->InitFromNotes(60, 3, notes);
    if (!AddEntry(*triad)) throw std::bad_alloc();
    fonts = std::make_unique<CFontArray>();
}

void CChordLib::LoadDefault() {
    Open(g_platform.libraryFiles.chord, PreferredLibraryName(LibraryKind::kChord).c_str());
}

void CChordLib::MapFonts(bool forSave) {
    fw::ScopedGlobal<bool> direction(g_draw.fontsForSave, forSave);
    // A save starts from an empty table, and the fonts in use are then resolved into it again.
    if (forSave) fonts->Clear();
    fonts->ResolveFont(&header.rootFont);
    fonts->ResolveFont(&header.accidentalFont);
    // Set after the resolving, which may change the face through the pointer.
    header.accidentalFont.face = MusicFace();
    for (int i = 0; i < GetCount(); ++i) {
        CSuffix* entry = GetEntry(i);
        if (!entry) break;
        for (int e = 0; e < entry->GetElementCount(); ++e) {
            SuffixElement& element = *entry->GetElement(e);
            // Font() is worked on as a copy, so the result has to go back through SetFont.
            FontRef f = element.Font();
            fonts->ResolveFont(&f);
            if (IsGlyphElement(element.Code())) f.face = MusicFace();
            element.SetFont(f);
        }
    }
}

// The kind is also the element code, 0 to 3, of the parts it spells. With a 14-point root font,
// going from "min" to "-" changes the rise from 0 to -140, and -140 is added to the dy of those
// elements. A result of 0 can also follow a real change, such as "MAJ" to "Maj", where the rise is
// the same.
int CChordLib::SetStyleChoice(int kind, int choice) {
    if (kind < 0 || kind >= kStyleKinds || header.styleChoice[kind] == std::uint8_t(choice)) return 0;
    // Taken before the choice is stored, since GetElementRise reads the spelling from the header.
    const int before = GetElementRise(kind);
    header.styleChoice[kind] = std::uint8_t(choice);
    const int change = GetElementRise(kind) - before;
    const bool glyph = IsGlyphElement(kind);
    for (int i = 0; i < GetCount(); ++i) {
        CSuffix* entry = GetEntry(i);
        if (!entry) break;
        for (int e = 0; e < entry->GetElementCount(); ++e) {
            SuffixElement& element = *entry->GetElement(e);
            if (element.Code() != kind) continue;
            FontRef f = element.Font();
            // Text leaves the music face but keeps any other face it was given.
            if (glyph) f.face = MusicFace();
            else if (f.face == MusicFace()) f.face = TextFace();
            element.SetFont(f);
            element.SetDy(element.Dy() + change);
        }
    }
    return change;
}

bool CChordLib::AddEntry(const CSuffix& entry) {
    if (!entry.IsWhole() || entry.TypeCode() != CSuffix::kType) return false;
    return AddItem(&entry) != nullptr;
}

std::uint16_t CChordLib::MusicFace() { return g_draw.standardFontRefs[kMusicFontRef].face; }
std::uint16_t CChordLib::TextFace() { return g_draw.standardFontRefs[kTextFontRef].face; }

bool CChordLib::InsertEntry(int index, const CSuffix& entry) {
    if (!entry.IsWhole() || entry.TypeCode() != CSuffix::kType || index < 0 || index > GetCount()) return false;
    const int before = GetCount();
    InsertItem(index, &entry);
    // Success is read from the count, which must have grown by exactly one.
    return GetCount() == before + 1;
}

bool CChordLib::ReplaceEntry(int index, const CSuffix& entry) {
    if (!entry.IsWhole() || entry.TypeCode() != CSuffix::kType || index < 0 || index >= GetCount()) return false;
    ReplaceItem(index, &entry);
    return true;
}

void CChordLib::RemoveEntry(int index) { RemoveItem(index); }

// The record lies in the caller's buffer and lasts no longer than it does.
CSuffix* CChordLib::InitEntry(void* buffer) {
    auto* entry = static_cast<CSuffix*>(static_cast<CScoreItem*>(buffer));
    entry->InitEmpty();
    return entry;
}

// Pitch classes relative to the reference become bits, so octaves and note order do not matter
// except for bit 12. Notes 60, 64, 67, 72 against 60 give bits 0, 4, 7 and 12, or 0x1091. A single
// note is both first and last, so it sets bit 12 too.
std::uint16_t CChordLib::MakeChordCode(int reference, const int* notes, int count) {
    // Past twelve notes the rest are ignored, and the twelfth counts as the last one for bit 12.
    count = std::min(count, 12);
    if (count < 1 || !notes) return 0;
    const int ref = ((reference % 12) + 12) % 12;
    unsigned code = 0;
    // The remainder can be negative for a note below the reference; adding 144 brings it back to 0
    // to 11. Note 67 against 72 gives -5, then 7.
    for (int i = 0; i < count; ++i) code |= 1u << (((notes[i] - ref) % 12 + 144) % 12);
    if (((notes[0] % 12) + 12) % 12 == ((notes[count - 1] % 12) + 12) % 12) code |= 1u << 12;
    return std::uint16_t(code);
}

int CChordLib::FindIndex(std::uint16_t code) {
    for (int i = 0; i < GetCount(); ++i) {
        const CSuffix* entry = GetEntry(i);
        if (!entry) break;
        if (entry->GetKey() == code) return i;
    }
    return -1;
}

CSuffix* CChordLib::FindEntry(std::uint16_t code) {
    const int i = FindIndex(code);
    return i < 0 ? nullptr : GetEntry(i);
}

int CChordLib::FindByRootAndNotes(int root, const int* notes, int count) {
    return FindIndex(MakeChordCode(root, notes, count));
}

int CChordLib::IdentifyChord(const int* notes, int count, int* root, int* bass, int* code) {
    if (!notes || count < 1) return -1;
    // The lowest note is tried first as the reference, so an entry for the chord exactly as played
    // goes before any other reading.
    int found = FindByNotes(notes, count);
    int reference = notes[0];
    if (found < 0) {
        // For 64, 67, 72 the codes are 0x109, 0x221 and 0x091. If no entry has the first two, the
        // third finds the major triad with reference 72. An inverted entry is refused for the
        // upper notes, as its key is counted from its own lowest note.
        for (int i = 0; i < count && found < 0; ++i) {
            const int idx = FindByRootAndNotes(notes[i], notes, count);
            if (idx >= 0 && (i == 0 || !GetEntry(idx)->IsInverted())) found = idx, reference = notes[i];
        }
    }
    if (found < 0) {
        // The lowest note is now left out as a foreign bass: 58, 60, 64, 67 can match 0x091 from
        // 60, while the bass is still reported as 58 % 12 = 10. One note alone skips this loop.
        for (int i = 1; i < count && found < 0; ++i) {
            const int idx = FindByRootAndNotes(notes[i], notes + 1, count - 1);
            if (idx >= 0 && !GetEntry(idx)->IsInverted()) found = idx, reference = notes[i];
        }
    }
    if (found < 0) return -1;
    const CSuffix* entry = GetEntry(found);
    // The reference is the entry's lowest note, so the root offset is added to reach the root.
    // Each output pointer may be null, and a failed search leaves the targets untouched.
    if (root) *root = (reference + entry->GetRootOffset()) % 12;
    if (bass) *bass = notes[0] % 12;
    if (code) *code = entry->GetKey();
    return found;
}

namespace {
// One port shared by all chord libraries; it is not deleted here, so its owner must keep it alive
// or set null.
CChordLib::RequestPort* g_requestPort = nullptr;
}

void CChordLib::SetRequestPort(RequestPort* port) { g_requestPort = port; }

void CChordLib::RequestChord(int count, const int* pitches, bool ask) {
    if (ask) {
        std::string text;
        fw::LoadStringResource(kAskString, text);
        if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    // Without a port the request ends here, even after a Yes.
    if (!g_requestPort) return;
    // The notes are queued before the command, so they are waiting when the editor opens. A null
    // pitch list still sends the command.
    for (int i = 0; i < count && pitches; ++i) {
        g_requestPort->Queue(0x90, std::uint8_t(pitches[i]), 64);
        g_requestPort->Queue(0x80, std::uint8_t(pitches[i]), 64);
    }
    g_requestPort->Command(kEditCommand);
}

bool CChordLib::IsAccidentalElement(int code) const {
    // The mapped text is tested, so both element 29 ("#") and character code 98 ('b') count as
    // accidentals.
    const std::string t = GetElementText(code);
    if (t.empty()) return false;
    const int c = static_cast<unsigned char>(t[0]);
    return c == kSharpGlyph || c == kFlatGlyph || c == kNaturalGlyph;
}

int CChordLib::GetElementRise(int code) const {
    // Points to twentieths: size 14 gives 280, and so rises of -140, -93 or -70 below.
    const int s = header.rootFont.size * 20;
    const std::string t = GetElementText(code);
    const int c = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
    // The glyph tests come before the code ranges, so code 23, drawn as a minus glyph, gets -140
    // and code 10, "+", gets -93 rather than the -70 of ordinary table texts.
    if (IsAccidentalElement(code) || c == kMinusGlyph) return -(s / 2);
    if (c == kTriangleGlyph || c == '+' || c == kCircleGlyph || c == kSlashedCircleGlyph) return -s / 3;
    if ((code >= 4 && code <= 21) || code == 23 || code == 25 || code == 26) return -s / 4;
    return 0;
}

bool CChordLib::AcceptsItems(CStdArray& loaded) { return dynamic_cast<CSuffixArray*>(&loaded) != nullptr; }

void CChordLib::WriteHeader(CFile& file) {
    CLibrary::WriteHeader(file);
    std::uint8_t b[kHeaderBytes];
    // The offsets are the file format: 6 + 6 + 1 + 1 + 4 + 8 = 26 bytes, and ReadHeader must use
    // the same ones.
    PutFont(b, header.rootFont);
    PutFont(b + 6, header.accidentalFont);
    b[12] = header.option1;
    b[13] = header.option2;
    std::memcpy(b + 14, header.styleChoice, kStyleKinds);
    std::memcpy(b + 18, header.reserved, sizeof header.reserved);
    file.Write(b, sizeof b);
}

void CChordLib::ReadHeader(CFile& file) {
    std::uint8_t b[kHeaderBytes];
    // A short read throws before pending is touched, and header itself changes only in TakeHeader,
    // so a failed load keeps the current fonts and choices.
    if (file.Read(b, sizeof b) < sizeof b) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    pending.rootFont = GetFont(b);
    pending.accidentalFont = GetFont(b + 6);
    pending.option1 = b[12];
    pending.option2 = b[13];
    std::memcpy(pending.styleChoice, b + 14, kStyleKinds);
    std::memcpy(pending.reserved, b + 18, sizeof pending.reserved);
}

std::unique_ptr<CStdArray> CChordLib::ReadItems(CFile& file) {
    // The records load into a separate array that passes to the caller; if LoadRaw throws, it is
    // freed and the current entries stay.
    auto loaded = std::make_unique<CSuffixArray>();
    loaded->LoadRaw(file);
    return loaded;
}
