// The two-ended items' fields between memory and file order, and the records the model makes:
// a note's ties (the tie builder and the tie's initialiser), a slur (its initialiser) and a
// tuplet (its initialiser and the fit of what it is made from to the notes it spans).
#include "model/TieType.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/NoteSize.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "platform/Handles.h"

namespace {

// Works on the unsigned value so the shift does not drag the sign bit along. 0x0102 becomes
// 0x0201, and a second swap restores it, which is why reading and writing can share it.
std::int16_t SwappedTieWord(std::int16_t v) {
    const auto u = std::uint16_t(v);
    return std::int16_t(std::uint16_t(u << 8 | u >> 8));
}

}  // namespace

void CTieType::WordFromFileOrder(int at) {
    // A field that the record is too short to hold is skipped, so short records pass through
    // without touching bytes beyond their end.
    if (Holds(at, 2)) rec::Put<std::int16_t>(this, std::size_t(at), SwappedTieWord(rec::Get<std::int16_t>(this, std::size_t(at))));
}

// Swapping two bytes is its own inverse, so the way out is the same step as the way in.
void CTieType::WordToFileOrder(int at) { WordFromFileOrder(at); }

// Coordinates are stored in the file at a fifth of their size in memory. The swap must come before
// the multiplication: a stored 24 becomes 120. The product is cut back to 16 bits.
void CTieType::CoordFromFileOrder(int at) {
    if (Holds(at, 2))
        rec::Put<std::int16_t>(this, std::size_t(at), std::int16_t(SwappedTieWord(rec::Get<std::int16_t>(this, std::size_t(at))) * 5));
}

// Divides first and swaps last, the reverse of reading. The division drops the remainder, so 124
// is written as 24 and reads back as 120.
void CTieType::CoordToFileOrder(int at) {
    if (Holds(at, 2))
        rec::Put<std::int16_t>(this, std::size_t(at), SwappedTieWord(std::int16_t(rec::Get<std::int16_t>(this, std::size_t(at)) / 5)));
}

// The two single bytes have their bits rearranged by their own converters. The Y fields, bar
// offset and end position are plain words and are swapped without scaling; the four fine offsets
// also take the factor of 5.
void CTieType::FieldsFromFileOrder() {
    if (Holds(kEndFlags, 1)) rec::Put(this, kEndFlags, EndFlagsFromFile(rec::Get<std::uint8_t>(this, kEndFlags)));
    if (Holds(kPitchByte, 1)) rec::Put(this, kPitchByte, PitchByteFromFile(rec::Get<std::uint8_t>(this, kPitchByte)));
    for (int at : {kStartY, kEndY, kEndBarOffset, kEndPosition}) WordFromFileOrder(at);
    for (int at : {kStartDx, kStartDy, kEndDx, kEndDy}) CoordFromFileOrder(at);
}

// Must mirror FieldsFromFileOrder field for field. Afterwards the fields are in file order, so the
// getters give wrong values until they are converted back.
void CTieType::FieldsToFileOrder() {
    if (Holds(kEndFlags, 1)) rec::Put(this, kEndFlags, EndFlagsToFile(rec::Get<std::uint8_t>(this, kEndFlags)));
    if (Holds(kPitchByte, 1)) rec::Put(this, kPitchByte, PitchByteToFile(rec::Get<std::uint8_t>(this, kPitchByte)));
    for (int at : {kStartY, kEndY, kEndBarOffset, kEndPosition}) WordToFileOrder(at);
    for (int at : {kStartDx, kStartDy, kEndDx, kEndDy}) CoordToFileOrder(at);
}

// Looks in the model's current track bar for a note of this item's voice between its start and end
// positions, both included. Returns true when there is none, and then marks the item removed if
// asked. With no current bar nothing is found, so that also counts as having no notes; the caller
// must set the bar first.
bool CTieType::RemoveIfNoNotes(bool remove) {
    CTrkBar* bar = g_model.currentTrkBar;
    const int voice = VoiceField(), start = PositionField(), end = EndPositionField();
    bool found = false;
    if (bar)
        trkbar::ForEachLiveItem(bar, [&](CBarItem* r) {
            // The walk cannot be stopped from here, so once a note is found the remaining items
            // return at once. Rests do not keep the item alive.
            if (found || !r->IsNoteOrRawNote() || r->VoiceField() != voice) return;
            const int position = r->PositionField();
            found = position >= start && position <= end;
        });
    if (!found && remove) MarkRemoved();
    return !found;
}

// --- the tie ------------------------------------------------------------------------------------

CTie* CTie::Init(void* buffer, int staffOffset, int time, int position, int endPosition, int staffPos, int voice,
                 bool endInNextBar, bool above, bool isShort) {
    // The caller's buffer must have at least kSize bytes. Clearing it makes each field not set
    // below zero, such as the end bar offset of a tie that ends in its own bar. The size word is
    // written before the item is constructed over the bytes.
    std::memset(buffer, 0, kSize);
    rec::Put<std::int16_t>(buffer, rec::kSize, std::int16_t(kSize));
    auto* tie = static_cast<CTie*>(ConstructItem(kType, buffer));
    tie->InitNew(voice, time, position);
    tie->SetStartStaffOffset(staffOffset);
    tie->SetEndStaffOffset(staffOffset);
    tie->SetEndPositionField(endPosition);
    tie->SetStartY(staffPos);
    tie->SetEndY(staffPos);
    if (endInNextBar) tie->SetEndBarOffset(1);
    // An even staff position takes the larger offset, 82 instead of 30. The height and the offsets
    // have opposite signs: a normal tie above a head at position 4 gets height 120 and offsets of
    // -82; below, it gets -120 and 82.
    const bool even = staffPos % 2 == 0;
    tie->SetAboveBit(above);
    const int height = isShort ? 90 : 120;
    const int dy = even ? 82 : 30;
    tie->SetHeight(above ? height : -height);
    tie->SetStartDy(above ? -dy : dy);
    tie->SetEndDy(above ? -dy : dy);
    return tie;
}

// Makes one tie for each visible head of the note and appends it to out. False means that an
// append failed, and ties appended before that stay in out. A null argument or an item that is not
// a note is no failure: it returns true with nothing added.
bool CTie::BuildForNote(CBarItem* note, int endTime, int endPosition, int voiceCount, HandleBuffer* out,
                        bool selectedOnly) {
    using namespace entry;
    if (!note || !out || !note->IsNote()) return true;
    // The stored head count is limited to the heads that fit in the record, so a count too large
    // for the record cannot lead the loops past its end.
    const int room = (note->RecordSizeField() - kHeads) / kHeadSize;
    const int count = std::min<int>(rec::Get<std::uint8_t>(note, kHeadCount), std::max(room, 0));
    auto head = [&](int h) { return note->Bytes() + kHeads + kHeadSize * h; };
    // Reads bits 4 and 5 as a signed two-bit number: 0 and 1 stand for themselves, 2 gives -2 and
    // 3 gives -1. Negative means shifted left.
    auto shiftOf = [&](int h) {
        const int v = (head(h)[kHeadLinks] >> 4) & 3;
        return v & 2 ? v - 4 : v;
    };
    const int value = rec::Get<std::uint8_t>(note, kValue) >> 4;
    const int dots = rec::Get<std::uint8_t>(note, kBaseFlags) >> 6;
    const bool slash = (rec::Get<std::uint8_t>(note, kBaseFlags) & kSlashBit) != 0;
    const bool stemDown = (rec::Get<std::uint8_t>(note, kStem) & kStemUpBit) == 0;

    // This first pass needs the whole chord before a side can be chosen. It takes in unselected
    // heads too, so a tie made for one selected head still gets the side that fits its place in
    // the chord. For pitches 0 to 127 the first visible head replaces both starting limits.
    int highest = -1, lowest = 128, visible = 0, rightShift = 0;
    for (int h = 0; h < count; ++h) {
        if (head(h)[kHeadShape] & 0x01) continue;
        ++visible;
        highest = std::max<int>(highest, head(h)[kHeadPitch]);
        lowest = std::min<int>(lowest, head(h)[kHeadPitch]);
        // Set, not added up: several right-shifted heads still widen the chord by one step of 120.
        if (shiftOf(h) > 0) rightShift = 120;
    }
    if (value < 2) rightShift += 60;

    // Carries a decision from one inner head to those after it, so the result depends on the order
    // of heads in the record. Heads skipped as unselected take no part in it.
    int fixedSide = 0;  // what an earlier inner head fixed: -1 below, +1 above
    for (int h = 0; h < count; ++h) {
        std::uint8_t* bytes = head(h);
        if (bytes[kHeadShape] & 0x01) continue;
        if (selectedOnly && !(bytes[kHeadShape] & 0x02)) continue;
        const int pitch = bytes[kHeadPitch];
        const int staffPos = std::int8_t(bytes[kHeadPos]);
        const int shift = shiftOf(h);
        bool above;
        // A single head in a one-voice bar has its tie on the side away from the stem. With more
        // voices the voice decides instead: 0 and 4 go above, the others below.
        if (visible < 2) {
            // The top head is tested before the bottom one, so when all visible heads share a
            // pitch their ties go above.
            above = voiceCount < 2 ? stemDown : (note->VoiceField() == 0 || note->VoiceField() == 4);
        } else if (pitch == highest) {
            above = true;
        } else if (pitch == lowest) {
            above = false;
        } else if (fixedSide != 0) {
            above = fixedSide > 0;
        } else {
            // An inner head goes by its staff position, above when positive. A left-shifted head
            // that would go above is turned below, and a right-shifted one that would go below is
            // turned above; either turn then binds the later inner heads.
            above = staffPos > 0;
            if (shift < 0 && above) {
                above = false;
                fixedSide = -1;
            } else if (shift > 0 && !above) {
                above = true;
                fixedSide = 1;
            }
        }
        // The slash overrides the choice made above, even in a chord, and puts the tie opposite
        // the stem. Such a tie is also marked as fixed in position further down.
        if (slash) above = stemDown;

        alignas(8) std::uint8_t buffer[kSize];
        // The top three bits of the cross byte are a signed staff offset from -4 to 3, so 0xE0
        // gives -1. An end time of 0 means the tie ends in the next bar, and value codes above 4
        // get the lower height of 90.
        CTie* tie = Init(buffer, std::int8_t(bytes[kHeadCross]) >> 5, note->TimeField(), note->PositionField(), endPosition,
                         staffPos, note->VoiceField(), endTime == 0, above, value > 4);
        // In a dotted chord of three or more heads the ties start together to the right of the
        // dots. With value code 1, one dot and a right-shifted head, rightShift is 180, so the
        // start is 180 + 60 + 60 = 300, and the next two lines raise it to 345.
        int startDx = dots == 0 || visible < 3 ? shift * 120 : rightShift + 60 + 60 * dots;
        if (value < 2) startDx += 15;
        if (visible > 1) startDx += 30;
        tie->SetStartDx(startDx);
        tie->SetEndDx(shift < 0 ? shift * 120 : 0);
        tie->SetPitch(pitch);
        tie->SetFixedPosition(slash);
        if (!out->AppendRecord(tie)) return false;
        // The selection bit in the note itself is cleared after its tie is stored, so after a
        // failed append that head is still selected.
        if (selectedOnly) bytes[kHeadShape] = std::uint8_t(bytes[kHeadShape] & ~0x02);
    }
    return true;
}

// --- the slur -----------------------------------------------------------------------------------

CSlur* CSlur::Init(void* buffer, int voice, int time, int position, int endBarOffset, int endPosition,
                   int startStaffOffset, int endStaffOffset, int startY, int endY, bool above, bool dotted) {
    // As with the tie, the buffer needs kSize bytes and clearing it gives the unset fields their
    // zeros.
    std::memset(buffer, 0, kSize);
    rec::Put<std::int16_t>(buffer, rec::kSize, std::int16_t(kSize));
    auto* slur = static_cast<CSlur*>(ConstructItem(kType, buffer));
    slur->InitNew(voice, time, position);
    slur->SetStartStaffOffset(startStaffOffset);
    slur->SetEndStaffOffset(endStaffOffset);
    slur->SetStartY(startY);
    slur->SetEndY(endY);
    slur->SetEndBarOffset(endBarOffset);
    slur->SetEndPositionField(endPosition);
    slur->SetAboveBit(above);
    slur->SetDotted(dotted);
    // The default curve is symmetric: the control points lie at 128 and 896, equally far from 512,
    // and share one height, negative when the slur is above.
    slur->PutWord(kControl1X, 128);
    slur->PutWord(kControl2X, 896);
    slur->PutWord(kControl1Y, above ? -120 : 120);
    slur->PutWord(kControl2Y, above ? -120 : 120);
    slur->SetStartDx(120);
    slur->SetEndDx(-30);
    slur->PutWord(kPercent, 100);
    return slur;
}

// --- the tuplet ---------------------------------------------------------------------------------

CTuplet* CTuplet::Init(void* buffer, int flags, int hook, int kind, int number, int second, int voice, int time,
                       int position, int startY, int startStaffOffset, int endPosition, int endY, int endStaffOffset) {
    std::memset(buffer, 0, kSize);
    rec::Put<std::int16_t>(buffer, rec::kSize, std::int16_t(kSize));
    auto* tuplet = static_cast<CTuplet*>(ConstructItem(kType, buffer));
    tuplet->InitNew(voice, time, position);
    tuplet->SetEndPositionField(endPosition);
    tuplet->SetHook(hook);
    // A negative hook puts both ends at 240; zero counts with the positive hooks and gives -120.
    const int dy = hook < 0 ? 240 : -120;
    tuplet->SetStartDy(dy);
    tuplet->SetEndDy(dy);
    tuplet->SetEndDx(124);
    tuplet->SetStartStaffOffset(startStaffOffset);
    tuplet->SetEndStaffOffset(endStaffOffset);
    tuplet->SetStartY(startY);
    tuplet->SetEndY(endY);
    std::uint8_t shape = 0;
    // Kinds 2 and 4 are kinds 1 and 3 with the clear bit added. Any other kind leaves the shape
    // empty, so the number stands without a line.
    switch (kind) {
        case 1: shape = kCurvedBit; break;
        case 2: shape = kCurvedBit | kClearBit; break;
        case 3: shape = kBracketBit; break;
        case 4: shape = kBracketBit | kClearBit; break;
        default: break;
    }
    if (flags & 1) shape |= kRatioBit;
    tuplet->SetShape(shape);
    // The number's offset depends on the shape, so the shape must be complete first. It is 0 with
    // the clear bit, -105 with another bracket or curve and 60 for a bare number; a negative hook
    // flips it, so kind 3 then gives 105.
    int numberDy = shape & kClearBit ? 0 : shape & (kBracketBit | kCurvedBit) ? -105 : 60;
    if (hook < 0) numberDy = -numberDy;
    tuplet->SetNumberDy(numberDy);
    tuplet->SetNumbers(number, second);
    tuplet->PutByte(kReserved, 0);
    return tuplet;
}

// Fills make from the notes and also marks those notes as tuplet members, so make.number and
// make.secondNumber must be set beforehand. Null entries are skipped. If nothing but nulls is
// given, make stays unchanged, which also keeps the mean below from dividing by zero.
void CTuplet::FitToNotes(CBarItem* const* notes, int count, TupletMake& make) {
    using namespace entry;
    if (std::none_of(notes, notes + std::max(count, 0), [](CBarItem* n) { return n != nullptr; })) return;
    // Stands for "no start height yet"; the first note tests for it below.
    make.startY = -32767;
    make.endY = 0;
    make.endStaffOffset = 0;
    make.length = 120;
    make.side = 1;
    make.startStaffOffset = 0;
    int total = 0, present = 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        CBarItem* entry = notes[i];
        if (!entry) continue;
        ++present;
        total += notesize::kValueTicks[std::clamp(rec::Get<std::uint8_t>(entry, kValue) >> 4, 0, 7)];
        if (entry->IsRest()) {
            const int top = std::int8_t(rec::Get<std::uint8_t>(entry, kRestStaffPos)) + 3;
            // A leading rest fixes the start height and side, and later notes leave those two
            // alone. The end height starts from 0, so a leading rest with top -2 gives a start of
            // -2 and an end of 0. Later rests can raise the end but not lower it.
            if (first) {
                make.side = 1;
                make.startY = std::max(make.startY, top);
                make.endY = std::max(make.endY, top);
            } else if (top > make.endY) {
                make.endY = top;
            }
        } else if (entry->IsNoteOrRawNote()) {
            const int attach = NoteAttachY(*entry, true);
            // Reached by the first note when no rest came before it: its stem decides the side of
            // the whole tuplet.
            if (make.startY == -32767) {
                make.side = rec::Get<std::uint8_t>(entry, kStem) & kStemUpBit;
                make.startY = attach;
            }
            // The staff offset comes from the first head, and is read after checking that the
            // record really contains one; otherwise it is 0.
            const int cross = rec::Get<std::uint8_t>(entry, kHeadCount) > 0 && entry->RecordSizeField() >= kHeads + kHeadSize
                                  ? std::int8_t(rec::Get<std::uint8_t>(entry, kHeads + int(kHeadCross))) >> 5
                                  : 0;
            make.endStaffOffset = cross;
            make.endY = attach;
        }
        // Must follow the branches above, because the start staff offset is taken from the end
        // offset that a leading note has just set.
        if (first) {
            make.startTime = entry->TimeField();
            make.startTimeWithOffset = entry->TimeField() + entry->TimeOffsetField();
            make.startStaffOffset = entry->IsRest() ? 0 : make.endStaffOffset;
            first = false;
        }
        // Overwritten on each pass, so the last entry present decides the voice and end time.
        make.voice = entry->VoiceField();
        make.endTime = entry->TimeField();
        rec::Put(entry, kBaseFlags, std::uint8_t(rec::Get<std::uint8_t>(entry, kBaseFlags) | kTupletBit));
        rec::Put(entry, kTupletCount, std::uint8_t(make.number));
        rec::Put(entry, kTupletSpan, std::uint8_t(make.secondNumber));
    }
    if (make.startY == 2 && make.endY == 2) make.startY = make.endY = 3;
    // The tuplet's note value is the first code whose ticks do not exceed the mean length. Lengths
    // of 240, 120 and 120 give 480 / 3 = 160, so the first table entry of 160 or less is chosen;
    // code 7 remains if none fits.
    const int mean = total / present;
    make.noteValue = 7;
    for (int code = 0; code < 8; ++code)
        if (notesize::kValueTicks[code] <= mean) {
            make.noteValue = code;
            break;
        }
}

// --- the bend's record and the lines built on it ---------------------------------------------------

bool CBend::GetPlayback(std::uint8_t out[kPlaybackSize]) const {
    // On false, out is left as the caller passed it.
    if (!Holds(kPlayback, kPlaybackSize)) return false;
    std::memcpy(out, Bytes() + kPlayback, kPlaybackSize);
    return true;
}

void CBend::SetPlayback(const std::uint8_t in[kPlaybackSize]) {
    if (Holds(kPlayback, kPlaybackSize)) std::memcpy(Bytes() + kPlayback, in, kPlaybackSize);
}

// fixed is the offset at which the points begin in the record being read. The playback words are
// converted when that is the full kPoints layout.
void CBend::OwnFieldsFromFileOrder(int fixed) {
    WordFromFileOrder(kPointCount);
    WordFromFileOrder(kReservedWord);
    CoordFromFileOrder(kEndLabelDx);
    CoordFromFileOrder(kEndLabelDy);
    if (fixed == kPoints)
        for (int w = 0; w < 4; ++w) WordFromFileOrder(kPlaybackWords + 2 * w);
    // The count is usable here because its word was swapped above. It is then limited to the
    // points that fit in the record.
    const int stored = std::uint16_t(Word(kPointCount));
    const int room = RecordSizeField() >= fixed ? (RecordSizeField() - fixed) / kPointSize : 0;
    const int n = std::min(stored, room);
    for (int i = 0; i < n; ++i) {
        const int at = fixed + kPointSize * i;
        PutByte(at + kPointBits, PointBitsFromFile(Byte(at + kPointBits)));
        WordFromFileOrder(at + kPointPosition);
        for (int c : {kPointDy, kPointLabelDx, kPointLabelDy}) CoordFromFileOrder(at + c);
    }
}

// The points are converted before the count, since the count is still needed in memory order to
// find them: once swapped, a count of 3 would read as 768.
void CBend::OwnFieldsToFileOrder() {
    const int n = PointCount();
    for (int i = 0; i < n; ++i) {
        const int at = PointAt(i);
        PutByte(at + kPointBits, PointBitsToFile(Byte(at + kPointBits)));
        WordToFileOrder(at + kPointPosition);
        for (int c : {kPointDy, kPointLabelDx, kPointLabelDy}) CoordToFileOrder(at + c);
    }
    WordToFileOrder(kPointCount);
    WordToFileOrder(kReservedWord);
    CoordToFileOrder(kEndLabelDx);
    CoordToFileOrder(kEndLabelDy);
    for (int w = 0; w < 4; ++w) WordToFileOrder(kPlaybackWords + 2 * w);
}

// The record grows in place at its end, so the storage behind it must have room for kPointSize
// more bytes, and the new size must fit in 16 bits. The size is raised before the new bytes are
// cleared.
void CBend::AppendPoint(int position, int dy) {
    const int i = std::uint16_t(Word(kPointCount));
    const int at = PointAt(i);
    CBaseItem::SetSize(std::int16_t(at + kPointSize));
    std::memset(Bytes() + at, 0, kPointSize);
    SetPointCount(i + 1);
    SetPointValue(i, position);
    SetPointDy(i, dy);
    SetPointLabelOffsets(i, kDefaultLabelDx, kDefaultLabelDy);
}

// Fret 0 gives an empty text. After the tens, 9 and 4 are written as pairs; other remainders are a
// V if large enough and then ones, so 8 gives VIII. Output is cut to 15 characters and a
// terminator.
void CBarre::RomanFret(int fret, char out[16]) {
    std::string s;
    fret = std::clamp(fret, 0, int(kMaxFret));
    for (; fret >= 10; fret -= 10) s += 'X';
    if (fret == 9) s += "IX";
    else if (fret == 4) s += "IV";
    else {
        if (fret >= 5) {
            s += 'V';
            fret -= 5;
        }
        s.append(std::size_t(fret), 'I');
    }
    std::snprintf(out, 16, "%s", s.c_str());
}

// Points are numbered from 1 here, and a number outside the range removes the whole pedal. With
// four points, removing number 2 moves the last two down one place, clears the fourth slot and
// leaves a count of 3.
void CPedal::RemovePoint(int i) {
    const int n = PointCount();
    if (i < 1 || i > n) {
        MarkRemoved();
        return;
    }
    std::uint8_t* b = Bytes();
    std::memmove(b + PointAt(i - 1), b + PointAt(i), std::size_t(kPointSize * (n - i)));
    std::memset(b + PointAt(n - 1), 0, kPointSize);
    SetPointCount(n - 1);
}

std::string CGlissando::GetText() const {
    if (!Holds(kText, kTextSize)) return {};
    const char* t = reinterpret_cast<const char*>(Bytes() + kText);
    // The length is bounded, so a field without a terminator still gives a text of at most
    // kTextSize - 1 characters.
    return std::string(t, strnlen(t, kTextSize - 1));
}

void CGlissando::SetText(const char* text) {
    if (!Holds(kText, kTextSize)) return;
    char* t = reinterpret_cast<char*>(Bytes() + kText);
    // Clearing first leaves the text terminated and no old characters behind it; null just empties
    // the field. The argument must not point into this field, as it would be wiped before being
    // copied.
    std::memset(t, 0, kTextSize);
    if (text) std::memcpy(t, text, strnlen(text, kTextSize - 1));
}

FontRef CGlissando::GetFont() const {
    FontRef f;
    // Copied bytewise because the field lies at a byte offset in the record. If the record is too
    // short, the default font is returned.
    if (Holds(kFont, int(sizeof f))) std::memcpy(&f, Bytes() + kFont, sizeof f);
    return f;
}

void CGlissando::SetFont(const FontRef& font) {
    if (Holds(kFont, int(sizeof font))) std::memcpy(Bytes() + kFont, &font, sizeof font);
}

// Index 0 is the start and index 1 the end in both arrays. The changes are added, so calling this
// twice for one beam move shifts the tuplet twice.
void CTuplet::FollowBeam(const int positionChange[2], const int fineChange[2]) {
    SetStartY(StartY() + positionChange[0]);
    SetEndY(EndY() + positionChange[1]);
    SetStartDy(StartDy() + fineChange[0]);
    SetEndDy(EndDy() + fineChange[1]);
}

// For a beam that changes sides: each end keeps its distance from the beam but on the other side.
// With the beam moving from 5 to -3, a start at 8 was 3 above it and becomes -3 + 5 - 8 = -6, 3
// below. Hook and number offset change sign to match.
void CTuplet::MirrorWithBeam(const int oldPositions[2], const int newPositions[2], const int fineChange[2]) {
    SetStartY(newPositions[0] + oldPositions[0] - StartY());
    SetEndY(newPositions[1] + oldPositions[1] - EndY());
    SetStartDy(-StartDy() + fineChange[0]);
    SetEndDy(-EndDy() + fineChange[1]);
    SetHook(-Hook());
    SetNumberDy(-NumberDy());
}
