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
