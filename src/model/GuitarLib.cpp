/*
 * Keeps a table of chord frames together with the tunings they are fingered on, reads and writes
 * both as one file, and searches the frames by their keys or by the notes they sound. Reading goes
 * through a second header: ReadHeader fills it, ReadItems checks the frames, and only TakeHeader
 * makes it current. Load then recomputes the frames' signatures, since the note lookups compare
 * against the stored value. The exact search shares one cursor between calls, so FindFirst has to
 * run before FindNext.
 */
#include "model/GuitarLib.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "libraries/LibraryPreferences.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace {

constexpr int kGuitarTextFontRef = 1;       // the default text face
constexpr int kFrameFontSize = 10;
constexpr int kFrameLimitError = 1;
// Frames of files before version 512 are read as records of the older score files.
constexpr std::uint16_t kOldFrameFileVersion = 0x300;

[[noreturn]] void ThrowGuitarLibDamaged(const CFile& file) {
    AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
}

// The file's position after what a reading stream has taken (it reads ahead).
void GiveBackReadAhead(CChunkStream& stream) { stream.Seek(0, CFile::current); }

}  // namespace

CGuitarLib::CGuitarLib() {
    SetTag(Tag("ZLGU"));
    version = kGuitarVersion;
    header.frameFont = g_draw.standardFontRefs[kGuitarTextFontRef];
    header.frameFont.size = kFrameFontSize;
    header.tunings.FillTunings();
    std::uint8_t identity[kKeyTableSize];
    for (int i = 0; i < kKeyTableSize; ++i) identity[i] = std::uint8_t(i);
    header.tunings.SetKeys(identity, kKeyTableSize);
    // Both headers start out equal, so the pending one holds usable values before any file has
    // been read.
    pending = header;
    items = std::make_unique<CGuitarFrameArray>();
    // The frame is built in a stack buffer, which is enough because the array keeps its own copy
    // of the record.
    alignas(8) std::uint8_t buffer[CGuitarFrame::kSize] = {};
    CGuitarFrame* frame = static_cast<CGuitarFrame*>(static_cast<CBarItem*>(ConstructClass(CGuitarFrame::kType, buffer)));
    if (!frame || !items->Add(InitFrame(frame))) throw std::bad_alloc();
    fonts = std::make_unique<CFontArray>();
}

void CGuitarLib::LoadDefault() {
    Open(g_platform.libraryFiles.guitar, PreferredLibraryName(LibraryKind::kGuitar).c_str());
}

// The direction flag is set only for the length of this call. Saving empties the font table first,
// so it is rebuilt from the frame font alone.
void CGuitarLib::MapFonts(bool forSave) {
    fw::ScopedGlobal<bool> direction(g_draw.fontsForSave, forSave);
    if (forSave) fonts->Clear();
    fonts->ResolveFont(&header.frameFont);
}

// The value is held twice, in the header bytes that go to the file and in the tuning table. The
// two must change together; ReadHeader copies them across in the same way.
void CGuitarLib::SetOption(int index, std::uint8_t value) {
    if (index < 0 || index >= 4) return;
    header.options[index] = value;
    header.tunings.SetDisplayOption(index, value);
}

CGuitarFrame* CGuitarLib::GetFrame(int index) {
    void* entry = GetItem(index);
    return entry ? CGuitarFrame::Of(static_cast<CBarItem*>(static_cast<CScoreItem*>(entry))) : nullptr;
}

CGuitarFrame* CGuitarLib::InitFrame(CGuitarFrame* frame) {
    if (frame) frame->InitDefault();
    return frame;
}

// A tuning index past the table leaves the frame untouched, as there are no strings to work out
// pitches from. Otherwise the frame passed in is modified, although the library itself is not.
int CGuitarLib::UpdateSignature(CGuitarFrame& frame) const {
    const CGuitarTunings& t = header.tunings;
    if (frame.GetTuning() >= t.GetCount()) return frame.GetKey();
    int pitches[CGuitarTunings::kMaxPitches];
    const int n = t.GetFramePitches(frame, pitches);
    const int signature = PitchClassMask(0, pitches, n);
    frame.SetKey(signature);
    return signature;
}

bool CGuitarLib::Load(const FileSpec& record) {
    if (!CLibrary::Load(record)) return false;
    for (int i = 0; i < GetCount(); ++i) {
        CGuitarFrame* f = GetFrame(i);
        if (!f) break;
        f->SetNameOnly(0);
        f->SetHideName(0);
        UpdateSignature(*f);
    }
    // The old cursor counted into the previous frames; -1 makes FindNext answer null until a new
    // search has run.
    cursor = -1;
    return true;
}

// --- the file ---------------------------------------------------------------------------------------

bool CGuitarLib::AcceptsItems(CStdArray& loaded) { return dynamic_cast<CGuitarFrameArray*>(&loaded) != nullptr; }

// The order of the writes is the file format and has to match ReadHeader step for step, except
// that the tag and version are not read there.
void CGuitarLib::WriteHeader(CFile& file) {
    CChunkStream stream;
    stream.SetFile(&file);
    stream.WriteRaw(&tag, 4);
    stream.WriteWord(kGuitarVersion);
    stream.WriteFontRef(header.frameFont);
    stream.WriteWord(header.frameLimit);
    stream.WriteRaw(header.options, 4);
    stream.WriteByte(0);
    stream.WriteByte(header.suffixCount);
    const CGuitarTunings& t = header.tunings;
    stream.WriteWord(t.GetCount());
    // Tunings go out as they lie in memory, so a change to the GuitarTuning struct changes the
    // file format.
    for (int i = 0; i < t.GetCount(); ++i) stream.WriteRaw(t.GetTuning(i), sizeof(GuitarTuning));
    std::uint8_t keys[kKeyTableSize];
    for (int i = 0; i < kKeyTableSize; ++i) keys[i] = std::uint8_t(t.GetKey(i));
    stream.WriteRaw(keys, sizeof keys);
}

void CGuitarLib::WriteItems(CFile& file) {
    CChunkStream stream;
    stream.SetFile(&file);
    items->Write(stream, MakeChunkTag("ARRY"));
}

// Everything is collected in a local header and handed to the pending one at the very end, so a
// throw on the way leaves both stored headers unchanged. The file version is set at once because
// ReadItems depends on it. Example: 512 is stored as the bytes 02 00, arrives as 0x0002 and is
// swapped to 0x0200.
void CGuitarLib::ReadHeader(CFile& file) {
    // The base read the version as little-endian; this kind stores it big-endian.
    fileVersion = std::uint16_t((version & 0xFF) << 8 | version >> 8);
    CChunkStream stream;
    stream.SetFile(&file);
    Header h;
    stream.ReadFontRef(&h.frameFont);
    h.frameLimit = std::int16_t(stream.ReadWord());
    if (h.frameLimit > kFrameLimit) ThrowErrorCode(kFrameLimitError);
    stream.ReadRaw(h.options, 4);
    h.reserved = stream.ReadByte();
    h.suffixCount = stream.ReadByte();
    if (fileVersion < kGuitarVersion) h.suffixCount = 0;
    const int n = std::int16_t(stream.ReadWord());
    // More tunings than the table holds, or a tuning of more strings than a frame has, cannot be
    // kept: the file is refused and the library stays as it was.
    if (n < 0 || n > kMaxTunings) ThrowGuitarLibDamaged(file);
    std::vector<GuitarTuning> rows(static_cast<std::size_t>(n));
    for (GuitarTuning& row : rows) {
        stream.ReadRaw(&row, sizeof row);
        if (row.strings > CGuitarFrame::kMaxStrings) ThrowGuitarLibDamaged(file);
    }
    h.tunings.SetTunings(rows.data(), n);
    for (int i = 0; i < 4; ++i) h.tunings.SetDisplayOption(i, h.options[i]);
    std::uint8_t keys[kKeyTableSize];
    // Files before version 512 carry no key table, so nothing is read here and each position maps
    // to itself.
    if (fileVersion < kGuitarVersion) {
        for (int i = 0; i < kKeyTableSize; ++i) keys[i] = std::uint8_t(i);
        h.suffixCount = kOldSuffixCount;
    } else {
        stream.ReadRaw(keys, sizeof keys);
    }
    h.tunings.SetKeys(keys, kKeyTableSize);
    // ReadItems opens its own stream on the same file, which must therefore stand exactly behind
    // the header.
    GiveBackReadAhead(stream);
    pending = std::move(h);
}

std::unique_ptr<CStdArray> CGuitarLib::ReadItems(CFile& file) {
    // The records are read as what their codes say, so that a record that is no frame is seen.
    CItemArray read;
    CChunkStream stream;
    stream.SetFile(&file);
    {
        // The frames of an older file are records of the older score files.
        const std::uint16_t frameVersion = fileVersion < kGuitarVersion ? kOldFrameFileVersion : g_model.loadedFileVersion;
        // The global version steers how records are read, so the override lasts only for this
        // block and is restored even if the read throws.
        fw::ScopedGlobal<std::uint16_t> scoped(g_model.loadedFileVersion, frameVersion);
        read.Read(stream, MakeChunkTag("ARRY"));
    }
    GiveBackReadAhead(stream);
    auto loaded = std::make_unique<CGuitarFrameArray>();
    for (int i = 0; i < read.GetCount(); ++i) {
        CScoreItem* item = read.GetItem(i);
        // The size check matters as much as the type: the frame accessors count on a full 104-byte
        // record.
        if (!item || item->TypeCode() != CGuitarFrame::kType || rec::Get<std::int16_t>(item, rec::kSize) < kEntrySize)
            ThrowGuitarLibDamaged(file);
        if (!loaded->Add(item)) ThrowOutOfMemory();
    }
    // Whatever count the header gave, including the 13 set for an older file, is replaced once all
    // frames have been accepted.
    pending.suffixCount = kSuffixCount;
    return loaded;
}

// --- lookups -------------------------------------------------------------------------------------------

bool CGuitarLib::Matches(const CGuitarFrame& f, int root, int bass, int suffix, int tuning) const {
    // Here -1 stands for any value; ScanFrom compares -1 literally, so wildcards work for counting
    // but not for finding.
    return (root == -1 || f.GetRoot() == root) && (bass == -1 || f.GetBass() == bass) &&
           (suffix == -1 || f.GetChordType() == suffix) && (tuning == -1 || f.GetTuning() == tuning);
}

int CGuitarLib::CountMatches(int root, int bass, int suffix, int tuning) {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (const CGuitarFrame* f = GetFrame(i); f && Matches(*f, root, bass, suffix, tuning)) ++n;
    return n;
}

CGuitarFrame* CGuitarLib::ScanFrom(int first, int root, int bass, int suffix, int tuning) {
    for (int i = first; i < GetCount(); ++i) {
        CGuitarFrame* f = GetFrame(i);
        if (f && f->GetRoot() == root && f->GetBass() == bass && f->GetChordType() == suffix && f->GetTuning() == tuning) {
            cursor = i;
            return f;
        }
    }
    // Parking the cursor at the count makes a further FindNext start past the end and answer null
    // again.
    cursor = GetCount();
    return nullptr;
}

CGuitarFrame* CGuitarLib::FindFirst(int root, int bass, int suffix, int tuning) { return ScanFrom(0, root, bass, suffix, tuning); }

CGuitarFrame* CGuitarLib::FindNext(const CGuitarFrame* frame) {
    if (!frame || cursor < 0) return nullptr;
    // The keys are taken before the cursor moves: the frame may be the one it stands on.
    return ScanFrom(cursor + 1, frame->GetRoot(), frame->GetBass(), frame->GetChordType(), frame->GetTuning());
}

int CGuitarLib::FindBySignature(std::uint16_t signature) {
    for (int i = 0; i < GetCount(); ++i)
        if (const CGuitarFrame* f = GetFrame(i); f && f->GetKey() == signature) return i;
    return -1;
}

// The root argument is ignored. Adding 12 before the second remainder brings negative notes into
// range, so -1 gives class 11. Example: 60, 64, 67 set bits 0, 4 and 7, which is 0x91; repeated
// classes set the same bit again.
std::uint16_t CGuitarLib::PitchClassMask(int, const int* notes, int count) {
    std::uint16_t mask = 0;
    for (int i = 0; i < std::min(count, 12); ++i) mask = std::uint16_t(mask | 1u << (((notes[i] % 12) + 12) % 12));
    return mask;
}

// Each frame goes through all the tests before the next one is looked at, so the earliest frame
// that passes any test wins, even if a later one would match by root. Example: 60, 64, 60 reduces
// to the classes 0 and 4, so a frame with root C that sounds an E fits.
int CGuitarLib::FindChord(int root, const int* notes, int count) {
    if (!notes || count <= 0) return -1;
    const std::uint16_t wanted = PitchClassMask(root, notes, count);
    // The distinct pitch classes, in the order first played.
    int classes[12];
    int n = 0;
    for (int i = 0; i < count && n < 12; ++i) {
        const int c = ((notes[i] % 12) + 12) % 12;
        if (std::find(classes, classes + n, c) == classes + n) classes[n++] = c;
    }
    for (int i = 0; i < GetCount(); ++i) {
        const CGuitarFrame* f = GetFrame(i);
        if (!f) break;
        int letter = 0, accidental = 0, semitone = 0;
        const bool hasRoot = DecodeChordRoot(f->GetRoot(), &letter, &accidental, &semitone);
        // No class equals -1, so a frame whose root cannot be decoded can match only by its
        // signature.
        const int rootClass = hasRoot ? ((semitone % 12) + 12) % 12 : -1;
        if (n == 1 && rootClass == classes[0]) return i;
        if (n == 2 && rootClass == classes[0]) {
            int pitches[CGuitarTunings::kMaxPitches];
            const int k = header.tunings.GetFramePitches(*f, pitches);
            for (int p = 0; p < k; ++p)
                if (pitches[p] % 12 == classes[1]) return i;
        }
        if (f->GetKey() == wanted) return i;
    }
    return -1;
}

// The static empty font gives the reference something lasting to point to when there is no
// library; otherwise it points into the library's own header and is valid only as long as that
// library exists.
const FontRef& GuitarLibFontRef() {
    static const FontRef none;
    return g_platform.guitarLib ? g_platform.guitarLib->FrameFont() : none;
}
