// `play`: the open score played by the performer on the virtual clock into the loopback
// capture, a line per message with `log`, rendered by the built-in synthesizer with `wav`, or
// sent to a real port with `port`: through the device layer's own send, its redirects and the
// port list, as the program sends; with `engine` through the audio engine's General MIDI
// instrument and its file output. `engine drivers` and `engine plugins` list the engine's outputs
// and catalogue; `engine rack` reads a rack file into the plug-in rack and writes it again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Script.h"
#include "ToolScore.h"
#include "app/AppGlobals.h"
#include "app/AppRack.h"
#include "audio/EngineHost.h"
#include "framework/AudioEngine.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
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
#include "platform/PlugInRack.h"
#include "platform/SoundSets.h"
#include "platform/VSTDeviceDefs.h"

namespace zelscript {
namespace {

// The device layer with every message going to one port, logged with the virtual clock's
// millisecond and the performer's tick.
class CaptureMidi : public CMidi {
public:
    // Handle for the synthesizer or loopback route, opened by RunPlay. It stays 0 with `port` and
    // `engine`, where throughLayer sends by the base class instead.
    fw::midi::PortId port = 0;
    bool throughLayer = false;  // the layer's own send, its redirects and its port list
    // Null unless `log` was given, so every override tests it before printing.
    std::FILE* out = nullptr;
    // Filled in after construction, because Performer's constructor needs this object's address
    // first. Until then a logged line shows tick 0.
    const Performer* performer = nullptr;
    // Clock reading when the play begins. Logged times are differences from it, so the first
    // messages stand near millisecond 0 whatever the machine's clock says.
    std::uint32_t startMs = 0;
    // Counts SendEvent calls only, whether or not they are logged. Lyrics, key signatures and
    // tempo changes are not part of the total that `play` prints.
    int messages = 0;
    // Through the engine: each note-on's song millisecond and where the engine places it.
    bool engine = false;
    // Blocks the song clock has followed to their end. The engineTick callback raises it after
    // EngineTick returns, so during the sends of the first block it is still 0.
    int blocks = 0;
    // Length of one engine block in milliseconds, set by RunPlay from the buffer size and rate it
    // asked the engine for. It is 0 without `engine`.
    double blockMs = 0;
    // The same note-on on two time scales, both in milliseconds from the start: where the song
    // puts it and where the rendered file should have it. RunPlay prints the pair and marks a
    // difference of more than one block.
    struct EngineNote {
        int key;
        double songMs, placedMs;
    };
    // In the order the notes were sent. Kept until the engine has finished the file, then printed
    // after the measured length and peak.
    std::vector<EngineNote> engineNotes;

    // The message carries only a slot number; the text is fetched from the performer while the
    // line is printed. The base class is not called, so a lyric leaves no trace without `log`.
    bool SendLyric(std::int32_t slot, bool hyphen, bool extender) override {
        if (out)
            std::fprintf(out, "%u\t%d\tlyric \"%s\"%s%s\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, performer ? performer->LyricText(slot) : "",
                         hyphen ? " hyphen" : "", extender ? " extender" : "");
        return true;
    }

    // Takes the key from the second argument and ignores the first. Like a lyric, it is logged and
    // goes no further.
    bool SendKeySignature(int, int key) override {
        if (out)
            std::fprintf(out, "%u\t%d\tkey %d\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, key);
        return true;
    }

    // Unlike the lyric and key overrides, this one must hand its values to CMidi after logging.
    // Without that call the base class would not learn of the song's tempo changes.
    bool SetTempo(int tempo, int numerator, int denominator) override {
        if (out)
            std::fprintf(out, "%u\t%d\ttempo %d %d/%d\n", unsigned(fw::GetTickCount() - startMs),
                         performer ? performer->GetRunningTicks() : 0, tempo, numerator, denominator);
        return CMidi::SetTempo(tempo, numerator, denominator);
    }

    // Picks one of two routes, the layer's send or the opened port, then counts and logs the
    // message on either. The logged port is the one the performer asked for, as it stands before
    // the layer applies any redirect, so tracks can still be told apart in the log.
    bool SendEvent(int portId, const ChannelMessage& m) override {
        // Masking with 0xF0 drops the channel, so 0x93 counts as a note-on just as 0x90 does. A
        // note-on with velocity 0 means note-off in MIDI and is left out.
        if (engine && (m.status & 0xF0) == 0x90 && m.data2 != 0) {
            // The clock reading is that of the block being followed, and the offset places the
            // note inside it. With blocks at 3, a block of 11.61 ms and an offset of 2 ms, the
            // placed time below is 4 * 11.61 + 2 = 48.4 ms.
            const double songMs = double(fw::GetTickCount() - startMs) + EngineBlockOffset();
            // The song clock follows block `blocks` (counted once followed): what it sends plays
            // in the engine's next block, at the same offset.
            engineNotes.push_back({m.data1, songMs, (blocks + 1) * blockMs + EngineBlockOffset()});
        }
        if (throughLayer) CMidi::SendEvent(portId, m);
        else if (port) fw::midi::SendShort(port, m.status, m.data1, m.data2);
        ++messages;
        if (out) {
            // The message length by its status byte, status included. A program change has two
            // bytes, so its unused data2 is not printed.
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

// The capture object for the engine's callback, which is a lambda without captures and has no
// other way to reach it. RunPlay points it at its own local object and sets it back to null once
// the engine is shut down, before that local goes away.
CaptureMidi* g_engineMidi = nullptr;

// The file's length in seconds and its peak in dBFS (16-bit stereo as the file output writes).
bool MeasureWave(const std::string& path, double* seconds, double* peakDb) {
    // Takes the whole file into memory. The two results are written only when the header passes
    // the checks, so on false the caller's values are unchanged.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the size of the plain header: RIFF, format chunk and the data chunk's head. The
    // samples are taken to start right after it, without walking the chunks.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    // WAV numbers are little-endian, so the bytes are joined by hand, lowest first: 44 AC 00 00
    // gives 0xAC44, which is 44100.
    const int rate = int(b[24] | (b[25] << 8) | (b[26] << 16) | (b[27] << 24));
    // Bytes per sample frame. Two channels of two bytes make 4; other layouts are refused below,
    // because the peak loop reads 16-bit samples and the length is divided by this value.
    const int align = b[32] | (b[33] << 8);
    if (rate <= 0 || align != 4) return false;
    // Staying at 0 means silence, reported as -999 because the logarithm of 0 has no finite value.
    // A peak of 16384 gives 20 * log10(0.5), about -6.0 dBFS.
    int peak = 0;
    // Steps by single samples, so left and right both count. Each is widened to int before abs,
    // which lets -32768 become 32768, exactly 0 dBFS. A last odd byte is not read.
    for (std::size_t at = 44; at + 1 < b.size(); at += 2) peak = std::max(peak, std::abs(int(std::int16_t(b[at] | (b[at + 1] << 8)))));
    *seconds = double(b.size() - 44) / align / rate;
    *peakDb = peak > 0 ? 20 * std::log10(peak / 32768.0) : -999.0;
    return true;
}

// Works in phases whose order matters: read the options, open one output, override the settings,
// wire the capture and the performer together, step the virtual clock until the end, then take it
// all down and put the settings back. The results are printed last, when the output file is
// complete.
void RunPlay(Context& ctx, const Args& args) {
    static const char* usage =
        "play [log] [[engine] wav OUT.wav | port NAME] [from B TICK] [norepeats] [click] [state N] [to B] [style N] [sync PORT] "
        "[punch B1 T1 B2 T2] [replace T]";
    bool log = false, engine = false;
    std::string wav, portName;
    // The defaults stand for an option not given: a `to` of 32767 lies past the last bar, a
    // negative style leaves the score's own, and a sync of -1 is written as the sync device for
    // the run.
    int bar = 0, tick = 0, state = 1, to = 32767, style = -1, sync = -1;
    bool norepeats = false, click = false;
    PlayRange range;  // the punch range a recording plays with
    std::vector<int> replaced;  // tracks recording in replace mode
    // Each option takes its values with ++i. The size tests make an option with too few values
    // miss its branch and end in the usage error: `from 3` as the last words fails because i + 2
    // is not below the size.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // `wav` and `port` shut each other out whichever comes first, since each branch requires
        // the other's string to be empty. The second one then falls through to the usage error.
        if (args[i] == "log") log = true;
        else if (args[i] == "engine" && portName.empty()) engine = true;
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
        else if (args[i] == "punch" && i + 4 < args.size()) {
            // The range fields are 16 bits wide. The limit of 32767 on each of the four values
            // keeps these casts from changing a number.
            range.fromBar = std::int16_t(ArgIntIn(args, ++i, "bar", 0, 32767));
            range.fromTick = std::int16_t(ArgIntIn(args, ++i, "tick", 0, 32767));
            range.toBar = std::int16_t(ArgIntIn(args, ++i, "bar", 0, 32767));
            range.toTick = std::int16_t(ArgIntIn(args, ++i, "tick", 0, 32767));
        } else if (args[i] == "replace" && i + 1 < args.size()) {
            // Only the general limit of 63 is checked here. Whether the score has such a track is
            // tested just before its flags are changed.
            replaced.push_back(ArgIntIn(args, ++i, "track", 0, 63));
        } else throw ScriptError(std::string("usage: ") + usage);
    }
    // Bars count from 0, so the last valid one is the bar count less 1.
    CScore* score = ctx.Score().score;
    if (bar >= score->GetBarCount()) throw ScriptError("no bar " + std::to_string(bar));

    fw::midi::PortId port = 0;
    // With a port: the system's output whose name ends with NAME (JACK's among them) opened in
    // the output list, and every track's port redirected to it.
    CSystemDevices system;
    // Has to stay alive as long as the capture object points at it. RunPlay detaches it with
    // SetPorts(nullptr, nullptr) before emptying it.
    CMidiOutPorts outputs;
    // Shared by `port` and `engine`: one entry for each device number the score's tracks use,
    // other than the target itself. It stays empty on the other routes.
    std::vector<RedirectEntry> redirects;
    if (!portName.empty()) {
        // Starts from the current configuration and changes one field, so the other MIDI settings
        // survive. It must take effect before EnumDevices, or JACK's ports would be missing from
        // the list.
        fw::midi::Config config = fw::midi::CurrentConfig();
        config.jack = true;
        fw::midi::Configure(config);
        EnumDevices(system);
        std::string name;
        for (int i = 0; i < system.GetCount(); ++i) {
            const std::string n = system.GetAt(i).name;
            // The size test comes first because the subtraction after it is unsigned and would
            // wrap for a name shorter than the wanted ending. The loop does not stop at a match,
            // so with several the last one listed is used.
            if (system.GetAt(i).kind == CDevices::kOutput && n.size() >= portName.size() &&
                n.compare(n.size() - portName.size(), portName.size(), portName) == 0)
                name = n;
        }
        if (name.empty() || !outputs.OpenByName(system, name.c_str()))
            throw ScriptError("no output port named " + portName);
        // The list was empty before OpenByName, so the port just opened is entry 0.
        const int id = outputs.GetAt(0).id;
        // With target 3 and tracks on devices 0, 3, 0 and 5, this makes entries for 0 and 5: the
        // third track's device is already listed and the second needs no redirect.
        for (int t = 0; t < score->GetTrackCount(); ++t) {
            const int device = score->GetTrack(t)->GetDevice();
            const bool listed = std::any_of(redirects.begin(), redirects.end(),
                                            [device](const RedirectEntry& e) { return e.device == device; });
            if (device != id && !listed) redirects.push_back({std::int16_t(device), -1, std::int16_t(id)});
        }
    } else if (engine) {
        // `engine` alone has nowhere to render to, so it is refused before the engine or the clock
        // is touched.
        if (wav.empty()) throw ScriptError(std::string("usage: ") + usage);
        // The engine's file output renders into OUT.wav from the virtual clock; the GM instrument
        // takes port 2000, and every track plays there.
        fw::clocktest::SetManual(fw::GetTickCount());
        fw::audio::engineOpcode(fw::audio::kOpStart, 0, 0, 0, 0, 0, 0);
        // The path is handed over before EngineHost::Start, which is what opens the file output
        // chosen below.
        fw::audio::engineOpcode(fw::audio::kOpFileDriverPath, fw::audio::EngineWord(wav.c_str()), 0, 0, 0, 0, 0);
        // EngineHost::Start takes no driver argument; the choice travels through the preferences.
        // The user's three values are kept here and put back right after the call, whether it
        // succeeded or not.
        const std::string savedDriver = g_preferences.Text(Preferences::kDriverName);
        const std::int32_t savedRate = g_preferences.Dword(Preferences::kSampleRate), savedBuffer = g_preferences.Dword(Preferences::kBufferSize);
        g_preferences.SetText(Preferences::kDriverName, fw::FromUtf8("[file] 波形文件").c_str());
        g_preferences.SetDword(Preferences::kSampleRate, 44100);
        // This size and the rate above must agree with the blockMs worked out further down, or the
        // placed times printed for the notes would drift from the file.
        g_preferences.SetDword(Preferences::kBufferSize, 512);
        const bool started = EngineHost::Start(nullptr);
        g_preferences.SetText(Preferences::kDriverName, savedDriver.c_str());
        g_preferences.SetDword(Preferences::kSampleRate, savedRate);
        g_preferences.SetDword(Preferences::kBufferSize, savedBuffer);
        // Receives the catalogue's first instrument, which the test below appends after the last
        // slot of the plug-in table.
        fw::audio::PlugInRecord gm;
        if (!started || !EngineHost::DriverOpen() || !EngineHost::GetInstrument(0, &gm) ||
            !PlugInTable::AddInstrument(PlugInTable::GetCount(), gm)) {
            // The host is shut down before the table is closed, here, in the next failure branch
            // and at the normal end.
            EngineHost::Shutdown();
            PlugInTable::CloseAll();
            throw ScriptError("the audio engine cannot render to " + wav);
        }
        // A negative count is how a sound font that could not be loaded shows itself. Asking now
        // turns a silent rendering into an error before anything is played.
        if (EngineHost::PresetCount(gm.id, 0, true) < 0) {
            EngineHost::Shutdown();
            PlugInTable::CloseAll();
            throw ScriptError("the General MIDI sound font does not load");
        }
        // The same rule as for `port`, with the fixed number 2000 as target: each other device is
        // listed once, and tracks already on 2000 need no entry.
        for (int t = 0; t < score->GetTrackCount(); ++t) {
            const int device = score->GetTrack(t)->GetDevice();
            const bool listed = std::any_of(redirects.begin(), redirects.end(),
                                            [device](const RedirectEntry& e) { return e.device == device; });
            if (device != 2000 && !listed) redirects.push_back({std::int16_t(device), -1, 2000});
        }
    } else if (!wav.empty()) {
        // The file name has to be in the configuration before the synthesizer's output is listed
        // and opened; the file is finished when the port is closed at the end.
        fw::midi::Config config = fw::midi::CurrentConfig();
        config.synthWav = wav;
        fw::midi::Configure(config);
        // Takes the first output that the built-in synthesizer offers. If there is none, port
        // stays 0 and the error below is thrown.
        for (const fw::midi::PortInfo& p : fw::midi::ListPorts())
            if (p.backend == fw::midi::Backend::Synth && p.kind == fw::midi::Kind::Output) {
                port = fw::midi::OpenOutput(p.name);
                break;
            }
        if (!port) throw ScriptError("the built-in synthesizer cannot open");
    } else {
        // The loopback output must exist before it can be opened under the same name. It takes the
        // messages without any sound device.
        fw::midi::loopback::AddOutput("Play Capture");
        port = fw::midi::OpenOutput("Play Capture");
    }
    // The virtual clock from where the clock stands (never back: waits measure from earlier times).
    fw::clocktest::SetManual(fw::GetTickCount());
    // The options work by changing the open score and the preferences in place. These copies are
    // written back after the performer is gone, so that playing leaves neither altered.
    const std::uint8_t savedRepeats = score->playRepeats;
    const std::uint8_t savedClick = g_preferences.Byte(Preferences::kClickInPlay);
    const std::uint8_t savedStyle = score->playbackStyle;
    const std::int16_t savedSync = g_preferences.Word(Preferences::kSyncDevice);
    // Can only switch repeats off. Without the option the score's own setting decides.
    if (norepeats) score->playRepeats = 0;
    if (style >= 0) score->playbackStyle = std::uint8_t(style);
    // Sync and click are written even when their options are missing. The result then depends on
    // the command line and not on what the user's stored preferences happen to hold.
    g_preferences.SetWord(Preferences::kSyncDevice, std::int16_t(sync));
    g_preferences.SetByte(Preferences::kClickInPlay, click ? 1 : 0);

    // Declared after the output list, so it is destroyed before the list it may point to.
    CaptureMidi midi;
    midi.port = port;
    // The layer needs both parts: the list holding the opened port, and the redirects that lead
    // the tracks' device numbers to it.
    if (!portName.empty()) {
        midi.throughLayer = true;
        midi.SetPorts(nullptr, &outputs);
        midi.SetRedirects(redirects);
    }
    if (engine) {
        midi.throughLayer = true;
        midi.engine = true;
        // 512 frames at 44100 Hz last 11.61 ms.
        midi.blockMs = 512 * 1000.0 / 44100;
        midi.SetRedirects(redirects);
        // From here the song clock is stepped by the engine's blocks, through the engineTick
        // callback below.
        midi.SetEngineDrivesClock(true);
        // Set before the client is installed, because the callback uses it without a null test.
        g_engineMidi = &midi;
        EngineClient client;
        client.engineTick = [](double ms) {
            g_engineMidi->EngineTick(ms);
            // Counted after the tick, so that notes sent during the first block still see 0 and
            // are placed in the next block, from 11.61 ms on.
            ++g_engineMidi->blocks;
        };
        client.playing = [] { return PlaybackRunning().load(); };
        // ThePerformer() is looked up at each call and not captured, since this run's performer is
        // only created and installed further down.
        client.positionTick = [] { return ThePerformer().GetCurrentTick(); };
        client.generateAhead = [](int ticks) { ThePerformer().GenerateAhead(ticks); };
        EngineHost::SetClient(client);
    }
    midi.out = log ? ctx.out : nullptr;
    // Read after the clock was made manual, so later differences contain only the milliseconds
    // that the loop below advances.
    midi.startMs = fw::GetTickCount();
    // The two objects need each other: the performer sends through midi, and midi asks the
    // performer for ticks and lyric texts. The performer is destroyed first at the end.
    auto performer = std::make_unique<Performer>(&midi);
    midi.performer = performer.get();
    SetPerformer(performer.get());
    // The device layer, the transport state and the count-off are set up before Performer::Start,
    // and the clock itself is started last by StartPlayback.
    midi.Arm();
    SetTransportState(state);
    // No count-off, so the run begins with the score and not with clicked bars in front of it.
    midi.SetCountOff(0);
    // Tracks recording in replace mode for this play (their flag byte's bit 7).
    std::vector<std::uint8_t> savedFlags;
    for (int t : replaced) {
        if (t >= score->GetTrackCount()) throw ScriptError("no track " + std::to_string(t));
        savedFlags.push_back(score->GetTrack(t)->GetTrackFlags());
        // Only bit 7 is added; the track's other flags stay as they are during the play.
        score->GetTrack(t)->SetTrackFlags(std::uint8_t(savedFlags.back() | 0x80));
    }
    // The track limits are inclusive: a score of 5 tracks gives 0 to 4. They are filled in for a
    // plain play too, while the bars and ticks keep their defaults unless `punch` set them.
    range.firstTrack = 0;
    range.lastTrack = std::int16_t(score->GetTrackCount() - 1);
    performer->Start(score, range, bar, tick, true, true);
    performer->StartMetronome();
    // A false result is not thrown at once. It makes the loop below end immediately, and the error
    // is raised only after the settings are back in place and the ports are closed.
    bool started = midi.StartPlayback();
    // Ten minutes of song time at most.
    for (int ms = 0; started && !performer->PlayEnded() && performer->GetPlayBar() < to && ms < 600000; ++ms) fw::clocktest::Advance(1);
    // Read while the performer still exists; it is printed long after performer.reset().
    const int ticks = performer->GetRunningTicks();
    midi.StopPlayback();
    if (engine) {
        fw::clocktest::Advance(1000);  // the last notes' release
        EngineHost::Shutdown();        // finishes the file
        // The client's callback goes through g_engineMidi, so the client is removed before that
        // pointer is cleared.
        EngineHost::SetClient({});
        PlugInTable::CloseAll();
        g_engineMidi = nullptr;
    }
    SetTransportState(0);
    // The global pointer is cleared before the object it names is destroyed, so nobody can reach a
    // dead performer through it.
    SetPerformer(nullptr);
    performer.reset();
    for (std::size_t k = 0; k < replaced.size(); ++k) score->GetTrack(replaced[k])->SetTrackFlags(savedFlags[k]);
    score->playRepeats = savedRepeats;
    score->playbackStyle = savedStyle;
    g_preferences.SetWord(Preferences::kSyncDevice, savedSync);
    g_preferences.SetByte(Preferences::kClickInPlay, savedClick);
    fw::midi::Close(port);  // finishes a WAV file
    // The capture object lets go of the list before the list drops its ports.
    midi.SetPorts(nullptr, nullptr);
    outputs.RemoveAll();
    // Thrown only here so that a failed start still passes through the whole clean-up above.
    if (!started) throw ScriptError("the song clock did not start");
    std::fprintf(ctx.out, "played %d ticks, %d messages\n", ticks, midi.messages);
    if (engine) {
        double seconds = 0, peak = 0;
        // Possible only now: EngineHost::Shutdown is what finishes the file, and the length comes
        // from its final size.
        if (!MeasureWave(wav, &seconds, &peak)) throw ScriptError("the engine wrote no wave file " + wav);
        std::fprintf(ctx.out, "length %.3f s, peak %.1f dBFS\n", seconds, peak);
        // A note at 100.0 ms placed at 104.5 ms is 4.5 ms off and printed plainly; one placed at
        // 115.0 ms exceeds the 11.61 ms block and gets the remark.
        for (const CaptureMidi::EngineNote& n : midi.engineNotes)
            std::fprintf(ctx.out, "note %d at %.1f ms sounds at %.1f ms%s\n", n.key, n.songMs, n.placedMs,
                         std::fabs(n.placedMs - n.songMs) <= midi.blockMs ? "" : " (late by more than a block)");
    }
}

// The devices read from a folder's definition files: each with its instruments, lists and
// articulations, one line each.
void PrintDevices(Context& ctx, const std::string& folder) {
    // A separate object, so listing a folder does not replace the definitions the program is
    // using. The load asks the engine which instruments exist, which is why RunEngine starts the
    // engine first.
    VSTDeviceDefs defs;
    defs.Load({folder}, &EngineHost::HasInstrumentNamed);
    FILE* out = ctx.out;
    // The strings are in the program's code page, and the output is UTF-8.
    const auto text = [](const std::string& s) { return fw::ToUtf8(s.c_str()); };
    for (const vstdefs::Device& d : defs.Devices()) {
        std::fprintf(out, "device\t%s\tpatch names %d\tfirst patch %d\tmiddle C shift %d\tlegato cc %d on %d off %d\tlegato keys %d %d\n",
                     text(d.name).c_str(), d.usesPatchNames, d.firstPatchNumber, d.middleCShift, d.legatoCc, d.legatoOn,
                     d.legatoOff, d.legatoKeyOn, d.legatoKeyOff);
        for (const std::string& i : d.includes) std::fprintf(out, "  include\t%s\n", text(i).c_str());
        for (const vstdefs::Instrument& r : d.instruments) {
            std::fprintf(out, "  instrument\t%s\tprogram %d\tbank %d\tclef %d\trange %d-%d\tks octave %d\ttranspose %d\t"
                              "menu %d/%d\tsection %d\tgroup %d\tlists %d %d %d %d\tarticulations",
                         text(r.name).c_str(), r.program, r.bank, r.clef, r.lowNote, r.highNote,
                         r.ksOctave == vstdefs::kNone ? -1 : r.ksOctave, r.transpose, r.menu, r.submenu, r.section, r.group,
                         r.noteNameIndex, r.keySwitchIndex, r.ctrlSwitchIndex, r.artSwitchIndex);
            // The articulation numbers are a fixed row of places in which 0 marks an unused one,
            // so zeros are passed over.
            for (std::uint8_t a : r.articulations)
                if (a) std::fprintf(out, " %d", a);
            std::fputc('\n', out);
        }
        // Prints a whole list on one line, and prints its heading even when the list is empty.
        // Device-wide lists pass an empty name, which keeps the columns in line with the named
        // lists.
        const auto keys = [&](const char* kind, const std::string& name, const std::vector<vstdefs::KeyName>& list) {
            std::fprintf(out, "  %s\t%s\t", kind, text(name).c_str());
            for (const auto& k : list) std::fprintf(out, " %s=%d", text(k.name).c_str(), k.pitch);
            std::fputc('\n', out);
        };
        const auto controllers = [&](const char* kind, const std::string& name, const std::vector<vstdefs::Controller>& list) {
            std::fprintf(out, "  %s\t%s\t", kind, text(name).c_str());
            for (const auto& c : list) std::fprintf(out, " %s=%d", text(c.name).c_str(), c.cc);
            std::fputc('\n', out);
        };
        // Unlike the two helpers above, this prints a full line per entry with the list's name
        // repeated on it, so an empty list prints nothing at all.
        const auto articulations = [&](const char* kind, const std::string& name, const std::vector<vstdefs::Articulation>& list) {
            for (const auto& a : list)
                std::fprintf(out, "  %s\t%s\t%s\tflags %d voice %d keys %d %d cc %d %d/%d pause %d velocity %d:%d "
                                  "tremolo %d offsets %d %d programs %d %d attack %d-%d duration %d\n",
                             kind, text(name).c_str(), text(a.name).c_str(), a.flags, a.voice, a.keySwitchOn, a.keySwitchOff,
                             a.ctrlNum, a.ctrlValue, a.ctrlOffValue, a.pause, a.velocityKind, a.velocity, a.tremoloNotes,
                             a.onOffset, a.offOffset, a.programOn, a.programOff, a.attackFrom, a.attackTo, a.durationPct);
        };
        // The device's own lists come first under an empty name, then the named lists that
        // instruments refer to by index.
        keys("key switch names", "", d.keySwitchNames);
        keys("note names", "", d.noteNames);
        controllers("controller names", "", d.controllerNames);
        articulations("articulation name", "", d.articulationNames);
        for (const auto& l : d.keySwitchLists) keys("key switch list", l.name, l.entries);
        for (const auto& l : d.noteNameLists) keys("note name list", l.name, l.entries);
        for (const auto& l : d.ctrlLists) controllers("controller list", l.name, l.entries);
        for (const auto& l : d.artLists) articulations("articulation list", l.name, l.entries);
    }
}

// Each sound-set file of a folder, in name order: its version, then each player's port, name
// and slots (an empty slot as the menus show it).
void PrintSoundSets(Context& ctx, const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error-code forms are used so that an unreadable folder ends the loop and becomes the
    // ScriptError below, and not a filesystem exception.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    if (ec) throw ScriptError("cannot list " + folder);
    // A directory is read in no particular order; sorting makes the output the same from run to
    // run.
    std::sort(files.begin(), files.end());
    // Loading works on the one shared state of SoundSets, so a full copy is kept here and assigned
    // back after the last file.
    const SoundSets::State saved = SoundSets::Current();
    for (const std::string& f : files) {
        // Clears what the previous file left, so that a file which sets only some players does not
        // show another file's names.
        SoundSets::Reset();
        const std::string name = std::filesystem::path(f).filename().string();
        // A file that is not a readable sound set is passed over without a message, so the folder
        // may hold other files too.
        if (!SoundSets::LoadPath(f, name)) continue;
        const SoundSets::State& s = SoundSets::Current();
        std::fprintf(ctx.out, "sound set\t%s\tversion %d\n", name.c_str(), s.version);
        for (int i = 0; i < SoundSets::kPlayers; ++i) {
            std::fprintf(ctx.out, "  player %d\tport %d\t%s\n", i + 1, s.players[i].portId,
                         fw::ToUtf8(s.players[i].name.c_str()).c_str());
            // Players and slots are counted from 0 in the calls and from 1 in the output.
            for (int j = 0; j < SoundSets::kSlots; ++j) {
                std::string text;
                SoundSets::GetSlotText(i, j, text);
                std::fprintf(ctx.out, "    %d\t%s\n", j + 1, fw::ToUtf8(text.c_str()).c_str());
            }
        }
    }
    SoundSets::Current() = saved;
}

// The rack read from a rack file, as the program's rack window loads one (the engine stays open
// and in use, so a save of the open score writes the rack's text), a line per slot, and the
// rack written again to OUT.
void RunRack(Context& ctx, const Args& args) {
    // An engine left open by an earlier `engine rack` is used again. Otherwise one is started on
    // the silent output, with the user's driver name put back before the result is tested.
    if (!EngineHost::IsOpen()) {
        const std::string savedDriver = g_preferences.Text(Preferences::kDriverName);
        g_preferences.SetText(Preferences::kDriverName, fw::FromUtf8("[null] 无声输出").c_str());
        const bool started = EngineHost::Start(nullptr);
        g_preferences.SetText(Preferences::kDriverName, savedDriver.c_str());
        if (!started) throw ScriptError("the audio engine does not start");
    }
    // These two flags are set before the rack is loaded and are not put back. Like the open
    // engine, they remain for the commands that follow, such as saving the score with its rack.
    g_app.audioEngineOn = 1;
    g_app.windowsNT5 = 1;
    InstallRackLinks();
    // args[0] is the word `rack` itself, so the input is args[1] and the optional output args[2].
    if (!LoadRackFile(args[1])) throw ScriptError("cannot read " + args[1]);
    // Two passes over the plug-in table, instruments first and then effects, printed in the same
    // form.
    for (int kind = 0; kind < 2; ++kind) {
        const int count = kind == 0 ? PlugInTable::GetCount() : PlugInTable::GetEffectCount();
        for (int i = 0; i < count; ++i) {
            const PlugInSlot& s = *(kind == 0 ? PlugInTable::GetSlot(i) : PlugInTable::GetEffect(i));
            std::string preset;
            // An empty name means the slot has none to show; a dash then keeps the column filled.
            s.GetCurrentPresetName(preset);
            std::fprintf(ctx.out, "%s\t%d\tport %d\tslot %u\t%s\tpreset %s%s\n", kind == 0 ? "instrument" : "effect", i + 1,
                         s.GetPortId(), unsigned(s.GetEngineHandle()), fw::ToUtf8(s.GetName()).c_str(),
                         preset.empty() ? "-" : fw::ToUtf8(preset.c_str()).c_str(), s.IsMuted() ? "\tmuted" : "");
        }
    }
    std::fprintf(ctx.out, "gains\t%.1f\t%.1f\n", PlugInTable::GetFaderValue(0), PlugInTable::GetFaderValue(1));
    if (args.size() == 3 && !SaveRackFile(args[2])) throw ScriptError("cannot write " + args[2]);
}

// The program's device definitions read from a folder's files, as start-up reads its own.
void RunDefinitions(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "definitions DIR");
    // The program's shared definitions, not a copy as in PrintDevices: what is loaded here stays
    // in force for later commands.
    VSTDeviceDefs* defs = GetVSTDeviceDefs();
    defs->Load({ctx.InputPath(args[0])}, &EngineHost::HasInstrumentNamed);
    std::fprintf(ctx.out, "definitions: %d devices\n", int(defs->Devices().size()));
}

// A track's output port and the sound definition one of its voices names.
void RunSound(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 4, "sound T PORT [voice=V] NAME");
    CTrack* track = ctx.Score().score->GetTrack(ArgInt(args, 0, "track"));
    if (!track) throw ScriptError("no such track");
    int voice = 0;
    // With three arguments the voice stays 0 and the third is the name. With four, the third has
    // to be a valid voice= option, and the name is the last argument in both cases.
    if (args.size() == 4 && (!Option(args[2], "voice", &voice) || voice < 0 || voice >= CTrack::kVoices))
        throw ScriptError("unknown option \"" + args[2] + "\" (voice=V, 0-7)");
    track->SetDevice(ArgIntIn(args, 1, "port", 0, 32767));
    track->SetVoiceDefName(voice, args.back().c_str());
}

void RunEngine(Context& ctx, const Args& args) {
    // Handled before the engine is started, since reading sound sets needs none. `rack` also
    // leaves here, because it starts the engine itself and keeps it open.
    if (args.size() == 2 && args[0] == "soundsets") return PrintSoundSets(ctx, args[1]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "rack") return RunRack(ctx, args);
    const bool listing = args.size() == 1 && (args[0] == "drivers" || args[0] == "plugins");
    const bool folder = args.size() == 2 && args[0] == "devices";
    if (!listing && !folder) throw ScriptError("usage: engine drivers|plugins|devices DIR|soundsets DIR|rack IN.vrk [OUT.vrk]");
    // Decides at the end whether to shut the engine down: one that was running before this command
    // must go on running.
    const bool wasOpen = EngineHost::IsOpen();
    const std::string savedDriver = g_preferences.Text(Preferences::kDriverName);
    // Listing opens no output: the null one is asked for.
    g_preferences.SetText(Preferences::kDriverName, fw::FromUtf8("[null] 无声输出").c_str());
    if (!wasOpen && !EngineHost::Start(nullptr)) {
        g_preferences.SetText(Preferences::kDriverName, savedDriver.c_str());
        throw ScriptError("the audio engine does not start");
    }
    g_preferences.SetText(Preferences::kDriverName, savedDriver.c_str());
    if (folder) {
        PrintDevices(ctx, args[1]);
    } else if (args[0] == "drivers") {
        char name[300];
        fw::audio::DriverInfo info;
        // The drivers are numbered without gaps, and the first index that either call refuses ends
        // the list.
        for (int i = 0; EngineHost::GetDriverName(i, name, sizeof name) && EngineHost::GetDriverInfo(i, &info); ++i)
            std::fprintf(ctx.out, "%d\t%s\t%u Hz%s\n", i, fw::ToUtf8(name).c_str(), info.sampleRate, info.hasPanel ? "\tpanel" : "");
    } else {
        fw::audio::PlugInRecord r;
        // The id is printed as eight hex digits, and the list ends at the first index without an
        // instrument.
        for (int i = 0; EngineHost::GetInstrument(i, &r); ++i) std::fprintf(ctx.out, "instrument\t%08X\t%s\n", r.id, fw::ToUtf8(r.name).c_str());
        for (int i = 0; EngineHost::GetEffect(i, &r); ++i) std::fprintf(ctx.out, "effect\t%08X\t%s\n", r.id, fw::ToUtf8(r.name).c_str());
    }
    if (!wasOpen) EngineHost::Shutdown();
}

// Constructing this object at program start is what registers the commands, so nothing else in the
// code refers to it. Each entry holds the name, the arguments, the help text and the handler; the
// argument text of `play` has to be kept equal to the usage string in RunPlay.
const CommandRegistrar playCommands{
    {"definitions", "DIR",
     "the program's software-instrument device definitions are read from DIR's files, as start-up reads its own; "
     "prints how many devices were kept",
     RunDefinitions},
    {"sound", "T PORT [voice=V] NAME",
     "track T plays on output port PORT, its voice V (0) with the sound definition NAME", RunSound},
    {"engine", "drivers|plugins|devices DIR|soundsets DIR|rack IN.vrk [OUT.vrk]",
     "lists the audio engine's outputs (index, name, rate) or its catalogue (instruments, then effects: id and name), "
     "or the software instruments' device definitions read from DIR's files (devices of the catalogue's instruments "
     "and the fixed ones), each with its instruments, lists and articulations, or each sound-set file of DIR with its "
     "players' ports and names and their slots; rack reads a rack file into the plug-in rack as the rack window does "
     "(the engine stays open and in use, so saving the open score writes its rack), prints a line per slot (kind, "
     "place, port, engine slot, name, preset, muted) and the two gains, and writes the rack to OUT.vrk",
     RunEngine},
    {"play", "[log] [[engine] wav OUT.wav | port NAME] [from B TICK] [norepeats] [click] [state N] [to B] [style N] [sync PORT] "
             "[punch B1 T1 B2 T2] [replace T]",
     "plays the open score on the virtual clock into the loopback capture (log: a line per message: millisecond, "
     "tick, port, bytes in hex), through the built-in synthesizer into a WAV file (with engine: through the audio "
     "engine's General MIDI instrument and its file output, printing the length, the peak in dBFS and each note's "
     "millisecond and where the engine placed it), or to the output port whose "
     "name ends with NAME (JACK's too) through the device layer's send, every track's port redirected to it; from chases to bar B, TICK; "
     "click sounds the metronome; state 2 plays as while recording; to stops when bar B begins to play; style sets the score's play style (0 "
     "as recorded, 1 swing, 2 as written); sync sends MIDI clock to PORT; punch gives the recording's range (from bar B1 tick T1 to "
     "bar B2 tick T2) and replace makes track T record in replace mode",
     RunPlay},
};

}  // namespace
}  // namespace zelscript
