// The panes of the graphic window: views that hold the document the frame gives them, and the
// corner pane above the keyboard strip, which shows the text the piano roll writes into it.
#pragma once
#include "framework/View.h"

class CZelDoc;
class CScrollBar;
class CSplitterWndEx;

class CSplitterView : public CView {
public:
    // Stores the document (null: none); the pane draws it from then on.
    virtual void SetDocument(CZelDoc* doc) { document_ = doc; }
    // Called once after all panes of the frame exist, for a pane to find its neighbours.
    virtual void ConnectPanes() {}
    CZelDoc* GetZelDocument() const { return document_; }
    CDocument* GetDocument() const override;

    // Scrolls by a code: low byte the horizontal part, high byte the vertical part (SB_..., 0xFF
    // none); pos is a thumb's position. With doScroll false nothing moves. True when anything
    // moves (or would). The base moves nothing.
    virtual BOOL OnScroll(UINT code, UINT pos, BOOL doScroll);
    // The splitter the pane is in (null when none), and the pane's row and column there.
    CSplitterWndEx* GetSplitter() const;
    bool GetRowColumn(int* row, int* column) const;
    // The splitter's scroll bar of the pane's column (SB_HORZ) or row (SB_VERT); null when none.
    CScrollBar* GetScrollBarCtrl(int bar) const override;

private:
    CZelDoc* document_ = nullptr;
};

// The corner pane (row 0, column 0): its window text, centred (a "\n" starts a second line), on
// the button face inside a raised edge.
class CEmptyPaneView : public CSplitterView {
public:
    void OnDraw(CDC* dc) override;
    void OnUpdate(CView*, LPARAM, void*) override {}
    // Activated, it gives the focus to its frame.
    void OnActivateView(BOOL activate, CView* activateView, CView* deactivateView) override;

protected:
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
};

namespace sequencer {
// A raised edge around r: the light colour on the top and left, the dark on the bottom and right.
void DrawRaisedEdge(CDC& dc, const RECT& r);
}  // namespace sequencer
