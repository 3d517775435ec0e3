// The piano roll's mouse tools: their cursors, the base hooks, and what each does with the
// shown track's notes through its view.
#include "sequencer/PianoRollTools.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "framework/Cursor.h"
#include "framework/DC.h"
#include "framework/Input.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/SplitterWndEx.h"
#include "sequencer/TimeRulerView.h"

namespace {
constexpr int kRollEraseCommand = 4207, kRollChangeNotesName = 35001;

// Gives null for a null view and for a window of another kind, so every handler below tests the
// result before using it.
CPianoRollView* Roll(CWnd* view) { return dynamic_cast<CPianoRollView*>(view); }

// Two levels have to agree: the item's own bit, then the flag of the one head asked about. The
// item must be a CRawNote, since the cast is unchecked, and the head index is not tested here.
bool IsHeadSelected(CBarItem* item, int head) {
    return item->IsSelectedBit() && static_cast<CRawNote*>(item)->Head(head)->IsSelected();
}

// Lets go of the mouse if this view holds it; a capture held by another window is left alone.
void Release(CWnd* view) {
    if (view && CWnd::GetCapture() == view) ReleaseCapture();
}
}  // namespace

// A tool can go away while its cursor is still showing, so the arrow is put up in its place. A
// cursor set by something else since then stays.
CTool::~CTool() {
    if (cursor_ && fw::CurrentCursor() == cursor_) fw::SetCursor(IDC_ARROW);
}

// A tool without a cursor of its own leaves the present one as it is.
void CTool::OnMouseMove(CWnd*, UINT, int, int) {
    if (cursor_) fw::SetCursor(cursor_);
}

void CTool::OnButtonUp(CWnd* view, UINT, int, int) { Release(view); }

void CTool::OnCancel(CWnd* view) { Release(view); }

// --- select -----------------------------------------------------------------------------------

CPianoRollToolSelect::CPianoRollToolSelect() : CPianoRollTool(IDC_ARROW) {}

namespace sequencer {
// Inverting the same pixels twice brings them back, so the same call with the same rectangle both
// draws the outline and takes it off. The corners may come in any order.
void InvertOutline(CWnd* view, const RECT& rect, int w) {
    if (!view || !view->IsWindow()) return;
    CClientDC dc(view);
    const RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                 std::max(rect.top, rect.bottom)};
    // The top and bottom strips take the full width and the sides run between them, so corner
    // pixels are not inverted twice. With rows 10 to 30 and w = 2, the strips cover 10-12 and
    // 28-30 and the sides 12-28.
    const RECT edges[4] = {{r.left, r.top, r.right, r.top + w},
                           {r.left, r.bottom - w, r.right, r.bottom},
                           {r.left, r.top + w, r.left + w, r.bottom - w},
                           {r.right - w, r.top + w, r.right, r.bottom - w}};
    // In a low or narrow rectangle the side strips come out empty or inside out, and those are
    // skipped.
    for (const RECT& e : edges)
        if (e.right > e.left && e.bottom > e.top) dc.InvertRect(&e);
}
// Works like the solid outline: R2_NOT inverts what is there, so a second call with the same
// rectangle removes the first. The null brush leaves the inside untouched.
void InvertDottedOutline(CWnd* view, const RECT& rect) {
    if (!view || !view->IsWindow()) return;
    CClientDC dc(view);
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    auto* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    const int oldMode = dc.SetROP2(R2_NOT);
    // GDI's Rectangle stops short of its right and bottom coordinates; the added 1 puts the
    // outline on the rectangle's own far edges.
    dc.Rectangle(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right) + 1,
                 std::max(rect.top, rect.bottom) + 1);
    // The pen is destroyed before the device context, so it must be selected out of it first.
    dc.SetROP2(oldMode);
    dc.SelectObject(oldPen);
    if (oldBrush) dc.SelectObject(oldBrush);
}
}  // namespace sequencer

void CPianoRollToolSelect::InvertOutline(CWnd* view) const {
    // The band dotted, the frame solid and two pixels wide.
    if (state_ == 3)
        sequencer::InvertDottedOutline(view, rect_);
    else
        sequencer::InvertOutline(view, rect_, 2);
}

// Ctrl matters to the cursor only while a frame is being dragged (state 2) and this view holds the
// mouse.
void CPianoRollToolSelect::OnModifierChange(CWnd* view, int ctrlDown) {
    if (state_ != 2 || !view || CWnd::GetCapture() != view) return;
    fw::SetCursor(ctrlDown ? kCopyCursor : kMoveCursor);
    // The pointer put where it is, so the new cursor shows at once.
    POINT pt;
    fw::GetCursorPos(&pt);
    fw::SetCursorPos(pt.x, pt.y);
}

// Sets the state that the other handlers go by: 3 for a band begun on empty ground, 1 for a press
// on a head that may still turn out to be a click. StartFrame turns 1 into 2, the dragged frame,
// and OnButtonUp brings all of them back to 0.
void CPianoRollToolSelect::OnButtonDown(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    CZelDoc* doc = roll ? roll->GetZelDocument() : nullptr;
    CSelect* select = doc ? doc->GetSelection() : nullptr;
    if (!roll || !select || !roll->GetShownTrack()) return;
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    ctrlAtPress_ = ctrl;
    PianoRollHit hit;
    bool changed = false;
    if (!roll->HitTestNote(POINT{x, y}, &hit)) {
        state_ = 3;
        view->SetCapture();
        // Ctrl without Shift adds to what is selected; with any other keys the band starts from an
        // empty selection. The notes are invalidated before the clearing, while they can still be
        // found as selected.
        if (!(ctrl && !shift)) {
            roll->InvalidateSelectedNotes();
            select->ClearAll();
            changed = true;
        }
        rect_ = RECT{x, y, x, y};
    } else {
        pressedOnSelected_ = IsHeadSelected(hit.item, hit.head);
        pressedItem_ = hit.item;
        pressedHead_ = hit.head;
        // A press on a head already selected leaves the selection whole, so that a group can be
        // dragged by any of its heads. On an unselected head, Ctrl or Shift adds it and a plain
        // press replaces the selection with it.
        if (!pressedOnSelected_) {
            if (!ctrl && !shift) {
                roll->InvalidateSelectedNotes();
                select->ClearAll();
            }
            select->SelectItem(hit.item, hit.head, hit.trkBar, true);
            roll->InvalidateNote(hit.item, hit.head, hit.barStart);
            changed = true;
        }
        state_ = 1;
        // Holding still long enough also starts the drag: OnTimer takes state 1 to 2 without any
        // movement.
        view->SetTimer(kPendingTimer, kPendingMs);
        view->SetCapture();
        // The frame: every selected head of the shown track in view.
        RECT client;
        view->GetClientRect(&client);
        // Starts kLookBack ticks before the left edge, but never below time 0, so that notes begun
        // a little out of view can count too.
        const long from = std::max(0L, roll->GetOrigin() - CPianoRollView::kLookBack), to = roll->GetOrigin() + roll->XToTicks(client.right);
        bool any = false;
        RECT frame{};
        roll->ForEachHead(roll->BarAtTime(from), roll->BarAtTime(to), [&](const CPianoRollView::HeadPlace& p) {
            if (!IsHeadSelected(p.note, p.head)) return true;
            const long end = p.start + sequencer::ShownLength(p.note->Head(p.head)->Duration(), roll->IsPercussionMode());
            // A head reaching outside this stretch is left out of the frame; returning true goes
            // on to the next head.
            if (p.start < from || end > to) return true;
            const RECT r = roll->GetNoteRect(p.note, p.head, p.barStart);
            frame = any ? RECT{std::min(frame.left, r.left), std::min(frame.top, r.top), std::max(frame.right, r.right),
                               std::max(frame.bottom, r.bottom)}
                        : r;
            any = true;
            return true;
        });
        // When no selected head fits the stretch, the frame is that of the pressed head alone.
        if (!any) frame = roll->GetNoteRect(hit.item, hit.head, hit.barStart);
        frame.bottom += 1;
        rect_ = frame;
        pressOrigin_ = POINT{frame.left, frame.top};
        // How far the frame's left edge lies from its snapped place. OnMouseMove adds it back, so
        // a group that starts off the grid keeps that distance while it moves.
        snapOffset_ = frame.left - roll->TimeToX(roll->SnapX(frame.left));
        // The pointer's place inside the frame. pressOrigin_ plus grab_ gives the point of the
        // press again, which the drag distance is measured from.
        grab_ = POINT{x - frame.left, y - frame.top};
        roll->ShowPositionText(roll->SnapX(frame.left) + roll->XToTicks(snapOffset_), roll->PitchAtY(y), false);
    }
    if (changed) roll->SelectionChanged();
}

// Draws the outline for the first time, so state_ must be 2 by then and rect_ set by the press.
// From here on each move takes the outline off at the old place and puts it on at the new one.
void CPianoRollToolSelect::StartFrame(CWnd* view, UINT cursor) {
    view->KillTimer(kPendingTimer);
    state_ = 2;
    fw::SetCursor(cursor);
    InvertOutline(view);
}

// A timer message brings no key flags, so Ctrl is read from g_platform.
void CPianoRollToolSelect::OnTimer(CWnd* view, UINT_PTR id) {
    if (id != kPendingTimer || state_ != 1) return;
    StartFrame(view, g_platform.ctrlDown ? kCopyCursor : kMoveCursor);
}

void CPianoRollToolSelect::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    // With no press under way the tool just shows its cursor and the snapped place under the
    // pointer.
    if (CWnd::GetCapture() != view || state_ == 0) {
        CTool::OnMouseMove(view, flags, x, y);
        roll->ShowPositionText(roll->SnapX(x), roll->PitchAtY(y), false);
        return;
    }
    if (state_ == 1) {
        // Less than kDragDistance both ways still counts as a click; reaching it in either
        // direction starts the frame.
        if (std::abs(x - (pressOrigin_.x + grab_.x)) < kDragDistance && std::abs(y - (pressOrigin_.y + grab_.y)) < kDragDistance)
            return;
        StartFrame(view, (flags & MK_CONTROL) ? kCopyCursor : kMoveCursor);
    }
    RECT client;
    view->GetClientRect(&client);
    // Beyond an edge the pane scrolls a line (480 ticks, or a key) that way; the band or frame
    // and the press keep their places in the score.
    const int horizontal = x < 0 ? int(SB_LINELEFT) : x >= client.right ? int(SB_LINERIGHT) : -1;
    const int vertical = y < 0 ? int(SB_LINEUP) : y >= client.bottom ? int(SB_LINEDOWN) : -1;
    // The inner max keeps the upper bound from falling below 0 in an empty client area, where
    // clamp would have no valid range.
    x = std::clamp(x, 0, std::max(0, int(client.right) - 1));
    y = std::clamp(y, 0, std::max(0, int(client.bottom) - 1));
    // The outline comes off while rect_ still says where it was drawn, and before any scrolling
    // can carry its inverted pixels along.
    InvertOutline(view);
    const bool scrolling = horizontal >= 0 || vertical >= 0;
    if (CSplitterWndEx* splitter = roll->GetSplitter(); splitter && scrolling) {
        const long origin = roll->GetOrigin();
        const int top = roll->GetTopNote();
        splitter->ScrollPanes(roll, horizontal, vertical, 0, true);
        // Paints the uncovered part now. Left for later, that painting would wipe out part of the
        // new outline, and the next inversion would then leave marks.
        view->UpdateWindow();
        // TimeToX of the old origin gives the shift in pixels directly. For the rows, a top note
        // going from 72 to 73 with keys 8 high moves the picture down by 8.
        const int dx = roll->TimeToX(origin), dy = (roll->GetTopNote() - top) * roll->KeyHeight();
        // The band's far corner follows the pointer below; the frame moves whole.
        rect_.left += dx;
        rect_.top += dy;
        if (state_ != 3) {
            rect_.right += dx;
            rect_.bottom += dy;
        }
        // The drop measures its distance from pressOrigin_, so this point has to travel with the
        // score as well.
        pressOrigin_.x += dx;
        pressOrigin_.y += dy;
    }
    if (state_ == 3) {
        rect_.right = x;
        rect_.bottom = y;
    } else {
        const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top, kh = roll->KeyHeight();
        int left = x - grab_.x;
        // Snaps the frame's left edge, then restores its distance from the grid. With an offset of
        // 3, a left edge that snaps to x = 150 is placed at 153.
        left = roll->TimeToX(roll->SnapX(left)) + snapOffset_;
        // The frame keeps to whole rows.
        const int top = pressOrigin_.y + (kh > 0 ? ((y - grab_.y - pressOrigin_.y) / kh) * kh : 0);
        rect_ = RECT{left, top, left + w, top + h};
        roll->ShowPositionText(roll->SnapX(left), roll->PitchAtY(grab_.y + top), false);
    }
    InvertOutline(view);
    // Held still past the edge, the pane goes on scrolling.
    if (scrolling) DetectMouseHold(view, nullptr, kHoldMs);
}

// Also ends a press that was cancelled or dropped. A cancel stops once the outline, state and
// capture are cleared; a drop still completes a band, without regard to Ctrl, but moves no notes.
void CPianoRollToolSelect::OnButtonUp(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    const int state = state_;
    if (state == 1 && view) view->KillTimer(kPendingTimer);
    // InvertOutline reads state_ to choose between dotted and solid, so this must come before
    // state_ is cleared. The rest works from the local copy.
    if (state == 2 || state == 3) InvertOutline(view);
    state_ = 0;
    Release(view);
    if (view) fw::SetCursor(IDC_ARROW);
    CZelDoc* doc = roll ? roll->GetZelDocument() : nullptr;
    CSelect* select = doc ? doc->GetSelection() : nullptr;
    CScore* score = roll ? roll->GetScore() : nullptr;
    if (!roll || !select || !score || flags == kCancelled) return;
    const bool ctrl = flags != kDropped && (flags & MK_CONTROL) != 0;
    bool changed = false;
    if (state == 3) {
        // A band dragged left or up holds what the same band dragged right and down holds.
        const int left = std::min(rect_.left, rect_.right), right = std::max(rect_.left, rect_.right);
        const int top = std::min(rect_.top, rect_.bottom), bottom = std::max(rect_.top, rect_.bottom);
        const long t1 = roll->GetOrigin() + roll->XToTicks(left), t2 = roll->GetOrigin() + roll->XToTicks(right);
        const int kh = std::max(1, roll->KeyHeight());
        // Takes the rows that lie wholly inside the band. With top note 72 and keys 8 high, a band
        // from y = 10 to 45 gives low 72 - 5 + 1 = 68 and high 72 - 1 - 1 = 70, which are the rows
        // from y = 16 to 39. A band that reaches the top edge includes the top row.
        const int lowPitch = roll->GetTopNote() - bottom / kh + 1;
        const int highPitch = top < 1 ? roll->GetTopNote() : roll->GetTopNote() - top / kh - 1;
        roll->ForEachHead(roll->BarAtTime(t1), roll->BarAtTime(t2), [&](const CPianoRollView::HeadPlace& p) {
            const int end = p.note->GetPlayEnd(p.head);
            // In time, too, a head must lie wholly inside: its start at or after t1 and its end at
            // or before t2.
            if (p.pitch < lowPitch || p.pitch > highPitch || p.start < t1 || p.barStart + end > t2) return true;
            // Ctrl flips each head in the band; without it, heads already selected stay so and do
            // not count as a change.
            if (ctrl && IsHeadSelected(p.note, p.head))
                p.note->DeselectPart(p.head);
            else if (!IsHeadSelected(p.note, p.head))
                select->SelectItem(p.note, p.head, p.trkBar, true);
            else
                return true;
            roll->InvalidateNote(p.note, p.head, p.barStart);
            changed = true;
            return true;
        });
        // The insertion point goes to where the band begins in time.
        doc->LocateTime(t1);
    } else if (state == 1) {
        // A click without a drag. Deselecting waits for the release because the press could still
        // have become a drag of the group. A head selected by this same press has
        // pressedOnSelected_ false and stays selected.
        if (ctrl && pressedOnSelected_ && pressedItem_) {
            pressedItem_->DeselectPart(pressedHead_);
            roll->Invalidate();
            changed = true;
        }
    } else if (state == 2 && flags != kDropped) {
        const int kh = roll->KeyHeight();
        // Both ends are snapped before subtracting, so the move is a difference of two snapped
        // times, not of raw pixels. The pitch step likewise compares the grabbed row before and
        // after.
        const long dt = roll->SnapX(rect_.left) - roll->SnapX(pressOrigin_.x);
        const int dp = kh > 0 ? roll->PitchAtY(grab_.y + rect_.top) - roll->PitchAtY(grab_.y + pressOrigin_.y) : 0;
        if (dt || dp) {
            // Marks the old places for repainting; the same call after the change marks the new
            // ones.
            roll->InvalidateSelectedNotes();
            const int w = rect_.right - rect_.left;
            // The undo step, the moving and the respacing share one range of bars, taken from
            // where the frame lay at the press and reaching 1920 ticks past its right edge.
            // Selected heads outside it are not moved.
            const int bar1 = roll->BarAtTime(roll->GetOrigin() + roll->XToTicks(pressOrigin_.x));
            const long endTime = roll->GetOrigin() + 1920 + roll->XToTicks(pressOrigin_.x + w);
            const int bar2 = roll->BarAtTime(endTime);
            // The step is made before the first head is changed. Without it, or when no bar lies
            // at the frame's start, nothing moves.
            CScoreTask* task = bar1 < 0 ? nullptr : sequencer::NewBarsUndoTask(*score, kRollChangeNotesName, bar1, bar2);
            if (task) {
                CBarItem* lastNote = nullptr;
                roll->ForEachHead(bar1, bar2, [&](const CPianoRollView::HeadPlace& p) {
                    if (!IsHeadSelected(p.note, p.head)) return true;
                    NoteHead* head = p.note->Head(p.head);
                    // The move in time goes into the head's start offset; the note is not taken
                    // out of its bar here.
                    head->SetStartOffset(std::int16_t(head->StartOffset() + dt));
                    // TransposeSelected takes the note, not one head, so it runs once per note: a
                    // chord of three selected heads moved by 2 would otherwise be transposed three
                    // times. This relies on ForEachHead giving the heads of a note one after
                    // another.
                    if (dp && p.note != lastNote) {
                        p.trkBar->SetCurrent();
                        p.note->TransposeSelected(dp, 2);
                    }
                    lastNote = p.note;
                    return true;
                });
                for (int b = bar1; b <= bar2; ++b)
                    if (CBar* bar = score->GetBar(b)) bar->Respace();
                roll->InvalidateSelectedNotes();
                task->Redraw();
                changed = true;
            }
        }
    }
    if (changed) {
        roll->Invalidate();
        roll->SelectionChanged();
    }
    (void)x;
    (void)y;
}

// --- draw -------------------------------------------------------------------------------------

CPianoRollToolDraw::~CPianoRollToolDraw() = default;

// The zone from HitTestNote decides the drag: 0 is empty ground and begins a new note, 1 moves a
// note in time, 2 moves it in pitch, 3 changes its length. A second press during a drag is
// ignored.
void CPianoRollToolDraw::OnButtonDown(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    CZelDoc* doc = roll ? roll->GetZelDocument() : nullptr;
    CScore* score = roll ? roll->GetScore() : nullptr;
    if (!roll || !doc || !score || !roll->GetShownTrack() || pressed_) return;
    PianoRollHit hit;
    const int zone = roll->HitTestNote(POINT{x, y}, &hit);
    pressed_ = true;
    moveTime_ = movePitch_ = resizing_ = lift_ = false;
    item_ = hit.item;
    head_ = hit.head;
    trkBar_ = hit.trkBar;
    barStart_ = hit.barStart;
    grabTime_ = 0;
    if (zone == 0) {
        startTime_ = roll->SnapX(x);
        length_ = roll->GetNewNoteLength();
        pitch_ = roll->PitchAtY(y);
        velocity_ = roll->GetNewNoteVelocity();
        voice_ = doc->location.voice & 7;
        // A new note follows the pointer in both directions, whereas an existing one moves in time
        // or in pitch, not both.
        moveTime_ = movePitch_ = true;
    } else {
        auto* note = static_cast<CRawNote*>(hit.item);
        const NoteHead* head = note->Head(hit.head);
        // GetPlayStart counts from the bar, so the bar's start is added to get a time in the
        // score.
        startTime_ = hit.barStart + hit.item->GetPlayStart(hit.head);
        length_ = head->Duration();
        pitch_ = head->Pitch();
        velocity_ = head->Byte(NoteHead::kVelocity);
        voice_ = hit.item->VoiceField();
    }
    // Kept to tell at the release whether anything changed.
    pressStart_ = startTime_;
    startLength_ = length_;
    startPitch_ = pitch_;
    view->SetCapture();
    if (zone == 3) {
        resizing_ = true;
        fw::SetCursor(IDC_SIZEWE);
        // The step is taken before the first change, so undo and a cancel both give the length back.
        const int b = hit.trkBar->GetBarIndex();
        resizeTask_ = sequencer::NewBarsUndoTask(*score, kRollChangeNotesName, b, b);
        if (!resizeTask_) {
            // With no undo step there is no resizing, because Resize writes straight into the
            // note.
            pressed_ = resizing_ = false;
            Release(view);
            return;
        }
        // Goes through the move handler at once, so the length already fits the pointer at the
        // press. It needs pressed_ and the capture, both set above.
        OnMouseMove(view, flags, x, y);
        return;
    }
    if (zone != 0) {
        // Keeps the note from jumping to the pointer: a note at 960 pressed at 1000 gives 40, and
        // a pointer later at 1250 puts the start at 1210 before snapping.
        grabTime_ = hit.clickTime - startTime_;
        if (zone == 1) {
            moveTime_ = true;
            fw::SetCursor(IDC_SIZEWE);
        } else {
            movePitch_ = true;
            fw::SetCursor(IDC_SIZENS);
        }
    }
    if (movePitch_) {
        roll->SoundNote(pitch_, velocity_, voice_);
        // Remembered because the note must be silenced with the pitch and voice it was sounded
        // with, even after pitch_ has moved on.
        sounding_ = pitch_;
        soundingVoice_ = voice_;
    }
    const int kh = roll->KeyHeight();
    // The top of the pressed row; grab_.y then holds how deep in that row the pointer went down.
    const int imageTop = kh > 0 ? (y / kh) * kh : 0;
    grab_ = POINT{x - roll->TimeToX(startTime_), y - imageTop};
    // A plain press on a note lifts it, and the release changes that note. With Ctrl the original
    // stays where it is and the release inserts another.
    lift_ = zone != 0 && !(flags & MK_CONTROL);
    Follow(view, x, y);
}

// Works out the dragged note's time and pitch and shows them as a drag image. The score itself is
// not touched until OnButtonUp.
void CPianoRollToolDraw::Follow(CWnd* view, int x, int y) {
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    if (moveTime_) {
        const CTimeRulerView* ruler = roll->GetFrame() ? roll->GetFrame()->GetTimeRuler() : nullptr;
        const long t = std::max(0L, roll->GetOrigin() + roll->XToTicks(x) - grabTime_);
        startTime_ = ruler ? const_cast<CTimeRulerView*>(ruler)->GetGrid().Snap(t) : t;
    }
    if (movePitch_) {
        const int kh = roll->KeyHeight();
        // Half a key is added so the row changes at the nearer one. With keys 8 high and top note
        // 72, a press at y = 43 has grab 3; at y = 46 the row is 47 / 8 = 5, pitch 67, and at y =
        // 47 it is 48 / 8 = 6, pitch 66.
        const int rowY = y - grab_.y + kh / 2;
        const int p = roll->GetTopNote() - (kh > 0 ? rowY / kh : 0);
        // Outside the keys the row stays.
        if (p >= 0 && p <= 127 && p != pitch_) {
            // The old pitch is silenced by velocity 0 before the new one sounds. This happens on a
            // change of row alone, so moving within a row does not strike the note again.
            if (sounding_ >= 0) roll->SoundNote(sounding_, 0, soundingVoice_);
            pitch_ = p;
            roll->SoundNote(pitch_, velocity_, voice_);
            sounding_ = pitch_;
            soundingVoice_ = voice_;
        }
    }
    CPianoRollView::DragImage image;
    image.on = true;
    const int kh = roll->KeyHeight();
    image.rect.left = roll->TimeToX(startTime_);
    image.rect.right = roll->TimeToX(startTime_ + sequencer::ShownLength(length_, roll->IsPercussionMode()));
    // The top note's row is at y = 0 and lower pitches lie below it: pitch 69 under top note 72
    // with keys 8 high begins at y = 24.
    image.rect.top = kh * (roll->GetTopNote() - pitch_);
    image.rect.bottom = image.rect.top + kh - 1;
    image.selected = lift_ && item_ && IsHeadSelected(item_, head_);
    // The image names the head it stands for while a note is lifted; a new note or a copy names
    // none.
    if (lift_) {
        image.liftedItem = item_;
        image.liftedHead = head_;
    }
    roll->SetDragImage(image);
    roll->ShowPositionText(startTime_, pitch_, false);
}

void CPianoRollToolDraw::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    if (CWnd::GetCapture() != view || !pressed_) {
        // Without a press, the cursor shows in advance what a press at this place would do.
        PianoRollHit hit;
        const int zone = roll->HitTestNote(POINT{x, y}, &hit);
        if (zone == 1 || zone == 3)
            fw::SetCursor(IDC_SIZEWE);
        else if (zone == 2)
            fw::SetCursor(IDC_SIZENS);
        else
            CTool::OnMouseMove(view, flags, x, y);
        roll->ShowPositionText(roll->SnapX(x), roll->PitchAtY(y), false);
        return;
    }
    // Past an edge the pane scrolls a line the way the note may go (in time while it moves in
    // time or is resized, by a key while it changes pitch); the note stays at the edge.
    RECT client;
    view->GetClientRect(&client);
    int horizontal = -1, vertical = -1;
    if (moveTime_ || resizing_) horizontal = x < 0 ? int(SB_LINELEFT) : x >= client.right ? int(SB_LINERIGHT) : -1;
    if (movePitch_) vertical = y < 0 ? int(SB_LINEUP) : y >= client.bottom ? int(SB_LINEDOWN) : -1;
    // The pointer is held to the edge only in the direction that scrolls.
    if (horizontal >= 0) x = std::clamp(x, 0, std::max(0, int(client.right) - 1));
    if (vertical >= 0) y = std::clamp(y, 0, std::max(0, int(client.bottom) - 1));
    const bool scrolling = horizontal >= 0 || vertical >= 0;
    if (CSplitterWndEx* splitter = roll->GetSplitter(); splitter && scrolling) {
        splitter->ScrollPanes(roll, horizontal, vertical, 0, true);
        view->UpdateWindow();
    }
    if (resizing_)
        Resize(roll, x);
    else
        Follow(view, x, y);
    if (scrolling) DetectMouseHold(view, nullptr, CPianoRollToolSelect::kHoldMs);
}

// Unlike Follow, this changes the note itself during the drag, under the undo step taken at the
// press. A pointer at or before the note's start leaves the last length standing.
void CPianoRollToolDraw::Resize(CPianoRollView* roll, int x) {
    const long end = roll->GetOrigin() + roll->XToTicks(x);
    if (end > startTime_) {
        long length = end - startTime_;
        const CTimeRulerView* ruler = roll->GetFrame() ? roll->GetFrame()->GetTimeRuler() : nullptr;
        if (ruler && ruler->IsSnapOn()) {
            const long g = const_cast<CTimeRulerView*>(ruler)->GetGrid().size;
            // Rounds to the nearest grid step but never to nothing: with a step of 120, length 200
            // gives 260 / 120 = 2 steps, 240, while 40 gives 0 and is raised to 120.
            if (g > 1) length = std::max(g, ((length + g / 2) / g) * g);
        }
        // The duration is stored in 16 bits, so a longer drag stops at the largest value that
        // fits.
        length = std::min(length, 65535L);
        if (length != length_ && item_) {
            // Must be read before SetDuration, since afterwards the old right edge is lost.
            RECT old = roll->GetNoteRect(item_, head_, barStart_);
            static_cast<CRawNote*>(item_)->Head(head_)->SetDuration(std::uint16_t(length));
            length_ = int(length);
            roll->SetNewNote(length_, velocity_);
            RECT now = roll->GetNoteRect(item_, head_, barStart_);
            // Repaints just the strip between the two right edges, with a small margin: edges at
            // 100 and 130 give 97 to 134.
            RECT strip{std::min(old.right, now.right) - 3, now.top, std::max(old.right, now.right) + 4, now.bottom + 1};
            roll->InvalidateRect(&strip, TRUE);
            roll->UpdateWindow();
            roll->ShowLengthText(true, length_);
        }
    }
}

// Silences the note, takes the image away and clears the drag. Callers copy item_, trkBar_, lift_
// and resizeTask_ beforehand; barStart_ is not cleared, and OnButtonUp still reads it afterwards.
void CPianoRollToolDraw::EndDrag(CWnd* view) {
    CPianoRollView* roll = Roll(view);
    if (roll && sounding_ >= 0) roll->SoundNote(sounding_, 0, soundingVoice_);
    sounding_ = -1;
    if (roll) roll->SetDragImage(CPianoRollView::DragImage{});
    pressed_ = moveTime_ = movePitch_ = resizing_ = lift_ = false;
    resizeTask_ = nullptr;
    item_ = nullptr;
    trkBar_ = nullptr;
    Release(view);
}

void CPianoRollToolDraw::OnButtonUp(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    // Guards against a release that does not belong to a drag in this view.
    if (!roll || !pressed_ || CWnd::GetCapture() != view) return;
    CZelDoc* doc = roll->GetZelDocument();
    if (resizing_) {
        CScoreTask* task = resizeTask_;
        CBarItem* item = item_;
        const int head = head_;
        CTrkBar* tb = trkBar_;
        // Dragging out and back to the first length counts as no change, and the undo step is then
        // dropped as well.
        const bool changed = length_ != startLength_;
        EndDrag(view);
        if (flags == kCancelled || flags == kDropped || !changed) {
            // Nothing changed, or the change is taken back: the step goes with it.
            if (task && doc) {
                // The snapshot must be swapped back before the step is dropped, while the task can
                // still be used. DropNewestUndo takes the newest step, so no other may have been
                // added since the press.
                task->SwapSnapshot();
                doc->DropNewestUndo();
            }
            if (flags == kDropped && doc && item && tb) {
                roll->InvalidateNote(item, head, barStart_);
                doc->SetCurrentBar(tb->GetBarIndex(), false);
                tb->SetCurrent();
                // The command call carries nothing but its number, so the note it is meant for is
                // set up in g_model first, after its bar and staff are made current.
                g_model.hitItem = item;
                g_model.hitBar = roll->GetScore()->GetBar(tb->GetBarIndex());
                g_model.hitTrkBar = tb;
                g_model.hitPart = std::int16_t(head);
                g_model.hitKind = 0;
                g_model.hitTool = 0;
                doc->OnCommandRange(kRollEraseCommand);
            }
        } else if (task) {
            // Spacing waits until the length is final; during the drag only the note and its strip
            // were updated.
            if (CBar* bar = roll->GetScore()->GetBar(tb->GetBarIndex())) bar->Respace();
            task->Redraw();
        }
        roll->ShowLengthText(false, 0);
        roll->Invalidate();
        if (roll->GetFrame()) roll->GetFrame()->InvalidateOtherPanes(roll);
        return;
    }
    if (flags != kCancelled && flags != kDropped) {
        // Released past an edge: the note stays at the edge, as the moves left it.
        RECT client;
        view->GetClientRect(&client);
        Follow(view, std::clamp(x, 0, std::max(0, int(client.right) - 1)), std::clamp(y, 0, std::max(0, int(client.bottom) - 1)));
    }
    // Gathered along with the locals below before EndDrag, which clears the pointers and flags
    // needed to decide what to do with the note.
    DrawnNote note;
    note.start = std::int32_t(startTime_);
    note.length = std::uint16_t(length_);
    note.pitch = std::uint8_t(pitch_);
    note.velocity = std::uint8_t(velocity_);
    note.voice = std::uint8_t(voice_);
    const bool lift = lift_;
    CBarItem* item = item_;
    const int head = head_;
    CTrkBar* tb = trkBar_;
    const bool moved = startTime_ != pressStart_ || pitch_ != startPitch_;
    EndDrag(view);
    if (flags == kCancelled || flags == kDropped) return;
    if (lift) {
        // A click on a note without a move leaves it as it is.
        if (moved) roll->ApplyDraggedNote(item, head, tb, note);
    } else {
        roll->InsertDrawnNote(note);
    }
    // The next new note takes this length and velocity. This also holds after a click without a
    // move, so clicking a note picks up its values.
    roll->SetNewNote(note.length, note.velocity);
}

// A cancel during a drag takes the release path with kCancelled, so sound, image and any resizing
// are undone in one place.
void CPianoRollToolDraw::OnCancel(CWnd* view) {
    if (pressed_ && CWnd::GetCapture() == view)
        OnButtonUp(view, kCancelled, 0, 0);
    else
        CTool::OnCancel(view);
}

// --- erase ------------------------------------------------------------------------------------

void CPianoRollToolErase::OnButtonDown(CWnd* view, UINT, int x, int y) {
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    // With the capture, the erasing stroke keeps getting moves when the pointer leaves the view.
    view->SetCapture();
    roll->EraseNoteAt(POINT{x, y});
}

void CPianoRollToolErase::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CTool::OnMouseMove(view, flags, x, y);
    // Erases at each reported position while the left button is down; it goes by the button, not
    // by the capture.
    if (CPianoRollView* roll = Roll(view); roll && (flags & MK_LBUTTON)) roll->EraseNoteAt(POINT{x, y});
}

// --- scrub ------------------------------------------------------------------------------------

void CPianoRollToolScrub::Sound(CWnd* view, int from, int to) {
    // Moves the scrub line from one x to another and sounds or silences the heads it enters or
    // leaves. kNone as from begins a scrub and as to ends it.
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    RECT client;
    view->GetClientRect(&client);
    {
        CClientDC dc(view);
        // Inverting takes the line off at the old place and draws it at the new one, so the old x
        // must be exactly the one drawn last.
        for (int x : {from, to})
            if (x != kNone) {
                const RECT line{x, client.top, x + 1, client.bottom};
                dc.InvertRect(&line);
            }
    }
    const long origin = roll->GetOrigin();
    // For kNone the time is put out of reach of the notes examined, so no head counts as lying
    // under a missing line.
    const long t0 = from == kNone ? LONG_MIN : origin + roll->XToTicks(from);
    const long t1 = to == kNone ? 0x7FFFFFFF : origin + roll->XToTicks(to);
    // Looks kLookBack ticks beyond both edges, for notes that are partly out of view.
    const long lo = std::max(0L, origin - CPianoRollView::kLookBack), hi = origin + roll->XToTicks(client.right) + CPianoRollView::kLookBack;
    CScore* score = roll->GetScore();
    roll->ForEachHead(roll->BarAtTime(lo), roll->BarAtTime(hi), [&](const CPianoRollView::HeadPlace& p) {
        const NoteHead* head = p.note->Head(p.head);
        // A head a tie comes into sounds with the head its chain starts at.
        if (head->HasTieEnd()) return true;
        long length = head->Duration();
        // Follows the ties forward and stretches the length to the end of the last head reached,
        // so a tied chain sounds as one note. The guard ends the walk should a chain lead back
        // into itself.
        if (head->HasTieStart() && score) {
            CTrkBar* at = p.trkBar;
            CBarItem* from = p.note;
            int h = p.head;
            for (int guard = 0; guard < 4096; ++guard) {
                CTrkBar* found = nullptr;
                int next = h;
                at->SetCurrent();
                CBarItem* tied = at->FindTiedNote(from, &next, &found);
                if (!tied || !found || next < 0) break;
                long start = 0;
                // GetPlayEnd counts from the bar, so the lengths of the bars before it are added
                // up. For a head starting at 1440, tied to one ending 480 into a bar at 1920, the
                // length is 1920 + 480 - 1440 = 960.
                for (int b = 0; b < found->GetBarIndex(); ++b) start += score->GetBar(b)->GetLength();
                length = start + tied->GetPlayEnd(next) - p.start;
                auto* tn = static_cast<CRawNote*>(tied);
                // A head with no further tie ends the chain; its own end is already in the length.
                if (next >= tn->HeadCountField() || !tn->Head(next)->HasTieStart()) break;
                at = found;
                from = tied;
                h = next;
            }
        }
        const long shown = sequencer::ShownLength(int(std::min(length, 0x7FFFFFFFL)), roll->IsPercussionMode());
        if (p.start < lo || p.start + shown > hi) return true;
        // The end does not belong to the note: one at 480 lasting 480 sounds from 480 to 959, and
        // a neighbour at 960 takes over.
        const bool was = t0 >= p.start && t0 < p.start + shown;
        const bool now = t1 >= p.start && t1 < p.start + shown;
        // Heads under both the old and the new line are left ringing and are not struck again.
        if (was != now) roll->SoundNote(p.pitch, now ? head->Byte(NoteHead::kVelocity) : 0, p.note->VoiceField());
        return true;
    });
}

void CPianoRollToolScrub::OnButtonDown(CWnd* view, UINT, int x, int) {
    if (!Roll(view)) return;
    // A line left of the view would be out of sight, so it is held at x = 0, here and in the
    // moves.
    x = std::max(x, 0);
    Sound(view, kNone, x);
    lastX_ = x;
    view->SetCapture();
}

void CPianoRollToolScrub::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CPianoRollView* roll = Roll(view);
    if (!roll) return;
    if (CWnd::GetCapture() != view || lastX_ == kNone) {
        CTool::OnMouseMove(view, flags, x, y);
        // The place shown here is the exact time under the pointer, not snapped as in the other
        // tools.
        roll->ShowPositionText(roll->GetOrigin() + roll->XToTicks(x), roll->PitchAtY(y), false);
        return;
    }
    x = std::max(x, 0);
    if (x == lastX_) return;
    Sound(view, lastX_, x);
    lastX_ = x;
}

void CPianoRollToolScrub::OnButtonUp(CWnd* view, UINT, int, int) {
    // Removes the line and silences what it was sounding. It needs lastX_, so that is cleared
    // afterwards.
    if (lastX_ != kNone && CWnd::GetCapture() == view) Sound(view, lastX_, kNone);
    lastX_ = kNone;
    Release(view);
}
