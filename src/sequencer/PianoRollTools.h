// The mouse tools of the piano roll. A tool owns the cursor it shows and answers the mouse hooks
// its view calls, in a fixed order: press, a second press hook, double click, move, release,
// cancel, an extra value, timer. The base shows its cursor on a move and lets go of the mouse
// capture on a release or a cancel; what each tool does with the notes is the piano roll's.
#pragma once
#include "framework/Messages.h"
#include "framework/Types.h"

class CWnd;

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
    virtual void OnAux(CWnd*, int) {}
    virtual void OnTimer(CWnd*, UINT_PTR) {}

    UINT GetCursor() const { return cursor_; }

private:
    UINT cursor_;
};

class CPianoRollTool : public CTool {
public:
    using CTool::CTool;
};

// Selects notes by a click or a drawn rectangle; two more cursors for what lies under the pointer.
class CPianoRollToolSelect : public CPianoRollTool {
public:
    static constexpr UINT kMoveCursor = 199, kSizeCursor = 198;
    CPianoRollToolSelect();
    RECT band{};
    RECT lastBand{};
};

// Draws notes.
class CPianoRollToolDraw : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 202;
    CPianoRollToolDraw() : CPianoRollTool(kCursor) {}
    // The drag under way: where it began and where it is (client pixels), 0 while none.
    struct Work {
        int active = 0;
        POINT start{};
        POINT now{};
    } work;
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
    void OnTimer(CWnd* view, UINT_PTR id) override { draw.OnTimer(view, id); }
    CPianoRollToolDraw draw;
};

class CPianoRollToolErase : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 200;
    CPianoRollToolErase() : CPianoRollTool(kCursor) {}
};

class CPianoRollToolScrub : public CPianoRollTool {
public:
    static constexpr UINT kCursor = 203;
    CPianoRollToolScrub() : CPianoRollTool(kCursor) {}
};
