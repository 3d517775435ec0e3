// The mouse tools of the piano roll. A tool owns the cursor it shows and answers the mouse hooks
// its view calls, in a fixed order: press, a second press hook, double click, move, release,
// cancel, a change of the Ctrl key, timer. The base shows its cursor on a move and lets go of the mouse
// capture on a release or a cancel; what each tool does with the notes is the piano roll's.
#pragma once
#include "framework/Messages.h"
#include "framework/Types.h"

class CWnd;
class CBarItem;
class CTrkBar;
class CScoreTask;
class CPianoRollView;

class CTool {
public:
    // cursor: the pointer shape the tool shows (a program cursor id or IDC_...), 0 for none.
    explicit CTool(UINT cursor = 0) : cursor_(cursor) {}
    // When the pointer shows the tool's cursor, the arrow comes back.
    virtual ~CTool();
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    virtual void OnButtonDown(CWnd*, UINT, int, int) {}
    virtual void OnButtonDownAux(CWnd*, UINT, int, int) {}
    virtual void OnDoubleClick(CWnd*, UINT, int, int) {}
    // Shows the tool's cursor (none: the cursor stays as it is).
    virtual void OnMouseMove(CWnd* view, UINT flags, int x, int y);
    // Lets go of the mouse capture when the view holds it.
    virtual void OnButtonUp(CWnd* view, UINT flags, int x, int y);
    virtual void OnCancel(CWnd* view);
    // The Ctrl key went down (ctrlDown 1) or up (0) in the view.
    virtual void OnModifierChange(CWnd*, int) {}
    virtual void OnTimer(CWnd*, UINT_PTR) {}

    UINT GetCursor() const { return cursor_; }

private:
    UINT cursor_;
};

namespace sequencer {
// Inverts the outline of a rectangle (its corners in any order), w pixels wide, in the view.
void InvertOutline(CWnd* view, const RECT& rect, int w);
// Inverts a dotted outline through both corners of a rectangle (in any order) in the view.
void InvertDottedOutline(CWnd* view, const RECT& rect);
}  // namespace sequencer

class CPianoRollTool : public CTool {
public:
    using CTool::CTool;
    // The two values that reach OnButtonUp in place of key flags: a cancel (no change) and the
    // view's Delete during a drag.
    static constexpr UINT kCancelled = 0xFFFE, kDropped = 0xFFFF;
};

// Selects notes by a click or a band; a drag of a selected note moves and transposes every
// selected note as one undo step. States: 0 idle, 1 pressed on a note (drag pending), 2 dragging
// the selection's frame, 3 dragging a band.
class CPianoRollToolSelect : public CPianoRollTool {
public:
    static constexpr UINT kMoveCursor = 199, kCopyCursor = 198;
    static constexpr int kDragDistance = 30;
    static constexpr UINT kPendingTimer = 1, kPendingMs = 100;
    // Held still past an edge, a drag scrolls on after this long.
    static constexpr UINT kHoldMs = 100;
    CPianoRollToolSelect();
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;
    void OnCancel(CWnd* view) override { OnButtonUp(view, kCancelled, 0, 0); }
    // While the frame is dragged, the copy cursor shows with Ctrl down, the move cursor without.
    void OnModifierChange(CWnd* view, int ctrlDown) override;
    void OnTimer(CWnd* view, UINT_PTR id) override;
    int GetState() const { return state_; }
    // The band (state 3: press corner and current corner) or the selection's frame (1 and 2).
    const RECT& GetRect() const { return rect_; }

private:
    void StartFrame(CWnd* view, UINT cursor);
    // Inverts the band's or the frame's outline.
    void InvertOutline(CWnd* view) const;
    int state_ = 0;
    RECT rect_{};
    POINT grab_{};
    POINT pressOrigin_{};
    int snapOffset_ = 0;
    bool pressedOnSelected_ = false;
    bool ctrlAtPress_ = false;
    CBarItem* pressedItem_ = nullptr;
    int pressedHead_ = -1;
};

// Draws a new note on an empty place; on a note, moves it in time (first third), re-pitches it
// (middle third, sounding each pitch) or resizes it (last third); with Ctrl, a copy is drawn.
class CPianoRollToolDraw : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 202;
    CPianoRollToolDraw() : CPianoRollTool(kCursor) {}
    ~CPianoRollToolDraw() override;
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;
    // Ends a drag without a change: the note's sound stops, a resize goes back, the image goes.
    void OnCancel(CWnd* view) override;
    bool IsPressed() const { return pressed_; }

private:
    // The drag's note at the pointer: start and pitch as the flags let them move.
    void Follow(CWnd* view, int x, int y);
    // The resized note's end at x: its length on the grid, never shorter than a step.
    void Resize(CPianoRollView* roll, int x);
    void EndDrag(CWnd* view);
    bool pressed_ = false;
    bool moveTime_ = false, movePitch_ = false, resizing_ = false, lift_ = false;
    int sounding_ = -1;
    int soundingVoice_ = 0;
    long grabTime_ = 0;
    POINT grab_{};
    long startTime_ = 0;
    int length_ = 0, pitch_ = 0, velocity_ = 0, voice_ = 0;
    int startLength_ = 0, startPitch_ = 0;
    long pressStart_ = 0;
    long barStart_ = 0;
    CBarItem* item_ = nullptr;
    int head_ = -1;
    CTrkBar* trkBar_ = nullptr;
    // The resize's undo step, taken before its first change.
    CScoreTask* resizeTask_ = nullptr;
};

// Draws a line of notes through its own draw tool, which takes every hook.
class CPianoRollToolLine : public CPianoRollTool {
public:
    CPianoRollToolLine() : CPianoRollTool(CPianoRollToolDraw::kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override { draw.OnButtonDown(view, flags, x, y); }
    void OnDoubleClick(CWnd* view, UINT flags, int x, int y) override { draw.OnDoubleClick(view, flags, x, y); }
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override { draw.OnMouseMove(view, flags, x, y); }
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override { draw.OnButtonUp(view, flags, x, y); }
    void OnCancel(CWnd* view) override { draw.OnCancel(view); }
    void OnModifierChange(CWnd* view, int ctrlDown) override { draw.OnModifierChange(view, ctrlDown); }
    void OnTimer(CWnd* view, UINT_PTR id) override { draw.OnTimer(view, id); }
    CPianoRollToolDraw draw;
};

// Deletes each note the pointer passes over while the button is down, one undo step a note.
class CPianoRollToolErase : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 200;
    CPianoRollToolErase() : CPianoRollTool(kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
};

// Sweeps a line over the notes: each note sounds while the line lies on it.
class CPianoRollToolScrub : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 203;
    CPianoRollToolScrub() : CPianoRollTool(kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;
    void OnCancel(CWnd* view) override { OnButtonUp(view, kCancelled, 0, 0); }

private:
    static constexpr int kNone = -2147483647 - 1;
    void Sound(CWnd* view, int from, int to);
    int lastX_ = kNone;
};
