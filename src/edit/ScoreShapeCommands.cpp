// The makers of the operations that shape the score, put into the document's table.
#include "edit/BarTasks.h"
#include "edit/BarlineTasks.h"
#include "edit/Commands.h"
#include "edit/HeadTask.h"
#include "edit/JumperTask.h"
#include "edit/JustifyTask.h"
#include "edit/KeySigTask.h"
#include "edit/LayoutTasks.h"
#include "edit/MarkTask.h"
#include "edit/MeterTask.h"
#include "edit/MultiBarTask.h"
#include "edit/OttavaTask.h"
#include "edit/PlaybackTask.h"
#include "edit/PropertyTasks.h"
#include "edit/RebarTask.h"
#include "edit/TempoTask.h"
#include "edit/TimeCodeTask.h"
#include "model/TaskMakers.h"

namespace edit {

// Enters one maker per operation, each under its class's name as a string, so that code holding
// only the name can get a task without including the task's header. The entries exist only once
// this function has run, so it has to be called before any of these names is looked up.
void RegisterScoreShapeOperations() {
    // The lambda captures nothing and leaves the document argument unused: the task is made by its
    // default constructor and knows no document yet when it is returned. Each call allocates a new
    // task and returns it as a raw pointer, so ownership passes to whoever called the maker. The
    // written return type gives all the makers one signature; without it each lambda would return
    // a pointer to its own class.
    RegisterTaskMaker("CAddBarTask", [](CZelDoc&) -> CScoreTask* { return new CAddBarTask; });
    RegisterTaskMaker("CAddPageTask", [](CZelDoc&) -> CScoreTask* { return new CAddPageTask; });
    RegisterTaskMaker("CAddMeterTask", [](CZelDoc&) -> CScoreTask* { return new CAddMeterTask; });
    RegisterTaskMaker("CAddTempoTask", [](CZelDoc&) -> CScoreTask* { return new CAddTempoTask; });
    RegisterTaskMaker("CTimeCodeTask", [](CZelDoc&) -> CScoreTask* { return new CTimeCodeTask; });
    RegisterTaskMaker("CJumperTask", [](CZelDoc&) -> CScoreTask* { return new CJumperTask; });
    RegisterTaskMaker("CKeySigTask", [](CZelDoc&) -> CScoreTask* { return new CKeySigTask; });
    RegisterTaskMaker("CBarlineTask", [](CZelDoc&) -> CScoreTask* { return new CBarlineTask; });
    RegisterTaskMaker("CMultiBarTask", [](CZelDoc&) -> CScoreTask* { return new CMultiBarTask; });
    RegisterTaskMaker("CJustifyTask", [](CZelDoc&) -> CScoreTask* { return new CJustifyTask; });
    RegisterTaskMaker("CSplitSystemTask", [](CZelDoc&) -> CScoreTask* { return new CSplitSystemTask; });
    // The compiler checks the class but not the string: if this name and the next were swapped,
    // both lines would still build and each name would make the other's task.
    RegisterTaskMaker("CWrapBarTask", [](CZelDoc&) -> CScoreTask* { return new CWrapBarTask; });
    RegisterTaskMaker("CWrapLineTask", [](CZelDoc&) -> CScoreTask* { return new CWrapLineTask; });
    RegisterTaskMaker("CPageLayoutTask", [](CZelDoc&) -> CScoreTask* { return new CPageLayoutTask; });
    RegisterTaskMaker("COptimizeTask", [](CZelDoc&) -> CScoreTask* { return new COptimizeTask; });
    RegisterTaskMaker("CRespaceTask", [](CZelDoc&) -> CScoreTask* { return new CRespaceTask; });
    RegisterTaskMaker("CPageSizeTask", [](CZelDoc&) -> CScoreTask* { return new CPageSizeTask; });
    // Because every call makes a fresh object, a rebar starts with firstBar and lastOld at -1 and
    // its work vectors empty, with nothing left from an earlier run.
    RegisterTaskMaker("CRebarTask", [](CZelDoc&) -> CScoreTask* { return new CRebarTask; });
    RegisterTaskMaker("CRecalcLayoutTask", [](CZelDoc&) -> CScoreTask* { return new CRecalcLayoutTask; });
    RegisterTaskMaker("CAddOttavaTask", [](CZelDoc&) -> CScoreTask* { return new CAddOttavaTask; });
    RegisterTaskMaker("CEditDynamicTask", [](CZelDoc&) -> CScoreTask* { return new CEditDynamicTask; });
    RegisterTaskMaker("CEditCrescTask", [](CZelDoc&) -> CScoreTask* { return new CEditCrescTask; });
    RegisterTaskMaker("CEditGlissTask", [](CZelDoc&) -> CScoreTask* { return new CEditGlissTask; });
    RegisterTaskMaker("CEndingTask", [](CZelDoc&) -> CScoreTask* { return new CEndingTask; });
    RegisterTaskMaker("CHarpTask", [](CZelDoc&) -> CScoreTask* { return new CHarpTask; });
    RegisterTaskMaker("CAddBarreTask", [](CZelDoc&) -> CScoreTask* { return new CAddBarreTask; });
    RegisterTaskMaker("CEditGuitarFrameTask", [](CZelDoc&) -> CScoreTask* { return new CEditGuitarFrameTask; });
    RegisterTaskMaker("CEditPlaybackTask", [](CZelDoc&) -> CScoreTask* { return new CEditPlaybackTask; });
    RegisterTaskMaker("CEditExprTask", [](CZelDoc&) -> CScoreTask* { return new CEditExprTask; });
    RegisterTaskMaker("CCapoTask", [](CZelDoc&) -> CScoreTask* { return new CCapoTask; });
    RegisterTaskMaker("CBarNumTask", [](CZelDoc&) -> CScoreTask* { return new CBarNumTask; });
    RegisterTaskMaker("CHeadTask", [](CZelDoc&) -> CScoreTask* { return new CHeadTask; });
    RegisterTaskMaker("CRepeatTask", [](CZelDoc&) -> CScoreTask* { return new CRepeatTask; });
    RegisterTaskMaker("CBreakLineTask", [](CZelDoc&) -> CScoreTask* { return new CBreakLineTask; });
    RegisterTaskMaker("CEditEnclosureTask", [](CZelDoc&) -> CScoreTask* { return new CEditEnclosureTask; });
    RegisterTaskMaker("CEditMarkTask", [](CZelDoc&) -> CScoreTask* { return new CEditMarkTask; });
    // A further operation needs its header included above, as the conversion to CScoreTask*
    // requires the complete class, and a name not yet used in this list.
    RegisterTaskMaker("CArticulationsTask", [](CZelDoc&) -> CScoreTask* { return new CArticulationsTask; });
}

}  // namespace edit
