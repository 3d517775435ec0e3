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
//
// Measured ahead: before a pagination of every page (after a file whose pages are not ours was
// read), the idle turns place the pages as it will, restoring every record after each turn, and
// keep what they measured, each system under a print of all an extent reads there
// (`CScore::AheadPrint`: the system with its item runs, the bars either side of it, its page's
// record and what every page reads). The pagination then takes a system's extents over when the
// system prints the same where it measures it, and walks it otherwise.
class StaffExtents {
public:
    // Forgets every system and what was measured ahead, keeping the room.
    void Clear();
    // Measuring ahead: each check prints the system as `CScore::AheadPrint` does, and the
    // measure the system held under its print before is kept beside the new one.
    void SetAhead(bool ahead) { ahead_ = ahead; }
    // Measuring ahead, a turn of idle work begins: an edit may have come since the last, so what
    // the beams are found to be is kept only for a system checked in this turn.
    void NextTurn() { ++turn_; }
    // What `measured` (measuring ahead) holds becomes what the checks here may take over; it is
    // left empty.
    void TakeAhead(StaffExtents& measured);
    // Drops what was measured ahead (its memory too).
    void DropAhead();
    // The systems whose measures the checks took over since the last Clear.
    int Adopted() const { return adopted_; }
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
        int first = -1;  // in rects_ (in aheadRects_ when taken over); -1 not measured
        int count = 0;
        bool takenOver = false;
        RECT extent{};
        // The current staff the walk left, which a kept measure leaves too, and its place in
        // the system (-1: none, -2: a staff of another system).
        CStaff* after = nullptr;
        int afterIndex = -1;
    };
    // A system's measure under the print it had then.
    struct Printed {
        std::uint64_t print = 0;
        std::vector<Measured> staves;
        std::vector<std::uint8_t> beams;
        // The system's print as the pagination checks it (CScore::SystemPrint without the runs
        // and the last-on-page mark): a system whose print differs needs no print of the rest.
        std::uint64_t plain = 0;
    };
    struct System {
        bool checked = false;
        std::uint64_t print = 0;
        std::vector<Measured> staves;
        // By track: 0 not walked, 1 none, 2 some.
        std::vector<std::uint8_t> beams;
        // Measuring ahead: the measure held under the print before (the system tried at the foot
        // of the page before its own), and the turn of the last check.
        Printed earlier;
        int checkedTurn = 0;
        std::uint64_t plain = 0;
    };
    std::vector<System> systems_;
    std::vector<RECT> rects_;
    std::vector<RECT> taken_;
    int walks_ = 0;
    bool ahead_ = false;
    int turn_ = 0;
    // What was measured ahead, by system, and the rectangles its measures take.
    std::vector<std::vector<Printed>> aheadSystems_;
    std::vector<RECT> aheadRects_;
    int adopted_ = 0;
    // Takes over the system's measure from what was measured ahead, when one has its print.
    void Adopt(CLine& line, System& system);
};
