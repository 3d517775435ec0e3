// The readers of transportable files (.etf) and of .enc/.mus files on generated files, and on the
// same music at four times the bars, so that the printed ratio shows whether reading grows with
// the file (4 is linear):
// - a transportable file of 16 instruments with a bar record per bar, a system every four bars and
//   a page every five systems, imported into a new document (read, built, laid out);
// - an .enc file of 8 tracks (the first of two staves) with a note, a chord tone, a rest, a beam,
//   a dynamic, a syllable, a slur, a text of two lines and a chord symbol (a frame of the guitar
//   library as the program starts with it) per voice and bar, imported into a new document as
//   File > Open does (read whole, its frame, its events, the finish, the bars measured and the
//   page setup).
//
//   build-bench/bench_legacy_formats [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchScore.h"
#include "ScowFixture.h"
#include "formats/EtfImport.h"
#include "formats/ScowEvents.h"
#include "model/GuitarLib.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Etf(int bars) {
    std::string s = "^ENIGMA TRANSPORTABLE FILE\n^01 \"Finale(R) 3.5\"\n^27 \"Bench\"\n";
    for (int i = 1; i <= 16; ++i) s += "^IS(" + std::to_string(i) + ") 0\n0 " + std::to_string(i % 4) + " 0 0\n0 0 0 0\n";
    for (int b = 1; b <= bars; ++b)
        s += "^MS(" + std::to_string(b) + ") 1024 " + std::to_string(b % 3) + " " + (b % 10 == 0 ? "3" : "4") +
             " 1024 0 0\n";
    const int systems = (bars + 3) / 4;
    for (int p = 0; p * 5 < systems; ++p) s += "^PS(" + std::to_string(p + 1) + ") 3168 2448 " + std::to_string(p * 5 + 1) + "\n0 144 144 144 144 60\n";
    for (int k = 0; k < systems; ++k)
        s += "^SS(" + std::to_string(k + 1) + ") -96 0 0 -200 " + std::to_string(4 * k + 1) + "\n0 " +
             std::to_string(std::min(4 * k + 5, bars + 1)) + " 0 0 0\n";
    for (int b = 1; b <= bars; ++b) s += "^eE(" + std::to_string(b) + ") 0 0 0 0 0\n";
    return s;
}

// A note event line of the fixture builder (28 bytes).
std::string Note(int time, int voice, int track, int x, int step, int pitch) {
    int body[23] = {};
    body[0] = 3;
    body[5] = x & 0xFF;
    body[6] = x >> 8;
    body[7] = step;
    body[10] = pitch;
    body[11] = 240;
    body[13] = 80;
    std::string line = "event " + std::to_string(time) + " 9 " + std::to_string(voice) + " " + std::to_string(track) + " 0";
    for (int v : body) line += " " + std::to_string(v);
    return line + "\n";
}

std::string Enc(int bars) {
    std::string d = "track \"Piano\" staves=2 clefs=0,1 brackets=10,6\n";
    for (int t = 1; t < 8; ++t) d += "track \"T" + std::to_string(t) + "\"\n";
    const int systems = (bars + 3) / 4, pages = (systems + 4) / 5;
    for (int p = 0; p < pages; ++p) d += "page " + std::to_string(p * 5) + " " + std::to_string(std::min(5, systems - p * 5)) + "\n";
    for (int k = 0; k < systems; ++k) {
        d += "system " + std::to_string(k / 5) + " " + std::to_string(100 + 140 * (k % 5)) + " " + std::to_string(4 * k) +
             " " + std::to_string(std::min(4, bars - 4 * k)) + "\n";
        for (int s = 0; s < 9; ++s) d += "staff " + std::string(s == 1 ? "1" : "0") + " 0 1 " + std::to_string(s * 60) + "\n";
    }
    for (int b = 0; b < bars; ++b) {
        d += "bar width=220 lead=20\n";
        for (int t = 0; t < 8; ++t) {
            d += Note(0, 0, t, 40, 6 + (b + t) % 5, 64 + (b + t) % 5);
            d += Note(0, 0, t, 40, 8 + (b + t) % 5, 67 + (b + t) % 5);
            d += Note(240, 0, t, 90, 5, 62);
            d += "event 480 8 0 " + std::to_string(t) + " 0 2 0 0 0 0 150 0 6 0 0 0 480 0 0 0 0 0\n";
            // A beam of one segment from the chord to the next note, a p, a syllable.
            d += "event 0 4 0 " + std::to_string(t) + " 0 1 0 0 0 0 0 0 0 0 40 0 90 0 12 12 0 0 1 0 0 0 0 0 0 0\n";
            d += "event 0 5 0 " + std::to_string(t) + " 0 129 0 0 0 0 40 0 254 0\n";
            d += "event 0 6 0 " + std::to_string(t) + " 0 0 0 0 0 0 40 0 0 0 12 0 0 0 0 0 108 97 0 0\n";
            // A slur from the chord to the rest, a text (entry b % 4), a C major chord symbol.
            d += "event 0 5 0 " + std::to_string(t) + " 0 33 0 0 0 0 44 0 10 0 100 0 14 0 0 0 150 0 10 0 0 0\n";
            d += "event 0 5 0 " + std::to_string(t) + " 0 30 0 0 0 0 0 0 14 0 60 0 0 0 0 0 160 0 34 0 0 0 0 0 0 0 0 0 " +
                 std::to_string(b % 4) + " 0\n";
            d += "event 0 7 0 " + std::to_string(t) + " 0 0 0 0 0 0 40 0 0 0\n";
        }
        d += "stop\n";
    }
    return d + "prec 1 100\ntext \"dolce\\rcantabile\" runs=0:0:12:0,6:0:10:2 \"rit.\" \"a tempo\\rpiu mosso\" "
               "\"cresc.\"\nfont \"Times\"\n";
}

double ImportEtf(const std::string& bytes) {
    CZelDoc doc;
    const auto a = Clock::now();
    const formats::ImportOutcome outcome =
        formats::ImportEtf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), doc);
    const double ms = bench::Since(a);
    if (outcome.code != 0) {
        std::printf("transportable file refused: %d %s\n", outcome.code, outcome.reason.c_str());
        std::exit(1);
    }
    return ms;
}

double ReadEnc(const std::string& bytes) {
    CZelDoc doc;
    const auto a = Clock::now();
    const formats::ImportOutcome outcome =
        formats::ImportScowFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), doc);
    if (outcome.code != 0) {
        std::printf(".enc file refused: %d %s at %llu\n", outcome.code, outcome.reason.c_str(),
                    static_cast<unsigned long long>(outcome.offset));
        std::exit(1);
    }
    const double ms = bench::Since(a);
    // Every bar of every track got its notes and rest.
    int items = 0;
    for (int t = 0; t < doc.GetScore()->GetTrackCount(); ++t)
        for (int b = 0; b < doc.GetScore()->GetBarCount(); ++b)
            trkbar::ForEachLiveItem(doc.GetScore()->GetTrkBar(t, b), [&](CBarItem*) { ++items; });
    if (items < 3 * 8 * doc.GetScore()->GetBarCount()) {
        std::printf(".enc file built %d items, fewer than its notes and rests\n", items);
        std::exit(1);
    }
    return ms;
}

template <typename F>
double Best(int repeats, F run) {
    double best = 1e30;
    for (int k = 0; k < repeats; ++k) best = std::min(best, run());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bench::StartNotation();
    // The guitar-frame library of a program started without a library file.
    CGuitarLib frames;
    g_platform.guitarLib = &frames;
    const std::string etf1 = Etf(250), etf4 = Etf(1000);
    const double e1 = Best(repeats, [&] { return ImportEtf(etf1); });
    const double e4 = Best(repeats, [&] { return ImportEtf(etf4); });
    std::printf("transportable file, 16 instruments x 250 bars (%zu bytes): %.1f ms; x 1000 bars (%zu bytes): %.1f ms; "
                "%.2f x (4 is linear)\n",
                etf1.size(), e1, etf4.size(), e4, e4 / e1);
    const std::string enc1 = formatstest::ScowFixture::Make(Enc(100)), enc4 = formatstest::ScowFixture::Make(Enc(400));
    const double s1 = Best(repeats, [&] { return ReadEnc(enc1); });
    const double s4 = Best(repeats, [&] { return ReadEnc(enc4); });
    std::printf(".enc file, 8 tracks x 100 bars (%zu bytes): %.1f ms; x 400 bars (%zu bytes): %.1f ms; %.2f x (4 is linear)\n",
                enc1.size(), s1, enc4.size(), s4, s4 / s1);
    g_platform.guitarLib = nullptr;
    return 0;
}
