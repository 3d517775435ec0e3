// A slur over a selection in a large score: 64 quarter notes of track 0 (bars 500-515) of 16
// tracks x 1,000 bars selected, Note > Group > Slur (35301) run through the document's command
// handler, then the page holding its first note drawn as its redraw does. Each run is undone
// before the next; the median of five, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchScore.h"
#include "edit/Commands.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Track.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"

int main() {
    fw::EnsureGraphics();
    InitDrawing();
    RegisterTrackClass();
    RegisterNotationClasses();
    edit::RegisterOperations();
    CZelDoc doc;
    CScore* own = doc.score;
    CScore score(&doc);
    constexpr int kTracks = 16, kBars = 1000, kFirst = 500, kLast = 515;
    if (!score.BuildSkeleton(kBars, kTracks)) {
        std::fprintf(stderr, "bench_slur: the score could not be built\n");
        return 1;
    }
    bench::FillQuarterNotes(score);
    score.RecalcLayout(0);
    doc.score = &score;
    doc.MakeCurrent();
    // The page of the slur's first note, asked again after each edit: an edit may lay out anew.
    auto pageOfFirst = [&]() -> CPage* {
        CLine* line = score.GetBar(kFirst) ? score.GetBar(kFirst)->GetLine() : nullptr;
        return line ? line->GetPage() : nullptr;
    };
    std::vector<double> slur, draw, both;
    int selected = 0, slurs = 0;
    for (int run = 0; run < 5; ++run) {
        CSelect* sel = doc.GetSelection();
        sel->score = &score;
        sel->SelectSpan(0, kFirst, 0, 0, kLast, 1023, true);
        selected = sel->GetItemCount();
        const auto start = std::chrono::steady_clock::now();
        doc.OnCommandRange(35301);
        const double added = bench::Since(start);
        CBitmap picture;
        const auto drawStart = std::chrono::steady_clock::now();
        if (!DrawPageToPicture(pageOfFirst(), picture)) {
            doc.score = own;
            std::fprintf(stderr, "bench_slur: the page could not be drawn\n");
            return 1;
        }
        const double drawn = bench::Since(drawStart);
        slur.push_back(added);
        draw.push_back(drawn);
        both.push_back(added + drawn);
        slurs = 0;
        for (CBarItem* i = score.GetTrkBar(0, kFirst)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved() && i->IsSlur()) ++slurs;
        doc.Undo();
    }
    doc.score = own;
    std::printf("Slur (35301) over %d selected notes of %d tracks x %d bars (%d slur in bar %d): %.2f ms, its page drawn %.2f ms, "
                "together %.2f ms\n",
                selected, kTracks, kBars, slurs, kFirst, bench::Median(slur), bench::Median(draw), bench::Median(both));
    return 0;
}
