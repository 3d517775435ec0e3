// The staves' extents with their items as a pagination measured them, kept while it places
// and lays out the pages, so that each staff's items are walked once there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/Types.h"
#include "model/ModelGlobals.h"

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
//
// Carried: a pagination from the last one's note told to carry (`Carry`, with the print of what
// every page and every track's font give) prints each system it checks with all a measure reads
// there, as measuring ahead does but for the records' links to other records and memory (their
// contents are printed in their place: an undo gives runs back as copies elsewhere), and what it
// measured stays, system by system, for the paginations after it (`KeepForNext`): a later one
// takes a system's extents over where the system prints the same where it measures it (a
// whole layout of a score whose systems come out as before walked every item of every staff
// again).
class StaffExtents {
public:
    // Forgets every system and what was measured ahead, keeping the room (and what was carried).
    void Clear();
    // This pagination prints its systems for carrying; `shared` is the print of what every page
    // and every track's font give, as it stands for the whole pagination. Clear stops it.
    void Carry(std::uint64_t shared);
    // The pagination is over and what it measured under `shared` stands: its systems' measures
    // replace those carried for them. With `shared` other than the one it carries under (or not
    // carrying), everything carried is dropped.
    // Systems from `systems` on (past the score's last) are dropped.
    // The measures are copied over system by system (GoOnKeeping), each into the memory the one
    // carried for the system had, in place: every call here but GoOnKeeping finishes the copying
    // first, so nothing sees it half done.
    void KeepForNext(std::uint64_t shared, int systems);
    // Copies the measures KeepForNext left over, system by system, until the copies took
    // `freshBytes` of memory the carried measures did not have yet (a copy into the memory a
    // system's carried measures had takes none) or `milliseconds` passed, at least one system;
    // false when nothing was left to copy.
    bool GoOnKeeping(std::size_t freshBytes, double milliseconds);
    // Whether KeepForNext left measures to copy.
    bool Keeping() const { return keepNext_ < keepEnd_; }
    // Drops what was carried (its memory too).
    void DropCarried();
    // The systems whose measures the checks took over from what was carried since the last Clear.
    int Carried() const { return carriedTaken_; }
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
    void Check(CLine& line) { Check(line, nullptr); }
    // The same for a system whose print without the runs (`plain`) and whose print as measuring
    // ahead takes it (`CScore::AheadPrint`) were just taken, with nothing changed since.
    void CheckPrinted(CLine& line, std::uint64_t plain, std::uint64_t aheadPrint) {
        const std::uint64_t prints[2] = {plain, aheadPrint};
        Check(line, prints);
    }
    // Whether `line` is the system checked last (by Check, not measuring ahead), with no staff's
    // items walked since: a caller that knows nothing wrote the system's records, its bars or
    // its track bars since may take it as checked, without printing it again (the stretch of a
    // page checks the page's last system right after the page's avoidance of collisions did).
    bool CheckedLastWithoutWalk(const CLine& line) const;
    // Room for a caller's copy of a system's records while it tells whether they stand (kept).
    std::vector<std::uint8_t>& RecordsRoom() { return recordsRoom_; }
    // The staff's extent rectangle as MeasureStaffExtent gives it, the rectangles it took
    // handed to the collector as there.
    RECT Extent(CLine& line, CStaff& staff, std::vector<RECT>* collector);
    // The rectangles a measure took, where they are kept: found again at each look, so that a
    // later walk, which adds to the kept ones, leaves them valid (no copy per ask).
    class Rects {
    public:
        const RECT* begin() const { return (kept_ ? kept_->data() : held_) + first_; }
        const RECT* end() const { return begin() + count_; }
        bool empty() const { return count_ == 0; }
        // Walked into the room given (not kept): they are there.
        bool InRoom() const { return inRoom_; }

    private:
        friend class StaffExtents;
        bool inRoom_ = false;
        const std::vector<RECT>* kept_ = nullptr;
        const RECT* held_ = nullptr;
        std::size_t first_ = 0, count_ = 0;
    };
    // As Extent, the rectangles left where they are kept; a system not kept is walked into
    // `room`, where they are found then.
    RECT Extent(CLine& line, CStaff& staff, Rects& rects, std::vector<RECT>& room);
    // CLine::HoldsCrossStaffBeams, walked once per system and track: a pagination adds and
    // removes no item, and writes beams only at their heights.
    bool HoldsCrossStaffBeams(CLine& line, int track);
    // What HoldsCrossStaffBeams found of the system's tracks, given (1 none, 2 some, by track):
    // kept where nothing is known yet. Not measuring ahead.
    void KnowCrossStaffBeams(CLine& line, const std::uint8_t* beams, int tracks);
    // The staves whose items it walked since it was last cleared.
    int Walks() const { return walks_; }

private:
    struct Measured {
        int first = -1;  // in rects_ (in `held` when taken over); -1 not measured
        int count = 0;
        bool takenOver = false;
        const RECT* held = nullptr;  // the rectangles taken over (from `first`)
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
        // Carried: the rectangles of its measures (each measure's `first` in them).
        std::vector<RECT> rects;
    };
    struct System {
        bool checked = false;
        std::uint64_t print = 0;
        std::vector<Measured> staves;
        // By track: 0 not walked, 1 none, 2 some.
        std::vector<std::uint8_t> beams;
        // The score's system the beams were asked of (not measuring ahead): the asks after the
        // first take them without looking the system up.
        const CLine* beamsOf = nullptr;
        // Measuring ahead: the measure held under the print before (the system tried at the foot
        // of the page before its own), and the turn of the last check.
        Printed earlier;
        int checkedTurn = 0;
        std::uint64_t plain = 0;
        // Carrying: the system's print as measuring ahead takes it (0: none), and whether its
        // measures were taken over from what was carried.
        std::uint64_t full = 0;
        bool fromCarried = false;
    };
    std::vector<System> systems_;
    // The bars' x scales of the system last checked (`scalesSystem`, -1 none), by the bar's
    // place in it, as its staves' walks looked them up: the check's print holds the bars with
    // their own items, so every staff walked under it finds the same. One list for the one
    // system measured at a time (a system of 64 staves looked each bar's chart up 64 times).
    std::vector<BarXScale> scales_;
    int scalesSystem_ = -1;
    std::vector<RECT> rects_;
    std::vector<RECT> taken_;
    int walks_ = 0;
    // Every walk of a staff's items asked of it, kept or not, and the system checked last
    // (-1 none) with that count at its check.
    int anyWalks_ = 0;
    int lastChecked_ = -1;
    int lastCheckedWalks_ = 0;
    std::vector<std::uint8_t> recordsRoom_;
    bool ahead_ = false;
    int turn_ = 0;
    // What was measured ahead, by system, and the rectangles its measures take.
    std::vector<std::vector<Printed>> aheadSystems_;
    std::vector<RECT> aheadRects_;
    int adopted_ = 0;
    // What earlier paginations measured, by system (print 0: nothing), with the print of what
    // every page and every track's font gave then.
    std::vector<Printed> carried_;
    std::uint64_t carriedShared_ = 0;
    bool carrying_ = false;
    int carriedTaken_ = 0;
    // The systems whose measures KeepForNext left to copy: from keepNext_ to keepEnd_.
    std::size_t keepNext_ = 0, keepEnd_ = 0;
    // Copies what is left of KeepForNext's measures at once.
    void FinishKeeping() {
        if (Keeping()) GoOnKeeping(SIZE_MAX, 1e300);
    }
    // Copies system k's measures over those carried for it; the bytes of memory the copy took
    // that the carried measure did not have.
    std::size_t KeepSystem(std::size_t k);
    // Takes over the system's measure from what was measured ahead or carried, when one has its
    // print.
    // (`aheadPrint`: the system's AheadPrint when already taken.)
    void Adopt(CLine& line, System& system, const std::uint64_t* aheadPrint = nullptr);
    // Check, with the system's prints when already taken (`prints`: plain, then as ahead).
    void Check(CLine& line, const std::uint64_t* prints);
    // The system's measures become those of `measured`, whose rectangles lie in `rects`.
    void TakeOver(CLine& line, System& system, const Printed& measured, const RECT* rects);
};
