/*
 * Runs the transport: OnCommand starts or stops a pass, Poll keeps it going and Stop ends it.
 * Start fixes the start point, the undo task and the recorder, after which StartClock lets the
 * MIDI clock run or takes it all back. While recording, Poll turns finished bars into score items
 * through ConvertBars, and Stop converts the rest before finishRecording splits and transcribes
 * them. Tapped tempi are instead written in one go by InsertTapTempi. The transport state must be
 * set before Start, which copies it to stateAtStart_; the later steps go by that copy.
 */
#include "app/TapeDeck.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/Transcriber.h"
#include "framework/Arith.h"
#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/ItemArray.h"
#include "model/NoteSize.h"
#include "model/Playback.h"
#include "model/PlaybackHooks.h"
#include "model/PlaybackMarks.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "view/ViewGlobals.h"

namespace {

constexpr int kStartGrid = 120;       // a start tick is a multiple of a sixteenth note
constexpr int kRefreshTicks = 10;     // the display refresh, in 1/60 s
constexpr int kGenerateAhead = 240;   // ticks the poll moves generation on
constexpr int kTempoDataKind = 8;     // the MIDI data view's tempo
// Track flag set by Start on the tracks being recorded and cleared by endRecordMarks.
constexpr std::uint8_t kRecordReplace = 0x80;
constexpr int kProgressBars = 64;      // more recorded bars than this show the progress dialog
constexpr int kProgressDialog = 276;
constexpr int kRefreshViews = 4319;
constexpr UINT kKeepTemposQuestion = 8010;

// The modeless dialog that says the recorded bars are being converted.
std::unique_ptr<CDialog> OpenProgressDialog() {
    auto dialog = std::make_unique<CDialog>();
    // The caller goes on without a dialog when this gives null.
    if (!dialog->Create(kProgressDialog, nullptr)) return nullptr;
    dialog->ShowWindow(SW_SHOW);
    dialog->UpdateWindow();
    return dialog;
}

// The tick at which a shortened bar's music begins: a bar of 1920 ticks with a shortfall of 1440
// has only its last 480. No bar gives 0.
int PickupOffset(const CBar* bar) { return bar ? bar->GetShortfall() : 0; }

}  // namespace

CTapeDeck::CTapeDeck(CMidi* midi, Performer* performer) : midi_(midi), performer_(performer) {}

void CTapeDeck::SetDocument(CZelDoc* document) {
    // A request made during playback is silently ignored, so the pass keeps its document and
    // score.
    if (PlaybackRunning()) return;
    document_ = document;
    score_ = document ? document->GetScore() : nullptr;
}

// state | 2500            | 2502      | 2504                     | 2501      | 2503
// 0     | 2 (3: tempo), go | 1, go     | locate to bar 0, 1, go   | nothing   | nothing
// 1-3   | stop, 0          | stop, 0   | stop, 0                  | stop, 0   | nothing
void CTapeDeck::OnCommand(int id) {
    switch (id) {
    case kRecord:
    case kPlay:
    case kPlayFromStart: {
        if (!document_) return;
        nextRefresh_ = GetTicks();
        // Any of the three start commands stops a running pass instead of starting another.
        if (GetTransportState() != kStopped) {
            OnCommand(kStop);
            return;
        }
        CScore* score = document_->GetScore();
        if (!score || score->GetBarCount() <= 0 || !midi_ || !performer_) return;
        // A reference, so the changes below move the document's own insertion point, from which
        // Start then takes the start position.
        ScoreLocation& at = document_->location;
        if (id == kPlayFromStart) {
            document_->SetCurrentBar(0, false);
            at.time = PickupOffset(score->GetBar(0));
            SetTransportState(kPlaying);
        } else if (id == kPlay) {
            SetTransportState(kPlaying);
        } else {
            SetTransportState(g_preferences.Byte(Preferences::kDataType) == kTempoDataKind ? kTempoRecording
                                                                                          : kRecording);
            // A recording begins at the start of the bar, wherever in it the insertion point was.
            at.time = 0;
        }
        const int bar = std::clamp<int>(at.barIndex, 0, score->GetBarCount() - 1);
        // A time before the music of a shortened bar is moved up to where that music starts.
        if (at.time < PickupOffset(score->GetBar(bar))) at.time = PickupOffset(score->GetBar(bar));
        Start();
        StartClock();
        return;
    }
    case kStop:
        if (!document_ || GetTransportState() == kStopped) return;
        // Stop runs while the state still says playing or recording; the state changes only
        // afterwards.
        Stop();
        SetTransportState(kStopped);
        return;
    default:
        return;
    }
}

void CTapeDeck::Start() {
    stateAtStart_ = GetTransportState();
    score_ = document_->GetScore();
    // Poll and Stop convert recorded bars only while the code is 0, so an error left from an
    // earlier pass would spoil this one.
    SetErrorCode(0);
    countOffBars_ = 0;
    punchedIn_ = punchedOut_ = false;
    const bool recording = stateAtStart_ == kRecording || stateAtStart_ == kTempoRecording;
    const int countBars = g_preferences.Word(Preferences::kCountBars);
    if (recording) {
        if (g_preferences.Byte(Preferences::kThruEnabled)) g_model.thruChangePending = true;
        // Without punch-in, the count-off bars are used only if one of the clicks is on.
        if (!punch_) {
            if (g_preferences.Byte(Preferences::kClickInRecord) || g_preferences.Byte(Preferences::kClickInCountoff))
                countOffBars_ = std::max(0, countBars);
        } else if (countBars > 0) {
            // With punch-in, the lead-in is played from the score where it has enough bars. With 2
            // count bars, a punch at bar 5 starts at bar 3 with no count-off; a punch at bar 1
            // gives -1, so one bar is counted off and playback starts at bar 0.
            int bar = playRange_.fromBar - countBars;
            if (bar < 0) {
                countOffBars_ = -bar;
                bar = 0;
            }
            document_->SetCurrentBar(bar, false);
        }
    }

    // The start point: the insertion point, rounded down to a sixteenth.
    location_ = document_->location;
    track_ = std::clamp<int>(location_.trackIndex, 0, std::max(0, score_->GetTrackCount() - 1));
    voice_ = location_.voice;
    startBar_ = std::clamp<int>(location_.barIndex, 0, score_->GetBarCount() - 1);
    CBar* bar = score_->GetBar(startBar_);
    startTick_ = int(location_.time);
    if (PickupOffset(bar) > 0) {
        startTick_ = PickupOffset(bar);
    } else if (startTick_ >= bar->GetLength()) {
        // An insertion point at or past the bar's end means the start of the next bar; in the last
        // bar it falls back to the last tick.
        if (startBar_ + 1 < score_->GetBarCount()) {
            ++startBar_;
            startTick_ = 0;
        } else {
            startTick_ = bar->GetLength() - 1;
        }
    }
    // Tick 500 becomes 480, and 1919 becomes 1800.
    startTick_ = std::max(0, startTick_ - startTick_ % kStartGrid);
    // Read again because startBar_ may have moved on; the count-off length below depends on it.
    bar = score_->GetBar(startBar_);

    // A plain playback pass keeps this null, so there is no undo step to take back.
    undoTask_ = nullptr;
    if (stateAtStart_ == kRecording) {
        conversionBar_ = startBar_;
        splitPitch_ = -1;
        CTrack* track = score_->GetTrack(track_);
        if (track) track->SetTrackFlags(track->GetTrackFlags() | kRecordReplace);
        // Splitting needs the upper staff of a grand staff, with the lower one as the next track.
        // A split pitch of -1 means no split, and the later steps test for that.
        if (g_preferences.Byte(Preferences::kSplitEnabled) && track && track->IsGrandStaffTop()) {
            if (CTrack* lower = score_->GetTrack(track_ + 1)) lower->SetTrackFlags(lower->GetTrackFlags() | kRecordReplace);
            splitPitch_ = g_preferences.Byte(Preferences::kSplitPitch);
        }
        const int lastTrack = splitPitch_ >= 0 ? track_ + 1 : track_;
        // Covers only the start bar for now; ConvertBars saves further bars as it reaches them.
        undoTask_ = score_->NewUndoTask(kRecord, track_, startBar_, lastTrack, startBar_);
        recorder_.Begin(score_, playRange_, track_, voice_, startBar_, splitPitch_);
    } else if (stateAtStart_ == kTempoRecording) {
        undoTask_ = score_->NewUndoTask(kRecord, track_, startBar_, track_, startBar_);
    }

    PlayRange range = playRange_;
    // Limits a copy to the tracks the score has and leaves playRange_ as the user set it.
    range.lastTrack = std::int16_t(std::min<int>(playRange_.lastTrack, score_->GetTrackCount() - 1));
    performer_->Start(score_, range, startBar_, startTick_, true, true);
    // In ticks: two count-off bars of 1920 give 3840. It is set before StartClock starts the
    // clock.
    midi_->SetCountOff(countOffBars_ * bar->GetMeterLength());
    performer_->StartMetronome();
}

void CTapeDeck::StartClock() {
    g_view.lastPlayBeat = -1;
    if (midi_->StartPlayback()) {
        g_playbackHooks.PlaybackStarted();
        return;
    }
    // The clock cannot run: nothing plays, and a recording's undo step goes again.
    performer_->Stop();
    endRecordMarks();
    if (undoTask_ && document_) {
        // The old content goes back into the score before the entry is dropped, and the pointer is
        // then cleared so that nothing uses the dropped task.
        undoTask_->SwapSnapshot();
        document_->DropNewestUndo();
        undoTask_ = nullptr;
    }
    SetTransportState(kStopped);
}

// Clears the flag on the recorded track and, with a split, on the one below it. It acts only for a
// note recording and goes by stateAtStart_.
void CTapeDeck::endRecordMarks() {
    if (stateAtStart_ != kRecording || !score_) return;
    for (int t : {track_, splitPitch_ >= 0 ? track_ + 1 : -1})
        if (CTrack* track = t >= 0 ? score_->GetTrack(t) : nullptr)
            track->SetTrackFlags(track->GetTrackFlags() & std::uint8_t(~kRecordReplace));
}

// Does nothing once stopped. It generates events ahead for any kind of pass; the conversion and
// the punch messages are for note recording only.
void CTapeDeck::Poll() {
    if (GetTransportState() == kStopped || !score_) return;
    if (PlaybackRunning()) performer_->GenerateAhead(kGenerateAhead);
    if (stateAtStart_ != kRecording) return;
    if (GetErrorCode() == 0 && midi_->GetCountOff() == 0) {
        // The recorded bars go into the playing score under the play lock.
        std::lock_guard<std::recursive_mutex> lock(performer_->PlayLock());
        // The bar being played is still filling, so conversion ends one before it: in bar 7, bars
        // up to 6 are done.
        ConvertBars(performer_->GetPlayBar() - 1);
    }
    if (!punch_) return;
    int bar = 0, beat = 0, tick = 0;
    GetPlayPosition(&bar, &beat, &tick);
    const CBar* b = score_->GetBar(std::clamp(bar, 0, score_->GetBarCount() - 1));
    // Beat 2 with 480-tick beats and tick 30 gives 990.
    const int inBar = beat * (b ? b->GetBeatLength() : 480) + tick;
    // The end is tested first, so the next branch means inside the range. Both messages are sent
    // again at each poll for as long as the position stays there; the timed refresh is for the
    // lead-in before the range.
    if (playRange_.IsAtOrAfterEnd(bar, inBar)) {
        if (sink_) sink_(kPunchOut);
    } else if (!playRange_.IsBefore(bar, inBar)) {
        if (sink_) sink_(kPunchIn);
    } else if (GetTicks() >= nextRefresh_) {
        nextRefresh_ = GetTicks() + kRefreshTicks;
        if (sink_) sink_(kRefresh);
    }
}

// conversionBar_ lives on between calls, so each bar is converted once and a call with an earlier
// lastBar does nothing. False means that a step failed, and Stop then takes the recording back.
bool CTapeDeck::ConvertBars(int lastBar) {
    if (!undoTask_ || !score_) return true;
    for (; conversionBar_ <= lastBar; ++conversionBar_) {
        const int b = conversionBar_;
        // A recording that runs past the end of the score gets new bars as needed.
        while (score_->GetBarCount() <= b)
            if (!score_->AppendBar(false)) return false;
        const int lastTrack = splitPitch_ >= 0 ? track_ + 1 : track_;
        // The old content is saved before anything in the bar is cleared, or undo could not bring
        // it back.
        if (b >= playRange_.fromBar)
            for (int t = track_; t <= lastTrack; ++t)
                if (!undoTask_->SaveTrackBar(t, b)) return false;
        if (b >= playRange_.fromBar && b <= playRange_.toBar) {
            // Only the outer bars are cut. For a range from bar 2 tick 480 to bar 4 tick 960, bar
            // 2 is cleared from 480 on, bar 3 whole and bar 4 up to but not including 960.
            const int from = b == playRange_.fromBar ? playRange_.fromTick : 0;
            const int to = b == playRange_.toBar ? playRange_.toTick : 0x7FFFFFFF;
            for (int t = track_; t <= lastTrack; ++t)
                if (!clearForRecording(t, b, from, to)) return false;
            // Comes after the clearing, so that the newly recorded notes are not removed with the
            // old ones.
            if (!recorder_.DrainQueue(b)) return false;
        }
    }
    return true;
}

void CTapeDeck::Stop() {
    // The insertion point stays where playback stopped: the position is read before the stop
    // ends the performance, which takes the play position away.
    int bar = 0, beat = 0, tick = 0;
    if (score_ && score_->GetBarCount() > 0) score_->GetPlayBarBeat(&bar, &beat, &tick);
    midi_->StopPlayback();
    if (score_ && score_->GetBarCount() > 0) {
        bar = std::max(bar, 0);
        const CBar* b = score_->GetBar(bar);
        const int time = beat * b->GetBeatLength() + tick;
        if (document_->location.barIndex != bar) document_->SetCurrentBar(bar, false);
        document_->location.time = time;
        // The same point in 1024ths of the bar: tick 960 of 1920 gives 512.
        document_->location.position = std::int16_t(MulDiv(time, 1024, std::max(1, b->GetLength())));
    }
    if (stateAtStart_ == kTempoRecording) {
        InsertTapTempi();
        midi_->ClearTapTempos();
        undoTask_ = nullptr;
        return;
    }
    if (stateAtStart_ != kRecording) return;
    endRecordMarks();
    // Includes the bar in which playback stopped, which Poll had left out.
    const int endBar = performer_->GetPlayBar();
    if (GetErrorCode() == 0 && ConvertBars(endBar)) {
        finishRecording(endBar);
    } else if (undoTask_) {
        undoTask_->SwapSnapshot();
        // Drops the entry only if it is this recording's own, so that another undo step is not
        // lost.
        if (document_->GetUndoCount() > 0 && document_->GetUndoEntry(document_->GetUndoCount() - 1) == undoTask_)
            document_->DropNewestUndo();
        ReportErrorCode(100);
    }
    undoTask_ = nullptr;
}

// Marks the old items from tick from up to, but not including, to. Removed items and voices not
// shown are left alone, and a missing track bar counts as success. Items are marked rather than
// unlinked, so the walk can go on from each.
bool CTapeDeck::clearForRecording(int track, int bar, int from, int to) {
    CTrkBar* tb = score_->GetTrkBar(track, bar);
    if (!tb) return true;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !score_->IsVoiceShown(item->GetVoice())) continue;
        const int time = item->GetTime();
        if (time < from || time >= to) continue;
        // An item that reaches into later bars has those bars saved before it can be marked.
        if (item->GetBarSpan() > 0) item->SaveSpannedBars();
        if (MidiRecorder::IsFilteredItem(*item)) item->MarkRemoved();
    }
    return true;
}

void CTapeDeck::finishRecording(int endBar) {
    const int lastTrack = splitPitch_ >= 0 ? track_ + 1 : track_;
    showedProgress_ = false;
    endBar = std::min(endBar, score_->GetBarCount() - 1);
    // The split comes before transcription, so that each staff is transcribed with its own notes.
    if (splitPitch_ >= 0)
        for (int b = startBar_; b <= endBar; ++b)
            if (CTrkBar* tb = score_->GetTrkBar(track_, b)) {
                tb->SetCurrent();
                tb->SplitToNextTrack(track_, splitPitch_);
                tb->SortItems();
            }
    if (g_preferences.Byte(Preferences::kTranscribe)) {
        StartWaitCursor(true);
        std::unique_ptr<CDialog> progress;
        // With a start at bar 0 the dialog first appears when the end bar is 65.
        if (endBar > startBar_ + kProgressBars) progress = OpenProgressDialog();
        showedProgress_ = progress != nullptr;
        Transcriber& t = g_edit.transcriber;
        // The mask keeps the index within the eight note values.
        t.Setup(score_, notesize::kValueTicks[g_preferences.Word(Preferences::kQuantizeIndex) & 7], true, true,
                g_preferences.Byte(Preferences::kOneVoice) == 0);
        for (int track = track_; track <= lastTrack; ++track) t.Run(track, startBar_, endBar, document_->location.voice);
        if (progress) progress->DestroyWindow();
        // Bars are respaced once all tracks are transcribed, since a bar holds the items of them
        // all.
        for (int b = startBar_; b <= endBar; ++b)
            if (CBar* bar = score_->GetBar(b)) bar->Respace();
        StartWaitCursor(false);
    }
    document_->OnCommandRange(kRefreshViews);
    document_->InvalidatePanes();
}

// Writes one tempo mark per tapped beat, from the start bar on. No undo task, no taps or a "no"
// from the user counts as success; false means that a save or an insertion failed. Taps beyond the
// last bar are dropped.
bool CTapeDeck::InsertTapTempi() {
    if (!undoTask_) return true;
    std::vector<std::uint32_t> tempi = midi_->TapTempos();
    if (tempi.empty()) return true;
    std::string question;
    fw::LoadStringResource(kKeepTemposQuestion, question);
    if (AfxMessageBox(question.c_str(), MB_YESNO) != IDYES) return true;
    std::size_t next = 0;
    alignas(8) std::uint8_t buffer[CTempo::kSize + 16] = {};
    for (int b = startBar_; b < score_->GetBarCount() && next < tempi.size(); ++b) {
        CBar* bar = score_->GetBar(b);
        if (!undoTask_->SaveBar(b)) return false;
        // Fetched again instead of relying on the pointer from before the save.
        bar = score_->GetBar(b);
        if (CItemArray* items = bar->GetItemArray())
            for (int i = 0; i < items->GetCount(); ++i) {
                CScoreItem* it = items->GetItem(i);
                if (!it) continue;
                auto* item = static_cast<CBarItem*>(it);
                if (item->IsRemoved()) continue;
                // The tempo marks already in the bar go, along with expressions that set a tempo,
                // so that they do not compete with the tapped ones.
                if (item->IsTempo() || (item->IsExpression() && CExpression::Of(item)->GetKind() == CExpression::kTempoKind))
                    item->MarkRemoved();
            }
        // At least 1, as the beat is both a divisor and the step of the loop below.
        const int beat = std::max(1, int(bar->GetBeatLength()));
        int unit = 3;
        bool dotted = false;
        // Looks for the note value that equals the beat, plain or dotted: a beat of 720 is a value
        // of 480 and its half. Without a match, code 3 undotted stays.
        for (int code = 0; code < 8; ++code) {
            if (notesize::kValueTicks[code] == beat) unit = code, dotted = false;
            if (notesize::kValueTicks[code] * 3 / 2 == beat) unit = code, dotted = true;
        }
        for (int pos = bar->GetShortfall(); pos < bar->GetLength() && next < tempi.size(); pos += beat) {
            // Converts from beats of 480 ticks to the bar's own beat: 120 with a beat of 720
            // becomes 80.
            CTempo* mark = MakeTempoItem(buffer, MulDiv(int(tempi[next]), 480, beat));
            const bool first = next == 0;
            ++next;
            // The note value goes in from bit 4 up; of the old low bits only 0, 1 and 3 are kept.
            std::uint8_t flags = std::uint8_t((unit << 4) | (rec::Get<std::uint8_t>(mark, CTempo::kUnit) & 0x0B));
            if (dotted) flags |= CTempo::kDottedBit;
            // Only the first mark is displayed; the others set the tempo without cluttering the
            // score.
            if (!first) flags &= std::uint8_t(~(CTempo::kMetronomeShownBit | CTempo::kTextShownBit));
            rec::Put<std::uint8_t>(mark, CTempo::kUnit, flags);
            // next has already moved on, hence the index one back.
            mark->SetValue(MulDiv(int(tempi[next - 1]), 480, beat));
            mark->SetTimeField(std::int16_t(pos));
            if (!bar->InsertItemSorted(mark)) return false;
        }
    }
    document_->ShowInsertionPoint(startBar_, false);
    return true;
}
