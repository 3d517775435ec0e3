// The piano roll's scales, its walks over the shown track's notes, the note hit test, and the
// edits the tools make through it: a drawn note added, a dragged head written back, a note
// erased.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "framework/Controls.h"
#include "framework/Messages.h"
#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Devices.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SequencerGlobals.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/TimeRulerView.h"

namespace {
// The shortest length in ticks a note is drawn and hit with; also the length of every note on a
// percussion staff and of a new note there.
constexpr int kShortest = 60;
constexpr int kEraseCommand = 4207;
constexpr int kInsertNoteName = 6098, kChangeNotesName = 35001;
}  // namespace

namespace sequencer {
// The low four bits hold the voice plus one, so that 0 can mean none: 3 gives voice 2, and 0 gives
// -1.
int GetHeadPlayVoice(const NoteHead& head) {
    const int v = head.Byte(NoteHead::kPlayVoice) & 0x0F;
    return v ? v - 1 : -1;
}

// For drawing and hit testing only; the stored duration does not change. A length of 20 is shown
// as 60, one of 480 stays, and on a percussion staff each is 60.
int ShownLength(int length, bool percussion) { return percussion ? kShortest : std::max(length, kShortest); }

// The step spans all tracks, from 0 to the last, over the given bars. Callers have to check for
// null and take the step before they change anything.
CScoreTask* NewBarsUndoTask(CScore& score, int nameId, int bar1, int bar2) {
    return score.NewUndoTask(nameId, 0, bar1, std::max(0, score.GetTrackCount() - 1), bar2);
}

// Past the end of the score the last bar's length is used again and again. With two bars of 1920
// ticks and beats of 480, time 4330 passes two bars, leaves 490 and gives "3:2:010". Bars and
// beats count from 1, ticks from 0.
std::string BarBeatTickText(CScore* score, long time) {
    const int count = score ? score->GetBarCount() : 0;
    int bar = 0;
    long t = time;
    while (count > 0) {
        // A length of at least 1 keeps the loop moving when a bar has no length.
        const long length = std::max(1, score->GetBar(std::min(bar, count - 1))->GetLength());
        if (t < length) break;
        t -= length;
        ++bar;
    }
    const int beatLength = count > 0 ? std::max(1, score->GetBar(std::min(bar, count - 1))->GetBeatLength()) : 480;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d:%d:%03d", bar + 1, int(t / beatLength) + 1, int(t % beatLength));
    return buffer;
}

// Scroll positions run against the pitches: the highest pitch is at the top, where the position is
// smallest. With 20 rows the range is 20 to 127; top note 127 gives position 20, and top note 20
// gives 127. When all rows fit, the range is empty and the bar is disabled.
void SetKeyScrollBar(CScrollBar* bar, int rows, int top) {
    if (!bar) return;
    const int low = std::min(rows, 127);
    bar->SetScrollRange(low, 127, FALSE);
    bar->SetScrollPos(127 - top + low, TRUE);
    bar->EnableWindow(low < 127);
}

// Turns a scroll code into the new top note; notes is the number of visible rows and the lowest
// top note scrolling down reaches. Line and page steps stop at the limits: with 20 rows, page up
// from 120 gives 127 and page down from 30 gives 20.
int ScrollTopPitch(int top, int code, int pos, int notes) {
    switch (code) {
    case SB_LINEUP:
        if (top < 127) ++top;
        break;
    case SB_LINEDOWN:
        if (notes < top) --top;
        break;
    case SB_PAGEUP:
        if (top + notes <= 127)
            top += notes;
        else if (top < 127)
            top = 127;
        break;
    case SB_PAGEDOWN:
        if (notes <= top - notes)
            top -= notes;
        else if (notes < top)
            top = notes;
        break;
    case SB_THUMBPOSITION:
    // The inverse of SetKeyScrollBar: with 20 rows, position 20 gives 127 and position 127 gives
    // 20. The two formulas have to change together.
    case SB_THUMBTRACK: top = std::min(127, 127 + std::min(notes, 127) - int(pos)); break;
    case SB_TOP: top = 127; break;
    case SB_BOTTOM: top = notes; break;
    default: break;
    }
    // Needed where the window has more rows than there are pitches, since SB_BOTTOM would then set
    // a top note above 127.
    return std::clamp(top, 0, 127);
}
}  // namespace sequencer

// --- scales -----------------------------------------------------------------------------------

int CPianoRollView::KeyHeight() const {
    // The strip asks for this height too, so both panes share one row height. Without a frame the
    // initial divisor applies.
    return sequencer::RowUnit(1, frame_ ? frame_->GetVerticalZoom() : CPianoRollViewFrame::kInitialDivisor);
}

// The ruler owns the time scale, so notes stay in line with it at every zoom. Times before origin_
// give a negative distance; without a ruler everything is at 0.
int CPianoRollView::TimeToX(long time) const {
    const CTimeRulerView* ruler = frame_ ? frame_->GetTimeRuler() : nullptr;
    return ruler ? ruler->Pixels(time - origin_) : 0;
}

// Gives a distance from the left edge and not a time in the score: callers add origin_.
long CPianoRollView::XToTicks(int x) const {
    const CTimeRulerView* ruler = frame_ ? frame_->GetTimeRuler() : nullptr;
    return ruler ? ruler->Ticks(x) : 0;
}

// Gives a time in the score, never before 0, moved to the ruler's grid. Without a ruler nothing is
// snapped.
long CPianoRollView::SnapX(int x) const {
    const long t = std::max(0L, origin_ + XToTicks(x));
    CTimeRulerView* ruler = frame_ ? frame_->GetTimeRuler() : nullptr;
    return ruler ? ruler->GetGrid().Snap(t) : t;
}

int CPianoRollView::PitchAtY(int y) const {
    const int h = KeyHeight();
    return h > 0 ? std::clamp(topNote_ - y / h, 0, 127) : std::clamp(topNote_, 0, 127);
}

// Counts whole rows only; a row cut off at the bottom is left out. 0 means there is no window or
// no height yet, and ApplyStartingPitch waits on that.
int CPianoRollView::VisibleRows() const {
    if (!IsWindow()) return 0;
    RECT client;
    GetClientRect(&client);
    const int h = KeyHeight();
    return h > 0 ? (client.bottom - client.top) / h : 0;
}

CScore* CPianoRollView::GetScore() const {
    CZelDoc* doc = GetZelDocument();
    return doc ? doc->GetScore() : nullptr;
}

CTrack* CPianoRollView::GetShownTrack() const {
    CScore* score = GetScore();
    return score && trackIndex_ >= 0 ? score->GetTrack(trackIndex_) : nullptr;
}

// A time before the score gives bar 0 and one past its end the last bar, so callers may pass a
// window edge widened beyond both. A time on a bar line belongs to the bar that starts there: with
// bars of 1920, time 1920 is bar 1. -1 means no bars.
int CPianoRollView::BarAtTime(long time) const {
    CScore* score = GetScore();
    const int count = score ? score->GetBarCount() : 0;
    if (count <= 0) return -1;
    int b = 0;
    long start = 0;
    while (b < count - 1 && time >= start + score->GetBar(b)->GetLength()) start += score->GetBar(b++)->GetLength();
    return b;
}

// The common walk for hit testing, selection and centring. It calls f once per head, so a chord
// comes several times with the same note. f returns false to end the whole walk, not just the bar.
void CPianoRollView::ForEachHead(int firstBar, int lastBar, const std::function<bool(const HeadPlace&)>& f) const {
    CScore* score = GetScore();
    if (!score || !GetShownTrack()) return;
    const int count = score->GetBarCount();
    long start = 0;
    // The walk begins at bar 0 even when firstBar is later, because a bar's start is the sum of
    // the lengths before it.
    for (int b = 0; b < count && b <= lastBar; ++b) {
        CBar* bar = score->GetBar(b);
        const long barStart = start;
        start += bar->GetLength();
        if (b < firstBar) continue;
        CTrkBar* tb = score->GetTrkBar(trackIndex_, b);
        if (!tb) continue;
        // An item of type 255 ends the bar's list and is no note itself.
        for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
            // Hidden items and voices not shown are skipped here, so they can be neither hit nor
            // selected by range.
            if (!it->IsNoteOrRawNote() || it->IsHidden() || !score->IsItemInShownVoice(it)) continue;
            auto* note = static_cast<CRawNote*>(it);
            for (int h = 0; h < note->HeadCountField(); ++h) {
                HeadPlace place{b, barStart, tb, note, h, barStart + it->GetPlayStart(h), note->Head(h)->Pitch()};
                if (!f(place)) return;
            }
        }
    }
}

int CPianoRollView::ComputeCentrePitch() const {
    if (!GetZelDocument()) return 72;
    // Both start outside the pitch range, so the first head sets both; high still at -1 means the
    // track has no notes to show.
    int low = 128, high = -1;
    ForEachHead(0, INT_MAX, [&](const HeadPlace& p) {
        low = std::min(low, p.pitch);
        high = std::max(high, p.pitch);
        return true;
    });
    if (high < 0) return 72;
    const int v = VisibleRows();
    if (v <= 0) return high;
    // Puts the middle of the notes' range at the middle of the window. With notes from 60 to 72
    // and 20 rows, the spare 8 are halved and the top note is 76. A range too tall for the window
    // makes the term negative: 40 to 100 gives 80. The result is not below the row count, which is
    // the lowest scroll position.
    return std::max(0, std::min(127, std::max(v, high + (v - (high - low)) / 2)));
}

// --- notes ------------------------------------------------------------------------------------

RECT CPianoRollView::GetNoteRect(CBarItem* item, int head, long barStart) const {
    // The left and right edges are both converted from times, so notes that follow each other meet
    // without rounding gaps. The height is one pixel less than the row: with topNote_ 72 and rows
    // of 10, pitch 70 goes from 20 to 29.
    auto* note = static_cast<CRawNote*>(item);
    const long start = barStart + item->GetPlayStart(head);
    const int h = KeyHeight();
    RECT r;
    r.left = TimeToX(start);
    r.right = TimeToX(start + sequencer::ShownLength(note->Head(head)->Duration(), percussion_));
    r.top = h * (topNote_ - note->Head(head)->Pitch());
    r.bottom = r.top + h - 1;
    return r;
}

// Returns 0 for a miss, else the part of the note under the point. The click time is filled in on
// a miss too, so callers can use it without a note.
int CPianoRollView::HitTestNote(POINT pt, PianoRollHit* hit) const {
    PianoRollHit found;
    found.clickTime = origin_ + XToTicks(pt.x);
    int zone = 0;
    if (GetScore() && IsWindow()) {
        RECT client;
        GetClientRect(&client);
        const int pitch = PitchAtY(pt.y);
        // The search reaches kLookBack ticks beyond both edges, because a note that starts left of
        // the window can still extend into it.
        const int first = BarAtTime(origin_ - CPianoRollView::kLookBack);
        const int last = BarAtTime(origin_ + XToTicks(client.right) + CPianoRollView::kLookBack);
        long best = LONG_MIN;
        int bestLength = 0;
        ForEachHead(first, last, [&](const HeadPlace& p) {
            if (p.barStart < origin_ - CPianoRollView::kLookBack || p.pitch != pitch) return true;
            const int length = sequencer::ShownLength(p.note->Head(p.head)->Duration(), percussion_);
            // Where notes overlap, the one that starts last wins, and among equal starts the one
            // the walk meets last.
            if (pt.x < TimeToX(p.start) || pt.x > TimeToX(p.start + length) || p.start < best) return true;
            best = p.start;
            bestLength = length;
            found.bar = p.bar;
            found.barStart = p.barStart;
            found.trkBar = p.trkBar;
            found.item = p.note;
            found.head = p.head;
            return true;
        });
        if (found.item) {
            const long c = found.clickTime, s = best, l = bestLength;
            // Drum notes have two halves, other notes three thirds. A note of 480 ticks from 0
            // gives zone 1 up to 160, zone 2 up to 320 and zone 3 after that; a drum note of 60
            // changes after 30.
            if (percussion_)
                zone = c > s + l / 2 ? 2 : 1;
            else
                zone = c > s + 2 * l / 3 ? 3 : c > s + l / 3 ? 2 : 1;
        }
    }
    if (hit) *hit = found;
    return zone;
}

// Works from the note's present pitch, offset and length, so a note about to move must be
// invalidated before the change as well. The extra pixel on the right and at the bottom takes in
// the edge.
void CPianoRollView::InvalidateNote(CBarItem* item, int head, long barStart) {
    if (!IsWindow() || !item) return;
    RECT r = GetNoteRect(item, head, barStart);
    r.right += 1;
    r.bottom += 1;
    InvalidateRect(&r, TRUE);
}

// Finds its notes by their selection flags, so it has to run before the selection is cleared. Only
// bars near the visible part are walked.
void CPianoRollView::InvalidateSelectedNotes() {
    if (!IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    const long from = std::max(0L, origin_ - CPianoRollView::kLookBack), to = origin_ + XToTicks(client.right);
    ForEachHead(BarAtTime(from), BarAtTime(to), [&](const HeadPlace& p) {
        if (!p.note->IsSelectedBit() || !p.note->Head(p.head)->IsSelected()) return true;
        const long end = p.start + sequencer::ShownLength(p.note->Head(p.head)->Duration(), percussion_);
        if (p.start >= from && end <= to) InvalidateNote(p.note, p.head, p.barStart);
        return true;
    });
}

// --- the track and the corner text ----------------------------------------------------------------

void CPianoRollView::RefreshTrack() {
    CZelDoc* doc = GetZelDocument();
    // Without a document the index is -1; GetShownTrack then gives null and the walks find
    // nothing.
    trackIndex_ = doc ? doc->location.trackIndex : -1;
    CTrack* track = GetShownTrack();
    percussion_ = track && track->IsPercussionStaff();
    // Set anew on each track change: a drum note has one fixed length, other tracks start with
    // 480.
    newNoteLength_ = percussion_ ? kShortest : 480;
    if (frame_)
        if (CPianoRollLabelView* strip = frame_->GetLabelView(); strip && strip->IsWindow()) strip->Invalidate();
    if (IsWindow()) Invalidate();
}

void CPianoRollView::SetDocument(CZelDoc* doc) {
    CSplitterView::SetDocument(doc);
    // The same document again keeps the scroll position, the track and the drawing settings.
    if (doc == shownDocument_) return;
    shownDocument_ = doc;
    origin_ = 0;
    cursorTime_ = 0;
    dragImage_ = DragImage{};
    // The track has to be known before the starting pitch is worked out, since that walks the
    // shown track's notes.
    RefreshTrack();
    newNoteVelocity_ = 100;
    // The window may have no height yet. The flag then stays set and OnSize does the centring at
    // the first usable size.
    centrePending_ = true;
    ApplyStartingPitch();
}

void CPianoRollView::ApplyStartingPitch() {
    const int v = VisibleRows();
    // The flag is cleared only once there are rows to count, so the centring happens once per
    // document and later resizing keeps the user's scroll position.
    if (!centrePending_ || v <= 0) return;
    centrePending_ = false;
    // The row's scroll position that puts the starting pitch in the top row.
    const int centre = ComputeCentrePitch();
    // Going through the scroll position keeps the top note within what the scroll bar can show.
    // With 20 rows, pitch 76 gives position 71 and comes back as 76; with 90 rows, pitch 72 is
    // held at position 127 and becomes 90.
    const int pos = std::min(127, 127 - centre + v);
    SetTopNote(std::min(127, 127 - pos + std::min(v, 127)));
    if (frame_)
        if (CPianoRollLabelView* strip = frame_->GetLabelView()) strip->SetTopNote(topNote_);
    UpdateVScrollBar();
    if (IsWindow()) Invalidate();
}

void CPianoRollView::OnSize(UINT type, int cx, int cy) {
    // The rows are counted from the new height, so the starting pitch is applied first and the
    // scroll bar then gets its range and position from the result.
    CSplitterView::OnSize(type, cx, cy);
    ApplyStartingPitch();
    UpdateVScrollBar();
}

void CPianoRollView::UpdateVScrollBar() { sequencer::SetKeyScrollBar(GetScrollBarCtrl(SB_VERT), VisibleRows(), topNote_); }

// A negative time or pitch means there is none to show. With neither, the old text stays unless
// force is set, which clears it.
void CPianoRollView::ShowPositionText(long time, int pitch, bool force) {
    if (time < 0 && pitch < 0 && !force) return;
    g_sequencer.lastShownTime = time < 0 ? 0x7FFFFFFF : time;
    g_sequencer.lastShownPitch = pitch;
    std::string text;
    if (time >= 0) text = sequencer::BarBeatTickText(GetScore(), time);
    if (pitch >= 0) {
        char name[128] = {};
        CTrack* track = GetShownTrack();
        if (track && GetMidiOutPorts())
            GetMidiOutPorts()->GetNoteName(track->GetDevice(), track->GetVoiceChannel(0),
                                           std::uint32_t(track->GetVoicePatch(0)), pitch, name, sizeof name);
        char buffer[200];
        // The time and the key take a line each. At time 0 with pitch 60 the first line is
        // "1:1:000" and the second ends in "(60)".
        std::snprintf(buffer, sizeof buffer, "%s\n%s (%d)", text.c_str(), name, pitch);
        text = buffer;
    }
    if (frame_) frame_->SetEmptyPaneText(text.c_str());
}

// Uses the same corner pane as the position text, so each replaces the other.
void CPianoRollView::ShowLengthText(bool show, long length) {
    if (!frame_) return;
    frame_->SetEmptyPaneText(show ? std::to_string(length).c_str() : "");
}

// Velocity 0 stops the key; the strip ends each key it sounded that way, with the voice passed in.
void CPianoRollView::SoundNote(int pitch, int velocity, int voice) const {
    if (CTrack* track = GetShownTrack()) track->SoundNote(pitch, velocity, voice, false);
}

// Call this after the selection has changed. This pane is not redrawn here, so callers invalidate
// the notes concerned themselves; only the other panes are refreshed.
void CPianoRollView::SelectionChanged() {
    CZelDoc* doc = GetZelDocument();
    if (!doc) return;
    doc->SetSelectionView(this);
    doc->OnCommandRange(CSelect::kSelectionChangedCommand);
    if (frame_) frame_->InvalidateOtherPanes(this);
}

// --- edits ------------------------------------------------------------------------------------

void CPianoRollView::EraseNoteAt(POINT pt) {
    PianoRollHit hit;
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    if (!doc || !score || !HitTestNote(pt, &hit)) return;
    // The erase command receives nothing but its id, so the note to erase is set first: the
    // current bar, the current track bar and the hit fields of g_model. All of it must be in place
    // before the command runs.
    doc->SetCurrentBar(hit.bar, false);
    hit.trkBar->SetCurrent();
    g_model.hitItem = hit.item;
    g_model.hitBar = score->GetBar(hit.bar);
    g_model.hitTrkBar = hit.trkBar;
    g_model.hitPart = std::int16_t(hit.head);
    g_model.hitKind = 0;
    g_model.hitTool = 0;
    doc->OnCommandRange(kEraseCommand);
    Invalidate();
    if (frame_) frame_->InvalidateOtherPanes(this);
}

bool CPianoRollView::InsertDrawnNote(const DrawnNote& note) {
    CZelDoc* doc = GetZelDocument();
    CScore* score = GetScore();
    if (!doc || !score || !GetShownTrack() || score->GetBarCount() <= 0) return false;
    // Finds the bar the note starts in. b reaches count when the start lies at or past the end of
    // the score, and bars then have to be appended.
    int b = 0;
    long barStart = 0;
    const int count = score->GetBarCount();
    while (b < count && note.start >= barStart + score->GetBar(b)->GetLength()) barStart += score->GetBar(b++)->GetLength();
    const bool append = b >= count;
    // Appended bars change the bar count: the step keeps the whole score, with every track's
    // bars (without them the appended bars' notes were gone after an undo and a redo).
    CScoreTask* task = sequencer::NewBarsUndoTask(*score, kInsertNoteName, std::min(b, count - 1), std::min(b, count - 1));
    // SaveAll has to come before the first bar is inserted. If it fails, the step is dropped again
    // and the score is left alone.
    if (task && append && !task->SaveAll()) {
        doc->DropNewestUndo();
        task = nullptr;
    }
    if (!task) return false;
    // The snapshot is swapped in before the step is dropped, as the step holds it. Every failure
    // after this point has to leave through here, since bars may already have been added.
    auto fail = [&] {
        task->SwapSnapshot();
        doc->DropNewestUndo();
        ReportErrorCode(kErrOutOfMemory);
        return false;
    };
    if (append) {
        // Steps back to the last existing bar and adds bars until one holds the start. With two
        // bars of 1920 and a start of 5000, barStart goes from 3840 back to 1920, then one new bar
        // of that length moves it to 3840 and the note lands at 1160 in it.
        barStart -= score->GetBar(count - 1)->GetLength();
        b = count - 1;
        while (note.start >= barStart + score->GetBar(b)->GetLength()) {
            barStart += score->GetBar(b)->GetLength();
            if (!score->InsertBar(b + 1)) return fail();
            ++b;
        }
    }
    // Fetched only after the appending, when b is the bar that really takes the note.
    CTrkBar* tb = score->GetTrkBar(trackIndex_, b);
    if (!tb) return fail();
    tb->SetCurrent();
    PerformanceEvent event;
    // The event's time counts from its bar's start, not from the start of the score.
    event.time = std::int32_t(note.start - barStart);
    event.voice = note.voice & 7;
    event.duration = note.length;
    event.key = note.pitch;
    event.byte9 = note.velocity;
    if (!tb->AddPerformanceNote(event)) return fail();
    // The new record: the note of the voice at that time and pitch that was not there before.
    CBarItem* added = nullptr;
    // AddPerformanceNote does not hand back the item, so it is looked up by time, voice and first
    // head's pitch. The loop has no break: of several matches the last in the list is taken.
    for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem())
        if (it->TypeCode() == CRawNote::kType && !it->IsRemoved() && it->TimeField() == event.time &&
            it->VoiceField() == event.voice && static_cast<CRawNote*>(it)->Head(0)->Pitch() == note.pitch)
            added = it;
    if (CBar* bar = score->GetBar(b)) bar->Respace();
    // The new note is the selection, as a note entered in the score is.
    if (CSelect* select = doc->GetSelection(); select && added) {
        // The old selection's notes are invalidated while their flags are still set; ClearAll then
        // makes room for the new note alone.
        InvalidateSelectedNotes();
        select->ClearAll();
        select->SelectItem(added, 0, tb, true);
    }
    task->Redraw();
    Invalidate();
    // Comes last, so that the other panes redraw with the note and the new selection in place.
    SelectionChanged();
    return true;
}

bool CPianoRollView::ApplyDraggedNote(CBarItem* item, int head, CTrkBar* trkBar, const DrawnNote& drawn) {
    CScore* score = GetScore();
    if (!score || !item || !trkBar) return false;
    const int b = trkBar->GetBarIndex();
    // The undo step is taken before the head is touched. One bar is enough, because the note stays
    // in its bar's list even when it is dragged.
    CScoreTask* task = sequencer::NewBarsUndoTask(*score, kChangeNotesName, b, b);
    if (!task) return false;
    trkBar->SetCurrent();
    long barStart = 0;
    for (int i = 0; i < b; ++i) barStart += score->GetBar(i)->GetLength();
    auto* note = static_cast<CRawNote*>(item);
    NoteHead* h = note->Head(head);
    h->SetDuration(drawn.length);
    // The item keeps its place in the bar and only this head's offset takes up the move. With the
    // bar at 1920, the item at 480 and a drop at 2430, the offset is 30. Dropping it before the
    // item's place gives a negative offset.
    h->SetStartOffset(std::int16_t(drawn.start - barStart - item->TimeField()));
    if (h->Pitch() != drawn.pitch) {
        // Only this head is marked while it moves; the others keep their selection.
        std::vector<bool> selected;
        // TransposeSelected works on marked heads, so the dragged one is marked and the rest of
        // the chord is not. The old flags are kept to be put back.
        for (int i = 0; i < note->HeadCountField(); ++i) {
            selected.push_back(note->Head(i)->IsSelected());
            note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, i == head);
        }
        // The remaining distance is worked out anew on each pass, in case one call does not land
        // on the wanted pitch. A pass that changes nothing ends the loop, and the guard bounds it
        // if the pitch goes back and forth. A pitch not reached is no failure: the method still
        // returns true.
        for (int guard = 0; guard < 128 && note->Head(head)->Pitch() != drawn.pitch; ++guard) {
            const int before = note->Head(head)->Pitch();
            note->TransposeSelected(int(drawn.pitch) - before, 2);
            if (note->Head(head)->Pitch() == before) break;
        }
        // Gives every head its earlier flag back, so the drag leaves the user's selection as it
        // was.
        for (int i = 0; i < note->HeadCountField(); ++i)
            note->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, selected[std::size_t(i)]);
    }
    // The spacing is renewed after all changes to the head and before anything is redrawn.
    if (CBar* bar = score->GetBar(b)) bar->Respace();
    task->Redraw();
    Invalidate();
    if (frame_) frame_->InvalidateOtherPanes(this);
    return true;
}
