// The controller lane's bar lines, beat lines and value stems of one paint, held and filled
// together at its end. Every one of them is a rectangle that, within the clip box, holds the
// anchor row in each of its columns (a stem runs from its value to the base row, or is a square
// on it; a bar or beat line is every row), so what the rectangles filled after one cover of a
// column is one run of rows around the anchor. Only what no later rectangle covers is filled,
// each pixel once, and each colour's pieces in one call: the picture is the one the rectangles
// filled one after another in their order make (opaque colours in the copy drawing mode), and
// the pixels of stems that stand closer together than their width (on a long view, tens of
// thousands of stems over a few thousand columns) are not filled again and again.
#pragma once
#include <vector>

#include "framework/Types.h"

class CDC;

namespace lane {

class StemLayer {
public:
    // The device context's clip box and the anchor row (the stems' base row; a base row outside
    // the clip box stands for the nearest row inside it). A device context drawing in another
    // mode than the copy mode has each rectangle filled at once.
    StemLayer(CDC& dc, const RECT& clip, int anchorRow);
    ~StemLayer() { Draw(); }
    StemLayer(const StemLayer&) = delete;
    StemLayer& operator=(const StemLayer&) = delete;

    // Fills (x1, y1) - (x2, y2), right and bottom excluded, after those held before it. One that
    // does not hold the anchor row within the clip box is filled at once, after what is held.
    void Fill(int x1, int y1, int x2, int y2, COLORREF colour);
    // Fills what is held, and holds nothing.
    void Draw();

private:
    struct Held {
        int x1, y1, x2, y2;
        COLORREF colour;
    };
    CDC& dc_;
    RECT clip_;
    int anchor_;
    bool direct_;
    std::vector<Held> held_;
};

}  // namespace lane
