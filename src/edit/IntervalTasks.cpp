// Add Interval, the pitches played on the MIDI keyboard, and Show on the Staff Above or Below.
#include "edit/IntervalTasks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "model/CruiseListedPage.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "notation/Rest.h"
#include "platform/Handles.h"

namespace {

// A note holds its head count in one byte.
constexpr int kMostHeads = 255;
// The head's link bits (ties and glissandi at it) are the old head's alone.
constexpr std::uint8_t kLinkBits = NoteHead::kGlissEnd | NoteHead::kGlissStart | NoteHead::kTieEnd | NoteHead::kTieStart;

// The outer head in a direction: the highest sounding head for up, the lowest for down.
int OuterHead(const CRawNote& note, bool up) {
    int best = 0;
    for (int i = 1; i < note.HeadCountField(); ++i) {
        const int p = note.Head(i)->Pitch(), b = note.Head(best)->Pitch();
        if (up ? p > b : p < b) best = i;
    }
    return best;
}

// Where a record stands in its track bar's run, in bytes from the bar's first record.
std::uint32_t RunOffset(const CBarItem* first, const CBarItem* item) { return std::uint32_t(item->Bytes() - first->Bytes()); }

// Whether a head of the note starts a tie.
bool StartsTie(const CRawNote& note) {
    for (int i = 0; i < note.HeadCountField(); ++i)
        if (note.Head(i)->HasTieStart()) return true;
    return false;
}

// The beam of a beamed note lays itself out again at the bar's recalculation.
void FlagBeamOf(CTrkBar* trkBar, CBarItem* note) {
    if (!static_cast<CRawHead*>(note)->IsBeamed()) return;
    if (CBarItem* beam = trkBar->FindBeamOfNote(note)) {
        beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
        beam->Invalidate();
    }
}

}  // namespace

// --- add interval --------------------------------------------------------------------------------

int CIntervalTask::IntervalOf(int id) {
    if (id >= kFirstId && id <= kLastUpId) return kLastUpId - id + 1;
    if (id > kLastUpId && id <= kLastId) return kLastUpId + 1 - id - 1;
    return 0;
}

int CIntervalTask::SemitonesOf(int interval) {
    static const int kSemitones[9] = {0, 2, 4, 5, 7, 9, 11, 12, 14};
    const int n = std::abs(interval);
    return n <= 8 ? kSemitones[n] : 0;
}

CIntervalTask::CIntervalTask() : attached(std::make_unique<AttachedItemList>()) {}
CIntervalTask::~CIntervalTask() = default;

void CIntervalTask::DoItem() {
    if (!curItem->IsNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    // The items attached to the note draw themselves again and are laid out afresh (a note
    // whose collection would find none is not looked through for them).
    ReturnToTrackBar();
    if (!static_cast<CNote*>(note)->CollectsNothingIn(trkBar)) {
        attached->Clear();
        note->CollectAttached(nullptr, attached.get(), CRawNote::kAllHeads);
        for (int k = 0; k < attached->count; ++k) {
            CBarItem* a = attached->items[k];
            if (!a) continue;
            a->Invalidate();
            a->SetFlagsA(std::uint8_t(a->FlagsA() | CBarItem::kRelayoutBit));
        }
        ReturnToTrackBar();
    }
    const int oldSize = note->RecordSizeField();
    CRawNote* grown = AddIntervalHead(note);
    if (!grown) return;
    // The records after the note move by its growth.
    const std::uint32_t at = RunOffset(trkBar->GetItems(), grown);
    const int growth = grown->RecordSizeField() - oldSize;
    for (std::uint32_t& offset : laidOut)
        if (offset > at) offset = std::uint32_t(std::int64_t(offset) + growth);
    for (std::uint32_t& offset : sortedOnly)
        if (offset > at) offset = std::uint32_t(std::int64_t(offset) + growth);
    auto* chord = static_cast<CNote*>(grown);
    note = chord;
    curItem = note;
    // The stem's direction and the accidentals read the heads in the layout's order; the rest of
    // the layout (sides of the stem, dots, accidental columns) waits for the accidentals, which
    // lay out again a chord whose accidentals they change. It is done now where something reads
    // it before: the measure of an invalidation that measures the note (one with marks places
    // them), and the shape of a tie from the note should its stem leave the tie on the wrong side.
    const bool listsNothing = InvalidateListsNothing(note);
    const bool layoutNow = !listsNothing || StartsTie(*note);
    if (layoutNow)
        note->LayoutChord();
    else
        chord->SortHeads();
    if (!listsNothing) note->Invalidate();
    // A note alone in its voice with the voice's stem automatic turns its stem anew (laid out
    // again, whole, only when it turns: neither the measure nor the count of voices changes the
    // heads, and a stem that stays keeps their order).
    if (voices < 0) voices = trkBar->GetVoiceStats(nullptr, true);
    const bool wasUp = note->IsStemUp();
    if (voices < 2 && track && track->IsVoiceStemAuto(note->VoiceField())) note->UpdateStem(3, true, true);
    const bool laidOutNow = layoutNow || note->IsStemUp() != wasUp;
    note->SetFlagsA(std::uint8_t(note->FlagsA() | CBarItem::kRelayoutBit));
    // The other notes' work changes none of this note's heads, stem or beam: it stays laid out,
    // or waits for the accidentals (a slash note's single head stands where the current staff
    // puts it: it is laid out again).
    if (!note->IsSlash()) (laidOutNow ? laidOut : sortedOnly).push_back(at);
    changed = 1;
}

void CIntervalTask::EndTrackBar() {
    laidOut.clear();
    sortedOnly.clear();
    CCruise::EndTrackBar();
}

CRawNote* CIntervalTask::AddIntervalHead(CRawNote* note) {
    const int interval = IntervalOf(argument);
    const int n = note->HeadCountField();
    if (interval == 0 || n == 0 || n >= kMostHeads) return nullptr;
    const int outer = OuterHead(*note, interval > 0);
    std::uint8_t bytes[NoteHead::kSize];
    std::memcpy(bytes, note->Head(outer)->Bytes(), NoteHead::kSize);
    NoteHead& head = *reinterpret_cast<NoteHead*>(bytes);
    const int pitch = head.Pitch() + (interval > 0 ? 1 : -1) * SemitonesOf(interval);
    // A pitch outside the MIDI range gives no head.
    if (pitch < 0 || pitch > 127) return nullptr;
    int clef = 0, key = 0;
    if (!note->GetClefAndKeyOfHead(outer, &clef, &key)) return nullptr;
    head.SetPitch(pitch);
    head.SetByte(NoteHead::kLinkByte, std::uint8_t(head.Byte(NoteHead::kLinkByte) & ~kLinkBits));
    head.SetBits(NoteHead::kAccByte, NoteHead::kAccForced | NoteHead::kAccParens, false);
    head.SetAccidentalOffset(0);
    CRawNote::SpellHead(head, clef, key);
    CBarItem* grown = trkBar->ResizeNote(note, bytes, 1);
    if (!grown) ThrowOutOfMemory();
    return static_cast<CRawNote*>(grown);
}

void CIntervalTask::WalkTracks() {
    // The new heads stand on the staff of a head of their chord: no bar that drew every head on
    // its own staff draws one on another, and the accidentals of the walk over every track read
    // each neighbouring bar once.
    CTrkBar::CrossStaffHeadsKnown crossKnown;
    CCruise::WalkTracks();
}

void CIntervalTask::WalkBars() {
    CTrkBar::ClefKeyStarts carried;
    CCruise::WalkBars();
}

void CIntervalTask::DoTrackBar() {
    changed = 0;
    voices = -1;
    laidOut.clear();
    sortedOnly.clear();
    // The notes' work, the accidentals and the bar's recalculation move no bar and change no bar's
    // own items: the track bar is held current as the walk made it, and made so again whole only
    // where another was made current meanwhile.
    const HeldCurrentTrkBar held(trkBar, WalkedBarStands());
    // The notes grow by a head each and turn their stems, and the chords' layouts and the
    // accidentals change heads alone, adding no record to the bar: its run is looked through once
    // for lyrics, dynamics and tuplets, not again for each note, for what the bar's
    // recalculation works on, and for a clef or key signature the new heads are spelled after.
    HeldRunKinds heldKinds(trkBar);
    heldKinds.MayHoldRecalculated();
    CRawNote::HeldClefKeyStart heldStart(trkBar, heldKinds.HoldsClefOrKey());
    CCruise::DoTrackBar();
    if (!changed) return;
    trkBar->SetCurrent();
    std::sort(laidOut.begin(), laidOut.end());
    std::sort(sortedOnly.begin(), sortedOnly.end());
    CBarItem* first = trkBar->GetItems();
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNote() || !(item->FlagsA() & CBarItem::kRelayoutBit)) continue;
        FlagBeamOf(trkBar, item);
        const std::uint32_t offset = RunOffset(first, item);
        // A note whose heads were only put in order keeps asking for its layout.
        if (std::binary_search(sortedOnly.begin(), sortedOnly.end(), offset)) continue;
        if (!std::binary_search(laidOut.begin(), laidOut.end(), offset)) item->LayoutChord();
        item->SetFlagsA(std::uint8_t(item->FlagsA() & ~CBarItem::kRelayoutBit));
    }
    trkBar->RecalcAccidentals();
    // The accidentals laid out the chords they changed (a layout clears the note's request);
    // the other notes whose heads were only put in order are laid out now, once.
    if (!sortedOnly.empty()) {
        first = trkBar->GetItems();
        for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsNote() || !(item->FlagsA() & CBarItem::kRelayoutBit)) continue;
            if (std::binary_search(sortedOnly.begin(), sortedOnly.end(), RunOffset(first, item))) item->LayoutChord();
        }
    }
    heldKinds.Recalc(1);
    // The bar's rectangle adds nothing the redraw uses to a page the walk listed whole already
    // (its plain notes listed it: the redraw repaints each listed page whole).
    if (!CurrentPageListedWhole()) trkBar->Invalidate();
    changed = 0;
}

// --- new pitches ---------------------------------------------------------------------------------

void CNewPitchTask::SetPitches(const std::uint8_t* entries, int n) {
    pitches.clear();
    for (int i = 0; entries && i < n; ++i) pitches.push_back(entries[4 * i + 1]);
}

CRawNote* CNewPitchTask::AddIntervalHead(CRawNote* note) {
    const int want = int(pitches.size());
    const int n = note->HeadCountField();
    if (want == 0 || n == 0 || want > kMostHeads) return nullptr;
    std::uint8_t bytes[NoteHead::kSize];
    std::memcpy(bytes, note->Head(0)->Bytes(), NoteHead::kSize);
    NoteHead& templ = *reinterpret_cast<NoteHead*>(bytes);
    templ.SetByte(NoteHead::kLinkByte, std::uint8_t(templ.Byte(NoteHead::kLinkByte) & ~kLinkBits));
    int clef = 0, key = 0;
    if (!note->GetClefAndKeyOfHead(0, &clef, &key)) return nullptr;
    if (want != n) {
        CBarItem* resized = trkBar->ResizeNote(note, nullptr, want - n);
        if (!resized) ThrowOutOfMemory();
        note = static_cast<CRawNote*>(resized);
    }
    for (int i = 0; i < want; ++i) {
        NoteHead* h = note->Head(i);
        std::memcpy(h->Bytes(), bytes, NoteHead::kSize);
        h->SetPitch(std::min<int>(pitches[std::size_t(i)], 127));
        h->SetAccidentalOffset(0);
        CRawNote::SpellHead(*h, clef, key);
    }
    return note;
}

// --- show on the staff above or below ------------------------------------------------------------

void CNewStaffTask::DoItem() {
    CBarItem* item = curItem;
    const int direction = argument == 1 ? 1 : -1;
    const int tracks = score->GetTrackCount();
    if (item->IsNoteOrRawNote()) {
        auto* note = static_cast<CRawNote*>(item);
        AddItemRect(note);
        for (int i = 0; i < note->HeadCountField(); ++i) {
            const NoteHead* h = note->Head(i);
            if (!h->IsSelected()) continue;
            const int target = curTrack + h->CrossStaffOffset() + direction;
            if (target < 0 || target >= tracks) continue;
            note->MoveHeadToStaff(i, direction);
        }
        note->LayoutChord();
        AddItemRect(note);
        changed = 1;
    } else if (item->IsRest()) {
        auto* rest = static_cast<CRest*>(item);
        AddItemRect(rest);
        const int offset = rest->StaffOffsetField() + direction;
        const int target = curTrack + offset;
        if (target >= 0 && target < tracks && offset >= -2 && offset <= 2) rest->SetStartStaffOffset(offset);
        AddItemRect(rest);
        changed = 1;
    }
}

void CNewStaffTask::DoTrackBar() {
    CCruise::DoTrackBar();
    trkBar->SetCurrent();
    trkBar->RecalcTimes(nullptr, nullptr);
    trkBar->Recalc(0);
}
