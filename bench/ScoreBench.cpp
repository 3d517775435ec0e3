// Large scores: how long saving, reading, opening and the everyday edits take, and how the
// layout and the building of a score grow with its size.
//
//   bench_score            every table
//   bench_score quick      the smallest sizes only (a smoke run)
//   bench_score T B        one size of T tracks and B bars (for a profiler)
//   bench_score edits T B  bar insertions and deletions only, with the shorter passes (also
//                          as the bar pop-up's undoable commands 33227 and 33463, beside a key
//                          and a time signature over every staff from the middle on, each with
//                          the drawing of the page it changed) and with
//                          whole passes (CScore::wholeScorePasses), then with the shorter
//                          passes on the score read back from its file
//   bench_score readlayout FILE  the read of FILE, the layout after it and the document's open,
//                          each timed apart (for a profiler)
//   bench_score signatures T B  only the key and the time signature (for a profiler)
//   bench_score bartasks T B    only the bar pop-up's undoable commands (for a profiler)
//   bench_score undo T B   40 bar insertions from the bar pop-up (33227) with their undo
//                          entries kept: how many were made, the median time, the memory blocks
//                          live and the peak memory, then every entry undone and redone; then
//                          32 deletions (33463) kept, undone and redone
//   bench_score append T B building T tracks by appending bars up to B (for a profiler)
//   bench_score save T B FILE  the score of T tracks and B bars saved to FILE
//   bench_score open FILE  the whole open of FILE as a user sees it (see WholeOpen) with ten
//                          bar insertions and deletions on it, then the document's open again
//                          and ten more (for a profiler: nothing else runs in the process); the
//                          first read's, its window's and the read again's processor time, with
//                          their part in the kernel and their page faults (a fault counts a page
//                          faulted in ahead as well): what the first open in a process pays more
//                          is fresh memory
//                          With ZEL_BENCH_SLOW_MS set, the first insertion's start on the
//                          monotonic clock is listed (to cut a profile to it).
//   bench_score barsaves DIR [SEED]  bar insertions and deletions with undo and redo on scores
//                          of several sizes, saved into DIR after each step
//   bench_score setupsaves DIR [SEED]  track setups (clefs, transpositions) with undo and redo
//                          on scores of several sizes, saved into DIR after each step
//   bench_score tracksaves DIR [SEED]  the track commands (deletions, insertions of each kind)
//                          with undo and redo on scores of several sizes, saved into DIR after
//                          each step
//   bench_score trackcmds T B  the track commands as the user gives them (33008 deletes the
//                          middle track, 4312 inserts a staff there) in the score's window, each
//                          with the window's repaint, its undo and its redo
//   bench_score tracks T B a track deleted from the middle and a treble staff inserted there
//                          again, on a laid-out score of T tracks and B bars, and the track
//                          setup's clef change on track 0 (bass, then treble again) with its
//                          redraw list
//
// Each size runs in a child process of its own, so that its peak resident memory is its own.
// Times are the median of five runs, in milliseconds. "whole open" is the open as a user sees
// it: from the file to its first page drawn in its score window (see WholeOpen).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchScore.h"
#include "BenchWindow.h"
#include "edit/Commands.h"
#include "framework/UiTest.h"
#include "edit/BarTasks.h"
#include "edit/KeySigTask.h"
#include "edit/MeterTask.h"
#include "dialogs/SetupTrackTask.h"
#include "edit/TrackTask.h"
#include "edit/Transcriber.h"
#include "framework/DC.h"
#include "framework/File.h"
#include "framework/Memory.h"
#include "framework/MessageBox.h"
#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/Meter.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/ZelDoc.h"
#include "model/System.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kQuarter = 480;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Time(const std::function<void()>& f) {
    const auto a = Clock::now();
    f();
    return Ms(a, Clock::now());
}

// --- the score's contents ----------------------------------------------------------------------

CNote* AddNote(CTrkBar* tb, int time, int value, int position, bool beamed) {
    auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, time));
    if (!note) return nullptr;
    note->SetHeadCountField(1);
    note->SetNoteValue(value);
    note->SetFlagBit(CRawHead::kBeamedBit, beamed);
    note->Head(0)->SetPosition(position);
    rec::Put<std::uint8_t>(note->Head(0)->Bytes(), NoteHead::kPitch, std::uint8_t(60 + position));
    rec::Put<std::uint8_t>(note->Head(0)->Bytes(), NoteHead::kVelocity, 80);
    return note;
}

void AddRest(CTrkBar* tb, int time, int value) {
    auto* rest = static_cast<CRawHead*>(tb->NewItem(CRest::kType, time));
    if (rest) rest->SetNoteValue(value);
}

// A beam over the notes from `from` to `to` (ticks); `cross` makes its end reach the staff
// below, as a beam between two hands does.
void AddBeam(CTrkBar* tb, int from, int to, bool cross) {
    CBarItem* beam = tb->NewItem(16, from);
    if (!beam) return;
    rec::Put<std::uint8_t>(beam, 17, std::uint8_t(cross ? 1 : 0));
    rec::Put<std::uint8_t>(beam, 18, 1);
    BeamSegment main(beam->Bytes() + 30);
    main.SetFlags(std::uint8_t(1 << BeamSegment::kLevelShift | BeamSegment::kFirstUp | BeamSegment::kLastUp));
    main.SetStartPosition(std::int16_t(from * 1024 / (4 * kQuarter)));
    main.SetEndPosition(std::int16_t(to * 1024 / (4 * kQuarter)));
    rec::Put<std::int16_t>(beam, 42, -40);
    rec::Put<std::int16_t>(beam, 44, -60);
}

// One bar of a track: quarters, beamed eighths, rests, or a mix, by the bar's place.
void FillBar(CScore& score, int t, int b) {
    CTrkBar* tb = score.GetTrkBar(t, b);
    const int kind = (t * 7 + b) % 4;
    const int p = (t + b) % 7 - 3;
    switch (kind) {
        case 0:
            for (int i = 0; i < 4; ++i) AddNote(tb, i * kQuarter, 3, p + i, false);
            break;
        case 1:
            for (int i = 0; i < 8; ++i) AddNote(tb, i * kQuarter / 2, 4, p + (i & 3), true);
            AddBeam(tb, 0, 3 * kQuarter / 2, t + 1 < score.GetTrackCount() && b % 10 == 1);
            AddBeam(tb, 2 * kQuarter, 7 * kQuarter / 2, false);
            break;
        case 2:
            AddRest(tb, 0, 2);
            AddRest(tb, 2 * kQuarter, 2);
            break;
        default:
            AddNote(tb, 0, 3, p, false);
            AddNote(tb, kQuarter, 4, p + 1, true);
            AddNote(tb, 3 * kQuarter / 2, 4, p + 2, true);
            AddBeam(tb, kQuarter, 3 * kQuarter / 2, false);
            AddRest(tb, 2 * kQuarter, 3);
            AddNote(tb, 3 * kQuarter, 3, p, false);
            break;
    }
}

void LayOut(CScore& score) {
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->Relayout();
    score.RecalcLayout(0);
}

void Fill(CScore& score) {
    for (int b = 0; b < score.GetBarCount(); ++b) {
        for (int t = 0; t < score.GetTrackCount(); ++t) FillBar(score, t, b);
        CBar* bar = score.GetBar(b);
        bar->MeasureContents();
        bar->Respace();
    }
    score.Reindex();
    score.RecalcBars(false);
}

// A score the benchmark builds or reads stands in its document as the document's own score
// while it is timed, so that the document's page passes lay out this score, as they do in the
// program.
struct OwnedBy {
    CZelDoc& doc;
    CScore* previous;
    OwnedBy(CZelDoc& d, CScore* s) : doc(d), previous(d.score) { d.score = s; }
    ~OwnedBy() { doc.score = previous; }
    OwnedBy(const OwnedBy&) = delete;
    OwnedBy& operator=(const OwnedBy&) = delete;
};

std::unique_ptr<CScore> Build(CZelDoc* doc, int tracks, int bars) {
    auto score = std::make_unique<CScore>(doc);
    OwnedBy own(*doc, score.get());
    score->BuildSkeleton(bars, tracks);
    score->Reindex();
    Fill(*score);
    LayOut(*score);
    return score;
}

std::string TempPath(const char* what) {
    return std::string("/tmp/zel-bench-") + std::to_string(getpid()) + "-" + what + ".zel";
}

void Save(CScore& score, const std::string& path) {
    ScoreFileDoc d;
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    ScoreFile::Write(score, d, f);
    f.Close();
}

std::unique_ptr<CScore> Read(CZelDoc* doc, const std::string& path) {
    auto score = std::make_unique<CScore>(doc);
    ScoreFileDoc d;
    CFile f(path.c_str(), CFile::modeRead);
    if (!ScoreFile::Open(*score, d, f)) std::fprintf(stderr, "bench: %s could not be read\n", path.c_str());
    return score;
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The calling thread's processor time (ms), its part in the kernel and its page faults, from a
// point on (Since).
struct Usage {
    double cpu = 0, kernel = 0;
    long faults = 0;
    static Usage Now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        const double user = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
        const double sys = double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
        return {user + sys, sys, u.ru_minflt};
    }
    Usage Since() const {
        const Usage now = Now();
        return {now.cpu - cpu, now.kernel - kernel, now.faults - faults};
    }
};

long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident memory now, in KB.
long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs f in a child process and passes on what it prints.
void InChild(const std::function<void()>& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  (run failed: status %d)\n", status);
}

// The open of a file as a user sees it, in ms: a new document (made as File Open makes it),
// the file read and laid out, and the document's score window made at the program's first
// size with its first page drawn. The window and the document go afterwards, untimed.
struct OpenTimes {
    double made = 0, read = 0, window = 0;
    double cpu = 0;  // the whole in the thread's processor time, which a loaded machine does not lengthen
    // The read's and the window's processor time, each with its part in the kernel (fresh memory
    // zeroed in page faults), and their page faults.
    Usage readUse, windowUse;
    double Whole() const { return made + read + window; }
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// With then, runs it on the opened document in its window before they go (untimed).
OpenTimes WholeOpen(const char* path, const std::function<void(CZelDoc&)>& then = {}) {
    // The program's start-up lists the printers ahead on a thread of its own while it makes its
    // windows (which loads the system's printing support); a file opened in the running program
    // finds them listed.
    fw::ListPrintersAhead();
    fw::SettlePrintersAhead();
    OpenTimes t;
    const double cpu = ThreadCpuMs();
    std::unique_ptr<CZelDoc> doc;
    std::unique_ptr<CZelWnd> wnd;
    t.made = Time([&] { doc = std::make_unique<CZelDoc>(); });
    bool opened = false;
    const Usage beforeRead = Usage::Now();
    t.read = Time([&] { opened = doc->OnOpenDocument(path); });
    t.readUse = beforeRead.Since();
    if (!opened) {
        std::fprintf(stderr, "bench: the document did not open %s\n", path);
        return t;
    }
    const Usage beforeWindow = Usage::Now();
    t.window = Time([&] {
        wnd = std::make_unique<CZelWnd>();
        if (!wnd->Create(nullptr, RECT{0, 0, 820, 620}, doc.get())) std::fprintf(stderr, "bench: no score window\n");
        fw::uitest::RunUntilIdle();
    });
    t.windowUse = beforeWindow.Since();
    t.cpu = ThreadCpuMs() - cpu;
    if (then) then(*doc);
    wnd.reset();
    doc.reset();
    return t;
}

void SizeRow(int tracks, int bars) {
    CZelDoc doc;
    auto score = Build(&doc, tracks, bars);
    OwnedBy ownBuilt(doc, score.get());
    const std::string path = TempPath("size");
    std::vector<double> save, read, open, docOpen, wholeOpen, insert, remove, note;
    for (int r = 0; r < kRuns; ++r) save.push_back(Time([&] { Save(*score, path); }));
    const long fileBytes = [&] {
        CFile f(path.c_str(), CFile::modeRead);
        return long(f.GetLength());
    }();
    for (int r = 0; r < kRuns; ++r) {
        std::unique_ptr<CScore> s;
        read.push_back(Time([&] { s = Read(&doc, path); }));
    }
    std::unique_ptr<CScore> opened;
    for (int r = 0; r < kRuns; ++r) {
        opened.reset();
        open.push_back(Time([&] {
            opened = Read(&doc, path);
            OwnedBy own(doc, opened.get());
            LayOut(*opened);
        }));
    }
    // The document's open step: the reader, each system's relayout and the page set-up.
    for (int r = 0; r < kRuns; ++r) {
        auto d = std::make_unique<CZelDoc>();
        docOpen.push_back(Time([&] {
            if (!d->OnOpenDocument(path.c_str())) std::fprintf(stderr, "bench: the document did not open %s\n", path.c_str());
        }));
    }
    for (int r = 0; r < kRuns; ++r) wholeOpen.push_back(WholeOpen(path.c_str()).Whole());
    OwnedBy ownOpened(doc, opened.get());
    const int mid = opened->GetBarCount() / 2;
    for (int r = 0; r < kRuns; ++r) {
        insert.push_back(Time([&] { opened->InsertBar(mid); }));
        remove.push_back(Time([&] { opened->DeleteBar(mid); }));
    }
    for (int r = 0; r < kRuns; ++r) {
        note.push_back(Time([&] {
            AddNote(opened->GetTrkBar(0, mid), r * kQuarter / 2, 4, r, false);
            opened->UpdateBarLayout(mid);
        }));
    }
    std::printf("| %2d x %5d | %6.2f MB | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.2f | %9.3f | %7.0f MB |\n",
                tracks, bars, fileBytes / 1e6, Median(save), Median(read), Median(open), Median(docOpen),
                Median(wholeOpen), Median(insert), Median(remove), Median(note), PeakKilobytes() / 1024.0);
    std::remove(path.c_str());
}

void GrowthRow(int tracks, int bars, bool appending) {
    CZelDoc doc;
    auto score = Build(&doc, tracks, bars);
    std::vector<double> layout;
    {
        OwnedBy own(doc, score.get());
        for (int r = 0; r < kRuns; ++r) layout.push_back(Time([&] { score->RecalcLayout(0); }));
    }
    score.reset();
    if (!appending) {
        std::printf("| %2d x %5d | %9.2f | %10.3f |\n", tracks, bars, Median(layout),
                    Median(layout) / (double(tracks) * bars) * 1000.0);
        return;
    }
    // Building by appending: a score of one system grows bar by bar to the size.
    CScore grown(&doc);
    OwnedBy own(doc, &grown);
    grown.BuildSkeleton(doc.GetBarsPerSystem(), tracks);
    grown.Reindex();
    LayOut(grown);
    const double append = Time([&] {
        while (grown.GetBarCount() < bars)
            if (!grown.AppendBar(false)) break;
    });
    std::printf("| %2d x %5d | %9.2f | %10.3f | %11.1f | %12.4f |\n", tracks, bars, Median(layout),
                Median(layout) / (double(tracks) * bars) * 1000.0, append, append / bars);
}

// Measure > Key Signature (34005) and Measure > Time Signature (34006) with their dialogs'
// answers given: F major on every staff, and 3/4, from the current bar to the score's end.
class AnsweredKeySig : public CKeySigTask {
public:
    explicit AnsweredKeySig(int key = 1) : key_(key) {}
    bool Prepare() override {
        first = std::int16_t(document->location.barIndex);
        last = std::int16_t(score->GetBarCount() - 1);
        g_edit.keySig.allStaves = 1;
        g_edit.keySig.chosenKey = std::int16_t(key_);
        return true;
    }

private:
    int key_;
};
class AnsweredMeter : public CAddMeterTask {
public:
    AnsweredMeter() = default;
    // The preset and the run's last bar (1-based) given, for the saves' series below.
    AnsweredMeter(int preset, int lastBar) : preset_(preset), lastBar_(lastBar) {}

protected:
    bool RunDialog(std::int16_t* range, int barCount, const Meter&) override {
        working.SetPreset(preset_, false);
        working.Update();
        range[1] = std::int16_t(lastBar_ > 0 ? std::min(lastBar_, barCount) : barCount);
        return true;
    }

private:
    int preset_ = 3, lastBar_ = 0;
};

// What the save series below share: the saves numbered in order into DIR/NAME-<step>.zs, the
// seeded draws, the ways of finishing what an edit left for later, and the undo and redo of the
// kept edits at the end, each followed by a save.
struct SaveSeries {
    CZelDoc& doc;
    CScore& score;
    std::string dir;
    const char* name;
    unsigned seed;
    int saved = 0, turns = 0;

    void Save() { ::Save(score, dir + "/" + name + "-" + std::to_string(saved++) + ".zs"); }
    int Next(int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    }
    // After step `step`'s edit: the idle turns, the save's own finishing, or undo, a save and
    // redo, in turn; then a save.
    void Finish(int step) {
        switch (step % 3) {
            case 0:
                while (doc.DoIdleWork()) ++turns;
                break;
            case 1: break;  // the save finishes it
            default:
                doc.Undo();
                Save();
                doc.Redo();
                break;
        }
        Save();
    }
    // Every kept edit undone, then redone, a save after each; the list cleared.
    void UndoAndRedoAll(int kept) {
        for (int k = 0; k < kept; ++k) {
            doc.Undo();
            Save();
        }
        for (int k = 0; k < kept; ++k) {
            doc.Redo();
            Save();
        }
        doc.ClearUndo();
    }
};

// Key and time signatures from bars across a score shown in its window, each followed by one
// way of finishing what the edit left for later (the idle turns, the file's writing, undo and
// redo), the score saved after each into DIR/NAME-<step>.zs, then every edit undone and redone
// with a save after each: two builds' files compared byte for byte show that leaving work for
// later changes no result.
void SignatureSaves(CZelDoc& doc, CScore& score, const std::string& dir, const char* name, unsigned seed) {
    OwnedBy own(doc, &score);
    auto wnd = bench::OpenScoreWindow(doc, "bench_score sigsaves");
    SaveSeries series{doc, score, dir, name, seed};
    constexpr int kSteps = 12;
    for (int step = 0; step < kSteps; ++step) {
        const int bars = score.GetBarCount();
        const int from = series.Next(bars);
        doc.SetCurrentBar(from, false);
        CCruise* task;
        const int id = step % 2 == 0 ? 34006 : 34005;
        if (id == 34006) {
            const int presets[] = {3, 2, 5, 4, 6};
            task = new AnsweredMeter(presets[series.Next(5)],
                                     series.Next(2) ? 0 : std::min(bars, from + 1 + series.Next(bars / 2 + 1)));
        } else {
            const int keys[] = {1, 2, 3, 9, 10};
            task = new AnsweredKeySig(keys[series.Next(5)]);
        }
        task->Attach(&doc, id, id);
        doc.DoTask(task);
        series.Finish(step);
    }
    series.UndoAndRedoAll(kSteps);
    std::printf("%s: %d files, %d idle turns that left more\n", name, series.saved, series.turns);
}

// The track setup's OK with its dialog's answers given: the changes `change` makes to the live
// tracks.
struct AnsweredSetup : CSetupTrackTask {
    std::function<void(CScore&)> change;
    bool RunDialog() override {
        if (change) change(*score);
        return true;
    }
};

// Track setups on a score shown in its window (a new clef, a written transposition with its
// clef, or both on two tracks; with the transposed parts shown from the middle of the series
// on), each followed by one way of finishing what it left for later, saved into
// DIR/NAME-<step>.zs after each, then every setup undone and redone with a save after each (see
// SignatureSaves): two builds' files compared byte for byte show that undo gives back the same.
void SetupSaves(CZelDoc& doc, CScore& score, const std::string& dir, const char* name, unsigned seed) {
    OwnedBy own(doc, &score);
    auto wnd = bench::OpenScoreWindow(doc, "bench_score setupsaves");
    SaveSeries series{doc, score, dir, name, seed};
    const auto next = [&series](int n) { return series.Next(n); };
    // Key signatures at two bars and a time signature at a third first, so that the setups
    // re-spell and re-clef runs that hold them (outside the list).
    for (const int id : {34005, 34006, 34005}) {
        doc.SetCurrentBar(next(score.GetBarCount()), false);
        CCruise* task = id == 34005 ? static_cast<CCruise*>(new AnsweredKeySig(next(2) ? 2 : 10))
                                    : new AnsweredMeter(3, std::min<int>(score.GetBarCount(), 1 + next(score.GetBarCount())));
        task->Attach(&doc, id, id);
        doc.DoTask(task);
    }
    doc.ClearUndo();
    constexpr int kSteps = 12;
    int steps = 0;
    for (int step = 0; step < kSteps; ++step) {
        // Halfway, the score shows its transposed parts (an edit of its own, outside the list).
        if (step == kSteps / 2) {
            doc.ClearUndo();
            score.ToggleTransposedDisplay();
            series.Save();
        }
        const int tracks = score.GetTrackCount();
        const int a = next(tracks), b = next(tracks), clef = next(4), shift = next(5) - 2, kind = next(3);
        doc.SetCurrentBar(next(score.GetBarCount()), false);
        doc.location.trackIndex = a;
        auto* task = new AnsweredSetup;
        task->change = [=](CScore& s) {
            CTrack* t = s.GetTrack(a);
            if (kind != 1) t->SetClef(clef);
            if (kind >= 1) {
                t->SetTransposition(shift * 2);
                t->SetTransposedClef(clef == 1 ? 0 : clef);
            }
            if (kind == 2 && b != a) s.GetTrack(b)->SetClef(3 - clef);
        };
        task->Attach(&doc, CSetupTrackTask::kCommand);
        doc.DoTask(task);
        ++steps;
        series.Finish(step);
    }
    series.UndoAndRedoAll(doc.GetUndoPosition());
    std::printf("%s: %d files, %d setups\n", name, series.saved, steps);
}

// Score > Insert Track with the insert-track dialog's answers given: the kind of the new track,
// the single staff's choice (0 treble, 1 bass) and its place after the current track or before.
struct AnsweredTrackInsert : CTrackTask {
    int kind = 0, staffChoice = 0;
    bool after = false;
    bool Prepare() override {
        // The template of the current track, as the command prepares it before its dialog.
        name = kInsert;
        if (!CTrackTask::Prepare()) return false;
        dialogShown = 0;
        trackKind = kind;
        instrumentIndex = staffChoice;
        if (after) insertIndex = std::int16_t(std::min<int>(insertIndex + 1, score->GetTrackCount()));
        return true;
    }
};

// The track commands on a score shown in its window: Score > Delete Track (33008) and the erase
// tool's staff deletion (4206), the palette's insertion (4312) of each kind and Score > Insert
// Track's (33007, its dialog answered) at tracks drawn from SEED, each followed by one way of
// finishing what it left for later, saved into DIR/NAME-<step>.zs after each, then every
// command undone and redone with a save after each (see SignatureSaves): two builds' files
// compared byte for byte show that the commands and their undo give the same.
void TrackSaves(CZelDoc& doc, CScore& score, const std::string& dir, const char* name, unsigned seed) {
    OwnedBy own(doc, &score);
    edit::RegisterOperations();
    auto wnd = bench::OpenScoreWindow(doc, "bench_score tracksaves");
    SaveSeries series{doc, score, dir, name, seed};
    const auto next = [&series](int n) { return series.Next(n); };
    // A key signature at a bar first, so that the new tracks take the keys of the score.
    doc.SetCurrentBar(next(score.GetBarCount()), false);
    auto* key = new AnsweredKeySig(next(2) ? 2 : 10);
    key->Attach(&doc, 34005, 34005);
    doc.DoTask(key);
    doc.ClearUndo();
    constexpr int kSteps = 12;
    int kind = 0;
    ChosenPaletteButton() = [&kind] { return kind; };
    for (int step = 0; step < kSteps; ++step) {
        const int tracks = score.GetTrackCount();
        doc.SetCurrentBar(next(score.GetBarCount()), false);
        doc.location.trackIndex = next(tracks);
        const int what = next(4);
        const int kinds[] = {0, 4, 5, 6, 7};
        kind = kinds[next(5)];
        if (what == 0) {
            doc.OnCommandRange(CTrackTask::kDelete);
        } else if (what == 1) {
            doc.OnCommandRange(tracks > 8 ? CTrackTask::kEraseStaff : CTrackTask::kInsert);
        } else if (what == 2) {
            doc.OnCommandRange(CTrackTask::kInsert);
        } else {
            auto* task = new AnsweredTrackInsert;
            task->kind = kind;
            task->staffChoice = next(2);
            task->after = next(2) != 0;
            task->Attach(&doc, CTrackTask::kInsertMenu, CTrackTask::kInsertMenu);
            doc.DoTask(task);
        }
        series.Finish(step);
    }
    ChosenPaletteButton() = nullptr;
    series.UndoAndRedoAll(doc.GetUndoPosition());
    std::printf("%s: %d files, %d tracks\n", name, series.saved, score.GetTrackCount());
}

// The track commands as the user gives them, on a score shown in its window at its first page:
// Score > Delete Track (33008) on the middle track and the palette's insertion of a staff there
// (4312) after it, each with the idle turns after it and the repaint of the window, then its
// undo and its redo with theirs; the entries go after each pair.
void TrackCommands(CZelDoc& doc, CScore& score, const char* what) {
    OwnedBy own(doc, &score);
    edit::RegisterOperations();
    auto wnd = bench::OpenScoreWindow(doc, "bench_score trackcmds");
    if (!wnd) return;
    CPagePane* pane = wnd->GetView()->GetPane(0);
    // The window opened with its idle turns done, as the program has them done before the
    // user's first command.
    while (doc.DoIdleWork()) {
    }
    const int mid = score.GetTrackCount() / 2;
    struct Row {
        const char* what;
        int id;
        bench::Timings edit, undo, redo, paint;
    } rows[] = {{"delete track (33008)", CTrackTask::kDelete, {}, {}, {}, {}},
                {"insert track (4312)", CTrackTask::kInsert, {}, {}, {}, {}}};
    // The window's repaint: the idle turns the edit left, then the pane drawn whole.
    const auto repaint = [&](bench::Timings& t) {
        t.Run([&] {
            while (doc.DoIdleWork()) {
            }
            fw::uitest::RunUntilIdle();
            RECT client{};
            pane->GetClientRect(&client);
            pane->RedrawRect(client);
        });
    };
    // The deletion leaves room for the insertion after it (a score holds 64 tracks at most);
    // each is undone and redone, so that the score has its tracks again after each pair.
    const int runs = std::getenv("ZEL_BENCH_RUNS") ? std::atoi(std::getenv("ZEL_BENCH_RUNS")) : 7;
    for (int r = 0; r < runs; ++r) {
        for (Row& row : rows) {
            doc.SetCurrentBar(0, false);
            doc.location.trackIndex = mid;
            const int tracks = score.GetTrackCount();
            row.edit.Run([&] { doc.OnCommandRange(row.id); });
            if (score.GetTrackCount() == tracks) std::printf("  (%s changed no track count)\n", row.what);
            repaint(row.paint);
            row.undo.Run([&] { doc.Undo(); });
            repaint(row.paint);
            row.redo.Run([&] { doc.Redo(); });
            repaint(row.paint);
        }
        doc.ClearUndo();
    }
    for (const Row& row : rows)
        std::printf("%s: %s %s (the worst is run %zu of %d)\n  its undo %s\n  its redo %s\n  the repaint after each %s\n",
                    what, row.what, row.edit.Summary().c_str(), row.edit.WorstCpuRun() + 1, runs, row.undo.Summary().c_str(),
                    row.redo.Summary().c_str(), row.paint.Summary().c_str());
    // Each run's processor time and page faults, and the undo's and redo's worst: what the
    // first run pays more.
    for (const Row& row : rows) {
        std::printf("%s: %s runs (processor ms / page faults):", what, row.what);
        for (std::size_t r = 0; r < row.edit.Count(); ++r) std::printf(" %.2f/%ld", row.edit.CpuMs(r), row.edit.Faults(r));
        std::printf("\n  of the edits, %s\n  of the undos, %s\n  of the redos, %s\n", row.edit.WorstRunSummary().c_str(),
                    row.undo.WorstRunSummary().c_str(), row.redo.WorstRunSummary().c_str());
    }
}

// The bar pop-up's insertion and deletion with the count dialog's answer given.
struct CountedBarTask : CAddBarTask {
    int wanted = 1;
    bool Prepare() override {
        if (!CAddBarTask::Prepare()) return false;
        count = std::int16_t(insert ? wanted : std::min(wanted, score->GetBarCount() - position));
        return count > 0;
    }
};

// Bar insertions and deletions of one to three bars across a score shown in its window, with key
// signatures at some bars first, each followed by one way of finishing what it left for later,
// saved into DIR/NAME-<step>.zs after each, then every edit undone and redone with a save after
// each (see SignatureSaves): two builds' files compared byte for byte show that undo and redo
// give back the same.
void BarSaves(CZelDoc& doc, CScore& score, const std::string& dir, const char* name, unsigned seed) {
    OwnedBy own(doc, &score);
    edit::RegisterOperations();
    auto wnd = bench::OpenScoreWindow(doc, "bench_score barsaves");
    SaveSeries series{doc, score, dir, name, seed};
    const auto next = [&series](int n) { return series.Next(n); };
    for (int k = 0; k < 3; ++k) {
        doc.SetCurrentBar(next(score.GetBarCount()), false);
        auto* task = new AnsweredKeySig(next(2) ? 2 : 10);
        task->Attach(&doc, 34005, 34005);
        doc.DoTask(task);
    }
    doc.ClearUndo();
    constexpr int kSteps = 16;
    for (int step = 0; step < kSteps; ++step) {
        doc.SetCurrentBar(next(score.GetBarCount()), false);
        auto* task = new CountedBarTask;
        task->wanted = 1 + next(3);
        const int id = next(3) == 0 ? CAddBarTask::kDeleteHere : CAddBarTask::kInsertBefore;
        task->Attach(&doc, id, id);
        doc.DoTask(task);
        series.Finish(step);
    }
    series.UndoAndRedoAll(doc.GetUndoPosition());
    std::printf("%s: %d files, %d bars\n", name, series.saved, score.GetBarCount());
}

// Each signature from the middle bar on, as one undoable operation, the drawing of the page that
// shows its first bar afterwards, and its undo.
void Signatures(CZelDoc& doc, CScore& score, const char* what) {
    OwnedBy own(doc, &score);
    // In its score window, as the program shows it: the edit does at once what the shown pages
    // hold, and the idle turns after it (timed) the rest, before the page is drawn and undone.
    auto wnd = bench::OpenScoreWindow(doc, "bench_score signatures");
    const int mid = score.GetBarCount() / 2;
    const auto pageOf = [&score](int b) {
        CLine* line = score.GetBar(b) ? score.GetBar(b)->GetLine() : nullptr;
        return line ? line->GetPage() : nullptr;
    };
    for (const int id : {34005, 34006}) {
        bench::Timings edit, undo, turns;
        std::vector<double> draw;
        bool drawn = true;
        for (int r = 0; r < kRuns; ++r) {
            doc.SetCurrentBar(mid, false);
            CCruise* task = id == 34005 ? static_cast<CCruise*>(new AnsweredKeySig) : new AnsweredMeter;
            task->Attach(&doc, id, id);
            edit.Run([&] { doc.DoTask(task); });
            for (bool more = wnd != nullptr; more;) turns.Run([&] { more = doc.DoIdleWork(); });
            CBitmap picture;
            draw.push_back(Time([&] { drawn &= DrawPageToPicture(pageOf(mid), picture); }));
            undo.Run([&] { doc.Undo(); });
        }
        doc.ClearUndo();
        std::printf("%s: %s from bar %d on every staff %s, %zu idle turns after it %s, its page drawn %.2f ms%s, its undo %s\n",
                    what, id == 34005 ? "key signature (34005)" : "time signature (34006)", mid + 1, edit.Summary().c_str(),
                    turns.Count(), turns.Count() ? turns.Summary().c_str() : "", Median(draw), drawn ? "" : " (NOT DRAWN)",
                    undo.Summary().c_str());
    }
}

// The bar pop-up's commands as undoable operations (33227 inserts before the current bar, 33463
// deletes it), their snapshots included, in the middle of the score.
void BarTasks(CZelDoc& doc, CScore& score, const char* what) {
    OwnedBy own(doc, &score);
    edit::RegisterOperations();
    const int mid = score.GetBarCount() / 2;
    bench::Timings in, out;
    int idle = 0;  // commands that left the bar count as it was
    for (int r = 0; r < 40; ++r) {
        for (const int id : {33227, 33463}) {
            doc.SetCurrentBar(mid, false);
            CScoreTask* task = MakeTask("CAddBarTask", doc);
            static_cast<CCruise*>(task)->Attach(&doc, id, id);
            const int before = score.GetBarCount();
            (id == 33227 ? in : out).Run([&] { doc.DoTask(task); });
            if (score.GetBarCount() == before) ++idle;
        }
        // The entries go after each pair: kept, at 64 x 1,000 three commands in four
        // after the first few pairs changed nothing, and the medians timed those.
        doc.ClearUndo();
    }
    doc.ClearUndo();
    std::printf("%s: insert task %s (the worst is pair %zu of 40), delete task %s (the worst is pair %zu)", what,
                in.Summary().c_str(), in.WorstCpuRun() + 1, out.Summary().c_str(), out.WorstCpuRun() + 1);
    if (idle > 0) std::printf(" (%d of %d commands changed no bar count)", idle, int(in.Count() + out.Count()));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The notation with the drawing and fonts the program starts with: the signatures' pages are
    // drawn after their edits.
    bench::StartNotation();
    if (argc == 4 && std::strcmp(argv[1], "trackcmds") == 0) {
        // Only the track commands on the score as built, for a profiler.
        CZelDoc doc;
        auto built = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        TrackCommands(doc, *built, "built");
        return 0;
    }
    if (argc == 4 && (std::strcmp(argv[1], "signatures") == 0 || std::strcmp(argv[1], "bartasks") == 0)) {
        // Only the signatures or only the bar pop-up's commands on the score as built, for a profiler.
        CZelDoc doc;
        auto built = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        if (argv[1][0] == 's') Signatures(doc, *built, "built");
        else BarTasks(doc, *built, "built");
        return 0;
    }
    // The save series (see SignatureSaves, BarSaves, SetupSaves), saved into DIR after each
    // step on scores of several sizes; the series from SEED.
    using SaveSeriesRun = void (*)(CZelDoc&, CScore&, const std::string&, const char*, unsigned);
    const struct {
        const char* mode;
        SaveSeriesRun run;
    } saveSeries[] = {{"sigsaves", SignatureSaves}, {"barsaves", BarSaves}, {"setupsaves", SetupSaves}, {"tracksaves", TrackSaves}};
    for (const auto& series : saveSeries) {
        if ((argc != 3 && argc != 4) || std::strcmp(argv[1], series.mode) != 0) continue;
        const unsigned seed = argc == 4 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : 12345u;
        for (const auto& [tracks, bars] : {std::pair{4, 120}, std::pair{8, 200}, std::pair{16, 300}, std::pair{64, 1000}})
            InChild([&, tracks = tracks, bars = bars] {
                CZelDoc doc;
                auto built = Build(&doc, tracks, bars);
                const std::string name = std::to_string(tracks) + "x" + std::to_string(bars);
                series.run(doc, *built, argv[2], name.c_str(), seed);
            });
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "edits") == 0) {
        // Only bar insertions and deletions, for a profiler: on the score as built, with the
        // shorter passes and with whole passes, then with the shorter passes on the same score
        // read back from its file and laid out, back to back.
        const int tracks = std::atoi(argv[2]), bars = std::atoi(argv[3]);
        const std::string path = TempPath("edits");
        const auto series = [&](CZelDoc& doc, CScore& score, const char* what) {
            OwnedBy own(doc, &score);
            const int mid = score.GetBarCount() / 2;
            std::vector<double> in, out;
            for (int r = 0; r < 40; ++r) {
                in.push_back(Time([&] { score.InsertBar(mid); }));
                out.push_back(Time([&] { score.DeleteBar(mid); }));
            }
            std::printf("%s: insert %.2f ms, delete %.2f ms\n", what, Median(in), Median(out));
        };
        InChild([&] {
            CZelDoc doc;
            auto built = Build(&doc, tracks, bars);
            Save(*built, path);
            series(doc, *built, "built, shorter passes");
            BarTasks(doc, *built, "built, shorter passes");
            Signatures(doc, *built, "built");
            built->wholeScorePasses = true;
            series(doc, *built, "built, whole passes");
        });
        // The file read by a process that has built nothing, as the program opens it.
        InChild([&] {
            CZelDoc doc;
            auto read = Read(&doc, path);
            {
                OwnedBy own(doc, read.get());
                LayOut(*read);
            }
            series(doc, *read, "read back, shorter passes");
        });
        std::remove(path.c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "undo") == 0) {
        // Undoable bar insertions in a row, their entries kept, as a user inserts bars one after
        // another: each command's time, whether it added its bar, the memory blocks held.
        CZelDoc doc;
        auto score = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        OwnedBy own(doc, score.get());
        edit::RegisterOperations();
        fw::msgboxtest::Capture boxes;
        const int mid = score->GetBarCount() / 2;
        int added = 0, failed = 0;
        std::vector<double> in;
        const long resident = ResidentKilobytes();
        for (int r = 0; r < 40; ++r) {
            doc.SetCurrentBar(mid, false);
            CScoreTask* task = MakeTask("CAddBarTask", doc);
            static_cast<CCruise*>(task)->Attach(&doc, 33227, 33227);
            const int before = score->GetBarCount();
            const std::size_t shown = boxes.shown().size();
            in.push_back(Time([&] { doc.DoTask(task); }));
            if (score->GetBarCount() == before + 1) ++added;
            else ++failed;
            if (boxes.shown().size() > shown || score->GetBarCount() == before)
                std::printf("  insert %d: bar count %d, %zu boxes (%s), %zu blocks live\n", r + 1, score->GetBarCount(),
                            boxes.shown().size() - shown,
                            boxes.shown().size() > shown ? boxes.shown().back().text.c_str() : "",
                            fw::memtest::LiveBlocks());
        }
        std::printf("%s x %s: 40 undoable insertions kept: %d added, %d failed, median %.2f ms, %zu blocks live, peak %.0f MB\n",
                    argv[2], argv[3], added, failed, Median(in), fw::memtest::LiveBlocks(), PeakKilobytes() / 1024.0);
        // What the kept entries hold: the resident memory the insertions added (the 40 bars'
        // own share of it is a twenty-fifth of the score's).
        std::printf("  resident memory: %.1f MB before the insertions, %.1f MB after (%.0f KB an insertion)\n",
                    resident / 1024.0, ResidentKilobytes() / 1024.0, (ResidentKilobytes() - resident) / 40.0);
        // Then every entry undone and redone, newest first, as a user steps back and forward.
        bench::Timings undo, redo;
        for (int r = 0; r < 40 && doc.GetUndoPosition() > 0; ++r) undo.Run([&] { doc.Undo(); });
        const int undoneTo = score->GetBarCount();
        for (int r = 0; r < 40 && doc.GetUndoPosition() < doc.GetUndoCount(); ++r) redo.Run([&] { doc.Redo(); });
        std::printf("  undo: %zu, bars %d after them, %s\n  redo: %zu, bars %d after them, %s\n", undo.Count(), undoneTo,
                    undo.Summary().c_str(), redo.Count(), score->GetBarCount(), redo.Summary().c_str());
        // The same with deletions from the bar pop-up (33463), their entries kept.
        doc.ClearUndo();
        const long kept = ResidentKilobytes();
        bench::Timings out, undoOut, redoOut;
        for (int r = 0; r < 32; ++r) {
            doc.SetCurrentBar(mid, false);
            CScoreTask* task = MakeTask("CAddBarTask", doc);
            static_cast<CCruise*>(task)->Attach(&doc, 33463, 33463);
            out.Run([&] { doc.DoTask(task); });
        }
        const int deletedTo = score->GetBarCount();
        const long afterOut = ResidentKilobytes();
        for (int r = 0; r < 32 && doc.GetUndoPosition() > 0; ++r) undoOut.Run([&] { doc.Undo(); });
        const int restoredTo = score->GetBarCount();
        for (int r = 0; r < 32 && doc.GetUndoPosition() < doc.GetUndoCount(); ++r) redoOut.Run([&] { doc.Redo(); });
        std::printf("  32 undoable deletions kept: bars %d after them, %s (%.0f KB an entry)\n", deletedTo, out.Summary().c_str(),
                    (afterOut - kept) / 32.0);
        std::printf("  undo: %zu, bars %d after them, %s\n  redo: %zu, bars %d after them, %s\n", undoOut.Count(), restoredTo,
                    undoOut.Summary().c_str(), redoOut.Count(), score->GetBarCount(), redoOut.Summary().c_str());
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "save") == 0) {
        // The score of T tracks and B bars saved to FILE, for `open FILE` below.
        CZelDoc doc;
        auto built = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        Save(*built, argv[4]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) {
        // For a profiler (nothing built in the process): the whole open of FILE as a user sees
        // it, then the document's open of FILE again, and ten bar insertions and deletions in
        // its middle.
        // The first bar insertions after the first open in the process, on its document.
        std::vector<double> firstIn, firstOut;
        long firstFaults = 0;
        int firstRuns = 0;
        const OpenTimes whole = WholeOpen(argv[2], [&](CZelDoc& opened) {
            CScore* score = opened.score;
            const int mid = score->GetBarCount() / 2;
            const long faults = MinorFaults();
            if (std::getenv("ZEL_BENCH_SLOW_MS")) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first insertion starts at %ld.%09ld\n", long(now.tv_sec), long(now.tv_nsec));
            }
            for (int r = 0; r < 10; ++r) {
                firstIn.push_back(Time([&] { score->InsertBar(mid); }));
                if (r == 0) {
                    firstFaults = MinorFaults() - faults;
                    firstRuns = score->runsRead;
                }
                firstOut.push_back(Time([&] { score->DeleteBar(mid); }));
            }
        });
        std::printf("after the first open: insert %.2f ms (first %.2f ms, %ld page faults, %d runs read), delete %.2f ms "
                    "(first %.2f ms)\n",
                    Median(firstIn), firstIn[0], firstFaults, firstRuns, Median(firstOut), firstOut[0]);
        CZelDoc doc;
        const Usage beforeOpen = Usage::Now();
        const double open = Time([&] {
            if (!doc.OnOpenDocument(argv[2])) std::fprintf(stderr, "bench: the document did not open %s\n", argv[2]);
        });
        const Usage openUse = beforeOpen.Since();
        CScore* score = doc.score;
        const int mid = score->GetBarCount() / 2;
        std::vector<double> in, out;
        for (int r = 0; r < 10; ++r) {
            in.push_back(Time([&] { score->InsertBar(mid); }));
            out.push_back(Time([&] { score->DeleteBar(mid); }));
        }
        std::printf("whole open %.2f ms (document made %.2f ms, read and laid out %.2f ms, window and first page "
                    "%.2f ms; processor time %.2f ms), document open again %.2f ms, insert %.2f ms (first %.2f ms), "
                    "delete %.2f ms (first %.2f ms)\n",
                    whole.Whole(), whole.made, whole.read, whole.window, whole.cpu, open, Median(in), in[0],
                    Median(out), out[0]);
        std::printf("processor time (in the kernel, page faults): first read %.2f ms (%.2f ms, %ld), its window %.2f ms "
                    "(%.2f ms, %ld); read again %.2f ms (%.2f ms, %ld)\n",
                    whole.readUse.cpu, whole.readUse.kernel, whole.readUse.faults, whole.windowUse.cpu,
                    whole.windowUse.kernel, whole.windowUse.faults, openUse.cpu, openUse.kernel, openUse.faults);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "readlayout") == 0) {
        // For a profiler: the "open" column's parts on FILE, each a series of its own through
        // bench::Timings (ZEL_BENCH_CALLGRIND=1 the read, 2 the layout after it, 3 the
        // document's open), five runs each.
        CZelDoc doc;
        bench::Timings read, layout, docOpen;
        for (int r = 0; r < kRuns; ++r) {
            std::unique_ptr<CScore> s;
            read.Run([&] { s = Read(&doc, argv[2]); });
            OwnedBy own(doc, s.get());
            layout.Run([&] { LayOut(*s); });
        }
        for (int r = 0; r < kRuns; ++r) {
            auto d = std::make_unique<CZelDoc>();
            docOpen.Run([&] {
                if (!d->OnOpenDocument(argv[2])) std::fprintf(stderr, "bench: the document did not open %s\n", argv[2]);
            });
        }
        std::printf("read %s\nlayout after it %s\ndocument open %s\n", read.Summary().c_str(), layout.Summary().c_str(),
                    docOpen.Summary().c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "note") == 0) {
        // Only adding a note to track 0's bars from the middle on and laying out its bar, for a profiler.
        CZelDoc doc;
        auto score = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        LayOut(*score);
        const int mid = score->GetBarCount() / 2;
        std::vector<double> note;
        // One note per bar, over the bars from the middle on, so no bar grows over-full.
        for (int r = 0; r < 200 && mid + r < score->GetBarCount(); ++r) {
            note.push_back(Time([&] {
                AddNote(score->GetTrkBar(0, mid + r), kQuarter / 2, 4, 1, false);
                score->UpdateBarLayout(mid + r);
            }));
        }
        std::printf("add note: %.4f ms\n", Median(note));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "tracks") == 0) {
        CZelDoc doc;
        auto score = Build(&doc, std::atoi(argv[2]), std::atoi(argv[3]));
        OwnedBy own(doc, score.get());
        LayOut(*score);
        const int mid = score->GetTrackCount() / 2;
        std::vector<double> out, in;
        for (int r = 0; r < kRuns; ++r) {
            out.push_back(Time([&] { score->DeleteTrack(mid); }));
            in.push_back(Time([&] { score->InsertTrack(mid, 0, 0); }));
        }
        // The track setup's OK on a new clef for track 0, as the dialog leaves the track.
        struct ClefSetup : CSetupTrackTask {
            int clef = 0;
            bool RunDialog() override {
                score->GetTrack(0)->SetClef(clef);
                return true;
            }
        };
        doc.location.trackIndex = 0;
        // Timed through bench::Timings, so that ZEL_BENCH_CALLGRIND=1 dumps each setup alone.
        bench::Timings setupRuns;
        std::vector<double> setup;
        for (int r = 0; r < kRuns; ++r) {
            setup.push_back(setupRuns.Run([&] {
                auto* task = new ClefSetup;
                task->clef = r % 2 == 0 ? 1 : 0;
                task->Attach(&doc, CSetupTrackTask::kCommand);
                doc.DoTask(task);
            }));
        }
        // Then the setups undone and redone.
        bench::Timings undo, redo;
        for (int r = 0; r < kRuns && doc.GetUndoPosition() > 0; ++r) undo.Run([&] { doc.Undo(); });
        for (int r = 0; r < kRuns && doc.GetUndoPosition() < doc.GetUndoCount(); ++r) redo.Run([&] { doc.Redo(); });
        std::printf("%d x %d: delete track %.2f ms, insert track %.2f ms, track setup clef %.2f ms (worst %.2f ms)\n"
                    "  its undo %s\n  its redo %s\n",
                    std::atoi(argv[2]), std::atoi(argv[3]), Median(out), Median(in), Median(setup),
                    *std::max_element(setup.begin(), setup.end()), undo.Summary().c_str(), redo.Summary().c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "append") == 0) {
        // Only the building by appending bars, for a profiler.
        GrowthRow(std::atoi(argv[2]), std::atoi(argv[3]), true);
        return 0;
    }
    if (argc == 3) {
        SizeRow(std::atoi(argv[1]), std::atoi(argv[2]));
        return 0;
    }
    const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
    std::printf("Large scores: median of %d runs, milliseconds\n\n", kRuns);
    std::printf("| tracks x bars | file | save | read | open | document open | whole open | insert bar | delete bar | add note | peak memory |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    const std::vector<std::pair<int, int>> sizes =
        quick ? std::vector<std::pair<int, int>>{{1, 100}, {8, 300}}
              : std::vector<std::pair<int, int>>{{1, 100}, {8, 300}, {16, 1000}, {64, 1000}};
    for (auto [t, b] : sizes) InChild([t = t, b = b] { SizeRow(t, b); });
    std::printf("\nGrowth at 16 tracks: whole-score layout (median), building by appending bars (one run)\n\n");
    std::printf("| tracks x bars | layout | layout per 1,000 track bars | append all | append per bar |\n");
    std::printf("|---|---|---|---|---|\n");
    const std::vector<int> growth = quick ? std::vector<int>{100, 300} : std::vector<int>{100, 300, 1000, 3000};
    for (int b : growth) InChild([b] { GrowthRow(16, b, true); });
    if (quick) return 0;
    std::printf("\nWhole-score layout by tracks at 1,000 bars (median)\n\n");
    std::printf("| tracks x bars | layout | layout per 1,000 track bars |\n|---|---|---|\n");
    for (int t : {4, 8, 16, 32, 64}) InChild([t] { GrowthRow(t, 1000, false); });
    return 0;
}
