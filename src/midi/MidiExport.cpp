#include "midi/MidiExport.h"

#include <array>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/FileDialog.h"
#include "midi/Performer.h"
#include "model/TaskMakers.h"
#include "model/Bar.h"
#include "model/Playback.h"
#include "model/PlaybackMarks.h"
#include "model/TrkBar.h"
#include "model/DocumentStandIns.h"
#include "InstrMgr/PatchHelpers.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"
#include "platform/Theory.h"

// --- the capturing device layer -----------------------------------------------------------------

CMidiFile& CMidiRedirect::OpenTrack(int track) {
    std::unique_ptr<CMidiFile>& file = files_.at(std::size_t(track));
    file = std::make_unique<CMidiFile>();
    file->BeginTrack();
    return *file;
}

CMidiFile* CMidiRedirect::TrackFile(int track) {
    return track >= 0 && std::size_t(track) < files_.size() ? files_[std::size_t(track)].get() : nullptr;
}

CMidiFile* CMidiRedirect::Target() {
    CMidiFile* file = performer_ ? TrackFile(performer_->SourceTrack()) : nullptr;
    if (file) file->currentTick = std::max(file->lastTick, tick_);
    return file;
}

bool CMidiRedirect::SendEvent(int, const ChannelMessage& record) {
    if (CMidiFile* file = Target()) file->WriteChannel(record.status, record.data1, record.data2);
    return true;
}

bool CMidiRedirect::SendStoredList(int port, int channel, const std::vector<std::uint8_t>& list) {
    // The live layer's message list (a status, one or two data bytes, a pause; a pause of
    // 0xFF ends it), its 4-byte bank form too; the file has no time to wait, so the pauses are
    // passed over. A list that runs past its stored bytes writes nothing.
    if (list.size() >= 4 && list[0] == 0xFF) return SendMessageList(port, channel, list.data());
    std::vector<std::array<std::uint8_t, 3>> messages;
    for (std::size_t p = 0;;) {
        if (p + 2 > list.size()) return true;
        const bool twoBytes = (list[p] & 0xE0) == 0xC0;
        const std::size_t next = p + (twoBytes ? 2 : 3);
        if (next + 1 > list.size()) return true;
        messages.push_back({list[p], list[p + 1], twoBytes ? std::uint8_t(0) : list[p + 2]});
        if (list[next] == 0xFF) break;
        p = next + 1;
    }
    const int ch = channel & 15;
    for (const auto& m : messages)
        if (!SendMessage3(port, (m[0] + ch) & 0xFF, m[1], m[2])) return false;
    return true;
}

bool CMidiRedirect::SendPatch(int port, int channel, std::int32_t word, int force) {
    // The bank-select and program bytes the definitions make of the word, written as sent;
    // when they make none, the message list the score's patch table stored for the patch.
    std::uint8_t bytes[4];
    if (word == -1 || BuildPatchBytes(word, bytes, force != 0) == 0 || !score_)
        return CMidi::SendPatch(port, channel, word, force);
    std::vector<std::uint8_t> stored;
    if (!score_->GetStoredPatchData(word, &stored)) return true;
    return SendStoredList(port, channel, stored);
}

bool CMidiRedirect::SendRecord(int, int status, int data1, int data2) {
    if (CMidiFile* file = Target()) file->WriteChannel(status, data1, data2);
    return true;
}

bool CMidiRedirect::SendMessage3(int, int status, int data1, int data2) {
    if (CMidiFile* file = Target()) file->WriteChannel(status, data1, data2);
    return true;
}

bool CMidiRedirect::SendLyric(std::int32_t slot, bool hyphen, bool extender) {
    // A hyphen after the syllable means its word goes on.
    if (CMidiFile* file = Target()) file->WriteLyric(performer_->LyricText(slot), hyphen, extender);
    return true;
}

bool CMidiRedirect::SendKeySignature(int, int keyCode) {
    if (CMidiFile* file = Target()) file->WriteKeySignature(keyCode);
    return true;
}

// --- export ---------------------------------------------------------------------------------------

namespace {

// Which tracks play: with any soloed voice, the tracks that have one; else every track with a
// voice that is not muted.
std::vector<bool> PlayingTracks(CScore& score) {
    const int n = score.GetTrackCount();
    bool anySolo = false;
    for (int t = 0; t < n; ++t)
        for (int v = 0; v < 8; ++v) anySolo = anySolo || score.GetTrack(t)->IsSolo(v);
    std::vector<bool> plays(std::size_t(n), false);
    for (int t = 0; t < n; ++t) {
        CTrack* track = score.GetTrack(t);
        for (int v = 0; v < 8; ++v)
            if (anySolo ? track->IsSolo(v) : !track->IsMuted(v)) plays[std::size_t(t)] = true;
    }
    return plays;
}

void WriteConductorTrack(CZelDoc& doc, CMidiFile& f, Performer& performer) {
    CScore& score = *doc.score;
    f.BeginTrack();
    f.WriteText(0x03, doc.titles[0].lines[0].text);
    // The tempo map in performed order (repeats and jumps as the performer takes them): each
    // bar's own tempo at its start, its tempo marks after.
    performer.Start(&score, 0, 0, 0, 0, false, false);
    std::map<int, std::pair<int, int>> tempi;  // tick -> (bar, quarter tempo)
    int tick = 0;
    const int barCount = score.GetBarCount();
    // The beat unit in force: a quarter at first, then each tempo mark's own.
    int unit = 3;
    bool dotted = false;
    // Every jump mark's pass counter is bounded, so the play order ends; the guard keeps a
    // damaged score's conductor track finite all the same.
    for (int b = barCount ? 0 : -1, guard = 0; b >= 0 && guard < barCount * 64; b = performer.NextBar(b), ++guard) {
        CBar* bar = score.GetBar(b);
        tempi[tick] = {b, TempoToQuarterTempo(bar->GetTempo(), unit, dotted)};
        CBarItem* item = bar->GetFirstItem();
        for (int i = 0; item && i < bar->GetItemCount(); ++i, item = item->NextItem()) {
            if (item->TypeCode() != CBar::kTempoType || item->IsHidden() || item->IsRemoved()) continue;
            const auto* mark = static_cast<CTempo*>(item);
            if (mark->GetBeatUnit() > 0) {
                unit = mark->GetBeatUnit();
                dotted = mark->IsDotted();
            }
            tempi[tick + item->TimeField()] = {b, mark->GetQuarterTempo()};
        }
        // The tempo actions of the bar's expressions (in its tracks' runs): a tempo at the
        // mark, or a ramp from its start tempo to its end tempo over its span in steps of 120
        // ticks, as playback takes it.
        for (int t = 0; t < score.GetTrackCount(); ++t) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            for (CBarItem* x = tb ? tb->GetItems() : nullptr; x && x->TypeCode() != 255; x = x->NextItem()) {
                if (x->TypeCode() != CExpression::kType || x->IsRemoved() || (x->FlagsA() & 0x02)) continue;
                const CExpression* e = CExpression::Of(x);
                if (e->GetKind() != CExpression::kTempoKind) continue;
                const int first = TempoToQuarterTempo(e->GetStartTempo(), unit, dotted);
                const int second = TempoToQuarterTempo(e->GetEndTempo(), unit, dotted);
                const int start = tick + x->TimeField();
                const int endBars = std::max<int>(0, e->GetEndBar());
                if (endBars == 0 && e->GetEndPosition() <= x->PositionField() && first == second) {
                    tempi[start] = {b, first};
                    continue;
                }
                int span = 0;
                for (int k = 0; k < endBars && b + k < barCount; ++k) span += score.GetBar(b + k)->GetLength();
                const int endBar = std::min(b + endBars, barCount - 1);
                const int endLength = score.GetBar(endBar)->GetLength();
                span += int(std::min<std::int64_t>(endLength, std::int64_t(e->GetEndPosition()) * endLength / 1024));
                span = std::max(0, span - x->TimeField() - 1);
                const int steps = span / 120;
                for (int k = 0; k <= steps; ++k) {
                    const int tempo = steps == 0 ? first : first + int(std::int64_t(k) * (second - first) / steps);
                    const int at = steps == 0 ? start : start + int(std::int64_t(k) * span / steps);
                    tempi[at] = {b, tempo};
                }
            }
        }
        tick += bar->GetLength();
    }
    int lastNum = -1, lastDen = -1, lastTempo = -1;
    for (const auto& [at, entry] : tempi) {
        f.currentTick = at;
        CBar* bar = score.GetBar(entry.first);
        const Meter* m = bar->GetMeter();
        if (m->GetNumerator() != lastNum || m->GetDenominator() != lastDen) {
            f.WriteTimeSignature(m->GetNumerator(), m->GetDenominator(), m->GetTicksPerBeat());
            lastNum = m->GetNumerator();
            lastDen = m->GetDenominator();
        }
        if (entry.second != lastTempo) {
            f.WriteTempo(entry.second);
            lastTempo = entry.second;
        }
    }
    f.EndTrack();
}

// The start of a track's chunk: its name, its output port's name and the key of its staff.
void BeginTrackChunk(CScore& score, CMidiFile& f, int t) {
    CTrack* track = score.GetTrack(t);
    char name[256] = {};
    track->GetName(name, false);
    f.WriteText(0x03, name);
    // The instrument name: the output port's, when the track has one.
    if (const int port = track->GetDevice(); port >= 0) {
        char device[256] = {};
        if (score.GetDeviceDisplayName(port, -1, device, sizeof device) && device[0]) f.WriteText(0x04, device);
    }
    int key = track->GetKey();
    if (CLine* line = score.GetLine(0))
        if (CStaff* staff = line->GetStaff(t)) key = staff->GetKey();
    // A track shown at transposed pitch keeps the key it shows: the file takes the sounding one.
    if (track->IsTransposedDisplay() && track->GetTransposition() != 0)
        key = CTheory::GetKeyDegreeStep(key, -track->GetTransposition());
    if (key != 0) f.WriteKeySignature(key);
}

// The chunks of the playing tracks, from one performance in which they alone sound: each
// track's first patches, pans and volumes, then what it plays until the play order ends
// (generation every 120 ticks, the ticks between that only count stepped over together), then
// its closing note-offs and restores. False when the user cancels in the progress dialog.
bool WritePlayingTracks(CZelDoc& doc, const std::vector<bool>& plays, Performer& performer, CMidiRedirect& redirect,
                        CProgressDlg* progress) {
    CScore& score = *doc.score;
    const int tracks = score.GetTrackCount();
    for (int t = 0; t < tracks; ++t)
        if (plays[std::size_t(t)]) BeginTrackChunk(score, redirect.OpenTrack(t), t);
    const int barCount = score.GetBarCount();
    // The dialog names the first track written (the others are written with it) and steps with
    // the performance's bars.
    if (progress) {
        char name[256] = {};
        for (int t = 0; t < tracks; ++t)
            if (plays[std::size_t(t)]) {
                score.GetTrack(t)->GetName(name, false);
                break;
            }
        progress->SetMessage(name);
        progress->SetRange(0, std::max<int>(1, barCount));
        progress->SetPos(0);
    }
    // Started as for a performance of the whole score, its first stretch generated with every
    // track's own mute and solo, then only the playing tracks left to sound.
    redirect.SetTick(0);
    performer.Start(&score, 0, std::max(0, tracks - 1), 0, 0, false, false);
    for (int t = 0; t < tracks; ++t)
        if (plays[std::size_t(t)]) performer.SetupChannels(t, t);
    performer.GenerateAhead(1920);
    performer.PlayOnly(plays);
    std::int32_t tick = 0;
    int shownBar = performer.GetPlayBar();
    bool cancelled = false;
    while (!performer.PlayEnded() && performer.GetPlayBar() < barCount) {
        const int intoStep = performer.GetRunningTicks() % 120;
        if (intoStep == 0) performer.GenerateAhead(480);
        if (const int idle = std::min(performer.IdleTicks(), 120 - intoStep); idle > 0) {
            performer.SkipIdleTicks(idle);
            tick += idle;
            continue;
        }
        redirect.SetTick(tick);
        performer.PlayTick();
        ++tick;
        if (progress && performer.GetPlayBar() != shownBar) {
            shownBar = performer.GetPlayBar();
            if (!progress->Step()) {
                cancelled = true;
                break;
            }
        }
    }
    if (cancelled) return false;
    // The closing messages, and each chunk's end, stand at the last tick played.
    redirect.SetTick(tick - 1);
    for (int t = 0; t < tracks; ++t)
        if (plays[std::size_t(t)]) performer.Silence(t, true);
    for (int t = 0; t < tracks; ++t)
        if (CMidiFile* f = redirect.TrackFile(t)) f->currentTick = std::max(f->lastTick, tick - 1);
    return true;
}

// What export borrows of the live play state (the transport word, the played score and the play
// position), given back on every way out.
class PlayStateLoan {
public:
    PlayStateLoan() : transport_(GetTransportState()), score_(GetPlayedScore()) {
        GetPlayPosition(&bar_, &beat_, &tick_);
        SetTransportState(1);  // the performer takes repeats and jumps only while "playing"
    }
    ~PlayStateLoan() {
        SetTransportState(transport_);
        SetPlayedScore(score_);
        SetPlayPosition(bar_, beat_, tick_);
    }
    PlayStateLoan(const PlayStateLoan&) = delete;
    PlayStateLoan& operator=(const PlayStateLoan&) = delete;

private:
    int transport_;
    CScore* score_;
    int bar_ = 0, beat_ = 0, tick_ = 0;
};

}  // namespace

int ExportMidiBytes(CZelDoc& doc, std::vector<std::uint8_t>* out) {
    CScore& score = *doc.score;
    const std::vector<bool> plays = PlayingTracks(score);
    const int playing = int(std::count(plays.begin(), plays.end(), true));
    CMidiFile f;
    f.WriteHeader(1 + playing);
    // The export's own performer, playing into the file: the live one (and whatever it plays) is
    // left alone.
    CMidiRedirect redirect(score.GetTrackCount());
    auto performer = std::make_unique<Performer>(&redirect, EventPool::Sharing::OneThread);
    redirect.SetPerformer(performer.get());
    redirect.SetScore(&score);
    PlayStateLoan loan;
    // The progress dialog, a bar at a time through the tracks' performance; Cancel ends the
    // export.
    auto progress = std::make_unique<CProgressDlg>();
    if (progress->Open(kExportProgressTemplate)) progress->SetRange(0, std::max(1, playing - 1));
    else progress.reset();
    struct CloseProgress {
        std::unique_ptr<CProgressDlg>& dialog;
        ~CloseProgress() {
            if (dialog) dialog->Close();
        }
    } closeProgress{progress};
    WriteConductorTrack(doc, f, *performer);
    if (!WritePlayingTracks(doc, plays, *performer, redirect, progress.get())) return 1;
    // The chunks in score order, each ending at its last message or the last tick played.
    std::vector<std::uint8_t> bytes = f.Bytes();
    for (int t = 0; t < score.GetTrackCount(); ++t) {
        CMidiFile* track = redirect.TrackFile(t);
        if (!track) continue;
        track->EndTrack();
        const std::vector<std::uint8_t>& chunk = track->Bytes();
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    *out = std::move(bytes);
    return 0;
}

int ExportMidiFileTo(CZelDoc& doc, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    int code = 0;
    try {
        code = ExportMidiBytes(doc, &bytes);
    } catch (const std::bad_alloc&) {
        return 100;
    }
    if (code) return code;
    int error = 0;
    if (!fw::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error))
        return error ? error : 100;
    return 0;
}

void RegisterMidiExport() {
    MidiFileExporter() = [](CZelDoc& doc) {
        // The document's path with the ending "mid" proposed in a save dialog.
        std::string proposed = doc.GetPathName().empty() ? std::string("untitled") : doc.GetPathName();
        if (const std::size_t dot = proposed.rfind('.'); dot != std::string::npos) proposed.resize(dot);
        proposed += ".mid";
        CFileDialog dialog(false, "mid", proposed.c_str(), OFN_OVERWRITEPROMPT, "MIDI (*.mid)|*.mid||");
        if (dialog.DoModal() != IDOK) return;
        const int code = ExportMidiFileTo(doc, fw::ToUtf8(dialog.GetPathName().c_str()));
        if (code && code != 1) ReportErrorCode(code);  // 1: cancelled, nothing to say
    };
}
