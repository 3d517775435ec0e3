// Finding an item's partners inside a bar of a track and across the bars of its track: ties
// and glissandi from and into a head, the notes they join, beams, slurs, line items and tuplets
// on a note and the notes under their ends, octave lines, the items attached to a note, the note
// or rest near a position, the time at a page x, and the times of an item's ends.
#include "model/PlaybackMarks.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarFinders.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Ottava.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/TrkBar.h"

using finders::ForEachLive;
using finders::OfVoice;

namespace finders {

// The count stored in byte 23 is cut down to the 16-byte heads that fit after byte 24: a 56-byte
// record has room for (56 - 24) / 16 = 2, so a stored 3 gives 2. The head readers below take their
// bounds from this, and a rest or other item gives 0.
int HeadCount(const CBarItem* note) {
    if (!note->IsNoteOrRawNote() || note->RecordSizeField() <= kHeadCount) return 0;
    const int count = rec::Get<std::uint8_t>(note, kHeadCount);
    const int room = (note->RecordSizeField() - kHeads) / kHeadSize;
    return count < room ? count : (room > 0 ? room : 0);
}

// The head index is checked but `field` is not: it must stay below kHeadSize, or the byte read
// belongs to the next head. The 0 for a head out of range makes both tie tests false.
std::uint8_t HeadByte(const CBarItem* note, int head, int field) {
    if (head < 0 || head >= HeadCount(note)) return 0;
    return rec::Get<std::uint8_t>(note, std::size_t(kHeads + kHeadSize * head + field));
}

// The top three bits are a two's complement number from -4 to 3: byte 0xE0 gives 7, then 7 - 8 =
// -1, while 0x60 gives 3.
int HeadCross(const CBarItem* note, int head) {
    const int v = HeadByte(note, head, kHeadCross) >> 5;
    return (v & 4) ? v - 8 : v;
}

int HeadStaffPos(const CBarItem* note, int head) { return std::int8_t(HeadByte(note, head, kHeadStaffPos)); }

// The duration is two bytes wide, so it can't go through HeadByte and repeats the bounds check. It
// is unsigned, and a head out of range counts as no length.
int HeadPlayDuration(const CBarItem* note, int head) {
    if (head < 0 || head >= HeadCount(note)) return 0;
    return rec::Get<std::uint16_t>(note, std::size_t(kHeads + kHeadSize * head + kHeadDuration));
}

bool HasTieEnd(const CBarItem* note, int head) { return (HeadByte(note, head, kHeadLinks) & kTieEndBit) != 0; }
bool HasTieStart(const CBarItem* note, int head) { return (HeadByte(note, head, kHeadLinks) & kTieStartBit) != 0; }

bool IsTiedInto(const CBarItem* note) {
    for (int i = 0, n = HeadCount(note); i < n; ++i)
        if (HasTieEnd(note, i)) return true;
    return false;
}

// A rest has no heads to read an offset from, so it answers with the item's own start staff
// offset. A note without a whole head gives 0.
int StaffOffsetOf(CBarItem* r) { return r->IsNoteOrRawNote() ? HeadCross(r, 0) : r->GetStartStaffOffset(); }

int Duration(const CBarItem* r) { return int(NoteDuration(*r)); }

}  // namespace finders

namespace {

constexpr int kLyricType = 24;
// The lyric's verse, and the note flag of a note drawn shifted right.
enum : int { kLyricVerse = 28, kShiftFlags = 21 };
using entry::kShiftedRightBit;
// FindTwoEndedAtHead's modes: 1 the item starts at the head, else it ends there.
constexpr int kStartsAt = 1, kEndsAt = 2;
// The beam's flags, its bar span and the positions of its first and last notes; its end staff
// offset (bits 3-5 of byte 17).
enum : int { kBeamOffsets = 17 };
// The octave line's fields up to its end position.
constexpr int kOttavaReadSize = COttava::kEndPosition + 2;

// Whether a two-ended item answers a selector: a type code, -1 a slur or a line item, -2 a line
// item; a hairpin answers every selector.
bool MatchesKind(CBarItem* r, int kind) {
    // This comes before the selector is looked at, so a caller that wants one type and no hairpins
    // has to check the type of what it gets, as HasSlurAt does.
    if (r->IsCresc()) return true;
    if (kind >= 0) return r->TypeCode() == kind;
    if (kind == -1 && r->IsSlur()) return true;
    return r->IsLineItem();
}

// The test needs both bytes of the word inside the record; a record too short for the field reads
// as 0.
std::int16_t Word(const CBarItem* r, int at) {
    return r->RecordSizeField() >= at + 2 ? rec::Get<std::int16_t>(r, std::size_t(at)) : std::int16_t(0);
}


// Bits above the low three are dropped, so a caller may pass a byte it has merely shifted: 0x38 >>
// 3 is 7, which gives -1.
int SignedField3(int v) { return (v & 4) ? (v & 7) - 8 : (v & 7); }

// An item's start and end positions, end bar offset and end staff offset; a beam's from its
// first and last notes.
int StartPosition(CBarItem* r) { return r->IsBeam() ? Word(r, entry::kBeamStart) : r->GetPosition(); }
// Beams and hairpins keep their end in fields of their own, so they are sorted out before the item
// is asked for its end position.
int EndPosition(CBarItem* r) {
    if (r->IsBeam()) return Word(r, entry::kBeamEnd);
    if (r->IsCresc()) return Word(r, CCresc::kEndPosition);
    return r->GetEndPosition();
}
// The result counts bars forward from the bar that holds the item, 0 for an item that ends in the
// same bar. FindLineEndingAt adds it to a bar index and FindLineEndNote hands it to Neighbour.
int EndBars(CBarItem* r) {
    if (r->IsCresc()) return Word(r, CCresc::kEndBar);
    if (!r->IsBeam()) return r->GetBarSpan();
    return r->RecordSizeField() > entry::kBeamBarSpan ? rec::Get<std::uint8_t>(r, entry::kBeamBarSpan) : 0;
}
int EndStaffOffset(CBarItem* r) {
    if (r->IsBeam()) return SignedField3(rec::Get<std::uint8_t>(r, kBeamOffsets) >> 3);
    if (r->IsTwoEnded()) return CTieType::Of(r)->EndStaffOffset();
    return 0;
}

// The note or rest of the item's voice at a position and staff offset of a bar that the item
// takes for one of its ends.
CBarItem* EndNote(CTrkBar* bar, CBarItem* item, int position, int offset, bool start) {
    CBarItem* found = nullptr;
    ForEachLive(bar, [&](CBarItem* r) {
        if (!r->IsNoteOrRest() || r->VoiceField() != item->VoiceField() || r->PositionField() != position) return true;
        if (finders::StaffOffsetOf(r) != offset) return true;
        // A beam takes a note by its beamed bit, and a tuplet takes whatever stands at the right
        // place in the voice. For other items the item itself decides. A refused note doesn't end
        // the walk, since another at the same position and offset may still be taken.
        const bool taken = (item->IsBeam() && (finders::NoteFlags(r) & finders::kBeamedBit)) || item->IsTuplet() ||
                           (start ? item->AcceptsStartNote(r, 0) : item->AcceptsEndNote(r, 0));
        if (taken) found = r;
        return !taken;
    });
    return found;
}

}  // namespace

// g_model.finderBar is a second result of the finders, naming the bar being searched. It is shared
// by all of them, so a caller that needs it must read it before the next finder runs.
CBarItem* CTrkBar::FindTieFrom(CBarItem* note, int head) {
    g_model.finderBar = this;
    return FindTwoEndedAtHead(note, head, CTieType::kTieType, kStartsAt, false);
}

CBarItem* CTrkBar::FindGlissFrom(CBarItem* note, int head) {
    g_model.finderBar = this;
    return FindTwoEndedAtHead(note, head, CTieType::kGlissType, kStartsAt, false);
}

// A tie into the note is looked for in this bar first, then in the one before it, where a tie
// across the bar line is held; the last argument tells the search which case it has. Bars further
// back are not tried. When nothing is found, *foundBar is null though finderBar may still name the
// previous bar.
CBarItem* CTrkBar::FindTieInto(CBarItem* note, int head, CTrkBar** foundBar) {
    g_model.finderBar = this;
    CBarItem* tie = FindTwoEndedAtHead(note, head, CTieType::kTieType, kEndsAt, false);
    if (!tie && GetBarIndex() > 0) {
        if (CTrkBar* previous = Neighbour(-1)) {
            g_model.finderBar = previous;
            tie = FindTwoEndedAtHead(note, head, CTieType::kTieType, kEndsAt, true);
            // Set again after the search, so that *foundBar names the tie's own bar whatever the
            // search left in finderBar.
            if (tie) g_model.finderBar = previous;
        }
    }
    if (foundBar) *foundBar = tie ? g_model.finderBar : nullptr;
    return tie;
}

CBarItem* CTrkBar::FindGlissInto(CBarItem* note, int head, CTrkBar** foundBar) {
    g_model.finderBar = this;
    CBarItem* gliss = nullptr;
    // The note's time picks the one bar to search. A glissando into a note at time 0 has to come
    // from the previous bar, and one into a later note is looked for here alone. FindTieInto
    // differs in trying both.
    if (note->TimeField() != 0) {
        gliss = FindTwoEndedAtHead(note, head, CTieType::kGlissType, kEndsAt, false);
    } else if (GetBarIndex() > 0) {
        if (CTrkBar* previous = Neighbour(-1)) {
            g_model.finderBar = previous;
            gliss = FindTwoEndedAtHead(note, head, CTieType::kGlissType, kEndsAt, true);
            if (gliss) g_model.finderBar = previous;
        }
    }
    if (foundBar) *foundBar = gliss ? g_model.finderBar : nullptr;
    return gliss;
}

// `head` goes in as the head of `note` and is passed on for the head at the tie's other end, so a
// caller that still needs the old index must keep a copy. finderBar is read after the second
// search, because the end note may lie in another bar than the tie.
CBarItem* CTrkBar::FindTiedNote(CBarItem* note, int* head, CTrkBar** foundBar) {
    CBarItem* tie = FindTieFrom(note, *head);
    CBarItem* found = tie ? FindTieEndNote(tie, head, false) : nullptr;
    if (foundBar) *foundBar = found ? g_model.finderBar : nullptr;
    return found;
}

CBarItem* CTrkBar::FindTiedFromNote(CBarItem* note, int* head, CTrkBar** foundBar) {
    CTrkBar* owner = nullptr;
    CBarItem* tie = FindTieInto(note, *head, &owner);
    // The end note is asked for from the bar that holds the tie, which can be the previous one.
    // `owner` is set whenever a tie was found, so testing `tie` first also guards the pointer.
    CBarItem* found = tie ? owner->FindTieEndNote(tie, head, true) : nullptr;
    if (foundBar) *foundBar = found ? g_model.finderBar : nullptr;
    return found;
}

// A negative voice matches all voices. With atOrAfter the walk stops at the first match, so the
// result is the earliest one as long as the run is in position order. Otherwise the whole run is
// measured, and the strict comparison lets the first of two equal distances win: for position 150,
// notes at 100 and 200 give the one at 100. Null means that nothing matched.
CBarItem* CTrkBar::FindNearestNoteOrRest(int voice, int position, bool atOrAfter, bool notesOnly) {
    CBarItem* best = nullptr;
    int bestDistance = 32767;
    ForEachLive(this, [&](CBarItem* r) {
        if (!OfVoice(r, voice) || !(notesOnly ? r->IsNote() : r->IsNoteOrRest())) return true;
        if (atOrAfter) {
            if (r->PositionField() < position) return true;
            best = r;
            return false;
        }
        const int distance = std::abs(r->PositionField() - position);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
        return true;
    });
    return best;
}

CBarItem* CTrkBar::FindNoteOrRestAtX(int voice, int position, int width) {
    // The window reaches half a width to the left and one and a half to the right: position 100
    // and width 20 give 90 to 130, both ends included.
    const auto from = std::int16_t(position - std::int16_t(width / 2));
    const auto to = std::int16_t(position + std::int16_t(width * 3 / 2));
    // One staff space in the bar's positions, for notes drawn shifted right.
    int space = 0;
    // Converts the staff space from page units to the 1024 positions of a bar: a space of 8 in a
    // bar 512 wide is 8 * 1024 / 512 = 16. Testing the width first avoids a division by zero.
    // Without a bar or staff the shift stays 0.
    if (CBar* bar = GetBar(); bar && bar->GetWidth() > 0)
        if (CStaff* staff = GetStaff()) space = MulDiv(staff->Space(), 1024, bar->GetWidth());
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        if (!OfVoice(r, voice) || !r->IsNoteOrRest()) return true;
        const int p = r->PositionField();
        const bool shifted = r->IsNote() && r->RecordSizeField() > kShiftFlags &&
                             (rec::Get<std::uint8_t>(r, kShiftFlags) & kShiftedRightBit);
        // A shifted note can be hit at its stored position as well as where it is drawn. With a
        // window of 90 to 130 and a space of 16, a shifted note at 80 is found because 96 lies
        // inside.
        if ((p >= from && p <= to) || (shifted && p + space >= from && p + space <= to)) {
            found = r;
            return false;
        }
        return true;
    });
    return found;
}

CBarItem* CTrkBar::FindItemOfKindAt(int voice, int time, int type, int verse) {
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        // The match is by time in ticks, not by position, and the first match in run order wins. A
        // negative voice matches all voices.
        if (!OfVoice(r, voice) || r->TimeField() != time || r->TypeCode() != type) return true;
        // The verse matters for lyrics alone, and -1 accepts each verse. A lyric record too short
        // to hold a verse number can't match a given one.
        if (type == kLyricType && verse != -1 &&
            (r->RecordSizeField() < kLyricVerse + 2 || rec::Get<std::int16_t>(r, kLyricVerse) != verse))
            return true;
        found = r;
        return false;
    });
    return found;
}

// Finds the notes or rests on either side of x, whatever their voice, and interpolates between
// their times. The bar's start and its meter length stand in where there is no neighbour.
int CTrkBar::XToTick(int x) {
    CBar* bar = GetBar();
    if (!bar) return 0;
    const int p = bar->XToFraction(x);
    int previous = 0, next = GetMeterLength();
    bool exact = false;
    ForEachLive(this, [&](CBarItem* r) {
        if (!r->IsNoteOrRest()) return true;
        if (r->PositionField() >= p) {
            exact = r->PositionField() == p;
            next = r->TimeField();
            return false;
        }
        previous = r->TimeField();
        return true;
    });
    // On a note's exact position its own time is returned, with no rounding from the
    // interpolation.
    if (exact) return next;
    // Left of the bar, bar 0 answers 0. Later bars hand back the negative position itself, not
    // scaled to ticks.
    if (p < 0) return GetBarIndex() == 0 ? 0 : p;
    const int from = TickToFraction(previous), to = TickToFraction(next);
    // Neighbours that fall on one place would make the divisor below zero. Otherwise, with times 0
    // and 480 at places 0 and 512, p = 128 gives 0 + 480 * 128 / 512 = 120.
    if (to == from) return previous;
    return previous + MulDiv(next - previous, p - from, to - from);
}

// --- beams, slurs, line items and tuplets on a note ------------------------------------------------

CBarItem* CTrkBar::FindBeamStartingAt(CBarItem* note) {
    g_model.finderBar = this;
    // A note that continues a beam can't be its first note, so the walk is spared.
    if (finders::NoteFlags(note) & finders::kContinuesBeamBit) return nullptr;
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        if (!r->IsBeam() || r->VoiceField() != note->VoiceField() || r->TimeField() != note->TimeField() ||
            Word(r, entry::kBeamStart) != note->PositionField())
            return true;
        found = r;
        return false;
    });
    return found;
}

CBarItem* CTrkBar::FindBeamEndingAt(CBarItem* note) {
    g_model.finderBar = this;
    // For a continuing note the beam is found through the note, then kept if its last position is
    // this note's. Other notes are matched by scanning the run for a beam of the voice with that
    // end position. The beam's time is no help here, as it is that of the first note.
    if (finders::NoteFlags(note) & finders::kContinuesBeamBit) {
        CBarItem* beam = FindBeamOfNote(note);
        return beam && Word(beam, entry::kBeamEnd) == note->PositionField() ? beam : nullptr;
    }
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        if (!r->IsBeam() || r->VoiceField() != note->VoiceField() || Word(r, entry::kBeamEnd) != note->PositionField()) return true;
        found = r;
        return false;
    });
    return found;
}

CBarItem* CTrkBar::FindLineEndingAt(CBarItem* note, int kind, CTrkBar** foundBar, const FinderSkip* skip) {
    const int voice = note->VoiceField();
    const int position = note->PositionField();
    const int here = GetBarIndex();
    CBarItem* found = nullptr;
    // An item is held in the bar where it starts, so the walk goes back from this bar as far as
    // bar 0 and stops at the first bar with a match. A search that finds nothing visits all the
    // earlier bars, which is why callers test a note's link bits first.
    for (CTrkBar* bar = this; bar && !found; bar = bar->GetBarIndex() > 0 ? bar->Neighbour(-1) : nullptr) {
        g_model.finderBar = bar;
        const int index = bar->GetBarIndex();
        ForEachLive(bar, [&](CBarItem* r) {
            // The position alone is ambiguous between bars, so the bar span must lead here too: an
            // item in bar 3 with a span of 2 ends in bar 5.
            if (r->VoiceField() != voice || !MatchesKind(r, kind) || EndPosition(r) != position ||
                index + EndBars(r) != here)
                return true;
            found = r;
            return false;
        }, skip);
    }
    if (foundBar) *foundBar = found ? g_model.finderBar : nullptr;
    return found;
}

// No other bar needs a look, since an item lies in the run of the bar it starts in. `skip` lets a
// caller ask again for the next match at the same note.
CBarItem* CTrkBar::FindLineStartingAt(CBarItem* note, int kind, const FinderSkip* skip) {
    g_model.finderBar = this;
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        if (r->VoiceField() != note->VoiceField() || !MatchesKind(r, kind) || StartPosition(r) != note->PositionField())
            return true;
        found = r;
        return false;
    }, skip);
    return found;
}

CBarItem* CTrkBar::FindLineStartNote(CBarItem* item) {
    g_model.finderBar = this;
    return EndNote(this, item, StartPosition(item), item->GetStartStaffOffset(), true);
}

// The end bar is counted from this one, so this must be the bar that holds the item. If there is
// no such bar, finderBar becomes null and so does the result.
CBarItem* CTrkBar::FindLineEndNote(CBarItem* item, CTrkBar** foundBar) {
    CTrkBar* end = Neighbour(EndBars(item));
    g_model.finderBar = end;
    CBarItem* found = end ? EndNote(end, item, EndPosition(item), EndStaffOffset(item), false) : nullptr;
    if (foundBar) *foundBar = found ? end : nullptr;
    return found;
}

// Both results are ticks from the start of this bar, so *end can exceed the meter length. The walk
// goes bar by bar to the end bar, with `offset` turning times there into times from here. Where no
// note stands exactly at an end, the notes before it decide.
void CTrkBar::GetLineSpanTimes(CBarItem* item, int* start, int* end) {
    const int voice = item->VoiceField();
    const int position = StartPosition(item);
    const int endPosition = EndPosition(item);
    const int span = std::max(0, EndBars(item));
    const bool twoEnded = item->IsTwoEnded();
    *start = MulDiv(position, GetMeterLength(), 1024);
    *end = 0;
    int offset = 0;  // ticks from this bar's start to the walk's bar
    CTrkBar* bar = this;
    for (int k = 0; bar; ++k) {
        bool startEnds = false, done = false, endSet = false;
        ForEachLive(bar, [&](CBarItem* r) {
            if (!r->IsNoteOrRest() || r->VoiceField() != voice) return true;
            const int p = r->PositionField();
            if (k == 0 && p < position) {
                *start = int(NoteEndTime(*r));
            } else if (k == 0 && p == position) {
                *start = r->TimeField();
                // A two-ended item that starts on a note takes that note's own length as its span,
                // and the end bar isn't visited.
                if (twoEnded) {
                    *end = *start + int(NoteDuration(*r));
                    startEnds = true;
                    return false;
                }
            }
            if (k != span) return true;
            // Before the end position each note moves the end to its own end time; a note exactly
            // there gives its start. With a note ending at 240 and the next starting at 480, an
            // end between them gives 240, and an end on the second gives 480.
            if (p < endPosition) {
                *end = offset + int(NoteEndTime(*r));
                endSet = true;
                return true;
            }
            if (p == endPosition) {
                *end = offset + r->TimeField();
                endSet = true;
            }
            done = true;
            return false;
        });
        // `done` means a note at or past the end was reached. If the run gave out first, the test
        // of the end bar below returns and keeps an end that was already set.
        if (startEnds || (done && endSet)) return;
        if (k == span) {
            // No note or rest of the end bar lies at or before the end: the end position's time.
            CBar* endBar = bar->GetBar();
            if (!endSet) *end = offset + (endBar ? endBar->FractionToTick(endPosition) : 0);
            return;
        }
        offset += bar->GetMeterLength();
        *end = offset;
        // A span that reaches past the last bar is cut off there, with *end already at that bar's
        // end.
        if (bar->IsLastBar()) return;
        bar = bar->Neighbour(1);
    }
}

CBarItem* CTrkBar::FindTupletOfNote(CBarItem* note, bool last, const FinderSkip* skip) {
    g_model.finderBar = this;
    const int voice = note->VoiceField();
    const int time = note->TimeField();
    CBarItem* found = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        if (r->TypeCode() != CTieType::kTupletType || r->VoiceField() != voice || r->TimeField() > time) return true;
        // The end of the tuplet counts as inside. Its position is turned into a time of the voice
        // first, because the note is compared by time.
        if (time > PositionToVoiceTime(voice, r->GetEndPosition())) return true;
        found = r;
        // Returning true keeps the walk going, so with `last` a later match replaces an earlier
        // one; without it the first match stays. The two differ when several tuplets cover the
        // note.
        return last;
    }, skip);
    return found;
}

// --- octave lines -----------------------------------------------------------------------------------

CBarItem* CTrkBar::FindOttava(CBarItem* ottava) {
    if (ottava->RecordSizeField() < COttava::kVerticalOffset + 2) return nullptr;
    const std::int16_t offset = Word(ottava, COttava::kVerticalOffset);
    const std::uint8_t byte17 = rec::Get<std::uint8_t>(ottava, COttava::kIdentifier);
    CBarItem* found = nullptr;
    // ForEachLive would pass over removed records, but the octave line given may itself be removed
    // and must still match in its own bar. Other removed ones are skipped. Voice and position play
    // no part in the match.
    trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(GetItems()), GetRunLength(), [&](CBarItem* r) {
        if (!r->IsOttava() || (r->IsRemoved() && r != ottava) || r->RecordSizeField() < COttava::kVerticalOffset + 2) return true;
        if (Word(r, COttava::kVerticalOffset) != offset || rec::Get<std::uint8_t>(r, COttava::kIdentifier) != byte17) return true;
        found = r;
        return false;
    });
    return found;
}

int CTrkBar::GetOttavaShiftAt(CBarItem* item) {
    CBarItem* ottava = nullptr;
    ForEachLive(this, [&](CBarItem* r) {
        // The first octave line of the voice decides for the whole bar. Requiring the size here
        // covers the flag and end position reads below.
        if (!r->IsOttava() || r->VoiceField() != item->VoiceField() || r->RecordSizeField() < kOttavaReadSize) return true;
        ottava = r;
        return false;
    });
    if (!ottava) return 0;
    const std::uint8_t flags = rec::Get<std::uint8_t>(ottava, COttava::kFlags);
    const int position = item->PositionField();
    // The start position limits a piece that holds the line's start, and the end position one that
    // holds its end. A piece with neither flag covers the whole bar. Limits are included: with a
    // start at 300, an item at 299 gets 0 and one at 300 gets the shift.
    if ((flags & COttava::kStartPieceBit) && position < ottava->PositionField()) return 0;
    if ((flags & COttava::kEndPieceBit) && position > Word(ottava, COttava::kEndPosition)) return 0;
    return Word(ottava, COttava::kShift);
}

// --- the items attached to a note ---------------------------------------------------------------------

int CTrkBar::GetAttachedItems(CBarItem* note, CBarItem** out, int capacity, int kind) {
    const std::uint8_t flags = finders::NoteFlags(note);
    // Only the kind that follows the note's lines asks for its links, all in one look-up through
    // the note's class: four for every beam or tuplet asked for were a twentieth of Cut over
    // 64 x 1,000.
    const int links = kind == 0 || kind == 1 ? NoteLinks(*note) : 0;
    const bool ends = kind == 0 && (links & (1 << kLineEndLink | 1 << kSlurEndLink));
    const bool starts = kind == 1 && (links & (1 << kLineStartLink | 1 << kSlurStartLink));
    int count = 0;
    while (count < capacity) {
        // The items collected so far are the skip list, so each round of the same finder yields
        // the next one. The loop ends at the first null or when `out` is full; a kind not in the
        // switch gives 0 items.
        const FinderSkip found{out, count};
        CBarItem* item = nullptr;
        switch (kind) {
        case 0: item = ends ? FindLineEndingAt(note, -1, nullptr, &found) : nullptr; break;
        case 1: item = starts ? FindLineStartingAt(note, -1, &found) : nullptr; break;
        case 4: item = (flags & finders::kTupletBit) ? FindTupletOfNote(note, false, &found) : nullptr; break;
        case 5: item = (flags & finders::kBeamedBit) ? FindBeamOfNote(note, &found) : nullptr; break;
        default: break;
        }
        if (!item) break;
        out[count++] = item;
    }
    return count;
}

namespace {

// Whether a slur ends (or starts) at the note.
bool HasSlurAt(CTrkBar* bar, CBarItem* note, bool end) {
    // The selector lets a hairpin through whatever it asks for: hairpins found are passed over
    // until a slur or nothing is found.
    std::vector<CBarItem*> passed;
    while (true) {
        // Built anew each round because push_back can move the vector's storage. Each round either
        // returns or adds an item to pass over, so the loop ends.
        const FinderSkip skip{passed.data(), int(passed.size())};
        CBarItem* found = end ? bar->FindLineEndingAt(note, CTieType::kSlurType, nullptr, &skip)
                                : bar->FindLineStartingAt(note, CTieType::kSlurType, &skip);
        if (!found) return false;
        if (found->TypeCode() == CTieType::kSlurType) return true;
        passed.push_back(found);
    }
}

}  // namespace

// Bits are cleared here when no matching item is found, and none is set: whoever attaches an item
// has to set the note's bit.
void CTrkBar::UpdateAttachedItems(CBarItem* note) {
    // Most notes hold no link: one look-up through the note's class answers the four questions.
    if (NoteLinks(*note) != 0) {
        // Selector -2 leaves slurs out, so a slur can't keep the line link alive; slurs have links
        // of their own below.
        if (NoteHasLink(*note, kLineEndLink) && !FindLineEndingAt(note, -2)) NoteSetLink(*note, kLineEndLink, false);
        if (NoteHasLink(*note, kLineStartLink) && !FindLineStartingAt(note, -2)) NoteSetLink(*note, kLineStartLink, false);
        if (NoteHasLink(*note, kSlurEndLink) && !HasSlurAt(this, note, true)) NoteSetLink(*note, kSlurEndLink, false);
        if (NoteHasLink(*note, kSlurStartLink) && !HasSlurAt(this, note, false)) NoteSetLink(*note, kSlurStartLink, false);
    }
    // NoteFlags gives 0 for a record too short for the flag byte, but the write at the end would
    // still land outside it.
    if (note->RecordSizeField() <= finders::kNoteFlags) return;
    std::uint8_t flags = finders::NoteFlags(note);
    if ((flags & finders::kTupletBit) && !FindTupletOfNote(note, false)) flags &= std::uint8_t(~finders::kTupletBit);
    if ((flags & finders::kBeamedBit) && !FindBeamOfNote(note)) flags &= std::uint8_t(~finders::kBeamedBit);
    rec::Put(note, finders::kNoteFlags, flags);
}
