// A velocity drag in the MIDI data view of a large score: 16 tracks x 1,000 bars, four quarter
// notes in every bar of every track, in a score window (offscreen) showing a late page with the
// velocity graphs under its staves; the first head of that page's first bar is dragged up and
// down its graph, a velocity step at each move, each step repainting the head's column. Prints
// the mean time per move step (the press, which saves the system's bars, and the release
// counted in), and, in the same run, the late page drawn whole into a picture as the score and
// as the velocity view, in ms (medians of five).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchScore.h"
#include "BenchWindow.h"
#include "framework/Clock.h"
#include "framework/Gdi.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 200;

double PagePaint(CPage* page) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        CBitmap picture;
        const auto a = Clock::now();
        DrawPageToPicture(page, picture);
        times.push_back(bench::Since(a));
    }
    return bench::Median(times);
}

}  // namespace

int main() {
    fw::EnsureGraphics();
    bench::StartNotation();
    fw::clocktest::SetManual(1000);
    fw::uitest::Session session;
    auto doc = std::make_unique<CZelDoc>();
    CScore* score = doc->GetScore();
    if (!score->BuildSkeleton(1000, 16)) {
        std::fprintf(stderr, "bench_data_drag: the score could not be built\n");
        return 1;
    }
    bench::FillQuarterNotes(*score);
    score->RecalcLayout(0);
    auto wnd = bench::OpenScoreWindow(*doc, "bench_data_drag");
    if (!wnd) return 1;
    const int pageIndex = std::max(0, score->GetPageCount() - 2);
    CPage* page = score->GetPage(pageIndex);
    const double scorePaint = PagePaint(page);

    MidiDataBox().Start();
    MidiDataBox().Show(true);
    MidiDataBox().SelectKind(2);
    score->RecalcLayout(0);
    doc->InvalidatePanes();
    fw::uitest::RunUntilIdle();
    page = score->GetPage(pageIndex);
    const double dataPaint = PagePaint(page);
    doc->SetCurrentPage(pageIndex);
    fw::uitest::RunUntilIdle();
    CPagePane* pane = wnd->GetView()->GetPane(0);
    if (pane->GetPageNumber() != pageIndex) {
        pane->SetPageNumber(pageIndex);
        pane->InvalidateAll();
        fw::uitest::RunUntilIdle();
    }
    CLine* line = page && page->GetSystemCount() > 0 ? page->GetLine(0) : nullptr;
    CBar* bar = line && line->GetBarCount() > 0 ? score->GetBar(line->GetFirstBarIndex()) : nullptr;
    if (!bar) {
        std::fprintf(stderr, "bench_data_drag: no late bar\n");
        return 1;
    }
    CTrkBar* tb = score->GetTrkBar(0, bar->GetIndex());
    CNote* hit = nullptr;
    for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255 && !hit; it = it->NextItem())
        if (it->IsNote() && !it->IsRemoved()) hit = static_cast<CNote*>(it);
    RECT graph{};
    tb->GetRect(&graph);
    if (!hit) return 1;
    const RECT paper = page->GetPaperRect();
    const POINT start{bar->TickToLinearX(hit->TimeField()) + 1 - paper.left, (graph.top + graph.bottom) / 2 - paper.top};
    std::vector<POINT> way{start};
    // Up and down in turn, ending one step up: the velocity ends one higher, one undo entry.
    for (int i = 0; i < kSteps; ++i) way.push_back(POINT{start.x, way.back().y + ((i % 2) ? 3 : -3)});
    way.push_back(POINT{start.x, way.back().y - 3});
    hit->Head(0)->SetByte(NoteHead::kVelocity, 64);
    const int before = hit->Head(0)->Byte(NoteHead::kVelocity);
    fw::uitest::Move(pane, int(start.x), int(start.y));
    const auto a = Clock::now();
    fw::uitest::Drag(pane, way);
    fw::uitest::RunUntilIdle();
    const double dragMs = bench::Since(a);
    std::printf("Velocity drag in bar %d of %d (page %d of %d), %d tracks, %d move steps (and one): mean %.4f ms a step "
                "(press and release counted in); %d undo entry, velocity %d to %d\n",
                bar->GetIndex() + 1, score->GetBarCount(), pageIndex + 1, score->GetPageCount(), score->GetTrackCount(),
                kSteps, dragMs / kSteps, doc->GetUndoCount(), before, int(hit->Head(0)->Byte(NoteHead::kVelocity)));
    std::printf("DrawPage, page %d: %.2f ms as the score, %.2f ms as the velocity view\n", pageIndex + 1, scorePaint,
                dataPaint);
    wnd.reset();
    doc.reset();
    return 0;
}
