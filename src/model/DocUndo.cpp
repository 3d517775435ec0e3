// Running an edit operation (DoTask), the undo list that keeps performed operations, and the
// notices the document sends to its support windows.
#include <algorithm>
#include <chrono>

#include "framework/Exceptions.h"
#include "model/EditTask.h"
#include "model/DataGraph.h"
#include "model/PlaybackHooks.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kUndoSilentErrorCode = 1;  // a failure the user has already been told about
}

void CZelDoc::DoTask(CScoreTask* task) {
    if (!task) return;
    // An operation starts from every page laid out: its snapshot, its passes and the pagination
    // after it read them.
    if (score) {
        score->FinishPendingLayout();
        score->RenewStartTimes();
    }
    PushPort(nullptr);
    bool waiting = false;
    bool prepared = false;
    try {
        if (!task->Prepare()) {
            delete task;
        } else {
            prepared = true;
            StartWaitCursor(true);
            waiting = true;
            if (selection) selection->EmptyRedrawList();
            {
                PlayLockGuard playLock;
                // Text and signs measure through the current port: a click's operation has its
                // pane's, one from the menu or a key none, and without one a bar's respacing
                // took its syllables, and a new system its names, as 0 wide.
                MeasuringPortScope port;
                task->Perform();
            }
            // The value graphs' handles may point into track bars the edit moved or freed: the
            // repaint records them again.
            DataHandles().clear();
            if (!ShowInsertionPoint(location.barIndex, true)) task->Redraw();
            if (task->IsUndoable() && task->HasSnapshot()) {
                NotifyWindows(1, kHintTaskDone);
                PushUndo(task);
            } else {
                // The score changed without an entry: what the redo tail would swap in no
                // longer fits it, so the tail goes (the entries below stay).
                while (int(undoList.size()) > undoPosition) {
                    delete undoList.back();
                    undoList.pop_back();
                }
                delete task;
            }
        }
    } catch (const CException&) {
        // An operation that failed before it could take its snapshot has nothing to put back.
        if (prepared && task->HasSnapshot()) task->SwapSnapshot();
        // A task that was pushed before the failure stays owned by the list.
        if (std::find(undoList.begin(), undoList.end(), task) == undoList.end()) delete task;
        InvalidatePanes();
        if (g_platform.errorCode != kUndoSilentErrorCode) ReportErrorCode(g_platform.errorCode);
    }
    PopPort();
    if (waiting) StartWaitCursor(false);
}

void CZelDoc::PushUndo(CScoreTask* task) {
    while (int(undoList.size()) > undoPosition) {
        RetireUndo(undoList.back());
        undoList.pop_back();
    }
    if (undoPosition == kMaxUndo) {
        RetireUndo(undoList.front());
        undoList.erase(undoList.begin());
        --undoPosition;
    }
    undoList.insert(undoList.begin() + undoPosition, task);
    ++undoPosition;
    currentTask = task;
    NoteUndoStep();
    SetModified(true);
}

// An undo or redo takes the memory its exchange needs first: without it the score and the
// entry stay as they were (it can be undone or redone again once memory is back), and the user
// is told that memory ran out.
void CZelDoc::Undo() {
    if (undoPosition <= 0) return;
    CScoreTask* task = undoList[std::size_t(undoPosition - 1)];
    {
        PlayLockGuard playLock;
        if (task->PrepareExchange()) {
            --undoPosition;
            task->SwapSnapshot();
            task->undone ^= 1;
            NoteUndoStep();
            return;
        }
    }
    ReportErrorCode(kErrOutOfMemory);
}

void CZelDoc::Redo() {
    if (undoPosition >= int(undoList.size())) return;
    CScoreTask* task = undoList[std::size_t(undoPosition)];
    {
        PlayLockGuard playLock;
        if (task->PrepareExchange()) {
            ++undoPosition;
            task->SwapSnapshot();
            task->undone ^= 1;
            NoteUndoStep();
            return;
        }
    }
    ReportErrorCode(kErrOutOfMemory);
}

CScoreTask* CZelDoc::GetLastDoneTask() const {
    if (undoPosition <= 0 || undoList.empty()) return nullptr;
    return undoList[std::size_t(undoPosition - 1)];
}

void CZelDoc::DropNewestUndo() {
    if (undoList.empty()) return;
    CScoreTask* task = undoList.back();
    undoList.pop_back();
    undoPosition = std::min(undoPosition, int(undoList.size()));
    delete task;
}

void CZelDoc::ClearUndo() {
    std::vector<CScoreTask*> gone;
    gone.swap(undoList);
    undoPosition = 0;
    for (CScoreTask* task : gone) delete task;
    std::vector<CScoreTask*> retired;
    retired.swap(retiredUndo);
    for (CScoreTask* task : retired) delete task;
}

void CZelDoc::RetireUndo(CScoreTask* task) {
    // Without a view no idle turn comes; a few entries at most wait for one (edits faster than
    // the idle turns free the oldest at once).
    constexpr std::size_t kMostRetired = 4;
    if (!view) {
        delete task;
        return;
    }
    task->LeaveSteps();
    retiredUndo.push_back(task);
    if (retiredUndo.size() > kMostRetired) {
        delete retiredUndo.front();
        retiredUndo.erase(retiredUndo.begin());
    }
}

bool CZelDoc::FreeRetiredUndo(double milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!retiredUndo.empty()) {
        CScoreTask* task = retiredUndo.front();
        if (!task->FreeSomeTrackBars()) {
            delete task;
            retiredUndo.erase(retiredUndo.begin());
        }
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        if (spent.count() >= milliseconds) break;
    }
    return !retiredUndo.empty();
}

void CZelDoc::NotifyWindows(int target, int code) {
    // Targets 2 and 3 have no receiver; numbers outside 0-5 reach nobody.
    if (target < 0 || target > 5 || target == 2 || target == 3) return;
    if (const DocumentHintReceiver& receiver = DocumentHintTargets()[std::size_t(target)]) receiver(code);
}
