#include "model/AllotmentTask.h"

#include <utility>

#include "libraries/AllotLib.h"
#include "model/Score.h"

CAllotmentTask::CAllotmentTask(SpacingTable& t) : table(t), saved(t) {}

bool CAllotmentTask::Prepare() {
    saved = table;
    if (!SpacingDialog() || !SpacingDialog()(table, nullptr)) {
        table = saved;
        return false;
    }
    return true;
}

void CAllotmentTask::SwapSnapshot() {
    std::swap(table, saved);
    CCruise::SwapSnapshot();
}

bool CAllotmentTask::Perform() {
    // Every bar, system and page may move: undo puts the whole layout back with the settings.
    return SaveAndLayOutWholeScore();
}
