/*
 * Fills the tables through which commands reach the edit operations without naming their classes.
 * Each maker pairs a text key with a small function that builds a new task and returns it as a
 * CScoreTask pointer, so the code that looks a key up needs none of the task headers included
 * here. Copying the selection and editing a library expression are not tasks: they go into
 * assignable hooks as plain functions. Nothing is edited while the tables are filled; tasks,
 * clipboard writers and dialogs come into being only when an entry is called.
 */
#include "edit/Commands.h"

#include "edit/BeamTask.h"
#include "edit/ClipboardWriter.h"
#include "edit/DeleteTask.h"
#include "edit/DrumExprTask.h"
#include "edit/EraseTasks.h"
#include "dialogs/ExprDlg.h"
#include "dialogs/LibraryDialogs.h"
#include "edit/ImprovTask.h"
#include "edit/IntervalTasks.h"
#include "edit/LineTasks.h"
#include "edit/MarkTasks.h"
#include "edit/ModifyTasks.h"
#include "edit/MoveTrackTask.h"
#include "edit/NoteChangeTasks.h"
#include "edit/PasteTask.h"
#include "edit/SlurTask.h"
#include "edit/TieTask.h"
#include "edit/TrackTask.h"
#include "edit/TupletTask.h"
#include "edit/SelectionTasks.h"
#include "edit/AttributeTasks.h"
#include "edit/TablatureTask.h"
#include "edit/NoteToRawTask.h"
#include "edit/NotateAsTask.h"
#include "edit/NotateTask.h"
#include "edit/PerformanceTasks.h"
#include "dialogs/SetupTrackTask.h"
#include "dialogs/TrackPropsDlg.h"
#include "model/TaskMakers.h"
#include "model/ZelDoc.h"

namespace edit {

// The lambdas capture nothing, so the entries stay usable after this function returns. A new
// operation needs its header above and its own line here, because creating the object and
// converting it to its base both take the complete class.
void RegisterOperations() {
    // The maker hands out a bare pointer and keeps no copy, so the object belongs to whoever
    // called the maker. The document argument goes unused: the task learns its document later. The
    // written return type gives every lambda the same signature although each creates a different
    // class.
    RegisterTaskMaker("CTransposeTask", [](CZelDoc&) -> CScoreTask* { return new CTransposeTask; });
    RegisterTaskMaker("CQuantizeTask", [](CZelDoc&) -> CScoreTask* { return new CQuantizeTask; });
    RegisterTaskMaker("CHumanizeTask", [](CZelDoc&) -> CScoreTask* { return new CHumanizeTask; });
    RegisterTaskMaker("CModifyTask", [](CZelDoc&) -> CScoreTask* { return new CModifyTask; });
    RegisterTaskMaker("CModifyCtrlTask", [](CZelDoc&) -> CScoreTask* { return new CModifyCtrlTask; });
    RegisterTaskMaker("CMoveTrackTask", [](CZelDoc&) -> CScoreTask* { return new CMoveTrackTask; });
    RegisterTaskMaker("CAddDrumExprTask", [](CZelDoc&) -> CScoreTask* { return new CAddDrumExprTask; });
    RegisterTaskMaker("CNoteToRawTask", [](CZelDoc&) -> CScoreTask* { return new CNoteToRawTask; });
    // The compiler does not compare the key with the class behind it. Between near twins such as
    // CNotateTask and CNotateAsTask, a slip would still build and would run the wrong operation.
    RegisterTaskMaker("CNotateTask", [](CZelDoc&) -> CScoreTask* { return new CNotateTask; });
    RegisterTaskMaker("CNotateAsTask", [](CZelDoc&) -> CScoreTask* { return new CNotateAsTask; });
    RegisterTaskMaker("CImprovTask", [](CZelDoc&) -> CScoreTask* { return new CImprovTask; });
    RegisterTaskMaker("CNudgeTask", [](CZelDoc&) -> CScoreTask* { return new CNudgeTask; });
    RegisterTaskMaker("CStemTask", [](CZelDoc&) -> CScoreTask* { return new CStemTask; });
    RegisterTaskMaker("CVisibleTask", [](CZelDoc&) -> CScoreTask* { return new CVisibleTask; });
    RegisterTaskMaker("CMuteTask", [](CZelDoc&) -> CScoreTask* { return new CMuteTask; });
    RegisterTaskMaker("CPlayVoiceTask", [](CZelDoc&) -> CScoreTask* { return new CPlayVoiceTask; });
    RegisterTaskMaker("CColorTask", [](CZelDoc&) -> CScoreTask* { return new CColorTask; });
    RegisterTaskMaker("COffsetTimeTask", [](CZelDoc&) -> CScoreTask* { return new COffsetTimeTask; });
    RegisterTaskMaker("CPctTask", [](CZelDoc&) -> CScoreTask* { return new CPctTask; });
    RegisterTaskMaker("CVoiceTask", [](CZelDoc&) -> CScoreTask* { return new CVoiceTask; });
    RegisterTaskMaker("CTablatureTask", [](CZelDoc&) -> CScoreTask* { return new CTablatureTask; });
    // One class serves Clear, Cut and the commands that strip beams, marks and duplicate heads.
    // DoItem branches on the task's name field, which this maker leaves as constructed, so the
    // command is chosen after the making. A new object per run also matters: an empty selection
    // sets undoable to 0, and neither SaveTrackBarRange nor Perform raises it again.
    RegisterTaskMaker("CDeleteTask", [](CZelDoc&) -> CScoreTask* { return new CDeleteTask; });
    RegisterTaskMaker("CEraseTask", [](CZelDoc&) -> CScoreTask* { return new CEraseTask; });
    RegisterTaskMaker("CEraseBarTask", [](CZelDoc&) -> CScoreTask* { return new CEraseBarTask; });
    RegisterTaskMaker("CErasePageTextTask", [](CZelDoc&) -> CScoreTask* { return new CErasePageTextTask; });
    RegisterTaskMaker("CEraseBracketTask", [](CZelDoc&) -> CScoreTask* { return new CEraseBracketTask; });
    RegisterTaskMaker("CTrackTask", [](CZelDoc&) -> CScoreTask* { return new CTrackTask; });
    RegisterTaskMaker("CSetupTrackTask", [](CZelDoc&) -> CScoreTask* { return new CSetupTrackTask; });
    // This key lacks the Task ending of the others because it follows the class name exactly.
    RegisterTaskMaker("CTrackProperties", [](CZelDoc&) -> CScoreTask* { return new CTrackProperties; });
    RegisterTaskMaker("CIntervalTask", [](CZelDoc&) -> CScoreTask* { return new CIntervalTask; });
    RegisterTaskMaker("CNewPitchTask", [](CZelDoc&) -> CScoreTask* { return new CNewPitchTask; });
    RegisterTaskMaker("CNewStaffTask", [](CZelDoc&) -> CScoreTask* { return new CNewStaffTask; });
    RegisterTaskMaker("CAddAcciTask", [](CZelDoc&) -> CScoreTask* { return new CAddAcciTask; });
    RegisterTaskMaker("CAddDotTask", [](CZelDoc&) -> CScoreTask* { return new CAddDotTask; });
    RegisterTaskMaker("CAddMarkTask", [](CZelDoc&) -> CScoreTask* { return new CAddMarkTask; });
    RegisterTaskMaker("CAddTieTask", [](CZelDoc&) -> CScoreTask* { return new CAddTieTask; });
    RegisterTaskMaker("CAddSlurTask", [](CZelDoc&) -> CScoreTask* { return new CAddSlurTask; });
    RegisterTaskMaker("CAddPedalTask", [](CZelDoc&) -> CScoreTask* { return new CAddPedalTask; });
    RegisterTaskMaker("CAddGroupTask", [](CZelDoc&) -> CScoreTask* { return new CAddGroupTask; });
    RegisterTaskMaker("CAddBendTask", [](CZelDoc&) -> CScoreTask* { return new CAddBendTask; });
    RegisterTaskMaker("CAddTupletTask", [](CZelDoc&) -> CScoreTask* { return new CAddTupletTask; });
    RegisterTaskMaker("CAddBeamTask", [](CZelDoc&) -> CScoreTask* { return new CAddBeamTask; });
    RegisterTaskMaker("CEnharmonicTask", [](CZelDoc&) -> CScoreTask* { return new CEnharmonicTask; });
    RegisterTaskMaker("CFlipTask", [](CZelDoc&) -> CScoreTask* { return new CFlipTask; });
    RegisterTaskMaker("CChangeDrumPitchTask", [](CZelDoc&) -> CScoreTask* { return new CChangeDrumPitchTask; });
    RegisterTaskMaker("CFillRestTask", [](CZelDoc&) -> CScoreTask* { return new CFillRestTask; });
    RegisterTaskMaker("CDurationTask", [](CZelDoc&) -> CScoreTask* { return new CDurationTask; });
    RegisterTaskMaker("CDrumTask", [](CZelDoc&) -> CScoreTask* { return new CDrumTask; });
    RegisterTaskMaker("CGlissTask", [](CZelDoc&) -> CScoreTask* { return new CGlissTask; });
    RegisterTaskMaker("CGraceTask", [](CZelDoc&) -> CScoreTask* { return new CGraceTask; });
    RegisterTaskMaker("CGroupBeamTask", [](CZelDoc&) -> CScoreTask* { return new CGroupBeamTask; });
    RegisterTaskMaker("CPasteTask", [](CZelDoc&) -> CScoreTask* { return new CPasteTask; });
    RegisterScoreShapeOperations();
    // The writer is a temporary, so each copy starts from the initial running state (no note seen,
    // previous voice -1) and not from what the last copy left. Cut must run this before its
    // CDeleteTask, which stores nothing on the clipboard itself and takes away the very items the
    // copy reads. A false result means that no new block was stored.
    CopySelectionOperation() = [](CZelDoc& doc) { return ClipboardWriter().Copy(doc); };
    // A library entry has no port, voice or track; its line controls show.
    ExpressionEntryDialog() = [](ExpressionDef& def) { return RunExpressionDialog(&def, -1, 0, 0, true, nullptr); };
    // The drum map, instrument, spacing and symbol-map libraries' dialogs.
    RegisterLibraryDialogs();
}

}  // namespace edit
