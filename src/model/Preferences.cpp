/*
 * Keeps the program's settings in one flat byte record whose fields are found by offset, and moves
 * them between that record and the registry-style settings tree. A single table of rows ties each
 * stored value to its offset and kind, and loading, saving and describing all walk that table.
 * Setters on the global record copy the mirrored fields out to the platform, drawing and UI
 * globals, while a scratch record leaves those alone. Start-up expects the defaults to be in
 * place: it loads the tree or imports an older version's record, then repairs what it got, applies
 * the theme and stamps the current version.
 */
#include "model/Preferences.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/Paths.h"
#include "framework/StringTable.h"
#include "libraries/LibraryPreferences.h"
#include "model/EngraverSettings.h"
#include "model/ModelGlobals.h"
#include "platform/DrawGlobals.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "platform/StdDlgGlobals.h"
#include "platform/Theme.h"

// The one record whose setters publish to the other globals; Changed compares addresses with it.
Preferences g_preferences;

namespace {
// The user libraries, below the model, read their file names, the auto-save flag and the default
// device from the program's record through their reader.
std::string libraryNameFromPreferences(LibraryKind kind) {
    // The numeric value of the kind picks the slot, so the enum's order must match the order of
    // the name fields. The length is capped at the field width, so a field filled to its last byte
    // is still read within bounds.
    const char* text = g_preferences.Text(Preferences::kLibraryNames + Preferences::kTextSize * int(kind));
    return std::string(text, strnlen(text, Preferences::kTextSize));
}
bool libraryAutoSaveFromPreferences() { return g_preferences.Byte(Preferences::kLibraryAutoSave) != 0; }
std::uint16_t libraryDefaultDeviceFromPreferences() {
    // The field is read as signed and handed on as unsigned, so a stored -1 reaches the libraries
    // as 65535.
    return std::uint16_t(g_preferences.Word(Preferences::kDefaultDevice));
}
// The comma expression installs the reader while statics are initialized and then yields true; the
// constant exists only to give that assignment a place to run.
[[maybe_unused]] const bool libraryPreferenceReaderSet =
    (LibraryPreferences() = LibraryPreferenceReader{&libraryNameFromPreferences, &libraryAutoSaveFromPreferences,
                                                    &libraryDefaultDeviceFromPreferences},
     true);
}  // namespace

void ResetPreferences() { g_preferences.SetDefaults(); }

namespace {

[[maybe_unused]] const bool preferencesResetRegistered = fw::RegisterGlobalsReset(&ResetPreferences);

using P = Preferences;

// ---- the defaults ----------------------------------------------------------------------------

struct ByteDefault {
    int offset;
    std::uint8_t value;
};

// Lists only the byte fields whose default is not zero, because SetDefaults clears the record
// before it applies them. A field missing here therefore starts at 0.
constexpr ByteDefault kByteDefaults[] = {
    {P::kBeam, 1},          {P::kSpace, 1},          {P::kTranscribe, 1},   {P::kWrap, 1},
    {P::kDoubleBar, 1},     {P::kNewDialog, 1},      {P::kMiddleC, 1},      {P::kDragNote, 1},
    {P::kVolumeCtrl, 7},    {P::kAugmented, 1},      {P::kTexture, 11},     {P::kRests, 1},
    {P::kSplitEnabled, 1},  {P::kOneVoice, 1},       {P::kSplitPitch, 60},  {P::kTuplets, 1},
    {P::kStaccatoValue, 50}, {P::kTenutoValue, 90},  {P::kClickInRecord, 1}, {P::kThruFollow, 1},
    {P::kSaveMinutes, 1},   {P::kAccidentalSticky, 1}, {P::kAdvanceCursor, 1},
};

// The colour bytes of the theme block, from "Cell Body" to "Voice 8".
constexpr std::uint8_t kThemeColorDefaults[17] = {0, 3, 7, 0, 72, 1, 12, 5, 128, 0, 5, 60, 66, 85, 95, 6, 72};

struct WordDefault {
    int offset;
    std::int16_t value;
};

// The five words of each click follow kClickNames: the accented click is pitch 76, velocity 120,
// duration 50, device 0, channel 9. The unaccented one differs in velocity, 80, and duration, 40.
constexpr WordDefault kWordDefaults[] = {
    {P::kCountBars, 1},
    {P::kAccentedClick, 76},      {P::kAccentedClick + 2, 120},   {P::kAccentedClick + 4, 50},
    {P::kAccentedClick + 6, 0},   {P::kAccentedClick + 8, 9},
    {P::kUnaccentedClick, 76},    {P::kUnaccentedClick + 2, 80},  {P::kUnaccentedClick + 4, 40},
    {P::kUnaccentedClick + 6, 0}, {P::kUnaccentedClick + 8, 9},
    {P::kQuantizeIndex, 5},       {P::kSyncDevice, -1},
};

// Runs parallel to kDynamicsNames: "pppp" is 30, each step adds 10 up to "ffff" at 120, and the
// six marks from "sf" to "sfp" share 110.
constexpr std::int16_t kDynamicsDefaults[16] = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 110, 110, 110, 110, 110, 110};

constexpr UINT kLibraryNameStrings = 6640;  // six strings, in the order of the fields
constexpr UINT kSerifFontString = 6501;
constexpr UINT kMusicFontString = 6502;

// ---- the stored tree -------------------------------------------------------------------------

enum class PrefKind : std::uint8_t { Flag, Byte, Word, Dword, Text, Engraver, FontFace, FontSize, FontStyle };

// One stored value. The offset counts bytes into the record, and the kind decides the field's
// width there, the registry type it is written as and the way it is read back.
struct Row {
    const char* key;  // below the program's key; "" is the program's key itself
    std::string name;
    int offset;
    PrefKind kind;
};

// The position is the font's index in the record. The strings are also value names, both under
// "Font Names" and in an older version's key, so a changed spelling would no longer find what
// users have stored.
const char* const kFontKinds[P::kStoredFonts] = {
    "BarText", "SystemText", "RehearsalText", "PageText", "LyricText", "BarNumber", "TrackName",
    "TrackAbbr", "Tablature", "Ending", "Tempo", "Meter", "MultiRest",
};

const char* const kFilterNames[14] = {
    "Notes", "Program Change", "Pitch Bend", "After Touch", "Poly After Touch", "DX7 After Touch", "Mod Wheel",
    "Breath Controller", "Foot Controller", "Portamento Time", "Volume", "Pan", "Sustain", "Portamento Pedal",
};

const char* const kDynamicsNames[16] = {"pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff",
                                        "fff", "ffff", "sf", "fz", "sfz", "sffz", "fp", "sfp"};

const char* const kClickNames[5] = {"Pitch", "Velocity", "Duration", "Device", "Channel"};

constexpr const char* kAutoFlags = "Preferences\\Auto Flags";

// Every stored value, key by key in the order of loading; each key's values in their order.
const std::vector<Row>& storedRows() {
    // Built once, on the first call, and shared by every later caller. Rows of the same key must
    // stay next to each other, since Load opens a key once for each unbroken run of them.
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        auto add = [&r](const char* key, std::string name, int offset, PrefKind kind) {
            r.push_back(Row{key, std::move(name), offset, kind});
        };
        add("", "Version", P::kVersion, PrefKind::Word);

        const char* k = kAutoFlags;
        add(k, "Beam", P::kBeam, PrefKind::Flag);
        add(k, "Space", P::kSpace, PrefKind::Flag);
        add(k, "Transcribe", P::kTranscribe, PrefKind::Flag);
        add(k, "Wrap", P::kWrap, PrefKind::Flag);
        add(k, "Skip Tied Notes", P::kSkipTiedNotes, PrefKind::Flag);
        add(k, "Double Bar", P::kDoubleBar, PrefKind::Flag);
        add(k, "Metric", P::kMetric, PrefKind::Flag);
        add(k, "Augmented", P::kAugmented, PrefKind::Flag);
        add(k, "All Popup Names", P::kAllPopupNames, PrefKind::Flag);
        add(k, "New Dialog", P::kNewDialog, PrefKind::Flag);
        add(k, "Correct", P::kCorrect, PrefKind::Flag);
        add(k, "Ledt Edge Barline", P::kLeftEdgeBarline, PrefKind::Flag);
        add(k, "Rests", P::kRests, PrefKind::Flag);
        add(k, "Grid", P::kGrid, PrefKind::Byte);
        add(k, "Show Tempo Value", P::kShowTempoValue, PrefKind::Flag);
        add(k, "Show Tempo Text", P::kShowTempoText, PrefKind::Flag);
        add(k, "Show Track Voice Names", P::kShowTrackVoiceNames, PrefKind::Flag);
        add(k, "Raw Heads", P::kRawHeads, PrefKind::Flag);
        add(k, "Transparent Tablature", P::kTransparentTablature, PrefKind::Flag);
        add(k, "Guitar View", P::kGuitarView, PrefKind::Flag);
        add(k, "Save", P::kAutoSave, PrefKind::Flag);
        add(k, "Save Minutes", P::kSaveMinutes, PrefKind::Byte);
        add(k, "Accidental Sticky", P::kAccidentalSticky, PrefKind::Flag);
        add(k, "No Rehearsal Box", P::kNoRehearsalBox, PrefKind::Flag);
        add(k, "Advance Cursor", P::kAdvanceCursor, PrefKind::Flag);
        add(k, "Lyrics To EOS", P::kLyricsToEndOfSystem, PrefKind::Byte);

        k = "Preferences\\Playback";
        add(k, "Note Name Type", P::kNoteNameType, PrefKind::Byte);
        add(k, "Quantize Index", P::kQuantizeIndex, PrefKind::Word);
        add(k, "Drag Chromatic", P::kDragChromatic, PrefKind::Flag);
        add(k, "Drag Chord", P::kDragChord, PrefKind::Flag);
        add(k, "Drag Note", P::kDragNote, PrefKind::Flag);
        add(k, "Volume Ctrl", P::kVolumeCtrl, PrefKind::Byte);
        add(k, "Middle C", P::kMiddleC, PrefKind::Byte);
        add(k, "Allow No Inputs", P::kAllowNoInputs, PrefKind::Flag);
        add(k, "Reset Mod Wheel", P::kResetModWheel, PrefKind::Flag);
        add(k, "Use Default Device", P::kUseDefaultDevice, PrefKind::Word);
        add(k, "Default Device", P::kDefaultDevice, PrefKind::Word);
        add(k, "Default Device Channel", P::kDefaultDeviceChannel, PrefKind::Word);
        add(k, "Sync Device", P::kSyncDevice, PrefKind::Word);
        add(k, "Copy To Following Tracks", P::kCopyToFollowingTracks, PrefKind::Flag);
        add(k, "Score Port Chooser", P::kScorePortChooser, PrefKind::Flag);

        // Save matches its step list against these key strings, so this spelling has to be the
        // same there; if only one were changed, the key would be read but no longer written.
        k = "Preferences\\Playback\\Metronone";
        add(k, "Click Enabled", P::kClickEnabled, PrefKind::Flag);
        add(k, "Click In Record", P::kClickInRecord, PrefKind::Flag);
        add(k, "Click In Play", P::kClickInPlay, PrefKind::Flag);
        add(k, "Click In Countoff", P::kClickInCountoff, PrefKind::Flag);
        add(k, "Count Bars", P::kCountBars, PrefKind::Word);
        // Each click is five consecutive words, hence the step of two bytes: "Accented Channel", i
        // = 4, lies at kAccentedClick + 8.
        for (int i = 0; i < 5; ++i) add(k, std::string("Accented ") + kClickNames[i], P::kAccentedClick + 2 * i, PrefKind::Word);
        for (int i = 0; i < 5; ++i)
            add(k, std::string("Unaccented ") + kClickNames[i], P::kUnaccentedClick + 2 * i, PrefKind::Word);

        k = "Preferences\\Playback\\Dynamics";
        for (int i = 0; i < 16; ++i) add(k, kDynamicsNames[i], P::kDynamicsVelocities + 2 * i, PrefKind::Word);

        k = "Preferences\\Playback\\Thru";
        add(k, "Enabled", P::kThruEnabled, PrefKind::Flag);
        add(k, "Follow", P::kThruFollow, PrefKind::Flag);
        add(k, "Channel", P::kThruChannel, PrefKind::Word);
        add(k, "Device", P::kThruDevice, PrefKind::Word);
        add(k, "Patch", P::kThruPatch, PrefKind::Dword);
        add(k, "Transpose", P::kThruTranspose, PrefKind::Word);

        k = "Preferences\\Playback\\Record";
        add(k, "Split Enabled", P::kSplitEnabled, PrefKind::Flag);
        add(k, "Split Pitch", P::kSplitPitch, PrefKind::Byte);
        add(k, "One Voice", P::kOneVoice, PrefKind::Flag);
        add(k, "Tuplets", P::kTuplets, PrefKind::Flag);
        add(k, "Flags", P::kRecordFlags, PrefKind::Byte);
        add(k, "Staccato Value", P::kStaccatoValue, PrefKind::Byte);
        add(k, "Tenuto Value", P::kTenutoValue, PrefKind::Byte);

        k = "Preferences\\Playback\\Record\\Filter";
        add(k, "Type", P::kFilterType, PrefKind::Byte);
        for (int i = 0; i < 14; ++i) add(k, kFilterNames[i], P::kFilterFlags + i, PrefKind::Flag);

        k = "Preferences\\Libraries";
        add(k, "AutoSave", P::kLibraryAutoSave, PrefKind::Flag);
        add(k, "Major", P::kChordDefaults, PrefKind::Byte);
        add(k, "Minor", P::kChordDefaults + 1, PrefKind::Byte);
        add(k, "Diminished", P::kChordDefaults + 2, PrefKind::Byte);
        add(k, "Augmented", P::kChordDefaults + 3, PrefKind::Byte);

        k = "Preferences\\Theme";
        add(k, "Panel Bitmap", P::kPanelBitmap, PrefKind::Text);
        add(k, "Dock Bitmap", P::kDockBitmap, PrefKind::Text);
        add(k, "Main Window", P::kMainWindow, PrefKind::Byte);
        add(k, "Cell Body", P::kCellBody, PrefKind::Byte);
        add(k, "Cell Text", P::kCellText, PrefKind::Byte);
        add(k, "Menu Body", P::kMenuBody, PrefKind::Byte);
        add(k, "Menu Text", P::kMenuText, PrefKind::Byte);
        add(k, "Selected Items", P::kSelectedItems, PrefKind::Byte);
        add(k, "InActive Items", P::kInactiveItems, PrefKind::Byte);
        add(k, "Midi Data Box", P::kMidiDataBox, PrefKind::Byte);
        add(k, "Texture", P::kTexture, PrefKind::Byte);
        for (int i = 0; i < 8; ++i) add(k, "Voice " + std::to_string(i + 1), P::kVoiceColors + i, PrefKind::Byte);

        k = "Preferences\\Midi Data Editing";
        add(k, "View Percentage", P::kDataViewPercentage, PrefKind::Byte);
        add(k, "Data Type", P::kDataType, PrefKind::Byte);
        add(k, "Controller", P::kDataController, PrefKind::Byte);

        k = "Preferences\\Font Names";
        for (int i = 0; i < P::kStoredFonts; ++i) {
            // A font takes six bytes: face id, size, style byte and a pad byte that is not stored.
            // "BarNumber", i = 5, starts at kFonts + 30, with its size at + 32 and its style at +
            // 34. The value ending in "-face" holds the style; the face name is stored under the
            // plain name.
            const int at = P::kFonts + 6 * i;
            add(k, kFontKinds[i], at, PrefKind::FontFace);
            add(k, std::string(kFontKinds[i]) + "-size", at + 2, PrefKind::FontSize);
            add(k, std::string(kFontKinds[i]) + "-face", at + 4, PrefKind::FontStyle);
        }

        k = "Preferences\\Path Names";
        add(k, "Default Folder", P::kDefaultFolder, PrefKind::Text);
        add(k, "VST Plugins", P::kVstFolder, PrefKind::Text);

        k = "Preferences\\Path Names\\Libraries";
        // The position gives the slot in kLibraryNames, the same slot that the libraries' reader
        // computes from the kind.
        const char* libraries[P::kLibraryCount] = {"Allotment", "Chord", "Drum", "Expresion", "Instrument", "Guitar"};
        for (int i = 0; i < P::kLibraryCount; ++i) add(k, libraries[i], P::kLibraryNames + P::kTextSize * i, PrefKind::Text);

        // The whole engraver block is stored as one binary value, so its layout in memory is also
        // its stored format.
        add("Preferences\\Engraver", "Settings", P::kEngraver, PrefKind::Engraver);
        add("Preferences\\Extract", "Percentage", P::kExtractPercentage, PrefKind::Byte);

        k = "Preferences\\Audio";
        add(k, "Use Engine", P::kUseEngine, PrefKind::Flag);
        add(k, "Sample Rate", P::kSampleRate, PrefKind::Dword);
        add(k, "Buffer Size", P::kBufferSize, PrefKind::Dword);
        add(k, "Bit Depth", P::kBitDepth, PrefKind::Dword);
        add(k, "Driver Name", P::kDriverName, PrefKind::Text);
        return r;
    }();
    return rows;
}

// The default text font reference: the serif face found at start-up with its size.
FontRef defaultTextFont() { return g_draw.standardFontRefs[1]; }

// A face id is a position in the installed font list, so it is valid from 0 to the count less one.
// Without a font list no id counts as installed.
bool isInstalledFace(int face) {
    const CFontList* list = GetFontList();
    return list && face >= 0 && face < list->GetCount();
}

// The face name of a reference's font; a font id that names no installed font gives the
// default text font's face.
std::string faceNameOf(const FontRef& ref) {
    const CFontList* list = GetFontList();
    if (!list) return {};
    // An id of 32768 or more is negative as a signed word and becomes 0, the first font in the
    // list. For example 65535 reads as -1 and gives face 0, while an id of 500 in a list of 40
    // fonts takes the default text font instead.
    int face = std::int16_t(ref.face) < 0 ? 0 : ref.face;
    if (!isInstalledFace(face)) face = defaultTextFont().face;
    return list->GetFaceName(face);
}

// The installed font called name, or -1.
int findFace(const char* name) {
    const CFontList* list = GetFontList();
    FontRef found;
    // A missing list and an unknown name both give -1, which the callers take as a sign to keep
    // the face number they already have.
    if (!list || !list->FindFace(name, &found, false)) return -1;
    return found.face;
}

std::string programKey() { return g_platform.programKeyPath; }

// The program's key of an older version: its version digit 4 replaced.
std::string olderProgramKey(char digit) {
    std::string key = programKey();
    // Only the last 4 in the path is replaced, so one earlier in the path stays. A path ending in
    // "4" then ends in "3" for the digit 3; a path without any 4 comes back unchanged.
    std::size_t at = key.rfind('4');
    if (at != std::string::npos) key[at] = digit;
    return key;
}

// Copies one stored value into the record. A number that cannot be read leaves its field alone, so
// what was there before, normally the default, stays in force.
void readRow(RegKeyRecord& key, const Row& row, Preferences& p) {
    const char* name = row.name.c_str();
    switch (row.kind) {
    case PrefKind::Flag:
    case PrefKind::Byte: {
        BYTE v = p.Byte(row.offset);
        bool ok = row.kind == PrefKind::Flag ? GetRegBool(key, name, v) : GetRegByte(key, name, v);
        // Written straight into the record without publishing; the setter that ends Load publishes
        // for all of these at once.
        if (ok) p.bytes[row.offset] = v;
        break;
    }
    case PrefKind::Word: {
        WORD v = 0;
        if (GetRegWord(key, name, v)) p.SetWord(row.offset, std::int16_t(v));
        break;
    }
    case PrefKind::Dword: {
        DWORD v = 0;
        if (GetRegDword(key, name, v)) p.SetDword(row.offset, std::int32_t(v));
        break;
    }
    case PrefKind::Text:
        GetRegStringNoDefault(key, name, reinterpret_cast<char*>(p.bytes + row.offset), P::kTextSize);
        // Forces a terminator into the last byte whatever the read left there, so the field can
        // always be used as a C string.
        p.bytes[row.offset + P::kTextSize - 1] = 0;
        break;
    case PrefKind::Engraver:
        QueryRegValue(key, name, p.bytes + row.offset, sizeof(EngraverSettings));
        break;
    // Reads all three values of a font together, because the reference is put back as a whole. The
    // current face's name serves as the fallback text, so a missing name resolves to the same
    // font. A name that is not installed leaves the face number as it was, while size and style
    // are still taken.
    case PrefKind::FontFace: {
        FontRef ref = p.Font((row.offset - P::kFonts) / 6);
        char face[P::kTextSize];
        GetRegString(key, name, faceNameOf(ref).c_str(), face, sizeof face);
        WORD size = ref.size;
        if (GetRegWord(key, (row.name + "-size").c_str(), size)) ref.size = size;
        BYTE style = ref.style;
        if (GetRegByte(key, (row.name + "-face").c_str(), style)) ref.style = style;
        if (int found = findFace(face); found >= 0) ref.face = std::uint16_t(found);
        p.SetFont((row.offset - P::kFonts) / 6, ref);
        break;
    }
    case PrefKind::FontSize:
    case PrefKind::FontStyle: break;  // read with the face
    }
}

// The explicit length of 4 keeps the zero bytes, which a plain C string conversion would cut off:
// 60 is stored as one byte of 3C and three zero bytes.
RegValueData dwordValue(const std::string& name, DWORD v) {
    return RegValueData{name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4)};
}

// The counterpart of readRow. Flags, bytes, words and font sizes and styles are all widened to a
// REG_DWORD, so the width in the store says nothing of the width in the record.
RegValueData rowValue(const Row& row, const Preferences& p) {
    switch (row.kind) {
    case PrefKind::Flag:
    case PrefKind::Byte:
    case PrefKind::FontStyle: return dwordValue(row.name, p.Byte(row.offset));
    case PrefKind::Word:
    // The word is sign-extended, so a Sync Device of -1 is written as FFFFFFFF and not as
    // 0000FFFF.
    case PrefKind::FontSize: return dwordValue(row.name, DWORD(std::int32_t(p.Word(row.offset))));
    case PrefKind::Dword: return dwordValue(row.name, DWORD(p.Dword(row.offset)));
    // The terminator is added by hand, as the data of a REG_SZ value counts its closing zero.
    case PrefKind::Text: return RegValueData{row.name, REG_SZ, std::string(p.Text(row.offset)) + '\0'};
    case PrefKind::Engraver:
        return RegValueData{row.name, REG_BINARY,
                            std::string(reinterpret_cast<const char*>(p.bytes + row.offset), sizeof(EngraverSettings))};
    case PrefKind::FontFace: {
        FontRef ref = p.Font((row.offset - P::kFonts) / 6);
        // The name is stored and not the id, since the id is only a position in the list of
        // installed fonts and can mean another font once that list changes.
        return RegValueData{row.name, REG_SZ, faceNameOf(ref) + '\0'};
    }
    }
    return {};
}

std::string hexOf(const std::uint8_t* data, int size) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < size; ++i) {
        // High half first, two digits a byte: 0x2F gives "2F".
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}

}  // namespace

// ---- fields -----------------------------------------------------------------------------------

std::int16_t Preferences::Word(int offset) const {
    // Words lie low byte first and are put together byte by byte, so a field may start at an odd
    // offset. The bytes 00 04 give 1024, and FF FF gives -1.
    return std::int16_t(std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8)));
}

std::int32_t Preferences::Dword(int offset) const {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    std::uint32_t v = std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8) |
                      (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
    return std::int32_t(v);
}

FontRef Preferences::Font(int index) const {
    const int at = kFonts + 6 * index;
    return FontRef{std::uint16_t(Word(at)), std::uint16_t(Word(at + 2)), bytes[at + 4], bytes[at + 5]};
}

// A view into the record, not a copy, so it is valid only as long as the record. Writes through it
// bypass Changed, which costs nothing as long as PublishGlobals reads no engraver field.
EngraverSettings& Preferences::Engraver() { return *reinterpret_cast<EngraverSettings*>(bytes + kEngraver); }
const EngraverSettings& Preferences::Engraver() const {
    return *reinterpret_cast<const EngraverSettings*>(bytes + kEngraver);
}

// As in the other setters, the offset is not checked: the caller must pass one whose whole field
// lies inside the record.
void Preferences::SetByte(int offset, std::uint8_t v) {
    bytes[offset] = v;
    Changed();
}

void Preferences::SetWord(int offset, std::int16_t v) {
    const auto u = std::uint16_t(v);
    // Low byte first, to match Word: 1440 is 05A0 in hex and is stored as A0 05.
    bytes[offset] = std::uint8_t(u);
    bytes[offset + 1] = std::uint8_t(u >> 8);
    Changed();
}

void Preferences::SetDword(int offset, std::int32_t v) {
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = std::uint8_t(u >> (8 * i));
    Changed();
}

void Preferences::SetText(int offset, const char* text) {
    // The whole field is cleared first so that no tail of a longer old text remains. For the same
    // reason the text passed in must not point into this field. A null text stores an empty one.
    std::memset(bytes + offset, 0, kTextSize);
    fw::CopyText(reinterpret_cast<char*>(bytes + offset), kTextSize, text ? text : "");
    Changed();
}

// Changes the record only; the table of current fonts follows when MakeFontsCurrent is called.
// Style and pad are written after the last publish, which is harmless because no font field is
// mirrored.
void Preferences::SetFont(int index, const FontRef& ref) {
    const int at = kFonts + 6 * index;
    SetWord(at, std::int16_t(ref.face));
    SetWord(at + 2, std::int16_t(ref.size));
    bytes[at + 4] = ref.style;
    bytes[at + 5] = ref.pad;
}

void Preferences::Changed() {
    // Keeps a scratch record, such as the one used for the import, from overwriting the live
    // globals with values that may yet be rejected.
    if (this == &g_preferences) PublishGlobals();
}

// The copy goes one way, from the record to the globals. A field mirrored elsewhere has to be
// added here, or a change to it shows only in the record. Role colours 0 to 7 are the voices, 8
// the inactive and 9 the selected items.
void Preferences::PublishGlobals() const {
    g_platform.metricUnits = Byte(kMetric) != 0;
    g_platform.noteNameStyle = Byte(kNoteNameType);
    g_platform.octaveNumberOffset = Byte(kMiddleC);
    g_ui.listUnnamedEntries = Byte(kAllPopupNames) != 0;
    for (int i = 0; i < 8; ++i) g_draw.roleColors[i] = Byte(kVoiceColors + i);
    g_draw.roleColors[8] = Byte(kInactiveItems);
    g_draw.roleColors[9] = Byte(kSelectedItems);
}

// ---- defaults --------------------------------------------------------------------------------

void Preferences::SetDefaults() {
    // Clears all but the first two bytes, and must come before the tables below, which rely on
    // every field they leave out being zero. All writes here go directly to the bytes, so nothing
    // is published; the globals follow at the next setter call or PublishGlobals.
    std::memset(bytes + 2, 0, kSize - 2);
    auto put16 = [this](int at, std::int16_t v) {
        bytes[at] = std::uint8_t(std::uint16_t(v));
        bytes[at + 1] = std::uint8_t(std::uint16_t(v) >> 8);
    };
    auto put32 = [this](int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    };
    put16(kRecordSize, kSize);
    put16(kVersion, kCurrentVersion);
    put16(kVersionCopy, kCurrentVersion);
    for (const ByteDefault& d : kByteDefaults) bytes[d.offset] = d.value;
    // The 17 colours are consecutive bytes, so the order of the table must follow the order of the
    // fields from kCellBody on.
    for (int i = 0; i < 17; ++i) bytes[kCellBody + i] = kThemeColorDefaults[i];
    for (const WordDefault& d : kWordDefaults) put16(d.offset, d.value);
    for (int i = 0; i < 16; ++i) put16(kDynamicsVelocities + 2 * i, kDynamicsDefaults[i]);
    put32(kThruPatch, -1);
    put32(kBitDepth, 16);
    put32(kBufferSize, 512);
    InitEngraverSettings(Engraver());
}

// Fills the record's fonts from the two faces named in the string table. The language's size
// offset is added to every text size but not to the music font's 24. It must not exceed the size
// downwards, as the sum is stored unsigned: 9 with -10 would become 65535.
void Preferences::SetDefaultFonts(int languageSizeOffset) {
    const CFontList* list = GetFontList();
    std::string serifName, musicName;
    fw::LoadStringResource(kSerifFontString, serifName);
    fw::LoadStringResource(kMusicFontString, musicName);
    FontRef serif, music;
    if (list) {
        list->FindFace(serifName.c_str(), &serif, true);
        list->FindFace(musicName.c_str(), &music, true);
    } else {
        serif.face = music.face = 0;
    }
    auto ref = [languageSizeOffset](const FontRef& face, int size, std::uint8_t style) {
        return FontRef{face.face, std::uint16_t(size + languageSizeOffset), style, 0};
    };
    // Zeroes every slot first, because not all of them are set below: slot 13, for one, stays at
    // face 0 and size 0.
    for (int i = 0; i < kFontCount; ++i) SetFont(i, FontRef{0, 0, 0, 0});
    // The numbers are positions in kFontKinds: 5 is "BarNumber", 8 "Tablature", 10 "Tempo", 11
    // "Meter" and 12 "MultiRest". Slots 14 and 15 lie beyond the stored fonts and have no row in
    // the tree.
    for (int i : {0, 1, 2, 3, 4, 6, 7, 9}) SetFont(i, ref(serif, 12, 0));
    SetFont(5, ref(serif, 9, 0));
    SetFont(8, ref(serif, 9, 0));
    SetFont(10, ref(serif, 12, 1));
    SetFont(11, FontRef{music.face, 24, 0, 0});
    SetFont(12, ref(serif, 12, 1));
    SetFont(14, ref(serif, 12, 0));
    SetFont(15, ref(serif, 10, 0));
}

void Preferences::MakeFontsCurrent() const {
    FontRef* table = DefaultFontTable();
    // The table must have room for kFontCount entries. It receives copies, so a later SetFont
    // needs another call before it shows.
    for (int i = 0; i < kFontCount; ++i) table[i] = Font(i);
}

// ---- the settings tree -----------------------------------------------------------------------

bool Preferences::Init() {
    // The names from the string table go in first, so that a library without a stored name keeps
    // its default when Load runs over the record.
    for (int i = 0; i < kLibraryCount; ++i) {
        std::string name;
        fw::LoadStringResource(kLibraryNameStrings + UINT(i), name);
        SetText(kLibraryNames + kTextSize * i, name.c_str());
    }
    // Load sets this back to 0 when it finds the program's key, so the 1 is meant to survive only
    // where there was nothing to load.
    SetByte(kAskAudioEngine, 1);

    // Load fails only when the program's own key cannot be opened, which is taken as the first run
    // of this version.
    if (!Load()) {
        ImportOlderVersion();
        SetByte(kFirstRun, 1);
        Engraver().SetWord(EngraverSettings::kAccidentalToNote, 0);
    }

    // Repairs of what was loaded.
    SetWord(kThruTranspose, 0);
    // The thru patch and the transpose above are reset at every start, although both are saved and
    // loaded with the rest.
    SetDword(kThruPatch, -1);
    if (Word(kCountBars) < 1) SetWord(kCountBars, 1);
    if (Byte(kSaveMinutes) < 1) SetByte(kSaveMinutes, 1);
    EngraverSettings& engraver = Engraver();
    engraver.SetWord(16, 1440);
    // A ledger line width of 0 counts as not set and takes the staff line width.
    if (engraver.GetWord(EngraverSettings::kLedgerLineWidth) == 0)
        engraver.SetWord(EngraverSettings::kLedgerLineWidth, engraver.GetWord(EngraverSettings::kStaffLineWidth));
    for (int i = 0; i < kLibraryCount; ++i) {
        // A second pass over the names: the load or the import may have replaced a default with an
        // empty text.
        if (Text(kLibraryNames + kTextSize * i)[0]) continue;
        std::string name;
        fw::LoadStringResource(kLibraryNameStrings + UINT(i), name);
        SetText(kLibraryNames + kTextSize * i, name.c_str());
    }
    const FontRef fallback = defaultTextFont();
    for (int i = 0; i < kFontCount; ++i) {
        FontRef ref = Font(i);
        // Only the stored fonts take the fallback for a size of 0. The slots after them may be
        // empty on purpose, as slot 13 is by default, and stay so.
        if (i < kStoredFonts && ref.size == 0) ref = fallback;
        // A font id from the store or an older record that names no installed font would
        // index past the font list: it takes the default text font's face.
        if (GetFontList() && !isInstalledFace(ref.face) && ref.size != 0) ref.face = fallback.face;
        SetFont(i, ref);
    }
    SetByte(kResetModWheel, 1);

    // A record older than the theme block, or without audio settings, gets their defaults.
    if (Word(kVersion) < 1024 || Dword(kBufferSize) == 0) {
        // The test uses the version that was loaded, so the current one must not be stamped before
        // this point. Either condition resets everything here: a recent record with a buffer size
        // of 0 also loses its theme colours and its staccato and tenuto values. The clear comes
        // before the colours, which lie inside the block.
        std::memset(bytes + kThemeBlock, 0, kThemeBlockSize);
        SetByte(kRests, 1);
        SetByte(kCorrect, 0);
        SetByte(kAugmented, 1);
        SetByte(kSaveMinutes, 1);
        SetByte(kTuplets, 1);
        SetByte(kStaccatoValue, 50);
        SetByte(kTenutoValue, 90);
        SetByte(kRecordFlags, 0);
        for (int i = 0; i < 17; ++i) bytes[kCellBody + i] = kThemeColorDefaults[i];
        SetDword(kBufferSize, 512);
        SetDword(kBitDepth, 16);
    }
    // SetDefaults leaves this field at 0, so a fresh record gets its 100 here, as does a stored 0.
    if (Byte(kExtractPercentage) == 0) SetByte(kExtractPercentage, 100);

    // The plug-in folder: the machine's setting, else the user's own.
    std::string vstFolder;
    {
        RegKeyRecord key;
        char path[260] = {};
        if (OpenRegKey(key, "Software\\VST", nullptr, KEY_READ, HKEY_LOCAL_MACHINE) &&
            GetRegStringNoDefault(key, "VSTPluginsPath", path, sizeof path))
            vstFolder = path;
    }
    if (vstFolder.empty()) {
        const char* home = std::getenv("HOME");
        // With HOME at /home/u this gives /home/u/.vst, and with HOME unset or empty /tmp/.vst.
        // The path is kept in the program's own text encoding and turned back to UTF-8 to make the
        // folder.
        vstFolder = fw::FromUtf8(std::string(home && *home ? home : "/tmp") + "/.vst");
        fw::MakeFolders(fw::ToUtf8(vstFolder));
    }
    // A folder already in the record wins over both the machine's setting and the one just built.
    if (!Text(kVstFolder)[0]) SetText(kVstFolder, vstFolder.c_str());

    // Has to follow the repairs above, as they may have replaced the colours that the theme is
    // loaded with.
    ApplyTheme();

    SetWord(kVersion, kCurrentVersion);
    SetWord(kRecordSize, kSize);
    // Catches a record that is recent and has a buffer size but no bit depth, which the block
    // above lets pass.
    if (Dword(kBitDepth) == 0) SetDword(kBitDepth, 16);
    PublishGlobals();
    return true;
}

// Returns false, with the record untouched, only if the program's key cannot be opened. A missing
// key below it is no failure: its rows are skipped and keep the values they had.
bool Preferences::Load() {
    RegKeyRecord program;
    if (!OpenRegKey(program, programKey().c_str(), nullptr, KEY_READ, HKEY_CURRENT_USER)) return false;
    const std::vector<Row>& rows = storedRows();
    // Each turn handles one run of rows with the same key. Row 0, the version, is a run by itself;
    // the next runs from i = 1 to end = 27, the 26 values of "Auto Flags", which are read through
    // one opened key.
    for (std::size_t i = 0; i < rows.size();) {
        const char* keyName = rows[i].key;
        std::size_t end = i;
        while (end < rows.size() && std::strcmp(rows[end].key, keyName) == 0) ++end;
        RegKeyRecord key;
        if (OpenRegKey(key, programKey().c_str(), keyName, KEY_READ, HKEY_CURRENT_USER))
            for (std::size_t r = i; r < end; ++r) readRow(key, rows[r], *this);
        i = end;
    }
    SetByte(kAskAudioEngine, 0);
    return true;
}

// Gives no sign of failure: without the program's key nothing is written, and a lower key that
// cannot be opened is passed over while the others are still saved.
void Preferences::Save() const {
    RegKeyRecord program;
    if (!OpenRegKey(program, programKey().c_str(), nullptr, KEY_WRITE, HKEY_CURRENT_USER)) return;
    const std::vector<Row>& rows = storedRows();
    // Keys in the order of writing; "Auto Flags" is written in two goes, the second with the
    // values that the autosave settings and the New dialog change.
    struct Step {
        const char* key;
        int pass;  // for "Auto Flags": 1 all but the autosave values, 2 the late ones
    };
    // A key that is added to storedRows needs a step here as well, or its values would be loaded
    // but not saved.
    const Step steps[] = {
        {"", 0},
        {kAutoFlags, 1},
        {"Preferences\\Playback", 0},
        {"Preferences\\Playback\\Metronone", 0},
        {"Preferences\\Playback\\Dynamics", 0},
        {"Preferences\\Playback\\Thru", 0},
        {"Preferences\\Playback\\Record", 0},
        {"Preferences\\Playback\\Record\\Filter", 0},
        {"Preferences\\Libraries", 0},
        {"Preferences\\Theme", 0},
        {"Preferences\\Midi Data Editing", 0},
        {"Preferences\\Font Names", 0},
        {"Preferences\\Path Names\\Libraries", 0},
        {"Preferences\\Engraver", 0},
        {"Preferences\\Extract", 0},
        {"Preferences\\Path Names", 0},
        {kAutoFlags, 2},
        {"Preferences\\Audio", 0},
    };
    for (const Step& step : steps) {
        std::vector<RegValueData> values;
        for (const Row& row : rows) {
            if (std::strcmp(row.key, step.key) != 0) continue;
            // "New Dialog" is late but is not held back from the first pass, so it is written
            // twice. Of the 26 "Auto Flags" values the first pass writes 24 and the second 3.
            const bool late = row.name == "Save" || row.name == "Save Minutes" || row.name == "New Dialog";
            if (step.pass == 1 && (row.name == "Save" || row.name == "Save Minutes")) continue;
            if (step.pass == 2 && !late) continue;
            values.push_back(rowValue(row, *this));
        }
        RegKeyRecord key;
        // The program's own key has an empty name in the table and is opened by passing null for
        // the lower key.
        if (!OpenRegKey(key, programKey().c_str(), *step.key ? step.key : nullptr, KEY_WRITE, HKEY_CURRENT_USER))
            continue;
        // One write per key: each key's values file is replaced whole or not at all.
        RegSetValues(key.hKey, values);
    }
}

// Takes over the settings of the newest older version found. There they are one binary block, so
// it is read into a scratch record and checked before the live record is touched.
void Preferences::ImportOlderVersion() {
    Preferences scratch;
    RegKeyRecord older;
    std::string olderKey;
    for (char digit : {'3', '2', '1'}) {
        olderKey = olderProgramKey(digit);
        if (OpenRegKey(older, olderKey.c_str(), "Preferences", KEY_READ, HKEY_CURRENT_USER)) break;
        // Emptied after each miss, so that after the loop a non-empty path means a key was opened.
        olderKey.clear();
    }
    if (!olderKey.empty()) {
        std::memset(scratch.bytes, 0, kOlderCopySize);
        // The block is accepted only if its version is not above this record's, so the record must
        // still hold the current version from the defaults.
        if (QueryRegValue(older, "General", scratch.bytes, kSize) && scratch.Word(kVersionCopy) <= Word(kVersion)) {
            for (int i = 0; i < kStoredFonts; ++i) {
                const FontRef mine = Font(i);
                // The face number in the old block belongs to the font list of its time, so the
                // name stored beside it decides. If that name is not installed the old number
                // stays, and only a reference marked as having no face takes the one from this
                // record.
                FontRef theirs = scratch.Font(i);
                char face[kTextSize];
                GetRegString(older, kFontKinds[i], faceNameOf(mine).c_str(), face, sizeof face);
                if (int found = findFace(face); found >= 0) theirs.face = std::uint16_t(found);
                if (theirs.face == FontRef::kNoFace) theirs.face = mine.face;
                scratch.SetFont(i, theirs);
            }
            // Only the first kOlderCopySize bytes are taken over; the fields beyond them keep
            // their values. The copy goes past the setters, hence the explicit Changed.
            std::memcpy(bytes, scratch.bytes, kOlderCopySize);
            Changed();
        }
    }
    // Set whether or not anything was imported, so an older version's choice of controller is not
    // kept.
    SetByte(kVolumeCtrl, 7);
}

// Hands over the bitmaps and the cell and menu colours. The voice, selected and inactive colours
// reach the drawing code through PublishGlobals instead, so a full change of theme needs both.
void Preferences::ApplyTheme() const {
    g_theme.Load(Text(kPanelBitmap), Text(kDockBitmap), Byte(kCellBody), Byte(kCellText), Byte(kMenuBody),
                 Byte(kMenuText));
    // The preferences pages' texture.
    g_ui.prefPagesTexture = Byte(kTexture);
}

// Lists what Save would write, taken from the record without opening the store. The width is the
// field's size in the record: a byte counts 1 although it is stored as a REG_DWORD.
std::vector<Preferences::StoredValue> Preferences::DescribeStoredValues() const {
    std::vector<StoredValue> out;
    for (const Row& row : storedRows()) {
        std::string key = programKey();
        // The version row has an empty key, and the test keeps a trailing backslash off its path.
        if (*row.key) key += std::string("\\") + row.key;
        std::string value;
        int width = 1;
        switch (row.kind) {
        case PrefKind::Flag:
        case PrefKind::Byte:
        case PrefKind::FontStyle: value = std::to_string(Byte(row.offset)); break;
        case PrefKind::Word:
        case PrefKind::FontSize:
            value = std::to_string(Word(row.offset));
            width = 2;
            break;
        case PrefKind::Dword:
            value = std::to_string(Dword(row.offset));
            width = 4;
            break;
        case PrefKind::Text:
            value = Text(row.offset);
            width = kTextSize;
            break;
        case PrefKind::Engraver:
            value = hexOf(bytes + row.offset, int(sizeof(EngraverSettings)));
            width = int(sizeof(EngraverSettings));
            break;
        case PrefKind::FontFace:
            // The value shown is the resolved font name, while offset and width describe the
            // two-byte id behind it. Size and style follow as rows of their own.
            value = faceNameOf(Font((row.offset - kFonts) / 6));
            width = 2;
            break;
        }
        out.push_back(StoredValue{row.offset, width, row.kind == PrefKind::Flag, key, row.name, value});
    }
    return out;
}
