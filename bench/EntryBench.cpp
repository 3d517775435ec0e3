// Note entry: 1,000 notes entered one by one, as the note tool enters them, spread over a score of
// 16 staves and 100 empty bars, with every automatic option on (rests, beams, spacing); then 200
// quarter notes clicked with the note tool into the first page of a new score in its score window
// (offscreen, scripted input: the hover, the press, the entry, the redraw and the undo step; a
// later pass that lands on a note selects it, as the note tool does), 200 into a late page of
// an empty score of 64 staves x 1,000 bars, and 200 into the first and into a late page of a
// filled score of that size (four quarter notes in every bar of every track), then 200 into a
// late page of each of the two saved and opened from its file (the first overflow after the
// open), then 200 into the second and 200 into a late page of the filled score saved with pages
// that are not our pagination's (a staff dragged lower in every system without a layout, as
// another writer may leave them) and opened: the first click lays out pages whose breaks all
// move.
// Then 1,000 step-time entries (Return with the step window shown) into the empty and into the
// filled score of 64 staves x 1,000 bars in its score window, with "Space" on: each entry with
// its redraw.
// Prints the mean and the worst time per entry, then the median and worst of the clicks and the
// step entries, in milliseconds. Before the first click, between the clicks and between the step
// entries the document's idle turns run to their end, as the program's event loop runs them, each
// timed; of the turns, the slowest in processor time and the one that faulted in the most pages
// are named (counted from the first turn of the row) with their page faults, which the load of
// the machine does not change. Under callgrind, ZEL_BENCH_CALLGRIND=K dumps each turn of the K-th
// series of timings (a row of clicks makes two: the clicks, then its turns).
//
//   bench_entry                          every row
//   bench_entry clicks|steps [empty|filled|opened|otherpages]  the clicks or the step entries
//                                        alone, on every score or only on the empty or the
//                                        filled 64 x 1,000, or (clicks) on both saved and opened
//                                        from their files, or on the file whose pages are not
//                                        ours (for a profiler)
// With ZEL_BENCH_SLOW_MS=N each click slower than N ms is listed with its start on the monotonic
// clock, so that a profile recorded with `perf record -k CLOCK_MONOTONIC` can be cut to it.
// With ZEL_BENCH_SAVE=PREFIX the score is saved after each row of clicks to PREFIX-ROW.zel.
// With ZEL_BENCH_PROFILE_CLICK=R.C only click C of the run's row R of clicks (both from 1) is
// collected under `valgrind --tool=callgrind --collect-atstart=no`; with R.* every click of the
// row is, each dumped on its own ("click N"), so that one run gives every click's instructions.
// The clicks and the step entries draw with the fonts the program starts with (the default font
// table filled from the preferences' default fonts), so that their scores are made, saved and
// read as the program's are.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(x)
#endif

#include "BenchScore.h"
#include "BenchWindow.h"
#include "chrome/StepWnd.h"
#include "framework/App.h"
#include "framework/Clock.h"
#include "framework/ControlBar.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/NewScore.h"
#include "model/Preferences.h"
#include "model/Page.h"
#include "model/Track.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "model/SystemStaff.h"
#include "notation/NotationClasses.h"
#include "platform/Port.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTracks = 16, kBars = 100, kEntries = 1000, kClicks = 200;

// The drawing as the program starts it: the graphics, the artist and the default font table
// filled from the preferences' default fonts. Without the table a made score's fonts name no face
// (size 0) and draw in whatever font the port holds, while its file names the fallback face at the
// default size: the opened score is then another score than the one whose pages the file holds.
void StartDrawing() {
    fw::EnsureGraphics();
    InitDrawing();
    g_preferences.SetDefaultFonts(0);
    g_preferences.MakeFontsCurrent();
}

// The document's idle turns, as the program's event loop runs them once the input is served, each
// timed (a musician's next input may land in one of them).
void RunIdleTurns(CZelDoc& doc, bench::Timings& turns) {
    bool more = true;
    while (more) turns.Run([&] { more = doc.DoIdleWork(); });
}

// Quarter notes clicked with the note tool into a page through its score window: `clicks` clicks,
// each a hover, the press, the entry, the redraw and the undo step, spread over the bars of the
// page on its first staff (a later pass that lands on a note selects it, as the note tool does).
// Prints the times per click.
void ClickNotes(CZelDoc& doc, CZelWnd& wnd, int pageIndex, int clicks, const char* what) {
    const char* slow = std::getenv("ZEL_BENCH_SLOW_MS");
    const double slowMs = slow ? std::atof(slow) : 0;
    // The click to collect under callgrind alone ("row.click"), 0 for none.
    static int row = 0;
    ++row;
    int profiled = 0;
    if (const char* profile = std::getenv("ZEL_BENCH_PROFILE_CLICK"); profile && std::atoi(profile) == row)
        if (const char* dot = std::strchr(profile, '.')) profiled = dot[1] == '*' ? -1 : std::atoi(dot + 1);
    CScore* score = doc.GetScore();
    CPagePane* pane = bench::ShowPage(doc, wnd, pageIndex);
    CPage* page = score->GetPage(pane->GetPageNumber());
    const std::vector<CBar*> bars = bench::BarsOnPage(*score, page);
    if (bars.empty()) {
        std::printf("%s: no bar on page %d\n", what, pageIndex + 1);
        return;
    }
    g_toolState.tool = ToolState::kNote;
    g_toolState.subTool = ToolState::kNoteSub;
    g_toolState.value = 3;
    const RECT paper = page->GetPaperRect();
    bench::Timings times, turns;
    // The idle turns the program's event loop runs once the page shows, before the first click.
    RunIdleTurns(doc, turns);
    for (int i = 0; i < clicks; ++i) {
        CBar* bar = bars[std::size_t(i / 4) % bars.size()];
        CStaff* staff = score->GetTrkBar(0, bar->GetIndex())->GetStaff();
        const int x = bar->FractionToX(bar->TickToFraction(480 * (i % 4), false)) - paper.left;
        const int y = staff->PositionToY(i % 9 - 4) - paper.top;
        const auto began = Clock::now();
        const double ms = times.Run([&] {
            if (i + 1 == profiled || profiled < 0) CALLGRIND_TOGGLE_COLLECT;
            fw::uitest::Move(pane, x, y);
            fw::uitest::Click(pane, x, y);
            fw::uitest::RunUntilIdle();
            if (i + 1 == profiled || profiled < 0) CALLGRIND_TOGGLE_COLLECT;
            if (profiled < 0) CALLGRIND_DUMP_STATS_AT(("click " + std::to_string(i + 1)).c_str());
        });
        if (slowMs > 0 && ms > slowMs)
            std::printf("slow click %d: %.2f ms from %.6f s on the monotonic clock\n", i + 1, ms,
                        std::chrono::duration<double>(began.time_since_epoch()).count());
        RunIdleTurns(doc, turns);
    }
    // With ZEL_BENCH_SAVE=PREFIX the score is saved after each row to PREFIX-ROW.zel, so that
    // two builds' files can be compared byte for byte.
    if (const char* save = std::getenv("ZEL_BENCH_SAVE"))
        if (!doc.OnSaveDocument((std::string(save) + "-" + std::to_string(row) + ".zel").c_str()))
            std::fprintf(stderr, "%s: the score could not be saved\n", what);
    int notes = 0, heads = 0;
    for (CBar* bar : bars)
        trkbar::ForEachLiveItem(score->GetTrkBar(0, bar->GetIndex()), [&](CBarItem* item) {
            if (!item->IsNote()) return;
            ++notes;
            heads += item->GetHeadCount();
        });
    std::printf("%s: %d clicks with the note tool over the %zu bars of page %d of %d (%d notes of %d heads now there)\n",
                what, clicks, bars.size(), pageIndex + 1, score->GetPageCount(), notes, heads);
    std::printf("%s per click with its redraw (goal: worst under 16 ms; slowest in processor time: click %zu)\n",
                times.Summary().c_str(), times.WorstCpuRun() + 1);
    std::printf("%zu idle turns between the clicks, %s each (goal: worst under 8 ms)\n", turns.Count(),
                turns.Summary().c_str());
    std::printf("  of the turns, %s\n", turns.WorstRunSummary().c_str());
}

// A score of the given size, empty or filled with four quarter notes in every bar of every
// track, laid out over a measuring context as the new score command lays a score out (the
// title and notice blocks measured as in the window), in a score window at 100 %, or null
// with a message.
std::unique_ptr<CZelWnd> OpenScore(CZelDoc& doc, int tracks, int bars, bool filled, const char* what) {
    CScore* score = doc.GetScore();
    {
        CDC measure;
        measure.CreateIC();
        PushPort(&measure);
        score->BuildSkeleton(bars, tracks);
        score->Reindex();
        if (filled) bench::FillQuarterNotes(*score);
        for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
        score->RecalcLayout(0);
        PopPort();
    }
    return bench::OpenScoreWindow(doc, what);
}

// The same score saved to a file and opened from it as File Open opens it, in its window;
// `beforeSave` changes the score without a layout before it is saved.
std::unique_ptr<CZelWnd> OpenScoreFromFile(std::unique_ptr<CZelDoc>& doc, int tracks, int bars, bool filled,
                                           const char* what, void (*beforeSave)(CScore&) = nullptr) {
    const std::string path = std::string("/tmp/zel-bench-entry-") + std::to_string(getpid()) + ".zel";
    {
        CZelDoc built;
        if (!OpenScore(built, tracks, bars, filled, what)) return nullptr;
        if (beforeSave) beforeSave(*built.GetScore());
        if (!built.OnSaveDocument(path.c_str())) {
            std::fprintf(stderr, "%s: the score could not be saved to %s\n", what, path.c_str());
            return nullptr;
        }
    }
    doc = std::make_unique<CZelDoc>();
    const bool opened = doc->OnOpenDocument(path.c_str());
    std::remove(path.c_str());
    if (!opened) {
        std::fprintf(stderr, "%s: %s could not be opened\n", what, path.c_str());
        return nullptr;
    }
    auto wnd = std::make_unique<CZelWnd>();
    if (!wnd->Create(nullptr, RECT{0, 0, 820, 620}, doc.get())) {
        std::fprintf(stderr, "%s: the score window could not be made\n", what);
        return nullptr;
    }
    fw::uitest::RunUntilIdle();
    // The program's idle turns after the open, before the first click (a click waits behind at
    // most one of them).
    bench::Timings turns;
    bool more = true;
    while (more) turns.Run([&] { more = doc->DoIdleWork(); });
    std::printf("%s: %zu idle turns after the open, %s each\n", what, turns.Count(), turns.Summary().c_str());
    std::printf("  of the turns, %s\n", turns.WorstRunSummary().c_str());
    return wnd;
}

// Quarter notes clicked into the first page of a new score, into a late page of an empty score
// of 64 tracks x 1,000 bars, then into the first and a late page of a filled score of that size.
// Which scores a row runs on.
struct Scores {
    bool fresh = true, empty = true, filled = true, opened = true, otherPages = true;
};

// Pages another writer left: every system's second staff stands further from the first than the
// layout that placed the systems on their pages left it (a staff dragged in every system,
// saved without a layout), so the pagination breaks every page elsewhere.
void WidenSystems(CScore& score) {
    for (int k = 0; k < score.GetLineCount(); ++k) {
        CLine* line = score.GetLine(k);
        line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 600);
        line->PlaceStaves();
    }
}

void ClickedNotes(Scores on) {
    StartDrawing();
    fw::clocktest::SetManual(1000);
    fw::uitest::Session session;
    if (on.fresh) {
        auto doc = std::make_unique<CZelDoc>();
        CScore* score = doc->GetScore();
        {
            CDC measure;
            measure.CreateIC();
            PushPort(&measure);
            NewScoreSettings settings;
            BuildNewScore(*score, settings);
            PopPort();
        }
        auto wnd = bench::OpenScoreWindow(*doc, "clicked notes");
        if (!wnd) return;
        ClickNotes(*doc, *wnd, 0, kClicks, "Clicked notes, new score");
        wnd.reset();
    }
    if (on.empty) {
        auto doc = std::make_unique<CZelDoc>();
        auto wnd = OpenScore(*doc, 64, 1000, false, "clicked notes");
        if (!wnd) return;
        ClickNotes(*doc, *wnd, std::max(0, doc->GetScore()->GetPageCount() - 2), kClicks, "Clicked notes, 64 x 1000");
        wnd.reset();
    }
    if (on.filled) {
        auto doc = std::make_unique<CZelDoc>();
        auto wnd = OpenScore(*doc, 64, 1000, true, "clicked notes");
        if (!wnd) return;
        ClickNotes(*doc, *wnd, 0, kClicks, "Clicked notes, 64 x 1000 filled");
        ClickNotes(*doc, *wnd, std::max(0, doc->GetScore()->GetPageCount() - 2), kClicks,
                   "Clicked notes, 64 x 1000 filled");
        wnd.reset();
    }
    if (on.opened) {
        // The first clicks after the open, whose first overflow lays the pages out for the
        // first time since the file's read.
        for (const bool filled : {false, true}) {
            std::unique_ptr<CZelDoc> doc;
            auto wnd = OpenScoreFromFile(doc, 64, 1000, filled, "clicked notes");
            if (!wnd) return;
            ClickNotes(*doc, *wnd, std::max(0, doc->GetScore()->GetPageCount() - 2), kClicks,
                       filled ? "Clicked notes, 64 x 1000 filled, opened" : "Clicked notes, 64 x 1000, opened");
            wnd.reset();
        }
    }
    if (on.otherPages) {
        // The first clicks after opening a file whose pages are not ours: into the second page,
        // then, on the file opened again, into a late page.
        for (const bool late : {false, true}) {
            std::unique_ptr<CZelDoc> doc;
            auto wnd = OpenScoreFromFile(doc, 64, 1000, true, "clicked notes", WidenSystems);
            if (!wnd) return;
            ClickNotes(*doc, *wnd, late ? std::max(0, doc->GetScore()->GetPageCount() - 2) : 1, kClicks,
                       "Clicked notes, 64 x 1000 filled, opened with pages not ours");
            wnd.reset();
        }
    }
}

// Step-time entries: Return typed into the score window while the step window shows, walking
// the insertion point through a score of 64 staves x 1,000 bars, empty or filled with four
// quarter notes in every bar; each entry is timed with its redraw.
void StepEntries(bool filled) {
    constexpr int kStepTracks = 64, kStepBars = 1000;
    fw::uitest::Session session;
    CWinApp app("bench_entry");
    CFrameWnd frame;
    if (!frame.Create("Zelmarin")) return;
    frame.EnableDocking(CBRS_ALIGN_ANY);
    app.m_pMainWnd = &frame;
    auto doc = std::make_unique<CZelDoc>();
    auto wnd = OpenScore(*doc, kStepTracks, kStepBars, filled, "step entries");
    if (!wnd) return;
    CStepWnd step;
    if (!step.Create(&frame)) {
        std::printf("step entries: the step window could not be made\n");
        return;
    }
    step.SetDocument(doc.get());
    step.Show();
    // The document offers typed keys to the step window first, as in the program.
    AppOps().supportWindowKey = [&step](int ch, int scanCode) { return step.HandleKey(ch, scanCode); };
    g_entry.autoSpacing = true;
    CZelView* view = wnd->GetView();
    std::mt19937 random(2000);
    bench::Timings times, turns;
    for (int i = 0; i < kEntries; ++i) {
        // Every 50 entries the point jumps to another staff and bar.
        if (i % 50 == 0) {
            doc->SetCurrentBar(int(random() % (kStepBars - 20)), false);
            doc->SetCurrentTrack(int(random() % kStepTracks));
            doc->location.time = 0;
        }
        step.currentPitch = std::int16_t(55 + int(random() % 20));
        times.Run([&] {
            fw::uitest::Key(view, VK_RETURN);
            fw::uitest::RunUntilIdle();
        });
        RunIdleTurns(*doc, turns);
    }
    std::printf("Step entries: %d Returns over %d staves x %d bars%s in the score window, \"Space\" on\n", kEntries,
                kStepTracks, kStepBars, filled ? " filled" : "");
    std::printf("%s per entry with its redraw (goal: worst under 16 ms; slowest in processor time: entry %zu)\n",
                times.Summary().c_str(), times.WorstCpuRun() + 1);
    std::printf("%zu idle turns between the entries, %s each (goal: worst under 8 ms)\n", turns.Count(),
                turns.Summary().c_str());
    std::printf("  of the turns, %s\n", turns.WorstRunSummary().c_str());
    AppOps().supportWindowKey = nullptr;
    step.SetDocument(nullptr);
    wnd.reset();
    doc.reset();
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
    RegisterNotationClasses();
    RegisterTrackClass();
    if (argc >= 2) {
        const std::string row = argv[1], which = argc >= 3 ? argv[2] : "";
        Scores on;
        if (!which.empty())
            on = Scores{false, which == "empty", which == "filled", which == "opened", which == "otherpages"};
        StartDrawing();
        fw::clocktest::SetManual(1000);
        if (row == "clicks") ClickedNotes(on);
        else if (row == "steps") {
            if (on.empty || on.fresh) StepEntries(false);
            if (on.filled) StepEntries(true);
        } else {
            std::fprintf(stderr, "usage: bench_entry [clicks|steps [empty|filled|opened|otherpages]]\n");
            return 2;
        }
        return 0;
    }
    CZelDoc doc;
    auto score = std::make_unique<CScore>(&doc);
    score->BuildSkeleton(kBars, kTracks);
    score->Reindex();
    for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
    score->RecalcLayout(0);
    g_entry.autoBeam = g_entry.autoRests = g_entry.autoSpacing = true;
    g_entry.advance = true;

    std::mt19937 random(1000);
    double total = 0, worst = 0;
    int refused = 0;
    for (int i = 0; i < kEntries; ++i) {
        CTrkBar* tb = score->GetTrkBar(int(random() % kTracks), int(random() % kBars));
        tb->SetCurrent();
        EntryRequest r;
        r.value = 3 + int(random() % 3);
        r.time = double(240 * int(random() % 8));
        r.position = tb->TickToFraction(int(r.time));
        r.staffPosition = int(random() % 13) - 6;
        r.midiPitch = 60 + r.staffPosition;
        r.insertedDuration = 3840 >> r.value;
        r.headDuration = int(r.insertedDuration);
        const auto a = Clock::now();
        const bool ok = tb->InsertNote(r, true, 0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
        refused += !ok;
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("Note entry: %d notes over %d staves x %d bars, every automatic option on\n", kEntries, kTracks, kBars);
    std::printf("mean %.4f ms, worst %.4f ms per entry (%d refused)\n", total / kEntries, worst, refused);
    ClickedNotes(Scores{});
    StepEntries(false);
    StepEntries(true);
    return 0;
}
