// Reflow of a long score: 1,000 bars on 16 staves, rebuilt by width from the first system.
#include <chrono>
#include <cstdio>

#include "model/Bar.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/Track.h"
#include "notation/NotationClasses.h"

#ifdef ZEL_HAVE_GBENCH
#include <benchmark/benchmark.h>
#endif

namespace {

struct LongScore {
    CZelDoc doc;
    // Declared after doc because its constructor takes doc's address; members are destroyed in
    // reverse order, so doc outlives the score.
    CScore score{&doc};
    LongScore() {
        score.BuildSkeleton(1000, 16);
        // Bars 0, 7, 14 and so on get 900 and the rest 400, so the reflow meets uneven widths.
        for (int b = 0; b < score.GetBarCount(); ++b) score.GetBar(b)->SetNaturalSpace(b % 7 == 0 ? 900 : 400);
    }
};

}  // namespace

#ifdef ZEL_HAVE_GBENCH
static void BM_RecalcLayout(benchmark::State& state) {
    RegisterTrackClass();
    RegisterNotationClasses();
    LongScore s;
    // The score is built before the loop, so only the layout is timed, repeatedly on the same
    // score.
    for (auto _ : state) benchmark::DoNotOptimize(s.score.RecalcLayout(0));
}
BENCHMARK(BM_RecalcLayout)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
#else
int main() {
    RegisterTrackClass();
    RegisterNotationClasses();
    LongScore s;
    const int runs = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) s.score.RecalcLayout(0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A mean, not a median: 50 ms over the 5 runs prints 10.00, with a slow first pass averaged
    // in.
    std::printf("RecalcLayout, 1000 bars x 16 staves: %.2f ms per pass (%d systems, %d pages)\n", ms / runs,
                s.score.GetLineCount(), s.score.GetPageCount());
    return 0;
}
#endif
