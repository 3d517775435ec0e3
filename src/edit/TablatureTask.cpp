/*
 * Converts the selected notes of one track into fret numbers on the track below, which is first
 * created if it is not a tablature track. Prepare loads tuning, capo and string positions into
 * values, suggests a hand position and runs the dialog. Perform saves what will change, stores the
 * tuning and walks the selection, converting note by note. Slurs, ties and glissandi are only
 * collected in lines during the walk; they are inserted after it, once it is known which of them
 * reached a converted end note.
 */
#include "edit/TablatureTask.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "framework/Exceptions.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TieType.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace {

constexpr int kTablatureKind = 5;
constexpr int kTabSilentErrorCode = 1;
// The note flag that the tablature copy clears (bit 3 of its note-flag byte).
constexpr std::uint8_t kCopyClearedFlag = 0x08;
// The head's column shift (bits 4-5 of its link byte).
constexpr std::uint8_t kColumnShift = 0x30;
constexpr std::uint8_t kHeadLines =
    NoteHead::kGlissEnd | NoteHead::kGlissStart | NoteHead::kTieEnd | NoteHead::kTieStart;

}  // namespace

// Each pitch gets the first string that can play it, searching onward from the string after the
// last one taken, so no string is used twice and the pitches should come highest first, like the
// tunings. With strings 64, 59, 55 and position 2, pitch 67 takes the first as fret 3; pitch 60
// would be fret 1 on the second, which is refused, and is tried on the third as fret 5.
std::vector<int> CTablatureTask::Strings(const std::vector<int>& pitches) const {
    std::vector<int> out;
    int next = 0;
    for (int pitch : pitches) {
        int taken = -1;
        for (int s = next; s < values.stringCount && s < CTabDlg::kMostStrings; ++s) {
            const int fret = pitch - values.tuning[s];
            if (fret >= values.capo && fret >= values.position && fret < kFretLimit) {
                taken = s;
                break;
            }
        }
        // A pitch without a string is reported as -1 and leaves next alone, so the result has one
        // entry for each pitch, in the same order.
        out.push_back(taken);
        if (taken >= 0) next = taken + 1;
    }
    return out;
}

// Works out the hand position from the selected notes of the source track in bars b1 to b2. Only
// selected notes count, so it has to run before Convert deselects them.
void CTablatureTask::HandPosition(int b1, int b2) {
    // The limits start crossed over, so the first head replaces both. Without any selected note
    // highestPitch stays 0, the sum below comes out negative and the position becomes 0.
    lowestPitch = 127;
    highestPitch = 0;
    for (int b = std::max(b1, 0); b <= b2 && b < score->GetBarCount(); ++b) {
        CTrkBar* tb = score->GetTrkBar(source, b);
        if (!tb) continue;
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved() || !item->IsSelectedBit() || !item->IsNote()) continue;
            auto* note = static_cast<CRawNote*>(item);
            for (int i = 0; i < note->HeadCountField(); ++i) {
                lowestPitch = std::int16_t(std::min<int>(lowestPitch, note->Head(i)->Pitch()));
                highestPitch = std::int16_t(std::max<int>(highestPitch, note->Head(i)->Pitch()));
            }
        }
    }
    const int count = std::clamp<int>(values.stringCount, 1, CTabDlg::kMostStrings);
    // The lowest note must still be playable on the last string, which limits how high the hand
    // may go: lowest pitch 45 over a string tuned to 40 allows position 5 at most.
    values.maxPosition = std::int16_t(std::max(0, lowestPitch - values.tuning[count - 1]));
    // Places the highest note a finger span above the hand on the first string. Pitch 76 with span
    // 4 and a string at 64 gives 8, which the limit of 5 from the example above would cut to 5.
    const int position = highestPitch - g_edit.tablature.fingerSpan - values.tuning[0];
    values.position = std::int16_t(std::max(0, std::min<int>(position, values.maxPosition)));
}

bool CTablatureTask::Prepare() {
    if (!SelectionHoldsItems(document)) return false;
    createTrack = 0;
    values.floating = 0;
    // Only the topmost selected track is converted; DoTrackBar passes over the other tracks of the
    // selection.
    source = std::int16_t(std::max<int>(document->GetSelection()->lower[kExtentTrack], 0));
    CTrack* above = score->GetTrack(source);
    CTrack* target = score->GetTrack(source + 1);
    if (!above) return false;
    // The strings come from a track record: the target, or a new tablature track's defaults.
    std::vector<std::uint8_t> scratch(CTrack::kSize, 0);
    CTrack* strings = target;
    // A track below that is not tablature is never written to: after a yes, Perform inserts a new
    // track between the two. Any other answer ends the command with nothing changed.
    if (!target || !target->IsTablatureStaff()) {
        std::string text;
        fw::LoadStringResource(kCreateQuestion, text);
        if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
        createTrack = 1;
        // The new track exists only in the scratch buffer for now, to supply defaults for the
        // dialog. The real one is inserted by Perform.
        strings = CTrack::Construct(scratch.data());
        const bool bass = above->IsStandardStaff() && above->GetClef() == 1;
        strings->Init(2, CStaff::kTablatureClef, bass ? CTrack::kFourLines : CTrack::kSixLines);
        strings->SetDefaultTuning();
    } else {
        // The target is copied too, so that giving default tuning to a track whose first string is
        // 0 does not touch the score when the dialog is cancelled.
        std::memcpy(scratch.data(), target, CTrack::kSize);
        strings = reinterpret_cast<CTrack*>(scratch.data());
        if (strings->GetStringTuning(0) == 0) strings->SetDefaultTuning();
    }
    values.capo = std::int16_t(strings->GetOpenStringOffset());
    int positions[CTabDlg::kMostStrings] = {};
    values.stringCount = std::int16_t(std::max(1, strings->GetLinePositions(positions)));
    for (int i = 0; i < CTabDlg::kMostStrings; ++i) {
        stringPositions[i] = std::int8_t(positions[i]);
        values.tuning[i] = std::uint8_t(strings->GetStringTuning(i));
    }
    const CSelect* sel = document->GetSelection();
    // This needs the tuning read above, and the dialog needs its result: position is the value
    // first shown in the fret field and maxPosition sets that field's upper limit.
    HandPosition(sel->lower[kExtentBar], sel->upper[kExtentBar]);
    return RunDialog();
}

bool CTablatureTask::RunDialog() {
    CTabDlg dlg(&values, &g_edit.tablature);
    return dlg.RunModal();
}

bool CTablatureTask::Perform() {
    if (createTrack) {
        // Every track slot moves up from the new track: the whole score is saved, as for Score >
        // Insert Track.
        const int lastSlot = std::min<int>(score->GetTrackCount(), kMaxSavedTracks - 1);
        // Saving comes before the insertion, while the tracks are still in their old slots. The
        // last slot is the track count itself, not one less, to include the slot the last track
        // moves into: 3 tracks save slots 0 to 3, within kMaxSavedTracks.
        if (!SaveAll() || !SaveTrackBarArrays(0, lastSlot) || !SaveRange(0, 0, lastSlot, score->GetBarCount() - 1))
            ThrowOutOfMemory();
        if (!score->InsertTrack(source + 1, kTablatureKind, document->location.systemIndex)) ThrowOutOfMemory();
        SetLayoutChanged(true);
        score->RecalcBars(false);
        document->RecalcPageGeometry(true, false);
    } else if (!SaveTracks()) {
        ThrowOutOfMemory();
    }
    CTrack* target = score->GetTrack(source + 1);
    if (target) {
        target->SetOpenStringOffset(values.capo);
        for (int i = 0; i < CTabDlg::kMostStrings; ++i) target->SetStringTuning(i, values.tuning[i]);
    }
    lines.clear();
    Walk();
    InsertLines();
    if (createTrack) document->NotifyWindows(1, CZelDoc::kHintTaskDone);
    return true;
}

void CTablatureTask::SwapSnapshot() {
    CScoreTask::SwapSnapshot();
    // Only a run that inserted a track changes the number of tracks when it is swapped, so only
    // then are the bars and pages worked out again, as Perform did.
    if (!createTrack || !score || !document) return;
    score->RecalcBars(false);
    document->RecalcPageGeometry(true, false);
    document->NotifyWindows(1, CZelDoc::kHintTaskDone);
}

void CTablatureTask::DoTrackBar() {
    CTrack* target = score->GetTrack(source + 1);
    if (curTrack != source || !target || !target->IsTablatureStaff()) return;
    // A floating hand is placed anew for each bar from that bar's notes, replacing the position
    // from the dialog. It must happen before the items are converted, as Strings reads the
    // position for each chord.
    if (values.floating) HandPosition(curBar, curBar);
    // With a new track, Perform has already saved the whole score.
    if (!createTrack && !SaveTrackBar(source + 1, curBar)) ThrowOutOfMemory();
    // Convert marks here the voices it converts in this bar, so that the gap filling and beaming
    // below leave the other voices alone.
    std::fill(std::begin(visited), std::end(visited), std::uint8_t(0));
    CCruise::DoTrackBar();
    CTrkBar* tab = score->GetTrkBar(source + 1, curBar);
    if (!tab) return;
    tab->SetCurrent();
    for (int v = 0; v < 8; ++v) {
        if (!visited[v]) continue;
        if (!tab->FillGaps(v, true, false, true)) ThrowOutOfMemory();
        tab->Rebeam(v, 0);
    }
    // Every live rest in the tablature bar is hidden, not just those of converted voices. The pass
    // follows FillGaps so that it also covers rests added there.
    for (CBarItem* item = tab->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->IsRest()) item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kHiddenBit));
    AddItemRect(tab);
    // The tablature bar was made current above, so the source bar is restored before the walk goes
    // on.
    trkBar->SetCurrent();
}

void CTablatureTask::DoItem() {
    if (!curItem->IsNote()) return;
    Convert(static_cast<CRawNote*>(curItem));
}

// Converts a chord as a whole or not at all. The source note is only deselected; the changes are
// made on a byte copy, which is then inserted into the tablature bar.
void CTablatureTask::Convert(CRawNote* note) {
    trkBar->SetCurrent();
    const int shift = trkBar->GetOttavaShiftAt(note);
    // The heads in the order they take strings: from the last when the stem points up.
    std::vector<int> order;
    for (int i = 0; i < note->HeadCountField(); ++i) order.push_back(i);
    if (note->IsStemUp()) std::reverse(order.begin(), order.end());
    std::vector<int> pitches;
    // The ottava shift is added here, and the copy stores the shifted pitch: a head at 72 under a
    // shift of 12 is fretted and kept as 84.
    for (int i : order) pitches.push_back(note->Head(i)->Pitch() + shift);
    const std::vector<int> taken = Strings(pitches);
    // One head without a string rejects the whole chord. OK leaves the note unconverted and still
    // selected and goes on with the next one, while Cancel ends the run with an exception.
    if (std::find(taken.begin(), taken.end(), -1) != taken.end()) {
        std::string text, end;
        fw::LoadStringResource(kRangeStart, text);
        fw::LoadStringResource(kRangeEnd, end);
        text += std::to_string(curBar + 1) + "\n" + end;
        if (AfxMessageBox(text.c_str(), MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) {
            g_platform.errorCode = kTabSilentErrorCode;
            throw CUserException();
        }
        trkBar->SetCurrent();
        return;
    }
    const int voice = note->VoiceField();
    const int time = note->TimeField();
    visited[voice] = 1;
    note->Deselect();

    // The copy: heads only (no marks), without the lines that are not copied.
    const int heads = note->HeadCountField();
    // The copy stops after the last head, so anything stored behind the heads is dropped. The size
    // and the mark count are then set to agree with the shorter record.
    std::vector<std::uint8_t> bytes(note->Bytes(), note->Bytes() + CRawNote::kHeads + heads * NoteHead::kSize);
    auto* copy = reinterpret_cast<CRawNote*>(bytes.data());
    copy->CBaseItem::SetSize(std::uint16_t(bytes.size()));
    copy->SetMarkCount(0);
    copy->SetFlagsB(std::uint8_t(copy->FlagsB() & ~CBarItem::kSelectedBit));
    const bool withLines = g_edit.tablature.copyLines != 0;
    if (!withLines) copy->SetLinks(std::uint8_t(copy->Links() & ~(CRawNote::kSlurEnd | CRawNote::kSlurStart)));
    bool continuation = false;
    std::vector<int> oldPositions;
    for (int i = 0; i < heads; ++i) {
        NoteHead* h = copy->Head(i);
        // Kept because the positions are overwritten with string positions below, while CopyLines
        // still has to match ties and glissandi by where the head lay on the source staff.
        oldPositions.push_back(h->Position());
        // A single tied head is enough to leave out the whole chord.
        if (!withLines && h->HasTieEnd()) continuation = true;
        const std::uint8_t cleared = withLines ? kColumnShift : std::uint8_t(kHeadLines | kColumnShift);
        h->SetByte(NoteHead::kLinkByte, std::uint8_t(h->Byte(NoteHead::kLinkByte) & ~cleared));
        h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    }
    // Entry k of taken and pitches belongs to head order[k], not head k. For three heads with the
    // stem up the order is 2, 1, 0, so taken[0] is the string of head 2.
    for (std::size_t k = 0; k < order.size(); ++k) {
        NoteHead* h = copy->Head(order[k]);
        const int s = taken[k];
        h->SetPitch(pitches[k]);
        // The number shown counts from the capo: pitch 69 on a string at 64 with capo 2 is shown
        // as 3. It cannot go below 0, since Strings refuses frets under the capo.
        h->SetShape(kFirstFretShape + (pitches[k] - values.tuning[s] - values.capo));
        h->SetPosition(stringPositions[s]);
    }
    // This has to follow the loop above, because the lines take over the heads' new positions, and
    // precede the insertion, because it clears the link flags of lines that are not carried over.
    if (withLines) CopyLines(note, copy, oldPositions);
    // Its heads are fret numbers now, and it is drawn as such.
    copy->SetNoteFlags(std::uint8_t((copy->NoteFlags() & ~kCopyClearedFlag) | CRawNote::kFretNumbers));
    if (!g_edit.tablature.showStems) copy->SetNoteFlags(std::uint8_t(copy->NoteFlags() | CRawNote::kStemless));

    CTrkBar* tab = score->GetTrkBar(source + 1, curBar);
    if (!tab) return;
    tab->SetCurrent();
    // What an earlier conversion wrote at this voice and time goes.
    for (CBarItem* item = tab->GetItems(); item && item->TypeCode() != 255; item = item->NextItem())
        if (!item->IsRemoved() && item->VoiceField() == voice && item->TimeField() == time &&
            (item->IsNote() || item->IsSlur() || item->IsGlissando() || item->IsTie()))
            item->MarkRemoved();
    // Without its tie, a tied continuation is left out: the tablature shows the first note only.
    if (!continuation) {
        CBarItem* placed = tab->InsertCopy(copy);
        if (!placed) ThrowOutOfMemory();
        placed->Invalidate();
    }
    trkBar->SetCurrent();
    changed = 1;
}

// Keeps a copy of a line that starts at the note being converted, with what is needed later to
// find its end note and, if that never comes, its start note again.
void CTablatureTask::TakeLine(const CBarItem* line, int newPosition) {
    CopiedLine c;
    c.record.assign(reinterpret_cast<const std::uint8_t*>(line),
                    reinterpret_cast<const std::uint8_t*>(line) + line->RecordSizeField());
    auto* copy = reinterpret_cast<CTieType*>(c.record.data());
    copy->SetFlagsB(std::uint8_t(copy->FlagsB() & ~CBarItem::kSelectedBit));
    c.bar = curBar;
    c.voice = line->VoiceField();
    c.time = curItem->TimeField();
    // The record holds its end bar as a distance: a line in bar 5 with offset 2 ends in bar 7.
    c.endBar = curBar + copy->EndBarOffset();
    c.endPosition = copy->EndPositionField();
    // Read before the end is moved to the string below, as CopyLines compares this old value with
    // the end note's old position. For a slur newPosition is not used.
    c.oldEndY = copy->EndY();
    // A tie or glissando lies on its string until the note it ends at is converted; a slur's
    // ends follow its notes once it is in the tablature.
    if (!line->IsSlur()) {
        copy->SetStartY(newPosition);
        copy->SetEndY(newPosition);
    }
    lines.push_back(std::move(c));
}

// Settles ends before starts, so a line taken here cannot be matched as ending at the same note.
// In a chain of three tied notes, the middle one first closes the first tie and then takes the
// second.
void CTablatureTask::CopyLines(CRawNote* note, CRawNote* copy, const std::vector<int>& oldPositions) {
    const int voice = note->VoiceField();
    const int position = note->PositionField();
    // The line of a kind taken along that ends here: the latest one whose end lies at this
    // note and, for a tie or glissando, at the head's old staff position.
    const auto endingHere = [&](int type, int oldY) -> CopiedLine* {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const auto* line = reinterpret_cast<const CTieType*>(it->record.data());
            if (!it->ended && line->TypeCode() == type && it->voice == voice && it->endBar == curBar &&
                it->endPosition == position && (type == CTieType::kSlurType || it->oldEndY == oldY))
                return &*it;
        }
        return nullptr;
    };
    if (copy->Links() & CRawNote::kSlurEnd) {
        // The end flag stays only if the slur itself was taken along. A slur that began at an
        // unconverted note would otherwise leave a flag with no slur behind it.
        if (CopiedLine* c = endingHere(CTieType::kSlurType, 0)) c->ended = true;
        else copy->SetLinks(std::uint8_t(copy->Links() & ~CRawNote::kSlurEnd));
    }
    struct HeadLine {
        int type;
        std::uint8_t endBit, startBit;
    };
    constexpr HeadLine kHeadKinds[] = {{CTieType::kTieType, NoteHead::kTieEnd, NoteHead::kTieStart},
                                       {CTieType::kGlissType, NoteHead::kGlissEnd, NoteHead::kGlissStart}};
    for (int i = 0; i < copy->HeadCountField(); ++i) {
        NoteHead* h = copy->Head(i);
        for (const HeadLine& kind : kHeadKinds) {
            if (!(h->Byte(NoteHead::kLinkByte) & kind.endBit)) continue;
            if (CopiedLine* c = endingHere(kind.type, oldPositions[std::size_t(i)])) {
                c->ended = true;
                // TakeLine put both ends on the starting string; now that the end note has its own
                // string, the end moves there.
                reinterpret_cast<CTieType*>(c->record.data())->SetEndY(h->Position());
            } else {
                h->SetBits(NoteHead::kLinkByte, kind.endBit, false);
            }
        }
    }
    trkBar->SetCurrent();
    // The slur is looked for in the source bar by voice and starting position, since the note
    // holds only a flag and no reference to it. If none is found, the copy loses the flag.
    if (copy->Links() & CRawNote::kSlurStart) {
        const CBarItem* slur = nullptr;
        for (CBarItem* item = trkBar->GetItems(); item && item->TypeCode() != 255 && !slur; item = item->NextItem())
            if (!item->IsRemoved() && item->IsSlur() && item->VoiceField() == voice && item->PositionField() == position &&
                CTieType::Of(item)->HoldsEnds())
                slur = item;
        if (slur) TakeLine(slur, 0);
        else copy->SetLinks(std::uint8_t(copy->Links() & ~CRawNote::kSlurStart));
    }
    for (int i = 0; i < copy->HeadCountField(); ++i) {
        NoteHead* h = copy->Head(i);
        for (const HeadLine& kind : kHeadKinds) {
            if (!(h->Byte(NoteHead::kLinkByte) & kind.startBit)) continue;
            // The search uses the original note, which is the one in the source bar. Index i fits
            // both, as the copy keeps the heads in the same order.
            CBarItem* line = kind.type == CTieType::kTieType ? trkBar->FindTieFrom(note, i) : trkBar->FindGlissFrom(note, i);
            trkBar->SetCurrent();
            if (line && line->TypeCode() == kind.type && CTieType::Of(line)->HoldsEnds()) TakeLine(line, h->Position());
            else h->SetBits(NoteHead::kLinkByte, kind.startBit, false);
        }
    }
}

// Runs after the whole walk, because a line may end bars after its start and its ended mark is
// final only then. Each inserted line goes into the tablature bar it starts in.
void CTablatureTask::InsertLines() {
    // Slurs first, then glissandi, then ties, each kind in the order met.
    for (int type : {CTieType::kSlurType, CTieType::kGlissType, CTieType::kTieType}) {
        for (CopiedLine& c : lines) {
            auto* line = reinterpret_cast<CTieType*>(c.record.data());
            // Lines of another kind give a null bar and wait for their own pass.
            CTrkBar* tab = line->TypeCode() == type ? score->GetTrkBar(source + 1, c.bar) : nullptr;
            if (!tab) continue;
            tab->SetCurrent();
            if (!c.ended) {
                // The note it ended at was not converted: the flag of the note it starts at goes.
                for (CBarItem* item = tab->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                    // The start note is found again by voice and time, the two values under which
                    // Convert replaces earlier results.
                    if (item->IsRemoved() || !item->IsNote() || item->VoiceField() != c.voice || item->TimeField() != c.time)
                        continue;
                    auto* note = static_cast<CRawNote*>(item);
                    if (type == CTieType::kSlurType) note->SetLinks(std::uint8_t(note->Links() & ~CRawNote::kSlurStart));
                    // StartY holds the string position set by TakeLine, so in a chord only the
                    // head on that string loses its flag. Slurs belong to the whole note and skip
                    // this loop.
                    for (int i = 0; i < note->HeadCountField() && type != CTieType::kSlurType; ++i)
                        if (note->Head(i)->Position() == line->StartY())
                            note->Head(i)->SetBits(NoteHead::kLinkByte,
                                                   type == CTieType::kTieType ? NoteHead::kTieStart : NoteHead::kGlissStart,
                                                   false);
                }
                continue;
            }
            // A glissando leaves room for the fret numbers at both ends, a tie at its end.
            if (type == CTieType::kGlissType) {
                line->SetStartDx(120);
                line->SetEndDx(-60);
            } else if (type == CTieType::kTieType) {
                line->SetStartDx(0);
                line->SetEndDx(-30);
            }
            CBarItem* placed = tab->InsertCopy(line);
            if (!placed) ThrowOutOfMemory();
            // A slur's curve is fitted to the tablature notes (turned over twice: its side stays).
            if (type == CTieType::kSlurType) {
                placed->Flip(0);
                placed->Flip(0);
            }
            placed->Deselect();
            AddItemRect(placed);
        }
    }
    lines.clear();
}
