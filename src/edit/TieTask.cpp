// The tie command over the selection.
#include "edit/TieTask.h"

#include <cstring>

#include "model/Score.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Note.h"
#include "notation/RawNote.h"

namespace {

// The value codes above this one are short notes (their ties are flatter).
constexpr int kLongestShortValue = 4;
// A tie that comes in from the left starts this far before its note.
constexpr int kIncomingLength = 256;

// The live note of the voice at the time and column (the record the candidate was taken from;
// records move when the run grows).
CRawNote* NoteAt(CTrkBar* trkBar, int voice, int time, int x) {
    // The item with type code 255 closes the run, so the walk ends there as well as on null.
    // Removed records still stand in the run and have to be stepped over. Voice, time and column
    // together identify the note, since a pointer kept from earlier may no longer point at it.
    for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsNote() && item->VoiceField() == voice && item->TimeField() == time &&
            item->PositionField() == x)
            return static_cast<CRawNote*>(item);
    return nullptr;
}

}  // namespace

bool CAddTieTask::Perform() {
    // The selection stays.
    SetDeselect(false);
    Walk();
    return true;
}

// Gathering and tying are two separate passes: the walk only fills the candidate list, and ties go
// in once it has ended, because inserting a tie can move the records being walked.
void CAddTieTask::WalkBars() {
    candidates.clear();
    notesSeen = 0;
    CCruise::WalkBars();
    // The count is of notes, not heads, so a chord alone still counts as one. A match in the next
    // bar goes through DoItem, which raises the count to two and makes BuildTies pair the heads
    // instead of leaving an open end.
    if (notesSeen == 1 && !candidates.empty()) LookInNextBar();
    BuildTies();
}

void CAddTieTask::DoItem() {
    if (!curItem->IsNote() || int(candidates.size()) >= kMaxCandidates) return;
    AddHeads(static_cast<CRawNote*>(curItem), false);
}

// Both notes pass through the same candidate list as the command. The bar member is switched
// between the two calls because AddHeads stores it in each candidate, and it is left on the second
// bar. With two notes counted, BuildTies always pairs and never makes an open tie.
int CAddTieTask::TieNotes(int trackIndex, CTrkBar* firstBar, CRawNote* first, CTrkBar* secondBar, CRawNote* second) {
    candidates.clear();
    notesSeen = 0;
    tiesMade = 0;
    curTrack = std::int16_t(trackIndex);
    track = score ? score->GetTrack(trackIndex) : nullptr;
    trkBar = firstBar;
    AddHeads(first, true);
    trkBar = secondBar;
    AddHeads(second, true);
    BuildTies();
    return tiesMade;
}

// Each candidate holds values and the head's index, not a pointer to the note, so it outlives
// records that move. The note is counted even when none of its heads qualifies.
void CAddTieTask::AddHeads(CRawNote* note, bool allHeads) {
    const int voiceStem = track ? track->GetVoiceStem(note->VoiceField()) : 0;
    ++notesSeen;
    for (int i = 0; i < note->HeadCountField() && int(candidates.size()) < kMaxCandidates; ++i) {
        const NoteHead* h = note->Head(i);
        if ((!allHeads && !h->IsSelected()) || h->IsInvisible()) continue;
        Candidate c;
        c.track = curTrack;
        c.staffOffset = std::int16_t(h->CrossStaffOffset());
        c.time = note->TimeField();
        c.x = note->PositionField();
        c.head = std::int16_t(i);
        c.pitch = h->Pitch();
        c.staffPos = h->Position();
        c.voice = std::uint8_t(note->VoiceField());
        c.isShort = note->NoteValue() > kLongestShortValue ? 1 : 0;
        c.above = note->IsTieAbove(h->Position(), voiceStem) ? 1 : 0;
        c.noteFlag = note->IsSlash() ? 1 : 0;
        c.trkBar = trkBar;
        candidates.push_back(c);
    }
}

void CAddTieTask::LookInNextBar() {
    const Candidate first = candidates.front();
    // A note at time 0 is left alone here: MakeTie gives it a tie coming in from the left. In the
    // last bar there is nothing to look into.
    if (first.time == 0 || !first.trkBar || first.trkBar->IsLastBar()) return;
    CTrkBar* next = score->GetTrkBar(first.track, first.trkBar->GetBarIndex() + 1);
    if (!next) return;
    for (CBarItem* item = next->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !item->IsNote() || item->VoiceField() != first.voice || item->TimeField() != 0) continue;
        auto* note = static_cast<CRawNote*>(item);
        for (int i = 0; i < note->HeadCountField(); ++i) {
            NoteHead* h = note->Head(i);
            if (h->Position() != first.staffPos || h->Pitch() != first.pitch) continue;
            const int column = item->PositionField();
            // The bar must be saved before its heads are changed, as the walk did not necessarily
            // come to it.
            if (!SaveTrackBar(first.track, next->GetBarIndex())) return;
            // The save may have given the bar a run of its own: the note is found again.
            note = NoteAt(next, first.voice, 0, column);
            if (!note) return;
            next->SetCurrent();
            CTrkBar* walked = trkBar;
            trkBar = next;
            curItem = note;
            const bool wasSelected = note->Head(i)->IsSelected();
            // AddHeads takes only selected heads here, so the matching head is selected just while
            // DoItem runs and then gets its former state back.
            note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
            DoItem();
            note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, wasSelected);
            trkBar = walked;
            return;
        }
        // Only the voice's first live note at time 0 is considered. If none of its heads agrees in
        // position and pitch, the search ends and the tie stays open.
        return;
    }
}

void CAddTieTask::BuildTies() {
    if (candidates.empty()) return;
    if (notesSeen == 1) {
        MakeTie(candidates.front(), nullptr);
        return;
    }
    // A head can end one tie and start the next: three like heads in a row, 0, 1 and 2, give the
    // ties 0-1 and 1-2, never 0-2.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& a = candidates[i];
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const Candidate& b = candidates[j];
            if (b.track != a.track || b.voice != a.voice || b.staffOffset != a.staffOffset || b.staffPos != a.staffPos ||
                b.pitch != a.pitch)
                continue;
            // The first such later head is the partner, tied when it lies in the same bar or at the
            // start of the next.
            const bool sameBar = b.trkBar == a.trkBar;
            const bool nextBar = b.trkBar && a.trkBar && b.trkBar->GetBarIndex() == a.trkBar->GetBarIndex() + 1 &&
                                 b.time == 0;
            if (sameBar || nextBar) MakeTie(a, &b);
            // The search stops at the first like head even when it lies too far away to be tied. A
            // head in bar 1 whose next match is in bar 3 gets no tie, and no later head is tried
            // for it.
            break;
        }
    }
}

void CAddTieTask::MakeTie(const Candidate& a, const Candidate* b) {
    CTrkBar* home = a.trkBar;
    home->SetCurrent();
    // Ties made for earlier pairs may have moved this note, so it is looked up again from the
    // candidate's values.
    auto* note = static_cast<CNote*>(NoteAt(home, a.voice, a.time, a.x));
    if (!note || a.head >= note->HeadCountField()) return;
    // Without a partner, the time alone decides the shape: at 0 the tie comes in from the left and
    // ends at the note; later in the bar it starts at the note and runs over the bar line.
    const bool crosses = b ? b->trkBar != home : a.time != 0;
    const bool incoming = !b && a.time == 0;
    int start = a.x, end = 0;
    if (b) {
        end = b->x;
    } else if (incoming) {
        // The start may lie before the bar: a note at column 100 gets a tie from -156 to 100.
        start = a.x - kIncomingLength;
        end = a.x;
    }
    const bool above = (b && a.noteFlag) || a.above != 0;
    std::uint8_t buffer[CTie::kSize];
    CTie* tie = CTie::Init(buffer, a.staffOffset, a.time, start, end, a.staffPos, a.voice, b ? crosses : a.time != 0,
                           above, a.isShort != 0);
    if (incoming) tie->SetEndBarOffset(0);
    tie->SetPitch(a.pitch);
    tie->SetDotted(argument == 1);
    if (b) tie->SetFixedPosition(a.noteFlag != 0);
    // The heads: the first one's old tie goes, the partner's head is marked as a tie's end.
    if (incoming) {
        note->Head(a.head)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    } else {
        // An old tie from this head is taken away first, so that the head does not start two.
        note->RemoveTieFrom(a.head);
        note->Head(a.head)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    }
    if (b) {
        // The partner is also found anew, and its head index checked, before anything is written
        // to it.
        if (CRawNote* to = NoteAt(b->trkBar, b->voice, b->time, b->x); to && b->head < to->HeadCountField()) {
            NoteHead* h = to->Head(b->head);
            h->SetPitch(a.pitch);
            h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
            // The tied-to head continues the same pitch, so its accidental is switched off before
            // the accidentals are recalculated below.
            h->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, false);
        }
    }
    home->SetCurrent();
    CBarItem* placed = home->InsertCopy(tie);
    if (!placed) return;  // no room: this pair is passed over
    ++tiesMade;
    placed->Deselect();
    // The insertion may have moved the note once more, so the pointer from the start of the method
    // is not used here.
    if (CRawNote* from = NoteAt(home, a.voice, a.time, a.x)) from->PlaceTies(curTrack);
    if (argument == 0) AddItemRect(placed);
    home->RecalcAccidentals();
    home->UpdateTies();
    // A tie into the next bar changes a head there too, so that bar needs its own recalculation
    // and redraw. It is made current for that, and the first bar is made current again afterwards.
    if (b && crosses) {
        b->trkBar->SetCurrent();
        b->trkBar->RecalcAccidentals();
        b->trkBar->UpdateTies();
        b->trkBar->Invalidate();
        home->SetCurrent();
    }
}
