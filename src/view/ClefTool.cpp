// The clef tool: a click puts the palette's clef in. At the very start of the score it changes
// the staff's and the track's clef; anywhere else a clef item goes in at the next note or rest
// of any voice and the heads after it move for the new clef.
#include <algorithm>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Clef.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntry.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"

namespace {
constexpr int kMovableButton = 2;
// The movable C clef is drawn a little larger than the document's clef size, in percent.
constexpr int kMovableExtraPercent = 5;
// The tracks either side of the clicked one whose bars a clef's snapshot keeps.
constexpr int kNeighbourTracks = 2;

CClef* Clef(CEditTool& tool) { return static_cast<CClef*>(tool.ScratchItem()); }
}  // namespace

bool CClefTool::SaveTrackBarRange(int track1, int bar1, int, int) {
    SetLayoutChanged();
    if (!SaveLines()) return false;
    if (bar1 == 0 && !SaveTracks()) return false;
    if (!score) return true;
    const int last = std::max(score->GetBarCount() - 1, bar1);
    const int first = std::max(track1 - kNeighbourTracks, 0);
    const int end = std::min(track1 + kNeighbourTracks, score->GetTrackCount() - 1);
    // Every record, and the runs and the bar's own items of the clicked bar alone: the placing
    // copies the runs the clef's walk rewrites as it reaches them, and the items of the bars the
    // spacing may change before it spaces (Place). A copy of every run of the five tracks to the
    // score's end was most of a click on 64 x 1,000, in memory filled afresh for each click the
    // undo list keeps; a copy of every bar's items to the score's end a tenth of it.
    savedFromBar = bar1;
    const bool saved = bar1 >= last ? CScoreTask::SaveTrackBarRange(first, bar1, end, last)
                                    : SaveTrackBarRangeLeavingRuns(first, bar1, end, last, bar1 + 1, last, bar1);
    // Every run the click writes is saved first (Place), so the undo and redo walk reads only
    // the runs they bring in and those with clefs or key signatures.
    if (saved) SavesEveryRunItWrites();
    return saved;
}

void CClefTool::BuildItem() {
    const int button = g_toolState.button;
    const int code = std::max(CClef::CodeForPaletteButton(button), 0);
    CClef* clef = CClef::Construct(scratch);
    if (!clef) return;
    const int percent = (document ? document->location.words[CClef::kSizeWord] : 100) +
                        (button == kMovableButton ? kMovableExtraPercent : 0);
    clef->SetUpNew(code, percent);
    clef->SetPositionField(own.position);
    clickStaffPosition = own.staffPosition;
    item = clef;
}

void CClefTool::MoveGhost() {
    CClef* clef = Clef(*this);
    if (clef->TypeCode() != CClef::kTypeCode) return;
    clef->SetPositionField(std::int16_t(std::clamp(clef->PositionField() + positionStep, 0, 1023)));
    if (g_toolState.button != kMovableButton) return;
    int pos = 0;
    if (CClef::DragStaffPos(targetStaffPos - clickStaffPosition, &pos)) clef->SetClefStaffPos(pos);
}

void CClefTool::Place() {
    CClef* clef = Clef(*this);
    if (!score || clef->TypeCode() != CClef::kTypeCode) return;
    if (g_toolState.button == kMovableButton) clef->SetCode(CClef::CClefCodeForPosition(clef->GetClefStaffPos()));
    const int code = clef->GetCode();
    CTrkBar* tb = score->GetTrkBar(own.trackIndex, own.barIndex);
    CTrack* track = score->GetTrack(own.trackIndex);
    if (!tb || !track) return;
    SaveTrackBar(own.trackIndex, own.barIndex);
    // Each bar the heads move in is saved before they move there (out of memory: the click is
    // taken back, the bars written so far saved).
    const auto saveFirst = [this](int track, int bar) {
        if (!SaveTrackBar(track, bar)) ThrowOutOfMemory();
    };
    tb->SetCurrent();
    SetLayoutChanged();
    SetChanged(true);
    if (own.barIndex == 0 && own.position < 1) {
        // The score's first clef: the staff's and the track's own. The heads move for it while
        // the old clef still stands.
        tb->RecalcTimes(nullptr, nullptr);
        tb->SetCurrent();
        tb->RepositionForClef(0, code, saveFirst);
        score->KeepStaffClefsAfter(own.trackIndex, 0);
        if (CStaff* staff = own.staff ? own.staff : tb->GetStaff()) staff->SetClef(std::uint8_t(code));
        if (score->transposedDisplay)
            track->SetTransposedClef(code);
        else
            track->SetClef(code);
    } else {
        const int time = tb->PositionToVoiceTime(-1, own.position);
        const std::uint8_t scale = clef->CBaseItem::Scale();
        clef->InitNew(0, time, own.position);
        clef->CBaseItem::SetScale(scale);
        CBarItem* placed = tb->InsertCopy(clef);
        if (!placed) ThrowOutOfMemory();
        newItem = placed;
        tb->SetCurrent();
        tb->RecalcTimes(nullptr, nullptr);
        tb->SetCurrent();
        tb->RepositionForClef(own.position, code, saveFirst);
        // The later systems' staves now start with the new clef: so do the walks that start at
        // them (the spacing's reflow below among them).
        score->KeepStaffClefsAfter(own.trackIndex, own.barIndex);
        // The bar is spaced again with the clef in it, so that it stands clear of the notes
        // beside it, as an entered note does. That places the notes of every track in the bar
        // anew: all of them are saved first (the snapshot holds five tracks' runs).
        // The spacing and the justification change the items of the bars of its system alone,
        // unless the system runs over and sends its bars on: then those of every later bar are
        // saved first.
        if (g_entry.autoSpacing) {
            if (!SaveBar(own.barIndex) || !SaveAllTracksBars(own.barIndex, own.barIndex)) ThrowOutOfMemory();
            CLine* line = own.barIndex < score->GetBarCount() ? score->GetBar(own.barIndex)->GetLine() : nullptr;
            const int systemLast = line ? line->GetFirstBarIndex() + line->GetBarCount() - 1 : own.barIndex;
            if (systemLast >= savedFromBar && !SaveBars(savedFromBar, systemLast)) ThrowOutOfMemory();
            const auto saveLaterBars = [this] { return SaveBars(savedFromBar, score->GetBarCount() - 1); };
            if (!score->UpdateBarLayout(own.barIndex, -1, saveLaterBars)) ThrowOutOfMemory();
        }
    }
    StartWaitCursor(false);
    item = nullptr;
}
