// Paste into a large score: 16 tracks x 100 bars (four quarter notes in every bar) copied from a
// score of 32 tracks x 400 bars and pasted at track 16, bar 200, then undone. The median and the
// worst of five runs of each, in ms (wall-clock and processor time). With ZEL_BENCH_SAVE=PREFIX the score is saved after the first paste and
// after its undo to PREFIX-paste.zel and PREFIX-paste-undo.zel.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchScore.h"
#include "edit/ClipboardWriter.h"
#include "edit/Commands.h"
#include "edit/PasteTask.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"

int main() {
    InitDrawing();
    RegisterTrackClass();
    RegisterNotationClasses();
    edit::RegisterOperations();
    CZelDoc doc;
    CScore* own = doc.score;
    CScore score(&doc);
    if (!score.BuildSkeleton(400, 32)) {
        std::fprintf(stderr, "bench_paste: the score could not be built\n");
        return 1;
    }
    bench::FillQuarterNotes(score, 60);
    score.RecalcLayout(0);
    doc.score = &score;
    doc.MakeCurrent();
    CSelect* sel = doc.GetSelection();
    sel->score = &score;
    // Tracks 0-15, bars 0-99: every note selected, the extent over them.
    for (int t = 0; t < 16; ++t)
        for (int b = 0; b < 100; ++b)
            for (CBarItem* i = score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) i->Select();
    sel->lower[1] = 0;
    sel->upper[1] = 15;
    sel->lower[3] = 0;
    sel->upper[3] = 99;
    sel->lower[4] = sel->lower[5] = 0;
    sel->upper[4] = sel->upper[5] = 32767;
    if (!ClipboardWriter().Copy(doc)) {
        std::fprintf(stderr, "bench_paste: the copy failed\n");
        doc.score = own;
        return 1;
    }
    for (int t = 0; t < 16; ++t)
        for (int b = 0; b < 100; ++b)
            for (CBarItem* i = score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) i->Deselect();
    sel->Reset();
    bench::Timings paste, undo;
    int pasted = 0;
    const char* savePrefix = std::getenv("ZEL_BENCH_SAVE");
    const auto save = [&](int run, const char* step) {
        if (!savePrefix || run != 0) return;
        if (!doc.OnSaveDocument((std::string(savePrefix) + "-" + step + ".zel").c_str()))
            std::fprintf(stderr, "bench_paste: the score could not be saved\n");
    };
    for (int run = 0; run < 5; ++run) {
        doc.SetCurrentBar(200, false);
        doc.location.trackIndex = 16;
        doc.location.time = 0;
        doc.location.voice = 0;
        doc.location.allVoices = 0;
        doc.location.insertionPlaced = 1;
        auto* task = new CPasteTask;
        task->Attach(&doc, 57637, 0);
        paste.Run([&] { doc.DoTask(task); });
        if (run == 0)
            for (int t = 16; t < 32; ++t)
                for (int b = 200; b < 300; ++b)
                    for (CBarItem* i = score.GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
                        if (!i->IsRemoved()) ++pasted;
        save(run, "paste");
        undo.Run([&] { doc.Undo(); });
        save(run, "paste-undo");
        doc.ClearUndo();
    }
    doc.score = own;
    std::printf("Paste, 16 tracks x 100 bars into 32 tracks x 400 bars (%d live records there after it): %s\n",
                pasted, paste.Summary().c_str());
    std::printf("Undo of it: %s\n", undo.Summary().c_str());
    return 0;
}
