/*
 * Keeps a track's settings in one fixed-size byte record and reads and changes them by offset,
 * with several small values packed into shared bytes. Init fills a new record, and the setters for
 * clef and staff kind keep the values that depend on them in step. WriteChunk and ReadChunk carry
 * the record through the "TRAK" chunk field by field in one fixed order, so a change to one needs
 * the same change in the other. TrackBehaviour is the link by which the item class table reaches
 * them.
 */
#include "model/Track.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "model/Articulation.h"
#include "libraries/DrumLib.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"

namespace {

constexpr std::uint32_t kTrakTag = MakeChunkTag("TRAK");
constexpr std::uint8_t kDefaultDrumKeys[8] = {35, 38, 41, 42, 46, 47, 49, 51};

void CopyName(char* dest, const char* text) {
    // Clearing the whole field first leaves zeros after the text, and WriteChunk stores the field
    // at full length. A null text gives an empty name.
    std::memset(dest, 0, CTrack::kNameLength);
    if (text) fw::CopyText(dest, CTrack::kNameLength, text);
}

}  // namespace

const char* DefaultTrackWord() {
    // Loaded on the first call and kept, so the returned pointer stays valid for later callers; a
    // missing or empty string resource gives "Track".
    static const std::string word = [] {
        std::string s;
        if (!fw::LoadStringResource(6015, s) || s.empty()) s = "Track";
        return s;
    }();
    return word.c_str();
}

// --- class ---------------------------------------------------------------------------------

const TrackBehaviour& TrackBehaviour::Instance() {
    static const TrackBehaviour behaviour;
    return behaviour;
}

int TrackBehaviour::GetKind(CScoreItem& item) const { return static_cast<CTrack&>(item).GetStaffKind(); }

void TrackBehaviour::Read(CScoreItem& item, CChunkStream& stream) const { static_cast<CTrack&>(item).ReadChunk(stream); }

void TrackBehaviour::Write(CScoreItem& item, CChunkStream& stream) const {
    static_cast<CTrack&>(item).WriteChunk(stream);
}

void RegisterTrackClass() {
    // The static makes the registration run once, however often Construct calls this.
    static const bool done = ItemClasses().SetBehaviourForCode(CTrack::kTypeCode, &TrackBehaviour::Instance());
    (void)done;
}

CTrack* CTrack::Construct(void* record) {
    RegisterTrackClass();
    return static_cast<CTrack*>(ConstructClass(kTypeCode, record));
}

void CTrack::CopySettings(const CTrack& source) {
    if (&source != this) std::memmove(Bytes(), source.Bytes(), kSize);
}

// --- new track -----------------------------------------------------------------------------

void CTrack::Init(int staffKind, int clef, std::uint16_t lineMask) {
    std::uint8_t flags = GetTrackFlags();
    // Sets bit 4, clears bits 1 and 3 and leaves the other five as the record had them.
    flags = std::uint8_t((flags | 0x10) & ~0x0A);
    SetTrackFlags(flags);
    SetHighRange(127);
    SetLowRange(0);
    SetName("");
    PutByte(kEnharmonic, 0);
    rec::Put<std::int16_t>(this, kLabelOffsets + 0, -30);
    rec::Put<std::int16_t>(this, kLabelOffsets + 2, 90);
    rec::Put<std::int16_t>(this, kLabelOffsets + 4, -30);
    rec::Put<std::int16_t>(this, kLabelOffsets + 6, 90);

    SetLineMask(lineMask);
    PutByte(kStaffSize, 100);
    SetDisplaySwitches(std::uint8_t((GetDisplaySwitches() | 0x3F) & ~0x40));

    PutByte(kClefByte, std::uint8_t(clef));
    PutByte(kTransposedClef, std::uint8_t(clef));

    std::memset(Bytes() + kVoiceDefNames, 0, kVoices * kVoiceDefNameSize);
    std::memset(Bytes() + kSlots, 0, kVoices * kSlotSize);
    for (int v = 0; v < kVoices; ++v) rec::Put<std::int32_t>(Slot(v), kSlotPatch, -1);

    SetVoiceCount(8);
    for (int v = 0; v < kVoices; ++v) rec::Put<std::uint16_t>(Slot(v), kSlotVoiceWord, 0);
    SetVoiceVolume(-1, -1, false);
    SetVoiceBank(-1, -1, false);
    SetVoiceProgram(-1, -1, false);

    // The device list is the MIDI layer's; without it the default port is taken as missing.
    SetDevice(0);

    rec::Put<std::int16_t>(this, kInputPort, -1);
    rec::Put<std::int16_t>(this, kRedirectPort, -1);

    for (int i = 0; i < 8; ++i) PutByte(kDrumKeys + i, kDefaultDrumKeys[i]);
    // Then the drum library's keys in use, in key order, from the first slot on; the slots
    // after the last one filled keep what they hold.
    int slot = 0;
    // With three keys in use, they replace 35, 38 and 41, and 42 to 51 stay in slots 3-7. The loop
    // stops at kDrums slots even if more keys are in use.
    for (int key = 0; key < CDrumLib::kKeys && slot < kDrums; ++key) {
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(key));
        if (!entry->used) continue;
        PutByte(kDrumKeys + slot, std::uint8_t(key));
        PutByte(kDrumPositions + slot, std::uint8_t(entry->position));
        PutByte(kDrumHeads + slot, entry->noteHead);
        PutByte(kDrumVoices + slot, entry->voice);
        ++slot;
    }

    if (staffKind == 2) {
        // Starting from the 0x3F set above, kind 2 leaves 0x16 in the low seven bits, and kind 1,
        // in the branch below, gives 0x76.
        SetDisplaySwitches(std::uint8_t(GetDisplaySwitches() & ~0x29));
    } else if (staffKind == 1) {
        SetDisplaySwitches(std::uint8_t((GetDisplaySwitches() & ~0x09) | 0x40));
    }
    // Comes after the line mask and the clef, which it uses: kind 2 picks its tuning by the number
    // of lines, kind 1 copies the clef. When the record already has this kind, nothing happens
    // here.
    SetStaffKind(staffKind);

    InitMarkPlaybackTable(MarkTable());

    FontRef font;
    if (g_model.currentScore) font = g_model.currentScore->staffLabelFont;
    rec::Put(this, kFont, font);
}

// --- names ---------------------------------------------------------------------------------

char* CTrack::GetName(char* buffer, bool keepEmpty) {
    std::memcpy(buffer, Bytes() + kName, kNameLength);
    buffer[kNameLength - 1] = 0;
    // The index counts from 0 and the name from 1, so the first track without a name becomes
    // "Track 1" when the default word is in use. keepEmpty hands back the empty text instead.
    if (buffer[0] == 0 && !keepEmpty) std::sprintf(buffer, "%s %d", DefaultTrackWord(), GetIndex() + 1);
    return buffer;
}

void CTrack::SetName(const char* text) { CopyName(reinterpret_cast<char*>(Bytes() + kName), text); }

void CTrack::SetAbbreviation(const char* text) { CopyName(reinterpret_cast<char*>(Bytes() + kAbbreviation), text); }

int CTrack::SplitLabelLines(char* out, const char* text) {
    int lines = 1;
    for (; *text; ++text, ++out) {
        // One character replaces one, so out needs as much room as text with its NUL. "Violin,I"
        // gives 2 lines and an empty text 1.
        if (*text == ',') {
            *out = '\n';
            ++lines;
        } else {
            *out = *text;
        }
    }
    *out = 0;
    return lines;
}

// --- staff kind, clef, range ---------------------------------------------------------------

void CTrack::SetStaffKind(int kind) {
    // Setting the same kind again must not reset a tuning or transposition that was changed since.
    if (kind == GetStaffKind()) return;
    // The kind sits in the top three bits; the mask keeps the key-at-start bit and the voice count
    // below it: 0x11 with kind 2 becomes 0x51.
    PutByte(kFlags87, std::uint8_t((Byte(kFlags87) & 0x1F) | ((kind & 7) << 5)));
    if (kind == 2) {
        SetDefaultTuning();
    } else if (kind == 1) {
        SetTransposition(0);
        PutByte(kTransposedClef, GetClef());
    }
}

void CTrack::SetClef(int clef) {
    // Stored before the kind is set, since SetStaffKind copies this byte to the transposed clef
    // when the staff turns into kind 1.
    PutByte(kClefByte, std::uint8_t(clef));
    SetStaffKind(clef == 11 || clef == 12 ? 1 : (clef == 13 ? 2 : 0));
}

std::uint8_t CTrack::GetShownClef() const {
    return (IsTransposedDisplay() && IsStandardStaff()) ? Byte(kTransposedClef) : GetClef();
}

std::uint8_t CTrack::GetTransposedClef() const { return IsStandardStaff() ? Byte(kTransposedClef) : GetClef(); }

void CTrack::SetTransposedClef(int clef) { PutByte(kTransposedClef, IsTablatureStaff() ? 13 : std::uint8_t(clef)); }

int CTrack::GetDisplayShift() const {
    return (IsTransposedDisplay() && IsStandardStaff()) ? -GetTransposition() : 0;
}

int CTrack::GetHighRange() const {
    return Byte(kHighKey) + ((IsTransposedDisplay() && IsStandardStaff()) ? GetTransposition() : 0);
}

int CTrack::GetLowRange() const {
    return Byte(kLowKey) + ((IsTransposedDisplay() && IsStandardStaff()) ? GetTransposition() : 0);
}

bool CTrack::GetEnharmonicFlag(int which) const {
    if (which != 0 && which != 1) return false;
    return (Byte(kEnharmonic) >> which) & 1;
}

void CTrack::SetEnharmonicFlag(int which, bool on) {
    if (which != 0 && which != 1) return;
    const std::uint8_t bit = std::uint8_t(1u << which);
    PutByte(kEnharmonic, on ? std::uint8_t(Byte(kEnharmonic) | bit) : std::uint8_t(Byte(kEnharmonic) & ~bit));
}

void CTrack::GetTrackFont(FontRef* out) {
    FontRef font = rec::Get<FontRef>(this, kFont);
    // Size 0 means no font yet: the score's label font is copied into the record, and from then
    // on, if that font has a size, the track keeps its own copy whatever the score's font becomes.
    if (font.size == 0 && g_model.currentScore) {
        font = g_model.currentScore->staffLabelFont;
        rec::Put(this, kFont, font);
    }
    *out = font;
}

// --- drums and strings ---------------------------------------------------------------------

int CTrack::FindDrumByKey(int key, int voice) const {
    for (int i = 0; i < kDrums; ++i)
        if (GetDrumKey(i) == key && GetDrumVoice(i) == voice) return i;
    return -1;
}

int CTrack::FindDrumByPosition(int pos, int voice) const {
    for (int i = 0; i < kDrums; ++i)
        if (GetDrumPosition(i) == pos && GetDrumVoice(i) == voice) return i;
    return -1;
}

int CTrack::GetDrumKeyAtPosition(int pos, int voice) const {
    int i = FindDrumByPosition(pos, voice);
    // When the asked voice has nothing at this position, the voices are tried from 0 up; 0 comes
    // back when none has.
    for (int v = 0; i < 0 && v < kVoices; ++v) i = FindDrumByPosition(pos, v);
    return i < 0 ? 0 : GetDrumKey(i);
}

int CTrack::GetLinePositions(int* out) {
    const std::uint16_t mask = GetLineMask();
    int n = 0;
    // Goes from the top bit down and stops at eight lines. Bit 8 is position 0, so bits 10 to 6
    // give 4, 2, 0, -2, -4.
    for (int b = 15; b >= 0 && n < 8; --b)
        if (mask & (1u << b)) out[n++] = 2 * (b - 8);
    // Also refreshes the line count in the high half of the byte, which WriteChunk stores; five
    // lines put 5 there and the low half is kept.
    PutByte(kStrings, std::uint8_t((Byte(kStrings) & 0x0F) | (n << 4)));
    return n;
}

void CTrack::SetDefaultTuning() {
    const std::uint16_t mask = GetLineMask();
    int n = 0;
    for (int b = 15; b >= 0 && n < 8; --b)
        if (mask & (1u << b)) ++n;
    static const std::uint8_t six[] = {76, 71, 67, 62, 57, 52};
    static const std::uint8_t five[] = {55, 50, 45, 40, 35};
    if (n == 6) {
        for (int i = 0; i < 6; ++i) SetStringTuning(i, six[i]);
    } else if (n == 4) {
        // Four lines take the first four values of the five-line tuning, leaving out 35.
        for (int i = 0; i < 4; ++i) SetStringTuning(i, five[i]);
    } else if (n == 5) {
        for (int i = 0; i < 5; ++i) SetStringTuning(i, five[i]);
    } else {
        for (int i = 0; i < 8; ++i) SetStringTuning(i, 60);
    }
}

// --- "TRAK" --------------------------------------------------------------------------------

void CTrack::WriteChunk(CChunkStream& s) {
    s.BeginChunk(kTrakTag, -1);
    s.WriteBytes(Bytes() + kName, kNameLength);
    s.WriteBytes(Bytes() + kAbbreviation, kNameLength);
    for (int i = 0; i < 4; ++i) s.WriteCoord(Word(kLabelOffsets + 2 * i));
    s.WriteByte(Byte(kKept84));
    s.WriteByte(Byte(kKept85));
    // Flags go out as one byte per bit, bit 0 first; the bits lambda in ReadChunk packs them
    // again.
    for (int bit = 0; bit < 8; ++bit) s.WriteByte((GetTrackFlags() >> bit) & 1);
    s.WriteByte(IsKeyOnlyAtStart() ? 1 : 0);
    s.WriteByte(std::uint8_t(GetVoiceCount()));
    s.WriteByte(std::uint8_t(GetStaffKind()));
    s.WriteByte(Byte(kEnharmonic));
    s.WriteByte(Byte(kInstrument));
    s.WriteByte(Byte(kTransposition));
    s.WriteByte(Byte(kHighKey));
    s.WriteByte(Byte(kLowKey));
    s.WriteByte(Byte(kClefByte));
    s.WriteByte(Byte(kTransposedClef));
    s.WriteByte(Byte(kKeyByte));
    s.WriteByte(Byte(kStaffSize));
    for (int bit = 0; bit < 8; ++bit) s.WriteByte((GetDisplaySwitches() >> bit) & 1);
    s.WriteByte(Byte(kStrings) & 0x0F);
    s.WriteByte(Byte(kStrings) >> 4);
    s.WriteWord(GetLineMask());
    s.WriteBytes(Bytes() + kTuning, 8);
    // The port of the first voice is written for every voice, so ports that differ between slots
    // come back equal after a save and load.
    const std::uint16_t port = rec::Get<std::uint16_t>(Slot(0), kSlotPort);
    for (int v = 0; v < kVoices; ++v) {
        const std::uint8_t* slot = Slot(v);
        s.WriteWord(rec::Get<std::uint16_t>(slot, kSlotVoiceWord));
        s.WriteWord(port);
        s.WriteByte(0);
        s.WriteByte(slot[kSlotChannel]);
        s.WriteByte(slot[kSlotVolume]);
        s.WriteByte(slot[kSlotPitchOffset]);
        s.WriteByte(slot[kSlotPan]);
        s.WriteByte(0);
        s.WriteByte(0);
        s.WriteByte(0);
        s.WriteLong(rec::Get<std::uint32_t>(slot, kSlotPatch));
    }
    s.WriteBytes(Bytes() + kStems, 8);
    s.WriteBytes(Bytes() + kDrumPositions, kDrums);
    s.WriteBytes(Bytes() + kDrumHeads, kDrums);
    s.WriteBytes(Bytes() + kDrumKeys, kDrums);
    s.WriteBytes(Bytes() + kDrumVoices, kDrums);
    for (int v = 0; v < kVoices; ++v) s.WriteString(GetVoiceDefName(v));
    s.WriteWord(Word(kInputPort));
    s.WriteWord(Word(kRedirectPort));
    MarkPlaybackTable& table = MarkTable();
    s.WriteWord(table.GetHeadWord());
    s.WriteWord(kStoredMarkEntries);
    for (int i = 0; i < MarkPlaybackTable::kEntries; ++i) {
        if (i >= 32 && i < 61) continue;
        // Entries 32-60 are left out, so the place in the stream is not the index: entry 61 is the
        // 33rd written. The index stamped into the entry keeps the link, and the stamp changes the
        // live table too.
        table.Entry(i).bytes[MarkPlayback::kIndexByte] = std::uint8_t(i);
        WriteMarkPlayback(table.Entry(i), s);
    }
    s.EndChunk(-1);
}

void CTrack::ReadChunk(CChunkStream& s) {
    const int v = g_model.loadedFileVersion;
    const int r = g_model.loadedFileMinor;
    // Files of other versions below 1024 hold the fields without a chunk header, so BeginReadChunk
    // and EndReadChunk must be skipped for them as a pair.
    const bool headed = v >= 1024 || v == 921;
    if (headed) s.BeginReadChunk(kTrakTag);

    // The read starts from the value now in the record, so a read that stores nothing leaves the
    // field as it was.
    auto byte = [&](int at) {
        std::uint8_t b = Byte(at);
        s.ReadByteTo(&b);
        PutByte(at, b);
    };
    auto bits = [&](int at) {
        std::uint8_t value = Byte(at);
        for (int bit = 0; bit < 8; ++bit) {
            std::uint8_t b = (value >> bit) & 1;
            s.ReadByteTo(&b);
            value = b ? std::uint8_t(value | (1u << bit)) : std::uint8_t(value & ~(1u << bit));
        }
        PutByte(at, value);
    };

    s.ReadBytes(Bytes() + kName, kNameLength);
    s.ReadBytes(Bytes() + kAbbreviation, kNameLength);
    // The file's bytes may fill the whole field, so the last one is set to NUL.
    Bytes()[kName + kNameLength - 1] = 0;
    Bytes()[kAbbreviation + kNameLength - 1] = 0;
    for (int i = 0; i < 4; ++i) {
        std::int16_t c = Word(kLabelOffsets + 2 * i);
        s.ReadCoordTo(&c);
        rec::Put(this, kLabelOffsets + 2 * i, c);
    }
    byte(kKept84);
    byte(kKept85);
    bits(kFlags86);
    std::uint8_t keyStart = Byte(kFlags87) & 1, voiceLimit = std::uint8_t(GetVoiceCount()),
                 kind = std::uint8_t(GetStaffKind());
    s.ReadByteTo(&keyStart);
    s.ReadByteTo(&voiceLimit);
    s.ReadByteTo(&kind);
    // Packs key-at-start into bit 0, the voice count into bits 1-4 and the kind into bits 5-7: 1,
    // 8 and 2 give 0x51. Writing the byte directly avoids the resets SetStaffKind makes.
    PutByte(kFlags87, std::uint8_t((keyStart ? 1 : 0) | ((voiceLimit & 0x0F) << 1) | ((kind & 7) << 5)));
    byte(kEnharmonic);
    // Before version 1040, minor 21, bit 0 speaks for both flags, so bit 1 is switched on with it.
    if ((v < 1040 || (v == 1040 && r < 21)) && (Byte(kEnharmonic) & 1))
        PutByte(kEnharmonic, std::uint8_t(Byte(kEnharmonic) | 2));
    byte(kInstrument);
    byte(kTransposition);
    byte(kHighKey);
    byte(kLowKey);
    byte(kClefByte);
    byte(kTransposedClef);
    byte(kKeyByte);
    byte(kStaffSize);
    bits(kDisplay);
    std::uint8_t offset = Byte(kStrings) & 0x0F, lines = Byte(kStrings) >> 4;
    s.ReadByteTo(&offset);
    s.ReadByteTo(&lines);
    PutByte(kStrings, std::uint8_t((offset & 0x0F) | ((lines & 0x0F) << 4)));
    std::uint16_t mask = GetLineMask();
    s.ReadWordTo(&mask);
    SetLineMask(mask);
    s.ReadBytes(Bytes() + kTuning, 8);
    for (int voice = 0; voice < kVoices; ++voice) {
        std::uint8_t* slot = Slot(voice);
        std::uint16_t word = rec::Get<std::uint16_t>(slot, kSlotVoiceWord);
        std::uint16_t port = rec::Get<std::uint16_t>(slot, kSlotPort);
        s.ReadWordTo(&word);
        s.ReadWordTo(&port);
        rec::Put(slot, kSlotVoiceWord, word);
        rec::Put(slot, kSlotPort, port);
        s.ReadByte();
        s.ReadByteTo(&slot[kSlotChannel]);
        s.ReadByteTo(&slot[kSlotVolume]);
        s.ReadByteTo(&slot[kSlotPitchOffset]);
        s.ReadByteTo(&slot[kSlotPan]);
        s.ReadByte();
        s.ReadByte();
        s.ReadByte();
        std::uint32_t patch = rec::Get<std::uint32_t>(slot, kSlotPatch);
        s.ReadLongTo(&patch);
        rec::Put(slot, kSlotPatch, patch);
    }
    s.ReadBytes(Bytes() + kStems, 8);
    s.ReadBytes(Bytes() + kDrumPositions, kDrums);
    s.ReadBytes(Bytes() + kDrumHeads, kDrums);
    s.ReadBytes(Bytes() + kDrumKeys, kDrums);
    s.ReadBytes(Bytes() + kDrumVoices, kDrums);

    // Older files end before these fields, so the defaults go in first and the early returns below
    // leave them standing.
    rec::Put<std::int16_t>(this, kInputPort, -1);
    rec::Put<std::int16_t>(this, kRedirectPort, -1);
    std::memset(Bytes() + kVoiceDefNames, 0, kVoices * kVoiceDefNameSize);
    InitMarkPlaybackTable(MarkTable());

    // This version has the chunk header, so its chunk is closed here; the other versions below
    // 1024 have none to close.
    if (v == 921) {
        s.EndReadChunk();
        return;
    }
    if (v < 1024) return;

    for (int voice = 0; voice < kVoices; ++voice)
        s.ReadString(reinterpret_cast<char*>(Bytes() + kVoiceDefNames + voice * kVoiceDefNameSize), kVoiceDefNameSize);
    std::int16_t port = -1;
    s.ReadWordTo(&port);
    rec::Put(this, kInputPort, port);
    port = -1;
    s.ReadWordTo(&port);
    rec::Put(this, kRedirectPort, port);
    if (v >= 1026) {
        MarkPlaybackTable& table = MarkTable();
        std::uint16_t head = table.GetHeadWord();
        s.ReadWordTo(&head);
        table.SetHeadWord(head);
        ReadMarkPlaybackEntries(table, s, v > 1026 || r > 5);
    }
    // Files of 0x400 and 0x401 fill the table from the audio engine's sound definitions, which
    // are not part of the score model; they keep the defaults here.
    s.EndReadChunk();
}
