/*
 * Converts the dynamic, hairpin and expression records between memory and stored form, and carries
 * out the longer operations of their views. Each class lists its flag bytes and multi-byte fields
 * in a kFields table, which Convert walks in place, so a record must go through it exactly once in
 * each direction. Text and font access is checked against the record's own size. A mark's play
 * kind and controller come from the track's device through PlayKindForTrack or from an older
 * file's code through ConvertOldPlayKind; the expression instead looks up its display text in the
 * track's mark playback entries.
 */
#include "model/PlaybackMarks.h"

#include <algorithm>
#include <cstring>

#include "model/Articulation.h"
#include "model/BitOrder.h"
#include "model/Preferences.h"
#include "model/Track.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"

namespace {

// The flag-byte layouts, by MarkField::layout.
inline constexpr BitLayout kDynamicFlags{1, 2, 1, 4};
// The order is the layout number used in the kFields tables: 0 for the dynamic, 1 for the hairpin,
// 2 and 3 for the expression's two flag bytes. A change of order must be made in those tables too.
const BitLayout* const kLayouts[] = {&kDynamicFlags, &kLayout_2_1_1_1_2_1, &kLayout_2_1_1_4, &kLayout_1_1_3_3};

// Swapping twice restores the word, so both directions share this: 0x0102 becomes 0x0201 and back.
std::int16_t SwappedMarkWord(std::int16_t v) {
    const auto u = std::uint16_t(v);
    return std::int16_t(std::uint16_t(u << 8 | u >> 8));
}

std::uint32_t Swapped32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A field counts only if the record reaches its last byte: a hairpin record of 82 bytes is
// converted up to its font, and its six last coordinates are skipped.
bool Holds(const CBarItem* item, int at, int width) { return item->RecordSizeField() >= at + width; }

void Convert(CBarItem* item, const MarkField* fields, int n, bool toFile) {
    for (int i = 0; i < n; ++i) {
        const MarkField& f = fields[i];
        const auto at = std::size_t(f.at);
        switch (f.kind) {
            case MarkField::Word:
                if (Holds(item, f.at, 2)) rec::Put(item, at, SwappedMarkWord(rec::Get<std::int16_t>(item, at)));
                break;
            case MarkField::Coord:
                if (!Holds(item, f.at, 2)) break;
                // The arithmetic needs the value in memory order, so this way divides before
                // swapping and the other way swaps before multiplying. 480 is stored as 96 and
                // comes back as 480; 483 is also stored as 96, so it loses its remainder.
                if (toFile)
                    rec::Put(item, at, SwappedMarkWord(std::int16_t(rec::Get<std::int16_t>(item, at) / 5)));
                else
                    rec::Put(item, at, std::int16_t(SwappedMarkWord(rec::Get<std::int16_t>(item, at)) * 5));
                break;
            case MarkField::Long:
                if (Holds(item, f.at, 4)) rec::Put(item, at, Swapped32(rec::Get<std::uint32_t>(item, at)));
                break;
            case MarkField::Font:
                if (!Holds(item, f.at, 6)) break;
                rec::Put(item, at, SwappedMarkWord(rec::Get<std::int16_t>(item, at)));
                rec::Put(item, at + 2, SwappedMarkWord(rec::Get<std::int16_t>(item, at + 2)));
                // Keeps whatever memory held in the pad byte out of the file. The style byte
                // before it needs no change either way.
                if (toFile) rec::Put<std::uint8_t>(item, at + 5, 0);
                break;
            case MarkField::Flags:
                if (!Holds(item, f.at, 1)) break;
                if (toFile)
                    MirrorFieldsToFile(item->Bytes() + f.at, *kLayouts[f.layout]);
                else
                    MirrorFieldsFromFile(item->Bytes() + f.at, *kLayouts[f.layout]);
                break;
        }
    }
}

// The text of a field of `size` bytes at `at`, ended at its first zero or the field's end.
std::string_view FieldText(const CBarItem* item, int at, int size) {
    // A record may end inside the field: a 32-byte field at 46 in a 60-byte record leaves 14 bytes
    // to search. The view returned points into the record, so it must not outlive it or a change
    // of the text.
    const int room = std::min(size, int(item->RecordSizeField()) - at);
    if (room <= 0) return {};
    const char* p = reinterpret_cast<const char*>(item->Bytes() + at);
    return std::string_view(p, ::strnlen(p, std::size_t(room)));
}

void PutFieldText(CBarItem* item, int at, int size, std::string_view text) {
    const int room = std::min(size, int(item->RecordSizeField()) - at);
    if (room <= 0) return;
    // One byte is kept for the terminator, so a 32-byte field takes at most 31. The text passed in
    // must not lie in this same field, which is zeroed before the copy.
    const std::size_t n = std::min(text.size(), std::size_t(room - 1));
    std::memset(item->Bytes() + at, 0, std::size_t(room));
    if (n) std::memcpy(item->Bytes() + at, text.data(), n);
}

}  // namespace

namespace marks {

void FieldsToFile(CBarItem* item, const MarkField* fields, int n) { Convert(item, fields, n, true); }
void FieldsFromFile(CBarItem* item, const MarkField* fields, int n) { Convert(item, fields, n, false); }

// Only the low two bits count. Run it once per record: old kind 1 comes out as 0, which a second
// pass would read as volume.
int ConvertOldPlayKind(int old, int* controller) {
    static constexpr int kControllers[4] = {7, 7, 1, 11};
    *controller = kControllers[old & 3];
    return (old & 3) == 1 ? 0 : 1;
}

// A null track, or a controller number outside 0-127, counts as having no volume controller.
int PlayKindForTrack(CTrack* track, int voice, int* controller) {
    const int volume = track ? track->GetVolumeController(voice) : -1;
    if (volume < 0 || volume > 127) {
        *controller = 7;
        return 0;
    }
    *controller = volume;
    return 1;
}

std::string_view TextIn(const CBarItem* item, int at, int size) { return FieldText(item, at, size); }
void PutTextIn(CBarItem* item, int at, int size, std::string_view text) { PutFieldText(item, at, size, text); }

}  // namespace marks

// --- the dynamic ---------------------------------------------------------------------------------

const DynamicMark kDynamicMarks[kDynamicMarkCount] = {
    {0x93, 4, 2}, {0x92, 4, 2}, {0x91, 4, 2}, {0x90, 4, 2}, {0x94, 4, 2}, {0x99, 6, 2}, {0x95, 6, 2}, {0x96, 6, 2},
    {0x97, 6, 2}, {0x98, 6, 2}, {0x9A, 6, 2}, {0x9B, 6, 2}, {0x9C, 6, 2}, {0x9F, 6, 2}, {0x9D, 6, 2}, {0x9E, 6, 2},
};

const MarkField CDynamic::kFields[] = {
    {kVerticalOffset, MarkField::Coord},
    {kFlags, MarkField::Flags, 0},
    {kHorizontalOffset, MarkField::Coord},
};
// Counted by hand, unlike the other two tables, so it must change with the entries above. The
// value, controller and channel voice are single bytes stored raw and need no entry.
const int CDynamic::kFieldCount = 3;

// The mark is cut to 0-15 to fit its four flag bits and picks its velocity from preference words
// two bytes apart, so mark 5 reads 10 bytes in. The play kind is that of voice 0, while
// AttachToTrack asks for the item's own voice.
void CDynamic::InitMark(int mark, CTrack* track) {
    SetMark(mark & 15);
    SetValue(g_preferences.Word(Preferences::kDynamicsVelocities + 2 * (mark & 15)));
    SetVerticalOffset(kDefaultOffset);
    SetAllVoices(true);
    SetTimeOffsetField(-10);
    SetFlagsA(std::uint8_t(FlagsA() & ~kFlag8Bit1));
    int controller = 7;
    const int kind = marks::PlayKindForTrack(track, 0, &controller);
    SetPlayKind(kind);
    SetController(controller);
}

// Changes only how the dynamic is played; its mark and value stay. The controller is written for
// play kind velocity too, as 7.
void CDynamic::AttachToTrack(CTrack* track) {
    int controller = 7;
    const int kind = marks::PlayKindForTrack(track, VoiceField(), &controller);
    SetPlayKind(kind);
    SetController(controller);
}

void CDynamic::ConvertOldPlayKind() {
    int controller = 7;
    const int kind = marks::ConvertOldPlayKind(GetPlayKind(), &controller);
    SetPlayKind(kind);
    SetController(controller);
}

// --- the hairpin ---------------------------------------------------------------------------------

const MarkField CCresc::kFields[] = {
    {kFlags, MarkField::Flags, 1},  {kCentre, MarkField::Coord},     {kUpper, MarkField::Coord},
    {kLower, MarkField::Coord},     {kEndBar, MarkField::Word},      {kEndPosition, MarkField::Word},
    {kStartOffset, MarkField::Coord}, {kEndOffset, MarkField::Coord}, {kFont, MarkField::Font},
    {kReserved, MarkField::Coord},  {kReserved + 2, MarkField::Coord}, {kReserved + 4, MarkField::Coord},
    {kReserved + 6, MarkField::Coord}, {kReserved + 8, MarkField::Coord}, {kReserved + 10, MarkField::Coord},
};
const int CCresc::kFieldCount = int(sizeof kFields / sizeof kFields[0]);

void CCresc::InitCurve() {
    const bool rising = GetShape() == kCrescendo;
    for (int i = 0; i < kCurvePoints; ++i) SetCurveValue(i, rising ? 50 + 10 * i : 110 - 10 * i);
    // Copies points 2, 1 and 0 onto 4, 5 and 6, so a double crescendo runs 50, 60, 70, 80, 70, 60,
    // 50.
    if (IsDouble())
        for (int i = 4; i < kCurvePoints; ++i) SetCurveValue(i, GetCurveValue(6 - i));
}

// Reads from a copy, since the points written first are still needed as sources. A double 50, 60,
// 70, 80, 70, 60, 50 becomes 80, 70, 60, 50, 60, 70, 80; its new middle is the old first point,
// and the old last point is not used.
void CCresc::FlipShape() {
    SetShape(GetShape() == kCrescendo ? kDecrescendo : kCrescendo);
    int old[kCurvePoints];
    for (int i = 0; i < kCurvePoints; ++i) old[i] = GetCurveValue(i);
    static constexpr int kSingle[kCurvePoints] = {6, 5, 4, 3, 2, 1, 0};
    static constexpr int kDouble[kCurvePoints] = {3, 2, 1, 0, 5, 4, 3};
    const int* from = IsDouble() ? kDouble : kSingle;
    for (int i = 0; i < kCurvePoints; ++i) SetCurveValue(i, old[from[i]]);
}

void CCresc::SwapMarks() {
    const int start = GetMark(0);
    SetMark(0, GetMark(2));
    SetMark(2, start);
}

// An upper of -20 with a lower of 10 is crossed and becomes -10 and 20. Both are read before
// either is written, as each new value comes from the other.
void CCresc::UncrossOpenings() {
    const int upper = GetUpper(), lower = GetLower();
    if (-upper < lower) return;  // the upper edge still lies above the lower one
    SetUpper(-lower);
    SetLower(-upper);
}

// The end bar counts from the start bar. With 10 bars, a start in bar 8 and an end 3 bars on, the
// end becomes 1 bar on, which is bar 9, the last. The count stays at 0 if the start itself is past
// the last bar.
void CCresc::ClampEnd(int startBar, int barCount) {
    if (startBar + GetEndBar() < barCount) return;
    SetEnd(std::max(0, barCount - startBar - 1), 1023);
    SetEndOffset(0);
}

void CCresc::GetCurvePoints(int start, int length, int* ticks, int* values) const {
    for (int i = 0; i < kCurvePoints; ++i) {
        // Multiplying before dividing keeps rounding from adding up, so the last point falls
        // exactly on start + length: a length of 100 gives 0, 16, 33, 50, 66, 83, 100.
        ticks[i] = start + i * length / 6;
        values[i] = GetCurveValue(i);
    }
}

// A record too short to hold the font gives a default FontRef; SetFont leaves such a record
// unchanged.
FontRef CCresc::GetFont() const {
    FontRef font;
    if (RecordSizeField() >= kFont + 6) std::memcpy(&font, Bytes() + kFont, sizeof font);
    return font;
}

void CCresc::SetFont(const FontRef& font) {
    if (RecordSizeField() >= kFont + 6) std::memcpy(Bytes() + kFont, &font, sizeof font);
}

std::string_view CCresc::GetText() const { return FieldText(this, kText, kTextSize); }
void CCresc::SetText(std::string_view text) { PutFieldText(this, kText, kTextSize, text); }

// The curve values are kept whichever play kind results, though GetPlaybackValue returns them only
// for kind 0.
void CCresc::AttachToTrack(CTrack* track) {
    int controller = 7;
    const int kind = marks::PlayKindForTrack(track, VoiceField(), &controller);
    SetPlayKind(kind);
    SetController(controller);
}

void CCresc::ConvertOldPlayKind() {
    int controller = 7;
    const int kind = marks::ConvertOldPlayKind(GetPlayKind(), &controller);
    SetPlayKind(kind);
    SetController(controller);
}

// --- the expression ------------------------------------------------------------------------------

const MarkField CExpression::kFields[] = {
    {kStartOffset, MarkField::Coord}, {kBaseline, MarkField::Coord},    {kEndBar, MarkField::Word},
    {kEndPosition, MarkField::Word},  {kEndOffset, MarkField::Coord},   {kEndHeight, MarkField::Coord},
    {kFlags1, MarkField::Flags, 2},   {kFlags2, MarkField::Flags, 3},   {kPlayValue, MarkField::Long},
    {kFont, MarkField::Font},
};
const int CExpression::kFieldCount = int(sizeof kFields / sizeof kFields[0]);

// The kind decides which part of the playback value is read. For a tempo, 0x00900078 gives the
// start tempo 120 from the low half, with 144 as end tempo in the high half.
int CExpression::GetValue() const {
    if (IsKind1()) return GetStartTempo();
    if (IsPlayKind2()) return GetPlayByte(2);
    return 65535;
}

// Writes only the part GetValue reads, so the end tempo, or the program and controller number,
// survive. Other kinds ignore the call.
void CExpression::SetValue(int v) {
    if (IsKind1())
        SetTempi(v, GetEndTempo());
    else if (IsPlayKind2())
        StoreByte(2, v);
}

FontRef CExpression::GetFont() const {
    FontRef font;
    if (RecordSizeField() >= kFont + 6) std::memcpy(&font, Bytes() + kFont, sizeof font);
    return font;
}

void CExpression::SetFont(const FontRef& font) {
    if (RecordSizeField() >= kFont + 6) std::memcpy(Bytes() + kFont, &font, sizeof font);
}

// The own-text bit decides, so bytes after the fixed part are not read as text without it.
std::string_view CExpression::GetText() const {
    if (!HasOwnText()) return {};
    return FieldText(this, kText, RecordSizeField() - kText);
}

// Only computes the size and leaves the record as it is. "arco" needs 5 bytes with its terminator,
// made 6, so 48 in all; an empty own text gives 44.
int CExpression::GetWantedSize() const {
    if (!HasOwnText()) return kFixedSize;
    const int n = int(GetText().size()) + 1;
    return kFixedSize + (n + 1) / 2 * 2;
}

std::string CExpression::GetDisplayText() const {
    if (HasOwnText()) return std::string(GetText());
    char text[256];
    return LoadResString(UINT(kKindNameString + GetKind()), text);
}

// Case matters and only the beginning is compared: "pizz." gives 3, "Arco" gives 5.
int CExpression::MatchArticulation() const {
    static constexpr std::string_view kWords[5] = {"Marcato", "Staccato", "arco", "pizz", "legato"};
    const std::string text = GetDisplayText();
    for (int i = 0; i < 5; ++i)
        if (text.compare(0, kWords[i].size(), kWords[i]) == 0) return i;
    return 5;
}

void CExpression::Init(int kind, std::uint32_t value) {
    SetKind(kind);
    SetPlayValue(value);
    SetEraseBackground(false);
    SetPlayMode(0);
    SetOwnTextBit(false);
    // Clears the reserved bit and the printed bit together; the line style and end hook in the
    // same byte are set below.
    PutByte(kFlags2, std::uint8_t(Byte(kFlags2) & ~0x03));
    // A copy, so setting the size does not alter the shared standard font.
    FontRef font = g_draw.standardFontRefs[0];
    font.size = 9;
    SetFont(font);
    SetVerticalOffset(-360);
    // The end bar already in the record is kept; only the end position is taken from the item.
    SetEnd(GetEndBar(), PositionField());
    SetLineStyle(0);
    SetEndHook(0);
    SetKeySwitchPitch(45);
}

// Without a track, an entry or a setting in it, the expression stays as it was. A play voice wins
// over a program, and a key switch can go with either or stand alone.
void CExpression::AttachToTrack(CTrack* track) {
    if (!track) return;
    MarkPlayback entry{};
    // The look-up must come before the kind is set: without own text, the display text is the name
    // of the current kind. A text that matches no word asks for 1005.
    if (!track->GetMarkPlayback(VoiceField(), 1000 + MatchArticulation(), entry.bytes)) return;
    // The entry's play voice, key switch and program, each stored + 1 (0 none).
    const int channelVoice = entry.GetSetting(1), keySwitch = entry.GetSetting(2), program = entry.GetSetting(13);
    if (channelVoice == 0 && keySwitch == 0 && program == 0) return;
    if (channelVoice != 0) {
        SetKind(kChannelKind);
        // Replaces byte 2 alone; the other bytes of the playback value keep what they held.
        StoreByte(2, channelVoice);
    } else if (program != 0) {
        SetKind(kPatchKind);
        // The program goes in byte 0 and the 0xFF bytes mean not sent: a setting of 41 gives
        // 0xFFFFFF28, program 40.
        SetPlayValue(0xFFFFFF00u | std::uint32_t(program - 1));
    } else {
        SetKind(kNoKind);
        SetPlayValue(0);
    }
    SetPlayMode(keySwitch != 0 ? 1 : 0);
    // Without a key switch this is -1, stored in the byte as 255, next to play mode 0.
    SetKeySwitchPitch(keySwitch - 1);
}
