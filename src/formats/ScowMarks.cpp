// The marks, lyric syllables and their anchoring of the bars of a read .enc or .mus file:
// dynamics, symbols, metronome marks, hairpins and slurs (kind 5), syllables (kind 6); the slurs,
// beams and syllables tied to their notes once every bar is in.
#include "formats/ScowEvents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/ScoreBuilder.h"
#include "formats/ScowSkeleton.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/Lyric.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/Port.h"

namespace formats {
namespace {



// Index of the element of GetMarkGlyphs's result that ConvertSymbol passes to CSymbol::Make.
constexpr int kGlyphChar = 4;

// The live note (or rest) of the voice nearest a position of the bar, of two equally near the one
// at or after it.
CBarItem* Nearest(CTrkBar* tb, int voice, int position, bool notesOnly) {
    // The two searches differ only in their third argument, the side to look on; with notesOnly
    // false a rest can be found as well as a note.
    CBarItem* before = tb->FindNearestNoteOrRest(voice, position, false, notesOnly);
    CBarItem* after = tb->FindNearestNoteOrRest(voice, position, true, notesOnly);
    // With one side empty the other's item is taken, and with both empty the result is null, so
    // callers test it.
    if (!before || !after) return before ? before : after;
    // The <= settles a tie: for position 512 with items at 500 and 524, both 12 away, the one at
    // 524 is returned.
    return std::abs(after->PositionField() - position) <= std::abs(before->PositionField() - position) ? after : before;
}

}  // namespace

// The code is an index into the table: 8 gives 12, and 9 and 12 both give 10. A code outside 0-15
// gives 0, the same result as code 15.
int ScowEvents::MapDynamic(int code) {
    static constexpr int kDynamics[16] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 10, 13, 11, 10, 14, 15, 0};
    return code >= 0 && code < 16 ? kDynamics[code] : 0;
}

// 0 is a real result here (codes 18 and 22), so a code without a symbol gives -1 and callers must
// test for below zero. The run 41-45 maps to 7-11.
int ScowEvents::MapSymbol(int code) {
    switch (code) {
    case 18: case 22: return 0;
    case 36: case 74: return 6;
    case 38: return 3;
    case 39: return 5;
    case 40: return 48;
    case 41: case 42: case 43: case 44: case 45: return code - 34;
    case 46: return 15;
    case 47: return 18;
    case 48: return 22;
    case 49: return 19;
    case 50: case 51: return 16;
    case 52: return 26;
    case 53: return 27;
    case 54: return 21;
    case 56: return 25;
    case 57: return 24;
    case 58: return 35;
    case 59: return 36;
    case 60: return 38;
    case 61: return 39;
    case 62: case 63: return 17;
    case 66: case 67: return 20;
    case 68: case 69: return 23;
    case 75: return 4;
    default: return -1;
    }
}

// Enlarges a file measure by the inverse of the staff size, so at 80 percent 12 becomes 15. The
// division drops the fraction, and a size of 0 leaves the value as it is instead of dividing by
// it.
int ScowEvents::ScaleToStaff(int v) const {
    const int percent = staffSize_;
    return percent ? v * 100 / percent : v;
}

void ScowEvents::ConvertMark(const Event& e) {
    // The converters read byte 12 without a test of their own, so 13 bytes is the least a mark may
    // have. Those that read further check the length again.
    if (e.length < 13) return;
    const int subkind = e.p[5];
    // The range keeps the code given to MapDynamic within 0-15; subkinds from 144 up go to the
    // symbols, less 144.
    if (subkind >= 128 && subkind < 144) ConvertDynamic(e);
    else if (subkind >= 144) ConvertSymbol(e);
    else if (subkind == 50) ConvertMetronome(e);
    else if (subkind == 29) ConvertHairpin(e);
    else if (subkind == 33) ConvertSlur(e);
    else if (subkind == 30) ConvertText(e);
    // 52 makes nothing.
}

// Finds its track from the event's file track and staff, as ConvertHairpin does, while the
// symbols, slurs and syllables use track_.
void ScowEvents::ConvertDynamic(const Event& e) {
    CTrkBar* tb = score_.GetTrkBar(frame_.ScoreTrack(e.fileTrack, e.staff), bar_);
    if (!tb) return;
    alignas(8) std::uint8_t bytes[CDynamic::kSize + 8] = {};
    auto* d = static_cast<CDynamic*>(ConstructClass(CDynamic::kType, bytes));
    if (!d) ThrowOutOfMemory();
    d->InitNew(e.voice, e.time, Position(S16(e.p + 10)));
    // The mark's velocity is the program's level of that mark.
    d->InitMark(MapDynamic(e.p[5] - 128), score_.GetTrack(frame_.ScoreTrack(e.fileTrack, e.staff)));
    d->SetTimeOffsetField(0);
    // Byte 12 is a signed step, so 0xFE means -2, not 254. The offsets are set after InitMark so
    // that these values are the ones that stand.
    d->SetVerticalOffset(StepToOffset(std::int8_t(e.p[12])) + 30);
    d->SetHorizontalOffset(-60);
    if (!tb->InsertCopy(d)) ThrowOutOfMemory();
}

void ScowEvents::ConvertSymbol(const Event& e) {
    const int code = MapSymbol(e.p[5] - 144);
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    // Tests the mapped code before GetMarkGlyphs is called with it, since -1 names no symbol.
    if (code < 0 || !tb) return;
    // A record of 14 bytes holds its x from the bar's start, a longer one from its leading width.
    const int x = S16(e.p + 10);
    const int position = e.length == 14 ? std::clamp(frame_.XToFraction(x, bar_), 0, 1023) : Position(x);
    alignas(8) std::uint8_t bytes[CSymbol::kSize] = {};
    CSymbol* sym = CSymbol::Make(bytes, GetMarkGlyphs(code)[kGlyphChar], g_draw.defaultMusicFontRef, CSymbol::kMusicFontBit);
    if (!sym) ThrowOutOfMemory();
    sym->SetTimeField(std::int16_t(e.time));
    sym->SetPositionField(std::int16_t(position));
    sym->SetVoice(0);
    sym->SetY(StepToOffset(std::int8_t(e.p[12]) - 1));
    sym->SetX(-20);
    if (!tb->InsertCopy(sym)) ThrowOutOfMemory();
}

void ScowEvents::ConvertMetronome(const Event& e) {
    // The tempo word fills bytes 30 and 31, so a shorter record makes no mark.
    if (e.length < 32) return;
    CBar* bar = score_.GetBar(bar_);
    const int tempo = S16(e.p + 30);
    alignas(8) std::uint8_t bytes[CTempo::kSize] = {};
    // The item's tempo is in hundredths: 120 in the file becomes 12000. A word of 0 or less takes
    // the bar's own tempo, and either value is then clamped to the item's limits.
    const int value = tempo > 0 ? tempo * 100 : bar->GetTempo();
    CTempo* mark = MakeTempoItem(bytes, std::clamp(value, CTempo::kMinTempo, CTempo::kMaxTempo));
    if (!mark) ThrowOutOfMemory();
    mark->SetTimeField(std::int16_t(e.time));
    mark->SetPositionField(std::int16_t(Position(S16(e.p + 10))));
    mark->SetY(StepToOffset(std::int8_t(e.p[12])) + 120);
    // The beat unit and the second unit: a note-value code of bits 0-1 (plus one), dotted by bit 7.
    const std::uint8_t unit = e.p[28], second = e.p[29];
    // The mask clears bits 4-7 before the new unit is put there; without it the bits of the old
    // and new units would mix. A unit byte of 0x81 gives (1 + 1) << 4 = 0x20, plus the dotted bit.
    std::uint8_t flags = rec::Get<std::uint8_t>(mark, CTempo::kUnit) & 0x0B;
    flags = std::uint8_t(flags | ((unit & 3) + 1) << 4 | (unit & 0x80 ? CTempo::kDottedBit : 0));
    rec::Put<std::uint8_t>(mark, CTempo::kUnit, flags);
    // Works like the first unit, but the dot is bit 3, so the mask keeps only bits 0-2. A byte of
    // 0x82 gives 0x30 | 0x08 = 0x38.
    std::uint8_t equation = rec::Get<std::uint8_t>(mark, CTempo::kEquation) & 0x07;
    equation = std::uint8_t(equation | ((second & 3) + 1) << 4 | (second & 0x80 ? 0x08 : 0));
    rec::Put<std::uint8_t>(mark, CTempo::kEquation, equation);
    rec::Put<std::uint8_t>(mark, CTempo::kGlyphSize, 12);
    // A tempo of 0 shows the bar's own tempo: its number, not a second note value.
    if (tempo == 0) mark->SetFlagsA(std::uint8_t(mark->FlagsA() | 0x02));
    // The mark is added to the bar itself, not to one track's part of it as the other marks here
    // are.
    if (!bar->AddItem(mark)) ThrowOutOfMemory();
}

void ScowEvents::ConvertHairpin(const Event& e) {
    if (e.length < 27) return;
    CTrkBar* tb = score_.GetTrkBar(frame_.ScoreTrack(e.fileTrack, e.staff), bar_);
    if (!tb) return;
    // Limits the end to the bars left: in bar 7 of 10, counted from 0, at most 2 bars on. The
    // inner max keeps the upper limit from falling below 0, which std::clamp does not allow. The
    // index into f_.bars below relies on the file having a bar for each one of the score.
    const int endBars = std::clamp(S16(e.p + 18), 0, std::max(0, score_.GetBarCount() - 1 - bar_));
    const int endLeading = f_.bars[std::size_t(bar_ + endBars)].header[11];
    alignas(8) std::uint8_t bytes[CCresc::kSize + 8] = {};
    auto* h = static_cast<CCresc*>(ConstructClass(CCresc::kType, bytes));
    if (!h) ThrowOutOfMemory();
    h->InitNew(e.voice, e.time, std::clamp(frame_.XToFraction(e.p[14] - leading_, bar_), 0, 1023));
    h->SetShape(e.p[26] & 1);
    h->SetFlagsA(std::uint8_t(h->FlagsA() | 0x02));
    const int base = StepToOffset(std::int8_t(e.p[12]));
    // The start and end heights, the end (bars on, position there), two words 0.
    h->SetUpper((-18 - ScaleToStaff(S16(e.p + 16))) * 20 + base);
    // The lower height is stored with the opposite sign: with both height words and the base 0,
    // the upper is -360 and the lower 360.
    h->SetLower(-((-18 - ScaleToStaff(S16(e.p + 22))) * 20 + base));
    // The end x is measured in the bar where the hairpin ends, so that bar's leading width is
    // taken off and its own width gives the fraction.
    h->SetEnd(endBars, std::clamp(frame_.XToFraction(S16(e.p + 20) - endLeading, bar_ + endBars), 0, 1023));
    h->SetStartOffset(0);
    h->SetEndOffset(0);
    if (!tb->InsertCopy(h)) ThrowOutOfMemory();
}

void ScowEvents::ConvertSlur(const Event& e) {
    if (e.length < 26) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    const int last = score_.GetBarCount() - 1 - bar_;
    const int endBars = std::clamp(S16(e.p + 18), 0, std::max(0, last));
    const int apexBars = std::clamp(S16(e.p + 24), 0, std::max(0, last));
    // Turns an x of the bar `bars` further on into that bar's 0-1023 position, after taking off
    // its leading width.
    auto at = [&](int x, int bars) {
        return std::clamp(frame_.XToFraction(x - f_.bars[std::size_t(bar_ + bars)].header[11], bar_ + bars), 0, 1023);
    };
    const int start = Position(S16(e.p + 10));
    const int end = at(S16(e.p + 20), endBars);
    const int startPos = S16(e.p + 12) - 6, endPos = S16(e.p + 22) - 6, apexPos = S16(e.p + 16) - 6;
    // The slur's width in 1024ths of a bar, each bar crossed adding 1024: from 900 to 100 in the
    // next bar is 224. The minimum of 1 keeps the division below from a zero or negative width.
    const int span = std::max(1, end - start + 1024 * endBars);
    const int apex = at(S16(e.p + 14), apexBars) + 1024 * apexBars;
    // The apex as a fraction of the span in 1024ths: start 100, end 612 and apex 356 give 256 *
    // 1024 / 512 = 512, the middle. Both control points begin there and are moved apart below.
    int c1 = (apex - start) * 1024 / span, c2 = c1;
    // Heights are 30 units a staff position, negative upwards: an apex 4 positions above the start
    // gives -120, and the 120 added on the same side makes it -240.
    int h1 = -(apexPos - startPos) * 30, h2 = h1;
    const bool above = startPos < apexPos;
    h1 += above ? -120 : 120;
    h2 += above ? -120 : 120;
    // An apex in the first eighth of the span, or before its start, gives no usable arch height.
    // The control points go to about a quarter and three quarters, and the first height depends
    // only on whether the end is above the start.
    if (c1 < 128) {
        c1 += 256;
        c2 += 768;
        h1 = endPos > startPos ? 60 : -60;
        h2 = 0;
    } else if (c1 <= 896) {
        // For an apex between the outer eighths the points sit an eighth to each side of it: 512
        // becomes 384 and 640, both at the apex height.
        c1 -= 128;
        c2 += 128;
    } else {
        // Mirrors the first case for an apex near or past the end: 1024 becomes 256 and 768. The
        // heights then follow the difference of the two ends.
        c1 -= 768;
        c2 -= 256;
        h1 = h2 = (startPos - endPos) * 60;
    }
    alignas(8) std::uint8_t bytes[CSlur::kSize + 8] = {};
    // Both ends start out on the event's own staff; AnchorSlursAndBeams later moves each to the
    // staff of the note it finds.
    CSlur* slur = CSlur::Init(bytes, e.voice, e.time, start, endBars, end, e.staff, e.staff, std::clamp(startPos, -128, 127),
                              std::clamp(endPos, -128, 127), above, false);
    if (!slur) ThrowOutOfMemory();
    // Keeps the values within a signed 16-bit word. A span of 1 can pass it by far: an apex 1023
    // from the start gives 1023 * 1024 = 1047552.
    slur->PutWord(CSlur::kControl1X, std::clamp(c1, -32768, 32767));
    slur->PutWord(CSlur::kControl2X, std::clamp(c2, -32768, 32767));
    slur->PutWord(CSlur::kControl1Y, std::clamp(h1, -32768, 32767));
    slur->PutWord(CSlur::kControl2Y, std::clamp(h2, -32768, 32767));
    if (!tb->InsertCopy(slur)) ThrowOutOfMemory();
}

void ScowEvents::ConvertLyric(const Event& e) {
    if (e.length < 21) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    const char* from = reinterpret_cast<const char*>(e.p + 20);
    // The text may lack a closing zero, so the search for one stops at the record's end or at 250
    // bytes: a record of 26 bytes gives at most 6 characters.
    const std::string syllable(from, strnlen(from, std::min<std::size_t>(e.length - 20, 250)));
    if (syllable.empty()) return;
    const int verse = e.voice;
    if (syllable[0] == '-' || syllable[0] == '_') {
        // Joins the verse's last syllable in the bar: a hyphen or an extender after it.
        CLyric* previous = nullptr;
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (item->TypeCode() == CLyric::kTypeCode && item->VoiceField() == 0 &&
                static_cast<CLyric*>(item)->GetVerse() == verse)
                previous = static_cast<CLyric*>(item);
        });
        // With no earlier syllable to join, the hyphen or underscore goes on and becomes a
        // syllable of its own.
        if (previous) {
            const std::uint8_t bit = syllable[0] == '-' ? CLyric::kHyphenBit : CLyric::kExtenderBit;
            previous->SetLyricFlags(std::uint8_t(previous->LyricFlags() | bit));
            return;
        }
    }
    // The file's first font, at the syllable's size.
    FontRef font{};
    font.face = 0;
    font = frame_.MapFont(font);
    // For a file size of 10 on an 80 percent staff: 12 after scaling, 13 with the extra point for
    // small staves, then 13 * 85 / 100 = 11.
    int size = ScaleToStaff(S16(e.p + 14));
    if (staffSize_ < 90) ++size;
    font.size = std::int16_t(std::clamp(size * 85 / 100, 1, 255));
    // The item's size depends on the syllable's length, hence a vector in place of the fixed
    // buffers of the other marks.
    std::vector<std::uint8_t> record(std::size_t(CLyric::SizeFor(int(syllable.size()))), 0);
    CLyric* l = CLyric::Make(record.data(), 0, 0, verse, syllable.c_str(), font);
    if (!l) ThrowOutOfMemory();
    l->SetLyricFlags(std::uint8_t(l->LyricFlags() | CLyric::kHoldsTextBit));
    rec::Put<std::uint8_t>(l, CLyric::kReserved, e.p[16]);
    l->SetTimeField(std::int16_t(e.time));
    l->SetPositionField(std::int16_t(Position(S16(e.p + 10))));
    // The event's voice has become the verse, so the item itself is in voice 0; the search for a
    // previous syllable above and AnchorLyrics rely on that.
    l->SetVoice(0);
    if (!tb->InsertCopy(l)) ThrowOutOfMemory();
}

// Needs every bar converted first, since a slur can end on a note of a later bar.
void ScowEvents::AnchorSlursAndBeams() {
    // The staff positions between two neighbouring staves, for an end moved onto another staff.
    constexpr int kStaffSteps = 21;
    const int bars = score_.GetBarCount();
    for (int t = 0; t < score_.GetTrackCount(); ++t)
        for (int b = 0; b < bars; ++b) {
            CTrkBar* tb = score_.GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            // The items are gathered before any is moved, so the walk does not run over positions
            // that are changing.
            std::vector<CBarItem*> slurs, beams;
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (item->TypeCode() == CSlur::kType) slurs.push_back(item);
                if (item->TypeCode() == CBeam::kType) beams.push_back(item);
            });
            // The distance of two places of a bar in twentieths of a point, over the width the
            // file gives the bar's notes.
            const auto offset = [&](int bar, int from, int to) {
                if (bar >= int(f_.bars.size())) return 0;
                const std::uint8_t* h = f_.bars[std::size_t(bar)].header.data();
                // With 200 units of note width, going from 512 to 256 gives 256 * 200 * 20 / 1024
                // = 1000; the result is positive when the old place lies right of the note.
                return (from - to) * (S16(h + 16) - h[11]) * 20 / 1024;
            };
            for (CBarItem* item : slurs) {
                auto* slur = static_cast<CSlur*>(item);
                const int voice = slur->VoiceField();
                CBarItem* start = Nearest(tb, voice, slur->PositionField(), false);
                if (start) {
                    const int staff = StaffOffsetOf(start);
                    // Must come before the staff offset is overwritten, as it needs the old one:
                    // an end moved from staff 0 to staff 1 gains 21 positions. The Dx likewise is
                    // taken before the position it measures from is replaced.
                    slur->SetStartY(std::clamp(slur->StartY() + kStaffSteps * (staff - slur->StartStaffOffset()), -32768, 32767));
                    slur->SetStartStaffOffset(staff);
                    slur->SetStartDx(std::clamp(offset(b, slur->PositionField(), start->PositionField()), -32768, 32767));
                    slur->SetPositionField(start->PositionField());
                    slur->SetTimeField(start->TimeField());
                }
                const int endBar = std::clamp(b + slur->EndBarOffset(), b, bars - 1);
                CTrkBar* endTb = score_.GetTrkBar(t, endBar);
                CBarItem* end = endTb ? Nearest(endTb, voice, slur->EndPositionField(), false) : nullptr;
                // When both ends find the same item, the end keeps its own place, so the slur does
                // not shrink onto one note.
                if (end && end != start) {
                    const int staff = StaffOffsetOf(end);
                    slur->SetEndY(std::clamp(slur->EndY() + kStaffSteps * (staff - slur->EndStaffOffset()), -32768, 32767));
                    slur->SetEndStaffOffset(staff);
                    slur->SetEndDx(std::clamp(offset(endBar, slur->EndPositionField(), end->PositionField()), -32768, 32767));
                    slur->SetEndPositionField(end->PositionField());
                }
            }
            for (CBarItem* item : beams) {
                auto* beam = static_cast<CBeam*>(item);
                // Beams look for notes alone, passing over rests, and take just the staff from
                // them; their positions stay as they were.
                CBarItem* first = Nearest(tb, beam->VoiceField(), beam->StartPositionField(), true);
                CBarItem* last = Nearest(tb, beam->VoiceField(), beam->EndPositionField(), true);
                if (first) beam->SetStartStaffOffset(StaffOffsetOf(first));
                if (last) beam->CBarItem::SetEndStaffOffset(StaffOffsetOf(last));
            }
        }
}

void ScowEvents::AnchorLyrics() {
    for (int t = 0; t < score_.GetTrackCount(); ++t)
        for (int b = 0; b < score_.GetBarCount(); ++b) {
            CTrkBar* tb = score_.GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            std::vector<CLyric*> lyrics;
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (item->TypeCode() == CLyric::kTypeCode) lyrics.push_back(static_cast<CLyric*>(item));
            });
            // Each syllable goes to the note or rest of its voice nearest to it.
            for (CLyric* l : lyrics) {
                // The search starts 30 left of the syllable, at 482 for one at 512. The voice is
                // the 0 that ConvertLyric set, whatever the verse.
                CBarItem* note = tb->FindNearestNoteOrRest(l->VoiceField(), l->PositionField() - 30, false, false);
                if (!note) continue;
                // Position and time are copied together so that the syllable agrees with its note
                // in both; one that found nothing keeps its place from the file.
                l->SetPositionField(note->PositionField());
                l->SetTimeField(note->TimeField());
            }
        }
}

}  // namespace formats
