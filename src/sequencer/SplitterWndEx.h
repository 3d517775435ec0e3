// The graphic window's splitter: a static splitter whose owner may ask for thicker scroll bars
// and rearranges them after every layout (the zoom buttons sit in room taken from them), whose
// size box is painted in the face colour, whose bars overlap the panes' outer edge by one
// pixel, and whose first row divider stays where it is. A double click on a divider goes to the
// owner's handler, when it gives one. The mouse wheel scrolls nothing.
#pragma once
#include "framework/Splitter.h"

class CSplitterView;

class CSplitterWndEx : public CSplitterWnd {
public:
    class IRecalcLayoutHook {
    public:
        virtual ~IRecalcLayoutHook() = default;
        // After each layout.
        virtual void OnRecalcLayout(CSplitterWndEx* splitter) = 0;
        // The least height of the horizontal bars and width of the vertical ones.
        virtual int GetHScrollHeight() = 0;
        virtual int GetVScrollWidth() = 0;
    };

    // What a double click on the splitter's own area (a divider, a crossing) reaches.
    class IDoubleClickHandler {
    public:
        virtual ~IDoubleClickHandler() = default;
        // hitCode: HitTest of the click point.
        virtual void OnDoubleClick(int hitCode) = 0;
    };

    explicit CSplitterWndEx(IRecalcLayoutHook* hook = nullptr, IDoubleClickHandler* doubleClick = nullptr)
        : hook_(hook), doubleClick_(doubleClick) {}

    // The larger of the hook's size and the system's.
    int GetVScrollWidth() const override;
    int GetHScrollHeight() const override;
    // The client rectangle; a bar takes its thickness less one pixel.
    RECT GetInsideRect() const override;
    // The layout, then the hook's rearrangement, the bars hidden meanwhile.
    void RecalcLayout() override;
    // As the splitter's, but the bar under the first row and its crossing are no hit: that bar
    // neither drags nor shows a sizing cursor.
    int HitTest(POINT pt) const override;
    // The bars, then the size box: the corner below the last vertical bar and right of the last
    // horizontal one (a vertical bar wide, a horizontal bar high from the inside rectangle's
    // bottom right) in the face colour; with no dc it is invalidated.
    void DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) override;
    // The corner's rectangle.
    RECT GetSizeBoxRect() const;

    // Scrolls a pane by a horizontal and a vertical code (-1: none) and keeps the panes that
    // share its scroll bars in step: the other panes of its row get the vertical code, those of
    // its column the horizontal one, each with pos; the bars end where the first pane put them.
    // False when the view is not a pane here; else whether any pane scrolled.
    bool ScrollPanes(CSplitterView* from, int horzCode, int vertCode, UINT pos, bool doScroll);

protected:
    // A scroll bar's message scrolls the panes it serves.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnMouseWheel(UINT, short, POINT) override { return TRUE; }
    // The splitter's own handling, then the handler (when there is one) with the hit code.
    void OnLButtonDblClk(UINT flags, POINT pt) override;

private:
    IRecalcLayoutHook* hook_;
    IDoubleClickHandler* doubleClick_;
};
