// The preferences sheet's OK on the score layout page with eight open scores of 16 tracks x
// 1,000 bars of quarter notes: Options > 参数设置 through the application's routing, the sheet
// answered by script (the score layout page shown, then OK), which lays out and redraws every
// open score; beside it one score's whole reflow in the same run. The median of five, in ms,
// then each one's median and worst (see bench::Timings, also for a callgrind count of each run).
// With ZEL_BENCH_SAVE=PREFIX the first and the last score are saved after the first OK to
// PREFIX-pref-0.zel and PREFIX-pref-7.zel.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "BenchDoc.h"
#include "app/PrefSheet.h"
#include "app/ZelApp.h"
#include "framework/Gdi.h"
#include "framework/PropertySheet.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"

namespace {
constexpr int kScores = 8, kTracks = 16, kBars = 1000;
}

int main() {
    fw::EnsureGraphics();
    g_preferences.SetDefaults();
    std::vector<std::unique_ptr<bench::QuarterNoteDoc>> docs;
    for (int i = 0; i < kScores; ++i) {
        docs.push_back(std::make_unique<bench::QuarterNoteDoc>());
        if (!docs.back()->Open("bench_prefsheet", kBars, kTracks)) return 1;
    }
    fw::uitest::Session session;
    bench::Timings reflow, sheet;
    bool ok = true;
    for (int run = 0; run < 5; ++run) {
        reflow.Run([&] { docs[0]->score.RecalcLayout(0); });

        fw::uitest::OnNextModal([](CDialog& d) {
            fw::uitest::ClickControl(&d, int(CPropertySheet::kFirstTab) + 1);
            fw::uitest::ClickControl(&d, IDOK);
        });
        sheet.Run([&] {
            ok &= CZelApp::RouteOwnCommand(36404, &docs[0]->doc);
            fw::uitest::RunUntilIdle();
        });
        if (const char* save = std::getenv("ZEL_BENCH_SAVE"); save && run == 0)
            for (int i : {0, kScores - 1})
                if (!docs[std::size_t(i)]->doc.OnSaveDocument((std::string(save) + "-pref-" + std::to_string(i) + ".zel").c_str()))
                    std::fprintf(stderr, "bench_prefsheet: a score could not be saved\n");
    }
    if (!ok) {
        std::fprintf(stderr, "bench_prefsheet: the preferences command did not run\n");
        return 1;
    }
    const double r = reflow.MedianMs(), s = sheet.MedianMs();
    std::printf("%d scores of %d tracks x %d bars: preferences OK on the score layout page %.2f ms; one score's "
                "reflow %.2f ms; sheet / reflow %.2f\n",
                kScores, kTracks, kBars, s, r, s / r);
    std::printf("  OK %s\n  reflow %s\n", sheet.Summary().c_str(), reflow.Summary().c_str());
    return 0;
}
