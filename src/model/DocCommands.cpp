// The document's command dispatch: every command that acts on one score, from the menus, the
// palettes, the page panes, the track view and the transport bar, and the update handlers that
// grey, check and name the File, Edit, Score and Measure entries.
#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/App.h"
#include "framework/Clipboard.h"
#include "framework/CmdUI.h"
#include "framework/Cursor.h"
#include "framework/StringTable.h"
#include "framework/View.h"
#include "framework/Window.h"
#include "model/ApplicationOps.h"
#include "model/DocumentStandIns.h"
#include "model/TextTask.h"
#include "model/EditTask.h"
#include "model/MenuUI.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Data.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/TaskMakers.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "libraries/FontLib.h"
#include "platform/PortLayer.h"
#include "libraries/LibrariesGlobals.h"

namespace {

// Bits of a TaskRow's flags, tested one by one in RunTaskRow. A row may join several: kIfSelected
// | kReselectOff | kActsOnNotes is 1 + 2 + 16 = 19.
enum : unsigned {
    kIfSelected = 1,     // nothing is made unless the selection holds an item
    kReselectOff = 2,    // the walk's reselect flag cleared after attach
    kLayoutChanged = 4,  // the operation changes the layout
    kWaitCursor = 8,     // the animated wait cursor runs until the operation is done
    // The kind of item the operation changes, where it changes one kind alone: over a selection
    // without any, the command says why it does nothing (the beam-group palette's beams too).
    kActsOnNotes = 16,
    kActsOnNotesOrRaw = 32,  // notes and performance notes
    kActsOnControllers = 64,
    kActsOnBeams = 128,
    // Mask of the four kind bits, 16 + 32 + 64 + 128 = 240. RunTaskRow searches the selection for
    // a fitting item when a row has a bit in it, so a new kind bit has to be joined here and given
    // its test in SelectionHoldsKind.
    kActsOnKind = kActsOnNotes | kActsOnNotesOrRaw | kActsOnControllers | kActsOnBeams,
};

// How a row's argument is found.
enum ArgKind { kArgConst, kArgId, kArgIdMinus, kArgButton, kArgButtonPlus32, kArgDrumEntry };

// One row turns a range of command ids, both ends included, into one operation: the class to make,
// the command id it is attached under and how its argument is found. The argument reaches the task
// only when it is a CCruise; for other tasks RunTaskRow drops it.
struct TaskRow {
    int first, last;
    const char* className;
    int commandId;  // 0 and above as given; -1 the id itself
    ArgKind argKind;
    int argValue;  // the constant, or what is subtracted from the id
    unsigned flags;
};

constexpr int kSelf = -1;

// Palette, internal and menu ids that make one operation.
const TaskRow kTaskRows[] = {
    {926, 926, "CImprovTask", 926, kArgConst, 0, 0},
    {1000, 1008, "CDurationTask", 4903, kArgIdMinus, 1000, kReselectOff},
    {1020, 1020, "CGraceTask", kSelf, kArgConst, 0, 0},
    {35709, 35709, "CGraceTask", kSelf, kArgConst, 0, 0},
    {1022, 1024, "CAddAcciTask", kSelf, kArgIdMinus, 1021, 0},
    {1530, 1533, "CNudgeTask", kSelf, kArgId, 0, kReselectOff},
    {2300, 2308, "CBarlineTask", kSelf, kArgId, 0, 0},
    {33224, 33224, "CBarlineTask", kSelf, kArgId, 0, 0},
    {2900, 2907, "CDrumTask", kSelf, kArgId, 0, 0},
    {4000, 4000, "CAddAcciTask", 4000, kArgButton, 0, 0},
    {4004, 4004, "CAddDotTask", 4004, kArgConst, 0, 0},
    {4007, 4007, "CAddMarkTask", 4007, kArgButton, 0, kIfSelected | kReselectOff},
    {4101, 4101, "CAddBarreTask", 4101, kArgConst, -1, 0},
    {4102, 4102, "CEditPlaybackTask", kSelf, kArgConst, 0, 0},
    {4111, 4111, "CEditPlaybackTask", kSelf, kArgConst, 0, 0},
    {4116, 4117, "CEditPlaybackTask", kSelf, kArgConst, 0, 0},
    {4103, 4103, "CEditDynamicTask", kSelf, kArgConst, 0, 0},
    {4104, 4104, "CEndingTask", kSelf, kArgConst, 0, 0},
    {4105, 4105, "CEditExprTask", kSelf, kArgConst, 0, 0},
    {4106, 4106, "CHarpTask", kSelf, kArgConst, 0, 0},
    {4110, 4110, "CRepeatTask", kSelf, kArgConst, 0, 0},
    {4114, 4114, "CEditGuitarFrameTask", kSelf, kArgConst, 0, 0},
    {4115, 4115, "CEditCrescTask", kSelf, kArgConst, 0, 0},
    {4118, 4118, "CEditEnclosureTask", kSelf, kArgConst, 0, 0},
    {4130, 4130, "CEditGlissTask", kSelf, kArgConst, 0, 0},
    {4200, 4200, "CAddAcciTask", 4200, kArgConst, -1, 0},
    {4201, 4201, "CEraseBarTask", kSelf, kArgConst, 0, 0},
    {4203, 4203, "CEraseBarTask", kSelf, kArgConst, 0, 0},
    {4202, 4202, "CEraseBracketTask", kSelf, kArgConst, 0, 0},
    {4205, 4205, "CErasePageTextTask", kSelf, kArgConst, 0, 0},
    {4206, 4206, "CTrackTask", kSelf, kArgId, 0, kWaitCursor | kLayoutChanged},
    {4312, 4312, "CTrackTask", kSelf, kArgId, 0, kWaitCursor | kLayoutChanged},
    {4300, 4300, "CBreakLineTask", 4300, kArgConst, 0, 0},
    {35803, 35803, "CCapoTask", kSelf, kArgId, 0, 0},
    {4310, 4311, "CAddPedalTask", kSelf, kArgIdMinus, 4310, kIfSelected},
    {4313, 4313, "CPctTask", kSelf, kArgConst, 0, 0},
    {4334, 4334, "CPctTask", kSelf, kArgConst, 1, 0},
    {4322, 4324, "CAddGroupTask", kSelf, kArgIdMinus, 4322, 0},
    {4801, 4803, "CPenTask", kSelf, kArgId, 0, kIfSelected | kReselectOff},
    {4810, 4821, "CPenTask", kSelf, kArgId, 0, kIfSelected | kReselectOff},
    {4830, 4835, "CPenTask", kSelf, kArgId, 0, kIfSelected | kReselectOff},
    {4903, 4903, "CHeadTask", kSelf, kArgButton, 0, kIfSelected | kReselectOff | kActsOnNotes},
    {4904, 4904, "CHeadTask", kSelf, kArgButtonPlus32, 0, kIfSelected | kReselectOff | kActsOnNotes},
    {51000, 51001, "CAddDrumExprTask", kSelf, kArgDrumEntry, 0, 0},
    {51002, 51002, "CChangeDrumPitchTask", 51002, kArgDrumEntry, 0, 0},
    // The Edit menu's operations.
    {4207, 4207, "CEraseTask", 4207, kArgConst, 0, 0},
    {57632, 57632, "CDeleteTask", 57632, kArgId, 0, 0},
    {57637, 57637, "CPasteTask", 57637, kArgConst, 0, 0},
    {32870, 32870, "CPasteTask", 32870, kArgConst, 1, 0},
    {57639, 57639, "CPasteTask", 57639, kArgConst, 2, 0},
    {32871, 32871, "CVisibleTask", kSelf, kArgConst, 0, 0},
    {32872, 32872, "CVisibleTask", kSelf, kArgConst, 1, 0},
    {32873, 32873, "CColorTask", 32873, kArgId, 0, 0},
    {32875, 32875, "CModifyCtrlTask", 32875, kArgId, 0, kActsOnControllers},
    {32876, 32876, "CMuteTask", kSelf, kArgConst, 1, 0},
    {32877, 32877, "CMuteTask", kSelf, kArgConst, 0, 0},
    {32878, 32878, "COffsetTimeTask", 32878, kArgId, 0, 0},
    // The Score menu's.
    {33000, 33000, "CAddPageTask", 33000, kArgConst, 1, kLayoutChanged},
    {33001, 33001, "CAddPageTask", 33001, kArgConst, 0, kLayoutChanged},
    {33002, 33002, "CPageLayoutTask", 33002, kArgConst, 0, 0},
    {33003, 33003, "CPageSizeTask", 33003, kArgConst, 0, 0},
    {33004, 33004, "CWrapLineTask", 33004, kArgConst, 1, 0},
    {33005, 33005, "CWrapLineTask", 33005, kArgConst, 0, 0},
    {33006, 33006, "COptimizeTask", 33006, kArgConst, 0, 0},
    {33007, 33008, "CTrackTask", kSelf, kArgId, 0, kWaitCursor | kLayoutChanged},
    {33009, 33009, "CSetupTrackTask", 33009, kArgConst, 0, 0},
    {33010, 33010, "CRespaceTask", 33010, kArgConst, 0, 0},
    {33011, 33011, "CRecalcLayoutTask", 33011, kArgConst, 0, 0},
    {33013, 33013, "CAllotmentTask", 33013, kArgConst, 0, 0},
    {33014, 33014, "CArticulationsTask", 33014, kArgConst, 0, 0},
    {33015, 33015, "CEngraverTask", 33015, kArgConst, 0, 0},
    {33018, 33018, "CTimeCodeTask", 33018, kArgConst, 0, 0},
    // The Measure menu's and their pop-up and edit ids.
    {34000, 34001, "CAddBarTask", kSelf, kArgId, 0, kLayoutChanged},
    {33225, 33225, "CAddBarTask", kSelf, kArgId, 0, kLayoutChanged},
    {33227, 33227, "CAddBarTask", kSelf, kArgId, 0, kLayoutChanged},
    {33463, 33463, "CAddBarTask", kSelf, kArgId, 0, kLayoutChanged},
    {34002, 34002, "CWrapBarTask", kSelf, kArgConst, 1, kLayoutChanged},
    {34003, 34003, "CWrapBarTask", kSelf, kArgConst, 0, kLayoutChanged},
    {34004, 34004, "CSplitSystemTask", 34004, kArgConst, 0, 0},
    {34005, 34005, "CKeySigTask", 34005, kArgConst, 1, kLayoutChanged},
    {34006, 34006, "CAddMeterTask", 34006, kArgConst, 0, kLayoutChanged},
    {34007, 34007, "CAddTempoTask", 34007, kArgConst, 0, 0},
    {34008, 34008, "CJumperTask", kSelf, kArgId, 0, 0},
    {4107, 4107, "CJumperTask", kSelf, kArgId, 0, 0},
    {34009, 34009, "CBarNumTask", kSelf, kArgId, 0, 0},
    {4100, 4100, "CBarNumTask", kSelf, kArgId, 0, 0},
    {34010, 34010, "CRebarTask", 34010, kArgConst, 0, 0},
    {34011, 34011, "CMultiBarTask", kSelf, kArgId, 0, 0},
    {4108, 4108, "CMultiBarTask", kSelf, kArgId, 0, 0},
    {34012, 34012, "CFillRestTask", 34012, kArgConst, 0, 0},
    {34013, 34013, "CJustifyTask", 34013, kArgConst, 0, 0},
    // The Note menu's.
    {35100, 35102, "CDeleteTask", kSelf, kArgId, 0, 0},
    {35010, 35025, "CIntervalTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotes},
    {35200, 35203, "CAddBeamTask", kSelf, kArgId, 0, 0},
    {35210, 35213, "CAddBeamTask", kSelf, kArgId, 0, 0},
    {4120, 4127, "CGroupBeamTask", 35201, kArgIdMinus, 4119, kActsOnBeams},
    {35300, 35300, "CAddTieTask", kSelf, kArgConst, 0, kIfSelected},
    {4006, 4006, "CAddTieTask", kSelf, kArgConst, 1, kIfSelected},
    {4908, 4908, "CDurationTask", kSelf, kArgConst, -2, 0},
    {4909, 4909, "CDurationTask", kSelf, kArgConst, -1, 0},
    {35304, 35304, "CGlissTask", kSelf, kArgConst, 0, kIfSelected},
    {35305, 35305, "CGlissTask", kSelf, kArgConst, 1, kIfSelected},
    {35400, 35400, "CFlipTask", kSelf, kArgId, 0, kReselectOff},
    {35404, 35404, "CFlipTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotes},
    {35500, 35501, "CFlipTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotes},
    {35401, 35403, "CEnharmonicTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotesOrRaw},
    {35600, 35600, "CNewStaffTask", kSelf, kArgConst, 0, 0},
    {35601, 35601, "CNewStaffTask", kSelf, kArgConst, 1, 0},
    {35000, 35000, "CTransposeTask", 35000, kArgConst, 35000, kLayoutChanged},
    {4912, 4913, "CTransposeTask", 35000, kArgId, 0, kLayoutChanged},
    {35001, 35001, "CModifyTask", 35001, kArgConst, 0, 0},
    {35002, 35002, "CHumanizeTask", 35002, kArgConst, 35002, 0},
    {35003, 35003, "CQuantizeTask", 35003, kArgConst, 0, 0},
    {35301, 35301, "CAddSlurTask", kSelf, kArgConst, 0, kIfSelected},
    {4005, 4005, "CAddSlurTask", kSelf, kArgConst, 1, kIfSelected},
    {35302, 35302, "CAddOttavaTask", kSelf, kArgId, 0, kIfSelected},
    {4325, 4326, "CAddOttavaTask", kSelf, kArgId, 0, kIfSelected},
    {4109, 4109, "CAddOttavaTask", kSelf, kArgId, 0, 0},
    {35303, 35303, "CAddTupletTask", kSelf, kArgConst, 1, kIfSelected},
    {1106, 1106, "CAddTupletTask", kSelf, kArgConst, 0, kIfSelected},
    {35503, 35503, "CStemTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotes},
    {35505, 35507, "CStemTask", kSelf, kArgId, 0, kReselectOff | kActsOnNotes},
    {35602, 35602, "CMoveTrackTask", kSelf, kArgConst, -1, kReselectOff},
    {35603, 35603, "CMoveTrackTask", kSelf, kArgConst, 1, kReselectOff},
    {35700, 35708, "CNotateAsTask", kSelf, kArgId, 0, 0},
    {35800, 35800, "CNotateTask", 35800, kArgConst, 0, kReselectOff},
    {35801, 35801, "CNoteToRawTask", 35801, kArgConst, 0, kReselectOff},
    {35802, 35802, "CTablatureTask", 35802, kArgConst, 0, 0},
    {35803, 35803, "CCapoTask", 35803, kArgConst, 0, 0},
    {35900, 35907, "CVoiceTask", kSelf, kArgIdMinus, 35900, 0},
    {35910, 35918, "CPlayVoiceTask", kSelf, kArgIdMinus, 35910, kIfSelected | kActsOnNotesOrRaw},
};

// Searches the table from the top and takes the first row whose range holds the id, so the order
// of rows decides where ranges overlap. The pointer leads into the static table and stays valid;
// null means that the id makes no operation through the table.
const TaskRow* FindRow(int id) {
    for (const TaskRow& r : kTaskRows)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

// The palette hook is tested before it is called, so without one the button counts as 0, and rows
// with kArgButton then pass 0 as their argument.
int Button() { return ChosenPaletteButton() ? ChosenPaletteButton()() : 0; }

// The style bar is shown (and can be hidden) only through what start-up put in.
bool StyleBarShown() {
    // The test of show belongs to the answer: callers that get true go on to call show(false)
    // without testing it again.
    const StyleBarOperations& bar = StyleBarOps();
    return bar.isShown && bar.show && bar.isShown();
}

// Both ends of a range count as inside, so a single id is written as a range with the same number
// twice, such as {4205, 4205}.
bool InRanges(int id, std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [a, b] : ranges)
        if (id >= a && id <= b) return true;
    return false;
}

// Sent to the windows by the Edit commands that change the selection directly, without an
// operation run through DoTask. OnCommandRange passes on the same number when it arrives as a
// command.
constexpr int kNotifyChanged = 4330;
// The status bar's words for a command that acts on the selection when nothing is selected, and
// when the selection holds nothing of the kind it acts on.
constexpr UINT kNothingSelectedText = 10049;
constexpr UINT kNothingToActOnText = 10050;

// A command that cannot act on the selection says in the main frame's status bar why it did
// nothing.
void ShowWhyNothing(UINT text) {
    // The cast gives null when there is no main window or it is not a frame; the command then does
    // nothing without a message.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame) return;
    frame->SetMessageText(text);
    // UpdateWindow has the bar paint its new text at once instead of waiting for the next paint
    // message.
    if (CWnd* bar = frame->GetDlgItem(CFrameWnd::kStatusBarId)) bar->UpdateWindow();
}

// Whether the selection walk of an operation (the selection's tracks and bars, the insertion
// point's voice or every voice) meets a selected item of the kind the row's flags name.
bool SelectionHoldsKind(const CZelDoc& doc, unsigned flags) {
    // Without a selection or a score there is nothing to search, and the answer is false, which
    // RunTaskRow takes as a reason not to make the operation.
    const CSelect* selection = doc.GetSelection();
    CScore* score = doc.GetScore();
    if (!selection || !score) return false;
    // The mask brings the voice into 0 to 7, the range compared with an item's voice field. It has
    // no effect on the search when allVoices is set.
    const int firstVoice = doc.location.voice & 7;
    const bool allVoices = doc.location.allVoices;
    // Tests the kind bits in a fixed order and answers for the first one set, so a row should
    // carry one kind bit, not two. The last return serves kActsOnControllers, the one bit left,
    // since RunTaskRow calls this only for rows with a kind bit.
    const auto acts = [flags](const CBarItem& item) {
        if (flags & kActsOnNotes) return item.IsNote();
        if (flags & kActsOnNotesOrRaw) return item.IsNoteOrRawNote();
        if (flags & kActsOnBeams) return item.IsBeam();
        return item.TypeCode() == CData::kController;
    };
    // The selection's extent is cut to the tracks and bars the score has: an upper track of 9 in a
    // score of 4 tracks becomes 3, and a lower bound under 0 starts at 0. Where the lower bound
    // ends above the upper one, the loops do not run and the answer is false.
    const int lastTrack = std::min<int>(selection->upper[kExtentTrack], score->GetTrackCount() - 1);
    const int lastBar = std::min<int>(selection->upper[kExtentBar], score->GetBarCount() - 1);
    for (int t = std::max<int>(selection->lower[kExtentTrack], 0); t <= lastTrack; ++t)
        for (int b = std::max<int>(selection->lower[kExtentBar], 0); b <= lastBar; ++b) {
            // Reset for each bar of a track. The lambda cannot end the walk over the items, so
            // once an item fits, found makes it skip the tests for the rest of the run; the return
            // below then ends the search.
            bool found = false;
            trkbar::ForEachLiveItem(score->GetTrkBar(t, b), [&](CBarItem* item) {
                if (!found && item->IsSelectedBit() && (allVoices || item->VoiceField() == firstVoice))
                    found = acts(*item);
            });
            if (found) return true;
        }
    return false;
}

}  // namespace

// --- making and running one operation -----------------------------------------------------------

bool CommandBuilt(int id) {
    // An id without a row counts as built, because it is carried out by a handler and not by an
    // operation made from the table. The update handlers added in InstallCommands grey an entry on
    // this answer.
    const TaskRow* row = FindRow(id);
    return !row || !OperationNotYetBuilt(row->className);
}

// Hands out copies of the rows' ranges, class names and command ids. A command id of -1 is passed
// on as it stands, so the reader has to put the id itself in its place, as RunTaskRow does.
std::vector<CommandRow> CommandRows() {
    std::vector<CommandRow> rows;
    for (const TaskRow& r : kTaskRows) rows.push_back({r.first, r.last, r.className, r.commandId});
    return rows;
}

// Finds the row, checks the selection against its flags, makes the task, attaches it with its
// command and argument and runs it. False means only that the id has no row; true is also returned
// when the command did nothing, so that callers take it as dealt with.
bool CZelDoc::RunTaskRow(int id) {
    const TaskRow* row = FindRow(id);
    if (!row) return false;
    // Tested before MakeTask, so that a command refused here leaves no task behind. A null
    // selection and an empty one are treated alike.
    if ((row->flags & kIfSelected) && (!selection || selection->GetItemCount() <= 0)) {
        ShowWhyNothing(kNothingSelectedText);
        return true;
    }
    // A command of one kind of item over a selection without any: no dialog, no undo entry.
    if ((row->flags & kActsOnKind) && !SelectionHoldsKind(*this, row->flags)) {
        // A row can have a kind bit without kIfSelected, so an empty selection may get this far.
        // For 35010 with nothing selected the text is 10049; with items selected but no note among
        // those searched it is 10050.
        const bool none = !selection || selection->GetItemCount() <= 0;
        ShowWhyNothing(none ? kNothingSelectedText : kNothingToActOnText);
        return true;
    }
    // The class is chosen by its name in the row, so a name has to match what MakeTask knows.
    CScoreTask* task = MakeTask(row->className, *this);
    if (!task) return true;  // its operation is not in the program yet
    // Several ids can share one command and differ in the argument. Id 1003 attaches CDurationTask
    // under 4903 with argument 1003 - 1000 = 3, while 35201 has kSelf and is attached under 35201
    // itself.
    const int command = row->commandId == kSelf ? id : row->commandId;
    int arg = 0;
    // Examples: 4122 with kArgIdMinus and 4119 gives 3; 4904 with palette button 5 gives 5 + 32 =
    // 37; 1022 gives 1022 - 1021 = 1. The button and the drum entry are read now, as the command
    // runs, and not when the table is built.
    switch (row->argKind) {
    case kArgConst: arg = row->argValue; break;
    case kArgId: arg = id; break;
    case kArgIdMinus: arg = id - row->argValue; break;
    case kArgButton: arg = Button(); break;
    case kArgButtonPlus32: arg = Button() + 32; break;
    case kArgDrumEntry: arg = location.drumEntry; break;
    }
    // A walking task takes the argument in Attach, while another task takes the command alone.
    // Clearing the reselect flag is also open to a CCruise only, so kReselectOff does nothing on a
    // row of another class.
    if (auto* cruise = dynamic_cast<CCruise*>(task)) {
        cruise->Attach(this, command, arg);
        if (row->flags & kReselectOff) cruise->SetReselect(false);
    } else {
        task->Attach(this, command);
    }
    // Set on any kind of task, and before DoTask, so that it is in place when the operation runs.
    if (row->flags & kLayoutChanged) task->SetLayoutChanged(true);
    if (row->flags & kWaitCursor) StartWaitCursor(true);
    // The task is not read again after this call. What follows looks at the row, which lives in
    // the static table whatever DoTask does with the task.
    DoTask(task);
    // An operation whose dialog was cancelled leaves DoTask without stopping the cursor.
    if (row->flags & kWaitCursor) StartWaitCursor(false);
    return true;
}

// --- the one entry ------------------------------------------------------------------------------

void CZelDoc::InstallCommands() {
    // The document's message map: the ranges whose commands it takes from the menus.
    static const std::pair<UINT, UINT> kRanges[] = {
        {32800, 32800}, {32802, 32803}, {57606, 57607}, {57632, 57632}, {57634, 57635}, {57637, 57637},
        {57639, 57639}, {57642, 57644}, {32870, 32878}, {32900, 32917}, {33000, 33019}, {34000, 34013},
        {35000, 35918}, {36000, 36020}, {36300, 36304}, {33403, 33403}, {4327, 4328}, {165, 166},
        {38000, 38012}, {4906, 4906}, {4302, 4306}, {2700, 2708}, {33362, 33365},
        // The erases that the page panes' pop-ups send to the main frame after a hit.
        {4201, 4203}, {4205, 4205}, {4207, 4207}};
    // These are the ids registered as commands of the document. OnCommandRange knows further ones,
    // such as 2505 and 4330, which reach it when it is called directly; an id that is to come from
    // a menu needs a range here as well as a branch or a table row.
    for (const auto& [first, last] : kRanges) AddCommandRange(first, last, [this](UINT id) { OnCommandRange(int(id)); });
    // An entry whose operation is not in the program yet stays grey whatever its handler says.
    const auto add = [this](int first, int last, void (CZelDoc::*handler)(CCmdUI*)) {
        // Update handlers are registered one id at a time, so a range becomes one registration per
        // id. The wrapper runs the menu's own handler first and then Enable(false) where the
        // operation is not built: in the other order the handler could switch the entry on again.
        for (int id = first; id <= last; ++id)
            fw::AddUpdateHandler(this, UINT(id), [this, handler](CCmdUI* ui) {
                (this->*handler)(ui);
                // The voices choose the current voice while nothing is selected.
                const int command = int(ui->m_nID);
                // This only lifts the greying for operations not built. Whether the voice entry is
                // enabled is still up to the menu's handler, which has run by now.
                const bool choosesVoice =
                    command >= 35900 && command <= 35907 && (!selection || selection->GetItemCount() <= 0);
                if (!CommandBuilt(command) && !choosesVoice) ui->Enable(false);
            });
    };
    // Ties the ids of each menu to its handler, apart from the command ranges above. A new entry
    // needs both: a range without a handler here has nothing to grey it, and a handler without a
    // range has no command behind it.
    add(57603, 57604, &CZelDoc::OnUpdateFileMenu);
    add(32800, 32800, &CZelDoc::OnUpdateFileMenu);
    add(32802, 32803, &CZelDoc::OnUpdateFileMenu);
    add(57606, 57607, &CZelDoc::OnUpdateFileMenu);
    add(57643, 57644, &CZelDoc::OnUpdateEditMenu);
    add(57637, 57637, &CZelDoc::OnUpdateEditMenu);
    add(57639, 57639, &CZelDoc::OnUpdateEditMenu);
    add(57642, 57642, &CZelDoc::OnUpdateEditMenu);
    add(32900, 32917, &CZelDoc::OnUpdateEditMenu);
    add(57634, 57635, &CZelDoc::OnUpdateEditMenu);
    add(57632, 57632, &CZelDoc::OnUpdateEditMenu);
    add(32870, 32878, &CZelDoc::OnUpdateEditMenu);
    add(33000, 33019, &CZelDoc::OnUpdateScoreMenu);
    add(34000, 34013, &CZelDoc::OnUpdateMeasureMenu);
    add(35000, 35918, &CZelDoc::OnUpdateNoteMenu);
    add(36000, 36020, &CZelDoc::OnUpdateOptionsMenu);
    add(36300, 36304, &CZelDoc::OnUpdateOptionsMenu);
    add(33403, 33403, &CZelDoc::OnUpdateOptionsMenu);
    // Save and Save As reach the document's own saves.
    AddCommand(57603, [this] { OnFileSave(); });
    // Both saves are tied to their methods directly, so they do not pass through OnCommandRange,
    // and saving does not close an open text editor by that way.
    AddCommand(57604, [this] { OnFileSaveAs(); });
}

// Sends a command along a fixed order: the observer, an open text editor, the handlers of the
// menus, the single ids of the switch, and last the task table. The first that takes the id ends
// the search, so moving a test can change who gets an id that two of them would accept.
void CZelDoc::OnCommandRange(int id) {
    // The observer hears of the id before anything acts on it, so it also sees commands that the
    // text editor takes and those that end up doing nothing.
    if (AppOps().commandObserver) AppOps().commandObserver(id);
    // The insertion cursor is taken away before the command changes the page under it; while
    // playback runs it is left alone. Branches such as 165 and 2505 show the insertion point again
    // themselves.
    if (!PlaybackRunning()) HideInsertCursor();
    if (textTask) {
        // While text is edited, these ids belong to the editor: delete, copy, cut, paste, undo and
        // redo then act on the text and not on the score. The return keeps them from the Edit
        // menu's handler below, which takes the same ids.
        if (InRanges(id, {{2700, 2708}, {57632, 57632}, {57634, 57635}, {57637, 57637}, {57643, 57644}})) {
            textTask->OnCommand(id);
            return;
        }
        // Any other command ends the editing first and is then carried out as usual. The pane
        // closes its editor while textTask is still set; clearing the pointer afterwards makes
        // EditorOpen false, also when there is no current pane.
        if (currentPane) currentPane->CloseTextEditor();
        textTask = nullptr;
    }
    if (InRanges(id, {{32800, 32800}, {32802, 32803}, {57606, 57607}})) return OnFileCommand(id);
    // Delete, paste and the erase command have table rows, but they go through OnEditCommand,
    // which passes on to RunTaskRow what it does not do itself.
    if (InRanges(id, {{4207, 4207}, {32870, 32878}, {32900, 32917}, {57632, 57632}, {57634, 57635}, {57637, 57637},
                      {57639, 57639}, {57642, 57644}}))
        return OnEditCommand(id);
    if (InRanges(id, {{33000, 33019}})) return OnScoreCommand(id);
    if (InRanges(id, {{4100, 4100}, {4107, 4108}, {33225, 33225}, {33227, 33227}, {33463, 33463}, {34000, 34013}}))
        return OnMeasureCommand(id);
    if (InRanges(id, {{33310, 33310}, {33312, 33312}, {38000, 38013}})) {
        OnViewCommand(id);
        return;
    }
    // Asked after the File, Edit, Score, Measure and view ranges, so an id in one of those does
    // not get here even if IsNoteCommand would accept it.
    if (IsNoteCommand(id)) return OnNoteCommand(id);
    if (InRanges(id, {{33403, 33403}, {36001, 36018}, {36020, 36020}, {36301, 36304}})) return OnOptionsCommand(id);
    // Ids that make no operation of their own: moves to a page or an item, the transport, and
    // notices passed on to the windows.
    switch (id) {
    case 165:
        SetCurrentPage(0);
        ShowInsertionPoint(0, false);
        return;
    case 166:
        // A score without pages is left out, since the last page's index would be 0 - 1 = -1.
        if (score && score->GetPageCount() > 0) {
            SetCurrentPage(score->GetPageCount() - 1);
            ShowInsertionPoint(score->GetBarCount() - 1, false);
        }
        return;
    case 2505:
        // Position and time go back to 0 before the insertion point is shown in bar 0, so that the
        // display does not start from the old place.
        location.position = 0;
        location.time = 0;
        ShowInsertionPoint(0, false);
        return;
    case 2500:
    case 2502:
    case 2504:
    case 2501:
        // Record, play and play from start, stop: the playing document shows its insertion point
        // again; a start also switches this document's playback cursor on.
        if (GetTransportState() != 0)
            if (CZelDoc* playing = AppOps().playingDocument ? AppOps().playingDocument() : nullptr)
                playing->RefreshInsertionDisplay();
        // Stop is finished here. The three starts go on to switch this document's playback cursor
        // on, which does nothing when it has no current pane.
        if (id == 2501) return;
        if (currentPane) currentPane->SetPlaybackCursorEnabled(true);
        NotifyWindows(1, 4307);
        return;
    case 4307:
    case 4315:
        // 4315 does what 4307 does and turns the pane's cursor off first.
        if (id == 4315 && currentPane) currentPane->CursorOff();
        // Both locations let go of their item before the windows are told, so a window that looks
        // at them on the notice finds no item there.
        location.item = nullptr;
        secondLocation.item = nullptr;
        if (currentPane) HideInsertCursor();
        NotifyWindows(1, id);
        return;
    case 4309: ApplyThruSettings(); return;
    case 4320: OnToolChanged(); return;
    case 4337: FollowThruSettings(); return;
    case 4319:
        LayoutViewPanes();
        NotifyWindows(1, 4319);
        return;
    case 4321:
        NotifyWindows(4, 4321);
        NotifyWindows(1, 4321);
        if (score) score->UpdateMuteSolo();
        SetModifiedFlag(true);
        return;
    case 4327:
    case 4328:
        // The step is taken from the page of the insertion point: with page index 2, 4327 asks for
        // 3 and 4328 for 1.
        SetCurrentPage(location.pageIndex + (id == 4327 ? 1 : -1));
        return;
    case 4330:
    case 4332: NotifyWindows(1, id); return;
    case 33362:
    case 33363: StepToItem(id == 33363, false, true); return;
    case 33364:
    case 33365: StepToItem(id == 33365, true, true); return;
    default: break;
    }
    // The palettes' ids and others without a branch of their own come here. RunTaskRow returns
    // true for an id with a row even when it made nothing, so the cursor below is reset only for
    // ids the table does not know.
    if (RunTaskRow(id)) return;
    // No branch: only the arrow cursor comes back.
    fw::SetCursor(IDC_ARROW);
}

// --- the current tool changed -------------------------------------------------------------------

void CZelDoc::OnToolChanged() {
    // Without a current pane the whole change is passed over, the style bar included.
    if (!currentPane) return;
    constexpr int kTextTool = 913, kLyricsButton = 4;
    const StyleBarOperations& bar = StyleBarOps();
    // CurrentToolId() gives a hook that may be empty, so it is tested and then called for the tool
    // itself.
    if (CurrentToolId() && CurrentToolId()() == kTextTool) {
        const int button = Button();
        // Lyric mode is set on every button of the text tool, so going from button 4 to another
        // one switches it off again.
        if (bar.setLyricMode) bar.setLyricMode(button == kLyricsButton);
        SetDisplayFlag(button == kLyricsButton ? 1 : 0, 5);
        // The MIDI data box and the style bar are not shown together: the box is closed before the
        // bar opens, and ToggleMidiDataBox hides the bar before it opens the box.
        if (MidiDataBox().IsShown()) MidiDataBox().Show(false);
        if (bar.show) bar.show(true);
        // The button doubles as the index of a font in the preferences, so it has to lie in 0 to
        // 4; with another button the bar keeps the font it shows.
        if (button >= 0 && button <= 4 && bar.showFont) bar.showFont(g_preferences.Font(button));
    } else if (StyleBarShown()) {
        bar.show(false);
    }
}

// --- the MIDI thru settings ---------------------------------------------------------------------

void CZelDoc::ApplyThruSettings() {
    // Every voice the score shows of the current track takes the thru port, channel and patch.
    CTrack* track = score ? score->GetTrack(location.trackIndex) : nullptr;
    // Also the way out when there is no score, which makes the loop's use of score below valid.
    if (!track) return;
    const Preferences& prefs = g_preferences;
    // The slot keeps the port as an unsigned 16-bit number, and the cast brings the setting to the
    // same form. A setting of -1 becomes 65535 and so equals a slot that holds 65535; compared
    // uncast, the two would differ on every call.
    const auto port = std::uint16_t(prefs.Word(Preferences::kThruDevice));
    const int channel = prefs.Word(Preferences::kThruChannel);
    const std::int32_t patch = prefs.Dword(Preferences::kThruPatch);
    bool changed = false;
    // Voices the score does not show keep their port, channel and patch.
    for (int v = 0; v < CTrack::kVoices; ++v) {
        if (!score->IsVoiceShown(v)) continue;
        std::uint8_t* slot = track->Slot(v);
        // Port, channel and patch are each compared before they are written, so changed tells
        // whether anything really differed, and applying the same settings twice raises nothing
        // the second time.
        if (rec::Get<std::uint16_t>(slot, CTrack::kSlotPort) != port) {
            rec::Put(slot, CTrack::kSlotPort, port);
            changed = true;
        }
        if (track->GetVoiceChannel(v) != channel) {
            track->SetVoiceChannel(v, channel);
            changed = true;
        }
        if (track->GetVoicePatch(v) != patch) {
            track->SetVoicePatch(v, patch, false);
            changed = true;
        }
    }
    // Raised once for the whole track, however many voices changed, and left as it was when none
    // did, so a change still pending from before is not lost.
    if (changed) g_model.thruChangePending = true;
}

// Runs the opposite way to ApplyThruSettings: here the track is the source and the preferences are
// written.
void CZelDoc::FollowThruSettings() {
    // With "Follow" on, the thru settings become the current track's and voice's.
    Preferences& prefs = g_preferences;
    if (!prefs.Byte(Preferences::kThruFollow)) return;
    CTrack* track = score ? score->GetTrack(location.trackIndex) : nullptr;
    if (!track) return;
    // A negative voice would not do as an index, so voice 0 stands in for it.
    const int voice = std::max(0, int(location.voice));
    const int port = track->GetDevice(), channel = track->GetVoiceChannel(voice);
    const std::int32_t patch = track->GetVoicePatch(voice);
    // With port, channel and patch the same as the settings, nothing is written and no change is
    // marked as pending.
    if (port == prefs.Word(Preferences::kThruDevice) && channel == prefs.Word(Preferences::kThruChannel) &&
        patch == prefs.Dword(Preferences::kThruPatch))
        return;
    prefs.SetWord(Preferences::kThruDevice, std::int16_t(port));
    prefs.SetWord(Preferences::kThruChannel, std::int16_t(channel));
    prefs.SetDword(Preferences::kThruPatch, patch);
    // The sign is turned round: a track shown transposed with a transposition of -2 sets the thru
    // transposition to 2. A track not shown transposed sets 0, which clears what an earlier track
    // left.
    prefs.SetWord(Preferences::kThruTranspose, std::int16_t(track->IsTransposedDisplay() ? -track->GetTransposition() : 0));
    // The voice's name is written straight into the shared g_model field, before the change is
    // marked as pending.
    track->GetVoiceDefName(voice, g_model.currentVoiceName);
    g_model.thruChangePending = true;
}

// --- File ---------------------------------------------------------------------------------------

void CZelDoc::OnFileCommand(int id) {
    switch (id) {
    case 32800: Revert(); break;
    case 32802: ExportMidiFile(*this); break;
    case 32803:
        // The hook may be empty, in which case the command does nothing; OnUpdateFileMenu enables
        // the entry by the same test.
        if (PartExtractor()) PartExtractor()(*this);
        break;
    case 57606:
        // The defaults are read from the printer and the pages measured anew only after the setup
        // dialog returns true. The order matters: RecalcPageGeometry comes after printerPageSetup
        // has its new values.
        if (printer && printer->RunSetupDialog()) {
            printer->GetPageDefaults(printerPageSetup);
            RecalcPageGeometry(true, true);
        }
        break;
    case 57607:
        // Printing is left to the view, which gets the same command id. Nothing happens when the
        // document's view is null or not a CView.
        if (CView* v = dynamic_cast<CView*>(view)) v->OnCmdMsg(57607, 0);
        break;
    default: break;
    }
}

// --- Edit ---------------------------------------------------------------------------------------

void CZelDoc::OnEditCommand(int id) {
    // The switch takes the commands that need no operation, and Cut. After it come the selection's
    // filters and its find commands, and what is left goes to the task table.
    switch (id) {
    case 57643: Undo(); return;
    case 57644: Redo(); return;
    case 57634:
        if (CopySelectionOperation()) CopySelectionOperation()(*this);
        return;
    case 57635:
        // Cut removes the selection only once its copy is on the clipboard.
        if (!CopySelectionOperation() || !CopySelectionOperation()(*this)) return;
        // Makes the operation that Delete uses, but attaches it under 57635, so it carries Cut's
        // id and not Delete's. It therefore does not go through RunTaskRow, which has no row for
        // 57635.
        if (CScoreTask* task = MakeTask("CDeleteTask", *this)) {
            if (auto* cruise = dynamic_cast<CCruise*>(task)) cruise->Attach(this, 57635, 57635);
            else task->Attach(this, 57635);
            DoTask(task);
        }
        return;
    case 57642:
        // Selecting everything is selecting the tracks from 0 to the last, so a score is needed
        // for the count. The next command selects the insertion point's track by giving it as both
        // ends.
        if (selection && score) selection->SelectTracks(0, score->GetTrackCount() - 1, false);
        NotifyWindows(1, kNotifyChanged);
        return;
    case 32900:
        if (selection) selection->SelectTracks(location.trackIndex, location.trackIndex, false);
        NotifyWindows(1, kNotifyChanged);
        return;
    case 32901:
        if (selection) selection->ClearAll();
        NotifyWindows(1, kNotifyChanged);
        return;
    case 32874: ToggleMidiDataBox(); return;
    default: break;
    }
    // The selection works out from the id which filter is meant. The return comes with or without
    // a selection, so these ids do not go on to the task table.
    if (id >= CSelect::kNoteFilterCommand && id <= CSelect::kLastTypeFilter) {
        if (selection) selection->FilterSelection(id);
        return;
    }
    if (id == CSelect::kFindCommand || id == CSelect::kFindNextCommand) {
        if (selection) selection->FindNext(id);
        return;
    }
    // Paste, delete, erase and the other Edit operations arrive here. An id without a row does
    // nothing.
    RunTaskRow(id);
}

void CZelDoc::ToggleMidiDataBox() {
    // The style bar is hidden whichever way the box is switched; the box then takes the opposite
    // of its present state.
    if (StyleBarShown()) StyleBarOps().show(false);
    MidiDataBox().Show(!MidiDataBox().IsShown());
}

// --- Score and Measure --------------------------------------------------------------------------

void CZelDoc::OnScoreCommand(int id) {
    switch (id) {
    case 33012: InvalidatePanes(); return;
    case 33016: {
        // The symbol-map library edits a copy; the library flag is held at 0 while it runs, so
        // OK never writes a library file by itself.
        Preferences& prefs = g_preferences;
        // The flag is kept so that the user's setting can be put back after the dialog, which runs
        // with 0 in its place.
        const std::uint8_t flag = prefs.Byte(Preferences::kLibraryAutoSave);
        prefs.SetByte(Preferences::kLibraryAutoSave, 0);
        // The dialog changes this copy, so cancelling leaves the document's own map untouched.
        FontMap copy = fontMap;
        std::unique_ptr<CFontLib> own;
        // Holds a font library made for this one call when the program has none loaded. It lives
        // until the case returns, so the plain pointer in library stays valid while the dialog
        // runs.
        CFontLib* library = g_libraries.fontLib;
        if (!library) library = (own = std::make_unique<CFontLib>()).get();
        // Without a dialog hook this is false, and the command ends with nothing changed.
        const bool confirmed = SymbolMapDialog() && SymbolMapDialog()(*library, &copy);
        // Put back before the result is looked at, so that it happens after OK and after Cancel
        // alike.
        prefs.SetByte(Preferences::kLibraryAutoSave, flag);
        if (confirmed) {
            // Only a confirmed map is taken over; the document is then marked as changed and its
            // panes drawn again.
            fontMap = copy;
            SetModifiedFlag(true);
            InvalidatePanes();
        }
        return;
    }
    case 33017:
        // The panes are drawn again only when EditTitles returns true.
        if (EditTitles(0)) InvalidatePanes();
        return;
    // Returning here keeps the id from being looked up in the task table.
    case 33019: return;
    default: RunTaskRow(id); return;
    }
}

// The ids that OnCommandRange sends here all have table rows. 34005, for example, makes
// CKeySigTask with argument 1 and marks the layout as changed.
void CZelDoc::OnMeasureCommand(int id) { RunTaskRow(id); }

// --- the update handlers ------------------------------------------------------------------------

bool CZelDoc::EditorOpen() const { return textTask != nullptr; }

void CZelDoc::OnUpdateFileMenu(CCmdUI* entry) {
    CMenuUI& ui = MenuUI();
    // While the score plays or text is edited, the handler returns before any entry is enabled.
    if (PlaybackRunning() || EditorOpen()) {
        ui.Begin(entry, 0);
        return;
    }
    ui.Begin(entry, -1);
    // Going back to the saved state needs both a change to undo and a file to read, so an unsaved
    // new document does not offer it.
    if (ui.Id() == 32800) ui.Enable(IsModified() && !GetPathName().empty());
    for (int id : {57607, 57606, 57603, 57604, 32802}) ui.EnableId(id);
    if (ui.Id() == 32803) ui.Enable(bool(PartExtractor()));
}

void CZelDoc::OnUpdateEditMenu(CCmdUI* entry) {
    CMenuUI& ui = MenuUI();
    // During playback the MIDI data box entry is still enabled, but not during printing. Neither
    // case reaches the undo texts or the selection tests below.
    if (PlaybackRunning() || g_model.printing) {
        ui.Begin(entry, 0);
        if (!g_model.printing) ui.EnableId(32874);
        return;
    }
    ui.Begin(entry, -1);
    // Set before the editor's test, so the tick shows the box's state while text is edited too.
    ui.CheckId(32874, MidiDataBox().IsShown());
    if (EditorOpen()) {
        // The open editor decides on its own for the entries it handles; the score's undo list and
        // selection are not asked.
        textTask->OnUpdateCommand(entry);
        return;
    }
    for (int id : {57642, 32900, 32916, 32917}) ui.EnableId(id);
    const int id = ui.Id();
    // The three pastes need a place to paste to and something on the clipboard.
    if (id == 57637 || id == 32870 || id == 57639)
        ui.Enable(location.insertionPlaced && fw::TheClipboard().GetData() != 0);
    if (id == 57643 || id == 57644) {
        // The position counts the entries that are done. With 3 entries and position 2, Undo
        // offers the last one done and Redo the entry at index 2; at position 3 there is nothing
        // to redo, and at 0 nothing to undo.
        const int count = GetUndoCount(), at = GetUndoPosition();
        CScoreTask* task = id == 57643 ? (count > 0 && at > 0 ? GetLastDoneTask() : nullptr)
                                       : (count > 0 && at < count ? GetUndoEntry(at) : nullptr);
        ui.Enable(task != nullptr);
        // The text is set even when the entry is grey: without a task the name is 0 and the label
        // is the prefix alone, so the name of an earlier operation does not stay in the menu.
        SetUndoMenuText(id == 57643 ? kUndoPrefix : kRedoPrefix, id, task ? task->name : 0);
    }
    // The entries listed next act on selected items, so they need at least one; a null selection
    // counts as none.
    const bool none = !selection || selection->GetItemCount() <= 0;
    for (int sel : {32875, 57635, 57634, 57632, 32871, 32872, 32876, 32877, 32878, 32873})
        if (id == sel) ui.Enable(!none);
    // Enabled whether or not anything is selected, unlike the operations above.
    ui.EnableRange(32901, 32915);
}

// Joins the prefix string with the operation's name from the string table. A command id of 0
// leaves the name out.
std::string UndoLabel(int prefixId, int commandId) {
    std::string text;
    fw::LoadStringResource(UINT(prefixId), text);
    if (commandId != 0) {
        // A tool's name string is its prompt, a line feed and its tip: the prompt names it.
        std::string name;
        fw::LoadStringResource(UINT(commandId), name);
        // A string of "Slur\nAdd a slur" is cut to "Slur"; a string without a line feed is used
        // whole.
        if (const std::size_t lf = name.find('\n'); lf != std::string::npos) name.resize(lf);
        text += name;
    }
    return text;
}

void CZelDoc::SetUndoMenuText(int prefixId, int entryId, int commandId) {
    CMenuUI& ui = MenuUI();
    // The shared menu object may stand at another entry, whose text must not be overwritten.
    if (ui.Id() != entryId) return;
    std::string text = UndoLabel(prefixId, commandId);
    const std::string old = ui.GetItemText();
    // The part from the tab on is the shortcut shown at the right of the entry. It is carried over
    // from the old text: "Undo\tCtrl+Z" becomes "Undo Slur\tCtrl+Z" when the new label is "Undo
    // Slur".
    if (const std::size_t tab = old.find('\t'); tab != std::string::npos) text += old.substr(tab);
    ui.SetText(text);
}

void CZelDoc::OnUpdateScoreMenu(CCmdUI* entry) {
    CMenuUI& ui = MenuUI();
    ui.Begin(entry, 0);
    // The entries begin with 0 and are enabled one by one below, so returning here leaves them
    // without an Enable call. The test for a score also guards the calls on score that follow.
    if (PlaybackRunning() || g_model.printing || EditorOpen() || !score) return;
    const int id = ui.Id();
    // These entries work at the insertion point, so they stay off until one is placed.
    if (location.insertionPlaced) {
        ui.EnableId(33007);
        // Needs a second track; with one track the entry stays off.
        if (id == 33008) ui.Enable(score->GetTrackCount() > 1);
        ui.EnableId(33009);
        if (id == 33006) {
            // The page of the insertion point must have a pane, and the pane must be on show.
            CPagePaneBase* pane = GetPagePane(location.pageIndex);
            ui.Enable(pane && pane->IsShown());
        }
        if (id == 33005) {
            CLine* system = score->GetLine(location.systemIndex);
            // Needs a system with at least two bars and a page after the current one: in a score
            // of 3 pages, page indexes 0 and 1 pass and 2 does not.
            ui.Enable(system && system->GetBarCount() > 1 && location.pageIndex < score->GetPageCount() - 1);
        }
        ui.EnableId(33004);
    }
    ui.EnableId(33000);
    // Needs a second page, but no insertion point, as with the entries that follow.
    if (id == 33001) ui.Enable(score->GetPageCount() > 1);
    // The symbol map, the titles and the time code; adding a video (33019) does nothing here.
    for (int on : {33002, 33003, 33011, 33010, 33012, 33013, 33014, 33015, 33016, 33017, 33018}) ui.EnableId(on);
}

void CZelDoc::OnUpdateMeasureMenu(CCmdUI* entry) {
    CMenuUI& ui = MenuUI();
    ui.Begin(entry, 0);
    if (PlaybackRunning() || g_model.printing || EditorOpen() || !score) return;
    const int id = ui.Id();
    // Without an insertion point, one entry can still be enabled: 34013, which then needs selected
    // items. With an insertion point the same entry is enabled whatever the selection.
    if (!location.insertionPlaced) {
        if (id == 34013) ui.Enable(selection && selection->GetItemCount() > 0);
        return;
    }
    ui.EnableId(34000);
    // Needs a second bar, so it is off in a score of one bar.
    if (id == 34001) ui.Enable(score->GetBarCount() > 1);
    ui.EnableId(34002);
    // Needs a system after the current one: with 5 systems, index 3 passes and index 4, the last,
    // does not.
    if (id == 34003) ui.Enable(location.systemIndex < score->GetLineCount() - 1);
    if (id == 34004) {
        ui.Enable(true);
        // The entry carries a tick while bit 0x40 is set on the insertion point's bar. A bar that
        // cannot be found gives no tick, though the entry stays enabled.
        CBar* bar = score->GetBar(location.barIndex);
        ui.CheckId(34004, bar && bar->HasBarFlag(0x40));
    }
    for (int on : {34007, 34006, 34005, 34008, 34009, 34013, 34011, 34010, 34012}) ui.EnableId(on);
}
