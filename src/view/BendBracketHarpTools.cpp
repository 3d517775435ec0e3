// The bend, bracket and harp tools, and the page pane's clicks that start them: the guitar
// palette's bend and barre buttons, the staves palette and the group palette's harp pedal
// marking.
#include "view/BendBracketHarpTools.h"

#include <algorithm>
#include <cstring>

#include "dialogs/HarpDlg.h"
#include "framework/Gdi.h"
#include "model/Graphic.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "model/ViewDragGlobals.h"

namespace {
// Sent by OnStaffTool for the palette buttons below kFirstButton, which run a document command
// instead of starting a drag.
constexpr int kInsertStaffCommand = 4312;
constexpr int kJoinedBarlines = 127;
}  // namespace

// --- the bend and the barre ---------------------------------------------------------------------------

void CBendTool::BuildItem() {
    const bool barre = g_toolState.button == kBarreButton;
    // The line is built inside the tool's own scratch storage, so it is not freed on its own. If
    // nothing could be built, or there is no insertion point, item stays unset.
    line = static_cast<CBend*>(ConstructClass(barre ? int(CBarre::kType) : int(CBend::kType), scratch));
    if (!line || !insertion) return;
    if (barre && g_toolState.subTool == 0) {
        // A barre at one fret: only sideways.
        horizontal = 1;
        // Sets the global Shift state as if the key were held, alongside the tool's own axis lock.
        // The level flag set below is what MouseMove tests.
        g_platform.shiftDown = 1;
        axisLockAllowed = 1;
        level = 1;
    }
    line->PlaceAt(*insertion);
    item = line;
    // Only kind 7 takes the shape: shape 2 gives kind 9. AddOverSelection does the same sum, so
    // the two must change together.
    if (line->Kind() == kWaveKind) line->SetKind(kWaveKind + g_toolDefaults.vibratoShape);
    if (score) {
        if (CBar* bar = score->GetBar(own.barIndex)) g_model.currentBar = bar;
        if (CTrkBar* tb = score->GetTrkBar(own.trackIndex, own.barIndex)) tb->SetCurrent();
    }
    // The drag moves the line's last point: its end.
    handle = std::int16_t(line->PointCount() + 1);
    // The handle is one more than the point count, so a line of 2 points is dragged by handle 3.
    // It is also kept in the tool because MoveItemDrag writes it back on each move.
    g_model.hitPart = handle;
}

void CBendTool::MoveItemDrag() {
    // The end, whatever a hit test since the press left in the hit record.
    g_model.hitPart = handle;
    CEditTool::MoveItemDrag();
}

void CBendTool::MouseMove(POINT cur, POINT prev, POINT st) {
    // Until the pointer is kThreshold away on at least one axis, moves are swallowed. Then waiting
    // is cleared and the sideways axis fixed before the base class sees the move, so a first move
    // straight down cannot pick the other axis.
    if (level && waiting) {
        if (std::abs(cur.x - st.x) < kThreshold && std::abs(cur.y - st.y) < kThreshold) return;
        waiting = 0;
        horizontal = 1;
    }
    CEditTool::MouseMove(cur, prev, st);
}

void CBendTool::EndItemDrag() {
    ForceShowCursor();
    Place();
    if (document)
        if (CSelect* sel = document->GetSelection()) sel->ClearAll();
    ended = 1;
}

bool CBendTool::AddOverSelection(CZelDoc* document) {
    // False means nothing was done: no document, no selected notes, another palette button, or no
    // task of the right class.
    CSelect* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->GetNoteCount() <= 0 || g_toolState.button != kBendButton) return false;
    int kind = g_toolState.subTool;
    if (kind == kWaveKind) kind += g_toolDefaults.vibratoShape;
    CScoreTask* made = MakeTask("CAddBendTask", *document);
    auto* task = dynamic_cast<CCruise*>(made);
    // The task is made by name, so its class is checked. One of another class is deleted here, as
    // nothing else has received it; after DoTask it must not be deleted here.
    if (!task) {
        delete made;
        return false;
    }
    task->Attach(document, kToolId, kind);
    document->DoTask(task);
    return true;
}

CDragTask* CPagePane::OnGuitarTool(int, int, CScoreItem* hitItem) {
    auto* tool = new CBendTool;
    g_viewDrag.tool = CBendTool::kToolId;
    // Only a hit on a note is passed on; a hit on anything else counts as no hit.
    tool->Start(document, hitItem && hitItem->IsNote() ? hitItem : nullptr, CBendTool::kToolId);
    return tool;
}

// --- the bracket band --------------------------------------------------------------------------------

int CBracketTool::KindOfButton(int button) {
    switch (button) {
        case 8: return 3;
        case 9: return 2;
        case 10: return 1;
        default: return kJoinedBarlines;
    }
}

bool CBracketTool::SaveTrackBarRange(int, int, int, int) {
    // The range arguments go unused because EndItemDrag writes the bracket into every system, far
    // beyond the bars under the band.
    if (!SaveAll()) return false;
    // The band changes the systems' staves alone: every run stays as it is.
    KeepsEveryRun();
    return true;
}

void CBracketTool::BeginItemDrag() {
    ForceHideCursor();
    // The band starts with no extent, one pixel up and left of the press: a press at (100, 50)
    // puts all four edges at 99 and 49.
    band = RECT{start.x - 1, start.y - 1, start.x - 1, start.y - 1};
    DrawFeedback();
}

void CBracketTool::MoveItemDrag() {
    // Left and top stay at the press, so the band may be inside out after a drag up or left. The
    // old band has to be erased before these change, since inverting a different rectangle would
    // not remove it.
    band.right = current.x;
    band.bottom = current.y;
}

void CBracketTool::DrawFeedback() {
    CPage* page = score ? score->GetPage(g_viewDrag.dragStart.pageIndex) : nullptr;
    if (!page) return;
    page->DrawInPane(nullptr, [](CScoreItem*, void* self) {
        static_cast<CBracketTool*>(self)->DrawDragImage();
        return 1;
    }, this);
}

void CBracketTool::EndFeedback() { DrawFeedback(); }

void CBracketTool::DrawDragImage() {
    CArtist* a = g_draw.artist;
    if (!a) return;
    // Sorts the edges: a drag from (99, 49) to (60, 20) frames 60, 20, 99, 49.
    const RECT r{std::min(band.left, band.right), std::min(band.top, band.bottom), std::max(band.left, band.right),
                 std::max(band.top, band.bottom)};
    a->SetROP2(R2_NOT);
    a->FrameRectInColor(r);
    // The artist is shared, so copy mode is put back; later drawing would otherwise invert too.
    a->SetCopyMode();
}

void CBracketTool::EndItemDrag() {
    // The band goes (drawn again by inversion).
    DrawFeedback();
    ForceShowCursor();
    ended = 1;
    // A press without a drag changes no bracket, so it must not leave an undo step.
    if (!moved || !score || !insertion) {
        undoable = 0;
        return;
    }
    int topY = start.y, bottomY = current.y;
    // A drag upwards gives the same staves as one downwards: pressed at y 300 and released at 120,
    // the search for the first staff uses 120.
    if (bottomY < topY) std::swap(topY, bottomY);
    ScoreLocation top = *insertion;
    score->LocatePoint(start.x, topY, &top);
    CLine* topLine = score->GetLine(top.systemIndex);
    if (!topLine) return;
    g_model.currentStaff = top.staff;
    const int first = top.trackIndex;
    // The range runs to the system's last staff unless the release lies in the same system.
    // Pressed on index 2 of 5 staves and released in another system, it covers indexes 2 to 4.
    int last = topLine->GetStaffCount() - 1;
    ScoreLocation bottom = *insertion;
    score->LocatePoint(current.x, bottomY, &bottom);
    if (bottom.systemIndex == top.systemIndex) last = bottom.trackIndex;
    const int kind = KindOfButton(g_toolState.button);
    for (int s = 0; s < score->GetLineCount(); ++s)
        if (CLine* line = score->GetLine(s)) line->SetBracket(kind, first, last, true);
    SetLayoutChanged(true);
    SetChanged(true);
}

CDragTask* CPagePane::OnStaffTool(int, int) {
    if (g_toolState.button < CBracketTool::kFirstButton) {
        document->OnCommandRange(kInsertStaffCommand);
        return nullptr;
    }
    auto* tool = new CBracketTool;
    g_viewDrag.tool = CBracketTool::kToolId;
    tool->Start(document, nullptr, CBracketTool::kNameId);
    return tool;
}

// --- the harp pedal marking ----------------------------------------------------------------------------

void CHarpTool::BuildItem() {
    // The marking is not built here: StartHarpTool copies it into scratch, so this has to run
    // after that copy. If the type code does not match, item is left unset.
    harp = reinterpret_cast<CHarpPed*>(scratch);
    if (harp->TypeCode() != CHarpPed::kType) {
        harp = nullptr;
        return;
    }
    // Without a staff under the press the marking keeps the vertical offset it already has.
    if (CStaff* staff = g_viewDrag.dragStart.staff) harp->SetYOffset(staff->YToOffset(start.y));
    harp->SetXOffset(own.xOffset);
    item = harp;
}

// With start passed for all three points, the base class sees a drag of no length.
void CHarpTool::MouseMove(POINT, POINT, POINT start) { CEditTool::MouseMove(start, start, start); }

void CHarpTool::MouseUp(POINT, POINT, POINT start) { CEditTool::MouseUp(start, start, start); }

CDragTask* CPagePane::StartHarpTool(int, int) {
    if (!document || !location) return nullptr;
    // The marking is edited in a local record and the tool is allocated only once the dialog is
    // accepted, so cancelling leaves nothing to free.
    alignas(8) std::uint8_t record[CHarpPed::kSize + 16] = {};
    auto* harp = static_cast<CHarpPed*>(ConstructClass(CHarpPed::kType, record));
    if (!harp) return nullptr;
    harp->PlaceAt(*location);
    CHarpDlg dialog(harp);
    if (!dialog.RunModal()) return nullptr;
    auto* tool = new CHarpTool;
    g_viewDrag.tool = ToolState::kGroup;
    tool->Start(document, nullptr, CHarpTool::kNameId);
    // Copying after Start means nothing Start does to scratch can overwrite the marking. The whole
    // record goes over, 16 bytes more than kSize, so scratch must be at least that large.
    std::memcpy(tool->scratch, record, sizeof record);
    return tool;
}
