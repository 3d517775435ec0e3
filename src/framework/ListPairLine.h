// A line joining the selected items of two list boxes side by side in a dialog: from the left
// list's item across the space between them to the right list's item. The dialog draws it when
// it paints; a scroll of either list repaints the space.
#pragma once
#include "framework/Gdi.h"
#include "framework/Types.h"

class CDC;
class CListBox;
class CWnd;

class CListBoxPairLine {
public:
    CListBoxPairLine(int penStyle, int width, COLORREF colour, COLORREF background);

    // The area runs from the left list's right edge to the right list's left edge, from the
    // higher of their tops to the lower of their bottoms (dialog client coordinates).
    bool Attach(CWnd* dialog, CListBox* left, CListBox* right);
    const RECT& Area() const { return area_; }

    // The vertical middle of the list's selected item (single selection: the current one;
    // multiple selection: the first selected item whose top is in view, else the first
    // selected) in dialog coordinates. Outside the list it is clamped to the list's top or
    // bottom and visible is false. False when nothing is selected.
    bool GetSelectionY(CListBox* list, int* y, bool* visible) const;

    // When both lists have a selection and at least one of the two is in view: a line from the
    // left item (from the area's left edge when it is in view, else from the middle) across to
    // the area's middle x, up or down to the right item, and on to the area's right edge when
    // that item is in view.
    void Draw(CDC* dc, CListBox* left, CListBox* right) const;

private:
    CWnd* dialog_ = nullptr;
    RECT area_{};
    int style_, width_;
    COLORREF colour_, background_;
};
