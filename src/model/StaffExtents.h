// The staves' extents with their items as a pagination measured them, kept while it places
// and lays out the pages, so that each staff's items are walked once there.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/Types.h"

class CLine;
class CStaff;

// A staff's extent (CLine::GetStaffExtent) walks every item of the staff for its bounds; placing
// a page's systems and avoiding their collisions, laying the page out and avoiding them again,
// then stretching the page asked it up to three times of each staff, mostly of a system that
// had not changed in between. What it holds of a system stands while the system's record, its
// staves' records, its bars with their own items and its track bars are byte for byte as they
// were when it measured them (the pagination changes items only through a staff's spacing, which
// moves the cross-staff beams). Not moved with a system that moved: some items' rectangles do not
// move with their staff. It holds nothing from one pagination to the next; its room stays, so
// that the next one does not take fresh memory (memory only).
class StaffExtents {
public:
    // Forgets every system, keeping the room.
    void Clear();
    // Forgets what it holds of the system when any of that changed. Each measure of a system's
    // staves comes after its check, with nothing changed in between.
    void Check(CLine& line);
    // The staff's extent rectangle as MeasureStaffExtent gives it, the rectangles it took
    // handed to the collector as there.
    RECT Extent(CLine& line, CStaff& staff, std::vector<RECT>* collector);
    // CLine::HoldsCrossStaffBeams, walked once per system and track: a pagination adds and
    // removes no item, and writes beams only at their heights.
    bool HoldsCrossStaffBeams(CLine& line, int track);
    // The staves whose items it walked since it was last cleared.
    int Walks() const { return walks_; }

private:
    struct Measured {
        int first = -1;  // in rects_; -1 not measured
        int count = 0;
        RECT extent{};
        // The current staff the walk left, which a kept measure leaves too.
        CStaff* after = nullptr;
    };
    struct System {
        bool checked = false;
        std::uint64_t print = 0;
        std::vector<Measured> staves;
        // By track: 0 not walked, 1 none, 2 some.
        std::vector<std::uint8_t> beams;
    };
    std::vector<System> systems_;
    std::vector<RECT> rects_;
    std::vector<RECT> taken_;
    int walks_ = 0;
};
