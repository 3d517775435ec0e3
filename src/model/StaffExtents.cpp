// The staves' extents kept through one pagination: the check of a system against what it was
// when its staves were measured, and the extents as measured then.
#include "model/StaffExtents.h"

#include <algorithm>

#include "model/ModelGlobals.h"
#include "model/ScoreArrays.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"

void StaffExtents::Clear() {
    for (System& system : systems_) {
        system.checked = false;
        system.staves.clear();
        system.beams.clear();
        system.earlier = {};
    }
    rects_.clear();
    walks_ = 0;
    adopted_ = 0;
    DropAhead();
}

void StaffExtents::DropAhead() {
    std::vector<std::vector<Printed>>().swap(aheadSystems_);
    std::vector<RECT>().swap(aheadRects_);
}

void StaffExtents::TakeAhead(StaffExtents& measured) {
    DropAhead();
    aheadSystems_.resize(measured.systems_.size());
    for (std::size_t k = 0; k < measured.systems_.size(); ++k) {
        System& system = measured.systems_[k];
        if (!system.earlier.staves.empty() || !system.earlier.beams.empty())
            aheadSystems_[k].push_back(std::move(system.earlier));
        if (system.checked && (!system.staves.empty() || !system.beams.empty()))
            aheadSystems_[k].push_back(Printed{system.print, std::move(system.staves), std::move(system.beams), system.plain});
    }
    aheadRects_ = std::move(measured.rects_);
    // The pagination measures about as many rectangles again where its systems print otherwise:
    // their room is taken now, empty, and faulted in as its walks fill it, rather than copied
    // to twice its size in the middle of one of its turns.
    if (rects_.empty() && rects_.capacity() < aheadRects_.size()) {
        std::vector<RECT> room;
        room.reserve(aheadRects_.size() + aheadRects_.size() / 4);
        rects_.swap(room);
    }
    measured.systems_.clear();
    measured.rects_.clear();
    measured.walks_ = 0;
}

void StaffExtents::Adopt(CLine& line, System& system) {
    const std::size_t index = std::size_t(line.GetIndex());
    if (index >= aheadSystems_.size()) return;
    const std::vector<Printed>& held = aheadSystems_[index];
    if (std::none_of(held.begin(), held.end(), [&](const Printed& m) { return m.plain == system.print; })) return;
    const std::uint64_t print = line.GetScore()->AheadPrint(line.GetIndex(), system.print);
    CStaffArray* staves = line.GetStaffArray();
    const int n = staves ? staves->GetCount() : 0;
    for (const Printed& measured : held) {
        if (measured.print != print || measured.plain != system.print) continue;
        system.staves.assign(measured.staves.size(), Measured{});
        for (std::size_t k = 0; k < measured.staves.size(); ++k) {
            const Measured& m = measured.staves[k];
            // A walk that left a staff of another system current is walked again.
            if (m.first < 0 || m.afterIndex < -1 || m.afterIndex >= n) continue;
            Measured& kept = system.staves[k];
            kept = m;
            kept.after = m.afterIndex < 0 ? nullptr : static_cast<CStaff*>(staves->GetAt(m.afterIndex));
            kept.takenOver = true;
        }
        // What the beams were found to be there (found, not walked again, where not yet known).
        if (system.beams.size() < measured.beams.size()) system.beams.resize(measured.beams.size(), 0);
        for (std::size_t t = 0; t < measured.beams.size(); ++t)
            if (system.beams[t] == 0) system.beams[t] = measured.beams[t];
        ++adopted_;
        return;
    }
}

void StaffExtents::Check(CLine& line) {
    const int index = line.GetIndex();
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    System& system = systems_[std::size_t(index)];
    CScore* score = line.GetScore();
    if (!score || score->GetLine(index) != &line) {
        // Not one of a score's systems: each measure walks its items.
        system.checked = false;
        system.staves.clear();
        return;
    }
    // Without the items' runs: the pagination writes items only with a staff's spacing. Without
    // the mark of the page's last system: the placing gives it to the last system it tried on a
    // page and the reindex of the page layout to the last that stayed, and no item's bounds read
    // it (each system laid out was measured again for it alone).
    const std::uint64_t plain = score->SystemPrint(index, false, false);
    const std::uint64_t print = ahead_ ? score->AheadPrint(index, plain) : plain;
    if (system.checked && system.print == print) return;
    // Measuring ahead, what the beams were found to be since the check in the same turn goes
    // with the print they were found under.
    if (ahead_ && system.checked)
        system.earlier = Printed{system.print, std::move(system.staves), std::move(system.beams), system.plain};
    if (ahead_) {
        system.beams.clear();
        system.plain = plain;
    }
    system.checkedTurn = turn_;
    system.checked = true;
    system.print = print;
    system.staves.clear();
    if (!ahead_) Adopt(line, system);
}

RECT StaffExtents::Extent(CLine& line, CStaff& staff, std::vector<RECT>* collector) {
    const std::size_t index = line.GetIndex();
    if (index >= systems_.size() || !systems_[index].checked) return line.MeasureStaffExtent(staff, collector);
    System& system = systems_[index];
    const std::size_t k = staff.GetIndex();
    if (system.staves.size() <= k) system.staves.resize(k + 1);
    Measured& m = system.staves[k];
    if (m.first < 0) {
        taken_.clear();
        m.extent = line.MeasureStaffExtent(staff, &taken_);
        ++walks_;
        m.takenOver = false;
        m.after = g_model.currentStaff;
        m.afterIndex = -1;
        if (CStaff* after = m.after) {
            const int at = after->GetIndex();
            CStaffArray* staves = line.GetStaffArray();
            m.afterIndex = staves && at >= 0 && at < staves->GetCount() && staves->GetAt(at) == after ? at : -2;
        }
        m.first = int(rects_.size());
        m.count = int(taken_.size());
        rects_.insert(rects_.end(), taken_.begin(), taken_.end());
    }
    g_model.currentStaff = m.after;
    if (collector) {
        const auto from = (m.takenOver ? aheadRects_ : rects_).begin() + m.first;
        collector->assign(from, from + m.count);
    }
    return m.extent;
}

bool StaffExtents::HoldsCrossStaffBeams(CLine& line, int track) {
    const int index = line.GetIndex();
    CScore* score = line.GetScore();
    if (track < 0 || !score || score->GetLine(index) != &line) return line.HoldsCrossStaffBeams(track);
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    System& system = systems_[std::size_t(index)];
    // Measuring ahead, only what is found after the system's check in the same turn (no edit
    // between) goes with its print.
    if (ahead_ && (!system.checked || system.checkedTurn != turn_)) return line.HoldsCrossStaffBeams(track);
    std::vector<std::uint8_t>& beams = system.beams;
    if (beams.size() <= std::size_t(track)) beams.resize(std::size_t(track) + 1, 0);
    std::uint8_t& known = beams[std::size_t(track)];
    if (known == 0) known = line.HoldsCrossStaffBeams(track) ? 2 : 1;
    return known == 2;
}
