// The Edit > Select filters (by kind, by the note criteria, by the data criteria) and find
// (the next item that meets the find criteria).
#include <algorithm>
#include <string>

#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Data.h"
#include "model/DocumentStandIns.h"
#include "model/FindDataDlg.h"
#include "model/NoteFilterDlg.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "platform/PortLayer.h"

namespace {

// What the filters and find read of a note's heads: velocity and play duration.
constexpr int kFilterHeadVelocity = 8;
// A note's marks: their count in bits 1-3 of byte 19; the records follow the heads.
constexpr int kMarkCountByte = 19;
// The glyphs the eight mark switches stand for, in switch order.
constexpr int kSwitchGlyphs[8] = {199, 192, 200, 194, 204, 205, 203, 178};
// An expression's playback byte: the kind in the high nibble, the mode in bits 0-1.
constexpr int kExpressionPlayback = 28;
// A dynamic's value byte (the velocity or controller value it sends).
constexpr int kDynamicValue = 19;

// The same number as CSelect::kSelectionChangedCommand, but sent through NotifyWindows and not as
// a document command.
constexpr int kSelectionChangedHint = 4330;
constexpr int kTaskDoneHint = 4332;

// Both ends belong to the range, so 127 lies in 0 to 127. If lo is above hi, nothing matches.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// These three read straight from the head's bytes without a check, so h must be below the note's
// head count. Velocity and pitch are single bytes, the duration is a 16-bit value.
int HeadVelocity(CBarItem* note, int h) { return entry::HeadAt(note, h)[kFilterHeadVelocity]; }
int HeadDuration(CBarItem* note, int h) { return rec::Get<std::int16_t>(entry::HeadAt(note, h), entry::kHeadDuration); }
int HeadPitch(CBarItem* note, int h) { return entry::HeadAt(note, h)[entry::kHeadPitch]; }

// Note value 0-6: code value + 1 without a dot; 7-13: code value - 6 with one dot.
bool NoteValueMatches(CBarItem* note, int value) {
    // Value 3 asks for code 4 without a dot, value 10 for code 4 with one dot. A note with two
    // dots matches neither form.
    const int code = entry::ValueCode(note), dots = entry::Dots(note);
    if (value <= 6) return code == value + 1 && dots == 0;
    return code == value - 6 && dots == 1;
}

// At least one of the note's marks has the glyph of an enabled switch.
bool MarksMatch(CBarItem* note, const std::uint8_t switches[8]) {
    // Bits 1-3 hold at most 7: a byte of 0x0A gives (0x0A >> 1) & 7 = 5 marks.
    const int count = (entry::Byte(note, kMarkCountByte) >> 1) & 7;
    const int heads = entry::HeadCount(note);
    // The marks have no fixed offset, because they start behind the last head: a note with two
    // heads has them at kHeads + 2 * kHeadSize.
    std::uint8_t* at = note->Bytes() + entry::kHeads + entry::kHeadSize * heads;
    std::uint8_t* end = note->Bytes() + note->RecordSizeField();
    // The count alone does not end the walk: a mark whose class fields would reach past the
    // record's size is not read.
    for (int i = 0; i < count && at + NoteMark::kClassFields <= end; ++i) {
        auto* mark = reinterpret_cast<NoteMark*>(at);
        const int glyph = mark->GetGlyph();
        // With every switch off no glyph can match, so the marks criterion then rejects every
        // note.
        for (int s = 0; s < 8; ++s)
            if (switches[s] && glyph == kSwitchGlyphs[s]) return true;
        // A size of 0 or less would keep the walk on the same record or send it backwards.
        if (mark->Size() <= 0) break;
        at += mark->Size();
    }
    return false;
}

// The note's time lies on the grid: the start, and with every on, each step after it below the
// bar's length.
bool OnGrid(int time, const NoteFilterCriteria& c, int barLength) {
    // Position index 10 gives a start of 480 and every index 8 a step of 240, so in a bar of 1920
    // ticks the grid is 480, 720 and so on to 1680. It does not reach back before the start: 240
    // is off the grid.
    const int start = DurationFromIndex(c.positionIndex);
    if (!c.everyOn) return time == start;
    const int step = DurationFromIndex(c.everyIndex);
    // Every index 0 gives a step of 0, with which the loop below would not end, so only the start
    // itself counts.
    if (step <= 0) return time == start;
    for (int at = start; at < barLength; at += step)
        if (time == at) return true;
    return false;
}

// The type each kind filter keeps.
bool HasFilterType(CBarItem* item, int command) {
    // One entry for each command from kFirstTypeFilter to kLastTypeFilter, in that order: 32906 is
    // entry 2, type 17. The command must lie in that range, as nothing checks the index here. The
    // entry -1, for 32912, stands for whatever IsGraphic accepts and not for one type code.
    static const int kTypes[] = {144, 128, 17, 27, 24, 20, 37, 19, -1, 31, 22, 40};
    const int type = kTypes[command - CSelect::kFirstTypeFilter];
    if (type < 0) return item->IsGraphic();
    return item->TypeCode() == type;
}

// A note whose every head meets the find criteria's note section.
bool NoteMatchesFind(CBarItem* note, const FindCriteria& c) {
    // Rests are turned away here, and with the notes switch off so is every note. With only that
    // switch on, every note matches.
    if (!note->IsNote() || !c.notesOn) return false;
    // One head outside a range rejects the whole chord: pitches 60 and 72 fail a range of 60 to
    // 70. The note filter differs, dropping such heads one at a time.
    for (int h = 0; h < entry::HeadCount(note); ++h) {
        if (c.pitchOn && !In(HeadPitch(note, h), c.pitchMin, c.pitchMax)) return false;
        if (c.durationOn && !In(HeadDuration(note, h), c.durationMin, c.durationMax)) return false;
        if (c.velocityOn && !In(HeadVelocity(note, h), c.velocityMin, c.velocityMax)) return false;
    }
    if (c.noteValueOn && !NoteValueMatches(note, c.noteValue)) return false;
    if (c.marksOn && !MarksMatch(note, c.marks)) return false;
    return true;
}

}  // namespace

// Each kind is tested only when its switch is on; an item of a kind that is off, or of no listed
// kind, reaches the end and gives false. Within a kind, a value or number criterion that is off
// accepts everything, so the kind alone is enough.
bool CSelect::MatchesData(CBarItem* item, const FindCriteria& c) const {
    const int type = item->TypeCode();
    if (c.controllerOn && type == CData::kController) {
        auto* data = static_cast<CData*>(item);
        // Number and value are separate conditions, and when both are on both must hold.
        if (c.controllerNumberOn && data->GetDataByte1() != c.controllerNumber) return false;
        if (c.controllerValueOn && !In(item->GetValue(), c.controllerMin, c.controllerMax)) return false;
        return true;
    }
    if (c.patchOn && type == CData::kProgramChange) {
        auto* data = static_cast<CData*>(item);
        return !c.patchNumberOn || data->GetDataByte1() == c.patchNumber;
    }
    if (c.pitchBendOn && type == CData::kPitchBend)
        return !c.pitchBendValueOn || In(item->GetValue(), c.pitchBendMin, c.pitchBendMax);
    if (c.tempoOn && item->IsTempo()) return !c.tempoValueOn || In(item->GetValue(), c.tempoMin, c.tempoMax);
    // A hairpin reports the value 0.
    if (c.hairpinOn && item->IsCresc()) return !c.hairpinValueOn || In(0, c.hairpinMin, c.hairpinMax);
    if (c.dynamicOn && item->IsDynamic())
        return !c.dynamicValueOn || In(entry::Byte(item, kDynamicValue), c.dynamicMin, c.dynamicMax);
    if (c.expressionOn && item->IsExpression()) {
        if (!c.expressionKindOn) return true;
        const std::uint8_t playback = entry::Byte(item, kExpressionPlayback);
        // Choice 4 looks at the low two bits and choices 0 to 3 at the high nibble, so the two
        // tests read different parts of one byte. A byte of 0x52 has nibble 5 and therefore
        // matches choice 3.
        if (c.expressionKind == 4) return (playback & 3) == 0;
        static const int kKinds[4] = {1, 2, 3, 5};
        return c.expressionKind >= 0 && c.expressionKind < 4 && (playback >> 4) == kKinds[c.expressionKind];
    }
    return false;
}

// Narrows the selection in place: each item in the extent is tested by the command's criteria and
// then selected or deselected, and Recount renews the counts at the end. With nothing selected it
// works as a search, selecting what matches in the whole score.
void CSelect::FilterSelection(int command) {
    BindDocument();
    if (!score || !document || score->GetTrackCount() <= 0 || score->GetBarCount() <= 0) return;
    if (command < kNoteFilterCommand || command > kLastTypeFilter) return;
    SelectionCriteria& criteria = SelectCriteria();
    // Both dialogs run before the extent or any item changes, so cancelling leaves the selection
    // as it was.
    if (command == kNoteFilterCommand && !CNoteFilterDlg::Run(criteria.noteFilter)) return;
    if (command == kDataFilterCommand && !CFindDataDlg::Run(criteria.find, 1)) return;

    const bool wholeScore = itemCount == 0;
    if (wholeScore) {
        // The empty extent would give the loops below nothing to walk, and Recount counts only
        // inside it, so it is opened to all tracks, bars and times first.
        lower[kExtentTrack] = lower[kExtentBar] = 0;
        upper[kExtentTrack] = std::int16_t(score->GetTrackCount() - 1);
        upper[kExtentBar] = std::int16_t(score->GetBarCount() - 1);
        lower[kExtentTime] = lower[kExtentPosition] = 0;
        upper[kExtentTime] = upper[kExtentPosition] = 32767;
    }
    // The extent is clamped to the score's tracks and bars, so a bound beyond its end is not used
    // as an index.
    const int t1 = std::max<int>(lower[kExtentTrack], 0), t2 = std::min<int>(upper[kExtentTrack], score->GetTrackCount() - 1);
    const int b1 = std::max<int>(lower[kExtentBar], 0), b2 = std::min<int>(upper[kExtentBar], score->GetBarCount() - 1);
    const NoteFilterCriteria& nf = criteria.noteFilter;
    for (int t = t1; t <= t2; ++t)
        for (int b = b1; b <= b2; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            RECT r;
            AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
            const int barLength = tb->GetMeterLength();
            CBarItem* item = nullptr;
            while (tb->NextItem(&item, -1)) {
                // An existing selection can only shrink to items it held; the whole-score case
                // tests every item.
                if (!wholeScore && !item->IsSelected(kWhole)) continue;
                bool stays = false;
                if (command == kNoteFilterCommand) {
                    if (item->IsNote()) {
                        // The test starts from a note with all heads selected and takes off those
                        // that fail: for pitches 60, 64 and 72 and a range of 60 to 70, head 2
                        // goes, left falls from 3 to 2 and the note can stay.
                        item->SelectPart(kWhole);
                        const int heads = entry::HeadCount(item);
                        int left = heads;
                        for (int h = 0; h < heads; ++h) {
                            const bool out = (nf.pitchOn && !In(HeadPitch(item, h), nf.pitchMin, nf.pitchMax)) ||
                                             (nf.durationOn && !In(HeadDuration(item, h), nf.durationMin, nf.durationMax)) ||
                                             (nf.velocityOn && !In(HeadVelocity(item, h), nf.velocityMin, nf.velocityMax));
                            if (!out) continue;
                            DeselectItem(item, h, tb, false);
                            --left;
                        }
                        // These criteria belong to the note and not to a head, so failing one
                        // drops the note even when heads are left.
                        stays = left > 0 && (!nf.noteValueOn || NoteValueMatches(item, nf.noteValue)) &&
                                (!nf.positionOn || OnGrid(item->TimeField(), nf, barLength)) &&
                                (!nf.marksOn || MarksMatch(item, nf.marks));
                        // A note that stays keeps the heads the criteria left it; one whose every
                        // head went is dropped whole.
                        if (stays) {
                            item->Select();
                            // Going on would reach SelectPart(kWhole) below, which would take the
                            // dropped heads in again.
                            continue;
                        }
                    }
                } else if (command == kDataFilterCommand) {
                    stays = MatchesData(item, criteria.find);
                } else {
                    stays = HasFilterType(item, command);
                }
                // Under the note filter anything that is not a note arrives here with stays false
                // and is dropped. Notes are deselected whatever their item flag says, since their
                // heads carry marks of their own.
                if (stays)
                    item->SelectPart(kWhole);
                else if (item->IsSelectedBit() || item->IsNote())
                    item->DeselectPart(kWhole);
            }
        }
    // DeselectItem leaves the counts and the extent alone, so they are out of date until this
    // call.
    Recount();
    document->InvalidatePanes();
    document->NotifyWindows(1, kSelectionChangedHint);
}

// Takes its start from the extent's lower bar and time, or from the insertion point when nothing
// is selected, and leaves the search to FindFrom. A pass without a match ends in a question: yes
// starts again at the top of the score, no ends the search.
void CSelect::FindNext(int command) {
    BindDocument();
    if (!score || !document || score->GetTrackCount() <= 0 || score->GetBarCount() <= 0) return;
    SelectionCriteria& criteria = SelectCriteria();
    if (command == kFindCommand && !CFindDataDlg::Run(criteria.find, 0)) return;
    int startBar = lower[kExtentBar], startTime = lower[kExtentTime];
    if (startBar == 32767) {
        startBar = document->location.barIndex;
        startTime = int(document->location.time);
    } else if (startTime == 32767) {
        startTime = 0;
    }
    // Steps past the last match, which would otherwise be found again: after a match at tick 480
    // the search goes on from 481.
    if (command == kFindNextCommand) ++startTime;
    while (true) {
        if (FindFrom(command, startBar, startTime)) return;
        // FindFrom has cleared the extent by now. If the answer is no, these two values make the
        // next search start in the last bar, and 32767 as the time is read there as 0.
        lower[kExtentBar] = std::int16_t(score->GetBarCount() - 1);
        lower[kExtentTime] = 32767;
        WarningBeep();
        std::string text;
        fw::LoadStringResource(kEndOfScoreString, text);
        if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        // On yes the extent goes back to its empty state, and the next pass takes its track from
        // the insertion point, which is why that moves to track 0 as well.
        lower[kExtentBar] = 32767;
        document->location.trackIndex = 0;
        document->location.barIndex = 0;
        document->location.time = 0;
        document->location.position = 0;
        document->ShowInsertionPoint(0, false);
        startBar = 0;
        startTime = 0;
    }
}

// One pass from the insertion point's track and the start bar to the end of the score: true
// when a match was selected.
bool CSelect::FindFrom(int command, int startBar, int startTime) {
    // This resets the extent, so the caller must have read the start bar and time from it
    // beforehand and pass them in.
    ClearAll();
    const FindCriteria& c = SelectCriteria().find;
    const int tracks = score->GetTrackCount(), bars = score->GetBarCount();
    int barFrom = std::max(startBar, 0), timeFrom = startTime;
    // Goes through one track to its last bar before the next. From track 2, bar 5, tick 481 it
    // looks at the rest of bar 5, then bar 6 onward, then track 3 from bar 0.
    for (int t = std::max(document->location.trackIndex, 0); t < tracks; ++t) {
        for (int b = barFrom; b < bars; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            CBarItem* item = nullptr;
            while (tb->NextItem(&item, -1)) {
                if (!score->IsItemInShownVoice(item)) continue;
                // The time limit holds only in the bar where the search starts; later bars are
                // looked at from their beginning.
                if (b == barFrom && item->TimeField() < timeFrom) continue;
                if (!NoteMatchesFind(item, c) && !MatchesData(item, c)) continue;
                // No rectangle is collected for the item because InvalidatePanes below repaints
                // the panes.
                SelectItem(item, kWhole, tb, false);
                ScoreLocation& L = document->location;
                // The insertion point moves to the match, and with it the track from which the
                // next pass starts.
                L.trackIndex = t;
                L.barIndex = std::int16_t(b);
                L.time = item->TimeField();
                L.position = std::int16_t(tb->TickToFraction(item->TimeField()));
                document->ShowInsertionPoint(b, false);
                // FindNext reads this bound as its next start bar.
                lower[kExtentBar] = std::int16_t(b);
                document->InvalidatePanes();
                if (const DocumentHintReceiver& graphic = DocumentHintTargets()[1]) graphic(kTaskDoneHint);
                if (item->IsData()) {
                    // Only a controller has a number to pass on; other data kinds send -1.
                    const int controller = item->TypeCode() == CData::kController ? static_cast<CData*>(item)->GetDataByte1() : -1;
                    if (const DataKindReceiver& show = GraphicDataKindTarget()) show(item->TypeCode(), controller);
                }
                return true;
            }
        }
        // Set after the first track, so the start bar and time limit that track alone and the
        // following ones are searched from bar 0.
        barFrom = 0;
        timeFrom = 0;
    }
    return false;
}
