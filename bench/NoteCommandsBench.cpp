// Note commands on a large selection: every note of 16 tracks x 100 bars (four quarter notes in
// every bar) selected, then Add Interval (35016, a major third up) and Flip Direction (35400)
// run through the document's command handler, each undone before the next run. The median of
// five runs of each, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchDoc.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"

int main() {
    constexpr int kTracks = 16, kBars = 100;
    bench::QuarterNoteDoc opened;
    if (!opened.Open("bench_notecmds", kBars, kTracks)) return 1;
    CZelDoc& doc = opened.doc;
    CScore& score = opened.score;
    auto timeCommand = [&](int id, int* items, int* changedHeads) {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            // Undo exchanges the selection with its saved copy: it is asked for each run.
            CSelect* sel = doc.GetSelection();
            sel->score = &score;
            sel->SelectTracks(0, kTracks - 1, false);
            *items = sel->GetItemCount();
            const auto start = std::chrono::steady_clock::now();
            doc.OnCommandRange(id);
            runs.push_back(bench::Since(start));
            *changedHeads = 0;
            for (CBarItem* i = score.GetTrkBar(kTracks - 1, kBars - 1)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
                if (!i->IsRemoved() && i->IsNote()) *changedHeads += static_cast<CNote*>(i)->HeadCountField();
            doc.Undo();
        }
        return bench::Median(runs);
    };
    int items = 0, heads = 0, flipHeads = 0;
    const double interval = timeCommand(35016, &items, &heads);
    const double flip = timeCommand(35400, &items, &flipHeads);
    std::printf("Add Interval (35016), %d tracks x %d bars (%d items; the last bar's four notes then hold %d heads): %.2f ms\n",
                kTracks, kBars, items, heads, interval);
    std::printf("Flip Direction (35400), the same: %.2f ms\n", flip);
    return 0;
}
