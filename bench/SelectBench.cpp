// Selecting a large score: every track of 64 tracks x 1,000 bars (four quarter notes in every
// bar of every track) selected whole, then everything deselected again; and a span from the
// first bar's start to the last bar's end over every track (a Shift click's extension), then
// deselected. The median of five runs of each, in ms, and the worst (wall-clock and processor
// time). With ZEL_BENCH_SAVE=PREFIX the selection after each gesture (the counts, the extent,
// the redraw list and every item's and head's selected bit) is written to PREFIX-tracks.txt,
// -cleared.txt, -span.txt and -spancleared.txt, and a narrower span's to -part.txt, so that two
// builds' results can be compared byte for byte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchScore.h"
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
    CZelDoc doc;
    CScore* own = doc.score;
    CScore score(&doc);
    if (!score.BuildSkeleton(1000, 64)) {
        std::fprintf(stderr, "bench_select: the score could not be built\n");
        return 1;
    }
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            for (int q = 0; q < 4; ++q) {
                auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, q * 480));
                if (!note) continue;
                note->SetHeadCountField(1);
                note->SetNoteValue(3);
                note->SetPositionField(std::int16_t(q * 256));
                note->Head(0)->SetPosition(q - 2);
            }
        }
    score.RecalcLayout(0);
    doc.score = &score;
    CSelect* sel = doc.GetSelection();
    sel->score = &score;
    const char* savePrefix = std::getenv("ZEL_BENCH_SAVE");
    const auto save = [&](const char* step) {
        if (!savePrefix) return;
        const std::string path = std::string(savePrefix) + "-" + step + ".txt";
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "bench_select: %s could not be written\n", path.c_str());
            return;
        }
        std::fprintf(out, "items %d notes %d raw %d special %d beams %d chords %d boxed %d\n", sel->itemCount,
                     sel->noteCount, sel->rawNoteCount, sel->specialNoteCount, sel->beamCount, sel->chordCount,
                     sel->boxedCount);
        for (int i = 0; i < 6; ++i) std::fprintf(out, "extent %d: %d %d\n", i, sel->lower[i], sel->upper[i]);
        for (int i = 0; i < sel->GetCount(); ++i) {
            const PageDirtyRect* r = sel->RedrawEntry(i);
            std::fprintf(out, "redraw page %d: %ld %ld %ld %ld\n", r->page, long(r->rect.left), long(r->rect.top),
                         long(r->rect.right), long(r->rect.bottom));
        }
        for (int t = 0; t < score.GetTrackCount(); ++t)
            for (int b = 0; b < score.GetBarCount(); ++b) {
                CTrkBar* tb = score.GetTrkBar(t, b);
                std::string bits;
                for (CBarItem* it = tb ? tb->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem()) {
                    bits += it->IsSelectedBit() ? 'S' : '-';
                    if (it->IsNoteOrRawNote())
                        for (int h = 0; h < static_cast<CNote*>(it)->HeadCountField(); ++h)
                            bits += static_cast<CNote*>(it)->Head(h)->IsSelected() ? 'h' : '.';
                }
                std::fprintf(out, "%d %d %c %s\n", t, b, tb && (tb->GetFlags() & CTrkBar::kBoxedBit) ? 'B' : '-',
                             bits.c_str());
            }
        std::fclose(out);
    };
    bench::Timings select, clear, span, spanClear;
    int counted = 0, spanned = 0;
    const int lastBar = score.GetBarCount() - 1;
    for (int run = 0; run < 5; ++run) {
        select.Run([&] { sel->SelectTracks(0, 63, false); });
        counted = sel->GetItemCount();
        if (run == 0) save("tracks");
        clear.Run([&] { sel->ClearAll(); });
        if (run == 0) save("cleared");
    }
    for (int run = 0; run < 5; ++run) {
        span.Run([&] { sel->SelectSpan(0, 0, 0, 63, lastBar, 1024, true); });
        spanned = sel->GetItemCount();
        if (run == 0) save("span");
        spanClear.Run([&] { sel->ClearAll(); });
        if (run == 0) save("spancleared");
    }
    if (savePrefix) {
        // A span inside the score, from a note's middle to another's, over a band of tracks, over
        // a selection it partly leaves.
        sel->SelectTracks(30, 33, false);
        sel->EmptyRedrawList();
        sel->SelectSpan(5, 10, 300, 40, 700, 700, true);
        save("part");
        sel->ClearAll();
    }
    doc.score = own;
    std::printf("SelectTracks, 64 tracks x 1000 bars (%d items): %s\n", counted, select.Summary().c_str());
    std::printf("ClearAll after it: %s\n", clear.Summary().c_str());
    std::printf("SelectSpan over every track from the first bar to the last (%d items): %s\n", spanned,
                span.Summary().c_str());
    std::printf("ClearAll after it: %s\n", spanClear.Summary().c_str());
    return 0;
}
