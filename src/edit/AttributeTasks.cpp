// The playback time, the drawing scale and the voice of the selected items.
#include "edit/AttributeTasks.h"

#include <algorithm>
#include <cstring>

#include "edit/AttributeDlgs.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "notation/NoteBase.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {

// The item's playback switch: bit 1 of its first flag byte keeps it from sounding.
constexpr std::uint8_t kMutedBit = CBarItem::kFlag8Bit1;

// The first selected live item of the selection's extent, or null.
CBarItem* FirstSelectedItem(CZelDoc* doc) {
    CSelect* sel = doc ? doc->GetSelection() : nullptr;
    CScore* score = doc ? doc->score : nullptr;
    if (!sel || !score) return nullptr;
    // The walk goes track by track and bar by bar, so the first item is the one on the lowest
    // track, even if another track has an earlier one. A negative lower bound is raised to 0
    // before it is used as an index.
    for (int t = std::max<int>(sel->lower[kExtentTrack], 0); t <= sel->upper[kExtentTrack]; ++t)
        for (int b = std::max<int>(sel->lower[kExtentBar], 0); b <= sel->upper[kExtentBar]; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
                if (!item->IsRemoved() && item->IsSelectedBit()) return item;
        }
    return nullptr;
}

}  // namespace

// --- playback time -----------------------------------------------------------------------------

void COffsetTimeTask::LoadFrom(CBarItem* item) {
    auto& c = g_edit.playbackTime;
    // The flag is stored the other way round from the dialog's choice: a set muted bit gives play
    // 0. Fields that this method doesn't reach keep what the shared choices held before.
    c.play = (item->FlagsA() & kMutedBit) ? 0 : 1;
    if (item->IsNote()) {
        auto* note = static_cast<CRawNote*>(item);
        // The loop has no break, so with several selected heads the last one decides: offsets 10
        // and -5 leave -5 in the dialog.
        for (int i = 0; i < note->HeadCountField(); ++i)
            if (note->Head(i)->IsSelected()) c.offset = note->Head(i)->StartOffset();
        // Notes keep an offset per head and take none of the length, roll or velocity fields, so
        // those choices stay as they were.
        return;
    }
    c.offset = item->TimeOffsetField();
    if (item->IsGuitarFrame() || item->IsChord()) {
        const bool frame = item->IsGuitarFrame();
        c.duration = frame ? CGuitarFrame::Of(item)->GetDuration() : CChord::Of(item)->GetDuration();
        c.rollStart = std::int16_t(frame ? CGuitarFrame::Of(item)->GetFirstOffset() : CChord::Of(item)->GetFirstOffset());
        c.rollEnd = std::int16_t(frame ? CGuitarFrame::Of(item)->GetLastOffset() : CChord::Of(item)->GetLastOffset());
        c.velocity = std::int16_t(frame ? CGuitarFrame::Of(item)->GetVelocity() : CChord::Of(item)->GetVelocity());
    }
}

bool COffsetTimeTask::Prepare() {
    if (!SelectionHoldsItems(document)) return false;
    // With several items selected no single value would fit them all, so the shared choices are
    // left alone and the dialog shows them unchanged.
    if (document->GetSelection()->GetItemCount() == 1)
        if (CBarItem* item = FirstSelectedItem(document)) LoadFrom(item);
    return RunDialog();
}

bool COffsetTimeTask::RunDialog() {
    COffsetDlg dlg(&g_edit.playbackTime);
    return dlg.RunModal();
}

// Applies the shared choices to one item of the walk. Offset, length, roll and velocity are each
// written only when their own apply choice is set, so unticked ones keep the item's values.
void COffsetTimeTask::DoItem() {
    const auto& c = g_edit.playbackTime;
    CBarItem* item = curItem;
    if (item->IsNoteOrRawNote()) {
        if (c.applyOffset) {
            auto* note = static_cast<CRawNote*>(item);
            // Only the selected heads get the offset; the other heads of the chord keep theirs.
            for (int i = 0; i < note->HeadCountField(); ++i)
                if (note->Head(i)->IsSelected()) note->Head(i)->SetStartOffset(c.offset);
        }
    } else if (c.applyOffset) {
        item->SetTimeOffsetField(std::int8_t(c.offset));
    }
    if (item->IsGuitarFrame()) {
        CGuitarFrame* frame = CGuitarFrame::Of(item);
        if (c.applyDuration) frame->SetDuration(c.duration);
        if (c.applyRoll) frame->SetStrum(c.rollStart, c.rollEnd);
        if (c.applyVelocity) frame->SetVelocity(c.velocity);
    } else if (item->IsChord()) {
        CChord* chord = CChord::Of(item);
        if (c.applyDuration) chord->SetDuration(c.duration);
        if (c.applyRoll) chord->SetStrum(c.rollStart, c.rollEnd);
        if (c.applyVelocity) chord->SetVelocity(c.velocity);
    }
    // The play choice has no apply choice of its own, so each item handed to this method is either
    // unmuted or muted. Only this bit changes, the other flags are carried over.
    item->SetFlagsA(std::uint8_t(c.play ? item->FlagsA() & ~kMutedBit : item->FlagsA() | kMutedBit));
    changed = 1;
}

// --- scale -------------------------------------------------------------------------------------

CBarItem* CPctTask::PickedItem() {
    CBaseItem* hit = g_model.hitItem;
    CTrkBar* tb = score ? score->GetTrkBar(location.trackIndex, location.barIndex) : nullptr;
    if (!hit || !tb) return nullptr;
    // The hit pointer is only compared with the records of the bar and is not read through until
    // it matches one, so a pointer to a record that has since gone just gives null.
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (item == hit) return item->IsRemoved() ? nullptr : item;
    return nullptr;
}

// Finds the percentage the dialog opens with and refuses the command when there is nothing to
// scale. The dialog then writes into the same member, which Perform and DoItem read.
bool CPctTask::Prepare() {
    if (argument == 0) {
        CBarItem* picked = PickedItem();
        if (!picked && !SelectionHoldsItems(document)) return false;
        // A stored scale of 0 is shown as 100, and so is a selection without a picked item.
        percent = std::int16_t(picked && picked->Scale() ? picked->Scale() : 100);
    } else {
        // The first selected staff of the current page.
        percent = 100;
        bool any = false;
        CPage* p = score->GetPage(document->location.pageIndex);
        for (int k = 0; p && k < p->GetSystemCount() && !any; ++k) {
            CLine* line = score->GetLine(p->GetFirstSystem() + k);
            for (int s = 0; line && s < line->GetStaffCount() && !any; ++s)
                if (CStaff* st = line->GetStaff(s); st && (st->GetStaffFlags() & CStaff::kSelectedBit)) {
                    any = true;
                    percent = std::int16_t(st->GetScalePercent());
                }
        }
        // Without a selected staff on the page the command ends before the dialog opens.
        if (!any) return false;
    }
    return RunDialog();
}

bool CPctTask::RunDialog() {
    CPctDlg dlg(&percent);
    return dlg.RunModal();
}

bool CPctTask::Perform() {
    // The staff case has no items to visit: WalkSystem takes the place of Walk, and DoItem tells
    // the two apart by the null curItem. The zoom is then set again to its present value, after
    // the scales have changed.
    if (argument != 0) {
        WalkSystem();
        SetLayoutChanged(true);
        document->SetZoom(document->GetZoom(), false);
        ClearSnapshotMarks();
        return true;
    }
    if (CBarItem* picked = PickedItem()) {
        // The bar has to be saved before the item changes, otherwise the snapshot would hold the
        // new scale.
        if (!SaveRange(location.trackIndex, location.barIndex, location.trackIndex, location.barIndex))
            ThrowOutOfMemory();
        // The snapshot copies the bar of the track: the picked record is found again in it.
        picked = PickedItem();
        if (picked) {
            score->GetTrkBar(location.trackIndex, location.barIndex)->SetCurrent();
            AddItemRect(picked);
            picked->SetScale(percent);
            picked->Invalidate();
            // Deselecting keeps the walk below, which handles the selected items, from taking the
            // picked item a second time. The selection is therefore tested only after this.
            picked->Deselect();
            changed = 1;
        }
    }
    if (SelectionHoldsItems(document)) Walk();
    ClearSnapshotMarks();
    return true;
}

void CPctTask::DoItem() {
    if (!curItem) {
        // A staff of the page's selected staves.
        if (staff) staff->SetScale(percent);
        changed = 1;
        return;
    }
    // The rectangle is added before and after the change, so that both the old and the new extent
    // are redrawn; a shrunken item would otherwise leave its old outline behind.
    AddItemRect(curItem);
    curItem->SetScale(percent);
    if (curItem->IsBeam()) curItem->SetFlagsA(std::uint8_t(curItem->FlagsA() | CBarItem::kRelayoutBit));
    AddItemRect(curItem);
    changed = 1;
}

void CPctTask::EndVoice() {
    ReturnToTrackBar();
    trkBar->RecalcCurrent(1);
}

// --- voices ------------------------------------------------------------------------------------

bool CVoiceTask::VoiceFree(CTrkBar* trkBar, int voice, int start, int end) {
    trkBar->SetCurrent();
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNoteOrRawNote() || item->VoiceField() != voice) continue;
        const int t = item->TimeField();
        // A note at the same start doesn't block the move, because the moved heads can join it in
        // EndVoice.
        if (t == start) continue;
        const int e = int(NoteEndTime(*item));
        // Both ranges are half open, so notes that only touch don't clash. For a move over 480 to
        // 960, a note from 240 to 480 is let through, while one from 240 to 720 blocks it.
        if (t < end && e > start) return false;
    }
    return true;
}

bool CVoiceTask::Perform() {
    // Records left from a run that ended in an exception must not be inserted by this one.
    moved.clear();
    movedNotes = 0;
    return CCruise::Perform();
}

void CVoiceTask::WalkTracks() {
    // This has to come before the walk, so that the walk meets the notes it adds to the selection.
    SelectTieChains();
    CCruise::WalkTracks();
}

void CVoiceTask::MoveElsewhere(CBarItem* item, CTrkBar* owner) {
    if (!item) return;
    // A tie or glissando into the note can start in another bar, which is saved before its record
    // changes. Those that start here are passed with trkBar as owner and skip this save.
    if (owner && owner != trkBar && !SaveTrackBar(curTrack, owner->GetBarIndex())) ThrowOutOfMemory();
    item->SetVoice(argument);
    trkBar->SetCurrent();
}

void CVoiceTask::MoveAttached(CBarItem* item) {
    auto* base = static_cast<CRawHead*>(item);
    if (base->IsBeamed()) {
        if (CBarItem* beam = trkBar->FindBeamOfNote(item)) beam->MarkRemoved();
        if (CBarItem* tuplet = trkBar->FindTupletOfNote(item, false)) tuplet->MarkRemoved();
        // The beam is marked removed above, so the flags that tie the item to it are cleared too.
        base->SetFlags(std::uint8_t(base->Flags() & ~(entry::kBeamedBit | entry::kContinuesBeamBit)));
    }
    constexpr int kMost = 256;
    CBarItem* found[kMost];
    for (int kind : {0, 1}) {
        trkBar->SetCurrent();
        const int n = trkBar->GetAttachedItems(item, found, kMost, kind);
        for (int k = 0; k < n; ++k)
            if (found[k] && (found[k]->IsSlur() || found[k]->IsCresc())) found[k]->SetVoice(argument);
    }
    trkBar->SetCurrent();
    trkBar->UpdateAttachedItems(item);
}

void CVoiceTask::DoItem() {
    CBarItem* item = curItem;
    const int voice = argument & 7;
    if (item->VoiceField() == voice) return;
    trkBar->SetCurrent();
    if (!item->IsNoteOrRawNote()) {
        item->SetVoice(voice);
        if (item->IsRest()) MoveAttached(item);
        changed = 1;
        return;
    }
    auto* note = static_cast<CRawNote*>(item);
    const bool grace = (note->Flags() & entry::kGraceBit) != 0;
    // Grace notes skip the test for free time.
    if (!grace && !VoiceFree(trkBar, voice, note->TimeField(), int(NoteEndTime(*note)))) return;
    std::vector<int> heads;
    for (int i = 0; i < note->HeadCountField(); ++i)
        if (note->Head(i)->IsSelected()) heads.push_back(i);
    if (heads.empty()) return;
    // The stem and layout changes come before the fields are copied, so the copy gets them as well
    // as the heads that stay behind.
    note->SetStemLength(0);
    note->SetFlagsA(std::uint8_t(note->FlagsA() | CBarItem::kRelayoutBit));

    // The new note's fields: the voice, no slur ends, no beam, no marks, the moved heads.
    const std::size_t at = moved.size();
    moved.resize(at + CRawNote::kHeads + heads.size() * NoteHead::kSize);
    std::memcpy(moved.data() + at, note->Bytes(), CRawNote::kHeads);
    std::vector<std::uint8_t> headBytes(heads.size() * NoteHead::kSize);
    // Read before the loop, since removing heads changes the count.
    const bool single = note->HeadCountField() == 1;
    // Heads are taken from the highest index down, so a removal doesn't shift those still to come.
    // With heads 0 and 2 selected, 2 goes first and 0 keeps its index. Writing at k keeps their
    // original order in the copy.
    for (std::size_t k = heads.size(); k-- > 0;) {
        const int i = heads[k];
        CTrkBar* owner = nullptr;
        MoveElsewhere(trkBar->FindTieFrom(note, i), trkBar);
        MoveElsewhere(trkBar->FindGlissFrom(note, i), trkBar);
        CBarItem* tie = trkBar->FindTieInto(note, i, &owner);
        MoveElsewhere(tie, owner);
        owner = nullptr;
        CBarItem* gliss = trkBar->FindGlissInto(note, i, &owner);
        MoveElsewhere(gliss, owner);
        if (single) MoveAttached(note);
        NoteHead* h = note->Head(i);
        h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        std::memcpy(headBytes.data() + k * NoteHead::kSize, h->Bytes(), NoteHead::kSize);
        note->RemoveHead(i);
    }
    std::memcpy(moved.data() + at + CRawNote::kHeads, headBytes.data(), headBytes.size());
    auto* copy = reinterpret_cast<CRawNote*>(moved.data() + at);
    // The old voice bits are cleared before the new ones are set, as voices 1 and 2 combined would
    // read as 3.
    copy->SetFlagsB(std::uint8_t((copy->FlagsB() & ~(CBarItem::kSelectedBit | CBarItem::kRemovedBit | 0xE0)) |
                                 (voice << CBarItem::kVoiceShift)));
    copy->SetLinks(std::uint8_t(copy->Links() & ~(CRawNote::kSlurEnd | CRawNote::kSlurStart)));
    copy->SetFlags(std::uint8_t(copy->Flags() & ~(entry::kBeamedBit | entry::kContinuesBeamBit)));
    copy->SetMarkCount(0);
    copy->SetHeadCountField(int(heads.size()));
    // The copied size was that of the whole note. EndVoice steps through the buffer by this size,
    // so it must match the heads stored here.
    copy->CBaseItem::SetSize(std::uint16_t(CRawNote::kHeads + heads.size() * NoteHead::kSize));
    ++movedNotes;
    changed = 1;
}

void CVoiceTask::EndVoice() {
    // Items other than notes change voice in place and add no record, so the changed flag is
    // tested as well.
    if (movedNotes == 0 && !changed) return;
    const int voice = argument & 7;
    trkBar->SetCurrent();
    trkBar->Compact();
    for (std::size_t at = 0; at < moved.size();) {
        auto* r = reinterpret_cast<CRawNote*>(moved.data() + at);
        const std::size_t size = std::size_t(r->RecordSizeField());
        const int time = r->TimeField();
        const std::uint8_t grace = r->Flags() & entry::kGraceBit;
        CBarItem* into = nullptr;
        trkBar->SetCurrent();
        for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || item->VoiceField() != voice || item->TimeField() != time) continue;
            if (!(item->IsRest() || item->IsNoteOrRawNote())) continue;
            if ((static_cast<CRawHead*>(item)->Flags() & entry::kGraceBit) != grace) continue;
            // A rest at this time in the target voice gives way to the note. The first note of the
            // same type and grace state takes the heads; if none matches, the record is inserted
            // as a note of its own.
            if (item->IsRest()) item->MarkRemoved();
            else if (!into && item->TypeCode() == r->TypeCode()) into = item;
        }
        const int count = r->HeadCountField();
        into = into ? trkBar->ResizeNote(into, r->Head(0), count) : trkBar->InsertCopy(r);
        if (!into) ThrowOutOfMemory();
        auto* note = static_cast<CRawNote*>(into);
        trkBar->SetCurrent();
        note->UpdateStem(3, true);
        note->LayoutChord();
        note->Deselect();
        at += size;
    }
    if (movedNotes > 0) {
        trkBar->Compact();
        const int from = curVoice;
        // Moving notes out leaves holes in the old voice, and moving them in can leave some around
        // them in the new one. Both are filled before beaming, so that Rebeam works on complete
        // voices.
        if (!trkBar->FillGaps(from, true, from >= 1 && trkBar->HasOtherVoice(from), false)) ThrowOutOfMemory();
        if (!trkBar->FillGaps(voice, true, voice >= 1 && trkBar->HasOtherVoice(voice), true)) ThrowOutOfMemory();
        trkBar->Rebeam(from, 0);
        trkBar->Rebeam(voice, 0);
    }
    AddItemRect(trkBar);
    moved.clear();
    movedNotes = 0;
}
