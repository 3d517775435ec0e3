// What the benchmarks that work in a score window share: the document shown page by page at
// 100 % in an offscreen score window of the program's first size, made and settled.
#pragma once
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/UiTest.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "model/ViewInterface.h"
#include "view/PagePane.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace bench {

// The window, or null with a message naming the benchmark when it could not be made.
inline std::unique_ptr<CZelWnd> OpenScoreWindow(CZelDoc& doc, const char* benchmark) {
    // The program's start-up tells the document which pages its views show.
    AppOps().lastShownPage = [](CZelDoc* shown) { return shown && shown->view ? shown->view->LastShownPage() : -1; };
    doc.location.arrangementMode = 0;
    doc.SetZoom(100, false);
    auto wnd = std::make_unique<CZelWnd>();
    if (!wnd->Create(nullptr, RECT{0, 0, 820, 620}, &doc)) {
        std::fprintf(stderr, "%s: the score window could not be made\n", benchmark);
        return nullptr;
    }
    fw::uitest::RunUntilIdle();
    return wnd;
}

// The window's first pane turned to the page (the document's current page), settled.
inline CPagePane* ShowPage(CZelDoc& doc, CZelWnd& wnd, int pageIndex) {
    doc.SetCurrentPage(pageIndex);
    fw::uitest::RunUntilIdle();
    CPagePane* pane = wnd.GetView()->GetPane(0);
    if (pane->GetPageNumber() != pageIndex) {
        pane->SetPageNumber(pageIndex);
        pane->InvalidateAll();
        fw::uitest::RunUntilIdle();
    }
    return pane;
}

// The bars of the page, in order.
inline std::vector<CBar*> BarsOnPage(CScore& score, const CPage* page) {
    std::vector<CBar*> bars;
    for (int b = 0; page && b < score.GetBarCount(); ++b)
        if (score.GetBar(b)->GetPage() == page) bars.push_back(score.GetBar(b));
    return bars;
}

}  // namespace bench
