// Placing a clef: the clef tool's click in the middle of bar 10 of track 30 of a score of 64
// tracks x 1,000 bars (four quarter notes in every bar of every track). The clef's snapshot
// keeps the systems and the bars of five tracks from bar 10 to the score's end; undo gives them
// back. Prints the median and worst of 20 clicks and undos in ms, the page faults of the first
// click and the process's peak memory before and after them. Then 20 clicks in bars 20 to 115
// of tracks 30 to 32 whose operations are kept, as the undo list keeps them (each settled as
// the next one's start settles it): the median and worst in ms, the peak memory they take, the
// page faults of each (median and most) and which one took longest.
// Then the same clicks as the program takes them: 20 clef clicks with the clef tool into the
// second page of the score shown in its score window (offscreen, scripted input: the hover, the
// press, the clef, the redraw and the undo step), each with its undo and its redo through the
// document's undo list and their redraws, the redo undone again untimed so that every run starts
// from the same score: the median and worst of each in ms. Under ZEL_BENCH_CALLGRIND these are
// the series 4 (click), 5 (undo) and 6 (redo).
// With ZEL_BENCH_SAVE=PREFIX the score is then saved after a clef click, its undo and its redo
// through the document's undo list, for a clef in bar 10 of track 30, one at the start of track 0
// and one in the last bar of track 63, to PREFIX-CASE-placed|undone|redone.zel (PREFIX-before.zel
// before them), so that two builds' files can be compared byte for byte.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchScore.h"
#include "BenchWindow.h"
#include "framework/Clock.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"
#include "view/PagePane.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {
long Faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
// A clef click at a place of a track, as the pane's mouse task makes it.
void Click(CZelDoc& doc, CClefTool& tool, int track, int bar, int position) {
    CScore& score = *doc.score;
    ScoreLocation& at = doc.location;
    at.trackIndex = track;
    at.barIndex = bar;
    at.position = position;
    at.staffPosition = 0;
    at.page = nullptr;
    at.staff = score.GetTrkBar(track, bar)->GetStaff();
    at.time = score.GetBar(bar)->FractionToTick(position);
    tool.Start(&doc, nullptr, CClefTool::kToolId);
    tool.MouseDown(POINT{0, 0});
    tool.MouseUp(POINT{0, 0}, POINT{0, 0}, POINT{0, 0});
}

// The saves of ZEL_BENCH_SAVE: a click at each case, its undo and its redo, each saved.
bool SaveClicks(CZelDoc& doc, const char* prefix) {
    struct Case {
        const char* name;
        int track, bar, position;
    } cases[] = {{"bar10", 30, 10, 600}, {"start", 0, 0, 0}, {"last", 63, 999, 900}};
    if (!doc.OnSaveDocument((std::string(prefix) + "-before.zel").c_str())) return false;
    for (const Case& c : cases) {
        auto* tool = new CClefTool;
        Click(doc, *tool, c.track, c.bar, c.position);
        tool->Redraw();
        if (!tool->IsUndoable()) {
            delete tool;
            return false;
        }
        doc.PushUndo(tool);
        const std::string base = std::string(prefix) + "-" + c.name;
        if (!doc.OnSaveDocument((base + "-placed.zel").c_str())) return false;
        doc.Undo();
        if (!doc.OnSaveDocument((base + "-undone.zel").c_str())) return false;
        doc.Redo();
        if (!doc.OnSaveDocument((base + "-redone.zel").c_str())) return false;
    }
    return true;
}

// Four quarter notes in every bar of every track of a skeleton of 64 tracks x 1,000 bars, laid
// out; false when the skeleton could not be built.
bool BuildScore(CScore& score) {
    if (!score.BuildSkeleton(1000, 64)) {
        std::fprintf(stderr, "bench_place: the score could not be built\n");
        return false;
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
    return true;
}

// The clef tool's clicks into the second page of the score in its score window, each with the
// undo and the redo of the document's undo list, every one with its redraw.
int WindowClicks() {
    fw::EnsureGraphics();
    fw::clocktest::SetManual(1000);
    fw::uitest::Session session;
    CZelDoc doc;
    CScore* score = doc.GetScore();
    if (!BuildScore(*score)) return 1;
    auto wnd = bench::OpenScoreWindow(doc, "bench_place");
    if (!wnd) return 1;
    const int pageIndex = std::min(1, score->GetPageCount() - 1);
    CPagePane* pane = bench::ShowPage(doc, *wnd, pageIndex);
    CPage* page = score->GetPage(pane->GetPageNumber());
    const std::vector<CBar*> bars = bench::BarsOnPage(*score, page);
    if (bars.empty()) {
        std::fprintf(stderr, "bench_place: no bar on page %d\n", pageIndex + 1);
        return 1;
    }
    // The idle turns the program's event loop runs once the page shows, before a click can come.
    while (doc.DoIdleWork()) {
    }
    g_toolState.tool = CClefTool::kToolId;
    g_toolState.button = 1;
    const RECT paper = page->GetPaperRect();
    bench::Timings clicks, undos, redos;
    int placed = 0, undone = 0;
    const auto clefsIn = [score](int barIndex) {
        CTrkBar* tb = score->GetTrkBar(0, barIndex);
        int clefs = 0;
        for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem())
            clefs += it->TypeCode() == 18 && !it->IsRemoved();
        return clefs;
    };
    for (int run = 0; run < 20; ++run) {
        CBar* bar = bars[std::size_t(run) % bars.size()];
        CTrkBar* tb = score->GetTrkBar(0, bar->GetIndex());
        // Between the bar's second and third quarter notes, on the middle line: no note is under
        // the pointer (a click on one would take it instead).
        const int x = bar->FractionToX(384) - paper.left;
        const int y = tb->GetStaff()->PositionToY(0) - paper.top;
        const int before = clefsIn(bar->GetIndex());
        clicks.Run([&] {
            fw::uitest::Move(pane, x, y);
            fw::uitest::Click(pane, x, y);
            fw::uitest::RunUntilIdle();
        });
        placed += clefsIn(bar->GetIndex()) > before;
        undos.Run([&] {
            doc.Undo();
            fw::uitest::RunUntilIdle();
        });
        undone += clefsIn(bar->GetIndex()) == before;
        redos.Run([&] {
            doc.Redo();
            fw::uitest::RunUntilIdle();
        });
        doc.Undo();
        fw::uitest::RunUntilIdle();
        while (doc.DoIdleWork()) {
        }
    }
    std::printf("Clef tool in the score window, page %d of %d, 20 clicks on the first staff (%d placed a clef, %d "
                "undos took it away):\n  click %s\n  undo %s\n  redo %s (goal: worst under 16 ms)\n",
                pane->GetPageNumber() + 1, score->GetPageCount(), placed, undone, clicks.Summary().c_str(),
                undos.Summary().c_str(), redos.Summary().c_str());
    wnd.reset();
    return 0;
}
}  // namespace

int main() {
    InitDrawing();
    RegisterTrackClass();
    RegisterNotationClasses();
    {
        CZelDoc doc;
        CScore* own = doc.score;
        CScore score(&doc);
        if (!BuildScore(score)) return 1;
        doc.score = &score;
        g_toolState.tool = CClefTool::kToolId;
        g_toolState.button = 1;
        const long before = PeakKb();
        bench::Timings place, undo;
        long firstFaults = 0;
        for (int run = 0; run < 20; ++run) {
            CClefTool tool;
            const long faults = Faults();
            place.Run([&] { Click(doc, tool, 30, 10, 600); });
            if (run == 0) {
                firstFaults = Faults() - faults;
                int clefs = 0;
                for (CBarItem* it = score.GetTrkBar(30, 10)->GetItems(); it && it->TypeCode() != 255; it = it->NextItem())
                    clefs += it->TypeCode() == 18 && !it->IsRemoved();
                std::printf("clefs placed in the bar: %d\n", clefs);
            }
            undo.Run([&] { tool.SwapSnapshot(); });
        }
        const long after = PeakKb();
        std::vector<std::unique_ptr<CClefTool>> kept;
        bench::Timings keptClicks;
        std::vector<long> keptFaults;
        for (int run = 0; run < 20; ++run) {
            kept.push_back(std::make_unique<CClefTool>());
            const long faults = Faults();
            keptClicks.Run([&] { Click(doc, *kept.back(), 30 + run % 3, 20 + run * 5, 600); });
            keptFaults.push_back(Faults() - faults);
            kept.back()->SettleSystems();
        }
        std::sort(keptFaults.begin(), keptFaults.end());
        const long afterKept = PeakKb();
        if (const char* prefix = std::getenv("ZEL_BENCH_SAVE"))
            if (!SaveClicks(doc, prefix)) std::fprintf(stderr, "bench_place: the clicks could not be saved\n");
        doc.score = own;
        std::printf("Clef tool in bar 10 of 64 tracks x 1000 bars, 20 clicks: place %s\n  undo %s (goal: worst under 16 ms)\n",
                    place.Summary().c_str(), undo.Summary().c_str());
        std::printf("page faults of the first click: %ld\n", firstFaults);
        std::printf("peak memory %ld kB before the clicks, %ld kB after\n", before, after);
        std::printf("20 clicks kept for undo: %s, peak memory %ld kB after them\n", keptClicks.Summary().c_str(), afterKept);
        std::printf("  page faults of a kept click: median %ld, most %ld; the slowest in processor time: click %zu\n",
                    keptFaults[keptFaults.size() / 2], keptFaults.back(), keptClicks.WorstCpuRun() + 1);
    }
    return WindowClicks();
}
