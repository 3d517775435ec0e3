// The audio engine's rendering speed: one minute of a 16-channel arrangement (each channel its
// own General MIDI program, a note every eighth at 120 beats per minute, held for a quarter)
// played by the engine's General MIDI instrument through its null output, its blocks run as fast
// as they can from the virtual clock, with the output recorded to a 16-bit wave file. Prints the
// seconds rendered, the wall time, the real-time factor (rendered seconds per wall second) and
// the mean time of one block. With --lv2 FOLDER, the first LV2 instrument of that plug-in folder
// plays every message too (engine slot 1) and its first LV2 effect processes the mix.
//
//   build/bench_audio_engine [--seconds N] [--buffer FRAMES] [--lv2 FOLDER]
//                                                                (default 60 s, 512 frames)
//   build/bench_audio_engine --lv2 build/test-lv2                (the tests' sine and gain)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/AudioEngine.h"
#include "framework/Clock.h"

namespace {

using namespace fw::audio;

struct Feed {
    EngineEvent buffers[kEngineEventCapacity];
    EngineEventList list;
    EngineTransport transport;
    double now = 0;      // ms of the block now rendered
    double nextBeat = 0;  // ms of the next eighth
    int step = 0;
    std::vector<EngineEvent> pending;
    bool lv2 = false;  // every message also goes to engine slot 1
};
Feed g_feed;

int Callback(int reason, EngineWord p1, EngineWord p2, EngineWord, EngineWord, float p5, EngineWord, EngineWord) {
    if (reason != kReasonAudioBlock) return 0;
    Feed& f = g_feed;
    f.list.count = 0;
    auto put = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2, double ms) {
        if (f.list.count >= kEngineEventCapacity) return;
        EngineEvent& e = f.buffers[f.list.count];
        e.bytes[0] = status;
        e.bytes[1] = d1;
        e.bytes[2] = d2;
        e.msOffset = ms;
        e.slot = 0;
        f.list.events[f.list.count++] = &e;
        if (f.lv2 && f.list.count < kEngineEventCapacity) {
            EngineEvent& copy = f.buffers[f.list.count];
            copy = e;
            copy.slot = 1;
            f.list.events[f.list.count++] = &copy;
        }
    };
    if (f.now == 0)
        for (int ch = 0; ch < 16; ++ch) put(std::uint8_t(0xC0 | ch), std::uint8_t(ch * 8), 0, 0);
    while (f.nextBeat < f.now + p5) {
        const double at = f.nextBeat - f.now;
        for (int ch = 0; ch < 16; ++ch) {
            const int key = 48 + (f.step * 5 + ch * 3) % 36;
            const int previous = 48 + ((f.step - 2) * 5 + ch * 3) % 36;
            if (f.step >= 2) put(std::uint8_t(0x80 | ch), std::uint8_t(previous), 0, at);
            if (ch != 9) put(std::uint8_t(0x90 | ch), std::uint8_t(key), 90, at);
        }
        ++f.step;
        f.nextBeat += 250;
    }
    f.now += p5;
    *reinterpret_cast<EngineEventList**>(p1) = &f.list;
    *reinterpret_cast<EngineTransport**>(p2) = &f.transport;
    return 0;
}

int Op(int code, EngineWord a1 = 0, EngineWord a2 = 0, EngineWord a3 = 0, EngineWord a4 = 0) {
    return engineOpcode(code, a1, a2, a3, a4, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60, buffer = 512;
    std::string lv2Folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--buffer") == 0) buffer = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--lv2") == 0) lv2Folder = argv[i + 1];
    }
    fw::clocktest::SetManual(0);
    if (Op(kOpStart) != 0 || Op(kOpSetCallback, EngineWord(&Callback)) != 0) return 1;
    if (!lv2Folder.empty()) Op(kOpPlugInFolder, EngineWord(lv2Folder.c_str()));
    std::int32_t count = 0;
    Op(kOpListPlugIns, 0, EngineWord(&count));
    std::vector<PlugInRecord> catalogue(static_cast<std::size_t>(count));
    Op(kOpListPlugIns, EngineWord(catalogue.data()), 0, count);
    if (catalogue.empty() || !catalogue[0].instrument || Op(kOpLoadInstrument, 0, 0, catalogue[0].id, 0) != 0) {
        std::fprintf(stderr, "no General MIDI sound font\n");
        return 1;
    }
    std::string withLv2;
    if (!lv2Folder.empty()) {
        // The catalogue's LV2 entries come after the sound fonts and before FluidSynth's effects
        // (whose group is "FluidSynth").
        const PlugInRecord* instrument = nullptr;
        const PlugInRecord* effect = nullptr;
        for (std::size_t i = 1; i < catalogue.size(); ++i) {
            if (std::strcmp(catalogue[i].group, "SoundFont") == 0 || std::strcmp(catalogue[i].group, "FluidSynth") == 0) continue;
            if (catalogue[i].instrument && !instrument) instrument = &catalogue[i];
            if (!catalogue[i].instrument && !effect) effect = &catalogue[i];
        }
        if (!instrument || !effect || Op(kOpLoadInstrument, 0, 0, instrument->id, 1) != 0 ||
            Op(kOpLoadEffect, 0, 0, effect->id, 0) != 0) {
            std::fprintf(stderr, "no LV2 instrument and effect in %s\n", lv2Folder.c_str());
            return 1;
        }
        g_feed.lv2 = true;
        withLv2 = std::string(", with LV2 ") + instrument->name + " and " + effect->name;
    }
    std::int32_t drivers = 0;
    Op(kOpCountDrivers, EngineWord(&drivers));
    Op(kOpSelectDriver, 0, 0, drivers - 2);  // the null output
    if (Op(kOpOpenDriver, 0, 0, 44100, buffer) != 0) return 1;
    const std::string wave = (std::filesystem::temp_directory_path() / "bench_audio_engine.wav").string();
    Op(kOpArmRecording, EngineWord(wave.c_str()), 0, 16, 1);
    Op(kOpStartRecording);
    Op(kOpStartAudio);
    const auto began = std::chrono::steady_clock::now();
    fw::clocktest::Advance(DWORD(seconds) * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    Op(kOpStopAudio);
    Op(kOpStopRecording);
    Op(kOpClose);
    std::remove(wave.c_str());
    const double blocks = seconds * 44100.0 / buffer;
    std::printf("rendered %d s of 16 channels in %.3f s wall: real-time factor %.1f, %.1f us a block (buffer %d%s)\n",
                seconds, wall, seconds / wall, wall * 1e6 / blocks, buffer, withLv2.c_str());
    return 0;
}
