/*
 * Turns a score into timed events and plays them one tick at a time. Start sets up the track
 * states, the jump counters and the position, chases what came before the start point, and
 * generates the first stretch. GenerateAhead then walks the bars track by track, turns items into
 * PerfEvents in a time-sorted pool and closes a finished bar with a bar marker, while
 * PlayTickResult takes the due events out and sends them. Level records and channel memos in the
 * track states carry dynamics, hairpins, octave lines and sounds from item to item. playLock_
 * guards generation and sendLock_ guards the ticks, and where both are needed playLock_ is taken
 * first. Silence undoes what is still in force when the play stops.
 */
#include "midi/Performer.h"

#include <algorithm>
#include <limits>
#include <cstring>
#include <vector>

#include "framework/Arith.h"
#include "midi/MidiLayer.h"
#include "midi/MidiRecorder.h"
#include "model/Articulation.h"
#include "model/Bar.h"
#include "model/ChordRecords.h"
#include "model/Data.h"
#include "model/Graphic.h"
#include "model/ItemPlayAction.h"
#include "model/TieType.h"
#include "model/Jumper.h"
#include "model/Lyric.h"
#include "model/Playback.h"
#include "model/PlaybackMarks.h"
#include "model/Preferences.h"
#include "model/KeySig.h"
#include "model/Ottava.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/Tempo.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/RawNote.h"
#include "midi/PortLists.h"
#include "platform/VSTDeviceDefs.h"
#include "model/ChordLib.h"
#include "model/GuitarLib.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"
#include "model/NoteMark.h"

namespace {

// Gives the performer's source track back (-1) when the scope that named one ends.
struct SourceTrackReset {
    int& track;
    ~SourceTrackReset() { track = -1; }
};

}  // namespace

// --- level records ---

void LevelRecord::Begin(int bar, int position, int v, int m) {
    // Only the start, the first curve point and the mode are written here. The end stays as it
    // was, so a caller follows with End, using 32767 for both bar and position when the level
    // holds until something replaces it.
    startBar = bar;
    startPos = position;
    value[0] = v;
    mode = m;
}

// Closes the record. When nothing was begun, the level is taken to hold from the beginning of the
// same bar, so a lone end still covers a range. The points between value[0] and value[6] are left
// alone; a caller that wants a curve fills them itself, as playHairpin does.
void LevelRecord::End(int bar, int position, int v) {
    if (!Active()) {
        startBar = bar;
        startPos = 0;
        value[0] = v;
    }
    endBar = bar;
    endPos = position;
    value[6] = v;
}

// Bar and position are packed into one 64-bit number, so a single comparison orders them: bar 2
// position 512 gives 131584 and bar 3 position 0 gives 196608. Both ends belong to the range. The
// position has whatever unit the record was written in: ticks for the modifier and play-voice
// records, 1024ths of a bar for dynamics, hairpins and octave lines.
bool LevelRecord::Covers(int bar, int position) const {
    if (!Active()) return false;
    const auto at = std::int64_t(bar) * 65536 + position;
    return at >= std::int64_t(startBar) * 65536 + startPos && at <= std::int64_t(endBar) * 65536 + endPos;
}

// Reads the seven-point curve at a place. Positions are 1024ths of a bar, so bars join without a
// gap. Over one whole bar the span is 1024 and a segment is 1025 / 7 = 146; position 219 is 73
// into segment 1, so with points 40 and 50 the answer is 45. From 6 * 146 = 876 on the last point
// holds.
int LevelRecord::Interpolate(int bar, int position) const {
    const std::int64_t span = (std::int64_t(endBar) * 1024 + endPos) - (std::int64_t(startBar) * 1024 + startPos);
    std::int64_t offset = (std::int64_t(bar) * 1024 + position) - (std::int64_t(startBar) * 1024 + startPos);
    // A place outside the span is pulled to its nearer end, and a span that runs backwards counts
    // as empty, which the short-span test below answers with the last point.
    offset = std::clamp<std::int64_t>(offset, 0, span < 0 ? 0 : span);
    const std::int64_t segment = (span + 1) / 7;
    if (segment <= 0) return value[6];  // a span too short for seven points
    const std::int64_t index = offset / segment;
    if (index >= 6) return value[6];
    return value[index] + int((offset - index * segment) * (value[index + 1] - value[index]) / segment);
}

// Brings a track back to a silent, empty state. The markers chosen here are what other methods
// test for: patch -1 is no patch, keySwitchBase -1 is no base, legatoKey 0xFF is a sound without
// legato, and a ChannelMemo whose first is 0 keeps nothing.
void TrackPlayState::Clear() {
    track = 0;
    plays = 0;
    notTablature = 1;
    recordReplace = 0;
    grandStaffTop = 0;
    voiceCount = 0;
    // The harp starts with its pedals at the natural pitch classes; playHarpPedal changes them and
    // a harp glissando picks its notes from them.
    for (int i = 0; i < 7; ++i) harpStrings[i] = std::int8_t(CHarpPed::kNaturalClasses[i]);
    for (int v = 0; v < 8; ++v) {
        voicePlays[v] = 0;
        doubling[v] = 0;
        voicePort[v] = voicePortSet[v] = 0;
        voiceChannel[v] = voiceChannelSet[v] = 0;
        transpose[v] = 0;
        patch[v] = -1;
        program[v] = 0;
        keySwitchBase[v] = -1;
        legatoKey[v] = 0xFF;
        soundValue1[v] = soundValue2[v] = 0;
        voiceKeySwitch[v] = voiceProgram[v] = voiceController[v] = ChannelMemo{};
        markKeySwitch[v] = markController[v] = markProgram[v] = ChannelMemo{};
        markUntil[v] = 0;
        bendCurve[v] = MarkPlayback{};
        bendPending[v] = 0;
        legatoVoice[v] = legatoKeySwitch[v] = 0;
    }
    clef = 0;
    key = 0;
    for (LevelRecord& l : levels) l.Clear();
    for (int c = 0; c < 16; ++c) heldNote[c] = programRestore[c] = controllerRestore[c] = ChannelMemo{};
}

// --- the performer ---

Performer::Performer(CMidi* midi, EventPool::Sharing sharing)
    : midi_(midi), oneThread_(sharing == EventPool::Sharing::OneThread), pool_(sharing) {
    metronome_.SetMidi(midi);
}

Performer::~Performer() = default;

// The leading :: reaches the global function of the same name. Without it this member would call
// itself without end.
int Performer::GetTransportState() { return ::GetTransportState(); }

// Gives the counter of jump mark n of a bar, eight to a bar in one flat vector. Outside the table
// the caller gets a shared dummy that is set to 0 on each such call, so a write to it is lost and
// a read right after the call finds 0.
std::uint8_t& Performer::pass(int bar, int n) {
    static std::uint8_t none = 0;
    const std::size_t at = std::size_t(bar) * 8 + std::size_t(n);
    if (bar < 0 || n < 0 || n >= 8 || at >= jumperPasses_.size()) return none = 0;
    return jumperPasses_[at];
}

// The read-only counterpart of pass: an index outside the table answers 0, the value of a mark
// that has not been passed yet.
int Performer::JumperPass(int bar, int n) const {
    const std::size_t at = std::size_t(bar) * 8 + std::size_t(n);
    return bar >= 0 && n >= 0 && n < 8 && at < jumperPasses_.size() ? jumperPasses_[at] : 0;
}

// Wraps the two track numbers in a PlayRange whose other fields keep their defaults, then goes
// through the full Start.
void Performer::Start(CScore* score, int firstTrack, int lastTrack, int b, int t, bool chase, bool prepare) {
    PlayRange range;
    range.firstTrack = std::int16_t(firstTrack);
    range.lastTrack = std::int16_t(lastTrack);
    Start(score, range, b, t, chase, prepare);
}

// Prepares a performance from bar b, tick t. The order matters: the position and the track states
// must stand before SetupChannels and chase read them, and the generation fields are set after the
// chase because the chase moves genBar_ and genBarStart_ for its own use. Event times count from
// the beginning of the start bar, so now_ begins at t and not at 0.
void Performer::Start(CScore* score, const PlayRange& range, int b, int t, bool chase, bool prepare) {
    const int firstTrack = range.firstTrack, lastTrack = range.lastTrack;
    range_ = range;
    score_ = score;
    SetPlayedScore(score);
    const int barCount = score ? score->GetBarCount() : 0;
    // 1. The play-order memory: the bars' pass counters and the jump marks' counters.
    bars_.assign(std::size_t(barCount), BarPlayInfo{});
    // barPasses_ counts how often a bar has been generated to its end, which selects the lyric
    // verse. jumperPasses_ must keep eight entries per bar, the layout that pass and JumperPass
    // index.
    barPasses_.assign(std::size_t(barCount), 0);
    jumperPasses_.assign(std::size_t(barCount) * 8, 0);
    for (int i = 0; i < barCount; ++i) {
        CBar* bar = score->GetBar(i);
        BarPlayInfo& info = bars_[std::size_t(i)];
        info.length = bar->GetLength();
        // A bar without a usable beat length falls back to 480 ticks, which keeps later divisions
        // by the beat from dividing by zero.
        info.beatLength = bar->GetBeatLength() > 0 ? bar->GetBeatLength() : 480;
        info.clickTicks = info.beatLength;
        info.pickup = bar->GetShortfall();
        info.numerator = bar->GetMeter()->GetNumerator();
        info.denominator = bar->GetMeter()->GetDenominator();
    }
    // A start bar outside the score becomes bar 0; the tick t is kept as given.
    if (b < 0 || b >= barCount) b = 0;
    CBar* startBar = barCount ? score->GetBar(b) : nullptr;
    // 2. The song position.
    clockCounter_ = (startBar ? startBar->GetStartTicks() : 0) + t;
    const int sync = g_preferences.Word(Preferences::kSyncDevice);
    // MIDI counts the song position in sixteenth notes, which are 120 ticks here: a start at tick
    // 1920 is sent as 16. At the song's beginning no position is needed.
    if (clockCounter_ != 0 && midi_) midi_->SendSongPosition(sync, clockCounter_ / 120);
    // 3. The play state.
    alCoda_ = alFine_ = 0;
    // These flags outlive a performance, so an earlier play that reached its end or stopped inside
    // a tempo hold would otherwise carry over into this one.
    playEnded_ = false;
    tempoHold_ = false;
    beatDotted_ = false;
    barStart_ = 0;
    runningTicks_ = 0;
    // The start bar's tempo is counted in the beat of the tempo mark in force there (its step
    // value, a quarter until a mark says otherwise): the clock takes quarters.
    beatUnit_ = 3;
    if (startBar) {
        const int unit = rec::Get<std::int32_t>(startBar, CBar::kStepNoteValue);
        if (unit >= 1 && unit <= 7) {
            beatUnit_ = unit;
            beatDotted_ = rec::Get<std::int32_t>(startBar, CBar::kStepDotted) != 0;
        }
    }
    now_ = t;
    started_ = true;
    playBar_ = b;
    tickInBar_ = t;
    startBar_ = b;
    startTick_ = t;
    // The beat unit must be known before this line, since the bar's tempo is counted in that unit
    // and the clock takes quarters.
    tempo_ = startBar ? TempoToQuarterTempo(startBar->GetTempo(), beatUnit_, beatDotted_) : 12000;
    if (midi_ && startBar) midi_->SetTempo(tempo_, bars_[std::size_t(b)].numerator, bars_[std::size_t(b)].denominator);
    barLength_ = startBar ? bars_[std::size_t(b)].length : 1920;
    beatLength_ = startBar ? bars_[std::size_t(b)].beatLength : 480;
    firstTrack_ = firstTrack;
    lastTrack_ = lastTrack;
    // 4. The track states.
    for (TrackPlayState& s : states_) s.Clear();
    // Tracks beyond kMaxTracks have no state and are left out; the same limit is applied wherever
    // tracks are walked.
    const int tracks = score ? std::min<int>(score->GetTrackCount(), kMaxTracks) : 0;
    for (int i = 0; i < tracks; ++i) {
        CTrack* track = score->GetTrack(i);
        TrackPlayState& s = states_[i];
        s.track = std::uint8_t(i);
        s.voiceCount = std::int16_t(track->GetVoiceCount());
        // The upper staff of a brace counts as such only when a track follows it. This is what
        // lets dynamics and hairpins marked for all voices reach the other staff.
        s.grandStaffTop = track->IsGrandStaffTop() && i + 1 < tracks;
        // A tablature staff gets 0 here. walkTrack then generates nothing for it and
        // RefreshVoicePlay leaves its plays at 0.
        s.notTablature = track->IsTablatureStaff() ? 0 : 1;
        s.recordReplace = (track->GetTrackFlags() & 0x80) != 0;
        s.clef = track->GetClef();
        s.key = track->GetKey();
        // A track shown transposed holds its notes at written pitch: it sounds at concert pitch.
        const int displayCorrection = track->IsTransposedDisplay() ? -track->GetTransposition() : 0;
        for (int v = 0; v < 8; ++v) {
            // Two pairs are kept per voice. voicePort and voiceChannel are the voice's own;
            // voicePortSet and voiceChannelSet are where its events go now. Dynamics, expressions
            // and symbols that name a channel change only the second pair, so the first stays
            // available for comparing and for going back.
            s.voicePort[v] = s.voicePortSet[v] = std::int16_t(track->GetDevice());
            s.voiceChannel[v] = s.voiceChannelSet[v] = std::uint8_t(track->GetVoiceChannel(v) & 15);
            s.patch[v] = track->GetVoicePatch(v);
            s.transpose[v] = std::int8_t(track->GetVoiceTranspose(v) + displayCorrection);
            s.legatoKey[v] = track->VoiceSoundHasLegato(v) ? std::uint8_t(track->GetVoiceDefValue(v, 0)) : std::uint8_t(0xFF);
            s.soundValue1[v] = std::uint8_t(track->GetVoiceDefValue(v, 1));
            s.soundValue2[v] = std::uint8_t(track->GetVoiceDefValue(v, 2));
            s.program[v] = track->GetVoiceProgram(v);
            s.keySwitchBase[v] = GetVSTDeviceDefs()->GetKeySwitchBase(track->GetDevice(), track->GetVoiceDefName(v));
        }
    }
    score->UpdateMuteSolo();
    // Must follow the loop above, since it reads notTablature and fills in which voices and tracks
    // are heard; until it has run no track plays.
    RefreshVoicePlay();
    // 5-7. The pool, the channels, the chase.
    pool_.Reset();
    barsAhead_ = 0;
    // These messages are sent directly, while the chase only queues events for the first tick.
    // Channel defaults therefore go out first and chased controllers and programs override them.
    if (prepare) SetupChannels(firstTrack, lastTrack);
    // The parameter hides the method of the same name, hence this->. At the very beginning of the
    // song there is nothing to chase.
    if (chase && (b != 0 || t != 0)) this->chase();
    // 8. Generation from the start bar's first item.
    generationEnded_ = barCount == 0;
    // The chase has used genBar_ and genBarStart_ as scratch, so both are set anew; the start bar
    // begins at event time 0.
    genBar_ = b;
    genBarStart_ = 0;
    genTarget_ = 0;
    genTrack_ = 0;
    // Each track resumes at byte 0 of its run, and the extra slot at kMaxTracks resumes at the
    // first of the bar's own items.
    std::fill(std::begin(resume_), std::end(resume_), 0);
    ringIndex_ = 0;
    // Running ticks count from 0 at the start of the play, so the start bar began t ticks earlier:
    // starting 480 ticks into a bar records that bar at -480.
    RecordPosition(b, -t);
    lastBarTick_ = -t;
    positionReset_ = true;
    generating_ = false;
    publishPosition();
    // 9-10.
    if (prepare) GenerateAhead(1920);
    // 0xFA is MIDI Start and 0xFB is MIDI Continue. Sent last, after the first events are in the
    // pool, so a device that follows does not run ahead of the generation.
    if (midi_) midi_->SendRealtime(sync, clockCounter_ == 0 ? 0xFA : 0xFB);
}

// Works out again which voices and tracks are heard. A track plays when one of its existing voices
// is audible and its flag 0x10 is set. PlayTickResult looks at these values on each tick, so a
// change reaches notes that already sound. Tablature tracks are passed over and keep what they
// have.
void Performer::RefreshVoicePlay() {
    if (!score_) return;
    const int tracks = std::min<int>(score_->GetTrackCount(), kMaxTracks);
    for (int i = 0; i < tracks; ++i) {
        TrackPlayState& s = states_[i];
        if (!s.notTablature) continue;
        CTrack* track = score_->GetTrack(i);
        bool any = false;
        for (int v = 0; v < 8; ++v) {
            const bool plays = v < track->GetVoiceCount() && track->IsVoiceAudible(v);
            s.voicePlays[v] = plays;
            any = any || plays;
        }
        s.plays = any && (track->GetTrackFlags() & 0x10) != 0;
    }
    // A voice muted while its note sounds is silenced at once: the clock comes now.
    if (midi_) midi_->WakeClock();
}

// Takes tracks out of the play and brings none in: a track missing from the vector, or false in
// it, is stopped. RefreshVoicePlay works out the same field from the score again, so this must be
// called after Start and repeated after a refresh.
void Performer::PlayOnly(const std::vector<bool>& plays) {
    for (int i = 0; i <= kMaxTracks; ++i)
        if (std::size_t(i) >= plays.size() || !plays[std::size_t(i)]) states_[i].plays = 0;
}

// Moves a track to another port and channel while it plays. Both locks are needed, the first
// against generation reading the voice tables and the second against a tick sending from the pool.
// Without a MIDI layer, or when the engine does not drive the clock, nothing happens.
void Performer::RedirectTrack(int track, int port, int channel, std::int32_t patch) {
    if (track < 0 || track >= kMaxTracks || !midi_ || !midi_->EngineDrivesClock()) return;
    std::lock_guard<std::recursive_mutex> lock(playLock_);
    std::lock_guard<std::recursive_mutex> sends(sendLock_);
    TrackPlayState& s = states_[track];
    for (int v = 0; v < 8; ++v) {
        // The current target follows only when the voice stands on its own port and channel. A
        // voice that a mark has moved to another channel stays there.
        if (s.voicePortSet[v] == s.voicePort[v] && s.voiceChannelSet[v] == s.voiceChannel[v]) {
            s.voicePortSet[v] = std::int16_t(port);
            s.voiceChannelSet[v] = std::uint8_t(channel & 15);
        }
        s.voicePort[v] = std::int16_t(port);
        s.voiceChannel[v] = std::uint8_t(channel & 15);
        // The patch is only noted in the state here; nothing is sent. -1 leaves the noted patch
        // alone.
        if (patch != -1) s.patch[v] = patch;
    }
    pool_.Retarget([&](PerfEvent& e) {
        // Only notes still to be struck are moved. A sounding note must get its note-off on the
        // channel where it was struck, or it would hang. Notes of 8 ticks or less stay, and so do
        // other kinds of event, key switches among them.
        if (e.track != track || e.kind != kEventNote || e.sounding || e.param - e.time <= 8) return;
        e.port = std::int16_t(port);
        e.channel = std::uint8_t(channel & 15);
    });
}

// Renumbers a port wherever the performer keeps one: the voices' own and current ports, the memos
// whose undo messages are still to come, and the queued events. Sounding notes are included, so
// their note-offs go out under the new number.
void Performer::MovePort(int from, int to) {
    if (from == to) return;
    std::lock_guard<std::recursive_mutex> lock(playLock_);
    std::lock_guard<std::recursive_mutex> sends(sendLock_);
    const auto move = [from, to](std::int16_t& port) {
        if (port == from) port = std::int16_t(to);
    };
    for (TrackPlayState& s : states_) {
        for (int v = 0; v < 8; ++v) {
            if (s.voicePort[v] == from) s.voicePort[v] = std::int16_t(to);
            move(s.voicePortSet[v]);
            for (ChannelMemo* memo : {&s.voiceKeySwitch[v], &s.voiceProgram[v], &s.voiceController[v], &s.markKeySwitch[v],
                                      &s.markController[v], &s.markProgram[v]})
                move(memo->port);
        }
        for (int c = 0; c < 16; ++c)
            for (ChannelMemo* memo : {&s.heldNote[c], &s.programRestore[c], &s.controllerRestore[c]}) move(memo->port);
    }
    // (A tempo hold keeps a tempo where the others keep their port.)
    pool_.Retarget([&](PerfEvent& e) {
        if (e.kind != kEventTempoHold) move(e.port);
    });
}

// Lets a caller keep generation and ticks away while it changes something they read. The two calls
// must be paired on the same thread, since a mutex belongs to the thread that locked it. While it
// is held, GenerateAhead on another thread gives up its pass and PlayTickResult waits, unless the
// performer runs on one thread.
void Performer::HoldSends(bool hold) {
    if (hold) {
        playLock_.lock();
        sendLock_.lock();
    } else {
        sendLock_.unlock();
        playLock_.unlock();
    }
}

// Sends patch, pan and volume once for each port and channel that the tracks use. The values are
// gathered first, because several voices can share a channel: the last voice with a patch or a
// volume decides it, and the last voice of all decides the pan.
void Performer::SetupChannels(int first, int last) {
    if (!score_ || !midi_) return;
    // With a single track the messages can be named as that track's; with several the source stays
    // -1. The guard sets it back to -1 on leaving.
    sourceTrack_ = first == last ? first : -1;
    const SourceTrackReset resetSource{sourceTrack_};
    struct Entry {
        int key;
        std::int32_t patch = -1;
        int volume = -1, controller = 7, pan = -1000;
    };
    // Every pair a score can name (64 tracks x 8 voices) has room.
    std::vector<Entry> entries;
    entries.reserve(512);
    const int tracks = std::min<int>(score_->GetTrackCount(), kMaxTracks);
    for (int i = std::max(first, 0); i <= last && i < tracks; ++i) {
        CTrack* track = score_->GetTrack(i);
        // A track that reports no voices still has its first voice's channel set up.
        const int voices = std::max(1, track->GetVoiceCount());
        for (int v = 0; v < voices && v < 8; ++v) {
            // Port and channel share one number and are taken apart again below: port 2, channel 5
            // gives 517, and 517 >> 8 is 2 while 517 & 255 is 5.
            const int key = track->GetDevice() * 256 + (track->GetVoiceChannel(v) & 15);
            auto it = std::find_if(entries.begin(), entries.end(), [key](const Entry& e) { return e.key == key; });
            if (it == entries.end()) {
                entries.push_back(Entry{key});
                it = entries.end() - 1;
            }
            const std::int32_t patch = track->GetVoicePatch(v);
            states_[i].patch[v] = patch;
            const int volume = track->GetVoiceVolume(v);
            // A voice without a patch (-1) or without a volume (0xFF) leaves what an earlier voice
            // on the channel has set.
            if (patch != -1) it->patch = patch;
            if (volume != 0xFF) {
                it->volume = volume;
                it->controller = track->VolumeControllerToSend(v);
            }
            it->pan = track->GetVoicePan(v);
        }
    }
    for (const Entry& e : entries) {
        const int port = e.key >> 8, channel = e.key & 255;
        if (e.patch != -1) midi_->SendPatch(port, channel, e.patch, 0);
        // Pan is kept around 0 and sent around 64 on controller 10: -10 becomes 54, and values
        // beyond the ends are held at 0 and 127. -1000 marks an entry that no voice has filled.
        if (e.pan != -1000) midi_->SendMessage3(port, 0xB0 + channel, 10, std::clamp(e.pan + 64, 0, 127));
        // A negative controller number means that the voice has no volume controller to send, so
        // the volume is left out.
        if (e.volume >= 0 && e.controller >= 0) midi_->SendMessage3(port, 0xB0 + channel, e.controller, e.volume & 127);
    }
}

// Generation puts its events in through here, so that inserted_ tells GenerateAhead whether the
// clock has to be woken. False means the pool is full.
bool Performer::insert(const PerfEvent& e) {
    if (!pool_.Insert(e)) return false;
    inserted_ = true;
    return true;
}

// The marker's param is the bar that begins at this time, or a negative number where the
// performance ends. PlayTickResult changes its bar only when it meets one.
bool Performer::insertBarMarker(int time, int param) {
    PerfEvent e{};
    e.time = time;
    e.kind = kEventBarMarker;
    e.param = param;
    return insert(e);
}

// Moves the horizon n ticks on and generates items that lie before it, at most to the end of one
// bar per call. When all the tracks have finished the bar, a marker closes it and the next bar is
// chosen. Three markers still waiting to be played are enough, and the call then does nothing.
// With a horizon of 1920, a bar of 2880 ticks keeps its items from 1920 on for later calls.
void Performer::GenerateAhead(int n) {
    if (!score_ || generationEnded_ || barsAhead_ >= 3) return;
    // The atomic exchange admits one generation at a time: a second caller, or a nested call,
    // leaves at once. Hence generating_ has to be cleared on each way out below.
    if (generating_.exchange(true)) return;
    // The horizon grows even when the lock below is not obtained, so the next successful pass also
    // covers this stretch.
    genTarget_ += n;
    std::unique_lock<std::recursive_mutex> lock;
    if (!oneThread_) {
        // Only tried, not waited for, so that the caller is not held up by a long edit.
        lock = std::unique_lock<std::recursive_mutex>(playLock_, std::try_to_lock);
        if (!lock.owns_lock()) {  // an edit holds the score: the next pass catches up
            generating_ = false;
            return;
        }
    }
    inserted_ = false;
    // Events made on another thread than the clock's may fall due before the clock's next call.
    struct WakeAfter {
        // A destructor does the waking so that it also happens on the early returns below. It is
        // skipped when the pass has inserted nothing.
        Performer& p;
        ~WakeAfter() {
            if (p.inserted_ && p.midi_) p.midi_->WakeClock();
        }
    } wakeAfter{*this};
    // Bars removed under the play (an edit, an undo) leave the generation bar behind the
    // score's end, and bars added after the start have no play record: the performance ends
    // there.
    if (genBar_ < 0 || genBar_ >= score_->GetBarCount() || genBar_ >= int(bars_.size())) {
        // Without room for the end marker the end is not recorded, and the next call comes here
        // again.
        if (pool_.HasRoom(1)) {
            generationEnded_ = true;
            insertBarMarker(genBarStart_, -1);
            ++barsAhead_;
        }
        generating_ = false;
        return;
    }
    // Room is kept for the bar marker, so a full pool never loses one.
    bool allFinished = true;
    const int tracks = std::min<int>(score_->GetTrackCount(), kMaxTracks);
    for (genTrack_ = 0; genTrack_ < tracks; ++genTrack_) {
        // Stop leaves the resume positions as they are, so the next call goes on at the item that
        // could not be finished. Tracks already at -1 are not generated a second time.
        if (walkTrack(genTrack_) == Walk::Stop) {
            generating_ = false;
            return;
        }
        if (resume_[genTrack_] != -1) allFinished = false;
    }
    // The bar is closed only when all tracks and the bar's own items are at -1. If the pool has no
    // room for the marker, they stay at -1 and a later call does just the closing.
    if (allFinished && resume_[kMaxTracks] == -1 && pool_.HasRoom(1)) {
        std::fill(std::begin(resume_), std::end(resume_), 0);
        const int done = genBar_;
        // Counted when the bar is finished, so lyrics generated during a bar's first pass see 0
        // and those of its second pass see 1.
        ++barPasses_[std::size_t(done)];
        genTrack_ = 0;
        // Advanced before the marker is made, since the marker stands where the next bar begins,
        // or at the end of the last bar.
        genBarStart_ += bars_[std::size_t(done)].length;
        // NextBar changes the jump counters each time it is asked, so it must be called exactly
        // once for a finished bar. Calling it merely to look ahead would use up a repeat.
        const int next = NextBar(done);
        if (next < 0) generationEnded_ = true;
        else genBar_ = next;
        insertBarMarker(genBarStart_, next);
        ++barsAhead_;
    }
    generating_ = false;
}

// Generates one track's items of the current bar from its resume position up to the horizon. Stop
// asks GenerateAhead to end the whole pass; GoOn means this track is finished (-1) or waits for
// the horizon. An item that returns false is played again from its beginning later, so a play
// method has to test for room before it leaves lasting changes.
Performer::Walk Performer::walkTrack(int track) {
    bar_ = score_->GetBar(genBar_);
    trkBar_ = score_->GetTrkBar(track, genBar_);
    state_ = &states_[track];
    // The bar's own tempo marks, with track 0.
    if (track == 0 && resume_[kMaxTracks] != -1) {
        CBarItem* item = bar_->GetFirstItem();
        const int count = bar_->GetItemCount();
        for (int i = 0; item && i < count; ++i, item = item->NextItem()) {
            const int type = item->TypeCode();
            // The bar's own items are resumed by their index, unlike track items, which are
            // resumed by byte offset.
            if (i < resume_[kMaxTracks] || item->IsRemoved() || (type != CTempo::kTypeCode && type != CExpression::kType)) continue;
            if (genBarStart_ + item->TimeField() >= genTarget_ ||
                !(type == CTempo::kTypeCode ? playTempo(item, item->TimeField()) : playExpression(item))) {
                resume_[kMaxTracks] = i;
                return Walk::Stop;
            }
        }
        resume_[kMaxTracks] = -1;
    }
    if (resume_[track] == -1) return Walk::GoOn;
    if (!trkBar_ || !state_->notTablature) {
        resume_[track] = -1;
        return Walk::GoOn;
    }
    // A track bar holds its items as one packed run of records with differing sizes, so the walk
    // goes by Size(). Type 255 or a size below that of a bare item ends it, which also keeps a
    // size of 0 from looping forever.
    auto* run = reinterpret_cast<std::uint8_t*>(trkBar_->GetItems());
    if (!run) {
        resume_[track] = -1;
        return Walk::GoOn;
    }
    const std::uint32_t length = trkBar_->GetRunLength();
    for (std::uint32_t at = std::uint32_t(resume_[track]); at + CBarItem::kSize <= length;) {
        auto* item = reinterpret_cast<CBarItem*>(run + at);
        if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
        // Noted before the item is played, so a Stop or a wait for the horizon comes back to this
        // item and not to the one after it.
        resume_[track] = std::int32_t(at);
        if (!item->IsRemoved()) {
            // Items lie in time order, so the first one at or past the horizon ends the walk for
            // now. resume_ is not -1, and the bar therefore stays open.
            if (genBarStart_ + item->TimeField() >= genTarget_) return Walk::GoOn;
            // Before the start point only notes are played again (those still sounding); the
            // chase has brought every other item's state.
            const bool chased = genBar_ == startBar_ && genBarStart_ == 0 && item->TimeField() < startTick_ &&
                                item->TypeCode() != CRawNote::kType && item->TypeCode() != 144;
            if (!chased && !playItem(item)) return Walk::Stop;
        }
        at += std::uint32_t(item->Size());
    }
    resume_[track] = -1;
    return Walk::GoOn;
}

// Says whether an item is left out because a recording takes its place. The track must be in
// replace mode, the voice shown and the item inside the punch range. With filtered set, the record
// filter must also cover the item; otherwise the range alone decides.
bool Performer::replacedByRecording(CBarItem& item, bool filtered) const {
    if (!state_->recordReplace || ::GetTransportState() != 2) return false;
    if (!score_->IsVoiceShown(item.GetVoice()) || !range_.Contains(genBar_, item.TimeField())) return false;
    return !filtered || MidiRecorder::IsFilteredItem(item);
}

// Hands an item to the method for its type. False means only that the pool had no room and the
// item should be tried again; an item that makes no sound, or that is marked not to play, answers
// true so that the walk goes on.
bool Performer::playItem(CBarItem* item) {
    // While recording in replace mode the recording takes the range's place: notes and MIDI
    // data there are silent when the record filter takes their kind, every other item always.
    const int type = item->TypeCode();
    // Answering true skips the item for good, since the range is not generated again after the
    // recording.
    if (replacedByRecording(*item, type == CRawNote::kType || type == 144 || (type >= 170 && type <= 175))) return true;
    switch (item->TypeCode()) {
        case CRawNote::kType:
        case 144:
            return playNote(item);
        case CDynamic::kType:
            return playDynamic(item);
        case CCresc::kType:
            return playHairpin(item);
        case CExpression::kType:
            return playExpression(item);
        case CLyric::kTypeCode:
            return playLyric(item);
        case CSymbol::kTypeCode:
            return playSymbol(item);
        case COttava::kTypeCode:
            return playOttava(item);
        case CKeySig::kTypeCode:
            return playKeySignature(item);
        case CGlissando::kType:
            return playGlissando(item);
        case CPedal::kType:
            return playSpanAction(item);
        case CBend::kType:
            return playBend(item);
        case CSlur::kType:
            return playSlur(item);
        case CGraphic::kBaseType:
        case CGraphic::kRectType:
        case CGraphic::kRoundRectType:
        case CGraphic::kOvalType:
        case CGraphic::kLineType:
        case CGraphic::kCurveType:
        case CGraphic::kWedgeType:
            return playSpanAction(item);
        case CHarpPed::kType:
            return playHarpPedal(item);
        case CChord::kType:
            return playChordSymbol(item);
        case CGuitarFrame::kType:
            return playGuitarFrame(item);
        default:
            // These types carry a channel message whose status follows from the type: 171 gives
            // (171 - 160) * 16 = 176, or 0xB0, a controller. The channel is added only when the
            // event is sent.
            if (item->TypeCode() >= 170 && item->TypeCode() <= 175) {
                if (item->FlagsA() & 0x02) return true;
                const int v = item->VoiceField();
                PerfEvent e{};
                e.time = genBarStart_ + item->TimeField();
                e.kind = kEventChannelMessage;
                e.port = state_->voicePortSet[v];
                e.channel = state_->voiceChannelSet[v];
                e.track = state_->track;
                e.voice = std::uint8_t(v);
                e.data1 = std::uint8_t((item->TypeCode() - 160) * 16);
                e.data2 = static_cast<CData*>(static_cast<CScoreItem*>(item))->GetDataByte1() & 127;
                e.data3 = static_cast<CData*>(static_cast<CScoreItem*>(item))->GetDataByte2() & 127;
                return insert(e);
            }
            return true;  // items whose playback is not built yet make nothing
    }
}

// Queues a tempo change, given in quarters, with the meter it falls in. The mark's beat unit is
// also kept, because a tempo expression after it states its tempos in that unit. The time is
// passed separately, so the chase can use the method as well, and it is not clamped at 0: the
// chase relies on negative times to sort out old tempos.
bool Performer::playTempo(CBarItem* item, int time) {
    if (item->FlagsA() & 0x02) return true;
    const CTempo* tempo = static_cast<const CTempo*>(static_cast<CScoreItem*>(item));
    PerfEvent e{};
    e.time = genBarStart_ + time;
    e.kind = kEventTempo;
    e.param = tempo->GetQuarterTempo();
    e.data2 = bar_->GetMeter()->GetNumerator();
    e.data3 = bar_->GetMeter()->GetDenominator();
    beatUnit_ = tempo->GetBeatUnit();
    beatDotted_ = tempo->IsDotted();
    if (!insert(e)) return false;
    if (e.time <= 0) tempo_ = e.param;  // at the start it holds at once
    return true;
}

// Applies a dynamic in one of two ways. A velocity dynamic sends nothing: it becomes a level
// record that noteVelocity reads for later notes. Any other kind sends its controller to the
// channels it reaches.
bool Performer::playDynamic(CBarItem* item) {
    const CDynamic* d = CDynamic::Of(item);
    const int v = item->VoiceField();
    const int position = item->PositionField();
    // The record is made with level -1. noteVelocity passes over negative levels, so from here on
    // notes keep the velocity of their own heads.
    if (item->FlagsA() & 0x02) {
        // A dynamic marked not to play: no dynamic from its position on.
        LevelRecord& r = state_->levels[TrackPlayState::kDynamic];
        r.voice = d->IsAllVoices() ? -1 : v;
        r.Begin(genBar_, position, -1, 0);
        r.End(32767, 32767, -1);
        return true;
    }
    // A dynamic naming a play channel: the voices sharing this voice's port and channel take
    // that voice's channel.
    if (const int n = d->GetChannelVoice(); n >= 1 && n <= 8) {
        // The comparison uses the voices' own ports and channels while only the current channel is
        // changed, so a later mark still finds the same group. Naming the voice itself leads the
        // group back to its own channel.
        const int port = state_->voicePort[v], channel = state_->voiceChannel[v];
        const std::uint8_t target = state_->voiceChannel[n - 1];
        for (int w = 0; w < 8; ++w)
            if (state_->voicePort[w] == port && state_->voiceChannel[w] == channel) state_->voiceChannelSet[w] = target;
    }
    if (d->GetPlayKind() == CDynamic::kVelocityKind) {
        auto set = [&](TrackPlayState& s) {
            // The level stays open to bar 32767, so it holds until the next dynamic begins the
            // record again. This is why a dynamic needs no end of its own.
            LevelRecord& r = s.levels[TrackPlayState::kDynamic];
            r.voice = d->IsAllVoices() ? -1 : v;
            r.Begin(genBar_, position, d->GetValue(), 0);
            r.End(32767, 32767, d->GetValue());
        };
        set(*state_);
        // A dynamic for all voices on one staff of a brace also sets the other staff: the track
        // below when this is the upper staff, or the track above when that is the upper staff and
        // plays.
        if (d->IsAllVoices()) {
            const int t = state_->track;
            if (state_->grandStaffTop && t + 1 < kMaxTracks) set(states_[t + 1]);
            else if (t > 0 && states_[t - 1].grandStaffTop && states_[t - 1].plays) set(states_[t - 1]);
        }
        return true;
    }
    // A controller for each distinct port and channel of the voices it reaches, on this track and
    // on its braced partner; the sforzando-piano kinds fall back to the piano level 130 ticks on.
    const std::int32_t start = std::max<std::int32_t>(genBarStart_ + item->TimeField(), now_);
    const int mark = d->GetMark();
    const bool fallBack = mark == 13 || mark == 14;
    // Called first without an output array, just to count. The room is then tested for the whole
    // set, twice over with a fall-back, and the one extra node stays free for a bar marker, so
    // that either all controllers go in or the dynamic is tried again.
    const int targets = controllerTargets(v, d->IsAllVoices(), nullptr);
    if (!pool_.HasRoom(std::int16_t(targets * (fallBack ? 2 : 1) + 1))) return false;
    addControllers(start, v, d->IsAllVoices(), d->GetController(), d->GetValue());
    if (fallBack)
        addControllers(start + 130, v, d->IsAllVoices(), d->GetController(),
                       g_preferences.Word(Preferences::kDynamicsVelocities + 2 * kPianoMark));
    return true;
}

// Lists the voices that stand for each distinct port and channel, on this track and its braced
// partner. Two voices on one channel count once, so the channel does not get the same controller
// twice. With out null it only counts. At most 2 tracks of 8 voices can come up, which the 32
// places hold.
int Performer::controllerTargets(int v, bool all, ControllerTarget* out) {
    int keys[32];
    int count = 0;
    TrackPlayState* tracks[2] = {state_, bracedPartner()};
    for (TrackPlayState* s : tracks) {
        if (!s) continue;
        for (int w = 0; w < 8; ++w) {
            // Without all, only voice v counts, but it is still looked up on both staves of a
            // brace.
            if (!all && w != v) continue;
            const int key = s->voicePortSet[w] * 16 + s->voiceChannelSet[w];
            if (std::find(keys, keys + count, key) != keys + count) continue;
            if (out) out[count] = ControllerTarget{s, w};
            keys[count++] = key;
        }
    }
    return count;
}

// Puts one controller message into the pool for each target. The result of insert is not passed
// on, so callers test the room beforehand. A time before the start is moved to 0, which the chase
// and the hairpin's lead of 10 ticks can produce.
void Performer::addControllers(std::int32_t time, int v, bool all, int controller, int value) {
    ControllerTarget targets[32];
    const int count = controllerTargets(v, all, targets);
    for (int i = 0; i < count; ++i) {
        const TrackPlayState& s = *targets[i].state;
        const int w = targets[i].voice;
        PerfEvent e{};
        e.time = time < 0 ? 0 : time;
        e.kind = kEventChannelMessage;
        e.port = s.voicePortSet[w];
        e.channel = s.voiceChannelSet[w];
        e.track = s.track;
        e.voice = std::uint8_t(w);
        e.data1 = 0xB0;
        e.data2 = std::uint8_t(controller & 127);
        e.data3 = std::uint8_t(value & 127);
        insert(e);
    }
}

// Finds the other staff of a brace: the track below an upper staff, or the upper staff above this
// one provided it plays. Null means there is no partner to share a marking with.
TrackPlayState* Performer::bracedPartner() {
    const int t = state_->track;
    const int tracks = score_ ? std::min<int>(score_->GetTrackCount(), kMaxTracks) : 0;
    if (state_->grandStaffTop && t + 1 < tracks) return &states_[t + 1];
    if (t > 0 && states_[t - 1].grandStaffTop && states_[t - 1].plays) return &states_[t - 1];
    return nullptr;
}

// Turns a place on the page into a time. Items are placed in 1024ths of the bar, which need not
// agree with their ticks, so the voice's own notes and rests are used when there are any. Without
// them position 512 in a bar of 1920 ticks becomes 960.
int Performer::voiceTimeBefore(int bar, int voice, int position) {
    // The start of the voice's last note or rest before the position; without one, the position
    // as a share of the bar.
    const int length = bar >= 0 && bar < int(bars_.size()) ? bars_[std::size_t(bar)].length : 1920;
    int found = -1;
    CTrkBar* trkBar = score_->GetTrkBar(state_->track, bar);
    auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
    if (run) {
        const std::uint32_t size = trkBar->GetRunLength();
        for (std::uint32_t at = 0; at + CBarItem::kSize <= size;) {
            auto* item = reinterpret_cast<CBarItem*>(run + at);
            if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
            at += std::uint32_t(item->Size());
            const int type = item->TypeCode();
            if (item->IsRemoved() || (type != CRawNote::kType && type != 144 && type != 128)) continue;
            if (item->VoiceField() == voice && item->PositionField() < position) found = std::max(found, int(item->TimeField()));
        }
    }
    return found >= 0 ? found : std::min<int>(length, int(std::int64_t(position) * length / 1024));
}

// A hairpin either becomes a run of controller messages over its span or, as a velocity hairpin, a
// seven-point level record that noteVelocity interpolates for each note it covers.
bool Performer::playHairpin(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CCresc* h = CCresc::Of(item);
    const int v = item->VoiceField();
    if (h->GetPlayKind() != 0) {
        // Controller messages along the curve: each of the six segments in 2n + 2 steps (n the
        // bars it spans), a message 10 ticks before its step's time whenever the value changes.
        const int bars = std::max<int>(0, h->GetEndBar());
        const std::int32_t start = genBarStart_ + item->TimeField();
        int endBar = genBar_;
        std::int32_t end = genBarStart_;
        // Adds up the lengths of the bars crossed and stops at the last known bar, so a hairpin
        // that reaches past the end of the score ends in its last bar.
        for (int b = 0; b < bars && endBar + 1 < int(bars_.size()); ++b) {
            end += bars_[std::size_t(endBar)].length;
            ++endBar;
        }
        end += voiceTimeBefore(endBar, v, h->GetEndPosition());
        const std::int32_t span = std::max<std::int32_t>(0, end - start);
        // Inside one bar m is 2, which gives three steps to a segment and 18 in all. A segment
        // from 40 to 60 yields 40, 50 and 60.
        const int m = 2 * bars + 2;
        std::vector<std::pair<std::int32_t, int>> steps;
        int last = -1;
        for (int k = 0; k < 6 * (m + 1); ++k) {
            const int i = k / (m + 1), j = k % (m + 1);
            const int value = h->GetCurveValue(i) + j * (h->GetCurveValue(i + 1) - h->GetCurveValue(i)) / m;
            // Adjacent segments meet in the same value, and a flat curve repeats it; sending only
            // changes keeps the pool and the line free of needless messages.
            if (value == last) continue;
            last = value;
            // The steps are spread evenly over the span and sent a little early: with a span of
            // 1800 ticks and 18 steps, step 1 goes out at start + 100 - 10, so the level is there
            // before a note on that step.
            steps.emplace_back(start + std::int32_t(std::int64_t(k) * span / (6 * (m + 1))) - 10, value);
        }
        const int targets = controllerTargets(v, h->IsAllVoices(), nullptr);
        // A very long curve that could never fit sends what the pool takes.
        if (!pool_.HasRoom(std::int16_t(std::min<std::size_t>(steps.size() * std::size_t(targets) + 1, 2000))))
            return false;
        for (const auto& [time, value] : steps) addControllers(time, v, h->IsAllVoices(), h->GetController(), value);
        return true;
    }
    LevelRecord r;
    r.voice = h->IsAllVoices() ? -1 : v;
    r.Begin(genBar_, item->PositionField(), h->GetCurveValue(0), 0);
    r.End(genBar_ + std::max<int>(0, h->GetEndBar()), h->GetEndPosition(), h->GetCurveValue(6));
    // Begin and End have set the outer points 0 and 6; the five between them make the curve that
    // Interpolate follows.
    for (int i = 1; i <= 5; ++i) r.value[i] = h->GetCurveValue(i);
    state_->levels[TrackPlayState::kHairpin] = r;
    // Marked all: the braced partner takes the same hairpin (its hairpin record, not its dynamic).
    if (h->IsAllVoices()) {
        const int t = state_->track;
        if (state_->grandStaffTop && t + 1 < kMaxTracks) states_[t + 1].levels[TrackPlayState::kHairpin] = r;
        else if (t > 0 && states_[t - 1].grandStaffTop && states_[t - 1].plays)
            states_[t - 1].levels[TrackPlayState::kHairpin] = r;
    }
    return true;
}

// Handles two separate things in turn: a playback action (doubling or a key switch), which can
// come with an expression of any kind, and then the expression's own kind, which is a channel, a
// patch or a tempo.
bool Performer::playExpression(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CExpression* x = CExpression::Of(item);
    if (x->HasPlayback() && state_) {
        const int v = item->VoiceField();
        const int play = x->GetKeySwitchPitch();
        const std::int32_t at = genBarStart_ + item->TimeField();
        if (play == 0x7E || play == 0x7F) {
            // Doubling on (0x7E) or off (0x7F) for every voice whose next voice sounds elsewhere.
            for (int w = 0; w < 7; ++w) {
                if (state_->voicePortSet[w] == state_->voicePortSet[w + 1] &&
                    state_->voiceChannelSet[w] == state_->voiceChannelSet[w + 1])
                    continue;
                // Doubling travels as an event of its own, with sounding carrying on or off. It
                // thus takes effect at its time in the play and not when it is generated.
                PerfEvent e{};
                e.time = at < 0 ? 0 : at;
                e.kind = kEventDoubling;
                e.track = state_->track;
                e.voice = std::uint8_t(w);
                e.sounding = play == 0x7E ? 1 : 0;
                if (!insert(e)) return false;
            }
        } else if (play > 0 && play < 128) {
            // A key switch, remembered in the mark key-switch memo (its undo goes out at the stop).
            if (!addNote(std::max(at, 0), 10, v, play, 1, keySwitchRelease(v, play), kEventHeldNote)) return false;
            // Kept so that Silence can send the undo for a key switch that is still in force when
            // the play stops.
            remember(state_->markKeySwitch[v & 7], v, play, keySwitchRelease(v, play));
            state_->markUntil[v & 7] = std::numeric_limits<std::int32_t>::max();  // nothing undoes it but a stop
        }
    }
    if (x->GetKind() == CExpression::kChannelKind) {
        // The voices sharing this voice's port and channel take the named voice's channel.
        const int n = x->GetChannelVoice();
        const int v = item->VoiceField() & 7;
        if (n >= 1 && n <= 8) {
            const int port = state_->voicePort[v], channel = state_->voiceChannel[v];
            const std::uint8_t target = state_->voiceChannel[n - 1];
            for (int w = 0; w < 8; ++w)
                if (state_->voicePort[w] == port && state_->voiceChannel[w] == channel) state_->voiceChannelSet[w] = target;
        }
        return true;
    }
    if (x->GetKind() == CExpression::kPatchKind) return playPatchExpression(item);
    if (x->GetKind() != CExpression::kTempoKind) return true;
    // Both tempos are stated in the beat of the last tempo mark, so playTempo must already have
    // seen that mark.
    const int first = TempoToQuarterTempo(x->GetStartTempo(), beatUnit_, beatDotted_);
    const int second = TempoToQuarterTempo(x->GetEndTempo(), beatUnit_, beatDotted_);
    const std::int32_t start = genBarStart_ + item->TimeField();
    const int endBars = std::max<int>(0, x->GetEndBar());
    PerfEvent e{};
    e.kind = kEventTempo;
    e.data2 = bar_->GetMeter()->GetNumerator();
    e.data3 = bar_->GetMeter()->GetDenominator();
    // An expression that spans nothing and names one tempo is a plain tempo change and needs a
    // single event.
    if (endBars == 0 && x->GetEndPosition() <= item->PositionField() && first == second) {
        e.time = start;
        e.param = first;
        return insert(e);
    }
    // The span: to the end position in the end bar, less one tick.
    std::int32_t span = 0;
    for (int b = 0; b < endBars && genBar_ + b < int(bars_.size()); ++b) span += bars_[std::size_t(genBar_ + b)].length;
    const int endBar = std::min<int>(genBar_ + endBars, int(bars_.size()) - 1);
    const int endLength = bars_[std::size_t(endBar)].length;
    span += std::min<int>(endLength, std::int64_t(x->GetEndPosition()) * endLength / 1024);
    // The ramp ends one tick before its end position, so a tempo mark standing exactly there comes
    // after it.
    span -= item->TimeField() + 1;
    if (span < 0) span = 0;
    // About one step for each 120 ticks. A span of 479 ticks from 9000 to 12000 has 3 steps: 9000,
    // 10000, 11000 and 12000 at ticks 0, 159, 319 and 479. A span below 120 ticks has none.
    const int steps = span / 120;
    // One more event than steps, plus the node kept for a bar marker. The sum is limited because
    // the pool counts in 16 bits.
    if (!pool_.HasRoom(std::int16_t(std::min(steps + 2, 32767)))) return false;
    int last = -1;
    for (int k = 0; k <= steps; ++k) {
        // A ramp of no steps divides by nothing: the first tempo alone.
        const int tempo = steps == 0 ? first : first + int(std::int64_t(k) * (second - first) / steps);
        if (tempo == last) continue;
        last = tempo;
        e.time = steps == 0 ? start : start + int(std::int64_t(k) * span / steps);
        e.param = tempo;
        insert(e);
    }
    return true;
}

bool Performer::playPatchExpression(CBarItem* item) {
    // A patch (from the port's definitions, else the instrument names) with its program, or a
    // program alone; then a controller with its value. 0xFF marks a part not sent.
    const CExpression* x = CExpression::Of(item);
    const int v = item->VoiceField() & 7;
    const int program = x->GetPlayByte(0), bank = x->GetPlayByte(1);
    const int value = x->GetPlayByte(2), controller = x->GetPlayByte(3);
    // Two messages at most, and one node left for a bar marker. Tested first, so that a patch is
    // not sent without its controller.
    if (!pool_.HasRoom(3)) return false;
    const std::int32_t at = genBarStart_ + item->TimeField();
    if (bank != 0xFF) {
        const int port = state_->voicePortSet[v];
        std::uint32_t word = PortBankWord(port, state_->voiceChannelSet[v], bank);
        // The program sits in the low byte of the patch word. With 0xFF the program that came with
        // the bank word stays in it.
        if (program != 0xFF) word = (word & ~0xFFu) | std::uint32_t(program);
        PerfEvent e{};
        e.time = at < 0 ? 0 : at;
        e.kind = kEventPatch;
        e.port = std::int16_t(port);
        e.channel = state_->voiceChannelSet[v];
        e.track = state_->track;
        e.voice = std::uint8_t(v);
        e.param = std::int32_t(word);
        insert(e);
    } else if (program != 0xFF) {
        // Without a bank a plain program change is enough and the port's patch definitions are not
        // needed.
        addMessage(at, v, 0xC0, program, 0);
    }
    if (controller != 0xFF && value != 0xFF) addMessage(at, v, 0xB0, controller, value);
    return true;
}

// Fills the time between two notes with a run of short notes. It finds the heads at both ends,
// collects the pitches between them, spreads them evenly and gives each step the velocity and
// octave shift of its own place. A line whose notes are missing, or whose ends have the same
// pitch, plays nothing.
bool Performer::playGlissando(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CGlissando* g = static_cast<const CGlissando*>(static_cast<CScoreItem*>(item));
    // Its start note here or in the bar before, its end note in its end bar (found without the
    // model's finders, whose shared state the clock thread must not touch).
    const int voice = item->VoiceField();
    int startHead = 0, endHead = 0;
    bool fromHere = true;
    CRawNote* from = findGlissNote(genBar_, voice, item->PositionField(), g->StartY(), g->StartStaffOffset(),
                                   NoteHead::kGlissStart, &startHead);
    if (!from && genBar_ > 0) {
        from = findGlissNote(genBar_ - 1, voice, item->PositionField(), g->StartY(), g->StartStaffOffset(),
                             NoteHead::kGlissStart, &startHead);
        fromHere = false;
    }
    CRawNote* to = findGlissNote(genBar_ + std::max<int>(0, g->EndBarOffset()), voice, g->EndPositionField(), g->EndY(),
                                 g->EndStaffOffset(), NoteHead::kGlissEnd, &endHead);
    if (!from || !to || startHead >= from->HeadCountField() || endHead >= to->HeadCountField()) return true;
    const NoteHead* head = from->Head(startHead);
    const int first = head->Pitch(), last = to->Head(endHead)->Pitch();
    if (first == last) return true;
    const bool up = first < last;
    const int dir = up ? 1 : -1;
    // The start note's time in this bar (before it when it lies in the bar before).
    std::int32_t startTime = from->TimeField();
    // A start note in the bar before gets a time below 0 in this bar: tick 1440 of a bar of 1920
    // becomes -480. The duration below then comes out right without a special case.
    if (!fromHere && genBar_ > 0) startTime -= bars_[std::size_t(genBar_ - 1)].length;
    std::int32_t duration = to->TimeField() - startTime;
    for (int b = 0; b < g->EndBarOffset() && genBar_ + b < int(bars_.size()); ++b) duration += bars_[std::size_t(genBar_ + b)].length;
    if (duration <= 0) return true;
    // The pitches it sweeps, from the start pitch towards (not onto) the end pitch.
    std::vector<int> pitches;
    const int kind = g->Whole() ? g->PlayKind() : 0;
    // Kind 1 takes each semitone: from 60 up to 67 it gives 60 to 66. Kind 3 takes only the
    // semitones whose pitch class one of the harp strings has at present.
    if (kind == 1 || kind == 3) {
        for (int p = first; p != last; p += dir) {
            if (kind == 3 && std::find(std::begin(state_->harpStrings), std::end(state_->harpStrings), p % 12) ==
                                 std::end(state_->harpStrings))
                continue;
            pitches.push_back(p);
        }
    } else {
        // The other kinds go by staff steps: kind 2 in a key of 0, the rest in the track's key.
        // The limit of 128 pitches bounds the loop, and a step that does not move on in the
        // gliss's direction is left out.
        const int key = kind == 2 ? 0 : state_->key;
        pitches.push_back(first);
        for (int pos = head->Position() + dir; pitches.size() < 128; pos += dir) {
            const int p = CTheory::StaffPosToPitch(pos, state_->clef, key);
            if (up ? p >= last : p <= last) break;
            if (up ? p > pitches.back() : p < pitches.back()) pitches.push_back(p);
        }
    }
    const int count = int(pitches.size());
    if (count == 0) return true;
    const int v = voice;
    const int transpose = state_->transpose[v & 7];
    const std::int32_t start = genBarStart_ + startTime;
    for (int i = 0; i < count; ++i) {
        // Computed from the total each time, not by adding a rounded step, so the rounding does
        // not pile up: 960 ticks over 7 pitches give 0, 137, 274, 411 and so on.
        const std::int32_t offset = std::int32_t(std::int64_t(i) * duration / count);
        // The step's own bar and position for its velocity.
        int bar = genBar_;
        std::int32_t inBar = startTime + offset;
        while (bar + 1 < int(bars_.size()) && inBar >= bars_[std::size_t(bar)].length) inBar -= bars_[std::size_t(bar++)].length;
        const int length = bars_.empty() ? 1920 : bars_[std::size_t(bar)].length;
        const int position = int(std::int64_t(std::max(inBar, 0)) * 1024 / std::max(length, 1));
        // A gliss can run through a hairpin or into the next bar, so each step is measured at its
        // own place and not at the start note.
        const int velocity = noteVelocity(*state_, bar, position, v, inBar, head->Byte(NoteHead::kVelocity));
        // Each step is let go one tick before the next begins, with a length of at least one tick
        // however dense the run.
        addNote(start + offset, std::max(1, duration / count - 1), v, pitches[std::size_t(i)] + transpose + ottavaShift(*state_, bar, position),
                velocity, head->Byte(NoteHead::kRelease), kEventNote);  // never fails: a full pool drops a step
    }
    return true;
}

// Decides whether a setting is worth playing. Of the bytes, 0 holds the flags, 1 the play voice, 2
// and 3 the key switches, 4 and 5 the controllers, and 13 and 14 the programs; all but the flags
// are stored plus one, so 0 means none.
bool Performer::SettingAsksForAnything(const MarkPlayback& pb) {
    // A key switch alone needs its controllers, its play voice or its own flags.
    const int flags = pb.GetSetting(0);
    const bool keySwitch = pb.GetSetting(2) || pb.GetSetting(3);
    const bool controllers = pb.GetSetting(4) || pb.GetSetting(5);
    const bool anything = flags || keySwitch || controllers || pb.GetSetting(1) || pb.GetSetting(13) || pb.GetSetting(14);
    return anything && !(keySwitch && !controllers && !pb.GetSetting(1) && !flags);
}

// Finds where a span ends that runs endBars bars on to a fraction in 1024ths. With bars of 1920
// ticks, one bar on and fraction 512 give 960 in the end bar and an end 2880 ticks after this
// bar's start. The end bar is held to the last known bar.
void Performer::spanEnd(int endBars, int fraction, int* endBar, std::int32_t* endInBar, std::int32_t* end) const {
    int b = genBar_;
    std::int32_t offset = 0;
    for (int k = 0; k < endBars && b + 1 < int(bars_.size()); ++k) offset += bars_[std::size_t(b++)].length;
    const int length = bars_[std::size_t(b)].length;
    *endBar = b;
    *endInBar = std::clamp<std::int32_t>(std::int32_t(std::int64_t(fraction) * length / 1024), 0, length);
    *end = genBarStart_ + offset + *endInBar;
}

// Plays the action of a pedal line or a drawn graphic: its start phase at the item, its end phase
// where the span ends. An item without an action, or with an empty one, is passed over.
bool Performer::playSpanAction(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    ItemPlayAction action;
    if (!item->GetPlayAction(&action)) return true;
    const MarkPlayback& pb = action.playback;
    if (!SettingAsksForAnything(pb)) return true;
    const int v = action.voice & 7;
    // The span: from its time to its end position, its end bar the bars after its own.
    const std::int32_t startInBar = action.startPosition;
    int endBar = 0;
    std::int32_t endInBar = 0, end = 0;
    spanEnd(action.endBar, action.endPosition, &endBar, &endInBar, &end);
    // A sustain pedal lifts at a pedal line's end.
    const bool pedal = item->TypeCode() == CPedal::kType;
    // The last two flags let the setting's play voice act on the span and keep its undo for a
    // stop.
    applySetting(pb, v, genBar_, startInBar, endBar, endInBar, genBarStart_ + startInBar, end, pedal, true, true);
    return true;  // never fails: a full pool drops a message
}

// A bend sounds nothing by itself. Its curve is stored with the voice and marked pending; playNote
// then treats it as one more mark of the voice's next note and clears it. The bend must therefore
// come before its note in the run.
bool Performer::playBend(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CBend* bend = static_cast<const CBend*>(static_cast<CScoreItem*>(item));
    const int v = item->VoiceField() & 7;
    MarkPlayback& curve = state_->bendCurve[v];
    if (!bend->GetPlayback(curve.bytes)) return true;
    // Both action offsets become the bend's own time offset; its voice's next note applies it.
    curve.SetSetting(11, std::uint8_t(item->TimeOffsetField()));
    curve.SetSetting(12, std::uint8_t(item->TimeOffsetField()));
    state_->bendPending[v] = 1;
    return true;  // never fails
}

// Gives a slur its playback: it can have the next note copied to a legato voice, and it applies
// the rest of its setting from its start to the last note under it.
bool Performer::playSlur(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    ItemPlayAction action;
    if (!item->GetPlayAction(&action)) return true;
    MarkPlayback& pb = action.playback;
    // Played when the voice's sound has legato of its own, or when the action is enabled.
    const int v = action.voice & 7;
    if (!action.Enabled() && state_->legatoKey[v] == 0xFF) return true;
    // A play voice makes the voice's next note copied, legato, to that voice with the start key
    // switch; both leave the action.
    if (const int playVoice = pb.GetSetting(1); playVoice >= 1 && playVoice <= 8) {
        // Stored plus one, so 0 means no legato copy. playNote reads and clears both values;
        // removing them from the setting afterwards keeps applySetting from using them a second
        // time.
        state_->legatoVoice[v] = std::uint8_t(playVoice);
        state_->legatoKeySwitch[v] = pb.GetSetting(2);
        pb.SetSetting(1, 0);
        pb.SetSetting(2, 0);
    }
    // Its span: to the voice's last note before its end position in its end bar, moved by its
    // end adjustment.
    const std::int32_t startInBar = action.startPosition;
    int endBar = 0;
    std::int32_t endInBar = 0, end = 0;
    spanEnd(action.endBar, action.endPosition, &endBar, &endInBar, &end);
    // The end position on the page lies somewhere after the last slurred note, so the end moves to
    // where that note starts. With the position at tick 1000, the note at 960 and an adjustment of
    // 20, the end moves by -20.
    const std::int32_t voiceEnd = voiceTimeBefore(endBar, v, action.endPosition);
    end += voiceEnd - endInBar + CTieType::Of(item)->Word(CSlur::kEndTimeAdjust);
    endInBar = voiceEnd;
    // An adjustment can put the end before the start; the larger of the two is used so that the
    // end phase does not come before the start phase.
    applySetting(pb, v, genBar_, startInBar, endBar, endInBar, genBarStart_ + startInBar, std::max(end, genBarStart_ + startInBar),
                 false, true);
    return true;  // never fails
}

// Notes what was set and what undoes it, together with the port and channel in use now, since the
// voice may have moved by the time of the undo. Both values are stored plus one, which leaves 0 to
// mean that the memo is empty.
void Performer::remember(ChannelMemo& memo, int v, int value, int undo) {
    memo.port = state_->voicePortSet[v & 7];
    memo.channel = state_->voiceChannelSet[v & 7];
    memo.voice = std::uint8_t(v & 7);
    memo.first = std::uint8_t(value + 1);
    memo.second = std::uint8_t(undo + 1);
}

// Carries out a playback setting over a span: level records for a play voice and a velocity
// change, a tempo hold, then key switch, controller and program at both ends. Each end reads
// neighbouring bytes: 2 and 3 key switch, 4 and 5 controller, 6 and 7 its value, 11 and 12 time
// offset, 13 and 14 program. Messages that find no room are dropped, so it is not to be called
// again for the same item.
void Performer::applySetting(const MarkPlayback& pb, int v, int startBar, int startInBar, int endBar, int endInBar,
                             std::int32_t start, std::int32_t end, bool liftSustain, bool itemAction, bool keep) {
    const int flags = pb.GetSetting(0);
    // A play voice: the voice's notes over the span play on that voice (ticks in their bars).
    if (const int playVoice = pb.GetSetting(1); itemAction && playVoice >= 1 && playVoice <= 8) {
        // The voice is stored from 0 here, though the setting counts from 1. playNote looks the
        // record up for each head.
        LevelRecord& r = state_->levels[TrackPlayState::kPlayVoice];
        r.Clear();
        r.voice = v;
        r.Begin(startBar, startInBar, playVoice - 1, 0);
        r.End(endBar, endInBar, playVoice - 1);
    }
    // The velocity change: the mark-modifier record over the span (positions in ticks).
    if (flags & 0x04) {
        const int mode = pb.GetSetting(9), value = pb.GetWord(4);
        if (value != 0 || mode == 0) {
            LevelRecord& r = state_->levels[TrackPlayState::kModifier];
            r.Clear();
            r.voice = v;
            r.Begin(startBar, startInBar, value, mode);
            r.End(endBar, endInBar, value);
            // The mode says how noteVelocity uses the value: 0 adds it, 1 replaces the velocity
            // and any other mode takes it as a percentage.
            r.mode = mode;
        }
    }
    if (flags & 0x20) AddTempoHold(start, pb.GetSetting(8));
    // The start phase and the end phase, each at its own offset; a sustain pedal (controller 64)
    // lifts at its end when asked.
    std::int32_t phaseAt[2] = {};
    int phaseController[2] = {}, phaseValue[2] = {};
    for (int phase = 0; phase < 2; ++phase) {
        // The offset is a signed byte, so 255 means one tick early. An action that would fall
        // before the start of the play is moved to 0.
        const std::int32_t at = std::max<std::int32_t>(0, (phase ? end : start) + std::int8_t(pb.GetSetting(11 + phase)));
        int controller = pb.GetSetting(4 + phase), value = pb.GetSetting(6 + phase);
        // When the line's start used the sustain pedal, its end releases it with value 0, whatever
        // the end phase itself holds.
        if (phase == 1 && liftSustain && pb.GetSetting(4) == 65) {
            controller = 65;
            value = 0;
        }
        phaseAt[phase] = at;
        phaseController[phase] = controller;
        phaseValue[phase] = value;
        if (const int ks = pb.GetSetting(2 + phase))
            addNote(at, 10, v, ks - 1, 1, keySwitchRelease(v, ks - 1), kEventHeldNote);
        if (controller) addMessage(at, v, 0xB0, controller - 1, value);
        if (const int program = pb.GetSetting(13 + phase)) addMessage(at, v, 0xC0, program - 1, 0);
    }
    if (!keep) return;
    // What the start phase set is kept until the end phase has undone it: a key switch (undone
    // by the end's, or by the voice's base), a controller the end phase sets again, a program the
    // end phase sends back. A stop before then undoes them (Silence).
    const int slot = v & 7;
    bool kept = false;
    if (const int ks = pb.GetSetting(2)) {
        // The end phase's own key switch is the undo when there is one; otherwise the release key
        // of the voice is used.
        const int undo = pb.GetSetting(3) ? pb.GetSetting(3) - 1 : keySwitchRelease(v, ks - 1);
        remember(state_->markKeySwitch[slot], v, ks - 1, undo);
        kept = true;
    }
    // Only a controller that both ends set can be undone, and the value of the end phase is what
    // undoes it.
    if (phaseController[0] && phaseController[1] == phaseController[0]) {
        remember(state_->markController[slot], v, phaseController[0] - 1, phaseValue[1]);
        kept = true;
    }
    if (pb.GetSetting(13) && pb.GetSetting(14)) {
        remember(state_->markProgram[slot], v, pb.GetSetting(13) - 1, pb.GetSetting(14) - 1);
        kept = true;
    }
    // Once now_ has reached this time the end phase has done its work, and Silence no longer sends
    // the undo.
    if (kept) state_->markUntil[slot] = phaseAt[1];
}

// Looks for the head at one end of a glissando by voice, position, staff position, staff offset
// and the flag on the head. It returns the note and writes the head's index, which it leaves alone
// when nothing matches. A bar outside the score answers null, so the caller can pass one
// unchecked.
CRawNote* Performer::findGlissNote(int bar, int voice, int position, int staffPos, int cross, std::uint8_t flag, int* head) {
    if (bar < 0 || bar >= int(bars_.size())) return nullptr;
    CTrkBar* trkBar = score_->GetTrkBar(state_->track, bar);
    auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
    if (!run) return nullptr;
    const std::uint32_t length = trkBar->GetRunLength();
    for (std::uint32_t at = 0; at + CBarItem::kSize <= length;) {
        auto* item = reinterpret_cast<CBarItem*>(run + at);
        if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
        at += std::uint32_t(item->Size());
        const int type = item->TypeCode();
        if (item->IsRemoved() || (type != CRawNote::kType && type != 144) || item->VoiceField() != voice ||
            item->PositionField() != position)
            continue;
        auto* note = static_cast<CRawNote*>(static_cast<CScoreItem*>(item));
        for (int h = 0; h < note->HeadCountField(); ++h) {
            const NoteHead* n = note->Head(h);
            // The staff offset is the signed top three bits of its byte: 0x20 gives 1 and 0xE0
            // gives -1. The cast to a signed byte is what makes the negative offsets come out.
            if (n->Position() == staffPos && (std::int8_t(n->Byte(NoteHead::kStaffByte)) >> 5) == cross &&
                (n->Byte(NoteHead::kLinkByte) & flag)) {
                *head = h;
                return note;
            }
        }
    }
    return nullptr;
}

bool Performer::playHarpPedal(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CHarpPed* pedals = static_cast<const CHarpPed*>(static_cast<CScoreItem*>(item));
    for (int i = 0; i < CHarpPed::kPedalCount; ++i) state_->harpStrings[i] = std::int8_t(pedals->GetPitchClass(i));
    return true;
}

// Sounds a chord symbol from the chord library: the root plus the suffix's intervals, a slash bass
// if it adds a pitch class, each with the symbol's own duration and velocity.
bool Performer::playChordSymbol(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CChord* chord = CChord::Of(item);
    CChordLib* lib = g_platform.chordLib;
    const CSuffix* entry = lib ? lib->FindEntry(chord->GetKey()) : nullptr;
    if (!entry) return true;  // a chord the library does not define plays nothing
    const int v = item->VoiceField() & 7;
    // An untransposed voice sounds the chord from C3, a transposed one from C4.
    const int base = state_->transpose[v] == 0 ? 48 : 60;
    const int root = chord->GetRootPitch(0);
    // One place more than a suffix can fill, for the slash bass.
    int pitches[CSuffix::kMaxNotes + 1] = {};
    int count = entry->GetNoteCount();
    for (int i = 0; i < count; ++i) pitches[i] = base + root + entry->GetInterval(i);
    // A slash bass of another pitch class is one more note, the last, below the root.
    if (chord->HasBass()) {
        int bass = chord->GetBassPitch(0);
        // The remainder is made positive before the test, because a bass below the root gives a
        // negative difference. With base 48, root 0 and bass 7 the bass is lowered to -5 and
        // sounds as 43, under the root.
        if (((bass - root) % 12 + 12) % 12 != 0) {
            if (bass > root) bass -= 12;
            pitches[count++] = base + bass;
        }
    }
    if (count == 0) return true;
    // The whole chord or none of it: with no room it is generated on a later pass.
    if (!pool_.HasRoom(std::int16_t(count + 1))) return false;
    const int start = genBarStart_ + item->TimeField();
    const int first = chord->GetFirstOffset(), last = chord->GetLastOffset();
    // The notes are spread from the first offset towards the last: four notes between 0 and 60
    // begin at 0, 15, 30 and 45. Equal offsets strike them together.
    for (int i = 0; i < count; ++i)
        addNote(start + first + MulDiv(i, last - first, count), chord->GetDuration(), v, pitches[i],
                chord->GetVelocity(), 80, kEventNote);
    return true;
}

// Sounds a guitar frame with the same spreading as a chord symbol, but with the pitches that the
// tunings give for the fingered strings. A frame without sounding strings plays nothing.
bool Performer::playGuitarFrame(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    if (item->RecordSizeField() < CGuitarFrame::kSize) return true;  // a record without its sound
    const CGuitarFrame* frame = CGuitarFrame::Of(item);
    // The strings' pitches in the library's tunings, or the built-in ones without a library.
    static const CGuitarTunings builtIn = [] {
        CGuitarTunings t{};
        t.FillTunings();
        return t;
    }();
    const CGuitarTunings& tunings = g_platform.guitarLib ? g_platform.guitarLib->Tunings() : builtIn;
    int pitches[CGuitarTunings::kMaxPitches] = {};
    const int count = tunings.GetFramePitches(*frame, pitches);
    if (count == 0) return true;
    // The whole frame or none of it: with no room it is generated on a later pass.
    if (!pool_.HasRoom(std::int16_t(count + 1))) return false;
    const int v = item->VoiceField() & 7;
    // An untransposed voice sounds the frame an octave down, as a guitar sounds.
    const int shift = state_->transpose[v] == 0 ? -12 : 0;
    const int start = genBarStart_ + item->TimeField();
    const int first = frame->GetFirstOffset(), last = frame->GetLastOffset();
    // The note count divides the spread, so the last string starts one share before the last
    // offset. An empty frame has already returned, which keeps the division safe from zero.
    for (int i = 0; i < count; ++i)
        addNote(start + first + MulDiv(i, last - first, count), frame->GetDuration(), v, pitches[i] + shift,
                frame->GetVelocity(), 80, kEventNote);
    return true;
}

namespace {
constexpr int kOneBarRepeat = 0x8D, kTwoBarRepeat = 0x8E;
// A setting's controller is stored plus one: the sustain pedal, controller 64.
constexpr int kSustainSetting = 65;

// The character code alone is not enough: in another font the same code is ordinary text, so the
// symbol must also be in the music font.
bool IsRepeatSign(CBarItem* item, int code) {
    if (item->IsRemoved() || item->TypeCode() != CSymbol::kTypeCode) return false;
    const CSymbol* symbol = static_cast<const CSymbol*>(static_cast<CScoreItem*>(item));
    return symbol->IsMusicFont() && symbol->GetCharacter() == code;
}
}  // namespace

// Looks only for the sign and changes no state, so playSymbol can search earlier bars with it
// while the current bar is being generated.
bool Performer::barHasRepeatSign(int track, int bar, int code) {
    CTrkBar* trkBar = score_->GetTrkBar(track, bar);
    auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
    if (!run) return false;
    const std::uint32_t length = trkBar->GetRunLength();
    for (std::uint32_t at = 0; at + CBarItem::kSize <= length;) {
        auto* item = reinterpret_cast<CBarItem*>(run + at);
        if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
        if (IsRepeatSign(item, code)) return true;
        at += std::uint32_t(item->Size());
    }
    return false;
}

// Plays another bar's items as if they stood at the given start. trkBar_ and genBarStart_ are
// exchanged for the time being and put back, while genBar_ stays, so level records begin in the
// bar being performed and not in the one copied. Symbols are left out, which keeps a repeat sign
// in the copied bar from starting another replay.
void Performer::replayBar(int source, std::int32_t start) {
    CTrkBar* trkBar = score_->GetTrkBar(state_->track, source);
    auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
    if (!run) return;
    CTrkBar* savedTrkBar = trkBar_;
    const std::int32_t savedStart = genBarStart_;
    trkBar_ = trkBar;
    genBarStart_ = start;
    const std::uint32_t length = trkBar->GetRunLength();
    for (std::uint32_t at = 0; at + CBarItem::kSize <= length;) {
        auto* item = reinterpret_cast<CBarItem*>(run + at);
        if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
        at += std::uint32_t(item->Size());
        if (item->IsRemoved() || item->TypeCode() == CSymbol::kTypeCode) continue;
        playItem(item);  // an event with no room is dropped
    }
    trkBar_ = savedTrkBar;
    genBarStart_ = savedStart;
}

// Plays repeat signs by generating earlier bars again, and then the symbol's own playback setting.
bool Performer::playSymbol(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const int track = state_->track;
    if (IsRepeatSign(item, kOneBarRepeat) && genBar_ >= 1) {
        // The written bar it repeats: back over a chain of one-bar repeats, without recursion.
        int source = genBar_ - 1;
        while (source > 0 && barHasRepeatSign(track, source, kOneBarRepeat)) --source;
        // When the chain of signs reaches back to the first bar and that bar has one too, there is
        // no written bar to repeat and nothing is played.
        if (!barHasRepeatSign(track, source, kOneBarRepeat)) replayBar(source, genBarStart_);
    } else if (IsRepeatSign(item, kTwoBarRepeat) && genBar_ >= 2) {
        replayBar(genBar_ - 2, genBarStart_);
        // The second of the two bars begins where the first one ends, so the first bar's length is
        // added.
        replayBar(genBar_ - 1, genBarStart_ + bars_[std::size_t(genBar_ - 2)].length);
    }
    // Its playback setting at its time: a voice's channel taken by the voices sharing this one's,
    // then the setting's actions (both phases at its time and their offsets), kept until undone.
    ItemPlayAction action;
    if (!item->GetPlayAction(&action)) return true;
    const MarkPlayback& pb = action.playback;
    const int v = action.voice & 7;
    if (const int n = pb.GetSetting(1); n >= 1 && n <= 8) {
        // The group is found by the voices' own port and channel and only its current channel
        // changes, as with a dynamic that names a channel.
        const int port = state_->voicePort[v], channel = state_->voiceChannel[v];
        const std::uint8_t target = state_->voiceChannel[n - 1];
        for (int w = 0; w < 8; ++w)
            if (state_->voicePort[w] == port && state_->voiceChannel[w] == channel) state_->voiceChannelSet[w] = target;
    }
    const std::int32_t time = action.startPosition;
    // A symbol has no extent: start and end are the same tick, and only the two offsets part the
    // phases. Its play voice has already been used for the channel, so it is not applied as a
    // span.
    applySetting(pb, v, genBar_, time, genBar_, time, genBarStart_ + time, genBarStart_ + time, false, false, true);
    // A sustain pedal a symbol puts down stays down until a symbol lifts it: a stop or the end of
    // the track's playing before then lifts it.
    if (pb.GetSetting(4) == kSustainSetting && pb.GetSetting(5) == 0) {
        const int slot = v;
        if (pb.GetSetting(6) != 0) {
            // The end time is beyond any tick, so Silence will send the release for as long as the
            // memo stands. A later symbol that lifts the pedal empties the memo below, and no
            // second release is sent.
            remember(state_->markController[slot], v, kSustainSetting - 1, 0);
            state_->markUntil[slot] = std::numeric_limits<std::int32_t>::max();
        } else if (state_->markController[slot].first == kSustainSetting) {
            state_->markController[slot] = ChannelMemo{};
        }
    }
    return true;  // never fails: a full pool drops a message
}

// An octave line starts as a record open to the end of the score and gets its real end from the
// item that closes it. A line that runs over several bars thus shifts the notes between its items
// too.
bool Performer::playOttava(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const COttava* ottava = static_cast<const COttava*>(static_cast<CScoreItem*>(item));
    LevelRecord& r = state_->levels[TrackPlayState::kOttava];
    // A record that only continues the line while the ottava is in force changes nothing.
    if (ottava->IsStart() || !r.Active()) {
        r.Clear();
        r.Begin(genBar_, item->PositionField(), ottava->GetShift(), 0);
        r.End(32767, 32767, ottava->GetShift());
    }
    // The record is active by now, so End leaves its beginning alone and only fixes where the line
    // stops.
    if (ottava->IsEnd()) r.End(genBar_, rec::Get<std::int16_t>(item, COttava::kEndPosition), ottava->GetShift());
    return true;
}

bool Performer::playKeySignature(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    PerfEvent e{};
    e.time = genBarStart_ + item->TimeField();
    e.kind = kEventKeySignature;
    e.track = state_->track;
    e.data1 = static_cast<const CKeySig*>(static_cast<CScoreItem*>(item))->GetKey();
    insert(e);  // never fails: a full pool drops it
    return true;
}

// Queues a syllable when its verse belongs to this pass through the bar: verse 0 sounds on the
// first pass and verse 1 on the second.
bool Performer::playLyric(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;
    const CLyric* lyric = static_cast<const CLyric*>(static_cast<CScoreItem*>(item));
    const char* text = lyric->GetText();
    if (!text || !*text || std::size_t(genBar_) >= barPasses_.size() || lyric->GetVerse() != int(barPasses_[std::size_t(genBar_)]))
        return true;
    // The text goes into the performer's ring of syllables; the event names its slot.
    const int slot = lyricNext_;
    // The slots are used in turn, so a text is overwritten after kLyricSlots more syllables. The
    // event carries only the slot number, not the text.
    lyricNext_ = (lyricNext_ + 1) % kLyricSlots;
    std::strncpy(lyricTexts_[slot], text, sizeof lyricTexts_[slot] - 1);
    lyricTexts_[slot][sizeof lyricTexts_[slot] - 1] = 0;
    PerfEvent e{};
    e.time = genBarStart_ + item->TimeField();
    e.kind = kEventLyric;
    e.track = state_->track;
    e.voice = std::uint8_t(item->VoiceField());
    e.data2 = lyric->LyricFlags() & 1;
    e.data3 = (lyric->LyricFlags() >> 1) & 1;
    e.param = slot;
    insert(e);
    return true;
}

// Finds a note's velocity in layers. The head's own value is the base, a dynamic over the place
// replaces it, a hairpin replaces that, and the change asked for by a mark comes last. A modifier
// record covering the note takes the place of the mark's mode and value. Mode 2 with value 120
// turns 80 into 96.
int Performer::noteVelocity(TrackPlayState& s, int bar, int position, int voice, int time, int base, int mode, int value) {
    const LevelRecord& modifier = s.levels[TrackPlayState::kModifier];
    // This record is kept in ticks, so it is tested with the time; the two below are kept in
    // 1024ths and are tested with the position.
    if (modifier.Active() && modifier.AppliesTo(voice) && modifier.Covers(bar, time)) {
        mode = modifier.mode;
        value = modifier.value[0];
    }
    int velocity = base;
    const LevelRecord& dynamic = s.levels[TrackPlayState::kDynamic];
    if (dynamic.Active() && dynamic.AppliesTo(voice) && dynamic.Covers(bar, position) && dynamic.value[0] >= 0)
        velocity = dynamic.value[0];
    const LevelRecord& hairpin = s.levels[TrackPlayState::kHairpin];
    if (hairpin.Active() && hairpin.AppliesTo(voice) && hairpin.Covers(bar, position))
        velocity = hairpin.Interpolate(bar, position);
    if (value != 0) {
        if (mode == 0) velocity += value;
        else if (mode == 1) velocity = value;
        else velocity = velocity * value / 100;
    }
    // The lower limit is 1 because a MIDI note-on with velocity 0 is taken as a note-off.
    return std::clamp(velocity, 1, 127);
}

// Gives the semitones to add at a place, 0 outside an octave line. The voice is not asked, so the
// line acts on all voices of the track.
int Performer::ottavaShift(TrackPlayState& s, int bar, int position) const {
    const LevelRecord& r = s.levels[TrackPlayState::kOttava];
    return r.Active() && r.Covers(bar, position) ? r.value[0] : 0;
}

namespace {
// A trill mark's bytes: one trill note's ticks, the rate (high nibble, 0 not played) and the
// acceleration (low nibble), whether it starts on the note above, the interval.
constexpr int kTrillMarkSize = 54, kTrillLength = 48, kTrillRate = 49, kTrillStartUpper = 51, kTrillInterval = 53;

// What a note's marks ask of it.
struct NoteMarks {
    bool offsets = false;
    int startOffset = 0, endOffset = 0;
    // A percentage of the head's duration; -1 keeps the duration as it is.
    int lengthPercent = -1;
    int velocityMode = 0, velocityValue = 0;
    int playVoice = -1;
    // Above 0 each count halves a 480-tick stroke, so 3 gives strokes of 60 ticks. Below 0 it is
    // the number of equal strokes in the note, so -4 divides a note of 480 into strokes of 120.
    int forcedStrokes = 0;
    int ornament = -1, variant = 0;
    bool inverted = false;
    int upperShift = -100;  // codes 12-14: the plain staff step above, moved by -1, 0 or +1
    // Which of the voice's memos this note asks for again: 0 the key switch, 1 the program, 2 the
    // controller. The others are undone before the note.
    bool usedMemo[3] = {};
    // A trill mark (codes 0 and 1) that plays: strokes of its note length alternating with the
    // note above, faster by its step; its interval (0 the staff step above, else semitones) and
    // whether it starts on the note above.
    bool markTremolo = false;
    int strokeLength = 0, strokeStep = 0, interval = 0;
    bool startUpper = false;
    // A mark whose action forces no strokes and which is no trill: the note's first head keeps
    // its own voice over an item's play-voice span.
    bool keepsFirstHeadVoice = false;
};

// The ornaments' notes: pitch (0 main, 1 upper, 2 lower) and share, over the divisor.
struct OrnamentShape {
    // Only the first count entries of the two arrays are used, and in each shape their shares add
    // up to the divisor, so the notes fill the head's duration.
    int count;
    int pitch[5];
    int share[5];
    int divisor;
};
// Chosen by the mark's variant. On a note of 480 ticks the second shape holds the main note for
// 240 and then gives 60 to each of the other four.
constexpr OrnamentShape kTurns[4] = {
    {4, {1, 0, 2, 0}, {1, 1, 1, 1}, 4},
    {5, {0, 1, 0, 2, 0}, {4, 1, 1, 1, 1}, 8},
    {4, {0, 1, 0, 2}, {3, 1, 1, 1}, 6},
    {4, {1, 0, 2, 0}, {1, 1, 1, 5}, 8},
};
constexpr OrnamentShape kShortOrnaments[2] = {
    {3, {0, 1, 0}, {1, 1, 6}, 8},
    {5, {0, 1, 0, 1, 0}, {1, 1, 1, 1, 4}, 8},
};
}  // namespace

// Queues a note on the current port and channel of voice v. A pitch outside the MIDI range is
// dropped and still answers true, since trying again could not help. The start is held at 0, but
// the end is reckoned from the time asked for: a note of 100 ticks at -30 sounds from 0 to 70.
bool Performer::addNote(int time, int length, int v, int pitch, int velocity, int release, std::uint8_t kind) {
    if (pitch < 0 || pitch > 127) return true;
    PerfEvent e{};
    e.time = time < 0 ? 0 : time;
    e.kind = kind;
    e.port = state_->voicePortSet[v & 7];
    e.channel = state_->voiceChannelSet[v & 7];
    e.track = state_->track;
    e.voice = std::uint8_t(v & 7);
    e.data1 = std::uint8_t(pitch);
    e.data2 = std::uint8_t(std::clamp(velocity, 1, 127));
    e.data3 = std::uint8_t(release & 127);
    e.param = time + std::max(length, 1);
    return insert(e);
}

// Queues a controller or a program change on the voice's current channel. Only the kind part of
// the status is kept, because PlayTickResult adds the channel when it sends.
bool Performer::addMessage(int time, int v, int status, int data1, int data2) {
    PerfEvent e{};
    e.time = time < 0 ? 0 : time;
    e.kind = kEventChannelMessage;
    e.port = state_->voicePortSet[v & 7];
    e.channel = state_->voiceChannelSet[v & 7];
    e.track = state_->track;
    e.voice = std::uint8_t(v & 7);
    e.data1 = std::uint8_t(status & 0xF0);
    e.data2 = std::uint8_t(data1 & 127);
    e.data3 = std::uint8_t(data2 & 127);
    return insert(e);
}

// Queues a hold of the tempo for length ticks. One event serves for both ends: it begins at its
// time, stays in the pool and ends at param. The meter goes along because setting a tempo needs
// it.
void Performer::AddTempoHold(int time, int length) {
    if (length == 0) return;
    PerfEvent e{};
    e.time = time < 0 ? 0 : time;
    e.kind = kEventTempoHold;
    e.param = time + length;
    e.data2 = bar_ ? bar_->GetMeter()->GetNumerator() : 4;
    e.data3 = bar_ ? bar_->GetMeter()->GetDenominator() : 4;
    insert(e);
}

// The key that takes a key switch back: the base key of the voice's sound, or the C at the bottom
// of the key's octave when there is none. Key 38 then gives 36.
int Performer::keySwitchRelease(int v, int key) const {
    const int base = state_->keySwitchBase[v & 7];
    return base >= 0 ? base : key - key % 12;
}

// Turns a note or chord into events. It reads the marks first, sends the sounds they ask for,
// takes back those no longer wanted, and then plays the heads as a tremolo or trill, as an
// ornament or as plain notes. The marks come first because they can change the voice, time, length
// and velocity of the heads.
bool Performer::playNote(CBarItem* item) {
    if (item->FlagsA() & 0x02) return true;  // not played
    auto* note = static_cast<CRawNote*>(static_cast<CScoreItem*>(item));
    const int heads = note->HeadCountField();
    if (heads <= 0) return true;
    if (!pool_.HasRoom(std::int16_t(heads + 1))) return false;  // the last node stays for a bar marker
    TrackPlayState& s = *state_;
    const int v = item->VoiceField();
    const int time = item->TimeField();
    std::int32_t start = genBarStart_ + time;
    const int style = score_->playbackStyle;
    // Swing: an eighth off the beat in a meter of quarter beats (or a compound meter).
    const Meter* meter = bar_->GetMeter();
    const bool compound = meter->GetNumerator() % 3 == 0 && meter->GetDenominator() == 8 && meter->GetNumerator() > 3;
    const int beat = compound ? 480 : std::max<int>(1, meter->GetTicksPerBeat());
    // Swing applies only in playback style 1 and only to eighths that do not fall on a beat.
    const bool swung = style == 1 && note->NoteValue() == 4 && (meter->GetDenominator() == 4 || compound) && time % beat != 0;
    // True for the start bar the first time only, not when a repeat comes back to it.
    const bool firstBar = genBar_ == startBar_ && genBarStart_ == 0;

    // The marks, each applied from its own playback setting.
    NoteMarks m;
    int markCount = 0;
    while (markCount < note->MarkCount() && note->GetMark(markCount)) ++markCount;
    // A pending bend of the voice is walked last, as one more mark, and is then done.
    const bool bent = s.bendPending[v & 7] != 0;
    // Taken off at once so that one note uses the bend. The branches below that run out of room
    // set it again, because the note will then be generated from the beginning.
    s.bendPending[v & 7] = 0;
    for (int i = 0; i < markCount + (bent ? 1 : 0); ++i) {
        const NoteMark* mark = i < markCount ? note->GetMark(i) : nullptr;
        const MarkPlayback& pb = mark ? mark->Playback() : s.bendCurve[v & 7];
        const int flags = pb.GetSetting(0);
        if (pb.GetSetting(1)) m.playVoice = (pb.GetSetting(1) - 1) & 7;
        const int placement = mark ? (mark->Flags() >> 4) & 3 : 2;
        if (flags & 0x01) {
            // The two offsets say when the heads of a chord begin. Exchanging them turns the order
            // in which the heads sound, which depends on where the mark stands and on the stem.
            int a = pb.GetWord(1), b = pb.GetWord(2);
            if (mark && placement != 2 && (placement == 1 || !note->IsStemUp())) std::swap(a, b);
            const int low = std::min(a, b);
            // Both offsets are moved by the same amount so that none starts before 0 and the
            // spread is kept: with the note at 0, offsets of -30 and 30 become 0 and 60.
            if (start + low < 0) {
                a -= start + low;
                b -= start + low;
            }
            m.offsets = true;
            m.startOffset = a;
            m.endOffset = b;
        }
        if (flags & 0x02) m.lengthPercent = pb.GetWord(3);
        if (flags & 0x04) {
            m.velocityMode = pb.GetSetting(9);
            m.velocityValue = pb.GetWord(4);
        }
        const int actionAt = start + std::int8_t(pb.GetSetting(11));
        if (flags & 0x20) AddTempoHold(actionAt, pb.GetSetting(8));
        // A key switch, controller or program: sent unless the voice has it in force already.
        const int voice = m.playVoice >= 0 ? m.playVoice : v;
        if (const int ks = pb.GetSetting(2)) {
            ChannelMemo& memo = s.voiceKeySwitch[v & 7];
            m.usedMemo[0] = true;
            // The memo tells whether this key switch is already in force on the same voice, port
            // and channel. A row of notes with the same mark thus sends it once.
            if (!(memo.first == ks && memo.port == s.voicePortSet[voice] && memo.channel == s.voiceChannelSet[voice] &&
                  memo.voice == voice)) {
                addNote(std::max(actionAt, 0), 10, voice, ks - 1, 1, keySwitchRelease(voice, ks - 1), kEventHeldNote);
                memo.port = s.voicePortSet[voice];
                memo.channel = s.voiceChannelSet[voice];
                memo.voice = std::uint8_t(voice);
                memo.first = std::uint8_t(ks);
                // The undo is stored beside it, from the mark's end setting or else the release
                // key, and is sent when a later note no longer asks for the switch.
                memo.second = pb.GetSetting(3) ? pb.GetSetting(3) : std::uint8_t(keySwitchRelease(voice, ks - 1) + 1);
            }
        }
        if (const int controller = pb.GetSetting(4)) {
            ChannelMemo& memo = s.voiceController[v & 7];
            m.usedMemo[2] = true;
            const int value = pb.GetSetting(6);
            if (!(memo.first == controller && memo.second == pb.GetSetting(7) + 1 && memo.voice == voice)) {
                addMessage(std::max(actionAt, 0), voice, 0xB0, controller - 1, value);
                memo.port = s.voicePortSet[voice];
                memo.channel = s.voiceChannelSet[voice];
                memo.voice = std::uint8_t(voice);
                memo.first = std::uint8_t(controller);
                memo.second = std::uint8_t(pb.GetSetting(7) + 1);
                // A copy by channel is kept for Silence, which has to restore the controller if
                // the play stops before another note undoes it.
                s.controllerRestore[memo.channel & 15] = memo;
            }
        }
        if (const int program = pb.GetSetting(13)) {
            ChannelMemo& memo = s.voiceProgram[v & 7];
            m.usedMemo[1] = true;
            if (!(memo.first == program && memo.voice == voice)) {
                addMessage(std::max(actionAt, 0), voice, 0xC0, program - 1, 0);
                memo.port = s.voicePortSet[voice];
                memo.channel = s.voiceChannelSet[voice];
                memo.voice = std::uint8_t(voice);
                memo.first = std::uint8_t(program);
                memo.second = pb.GetSetting(14) ? pb.GetSetting(14) : std::uint8_t((s.program[voice] & 127) + 1);
                s.programRestore[memo.channel & 15] = memo;
            }
        }
        if (mark && pb.GetSetting(10) == 0 && mark->Code() > 1) m.keepsFirstHeadVoice = true;
        // The stroke count is a signed byte, and a forced tremolo wins over what the mark's code
        // would mean.
        if (const int strokes = std::int8_t(pb.GetSetting(10))) {
            m.forcedStrokes = strokes;
        } else if (!mark) {
            // The pending bend has no mark behind it, so the tests of a code below must not be
            // reached for it.
            continue;
        } else if (mark->Code() <= 1 && mark->Size() >= kTrillMarkSize && (mark->GetByte(kTrillRate) >> 4) > 0) {
            // A trill: its note length (at least one tick), its acceleration as a step.
            m.markTremolo = true;
            const int rate = mark->GetByte(kTrillRate);
            // Without a length of its own the trill takes it from the rate: a high nibble of 3
            // gives 480 >> 3 = 60 ticks. The limit of 5 keeps a stroke at 15 ticks or more.
            m.strokeLength = mark->GetByte(kTrillLength) ? mark->GetByte(kTrillLength) : 480 >> std::min(rate >> 4, 5);
            m.strokeStep = (rate & 0x0F) ? (rate & 0x0F) + 2 : 0;
            m.interval = mark->GetByte(kTrillInterval);
            m.startUpper = mark->GetByte(kTrillStartUpper) != 0;
        } else if (mark->Code() >= 3 && mark->Code() <= 6 && heads == 1 && placement != 2 && placement != 3) {
            // Ornaments are played only on a single head; a chord with such a mark goes on to be
            // played as plain notes.
            m.ornament = mark->Code();
            m.variant = (mark->Flags() >> 6) & 3;
            m.inverted = (mark->Flags() & 0x10) != 0;
        } else if (mark->Code() == 12 || mark->Code() == 14 || mark->Code() == 13) {
            m.upperShift = mark->Code() == 12 ? -1 : mark->Code() == 14 ? 0 : 1;
        }
    }
    // Memos this note did not use are undone 15 ticks before it (a forced tremolo undoes all).
    ChannelMemo* memos[3] = {&s.voiceKeySwitch[v & 7], &s.voiceProgram[v & 7], &s.voiceController[v & 7]};
    for (int k = 0; k < 3; ++k) {
        ChannelMemo& memo = *memos[k];
        // An empty memo has nothing to undo. One that this note has just used stays in force, so
        // the next note with the same mark need not send it again.
        if (!memo.first || (m.usedMemo[k] && m.forcedStrokes == 0)) continue;
        // The undo goes out a little before the note, so that the sound has changed back by the
        // time the note is struck.
        const int at = start - 15;
        const int voice = memo.voice & 7;
        if (k == 0) addNote(std::max(at, 0), 10, voice, (memo.second - 1) & 127, 1, keySwitchRelease(voice, memo.second - 1), kEventHeldNote);
        else if (k == 1) addMessage(at, voice, 0xC0, (memo.second - 1) & 127, 0);
        else addMessage(at, voice, 0xB0, (memo.first - 1) & 127, (memo.second - 1) & 127);
        // Emptied, so the same mark on a later note is sent again.
        memo = ChannelMemo{};
    }

    // The voice whose channel and transposition a head uses: its own play voice, else an item's
    // play-voice record over the note (not for the first head after a mark that forces no
    // strokes and is no trill), else a mark's play voice, else the note's.
    const int markVoice = m.playVoice >= 0 ? m.playVoice : v;
    auto headVoice = [&](int h) {
        if (const int own = note->Head(h)->Byte(NoteHead::kPlayVoice) & 0x0F; own >= 1 && own <= 8) return own - 1;
        const LevelRecord& pv = s.levels[TrackPlayState::kPlayVoice];
        if (!(h == 0 && m.keepsFirstHeadVoice) && pv.Active() && pv.AppliesTo(v) && pv.Covers(genBar_, time)) return pv.value[0] & 7;
        return markVoice;
    };
    const int playVoice = headVoice(0);
    // A head on another track's staff takes that track's dynamics, hairpins and octave lines.
    auto headState = [&](int h) -> TrackPlayState& {
        // The head's staff offset is added to the track number. A result outside the score's
        // tracks falls back to the note's own state.
        const int other = s.track + note->Head(h)->CrossStaffOffset();
        const int tracks = std::min<int>(score_->GetTrackCount(), kMaxTracks);
        return other != s.track && other >= 0 && other < tracks ? states_[other] : s;
    };
    // How long a head sounds. A tied head lasts to the end of its last tied note; in style 0 it
    // begins at its own start offset, which is taken off so that the end stays in place. The
    // result is at least one tick.
    auto headLength = [&](int h) {
        const NoteHead* head = note->Head(h);
        int length = head->Duration();
        if (head->HasTieStart()) {
            const int tied = tiedLength(note, h);
            if (tied > 0) length = tied - (style == 0 ? head->StartOffset() : 0);
        }
        return std::max(length, 1);
    };
    auto velocityAt = [&](int h, int position, int at) {
        return noteVelocity(headState(h), genBar_, position, v, at, note->Head(h)->Byte(NoteHead::kVelocity), m.velocityMode,
                            m.velocityValue);
    };
    auto headShift = [&](int h) { return ottavaShift(headState(h), genBar_, item->PositionField()); };

    // A tremolo, forced by an action or a trill's: strokes over the longest head's duration (a
    // trill's over each head's own).
    if (m.forcedStrokes != 0 || m.markTremolo) {
        // The longest head sets the number of strokes, so that a forced tremolo keeps all heads of
        // a chord together.
        int d = 0;
        for (int h = 0; h < heads; ++h) d = std::max(d, headLength(h));
        int stroke = m.markTremolo ? m.strokeLength : m.forcedStrokes > 0 ? 480 >> std::min(m.forcedStrokes, 5) : d / -m.forcedStrokes;
        if (stroke <= 0) stroke = 1;  // a stroke of no ticks divides by nothing
        // Rounded up, since a rest shorter than a stroke still becomes a last, shorter one: 500
        // ticks in strokes of 60 need 9.
        const int count = (d + stroke - 1) / stroke;
        if (!pool_.HasRoom(std::int16_t(std::min(count * heads + 1, 32767)))) {
            s.bendPending[v & 7] = bent ? 1 : 0;  // the retry walks the bend again
            return false;
        }
        for (int h = 0; h < heads; ++h) {
            const NoteHead* head = note->Head(h);
            const int hv = headVoice(h);
            const int shift = s.transpose[hv] + headShift(h);
            const int pitch = head->Pitch() + shift;
            // A trill alternates with the note above: its interval in semitones, or the staff
            // step above in the clef and key.
            int other = pitch;
            if (m.markTremolo) {
                const int pos = head->Position();
                other = m.interval == 1 || m.interval == 2
                            ? pitch + m.interval
                            : pitch + CTheory::StaffPosToPitch(pos + 1, s.clef, s.key) - CTheory::StaffPosToPitch(pos, s.clef, s.key);
            }
            std::int32_t at = start + (style == 0 ? head->StartOffset() : 0);
            int remaining = m.markTremolo ? headLength(h) : d;
            // An accelerating trill begins with longer strokes. A stroke of 60 with a step of 4
            // starts 15 ticks longer, and the strokes last 75, 71, 67, 63 and then 60.
            int extra = m.strokeStep ? stroke / m.strokeStep : 0;
            bool upper = m.startUpper;
            // The loop leaves the last stroke to the code after it, which gives it exactly what
            // remains, so the tremolo ends with the note.
            for (int k = 0; k < count && remaining > stroke; ++k) {
                // Sounds four ticks less than the stroke, so a repeated pitch is released before
                // it is struck again.
                addNote(at, stroke - 4 + extra, hv, upper ? other : pitch, velocityAt(h, item->PositionField(), time + (at - start)),
                        head->Byte(NoteHead::kRelease), kEventNote);
                at += stroke + extra;
                remaining -= stroke + extra;
                extra = std::max(0, extra - m.strokeStep);
                if (m.markTremolo) upper = !upper;
            }
            if (remaining > 0)
                addNote(at, remaining, hv, upper ? other : pitch, velocityAt(h, item->PositionField(), time + (at - start)),
                        head->Byte(NoteHead::kRelease), kEventNote);
        }
        return true;
    }

    // An ornament on a single head: its notes share the head's duration.
    if (m.ornament >= 0) {
        const NoteHead* head = note->Head(0);
        const int d = headLength(0);
        // Code 6 has four shapes of its own; the other ornament codes share two, the longer one
        // for any variant but 0.
        const OrnamentShape& shape = m.ornament == 6 ? kTurns[m.variant] : kShortOrnaments[m.variant == 0 ? 0 : 1];
        if (!pool_.HasRoom(std::int16_t(shape.count + 1))) {
            s.bendPending[v & 7] = bent ? 1 : 0;  // the retry walks the bend again
            return false;
        }
        const int main = head->Pitch();
        const int clef = s.clef, key = s.key;
        const int pos = head->Position();
        const int here = CTheory::StaffPosToPitch(pos, clef, key);
        // The distance of one staff step is added to the sounding pitch, so an accidental on the
        // main note carries over: a written step of 2 above pitch 61 gives 63.
        int upper = main + CTheory::StaffPosToPitch(pos + 1, clef, key) - here;
        int lower = main + CTheory::StaffPosToPitch(pos - 1, clef, key) - here;
        if (m.upperShift != -100)
            upper = main + CTheory::StaffPosToPitch(pos + 1, clef, 0) - CTheory::StaffPosToPitch(pos, clef, 0) + m.upperShift;
        // An inverted ornament keeps its rhythm and changes the sides of its neighbour notes.
        if (m.inverted) std::swap(upper, lower);
        const int transpose = s.transpose[playVoice] + headShift(0);
        const std::int32_t base = start + (style == 0 ? head->StartOffset() : 0);
        int at = 0;
        for (int k = 0; k < shape.count; ++k) {
            // A share of 1 in 8 on a note of 480 ticks is 60. The note sounds one tick less, so
            // the next one does not overlap it.
            const int length = shape.share[k] * d / shape.divisor;
            const int pitch = (shape.pitch[k] == 0 ? main : shape.pitch[k] == 1 ? upper : lower) + transpose;
            addNote(base + at, length - 1, playVoice, pitch, velocityAt(0, item->PositionField(), time + at),
                    head->Byte(NoteHead::kRelease), kEventNote);
            at += length;
        }
        return true;
    }

    // An ordinary note: an event per head.
    for (int h = 0; h < heads; ++h) {
        const NoteHead* head = note->Head(h);
        // A head tied from the note before sounds on in that note's event.
        if (head->HasTieEnd() && !(firstBar && time == 0)) continue;
        // Three timings are possible. Style 0 uses the head's own performed offset, and otherwise
        // the note stands on its written time. A swung eighth is put 302 ticks after its beat, so
        // one written at 240 in a beat of 480 sounds 62 ticks late.
        std::int32_t at = start;
        if (style == 0) at = start + head->StartOffset();
        else if (swung) at = start - time % beat + 302;
        // A chord is spread in even parts up to the end offset: four heads between 0 and 60 start
        // at 15, 30, 45 and 60. A single head just takes the start offset.
        if (m.offsets) {
            if (heads == 1) at += m.startOffset;
            else at += m.startOffset + (m.endOffset - m.startOffset) * (h + 1) / heads;
        }
        int length = headLength(h);
        // A staccato-like shortening works on the head's own duration. A head tied on is left out,
        // as its length covers the notes that follow.
        if (m.lengthPercent >= 0 && !head->HasTieStart()) length = std::max(1, head->Duration() * m.lengthPercent / 100);
        // The voice is asked for each head, since a head can name its own; transposition, channel
        // and key switch all go by that voice.
        const int hv = headVoice(h);
        const int pitch = head->Pitch() + s.transpose[hv] + headShift(h);
        addNote(at, length, hv, pitch, velocityAt(h, item->PositionField(), time), head->Byte(NoteHead::kRelease), kEventNote);
        // A slur's legato copy: the same note, velocity 1, on the legato voice's channel, and its
        // key switch from 10 ticks before for half the note (a copy without room is dropped).
        if (const int legato = s.legatoVoice[v & 7]) {
            addNote(at, length, (legato - 1) & 7, pitch, 1, 0, kEventNote);
            if (const int ks = s.legatoKeySwitch[v & 7])
                addNote(std::max(at - 10, 0), std::max(1, length / 2), (legato - 1) & 7, ks - 1, 1, keySwitchRelease((legato - 1) & 7, ks - 1),
                        kEventHeldNote);
        }
    }
    // Cleared for the whole note, not inside the loop, so all heads of a chord are copied and the
    // next note is not.
    s.legatoVoice[v & 7] = s.legatoKeySwitch[v & 7] = 0;  // the copy is consumed
    return true;
}

// Follows a head's ties and gives the ticks from the note to the end of the last one. A note at
// 1440 lasting 480, tied over a bar of 1920 to a note at 0 lasting 960, ends at 2880 and so sounds
// for 1440. Heads at the far side of a tie make no event of their own, so the whole length has to
// be found here.
int Performer::tiedLength(CRawNote* note, int head) {
    // From the note's time to the end of the last note the head is tied on to: the rest of this
    // bar, then the following bars, through heads of the same voice, staff and pitch.
    const int start = note->TimeField();
    int end = start + note->Head(head)->Duration();
    CRawNote* current = note;
    int h = head;
    int barIndex = genBar_;
    int offset = 0;
    // The limit of 64 links bounds the search.
    for (int guard = 0; guard < 64 && current->Head(h)->HasTieStart(); ++guard) {
        const NoteHead* from = current->Head(h);
        CRawNote* found = nullptr;
        int foundHead = 0;
        // The first pass searches the rest of the current bar and the second the bar after it. A
        // tie that finds no partner in either simply ends with the current note.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            if (pass == 1) {
                if (barIndex + 1 >= int(bars_.size())) break;
                offset += bars_[std::size_t(barIndex)].length;
                ++barIndex;
            }
            CTrkBar* trkBar = score_->GetTrkBar(state_->track, barIndex);
            auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
            if (!run) break;
            // In the note's own bar only items behind the note count, so the search waits until it
            // has passed it. In the following bar the search begins at the first item.
            bool after = pass == 1;
            const std::uint32_t length = trkBar->GetRunLength();
            for (std::uint32_t at = 0; at + CBarItem::kSize <= length && !found;) {
                auto* item = reinterpret_cast<CBarItem*>(run + at);
                if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
                at += std::uint32_t(item->Size());
                if (!after) {
                    after = item == current;
                    continue;
                }
                if (item->IsRemoved() || (item->TypeCode() != CRawNote::kType && item->TypeCode() != 144) ||
                    item->VoiceField() != current->VoiceField())
                    continue;
                auto* next = static_cast<CRawNote*>(static_cast<CScoreItem*>(item));
                for (int i = 0; i < next->HeadCountField(); ++i) {
                    const NoteHead* to = next->Head(i);
                    if (to->HasTieEnd() && to->Pitch() == from->Pitch() && to->Position() == from->Position() &&
                        to->CrossStaffOffset() == from->CrossStaffOffset()) {
                        found = next;
                        foundHead = i;
                        break;
                    }
                }
            }
        }
        if (!found) break;
        current = found;
        h = foundHead;
        // The offset holds the lengths of the bars crossed so far, which keeps the end in ticks of
        // the first note's bar.
        end = offset + found->TimeField() + found->Head(h)->Duration();
    }
    return end - start;
}

// Chooses the bar played after barIndex, or -1 where the performance ends. It first obeys the
// bar's own jump marks and then skips endings that do not belong to this pass. It counts as it
// goes, so a call uses up a repeat, and the answer depends on the calls before it.
int Performer::NextBar(int barIndex) {
    const int count = score_ ? std::min<int>(score_->GetBarCount(), int(bars_.size())) : 0;
    if (barIndex < 0 || barIndex >= count) return -1;
    CBar* bar = score_->GetBar(barIndex);
    const bool last = barIndex + 1 >= count || bar->IsLast();
    // With repeats switched off, or in a transport state other than 1, the bars follow one another
    // in score order.
    if (!score_->playRepeats || GetTransportState() != 1) return last ? -1 : barIndex + 1;
    // The first sweep: the bar's own jump marks.
    int target = -2;
    const int marks = std::min(bar->CountJumpers(), 8);
    for (int n = 0; n < marks && target == -2; ++n) {
        const CJumper* j = CJumper::Of(bar->GetJumper(n));
        const int to = j->Word(CJumper::kTarget);
        std::uint8_t& counter = pass(barIndex, n);
        switch (j->GetKind()) {
            case CJumper::kRepeatCount:
                // A count of 2 jumps back twice and lets the third pass go on, so the passage is
                // heard three times. The counter is then cleared for the next time the passage is
                // reached.
                if (counter < j->GetCount()) {
                    ++counter;
                    target = to;
                } else {
                    counter = 0;
                }
                break;
            case CJumper::kDsAlCoda:
            case CJumper::kDcAlCoda:
                // The flag remembers that the jump back was made. It makes the to-coda sign
                // active, and meeting this mark a second time clears it and goes straight on.
                if (alCoda_ == 0) {
                    ++alCoda_;
                    target = to;
                } else {
                    alCoda_ = 0;
                }
                break;
            case CJumper::kDsAlFine:
            case CJumper::kDcAlFine:
                if (alFine_ == 0) {
                    ++alFine_;
                    target = to;
                } else {
                    alFine_ = 0;
                }
                break;
            case CJumper::kFine:
                // On the way to a D.S. or D.C. a fine is passed over; it ends the play only after
                // the jump back.
                if (alFine_ > 0) {
                    alFine_ = 0;
                    return -1;
                }
                break;
            case CJumper::kToCoda:
                if (alCoda_ > 0) {
                    alCoda_ = 0;
                    target = to;
                }
                break;
            default:
                break;
        }
    }
    int answer;
    if (target != -2) {
        // A mark that leads outside the score ends the play instead of reaching for a bar that is
        // not there.
        if (target < 0 || target >= count) return -1;
        answer = target;
    } else {
        if (last) return -1;
        answer = barIndex + 1;
    }
    // Further sweeps: the endings of the bar reached. Each sweep moves forward or ends, so a
    // chain of endings resolves without recursion.
    for (int guard = 0; guard < count; ++guard) {
        // Each bit of an ending's mask stands for one pass. With mask 1 the counter 0 finds its
        // bit set and the ending is played; on the next arrival the counter is 1, the bit is
        // clear, and the play goes to the bar after the ending.
        CBar* b = score_->GetBar(answer);
        int jump = -1;
        const int n2 = std::min(b->CountJumpers(), 8);
        for (int n = 0; n < n2 && jump < 0; ++n) {
            const CJumper* j = CJumper::Of(b->GetJumper(n));
            if (!j->IsEnding()) continue;
            const int mask = j->GetCount();
            const int span = j->Word(CJumper::kTarget);
            std::uint8_t& counter = pass(answer, n);
            if (mask == 0) {
                counter = 0;
            } else if (counter < 8 && (mask >> counter) & 1) {
                ++counter;
                const int lastBar = answer + span - 1;
                // An ending that does not close with a repeat is the last one, so the passage is
                // over and the counter starts anew for a later visit.
                if (lastBar >= 0 && lastBar < count && !score_->GetBar(lastBar)->HasRepeatEnd()) counter = 0;
            } else {
                // The target word of an ending is its length in bars, not a bar number, so it is
                // added to the bar where the ending begins.
                const int to = answer + span;
                if (to < 0 || to >= count || span <= 0) {
                    counter = 0;
                } else if (score_->GetBar(to - 1)->HasRepeatEnd()) {
                    jump = to;
                } else {
                    counter = 0;
                }
            }
        }
        if (jump < 0) break;
        answer = jump;
    }
    return answer;
}

// --- playing ---

bool Performer::sendEvent(const PerfEvent& e, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    // Without a MIDI layer a send counts as done. Otherwise false means that the layer did not
    // take the message, and PlayTickResult leaves the event in the pool.
    if (!midi_) return true;
    ChannelMessage m{};
    m.time = std::uint32_t(now_.load());
    m.status = status;
    m.data1 = data1;
    m.data2 = data2;
    if (!midi_->SendEvent(e.port, m)) return false;
    const TrackPlayState& s = states_[e.track % (kMaxTracks + 1)];
    // A doubled voice sends the same message once more on the next voice's own port and channel.
    // Note-offs come through here as well, so the doubled note is let go like the first.
    if (e.voice < 7 && s.doubling[e.voice]) {
        m.status = std::uint8_t((status & 0xF0) | (s.voiceChannel[e.voice + 1] & 15));
        return midi_->SendEvent(s.voicePort[e.voice + 1], m);
    }
    return true;
}

// Splits the tick in the bar into a beat and the ticks within it for the shared play position,
// using 480 when no beat length is known.
void Performer::publishPosition() {
    const int beat = beatLength_ > 0 ? beatLength_ : 480;
    SetPlayPosition(playBar_, tickInBar_ / beat, tickInBar_ % beat);
}

// Plays one tick: the MIDI clock, then the events due by now_, then the counters move on. When a
// send fails it returns false before now_ advances, and since events are removed or marked only
// after their send, the same ones are still due at the next call.
bool Performer::PlayTickResult() {
    // Ports do not move while a tick plays (MovePort).
    std::unique_lock<std::recursive_mutex> sends;
    if (!oneThread_) sends = std::unique_lock<std::recursive_mutex>(sendLock_);
    // After the end marker no events are played. Only the position goes on, bar after bar with the
    // length of the last one.
    if (playEnded_) {
        if (tickInBar_ >= barLength_) {
            ++playBar_;
            tickInBar_ = 0;
            RecordPosition(playBar_, runningTicks_);
            lastBarTick_ = runningTicks_.load();
        }
    } else {
        // Each event's messages belong to its track; none is left named after the tick.
        const SourceTrackReset resetSource{sourceTrack_};
        const std::int32_t counter = clockCounter_++;
        // MIDI clock runs at 24 to the quarter, and a quarter of 480 ticks makes that one every 20
        // ticks.
        if (counter % 20 == 0 && midi_) midi_->SendClock(g_preferences.Word(Preferences::kSyncDevice));
        pool_.Rewind();
        // The pool is sorted by time, so the first event still to come ends the loop. Taking an
        // event out leaves the cursor on the one after it, so only events that stay need
        // AdvanceCursor.
        for (PerfEvent* e = pool_.PeekAtCursor(); e && e->time <= now_; e = pool_.PeekAtCursor()) {
            sourceTrack_ = e->track;
            TrackPlayState& s = states_[e->track % (kMaxTracks + 1)];
            // A note needs both its track and its voice to be heard. Channel messages further down
            // ask only for the track, so a muted voice still keeps its controllers up to date.
            const bool audible = s.plays && s.voicePlays[e->voice & 7];
            switch (e->kind) {
                case kEventNote:
                case kEventHeldNote: {
                    // A key switch is not taken as ended before it has been struck, even if its
                    // time has passed, because the sound it selects is needed. Striking it turns
                    // it into an ordinary note, which then ends normally.
                    const bool ended = e->param <= now_ && e->kind != kEventHeldNote;
                    if (ended || (e->sounding && !audible)) {
                        if (e->sounding) {
                            if (!sendEvent(*e, std::uint8_t(0x80 | e->channel), e->data1, e->data3)) return false;
                            e->sounding = 0;
                        }
                        // A note silenced by a mute stays in the pool until its end, so unmuting
                        // the voice before then strikes it again.
                        if (e->param <= now_) pool_.RemoveAtCursor();
                        else pool_.AdvanceCursor();
                        continue;
                    }
                    if (audible && !e->sounding) {
                        bool down = false;
                        if (e->kind == kEventHeldNote) {
                            e->kind = kEventNote;
                            // Remembers the key switch in force on this channel. When the same one
                            // comes again on the same port it is dropped as already down; a
                            // release byte of 0 clears the memo. Silence later uses the release
                            // kept here.
                            ChannelMemo& memo = s.heldNote[e->channel & 15];
                            if (e->data3 == 0) {
                                memo = ChannelMemo{};
                            } else if (memo.first == e->data1 + 1 && memo.port == e->port && memo.channel == e->channel) {
                                down = true;
                            } else {
                                memo.port = e->port;
                                memo.channel = e->channel;
                                memo.first = std::uint8_t(e->data1 + 1);
                                memo.second = e->data3;
                            }
                        }
                        if (down) {
                            pool_.RemoveAtCursor();
                            continue;
                        }
                        if (!sendEvent(*e, std::uint8_t(0x90 | e->channel), e->data1, e->data2)) return false;
                        e->sounding = 1;
                    }
                    pool_.AdvanceCursor();
                    continue;
                }
                case kEventChannelMessage:
                    if (s.plays && midi_) {
                        ChannelMessage m{};
                        m.time = std::uint32_t(now_.load());
                        // The status kind was stored without a channel, which is added here from
                        // the event, so Retarget can still change the channel of a waiting event.
                        m.status = std::uint8_t(e->data1 | (e->channel & 15));
                        m.data1 = e->data2;
                        m.data2 = e->data3;
                        if (!midi_->SendEvent(e->port, m)) return false;
                        ChannelMemo& restore = s.programRestore[e->channel & 15];
                        if (e->data1 == 0xC0 && restore.first && restore.port == e->port && restore.first == e->data2 + 1 &&
                            restore.channel != e->channel)
                            restore.first = 0;
                        // The controller's restore is dropped when the message sets that controller.
                        ChannelMemo& ctl = s.controllerRestore[e->channel & 15];
                        if (e->data1 == 0xB0 && ctl.first && ctl.port == e->port && ctl.first == e->data2 + 1 &&
                            ctl.channel != e->channel)
                            ctl.first = 0;
                    }
                    break;
                case kEventPatch:
                    if (s.plays && midi_ && !midi_->SendPatch(e->port, e->channel, e->param, 1)) return false;
                    break;
                case kEventLyric:
                    if (s.plays && midi_ && !midi_->SendLyric(e->param, e->data2 != 0, e->data3 != 0)) return false;
                    break;
                case kEventTempo:
                    if (midi_ && !midi_->SetTempo(e->param, e->data2, e->data3)) return false;
                    // Only without a MIDI layer is the field set here; with one the new tempo goes
                    // to the layer.
                    if (!midi_) tempo_ = e->param;
                    break;
                case kEventDoubling:
                    s.doubling[e->voice & 7] = e->sounding;
                    break;
                case kEventTempoHold:
                    // A hold passes here twice. At its start neither flag is set: the current
                    // tempo is saved in the event's port field, the slow one is set and the event
                    // stays. At its end both are set and the saved tempo returns. A hold that
                    // comes due while another one runs finds the flags different and is thrown
                    // away.
                    if (std::uint8_t(tempoHold_) == e->sounding) {
                        if (!e->sounding) {
                            tempoHold_ = true;
                            e->sounding = 1;
                            // The port field has 16 bits, so the tempo kept for the return is held
                            // to 32767. This is also why MovePort passes over holds.
                            e->port = std::int16_t(std::min<int>(tempo_, 32767));
                            if (midi_) midi_->SetTempo(123, e->data2, e->data3);
                            else tempo_ = 123;
                            pool_.AdvanceCursor();
                            continue;
                        }
                        if (e->param <= now_) {
                            tempoHold_ = false;
                            if (midi_) midi_->SetTempo(e->port, e->data2, e->data3);
                            else tempo_ = e->port;
                            break;
                        }
                        pool_.AdvanceCursor();
                        continue;
                    }
                    break;
                case kEventKeySignature:
                    if (s.plays && midi_) midi_->SendKeySignature(0, e->data1);
                    break;
                case kEventBarMarker:
                    // One bar fewer is waiting, which lets GenerateAhead go on once it had stopped
                    // at three.
                    --barsAhead_;
                    if (e->param < 0) {
                        playEnded_ = true;
                        tickInBar_ = 0;
                        // The bar past the last one stands for the end of the performance.
                        playBar_ = score_ ? score_->GetBarCount() : 0;
                        RecordPosition(playBar_, runningTicks_);
                        lastBarTick_ = runningTicks_.load();
                    } else if (std::size_t(e->param) < bars_.size()) {
                        const BarPlayInfo& info = bars_[std::size_t(e->param)];
                        playBar_ = e->param;
                        tickInBar_ = info.pickup;
                        // A short bar begins part of the way in: its missing ticks are skipped by
                        // moving now_ forward, while generation still spaces the bars by their
                        // full length. Events of the bar up to the new now_ fall due in this same
                        // tick.
                        now_ += info.pickup;
                        barStart_ = now_;
                        barLength_ = info.length;
                        beatLength_ = info.beatLength;
                        // The click of this tick has run already (the clock clicks before it
                        // plays): the metronome follows the bar from the next tick, so the bar's
                        // first click is not struck twice.
                        if (clickedAt_ == runningTicks_) metronome_.Follow(info.length, info.clickTicks, info.pickup + 1);
                        else metronome_.Start(info.length, info.clickTicks, info.pickup);
                        RecordPosition(playBar_, runningTicks_);
                        // The recorded beginning lies before the present tick by the skipped part,
                        // as if the bar had been played in full.
                        lastBarTick_ = runningTicks_ - info.pickup;
                    }
                    break;
                default:
                    break;
            }
            // Kinds that did not use continue are finished after one tick and leave the pool here.
            pool_.RemoveAtCursor();
        }
    }
    // now_ is the time that events are measured in and jumps over the missing part of a short bar;
    // runningTicks_ counts only ticks that were really played.
    ++now_;
    ++tickInBar_;
    ++runningTicks_;
    publishPosition();
    return true;
}

// Tells how many ticks can pass before PlayTickResult would have something to do, so the clock can
// skip them. It must name at least the kinds of work done there: the MIDI clock (a counter at 45
// leaves 15 ticks until 60), due events, the ends of sounding notes and of tempo holds. A new kind
// of timed work has to be added in both places.
int Performer::IdleTicks() const {
    // After the end only the position counts on, to the end of each bar.
    if (playEnded_) return std::clamp(barLength_ - tickInBar_.load(), 0, kManyTicks);
    int idle = kManyTicks;
    // MIDI clock goes out on every 20th tick of the clock counter.
    if (midi_ && g_preferences.Word(Preferences::kSyncDevice) >= 0) idle = (20 - clockCounter_ % 20) % 20;
    const std::int32_t now = now_;
    // The list is sorted by time: the nodes already due come first (sounding notes wait there
    // for their ends), then the first one still to come ends the walk.
    pool_.VisitFromHead([&](const PerfEvent& e) {
        // Nothing can be less than 0, so the rest of the list need not be looked at.
        if (idle == 0) return false;
        // This is the first event of the future; the ones behind it are no earlier, so its
        // distance settles the question.
        if (e.time > now) {
            idle = std::min(idle, e.time - now);
            return false;
        }
        const TrackPlayState& s = states_[e.track % (kMaxTracks + 1)];
        const bool audible = s.plays && s.voicePlays[e.voice & 7];
        switch (e.kind) {
            case kEventNote:
                // A note waits quietly while it sounds and is heard, or is silent and not heard,
                // until its end.
                if (e.param <= now || (e.sounding != 0) != audible) idle = 0;
                else idle = std::min(idle, e.param - now);
                return true;
            case kEventHeldNote:
                // A key switch still waiting to be struck has to be handled now when its voice is
                // heard; its end is not looked at until it has become an ordinary note.
                if ((e.sounding != 0) != audible) idle = 0;
                return true;
            case kEventTempoHold:
                // A hold that has begun waits for its end.
                if (e.sounding && tempoHold_ && e.param > now) idle = std::min(idle, e.param - now);
                else idle = 0;
                return true;
            default:
                idle = 0;  // every other kind plays when due
                return false;
        }
    });
    return idle;
}

// Moves the counters as n played ticks would, without sending anything. n must not be greater than
// what IdleTicks has just answered, or events and clock messages would come late.
void Performer::SkipIdleTicks(int n) {
    if (n <= 0) return;
    if (!playEnded_) clockCounter_ += n;
    now_ += n;
    tickInBar_ += n;
    runningTicks_ += n;
    publishPosition();
}

// Like IdleTicks, but also stops for the metronome when clicks are wanted and for the next beat.
// With a beat of 480 and the position at 470 it allows 9 ticks at most, so the tick that completes
// the beat is really played.
int Performer::QuietTicks(bool click) {
    int quiet = IdleTicks();
    if (click) quiet = std::min(quiet, metronome_.QuietTicks());
    // The tick that moves the play position to the next beat is made on time.
    const int beat = beatLength_ > 0 ? beatLength_ : 480;
    // The remainder is made positive, since a tick below 0 would otherwise give a negative place
    // in the beat.
    const int into = ((tickInBar_ % beat) + beat) % beat;
    return std::min(quiet, beat - 1 - into);
}

// Ends what sounds and undoes what is in force. All sounding notes in the pool are let go; track,
// when not negative, limits the undo messages to one track. With keepVolume the channels keep
// their volume and are not reset.
void Performer::Silence(int track, bool keepVolume) {
    if (!midi_) return;
    const SourceTrackReset resetSource{sourceTrack_};
    pool_.Rewind();
    for (PerfEvent* e = pool_.PeekAtCursor(); e; e = pool_.PeekAtCursor()) {
        // A struck key switch has become an ordinary note and is released here too. The events
        // stay in the pool, only marked as silent.
        if (e->kind == kEventNote && e->sounding) {
            sourceTrack_ = e->track;
            sendEvent(*e, std::uint8_t(0x80 | e->channel), e->data1, 0);
            e->sounding = 0;
        }
        pool_.AdvanceCursor();
    }
    const int tracks = score_ ? std::min<int>(score_->GetTrackCount(), kMaxTracks) : 0;
    std::vector<int> done;
    for (int t = 0; t < tracks; ++t) {
        if (track >= 0 && t != track) continue;
        sourceTrack_ = t;
        TrackPlayState& s = states_[t];
        for (int c = 0; c < 16; ++c) {
            ChannelMemo& held = s.heldNote[c];
            // A data byte never goes above 127.
            if (held.first) midi_->SendMessage3(held.port, 0x80 | c, held.second & 127, 0);  // the release note it keeps
            // Emptied after its release so that a second Silence does not send it again.
            held = ChannelMemo{};
            const ChannelMemo& ctl = s.controllerRestore[c];
            if (ctl.first) midi_->SendMessage3(ctl.port, 0xB0 | c, (ctl.first - 1) & 127, ctl.second & 127);
            const ChannelMemo& prg = s.programRestore[c];
            if (prg.first && prg.second) midi_->SendMessage3(prg.port, 0xC0 | c, (prg.second - 1) & 127, 0);
        }
        // What items' actions set and their end phases have not undone yet: a key switch's undo
        // note struck silent twice, a controller's undo value, a program's undo.
        for (int slot = 0; slot < 8; ++slot) {
            // The end phase has already undone anything whose time is reached, and sending the
            // undo once more could overwrite what came after it.
            if (s.markUntil[slot] <= now_) continue;
            if (const ChannelMemo& ks = s.markKeySwitch[slot]; ks.first)
                for (int k = 0; k < 2; ++k) midi_->SendMessage3(ks.port, 0x90 | (ks.channel & 15), (ks.second - 1) & 127, 0);
            if (const ChannelMemo& ctl = s.markController[slot]; ctl.first)
                midi_->SendMessage3(ctl.port, 0xB0 | (ctl.channel & 15), (ctl.first - 1) & 127, (ctl.second - 1) & 127);
            if (const ChannelMemo& prg = s.markProgram[slot]; prg.first && prg.second)
                midi_->SendMessage3(prg.port, 0xC0 | (prg.channel & 15), (prg.second - 1) & 127, 0);
        }
        if (keepVolume) continue;
        for (int v = 0; v < 8; ++v) {
            // Voices and tracks can share a channel. The list of those already done makes sure
            // that each gets its volume and reset once.
            const int key = s.voicePort[v] * 16 + s.voiceChannel[v];
            if (std::find(done.begin(), done.end(), key) != done.end()) continue;
            done.push_back(key);
            const int controller = score_->GetTrack(t)->VolumeControllerToSend(v);
            if (controller >= 0) midi_->SendMessage3(s.voicePort[v], 0xB0 | s.voiceChannel[v], controller & 127, 80);
            midi_->ResetChannel(s.voicePort[v], s.voiceChannel[v]);
        }
    }
}

// Silence comes first, since it still needs the score and the track states; the published position
// and score are cleared only after that.
void Performer::Stop() {
    Silence(-1, false);
    started_ = false;
    SetPlayPosition(-1, 0, 0);
    SetPlayedScore(nullptr);
}

// Starts the click in the middle of a play: the bar's length and the place within it are handed
// over, so the next click falls on the next beat and not one beat from now.
void Performer::StartMetronome() {
    const int click = std::size_t(playBar_) < bars_.size() ? bars_[std::size_t(playBar_)].clickTicks : 480;
    metronome_.Start(barLength_, click, tickInBar_);
}

// Writes where a bar began into a ring of 16 and, behind it, a guess that the following bar begins
// one bar length later. The next call overwrites the guess, so after a jump the real bar stands
// there. barLength_ must already be that of the bar recorded. A bar 3 at tick 5760 with 1920 ticks
// adds bar 4 at 7680.
void Performer::RecordPosition(int bar, int runningTick) {
    ringBars_[ringIndex_] = bar;
    ringTicks_[ringIndex_] = runningTick;
    ringIndex_ = (ringIndex_ + 1) % 16;
    ringBars_[ringIndex_] = bar + 1;
    ringTicks_[ringIndex_] = runningTick + barLength_;
}

// Turns a running tick into a bar and the tick within it by searching the ring; tick is both input
// and output. With bar 3 recorded at 5760 and a tempo of at least 96, tick 5800 is looked up as
// 5815 and gives bar 3, tick 55. A tick the ring no longer holds gets the current play bar and
// time.
void Performer::FindPosition(int* bar, int* tick) const {
    const int at = *tick + (tempo_ < 96 ? 10 : 15);
    for (int i = 0; i < 16; ++i) {
        const int next = (i + 1) % 16;
        if (ringTicks_[i] <= at && ringTicks_[next] > at) {
            *bar = ringBars_[i];
            *tick = at - ringTicks_[i];
            return;
        }
    }
    *bar = playBar_;
    *tick = now_;
}

// Gives the lengths of the bar being played or of the one after it in the score. For the last bar
// there is no next one: it answers false and leaves both values untouched.
bool Performer::GetBarTicks(bool next, int* barLength, int* beatLength) {
    if (next) {
        if (playBar_ + 1 >= int(bars_.size())) return false;
        const BarPlayInfo& info = bars_[std::size_t(playBar_ + 1)];
        *barLength = info.length;
        *beatLength = info.beatLength;
        return true;
    }
    *barLength = barLength_;
    *beatLength = beatLength_;
    return true;
}

// --- chase ---

namespace {
struct ChaseEntry {
    // Packs what makes two items compete for the same state, so the table keeps one entry for
    // each.
    std::uint32_t key;
    std::int16_t bar;
    std::int16_t track;  // -1: the bar's own items
    std::int32_t offset;  // byte offset in the track bar's run, or the own item's index
};
}  // namespace

// Sets the jump counters for a bar before the start point as if the play had gone through it once.
// A D.S. or D.C. that lies before the start counts as already taken, so a to-coda or fine sign
// after the start takes effect.
void Performer::preRunJumps(int barIndex, int endBar) {
    CBar* bar = score_->GetBar(barIndex);
    const int count = score_->GetBarCount();
    const int marks = std::min(bar->CountJumpers(), 8);
    for (int n = 0; n < marks; ++n) {
        const CJumper* j = CJumper::Of(bar->GetJumper(n));
        std::uint8_t& counter = pass(barIndex, n);
        const int kind = j->GetKind();
        if (kind == CJumper::kRepeatCount) {
            if (j->Word(CJumper::kTarget) > endBar) counter = 1;
        } else if (j->IsEnding()) {
            const int mask = j->GetCount();
            if (mask == 0) {
                counter = 0;
            } else if (counter < 8 && (mask >> counter) & 1) {
                ++counter;
                const int after = barIndex + j->Word(CJumper::kTarget);
                if (after >= 0 && after < count && !score_->GetBar(after)->HasRepeatEnd()) counter = 0;
            }
        } else if (barIndex < endBar && (kind == CJumper::kDsAlCoda || kind == CJumper::kDcAlCoda)) {
            alCoda_ = 1;
        } else if (barIndex < endBar && (kind == CJumper::kDsAlFine || kind == CJumper::kDcAlFine)) {
            alFine_ = 1;
        }
    }
}

// Brings about the state that the music before the start point would have left. It first collects
// the last item for each kind of state from the beginning of the song, then plays just those.
// Notes are not collected. Start must have set playBar_, tickInBar_ and clockCounter_ before.
void Performer::chase() {
    std::vector<ChaseEntry> table;
    table.reserve(kChaseEntries);
    auto note = [&table](std::uint32_t key, int bar, int track, int offset) {
        for (ChaseEntry& e : table)
            if (e.key == key) {  // the later item wins
                e.bar = std::int16_t(bar);
                e.track = std::int16_t(track);
                e.offset = offset;
                return;
            }
        // When the table is full, new kinds of state are left out, while those already in it are
        // still brought up to date by later items.
        if (table.size() < std::size_t(kChaseEntries)) table.push_back({key, std::int16_t(bar), std::int16_t(track), offset});
    };
    const int endBar = playBar_;
    const int startTick = tickInBar_;
    const int tracks = std::min<int>(score_->GetTrackCount(), kMaxTracks);
    for (int i = 0; i <= endBar; ++i) {
        if (score_->playRepeats && GetTransportState() == 1) preRunJumps(i, endBar);
        CBar* bar = score_->GetBar(i);
        CBarItem* own = bar->GetFirstItem();
        for (int k = 0; own && k < bar->GetItemCount(); ++k, own = own->NextItem()) {
            const int type = own->TypeCode();
            if (own->IsRemoved() || (type != CTempo::kTypeCode && type != CExpression::kType)) continue;
            if (i == endBar && own->TimeField() >= startTick) continue;
            // The bar's own expressions all get the same key, so only the last one before the
            // start is played; tempo marks are kept apart by their voice field.
            const std::uint32_t voice = type == CTempo::kTypeCode ? std::uint32_t(own->VoiceField()) : 0x7F;
            note(std::uint32_t(type) << 8 | voice << 16, i, -1, k);
        }
        for (int t = 0; t < tracks; ++t) {
            if (!states_[t].notTablature) continue;
            CTrkBar* trkBar = score_->GetTrkBar(t, i);
            auto* run = trkBar ? reinterpret_cast<std::uint8_t*>(trkBar->GetItems()) : nullptr;
            if (!run) continue;
            const std::uint32_t length = trkBar->GetRunLength();
            for (std::uint32_t at = 0; at + CBarItem::kSize <= length;) {
                auto* item = reinterpret_cast<CBarItem*>(run + at);
                if (item->TypeCode() == 255 || item->Size() < CBarItem::kSize) break;
                if (!item->IsRemoved()) {
                    // Items lie in time order, so the rest of the start bar belongs to the
                    // performance itself and is generated normally.
                    if (i == endBar && item->TimeField() >= startTick) break;
                    const int type = item->TypeCode();
                    const bool data = type >= 170 && type <= 175;
                    const bool expression = type == CExpression::kType &&
                                            (CExpression::Of(item)->GetKind() > 0 || CExpression::Of(item)->GetPlayMode() != 0);
                    if (data || expression || type == CDynamic::kType || type == CCresc::kType || type == COttava::kTypeCode ||
                        type == CHarpPed::kType || type == CSymbol::kTypeCode) {
                        std::uint32_t fourth = 0;
                        // Type 171 is a controller, and its number goes into the key so that each
                        // controller is kept separately. Track 2, voice 1 and controller 7 give
                        // 0x0701AB02.
                        if (type == 171) fourth = static_cast<CData*>(static_cast<CScoreItem*>(item))->GetDataByte1();
                        if (expression) fourth = std::uint32_t(CExpression::Of(item)->GetKind());
                        note(std::uint32_t(t) | std::uint32_t(type) << 8 | std::uint32_t(item->VoiceField()) << 16 | fourth << 24,
                             i, t, int(at));
                    }
                }
                at += std::uint32_t(item->Size());
            }
        }
    }
    // Replay: every event falls due on the first tick.
    for (const ChaseEntry& e : table) {
        genBar_ = e.bar;
        bar_ = score_->GetBar(e.bar);
        // Times are counted back from the start point: with the start at tick 4320, a bar at 1920
        // begins at -2400. addMessage and addNote raise such times to 0, so the events fall due at
        // once, while tempo events keep theirs for the step below.
        genBarStart_ = bar_->GetStartTicks() - clockCounter_;
        if (e.track < 0) {
            state_ = &states_[0];
            CBarItem* own = bar_->GetFirstItem();
            // The bar's own items are a list, so the stored index is walked to again.
            for (int k = 0; own && k < e.offset; ++k) own = own->NextItem();
            if (own && own->TypeCode() == CTempo::kTypeCode) playTempo(own, own->TimeField());
            else if (own) playExpression(own);
            continue;
        }
        genTrack_ = e.track;
        state_ = &states_[e.track];
        trkBar_ = score_->GetTrkBar(e.track, e.bar);
        if (!trkBar_) continue;
        auto* run = reinterpret_cast<std::uint8_t*>(trkBar_->GetItems());
        // The byte offset was found in this same run a moment before and the score has not changed
        // since, so it still points at the beginning of an item.
        if (run) playItem(reinterpret_cast<CBarItem*>(run + e.offset));
    }
    // The chased tempo holds at once; tempo events before the start are dropped.
    pool_.Rewind();
    for (PerfEvent* e = pool_.PeekAtCursor(); e; e = pool_.PeekAtCursor()) {
        if (e->kind == kEventTempo) {
            // The list is in time order, so each tempo replaces the one before, and the last one
            // left is the tempo in force at the start. An event at 0 or later stays in the pool to
            // be played.
            tempo_ = e->param;
            if (e->time >= 0) break;
            pool_.RemoveAtCursor();
            continue;
        }
        pool_.AdvanceCursor();
    }
}
