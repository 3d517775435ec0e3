/*
 * Runs the song clock and carries MIDI messages between the input, the performer and the output
 * ports or the audio engine. Milliseconds come either from the clock's thread through OnTimer or
 * from audio blocks through EngineTick, and both feed Tick, which turns them into song ticks for
 * the ThePerformer() object. Outgoing messages pass through SendEvent, which applies the redirects
 * and picks a port or an engine slot. Incoming ones enter at Receive and go to a redirected port,
 * or through RemapInput to a tempo tap or to the input queue and the thru echo. Playback needs Arm
 * first, and CreateMidi and DestroyMidi keep the order of setup and teardown.
 */
#include "midi/MidiLayer.h"

#include "framework/App.h"
#include "framework/Arith.h"

#include <algorithm>

#include "InstrMgr/PatchHelpers.h"
#include "framework/Midi.h"
#include "midi/ClockPerformer.h"
#include "midi/PortLists.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "audio/EngineHost.h"
#include "platform/PlugInRack.h"
#include "platform/PortLayer.h"

// The device layer holds the instrument definitions loaded while it lives.
CMidi::CMidi()
    : redirects_(std::vector<RedirectEntry>{}), thru_(std::make_shared<const ThruSettings>()) {
    GetNameMgr()->Load();
}

// Disarm comes first because it joins the clock's thread, which would otherwise still call into
// this object while its members are destroyed.
CMidi::~CMidi() {
    Disarm();
    GetNameMgr()->Unload();
}

namespace {
// Keeps g_performer pointing at an object before a performer is set and after
// SetPerformer(nullptr), so callers of ThePerformer() need no null test.
ClockPerformer g_noPerformer;
ClockPerformer* g_performer = &g_noPerformer;
}  // namespace

ClockPerformer& ThePerformer() { return *g_performer; }
void SetPerformer(ClockPerformer* performer) { g_performer = performer ? performer : &g_noPerformer; }

// The pointers are kept but not deleted here, so the port lists must outlive their use. Either may
// be null: the uses below test for it.
void CMidi::SetPorts(CMidiInPorts* in, CMidiOutPorts* out) {
    in_ = in;
    out_ = out;
}

// Arming starts no clock. It lets StartPlayback, StopPlayback and Receive do their work, which
// they refuse while armed_ is false.
int CMidi::Arm() {
    ClearActivity();
    armed_ = true;
    return 0;
}

void CMidi::Disarm() {
    armed_ = false;
    StopClock();
}

// Transport state 1 reads the click setting for playing; every other state, tempo recording (3)
// included, reads the one for recording.
bool CMidi::clickFollowsPreferences() const {
    const int field = ThePerformer().GetTransportState() == 1 ? Preferences::kClickInPlay : Preferences::kClickInRecord;
    return g_preferences.Byte(field) != 0;
}

// The click sounds during a count-off whatever the preferences say; Tick goes back to the
// preference when the count reaches zero. The wake is needed because the clock may be in a long
// sleep worked out before there were ticks to count.
void CMidi::SetCountOff(int ticks) {
    countOff_ = ticks;
    clickOn_ = ticks != 0 || clickFollowsPreferences();
    WakeClock();
}

void CMidi::WakeClock() {
    if (!engineDrives_) clock_.Wake();
}

// Everything the ticks read is reset before clock_.Start, since the callback may run on the
// clock's thread at once. Stopping first makes a second start begin again from millisecond 0.
bool CMidi::StartClock() {
    StopClock();
    counter_ = 0;
    messageTime_ = 0;
    startOffset_ = 0;
    tapPosition_ = 0;
    engineTime_ = 0;
    blockOffset_ = 0;
    {
        std::lock_guard<std::mutex> lock(tapMutex_);
        tapTempos_.clear();
    }
    // Tells the first Tick to clear the accumulator and mark playback as running, so
    // PlaybackRunning() turns true with the first tick and not with the start call.
    firstTick_ = true;
    // Blocks the engine ran before this start are left behind (the song clock is not running,
    // so following them plays nothing).
    if (engineDrives_) EngineHost::FollowBlocks();
    auto timer = [](void* user, std::uint32_t ms) { return static_cast<CMidi*>(user)->OnTimer(ms); };
    if (!clock_.Start(timer, this)) {
        firstTick_ = false;
        return false;  // reported to the caller; the clock is not marked running
    }
    clockRunning_ = true;
    return true;
}

// clockRunning_ is cleared first so that EngineTick already ignores blocks while the clock's
// thread is being joined. After Stop returns, no OnTimer call is under way.
void CMidi::StopClock() {
    clockRunning_ = false;
    clock_.Stop();  // joins the clock's thread
    PlaybackRunning() = false;
    blockOffset_ = 0;
}

std::uint32_t CMidi::OnTimer(std::uint32_t ms) {
    // While the audio engine drives the song, its blocks' milliseconds are the song's: the
    // clock follows the blocks the engine has run, looking every millisecond.
    if (engineDrives_) {
        EngineHost::FollowBlocks();
        return ms + 1;
    }
    // The milliseconds the clock let pass without a call only counted: they run now, in order.
    do {
        const std::uint32_t k = counter_++;
        Tick(k);
        // The signed difference keeps the comparison right when the 32-bit counter wraps. With
        // counter_ at 3 and ms at 5, milliseconds 3, 4 and 5 run and the loop ends with counter_
        // at 6. At least one millisecond runs in each call.
        if ((k + 1) % 100 == 0) ThePerformer().GenerateAhead(480);
    } while (std::int32_t(ms - counter_) >= 0);
    return NextCall();
}

// Gives the millisecond at which the clock must call again. It sleeps past single milliseconds
// only in transport state 1 without a count-off, and only when the performer reports quiet ticks
// ahead.
std::uint32_t CMidi::NextCall() {
    const std::uint32_t last = counter_ - 1;  // the millisecond run last
    // Generation runs in every 100th millisecond; the clock sleeps no longer than kLongestSleepMs,
    // so the play position others read is never further behind.
    std::uint32_t next = std::min<std::uint32_t>(last + 100 - (last + 1) % 100, last + kLongestSleepMs);
    ClockPerformer& performer = ThePerformer();
    if (performer.GetTransportState() != 1 || countOff_ != 0) return last + 1;
    const int quiet = performer.QuietTicks(clickOn_);
    if (quiet <= 0) return last + 1;
    const std::int64_t rate = MulDiv(performer.GetTempo(), performer.GetTempoPercentage(), 100);
    // At a rate of zero no tick can fall due and the division below would fail, so the limit set
    // above stands.
    if (rate > 0) {
        // The first tick after the quiet ones comes in the first millisecond whose tempo brings
        // the accumulator to (quiet + 1) x 12,500.
        const std::int64_t need = (std::int64_t(quiet) + 1) * 12500 - accumulator_;
        // Rounds up to whole milliseconds. With 9 quiet ticks, an accumulator of 500 and a rate of
        // 12,000, need is 124,500 and the result is 11: after 10 ms the accumulator would hold
        // 120,500, still short of 125,000.
        const std::int64_t ms = std::max<std::int64_t>(1, (need + rate - 1) / rate);
        if (ms < std::int64_t(next - last)) next = last + std::uint32_t(ms);
    }
    return next;
}

// Advances the song by one millisecond. Tempo is quarter notes per minute times 100, and a quarter
// has 480 ticks, so a tick is due for each 12,500 gathered. At 12,000 (120 per minute) a
// millisecond adds 0.96 tick; the remainder stays in the accumulator, so no time is lost between
// calls.
void CMidi::Tick(std::uint32_t) {
    ClockPerformer& performer = ThePerformer();
    if (firstTick_.exchange(false)) {
        accumulator_ = 0;
        PlaybackRunning() = true;
    }
    accumulator_ += MulDiv(performer.GetTempo(), performer.GetTempoPercentage(), 100);
    while (accumulator_ >= 12500) {
        accumulator_ -= 12500;
        // Once the first key is tapped in tempo recording, the taps lead: both the click and the
        // count-off are left out from then on.
        const bool tapping = performer.GetTransportState() == 3 && tapPosition_ != 0;
        if (clickOn_ && !tapping) performer.ClickTick();
        if (countOff_ != 0 && !tapping) {
            // A counted tick plays nothing, so a count-off of 1920 uses up 1920 ticks and the song
            // moves on with the tick after them.
            if (--countOff_ == 0) clickOn_ = clickFollowsPreferences();
        } else if (performer.GetTransportState() == 3) {
            // The song runs only as far as the beat the last tap opened, then waits there for the
            // next tap. Before the first tap tapPosition_ is 0.
            if (performer.GetCurrentTick() < tapPosition_) performer.PlayTick();
        } else {
            performer.PlayTick();
        }
    }
}

// Runs the milliseconds an audio block covers. engineTime_ keeps the fraction between blocks: from
// the start, a block of 10.67 ms runs milliseconds 0 to 10, and the next begins at 11.
// blockOffset_ counts along so that SendEvent queues each engine event at its own millisecond
// within the block instead of at the block's start.
void CMidi::EngineTick(double elapsed) {
    if (!engineDrives_ || !clockRunning_) return;
    blockOffset_ = 0;
    engineTime_ += elapsed;
    while (double(counter_) < engineTime_) {
        Tick(counter_);
        ++counter_;
        blockOffset_ = blockOffset_ + 1;
    }
    blockOffset_ = 0;
}

// Each tap opens one more beat for Tick to play. The first tap only fetches the bar length and
// beat; later ones also set the tempo from the time since the tap before, so there is at most one
// tempo fewer than there are taps.
void CMidi::TapTempo(std::uint32_t nowMs) {
    ClockPerformer& performer = ThePerformer();
    int barLength = 0;
    if (tapPosition_ == 0) {
        performer.GetBarTicks(false, &barLength, &tapBeat_);
        tapBarEnd_ = barLength;
    } else {
        const std::uint32_t interval = nowMs - lastTap_;
        // A zero interval gives no tempo: the tempo stays.
        if (interval != 0) {
            const auto bpm100 = std::int64_t(6000000 / interval);
            // Scales from beats to quarters: taps 500 ms apart give 12,000 for a beat of 480
            // ticks, but 6,000 for a beat of 240. tapBeat_ is still the beat just finished here,
            // as the next bar's beat is fetched further down.
            const auto tempo = std::uint32_t(bpm100 * tapBeat_ / 480);
            performer.SetTempo(int(tempo));
            std::lock_guard<std::mutex> lock(tapMutex_);
            tapTempos_.push_back(tempo);
        }
    }
    // At the bar's end the next bar's length and beat are taken over, so a change of meter is
    // followed. With a bar of 1920 and a beat of 480 this happens at the fifth tap. When there is
    // no further bar, the old beat goes on.
    if (tapPosition_ >= tapBarEnd_) {
        int beat = tapBeat_;
        if (performer.GetBarTicks(true, &barLength, &beat)) {
            tapBarEnd_ += barLength;
            tapBeat_ = beat;
        }
    }
    tapPosition_ = tapPosition_ + tapBeat_;
    lastTap_ = nowMs;
}

std::vector<std::uint32_t> CMidi::TapTempos() const {
    std::lock_guard<std::mutex> lock(tapMutex_);
    return tapTempos_;
}

void CMidi::ClearTapTempos() {
    std::lock_guard<std::mutex> lock(tapMutex_);
    tapTempos_.clear();
}

bool CMidi::StartPlayback() {
    if (!armed_) return false;
    TheInputQueue().Clear();
    EngineHost::StartRecording();
    return StartClock();
}

// The clock stops first, so no tick can play while the performer is being stopped. 0xFC is the
// MIDI Stop message; a negative sync device sends nothing.
void CMidi::StopPlayback() {
    if (!armed_) return;
    StopClock();
    SendRealtime(g_preferences.Word(Preferences::kSyncDevice), 0xFC);
    ThePerformer().StopClick();
    ThePerformer().Stop();
    WaitTicks(30);  // half a second, sleeping
    EngineHost::StopRecording();
}

void CMidi::SetRedirects(std::vector<RedirectEntry> entries) {
    if (entries.size() > 256) entries.resize(256);
    redirects_.store(std::move(entries));
}

void CMidi::SetThru(const ThruSettings& thru) { thru_.store(std::make_shared<const ThruSettings>(thru)); }

void CMidi::UpdateThruFromPreferences() {
    ThruSettings t;
    t.enabled = g_preferences.Byte(Preferences::kThruEnabled) != 0;
    t.channel = g_preferences.Word(Preferences::kThruChannel) & 15;
    t.device = g_preferences.Word(Preferences::kThruDevice);
    t.patch = g_preferences.Dword(Preferences::kThruPatch);
    t.transpose = g_preferences.Word(Preferences::kThruTranspose);
    SetThru(t);
}

// A redirect swaps two ports: an entry with device 2 and redirect 5 sends messages for 2 to 5 and
// those for 5 to 2. The first matching entry decides and the search ends, or a later entry could
// swap the port again. A message whose port is unavailable is dropped and still returns true.
bool CMidi::SendEvent(int port, const ChannelMessage& record) {
    for (const RedirectEntry& e : redirects_.load()) {
        if (e.device == port) {
            port = e.redirect;
            break;
        }
        if (e.redirect == port) {
            port = e.device;
            break;
        }
    }
    if (port >= 0 && port < kFirstEnginePortId) {
        if (out_ && out_->IsPortAvailable(port))
            if (const std::uint32_t handle = out_->GetHandle(port))
                if (fw::midi::SendShort(handle, record.status, record.data1, record.data2)) NoteActivity(false);
        return true;
    }
    if (port < kFirstEnginePortId) return true;
    // An instrument of the audio engine: the slot carrying the port, else nothing. A muted
    // instrument gets a note-on as a note-off, so that it still releases its notes.
    // (The rack's routes: this may be the clock's or the input's thread while the user-interface
    // thread changes the rack.)
    EngineHandle engineSlot = 0;
    bool muted = false;
    if (!PlugInTable::RouteOfPort(port, &engineSlot, &muted)) return true;
    std::uint8_t bytes[3] = {record.status, record.data1, record.data2};
    if (muted && (bytes[0] & 0xF0) == 0x90) bytes[0] = std::uint8_t(0x80 | (bytes[0] & 0x0F));
    EngineHost::QueueEvent(engineSlot, blockOffset_.load(), bytes);
    NoteActivity(false);
    return true;
}

bool CMidi::sendBytes(int port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    ChannelMessage r{};
    r.time = messageTime_;
    r.status = status;
    r.data1 = data1;
    r.data2 = data2;
    return SendEvent(port, r);
}

bool CMidi::SendMessage3(int port, int status, int data1, int data2) {
    return sendBytes(port, std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2));
}

bool CMidi::SendRecord(int port, int status, int data1, int data2) { return SendMessage3(port, status, data1, data2); }

bool CMidi::RefreshInstrumentNames() {
    CNameMgr* names = GetNameMgr();
    if (!names->HasDefinitions()) return false;
    names->AssignInstruments();
    return true;
}

bool CMidi::SendPatch(int port, int channel, std::int32_t word, int force) {
    // Controller 0, controller 32 and the program, each unless 0xFF; nothing for no patch.
    std::uint8_t bytes[4];
    if (BuildPatchBytes(word, bytes, force != 0) != 0) return true;
    return SendMessageList(port, channel, bytes);
}

// Reads two forms. A list starting with 0xFF holds bank controller 0, bank controller 32 and
// program, each left out when 0xFF. Otherwise messages follow one another, each with a pause byte
// after it, and 0xFF in place of a pause ends the list: B0 00 01 00 C0 05 FF sends a controller
// and then program 5 without waiting. No length is passed, so the closing 0xFF is required.
bool CMidi::SendMessageList(int port, int channel, const std::uint8_t* list) {
    if (!list) return false;
    const auto ch = std::uint8_t(channel & 15);
    if (list[0] == 0xFF) {
        if (list[1] != 0xFF && !SendMessage3(port, 0xB0 | ch, 0, list[1])) return false;
        if (list[2] != 0xFF && !SendMessage3(port, 0xB0 | ch, 32, list[2])) return false;
        if (list[3] != 0xFF && !SendMessage3(port, 0xC0 | ch, list[3], 0)) return false;
        return true;
    }
    for (const std::uint8_t* p = list;;) {
        const std::uint8_t status = std::uint8_t(p[0] + ch);
        // The mask matches both 0xC0 and 0xD0, program change and channel pressure, which carry a
        // single data byte.
        const bool twoBytes = (p[0] & 0xE0) == 0xC0;
        const std::uint8_t data1 = p[1];
        const std::uint8_t data2 = twoBytes ? 0 : p[2];
        p += twoBytes ? 2 : 3;
        if (!SendMessage3(port, status, data1, data2)) return false;
        const std::uint8_t pause = *p++;
        if (pause == 0xFF) return true;
        if (pause) WaitTicks(pause);
    }
}

// Sends all notes off, centres the pitch bend (0x00, 0x40 is 8192) and clears the pressure. The
// sustain pedal is released only on ports that are not sample players; those get a modulation
// value of 96 instead, if the preference asks for it.
bool CMidi::ResetChannel(int port, int channel) {
    const auto ch = std::uint8_t(channel & 15);
    if (!SendMessage3(port, 0xB0 | ch, 123, 0)) return false;
    if (!SendMessage3(port, 0xE0 | ch, 0x00, 0x40)) return false;
    const bool samplePlayer = out_ && out_->IsSamplePlayerPort(port);
    if (!samplePlayer) {
        if (!SendMessage3(port, 0xB0 | ch, 64, 0)) return false;
    } else if (g_preferences.Byte(Preferences::kResetModWheel)) {
        if (!SendMessage3(port, 0xB0 | ch, 1, 96)) return false;
    }
    if (!SendMessage3(port, 0xD0 | ch, 0, 0)) return false;
    return SendMessage3(port, 0xA0 | ch, 0, 0);
}

bool CMidi::SendClock(int port) { return port < 0 || SendMessage3(port, 0xF8, 0, 0); }

// The position is a 14-bit number sent with its low seven bits first: 200 goes out as 72 and 1. A
// negative port means no device and counts as success.
bool CMidi::SendSongPosition(int port, int sixteenths) {
    return port < 0 || SendMessage3(port, 0xF2, sixteenths & 127, (sixteenths >> 7) & 127);
}

bool CMidi::SendRealtime(int port, std::uint8_t byte) { return port < 0 || SendMessage3(port, byte, 0, 0); }

// The settings are loaded once, so device, channel and patch belong together even if SetThru
// replaces them meanwhile.
bool CMidi::SendThruPatch() {
    const std::shared_ptr<const ThruSettings> thru = thru_.load();
    return SendPatch(thru->device, thru->channel, thru->patch, 0);
}

bool CMidi::SendSysex(int port, const std::uint8_t* bytes, int count) {
    if (!bytes || count <= 0 || count > 6) return false;  // the message record holds six bytes
    return SendRecord(port, bytes[0], count > 1 ? bytes[1] : 0, count > 2 ? bytes[2] : 0);
}

bool CMidi::SendLyric(std::int32_t, bool, bool) { return true; }

bool CMidi::SendKeySignature(int, int) { return true; }

bool CMidi::SetTempo(int tempo, int numerator, int denominator) {
    ThePerformer().SetTempo(tempo);
    EngineHost::SetTransportTempo(tempo, numerator, denominator);
    return true;
}

// In tempo recording the taps set the tempo, so a tempo arriving here is ignored then, though the
// call still returns true.
bool CMidi::SetTempoUnlessRecording(int tempo) {
    if (ThePerformer().GetTransportState() != 3) ThePerformer().SetTempo(tempo);
    return true;
}

int CMidi::GetSongTicks() const { return ThePerformer().GetCurrentTick(); }

void CMidi::GetPosition(int* bar, int* tick) const {
    int song = ThePerformer().GetCurrentTick() - startOffset_;
    if (song < 0) song = 0;
    *tick = song;
    ThePerformer().FindPosition(bar, tick);
}

void CMidi::CloseAllPorts() {
    if (in_) in_->CloseAll();
    if (out_) out_->CloseAll();
}

bool CMidi::StartInputs(bool) { return in_ && in_->AnyOpen(); }

// Handles a played channel message: it is stamped with the current song tick, never below 0, then
// queued and, with thru on, echoed. The queue gets the message as played; channel and
// transposition change only in the echo.
void CMidi::RemapInput(ChannelMessage record) {
    if (inputMuted_ || !inputAccepted_) return;
    if (record.status < 0x80 || record.status >= 0xF0) return;
    const int tick = ThePerformer().GetCurrentTick();
    record.time = std::uint32_t(tick < 0 ? 0 : tick);
    if (ThePerformer().GetTransportState() == 3) {
        // In tempo recording a struck key is a tap; nothing else happens.
        if ((record.status & 0xF0) == 0x90 && record.data2 != 0) TapTempo(fw::GetTickCount());
        return;
    }
    TheInputQueue().Accept(record);
    NoteActivity(true);
    // The interface takes played keys at idle time (step entry, a played chord, the activity
    // light): it wakes for them rather than polling.
    fw::WakeEventLoop();
    const std::shared_ptr<const ThruSettings> thru = thru_.load();
    if (!thru->enabled) return;
    ChannelMessage echo = record;
    echo.time = 0;
    echo.status = std::uint8_t((record.status & 0xF0) | (thru->channel & 15));
    const std::uint8_t kind = record.status & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
        // Note-offs are shifted like note-ons, so that the echoed note ends. Key 120 with a
        // transposition of 12 gives 132 and is not echoed, though it was queued.
        const int key = record.data1 + thru->transpose;
        if (key < 0 || key > 127) return;  // a key outside the range is no echo
        echo.data1 = std::uint8_t(key);
    }
    SendEvent(thru->device, echo);
}

// An input named in a redirect entry goes straight to SendEvent, past the queue, the tempo taps
// and the thru echo. All other inputs go to RemapInput.
void CMidi::Receive(std::uint32_t inputHandle, const std::uint8_t* bytes, std::size_t count) {
    if (!armed_ || !bytes || count == 0) return;
    lastInput_ = inputHandle;
    ChannelMessage r{};
    r.status = bytes[0];
    r.data1 = count > 1 ? bytes[1] : 0;
    r.data2 = count > 2 ? bytes[2] : 0;
    if (r.status < 0x80 || r.status >= 0xF0) return;  // data bytes, system messages
    for (const RedirectEntry& e : redirects_.load())
        if (e.input >= 0 && in_ && in_->GetHandle(e.input) == inputHandle) {
            if (inputMuted_ || !inputAccepted_) return;
            r.time = 0;
            SendEvent(e.redirect, r);
            return;
        }
    RemapInput(r);
}

CQueue& TheInputQueue() {
    static CQueue queue;
    return queue;
}

namespace {
void OnInput(void* user, fw::midi::PortId port, const std::uint8_t* bytes, std::size_t count) {
    static_cast<CMidi*>(user)->Receive(port, bytes, count);
}
}  // namespace

// The queue is set up and the thru settings are read before the input handler is installed,
// because a key may arrive from then on.
CMidi* CreateMidi() {
    TheInputQueue().Init(16000);
    auto* midi = new CMidi;
    midi->UpdateThruFromPreferences();
    midi->Arm();
    fw::midi::SetInputHandler(OnInput, midi);
    SetTheMidi(midi);
    return midi;
}

// Input is refused and the clock joined before the ports close, and the handler is removed before
// the delete because it holds this pointer. The global is cleared only if it still names this
// object.
void DestroyMidi(CMidi* midi) {
    if (!midi) return;
    midi->SetInputAccepted(false);
    midi->Disarm();
    midi->CloseAllPorts();
    fw::midi::SetInputHandler(nullptr, nullptr);
    if (&TheMidi() == midi) SetTheMidi(nullptr);
    delete midi;
}
