// What hangs on a notated note: where a curve meets it, how a new mark is set up and stacked,
// and how the items attached to it (ties, glissandi, slurs and line items, beams, tuplets,
// lyrics and dynamics) are found and kept with it when a head is removed or moved, when the note
// moves to another column, staff or track.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "framework/Arith.h"
#include "framework/Input.h"
#include "model/Articulation.h"
#include "model/BeamingHooks.h"
#include "model/EditTask.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/NoteStandIns.h"
#include "platform/Port.h"

namespace {

enum : int { kLyricType = 24, kDynamicType = 20 };
// The beam's byte 16: bit 2 a tremolo, bit 5 its stems and heights decided afresh.
constexpr std::uint8_t kBeamTremolo = 0x04, kBeamAfresh = 0x20;

// A two-ended record that holds its ends (null for one too short).
CTieType* TwoEnded(CBarItem* r) { return r && CTieType::Of(r)->HoldsEnds() ? CTieType::Of(r) : nullptr; }
// Start and end heights are counted in staff positions, as a head's Position() is, so a head's
// delta can be added unscaled.
void MoveStartY(CTieType* r, int delta) { r->SetStartY(r->StartY() + delta); }
void MoveEndY(CTieType* r, int delta) { r->SetEndY(r->EndY() + delta); }
// Sets the request bit and nothing more: the record keeps its present shape until a layout takes
// the bit up.
void Relayout(CBarItem* r) { r->SetFlagsA(std::uint8_t(r->FlagsA() | CBarItem::kRelayoutBit)); }

CNote& AttachedNote(CScoreItem& item) { return static_cast<CNote&>(item); }

// The hit record, kept over a search that may hit-test.
struct HitRecordKept {
    // The values are read by the member initialisers, so the object has to be declared before the
    // first call that may hit-test. The destructor then puts the three back on each way out.
    int kind = g_model.hitKind;
    std::int16_t part = g_model.hitPart, tool = g_model.hitTool;
    ~HitRecordKept() {
        g_model.hitKind = kind;
        g_model.hitPart = part;
        g_model.hitTool = tool;
    }
};

// The current track bar, made current again at the end of a scope.
struct CurrentBarKept {
    // When no bar was current at construction, the destructor restores nothing and leaves whatever
    // bar has become current since.
    CTrkBar* bar = g_model.currentTrkBar;
    ~CurrentBarKept() {
        if (bar && g_model.currentTrkBar != bar) bar->SetCurrent();
    }
};

// The bar of the note's track whose run holds the item (the current one when none does).
CTrkBar* OwnerBar(CBarItem* item) {
    // Compares addresses: a bar holds the item when the item lies in [base, base + run length), so
    // a run of 0x200 bytes at 0x1000 holds 0x1000 to 0x11FF. The item must therefore point into a
    // bar's live run, not at a copy of the record.
    CTrkBar* here = g_model.currentTrkBar;
    CScore* score = g_model.currentScore;
    if (!here || !score) return here;
    const auto* at = reinterpret_cast<const std::uint8_t*>(item);
    const auto holds = [&](CTrkBar* b) {
        const auto* base = b ? reinterpret_cast<const std::uint8_t*>(b->GetItems()) : nullptr;
        return base && at >= base && at < base + b->GetRunLength();
    };
    // The current bar is tried first, which spares the walk over the track's bars for an item that
    // lies in it.
    if (holds(here)) return here;
    for (int b = 0; b < score->GetBarCount(); ++b)
        if (CTrkBar* bar = score->GetTrkBar(here->GetTrackIndex(), b); holds(bar)) return bar;
    return here;
}

// The beams of a beamed note: the one that covers it and, for a tremolo, the second one.
int NoteBeams(CRawNote& note, CBarItem* out[2]) {
    // Returns how many entries of out were written, from 0 to 2. The caller must not read past
    // that count, because the rest is left untouched.
    if (!note.IsBeamed()) return 0;
    CTrkBar* trkBar = g_model.currentTrkBar;
    CBarItem* beam = trkBar ? trkBar->FindBeamOfNote(&note) : nullptr;
    if (!beam) return 0;
    out[0] = beam;
    if (!(rec::Get<std::uint8_t>(beam, CBeam::kBeamFlags) & kBeamTremolo)) return 1;
    CBarItem* found[AttachedItemList::kCapacity];
    const int n = trkBar->GetAttachedItems(&note, found, AttachedItemList::kCapacity, 5);
    // The finder's list can hold the first beam again and records that are not beams, so both are
    // passed over. A tremolo without a second beam counts as one.
    for (int k = 0; k < n; ++k)
        if (found[k] != beam && found[k]->IsBeam()) {
            out[1] = found[k];
            return 2;
        }
    return 1;
}

// The live records of the voice in the run from `base`, `length` bytes long, at the column, of
// one type; or in a bar's whole run.
template <typename F>
void ForEachAtColumn(std::uint8_t* base, std::uint32_t length, int type, int voice, int column, F&& f) {
    // A removed record stays in the run with its bit set, so it has to be filtered out here.
    trkbar::ForEachRecord(base, length, [&](CBarItem* r) {
        if (!r->IsRemoved() && r->TypeCode() == type && r->VoiceField() == voice && r->PositionField() == column) f(r);
        return true;
    });
}
template <typename F>
void ForEachAtColumn(CTrkBar* bar, int type, int voice, int column, F&& f) {
    // A null bar, or one without items, simply gives no calls.
    if (auto* base = bar ? reinterpret_cast<std::uint8_t*>(bar->GetItems()) : nullptr)
        ForEachAtColumn(base, bar->GetRunLength(), type, voice, column, std::forward<F>(f));
}

// The attached items of a kind (0 those that end at the note, 1 those that start at it, 4 its
// tuplets), as the bar's finder gives them.
std::vector<CBarItem*> Attached(CRawNote& note, int kind) {
    // The pointers lead into the bar's run, so they hold only as long as its records stay where
    // they are. Without a current bar the result is empty.
    CBarItem* found[AttachedItemList::kCapacity];
    CTrkBar* trkBar = g_model.currentTrkBar;
    const int n = trkBar ? trkBar->GetAttachedItems(&note, found, AttachedItemList::kCapacity, kind) : 0;
    return std::vector<CBarItem*>(found, found + n);
}

}  // namespace

// --- the attached-item list -------------------------------------------------------------------

bool AttachedItemList::Contains(const CBarItem* item) const {
    for (int i = 0; i < count; ++i)
        if (items[i] == item) return true;
    return false;
}

// Add fills the slots from 0 upwards, so resetting the first count of them brings the list back to
// its empty state without touching the whole capacity.
void AttachedItemList::Clear() {
    for (int i = 0; i < count; ++i) {
        items[i] = nullptr;
        heads[i] = 0;
        bars[i] = nullptr;
    }
    count = 0;
}

namespace {
// The lists not lent at the moment, each in the state of a new one.
thread_local std::vector<std::unique_ptr<AttachedItemList>> g_spareAttachedLists;
}  // namespace

// Takes a spare list out of the thread's pool, or makes a new one. Each loan alive at the same
// time thus has its own list, and a nested collection cannot overwrite the outer one.
LentAttachedList::LentAttachedList() {
    auto& spare = g_spareAttachedLists;
    if (spare.empty()) {
        list = new AttachedItemList;
        return;
    }
    list = spare.back().release();
    spare.pop_back();
}

// Clears the list before handing it back, since the constructor lends a spare one without looking
// at its contents.
LentAttachedList::~LentAttachedList() {
    list->Clear();
    // If the vector has to grow and cannot, no unique_ptr has taken the list yet, so the handler
    // deletes it exactly once. The exception must not leave a destructor.
    try {
        g_spareAttachedLists.emplace_back(list);
    } catch (...) {
        delete list;  // no room to keep it
    }
}

// False means only that the list is full, which is why callers leave their loops on it. A null
// item or one already listed counts as done, and a repeated item keeps the head and bar of its
// first entry.
bool AttachedItemList::Add(CBarItem* item, int head, CTrkBar* bar) {
    if (!item || Contains(item)) return true;
    if (count >= kCapacity) return false;
    items[count] = item;
    heads[count] = head;
    bars[count] = bar;
    ++count;
    return true;
}

// --- where curves meet the note ---------------------------------------------------------------

int CRawNote::GetAttachY(bool above, bool atHeads) {
    // The result is a staff position, larger being higher. The reading of first and last relies on
    // the order SortHeads leaves: from the stem's base to its end, so with the stem up head 0 is
    // the lowest.
    const int n = HeadCountField();
    if (n <= 0) return 0;
    const int first = Head(0)->Position(), last = Head(n - 1)->Position();
    const bool up = IsStemUp();
    // Without a stem to clear, both sides meet the heads: two positions beyond the outermost head
    // on the side asked for.
    if ((HasFretNumbers() && IsStemless()) || NoteValue() <= 1) {
        if (!above) return up ? first - 2 : last - 2;
        return up ? last + 2 : first + 2;
    }
    const int p0 = GetEntryStaffPos(*Head(0));
    // The side away from the stem is measured from head 0, at the stem's base: with the stem up
    // and head 0 at -1, a curve below meets the note at -3.
    if (above != up) return above ? p0 + 2 : p0 - 2;
    // The caller wants the heads although this is the stem's side, so the head nearest the stem's
    // end decides and the stem's length is ignored.
    if (atHeads) return up ? last + 2 : last - 2;
    if (IsBeamed()) {
        CTrkBar* trkBar = g_model.currentTrkBar;
        CBarItem* beam = trkBar ? trkBar->FindBeamOfNote(this) : nullptr;
        // The size check makes sure that the record reaches as far as the two-byte end position
        // before that word is read.
        if (beam && beam->IsBeam() && beam->RecordSizeField() >= CBeam::kEndPosition + 2) {
            const int a = beam->Word(CBeam::kStartPosition), b = beam->Word(CBeam::kEndPosition);
            const int ha = rec::Get<std::int8_t>(beam, CBeam::kStartStaffPos);
            const int hb = rec::Get<std::int8_t>(beam, CBeam::kEndStaffPos);
            const int column = PositionField();
            int height;
            // The test a == b also keeps a zero width out of the division below. Between the ends
            // the height is interpolated: from column 0 at height 4 to column 480 at height 8,
            // column 120 gets 5, and a stem up returns 6.
            if (column == a || a == b)
                height = ha;
            else if (column == b)
                height = hb;
            else
                height = ha + MulDiv(hb - ha, column - a, b - a);
            return up ? height + 1 : height - 2;
        }
    }
    // Half the stem length is taken as staff positions and then scaled, the note's own scale going
    // before head 0's, with 0 for unscaled. Length 14 at 75 percent gives 7, then 5; with the stem
    // up and p0 at 0 the result is 6.
    int length = GetStemLength() / 2;
    const int scale = Scale() ? Scale() : Head(0)->HeadScale();
    if (scale) length = length * scale / 100;
    return up ? p0 + 1 + length : p0 - length - 1;
}

int NoteBehaviour::GetAttachPos(CRawHead& item, CTrkBar* trkBar, bool above, bool skipMarks) const {
    auto& note = AttachedNote(item);
    // Declared before SetCurrent below, so that it records the caller's bar and not the one given.
    CurrentBarKept kept;
    if (trkBar) trkBar->SetCurrent();
    int p = note.GetAttachY(above, false);
    const int marks = note.WholeMarks(false);
    const CStaff* staff = g_model.currentStaff;
    // A grace note's marks count even when the caller asks to skip marks.
    if (marks > 0 && staff && (!skipMarks || note.IsGrace())) {
        for (int i = 0; i < marks; ++i) {
            RECT r{};
            note.GetMarkRect(&r, i);
            int steps = 0;
            // A mark pushes the point outwards only when it already lies beyond position 3 on that
            // side. Below, with p at -5 and the mark's bottom at step -8, p becomes -9, and the
            // next mark is compared with that new value.
            if (!above && p < -3) {
                const int bottom = staff->YToPositionStep(r.bottom, &steps);
                if (bottom < p) p = bottom - 1;
            } else if (above && p > 3) {
                const int top = staff->YToPositionStep(r.top, &steps);
                if (top > p) p = top + 1;
            }
        }
    }
    return p;
}

// --- marks ------------------------------------------------------------------------------------

namespace {
// The innermost holder alive on this thread; the others are reached through outer.
thread_local HeldMarkKeys* t_heldMarkKeys = nullptr;

void ReadMarkKeys(bool* alt, bool* ctrl) {
    *alt = (fw::GetKeyState(VK_MENU) & 0x8000) != 0;
    *ctrl = (fw::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}
}  // namespace

// Takes the state of the keys once, at construction. Reads made while this holder is the innermost
// get that state, even if the user lets go of a key meanwhile.
HeldMarkKeys::HeldMarkKeys() : outer(t_heldMarkKeys) {
    ReadMarkKeys(&alt, &ctrl);
    t_heldMarkKeys = this;
}

HeldMarkKeys::HeldMarkKeys(bool altHeld, bool ctrlHeld) : outer(t_heldMarkKeys), alt(altHeld), ctrl(ctrlHeld) {
    t_heldMarkKeys = this;
}

// Puts back the holder found at construction, so holders must be destroyed in the reverse order of
// their creation, as scoped objects are.
HeldMarkKeys::~HeldMarkKeys() { t_heldMarkKeys = outer; }

void HeldMarkKeys::Read(bool* alt, bool* ctrl) {
    if (const HeldMarkKeys* held = t_heldMarkKeys) {
        *alt = held->alt;
        *ctrl = held->ctrl;
        return;
    }
    ReadMarkKeys(alt, ctrl);
}

void NoteBehaviour::InitMark(CRawHead& item, NoteMark* mark, int code, int arg, bool onStemSide) const {
    if (!mark) return;
    auto& note = AttachedNote(item);
    // The base set-up comes first, because the lines below adjust what it has written. Code and
    // size are then read back from the mark itself.
    RawNoteBehaviour::InitMark(item, mark, code, arg, onStemSide);
    code = mark->Code();
    const int size = mark->Size();
    // Marks differ in size, so both helpers drop a write that would pass the mark's end; put16
    // needs room for its two bytes.
    const auto put8 = [&](int at, int v) {
        if (at < size) mark->SetByte(at, std::uint8_t(v));
    };
    const auto put16 = [&](int at, int v) {
        if (at + 2 <= size) mark->SetWord(at, std::int16_t(v));
    };

    // Playback: the track's setting of the note's voice for the code, when it has one.
    const int index = MarkCodeToPlaybackIndex(code);
    CTrack* track = g_model.currentTrack;
    if (index >= 0) {
        // The entry has no start value and is copied only when the track reports a setting. The
        // size test before it keeps a mark too short for the playback fields from being written
        // to.
        std::uint8_t entry[MarkPlayback::kSize];
        if (track && size >= NoteMark::kClassFields && track->GetMarkPlayback(note.VoiceField(), index, entry))
            std::memcpy(mark->Bytes() + NoteMark::kPlayback, entry, sizeof entry);
    } else if (code == 38 || code == 39) {
        put8(8, mark->GetByte(8) | 0x20);
        put8(16, 10);
    }
    put8(19, 0);
    put8(20, 0);

    // The natural side, then the side the keys, the caller or the voice force.
    const bool up = note.IsStemUp();
    // Kind 1 puts the mark on the stem's side, kind 0 on the opposite side, kind 2 above, and
    // other kinds below.
    const int rule = mark->GetPlacementKind();
    const bool naturalAbove = rule == 1 ? up : rule == 0 ? !up : rule == 2;
    bool alt = false, ctrl = false;
    HeldMarkKeys::Read(&alt, &ctrl);
    // The order of the tests is the precedence: Alt wins over Ctrl, both win over the voice's stem
    // setting, and -1 leaves the natural side. For onStemSide the stem's direction decides, unless
    // Ctrl is held with the stem down, which comes to the same side.
    int forced = -1;  // 1 above, 0 below
    if (alt || (onStemSide && up))
        forced = 1;
    else if (ctrl || (onStemSide && !up))
        forced = 0;
    else if (track)
        forced = track->GetVoiceStem(note.VoiceField()) == 1 ? 1 : track->GetVoiceStem(note.VoiceField()) == 2 ? 0 : -1;
    // Flag 0x04 turns the natural side round, so it is set only when the two differ. A kind 0 mark
    // on a note with its stem up belongs below; Alt forces it above, and the flag is set.
    if (forced >= 0 && (forced == 1) != naturalAbove) mark->SetFlags(std::uint8_t(mark->Flags() | 0x04));

    const int value = note.NoteValue();
    if (code <= 2) {
        if (code != 2 && mark->GetGlyph() != 0xA1) put8(53, 1);
        mark->SetFlags(std::uint8_t(code == 2 ? mark->Flags() | 0x02 : mark->Flags() & ~0x02));
        if (code != 2) put16(40, 240);
        put16(42, 0);
        // GetBarSpan returns word 44 for marks of code 0 or 1, so a new one starts out spanning no
        // further bar.
        put16(44, 0);
        put16(46, note.PositionField() + (code == 2 ? 128 : 0));
        // The speed goes into the upper half of byte 49 and the lower half is kept. Note value 5
        // gives speed 4 and byte 48 becomes 480 >> 5 = 15; values up to 3 give speed 2 and 60.
        const int speed = value <= 3 ? 2 : value - 1;
        if (49 < size) put8(49, (mark->GetByte(49) & 0x0F) | (speed << 4));
        put8(48, 480 >> (speed + 1));
    } else if (code >= 7 && code <= 11) {
        mark->SetXOffset(20);
    } else if (code == 30) {
        // This code has fixed offsets and returns at once, so the marks already on the note do not
        // shift it.
        mark->SetXOffset(-120);
        mark->SetYOffset(-60);
        put16(42, 90);
        return;
    } else if (code >= 31 && code <= 34) {
        const int k = code - 31;
        put8(18, k + 1);
        if (k == 0) mark->SetYOffset(60);
        if (k == 1) mark->SetYOffset(30);
        // This changes the note and not just the mark: each head's duration becomes one less than
        // the written one, 480 giving 479, with 0 as the lower limit.
        const int written = int(note.GetDuration());
        for (int h = 0; h < note.HeadCountField(); ++h) note.Head(h)->SetDuration(std::uint16_t(std::max(0, written - 1)));
        return;
    }

    // Stacking over the marks already on the note.
    if (code >= 70 && code <= 89) {
        // Undoes a side forced above: these codes keep their natural side and are not stacked.
        mark->SetFlags(std::uint8_t(mark->Flags() & ~0x04));
        return;
    }
    // The two flags keep the INT_MAX and INT_MIN start values out of the comparisons and sums
    // below when a group has no marks.
    bool haveLow = false, haveHigh = false;
    int low = INT_MAX, high = INT_MIN;
    for (int i = 0, n = note.WholeMarks(false); i < n; ++i) {
        const NoteMark* m = note.GetMark(i);
        // The new mark may already be among the note's marks and must not be stacked on itself.
        // Codes 30 to 34 are passed over, as they take no part in the stacking when they are set
        // up either.
        if (m == mark || (m->Code() >= 30 && m->Code() <= 34)) continue;
        const bool b2 = (m->Flags() & 0x04) != 0, b3 = (m->Flags() & 0x08) != 0;
        // The marks fall into two groups by whether flags 0x04 and 0x08 agree, and each group
        // keeps its own extreme offset.
        if (b2 == b3) {
            haveLow = true;
            low = std::min(low, int(m->YOffset()));
        } else {
            haveHigh = true;
            high = std::max(high, int(m->YOffset()));
        }
    }
    const int y = mark->YOffset();
    // With the highest offset at 60 and the new mark at 0, the mark goes to 0 + 60 + 180 = 240. A
    // mark already above the highest keeps its offset.
    if (naturalAbove && haveHigh && y <= high) mark->SetYOffset(std::int16_t(y + high + 180));
    if (!naturalAbove && haveLow && y >= low) mark->SetYOffset(std::int16_t(y + low + 180));
}

CRawHead* NoteBehaviour::AddMark(CRawHead& item, const NoteMark& mark) const {
    // A note with its full number of marks is returned unchanged, and the caller gets no other
    // sign that the mark was not added.
    if (item.MarkCount() >= CRawHead::kMaxMarks) return &item;
    if (mark.Code() > 1 || mark.Size() < 54) return RawNoteBehaviour::AddMark(item, mark);
    // The speed is worked out on a copy, because the caller's mark is const and must stay as it
    // is.
    std::vector<std::uint8_t> copy(mark.Bytes(), mark.Bytes() + mark.Size());
    auto* trill = reinterpret_cast<NoteMark*>(copy.data());
    const int value = item.NoteValue();
    int speed;
    // A zero in byte 48 means that no value was given, so the note value supplies it: values below
    // 6 give speed 3 and 480 >> 3 = 60, value 7 gives speed 5 and 15.
    if (trill->GetByte(48) == 0) {
        speed = value < 6 ? 3 : value - 2;
        trill->SetByte(48, std::uint8_t(480 >> speed));
    } else {
        // Finds the smallest speed whose 480 >> speed is not above byte 48: for 50 the steps 240,
        // 120 and 60 are too large, and 30 stops the search at speed 4. The limit of 15 keeps the
        // result within four bits.
        speed = 1;
        while (speed < 15 && (480 >> speed) > trill->GetByte(48)) ++speed;
    }
    // The upper half of byte 49 is replaced whatever it held, so it follows byte 48; the lower
    // half is kept.
    trill->SetByte(49, std::uint8_t((trill->GetByte(49) & 0x0F) | (speed << 4)));
    return RawNoteBehaviour::AddMark(item, *trill);
}

// --- the attached items -----------------------------------------------------------------------

namespace {
thread_local HeldRunKinds* t_heldRunKinds = nullptr;
}  // namespace

// Nothing is walked here: the run is first read when a question is asked, so a holder nobody asks
// costs almost nothing.
HeldRunKinds::HeldRunKinds(CTrkBar* trkBar) : outer(t_heldRunKinds), bar(trkBar) { t_heldRunKinds = this; }

HeldRunKinds::~HeldRunKinds() { t_heldRunKinds = outer; }

// Looks from the innermost holder outwards for one of this bar. A null bar gets null, even if a
// holder was made with a null bar.
HeldRunKinds* HeldRunKinds::Of(const CTrkBar* trkBar) {
    HeldRunKinds* held = t_heldRunKinds;
    while (held && held->bar != trkBar) held = held->outer;
    return trkBar ? held : nullptr;
}

std::uint8_t HeldRunKinds::Found() {
    // Once walked, the run is not read again here, so a lyric, dynamic or tuplet added to it
    // afterwards does not show in the answer.
    if (found & kWalked) return found;
    // Set before the walk, so that a bar without items counts as walked too.
    found = kWalked;
    // The records the collection's walks take: every one before the end record.
    if (auto* base = bar ? reinterpret_cast<std::uint8_t*>(bar->GetItems()) : nullptr)
        trkbar::ForEachRecord(base, bar->GetRunLength(), [&](CBarItem* r) {
            // Removed records are counted as well. The bits therefore say that the run may hold a
            // kind; a clear bit is the answer callers can rely on to skip their walk.
            const int type = r->TypeCode();
            if (type == kLyricType || type == kDynamicType) found |= kLyricsOrDynamics;
            else if (type == CTieType::kTupletType) found |= kTuplets;
            return true;
        });
    return found;
}

std::uint8_t HeldRunKinds::WalkWithRecalculated() {
    // Sets both walked bits, since this walk also gathers what Found looks for; a later call of
    // Found then returns without a walk of its own.
    found |= kWalked | kRecalcWalked;
    if (auto* base = bar ? reinterpret_cast<std::uint8_t*>(bar->GetItems()) : nullptr)
        trkbar::ForEachRecord(base, bar->GetRunLength(), [&](CBarItem* r) {
            const int type = r->TypeCode();
            if (type == kLyricType || type == kDynamicType) found |= kLyricsOrDynamics;
            else if (type == CTieType::kTupletType) found |= kTuplets | kRecalculated;
            else if (r->IsBeam() || r->IsSlur() || r->IsGroup()) found |= kRecalculated;
            else if (r->IsNoteOrRest()) {
                // The size is tested first because a shorter record does not reach the flags byte
                // that IsBeamed reads.
                if (r->RecordSizeField() > entry::kBaseFlags && entry::IsBeamed(r)) found |= kRecalculated;
            } else if ((r->IsClef() || (r->IsKeySig() && !static_cast<CKeySig*>(r)->IsKeyFlagged())) && !r->IsRemoved())
                found |= kClefOrKey;
            return true;
        });
    return found;
}

bool HeldRunKinds::MayHoldRecalculated() {
    // After a walk for the collections alone the run is walked again.
    if (!(found & kRecalcWalked)) WalkWithRecalculated();
    return found & kRecalculated;
}

bool HeldRunKinds::HoldsClefOrKey() {
    if (!(found & kRecalcWalked)) WalkWithRecalculated();
    return found & kClefOrKey;
}

void HeldRunKinds::Recalc(int mode) {
    // The full recalculation runs only when the run may hold a tuplet, beam, slur, group or beamed
    // entry. Otherwise making the bar current and initialising its beaming takes its place, and
    // mode has no effect.
    if (MayHoldRecalculated()) {
        bar->Recalc(mode);
        return;
    }
    if (!bar->GetItems()) return;
    bar->SetCurrent();
    beaming::Init(bar, 1, 0);
}

// Adds in a fixed order: beams, what ends at the note, what starts at it, tuplets, the ties and
// glissandi of the heads asked for, lyrics, dynamics. If the list fills up, the later kinds are
// the ones left out. Items that belong to the whole note are entered with head 0.
void NoteBehaviour::CollectAttached(CRawHead& item, CTrkBar* trkBar, AttachedItemList* list, int head) const {
    auto& note = AttachedNote(item);
    HitRecordKept hit;
    if (trkBar) CCruise::MakeCurrentForNote(trkBar);
    // From here on the current bar counts, whether one was given or not, and it is not put back on
    // return. A caller that needs its old bar must restore it.
    trkBar = g_model.currentTrkBar;
    if (!trkBar || !list) return;
    const int voice = note.VoiceField();
    const int column = note.PositionField();

    CBarItem* beams[2] = {};
    for (int k = 0, n = NoteBeams(note, beams); k < n; ++k) list->Add(beams[k], 0, OwnerBar(beams[k]));

    // What ends here may have begun in an earlier bar, so its owner is looked up; what starts
    // here, below, lies in this bar.
    if (note.Links() & (CRawNote::kSlurEnd | CRawNote::kLineEnd))
        for (CBarItem* r : Attached(note, 0))
            if (!list->Add(r, 0, OwnerBar(r))) break;
    if (note.Links() & (CRawNote::kSlurStart | CRawNote::kLineStart))
        for (CBarItem* r : Attached(note, 1))
            if (!list->Add(r, 0, trkBar)) break;

    // A holder of the bar knows whether its run holds a tuplet, a lyric or a dynamic at all.
    // (Asked where it is used: with no holder alive the question costs a load.)
    const auto held = [trkBar] { return t_heldRunKinds ? HeldRunKinds::Of(trkBar) : nullptr; };
    if (note.IsTupletMember() && (!held() || held()->MayHoldTuplets())) {
        trkbar::ForEachLiveItem(trkBar, [&](CBarItem* r) {
            const CTieType* t = TwoEnded(r);
            if (r->TypeCode() != CTieType::kTupletType || r->VoiceField() != voice || !t) return;
            // The end position counts within the tuplet's end bar, so it is compared only when
            // that is this bar. A tuplet from 0 to 240 covers column 120 but not 360; with an end
            // bar offset of 1 it covers 360 too.
            if (r->PositionField() <= column && (t->EndPositionField() >= column || t->EndBarOffset() != 0))
                list->Add(r, 0, trkBar);
        });
    }

    const int n = note.HeadCountField();
    const int from = head == CRawNote::kAllHeads ? 0 : head;
    const int to = head == CRawNote::kAllHeads ? n - 1 : head;
    // An index outside the heads gives no turns, or is raised to 0 at the lower end, so Head(k) is
    // not asked for a head that does not exist.
    for (int k = std::max(0, from); k <= to && k < n; ++k) {
        const auto take = [&](std::uint8_t bit, CBarItem* (CTrkBar::*find)(CBarItem*, int)) {
            if (!(note.Head(k)->Byte(NoteHead::kLinkByte) & bit)) return;
            // Serves both ways: it is set to the note's bar before the search, and read afterwards
            // for the bar in which the record was found.
            g_model.finderBar = trkBar;
            if (CBarItem* r = (trkBar->*find)(&note, k)) {
                list->Add(r, k, g_model.finderBar ? g_model.finderBar : trkBar);
            } else if (!note.Head(k)->IsSelected()) {
                // The flag has no record behind it, so it is cleared and later walks need not
                // search for it. A selected head keeps its flag.
                note.Head(k)->SetBits(NoteHead::kLinkByte, bit, false);
            }
        };
        take(NoteHead::kTieEnd, &CTrkBar::FindTieInto);
        take(NoteHead::kTieStart, &CTrkBar::FindTieFrom);
        take(NoteHead::kGlissEnd, &CTrkBar::FindGlissInto);
        take(NoteHead::kGlissStart, &CTrkBar::FindGlissFrom);
    }

    // The lyrics, then the dynamics, of the voice at the column. One walk adds the lyrics and
    // finds the first dynamic; only a run that holds one is walked again, from it, for the
    // dynamics (two whole walks a note were a tenth of a command over every note).
    if (HeldRunKinds* h = held(); h && !h->MayHoldLyricsOrDynamics()) return;
    auto* base = reinterpret_cast<std::uint8_t*>(trkBar->GetItems());
    if (!base) return;
    const std::uint32_t length = trkBar->GetRunLength();
    const std::uint8_t* firstDynamic = nullptr;
    trkbar::ForEachRecord(base, length, [&](CBarItem* r) {
        if (r->IsRemoved() || r->VoiceField() != voice || r->PositionField() != column) return true;
        if (r->TypeCode() == kLyricType) list->Add(r, 0, trkBar);
        else if (r->TypeCode() == kDynamicType && !firstDynamic) firstDynamic = r->Bytes();
        return true;
    });
    if (!firstDynamic) return;
    // A walk from a record's offset takes the same records as the whole run's walk from there.
    const auto at = std::uint32_t(firstDynamic - base);
    ForEachAtColumn(base + at, length - at, kDynamicType, voice, column, [&](CBarItem* r) { list->Add(r, 0, trkBar); });
}

// *last is only ever raised here, so the caller must give it a start value, while *first is set.
// With no bar given and none current, both stay as they were.
void CNote::GetBarRange(int* first, int* last, CTrkBar* trkBar) {
    HitRecordKept hit;
    if (!trkBar) trkBar = g_model.currentTrkBar;
    if (!trkBar) return;
    LentAttachedList lent;
    AttachedItemList& list = *lent;
    *first = trkBar->GetBarIndex();
    CollectAttached(trkBar, &list, kAllHeads);
    for (int i = 0; i < list.count; ++i) {
        if (!list.bars[i]) continue;
        const int b = list.bars[i]->GetBarIndex();
        *first = std::min(*first, b);
        *last = std::max(*last, b);
    }
}

// --- the note moves ---------------------------------------------------------------------------

void NoteBehaviour::MoveToPosition(CBarItem& item, int position) const {
    auto& note = AttachedNote(item);
    CTrkBar* trkBar = g_model.currentTrkBar;
    // Kept because the lyrics are looked up by the column the note is leaving.
    const int old = note.PositionField();
    if (trkBar) {
        for (int k = 0; k < note.HeadCountField(); ++k) {
            const auto move = [&](std::uint8_t bit, CBarItem* (CTrkBar::*find)(CBarItem*, int), bool end) {
                if (!(note.Head(k)->Byte(NoteHead::kLinkByte) & bit)) return;
                g_model.finderBar = trkBar;
                CBarItem* r = (trkBar->*find)(&note, k);
                // A flag without a record is cleared here whether or not the head is selected,
                // unlike in CollectAttached.
                if (!r) {
                    note.Head(k)->SetBits(NoteHead::kLinkByte, bit, false);
                } else if (end) {
                    // What comes into the note ends at it, so its end moves; what leaves the note
                    // starts at it, so its start column moves.
                    r->SetEndPosition(position);
                } else {
                    r->SetPositionField(std::int16_t(position));
                }
            };
            move(NoteHead::kTieEnd, &CTrkBar::FindTieInto, true);
            move(NoteHead::kTieStart, &CTrkBar::FindTieFrom, false);
            move(NoteHead::kGlissEnd, &CTrkBar::FindGlissInto, true);
            move(NoteHead::kGlissStart, &CTrkBar::FindGlissFrom, false);
        }
        ForEachAtColumn(trkBar, kLyricType, note.VoiceField(), old, [&](CBarItem* r) {
            // A selected lyric is left at its old column.
            if (!r->IsSelectedBit()) r->SetPositionField(std::int16_t(position));
        });
    }
    // The note's own column changes last, so that the searches above still find the note where its
    // ties and glissandi meet it.
    RawNoteBehaviour::MoveToPosition(item, position);
}

void CNote::RemoveTieFrom(int i) {
    CTrkBar* trkBar = g_model.currentTrkBar;
    NoteHead* h = Head(i);
    if (trkBar && h->HasTieStart()) {
        g_model.finderBar = trkBar;
        if (CBarItem* tie = trkBar->FindTieFrom(this, i)) {
            // The note the tie goes to no longer continues one.
            int partner = 0;
            // With false the finder gives the note the tie goes to, and partner the head there;
            // RemoveTieInto passes true for the note it comes from. This has to come before the
            // tie is marked removed, since the tie leads to its partner.
            if (CBarItem* to = trkBar->FindTieEndNote(tie, &partner, false); to && to->IsNoteOrRawNote())
                static_cast<CRawNote*>(to)->Head(partner)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, false);
            tie->MarkRemoved();
        }
    }
    // Outside the test above, so the flag goes even when there is no current bar or no tie was
    // found.
    h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
}

void CNote::RemoveTieInto(int i) {
    CTrkBar* trkBar = g_model.currentTrkBar;
    NoteHead* h = Head(i);
    if (trkBar && h->HasTieEnd()) {
        CurrentBarKept kept;
        g_model.finderBar = trkBar;
        if (CBarItem* tie = trkBar->FindTieInto(this, i)) {
            // A tie into this note may lie in an earlier bar. That bar is made current for the
            // search of the starting note, and the guard above brings the caller's bar back.
            CTrkBar* owner = g_model.finderBar ? g_model.finderBar : trkBar;
            owner->SetCurrent();
            int partner = 0;
            if (CBarItem* from = owner->FindTieEndNote(tie, &partner, true); from && from->IsNoteOrRawNote())
                static_cast<CRawNote*>(from)->Head(partner)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
            tie->MarkRemoved();
        }
    }
    h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, false);
}

namespace {
// CNote::LinksNothing, written in place where Move to the Track Below asks it of every note.
[[gnu::always_inline]] inline bool LinksNothingOf(CNote& note) {
    constexpr std::uint8_t kHeadLinks = NoteHead::kTieStart | NoteHead::kTieEnd | NoteHead::kGlissStart | NoteHead::kGlissEnd;
    constexpr std::uint8_t kLineLinks = CRawNote::kSlurEnd | CRawNote::kSlurStart | CRawNote::kLineEnd | CRawNote::kLineStart;
    // The behaviour is compared as well as the links: a note served by another behaviour may need
    // more done at its removal, so it does not qualify for the short way.
    return &note.Behaviour() == &NoteBehaviour::Instance() && note.HeadCountField() == 1 &&
           !(note.Head(0)->Byte(NoteHead::kLinkByte) & kHeadLinks) && !(note.Links() & kLineLinks) && !note.IsTupletMember() &&
           !note.IsBeamed();
}
}  // namespace

bool CNote::LinksNothing() { return LinksNothingOf(*this); }

bool CNote::MarkRemovedAlone() {
    // NoteBehaviour::RemoveHead on such a note: no tie to take away at either end, no beam to lay
    // out again, no glissando, and nothing its lines, slurs or tuplets attach; then the head's
    // removal as a performance note's.
    if (!LinksNothingOf(*this)) return false;
    MarkRemovedLinkingNothing();
    return true;
}

// Does not check the links itself, so the caller must know that there are none; otherwise ties or
// beams would be left pointing at a removed note. The record stays in the run and only gets its
// removed bit.
void CNote::MarkRemovedLinkingNothing() {
    SetStemLength(0);
    DeselectPart(0);
    SetFlagsB(std::uint8_t(FlagsB() | CBarItem::kRemovedBit));
}

void NoteBehaviour::RemoveHead(CRawNote& raw, int i) const {
    auto& note = static_cast<CNote&>(raw);
    const int n = note.HeadCountField();
    if (i < 0 || i >= n) return;
    note.SetStemLength(0);
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (trkBar) {
        // Both ties go while head i still has its index and its flags, which the searches use.
        note.RemoveTieFrom(i);
        note.RemoveTieInto(i);
        CBarItem* beams[2] = {};
        for (int k = 0, m = NoteBeams(note, beams); k < m; ++k) {
            // A tremolo's beams go with the head, even if the chord keeps others; an ordinary beam
            // stays and is marked for a new layout.
            if (rec::Get<std::uint8_t>(beams[k], CBeam::kBeamFlags) & kBeamTremolo)
                beams[k]->MarkRemoved();
            else
                Relayout(beams[k]);
        }
        const auto drop = [&](std::uint8_t bit, CBarItem* (CTrkBar::*find)(CBarItem*, int)) {
            if (!(note.Head(i)->Byte(NoteHead::kLinkByte) & bit)) return;
            g_model.finderBar = trkBar;
            if (CBarItem* r = (trkBar->*find)(&note, i)) r->MarkRemoved();
            note.Head(i)->SetBits(NoteHead::kLinkByte, bit, false);
        };
        drop(NoteHead::kGlissEnd, &CTrkBar::FindGlissInto);
        drop(NoteHead::kGlissStart, &CTrkBar::FindGlissFrom);
        // With its last head the note itself goes, and with it the slurs and line items attached
        // to it. While another head remains they stay.
        if (n == 1) {
            // The notes at the other ends of what goes lose the flags that pointed at it.
            // (A note that no line ends or starts on has nothing of those two kinds attached.)
            std::vector<std::pair<CTrkBar*, CBarItem*>> partners;
            if (note.Links() & (CRawNote::kSlurEnd | CRawNote::kLineEnd))
                for (CBarItem* r : Attached(note, 0)) {
                    // What ends here may start in an earlier bar: its start note is in that bar.
                    CTrkBar* owner = OwnerBar(r);
                    // The other end is looked up before the record is marked removed, and is only
                    // noted down here, to be updated later.
                    if (CBarItem* other = owner->FindLineStartNote(r); other && other != &note) partners.emplace_back(owner, other);
                    r->MarkRemoved();
                }
            if (note.Links() & (CRawNote::kSlurStart | CRawNote::kLineStart))
                for (CBarItem* r : Attached(note, 1)) {
                    CTrkBar* bar = trkBar;
                    // The bar starts as the note's own, and the finder can replace it with the bar
                    // in which the line ends.
                    if (CBarItem* other = trkBar->FindLineEndNote(r, &bar); other && other != &note)
                        partners.emplace_back(bar ? bar : trkBar, other);
                    r->MarkRemoved();
                }
            // Runs after the note's slurs and line items have been marked removed, so each
            // partner's flags are worked out from what is really left.
            for (auto& [bar, other] : partners) bar->UpdateAttachedItems(other);
            // Only a note marked a tuplet's member has tuplets to look for (the finder asks the
            // same mark).
            if (note.IsTupletMember())
                for (CBarItem* t : Attached(note, 4)) {
                    Relayout(t);
                    // The tuplet's check runs as if the note were gone already.
                    note.SetFlagsB(std::uint8_t(note.FlagsB() | CBarItem::kRemovedBit));
                    const bool goes = TwoEnded(t) && TwoEnded(t)->RemoveIfNoNotes(false);
                    // The bit is lifted again because the base class still has to carry out the
                    // removal at the end.
                    note.SetFlagsB(std::uint8_t(note.FlagsB() & ~CBarItem::kRemovedBit));
                    if (goes) t->MarkRemoved();
                }
            // The note's marks of lines, slurs, tuplets and beams are checked against what is
            // left: a note without any has none to lose.
            constexpr std::uint8_t kLineLinks = CRawNote::kSlurEnd | CRawNote::kSlurStart | CRawNote::kLineEnd | CRawNote::kLineStart;
            const bool marked = (note.Links() & kLineLinks) || note.IsTupletMember() || note.IsBeamed();
            if (CTrkBar* trkBar = g_model.currentTrkBar; trkBar && marked) trkBar->UpdateAttachedItems(&note);
        }
    }
    // The base removal comes last: the searches above need the head, its flags and the note's
    // links as they were.
    RawNoteBehaviour::RemoveHead(note, i);
}

// Called when the head has its new pitch but still its old staff position. The attached records
// are matched against that old position and moved by delta, and the base class then moves the
// head. Pass -1 as oldPitch when ties should be looked up by the present pitch.
void NoteBehaviour::MoveHead(CRawNote& raw, int i, int delta, int oldPitch) const {
    auto& note = static_cast<CNote&>(raw);
    if (i < 0 || i >= note.HeadCountField()) return;
    // A head without a tie or glissando from or into it, of a note without a beam, slur, line
    // item or tuplet, has nothing to take along: it moves alone.
    constexpr std::uint8_t kHeadLinks = NoteHead::kTieStart | NoteHead::kGlissStart | NoteHead::kGlissEnd;
    constexpr std::uint8_t kNoteLinks = CRawNote::kSlurEnd | CRawNote::kSlurStart | CRawNote::kLineEnd | CRawNote::kLineStart;
    if (!(note.Head(i)->Byte(NoteHead::kLinkByte) & kHeadLinks) && !(note.Links() & kNoteLinks) && !note.IsBeamed() &&
        !note.IsTupletMember()) {
        RawNoteBehaviour::MoveHead(note, i, delta, oldPitch);
        return;
    }
    CTrkBar* trkBar = g_model.currentTrkBar;
    const int column = note.PositionField();
    if (trkBar) {
        // A beam follows head 0, the one at the stem's base; moving another head of the chord
        // leaves it alone.
        if (i == 0) {
            CBarItem* beams[2] = {};
            for (int k = 0, m = NoteBeams(note, beams); k < m; ++k) {
                CBarItem* beam = beams[k];
                const std::uint8_t offsets = rec::Get<std::uint8_t>(beam, CBeam::kOffsets);
                // Two three-bit staff offsets share this byte, the start's in bits 0 to 2 and the
                // end's in bits 3 to 5: 0x0A means start 2 and end 1.
                const int startStaff = offsets & 7, endStaff = (offsets >> 3) & 7;
                if (startStaff == 0 && endStaff == 0) {
                    const int at = beam->Word(CBeam::kStartPosition) == column ? CBeam::kStartStaffPos : CBeam::kEndStaffPos;
                    rec::Put<std::int8_t>(beam, std::size_t(at), std::int8_t(rec::Get<std::int8_t>(beam, std::size_t(at)) + delta));
                }
                Relayout(beam);
                // The bit for deciding stems and heights afresh is set when both ends have the
                // same staff offset and cleared when the beam runs between staves.
                const std::uint8_t flags = rec::Get<std::uint8_t>(beam, CBeam::kBeamFlags);
                rec::Put<std::uint8_t>(beam, CBeam::kBeamFlags,
                                       std::uint8_t(startStaff == endStaff ? flags | kBeamAfresh : flags & ~kBeamAfresh));
            }
        }

        NoteHead* h = note.Head(i);
        if (h->HasTieStart()) {
            const int pitch = h->Pitch();
            // The tie still carries the old pitch, so the head takes that pitch for the length of
            // the search and gets its new one back right after, whether or not a tie was found.
            if (oldPitch != -1) h->SetPitch(oldPitch);
            g_model.finderBar = trkBar;
            CTieType* tie = TwoEnded(trkBar->FindTieFrom(&note, i));
            h->SetPitch(pitch);
            if (!tie) {
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
            } else if (tie->StartY() == h->Position()) {
                // Reached when the tie starts at the head's old position; a tie that starts
                // elsewhere is left as it is. Both ends move by delta, so the tie keeps its slope.
                tie->SetPitch(pitch);
                MoveStartY(tie, delta);
                MoveEndY(tie, delta);
            }
        }
        if (h->Byte(NoteHead::kLinkByte) & NoteHead::kGlissStart) {
            g_model.finderBar = trkBar;
            // A glissando's other end belongs to another head, so only the end at this note moves,
            // unlike a tie's two.
            if (CTieType* g = TwoEnded(trkBar->FindGlissFrom(&note, i)))
                MoveStartY(g, delta);
            else
                h->SetBits(NoteHead::kLinkByte, NoteHead::kGlissStart, false);
        }
        if (h->Byte(NoteHead::kLinkByte) & NoteHead::kGlissEnd) {
            g_model.finderBar = trkBar;
            if (CTieType* g = TwoEnded(trkBar->FindGlissInto(&note, i))) {
                // The pitch is taken from the head a glissando runs into, so it is renewed here
                // and not for one that starts at the head.
                g->SetPitch(h->Pitch());
                MoveEndY(g, delta);
            } else {
                h->SetBits(NoteHead::kLinkByte, NoteHead::kGlissEnd, false);
            }
        }

        std::vector<CBarItem*> ending, starting;
        if (note.Links() & (CRawNote::kSlurEnd | CRawNote::kLineEnd)) ending = Attached(note, 0);
        if (note.Links() & (CRawNote::kSlurStart | CRawNote::kLineStart)) starting = Attached(note, 1);
        const auto isVerticalBracket = [](CBarItem* r) {
            return r->IsGroup() && r->GetKind() == CGroup::kVerticalBracket;
        };
        // A vertical bracket can belong to any head, so it is matched by staff and by a height at
        // most one position away. With the head at 4, a bracket from 5 down to -2 and delta 1, its
        // start goes to 6 and its end stays.
        if (note.Links() & CRawNote::kLineEnd) {
            const int position = note.Head(i)->Position();
            const int staff = note.Head(i)->CrossStaffOffset();
            for (CBarItem* item : ending) {
                CTieType* r = TwoEnded(item);
                if (!isVerticalBracket(item) || !r) continue;
                const auto near = [&](int y, int offset) { return offset == staff && std::abs(y - position) <= 1; };
                if (near(r->StartY(), r->StartStaffOffset()))
                    MoveStartY(r, delta);
                else if (near(r->EndY(), r->EndStaffOffset()))
                    MoveEndY(r, delta);
            }
        }
        // Slurs and the other line items follow head 0 alone. Pedals, crescendos and barres keep
        // their height, and vertical brackets were dealt with above.
        if (i == 0) {
            const auto follows = [&](CBarItem* r) {
                return TwoEnded(r) && !r->IsPedal() && !r->IsCresc() && !r->IsBarre() && !isVerticalBracket(r);
            };
            for (CBarItem* r : ending)
                if (follows(r)) MoveEndY(TwoEnded(r), delta);
            for (CBarItem* r : starting)
                if (follows(r)) MoveStartY(TwoEnded(r), delta);
            if (note.IsTupletMember())
                for (CBarItem* t : Attached(note, 4)) Relayout(t);
        }
    }
    // The head's position changes last, because the comparisons above need the old one.
    RawNoteBehaviour::MoveHead(note, i, delta, oldPitch);
}

// The new staff offset replaces the old one, while shift is added to the height. Both are changed
// together, since a height is counted on the staff that the offset names.
void CRawNote::MoveAttachedToStaff(int offset, int shift) {
    if (!g_model.currentTrkBar) return;
    const auto moved = [](CBarItem* r) {
        // The area is invalidated before the record is marked for its new layout.
        r->Invalidate();
        Relayout(r);
    };
    if (Links() & (kSlurStart | kLineStart))
        for (CBarItem* r : Attached(*this, 1))
            if (CTieType* t = TwoEnded(r)) {
                t->SetStartStaffOffset(offset);
                MoveStartY(t, shift);
                moved(r);
            }
    if (Links() & (kSlurEnd | kLineEnd))
        for (CBarItem* r : Attached(*this, 0))
            if (CTieType* t = TwoEnded(r)) {
                t->SetEndStaffOffset(offset);
                MoveEndY(t, shift);
                moved(r);
            }
    CBarItem* beams[2] = {};
    const int column = PositionField();
    for (int k = 0, n = NoteBeams(*this, beams); k < n; ++k) {
        CBarItem* beam = beams[k];
        const std::uint8_t offsets = rec::Get<std::uint8_t>(beam, CBeam::kOffsets);
        const auto addTo = [&](int at) {
            rec::Put<std::int8_t>(beam, std::size_t(at), std::int8_t(rec::Get<std::int8_t>(beam, std::size_t(at)) + shift));
        };
        // A note at one of the beam's ends carries that end along; for a note between them the
        // beam is just laid out again.
        if (beam->Word(CBeam::kStartPosition) == column) {
            addTo(CBeam::kStartStaffPos);
            // Replaces the start's three bits and keeps the end's: 0x09 with an offset of 2
            // becomes 0x0A.
            rec::Put<std::uint8_t>(beam, CBeam::kOffsets, std::uint8_t((offsets & ~0x07) | (offset & 7)));
        } else if (beam->Word(CBeam::kEndPosition) == column) {
            addTo(CBeam::kEndStaffPos);
            rec::Put<std::uint8_t>(beam, CBeam::kOffsets, std::uint8_t((offsets & ~0x38) | ((offset & 7) << 3)));
        }
        Relayout(beam);
    }
}

void CNote::RelinkTies() {
    CTrkBar* trkBar = g_model.currentTrkBar;
    const int n = HeadCountField();
    // The start flags are dropped first and given back only where a tie matches, so a head that
    // lost its tie in the move does not keep the flag. Without a current bar they stay cleared.
    // Flags for ties that end at the note are not touched.
    for (int k = 0; k < n; ++k) Head(k)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
    if (!trkBar) return;
    bool any = false;
    ForEachAtColumn(trkBar, CTieType::kTieType, VoiceField(), PositionField(), [&](CBarItem* item) {
        const CTieType* tie = TwoEnded(item);
        if (!tie) return;
        for (int k = 0; k < n; ++k) {
            NoteHead* h = Head(k);
            // Height and pitch must both agree, and the first such head takes the tie, so that one
            // tie marks no more than one head.
            if (h->Position() == tie->StartY() && h->Pitch() == tie->Pitch()) {
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
                any = true;
                break;
            }
        }
    });
    // The track's ties are placed again only if a head of this note got one.
    if (any) PlaceTies(trkBar->GetTrackIndex());
}
