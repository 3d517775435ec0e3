// The layout commands on a large score: 16 tracks x 1,000 bars of quarter notes, then the same on
// 64 tracks x 1,000 bars (the size every edit's goal is stated on); `bench_layout_commands 16` or
// `64` runs one size only. Measure > Rebar
// (34010) after bar 500 is set to 3/4 (its quarter too many runs on to the score's end, every bar
// after it rebuilt), and Score > Page Layout (33002) giving every page from the first on three
// bars a system, each run through the document's command handler and followed by the drawing of
// the page the insertion point shows; Score > Recalculate Layout (33011) and its undo; beside them
// the whole score's reflow in the same run. A second rebar appends bars: every bar from bar 2 on
// is set to 3/4, so the run reaches the end and its 999 surplus quarters fill 333 bars appended.
// Each edit is undone before the next run; the median of five, in ms, then each row's median and
// worst in wall-clock and in processor time. With ZEL_BENCH_SAVE=PREFIX
// the 16-track score is saved after the first run's rebars and page layout and after their undos to
// PREFIX-rebar.zel, PREFIX-rebar-undo.zel, PREFIX-rebar-append.zel, PREFIX-rebar-append-undo.zel,
// PREFIX-layout.zel and PREFIX-layout-undo.zel, and after each of the first three runs' Recalculate
// Layout to PREFIX-recalc-R.zel.
#include <chrono>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchDoc.h"
#include "edit/LayoutTasks.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/Meter.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/ZelDoc.h"

namespace {

constexpr int kBars = 1000, kChanged = 500, kShortFrom = 1;

// The page layout dialog's answer, given without the dialog.
class GivenPageLayout : public CPageLayoutTask {
public:
    bool Prepare() override {
        toRemainingPages = true;
        systemsPerPage = 0;
        barsPerSystem = 3;
        return true;
    }
};

CPage* PageOfBar(CScore& score, int b) {
    CLine* line = score.GetBar(b) ? score.GetBar(b)->GetLine() : nullptr;
    return line ? line->GetPage() : nullptr;
}

// Every row on a score of `kTracks` tracks; the saves only when `saving`. False when the score
// could not be built or a page drawn.
bool RunRows(int kTracks, bool saving) {
    bench::QuarterNoteDoc opened;
    if (!opened.Open("bench_layout_commands", kBars, kTracks)) return false;
    CZelDoc& doc = opened.doc;
    CScore& score = opened.score;
    bench::Timings reflow, rebar, rebarDraw, rebarAppend, layout, layoutDraw, recalc, recalcUndo;
    int barsAfter = 0, barsAppended = 0, systemsAfter = 0;
    bool drawn = true;
    const char* savePrefix = saving ? std::getenv("ZEL_BENCH_SAVE") : nullptr;
    const auto save = [&](int run, const char* step) {
        if (!savePrefix || run != 0) return;
        if (!doc.OnSaveDocument((std::string(savePrefix) + "-" + step + ".zel").c_str()))
            std::fprintf(stderr, "bench_layout_commands: the score could not be saved\n");
    };
    for (int run = 0; run < 5; ++run) {
        reflow.Run([&] { score.RecalcLayout(0); });

        Meter* meter = score.GetBar(kChanged)->GetMeter();
        const Meter kept = *meter;
        meter->SetNumerator(3);
        meter->Update();
        doc.SetCurrentBar(kChanged, false);
        rebar.Run([&] { doc.OnCommandRange(34010); });
        barsAfter = score.GetBarCount();
        CBitmap picture;
        rebarDraw.Run([&] { drawn &= DrawPageToPicture(PageOfBar(score, kChanged), picture); });
        save(run, "rebar");
        doc.Undo();
        save(run, "rebar-undo");
        *score.GetBar(kChanged)->GetMeter() = kept;

        // A meter a beat shorter from bar 2 on, as a meter change leaves it before the rebar.
        for (int b = kShortFrom; b < kBars; ++b) {
            Meter* m = score.GetBar(b)->GetMeter();
            m->SetNumerator(3);
            m->Update();
        }
        doc.SetCurrentBar(kShortFrom, false);
        rebarAppend.Run([&] { doc.OnCommandRange(34010); });
        barsAppended = score.GetBarCount() - kBars;
        save(run, "rebar-append");
        doc.Undo();
        save(run, "rebar-append-undo");
        for (int b = kShortFrom; b < kBars; ++b) *score.GetBar(b)->GetMeter() = kept;

        doc.SetCurrentBar(0, false);
        auto* task = new GivenPageLayout;
        task->Attach(&doc, 33002, 0);
        layout.Run([&] { doc.DoTask(task); });
        systemsAfter = score.GetLineCount();
        CBitmap page;
        layoutDraw.Run([&] { drawn &= DrawPageToPicture(PageOfBar(score, 0), page); });
        save(run, "layout");
        doc.Undo();
        save(run, "layout-undo");

        recalc.Run([&] { doc.OnCommandRange(33011); });
        // The first run's walks every staff, the later ones' take over what the reflow of
        // the run before measured: saved after each of the first three.
        if (savePrefix && run < 3 &&
            !doc.OnSaveDocument((std::string(savePrefix) + "-recalc-" + std::to_string(run + 1) + ".zel").c_str()))
            std::fprintf(stderr, "bench_layout_commands: the score could not be saved\n");
        recalcUndo.Run([&] { doc.Undo(); });
    }
    if (!drawn) {
        std::fprintf(stderr, "bench_layout_commands: a page could not be drawn\n");
        return false;
    }
    const double r = reflow.MedianMs();
    std::printf("%d tracks x %d bars: reflow %.2f ms; rebar (34010) from bar %d %.2f ms (%d bars), its page drawn "
                "%.2f ms; page layout (33002) three bars a system %.2f ms (%d systems), its page drawn %.2f ms; "
                "rebar / reflow %.2f, page layout / reflow %.2f\n",
                kTracks, kBars, r, kChanged, rebar.MedianMs(), barsAfter, rebarDraw.MedianMs(),
                layout.MedianMs(), systemsAfter, layoutDraw.MedianMs(), rebar.MedianMs() / r,
                layout.MedianMs() / r);
    std::printf("recalculate layout (33011) %.2f ms, its undo %.2f ms\n", recalc.MedianMs(),
                recalcUndo.MedianMs());
    std::printf("rebar (34010) from bar %d after 3/4 from there on %.2f ms (%d bars appended)\n", kShortFrom,
                rebarAppend.MedianMs(), barsAppended);
    const std::pair<const char*, const bench::Timings*> rows[] = {
        {"reflow", &reflow},         {"rebar", &rebar},         {"its page drawn", &rebarDraw},
        {"page layout", &layout},    {"its page drawn", &layoutDraw}, {"recalculate layout", &recalc},
        {"its undo", &recalcUndo},   {"rebar appending", &rebarAppend}};
    for (const auto& [what, t] : rows) std::printf("  %s: %s\n", what, t->Summary().c_str());
    return true;
}

}  // namespace

// With a track count as its argument (16 or 64), only that size runs.
int main(int argc, char** argv) {
    fw::EnsureGraphics();
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    return (only == 64 || RunRows(16, true)) && (only == 16 || RunRows(64, false)) ? 0 : 1;
}
