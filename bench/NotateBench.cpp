// Re-notation on a large selection: a 16-track x 100-bar score of performance notes (four
// quarters a bar, each played a little off the beat), selected whole and notated again (Notate,
// 35800) through the document's command handler, each run undone before the next; beside it,
// the transcription engine alone over the same performance notes (every track, all notes,
// beamed), as recording and import run it. Then Swing Eighths (35702) on 6,656 selected eighths
// (16 tracks x 52 bars, each quarter split into two tied eighths first). Each edit with the redraw
// of a page; the median of five runs, in ms. Last, Improv (926) on the same performance with a
// tempo mark in every bar: track 0 the beat, the other 15 tracks and the marks re-timed.
// With ZEL_BENCH_SEED=N the performance is drawn from the seed (each note's start up to most of
// a quarter late, its pitch and its played length), so that the notation holds eighths and
// sixteenths under beams and ties, and Swing Eighths works on that performance notated (its
// dotted pairs made even). With ZEL_BENCH_SAVE=PREFIX the score is saved to PREFIX-ROW.zel after
// the first Notate and Swing Eighths and after their undo and redo, and after the first
// transcription, so that two builds' files can be compared byte for byte.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchDoc.h"
#include "edit/ImprovTask.h"
#include "edit/NotateAsTask.h"
#include "edit/NotateTask.h"
#include "edit/NoteToRawTask.h"
#include "edit/Transcriber.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NoteBase.h"
#include "notation/RawNote.h"

namespace {

constexpr int kTracks = 16;

// The generator's state drawn from ZEL_BENCH_SEED (0: no seed given) and its next number below a bound.
std::uint32_t g_seed = 0;
std::uint32_t Draw(int below) {
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed % std::uint32_t(below);
}

// Saves the score to PREFIX-ROW.zel when ZEL_BENCH_SAVE gives a prefix.
void SaveRow(bench::QuarterNoteDoc& opened, const char* row) {
    const char* prefix = std::getenv("ZEL_BENCH_SAVE");
    if (!prefix) return;
    if (!opened.doc.OnSaveDocument((std::string(prefix) + "-" + row + ".zel").c_str()))
        std::fprintf(stderr, "bench_notate: the score could not be saved after %s\n", row);
}

void SelectAll(bench::QuarterNoteDoc& opened) {
    CSelect* sel = opened.doc.GetSelection();
    sel->score = &opened.score;
    sel->SelectTracks(0, kTracks - 1, false);
}

// The score's quarters become performance notes, each moved a little off its beat.
bool MakePerformance(bench::QuarterNoteDoc& opened, int bars) {
    if (!opened.Open("bench_notate", bars, kTracks)) return false;
    SelectAll(opened);
    opened.doc.OnCommandRange(CNoteToRawTask::kCommand);
    int k = 0;
    for (int t = 0; t < kTracks; ++t)
        for (int b = 0; b < bars; ++b)
            for (CBarItem* i = opened.score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
                if (!i->IsRemoved() && i->IsRawNote()) {
                    if (!g_seed) {
                        i->SetTimeField(std::int16_t(i->TimeField() + (k++ % 7) * 5));
                        continue;
                    }
                    static constexpr std::uint16_t kLengths[] = {90, 120, 200, 240, 330, 480};
                    i->SetTimeField(std::int16_t(i->TimeField() + int(Draw(5)) * 60 + int(Draw(3)) * 7));
                    NoteHead* head = static_cast<CRawNote*>(i)->Head(0);
                    head->SetPitch(55 + int(Draw(24)));
                    head->SetDuration(kLengths[Draw(6)]);
                }
    opened.doc.GetSelection()->ClearAll();
    return true;
}

double RedrawPage(CScore& score) {
    CBitmap picture;
    const auto start = std::chrono::steady_clock::now();
    if (CPage* page = score.GetPage(0)) DrawPageToPicture(page, picture);
    return bench::Since(start);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const char* seed = std::getenv("ZEL_BENCH_SEED"))
        g_seed = std::uint32_t(std::strtoul(seed, nullptr, 10)) * 2654435761u | 1u;
    constexpr int kBars = 100;
    // Notate through the document.
    {
        bench::QuarterNoteDoc opened;
        if (!MakePerformance(opened, kBars)) return 1;
        std::vector<double> edits, draws;
        int notes = 0;
        for (int run = 0; run < 5; ++run) {
            SelectAll(opened);
            const auto start = std::chrono::steady_clock::now();
            opened.doc.OnCommandRange(CNotateTask::kCommand);
            edits.push_back(bench::Since(start));
            draws.push_back(RedrawPage(opened.score));
            if (run == 0 && std::getenv("ZEL_BENCH_SAVE")) {
                SaveRow(opened, "notate");
                opened.doc.Undo();
                SaveRow(opened, "notate-undo");
                opened.doc.Redo();
                SaveRow(opened, "notate-redo");
            }
            notes = 0;
            for (CBarItem* i = opened.score.GetTrkBar(kTracks - 1, kBars - 1)->GetItems(); i && i->TypeCode() != 255;
                 i = i->NextItem())
                if (!i->IsRemoved() && i->IsNote()) ++notes;
            opened.doc.Undo();
        }
        std::printf("Notate (35800), %d tracks x %d bars of performance notes (the last bar then holds %d notes): edit "
                    "%.2f ms, page redraw %.2f ms\n",
                    kTracks, kBars, notes, bench::Median(edits), bench::Median(draws));
    }
    // The engine alone over the same performance.
    {
        std::vector<double> runs, draws;
        for (int run = 0; run < 5; ++run) {
            bench::QuarterNoteDoc opened;
            if (!MakePerformance(opened, kBars)) return 1;
            Transcriber& engine = g_edit.transcriber;
            const auto start = std::chrono::steady_clock::now();
            engine.Setup(&opened.score, 120, true, true, false);
            for (int t = 0; t < kTracks; ++t) engine.Run(t, 0, kBars - 1, 0);
            runs.push_back(bench::Since(start));
            draws.push_back(RedrawPage(opened.score));
            if (run == 0) SaveRow(opened, "engine");
        }
        std::printf("Transcription of the same performance (every track, all notes, beamed): %.2f ms, page redraw "
                    "%.2f ms\n",
                    bench::Median(runs), bench::Median(draws));
    }
    // Swing eighths on 6,400 eighths.
    {
        constexpr int kEighthBars = 52;
        bench::QuarterNoteDoc opened;
        // Drawn from a seed, the eighths are the notated performance's (dotted pairs among them,
        // which the command makes even).
        if (g_seed) {
            if (!MakePerformance(opened, kEighthBars)) return 1;
            SelectAll(opened);
            opened.doc.OnCommandRange(CNotateTask::kCommand);
        } else {
            if (!opened.Open("bench_notate", kEighthBars, kTracks)) return 1;
            SelectAll(opened);
            opened.doc.OnCommandRange(CNotateAsTask::kTwoNotes);
        }
        const int bars = opened.score.GetBarCount();
        std::vector<double> edits, draws;
        int items = 0;
        for (int run = 0; run < 5; ++run) {
            SelectAll(opened);
            items = 0;
            for (int t = 0; t < kTracks; ++t)
                for (int b = 0; b < bars; ++b)
                    for (CBarItem* i = opened.score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255;
                         i = i->NextItem())
                        if (!i->IsRemoved() && i->IsNote() && i->IsSelectedBit() &&
                            static_cast<CRawHead*>(i)->NoteValue() == 4)
                            ++items;
            const auto start = std::chrono::steady_clock::now();
            opened.doc.OnCommandRange(CNotateAsTask::kSwing);
            edits.push_back(bench::Since(start));
            draws.push_back(RedrawPage(opened.score));
            if (run == 0 && std::getenv("ZEL_BENCH_SAVE")) {
                SaveRow(opened, "swing");
                opened.doc.Undo();
                SaveRow(opened, "swing-undo");
                opened.doc.Redo();
                SaveRow(opened, "swing-redo");
            }
            opened.doc.Undo();
        }
        std::printf("Swing Eighths (35702), %d tracks x %d bars (%d eighths selected): edit %.2f ms, page redraw "
                    "%.2f ms\n",
                    kTracks, bars, items, bench::Median(edits), bench::Median(draws));
    }
    // Improv with a tempo mark half way through every bar.
    {
        bench::QuarterNoteDoc opened;
        if (!MakePerformance(opened, kBars)) return 1;
        for (int b = 0; b < opened.score.GetBarCount(); ++b) {
            std::uint8_t bytes[CTempo::kSize] = {};
            CTempo* mark = MakeTempoItem(bytes, 9000 + b * 10);
            mark->SetTimeField(960);
            if (!opened.score.GetBar(b)->InsertItemSorted(mark)) return 1;
        }
        std::vector<double> edits, draws;
        int moved = 0;
        for (int run = 0; run < 5; ++run) {
            opened.doc.location.trackIndex = 0;
            const auto start = std::chrono::steady_clock::now();
            opened.doc.OnCommandRange(CImprovTask::kCommand);
            edits.push_back(bench::Since(start));
            draws.push_back(RedrawPage(opened.score));
            moved = 0;
            for (int b = 0; b < opened.score.GetBarCount(); ++b) {
                CItemArray* own = opened.score.GetBar(b)->GetItemArray();
                for (int k = 0; own && k < own->GetCount(); ++k) {
                    auto* i = static_cast<CBarItem*>(own->GetAt(k));
                    if (!i->IsRemoved() && i->TypeCode() == CTempo::kTypeCode && i->TimeField() != 960) ++moved;
                }
            }
            opened.doc.Undo();
        }
        std::printf("Improv (926), %d tracks x %d bars of performance notes, a tempo mark in every bar (%d moved): edit "
                    "%.2f ms, page redraw %.2f ms\n",
                    kTracks, opened.score.GetBarCount(), moved, bench::Median(edits), bench::Median(draws));
    }
    return 0;
}
