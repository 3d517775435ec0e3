// The scrub and bracket tools on large scores. Scrub: one pointer step (a new time under the
// pointer, every head of the range started or stopped) over eight bars of two dense staves (a
// grand staff, four-note chords on every sixteenth) pressed in the ninth bar, with Shift.
// Bracket: the bracket tool's start on a score of 64 tracks x 1,000 bars (four quarter notes in
// every bar of every track) shown in its window, after the idle turns the program runs before a
// press can come, whose snapshot is the whole score; its change (a band over the first two staves
// released: a hooked bracket over them in every system), and the undo and redo exchanges, 20
// times, each run's redo undone again untimed so that every run starts from the same score.
// Prints medians (and the worst of the bracket's runs) in ms, the page faults of the first start,
// the run that took longest and the process's peak memory. Under ZEL_BENCH_CALLGRIND the series
// are 2 the start, 3 the undo, 4 the redo and 5 the change.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchScore.h"
#include "BenchWindow.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/MidiOut.h"
#include "model/Page.h"
#include "model/Track.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"
#include "view/BendBracketHarpTools.h"
#include "view/ScrubNotes.h"
#include "view/ToolState.h"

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

class CountSends : public MidiSender {
public:
    bool SendPatch(int, int, std::int32_t, int) override { return true; }
    bool SendRecord(int, int, int, int) override { return true; }
    bool SendMessage3(int, int, int, int) override {
        ++sent;
        return true;
    }
    long sent = 0;
};

// Notes of `heads` heads on every `step` ticks of every bar of the tracks.
void Fill(CScore& score, int tracks, int step, int heads) {
    std::vector<std::uint8_t> bytes(CRawNote::kHeads + heads * NoteHead::kSize, 0);
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            tb->SetCurrent();
            for (int q = 0; q * step < 1920; ++q) {
                std::fill(bytes.begin(), bytes.end(), 0);
                CNote* note = CNote::Construct(bytes.data());
                note->SetHeadCountField(heads);
                note->CBaseItem::SetSize(std::int16_t(bytes.size()));
                note->SetNoteValue(step == 120 ? 5 : 3);
                note->SetTimeField(std::int16_t(q * step));
                note->SetPositionField(std::int16_t(q * step * 1024 / 1920));
                for (int h = 0; h < heads; ++h) {
                    NoteHead* head = note->Head(h);
                    head->SetPosition(q % 4 - 2 + 2 * h);
                    head->SetPitch(60 + q % 12 + 4 * h);
                    head->SetByte(NoteHead::kVelocity, 64);
                    head->SetDuration(std::uint16_t(step));
                }
                if (CBarItem* placed = tb->InsertCopy(note)) placed->LayoutChord();
            }
        }
}
}  // namespace

int main() {
    fw::EnsureGraphics();
    InitDrawing();
    RegisterTrackClass();
    RegisterNotationClasses();
    CountSends sends;
    SetTheMidi(&sends);
    {
        CZelDoc doc;
        CScore* own = doc.score;
        CScore score(&doc);
        if (!score.BuildSkeleton(16, 2)) return 1;
        Fill(score, 2, 120, 4);
        score.RecalcLayout(0);
        doc.score = &score;
        // Pressed in bar 8 of the upper staff: the range holds bars 0 to the end of its system.
        ScoreLocation at = doc.location;
        score.LocatePoint(score.GetBar(8)->GetLeft() + 2, score.GetTrkBar(0, 8)->GetStaff()->GetReferenceY(), &at);
        at.trackIndex = 0;
        at.barIndex = 8;
        std::vector<double> steps;
        ScrubNotes scrub(score, at, POINT{0, 0}, 2);
        CBar* bar = score.GetBar(8);
        const int y = score.GetTrkBar(0, 8)->GetStaff()->GetReferenceY();
        for (int i = 0; i < 41; ++i) {
            const POINT p{LONG(bar->FractionToX(i * 25)), LONG(y)};
            const auto start = std::chrono::steady_clock::now();
            scrub.Step(p);
            steps.push_back(bench::Since(start));
        }
        scrub.Walk(true);
        doc.score = own;
        std::printf("Scrub step over bars 0-%d of two staves of 4-note chords on sixteenths: %.3f ms (%ld sends)\n",
                    score.GetBar(8)->GetLine() ? score.GetBar(8)->GetLine()->GetLastBar() : 8, bench::Median(steps), sends.sent);
    }
    CZelDoc doc;
    CScore* own = doc.score;
    CScore score(&doc);
    if (!score.BuildSkeleton(1000, 64)) {
        std::fprintf(stderr, "bench_erasetools: the score could not be built\n");
        return 1;
    }
    Fill(score, 64, 480, 1);
    score.RecalcLayout(0);
    doc.score = &score;
    // The score shown in its window, and the idle turns the program's event loop runs once the
    // page shows, before the first press can come (they ready the memory the first snapshot
    // fills, as after an open).
    auto wnd = bench::OpenScoreWindow(doc, "bench_erasetools");
    if (!wnd) return 1;
    bench::Timings turns;
    for (bool more = true; more;) turns.Run([&] { more = doc.DoIdleWork(); });
    g_toolState.tool = CBracketTool::kToolId;
    g_toolState.button = 9;
    // The band, in the page's units: pressed above the first staff's top line in bar 1, released
    // below the second staff's bottom line.
    CBar* bandBar = score.GetBar(1);
    const LONG bandX = LONG(bandBar->FractionToX(500));
    const POINT press{bandX, LONG(score.GetTrkBar(0, 1)->GetStaff()->PositionToY(4))};
    const POINT release{bandX, LONG(score.GetTrkBar(1, 1)->GetStaff()->PositionToY(-4))};
    const long before = PeakKb();
    bench::Timings snapshot, undo, redo, change;
    long firstFaults = 0;
    int bracketed = 0;
    for (int run = 0; run < 20; ++run) {
        CBracketTool tool;
        const long faults = Faults();
        snapshot.Run([&] { tool.Start(&doc, nullptr, CBracketTool::kNameId); });
        if (run == 0) firstFaults = Faults() - faults;
        change.Run([&] {
            tool.start = press;
            tool.current = release;
            tool.moved = 1;
            tool.EndItemDrag();
        });
        if (run == 0)
            for (int s = 0; s < score.GetLineCount(); ++s)
                bracketed += score.GetLine(s)->GetStaff(0)->GetBracketKind(0) == CBracketTool::KindOfButton(9) ? 1 : 0;
        undo.Run([&] { tool.SwapSnapshot(); });
        redo.Run([&] { tool.SwapSnapshot(); });
        tool.SwapSnapshot();
    }
    const long after = PeakKb();
    wnd.reset();
    doc.score = own;
    std::printf("%zu idle turns after the score showed, %s each\n", turns.Count(), turns.Summary().c_str());
    std::printf("Bracket tool's snapshot of 64 tracks x 1000 bars, 20 runs: start %s\n", snapshot.Summary().c_str());
    std::printf("  change (a bracket over the first two staves in %d of %d systems) %s\n", bracketed, score.GetLineCount(),
                change.Summary().c_str());
    std::printf("  undo exchange %s\n  redo exchange %s (goal: worst under 16 ms)\n", undo.Summary().c_str(),
                redo.Summary().c_str());
    std::printf("page faults of the first start: %ld; the slowest start in processor time: run %zu\n", firstFaults,
                snapshot.WorstCpuRun() + 1);
    std::printf("peak memory %ld kB before, %ld kB after\n", before, after);
    return 0;
}
