// The clef change: its stored form, values, range, drawing and removal.
#include "model/Clef.h"

#include <algorithm>
#include <utility>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/DragTask.h"
#include "model/EditTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"
#include "model/ViewDragGlobals.h"

namespace {

// Draws, measures, stores, drags and removes the clef records held in track bars. The one shared
// behaviour object has no state of its own: it reads the record it is given and takes bar and
// staff from g_model, so the clef's own track bar has to be current before drawing or measuring. A
// drag runs from BeginDrag through DragBy to EndDrag, which share g_viewDrag.clefDx and the task's
// counters. A change of code or place goes through RepositionForClef first and RecalcAfterClef
// second.
const ClefBehaviour kClef;
CClef& Clef(CScoreItem& item) { return static_cast<CClef&>(item); }

// Indexed by row from the bottom line: staff position -4 is row 0 and code 4, position 0 is row 2
// and code 2.
constexpr int kCClefCodes[5] = {4, 5, 2, 3, 6};
// Buttons 0-2 give their own number and 3-8 give button + 4, so codes 3-6 and 13 have no button.
constexpr int kPaletteCodes[9] = {0, 1, 2, 7, 8, 9, 10, 11, 12};

// A 16-bit field between memory and stored order, the value scaled (coordinates).
void SwapWord(std::uint8_t* p) { std::swap(p[0], p[1]); }

int MusicSize(const CStaff& staff, const CScoreItem& item) {
    const int size = staff.GetFontSize();
    // A scale of 0 means none is set and the staff's size stands; size 24 at 75 percent gives 18.
    return item.Scale() ? MulDiv(size, item.Scale(), 100) : size;
}

// The clef of the drag under way (null: none).
bool IsDragged(const CClef& c) {
    const CDragTask* task = g_viewDrag.currentTask;
    return task && task->item == &c;
}

// Where the glyph's right edge stands and the y of its staff position; a dragged clef stands
// where the drag has moved it across.
bool Place(CClef& c, int* right, int* y) {
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    // On false neither output is written, so callers must test the result before using them.
    if (!bar || !staff) return false;
    *right = bar->FractionToX(c.PositionField()) + staff->ScaleOffset(c.GetXOffset()) +
             (IsDragged(c) ? g_viewDrag.clefDx : 0);
    *y = staff->PositionToY(c.GetClefStaffPos());
    return true;
}

}  // namespace

const ClefBehaviour& ClefBehaviour::Instance() { return kClef; }

CClef* CClef::Construct(void* buffer) {
    CBarItem::Construct(buffer);
    auto* clef = static_cast<CClef*>(ConstructClass(kTypeCode, buffer));
    // Only the clef's own bytes, 16 to 19, are cleared; the ones before them belong to the base
    // record.
    if (clef) std::fill(clef->Bytes() + kCode, clef->Bytes() + kSize, std::uint8_t(0));
    return clef;
}

void CClef::SetUpNew(int code, int percent) {
    SetCode(code);
    SetClefStaffPos(CTheory::GetClefSymbolPos(code));
    SetScale(percent);
}

bool CClef::IsCClefCode(int code) { return code >= 2 && code <= 6; }

int CClef::CClefCodeForPosition(int pos) {
    // Position 3 gives 7 / 2 = row 3, code 3; position 9 gives row 6, held to 4, code 6. Sums
    // below 0 become row -1 and end on the bottom row.
    const int row = pos + 4 >= 0 ? (pos + 4) / 2 : -1;
    return kCClefCodes[std::clamp(row, 0, 4)];
}

int CClef::CodeForPaletteButton(int button) { return button >= 0 && button < 9 ? kPaletteCodes[button] : -1; }

bool CClef::DragStaffPos(int d, int* pos) {
    // The limit is tested before rounding, and clearing the low bit rounds towards minus infinity:
    // 3 gives 2, -3 gives -4. Results therefore stay within -4 to 4.
    if (d <= -5 || d >= 5) return false;
    *pos = d & ~1;
    return true;
}

void ClefBehaviour::Draw(CScoreItem& item) const {
    auto& c = Clef(item);
    CArtist* a = g_draw.artist;
    int right = 0, y = 0;
    // The code is checked before the glyph look-up because a stored byte can exceed the clef
    // table.
    if (!a || c.GetCode() >= CTheory::kClefCount || !Place(c, &right, &y)) return;
    a->PushFont();
    // The font has to be set before GlyphWidth, since the glyph is placed by its right edge and
    // its left edge comes from the width in that font.
    a->SetMusicFont(MusicSize(*g_model.currentStaff, c));
    const int glyph = CTheory::GetClefGlyph(c.GetCode());
    const int x = right - a->GlyphWidth(glyph);
    c.SetDrawColor(c.IsSelectedBit() && !g_draw.dragInProgress && !g_draw.printingDC);
    a->DrawGlyph(x, y, glyph);
    c.ResetDrawColor();
    g_model.drawnPoint = POINT{x, y};
    a->PopFont();
}

RECT* ClefBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& c = Clef(item);
    *rect = RECT{};
    int right = 0, y = 0;
    if (!Place(c, &right, &y)) return rect;
    const CStaff& staff = *g_model.currentStaff;
    const int s = staff.Space();
    // Two staff spaces stand in for the width when there is no artist to measure with or the code
    // is outside the table.
    int width = s * 2;
    if (CArtist* a = g_draw.artist; a && c.GetCode() < CTheory::kClefCount) {
        a->PushFont();
        a->SetMusicFont(MusicSize(staff, c));
        width = a->GlyphWidth(CTheory::GetClefGlyph(c.GetCode()));
        a->PopFont();
    }
    rect->right = right;
    rect->left = right - width;
    rect->bottom = y + s;
    // With y = 100 and a space of 8 the bottom is 108 and the top 92; code 0 reaches one space
    // higher, to 84.
    rect->top = rect->bottom - 2 * s - (c.GetCode() == 0 ? s : 0);
    return rect;
}

void ClefBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    auto& c = Clef(item);
    // A record shorter than 20 bytes lacks the clef's fields and is left to the base. Both order
    // conversions make the same size test, and the three must stay in step.
    if (c.RecordSizeField() < CClef::kSize) return BarItemBehaviour::WriteBody(item, stream);
    stream.WriteByte(c.GetCode());
    stream.WriteByte(std::uint8_t(c.GetClefStaffPos()));
    stream.WriteCoord(c.GetXOffset());
}

void ClefBehaviour::ToFileOrder(CScoreItem& item) const {
    BarItemBehaviour::ToFileOrder(item);
    auto& c = Clef(item);
    if (c.RecordSizeField() < CClef::kSize) return;
    // Divide while the value is still in memory order, then swap. The remainder is lost: 37 is
    // stored as 7 and comes back as 35.
    c.SetXOffset(c.GetXOffset() / 5);
    SwapWord(c.Bytes() + CClef::kXOffset);
}

void ClefBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& c = Clef(item);
    if (c.RecordSizeField() < CClef::kSize) return;
    // The reverse order of ToFileOrder: the number means nothing to the arithmetic until its bytes
    // are swapped back.
    SwapWord(c.Bytes() + CClef::kXOffset);
    c.SetXOffset(c.GetXOffset() * 5);
}

void ClefBehaviour::MarkRemoved(CBarItem& item) const {
    BarItemBehaviour::MarkRemoved(item);
    auto& c = Clef(item);
    // This works on the current track bar, not one found from the item, so the caller must make
    // the clef's own bar current first.
    if (CTrkBar* tb = g_model.currentTrkBar) tb->RepositionForClef(c.PositionField(), c.GetCode());
}

// The range runs from the clef's bar to the bar of the next item found, or to the score's last
// bar. A clef in bar 3 with the next in bar 7 gives 3, 7 and returns 4, the distance and not the
// number of bars. Without a track bar it starts at 0.
int ClefBehaviour::GetBarRange(CBarItem& item, int* first, int* last, CTrkBar* trkBar) const {
    const int bar = trkBar ? trkBar->GetBarIndex() : 0;
    int end = bar;
    int found = bar;
    if (trkBar && trkBar->FindNextItemOfKind(&item, &found))
        end = found;
    else if (g_model.currentScore)
        end = std::max(bar, g_model.currentScore->GetBarCount() - 1);
    if (first) *first = bar;
    if (last) *last = end;
    return end - bar;
}

std::int16_t ClefBehaviour::GetStaffPos(CBarItem& item, int) const { return Clef(item).GetClefStaffPos(); }
int ClefBehaviour::GetValue(CBarItem& item) const { return Clef(item).GetCode(); }
// The requested voice is ignored, which keeps the clef in voice 0.
void ClefBehaviour::SetVoice(CBarItem& item, int) const { BarItemBehaviour::SetVoice(item, 0); }
// Only the code changes here; staff position and the notes after the clef are left to the caller.
void ClefBehaviour::SetValue(CBarItem& item, int value) const { Clef(item).SetCode(value); }

bool ClefBehaviour::WantsClickSelection(CBarItem&) const { return g_viewDrag.currentTool == CClef::kClefTool; }

// --- the drag -------------------------------------------------------------------------------------

namespace {
// What the drag record keeps of the clef at the press: its staff position and its time.
enum : int { kKeptStaffPos = 0, kKeptTime = 1 };

// Changes the flag alone, without the repositioning of notes that MarkRemoved brings.
void SetRemovedBit(CBarItem& item, bool on) {
    item.SetFlagsB(on ? std::uint8_t(item.FlagsB() | CBarItem::kRemovedBit)
                      : std::uint8_t(item.FlagsB() & ~CBarItem::kRemovedBit));
}

// The bar's times, layout and accidentals after a clef change, then the score's running state.
void RecalcAfterClef(CScore& score, CTrkBar& tb) {
    tb.SetCurrent();
    tb.RecalcTimes(nullptr, nullptr);
    tb.SetCurrent();
    tb.Recalc(1);
    tb.RecalcAccidentals();
    // RecalcBars may leave another track bar current; this puts the pointer back for the caller,
    // but not the current bar or staff.
    const fw::ScopedGlobal<CTrkBar*> keep(g_model.currentTrkBar);
    score.RecalcBars(false);
}
}  // namespace

void ClefBehaviour::BeginDrag(CScoreItem& item) const {
    BarItemBehaviour::BeginDrag(item);
    auto& c = Clef(item);
    // The drag keeps to one axis, as while Shift is held.
    g_platform.shiftDown = 1;
    g_viewDrag.clefDx = 0;
    if (CDragTask* task = g_viewDrag.currentTask) {
        // The staff position is the base for vertical steps and for a cancel; the time lets
        // EndDrag check that the counters belong to this clef.
        task->counters[kKeptStaffPos] = c.GetClefStaffPos();
        task->counters[kKeptTime] = c.TimeField();
    }
}

void ClefBehaviour::DragBy(CScoreItem& item, CDragTask* drag) const {
    if (!drag) return;
    auto& c = Clef(item);
    // Sideways movement only adds up in clefDx, which Place adds when drawing; the record keeps
    // its position until the release.
    if (drag->horizontal) {
        g_viewDrag.clefDx += drag->dx;
        return;
    }
    if (!c.IsCClef()) return;
    // The clef follows the pointer from line to line while it stays on the staff.
    int pos = 0;
    // Steps count from the position at the press, not the present one, so rounding does not build
    // up: kept 0, pointer from 2 to 5, gives 3 and then 2. Outside the limit the last position
    // stays.
    if (CClef::DragStaffPos(drag->counters[kKeptStaffPos] + drag->targetStaffPos - drag->startStaffPos, &pos))
        c.SetClefStaffPos(pos);
}

void ClefBehaviour::DrawDragFeedback(CScoreItem& item) const {
    // Drawn in its own bar and staff, whatever bar the pointer is over.
    CScore* score = g_model.currentScore;
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    CTrkBar* tb = doc ? score->GetTrkBar(DocLocation(doc)->trackIndex, DocLocation(doc)->barIndex) : nullptr;
    if (!tb) return;
    // Place reads these globals, so they are switched to the clef's own bar for the drawing and
    // restored on return.
    const fw::ScopedGlobal<CTrkBar*> keepTrkBar(g_model.currentTrkBar);
    const fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
    const fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff);
    tb->SetCurrent();
    Draw(item);
}

void ClefBehaviour::EndDrag(CScoreItem& item, CDragTask* drag) const {
    auto& c = Clef(item);
    // Read before the reset; clearing it here means that no way out of this method leaves a shift
    // for the next drawing.
    const int dx = g_viewDrag.clefDx;
    g_viewDrag.clefDx = 0;
    // The Shift flag the drag set gives way to the keys as they are.
    ReadModifierKeys();
    // Done ahead of the early returns, so the clef is visible again even after a cancelled drag.
    SetRemovedBit(c, false);
    CScore* score = g_model.currentScore;
    CZelDoc* doc = score ? score->GetDocument() : nullptr;
    if (!drag || !drag->moved || !score || !doc) {
        // Cancelled: the clef stands as it stood.
        if (drag && drag->counters[kKeptTime] == c.TimeField()) c.SetClefStaffPos(drag->counters[kKeptStaffPos]);
        return;
    }
    const int track = DocLocation(doc)->trackIndex, barIndex = DocLocation(doc)->barIndex;
    CTrkBar* tb = score->GetTrkBar(track, barIndex);
    CBar* bar = score->GetBar(barIndex);
    if (!tb || !bar) return;
    CScoreTask* task = DocCurrentTask(doc);
    tb->SetCurrent();

    if (!drag->horizontal) {
        if (!c.IsCClef()) return;
        // The code must be set before RepositionForClef, which is handed the new one. A clef left
        // at position 2 is row 3 and takes code 3.
        c.SetCode(CClef::CClefCodeForPosition(c.GetClefStaffPos()));
        tb->RepositionForClef(c.PositionField(), c.GetCode());
        RecalcAfterClef(*score, *tb);
        drag->result = &c;
        return;
    }

    // Across: the clef goes to the bar and place under its moved right edge, on its own staff.
    CStaff* staff = g_model.currentStaff;
    if (!staff || dx == 0) return;
    // The same sum as in Place, but with the local dx, since the shared one is already 0.
    const int x = bar->FractionToX(c.PositionField()) + staff->ScaleOffset(c.GetXOffset()) + dx;
    ScoreLocation at = *DocLocation(doc);
    score->LocatePoint(x, staff->PositionToY(c.GetClefStaffPos()), &at);
    CTrkBar* target = score->GetTrkBar(track, at.barIndex);
    // A drop on another track ends here with nothing changed, so the clef stays in its old place.
    if (!target || at.trackIndex != track) return;
    const int position = std::clamp<int>(at.position, 0, 1023);
    if (task) {
        // The bars from the drop to the clef's end of influence, here and on the staves beside.
        const int first = std::min<int>(at.barIndex, barIndex);
        // Saved before the first change, so a failure throws with the score intact. Moving from
        // bar 6 to bar 4 saves from 4 on.
        if (!task->SaveRange(track - 1, first, track + 1, score->GetBarCount() - 1)) ThrowOutOfMemory();
        task->SetLayoutChanged();
        task->SetChanged(true);
    }
    // The record is copied out because removal and insertion work on the track bars' own storage;
    // from the removal on, only the copy is used.
    alignas(8) std::uint8_t copy[CClef::kSize] = {};
    std::copy(c.Bytes(), c.Bytes() + CClef::kSize, copy);
    auto* moved = static_cast<CClef*>(static_cast<void*>(copy));
    // The old clef goes: the notes after it take the clef that now governs them.
    c.MarkRemoved();
    // The old bar is settled before the drop's time is looked up, as the target may be the same
    // bar.
    RecalcAfterClef(*score, *tb);
    target->SetCurrent();
    moved->SetFlagsB(std::uint8_t(moved->FlagsB() & ~(CBarItem::kRemovedBit | CBarItem::kSelectedBit)));
    moved->SetPositionField(std::int16_t(position));
    // Time is derived from the new position in the target bar, so the two fields agree when the
    // copy goes in.
    moved->SetTimeField(std::int16_t(target->PositionToVoiceTime(-1, position)));
    CBarItem* placed = target->InsertCopy(moved);
    if (!placed) ThrowOutOfMemory();
    target->SetCurrent();
    target->RecalcTimes(nullptr, nullptr);
    target->SetCurrent();
    target->RepositionForClef(position, static_cast<CClef*>(placed)->GetCode());
    RecalcAfterClef(*score, *target);
    // The result is the record inside the target bar; `moved` points to a local buffer that ends
    // with this method.
    drag->result = placed;
}
