// `play`: the open score played by the performer on the virtual clock into the loopback
// capture, a line per message with `log`, rendered by the built-in synthesizer with `wav`, or
// sent to a real port with `port`: through the device layer's own send, its redirects and the
// port list, as the program sends.
#include <algorithm>
#include <string>
#include <vector>

#include "Script.h"
#include "ToolScore.h"
#include "framework/Clock.h"
#include "framework/Midi.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "midi/PortLists.h"
#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"

namespace zelscript {
namespace {

// The device layer with every message going to one port, logged with the virtual clock's
// millisecond and the performer's tick.
class CaptureMidi : public CMidi {
public:
    fw::midi::PortId port = 0;
    bool throughLayer = false;  // the layer's own send, its redirects and its port list
    std::FILE* out = nullptr;
    const Performer* performer = nullptr;
    std::uint32_t startMs = 0;
    int messages = 0;

    bool SendLyric(std::int32_t slot, bool noHyphen, bool end) override {
        if (out)
            std::fprintf(out, "%u\t%d\tlyric \"%s\"%s%s\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, performer ? performer->LyricText(slot) : "",
                         noHyphen ? " no-hyphen" : "", end ? " end" : "");
        return true;
    }

    bool SendKeySignature(int, int key) override {
        if (out)
            std::fprintf(out, "%u\t%d\tkey %d\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, key);
        return true;
    }

    bool SetTempo(int tempo, int numerator, int denominator) override {
        if (out)
            std::fprintf(out, "%u\t%d\ttempo %d %d/%d\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, tempo, numerator, denominator);
        return CMidi::SetTempo(tempo, numerator, denominator);
    }

    bool SendEvent(int portId, const ChannelMessage& m) override {
        if (throughLayer) CMidi::SendEvent(portId, m);
        else if (port) fw::midi::SendShort(port, m.status, m.data1, m.data2);
        ++messages;
        if (out) {
            const std::size_t n = fw::midi::ShortLength(m.status);
            std::fprintf(out, "%u\t%d\t%d\t%02X", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, portId, m.status);
            if (n > 1) std::fprintf(out, " %02X", m.data1);
            if (n > 2) std::fprintf(out, " %02X", m.data2);
            std::fputc('\n', out);
        }
        return true;
    }
};

void RunPlay(Context& ctx, const Args& args) {
    static const char* usage =
        "play [log] [wav OUT.wav | port NAME] [from B TICK] [norepeats] [click] [state N] [to B] [style N] [sync PORT]";
    bool log = false;
    std::string wav, portName;
    int bar = 0, tick = 0, state = 1, to = 32767, style = -1, sync = -1;
    bool norepeats = false, click = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "log") log = true;
        else if (args[i] == "wav" && i + 1 < args.size() && portName.empty()) wav = args[++i];
        else if (args[i] == "port" && i + 1 < args.size() && wav.empty()) portName = args[++i];
        else if (args[i] == "from" && i + 2 < args.size()) {
            bar = ArgIntIn(args, ++i, "bar", 0, 32767);
            tick = ArgIntIn(args, ++i, "tick", 0, 1000000);
        } else if (args[i] == "norepeats") norepeats = true;
        else if (args[i] == "click") click = true;
        else if (args[i] == "style" && i + 1 < args.size()) style = ArgIntIn(args, ++i, "style", 0, 2);
        else if (args[i] == "sync" && i + 1 < args.size()) sync = ArgIntIn(args, ++i, "port", 0, 32767);
        else if (args[i] == "to" && i + 1 < args.size()) to = ArgIntIn(args, ++i, "bar", 1, 32767);
        else if (args[i] == "state" && i + 1 < args.size()) state = ArgIntIn(args, ++i, "state", 1, 2);
        else throw ScriptError(std::string("usage: ") + usage);
    }
    CScore* score = ctx.Score().score;
    if (bar >= score->GetBarCount()) throw ScriptError("no bar " + std::to_string(bar));

    fw::midi::PortId port = 0;
    // With a port: the system's output whose name ends with NAME (JACK's among them) opened in
    // the output list, and every track's port redirected to it.
    CSystemDevices system;
    CMidiOutPorts outputs;
    std::vector<RedirectEntry> redirects;
    if (!portName.empty()) {
        fw::midi::Config config = fw::midi::CurrentConfig();
        config.jack = true;
        fw::midi::Configure(config);
        EnumDevices(system);
        std::string name;
        for (int i = 0; i < system.GetCount(); ++i) {
            const std::string n = system.GetAt(i).name;
            if (system.GetAt(i).kind == CDevices::kOutput && n.size() >= portName.size() &&
                n.compare(n.size() - portName.size(), portName.size(), portName) == 0)
                name = n;
        }
        if (name.empty() || !outputs.OpenByName(system, name.c_str()))
            throw ScriptError("no output port named " + portName);
        const int id = outputs.GetAt(0).id;
        for (int t = 0; t < score->GetTrackCount(); ++t) {
            const int device = score->GetTrack(t)->GetDevice();
            const bool listed = std::any_of(redirects.begin(), redirects.end(),
                                            [device](const RedirectEntry& e) { return e.device == device; });
            if (device != id && !listed) redirects.push_back({std::int16_t(device), -1, std::int16_t(id)});
        }
    } else if (!wav.empty()) {
        fw::midi::Config config = fw::midi::CurrentConfig();
        config.synthWav = wav;
        fw::midi::Configure(config);
        for (const fw::midi::PortInfo& p : fw::midi::ListPorts())
            if (p.backend == fw::midi::Backend::Synth && p.kind == fw::midi::Kind::Output) {
                port = fw::midi::OpenOutput(p.name);
                break;
            }
        if (!port) throw ScriptError("the built-in synthesizer cannot open");
    } else {
        fw::midi::loopback::AddOutput("Play Capture");
        port = fw::midi::OpenOutput("Play Capture");
    }
    // The virtual clock from where the clock stands (never back: waits measure from earlier times).
    fw::clocktest::SetManual(fw::GetTickCount());
    const std::uint8_t savedRepeats = score->playRepeats;
    const std::uint8_t savedClick = g_preferences.Byte(Preferences::kClickInPlay);
    const std::uint8_t savedStyle = score->playbackStyle;
    const std::int16_t savedSync = g_preferences.Word(Preferences::kSyncDevice);
    if (norepeats) score->playRepeats = 0;
    if (style >= 0) score->playbackStyle = std::uint8_t(style);
    g_preferences.SetWord(Preferences::kSyncDevice, std::int16_t(sync));
    g_preferences.SetByte(Preferences::kClickInPlay, click ? 1 : 0);

    CaptureMidi midi;
    midi.port = port;
    if (!portName.empty()) {
        midi.throughLayer = true;
        midi.SetPorts(nullptr, &outputs);
        midi.SetRedirects(redirects);
    }
    midi.out = log ? ctx.out : nullptr;
    midi.startMs = fw::GetTickCount();
    auto performer = std::make_unique<Performer>(&midi);
    midi.performer = performer.get();
    SetPerformer(performer.get());
    midi.Arm();
    SetTransportState(state);
    midi.SetCountOff(0);
    performer->Start(score, 0, score->GetTrackCount() - 1, bar, tick, true, true);
    performer->StartMetronome();
    bool started = midi.StartPlayback();
    // Ten minutes of song time at most.
    for (int ms = 0; started && !performer->PlayEnded() && performer->GetPlayBar() < to && ms < 600000; ++ms) fw::clocktest::Advance(1);
    const int ticks = performer->GetRunningTicks();
    midi.StopPlayback();
    SetTransportState(0);
    SetPerformer(nullptr);
    performer.reset();
    score->playRepeats = savedRepeats;
    score->playbackStyle = savedStyle;
    g_preferences.SetWord(Preferences::kSyncDevice, savedSync);
    g_preferences.SetByte(Preferences::kClickInPlay, savedClick);
    fw::midi::Close(port);  // finishes a WAV file
    midi.SetPorts(nullptr, nullptr);
    outputs.RemoveAll();
    if (!started) throw ScriptError("the song clock did not start");
    std::fprintf(ctx.out, "played %d ticks, %d messages\n", ticks, midi.messages);
}

const CommandRegistrar registrar{
    {"play", "[log] [wav OUT.wav | port NAME] [from B TICK] [norepeats] [click] [state N] [to B] [style N] [sync PORT]",
     "plays the open score on the virtual clock into the loopback capture (log: a line per message: millisecond, "
     "tick, port, bytes in hex), through the built-in synthesizer into a WAV file, or to the output port whose "
     "name ends with NAME (JACK's too) through the device layer's send, every track's port redirected to it; from chases to bar B, TICK; "
     "click sounds the metronome; state 2 plays as while recording; to stops when bar B begins to play; style sets the score's play style (0 "
     "as recorded, 1 swing, 2 as written); sync sends MIDI clock to PORT",
     RunPlay},
};

}  // namespace
}  // namespace zelscript
