// Note commands on a large selection: every note of 16 tracks x 100 bars (four quarter notes in
// every bar) selected, then Add Interval (35016, a major third up), Flip Direction (35400), the
// drum palette's grace notes (2900), Delete (57632), Cut (57635) and the note-value palette's
// eighth (1004) run through the document's command handler, each undone, redone and undone again
// before the next run (the undo and the redo timed too); Transpose (35000), Quantize (35003),
// Notes to Raw Notes (35801), Modify (35001, durations scaled to 50 %), Move to the Track Below
// (35603) and the mark palette's arpeggio (4007) on the same selection, each with the redraw of a
// page. Beside them, in the same run, the playback edits on large scores: Score > Articulations
// (33014) on 64 tracks with every track shown in the dialog, then cancelled (the tracks swapped
// back), and a forte's edit carried to every forte of 16 tracks x 1,000 bars (scope 2), its edit
// and the redraw of a page. The median of five runs of each (and the worst), in ms.
// `bench_notecmds large` runs the Delete key on one note of 64 tracks x 1,000 bars, then the
// selection commands and operations on every note of that score (as a user selects all), three
// times each, each edit with the redraw of a page; `bench_notecmds large ID RUNS`
// runs only the command ID (RUNS times), for a profiler. `bench_notecmds only ID RUNS` runs only
// the command ID on 16 tracks x 100 bars (RUNS times), its edits collected under
// `valgrind --tool=callgrind --collect-atstart=no`; with ZEL_BENCH_COLLECT_UNDO=1 its undos and
// redos are collected instead, each dumped alone ("undo run R", "redo run R").
// With ZEL_BENCH_SEED=N the selection of 16 x 100 is a span drawn from the seed (tracks, bars and
// the places in the first and last bar) in place of every track whole. With ZEL_BENCH_SAVE=PREFIX
// the score is saved after each command's first edit, its undo and its redo to
// PREFIX-ID-edit.zel, PREFIX-ID-undo.zel and PREFIX-ID-redo.zel, and a command's edit that copied
// to the clipboard (Cut) its clip block to PREFIX-ID-clip.bin, so that two builds' files can be
// compared byte for byte.
// `bench_notecmds idle [ID [RUNS]]` runs `large` with the score shown in an offscreen score
// window, and after the open and after each edit (with its redraw), undo and redo the document's
// idle turns run to their end, as the program's event loop runs them before the next input:
// they free the entries an edit retired and ready the memory the next edit's snapshot takes.
// Each edit's time, processor time and page faults are printed, the first runs apart (they took
// fresh memory), and the idle turns' own times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDoc.h"
#include "BenchWindow.h"
#include "edit/ClipboardWriter.h"
#include "edit/MarkTask.h"
#include "edit/MarkTasks.h"
#include "edit/ModifyTasks.h"
#include "edit/MoveTrackTask.h"
#include "edit/NoteToRawTask.h"
#include "edit/PerformanceTasks.h"
#include "edit/SelectionTasks.h"
#include "edit/PropertyTasks.h"
#include "framework/Clipboard.h"
#include "framework/Gdi.h"
#include "framework/Memory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

constexpr int kAddMark = 4007, kArpeggio = 30;

// The articulations dialog as a user answers it who shows every track in turn (each track change
// writes the shown table into its track) and then cancels.
struct EveryTrackThenCancel : CArticulationsTask {
    bool RunDialog(int) override {
        for (int t = 0; t < score->GetTrackCount(); ++t) score->GetTrack(t)->MarkTable().Entry(0).bytes[8] = 5;
        return false;
    }
};

// A forte's dialog answered with velocity 90 for every forte of the score.
struct EveryForte : CEditDynamicTask {
    bool RunDialog() override {
        scope = 2;
        CDynamic::Of(reinterpret_cast<CBarItem*>(scratch.data()))->SetValue(90);
        return true;
    }
};

// The selection commands' dialogs answered with OK on the choices as they stand.
struct TransposeOk : CTransposeTask {
    bool RunDialog() override { return true; }
};
struct QuantizeOk : CQuantizeTask {
    bool RunDialog() override { return true; }
};
// Durations scaled to 50 %.
struct HalveOk : CModifyTask {
    bool RunDialog() override {
        operation = 1, target = 0, value = 50;
        return true;
    }
};
// The attach argument is the command here: the move goes down one track.
struct MoveDown : CMoveTrackTask {
    void WalkTracks() override {
        argument = 1;
        CMoveTrackTask::WalkTracks();
    }
};

void PlaybackEdits() {
    {
        constexpr int kTracks = 64, kBars = 100;
        bench::QuarterNoteDoc opened;
        if (!opened.Open("bench_notecmds", kBars, kTracks)) return;
        std::vector<double> runs;
        bool kept = true;
        for (int run = 0; run < 5; ++run) {
            auto* task = new EveryTrackThenCancel;
            task->Attach(&opened.doc, CArticulationsTask::kMenu, 0);
            const auto start = std::chrono::steady_clock::now();
            opened.doc.DoTask(task);
            runs.push_back(bench::Since(start));
            kept = kept && opened.score.GetTrack(kTracks - 1)->MarkTable().Entry(0).bytes[8] != 5;
        }
        std::printf("Articulations (33014) cancelled after showing each of %d tracks (%d x %d bars; tables %s): %.2f ms\n",
                    kTracks, kTracks, kBars, kept ? "kept" : "NOT kept", bench::Median(runs));
    }
    constexpr int kTracks = 16, kBars = 1000;
    bench::QuarterNoteDoc opened;
    if (!opened.Open("bench_notecmds", kBars, kTracks)) return;
    CScore& score = opened.score;
    for (int t = 0; t < kTracks; ++t)
        for (int b = 0; b < kBars; ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            tb->SetCurrent();
            auto* d = CDynamic::Of(tb->NewItem(CDynamic::kType, 0));
            d->SetMark(5);
            d->SetValue(64);
        }
    score.RecalcLayout(0);
    std::vector<double> edits, draws;
    int changed = 0;
    for (int run = 0; run < 5; ++run) {
        g_model.hitItem = score.GetTrkBar(0, 0)->GetItems();
        while (g_model.hitItem && static_cast<CBarItem*>(g_model.hitItem)->TypeCode() != CDynamic::kType)
            g_model.hitItem = static_cast<CBarItem*>(g_model.hitItem)->NextItem();
        auto* task = new EveryForte;
        task->Attach(&opened.doc, 4103, 4103);
        const auto start = std::chrono::steady_clock::now();
        opened.doc.DoTask(task);
        edits.push_back(bench::Since(start));
        CBitmap picture;
        const auto drawn = std::chrono::steady_clock::now();
        if (CPage* page = score.GetPage(std::max(0, score.GetPageCount() - 2))) DrawPageToPicture(page, picture);
        draws.push_back(bench::Since(drawn));
        changed = 0;
        for (CBarItem* i = score.GetTrkBar(kTracks - 1, kBars - 1)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (i->TypeCode() == CDynamic::kType && CDynamic::Of(i)->GetValue() == 90) ++changed;
        opened.doc.Undo();
    }
    std::printf("A forte's edit to every forte (scope 2), %d tracks x %d bars (%d fortes; the last bar's %s): edit %.2f ms, "
                "page redraw %.2f ms\n",
                kTracks, kBars, kTracks * kBars, changed ? "changed" : "NOT changed", bench::Median(edits),
                bench::Median(draws));
}

// The medians (and the worst) of a command's runs, its undo's and its redo's.
// The commands of the large score also give the edit's processor time, which a loaded machine
// does not lengthen.
struct Timed {
    std::vector<double> edit, undo, redo, draw, editCpu;
    std::vector<long> editFaults;  // each edit's page faults
    void Print(const char* what) const {
        const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
        std::printf("%s%sedit %.2f ms (worst %.2f), undo %.2f ms (worst %.2f), redo %.2f ms (worst %.2f)", what, *what ? ": " : "",
                    bench::Median(edit), worst(edit), bench::Median(undo), worst(undo), bench::Median(redo), worst(redo));
        if (!editCpu.empty()) std::printf(", edit's processor time %.2f ms", bench::Median(editCpu));
        if (!draw.empty()) std::printf(", page redraw %.2f ms (worst %.2f)", bench::Median(draw), worst(draw));
        std::printf("\n");
    }
    // Each run's edit: its time, processor time and page faults.
    void PrintRuns() const {
        for (std::size_t r = 0; r < edit.size(); ++r)
            std::printf("  run %zu: edit %.2f ms (processor time %.2f ms, %ld page faults), undo %.2f ms, redo %.2f ms\n", r + 1,
                        edit[r], editCpu[r], editFaults[r], undo[r], redo[r]);
    }
};

// What the runs of 16 x 100 select and save (see the top of the file), and the command the
// profiler's run collects (0: none).
struct Options {
    bool span = false;
    int t1 = 0, b1 = 0, p1 = 0, t2 = 0, b2 = 0, p2 = 0;
    const char* savePrefix = nullptr;
    int profiled = 0;
    // The profiled command's undos and redos collected in place of its edits.
    bool collectUndo = false;
    // The document whose idle turns run after each edit, undo and redo (null: none run), and
    // those turns' times.
    CZelDoc* idleDoc = nullptr;
    bench::Timings* idleTurns = nullptr;
} g_options;

// The document's idle turns, as the program's event loop runs them once an input is served, each
// timed (the next input may land in one of them).
void RunIdleTurns() {
    if (!g_options.idleDoc) return;
    for (bool more = true; more;) g_options.idleTurns->Run([&] { more = g_options.idleDoc->DoIdleWork(); });
}

// Every track whole, or the seed's span.
void SelectForRun(CZelDoc& doc, CScore& score) {
    // Undo exchanges the selection with its saved copy: it is asked for each run.
    CSelect* sel = doc.GetSelection();
    sel->score = &score;
    if (!g_options.span) {
        sel->SelectTracks(0, score.GetTrackCount() - 1, false);
        return;
    }
    sel->Reset();
    sel->SelectSpan(g_options.t1, g_options.b1, g_options.p1, g_options.t2, g_options.b2, g_options.p2, true);
}

void Save(CZelDoc& doc, int id, const char* step) {
    if (!g_options.savePrefix) return;
    const std::string path = std::string(g_options.savePrefix) + "-" + std::to_string(id) + "-" + step + ".zel";
    if (!doc.OnSaveDocument(path.c_str())) std::fprintf(stderr, "bench_notecmds: %s could not be saved\n", path.c_str());
    // A command's edit that copied to the clipboard (Cut) leaves its clip block beside the score.
    fw::CClipboard& clipboard = fw::TheClipboard();
    if (std::string(step) != "edit" || clipboard.GetTag() != ClipboardWriter::kTag || !clipboard.GetData()) return;
    const std::string clipPath = std::string(g_options.savePrefix) + "-" + std::to_string(id) + "-clip.bin";
    const HGLOBAL block = clipboard.GetData();
    const void* bytes = fw::GlobalLock(block);
    if (FILE* f = std::fopen(clipPath.c_str(), "wb")) {
        std::fwrite(bytes, 1, fw::GlobalSize(block), f);
        std::fclose(f);
    }
    fw::GlobalUnlock(block);
}

// Undo and redo of a run, timed; the run is then undone again. The first run's results are saved
// under the command's id.
void UndoRedo(CZelDoc& doc, Timed& t, int id = 0, bool save = false) {
    const bool collected = g_options.collectUndo && id != 0 && g_options.profiled == id;
    // Collects one step alone and dumps it under its name and run.
    const auto step = [&](void (CZelDoc::*what)(), const char* name) {
        if (collected) CALLGRIND_TOGGLE_COLLECT;
        (doc.*what)();
        if (collected) {
            CALLGRIND_TOGGLE_COLLECT;
#ifdef ZEL_BENCH_CALLGRIND_RUNS
            const std::string dump = std::string(name) + " run " + std::to_string(t.redo.size() + 1);
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
#endif
        }
    };
    auto start = std::chrono::steady_clock::now();
    step(&CZelDoc::Undo, "undo");
    t.undo.push_back(bench::Since(start));
    RunIdleTurns();
    if (save) Save(doc, id, "undo");
    start = std::chrono::steady_clock::now();
    step(&CZelDoc::Redo, "redo");
    t.redo.push_back(bench::Since(start));
    RunIdleTurns();
    if (save) Save(doc, id, "redo");
    doc.Undo();
    RunIdleTurns();
}

// The heads of the last track's last bar.
int LastBarHeads(CScore& score) {
    int heads = 0;
    for (CBarItem* i = score.GetTrkBar(score.GetTrackCount() - 1, score.GetBarCount() - 1)->GetItems(); i && i->TypeCode() != 255;
         i = i->NextItem())
        if (!i->IsRemoved() && i->IsNote()) heads += static_cast<CNote*>(i)->HeadCountField();
    return heads;
}

// A command on the runs' selection, `runs` times, each edit followed by the redraw of the first
// page when `draw` is set: the selection's item count and the heads of the last track's last bar
// after it. `edit` runs the command.
template <typename Edit>
Timed TimeRuns(CZelDoc& doc, CScore& score, int id, int runs, bool draw, int* items, int* heads, Edit&& edit) {
    Timed t;
    for (int run = 0; run < runs; ++run) {
        SelectForRun(doc, score);
        *items = doc.GetSelection()->GetItemCount();
        bench::Timings cpu;
        const bool profiled = g_options.profiled == id && !g_options.collectUndo;
        t.edit.push_back(cpu.Run([&] {
            if (profiled) CALLGRIND_TOGGLE_COLLECT;
            edit();
            if (profiled) CALLGRIND_TOGGLE_COLLECT;
        }));
        t.editCpu.push_back(cpu.MedianCpuMs());
        t.editFaults.push_back(cpu.Faults(0));
        if (draw) {
            CBitmap picture;
            const auto drawn = std::chrono::steady_clock::now();
            // The page is asked for after the edit: an undo exchange puts other page records in.
            if (CPage* page = score.GetPage(0)) DrawPageToPicture(page, picture);
            t.draw.push_back(bench::Since(drawn));
        }
        RunIdleTurns();
        *heads = LastBarHeads(score);
        if (run == 0) Save(doc, id, "edit");
        UndoRedo(doc, t, id, run == 0);
    }
    return t;
}

// A command through the document's handler on the runs' selection.
Timed TimeCommand(CZelDoc& doc, CScore& score, int id, int runs, int* items, int* heads, bool draw = false) {
    return TimeRuns(doc, score, id, runs, draw, items, heads, [&] { doc.OnCommandRange(id); });
}

// An operation made by `make`, attached with the argument and run through the document.
template <typename Make>
Timed TimeTask(CZelDoc& doc, CScore& score, int id, int runs, Make make, int argument) {
    int items = 0, heads = 0;
    return TimeRuns(doc, score, id, runs, true, &items, &heads, [&] {
        CCruise* task = make();
        task->Attach(&doc, id, argument);
        doc.DoTask(task);
    });
}

// The commands on the whole filled score of 64 tracks x 1,000 bars, three runs each, each edit
// followed by the redraw of the first page; with `idle`, the score shown in its window and the
// idle turns run (see the top of the file).
int WholeLargeScore(int only, int runs, bool idle) {
    if (idle) fw::EnsureGraphics();
    bench::QuarterNoteDoc opened;
    if (!opened.Open("bench_notecmds", 1000, 64)) return 1;
    g_options.profiled = only;
    std::unique_ptr<CZelWnd> wnd;
    bench::Timings turns;
    if (idle) {
        wnd = bench::OpenScoreWindow(opened.doc, "bench_notecmds");
        if (!wnd) return 1;
        g_options.idleDoc = &opened.doc;
        g_options.idleTurns = &turns;
        RunIdleTurns();
        std::printf("%zu idle turns after the score showed, %s each\n", turns.Count(), turns.Summary().c_str());
        std::printf("  of the turns, %s\n", turns.WorstRunSummary().c_str());
        turns = bench::Timings();
    }
    // Each command's runs one by one, then the idle turns since the last print.
    const auto printRuns = [&](const Timed& t) {
        if (!idle) return;
        t.PrintRuns();
        std::printf("  %zu idle turns, %s each\n", turns.Count(), turns.Summary().c_str());
        std::printf("    of the turns, %s\n", turns.WorstRunSummary().c_str());
        turns = bench::Timings();
    };
    // The Delete key on one note of track 32's bar 500, as the user presses it; five runs.
    if (!only) {
        CZelDoc& doc = opened.doc;
        Timed t;
        for (int run = 0; run < 5; ++run) {
            CSelect* sel = doc.GetSelection();
            sel->score = &opened.score;
            sel->Reset();
            CTrkBar* tb = opened.score.GetTrkBar(32, 500);
            sel->SelectItem(tb->GetItems(), CSelect::kWhole, tb, false);
            const auto start = std::chrono::steady_clock::now();
            doc.OnCommandRange(57632);
            t.edit.push_back(bench::Since(start));
            RunIdleTurns();
            UndoRedo(doc, t);
        }
        t.Print("Delete (57632) of one note, 64 tracks x 1000 bars");
    }
    const struct {
        int id;
        const char* name;
    } commands[] = {{35016, "Add Interval (35016)"}, {35400, "Flip Direction (35400)"}, {2900, "Drum grace notes (2900)"},
                    {57632, "Delete (57632)"},       {57635, "Cut (57635)"},            {1004, "Eighths (1004)"}};
    for (const auto& c : commands) {
        if (only && c.id != only) continue;
        int items = 0, heads = 0;
        const Timed t = TimeCommand(opened.doc, opened.score, c.id, runs, &items, &heads, true);
        std::printf("%s, 64 tracks x 1000 bars (%d items; the last bar then holds %d heads): ", c.name, items, heads);
        t.Print("");
        printRuns(t);
    }
    // The operations with a dialog (answered as in the runs of 16 x 100) and the arpeggio.
    auto timeTask = [&](int id, auto make, int argument, const char* name) {
        if (!only || id == only) {
            const Timed t = TimeTask(opened.doc, opened.score, id, runs, make, argument);
            t.Print(name);
            printRuns(t);
        }
    };
    timeTask(CTransposeTask::kCommand, [] { return new TransposeOk; }, CTransposeTask::kCommand,
             "Transpose (35000), 64 tracks x 1000 bars");
    timeTask(CQuantizeTask::kCommand, [] { return new QuantizeOk; }, CQuantizeTask::kCommand,
             "Quantize (35003), 64 tracks x 1000 bars");
    timeTask(CNoteToRawTask::kCommand, [] { return new CNoteToRawTask; }, CNoteToRawTask::kCommand,
             "Notes to Raw Notes (35801), 64 tracks x 1000 bars");
    timeTask(CModifyTask::kCommand, [] { return new HalveOk; }, CModifyTask::kCommand,
             "Modify (35001, durations 50 %), 64 tracks x 1000 bars");
    timeTask(CMoveTrackTask::kDown, [] { return new MoveDown; }, CMoveTrackTask::kDown,
             "Move to the Track Below (35603), 64 tracks x 1000 bars");
    timeTask(kAddMark, [] { return new CAddMarkTask; }, kArpeggio, "Arpeggio (4007, mark 30), 64 tracks x 1000 bars");
    g_options.idleDoc = nullptr;
    g_options.idleTurns = nullptr;
    wnd.reset();
    return 0;
}

// The seed's span over tracks x bars: two tracks and two bars in order, a place in each end bar.
void DrawSpan(unsigned seed, int tracks, int bars) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int t1 = pick(tracks), t2 = pick(tracks), b1 = pick(bars), b2 = pick(bars);
    if (t1 > t2) std::swap(t1, t2);
    if (b1 > b2) std::swap(b1, b2);
    g_options.span = true;
    g_options.t1 = t1, g_options.t2 = t2, g_options.b1 = b1, g_options.b2 = b2;
    g_options.p1 = pick(1024), g_options.p2 = pick(1025);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* undo = std::getenv("ZEL_BENCH_COLLECT_UNDO")) g_options.collectUndo = std::atoi(undo) != 0;
    if (argc > 1 && (std::string(argv[1]) == "large" || std::string(argv[1]) == "idle"))
        return WholeLargeScore(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3,
                               std::string(argv[1]) == "idle");
    constexpr int kTracks = 16, kBars = 100;
    g_options.savePrefix = std::getenv("ZEL_BENCH_SAVE");
    if (const char* seed = std::getenv("ZEL_BENCH_SEED")) {
        DrawSpan(unsigned(std::strtoul(seed, nullptr, 10)), kTracks, kBars);
        std::printf("the selection: tracks %d to %d, bar %d at %d to bar %d at %d\n", g_options.t1, g_options.t2, g_options.b1,
                    g_options.p1, g_options.b2, g_options.p2);
    }
    const bool only = argc > 2 && std::string(argv[1]) == "only";
    const int onlyId = only ? std::atoi(argv[2]) : 0, runs = only && argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (only) g_options.profiled = onlyId;
    const auto wanted = [&](int id) { return !only || id == onlyId; };
    bench::QuarterNoteDoc opened;
    if (!opened.Open("bench_notecmds", kBars, kTracks)) return 1;
    CZelDoc& doc = opened.doc;
    CScore& score = opened.score;
    auto timeCommand = [&](int id, int* items, int* changedHeads) {
        return TimeCommand(doc, score, id, runs, items, changedHeads, true);
    };
    int items = 0, heads = 0, flipHeads = 0;
    if (wanted(35016)) {
        const Timed interval = timeCommand(35016, &items, &heads);
        std::printf("Add Interval (35016), %d tracks x %d bars (%d items; the last bar's four notes then hold %d heads): ",
                    kTracks, kBars, items, heads);
        interval.Print("");
    }
    if (wanted(35400)) timeCommand(35400, &items, &flipHeads).Print("Flip Direction (35400), the same");
    // The drum palette's grace-note tool (2900) with its count as it starts: a grace note before
    // every selected note, each bar spaced again.
    if (wanted(2900)) {
        int graceNotes = 0;
        const Timed graces = timeCommand(2900, &items, &graceNotes);
        std::printf("Drum grace notes (2900), the same (the last bar then holds %d heads): ", graceNotes);
        graces.Print("");
    }
    // Delete (57632), Cut (57635) and the note-value palette's eighth (1004) on the same selection.
    int left = 0;
    if (wanted(57632)) {
        const Timed cleared = timeCommand(57632, &items, &left);
        std::printf("Delete (57632), the same (the last bar then holds %d heads): ", left);
        cleared.Print("");
    }
    if (wanted(57635)) {
        const Timed cut = timeCommand(57635, &items, &left);
        std::printf("Cut (57635), the same (the last bar then holds %d heads): ", left);
        cut.Print("");
    }
    if (wanted(1004)) {
        const Timed eighths = timeCommand(1004, &items, &left);
        std::printf("Eighths from the note-value palette (1004), the same (the last bar then holds %d heads): ", left);
        eighths.Print("");
    }
    // Transpose (a diatonic octave up), Quantize (the defaults) and Notes to Raw Notes on the same
    // selection: the edit, then the redraw of a page.
    auto timeTask = [&](int id, auto make, int argument, const char* name) {
        if (wanted(id)) TimeTask(doc, score, id, runs, make, argument).Print(name);
    };
    timeTask(CTransposeTask::kCommand, [] { return new TransposeOk; }, CTransposeTask::kCommand, "Transpose (35000), the same");
    timeTask(CQuantizeTask::kCommand, [] { return new QuantizeOk; }, CQuantizeTask::kCommand, "Quantize (35003), the same");
    timeTask(CNoteToRawTask::kCommand, [] { return new CNoteToRawTask; }, CNoteToRawTask::kCommand,
             "Notes to Raw Notes (35801), the same");
    timeTask(CModifyTask::kCommand, [] { return new HalveOk; }, CModifyTask::kCommand, "Modify (35001, durations 50 %), the same");
    timeTask(CMoveTrackTask::kDown, [] { return new MoveDown; }, CMoveTrackTask::kDown, "Move to the Track Below (35603), the same");
    // The mark palette's arpeggio (4007, mark 30) on every note: the bars are spaced for it.
    timeTask(kAddMark, [] { return new CAddMarkTask; }, kArpeggio, "Arpeggio (4007, mark 30), the same");
    if (!only) PlaybackEdits();
    return 0;
}
