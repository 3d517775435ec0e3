// The graphic window on a large score: 16 tracks x 1,000 bars, the shown track with ten notes a
// bar (10,000 notes). Opening the window (made, titled, shown and painted), and a zoom step of
// the time ruler with the redraw of all six panes. A page paint of the roll scrolled a page at a
// time, and an edit: a step of a Draw drag re-pitching a note with its redraw. The velocity lane
// scrolled a page at a time, and a freehand velocity stroke across all 1,000 bars: its steps and
// the writing at its release. Beside them in the same run, bench_draw's page paint: a late page
// of 64 tracks x 1,000 bars of quarter notes drawn into a picture. The median of each in ms; the
// goal is under 16 ms a frame. With ZEL_BENCH_PROFILE=release only the stroke's release and its
// redraw are collected under `valgrind --tool=callgrind --collect-atstart=no`. With
// ZEL_BENCH_SAVE=PREFIX the score is saved after the drag to PREFIX-drag.zel and after the
// stroke to PREFIX-stroke.zel, and the lane's picture after its page scrolls, after the stroke
// and with the first half of the notes selected to PREFIX-lane-pages.png, -lane-stroke.png and
// -lane-selected.png, so that two builds' results can be compared byte for byte.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "BenchScore.h"
#include "framework/Clock.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/RawNote.h"
#include "platform/ChkBit.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "sequencer/ControllerView.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/TimeRulerView.h"

int main() {
    fw::EnsureGraphics();
    InitDrawing();
    RegisterTrackClass();
    RegisterNotationClasses();
    fw::clocktest::SetManual(1000);
    fw::uitest::Session session;
    CZelDoc doc;
    CScore& score = *doc.GetScore();
    if (!score.BuildSkeleton(1000, 16)) {
        std::fprintf(stderr, "bench_piano_roll: the score could not be built\n");
        return 1;
    }
    bench::FillQuarterNotes(score);
    // The shown track: ten notes a bar, climbing and falling over two octaves.
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CTrkBar* tb = score.GetTrkBar(0, b);
        tb->SetCurrent();
        for (int i = 0; i < 10; ++i) {
            PerformanceEvent e;
            e.time = i * 192;
            e.duration = 180;
            e.key = std::uint8_t(48 + (b + i * 3) % 24);
            e.byte9 = 90;
            tb->AddPerformanceNote(e);
        }
    }
    doc.MakeCurrent();
    doc.location.trackIndex = 0;
    GraphicWindow holder;
    const auto opening = std::chrono::steady_clock::now();
    if (!holder.Create(nullptr)) {
        std::fprintf(stderr, "bench_piano_roll: the graphic window could not be made\n");
        return 1;
    }
    holder.SetTitle(&doc);
    holder.Show();
    fw::uitest::RunUntilIdle();
    const double opened = bench::Since(opening);
    CPianoRollViewFrame* frame = holder.GetFrame();
    // A roll of about 1,000 x 500 pixels, two octaves of notes in view.
    frame->MoveWindow(0, 0, 1100, 900);
    fw::uitest::RunUntilIdle();
    CPianoRollView* roll = frame->GetPianoRoll();
    roll->SetTopNote(74);
    fw::uitest::RunUntilIdle();
    RECT client;
    roll->GetClientRect(&client);
    // Shown again after a hide: titled, its panes given the document, painted.
    std::vector<double> reshown;
    for (int i = 0; i < 5; ++i) {
        holder.Hide();
        fw::uitest::RunUntilIdle();
        const auto start = std::chrono::steady_clock::now();
        holder.SetTitle(&doc);
        holder.Show();
        fw::uitest::RunUntilIdle();
        reshown.push_back(bench::Since(start));
    }
    // The ruler's zoom buttons, in and out by turns from 50 pixels a quarter, each step with the
    // redraw of the six panes.
    std::vector<double> zooms;
    for (int i = 0; i < 40; ++i) {
        const UINT command = (i / 4) % 2 ? CPianoRollViewFrame::kHZoomOut : CPianoRollViewFrame::kHZoomIn;
        const int was = frame->GetTimeRuler()->GetZoom();
        const auto start = std::chrono::steady_clock::now();
        // As the button announces its press to the splitter it sits in.
        frame->Splitter().SendMessage(WM_COMMAND, MAKEWPARAM(command, CChkBit::kHilite), 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                if (CWnd* pane = frame->Splitter().GetPane(r, c)) {
                    pane->Invalidate();
                    pane->UpdateWindow();
                }
        zooms.push_back(bench::Since(start));
        if (frame->GetTimeRuler()->GetZoom() == was) std::fprintf(stderr, "bench_piano_roll: a zoom step did not zoom\n");
    }
    frame->GetTimeRuler()->SetZoom(50);
    fw::uitest::RunUntilIdle();
    std::printf("graphic window on 16 tracks x 1,000 bars: opened and painted %.2f ms, shown again %.2f ms (median "
                "of 5); a ruler zoom step with the six panes redrawn %.2f ms (median of 40)\n",
                opened, bench::Median(reshown), bench::Median(zooms));

    std::vector<double> pages;
    for (int i = 0; i < 40; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame->Splitter().ScrollPanes(frame->GetTimeRuler(), SB_PAGERIGHT, -1, 0, true);
        roll->Invalidate();
        roll->UpdateWindow();
        pages.push_back(bench::Since(start));
    }
    // Far into the score, a Draw drag up and down over one note, a step at a time.
    roll->SetDrawTool();
    PianoRollHit hit;
    int x = -1, y = -1;
    for (int px = 5; px < client.right && x < 0; px += 3)
        for (int py = 2; py < client.bottom && x < 0; py += 2)
            if (roll->HitTestNote(POINT{px, py}, &hit) == 2) x = px, y = py;
    std::vector<double> steps;
    if (x >= 0) {
        fw::uitest::Press(roll, x, y);
        fw::uitest::RunUntilIdle();
        for (int i = 0; i < 40; ++i) {
            const int to = y + ((i / 4) % 2 ? -1 : 1) * roll->KeyHeight() * (i % 4);
            const auto start = std::chrono::steady_clock::now();
            fw::uitest::Move(roll, x, to);
            fw::uitest::RunUntilIdle();
            roll->UpdateWindow();
            steps.push_back(bench::Since(start));
        }
        fw::uitest::Release(roll, x, y);
        fw::uitest::RunUntilIdle();
    }
    const char* savePrefix = std::getenv("ZEL_BENCH_SAVE");
    const auto save = [&](const char* step) {
        if (savePrefix && !doc.OnSaveDocument((std::string(savePrefix) + "-" + step + ".zel").c_str()))
            std::fprintf(stderr, "bench_piano_roll: the score could not be saved\n");
    };
    const auto savePicture = [&](CWnd* pane, const char* name) {
        if (savePrefix && !pane->SaveImage(std::string(savePrefix) + "-" + name + ".png"))
            std::fprintf(stderr, "bench_piano_roll: the picture could not be saved\n");
    };
    save("drag");
    std::printf("piano roll of %ldx%ld pixels, 10,000 notes on 16 tracks x 1,000 bars: page scroll and paint %.2f ms, "
                "drag step %.2f ms (medians of 40)\n",
                long(client.right), long(client.bottom), bench::Median(pages), bench::Median(steps));
    if (steps.empty()) std::fprintf(stderr, "bench_piano_roll: no note to drag in view\n");

    // The velocity lane: a page at a time from the start.
    CControllerView* lane = frame->GetControllerView();
    frame->Splitter().ScrollPanes(frame->GetTimeRuler(), SB_LEFT, -1, 0, true);
    fw::uitest::RunUntilIdle();
    std::vector<double> lanePages;
    for (int i = 0; i < 40; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame->Splitter().ScrollPanes(frame->GetTimeRuler(), SB_PAGERIGHT, -1, 0, true);
        lane->Invalidate();
        lane->UpdateWindow();
        lanePages.push_back(bench::Since(start));
    }
    savePicture(lane, "lane-pages");
    // The whole score in the lane's width: one pixel a quarter note, 4,000 pixels.
    frame->Splitter().ScrollPanes(frame->GetTimeRuler(), SB_LEFT, -1, 0, true);
    frame->MoveWindow(0, 0, 4200, 900);
    frame->GetTimeRuler()->SetZoom(1);
    fw::uitest::RunUntilIdle();
    RECT laneClient;
    lane->GetClientRect(&laneClient);
    const int width = int(laneClient.right) - 2, rows = std::max(1, int(laneClient.bottom) - 2);
    std::vector<double> strokeSteps;
    fw::uitest::Press(lane, 1, rows / 2);
    fw::uitest::RunUntilIdle();
    for (int x = 9; x < width; x += 8) {
        const auto start = std::chrono::steady_clock::now();
        fw::uitest::Move(lane, x, 1 + (x / 8) % rows);
        fw::uitest::RunUntilIdle();
        strokeSteps.push_back(bench::Since(start));
    }
    const char* profiled = std::getenv("ZEL_BENCH_PROFILE");
    const bool profileRelease = profiled && std::strcmp(profiled, "release") == 0;
    const auto release = std::chrono::steady_clock::now();
    if (profileRelease) CALLGRIND_TOGGLE_COLLECT;
    fw::uitest::Release(lane, width, rows / 2);
    fw::uitest::RunUntilIdle();
    lane->UpdateWindow();
    if (profileRelease) CALLGRIND_TOGGLE_COLLECT;
    const double written = bench::Since(release);
    save("stroke");
    savePicture(lane, "lane-stroke");
    if (savePrefix) {
        // Selected stems over unselected ones and under them, at one pixel a quarter note.
        doc.GetSelection()->SelectSpan(0, 0, 0, 0, score.GetBarCount() / 2, 512, true);
        lane->Invalidate();
        lane->UpdateWindow();
        savePicture(lane, "lane-selected");
    }
    std::printf("velocity lane of %ldx%ld pixels: page scroll and paint %.2f ms (median of 40); a stroke across "
                "1,000 bars (%d pixels): step %.2f ms (median of %zu), writing 10,000 velocities and the redraw %.2f ms\n",
                long(client.right), long(laneClient.bottom), bench::Median(lanePages), width, bench::Median(strokeSteps),
                strokeSteps.size(), written);

    // bench_draw's page paint in the same run: its late page of 64 tracks x 1,000 bars.
    CZelDoc pageDoc;
    CScore& big = *pageDoc.GetScore();
    if (!big.BuildSkeleton(1000, 64)) {
        std::fprintf(stderr, "bench_piano_roll: the page score could not be built\n");
        return 1;
    }
    bench::FillQuarterNotes(big);
    big.RecalcLayout(0);
    const int pageIndex = std::max(0, big.GetPageCount() - 2);
    std::vector<double> paints;
    for (int run = 0; run < 5; ++run) {
        CBitmap picture;
        const auto start = std::chrono::steady_clock::now();
        DrawPageToPicture(big.GetPage(pageIndex), picture);
        paints.push_back(bench::Since(start));
    }
    std::printf("beside it, DrawPage, 64 tracks x 1000 bars, page %d of %d: %.2f ms (median of 5)\n", pageIndex + 1,
                big.GetPageCount(), bench::Median(paints));
    return 0;
}
