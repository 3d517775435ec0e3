// Spelling, stems and marks' sides, drum pitches and rests that fill a bar.
#include "edit/NoteChangeTasks.h"
#include "edit/Transcriber.h"
#include "edit/PerformanceTasks.h"
#include "edit/WholeRunPass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/CruiseListedPage.h"
#include "model/NoteMark.h"
#include "model/NoteSize.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/ScoreDocument.h"
#include "model/Preferences.h"
#include "model/ItemFactory.h"
#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/BeamingHooks.h"
#include "model/HeldCurrent.h"
#include "model/HeldWholePage.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Beaming.h"
#include "notation/Note.h"
#include "notation/NotationGlobals.h"
#include "notation/RawNote.h"
#include "notation/Rest.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "model/TaskMakers.h"

namespace {

constexpr int kSharp = 1, kFlat = 2;
constexpr int kGraceValue = 4;         // a grace note is an eighth
constexpr int kGraceScaleWord = 35;    // the engraving settings' grace scale (percent)
constexpr int kGraceShift = 6;         // drawing units a grace note stands left of its kept note
constexpr int kNewGlissandoThickness = 4;  // a new glissando's line, in fifths of twentieths of a point

void FlagBeamOfNote(CTrkBar* trkBar, CBarItem* note) {
    if (!static_cast<CRawHead*>(note)->IsBeamed()) return;
    if (CBarItem* beam = trkBar->FindBeamOfNote(note)) beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
}

}  // namespace

// --- spelling ------------------------------------------------------------------------------------

void CEnharmonicTask::DoTrackBar() {
    VoiceStats stats;
    oneVoice = trkBar->GetVoiceStats(&stats, true) < 2;
    changed = 0;
    CCruise::DoTrackBar();
    if (!changed) return;
    trkBar->SetCurrent();
    trkBar->Recalc(0);
    trkBar->RecalcAccidentals();
    trkBar->Invalidate();
    changed = 0;
}

void CEnharmonicTask::DoItem() {
    if (!curItem->IsNoteOrRawNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    // Tablature heads keep their fret spelling.
    if (note->HasFretNumbers()) return;
    const int n = note->HeadCountField();
    std::vector<bool> selected(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        NoteHead* h = note->Head(i);
        selected[std::size_t(i)] = h->IsSelected();
        if (argument == kSharpsToFlats && h->Accidental() != kSharp) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        if (argument == kFlatsToSharps && h->Accidental() != kFlat) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    }
    note->RespellSelected();
    AddItemRect(note);
    for (int i = 0; i < n; ++i) note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, selected[std::size_t(i)]);
    note->LayoutChord();
    if (oneVoice && note->IsNote()) note->UpdateStem(3, true);
    FlagBeamOfNote(trkBar, note);
    changed = 1;
}

// --- stems and marks' sides ----------------------------------------------------------------------

void CFlipTask::DoItem() {
    CBarItem* item = curItem;
    if (!item->IsNote()) {
        if (argument == kFlip && !item->IsTie() && !item->IsBeam()) {
            item->Flip(0);
            AddItemRect(item);
        }
        return;
    }
    auto* note = static_cast<CRawNote*>(item);
    if (argument == kMarks) {
        const int marks = note->WholeMarks(false);
        for (int i = 0; i < marks; ++i) {
            NoteMark* m = note->GetMark(i);
            m->SetFlags(std::uint8_t(m->Flags() ^ NoteMark::kPlacedAbove));
        }
        if (marks) AddItemRect(note);
        return;
    }
    // The walk's deselect clears the item's scratch bit: the note is remembered by its place.
    marked.push_back({note->VoiceField(), note->TimeField(), note->PositionField()});
    changed = 1;
}

namespace {
// The staff position of the stem's end: past the outer head on the stem's side (the length
// is counted in half staff steps).
int StemEnd(CRawNote* note) {
    const int length = (note->GetStemLength() + 1) / 2;
    return note->IsStemUp() ? note->GetTopHeadPos() + length : note->GetBottomHeadPos() - length;
}

// Whether a note's stem turns alone: the note is not slashed, beamed, in a tuplet or at an end of
// a slur or line, and no head of it is at an end of a tie or glissando.
// (In line: the one pass over a whole run asks it of every note.)
[[gnu::always_inline]] inline bool NoteTurnsAlone(CRawNote* note) {
    constexpr std::uint8_t kEnds = CRawNote::kSlurEnd | CRawNote::kSlurStart | CRawNote::kLineEnd | CRawNote::kLineStart;
    constexpr std::uint8_t kHeadEnds = NoteHead::kTieEnd | NoteHead::kTieStart | NoteHead::kGlissEnd | NoteHead::kGlissStart;
    constexpr std::uint8_t kNotAlone = CRawHead::kSlashBit | CRawHead::kBeamedBit | CRawHead::kTupletBit;
    if ((note->Flags() & kNotAlone) || (note->Links() & kEnds)) return false;
    const int n = note->HeadCountField();
    // Most notes have one head: it is asked without the loop's setting up.
    if (n == 1) return !(note->Head(0)->Byte(NoteHead::kLinkByte) & kHeadEnds);
    for (int k = 0; k < n; ++k)
        if (note->Head(k)->Byte(NoteHead::kLinkByte) & kHeadEnds) return false;
    return true;
}

// Whether every stem of the bar turns alone: each live record of its run is a note or a rest, no
// rest beamed, and every note's stem turns alone (NoteTurnsAlone). The run then holds no beam,
// tuplet, slur, bracket, lyric or dynamic either, so a stem's update finds nothing attached to the
// note to lay out again and no tie to turn, and the bar's recalculation finds nothing to do.
bool StemsTurnAlone(CTrkBar* tb) {
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved()) continue;
        if (item->IsRest()) {
            if (item->RecordSizeField() > entry::kBaseFlags && entry::IsBeamed(item)) return false;
            continue;
        }
        if (!item->IsNote() || !NoteTurnsAlone(static_cast<CRawNote*>(item))) return false;
    }
    return true;
}
}  // namespace

bool CFlipTask::TurnWholeRun() {
    wholerun::Voices voices;
    // Takeable asks first of all whether the walked track bar stands (DoTrackBar asks this pass
    // before it holds the bar).
    if (argument == kMarks || !deselect || !wholerun::Takeable(*this, voices)) return false;
    CBarItem* first = trkBar->GetItems();
    // Every record a live note, selected, without marks, of a voice the walk takes (the first
    // voice, or with every voice walked, any from it on), whose stem turns alone.
    int lastVoice = -1;
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        const int voice = item->VoiceField();
        // Live and selected, asked of the record's flags at once.
        constexpr std::uint8_t kLiveSelected = CBarItem::kRemovedBit | CBarItem::kSelectedBit;
        if (!item->IsNote() || (item->FlagsB() & kLiveSelected) != CBarItem::kSelectedBit || !entry::IsPlainNote(item) ||
            !voices.Takes(voice) || !NoteTurnsAlone(static_cast<CRawNote*>(item)))
            return false;
        lastVoice = std::max(lastVoice, voice);
    }
    if (lastVoice < 0) return false;
    // The class of the first note, which every note of a run commonly shares, where its behaviour
    // is the note's own: a note of it is deselected as DeselectWhole does and its chord laid out
    // by the note's layout called directly, a lone head's in line, without asking its class (a
    // note of another class through its class).
    // The class is asked of the class table once for the runs of the walk that share it.
    const NoteBehaviour& noteBehaviour = NoteBehaviour::Instance();
    if (const std::uint32_t firstClass = first->ClassIndex(); firstClass != askedClass) {
        const ItemClassInfo* info = first->ClassIn(ItemClasses());
        askedClass = firstClass;
        ownClass = info && info->behaviour == &noteBehaviour && CRawNote::DeselectsWhole(info) ? firstClass : 0;
    }
    const std::uint32_t noteClass = ownClass;
    // The stem each note's update gives it: for a note of the note's own class, its stem byte
    // with the up bit kept or cleared, then turned (see WalkTracks).
    const std::uint8_t keptBits = keptStemBits, turnedBits = turnedStemBits;
    const bool keepOffsets = offsetsKept;
    // As the walk over the voices leaves it: the voices it met, the voice it ended on and the last
    // note it took (the last of the highest voice).
    wholerun::BeginVoices(*this, voices);
    for (CBarItem* item = first; item && item->TypeCode() != 255; item = item->NextItem()) {
        const int voice = item->VoiceField();
        voiceFlags[voice] = 1;
        auto* note = static_cast<CRawNote*>(item);
        if (noteClass && item->ClassIndex() == noteClass) {
            if (voice == lastVoice) curItem = item;
            // The walk's clearing of the scratch bit goes with DeselectWhole's of the selection
            // marks; neither touches the stem.
            note->ClearSelectedMarks();
            const std::uint8_t stem = note->StemByte();
            const auto turned = std::uint8_t((stem & keptBits) ^ turnedBits);
            // What the stem's update does to such a note: the bit turned, the chord laid out; a
            // lone head (not slashed: the run was asked) by the note's layout of one head, which
            // does not read the stem.
            if (note->HeadCountField() == 1) {
                NoteHead* head = note->Head(0);
                head->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
                if (turned == stem) continue;
                note->SetStemByte(turned);
                static_cast<CNote*>(note)->LayoutLoneHeadAt(head->Position(), keepOffsets);
                continue;
            }
            note->DeselectEveryHead();
            if (turned == stem) continue;
            note->SetStemByte(turned);
            noteBehaviour.NoteBehaviour::LayoutChord(*note);
            continue;
        }
        item->SetFlagsB(std::uint8_t(item->FlagsB() & ~CBarItem::kScratchBit));
        item->Deselect();
        if (voice == lastVoice) curItem = item;
        const bool up = argument == kStemsUp ? true : argument == kStemsDown ? false : !note->IsStemUp();
        if (up == note->IsStemUp()) continue;
        note->SetStemUpBit(up);
        note->LayoutChord();
    }
    ForgetMadeCurrent();
    // The recalculation would only have readied the beaming for the bar (see DoTrackBar).
    unreadyBeaming = trkBar;
    // The current page is the one the walk listed whole (asked above; the pass moves no page): the
    // bar's rectangle goes only to a redraw that repaints what was listed (see InvalidateTrackBar).
    if (redrawsListedRects) trkBar->Invalidate();
    changed = 0;
    return true;
}

void CFlipTask::DoTrackBar() {
    changed = 0;
    marked.clear();
    // Turning stems and the bar's recalculation move no bar and change no bar's own items: the
    // track bar is held current as the walk made it (see HeldCurrentTrkBar).
    // The one pass over a whole run asks nothing of the hold: it goes first, and asks whether the
    // walked track bar stands before anything else (a bar that does not stand it leaves at once,
    // with nothing done); the hold is taken, and asks again, only where it does not go.
    if (TurnWholeRun()) return;
    const bool stands = WalkedBarStands();
    const HeldCurrentTrkBar held(trkBar, stands);
    if (!stands && TurnWholeRun()) return;
    CCruise::DoTrackBar();
    if (!changed) return;
    // Made current and noted, so that each stem's update finds it standing (see
    // MakeCurrentForNote); the note is dropped before the bar is recalculated.
    ReturnToTrackBar();
    const bool alone = StemsTurnAlone(trkBar);
    {
        // The stems' updates add no lyric, dynamic or tuplet to the bar: its run is looked
        // through for them once, not again for each note whose stem turns.
        HeldRunKinds heldKinds(trkBar);
        // Nor do they move a bar or a page: a note without marks on a page listed whole is passed
        // over at once when its rectangles are listed, before and after its stem turns.
        const HeldWholePage heldPage(*this);
        // In a bar whose stems turn alone, a note without marks on a page the walk listed whole
        // lists nothing before or after its stem turns: it is not asked to.
        const bool plainPassed = alone && PassesOverPlainNotesOf(trkBar);
        // The places are marked in the run's order within each voice: the next one is looked at
        // first, all of them only when it is not the note's.
        std::size_t next = 0;
        for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsNote()) continue;
            const auto at = [item](const Place& p) {
                return p.voice == item->VoiceField() && p.time == item->TimeField() && p.position == item->PositionField();
            };
            if (next < marked.size() && at(marked[next])) {
                ++next;
            } else if (std::none_of(marked.begin(), marked.end(), at)) {
                continue;
            }
            auto* note = static_cast<CRawNote*>(item);
            const bool up = argument == kStemsUp ? true : argument == kStemsDown ? false : !note->IsStemUp();
            if (up == note->IsStemUp()) continue;
            if (alone) {
                const bool listed = plainPassed && entry::IsPlainNote(note);
                if (!listed) AddItemRect(note);
                // What the stem's update does to such a note: the bit turned, the chord laid out.
                note->SetStemUpBit(up);
                note->LayoutChord();
                if (!listed) AddItemRect(note);
                continue;
            }
            AddItemRect(note);
            // The stem's end is measured for a beamed note alone: the stem's update and the chord's
            // layout leave the note's beamed mark as it is.
            const int oldEnd = note->IsBeamed() ? StemEnd(note) : 0;
            note->UpdateStem(up ? 1 : 2, true);
            // The stem's update lays the chord out with the stem turned (what it does after that
            // touches only the heads' tie marks, the ties and the attached items, none of which the
            // layout reads); a slash note's stem the update leaves alone, and its chord is laid out
            // here.
            if (note->IsSlash()) note->LayoutChord();
            // A beam that starts or ends at the note moves that end by the change of the stem's end,
            // so that its layout, which turns the stems to the beam's side, keeps the new direction.
            if (note->IsBeamed())
                if (CBarItem* beam = trkBar->FindBeamOfNote(note); beam && beam->RecordSizeField() >= CBeam::kSize) {
                    auto* b = static_cast<CBeam*>(beam);
                    const int delta = StemEnd(note) - oldEnd;
                    for (const auto& [column, field] : {std::pair<int, int>{b->StartPositionField(), CBeam::kStartStaffPos},
                                                         std::pair<int, int>{b->EndPositionField(), CBeam::kEndStaffPos}})
                        if (column == note->PositionField())
                            rec::Put(b, std::size_t(field), std::int8_t(rec::Get<std::int8_t>(b, std::size_t(field)) + delta));
                    b->SetBeamFlags(std::uint8_t(b->BeamFlags() & ~CBeam::kRelayoutStems));
                    b->SetFlagsA(std::uint8_t(b->FlagsA() | CBarItem::kRelayoutBit));
                    AddItemRect(b);
                }
            AddItemRect(note);
        }
    }
    // The beams keep the stems as turned (mode 0: only their ends follow the notes). The bar is
    // made current again only where a stem's update made another bar current meanwhile.
    if (trkBar->GetItems()) ReturnToTrackBar();
    ForgetMadeCurrent();
    if (alone) {
        // The recalculation would only have readied the beaming for the bar: that is done once,
        // for the last such bar, when the walk ends with it (see WalkTracks).
        unreadyBeaming = trkBar;
        InvalidateTrackBar();
        changed = 0;
        return;
    }
    unreadyBeaming = nullptr;
    trkBar->RecalcCurrent(0);
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && static_cast<CRawNote*>(item)->HasTie(true, -1))
            static_cast<CRawNote*>(item)->PlaceTies(curTrack);
    InvalidateTrackBar();
    changed = 0;
}

void CFlipTask::InvalidateTrackBar() {
    // Its rectangle would go to this walk's list (see CZelDoc::AddDirtyRect) on the current page.
    if (!redrawsListedRects && CurrentPageListedWhole()) return;
    trkBar->Invalidate();
}

int CFlipTask::TrkBarPageIndex(CTrkBar* tb) {
    return tb == trkBar && g_model.walkingCruise == this ? curPage : CCruise::TrkBarPageIndex(tb);
}

void CFlipTask::WalkTracks() {
    const bool turnsOver = argument != kStemsUp && argument != kStemsDown;
    keptStemBits = turnsOver ? std::uint8_t(0xFF) : std::uint8_t(~CRawNote::kStemUp);
    turnedStemBits = turnsOver || argument == kStemsUp ? std::uint8_t(CRawNote::kStemUp) : std::uint8_t(0);
    offsetsKept = g_notation.keepAccidentalOffsets;
    askedClass = ownClass = 0;
    WalkTracksReadyingLast(*this, unreadyBeaming);
}

// --- drum pitch ----------------------------------------------------------------------------------

void CChangeDrumPitchTask::DoItem() {
    if (!curItem->IsNoteOrRawNote() || argument < 0 || argument > 127) return;
    auto* note = static_cast<CRawNote*>(curItem);
    for (int i = 0; i < note->HeadCountField(); ++i)
        if (note->Head(i)->IsSelected()) note->Head(i)->SetPitch(argument);
    AddItemRect(note);
    changed = 1;
}

// --- rests filling the bar -----------------------------------------------------------------------

bool CFillRestTask::Perform() {
    if (!document || !score) return true;
    const int t = document->location.trackIndex, b = document->location.barIndex;
    CTrkBar* tb = score->GetTrkBar(t, b);
    if (!tb || !SaveTrackBar(t, b)) return true;
    tb->SetCurrent();
    for (int v = 0; v < 8; ++v) {
        if (!score->IsVoiceShown(v)) continue;
        bool hasNote = false;
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255 && !hasNote; item = item->NextItem())
            hasNote = !item->IsRemoved() && item->IsNote() && item->VoiceField() == v;
        if (hasNote) tb->FillGaps(v, false, false, true);
    }
    tb->Invalidate();
    return true;
}

// --- note values ---------------------------------------------------------------------------------

void CDurationTask::NoteToRest() {
    auto* note = static_cast<CNote*>(curItem);
    // What hangs on the note: a tie, glissando or bend goes, a tuplet or beam lays itself out
    // again; each other bar is saved first.
    LentAttachedList attached;
    note->CollectAttached(trkBar, attached.get(), CRawNote::kAllHeads);
    for (int k = 0; k < attached->count; ++k) {
        CBarItem* a = attached->items[k];
        CTrkBar* owner = attached->bars[k] ? attached->bars[k] : trkBar;
        if (!a) continue;
        if (owner != trkBar && !SaveTrackBar(owner->GetTrackIndex(), owner->GetBarIndex())) ThrowOutOfMemory();
    }
    note = static_cast<CNote*>(curItem);
    for (int i = 0; i < note->HeadCountField(); ++i) {
        trkBar->SetCurrent();
        note->RemoveTieFrom(i);
        trkBar->SetCurrent();
        note->RemoveTieInto(i);
    }
    attached->Clear();
    trkBar->SetCurrent();
    note->CollectAttached(trkBar, attached.get(), CRawNote::kAllHeads);
    for (int k = 0; k < attached->count; ++k) {
        CBarItem* a = attached->items[k];
        if (!a || a->IsRemoved()) continue;
        a->Invalidate();
        if (a->IsTuplet() || a->IsBeam())
            a->SetFlagsA(std::uint8_t(a->FlagsA() | CBarItem::kRelayoutBit));
        else if (a->IsTie() || a->IsGlissando() || a->IsBend())
            a->MarkRemoved();
    }
    trkBar->SetCurrent();
    std::uint8_t bytes[CRest::kSize] = {};
    rec::Put<std::int16_t>(bytes, rec::kSize, std::int16_t(CRest::kSize));
    auto* rest = static_cast<CRest*>(ConstructItem(CRest::kType, bytes));
    rest->InitNew(note->VoiceField(), note->TimeField(), note->PositionField());
    rest->SetNoteValue(note->NoteValue());
    rest->SetDotCount(note->DotCount());
    rest->SetTupletCount(note->TupletCount());
    rest->SetTupletSpace(note->TupletSpace());
    rest->SetFlagBit(CRawHead::kTupletBit, note->IsTupletMember());
    rest->SetStartStaffOffset(note->HeadCountField() > 0 ? note->Head(0)->CrossStaffOffset() : 0);
    const int voice = note->VoiceField(), time = note->TimeField(), position = note->PositionField();
    CBarItem* placed = trkBar->InsertCopy(rest);
    if (!placed) ThrowOutOfMemory();
    // The note, moved by the insertion, goes.
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && item->VoiceField() == voice && item->TimeField() == time &&
            item->PositionField() == position && item->IsSelectedBit()) {
            item->Invalidate();
            item->MarkRemoved();
            break;
        }
    curItem = placed;
    AddItemRect(placed);
    changed = 1;
}

void CDurationTask::DoItem() {
    if (argument == kToRest) {
        if (curItem->IsNote()) NoteToRest();
        return;
    }
    if (!curItem->IsNoteOrRest() || argument > 8) return;
    auto* item = static_cast<CRawHead*>(curItem);
    const bool toTuplet = argument == kToTuplet;
    if (item->IsRest()) {
        if (toTuplet) {
            item->SetTupletCount(3);
            item->SetTupletSpace(2);
        } else {
            item->SetNoteValue(argument);
            item->SetTupletCount(0);
            item->SetTupletSpace(0);
            item->SetDotCount(0);
        }
        AddItemRect(item);
        changed = 1;
        return;
    }
    auto* note = static_cast<CRawNote*>(item);
    ChangeNote(*note);
    AddItemRect(note);
    changed = 1;
}

void CDurationTask::ChangeNote(CRawNote& chord) {
    CRawNote* note = &chord;
    if (argument == kToTuplet) {
        note->SetTupletCount(3);
        note->SetTupletSpace(2);
    } else {
        note->SetTupletCount(0);
        note->SetTupletSpace(0);
        note->SetNoteValue(argument);
        note->SetDotCount(0);
        const auto ticks = std::uint16_t(notesize::GetValueTicks(argument));
        for (int i = 0; i < note->HeadCountField(); ++i) {
            NoteHead* h = note->Head(i);
            if (!h->IsSelected()) continue;
            if (note->IsGrace()) h->SetStartOffset(0);
            h->SetDuration(ticks);
            h->SetDotOffset(0);
        }
        note->LayoutChord();
    }
    // A beamed note's beam goes: the bar is beamed again.
    if (note->IsBeamed())
        if (CBarItem* beam = trkBar->FindBeamOfNote(note)) beam->MarkRemoved();
}

void CDurationTask::WalkTracks() {
    if (argument < 0) {
        CCruise::WalkTracks();
        return;
    }
    ContentShareWalk keep;
    CCruise::WalkTracks();
}

namespace {

// Whether a live note or rest of the track bar continues a beam from a bar before: the one way a
// new value reaches another bar (that beam goes when its note's does, or the beaming lays it out
// again without the note), as a note's beam is looked for in the bars before only from such a note.
bool ContinuesBeamFromBarBefore(CTrkBar* tb) {
    bool found = false;
    if (tb->GetItems())
        trkbar::ForEachRecord(tb->Block()->Address(), tb->GetRunLength(), [&found](CBarItem* r) {
            found = !r->IsRemoved() && r->IsNoteOrRest() && r->RecordSizeField() > entry::kBaseFlags &&
                    (entry::Byte(r, entry::kBaseFlags) & entry::kContinuesBeamBit);
            return !found;
        });
    return found;
}

}  // namespace

void CDurationTask::DoTrackBar() {
    // The timing measures the walked track bar's share of its bar's contents afresh (see
    // RecalcTimes), and keeps it. A neighbour's share is forgotten, before and after, only where
    // the walk may write into the neighbour: a note or rest here continues a beam from the bar
    // before. Notes to Tuplet and Notes to Rest keep no shares (see WalkTracks) and forget them
    // as ever.
    const auto forget = [this] {
        for (int b = curBar - 1; b <= curBar + 1; ++b)
            if (CTrkBar* tb = b >= 0 && b < score->GetBarCount() ? score->GetTrkBar(curTrack, b) : nullptr)
                CBar::ForgetContentShare(tb);
    };
    const bool reachesBarBefore = argument < 0 || ContinuesBeamFromBarBefore(trkBar);
    if (reachesBarBefore) forget();
    changed = 0;
    // A new value, the bar's recalculation, beaming and timing move no bar and change no bar's
    // own items: the track bar is held current as the walk made it (see HeldCurrentTrkBar).
    const HeldCurrentTrkBar held(trkBar, WalkedBarStands());
    bool wholeRun = false, nothingBeamed = false;
    {
        // Nor does the walk over the items move a bar or a page: a note without marks on a page
        // listed whole is passed over at once when its rectangles are listed (see HeldWholePage).
        const HeldWholePage heldPage(*this);
        // A palette value's walk over a run of plain notes goes in one pass where it may (see
        // ChangeWholeRunOfPlainNotes).
        wholeRun = argument >= 0 && argument <= 8 &&
                   ChangeWholeRunOfPlainNotes(
                       *this,
                       [](CCruise& walk, CRawNote& note) {
                           static_cast<CDurationTask&>(walk).ChangeNote(note);
                           walk.changed = 1;
                       },
                       &nothingBeamed);
        if (!wholeRun) CCruise::DoTrackBar();
    }
    if (changed) {
        // The track bar's rectangle is not listed again: each item changed listed it with its own
        // (AddItemRect), or the item's page whole, and the redraw repaints each listed page whole.
        trkBar->SetCurrent();
        trkBar->Compact();
        // Of a run taken whole whose notes none says it is beamed (no beam of theirs went), the
        // recalculation finds nothing to lay out or take away: it only readies the beaming.
        if (wholeRun && nothingBeamed) {
            trkBar->SetCurrent();
            beaming::Init(trkBar, 1, 0);
        } else {
            trkBar->Recalc(0);
        }
        if (argument != kToRest && g_preferences.Byte(Preferences::kBeam)) trkBar->Rebeam(curVoice, 0);
        trkBar->RecalcTimes(nullptr, nullptr);
        changed = 0;
    }
    if (reachesBarBefore) forget();
}

// --- drum marks ----------------------------------------------------------------------------------

void CDrumTask::DoItem() {
    if (!curItem->IsNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    if (argument == kGrace) {
        InsertGraceNotes();
        changed = 1;
        return;
    }
    if (argument < kCircle || argument > kDown) return;
    constexpr int kTextMark = 250, kArrowUp = 50, kArrowDown = 51;
    constexpr std::uint16_t kCircleGlyph = 236, kPlusGlyph = 203, kLeftGlyph = 76, kRightGlyph = 82;
    constexpr std::int16_t kArrowOffset = 60;
    const int code = argument == kUp ? kArrowUp : argument == kDown ? kArrowDown : kTextMark;
    const int subTool = ChosenSubTool() ? ChosenSubTool()() : 0;
    VoiceStats stats;
    const bool manyVoices = trkBar->GetVoiceStats(&stats, false) > 1;
    std::vector<std::uint8_t> buffer(1024, 0);
    auto* mark = reinterpret_cast<NoteMark*>(buffer.data());
    note->InitMark(mark, code, subTool, manyVoices);
    if (mark->Size() <= 0) return;
    // Above the note when its stem is down, for the side away from the stem.
    auto place = [&](bool stemSide) {
        const bool above = stemSide ? note->IsStemUp() : !note->IsStemUp();
        mark->SetFlags(above ? std::uint8_t(mark->Flags() | NoteMark::kPlacedAbove)
                             : std::uint8_t(mark->Flags() & ~NoteMark::kPlacedAbove));
    };
    switch (argument) {
    case kCircle:
    case kPlus:
        mark->SetFont(g_draw.defaultMusicFontRef);
        mark->SetCharacter(argument == kCircle ? kCircleGlyph : kPlusGlyph);
        place(false);
        break;
    case kLeft:
    case kRight:
        mark->SetFont(g_draw.standardFontRefs[1]);
        mark->SetCharacter(argument == kLeft ? kLeftGlyph : kRightGlyph);
        place(true);
        break;
    default: mark->SetYOffset(kArrowOffset); break;
    }
    CRawHead* grown = note->AddMark(*mark);
    if (!grown) {
        if (note->MarkCount() < CRawHead::kMaxMarks) ThrowOutOfMemory();
        return;
    }
    curItem = grown;
    AddItemRect(grown);
}

// --- glissandi -----------------------------------------------------------------------------------

namespace {

// The live note of the voice at the time and column in track t's bar b.
CRawNote* NoteAtPlace(CScore* score, int t, const CGlissTask::Place& p) {
    CTrkBar* tb = score->GetTrkBar(t, p.bar);
    for (CBarItem* item = tb ? tb->GetItems() : nullptr; item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && item->VoiceField() == p.voice && item->TimeField() == p.time &&
            item->PositionField() == p.position)
            return static_cast<CRawNote*>(item);
    return nullptr;
}

int FirstSelectedHead(const CRawNote* note) {
    for (int i = 0; i < note->HeadCountField(); ++i)
        if (note->Head(i)->IsSelected()) return i;
    return note->HeadCountField() > 0 ? 0 : -1;
}

}  // namespace

void CGlissTask::DoItem() {
    if (!curItem->IsNote()) return;
    const Place here{curBar, curItem->VoiceField(), curItem->TimeField(), curItem->PositionField()};
    if (start.bar < 0) {
        start = here;
        startTrack = curTrack;
    } else {
        end = here;
        endTrack = curTrack;
    }
}

bool CGlissTask::Perform() {
    start = end = Place{};
    startTrack = endTrack = -1;
    SetRedrawItems(false);
    SetDeselect(false);
    SetCompact(false);
    Walk();
    if (start.bar < 0 || end.bar < 0 || startTrack != endTrack) return true;
    CTrkBar* home = score->GetTrkBar(startTrack, start.bar);
    CTrkBar* away = score->GetTrkBar(endTrack, end.bar);
    CRawNote* from = NoteAtPlace(score, startTrack, start);
    CRawNote* to = NoteAtPlace(score, endTrack, end);
    if (!home || !away || !from || !to) return true;
    const int a = FirstSelectedHead(from), b = FirstSelectedHead(to);
    if (a < 0 || b < 0) return true;
    home->SetCurrent();
    from->SetFlagsA(std::uint8_t(from->FlagsA() | CBarItem::kRelayoutBit));
    from->Head(a)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    from->Head(a)->SetBits(NoteHead::kLinkByte, NoteHead::kGlissStart, true);
    to->Head(b)->SetBits(NoteHead::kLinkByte, NoteHead::kGlissEnd, true);
    std::vector<std::uint8_t> buffer(CGlissando::kSize, 0);
    rec::Put<std::int16_t>(buffer.data(), rec::kSize, std::int16_t(CGlissando::kSize));
    auto* gliss = static_cast<CGlissando*>(ConstructItem(CGlissando::kType, buffer.data()));
    gliss->InitNew(start.voice, start.time, start.position);
    gliss->SetText(CGlissando::kDefaultText);
    gliss->SetShowsText(true);
    gliss->SetFont(g_draw.standardFontRefs[1]);
    gliss->SetWavy(argument == 1);
    // A line as thick as the thin lines of the page (4 x 5 = 20 twentieths of a point): a
    // thickness of 0 would draw no line at all, only the text.
    gliss->SetWaveSize(kNewGlissandoThickness);
    gliss->SetStartStaffOffset(from->Head(a)->CrossStaffOffset());
    gliss->SetEndStaffOffset(to->Head(b)->CrossStaffOffset());
    gliss->SetStartY(from->Head(a)->Position());
    gliss->SetEndY(to->Head(b)->Position());
    gliss->SetPitch(from->Head(a)->Pitch());
    gliss->SetStartDx(-60);
    gliss->SetEndDx(60);
    gliss->SetEndPositionField(end.position);
    gliss->SetEndBarOffset(end.bar - start.bar);
    // Two notes of one beam: the beam lays itself out again.
    if (from->IsBeamed() && to->IsBeamed()) {
        CBarItem* beam = home->FindBeamOfNote(from);
        if (beam && beam == away->FindBeamOfNote(to)) beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
    }
    home->SetCurrent();
    CBarItem* placed = home->InsertCopy(gliss);
    if (!placed) ThrowOutOfMemory();
    placed->Deselect();
    AddItemRect(placed);
    home->Recalc(1);
    home->Invalidate();
    if (away != home) away->Invalidate();
    return true;
}

// --- grace notes ---------------------------------------------------------------------------------


void CGraceTask::DoItem() {
    if (!curItem->IsNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    const int n = note->HeadCountField();
    int moving = 0;
    for (int i = 0; i < n; ++i)
        if (note->Head(i)->IsSelected()) ++moving;
    if (moving == 0) return;
    // The grace record holds the note's fixed part and the heads it takes, no more.
    Pending p;
    p.record.assign(note->Bytes(), note->Bytes() + CRawNote::kHeads);
    p.record.reserve(std::size_t(CRawNote::kHeads + NoteHead::kSize * moving));
    const double noteLength = note->GetDuration();
    for (int i = n - 1; i >= 0; --i) {
        if (!note->Head(i)->IsSelected()) continue;
        const std::size_t at = p.record.size();
        p.record.insert(p.record.end(), note->Head(i)->Bytes(), note->Head(i)->Bytes() + NoteHead::kSize);
        auto* h = reinterpret_cast<NoteHead*>(p.record.data() + at);
        h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        h->SetByte(NoteHead::kScale, 0);
        h->SetByte(NoteHead::kLinkByte, 0);
        trkBar->SetCurrent();
        note->RemoveHead(i);
    }
    auto* grace = reinterpret_cast<CRawNote*>(p.record.data());
    grace->CBaseItem::SetSize(std::int16_t(p.record.size()));
    grace->SetHeadCountField(moving);
    grace->SetMarkCount(0);
    grace->SetDotCount(0);
    grace->SetFlagBit(CRawHead::kGraceBit, true);
    grace->SetFlagBit(CRawHead::kBeamedBit, false);
    grace->SetFlagBit(CRawHead::kTupletBit, false);
    grace->SetTupletCount(0);
    grace->SetTupletSpace(0);
    grace->SetNoteValue(kGraceValue);
    grace->SetFlagsB(std::uint8_t(grace->FlagsB() & ~(CBarItem::kSelectedBit | CBarItem::kRemovedBit)));
    grace->CBaseItem::SetScale(std::uint8_t(CurrentEngraverSettings().GetWord(kGraceScaleWord)));
    const int graceLength = notesize::GetValueTicks(kGraceValue);
    const int take = graceLength < noteLength / 2 ? graceLength : int(noteLength);
    p.allMoved = note->IsRemoved();
    // With the grace timing set, a note made wholly grace keeps its time and the voice's later
    // notes and rests give it room: they come earlier by that time and play as late as before.
    const bool onTheBeat = p.allMoved && g_edit.graceTiming != 0;
    for (int k = 0; k < moving; ++k) {
        NoteHead* h = grace->Head(k);
        h->SetDuration(std::uint16_t(graceLength));
        if (onTheBeat) continue;
        if (p.allMoved || h->StartOffset() == 0) h->SetStartOffset(std::int16_t(h->StartOffset() - take));
    }
    if (onTheBeat) {
        const int voice = note->VoiceField();
        for (CBarItem* r = note->NextItem(); r && r->TypeCode() != 255; r = r->NextItem()) {
            if (r->IsRemoved() || !r->IsNoteOrRest() || r->VoiceField() != voice || r->IsSelectedBit()) continue;
            r->SetTimeField(std::int16_t(r->TimeField() - take));
            if (!r->IsNote()) continue;
            auto* later = static_cast<CRawNote*>(r);
            for (int h = 0; h < later->HeadCountField(); ++h)
                later->Head(h)->SetStartOffset(std::int16_t(later->Head(h)->StartOffset() + take));
        }
    }
    if (!p.allMoved) {
        // The room of the heads that went is given back.
        CBarItem* shrunk = trkBar->ResizeItem(note, -NoteHead::kSize * moving);
        if (!shrunk) ThrowOutOfMemory();
        curItem = shrunk;
    }
    pending.push_back(std::move(p));
    changed = 1;
}

void CGraceTask::DoTrackBar() {
    pending.clear();
    changed = 0;
    CCruise::DoTrackBar();
    if (!changed) return;
    trkBar->SetCurrent();
    for (Pending& p : pending) {
        auto* record = reinterpret_cast<CBarItem*>(p.record.data());
        CBarItem* placed = trkBar->InsertCopy(record);
        if (!placed) ThrowOutOfMemory();
        auto* grace = static_cast<CRawNote*>(placed);
        if (!p.allMoved && bar) grace->SetPositionField(std::int16_t(grace->PositionField() - bar->WidthToFraction(kGraceShift)));
        if (grace->VoiceField() == 0) grace->SetStemUpBit(true);
        grace->LayoutChord();
        AddItemRect(grace);
    }
    trkBar->RecalcTimes(nullptr, nullptr);
    trkBar->Recalc(3);
    if (bar) bar->Respace();
    trkBar->Rebeam(curVoice, 0);
    trkBar->Invalidate();
    changed = 0;
}

void CDrumTask::InsertGraceNotes() {
    // The bar is spaced again after the walk, which moves the other tracks' items of it too: the
    // whole bar is kept for undo before its first grace notes.
    const auto at = std::size_t(curBar);
    if (curBar < 0 || at >= savedBars.size() || !savedBars[at]) {
        if (!SaveAllTracksBars(curBar, curBar)) ThrowOutOfMemory();
        if (curBar >= 0 && savedBars.size() <= at) savedBars.resize(at + 1, false);
        if (curBar >= 0) savedBars[at] = true;
    }
    auto* note = static_cast<CRawNote*>(curItem);
    note->Deselect();
    const int count = std::clamp(GraceNoteCount() ? GraceNoteCount()() : 1, 1, kMostGraceNotes);
    const int hit = g_model.hitPart >= 0 && g_model.hitPart < note->HeadCountField() ? g_model.hitPart : 0;
    const int noteTime = note->TimeField();
    // Each stands one column step (1/1024 of the bar) left of the next and the last one step left
    // of the note, so that their beam spans them all and the bar's retiming, which orders the
    // items by their columns, finds them between the note before and the one they lead to
    // whatever the bar's width: they take the note's time (the bar is spaced again after the
    // walk, which gives them their places).
    const int notePosition = note->PositionField();
    // Where each grace note sounds: kGraceLead x its distance before the note's time.
    const int noteSounds = noteTime + note->Head(hit)->StartOffset();
    int sounds[kMostGraceNotes + 1];
    for (int k = 0; k < count; ++k) sounds[k] = noteTime - kGraceLead * (count - k);
    sounds[count] = noteSounds;
    // Grace eighths of the one head, each kGraceStep before the next; none before the bar's start.
    // Written behind the track bar's grace notes kept so far.
    std::vector<std::uint8_t>& buffer = pendingBytes;
    const std::size_t from = buffer.size();
    buffer.resize(from + std::size_t(CRawNote::kSize * count), 0);
    for (int k = 0; k < count; ++k) {
        const int distance = count - k;
        std::uint8_t* at = buffer.data() + from + CRawNote::kSize * k;
        std::memcpy(at, note->Bytes(), CRawNote::kHeads);
        std::memcpy(at + CRawNote::kHeads, note->Head(hit), NoteHead::kSize);
        auto* grace = reinterpret_cast<CRawNote*>(at);
        grace->CBaseItem::SetSize(std::int16_t(CRawNote::kSize));
        grace->SetValueByte(std::uint8_t((grace->ValueByte() & 0x01) | (kGraceValue << CRawHead::kValueShift)));
        grace->SetFlagBit(CRawHead::kGraceBit, true);
        grace->SetFlagBit(CRawHead::kBeamedBit, false);
        grace->SetHeadCountField(1);
        grace->CBaseItem::SetScale(std::uint8_t(kGraceScale));
        grace->SetHeadShape(0, 0);
        grace->SetFlagsB(std::uint8_t(grace->FlagsB() & ~(CBarItem::kSelectedBit | CBarItem::kRemovedBit)));
        // The time the bar's retiming gives it; the start offset keeps where it sounds.
        grace->SetTimeField(std::int16_t(noteTime));
        grace->SetPositionField(std::int16_t(notePosition - distance));
        NoteHead* h = grace->Head(0);
        h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        const int soundsAt = sounds[k], next = sounds[k + 1];
        h->SetDuration(std::uint16_t(std::clamp(next - soundsAt - 1, 1, int(kGracePlay))));
        h->SetStartOffset(std::int16_t(soundsAt - noteTime));
        h->SetByte(NoteHead::kLinkByte, std::uint8_t(h->Byte(NoteHead::kLinkByte) & 0x70));
        h->SetByte(NoteHead::kAccByte, std::uint8_t(h->Byte(NoteHead::kAccByte) & ~0x03));
        h->SetByte(NoteHead::kRelease, note->Head(hit)->Byte(NoteHead::kVelocity));
    }
    // More than one: their beat beam behind them.
    if (count > 1) {
        g_beamContext.Init(trkBar, 1, 0);
        for (int k = 0; k < count; ++k)
            g_beamContext.AddItem(trkBar, reinterpret_cast<CBarItem*>(buffer.data() + from + CRawNote::kSize * k));
        std::vector<std::uint8_t>& beam = beamBytes;
        beam.clear();
        if (g_beamContext.Build(&beam) > 0) {
            beam.resize(std::size_t(rec::Get<std::int16_t>(beam.data(), rec::kSize)));
            buffer.insert(buffer.end(), beam.begin(), beam.end());
        }
    }
    ReturnToTrackBar();
    // Kept for the run until the track bar's walk is done: the walk goes on behind the note.
    pendingGraces.push_back({std::max(0, noteTime - kGraceStep), std::uint32_t(from), std::uint32_t(buffer.size() - from)});
}

void CDrumTask::InsertPendingGraces() {
    if (pendingGraces.empty()) return;
    const bool put = trkBar->InsertCopiesAtTimes(pendingBytes.data(), pendingGraces.data(), int(pendingGraces.size()));
    pendingGraces.clear();
    pendingBytes.clear();
    if (!put) ThrowOutOfMemory();
}

void CDrumTask::EndTrackBar() {
    InsertPendingGraces();
    CCruise::EndTrackBar();
}

void CDrumTask::DoTrackBar() {
    changed = 0;
    pendingGraces.clear();
    pendingBytes.clear();
    CCruise::DoTrackBar();
    InsertPendingGraces();
    if (!changed) return;
    if (bar) gracedTrackBars.push_back({curBar, curTrack});
    changed = 0;
}

namespace {

// Whether the track bar's recalculation (CTrkBar::Recalc) has anything to lay out: a live beam,
// slur, tuplet or group flagged for layout, or a live note or rest that says it is beamed (whose
// beam it looks for by the places). Where it has nothing, what it does reads no place, and the
// placing may come before it or after it alike.
bool RecalcLaysOut(CTrkBar* tb) {
    bool laysOut = false;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (laysOut) return;
        if (item->IsNoteOrRest())
            laysOut = item->RecordSizeField() > entry::kBaseFlags && entry::IsBeamed(item);
        else
            laysOut = (item->FlagsA() & CBarItem::kRelayoutBit) &&
                      (item->IsBeam() || item->IsSlur() || item->IsTuplet() || item->IsGroup());
    });
    return laysOut;
}

}  // namespace

void CDrumTask::WalkTracks() {
    gracedTrackBars.clear();
    CCruise::WalkTracks();
    // Bar by bar, each bar's tracks in order.
    std::stable_sort(gracedTrackBars.begin(), gracedTrackBars.end(),
                     [](const Graced& a, const Graced& b) { return a.bar < b.bar; });
    // Each bar spaced, with the widths its items were placed at, the tracks it placed and
    // whether its spacing came to the placing.
    struct Spaced {
        int bar, contentWidth, leadInWidth;
        std::uint64_t placed;
        bool reached;
    };
    std::vector<Spaced> spacedBars;
    for (std::size_t i = 0; i < gracedTrackBars.size();) {
        const int b = gracedTrackBars[i].bar;
        const std::size_t from = i;
        for (; i < gracedTrackBars.size() && gracedTrackBars[i].bar == b; ++i) {}
        // The graced track bars whose recalculation after the spacing lays something out by the
        // places (every one of a bar that is not there).
        std::uint64_t placed = ~std::uint64_t(0);
        if (CBar* spaced = score->GetBar(b)) {
            // The justification below changes the bar's widths, and the placing at those widths
            // is what stands: a track bar is placed only then, once, but one given grace notes
            // whose recalculation after the spacing lays something out by the places, which is
            // placed before it as the spacing places it (and again for the new widths).
            placed = 0;
            for (std::size_t k = from; k < i; ++k)
                if (CTrkBar* tb = score->GetTrkBar(gracedTrackBars[k].track, b); tb && RecalcLaysOut(tb))
                    placed |= std::uint64_t(1) << gracedTrackBars[k].track;
            bool reached = false;
            spaced->RespacePlacingOnly(placed, reached);
            spacedBars.push_back({b, spaced->GetContentWidth(), spaced->GetLeadInWidth(), placed, reached});
        }
        // One whose recalculation has nothing to lay out (its bit of `placed` clear; nothing the
        // spacing does gives it anything) only has its beaming readied, as the recalculation
        // would leave it. Its rectangle adds nothing the redraw uses to a page the walk listed
        // whole already (the redraw repaints each listed page whole): it is not measured there.
        const bool listsIntoThis = document && DocRedrawTask(document) == this;
        for (std::size_t k = from; k < i; ++k)
            if (CTrkBar* tb = score->GetTrkBar(gracedTrackBars[k].track, b)) {
                if (placed >> gracedTrackBars[k].track & 1) {
                    tb->Recalc(0);
                } else {
                    tb->SetCurrent();
                    beaming::Init(tb, 1, 0);
                }
                if (const CPage* page = g_model.currentPage; !listsIntoThis || !page || !ListedWholeByWalk(page->GetIndex()))
                    tb->Invalidate();
            }
    }
    gracedTrackBars.clear();
    // The spacing made room for each grace note at the width its bar had before it grew by
    // them: each system is justified again for its wider bars, once, and every track's items of
    // each bar are placed at the widths it gives them (at its natural width or wider a bar's
    // grace notes stay clear of the note before them): a track bar the spacing left unplaced in
    // full, one it placed for the new widths alone (as it stands where the widths stayed).
    for (std::size_t k = 0; k < spacedBars.size();) {
        CLine* line = score->GetBar(spacedBars[k].bar)->GetLine();
        std::size_t end = k + 1;
        while (end < spacedBars.size() && score->GetBar(spacedBars[end].bar)->GetLine() == line) ++end;
        if (line) line->Rejustify(true);
        for (; k < end; ++k) {
            const Spaced& s = spacedBars[k];
            CBar* bar = score->GetBar(s.bar);
            const bool widened = bar->GetContentWidth() != s.contentWidth || bar->GetLeadInWidth() != s.leadInWidth;
            if (!widened && !s.reached) continue;
            // The chart the spacing wrote stands: the justification changes only widths. The
            // bar is made current whole once for its track bars, each of which then needs only
            // its own part, as the spacing makes them current (see CBar::RespaceWith).
            const CBarItem* chart = bar->GetBeatChart();
            HeldCurrentPointers madeCurrent;
            for (int t = 0; t < score->GetTrackCount(); ++t) {
                const bool placed = !s.reached || (s.placed >> t & 1);
                if (placed && !widened) continue;
                if (CTrkBar* tb = score->GetTrkBar(t, s.bar)) {
                    if (!madeCurrent.BarStands()) {
                        bar->MakeCurrent();
                        madeCurrent = HeldCurrentPointers::Now(nullptr);
                    }
                    tb->SetCurrentInCurrentBar();
                    const HeldCurrentTrkBar held(tb, true);
                    // Where the spacing placed them, its notes and rests stand at their columns:
                    // what the widths move is placed again.
                    if (!placed || score->wholeScorePasses || !tb->PlaceForNewWidths(chart)) tb->RecalcPositions(-1, chart);
                }
            }
        }
    }
}
