// Notate As: the notes and rests of a voice collected while the selection is walked, then
// rewritten as the command's figure when the voice ends.
#include "edit/NotateAsTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "edit/TupletTask.h"
#include "framework/Exceptions.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/NoteSize.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Beaming.h"
#include "notation/JoinNote.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {

// Marks the items of the voice that are being rewritten. The mark sits in the item itself, so it
// still finds them after an insertion has shifted the run, when the byte offsets in collected no
// longer fit. A note or rest absorbed by another loses the mark, so that the later passes of
// EndVoice leave it alone.
constexpr std::uint8_t kScratch = CBarItem::kScratchBit;
// The cue size and the small flag (bit 1 of the item's first flag byte).
constexpr std::uint8_t kCueSize = 75;
constexpr std::uint8_t kSmallBit = CBarItem::kFlag8Bit1;
// The ornament marks: the trill, the turn, the arpeggio; the trill's pace byte (ticks of one
// alternation) and the inverted form's flag.
constexpr int kTrillMark = 0, kTurnMark = 6, kNotateArpeggioMark = 30;
constexpr int kTrillPace = 48;
// A triplet's mark: a bracket with its number, its hooks this long on the stems' side.
constexpr int kTripletKind = 3, kTripletHook = 120;
constexpr std::uint8_t kInvertedBit = 0x02;

CRawNote* AsNotatedNote(CBarItem* item) { return static_cast<CRawNote*>(item); }

// The written duration in ticks (tuplets counted).
int Written(CBarItem* item) { return int(std::lround(static_cast<CRawHead*>(item)->GetDuration())); }

void SetScratch(CBarItem* item, bool on) {
    item->SetFlagsB(on ? std::uint8_t(item->FlagsB() | kScratch) : std::uint8_t(item->FlagsB() & ~kScratch));
}

// The note's value and dots for a length.
void SetValue(CRawHead* item, int ticks) {
    const notesize::ValueAndDots vd = notesize::SplitDuration(ticks);
    item->SetNoteValue(vd.code);
    item->SetDotCount(vd.dots);
}

// Every head's play start moves by the change of the note's time, so that it sounds where it did.
// The items that find the note or rest by its column (its ties, slurs, tuplets, beam, lyrics)
// go to its new column with it: left behind, a tie would start or end where no note stands.
void MoveKeepingSound(CBarItem* item, CTrkBar* tb, int time) {
    // A head sounds at the note's time plus its start offset, so the offset takes up whatever the
    // time gives away. A note moved from 360 to 240 adds 120 to each head's offset and still
    // sounds at 360.
    if (item->IsNote()) {
        CRawNote* note = AsNotatedNote(item);
        const int delta = item->TimeField() - time;
        for (int h = 0; h < note->HeadCountField(); ++h)
            note->Head(h)->SetStartOffset(std::int16_t(note->Head(h)->StartOffset() + delta));
    }
    // The comparison needs the old time, so it is made before the field is overwritten. The
    // attached items are moved only if both the time and the column really change.
    const bool moves = item->TimeField() != time;
    item->SetTimeField(std::int16_t(time));
    const int position = tb->TickToFraction(time);
    if (moves && position != item->PositionField()) {
        tb->SetCurrent();
        item->MoveToPosition(position);
        tb->SetCurrent();
    }
    item->SetPositionField(std::int16_t(position));
}

}  // namespace

// --- the walk ------------------------------------------------------------------------------------

bool CNotateAsTask::Perform() {
    // The lists and the count of changes start empty, since EndVoice adds to them voice by voice
    // and the test after the walk relies on changed being 0 when no voice was rewritten.
    collected.clear();
    mergedRests.clear();
    changed = 0;
    SetCompact(false);
    SetRedrawItems(false);
    SetDeselect(false);
    Walk();
    // Nothing rewritten: nothing to undo.
    if (!changed) {
        FreeSnapshots();
        undoable = 0;
    }
    // Items are deselected one at a time in DoItem and EndVoice, so the selection's counts are set
    // to zero here by hand.
    if (CSelect* sel = document ? document->GetSelection() : nullptr) {
        sel->itemCount = 0;
        sel->noteCount = 0;
        sel->rawNoteCount = 0;
    }
    return true;
}

// Items are remembered as byte distances from the first item of the run. A distance survives the
// run being moved in memory, which a pointer would not, but it is wrong once something is inserted
// or taken out ahead of the item. A figure must therefore be done with its collected items before
// it inserts.
CBarItem* CNotateAsTask::AtOffset(std::ptrdiff_t at) {
    return reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) + at);
}

CBarItem* CNotateAsTask::Collected(std::size_t i) { return AtOffset(collected[i]); }

// The item must belong to the run of trkBar, as the distance is measured from that run's first
// item.
std::ptrdiff_t CNotateAsTask::OffsetOf(CBarItem* item) {
    return reinterpret_cast<std::uint8_t*>(item) - reinterpret_cast<std::uint8_t*>(trkBar->GetItems());
}

// Sorts one item of the walk. Notes and rests are collected for EndVoice, other items are merely
// deselected, and nothing is rewritten yet because the figures need the voice as a whole.
void CNotateAsTask::DoItem() {
    CBarItem* item = curItem;
    if (!item->IsNoteOrRest()) {
        item->Deselect();
        return;
    }
    // The rests among an ornament's notes go once the ornament is made.
    if (Merging() && item->IsRest()) {
        mergedRests.push_back(OffsetOf(item));
        return;
    }
    AddItemRect(item);
    collected.push_back(OffsetOf(item));
}

// Prepares the collected items for any of the figures: marks them, has their beams and tuplets
// laid out again, and, when the notes are to be merged into one chord, removes those beams and
// tuplets, since their notes will not stand apart any longer.
void CNotateAsTask::TakeCollected() {
    for (std::ptrdiff_t at : mergedRests) AtOffset(at)->MarkRemoved();
    for (std::size_t i = 0; i < collected.size(); ++i) {
        CBarItem* item = Collected(i);
        SetScratch(item, true);
        if (!item->IsNote()) continue;
        if (CBarItem* beam = trkBar->FindBeamOfNote(item)) {
            beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
            if (Merging()) {
                static_cast<CRawHead*>(item)->SetBeamed(0);
                beam->MarkRemoved();
            }
        }
        trkBar->SetCurrent();
        // Every tuplet that holds the note.
        std::vector<CBarItem*> seen;
        // Each round asks for a tuplet not yet in the seen list, so nested tuplets are all
        // reached. The skip is rebuilt every time because push_back may move the vector's storage.
        // The limit of 64 bounds the loop.
        for (;;) {
            FinderSkip skip{seen.data(), int(seen.size())};
            CBarItem* tuplet = trkBar->FindTupletOfNote(item, false, &skip);
            if (!tuplet || seen.size() >= 64) break;
            seen.push_back(tuplet);
            tuplet->SetFlagsA(std::uint8_t(tuplet->FlagsA() | CBarItem::kRelayoutBit));
            AddItemRect(tuplet);
            if (Merging()) tuplet->MarkRemoved();
        }
        trkBar->SetCurrent();
    }
}

// Rewrites one voice of one bar once all its items are collected. The order counts: the items are
// marked, the figure rewrites them, stems are decided, ornaments are added, and only then is the
// run compacted and sorted. Beaming is left to FinishRewrittenBars through a pending entry. The
// turn's fields are reset first, so that nothing carries over from the voice before.
void CNotateAsTask::EndVoice() {
    turnEndingStart = -1;
    invertedTurn = 0;
    trkBar->SetCurrent();
    // With fewer than two items the figures leave the voice as it is.
    if (collected.empty() || (collected.size() < 2 && argument != kTwoNotes && argument != kCue)) {
        for (std::size_t i = 0; i < collected.size(); ++i) Collected(i)->Deselect();
        collected.clear();
        mergedRests.clear();
        return;
    }
    // Counted as soon as the voice is taken up, because TakeCollected already changes flags that
    // an undo has to restore, whatever the figure then does.
    changed = 1;
    TakeCollected();
    switch (argument) {
    case kTwoNotes: SplitInTwo(); break;
    case kCue: MakeCue(); break;
    default:
        switch (argument) {
        case kJoinRests: JoinRests(); break;
        case kSwing: Straighten(); break;
        case kSingleNote: JoinTiedPairs(); break;
        case kTriplet: MakeTriplet(); break;
        case kArpeggio:
        case kTrill:
        case kTurn: MergeToOrnament(); break;
        default: break;
        }
    }
    trkBar->SetCurrent();
    // The rewritten notes take their stems as entry gives them (the directions they came with
    // belonged to other notes), and the times where they stand are kept for their tuplets.
    std::vector<int> rewrittenTimes;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !(item->FlagsB() & kScratch) || !item->IsNote()) continue;
        if (!static_cast<CRawHead*>(item)->IsGrace()) AsNotatedNote(item)->DecideStemAsEntered(false);
        trkBar->SetCurrent();
        rewrittenTimes.push_back(item->TimeField());
    }
    // The rewritten items: deselected and redrawn; short notes open the window that is beamed
    // again.
    int windowStart = turnEndingStart, windowEnd = turnEndingStart >= 0 ? turnEndingStart + 480 : -1;
    // A bar that gives no usable beat length is treated as having beats of a quarter, 480 ticks.
    const int beat = trkBar->GetBeatLength() > 0 ? trkBar->GetBeatLength() : 480;
    const bool autoBeam = g_preferences.Byte(Preferences::kBeam) != 0;
    const int markCode = argument == kArpeggio ? kNotateArpeggioMark : argument == kTrill ? kTrillMark
                       : argument == kTurn     ? kTurnMark
                                               : -1;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !(item->FlagsB() & kScratch)) continue;
        item->Deselect();
        // Adding a mark makes the note larger and can put it elsewhere, so the loop goes on from
        // the returned pointer. Using the old one for NextItem could walk through stale memory.
        if (markCode >= 0 && item->IsNote()) item = AddOrnament(AsNotatedNote(item), markCode);
        // Value codes rise as notes get shorter: 3 is a quarter and 4 an eighth, so the test picks
        // eighths and shorter, the ones that can carry a beam.
        if (item->IsNote() && static_cast<CRawHead*>(item)->NoteValue() > 3 && autoBeam) {
            const int t = item->TimeField();
            if (windowStart < 0) windowStart = windowEnd = t;
            windowStart = std::min(windowStart, t);
            // The window is stretched to the end of the beat the note starts in. With beats of 480
            // a note at 720 gives (1 + 1) * 480 = 960.
            windowEnd = std::max(windowEnd, (t / beat + 1) * beat);
        }
        AddItemRect(item);
    }
    // After compacting and sorting, neither the offsets in collected nor any item pointer can be
    // relied on. What is still needed later is therefore handed on as track, bar, voice and times.
    trkBar->Compact();
    trkBar->SortItems();
    trkBar->Recalc(0);
    PendingBeam pending;
    pending.track = curTrack;
    pending.bar = curBar;
    pending.voice = curVoice;
    // Without a window the entry is still queued: its bar is respaced and its tuplets are set to
    // the stems' side, only the beaming is left out.
    if (windowStart >= 0 && windowEnd > windowStart) {
        pending.windowStart = windowStart;
        pending.windowEnd = windowEnd;
    }
    pending.rewrittenTimes = std::move(rewrittenTimes);
    pendingBeams.push_back(std::move(pending));
    collected.clear();
    mergedRests.clear();
}

// Finishing waits until the base class has walked all tracks, so that a bar changed in several
// tracks or voices is spaced once, with every rewritten voice in place.
void CNotateAsTask::WalkTracks() {
    pendingBeams.clear();
    CSelectionTask::WalkTracks();
    FinishRewrittenBars();
}

// First spaces the changed bars, then beams each rewritten voice and last places its tuplets. The
// tuplets must follow the beams, because beaming can turn the stems whose side they take.
void CNotateAsTask::FinishRewrittenBars() {
    std::vector<int> bars;
    for (const PendingBeam& p : pendingBeams) bars.push_back(p.bar);
    std::sort(bars.begin(), bars.end());
    // Several voices or tracks may have queued the same bar. The duplicates stand next to each
    // other after sorting, which is what unique needs.
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
    for (int b : bars)
        if (CBar* spaced = score->GetBar(b)) spaced->Respace();
    for (const PendingBeam& p : pendingBeams) {
        CTrkBar* tb = score->GetTrkBar(p.track, p.bar);
        if (!tb) continue;
        tb->SetCurrent();
        if (p.windowStart >= 0) {
            g_beamContext.Init(tb, 1, 0);
            // The window's end is the first tick after it, while the call is given the last tick
            // inside: a window from 0 to 960 is passed as 0 and 959.
            g_beamContext.AutoBeam(p.track, p.voice, p.windowStart, p.windowEnd - 1);
            // The run is looked up anew after beaming instead of trusting the earlier pointer,
            // since beams are items of the run and adding them may move it.
            tb = score->GetTrkBar(p.track, p.bar);
            tb->SetCurrent();
        }
        // A tuplet that starts on a rewritten note stands on the side of its stems as the beams
        // left them.
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && item->IsTuplet() && item->VoiceField() == p.voice &&
                std::find(p.rewrittenTimes.begin(), p.rewrittenTimes.end(), int(item->TimeField())) !=
                    p.rewrittenTimes.end())
                CAddTupletTask::ToStemSide(tb, item);
        tb->SetCurrent();
        AddItemRect(tb);
    }
    pendingBeams.clear();
}

// Adds one ornament mark to a note and returns the note where it now stands, which may be a new
// address. The mark is put together in a zeroed buffer, and its size is set from its code before
// it is copied in.
CBarItem* CNotateAsTask::AddOrnament(CRawNote* note, int code) {
    std::vector<std::uint8_t> buffer(1024, 0);
    auto* mark = reinterpret_cast<NoteMark*>(buffer.data());
    note->InitMark(mark, code, 0, false);
    mark->SetCode(std::uint8_t(code));
    mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
    // The trill alternates at the played notes' pace.
    if (code == kTrillMark && trillLength > 0) mark->SetByte(kTrillPace, std::uint8_t(std::clamp(trillLength, 1, 255)));
    // Only MergeToOrnament sets this, for a turn of five notes whose last is written shorter than
    // its first.
    if (invertedTurn) mark->SetFlags(std::uint8_t(mark->Flags() | kInvertedBit));
    CRawHead* grown = note->AddMark(*mark);
    if (!grown) {
        // A note that already has the maximum of marks is returned unchanged. Any other refusal
        // can only be treated as a lack of memory.
        if (note->MarkCount() < CRawHead::kMaxMarks) ThrowOutOfMemory();
        return note;
    }
    return grown;
}

// --- single note, joined rests ---------------------------------------------------------------------

void CNotateAsTask::JoinTiedPairs() {
    // Goes through neighbouring pairs and joins a note with the one it is tied to when the sum can
    // be written as one value. The tie is looked for on the first head only.
    for (std::size_t i = 0; i + 1 < collected.size(); ++i) {
        CBarItem* a = Collected(i);
        CBarItem* b = Collected(i + 1);
        if (a->IsRemoved() || b->IsRemoved() || !a->IsNote() || !b->IsNote()) continue;
        if (!AsNotatedNote(a)->Head(0)->HasTieStart()) continue;
        const int plain = notesize::GetValueTicks(static_cast<CRawHead*>(a)->NoteValue());
        const int total = Written(a) + Written(b);
        // The sum must be twice, three times or one and a half times the first note's undotted
        // value. Two eighths give 480 = 2 * 240, an eighth and a quarter 720 = 3 * 240, a quarter
        // and an eighth 720 = 1.5 * 480. Other sums stay as two notes.
        if (total != 2 * plain && total != 3 * plain && 2 * total != 3 * plain) continue;
        if (!JoinNoteWithNext(trkBar, a, b)) continue;
        SetScratch(b, false);
        AddItemRect(a);
        AddItemRect(b);
        // Together with the loop's own step this passes over both notes of the pair, so the
        // absorbed one is not taken as the start of the next pair.
        ++i;
    }
}

// Lengthens each note by the rest that follows it. When the lengthened note is itself tied from an
// earlier note in the same bar, that note may take it in as well, so that a tied chain ends up as
// one note.
void CNotateAsTask::JoinRests() {
    for (std::size_t i = 0; i + 1 < collected.size(); ++i) {
        CBarItem* note = Collected(i);
        CBarItem* rest = Collected(i + 1);
        if (note->IsRemoved() || rest->IsRemoved() || !note->IsNote() || !rest->IsRest()) continue;
        // A rest longer than a quarter is joined only if the note and the rest are all that was
        // collected. In a longer passage such a rest is kept as a real pause.
        if (!(Written(rest) <= 480 || collected.size() == 2)) continue;
        if (!JoinNoteWithNext(trkBar, note, rest)) continue;
        SetScratch(rest, false);
        AddItemRect(note);
        AddItemRect(rest);
        ++i;
        // A note tied into this one of the same value, or one value longer, takes it in.
        CRawNote* n = AsNotatedNote(note);
        // Every head has to be tied in, because the joined chord is one note and a head struck
        // anew would lose its attack. The start value keeps a note without heads out.
        bool allTiedIn = n->HeadCountField() > 0;
        for (int h = 0; h < n->HeadCountField(); ++h) allTiedIn = allTiedIn && n->Head(h)->HasTieEnd();
        if (!allTiedIn) continue;
        int head = 0;
        CTrkBar* found = nullptr;
        CBarItem* before = trkBar->FindTiedFromNote(note, &head, &found);
        trkBar->SetCurrent();
        // The search can end in another bar. A note there is not joined, since one note cannot
        // stand for a length across the bar line.
        if (!before || before->IsRemoved() || !before->IsNote() || (found && found != trkBar)) continue;
        const int bv = static_cast<CRawHead*>(before)->NoteValue(), nv = n->NoteValue();
        // The codes fall by one as the value doubles. A quarter, code 3, is taken in by a quarter
        // or by a half, code 2, and by no other value.
        if (bv != nv && bv != nv - 1) continue;
        if (JoinNoteWithNext(trkBar, before, note)) {
            SetScratch(note, false);
            AddItemRect(before);
        }
    }
}

// --- swing eighths -------------------------------------------------------------------------------

void CNotateAsTask::Straighten() {
    // Gathers the items beat by beat and hands over each beat whose items fill it exactly. A beat
    // opens only on an item at a multiple of 480; items before that are passed by. A swing pair at
    // 0 and 320, written 320 and 160 long, ends at 320 + 160 = 480 and is straightened.
    std::vector<std::size_t> beat;
    int beatEnd = -1;
    for (std::size_t i = 0; i < collected.size();) {
        CBarItem* item = Collected(i);
        const int t = item->TimeField();
        if (beatEnd < 0) {
            if (t % 480 == 0) {
                beat.assign(1, i);
                beatEnd = t + 480;
            }
            ++i;
            continue;
        }
        if (t < beatEnd) {
            beat.push_back(i);
            ++i;
            if (t + Written(item) == beatEnd) {
                StraightenBeat(beat);
                beatEnd = -1;
            }
        } else {
            // The item after the beat closes it and is looked at again. The beat's items do not
            // end with it (the last is held over the beat's end, or the voice goes on later):
            // they are no pair of the beat and stay as they are. Rewritten, a note held over the
            // beat would become an eighth, and the re-timing would then write every later note of
            // the bar earlier, and play it there.
            beatEnd = -1;
        }
    }
}

// Turns one beat into two plain eighths. It accepts two items, or three with a rest in the middle,
// as in a triplet of note, rest, note, where the rest is removed. Two rests, or any other count,
// are left as they are.
void CNotateAsTask::StraightenBeat(const std::vector<std::size_t>& beat) {
    CBarItem* a = nullptr;
    CBarItem* b = nullptr;
    if (beat.size() == 2) {
        a = Collected(beat[0]);
        b = Collected(beat[1]);
        if (a->IsRest() && b->IsRest()) return;
    } else if (beat.size() == 3) {
        a = Collected(beat[0]);
        CBarItem* middle = Collected(beat[1]);
        b = Collected(beat[2]);
        if (!middle->IsRest() || (a->IsRest() && b->IsRest())) return;
        middle->MarkRemoved();
    } else {
        return;
    }
    // The pair is the beat's two eighths: the first on the beat, the second on its off-beat,
    // wherever in the beat it stood (rounded down to the eighth, a second item in the beat's
    // first half took the first's time, and the re-timing then ordered the two by their sound
    // and put one of them on the off-beat without moving its sound there).
    const int beatStart = a->TimeField() - a->TimeField() % 480;
    MoveKeepingSound(a, trkBar, beatStart);
    MoveKeepingSound(b, trkBar, beatStart + 240);
    for (CBarItem* item : {a, b}) {
        auto* r = static_cast<CRawHead*>(item);
        // The tuplet ratio has to go along with the new value. If it stayed, the eighth would
        // still count as a shortened one and the pair would not fill the beat.
        r->SetTupletCount(0);
        r->SetTupletSpace(0);
        r->SetFlagBit(CRawHead::kTupletBit, false);
        r->SetNoteValue(4);
        r->SetDotCount(0);
        AddItemRect(item);
    }
}

// --- arpeggio, trill and turn: one chord --------------------------------------------------------

namespace {

// Marks a record removed without its class's removal, which would take the ties of its heads
// with it (the ornament keeps them).
void SetRemoved(CBarItem* item) { item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)); }

// Takes head i out of a note without touching what is attached to it; a note left without heads
// goes.
void DropHead(CRawNote* note, int i) {
    // The heads are a packed array, so the later ones close the gap: taking head 1 out of three
    // moves head 2 into its place and zeroes the last slot. The record keeps its size, so the
    // items after it do not move and offsets into the run stay good.
    const int n = note->HeadCountField();
    if (n <= 1) {
        SetRemoved(note);
        return;
    }
    std::uint8_t* at = note->Head(i)->Bytes();
    std::uint8_t* end = note->Bytes() + CRawNote::kHeads + NoteHead::kSize * n;
    std::memmove(at, at + NoteHead::kSize, std::size_t(end - at - NoteHead::kSize));
    std::memset(end - NoteHead::kSize, 0, NoteHead::kSize);
    note->SetHeadCountField(n - 1);
}

}  // namespace

// Settles the ties of the collected notes before their heads are merged. A tie between two notes
// of the figure is removed and its two heads become one longer sound. Ties that come in from
// before or go on afterwards are listed as a bar and a byte offset, and MergeToOrnament points
// them at the chord. The offsets hold only until something is inserted, so they have to be used
// before the chord goes in.
void CNotateAsTask::CollectTies() {
    incoming.clear();
    outgoing.clear();
    const std::size_t n = collected.size();
    for (std::size_t i = 0; i < n; ++i) {
        CBarItem* item = Collected(i);
        if (item->IsRemoved() || !item->IsNote()) continue;
        CRawNote* note = AsNotatedNote(item);
        for (int h = 0; h < note->HeadCountField(); ++h) {
            NoteHead* head = note->Head(h);
            if (i + 1 < n && head->HasTieEnd()) {
                CTrkBar* owner = nullptr;
                CBarItem* tie = trkBar->FindTieInto(note, h, &owner);
                trkBar->SetCurrent();
                if (!tie) {
                    // The head claims to be tied into but no tie is found, so the claim is cleared
                    // and the chord does not inherit it.
                    head->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, false);
                } else {
                    if (!owner) owner = trkBar;
                    // A tie that comes in may belong to another bar. MergeToOrnament will write
                    // into it, so that bar is saved for the undo first.
                    if (owner != trkBar && !SaveTrackBar(curTrack, owner->GetBarIndex())) ThrowOutOfMemory();
                    incoming.push_back({owner, tie->Bytes() - owner->GetItems()->Bytes()});
                }
            }
            if (!head->HasTieStart()) continue;
            CBarItem* tie = trkBar->FindTieFrom(note, h);
            trkBar->SetCurrent();
            if (!tie) continue;
            // A later note of the figure that the tie reaches takes the head's start.
            bool taken = false;
            for (std::size_t j = i + 1; j < n && !taken && i + 1 < n; ++j) {
                CBarItem* later = Collected(j);
                if (later->IsRemoved() || !later->IsNote()) continue;
                CRawNote* ln = AsNotatedNote(later);
                for (int k = 0; k < ln->HeadCountField() && !taken; ++k) {
                    NoteHead* lh = ln->Head(k);
                    if (lh->Position() != head->Position() || !lh->HasTieEnd()) continue;
                    // The later head is stretched back to where the earlier one starts. With the
                    // earlier head sounding at 0 and the later at 240 for 200 ticks, shift is 240:
                    // the offset falls by 240 and the duration becomes 440, one sound from 0 to
                    // 440.
                    const int start = note->TimeField() + head->StartOffset();
                    const int shift = later->TimeField() + lh->StartOffset() - start;
                    lh->SetStartOffset(std::int16_t(lh->StartOffset() - shift));
                    lh->SetDuration(std::uint16_t(std::clamp(lh->Duration() + shift, 1, 65535)));
                    lh->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, head->HasTieEnd());
                    tie->MarkRemoved();
                    // MergeToOrnament copies only selected heads into the chord, so clearing this
                    // bit leaves the earlier head out and its sound is not doubled.
                    head->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
                    taken = true;
                }
            }
            if (!taken) outgoing.push_back({trkBar, tie->Bytes() - trkBar->GetItems()->Bytes()});
        }
    }
}

// Gathers the selected heads of all collected notes into one chord at the first note's time and
// keeps every head's own start and length, so the figure still sounds as played. The chord is
// built in a separate buffer, the ties are pointed at it, and only then is it inserted into the
// run. CollectTies has to come first, as it deselects heads and changes the starts and lengths
// that are copied here.
void CNotateAsTask::MergeToOrnament() {
    CollectTies();
    CBarItem* firstItem = Collected(0);
    if (!firstItem->IsNote()) return;
    CRawNote* firstNote = AsNotatedNote(firstItem);
    const int chordTime = firstItem->TimeField();
    std::vector<std::uint8_t> chord(std::size_t(CRawNote::kHeads), 0);
    std::memcpy(chord.data(), firstItem->Bytes(), std::size_t(CRawNote::kHeads));
    // The pointer is worked out at each call because the buffer is resized as heads are added, and
    // a resize may move it.
    auto chordNote = [&chord] { return reinterpret_cast<CRawNote*>(chord.data()); };
    chordNote()->SetHeadCountField(0);
    chordNote()->SetMarkCount(0);

    // Chooses the head that stays visible. A turn shows its second head, or its first when five
    // items were collected; otherwise it is the first note's lowest index with the stem up and its
    // highest with the stem down.
    int mainHead = 0;
    if (argument == kTurn) {
        mainHead = 1;
        if (collected.size() == 5) {
            mainHead = 0;
            if (Written(Collected(4)) < Written(firstItem)) invertedTurn = 1;
        }
    } else if (!firstNote->IsStemUp()) {
        mainHead = std::max(firstNote->HeadCountField() - 1, 0);
    }

    int heads = 0, span = 0;
    for (std::size_t i = 0; i < collected.size() && heads < 255; ++i) {
        CBarItem* item = Collected(i);
        if (item->IsRemoved() || !item->IsNote()) continue;
        CRawNote* note = AsNotatedNote(item);
        std::vector<int> taken;
        for (int h = 0; h < note->HeadCountField() && heads < 255; ++h) {
            if (!note->Head(h)->IsSelected()) continue;
            chord.resize(chord.size() + NoteHead::kSize);
            auto* head = reinterpret_cast<NoteHead*>(chord.data() + CRawNote::kHeads + NoteHead::kSize * heads);
            std::memcpy(head->Bytes(), note->Head(h)->Bytes(), NoteHead::kSize);
            head->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
            // The offset now counts from the chord's time instead of the note's. A head with
            // offset 10 on a note at 480 gets 250 when the chord stands at 240.
            head->SetStartOffset(std::int16_t(item->TimeField() + note->Head(h)->StartOffset() - chordTime));
            span = std::max(span, head->StartOffset() + int(head->Duration()));
            ++heads;
            chordNote()->SetHeadCountField(heads);
            taken.push_back(h);
        }
        // The written end is worked out before the heads are dropped, and it counts towards the
        // span only when the note gives up all its heads.
        const int written = item->TimeField() + Written(item) - chordTime;
        // The heads are dropped from the highest index down, since each removal shifts the ones
        // after it and would spoil the indexes still to come.
        for (auto h = taken.rbegin(); h != taken.rend(); ++h) DropHead(note, *h);
        if (item->IsRemoved()) span = std::max(span, written);
        else SetScratch(item, false);
    }
    if (heads == 0) return;
    // Fewer heads may have been selected than the choice above assumed, so the index is held
    // inside the chord.
    mainHead = std::min(mainHead, heads - 1);
    CRawNote* c = chordNote();
    c->SetTupletCount(0);
    c->SetTupletSpace(0);
    // In a trill or turn one head is shown and the others are kept as invisible heads, because
    // they carry the played notes. An arpeggio shows them all.
    if (argument != kArpeggio)
        for (int h = 0; h < heads; ++h) c->Head(h)->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, h != mainHead);

    std::vector<std::uint8_t> ending[2];
    if (argument == kTrill) {
        // The heads in the order they sound.
        for (bool swapped = true; swapped;) {
            // Neighbours are exchanged only when the first starts strictly later, so heads that
            // start together keep their order. Whole records are swapped, so the visible head
            // takes its visibility with it.
            swapped = false;
            for (int h = 0; h + 1 < heads; ++h)
                if (c->Head(h)->StartOffset() > c->Head(h + 1)->StartOffset()) {
                    std::uint8_t tmp[NoteHead::kSize];
                    std::memcpy(tmp, c->Head(h)->Bytes(), NoteHead::kSize);
                    std::memcpy(c->Head(h)->Bytes(), c->Head(h + 1)->Bytes(), NoteHead::kSize);
                    std::memcpy(c->Head(h + 1)->Bytes(), tmp, NoteHead::kSize);
                    swapped = true;
                }
        }
        // An ending is recognised when there are at least five heads and the last but one lies
        // below both of the first two. With pitches 60, 62, 60, 62, 59, 60 the 59 is below both,
        // and the last two heads become the ending.
        const int below = heads >= 5 ? c->Head(heads - 2)->Pitch() : 0;
        if (heads < 5 || !(below < c->Head(0)->Pitch() && below < c->Head(1)->Pitch())) {
            // Without an ending the pace is the span shared equally among the heads: eight heads
            // over 960 ticks give 120.
            trillLength = span / heads;
        } else {
            // The last two heads are the trill's ending.
            for (int k = 0; k < 2; ++k) {
                ending[k].assign(chord.begin(), chord.begin() + CRawNote::kHeads + NoteHead::kSize);
                std::memcpy(ending[k].data() + CRawNote::kHeads, c->Head(heads - 2 + k)->Bytes(), NoteHead::kSize);
                reinterpret_cast<CRawNote*>(ending[k].data())->SetHeadCountField(1);
            }
            heads -= 2;
            // The two ending heads were copied above, so they can be cut off the chord. The
            // pointer is taken again after the resize.
            chord.resize(chord.size() - 2 * NoteHead::kSize);
            c = chordNote();
            c->SetHeadCountField(heads);
            trillLength = heads > 2 ? span / (heads - 2) : span / std::max(heads, 1);
        }
    }
    const notesize::ValueAndDots vd = notesize::SplitDuration(span);

    // The ties that came in end at the chord, those that go on leave it.
    for (const TieAt& t : incoming) {
        CBarItem* tie = reinterpret_cast<CBarItem*>(t.bar->GetItems()->Bytes() + t.offset);
        static_cast<CTieType*>(tie)->SetEndPositionField(firstItem->PositionField());
    }
    for (const TieAt& t : outgoing) {
        CBarItem* tie = reinterpret_cast<CBarItem*>(t.bar->GetItems()->Bytes() + t.offset);
        // A tie that goes on is found by the time and column of its start, so both are set to the
        // chord's. Left as they were, the tie would start at a note that is gone.
        tie->SetTimeField(std::int16_t(chordTime));
        tie->SetPositionField(firstItem->PositionField());
        if (argument == kTrill) tie->SetFlagsA(std::uint8_t(tie->FlagsA() | CBarItem::kFlag8Bit1));
    }
    trkBar->SetCurrent();

    SetRemoved(firstItem);
    // The insertion may move the run, so neither firstItem nor the offsets of the collected items
    // and ties are used below this point.
    CBarItem* room = trkBar->InsertSpace(chordTime, int(chord.size()));
    if (!room) ThrowOutOfMemory();
    std::memcpy(room->Bytes(), chord.data(), chord.size());
    auto* placed = AsNotatedNote(room);
    placed->CBaseItem::SetSize(std::int16_t(chord.size()));
    // The header came from the first note, which was selected when it was copied. The chord must
    // be neither selected nor removed.
    placed->SetFlagsB(std::uint8_t(placed->FlagsB() & ~(CBarItem::kRemovedBit | CBarItem::kSelectedBit)));
    placed->SetNoteValue(vd.code);
    placed->SetDotCount(vd.dots);
    placed->SetStemLength(0);
    SetScratch(placed, true);
    placed->LayoutChord();
    const int chordPosition = placed->PositionField();
    const int chordWritten = Written(placed);

    if (!ending[0].empty()) {
        // The ending is written right after the chord's written length. Setting this also tells
        // EndVoice to open its beaming window here.
        turnEndingStart = chordTime + chordWritten;
        for (auto& bytes : ending) {
            auto* note = reinterpret_cast<CRawNote*>(bytes.data());
            note->CBaseItem::SetSize(std::int16_t(bytes.size()));
            note->SetFlagBit(CRawHead::kGraceBit, true);
            note->SetDotCount(0);
            note->SetValueByte(std::uint8_t(note->ValueByte() & ~0x0E));
            note->SetStemUpBit(true);
            // With the mark cleared, the passes of EndVoice leave the ending notes alone: they
            // keep the upward stem given here and receive no trill mark.
            note->SetFlagsB(std::uint8_t(note->FlagsB() & ~(CBarItem::kSelectedBit | kScratch | CBarItem::kRemovedBit)));
            NoteHead* h = note->Head(0);
            h->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, false);
            h->SetBits(NoteHead::kLinkByte, 0x30, false);
            const int sounding = chordTime + h->StartOffset();
            // The grace note is written at the chord's end but sounds when it was played. A head
            // sounding at 840 with the ending written at 960 gets the offset -120.
            h->SetStartOffset(std::int16_t(sounding - turnEndingStart));
            note->SetTimeField(std::int16_t(turnEndingStart));
            note->SetPositionField(std::int16_t(trkBar->TickToFraction(std::clamp(sounding, 0, 32767))));
            if (!trkBar->InsertCopy(note)) ThrowOutOfMemory();
        }
    }
    (void)chordPosition;
}

// --- triplet --------------------------------------------------------------------------------------

void CNotateAsTask::MakeTriplet() {
    // Writes at most the first three collected items as a triplet over their span. With three,
    // each goes to its third. With two, the missing middle note may be hidden in the chords: heads
    // played between the two are taken out into a new note. If none are found and the span is a
    // quarter, the pair becomes a quarter and an eighth in triplet time.
    const std::size_t used = std::min<std::size_t>(collected.size(), 3);
    CBarItem* firstItem = Collected(0);
    CBarItem* lastItem = Collected(used - 1);
    const int firstTime = firstItem->TimeField();
    const int span = lastItem->TimeField() + Written(lastItem) - firstTime;
    if (span <= 0) return;
    const int third = span / 3, quarter = span / 4;
    // The note the heads played inside the figure go into: the first note's (or the last's)
    // fields without heads, halfway between the two.
    CBarItem* model = firstItem->IsNote() ? firstItem : lastItem->IsNote() ? lastItem : nullptr;
    // Two rests give no note fields to build a middle note from, so nothing is rewritten.
    if (!model) return;
    std::vector<std::uint8_t> middle(std::size_t(CRawNote::kHeads), 0);
    std::memcpy(middle.data(), model->Bytes(), std::size_t(CRawNote::kHeads));
    const int middlePosition = (firstItem->PositionField() + lastItem->PositionField()) / 2;
    int moved = 0;
    for (std::size_t i = 0; i < used; ++i) {
        CBarItem* item = Collected(i);
        if (item->IsNote() && static_cast<CRawHead*>(item)->IsBeamed())
            if (CBarItem* beam = trkBar->FindBeamOfNote(item))
                beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
        trkBar->SetCurrent();
        if (used >= 3 || !item->IsNote()) continue;
        item->Deselect();
        CRawNote* note = AsNotatedNote(item);
        // Runs from the last head down, because RemoveHead shifts the later ones, and stops at one
        // head so that the note itself remains.
        for (int h = note->HeadCountField() - 1; h >= 0 && note->HeadCountField() > 1; --h) {
            const int start = note->TimeField() + note->Head(h)->StartOffset();
            // A head belongs to the middle if it sounds in the second quarter of the span, both
            // limits excluded. For a span of 480 from 0 that means after 120 and before 240.
            if (start <= firstTime + quarter || start >= firstTime + 2 * quarter || moved >= 255) continue;
            const std::size_t at = middle.size();
            middle.resize(at + NoteHead::kSize);
            std::memcpy(middle.data() + at, note->Head(h)->Bytes(), NoteHead::kSize);
            auto* head = reinterpret_cast<NoteHead*>(middle.data() + at);
            // The offset is counted from the middle note's place at one third. In a span of 480
            // from 0 a head sounding at 200 gets 200 - 160 = 40.
            head->SetStartOffset(std::int16_t(start - (firstTime + third)));
            ++moved;
            note->RemoveHead(h);
        }
        SetScratch(item, true);
    }
    auto setTriplet = [](CBarItem* item) {
        auto* r = static_cast<CRawHead*>(item);
        r->SetTupletCount(3);
        r->SetTupletSpace(2);
    };
    if (used == 2 && moved == 0 && span == 480) {
        CBarItem* a = firstItem;
        CBarItem* b = lastItem;
        int played = b->TimeField();
        if (b->IsNote()) {
            CRawNote* n = AsNotatedNote(b);
            int sum = 0;
            for (int h = 0; h < n->HeadCountField(); ++h) sum += n->Head(h)->StartOffset();
            played += n->HeadCountField() > 0 ? sum / n->HeadCountField() : 0;
        }
        // The second item's average sounding start decides the pattern. Written at 240 with heads
        // 60 early on average, it sounds at 180, before the half of the beat: the eighth comes
        // first and the second item goes to 160. Otherwise the quarter comes first and it goes to
        // 320.
        const bool eighthFirst = played < firstTime + 240;
        for (CBarItem* item : {a, b}) {
            auto* r = static_cast<CRawHead*>(item);
            setTriplet(item);
            r->SetNoteValue((item == a) == eighthFirst ? 4 : 3);
            r->SetDotCount(0);
            r->SetFlagBit(CRawHead::kBeamedBit, false);
            r->SetFlagBit(CRawHead::kTupletBit, false);
        }
        MoveKeepingSound(a, trkBar, firstTime);
        MoveKeepingSound(b, trkBar, firstTime + (eighthFirst ? 160 : 320));
    } else {
        // Three such values take the time of two, so the value is half the span: 480 / 2 = 240, an
        // eighth.
        const int value = notesize::FindValueIndex(span / 2);
        int t = firstTime;
        for (std::size_t i = 0; i < used; ++i) {
            CBarItem* item = Collected(i);
            MoveKeepingSound(item, trkBar, t);
            setTriplet(item);
            static_cast<CRawHead*>(item)->SetNoteValue(value);
            static_cast<CRawHead*>(item)->SetDotCount(0);
            // With two items the first step covers two thirds, which leaves the middle third free
            // for the note made from the heads taken out. For a span of 480 the second item lands
            // at 320.
            t += (used == 2 && i == 0) ? 2 * third : third;
        }
        if (moved > 0) {
            const int size = int(middle.size());
            // The insertion may move the run, so firstItem and lastItem are not used from here on.
            // The members of the bracket are found again by their mark.
            CBarItem* room = trkBar->InsertSpace(firstTime + third, size);
            if (!room) ThrowOutOfMemory();
            std::memcpy(room->Bytes(), middle.data(), middle.size());
            auto* note = AsNotatedNote(room);
            note->CBaseItem::SetSize(std::int16_t(size));
            note->SetHeadCountField(moved);
            note->SetMarkCount(0);
            note->SetTimeField(std::int16_t(firstTime + third));
            note->SetPositionField(std::int16_t(middlePosition));
            setTriplet(room);
            note->SetNoteValue(value);
            note->SetDotCount(0);
            note->Deselect();
            SetScratch(room, true);
            note->LayoutChord();
        }
    }
    // The triplet's mark over its members (the rewritten notes and rests of the voice within
    // its span), which also puts them in it, so that a beam groups them as one triplet.
    std::vector<CBarItem*> members;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNoteOrRest() && item->VoiceField() == curVoice && (item->FlagsB() & kScratch) &&
            item->TimeField() >= firstTime && item->TimeField() < firstTime + span)
            members.push_back(item);
    if (!members.empty()) {
        TupletMake make;
        make.number = 3;
        make.secondNumber = 2;
        CTuplet::FitToNotes(members.data(), int(members.size()), make);
        alignas(8) std::uint8_t bytes[CTuplet::kSize] = {};
        // FitToNotes has to run first, as it chooses the side. The hook's sign follows that side.
        const int hook = make.side ? kTripletHook : -kTripletHook;
        CTuplet* tuplet = CTuplet::Init(bytes, 0, hook, kTripletKind, 3, 2, curVoice, firstTime, members.front()->PositionField(),
                                        make.startY, make.startStaffOffset, members.back()->PositionField(), make.endY,
                                        make.endStaffOffset);
        if (!trkBar->AddTuplet(*tuplet, firstTime)) ThrowOutOfMemory();
    }
    trkBar->SetCurrent();
    // The times are worked out after all members carry the triplet ratio and the tuplet is in
    // place, and only then are the voice's gaps filled.
    trkBar->RecalcTimes(nullptr, nullptr);
    trkBar->FillGaps(curVoice, true, false, true);
}

// --- cue size ------------------------------------------------------------------------------------

void CNotateAsTask::MakeCue() {
    // Sets each collected note or rest, and whatever is attached to it, to cue size. Items already
    // removed are passed by.
    for (std::size_t i = 0; i < collected.size(); ++i) {
        CBarItem* item = Collected(i);
        if (item->IsRemoved()) continue;
        LentAttachedList lent;
        AttachedItemList& list = *lent;
        static_cast<CRawHead*>(item)->CollectAttached(trkBar, &list, CRawNote::kAllHeads);
        trkBar->SetCurrent();
        for (int k = 0; k < list.count; ++k) {
            CBarItem* a = list.items[k];
            if (!a || a == item) continue;
            // An attached item can belong to another bar. That bar is made current while the item
            // is changed, and this one is made current again before the next.
            if (list.bars[k]) list.bars[k]->SetCurrent();
            // The area is reported while the item still has its old, larger size. Reported only
            // afterwards, the rim of the old drawing could remain on the page. The same holds for
            // the note's own rectangle below.
            a->Invalidate();
            a->CBaseItem::SetScale(kCueSize);
            a->SetFlagsA(std::uint8_t(a->FlagsA() | kSmallBit));
            trkBar->SetCurrent();
        }
        AddItemRect(item);
        item->CBaseItem::SetScale(kCueSize);
        item->SetFlagsA(std::uint8_t(item->FlagsA() | kSmallBit));
    }
}

// --- one note into two ----------------------------------------------------------------------------

void CNotateAsTask::SplitInTwo() {
    // Splits each marked note of the voice into two tied notes. The new ties are gathered in this
    // buffer during the walk and inserted afterwards, since items put in meanwhile would shift the
    // run under the loop. The local struct frees the buffer on every way out, exceptions included.
    HandleBuffer ties;
    struct Freed {
        HandleBuffer& b;
        ~Freed() { b.Free(); }
    } freed{ties};
    const int voiceCount = trkBar->HasOtherVoice(curVoice) ? 2 : 1;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNote() || !(item->FlagsB() & kScratch) || item->VoiceField() != curVoice)
            continue;
        auto* note = AsNotatedNote(item);
        // Notes in tuplets are left whole, because the parts below are worked out from plain
        // values.
        if (note->TupletCount() != 0 || note->TupletSpace() != 0) continue;
        const int value = note->NoteValue();
        const int plain = notesize::GetValueTicks(value);
        int firstPart = 0, secondPart = 0;
        if (note->DotCount() == 0) {
            if (value >= 7) continue;
            // An undotted note is halved, a quarter into 240 and 240. A dotted one splits into its
            // value and its dot, with the longer part on the beat: a dotted quarter at 480 gives
            // 480 and 240, but at 240, where 240 % 480 is not 0, it gives 240 and 480.
            firstPart = secondPart = plain / 2;
        } else if (note->DotCount() == 1) {
            firstPart = plain;
            secondPart = plain / 2;
            if (note->TimeField() % plain != 0) std::swap(firstPart, secondPart);
        } else {
            continue;
        }
        // Kept as a distance so that the address for DuplicateItem is worked out from where the
        // run stands after the tie searches.
        const std::ptrdiff_t at = reinterpret_cast<std::uint8_t*>(item) - reinterpret_cast<std::uint8_t*>(trkBar->GetItems());
        // The ties that left the note leave the second part.
        const int secondTime = note->TimeField() + firstPart;
        const int secondPosition = trkBar->TickToFraction(secondTime);
        for (int h = 0; h < note->HeadCountField(); ++h) {
            if (!note->Head(h)->HasTieStart()) continue;
            if (CBarItem* tie = trkBar->FindTieFrom(note, h)) {
                tie->SetTimeField(std::int16_t(secondTime));
                tie->SetPositionField(std::int16_t(secondPosition));
            }
            trkBar->SetCurrent();
        }
        CBarItem* copy = trkBar->DuplicateItem(reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) + at));
        if (!copy) ThrowOutOfMemory();
        auto* first = AsNotatedNote(copy);
        // The duplicate and its source stand next to each other, so the second part is simply the
        // item after the first.
        auto* second = AsNotatedNote(copy->NextItem());
        for (CRawNote* n : {first, second}) {
            n->Deselect();
            SetScratch(n, true);
        }
        SetValue(first, firstPart);
        SetValue(second, secondPart);
        second->SetTimeField(std::int16_t(secondTime));
        second->SetPositionField(std::int16_t(secondPosition));
        for (int h = 0; h < first->HeadCountField(); ++h) {
            NoteHead* fh = first->Head(h);
            NoteHead* sh = second->Head(h);
            const int played = fh->Duration();
            fh->SetDuration(std::uint16_t(firstPart));
            fh->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
            // The second part gets what is left of the played length, at least 1. A head played
            // for 450 with a first part of 240 leaves 210. Its offset is zeroed, while the first
            // part keeps the original one.
            sh->SetDuration(std::uint16_t(std::max(played - firstPart, 1)));
            sh->SetStartOffset(0);
            sh->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
        }
        if (!CTie::BuildForNote(first, secondTime, secondPosition, voiceCount, &ties, false)) ThrowOutOfMemory();
        // Continues after the second part. It carries the mark too, so without this step the loop
        // would split it again.
        item = second;
    }
    // The ties go in after the walk (an insertion moves the run).
    const auto* bytes = static_cast<const std::uint8_t*>(ties.GetData());
    for (std::uint32_t off = 0; bytes && off + CTie::kSize <= ties.GetSize();) {
        const auto* tie = reinterpret_cast<const CBarItem*>(bytes + off);
        const int size = tie->RecordSizeField();
        // The buffer is read record by record by each one's own size. A size of zero or less would
        // keep the loop on the same spot, so it ends there.
        if (size <= 0) break;
        if (!trkBar->InsertCopy(tie)) ThrowOutOfMemory();
        bytes = static_cast<const std::uint8_t*>(ties.GetData());
        off += std::uint32_t(size);
    }
    trkBar->SetCurrent();
    // The ties are placed only when all of them are in the run, as each marked note then finds its
    // own.
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && (item->FlagsB() & kScratch)) AsNotatedNote(item)->PlaceTies(curTrack);
}
