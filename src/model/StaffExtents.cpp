// The staves' extents kept through one pagination: the check of a system against what it was
// when its staves were measured, and the extents as measured then.
#include "model/StaffExtents.h"

#include <algorithm>

#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"

void StaffExtents::Clear() {
    for (System& system : systems_) {
        system.checked = false;
        system.staves.clear();
        system.beams.clear();
    }
    rects_.clear();
    walks_ = 0;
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
    const std::uint64_t print = score->SystemPrint(index, false, false);
    if (system.checked && system.print == print) return;
    system.checked = true;
    system.print = print;
    system.staves.clear();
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
        m.after = g_model.currentStaff;
        m.first = int(rects_.size());
        m.count = int(taken_.size());
        rects_.insert(rects_.end(), taken_.begin(), taken_.end());
    }
    g_model.currentStaff = m.after;
    if (collector) {
        const auto from = rects_.begin() + m.first;
        collector->assign(from, from + m.count);
    }
    return m.extent;
}

bool StaffExtents::HoldsCrossStaffBeams(CLine& line, int track) {
    const int index = line.GetIndex();
    CScore* score = line.GetScore();
    if (track < 0 || !score || score->GetLine(index) != &line) return line.HoldsCrossStaffBeams(track);
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    std::vector<std::uint8_t>& beams = systems_[std::size_t(index)].beams;
    if (beams.size() <= std::size_t(track)) beams.resize(std::size_t(track) + 1, 0);
    std::uint8_t& known = beams[std::size_t(track)];
    if (known == 0) known = line.HoldsCrossStaffBeams(track) ? 2 : 1;
    return known == 2;
}
