// Transpose, nudge, stems, hide and show, playback off and on, the colour and the play voice of
// the selected items.
#include "edit/SelectionTasks.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "dialogs/ColorDlg.h"
#include "edit/StemDlg.h"
#include "edit/TransposeDlg.h"
#include "edit/WholeRunPass.h"
#include "framework/Globals.h"
#include "framework/Input.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/NoteBase.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {

// The bar items' head flags: bit 1 of the first byte mutes an item.
constexpr std::uint8_t kSelectionMutedBit = CBarItem::kFlag8Bit1;
// The head's shift field (bits 4-5 of its second flag byte): a head set off its column.
constexpr std::uint8_t kShiftField = 0x30;
// The nudge repeats every sixth of a second while its key is held.
constexpr std::int32_t kNudgeRepeatTicks = 10;

}  // namespace

bool SelectionHoldsItems(CZelDoc* doc) {
    const CSelect* sel = doc ? doc->GetSelection() : nullptr;
    return sel && sel->GetItemCount() > 0;
}

bool CSelectionTask::Prepare() { return SelectionHoldsItems(document); }

// --- transpose ---------------------------------------------------------------------------------

int CTransposeTask::SignedAmount(bool up, bool diatonic, int diatonicIndex, int chromaticIndex) {
    const int amount = diatonic ? diatonicIndex : chromaticIndex + 1;
    return up ? amount : -amount;
}

bool CTransposeTask::Prepare() {
    if (!SelectionHoldsItems(document)) return false;
    SetDeselect(false);
    auto& c = g_edit.transpose;
    if (argument == kOctaveUp || argument == kOctaveDown) {
        c.up = argument == kOctaveUp ? 1 : 0;
        c.diatonic = 1;
        c.diatonicIndex = 7;
        return true;
    }
    return RunDialog();
}

bool CTransposeTask::RunDialog() {
    CTransposeDlg dlg(&g_edit.transpose);
    return dlg.RunModal();
}

void CTransposeTask::WalkTracks() {
    CTrkBar::CrossStaffHeadsKnown crossKnown;
    CCruise::WalkTracks();
}

void CTransposeTask::WalkBars() {
    CTrkBar::ClefKeyStarts carried;
    CCruise::WalkBars();
}

// The voices walked, those the run's notes are in, and whether a note says it is beamed.
struct CTransposeTask::WholeRun {
    wholerun::Voices voices;
    unsigned held = 0;
    bool beamedMark = false;
};

void CTransposeTask::DoTrackBar() {
    const HeldCurrentTrkBar held(trkBar, WalkedBarStands());
    if (WholeRun run; TakesWholeRun(run)) {
        // The run's kinds as their walk would find them: live notes alone, no clef or key among
        // them, the recalculation wanted where a note says it is beamed.
        HeldRunKinds heldKinds(trkBar, HeldRunKinds::LiveNotesAlone{run.beamedMark});
        CRawNote::HeldClefKeyStart heldStart(trkBar, false);
        TransposeWholeRun(run);
        return;
    }
    HeldRunKinds heldKinds(trkBar);
    // One walk of the run for the notes' collections and for the recalculation.
    heldKinds.MayHoldRecalculated();
    CRawNote::HeldClefKeyStart heldStart(trkBar, heldKinds.HoldsClefOrKey());
    CCruise::DoTrackBar();
}

void CTransposeTask::TransposeItem() {
    const auto& c = g_edit.transpose;
    curItem->TransposeSelected(SignedAmount(c.up != 0, c.diatonic != 0, c.diatonicIndex, c.chromaticIndex),
                               c.diatonic ? 1 : 0);
}

void CTransposeTask::DoItem() {
    CTrack* t = score->GetTrack(curTrack);
    if (!t || !t->IsStandardStaff()) return;
    ReturnToTrackBar();
    TransposeItem();
    curItem->Invalidate();
    changed = 1;
}

bool CTransposeTask::TakesWholeRun(WholeRun& run) {
    if (!wholerun::Takeable(*this, run.voices)) return false;
    const CTrack* track = score->GetTrack(curTrack);
    if (!track || !track->IsStandardStaff()) return false;
    unsigned held = 0;
    bool beamedMark = false;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        const int voice = item->VoiceField();
        if (!item->IsNote() || item->IsRemoved() || !item->IsSelectedBit() || !entry::IsPlainNote(item) ||
            !run.voices.Takes(voice))
            return false;
        held |= 1u << voice;
        beamedMark = beamedMark || (item->RecordSizeField() > entry::kBaseFlags && entry::IsBeamed(item));
    }
    run.held = held;
    run.beamedMark = beamedMark;
    return held != 0;
}

void CTransposeTask::TransposeWholeRun(const WholeRun& run) {
    const wholerun::Voices& voices = run.voices;
    CBarItem* const first = trkBar->GetItems();
    // The walk over the voices: its first voice meets every record (its scratch bit cleared, its
    // voice marked met), each voice met from the first on is walked with every voice, the first
    // alone without; a transposition adds, removes and moves no record, and leaves each note
    // selected.
    std::fill(std::begin(voiceFlags), std::end(voiceFlags), std::uint8_t(0));
    voiceFlags[voices.first] = 1;
    const unsigned met = run.held | (1u << voices.first);
    // The page the walk listed whole, current as the pass begins, stays listed so (the list only
    // grows): while it stands current a plain note adds nothing to the redraw list, as
    // InvalidateListsNothing finds.
    const CPage* const listedPage = g_model.currentPage;
    const CZelDoc* const listedDoc = g_model.currentDoc;
    const auto listsNothing = [&](const CBarItem* item) {
        return g_model.currentPage == listedPage && g_model.currentDoc == listedDoc ? entry::IsPlainNote(item)
                                                                                    : InvalidateListsNothing(item);
    };
    for (int v = voices.first;;) {
        curVoice = std::int16_t(v);
        ReturnToTrackBar();
        for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
            const int voice = item->VoiceField();
            if (v == voices.first) {
                item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
                voiceFlags[voice] = 1;
            }
            if (voice != v) continue;
            if ((redrawItems || deselect) && !listsNothing(item)) item->Invalidate();
            curItem = item;
            ReturnToTrackBar();
            TransposeItem();
            if (!listsNothing(item)) item->Invalidate();
            changed = 1;
        }
        EndVoice();
        if (!voices.all) break;
        const unsigned later = met >> (v + 1);
        if (!later) {
            // Past the last voice; a last voice passed over returns to the walked track bar.
            curVoice = 8;
            if (!(met & 0x80u)) ReturnToTrackBar();
            break;
        }
        v += 1 + std::countr_zero(later);
    }
    ForgetMadeCurrent();
}

void CTransposeTask::EndVoice() {
    ReturnToTrackBar();
    trkBar->RecalcAccidentals();
    // A run without a beam, slur, tuplet or group and without a note or rest that says it is
    // beamed gives the recalculation nothing but the beaming to ready (a transposition adds no
    // record).
    if (HeldRunKinds* kinds = HeldRunKinds::Of(trkBar)) kinds->Recalc(3);
    else trkBar->Recalc(3);
}

// --- nudge -------------------------------------------------------------------------------------

int CNudgeTask::HeldArrowKey() {
    for (int vk : {int(VK_LEFT), int(VK_RIGHT), int(VK_DOWN), int(VK_UP)})
        if (IsKeyDown(vk)) return vk;
    return 0;
}

namespace {
// While a nudge repeats, the event loop runs: an arrow key's repeated press then makes no nudge
// of its own inside it.
bool g_nudging = false;
}  // namespace

bool CNudgeTask::Prepare() {
    if (g_nudging) return false;
    SetDeselect(false);
    return CSelectionTask::Prepare();
}

void CNudgeTask::WalkTracks() {
    switch (argument) {
    case kLeft: dx = -1, dy = 0; break;
    case kRight: dx = 1, dy = 0; break;
    case kUp: dx = 0, dy = 1; break;
    case kDown: dx = 0, dy = -1; break;
    default: dx = dy = 0; break;
    }
    const int key = HeldArrowKey();
    // A note moved up or down takes the notes tied to it along.
    if (dy != 0) SelectTieChains();
    ForceHideCursor();
    relayout = 0;
    repeating = 1;
    {
        const fw::ScopedGlobal<bool> nudging(g_nudging, true);
        do {
            const std::int32_t start = GetTicks();
            CCruise::WalkTracks();
            ++moves;
            Redraw();
            const std::int32_t passed = GetTicks() - start;
            if (passed < kNudgeRepeatTicks) WaitTicks(kNudgeRepeatTicks - passed);
        } while (key != 0 && IsKeyDown(key));
    }
    repeating = 0;
    CCruise::WalkTracks();
    ForceShowCursor();
}

void CNudgeTask::DoItem() {
    CBarItem* item = curItem;
    if (!repeating) {
        g_model.currentBar = bar;
        return;
    }
    trkBar->SetCurrent();
    if (item->IsNoteOrRawNote()) {
        auto* note = static_cast<CRawNote*>(item);
        for (int i = 0; i < note->HeadCountField(); ++i)
            if (note->Head(i)->Byte(NoteHead::kLinkByte) & kShiftField) relayout = 1;
        AddItemRect(note);
    }
    item->VerifyTrack();
    item->Nudge(dx, dy);
    AddItemRect(trkBar);
    if (item->IsNoteOrRawNote()) AddItemRect(item);
    changed = 1;
}

void CNudgeTask::EndVoice() {
    if (!repeating) return;
    trkBar->SetCurrent();
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNoteOrRawNote() && item->IsSelectedBit())
            static_cast<CRawNote*>(item)->PlaceTies(curTrack);
    trkBar->Recalc(dy != 0 ? 3 : 1);
    trkBar->RecalcAccidentals();
    if (dy != 0 && relayout && curTrack == upper[kExtentTrack] && g_entry.autoSpacing && bar) bar->Respace();
}

// --- stems -------------------------------------------------------------------------------------

bool CStemTask::Prepare() {
    if (!SelectionHoldsItems(document)) return false;
    if (argument == kSetLength || argument == kResetLength) SetDeselect(false);
    return argument == kSetLength ? RunDialog() : true;
}

bool CStemTask::RunDialog() {
    CStemDlg dlg(&g_edit.stemLength);
    return dlg.RunModal();
}

void CStemTask::DoItem() {
    if (!curItem->IsNote()) return;
    auto* note = static_cast<CNote*>(curItem);
    trkBar->SetCurrent();
    AddItemRect(note);
    CBarItem* beam = note->IsBeamed() ? trkBar->FindBeamOfNote(note) : nullptr;
    switch (argument) {
    case kHide:
        if (beam) beam->MarkRemoved();
        note->SetNoteFlags(std::uint8_t(note->NoteFlags() | CRawNote::kStemless));
        break;
    case kShow:
        note->SetNoteFlags(std::uint8_t(note->NoteFlags() & ~CRawNote::kStemless));
        break;
    case kSetLength:
    case kResetLength: {
        if (beam && beam->IsBeam()) {
            auto* b = static_cast<CBeam*>(beam);
            b->SetFlagsA(std::uint8_t(b->FlagsA() | CBarItem::kRelayoutBit));
            b->SetBeamFlags(std::uint8_t(b->BeamFlags() | CBeam::kRelayoutStems));
            changed = 1;
        }
        const int length = argument == kSetLength ? g_edit.stemLength : kDefaultLength;
        note->SetStemLength(length == kDefaultLength ? 0 : length - kDefaultLength);
        break;
    }
    default:
        break;
    }
}

void CStemTask::EndVoice() {
    if (!changed) return;
    trkBar->SetCurrent();
    trkBar->RecalcTimes(nullptr, nullptr);
    trkBar->Recalc(1);
    changed = 0;
}

// --- hide and show, playback off and on, play voice --------------------------------------------

void CVisibleTask::DoItem() {
    CBarItem* item = curItem;
    const bool hide = argument == 0;
    if (item->IsNote()) {
        auto* note = static_cast<CRawNote*>(item);
        bool allHidden = true;
        for (int i = 0; i < note->HeadCountField(); ++i) {
            NoteHead* h = note->Head(i);
            if (h->IsSelected()) h->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, hide);
            if (!h->IsInvisible()) allHidden = false;
        }
        item->SetFlagsB(std::uint8_t(allHidden ? item->FlagsB() | CBarItem::kHiddenBit
                                               : item->FlagsB() & ~CBarItem::kHiddenBit));
        trkBar->SetCurrent();
        note->LayoutChord();
    } else {
        item->SetFlagsB(std::uint8_t(hide ? item->FlagsB() | CBarItem::kHiddenBit : item->FlagsB() & ~CBarItem::kHiddenBit));
    }
    changed = 1;
}

void CMuteTask::DoItem() {
    CBarItem* item = curItem;
    item->SetFlagsA(std::uint8_t(argument == 1 ? item->FlagsA() | kSelectionMutedBit : item->FlagsA() & ~kSelectionMutedBit));
    changed = 1;
}

void CPlayVoiceTask::DoItem() {
    if (!curItem->IsNoteOrRawNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        if (h->IsSelected())
            h->SetByte(NoteHead::kPlayVoice, std::uint8_t((h->Byte(NoteHead::kPlayVoice) & 0xF0) | (argument & 0x0F)));
    }
    changed = 1;
}

// --- colour ------------------------------------------------------------------------------------

bool CColorTask::Prepare() {
    if (!SelectionHoldsItems(document)) return false;
    color = std::uint8_t(std::clamp<int>(document->selectedColor + 1, 0, CColorDlg::kColors));
    return RunDialog();
}

bool CColorTask::RunDialog() {
    CColorDlg dlg(&color);
    return dlg.RunModal();
}

void CColorTask::DoItem() {
    curItem->SetColor(color);
    changed = 1;
}

void CColorTask::EndVoice() {
    // The bar's own items (tempo marks, endings, jumpers) selected in this track take the colour
    // too, once for the bar.
    CItemArray* own = bar ? bar->GetItemArray() : nullptr;
    bool any = false;
    for (int i = 0, n = own ? own->GetCount() : 0; i < n && !any; ++i) {
        auto* item = static_cast<CBarItem*>(own->GetAt(i));
        any = item && !item->IsRemoved() && item->IsSelected(curTrack);
    }
    if (any) {
        if (!SaveBar(curBar)) ThrowOutOfMemory();
        own = bar->GetItemArray();
        for (int i = 0, n = own ? own->GetCount() : 0; i < n; ++i) {
            auto* item = static_cast<CBarItem*>(own->GetAt(i));
            if (!item || item->IsRemoved() || !item->IsSelected(curTrack)) continue;
            item->SetColor(color);
            item->Deselect();
            item->Invalidate();
            changed = 1;
        }
    }
    document->selectedColor = 0;
}
