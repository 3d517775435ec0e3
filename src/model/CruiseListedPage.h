// Whether the current page is one a walk listed whole already, written out where it is asked:
// for every note and every track bar a walk over the whole score changes.
#pragma once

#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/ScoreDocument.h"

[[gnu::always_inline]] inline bool CCruise::CurrentPageListedWhole() const {
    const CZelDoc* doc = g_model.currentDoc;
    const CPage* current = g_model.currentPage;
    return doc && current && DocRedrawTask(doc) == this && ListedWholeByWalk(current->GetIndex());
}

[[gnu::always_inline]] inline bool CCruise::WalkedBarPassesOverPlainNotes() {
    // WalkedBarStands, read in line.
    if (!madeCurrent.Stand(trkBar)) return false;
    const CZelDoc* doc = g_model.currentDoc;
    const CPage* current = g_model.currentPage;
    if (!doc || !current || DocRedrawTask(doc) != this) return false;
    const int index = current->GetIndex();
    if (!ListedWholeByWalk(index)) return false;
    // The walk's track bar page index, as TrkBarPageIndex gives it while the bar stands: the
    // one noted with the making current, which the walk keeps as curPage too. Where the two
    // differ (a making current again in the hook left it to be looked up), it is asked whole.
    if (madeCurrent.pageIndex != curPage) return PassesOverPlainNotesOf(trkBar);
    if (curPage != index) return false;
    // A page found listed whole stays so (see ListsPageWhole), asked here before the call.
    return (std::size_t(index) < pagesFoundWhole.size() && pagesFoundWhole[std::size_t(index)]) || ListsPageWhole(*current);
}
