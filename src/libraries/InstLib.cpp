/*
 * Fills the instrument library and reads records out of it. At start-up the preferred library file
 * is opened, and a library left without entries is filled from the string table instead. Each
 * built-in row travels from its string resource through ReadRow into a record that ResetSound has
 * given a neutral sound, and a percussion row then takes its slots from the drum library. The drum
 * library is consulted at the moment a record is made or filled, so later changes to it do not
 * reach slots already copied.
 */
#include "libraries/InstLib.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "libraries/DrumLib.h"
#include "libraries/LibraryPreferences.h"
#include "platform/PlatformGlobals.h"
#include "platform/StdMenu.h"

namespace {

constexpr int kInstFields = 13;

// A decimal field: an optional sign and digits; anything else ends it (no digits: 0).
std::int16_t Number(const std::string& text) {
    // Parsing stops at the first character that is not a digit, and the clamp keeps the narrowing
    // cast in range: "12x" gives 12, "40000" gives 32767.
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < SHRT_MIN) v = SHRT_MIN;
    if (v > SHRT_MAX) v = SHRT_MAX;
    return std::int16_t(v);
}

// Sets the sound of a record to "no program" on the default port and channel 0.
void ResetSound(InstrumentDef& def) {
    def.port = LibraryDefaultDevice();
    def.channel = 0;
    // These "no program" values stay in force unless ReadRow finds a program other than -1.
    def.program = -1;
    def.patch.program = -1;
    def.patch.word = 0xFFFF;
    def.patch.byteCount = 4;
    std::memset(def.patch.packed, 0xFF, sizeof def.patch.packed);
}

}  // namespace

// --- the record -----------------------------------------------------------------------------

std::int32_t InstrumentDef::PatchWord() const {
    // Takes the four bytes in memory order. For program 40 ReadRow leaves FF FF FF 28, which a
    // little-endian machine reads as 0x28FFFFFF; without a program the result is -1.
    std::int32_t word;
    std::memcpy(&word, patch.packed, sizeof word);
    return word;
}

bool InstrumentDef::HasDrumMap() const {
    for (const InstrumentDrumSlot& slot : drums)
        if (slot.key != 0) return true;
    return false;
}

// --- the library ----------------------------------------------------------------------------

CInstLib::CInstLib() {
    // Load compares the file's tag and entry size with these two, so both must be set before any
    // file is read.
    SetTag(Tag("ZLIL"));
    SetItemSize(sizeof(InstrumentDef));
}

void CInstLib::LoadDefault() {
    Open(g_platform.libraryFiles.instrument, PreferredLibraryName(LibraryKind::kInstrument).c_str());
    // The count decides, not the outcome of the load, so a file that loads but holds no entries
    // also ends in the built-ins.
    if (GetCount() == 0) BuildDefaults();
}

std::function<void(CInstLib& library, FileSpec& record)>& InstrumentLibraryDialog() {
    // Being local, the holder is constructed on the first call, so it can be filled from any
    // initialiser whatever the order of the source files.
    static std::function<void(CInstLib& library, FileSpec& record)> dialog;
    return dialog;
}

void CInstLib::Edit() {
    if (InstrumentLibraryDialog()) InstrumentLibraryDialog()(*this, g_platform.libraryFiles.instrument);
}

// All or nothing: a failed append empties the library again. RemoveAllItems sets the modified flag
// and AddItem leaves it alone, so freshly built defaults count as modified.
bool CInstLib::BuildDefaults() {
    RemoveAllItems();
    for (int row = 0; row < kBuiltIns; ++row) {
        InstrumentDef def;
        MakeInstrument(def, std::int16_t(row));
        if (!AddItem(&def)) {
            RemoveAllItems();
            return false;
        }
    }
    return true;
}

void CInstLib::MakeInstrument(InstrumentDef& def, std::int16_t row) {
    std::memset(&def, 0, sizeof def);
    def.voices = 1;
    def.highKey = 127;
    ResetSound(def);
    if (row < 0) return;

    // The one voice and the 0-127 range set above belong to the empty instrument only. They are
    // wiped here, so a numeric field that a built-in row lacks stays 0.
    std::memset(&def, 0, sizeof def);
    ResetSound(def);
    std::string text;
    fw::LoadStringResource(kFirstBuiltInString + unsigned(row), text);
    ReadRow(def, text.c_str());

    if (def.staffKind != 1) return;
    int slot = 0;
    // Used keys are packed into the slots in ascending order: with keys 36, 38 and 42 used, slots
    // 0, 1 and 2 are filled and the other 13 stay zero.
    for (int key = 0; key < 128 && slot < InstrumentDef::kDrumSlots; ++key) {
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(key));
        if (!entry->used) continue;
        InstrumentDrumSlot& s = def.drums[slot++];
        s.position = entry->position;
        s.noteHead = entry->noteHead;
        s.key = std::uint8_t(key);
    }
}

void CInstLib::ReadRow(InstrumentDef& def, const char* text) {
    const char* p = text ? text : "";
    // Fields count from 0, and an empty one still takes its number. "7:1:Drums:Dr." skips the 7,
    // sets staff kind 1, the name "Drums" and the abbreviation "Dr.", then stops at the end of the
    // text with the later fields untouched.
    for (int field = 0; field < kInstFields && *p; ++field) {
        // The field: up to the next ":" outside a double-byte character, or the end.
        const char* start = p;
        while (*p && *p != ':') p += fw::CharBytes(p);
        const std::string value(start, std::size_t(p - start));
        if (*p == ':') ++p;
        switch (field) {
        case 1: def.staffKind = std::uint8_t(Number(value)); break;
        case 2: fw::CopyText(def.name, sizeof def.name, value); break;
        case 3: fw::CopyText(def.abbreviation, sizeof def.abbreviation, value); break;
        case 4: def.highKey = std::uint16_t(Number(value)); break;
        case 5: def.lowKey = std::uint16_t(Number(value)); break;
        case 6: def.transposition = Number(value); break;
        case 8: def.clef = Number(value); break;
        case 9: def.transposedClef = Number(value); break;
        case 10: def.voices = Number(value); break;
        case 11: def.playbackTranspose = Number(value); break;
        case 12: {
            const std::int16_t program = Number(value);
            // -1 keeps what ResetSound stored. An empty field that is followed by more text reads
            // as 0 and so selects program 0.
            if (program == -1) break;
            def.program = program;
            def.patch.program = program;
            def.patch.word = std::uint16_t(program);
            def.patch.packed[3] = std::uint8_t(program);
            break;
        }
        default: break;  // the row number and the negated transposition are not kept
        }
    }
}

void CInstLib::FillDrumMap(std::int16_t index) {
    InstrumentDef* def = GetInstrument(index);
    // One slot with a key is enough to keep the whole map; nothing is merged into it.
    if (!def || def->HasDrumMap()) return;
    int slot = 0;
    for (int key = 0; key < 128 && slot < InstrumentDef::kDrumSlots; ++key) {
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(key));
        if (!entry->used) continue;
        InstrumentDrumSlot& s = def->drums[slot++];
        s.position = entry->position;
        s.noteHead = entry->noteHead;
        s.key = std::uint8_t(key);
        s.voice = entry->voice;
    }
}

bool CInstLib::RunInstrumentMenu(int x, int y, std::int16_t& current) {
    const int n = GetCount();
    if (n <= 0) return false;
    CStdMenu menu;
    if (!menu.Create()) return false;
    for (int i = 0; i < n; ++i) {
        // Command ids are the index plus one because 0 means that nothing was chosen: picking the
        // third entry returns 3 and sets `current` to 2.
        menu.InsertItem(i, GetItemName(i).c_str(), i + 1);
        if (i == current) menu.SetCheck(i, true);
    }
    const UINT chosen = menu.Track(x, y);
    if (chosen == 0 || int(chosen) > n) return false;
    current = std::int16_t(chosen - 1);
    return true;
}

std::string CInstLib::GetItemName(int index) {
    const InstrumentDef* def = GetInstrument(index);
    return def ? NameOf(*def) : std::string();
}

std::string CInstLib::NameOf(const InstrumentDef& def) {
    const std::size_t n = strnlen(def.name, sizeof def.name);
    // A lead byte whose second byte lies beyond the field is dropped with it.
    std::size_t kept = 0;
    // In a full 32-byte field with a lead byte at offset 31, that character would need 33 bytes,
    // so the loop stops with 31 kept.
    while (kept < n) {
        const std::size_t bytes = fw::IsLeadByte(static_cast<unsigned char>(def.name[kept])) ? 2 : 1;
        if (kept + bytes > n) break;
        kept += bytes;
    }
    return std::string(def.name, kept);
}
