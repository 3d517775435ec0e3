// The multiple-document area: child frames inside a client window of the main frame, one of
// them active at a time.
//
// A press anywhere in a child frame (or in one of its windows) and the focus entering it make
// it the active child: the child active before is sent WM_MDIACTIVATE first, then the new one,
// before the press itself is handled, so that a frame can tell the click that activated it.
// When the active child goes away, the next child of the area becomes active. The main frame's
// commands go to the active child (its view first) before the frame's own table. A child frame
// made without an area is a window of its own and is activated only by MDIActivate.
//
// A child frame in an area has a title bar and a sizing border that the framework draws around
// its client area: the caption shows the window text (in the active colour while the frame is
// the area's active child), and its minimise, maximise (restore, when maximised or minimised)
// and close buttons act as the window system's. A press on the caption moves the frame, a press
// on the border sizes it (never below MinTrackSize), a double click on the caption maximises
// or restores it; the close button sends WM_CLOSE. A maximised frame fills its area, title bar
// included, and is neither moved nor sized by the mouse; a minimised frame is only its title
// bar, at the bottom of the area.
#pragma once
#include "framework/Window.h"

class CView;

class CMDIChildWnd : public CWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Makes the frame as a child of the area `client` over rect (client coordinates), or as a
    // window of its own over rect on the screen when client is null. False when it cannot.
    bool CreateFrame(CWnd* client, const RECT& rect, const char* title);
    // Makes this frame the area's active child (and brings it to the top); the one active
    // before is deactivated first. Nothing happens when it is active already.
    void MDIActivate();
    bool IsActive() const;
    // The active child frame of an area (null when none).
    static CMDIChildWnd* MDIGetActive(const CWnd* client);
    // Activates the next shown child frame of the area after the active one (in the area's
    // order, from the first again after the last); nothing when there is none.
    static void MDINext(CWnd* client);

    // Maximised, the frame fills its area's client rectangle and follows it when the area is
    // resized; restored, it goes back to its normal rectangle.
    void MDIMaximize();
    void MDIRestore();
    bool IsMaximized() const { return maximized_; }
    // Minimised, the frame is its title bar alone along the bottom of its area (its client
    // hidden); MDIRestore and MDIMaximize bring it back.
    void MDIMinimize();
    bool IsMinimized() const { return minimized_; }

    // The parts of the drawn title bar and border, in the frame's client coordinates (the
    // caption lies above the client area, so its y is negative). An empty rectangle for a
    // frame that has none.
    enum FramePart { kCaption, kCloseBox, kMaxBox, kMinBox, kFrameBorder };
    RECT GetPartRect(FramePart part) const;
    // The thickness of the drawn border and the height of the caption.
    static int FrameBorder();
    static int CaptionHeight();
    // The smallest outer size a drag of the border leaves.
    static SIZE MinTrackSize();
    // The rectangle the frame has when not maximised (area client coordinates).
    RECT GetNormalRect() const;
    void SetNormalRect(const RECT& rect);

    // The view that gets the frame's commands first and hears its activation.
    void SetActiveView(CView* view) { activeView_ = view; }
    CView* GetActiveView() const { return activeView_; }
    // Commands: the active view's table, then the frame's own.
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    // WM_MDIACTIVATE: activate is true for the frame being activated; the frames activated and
    // deactivated (either may be null). The base tells the active view.
    virtual void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend struct MdiArea;
    CView* activeView_ = nullptr;
    friend class ChildFrameWidget;
    bool maximized_ = false;
    bool minimized_ = false;
    RECT normal_{};
};

namespace fw {
// The active child frame of the area that holds the frame window `frame` (its first child that
// is an area with an active child), or null.
CMDIChildWnd* ActiveChildOfFrame(const CWnd* frame);
}  // namespace fw
