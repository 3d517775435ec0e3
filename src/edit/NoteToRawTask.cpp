#include "edit/NoteToRawTask.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "framework/Exceptions.h"
#include "model/Bar.h"
#include "model/CruiseListedPage.h"
#include "model/ItemClass.h"
#include "model/ModelGlobals.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLocation.h"
#include "model/TrkBarEntryFields.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {

// The walk's mark on a note to convert (the scratch bit of the item's second flag byte).
constexpr std::uint8_t kMark = CBarItem::kScratchBit;
// A note flag that keeps the note out of the conversion (the top bit of its byte 21).
constexpr std::uint8_t kKeepNote = 0x80;
// The note fields a performance note does not have: beams, tuplet membership, a head right of
// the stem.
constexpr std::uint8_t kNotationFlags =
    CRawHead::kContinuesBeamBit | CRawHead::kBeamedBit | CRawHead::kTupletBit | CRawHead::kRightOfStemBit;
constexpr std::uint8_t kHeadLinks =
    NoteHead::kGlissEnd | NoteHead::kGlissStart | NoteHead::kTieEnd | NoteHead::kTieStart | 0x30;

// The record at an offset of the run (the run's records before it do not move).
CBarItem* AtOffset(CTrkBar* tb, std::ptrdiff_t offset) {
    return reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(tb->GetItems()) + offset);
}

// Whether a record of the time, which an insertion into the run puts in front of the first live
// record at or after that time (the end record when there is none), goes in right behind the
// removed record `gone`, past removed records alone. Written over `gone`'s bytes, a record of
// its size then stands among the live records as that insertion puts it: the compaction drops
// the removed ones. The walk reads the records as the insertion's does. `goneAt`: the offset of
// `gone` in the run, whose first record lies that far in front of it. The records in front of
// `from` (at most goneAt) were read whole before, and the live ones among them, a record of a
// whole record head at least, are of `frontTime` or earlier, the last of them of `frontTime`
// (INT_MIN where `from` is 0): one of them is at or after the time exactly where the last is, and
// the walk goes on from there.
bool GoesInBehind(CTrkBar* tb, const CBarItem* gone, std::uint32_t goneAt, int time, std::uint32_t from, int frontTime) {
    if (frontTime >= time) return false;
    const auto* base = reinterpret_cast<const std::uint8_t*>(gone) - goneAt;
    const std::uint32_t length = tb->GetRunLength();
    const std::uint32_t behind = goneAt + std::uint32_t(gone->RecordSizeField());
    for (std::uint32_t at = from;;) {
        if (at + kRecordHeadSize > length) return false;
        const int size = rec::Get<std::int16_t>(base + at, rec::kSize);
        if (size < kRecordHeadSize || std::uint32_t(size) > length - at) return false;
        const auto* item = reinterpret_cast<const CBarItem*>(base + at);
        const bool whole = size >= CBarItem::kHeadEnd;
        const bool takes = base[at + rec::kType] == 255 || (whole && !item->IsRemoved() && item->TimeField() >= time);
        if (at < goneAt && takes) return false;
        if (at >= behind) {
            if (takes) return true;
            if (!whole || !item->IsRemoved()) return false;
        }
        at += std::uint32_t(size);
    }
}

// Makes a performance note of `raw`, a record holding a note's first kHeads bytes and then one
// of its heads (which the note's conversion cleared of invisibility and its own scale): the
// note's own fields without beam, stem, marks or links, its one head at the note's time plus the
// head's start offset, spelled for the clef and key unless `spell` is off (a percussion staff).
void MakePerformanceNote(CRawNote* raw, std::uint32_t classIndex, bool spell, int clef, int key) {
    raw->SetClassIndex(classIndex);
    raw->CBaseItem::SetType(CRawNote::kType);
    raw->CBaseItem::SetSize(CRawNote::kSize);
    raw->SetFlagsA(std::uint8_t(raw->FlagsA() & ~CBarItem::kRelayoutBit));
    raw->SetFlags(std::uint8_t(raw->Flags() & ~kNotationFlags));
    raw->SetMarkCount(0);
    raw->SetStemByte(0);
    raw->SetNoteFlags(0);
    raw->SetLinks(0);
    raw->SetHeadCountField(1);
    NoteHead* h = raw->Head(0);
    h->SetByte(NoteHead::kLinkByte, std::uint8_t(h->Byte(NoteHead::kLinkByte) & ~kHeadLinks));
    raw->SetTimeField(std::int16_t(raw->TimeField() + h->StartOffset()));
    h->SetStartOffset(0);
    if (spell) CRawNote::SpellHead(*h, clef, key);
}

}  // namespace

bool CNoteToRawTask::Prepare() {
    SetDeselect(false);
    return CSelectionTask::Prepare();
}

bool CNoteToRawTask::SaveTrackBarRange(int track1, int bar1, int track2, int bar2) {
    if (!score) return true;
    const int lastBar = score->GetBarCount() - 1;
    int last = std::min(bar2, lastBar);
    // A range that takes the score's last bar already is carried no further by any note: its
    // bars are made current as the walk over the notes would leave them, and the notes are not
    // asked their ends.
    if (last >= lastBar) {
        MakeRangeCurrent(track1, bar1, track2, last);
        return CScoreTask::SaveTrackBarRange(track1, std::max(bar1 - 1, 0), track2, last);
    }
    for (int t = std::max(track1, 0); t <= track2 && t < score->GetTrackCount(); ++t)
        for (int b = std::max(bar1, 0); b <= std::min(bar2, lastBar); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            // The bar's length, asked once for its notes (reading them changes no bar).
            int length = -1;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->IsRemoved() || !item->IsSelectedBit() || !item->IsNoteOrRawNote()) continue;
                auto* note = static_cast<CRawNote*>(item);
                if (length < 0) length = tb->GetLength();
                int beyond = int(note->GetEndTime()) - length;
                for (int next = b + 1; beyond > 0 && next <= lastBar; ++next) {
                    last = std::max(last, next);
                    CTrkBar* nb = score->GetTrkBar(t, next);
                    beyond -= nb ? nb->GetLength() : beyond;
                }
            }
        }
    return CScoreTask::SaveTrackBarRange(track1, std::max(bar1 - 1, 0), track2, std::min(last + 1, lastBar));
}

void CNoteToRawTask::MakeRangeCurrent(int track1, int bar1, int track2, int bar2) {
    // Making a track bar current makes its bar current (the bar's item cache and its tempo read
    // again from its items) and leaves the pointers at it: the same for each track of one bar.
    // Each bar is made current through the first of its track bars, and the last track bar made
    // current again.
    const int tracks = std::min(track2 + 1, int(score->GetTrackCount()));
    CTrkBar* lastMade = nullptr;
    for (int b = std::max(bar1, 0); b <= bar2; ++b)
        for (int t = std::max(track1, 0); t < tracks; ++t)
            if (CTrkBar* tb = score->GetTrkBar(t, b)) {
                tb->SetCurrent();
                break;
            }
    for (int t = tracks - 1; t >= std::max(track1, 0) && !lastMade; --t)
        for (int b = bar2; b >= std::max(bar1, 0) && !lastMade; --b) lastMade = score->GetTrkBar(t, b);
    if (lastMade) lastMade->SetCurrent();
}

bool CNoteToRawTask::Perform() {
    std::fill(std::begin(voices), std::end(voices), std::uint16_t(0));
    CSelect* sel = document ? document->GetSelection() : nullptr;
    if (sel) sel->rawNoteCount = 0;
    CCruise::Perform();
    if ((sel = document ? document->GetSelection() : nullptr)) sel->noteCount = 0;
    return true;
}

void CNoteToRawTask::WalkBars() {
    CTrkBar::ClefKeyStarts carried;
    startOf = nullptr;
    keptStarts = &carried;
    CCruise::WalkBars();
    keptStarts = nullptr;
    startOf = nullptr;
}

void CNoteToRawTask::DoTrackBar() {
    if (!ConvertWholeRun()) CCruise::DoTrackBar();
}

bool CNoteToRawTask::ConvertWholeRun() {
    // (The conversion's walk deselects nothing: Prepare.)
    if (!trkBar || deselect || (track && track->IsTablatureStaff())) return false;
    // The walk makes the track bar current before it walks the first voice, and asks then, for
    // each note, whether its redraw lists anything.
    ReturnToTrackBar();
    if ((redrawItems || deselect) && !CurrentPageListedWhole()) return false;
    const int first = document ? (DocLocation(document)->voice & 7) : 0;
    const bool all = document && DocLocation(document)->allVoices;
    CBarItem* const items = trkBar->GetItems();
    if (!items || items->TypeCode() == 255) return false;
    // Whether each note's one performance note takes the note's own bytes, as Convert finds for
    // each in turn (see GoesInBehind): every note links nothing and is a record of one head, none
    // goes into the bar before, and each is played later than the one before it and no later
    // than the next note's time (the end record, read as the insertion reads it, ends the run).
    bool ownPlaces = true;
    int before = INT_MIN;  // the time the note before is played at
    const std::uint32_t length = trkBar->GetRunLength();
    CBarItem* item = items;
    for (; item && item->TypeCode() != 255; item = item->NextItem()) {
        if (!item->IsNote() || item->IsRemoved() || !item->IsSelectedBit() || !entry::IsPlainNote(item) ||
            item->VoiceField() != first || (static_cast<CRawNote*>(item)->NoteFlags() & kKeepNote))
            return false;
        if (!ownPlaces) continue;
        auto* note = static_cast<CNote*>(item);
        const auto at = std::uint32_t(item->Bytes() - items->Bytes());
        if (!note->LinksNothing() || note->RecordSizeField() != CRawNote::kSize || at + CRawNote::kSize > length) {
            ownPlaces = false;
            continue;
        }
        const int time = note->TimeField();
        const int played = std::int16_t(time + note->Head(0)->StartOffset());
        ownPlaces = time >= before && played > before && (played >= 0 || curBar <= 0);
        before = played;
    }
    if (ownPlaces) {
        const auto end = item ? std::uint32_t(item->Bytes() - items->Bytes()) : length;
        const int size = item && end + kRecordHeadSize <= length ? item->RecordSizeField() : 0;
        ownPlaces = size >= kRecordHeadSize && std::uint32_t(size) <= length - end;
    }
    // The walk over the first voice: each record's scratch mark cleared, its voice met, and the
    // note marked (DoItem).
    std::fill(std::begin(voiceFlags), std::end(voiceFlags), std::uint8_t(0));
    voiceFlags[first] = 1;
    curVoice = std::int16_t(first);
    changed = 1;
    {
        // Put back by an exception too.
        struct Standing {
            bool& on;
            explicit Standing(bool& flag) : on(flag) { on = true; }
            ~Standing() { on = false; }
        } standing(runStands), alone(notesAlone);
        if (ownPlaces) {
            ConvertInPlace(items);
        } else {
            for (CBarItem* item = items; item && item->TypeCode() != 255; item = item->NextItem()) {
                item->SetFlagsB(std::uint8_t(item->FlagsB() | kMark));
                if (argument != 0) item->SetVoice(0);
                voices[item->VoiceField() & 7] = 1;
                curItem = item;
            }
            converted = 1;
            EndVoice();
        }
    }
    // Every later voice, met by none of the notes, is passed over; the walk makes the track bar
    // current again after the last one so passed over.
    if (all) {
        curVoice = 8;
        if (first != 7) ReturnToTrackBar();
    }
    ForgetMadeCurrent();
    return true;
}

void CNoteToRawTask::ConvertInPlace(CBarItem* items) {
    // EndVoice's making current before its look for the first note, which the clef and key read
    // and the notes' conversions leave standing.
    ReturnToTrackBar();
    ReadStart();
    ReturnToTrackBar();
    const bool percussion = track && track->IsPercussionStaff();
    const std::uint32_t classIndex = ItemClasses().IndexForCode(CRawNote::kType);
    // The flags a note keeps: the mark DoItem would set is cleared again as Convert takes the
    // note, and with an argument DoItem's SetVoice(0) clears its voice, as the item's class does it
    // for a note (each note's class is the note's own, which LinksNothing asked: it sets a voice
    // as every bar item does).
    const auto kept = std::uint8_t(~kMark & (argument != 0 ? (1 << CBarItem::kVoiceShift) - 1 : 0xFF));
    int made = 0;
    for (CBarItem* item = items; item->TypeCode() != 255; item = item->NextItem()) {
        item->SetFlagsB(std::uint8_t(item->FlagsB() & kept));
        voices[item->VoiceField() & 7] = 1;
        curItem = item;
        auto* note = static_cast<CRawNote*>(item);
        NoteHead* h = note->Head(0);
        h->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, false);
        h->SetByte(NoteHead::kScale, 0);
        int clef = startClef, key = startKey;
        if (!startHolds) trkBar->GetClefAndKeyAtFrom(note->PositionField(), startClef, startKey, &clef, &key);
        MakePerformanceNote(note, classIndex, !percussion, clef, key);
        ++made;
    }
    if (CSelect* sel = document ? document->GetSelection() : nullptr) sel->rawNoteCount += made;
    // (EndVoice's end: the run stands, see runStands.)
    if (!CurrentPageListedWhole()) AddItemRect(trkBar);
    converted = 0;
}

void CNoteToRawTask::DoItem() {
    CBarItem* item = curItem;
    if (track && track->IsTablatureStaff()) return;
    if (item->IsNote()) {
        auto* note = static_cast<CRawNote*>(item);
        if (note->NoteFlags() & kKeepNote) return;
        note->SetFlagsB(std::uint8_t(note->FlagsB() | kMark));
        if (argument != 0) note->SetVoice(0);
        converted = 1;
    } else if (item->IsRest()) {
        item->MarkRemoved();
    } else {
        return;
    }
    voices[item->VoiceField() & 7] = 1;
    changed = 1;
}

void CNoteToRawTask::EndVoice() {
    if (!converted) return;
    // The conversions add performance notes and take items away, and add no lyric, dynamic or
    // tuplet to the bar: its run is looked through for those once, not again for each note's
    // attached items, and not at all where the one pass took it, notes alone.
    HeldRunKinds heldKinds(trkBar, notesAlone);
    // The track bar is made current again before each note, and so once after the last (the
    // look for a next note moves nothing), only where something moved the current pointers (a
    // note's performance notes that went into the bar before). A note whose one performance note
    // took its own bytes left the walked track bar current and the run in front of it as it
    // stood, none of those records a note still to convert: the look goes on behind it.
    std::uint8_t* runLeft = nullptr;  // the run such a note left (null: none)
    std::ptrdiff_t behind = 0;        // the offset behind that note
    // In front of that note, no live record of a later time than the one it took its place for,
    // none read again for the next note's place (see GoesInBehind).
    int frontTime = INT_MIN;
    for (;;) {
        CBarItem* first;
        CBarItem* item;
        if (runLeft) {
            first = reinterpret_cast<CBarItem*>(runLeft);
            item = reinterpret_cast<CBarItem*>(runLeft + behind);
        } else {
            ReturnToTrackBar();
            first = item = trkBar->GetItems();
        }
        CBarItem* found = nullptr;
        for (; item && item->TypeCode() != 255; item = item->NextItem())
            if (!item->IsRemoved() && (item->FlagsB() & kMark) && item->IsSelectedBit() && item->IsNoteOrRawNote()) {
                found = item;
                break;
            }
        if (!found) break;
        const std::ptrdiff_t at = found->Bytes() - first->Bytes();
        const std::uint32_t from = runLeft ? std::uint32_t(behind) : 0;
        if (!runLeft) frontTime = INT_MIN;
        if (!Convert(static_cast<CRawNote*>(found), at, from, frontTime, &runLeft)) ThrowOutOfMemory();
        behind = at + CRawNote::kSize;
        if (runLeft) frontTime = reinterpret_cast<CBarItem*>(runLeft + at)->TimeField();
    }
    // (Where the run stands, see runStands, both would change nothing.)
    if (!runStands) {
        trkBar->Compact();
        trkBar->SortItems();
    }
    // The track bar's rectangle adds nothing the redraw uses to a page the walk listed whole
    // already (its plain notes listed it: the redraw repaints each listed page whole).
    if (!CurrentPageListedWhole()) AddItemRect(trkBar);
    converted = 0;
}

void CNoteToRawTask::ReadStart() {
    if (startOf == trkBar) return;
    trkBar->GetClefAndKeyAtStart(&startClef, &startKey);
    startHolds = notesAlone || trkBar->HoldsNoClefOrKey();
    if (const int t = trkBar->GetTrackIndex(); keptStarts && t >= 0 && t < CScore::kMaxTracks)
        keptStarts->NoteHolds(t, g_model.currentScore, trkBar->GetBarIndex(), startHolds);
    startOf = trkBar;
}

bool CNoteToRawTask::Convert(CRawNote* note, std::ptrdiff_t at, std::uint32_t from, int frontTime, std::uint8_t** tookItsPlace) {
    *tookItsPlace = nullptr;
    note->SetFlagsB(std::uint8_t(note->FlagsB() & ~kMark));
    // The walk made its track bar current before it found the note; a tie chain's fold makes it
    // current again as it ends.
    bool walkedCurrent = true;
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        h->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, false);
        h->SetByte(NoteHead::kScale, 0);
        if (h->HasTieStart()) {
            runStands = false;
            FoldTieChain(note, i);
            walkedCurrent = false;
            note = static_cast<CRawNote*>(AtOffset(trkBar, at));
            note->Head(i)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
        }
    }
    // Every item attached to the note goes, however many (the list takes 256 at a time).
    if (note->IsNote()) {
        for (;;) {
            if (!walkedCurrent) ReturnToTrackBar();
            walkedCurrent = false;
            if (static_cast<CNote*>(note)->CollectsNothingIn(trkBar)) break;
            runStands = false;
            LentAttachedList lent;
            AttachedItemList& list = *lent;
            note->CollectAttached(trkBar, &list, CRawNote::kAllHeads);
            int removed = 0;
            for (int k = 0; k < list.count; ++k) {
                CBarItem* a = list.items[k];
                if (!a || a->IsRemoved() || a == note) continue;
                CTrkBar* owner = list.bars[k];
                if (owner && owner != trkBar && !SaveTrackBar(curTrack, owner->GetBarIndex())) return false;
                a->MarkRemoved();
                ++removed;
            }
            note = static_cast<CRawNote*>(AtOffset(trkBar, at));
            if (removed == 0) break;
        }
    }

    // The performance notes: the note's own fields without beam, stem, marks or links, each with
    // one head at the note's time plus that head's start offset.
    int clef = 0, key = 0;
    ReadStart();
    if (startHolds) {
        clef = startClef;
        key = startKey;
    } else {
        trkBar->GetClefAndKeyAtFrom(note->PositionField(), startClef, startKey, &clef, &key);
    }
    const bool percussion = track && track->IsPercussionStaff();
    const int heads = note->HeadCountField();
    copies.resize(std::size_t(heads) * CRawNote::kSize);
    const std::uint32_t classIndex = ItemClasses().IndexForCode(CRawNote::kType);
    for (int i = 0; i < heads; ++i) {
        std::uint8_t* bytes = copies.data() + std::size_t(i) * CRawNote::kSize;
        std::memcpy(bytes, note->Bytes(), CRawNote::kHeads);
        std::memcpy(bytes + CRawNote::kHeads, note->Head(i)->Bytes(), NoteHead::kSize);
        MakePerformanceNote(reinterpret_cast<CRawNote*>(bytes), classIndex, !percussion, clef, key);
    }
    // A note that nothing links to any more (the usual: its ties folded, its attached items gone)
    // goes on its own fields (CNote::MarkRemovedLinkingNothing).
    const bool alone = note->IsNote() && static_cast<CNote*>(note)->LinksNothing();
    // Each performance note goes in at its time; one that starts before the bar goes into the
    // bar before (not before the first bar). The one performance note of such a note of its size
    // takes the note's own bytes where it would go in right behind them: the run keeps its
    // length, where each note's insertion grew it by one record. Its bytes are written over the
    // whole note, so the note is not marked removed first (the look past it reads the records
    // around it alone, see GoesInBehind).
    if (alone && heads == 1 && note->RecordSizeField() == CRawNote::kSize) {
        auto* raw = reinterpret_cast<CRawNote*>(copies.data());
        if (raw->TimeField() >= 0 || curBar <= 0) {
            MakeCurrentInWalkedBar(trkBar);
            if (GoesInBehind(trkBar, note, std::uint32_t(at), raw->TimeField(), from, frontTime)) {
                std::memcpy(note->Bytes(), raw->Bytes(), CRawNote::kSize);
                *tookItsPlace = note->Bytes() - at;
                if (CSelect* sel = document ? document->GetSelection() : nullptr) sel->rawNoteCount += 1;
                return true;
            }
        }
    }
    runStands = false;
    if (alone)
        static_cast<CNote*>(note)->MarkRemovedLinkingNothing();
    else
        note->MarkRemoved();
    for (int i = 0; i < heads; ++i) {
        auto* raw = reinterpret_cast<CRawNote*>(copies.data() + std::size_t(i) * CRawNote::kSize);
        CTrkBar* into = trkBar;
        if (raw->TimeField() < 0 && curBar > 0) {
            if (!SaveBar(curBar - 1) || !SaveTrackBar(curTrack, curBar - 1)) return false;
            into = score->GetTrkBar(curTrack, curBar - 1);
            raw->SetTimeField(std::int16_t(raw->TimeField() + into->GetLength()));
            lower[kExtentBar] = std::min<std::int16_t>(lower[kExtentBar], std::int16_t(curBar - 1));
        }
        MakeCurrentInWalkedBar(into);
        if (!into->InsertCopy(raw)) return false;
        if (into != trkBar) into->SortItems();
    }
    // The walk makes its track bar current again before it looks for the next note.
    if (CSelect* sel = document ? document->GetSelection() : nullptr) sel->rawNoteCount += heads;
    return true;
}

void CNoteToRawTask::FoldTieChain(CRawNote* note, int head) {
    const int start = note->TimeField() + note->Head(head)->StartOffset();
    CTrkBar* barOf = trkBar;
    CRawNote* cur = note;
    int h = head;
    int passed = 0;  // the lengths of the bars passed
    int end = -1;
    struct Gone {
        CTrkBar* bar;
        CRawNote* note;
        int head;
    };
    std::vector<Gone> gone;
    for (int guard = 0; cur->Head(h)->HasTieStart() && guard < 4096; ++guard) {
        barOf->SetCurrent();
        CBarItem* tie = barOf->FindTieFrom(cur, h);
        int nh = h;
        CTrkBar* found = barOf;
        CBarItem* next = barOf->FindTiedNote(cur, &nh, &found);
        if (!next || !next->IsNoteOrRawNote()) break;
        if (!found) found = barOf;
        if (found != barOf) {
            if (found->GetBarIndex() != barOf->GetBarIndex() + 1) break;
            passed += barOf->GetLength();
            if (!SaveTrackBar(curTrack, found->GetBarIndex())) ThrowOutOfMemory();
        }
        if (tie) tie->MarkRemoved();
        auto* tied = static_cast<CRawNote*>(next);
        NoteHead* th = tied->Head(nh);
        th->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, false);
        end = passed + tied->TimeField() + th->StartOffset() + th->Duration();
        gone.push_back({found, tied, nh});
        barOf = found;
        cur = tied;
        h = nh;
    }
    // The chain's later notes go, or lose the tied head, last first.
    for (auto g = gone.rbegin(); g != gone.rend(); ++g) {
        g->bar->SetCurrent();
        if (g->note->HeadCountField() <= 1) {
            g->note->MarkRemoved();
        } else {
            g->note->RemoveHead(g->head);
            bool anySelected = false;
            for (int i = 0; i < g->note->HeadCountField(); ++i) anySelected |= g->note->Head(i)->IsSelected();
            if (!anySelected) g->note->Deselect();
            g->note->LayoutChord();
        }
    }
    trkBar->SetCurrent();
    if (end >= 0) note->Head(head)->SetDuration(std::uint16_t(std::clamp(end - start, 1, 65535)));
}
