// A static splitter: a fixed grid of panes, rows and columns separated by split bars. Each row
// and column has an ideal and a least size; the layout gives every row but the last its ideal
// height while there is room (a row that gets less than its least height gets none), and the
// last row the rest; columns alike. The splitter owns its panes.
#pragma once
#include <memory>
#include <vector>

#include "framework/Window.h"

class CSplitterWnd : public CWnd {
public:
    // The id of the first pane; pane (row, column) has kFirstPaneId + 16 x row + column.
    static constexpr UINT kFirstPaneId = 0xE900;
    // The width of a split bar between two columns and the height of one between two rows.
    static constexpr int kSplitterGap = 7;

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

    // Places the panes by the sizes of their rows and columns in the client area.
    virtual void RecalcLayout();

    // The pane that gets the frame's focus (row, column); none: null.
    void SetActivePane(int row, int column);
    CWnd* GetActivePane(int* row = nullptr, int* column = nullptr) const;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    struct Band {
        int ideal = 0;
        int least = 0;
        int current = 0;
    };
    static void Lay(std::vector<Band>& bands, int space);

    std::vector<Band> rows_;
    std::vector<Band> columns_;
    std::vector<std::unique_ptr<CWnd>> panes_;  // row by row
    int activeRow_ = -1;
    int activeColumn_ = -1;
};
