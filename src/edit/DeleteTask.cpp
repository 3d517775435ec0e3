// Clear, Cut's removal and the strip commands (marks, beams, duplicate heads) over the selection.
#include "edit/DeleteTask.h"

#include <algorithm>
#include <optional>
#include <memory>
#include <utility>

#include "edit/ChordTies.h"
#include "edit/WholeRunPass.h"
#include "model/CruiseListedPage.h"
#include "model/Bar.h"
#include "model/BeamingHooks.h"
#include "model/HeldWholePage.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "notation/NoteBase.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {
// A head's flag that makes it the one kept of two equal heads (bit 2 of its byte 3).
constexpr std::uint8_t kKeptDuplicateBit = 0x04;

// Whether the run holds one record in front of its end record, a live rest that does not say
// it is beamed (what the gap fill leaves of a run whose every record went): the chords'
// recalculation (CTrkBar::RecalcCurrent) finds no beam, slur, tuplet or bracket to lay out there
// and no flag to take away, and only readies the beaming.
bool HoldsOneUnbeamedRest(CTrkBar* tb) {
    std::uint8_t* base = tb->Block()->Address();
    const std::uint32_t length = tb->GetRunLength();
    const int size = base ? trkbar::RecordSizeAt(base, 0, length) : 0;
    if (!size || trkbar::IsEndRecord(base)) return false;
    const CBarItem* rest = trkbar::ItemAt(base, 0);
    if (rest->IsRemoved() || !rest->IsRest() || (rest->RecordSizeField() > entry::kBaseFlags && entry::IsBeamed(rest)))
        return false;
    const int next = trkbar::RecordSizeAt(base, std::uint32_t(size), length);
    return next && trkbar::IsEndRecord(base + size);
}
}  // namespace

bool CDeleteTask::SaveTrackBarRange(int track1, int bar1, int track2, int bar2) {
    // An empty selection has nothing to delete: nothing is saved (its reversed bounds would
    // span the whole score) and the operation is not kept for undo.
    if (track1 > track2 || bar1 > bar2) {
        undoable = 0;
        return true;
    }
    const bool saved = CScoreTask::SaveTrackBarRange(track1 - 1, bar1 - 1, track2 + 1, bar2 + 1);
    hasSnapshot = saved ? 1 : 0;
    if (saved && score) {
        if (CPageTextArray* texts = score->GetPageTextArray()) {
            for (int i = 0; i < texts->GetCount(); ++i) {
                auto* text = static_cast<CBarItem*>(texts->GetAt(i));
                if (text && text->IsSelectedBit()) return SavePageTexts();
            }
        }
    }
    return saved;
}

bool CDeleteTask::Perform() {
    fillGaps = tempoGone = carriedGone = emptiedVoices = 0;
    SetDeselect(false);
    CCruise::Perform();
    if (CPageTextArray* texts = score ? score->GetPageTextArray() : nullptr) {
        for (int i = texts->GetCount() - 1; i >= 0; --i) {
            auto* text = static_cast<CBarItem*>(texts->GetAt(i));
            if (!text || !text->IsSelectedBit()) continue;
            text->Invalidate();
            texts->Remove(text);
        }
    }
    if (tempoGone) {
        score->RecalcBars(false);
    } else if (carriedGone) {
        // What the bar recalculation carries from bar to bar changed without one: the next
        // recalculation walks the whole score, not on from what the last one carried into a
        // later system.
        score->ForgetRecalcStarts();
    }
    if (document && lower[kExtentBar] <= upper[kExtentBar]) {
        document->location.barIndex = lower[kExtentBar];
        document->location.time = lower[kExtentTime];
        document->location.position = lower[kExtentPosition];
    }
    return true;
}

void CDeleteTask::DoTrackBar() {
    // Every track bar ends with the end step, whether or not its voices met removed records:
    // the bar's own selected items go there.
    endDone = false;
    emptiedRun = nullptr;
    walkedCurrent = WalkedBarStands() ? HeldCurrentPointers::Now(trkBar) : HeldCurrentPointers{};
    {
        // Removing the items moves no bar and no page: a note without marks on a page the walk
        // listed whole is passed over at once when its rectangles are listed (see HeldWholePage),
        // not looked up again for each note. The holder goes before the end step, whose
        // respacing may justify the system again.
        std::optional<HeldWholePage> page(std::in_place, *this);
        // Nor does it add a lyric, a dynamic or a tuplet to the walked bar: each note's collection
        // of its attached items looks through the run for them once, not again for every note of
        // the bar. The holder goes before the end step too, with the page's.
        std::optional<HeldRunKinds> kinds(std::in_place, trkBar);
        heldPage = &page;
        heldKinds = &kinds;
        struct Drop {
            CDeleteTask& task;
            ~Drop() { task.heldPage = nullptr, task.heldKinds = nullptr; }
        } drop{*this};
        if (!RemoveWholeRun()) CCruise::DoTrackBar();
    }
    if (!endDone) EndTrackBar();
}

bool CDeleteTask::RemoveWholeRun() {
    wholerun::Voices voices;
    if ((name != kClear && name != kCut) || !wholerun::Takeable(*this, voices)) return false;
    CBarItem* first = trkBar->GetItems();
    // Every record a note, so that the run holds no lyric or dynamic (see RemovesAlone), and
    // every live one selected with its one head, without marks, linking nothing, of a voice the
    // walk takes: the first voice, or with every voice walked, any from it on.
    int lastVoice = -1;
    // Whether every record and the end record lie whole inside the run, as the gap fill's walk
    // of an emptied run takes them (trkbar::RecordSizeAt): each at least a record head long, one
    // behind another, so that each lies inside the run where the end record does.
    auto* const base = reinterpret_cast<std::uint8_t*>(first);
    bool whole = true;
    for (CBarItem* item = first;; item = item->NextItem()) {
        if (!item) {
            whole = false;
            break;
        }
        if (item->TypeCode() == 255) {
            whole = whole && trkbar::RecordSizeAt(base, std::uint32_t(item->Bytes() - base), trkBar->GetRunLength()) != 0;
            break;
        }
        whole = whole && item->RecordSizeField() >= kRecordHeadSize;
        if (!entry::IsNoteRecord(item)) return false;
        if (item->IsRemoved()) continue;
        auto* note = static_cast<CNote*>(item);
        const int voice = item->VoiceField();
        if (!item->IsSelectedBit() || !entry::IsPlainNote(item) || !voices.Takes(voice) || !note->LinksNothing() ||
            !note->Head(0)->IsSelected())
            return false;
        lastVoice = std::max(lastVoice, voice);
    }
    if (lastVoice < 0) return false;
    // Where the fill of the first voice the run loses writes that voice's one whole rest over
    // every record of the run (see CTrkBar::FillEmptiedRunCurrent), nothing reads the notes
    // before it: they go as they stand, unmarked, and the fill is told so instead of walking the
    // run to find every record removed (Delete over every note of 64 x 1,000 went from 405.8 M to
    // 391.3 M instructions an edit). An item of the bar's own that the end step takes before
    // the fill has them marked first (see MarkEmptiedRunRemoved).
    CBar* const owner = whole ? trkBar->BarTakingOneWholeRest() : nullptr;
    // As the walk over the voices leaves it: the voices it met, the voice it ended on and the last
    // note it removed (the last of the highest voice).
    wholerun::BeginVoices(*this, voices);
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved()) continue;
        const int voice = item->VoiceField();
        voiceFlags[voice] = 1;
        if (!owner) {
            item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
            static_cast<CNote*>(item)->MarkRemovedLinkingNothing();
        }
        emptiedVoices |= std::uint8_t(1u << voice);
        if (voice == lastVoice) curItem = item;
    }
    emptiedRun = owner;
    fillGaps = 1;
    changed = 1;
    ForgetMadeCurrent();
    EndTrackBar();
    return true;
}

void CDeleteTask::MarkEmptiedRunRemoved() {
    if (!emptiedRun) return;
    emptiedRun = nullptr;
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved()) continue;
        item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
        static_cast<CNote*>(item)->MarkRemovedLinkingNothing();
    }
}

void CDeleteTask::WalkTracks() {
    barsToSpace.clear();
    spacedAtOnce.assign(std::size_t(std::max<int>(score->GetBarCount(), 0)), false);
    for (int b = std::max<int>(lower[kExtentBar], 0); b <= upper[kExtentBar] && b < score->GetBarCount(); ++b) {
        CBar* bar = score->GetBar(b);
        CBar* held = bar && bar->HoldsClefOrGraceNote() ? bar : nullptr;
        if (CLine* line = held ? held->GetLine() : nullptr)
            for (int s = line->GetFirstBarIndex(); s <= line->GetLastBar() && s < int(spacedAtOnce.size()); ++s)
                if (s >= 0) spacedAtOnce[std::size_t(s)] = true;
    }
    timedTracks.clear();
    // The walk only takes heads, notes and marks away and puts rests in: no bar that drew every
    // head on its own staff draws one on another, and the accidentals of each emptied bar read
    // each neighbouring bar once, not for each of the four staves around it.
    CTrkBar::CrossStaffHeadsKnown known;
    crossKnown = &known;
    struct Drop {
        CDeleteTask& task;
        ~Drop() { task.crossKnown = nullptr; }
    } drop{*this};
    CCruise::WalkTracks();
    // A system is justified once, after the last of its bars is respaced and before a bar of a
    // later system is: the bars spaced here hold no clef and no grace note, whose respacing alone
    // reads the widths a justification gives, and the justification sets every width of its
    // bars afresh from their spacing, so the widths it gave between two of its bars were never
    // read. Its redraw is the same rectangle each time, which the redraw list unites.
    CLine* unjustified = nullptr;
    for (std::size_t b = 0; b < barsToSpace.size(); ++b) {
        if (!barsToSpace[b]) continue;
        CBar* spaced = score->GetBar(int(b));
        if (!spaced) continue;
        CLine* line = spaced->GetLine();
        if (unjustified && unjustified != line) unjustified->Rejustify(true);
        unjustified = line;
        // Each walked track's bar was timed at the end of its walk; the others are timed here.
        if (!spaced->RespaceTimed(timedTracks[b])) ThrowOutOfMemory();
    }
    if (unjustified) unjustified->Rejustify(true);
    barsToSpace.clear();
    timedTracks.clear();
    spacedAtOnce.clear();
}

CDeleteTask::CDeleteTask() : attached(std::make_unique<AttachedItemList>()) {}
CDeleteTask::~CDeleteTask() = default;

void CDeleteTask::DoItem() {
    CBarItem* item = curItem;
    if ((name == kClear || name == kCut) && RemovesAlone(item)) {
        // What the general removal below comes to for such a note: its collection finds nothing
        // attached, and the removal of its one head only takes its stem adjustment and selection
        // and marks it removed.
        ReturnToTrackBar();
        AddItemRect(item);
        static_cast<CNote*>(item)->MarkRemovedAlone();
        fillGaps = 1;
        emptiedVoices |= std::uint8_t(1u << item->VoiceField());
        changed = 1;
        return;
    }
    if (!item->IsNoteOrRawNote()) {
        // One tie of a chord cleared takes the chord's other ties with it.
        if (name == kClear && item->IsTie() && edit::IsChordTie(trkBar, item))
            edit::RemoveSiblingTies(*this, trkBar, item, true);
    } else {
        // The items attached to the note (ties, slurs, beams, tuplets) are redrawn, each bar of
        // another track bar saved first; a beam lays itself out again, or goes with the beams
        // command.
        attached->Clear();
        ReturnToTrackBar();
        static_cast<CRawHead*>(item)->CollectAttached(nullptr, attached.get(), CRawNote::kAllHeads);
        for (int k = 0; k < attached->count; ++k) {
            CBarItem* a = attached->items[k];
            CTrkBar* owner = attached->bars[k];
            if (!a) continue;
            if (owner && owner != trkBar) {
                if (!SaveTrackBar(owner->GetTrackIndex(), owner->GetBarIndex())) hasSnapshot = 0;
                owner->SetCurrent();
            }
            AddItemRect(a);
            if (a->IsBeam()) {
                a->SetFlagsA(std::uint8_t(a->FlagsA() | CBarItem::kRelayoutBit));
                if (name == kDeleteBeams) a->MarkRemoved();
            }
        }
        // The collection moves no current pointer (its finders read the neighbouring bars in
        // place): only the work on what it found may have made another track bar current.
        if (attached->count != 0) ReturnToTrackBar();
    }
    switch (name) {
    case kClear:
    case kCut:
        AddItemRect(item);
        if (item->IsClef() || item->IsKeySig()) carriedGone = 1;
        item->Delete();
        if (item->IsTempo()) {
            tempoGone = 1;
        } else if (item->IsNoteOrRawNote()) {
            if (!item->IsRemoved()) {
                // Only some heads went: the chord stays selected.
                item->Select();
                auto* note = static_cast<CRawNote*>(item);
                if (note->HeadCountField() > 0) note->Head(0)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
            } else {
                fillGaps = 1;
                emptiedVoices |= std::uint8_t(1u << item->VoiceField());
            }
        }
        break;
    case kDeleteBeams:
        if (item->IsBeam()) item->MarkRemoved();
        AddItemRect(item);
        break;
    case kDeleteMarks:
        if (item->IsNoteRestOrRawNote()) StripMarks();
        AddItemRect(curItem);
        break;
    case kDeleteDuplicates:
        item->Deselect();
        if (item->IsNoteOrRawNote()) DeleteDuplicateHeads();
        break;
    default:
        break;
    }
    changed = 1;
}

bool CDeleteTask::RemovesAlone(CBarItem* item) const {
    if (!item->IsNote()) return false;
    auto* note = static_cast<CNote*>(item);
    // Its one head selected, so that it goes whole; the run held without a lyric or dynamic,
    // which the collection would list at the note's column.
    return note->LinksNothing() && note->Head(0)->IsSelected() && heldKinds && *heldKinds &&
           !(*heldKinds)->MayHoldLyricsOrDynamics();
}

void CDeleteTask::StripMarks() {
    auto* head = static_cast<CRawHead*>(curItem);
    while (head->MarkCount() != 0) {
        const int before = head->MarkCount();
        head = head->RemoveMark(0);
        if (!head) ThrowOutOfMemory();
        // The record shrank and may have moved: the walk goes on from its new place.
        curItem = head;
        if (head->MarkCount() >= before) break;
    }
}

void CDeleteTask::DeleteDuplicateHeads() {
    auto* note = static_cast<CRawNote*>(curItem);
    for (bool again = true; again;) {
        again = false;
        const int n = note->HeadCountField();
        for (int i = n - 1; i > 0 && !again; --i)
            for (int j = i - 1; j >= 0 && !again; --j) {
                const NoteHead* hi = note->Head(i);
                const NoteHead* hj = note->Head(j);
                if (hi->Pitch() != hj->Pitch() || hi->StartOffset() != hj->StartOffset()) continue;
                const bool lowerGoes = (hj->Byte(NoteHead::kAccByte) & kKeptDuplicateBit) &&
                                       !(hi->Byte(NoteHead::kAccByte) & kKeptDuplicateBit);
                note->RemoveHead(lowerGoes ? j : i);
                again = true;
            }
    }
}

void CDeleteTask::EndTrackBar() {
    endDone = true;
    if (heldKinds) heldKinds->reset();
    if (heldPage) heldPage->reset();
    // The bar's own items (tempo marks, endings, jumpers) selected in this track.
    bool ownItemsDone = false;
    if (bar) {
        if (CItemArray* own = bar->GetItemArray()) {
            for (int i = 0; i < own->GetCount();) {
                auto* item = static_cast<CBarItem*>(own->GetAt(i));
                if (!item) break;
                if (item->IsRemoved() || !item->IsSelected(curTrack)) {
                    ++i;
                    continue;
                }
                if (item->IsTempo()) tempoGone = 1;
                // The run's notes taken whole stand marked removed, as the general fill finds
                // them, before anything else of the bar is worked on.
                MarkEmptiedRunRemoved();
                curItem = item;
                ownItemsDone = true;
                DoItem();
                // What the bar's own list no longer holds leaves it (the list is never compacted).
                if (curItem->IsRemoved())
                    bar->RemoveItem(curItem);
                else
                    ++i;
            }
        }
    }
    // From here the work on the run moves no bar and changes none of the bar's own items: the
    // track bar is held current (see HeldCurrentTrkBar) until the bar is respaced. Where the
    // bar's own items were left alone and every current pointer stands as the walk's making
    // current of the track bar left it (noted at the start of the track bar: the walk drops its
    // own note before this step, and its work on the run changes nothing that note holds), it is
    // held as it stands, not made current again.
    std::optional<HeldCurrentTrkBar> held(std::in_place, trkBar, !ownItemsDone && walkedCurrent.Stand(trkBar));
    walkedCurrent = {};
    // The track bar's rectangle adds nothing the redraw uses to a page the walk listed whole:
    // the redraw repaints each listed page whole (see CScoreTask::AddDirtyPage). It is measured
    // for any other page, or where the document's redraw does not go into this operation.
    if (!CurrentPageListedWhole()) trkBar->Invalidate();
    if (!changed) return;
    // Every voice that lost a note gets its gaps filled (the walk over all voices may empty
    // several). The bar is respaced below (now or after the walk) unless its spacing is locked.
    const bool respaced = g_entry.autoSpacing && bar && !bar->HasBarFlag(CBar::kSpacingLockedBit);
    // What the last gap fill left the run as (see CTrkBar::FillGapsCurrent): where its last work
    // on the run was its re-timing and sort, the run is re-timed already. The compaction below
    // takes out only removed records, which the re-timing passes over and the sort put in front
    // of the live records of their time, so it leaves the order and the times as they are; a run
    // the fill left as its one whole rest needs no compaction.
    std::uint8_t left = 0;
    if (fillGaps)
        for (int v = 0; v < 8; ++v) {
            if (!(emptiedVoices & (1u << v))) continue;
            const bool other = v >= 1 && trkBar->HasOtherVoice(v);
            trkBar->SetCurrent();
            // The first voice of a run taken whole, whose notes went unmarked (see RemoveWholeRun).
            CBar* const emptied = std::exchange(emptiedRun, nullptr);
            const bool lastFill = (emptiedVoices >> v) == 1;
            if (!(emptied ? trkBar->FillEmptiedRunCurrent(emptied, v, other, respaced, left, lastFill)
                          : trkBar->FillGapsCurrent(v, true, other, true, respaced, left)))
                ThrowOutOfMemory();
        }
    emptiedRun = nullptr;
    if (!(left & CTrkBar::kFillCompact)) trkBar->Compact();
    if (!(left & CTrkBar::kFillTimed)) trkBar->RecalcTimes(nullptr, nullptr);
    // A run left as its one rest holds no head: its accidentals' work is only for the heads of
    // the tracks around it drawn on its staff, where the walk's note of them (see WalkTracks)
    // does not tell that each of those bars keeps every head on its own staff.
    const bool oneRest = HoldsOneUnbeamedRest(trkBar);
    if (!(oneRest && crossKnown && crossKnown->NeighboursKeepTheirHeads(trkBar))) trkBar->RecalcAccidentals();
    if (oneRest) {
        trkBar->SetCurrent();
        beaming::Init(trkBar, 1, 0);
    } else {
        trkBar->Recalc(0);
    }
    held.reset();
    if (g_entry.autoSpacing && bar) {
        const auto b = std::size_t(curBar);
        if (b < spacedAtOnce.size() && spacedAtOnce[b]) {
            if (!bar->Respace()) ThrowOutOfMemory();
            if (system) system->Rejustify(true);
        } else {
            if (barsToSpace.size() <= b) barsToSpace.resize(b + 1, false), timedTracks.resize(b + 1, 0);
            barsToSpace[b] = true;
            // The bar's respacing after the walk need not time this track's bar again: nothing
            // the walk does to a bar it has left (the marks on items attached to a later note,
            // the removal of a beam or tie there) changes a note's or rest's time or place.
            if (curTrack >= 0 && curTrack < 64) timedTracks[b] |= std::uint64_t(1) << curTrack;
        }
    }
    changed = 0;
    fillGaps = 0;
    emptiedVoices = 0;
}
