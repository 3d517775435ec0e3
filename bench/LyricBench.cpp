// The lyric window's Apply of one verse over 1,000 notes: a track of 250 bars of four quarter
// notes, a verse of 1,000 syllables ("Hap-py" pairs and words). Timed twice: the scanner, line
// record and flow alone, then the whole Apply through the window (the editor's styled text
// read, tokens measured, the flow run as an undo step), each over a fresh verse and again over
// the verse it replaces. Prints the times in milliseconds. With ZEL_BENCH_SEED=N the verse is
// N's own draw of words, hyphenated syllables and sizes in place of the fixed one; with
// ZEL_BENCH_SAVE=PREFIX the score is saved after each of the window's Applies to
// PREFIX-apply-PASS.zel, so that two builds' results can be compared byte for byte.
// `bench_lyrics BARS [SYLLABLES]` takes BARS bars and a verse of SYLLABLES (one for each of the
// bars' notes when not given). A verse's line record holds at most 32,767 bytes, its text and
// six for each syllable and hyphen: 2,973 syllables of the fixed verse (3.5 characters and 1.25
// entries each). A longer one is measured and then refused: the window's Apply then leaves the
// syllables of the first flow. `bench_lyrics 1000 2950`: the long score's length with about the
// longest verse that is taken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "framework/Clock.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/LyricFlow.h"
#include "view/LyricWnd.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/Port.h"

namespace {

int Syllables(CScore* score) {
    int n = 0;
    for (int b = 0; b < score->GetBarCount(); ++b)
        trkbar::ForEachLiveItem(score->GetTrkBar(0, b), [&](CBarItem* it) { n += it->IsLyric(); });
    return n;
}

using Clock = std::chrono::steady_clock;
int kBars = 260, kNotes = 1000;

double Since(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

std::string Verse() {
    std::string text;
    if (const char* seed = std::getenv("ZEL_BENCH_SEED")) {
        // Words of one to three syllables of two to six letters, now and then a line break.
        std::mt19937 draw(std::uint32_t(std::strtoul(seed, nullptr, 10)));
        for (int n = 0; n < kNotes;) {
            const int syllables = 1 + int(draw() % 3);
            for (int k = 0; k < syllables; ++k, ++n) {
                const int letters = 2 + int(draw() % 5);
                for (int c = 0; c < letters; ++c) text += char((c == 0 && draw() % 4 == 0 ? 'A' : 'a') + draw() % 26);
                if (k + 1 < syllables) text += '-';
            }
            text += draw() % 40 == 0 ? "\r" : " ";
        }
        return text;
    }
    for (int i = 0; i < kNotes / 2; ++i) text += i % 2 ? "Hap-py " : "sing a ";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const int bars = std::atoi(argv[1]), syllables = argc > 2 ? std::atoi(argv[2]) : 4 * bars;
        if (bars < 1 || syllables < 1 || syllables > 4 * bars) {
            std::fprintf(stderr, "usage: bench_lyrics [BARS [SYLLABLES, at most four a bar]]\n");
            return 2;
        }
        kBars = bars + 10;
        kNotes = syllables;
    }
    fw::EnsureGraphics();
    InitDrawing();
    fw::clocktest::SetManual(1000);
    RegisterNotationClasses();
    RegisterTrackClass();
    g_preferences.SetDefaultFonts();
    CZelDoc doc;
    CScore* score = doc.GetScore();
    score->BuildSkeleton(kBars, 1);
    score->Reindex();
    for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
    score->RecalcLayout(0);
    int entered = 0;
    for (int b = 0; b < score->GetBarCount() && entered < kNotes; ++b)
        for (int q = 0; q < 4 && entered < kNotes; ++q) {
            CTrkBar* tb = score->GetTrkBar(0, b);
            tb->SetCurrent();
            EntryRequest r;
            r.value = 3;
            r.time = double(480 * q);
            r.position = tb->TickToFraction(480 * q);
            r.staffPosition = q;
            r.midiPitch = 60 + q;
            r.insertedDuration = 480;
            r.headDuration = 480;
            entered += tb->InsertNote(r, false, 0) ? 1 : 0;
        }
    const std::string text = Verse();
    const std::vector<LyricRun> runs{LyricRun{0, g_preferences.Font(4)}};
    const LyricPlace place{0, 0, 0, 0};
    std::printf("Lyric Apply: one verse of %d syllables over %d notes\n", kNotes, entered);
    for (int pass = 0; pass < 2; ++pass) {
        const auto a = Clock::now();
        std::vector<LyricToken> tokens = lyricflow::Scan(text, runs, nullptr);
        std::vector<std::uint8_t> line;
        lyricflow::BuildLine(line, place, text, runs, tokens, false);
        auto* task = new CLyricWndTask(place, std::move(tokens), runs, std::move(line), false, false);
        task->Attach(&doc, lyricflow::kUndoNameString);
        doc.DoTask(task);
        const double ms = Since(a);
        std::printf("  scan and flow (%s): %.2f ms, %d syllables\n", pass ? "replacing" : "fresh", ms, Syllables(score));
    }
    doc.ClearUndo();
    CLyricWnd window;
    if (!window.Create(nullptr)) {
        std::printf("  the window could not be made\n");
        return 1;
    }
    window.SetDocument(&doc);
    window.SetPlace(1, 1, 1, 2);
    for (int pass = 0; pass < 2; ++pass) {
        window.Editor()->SetAllText(text.c_str());
        const auto a = Clock::now();
        window.Apply();
        const double ms = Since(a);
        std::printf("  the window's Apply (%s): %.2f ms, %d syllables\n", pass ? "replacing" : "fresh", ms, Syllables(score));
        if (const char* save = std::getenv("ZEL_BENCH_SAVE"))
            if (!doc.OnSaveDocument((std::string(save) + "-apply-" + std::to_string(pass) + ".zel").c_str()))
                std::fprintf(stderr, "bench_lyrics: the score could not be saved\n");
    }
    const auto a = Clock::now();
    window.Load();
    std::printf("  the window's Load: %.2f ms (%zu characters)\n", Since(a), window.Editor()->GetText().size());
    return 0;
}
