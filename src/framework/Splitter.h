// A static splitter: a fixed grid of panes, rows and columns separated by split bars. Each row
// and column has an ideal and a least size; the layout gives every row but the last its ideal
// height while there is room (a row that gets less than its least height gets none), and the
// last row the rest; columns alike. The splitter owns its panes.
//
// With a scroll style (WS_HSCROLL, WS_VSCROLL) the splitter keeps one vertical scroll bar per
// row along its right edge (id 59920 + row) and one horizontal bar per column along its bottom
// (59904 + column); the panes share what the bars leave, the inside rectangle, and the corner
// between the bars is a plain size box.
//
// A split bar is dragged with the left button: it moves as far as the pointer did when the
// button is let go, the row above it (the column left of it) growing or shrinking by that; where
// two bars cross, both. Escape or a
// lost capture leaves the sizes as they were.
#pragma once
#include <memory>
#include <vector>

#include "framework/Window.h"

class CScrollBar;
class CDC;

class CSplitterWnd : public CWnd {
public:
    // The id of the first pane; pane (row, column) has kFirstPaneId + 16 x row + column.
    static constexpr UINT kFirstPaneId = 0xE900;
    // The width of a split bar between two columns and the height of one between two rows.
    static constexpr int kSplitterGap = 7;
    static constexpr UINT kFirstHScrollId = 59904, kFirstVScrollId = 59920;

    CSplitterWnd();
    ~CSplitterWnd() override;

    // Makes the splitter, with rows x columns panes still to create, as a child of parent filling
    // its client area. False when it cannot.
    bool CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = kFirstPaneId);
    // Makes pane (row, column) of the window given (a child with the pane's id); its initial
    // size becomes the ideal width of its column and the ideal height of its row. The splitter
    // keeps the window. False when the place is taken or outside the grid, or the window cannot
    // be made.
    bool CreateView(int row, int column, std::unique_ptr<CWnd> pane, SIZE initial);
    CWnd* GetPane(int row, int column) const;
    static UINT IdFromRowCol(int row, int column) { return kFirstPaneId + UINT(16 * row + column); }
    int GetRowCount() const { return int(rows_.size()); }
    int GetColumnCount() const { return int(columns_.size()); }

    void SetRowInfo(int row, int ideal, int least);
    void GetRowInfo(int row, int& current, int& least) const;
    int GetRowIdeal(int row) const;
    void SetColumnInfo(int column, int ideal, int least);
    void GetColumnInfo(int column, int& current, int& least) const;

    // Places the panes by the sizes of their rows and columns in the inside rectangle, and the
    // scroll bars beside them.
    virtual void RecalcLayout();

    // Which scroll bars the splitter has (WS_HSCROLL, WS_VSCROLL); made or removed at once.
    void SetScrollStyle(DWORD style);
    DWORD GetScrollStyle() const { return scrollStyle_; }
    // The horizontal bar of a column, the vertical bar of a row; null when there is none.
    CScrollBar* GetHScrollBar(int column) const;
    CScrollBar* GetVScrollBar(int row) const;
    // The thickness of the vertical bars and the height of the horizontal ones.
    virtual int GetVScrollWidth() const;
    virtual int GetHScrollHeight() const;
    // The client rectangle less the scroll bars.
    virtual RECT GetInsideRect() const;

    // What lies at a point of the client area: kNoHit, kRowBar + r (the bar under row r),
    // kColumnBar + c (the bar right of column c), kIntersection + 15 r + c (where they cross).
    enum : int { kNoHit = 0, kRowBar = 101, kColumnBar = 201, kIntersection = 301 };
    virtual int HitTest(POINT pt) const;
    bool IsTracking() const { return trackCode_ != kNoHit; }

    // Draws the split bars up to the inside width and height into dc (after the face colour is
    // laid under them); with no dc, invalidates what they cover. The paint and every layout
    // call it.
    virtual void DrawAllSplitBars(CDC* dc, int cxInside, int cyInside);

    // The pane that gets the frame's focus (row, column); none: null.
    void SetActivePane(int row, int column);
    CWnd* GetActivePane(int* row = nullptr, int* column = nullptr) const;

protected:
    // What the splitter's own children send it (buttons beside its panes) goes on to its parent.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnCaptureChanged(CWnd* wnd) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    struct Band {
        int ideal = 0;
        int least = 0;
        int current = 0;
    };
    static void Lay(std::vector<Band>& bands, int space);
    // Where band i starts (inside coordinates along its direction).
    static int BandStart(const std::vector<Band>& bands, int i);
    int trackCode_ = kNoHit;
    POINT trackFrom_{0, 0};

    std::vector<Band> rows_;
    std::vector<Band> columns_;
    std::vector<std::unique_ptr<CWnd>> panes_;  // row by row
    std::vector<std::unique_ptr<CScrollBar>> hBars_, vBars_;
    DWORD scrollStyle_ = 0;
    int activeRow_ = -1;
    int activeColumn_ = -1;
};
