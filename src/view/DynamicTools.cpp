// The dynamics palette's tools: a click puts a dynamic in (buttons 0-15); a press, drag and
// release draws a hairpin or a written crescendo/decrescendo (buttons 16-19) whose playback
// curve joins the dynamics before and after it. With Ctrl or Alt held at the press the item
// goes onto the following tracks of the system too (all with Ctrl, those with notes in the bar
// with Alt).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/EventCursor.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"
#include "model/ViewDragGlobals.h"

namespace {
// Below this staff position (on and under the staff's upper part) a mark is moved clear of the
// notes under it.
constexpr int kAvoidBelow = 3;
constexpr int kOpening = 90;
// Added to the start offset when the hairpin was given no horizontal length by the drag.
constexpr int kEndOffset = 240;
constexpr int kTimeOffset = -10;
// The hit handle the hairpin's drag hooks read: the end a crescendo opens at, a decrescendo's
// point.
constexpr int kCrescendoEndHandle = 2;
constexpr int kDecrescendoEndHandle = 0;
// The written forms' texts.
constexpr UINT kCrescText = 6630;
constexpr UINT kDecrescText = 6631;
// Used when a dynamic precedes the hairpin and none follows: a start of 60 then aims at 110, and a
// start of 90 stops at kMaxLevel, 127.
constexpr int kLevelAfterStep = 50;
constexpr int kMaxLevel = 127;

std::string HairpinText(bool crescendo) {
    char text[64];
    return LoadResString(crescendo ? kCrescText : kDecrescText, text);
}
}  // namespace

// --- the dynamic ---------------------------------------------------------------------------------

namespace {
// Moves the mark up or down so that its drawn box is centred on page height y, measured in
// the track bar's bar and staff.
void CentreAt(CBarItem* mark, CScore* score, CTrkBar* tb, int y) {
    // Without a bar or a staff there is nothing to measure against, and the mark keeps the offset
    // it had.
    CBar* bar = score && tb ? score->GetBar(tb->GetBarIndex()) : nullptr;
    CStaff* staff = tb ? tb->GetStaff() : nullptr;
    if (!bar || !staff) return;
    bar->MakeCurrent();
    tb->SetCurrent();
    mark->VerifyTrack();
    RECT r{};
    mark->GetBounds(&r);
    const int centre = int(r.top + r.bottom) / 2;
    // Both heights go through the same staff conversion, so only their difference shifts the mark.
    // If y converts to 40 and the box's present centre to 25, an offset of 10 becomes 25.
    mark->SetVerticalOffset(mark->GetVerticalOffset() + staff->YToOffset(y) - staff->YToOffset(centre));
}
}  // namespace

// True when the track is marked in trackMask and its staff is shown in the system of the tool's
// location. The range test comes first because trackMask holds kTracks entries. The system is
// looked up by index when the location has no pointer to it.
bool TakesCopy(const CEditTool& tool, int track) {
    CScore* score = tool.score;
    if (track < 0 || track >= CEditTool::kTracks || tool.trackMask[track] != 1 || !score) return false;
    const ScoreLocation& own = tool.own;
    CLine* line = own.system ? own.system : score->GetLine(own.systemIndex);
    CStaff* staff = line ? line->GetStaff(track) : nullptr;
    return staff && staff->IsShown();
}

// Saves the bar on the tracks below firstTrack for undo, and does nothing unless Ctrl or Alt was
// held at the press. Both Place methods call it before their first insert, so a save that fails
// throws while the score is still unchanged. With copiesOnly the same TakesCopy test picks the
// tracks as in the insert loop, so each track that gets a copy has been saved.
void SaveCopyTracks(CEditTool& tool, int firstTrack, int bar, bool copiesOnly) {
    if (!(tool.ctrlFlag || tool.altFlag) || !tool.score) return;
    for (int t = firstTrack + 1; t < tool.score->GetTrackCount(); ++t) {
        if (copiesOnly && !TakesCopy(tool, t)) continue;
        if (!tool.SaveTrackBar(t, bar)) ThrowOutOfMemory();
    }
}

// Builds the dynamic in the scratch buffer, not in the score; Place later inserts a copy of it. If
// there is no score, item is not set here.
void CDynamicTool::BuildItem() {
    auto* d = static_cast<CDynamic*>(ConstructClass(CDynamic::kType, scratch));
    if (!d || !score) return;
    CTrack* track = score->GetTrack(own.trackIndex);
    d->InitMark(g_toolState.button, track);
    d->SetHorizontalOffset(own.xOffset);
    d->SetTimeField(std::int16_t(int(own.time)));
    d->SetPositionField(own.position);
    CentreAt(d, score, score->GetTrkBar(own.trackIndex, own.barIndex), start.y);
    item = d;
    g_viewDrag.dragItem = d;
}

// Runs from EndItemDrag, after own has been moved to the release point, so time, position and
// offset are written again over those of the press. The order is save, insert, then mark as
// changed.
void CDynamicTool::Place() {
    auto* d = static_cast<CDynamic*>(ScratchItem());
    // The scratch buffer starts as a bare item of type 255, so this stops the placing when
    // BuildItem never made a dynamic.
    if (!score || d->TypeCode() != CDynamic::kType) return;
    CTrkBar* tb = score->GetTrkBar(own.trackIndex, own.barIndex);
    CBar* bar = score->GetBar(own.barIndex);
    if (!tb || !bar) return;
    if (!SaveTrackBar(own.trackIndex, own.barIndex)) ThrowOutOfMemory();
    tb->SetCurrent();
    d->SetTimeField(std::int16_t(int(own.time)));
    d->SetPositionField(own.position);
    d->SetHorizontalOffset(own.xOffset);
    // Drawn where the pointer was released, then clear of the notes under it.
    CentreAt(d, score, tb, current.y);
    const bool avoid = own.staffPosition < kAvoidBelow;
    // Done on the scratch item before the insert, so the placed mark already carries the cleared
    // height.
    if (avoid) tb->AvoidNotes(d, true);
    // Must come before SaveCopyTracks and the copy loop, which both read the mask through
    // TakesCopy.
    MarkTracks();
    SaveCopyTracks(*this, own.trackIndex, own.barIndex, true);
    tb->SetCurrent();
    bar->MakeCurrent();
    CBarItem* placed = tb->InsertCopy(d);
    if (!placed) ThrowOutOfMemory();
    SetChanged(true);
    AddItemRect(placed);
    newItem = placed;
    const int word = CDynamic::Of(placed)->GetVerticalOffset();
    if (ctrlFlag || altFlag) {
        // Set once the first mark is in. If a later copy throws, MouseUp sees this flag and keeps
        // what was placed as an undoable step.
        keepsPlaced = 1;
        for (int t = own.trackIndex + 1; t < score->GetTrackCount(); ++t) {
            if (!TakesCopy(*this, t)) continue;
            CTrkBar* other = score->GetTrkBar(t, own.barIndex);
            if (!other) continue;
            other->SetCurrent();
            CBarItem* copy = other->InsertCopy(d);
            if (!copy) ThrowOutOfMemory();
            // Each copy starts at the first mark's offset from its own staff, and is then moved
            // clear of the notes in its own track.
            CDynamic::Of(copy)->SetVerticalOffset(word);
            if (avoid) other->AvoidNotes(copy, true);
            AddItemRect(copy);
        }
        tb->SetCurrent();
    }
    item = nullptr;
}

void CDynamicTool::DrawDragImage() {
    CBarItem* it = ScratchItem();
    // Type 255 is the bare item from Start: no dynamic has been built yet, so there is nothing to
    // draw.
    if (!score || it->TypeCode() == 255) return;
    it->VerifyTrack();
    it->DrawDragFeedback();
    if (ctrlFlag || altFlag) {
        for (int t = own.trackIndex + 1; t < score->GetTrackCount(); ++t) {
            CTrkBar* other = score->GetTrkBar(t, own.barIndex);
            if (!other) continue;
            other->SetCurrent();
            if (!TakesCopy(*this, t)) continue;
            // One scratch item serves for the picture on each staff. It has to be verified again
            // after each change of the current track bar, and once more at the end when the tool's
            // own track is restored.
            it->VerifyTrack();
            if (g_model.currentStaff && g_model.currentStaff->IsShown()) it->Draw();
        }
    }
    if (CTrkBar* tb = score->GetTrkBar(own.trackIndex, own.barIndex)) tb->SetCurrent();
    it->VerifyTrack();
}

// --- the hairpin ---------------------------------------------------------------------------------

void CCrescTool::BuildItem() {
    auto* h = static_cast<CCresc*>(ConstructClass(CCresc::kType, scratch));
    if (!h || !score || !insertion) return;
    const ScoreLocation& at = *insertion;
    const int button = g_toolState.button;
    // The hairpin buttons all begin as a crescendo; a decrescendo hairpin comes from drawing
    // leftwards, which Place settles at the release.
    if (button < kCrescendoText) {
        h->SetShape(CCresc::kCrescendo);
        h->SetTextForm(false);
        h->SetDouble(button == kDouble);
        h->SetText({});
    } else {
        // The first text button gives shape 0 and the next one 1; the mask keeps the result within
        // 0 to 3.
        h->SetShape((button - kCrescendoText) & 3);
        h->SetTextForm(true);
        h->SetDouble(false);
        h->SetText(HairpinText(h->GetShape() == CCresc::kCrescendo));
    }
    h->SetTransient(false);
    FontRef font = g_draw.standardFontRefs[0];
    h->SetFont(font);
    h->SetPositionField(at.position);
    h->SetEnd(0, at.position);
    // Both ends start at the press; the drag draws the end out to the pointer, whose height
    // the hairpin takes.
    CBar* bar = score->GetBar(at.barIndex);
    const int startOffset = bar ? bar->XToItemOffset(start.x, at.position, bar) : own.xOffset;
    h->SetStartOffset(startOffset);
    h->SetEndOffset(startOffset);
    // BeginItemDrag works out pressOffset from the press height just before it calls BuildItem.
    h->SetVerticalPosition(pressOffset);
    h->SetUpper(kOpening);
    h->SetLower(kOpening);
    h->SetTimeField(std::int16_t(int(at.time)));
    h->SetTimeOffsetField(kTimeOffset);
    h->SetAllVoices(true);
    // The 7 stands unless PlayKindForTrack writes another controller through the pointer.
    int controller = 7;
    h->SetPlayKind(marks::PlayKindForTrack(score->GetTrack(at.trackIndex), 0, &controller));
    h->SetController(controller);
    h->InitCurve();

    item = h;
    followStaff = 0;
    g_viewDrag.dragItem = h;
    if (CTrkBar* tb = score->GetTrkBar(at.trackIndex, at.barIndex)) tb->SetCurrent();
    g_model.hitPart = std::int16_t(h->GetShape() == CCresc::kCrescendo ? kCrescendoEndHandle : kDecrescendoEndHandle);
    g_platform.shiftDown = 1;
}

void CCrescTool::Place() {
    auto* h = static_cast<CCresc*>(ScratchItem());
    if (!score || !insertion || h->TypeCode() != CCresc::kType) return;
    // The hairpin runs from the press to the release (a click gives it its own length); drawn
    // leftwards it is a decrescendo from the release to the press, in the release's bar.
    const ScoreLocation& at = *insertion;
    g_viewDrag.itemDragX = 0;
    g_viewDrag.dragEndOffsetX = 0;
    g_viewDrag.dragItem = nullptr;
    CBar* releaseBar = score->GetBar(own.barIndex);
    int barIndex = at.barIndex;
    // A drag straight up or down counts as a click here: a start offset of 100 gives an end offset
    // of 340.
    if (!moved || !releaseBar || current.x == start.x) {
        h->SetEndOffset(h->GetStartOffset() + kEndOffset);
    } else if (current.x > start.x) {
        // The end bar is stored as a count from the start bar: pressed in bar 4 and released in
        // bar 6, it is 2.
        h->SetEnd(own.barIndex - at.barIndex, own.position);
        h->SetEndOffset(releaseBar->XToItemOffset(current.x, own.position, releaseBar));
    } else {
        // The press values are read first because the setters below overwrite them with the
        // release's. Pressed in bar 6 and released in bar 4, the item starts in bar 4 and its end
        // lies 2 bars on.
        const int pressPosition = h->PositionField(), pressX = h->GetStartOffset();
        h->FlipShape();
        // Set outright after the flip, so the result is a decrescendo whichever shape the button
        // chose.
        h->SetShape(CCresc::kDecrescendo);
        h->SetPositionField(own.position);
        h->SetTimeField(std::int16_t(int(own.time)));
        h->SetStartOffset(releaseBar->XToItemOffset(current.x, own.position, releaseBar));
        h->SetEnd(at.barIndex - own.barIndex, pressPosition);
        h->SetEndOffset(pressX);
        h->SetText(HairpinText(false));
        barIndex = own.barIndex;
    }
    // The track stays that of the press even when the release was found on another staff; only the
    // bar can change.
    CTrkBar* tb = score->GetTrkBar(at.trackIndex, barIndex);
    if (!tb) return;
    if (!SaveTrackBar(at.trackIndex, barIndex)) ThrowOutOfMemory();
    // Saves the bar on all the following tracks, not just on those that take a copy.
    SaveCopyTracks(*this, at.trackIndex, barIndex, false);
    tb->SetCurrent();
    CBarItem* placed = tb->InsertCopy(h);
    if (!placed) ThrowOutOfMemory();
    SetChanged(true);
    auto* p = CCresc::Of(placed);
    FitCurve(p, barIndex);
    AddItemRect(placed);
    newItem = placed;
    // Read before AvoidNotes can move the first hairpin, so the copies start from the drawn height
    // and each avoids only its own track's notes.
    const int vertical = p->GetVerticalPosition();
    const bool avoid = at.staffPosition < kAvoidBelow;
    if (avoid) tb->AvoidNotes(placed, true);

    if (ctrlFlag || altFlag) {
        keepsPlaced = 1;
        // The scratch item is refreshed from the placed one so that the copies carry the curve
        // FitCurve has just set, which comes from the dynamics of the press's track. The length is
        // held to the buffer's size.
        std::memcpy(scratch, placed, std::min<std::size_t>(placed->RecordSizeField(), sizeof scratch));
        for (int t = at.trackIndex + 1; t < score->GetTrackCount(); ++t) {
            CTrkBar* other = score->GetTrkBar(t, barIndex);
            if (!other || !TakesCopy(*this, t)) continue;
            other->SetCurrent();
            CBarItem* copy = other->InsertCopy(ScratchItem());
            if (!copy) ThrowOutOfMemory();
            CCresc::Of(copy)->SetVerticalPosition(vertical);
            if (avoid) other->AvoidNotes(copy, true);
            AddItemRect(copy);
        }
        tb->SetCurrent();
    }
    item = nullptr;
}

void CCrescTool::MoveItemDrag() {
    // The end the drag draws out, whatever the pointer's hit tests found since the press.
    auto* h = CCresc::Of(ScratchItem());
    if (h->TypeCode() == CCresc::kType)
        g_model.hitPart = std::int16_t(h->GetShape() == CCresc::kCrescendo ? kCrescendoEndHandle : kDecrescendoEndHandle);
    CEditTool::MoveItemDrag();
}

// Sets the playback curve from the level before the hairpin to the level after it, reading the
// dynamics of the same voice from the track's first bar on. Dynamics strictly between the two ends
// are passed over.
void CCrescTool::FitCurve(CCresc* h, int bar) {
    if (!h || !score || !insertion) return;
    const int trackIndex = insertion->trackIndex;
    CTrack* track = score->GetTrack(trackIndex);
    if (!track) return;
    const int voice = h->VoiceField();
    // The voice's volume serves as the start level until a dynamic at or before the hairpin's
    // start replaces it. An end of 0 means that none has been found.
    int start = track->GetVoiceVolume(voice), end = 0;
    bool before = false;
    const int position = h->PositionField();
    const int endBar = bar + h->GetEndBar(), endPosition = h->GetEndPosition();
    CEventCursor cursor;
    cursor.Seek(score, trackIndex, 0);
    for (CBarItem* it = cursor.Next(); it; it = cursor.Next()) {
        if (it->TypeCode() != CDynamic::kType || it->VoiceField() != voice) continue;
        const int b = cursor.GetBarIndex(), p = it->PositionField();
        if (b < bar || (b == bar && p <= position)) {
            before = true;
            start = CDynamic::Of(it)->GetValue();
            // A provisional end, replaced if a dynamic turns up at or after the hairpin's end.
            end = std::min(start + kLevelAfterStep, kMaxLevel);
            continue;
        }
        // With no dynamic before the hairpin, later ones are ignored too, and the end is derived
        // from the voice's volume below.
        if (!before) continue;
        if (b < endBar || (b == endBar && p < endPosition)) continue;
        end = CDynamic::Of(it)->GetValue();
        break;
    }
    if (start <= 0) return;
    // Half as much again as the start: 80 gives 120, and 100 gives 127 because of the cap.
    if (end == 0) end = std::min(MulDiv(start, 150, 100), kMaxLevel);
    const bool rises = h->GetShape() == CCresc::kCrescendo && start < end;
    const bool falls = h->GetShape() == CCresc::kDecrescendo && end < start;
    // When the levels do not run the way the shape does, such as a crescendo from 90 to 60, the
    // curve is left as it was.
    if (!rises && !falls) return;
    for (int i = 0; i < CCresc::kCurvePoints; ++i)
        h->SetCurveValue(i, int(std::lround(start + (end - start) * i / 6.0)));
}
