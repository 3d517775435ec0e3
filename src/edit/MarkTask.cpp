/*
 * Changes how a mark on a note plays, and edits a track's whole table of such settings. For a
 * single mark, Prepare finds the clicked note, copies its record and runs the dialog that fits the
 * mark's code; Perform then writes the copy back and, if the scope asks, goes through the tracks
 * for marks of the same code. Trill and mordent answers wait in their settings structures until
 * Perform stores them, while other marks are edited directly inside the copy. Perform relies on
 * the note, index and copy that Prepare left. The table's task does its work in Prepare, on the
 * live table.
 */
#include "edit/MarkTask.h"

#include <algorithm>
#include <cstring>

#include "dialogs/ArticulationDlg.h"
#include "edit/PropertyTasks.h"
#include "model/Articulation.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {

bool IsTrillCode(int code) { return code == 0 || code == 1; }
bool IsMordentCode(int code) { return code >= 3 && code <= 6; }

// Casts without a check, so callers test IsNote first.
CRawNote* AsNote(CBarItem* item) { return static_cast<CRawNote*>(static_cast<CRawHead*>(item)); }

}  // namespace

// --- one mark ------------------------------------------------------------------------------------

NoteMark* CEditMarkTask::CopiedMark() { return reinterpret_cast<NoteMark*>(copy.data() + markAt); }

// Rate and acceleration share a byte: 0x53 gives rate 5 and acceleration 3. The settings are reset
// first so that nothing from an earlier edit remains.
void CEditMarkTask::FillTrill(const NoteMark& mark) {
    trillSettings = TrillSettings{};
    trillSettings.interval = mark.GetByte(kTrillInterval);
    trillSettings.rate = std::int16_t(mark.GetByte(kTrillRate) >> 4);
    trillSettings.acceleration = std::int16_t(mark.GetByte(kTrillRate) & 0x0F);
    trillSettings.upperFirst = mark.GetByte(kTrillUpperFirst);
    trillSettings.clocks = mark.GetByte(kTrillClocks);
    trillSettings.playback = mark.Playback();
}

// The reverse of FillTrill. Rate and acceleration are cut to four bits, so each holds 0 to 15. The
// scope is not part of the mark and is not written.
void CEditMarkTask::StoreTrill(NoteMark& mark) const {
    mark.SetByte(kTrillRate, std::uint8_t(((trillSettings.rate & 0x0F) << 4) | (trillSettings.acceleration & 0x0F)));
    mark.SetByte(kTrillClocks, std::uint8_t(trillSettings.clocks));
    mark.SetByte(kTrillInterval, std::uint8_t(trillSettings.interval));
    mark.SetByte(kTrillUpperFirst, std::uint8_t(trillSettings.upperFirst));
    mark.Playback() = trillSettings.playback;
}

// Code 6 is shown as a turn, the other codes as a mordent. Flags of 0x90 give pattern 2 with the
// lower note, not silent.
void CEditMarkTask::FillMordent(const NoteMark& mark) {
    mordentSettings = MordentSettings{};
    mordentSettings.pattern = std::int16_t(mark.Flags() >> kPatternShift);
    mordentSettings.mordent = mark.Code() == 6 ? 0 : 1;
    mordentSettings.lower = (mark.Flags() & kLowerBit) ? 1 : 0;
    mordentSettings.silent = (mark.Flags() & kSilentBit) ? 1 : 0;
    mordentSettings.playback = mark.Playback();
}

// Stores the pattern, the two switches and the playback entry, and may change the code too:
// pattern 0 gives 3 or 5, pattern 1 gives 4 with or without the lower note. A mark of code 6 keeps
// its code.
void CEditMarkTask::StoreMordent(NoteMark& mark) const {
    // A mordent keeps only the first bit of its pattern.
    const int pattern = mordentSettings.mordent ? (mordentSettings.pattern & 1) : (mordentSettings.pattern & 3);
    // Clears just the bits written next; the low four bits of the flags are kept. Pattern 1 with
    // the lower note then adds 0x50.
    std::uint8_t flags = std::uint8_t(mark.Flags() & ~(0xC0 | kLowerBit | kSilentBit));
    flags = std::uint8_t(flags | (pattern << kPatternShift) | (mordentSettings.lower ? kLowerBit : 0) |
                         (mordentSettings.silent ? kSilentBit : 0));
    mark.SetFlags(flags);
    mark.Playback() = mordentSettings.playback;
    // A mordent's code follows its pattern: the first with the lower note is code 5.
    if (mordentSettings.mordent && IsMordentCode(mark.Code()) && mark.Code() != 6)
        mark.SetCode(std::uint8_t(pattern == 0 ? (mordentSettings.lower ? 5 : 3) : 4));
}

bool CEditMarkTask::RunTrill(TrillSettings& settings) {
    return RunTrillDialog(&settings, InsertionDevice(*score, *document), InsertionVoiceDefinition(*score, *document));
}

bool CEditMarkTask::RunMordent(MordentSettings& settings) {
    return RunMordentDialog(&settings, InsertionDevice(*score, *document), InsertionVoiceDefinition(*score, *document));
}

// The dialog writes the scope straight into the task; for trills and mordents Prepare copies it
// from their settings.
bool CEditMarkTask::RunArticulation(MarkPlayback& entry, int code) {
    return RunEditMarkDialog(*score, *document, &entry, code, &scope);
}

bool CEditMarkTask::Prepare() {
    if (!score || !document) return false;
    auto* item = static_cast<CBarItem*>(g_model.hitItem);
    if (!item || !item->IsNote() || !LocateItem(*score, item, &noteTrack, &noteBar)) return false;
    note = AsNote(item);
    markIndex = g_model.hitPart;
    if (markIndex < 0 || markIndex >= note->WholeMarks(false)) return false;
    NoteMark* live = note->GetMark(markIndex);
    // The copy is byte for byte, so the same offset finds the mark in it.
    markAt = int(reinterpret_cast<std::uint8_t*>(live) - note->Bytes());
    // The copy is the note's own size; a mark that would run past it is not edited.
    copy.assign(note->Bytes(), note->Bytes() + note->RecordSizeField());
    if (markAt < 0 || markAt + live->Size() > int(copy.size()) || live->Size() < NoteMark::kClassFields) return false;
    trill = mordent = 0;
    scope = 0;
    const int code = live->Code();
    if (IsTrillCode(code)) {
        // The interval at byte 53 is the last trill field used, so the mark must have at least 54
        // bytes.
        if (live->Size() < kTrillInterval + 1) return false;
        FillTrill(*live);
        trill = 1;
        if (!RunTrill(trillSettings)) return false;
        scope = trillSettings.scope;
        return true;
    }
    if (IsMordentCode(code)) {
        FillMordent(*live);
        mordent = 1;
        if (!RunMordent(mordentSettings)) return false;
        scope = mordentSettings.scope;
        return true;
    }
    // The entry edited lies in the copy, so Perform's write-back is what brings it to the note.
    return RunArticulation(CopiedMark()->Playback(), code);
}

void CEditMarkTask::RemoveInvisibleHeads(CRawNote* n, int track, int bar) {
    if (!SaveTrackBar(track, bar)) ThrowOutOfMemory();
    // A head's removal takes its ties and glissandi from the note's own bar.
    if (CTrkBar* tb = score->GetTrkBar(track, bar)) tb->SetCurrent();
    int latestEnd = -1;
    // Goes from the last head down, because removing one moves the later heads to lower indexes.
    for (int h = n->HeadCountField() - 1; h >= 0; --h) {
        NoteHead* head = n->Head(h);
        if (!head->IsInvisible()) continue;
        latestEnd = std::max(latestEnd, head->StartOffset() + int(head->Duration()));
        n->RemoveHead(h);
    }
    // With no invisible head found, or no head left, there is nothing to lengthen.
    if (latestEnd < 0 || n->HeadCountField() <= 0) return;
    NoteHead* first = n->Head(0);
    // Only lengthens: a first head from 0 to 240 becomes 480 long if a removed head ended at 480,
    // and one that already lasts that long is kept.
    if (first->StartOffset() + int(first->Duration()) < latestEnd)
        first->SetDuration(std::uint16_t(latestEnd - first->StartOffset()));
    n->Invalidate();
}

// Cleans each note before looking for its tie, since the removal can change head indexes and ties.
// The first head tied onwards leads to the next note, and the bar follows it; the walk ends where
// no such head or note is found.
void CEditMarkTask::RemoveInvisibleHeadsAlongTies(CRawNote* n, int track, int bar) {
    // A walk that comes back to a note it passed (damaged ties) ends there.
    std::vector<CBarItem*> seen;
    while (n && std::find(seen.begin(), seen.end(), n) == seen.end()) {
        seen.push_back(n);
        CTrkBar* tb = score->GetTrkBar(track, bar);
        if (!tb) return;
        RemoveInvisibleHeads(n, track, bar);
        int head = 0;
        while (head < n->HeadCountField() && !n->HasTie(true, head)) ++head;
        if (head >= n->HeadCountField()) return;
        CTrkBar* found = nullptr;
        CBarItem* next = tb->FindTiedNote(n, &head, &found);
        if (!next || !found || !next->IsNote()) return;
        n = AsNote(next);
        bar = found->GetBarIndex();
    }
}

// Carries over the settings alone, so a like mark keeps its other fields. An articulation's entry
// is taken from the copy, not from the note.
void CEditMarkTask::CopyToLikeMark(NoteMark& mark) const {
    if (trill) {
        StoreTrill(mark);
        return;
    }
    if (mordent) {
        StoreMordent(mark);
        return;
    }
    mark.Playback() = reinterpret_cast<const NoteMark*>(copy.data() + markAt)->Playback();
}

bool CEditMarkTask::Perform() {
    if (!score || !document || !note) return true;
    if (!SaveTrackBar(noteTrack, noteBar)) ThrowOutOfMemory();
    // The copy holds the size the record had in Prepare; the smaller of the two sizes keeps both
    // the read and the write inside their records.
    std::memcpy(note->Bytes(), copy.data(), std::min<std::size_t>(copy.size(), std::size_t(note->RecordSizeField())));
    NoteMark* mark = note->GetMark(markIndex);
    // Read before StoreMordent can change it, because the search for like marks below compares
    // with the code as it was.
    const int code = mark->Code();
    // The copy's trill bytes are still the old ones, as the dialog's answer is only in the
    // settings. The comparison must therefore come before StoreTrill.
    if (trill) {
        // A faster rate or another interval or start makes the trill's notes again.
        const bool remake = trillSettings.rate > (mark->GetByte(kTrillRate) >> 4) ||
                            trillSettings.interval != mark->GetByte(kTrillInterval) ||
                            trillSettings.upperFirst != mark->GetByte(kTrillUpperFirst);
        if (remake) {
            RemoveInvisibleHeadsAlongTies(note, noteTrack, noteBar);
            // The walk along the ties may have left another bar current.
            score->GetTrkBar(noteTrack, noteBar)->SetCurrent();
        }
        // The mark is fetched again because removing heads can move it within the record.
        StoreTrill(*note->GetMark(markIndex));
    } else if (mordent) {
        note->Invalidate();
        StoreMordent(*mark);
        if (!mordentSettings.silent) RemoveInvisibleHeads(note, noteTrack, noteBar);
    }
    AddItemRect(note);
    // Scope 1 takes in the insertion point's track and 2 every track; anything else ends with the
    // one note.
    if (scope != 1 && scope != 2) return true;
    if (!SaveTracks()) ThrowOutOfMemory();
    const int own = std::clamp<int>(document->location.trackIndex, 0, score->GetTrackCount() - 1);
    const int firstTrack = scope == 2 ? 0 : own, lastTrack = scope == 2 ? score->GetTrackCount() - 1 : own;
    const MarkPlayback entry = note->GetMark(markIndex)->Playback();
    // A negative index means the code has no entry in the tracks' tables, and these are then left
    // alone.
    const int index = MarkCodeToPlaybackIndex(code);
    for (int t = firstTrack; t <= lastTrack; ++t) {
        if (!trill && !mordent && index >= 0) score->GetTrack(t)->MarkTable().Entry(index) = entry;
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
                if (i->IsRemoved() || !i->IsNote()) continue;
                CRawNote* other = AsNote(i);
                for (int k = 0; k < other->WholeMarks(false); ++k) {
                    NoteMark* m = other->GetMark(k);
                    // The edited mark is already stored and is passed over; other marks of the
                    // same note can still match.
                    if ((other == note && k == markIndex) || m->Code() != code) continue;
                    // Too short a mark is skipped, as the fields to be written would run past its
                    // end.
                    if (m->Size() < NoteMark::kClassFields || (trill && m->Size() < kTrillInterval + 1)) continue;
                    // Saved only once a like mark is found, so bars without one do not enter the
                    // snapshot.
                    if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
                    CopyToLikeMark(*m);
                    AddItemRect(other);
                }
            }
        }
    }
    return true;
}

// --- a track's table -----------------------------------------------------------------------------

bool CArticulationsTask::RunDialog(int track) {
    MarkPlaybackTable& table = score->GetTrack(track)->MarkTable();
    return RunEditMarkDialog(*score, *document, &table.Entry(0), -1, nullptr);
}

bool CArticulationsTask::Prepare() {
    if (!score || !document || score->GetTrackCount() <= 0) return false;
    // The tracks must be saved before the dialog opens, since it writes into the live table and
    // Cancel restores from this snapshot.
    if (!SaveTracks()) ThrowOutOfMemory();
    const int track = std::clamp<int>(document->location.trackIndex, 0, score->GetTrackCount() - 1);
    if (RunDialog(track)) return true;
    // A track change in the dialog wrote its table already: the tracks as they were come back.
    SwapSnapshot();
    return false;
}
