// MIDI import of large files, each opened as the program opens a ".mid" file (read, staff
// proposal taken as it stands, conductor and track passes, transcription, layout): a song of
// about 14,000 events as sequencers write it (ten tracks: drums, bass, guitar, piano with its
// pedal, strings, a lead with pitch bends, played-in timing, tempo changes in the first note
// track), the same song 4 and 16 times as long (the growth with the events), a file of 20,000
// bars, running eighths on one track over 800 bars and on 16 tracks over 200 bars. Each file is
// imported `runs` times (default 3) and the median printed, with the events it holds.
//
//     build-bench/bench_midi_import [runs] [only NAME] [keep DIR]
//
// `keep DIR` writes the files there (to import them by hand or under a profiler), `only NAME`
// imports one of them (song, song4, song16, bars20000, eighths800, eighths16x200).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/MidiFileHooks.h"
#include "framework/File.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "midi/MidiFile.h"
#include "midi/MidiImport.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/Port.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// One event of a track being built: its tick and bytes (status first; meta as FF type data).
struct BenchEvent {
    int tick;
    int order;  // keeps the order of events at one tick
    std::vector<std::uint8_t> bytes;
};

// A track's events written in tick order into the file's writer.
void WriteBenchTrack(CMidiFile& f, std::vector<BenchEvent> events, int* count) {
    std::stable_sort(events.begin(), events.end(), [](const BenchEvent& a, const BenchEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    f.BeginTrack();
    for (const BenchEvent& e : events) {
        f.currentTick = e.tick;
        if (e.bytes[0] == 0xFF)
            f.WriteMeta(e.bytes[1], e.bytes.data() + 2, e.bytes.size() - 2);
        else
            f.WriteChannel(e.bytes[0], e.bytes[1], e.bytes.size() > 2 ? e.bytes[2] : 0);
    }
    f.EndTrack();
    *count += int(events.size()) + 1;
}

struct TrackBuilder {
    std::vector<BenchEvent> events;
    int order = 0;
    void Add(int tick, std::vector<std::uint8_t> bytes) { events.push_back({std::max(0, tick), order++, std::move(bytes)}); }
    void Meta(int tick, int type, std::string_view text) {
        std::vector<std::uint8_t> b = {0xFF, std::uint8_t(type)};
        b.insert(b.end(), text.begin(), text.end());
        Add(tick, std::move(b));
    }
    // A played note: its start and end moved by up to `jitter` ticks.
    void Note(std::mt19937& random, int tick, int length, int channel, int key, int velocity, int jitter) {
        const int on = tick + (jitter ? int(random() % (2 * jitter + 1)) - jitter : 0);
        const int off = tick + length - (jitter ? int(random() % (jitter + 1)) : 0);
        Add(on, {std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity)});
        Add(std::max(off, on + 1), {std::uint8_t(0x80 | channel), std::uint8_t(key), 0});
    }
};

// A song of `bars` bars of 4/4 as a sequencer writes it: a first track with the name and meter
// only, the tempo changes in the first note track, drums, bass, rhythm guitar, piano with its
// sustain pedal, strings with volume swells, a lead with pitch bends, a pad and a second guitar,
// with played-in timing. About 14,000 events for 106 bars.
std::vector<std::uint8_t> SongFile(int bars, int* events) {
    std::mt19937 random(125);
    std::vector<std::vector<BenchEvent>> tracks;
    TrackBuilder conductor;
    conductor.Meta(0, 0x03, "Song");
    conductor.Add(0, {0xFF, 0x58, 4, 2, 24, 8});
    tracks.push_back(conductor.events);
    const int chords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    // Drums (channel 10): kick, snare and eighth hats; the tempo changes every 16 bars.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Drums");
        for (int b = 0; b < bars; ++b) {
            const int bar = b * 1920;
            if (b % 16 == 0) {
                const int us = 500000 - (b / 16 % 3) * 20000;
                t.Add(bar, {0xFF, 0x51, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
            }
            for (int e = 0; e < 8; ++e) t.Note(random, bar + e * 240, 60, 9, 42, 70 + int(random() % 30), 8);
            for (int q : {0, 2}) t.Note(random, bar + q * 480, 120, 9, 36, 110, 6);
            for (int q : {1, 3}) t.Note(random, bar + q * 480, 120, 9, 38, 100, 6);
        }
        tracks.push_back(t.events);
    }
    // Bass (program 33): eighths on the chord's root.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Bass");
        t.Add(0, {0xC1, 33});
        for (int b = 0; b < bars; ++b)
            for (int e = 0; e < 8; ++e) t.Note(random, b * 1920 + e * 240, 200, 1, chords[b % 4][0] - 12, 95, 10);
        tracks.push_back(t.events);
    }
    // Rhythm guitar (program 25): chords on every quarter.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Guitar");
        t.Add(0, {0xC2, 25});
        for (int b = 0; b < bars; ++b)
            for (int q = 0; q < 4; ++q)
                for (int k : chords[b % 4]) t.Note(random, b * 1920 + q * 480 + (k % 3) * 4, 400, 2, k + 12, 80, 10);
        tracks.push_back(t.events);
    }
    // Piano: half-note chords with the sustain pedal down for each bar.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Piano");
        t.Add(0, {0xC3, 0});
        for (int b = 0; b < bars; ++b) {
            const int bar = b * 1920;
            t.Add(bar + 10, {0xB3, 64, 127});
            t.Add(bar + 1900, {0xB3, 64, 0});
            for (int h = 0; h < 2; ++h)
                for (int k : chords[b % 4]) t.Note(random, bar + h * 960, 900, 3, k + 12, 70, 15);
            t.Note(random, bar, 1800, 3, chords[b % 4][0] - 12, 75, 10);
        }
        tracks.push_back(t.events);
    }
    // Strings: whole-bar chords with a volume swell.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Strings");
        t.Add(0, {0xC4, 48});
        for (int b = 0; b < bars; ++b) {
            for (int k : chords[b % 4]) t.Note(random, b * 1920, 1900, 4, k + 24, 60, 20);
            for (int s = 0; s < 8; ++s) t.Add(b * 1920 + s * 240, {0xB4, 11, std::uint8_t(60 + s * 8)});
        }
        tracks.push_back(t.events);
    }
    // Lead: a melody of eighths and quarters with a bend on every bar's last note.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Lead");
        t.Add(0, {0xC5, 80});
        for (int b = 0; b < bars; ++b) {
            int tick = b * 1920;
            while (tick < b * 1920 + 1920) {
                const int length = random() % 3 == 0 ? 480 : 240;
                t.Note(random, tick, length - 30, 5, 67 + int(random() % 12), 90, 12);
                tick += length;
            }
            for (int s = 0; s < 6; ++s) t.Add(b * 1920 + 1500 + s * 60, {0xE5, 0, std::uint8_t(64 + s * 4)});
            t.Add(b * 1920 + 1910, {0xE5, 0, 64});
        }
        tracks.push_back(t.events);
    }
    // A pad on sustained notes, and a second guitar in sixteenths every other bar.
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Pad");
        t.Add(0, {0xC6, 89});
        for (int b = 0; b < bars; b += 2)
            for (int k : chords[b % 4]) t.Note(random, b * 1920, 3800, 6, k + 12, 50, 0);
        tracks.push_back(t.events);
    }
    {
        TrackBuilder t;
        t.Meta(0, 0x03, "Guitar 2");
        t.Add(0, {0xC7, 27});
        for (int b = 1; b < bars; b += 2)
            for (int s = 0; s < 16; ++s) t.Note(random, b * 1920 + s * 120, 100, 7, chords[b % 4][s % 3] + 24, 75, 6);
        tracks.push_back(t.events);
    }
    CMidiFile f;
    f.WriteHeader(int(tracks.size()));
    *events = 0;
    for (auto& t : tracks) WriteBenchTrack(f, std::move(t), events);
    return f.Bytes();
}

// One whole note a bar over `bars` bars of 4/4.
std::vector<std::uint8_t> LongFile(int bars, int* events) {
    TrackBuilder t;
    std::mt19937 random(20000);
    for (int b = 0; b < bars; ++b) t.Note(random, b * 1920, 1920, 0, 60 + b % 12, 80, 0);
    CMidiFile f;
    f.WriteHeader(2);
    *events = 0;
    WriteBenchTrack(f, {{0, 0, {0xFF, 0x51, 0x07, 0xA1, 0x20}}}, events);
    WriteBenchTrack(f, std::move(t.events), events);
    return f.Bytes();
}

// Running eighths (a scale up and down) on `trackCount` tracks over `bars` bars.
std::vector<std::uint8_t> EighthsFile(int trackCount, int bars, int* events) {
    CMidiFile f;
    f.WriteHeader(trackCount + 1);
    *events = 0;
    WriteBenchTrack(f, {{0, 0, {0xFF, 0x51, 0x07, 0xA1, 0x20}}}, events);
    std::mt19937 random(800);
    for (int k = 0; k < trackCount; ++k) {
        TrackBuilder t;
        for (int e = 0; e < bars * 8; ++e) t.Note(random, e * 240, 230, k % 16 == 9 ? 0 : k % 16, 48 + k + (e % 14 < 7 ? e % 14 : 14 - e % 14), 80, 0);
        WriteBenchTrack(f, std::move(t.events), events);
    }
    return f.Bytes();
}

struct BenchFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    int events = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string only, keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "keep") == 0 && i + 1 < argc) keep = argv[++i];
        else runs = std::max(1, std::atoi(argv[i]));
    }
    RegisterNotationClasses();
    RegisterTrackClass();
    InitDrawing();
    RegisterMidiFileHooks();
    g_midiImport.optionsDialog = nullptr;
    fw::msgboxtest::Capture boxes;  // a note about the file is answered, not shown
    // The application's windows exist, as in the program: the import's progress dialog shows.
    { fw::uitest::Session makesTheApplication; }

    std::vector<BenchFile> files;
    auto add = [&](const char* name, auto make) {
        if (!only.empty() && only != name) return;
        BenchFile file{name, {}, 0};
        file.bytes = make(&file.events);
        files.push_back(std::move(file));
    };
    add("song", [](int* n) { return SongFile(106, n); });
    add("song4", [](int* n) { return SongFile(424, n); });
    add("song16", [](int* n) { return SongFile(1696, n); });
    add("bars20000", [](int* n) { return LongFile(20000, n); });
    add("eighths800", [](int* n) { return EighthsFile(1, 800, n); });
    add("eighths16x200", [](int* n) { return EighthsFile(16, 200, n); });

    for (const BenchFile& file : files) {
        const std::string dir = keep.empty() ? "/tmp" : keep;
        const std::string path = dir + "/zel-bench-" + file.name + ".mid";
        fw::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
        for (const bool scripted : {false, true}) {
            std::vector<double> times;
            int bars = 0, tracks = 0;
            bool opened = true;
            for (int r = 0; r < runs; ++r) {
                std::unique_ptr<fw::uitest::Session> script;
                if (scripted) script = std::make_unique<fw::uitest::Session>();
                CZelDoc doc;
                const auto a = Clock::now();
                opened = doc.OnOpenDocument(path.c_str());
                times.push_back(Ms(a));
                if (opened) {
                    bars = doc.GetScore()->GetBarCount();
                    tracks = doc.GetScore()->GetTrackCount();
                }
            }
            std::sort(times.begin(), times.end());
            std::printf("%-14s %7d events %6zu bytes, %s: %s %d bars x %d staves, median %.0f ms (min %.0f, max %.0f, %d runs)\n",
                        file.name.c_str(), file.events, file.bytes.size(), scripted ? "scripted" : "program ",
                        opened ? "opened" : "REFUSED", bars, tracks, times[times.size() / 2], times.front(), times.back(),
                        runs);
            std::fflush(stdout);
        }
        if (keep.empty()) std::remove(path.c_str());
    }
    return 0;
}
