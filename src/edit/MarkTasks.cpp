// Accidentals, dots and marks on the selected notes.
#include "edit/MarkTasks.h"
#include "edit/Transcriber.h"

#include <cstring>
#include <vector>

#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreDocument.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {

constexpr int kNatural = 3;
// The notes palette's command: the accidental of its chosen button.
constexpr int kPaletteAccidental = 4000;
// The room a new mark is set up in: as large as any mark's class asks, rounded up (it is zeroed
// for each note: the arpeggio over every note of 64 x 1,000 zeroed a kilobyte for each).
constexpr int kMarkBuffer = 64;
static_assert(NoteMark::kLargestClassSize <= kMarkBuffer);
// Per-head marks: codes 70-75 go on every selected head.
constexpr int kFirstHeadMark = 70, kLastHeadMark = 75;
// The mark whose placing changes the playback (the bar is spaced again).
constexpr int kArpeggioMark = 30;
// One staff step between heads, in the mark's offset units.
constexpr int kStepOffset = -60;

// Sets the accidental code on head i of the note (removes it for -1), a reminder in
// parentheses; force shows it even where the key or the bar would not.
void SetCode(CRawNote* note, int i, int code, bool force, bool reminder = false) {
    note->SetHeadAccidental(i, code, reminder && code >= 0);
    if (code >= 0 && force) note->Head(i)->SetBits(NoteHead::kAccByte, NoteHead::kAccForced, true);
}

// Every note tied to head i, backwards and forwards along the chain, takes the code.
void FollowTieChain(CScoreTask& task, CTrkBar* home, CRawNote* note, int i, int code, bool force) {
    for (bool forward : {false, true}) {
        CBarItem* at = note;
        int head = i;
        CTrkBar* bar = home;
        for (int guard = 0; guard < 1024; ++guard) {
            CTrkBar* found = nullptr;
            int h = head;
            bar->SetCurrent();
            CBarItem* next = forward ? bar->FindTiedNote(at, &h, &found) : bar->FindTiedFromNote(at, &h, &found);
            if (!next || !next->IsNoteOrRawNote() || next == note) break;
            if (!found) found = bar;
            // The save may give the bar a run of its own: the note is found again by its place.
            const int voice = next->VoiceField(), time = next->TimeField(), column = next->PositionField();
            if (!task.SaveTrackBar(found->GetTrackIndex(), found->GetBarIndex())) ThrowOutOfMemory();
            found->SetCurrent();
            next = nullptr;
            for (CBarItem* r = found->GetItems(); r && r->TypeCode() != 255 && !next; r = r->NextItem())
                if (!r->IsRemoved() && r->IsNoteOrRawNote() && r->VoiceField() == voice && r->TimeField() == time &&
                    r->PositionField() == column)
                    next = r;
            if (!next) break;
            auto* tied = static_cast<CRawNote*>(next);
            if (h < 0 || h >= tied->HeadCountField()) break;
            SetCode(tied, h, code, force);
            tied->Invalidate();
            found->MeasureItems();
            at = next;
            head = h;
            bar = found;
        }
    }
    home->SetCurrent();
}

// With carry-through: the voice's later live notes of the bar that have a head at the same staff
// position and staff take the code too.
void CarryToLaterNotes(CRawNote* note, int i, int code, bool force) {
    const NoteHead* from = note->Head(i);
    const int voice = note->VoiceField(), position = from->Position(), staff = from->CrossStaffOffset();
    for (CBarItem* r = note->NextItem(); r && r->TypeCode() != 255; r = r->NextItem()) {
        if (r->IsRemoved() || !r->IsNoteOrRawNote() || r->VoiceField() != voice) continue;
        auto* later = static_cast<CRawNote*>(r);
        for (int h = 0; h < later->HeadCountField(); ++h)
            if (later->Head(h)->Position() == position && later->Head(h)->CrossStaffOffset() == staff) {
                SetCode(later, h, code, force);
                later->Invalidate();
            }
    }
}

// Whether every mark the note carries spans its chord (an arpeggio): measuring such a note, as
// one without marks, writes none of its bytes (its arpeggios are measured from the heads; a mark
// of any other kind is placed by its measure).
bool OnlyChordSpanningMarks(CRawNote* note) {
    const int n = note->WholeMarks(false);
    for (int i = 0; i < n; ++i)
        if (note->GetMark(i)->Code() != kArpeggioMark) return false;
    return true;
}

// The redraw of a note or rest that took a mark. Inside a walk over the selection whose redraw
// repaints each listed page whole, a note whose measure writes nothing lists its page whole, as
// a note without marks does when it invalidates itself; anything else is measured.
// `onlyArpeggio` tells that the note carried no mark before the one arpeggio it took: its marks
// are then all arpeggios without a walk over them.
void InvalidateMarked(CScoreTask& walk, CRawHead* item, bool onlyArpeggio) {
    CPage* page = g_model.currentPage;
    if (page && DocRedrawTask(g_model.currentDoc) == &walk && walk.IsSelectionWalk() && item->TypeCode() == CNote::kType &&
        (onlyArpeggio || OnlyChordSpanningMarks(static_cast<CRawNote*>(item)))) {
        walk.AddDirtyPage(*page);
        return;
    }
    item->Invalidate();
}

}  // namespace

// --- accidentals ---------------------------------------------------------------------------------

void CAddAcciTask::DoItem() {
    if (!curItem->IsNoteOrRawNote()) return;
    auto* note = static_cast<CRawNote*>(curItem);
    CTrkBar* home = trkBar;
    const int code = argument;
    // The palette's own command carries its chosen accidental, which may be a reminder.
    const bool reminder = name == kPaletteAccidental && ChosenReminderAccidental() && ChosenReminderAccidental()();
    for (int i = 0; i < note->HeadCountField(); ++i) {
        NoteHead* h = note->Head(i);
        if (!h->IsSelected()) continue;
        const int before = h->Byte(NoteHead::kAccByte);
        const int written = h->Accidental();
        int set = code;
        bool force = false;
        const bool parenthesized = (before & NoteHead::kAccParens) != 0;
        if (code > 0 && parenthesized == reminder && (written == code || (code == kNatural && written == 0))) {
            if (!h->IsAccidentalShown())
                force = true;
            else
                set = -1;
        }
        home->SetCurrent();
        SetCode(note, i, set, force, reminder);
        // With sounding during edits on, a click of the palette lets the head sound.
        if (set > 0 && g_preferences.Byte(Preferences::kDragNote) && IsMouseDown() && track)
            track->SoundNote(note->Head(i)->Pitch(), note->Head(i)->Byte(NoteHead::kVelocity), note->VoiceField(), true);
        AddItemRect(note);
        if (note->Head(i)->Byte(NoteHead::kAccByte) == before) continue;
        if (g_edit.carryAccidentals && IsMouseDown()) CarryToLaterNotes(note, i, set, force);
        FollowTieChain(*this, home, note, i, set, force);
    }
    home->SetCurrent();
    home->RecalcAccidentals();
}

void CAddAcciTask::EndVoice() {
    if (trkBar) trkBar->SetCurrent();
}

// --- dots ----------------------------------------------------------------------------------------

void CAddDotTask::DoItem() {
    if (!curItem->IsNoteOrRest()) return;
    auto* item = static_cast<CRawHead*>(curItem);
    item->CycleDots();
    if (item->IsNote()) item->LayoutChord();
    changed = 1;
}

void CAddDotTask::EndVoice() {
    if (!changed) return;
    trkBar->SetCurrent();
    trkBar->RecalcTimes(nullptr, nullptr);
    if (g_preferences.Byte(Preferences::kBeam)) trkBar->Rebeam(curVoice, 0);
    trkBar->RecalcAccidentals();
    trkBar->RecalcPositions(-1);
    trkBar->Invalidate();
    changed = 0;
}

// --- marks ---------------------------------------------------------------------------------------

bool CAddMarkTask::Perform() {
    playbackAffected = false;
    SetDeselect(true);
    // Every note's mark takes its side from the keys held as the command began.
    HeldMarkKeys keys;
    Walk();
    return true;
}

void CAddMarkTask::DoItem() {
    if (!curItem->IsNoteOrRest()) return;
    auto* item = static_cast<CRawHead*>(curItem);
    const int code = argument;
    // A selected rest among the notes keeps only the marks a rest takes: the notes' mark passes it.
    if (!item->TakesMark(code)) return;
    const int subTool = ChosenSubTool() ? ChosenSubTool()() : 0;
    if (manyVoices < 0) {
        // Only the count is read: the voices' staff positions are not worked out.
        manyVoices = trkBar->GetVoiceStats(nullptr, false) > 1 ? 1 : 0;
    }
    alignas(std::uint64_t) std::uint8_t buffer[kMarkBuffer] = {};
    auto* mark = reinterpret_cast<NoteMark*>(buffer);
    item->InitMark(mark, code, subTool, manyVoices != 0);
    if (mark->Size() <= 0) return;
    const bool perHead = code >= kFirstHeadMark && code <= kLastHeadMark;
    const bool hadNoMarks = item->MarkCount() == 0;
    int added = 0;
    if (item->IsRest()) {
        CRawHead* grown = item->AddMark(*mark);
        if (!grown && item->MarkCount() < CRawHead::kMaxMarks) ThrowOutOfMemory();
        if (grown) curItem = grown;
    } else {
        auto* note = static_cast<CRawNote*>(item);
        const int n = note->HeadCountField();
        for (int i = 0; i < n; ++i) {
            if (note->Head(i)->IsSelected()) {
                CRawHead* grown = note->AddMark(*mark);
                if (!grown) {
                    if (note->MarkCount() < CRawHead::kMaxMarks) ThrowOutOfMemory();
                    break;
                }
                note = static_cast<CRawNote*>(grown);
                curItem = note;
                ++added;
                if (!perHead) break;
            }
            if (!perHead || i + 1 >= n) continue;
            int step = note->Head(i)->Position() - note->Head(i + 1)->Position();
            if (note->IsStemUp()) step = -step;
            mark->SetYOffset(std::int16_t(mark->YOffset() + kStepOffset * step));
        }
    }
    InvalidateMarked(*this, static_cast<CRawHead*>(curItem), mark->Code() == kArpeggioMark && hadNoMarks && added == 1);
    if (code == kArpeggioMark) playbackAffected = true;
}

void CAddMarkTask::DoTrackBar() {
    manyVoices = -1;
    CCruise::DoTrackBar();
}

void CAddMarkTask::EndVoice() {
    if (!playbackAffected || !bar) return;
    if (barsToSpace.size() <= std::size_t(curBar)) barsToSpace.resize(std::size_t(curBar) + 1, false);
    barsToSpace[std::size_t(curBar)] = true;
}

void CAddMarkTask::WalkTracks() {
    barsToSpace.clear();
    CCruise::WalkTracks();
    for (std::size_t b = 0; b < barsToSpace.size(); ++b)
        if (barsToSpace[b])
            if (CBar* spaced = score->GetBar(int(b))) spaced->RespaceUnlessStanding();
    barsToSpace.clear();
}
