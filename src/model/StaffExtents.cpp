// The staves' extents kept through one pagination: the check of a system against what it was
// when its staves were measured, and the extents as measured then.
#include "model/StaffExtents.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/LayoutPrint.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/ScoreArrays.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"

using layout::Print;

namespace {

// What a carried measure of a staff of the system reads, as `CScore::AheadPrint` prints it but
// for the records' links to other records and memory (a bar's own items, a track bar's run, a
// system's bars, page and staves), whose contents are printed in their place: an undo gives the
// runs and arrays back as copies in other memory, and the same bytes there measure the same.
// The system with its staves, the bars from the one before it to the one after it with their
// own items, every track's records of those bars with their runs (each with its length), and
// its page's record.
void AddMaskedBar(Print& print, CBar* bar) {
    std::uint8_t record[CBar::kSize];
    std::memcpy(record, bar->Bytes(), CBar::kSize);
    std::memset(record + CBar::kStartTime, 0, sizeof(std::int32_t));
    std::memset(record + CBar::kStartTicks, 0, sizeof(std::int32_t));
    std::memset(record + CBar::kItemArray, 0, sizeof(std::uint32_t));
    std::memset(record + CBar::kCachedEnding, 0, CBar::kStepNoteValue - CBar::kCachedEnding);
    print.Add(record, CBar::kSize);
    if (CItemArray* own = bar->GetItemArray(); own && own->GetData()) print.Add(own->GetData(), own->GetByteSize());
}

void AddMaskedTrkBar(Print& print, CTrkBar* tb) {
    std::uint8_t record[CTrkBar::kSize];
    std::memcpy(record, tb->Bytes(), CTrkBar::kSize);
    std::memset(record + CTrkBar::kRun, 0, CTrkBar::kVoiceUsed - CTrkBar::kRun);
    print.Add(record, CTrkBar::kSize);
    CBarItem* items = tb->GetItems();
    print.Add(std::uint64_t(items ? tb->GetRunLength() : 0));
    if (items) print.Add(items, tb->GetRunLength());
}

std::uint64_t CarriedExtentPrint(CScore& score, int system) {
    Print print;
    CLine* line = score.GetLine(system);
    if (!line) return 0;
    layout::AddSystemRecords(print, *line, false, false);
    const int first = line->GetFirstBarIndex();
    const int from = std::max(0, first);
    const int end = std::min<int>(score.GetBarCount(), from + std::max<int>(0, line->GetBarCount()));
    for (int b = std::max(0, first - 1); b <= end && b < score.GetBarCount(); ++b) AddMaskedBar(print, score.GetBar(b));
    for (int t = 0; t < score.GetTrackCount(); ++t) {
        const CScore::TrkBarRow row = score.GetTrkBarRow(t);
        for (int b = std::max(0, first - 1); b <= end && b < score.GetBarCount(); ++b)
            if (CTrkBar* tb = row.At(b)) AddMaskedTrkBar(print, tb);
    }
    if (CPage* p = score.GetPage(line->StoredPageIndex())) {
        std::uint8_t page[CPage::kSize];
        std::memcpy(page, p->Bytes(), CPage::kSize);
        std::memset(page + CPage::kScoreLink, 0, CPage::kSize - CPage::kScoreLink);
        print.Add(page, CPage::kSize);
    }
    return print.Value();
}

}  // namespace

void layout::AddSystemRecords(Print& print, CLine& line, bool pageEnd, bool links) {
    std::uint8_t record[CLine::kSize];
    std::memcpy(record, line.Bytes(), CLine::kSize);
    std::memset(record + CLine::kLayoutWord, 0, sizeof(std::int16_t));
    if (!pageEnd) record[CLine::kLayoutFlags] &= std::uint8_t(~CLine::kLastOnPageBit);
    if (!links) std::memset(record + CLine::kFirstBarLink, 0, CLine::kSize - CLine::kFirstBarLink);
    print.Add(record, CLine::kSize);
    // A staff's first flag says whether the last paint drew it (or the staff is picked): the
    // painting writes it on every system it draws and no layout reads it, so a repaint of a
    // page is no change of its systems.
    if (CStaffArray* a = line.GetStaffArray())
        for (int i = 0; i < a->GetCount(); ++i) {
            std::uint8_t staff[CStaff::kSize];
            std::memcpy(staff, static_cast<CStaff*>(a->GetAt(i))->Bytes(), CStaff::kSize);
            staff[CStaff::kFlags] &= std::uint8_t(~CStaff::kSelectedBit);
            print.Add(staff, CStaff::kSize);
        }
}

void StaffExtents::Clear() {
    FinishKeeping();
    for (System& system : systems_) {
        system.checked = false;
        system.staves.clear();
        system.beams.clear();
        system.beamsOf = nullptr;
        system.earlier = {};
    }
    rects_.clear();
    scales_.clear();
    scalesSystem_ = -1;
    walks_ = 0;
    lastChecked_ = -1;
    adopted_ = 0;
    carrying_ = false;
    carriedTaken_ = 0;
    DropAhead();
}

void StaffExtents::Carry(std::uint64_t shared) {
    FinishKeeping();
    // What was measured under other fonts, zoom or page texts walks again.
    if (shared != carriedShared_) DropCarried();
    carriedShared_ = shared;
    carrying_ = true;
}

void StaffExtents::DropCarried() {
    keepNext_ = keepEnd_ = 0;
    std::vector<Printed>().swap(carried_);
}

void StaffExtents::KeepForNext(std::uint64_t shared, int systems) {
    FinishKeeping();
    const bool kept = carrying_ && shared == carriedShared_;
    carrying_ = false;
    if (!kept) {
        DropCarried();
        return;
    }
    if (carried_.size() > std::size_t(std::max(0, systems))) carried_.resize(std::size_t(std::max(0, systems)));
    const std::size_t n = std::min(systems_.size(), std::size_t(std::max(0, systems)));
    if (carried_.size() < n) carried_.resize(n);
    // Copied into fresh memory at once, every system's measures (2.9 MB at 64 x 1,000) were
    // faulted in within the idle turn that laid out the last page (720 page faults).
    keepNext_ = 0;
    keepEnd_ = n;
}

bool StaffExtents::GoOnKeeping(std::size_t freshBytes, double milliseconds) {
    if (!Keeping()) return false;
    const auto start = std::chrono::steady_clock::now();
    std::size_t fresh = 0;
    do {
        fresh += KeepSystem(keepNext_++);
    } while (Keeping() && fresh < freshBytes &&
             (milliseconds >= 1e300 ||
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < milliseconds));
    return true;
}

std::size_t StaffExtents::KeepSystem(std::size_t k) {
    System& system = systems_[k];
    if (!system.checked || system.full == 0) return 0;
    Printed& carried = carried_[k];
    if (system.fromCarried) {
        // What the beams were found to be since goes with the print too.
        if (carried.beams.size() < system.beams.size()) carried.beams.resize(system.beams.size(), 0);
        for (std::size_t t = 0; t < system.beams.size(); ++t)
            if (carried.beams[t] == 0) carried.beams[t] = system.beams[t];
        return 0;
    }
    // A system checked but not measured keeps what was carried for it.
    std::size_t rects = 0;
    bool measured = false;
    for (const Measured& m : system.staves)
        if (m.first >= 0) {
            measured = true;
            rects += std::size_t(m.count);
        }
    if (!measured) return 0;
    // What was carried for the system goes (no measure of it is taken over: it was not taken
    // over from what was carried); its memory takes the copies.
    std::size_t fresh = 0;
    if (carried.staves.capacity() < system.staves.size()) fresh += system.staves.size() * sizeof(Measured);
    if (carried.beams.capacity() < system.beams.size()) fresh += system.beams.size();
    if (carried.rects.capacity() < rects) {
        fresh += rects * sizeof(RECT);
        std::vector<RECT> room;
        room.reserve(rects);
        carried.rects.swap(room);
    }
    carried.print = system.full;
    carried.plain = system.print;
    carried.staves.assign(system.staves.begin(), system.staves.end());
    carried.beams.assign(system.beams.begin(), system.beams.end());
    carried.rects.clear();
    for (Measured& m : carried.staves) {
        if (m.first < 0) continue;
        const RECT* from = (m.takenOver ? m.held : rects_.data()) + m.first;
        m.first = int(carried.rects.size());
        m.held = nullptr;
        m.takenOver = false;
        carried.rects.insert(carried.rects.end(), from, from + m.count);
    }
    return fresh;
}

void StaffExtents::DropAhead() {
    FinishKeeping();
    std::vector<std::vector<Printed>>().swap(aheadSystems_);
    std::vector<RECT>().swap(aheadRects_);
}

void StaffExtents::TakeAhead(StaffExtents& measured) {
    FinishKeeping();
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

void StaffExtents::TakeOver(CLine& line, System& system, const Printed& measured, const RECT* rects) {
    CStaffArray* staves = line.GetStaffArray();
    const int n = staves ? staves->GetCount() : 0;
    system.staves.assign(measured.staves.size(), Measured{});
    for (std::size_t k = 0; k < measured.staves.size(); ++k) {
        const Measured& m = measured.staves[k];
        // A walk that left a staff of another system current is walked again.
        if (m.first < 0 || m.afterIndex < -1 || m.afterIndex >= n) continue;
        Measured& kept = system.staves[k];
        kept = m;
        kept.after = m.afterIndex < 0 ? nullptr : static_cast<CStaff*>(staves->GetAt(m.afterIndex));
        kept.takenOver = true;
        kept.held = rects;
    }
    // What the beams were found to be there (found, not walked again, where not yet known).
    if (system.beams.size() < measured.beams.size()) system.beams.resize(measured.beams.size(), 0);
    for (std::size_t t = 0; t < measured.beams.size(); ++t)
        if (system.beams[t] == 0) system.beams[t] = measured.beams[t];
}

void StaffExtents::Adopt(CLine& line, System& system, const std::uint64_t* aheadPrint) {
    const std::size_t index = std::size_t(line.GetIndex());
    if (index < aheadSystems_.size()) {
        const std::vector<Printed>& held = aheadSystems_[index];
        if (std::any_of(held.begin(), held.end(), [&](const Printed& m) { return m.plain == system.print; })) {
            const std::uint64_t print = aheadPrint ? *aheadPrint : line.GetScore()->AheadPrint(line.GetIndex(), system.print);
            for (const Printed& measured : held) {
                if (measured.print != print || measured.plain != system.print) continue;
                TakeOver(line, system, measured, aheadRects_.data());
                ++adopted_;
                return;
            }
        }
    }
    if (system.full == 0 || index >= carried_.size()) return;
    const Printed& carried = carried_[index];
    if (carried.print != system.full) return;
    TakeOver(line, system, carried, carried.rects.data());
    system.fromCarried = true;
    ++carriedTaken_;
}

void StaffExtents::Check(CLine& line, const std::uint64_t* prints) {
    FinishKeeping();
    const int index = line.GetIndex();
    lastChecked_ = -1;
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    System& system = systems_[std::size_t(index)];
    CScore* score = line.GetScore();
    if (!score || score->GetLine(index) != &line) {
        // Not one of a score's systems: each measure walks its items.
        system.checked = false;
        system.staves.clear();
        if (scalesSystem_ == index) {
            scales_.clear();
            scalesSystem_ = -1;
        }
        return;
    }
    // Without the items' runs: the pagination writes items only with a staff's spacing. Without
    // the mark of the page's last system: the placing gives it to the last system it tried on a
    // page and the reindex of the page layout to the last that stayed, and no item's bounds read
    // it (each system laid out was measured again for it alone).
    const std::uint64_t plain = prints ? prints[0] : score->SystemPrint(index, false, false);
    const std::uint64_t print = !ahead_ ? plain : prints ? prints[1] : score->AheadPrint(index, plain);
    // The scales kept stand for the system last checked while its print stays.
    if (scalesSystem_ != index || !system.checked || system.print != print) {
        scales_.clear();
        scalesSystem_ = index;
    }
    lastChecked_ = index;
    lastCheckedWalks_ = anyWalks_;
    if (system.checked && system.print == print) return;
    // Measuring ahead, what the beams were found to be since the check in the same turn goes
    // with the print they were found under.
    if (ahead_ && system.checked)
        system.earlier = Printed{system.print, std::move(system.staves), std::move(system.beams), system.plain};
    if (ahead_) {
        system.beams.clear();
        system.plain = plain;
        // Measuring ahead keeps the rectangles of every system, turn after turn (some 4 MB at
        // 64 x 1,000): once a few systems are measured, room for every system at the rate so
        // far, a quarter more, is taken at once, empty, and faulted in as the turns fill it.
        // Grown by doubling, the room was copied to twice its size within one turn (3 MB copied
        // into 6.5 MB of fresh memory: 13-30 ms of processor time, where a turn takes 2).
        constexpr int kSystemsBeforeRoom = 4;
        if (index >= kSystemsBeforeRoom && !rects_.empty()) {
            const std::size_t wanted = rects_.size() / std::size_t(index) * std::size_t(score->GetLineCount());
            if (rects_.capacity() < wanted) rects_.reserve(wanted + wanted / 4);
        }
    }
    system.checkedTurn = turn_;
    system.checked = true;
    system.print = print;
    system.staves.clear();
    system.full = 0;
    system.fromCarried = false;
    if (!ahead_) {
        // Carrying, the print that says whether a later pagination may take the measures over.
        if (carrying_) system.full = CarriedExtentPrint(*score, index);
        Adopt(line, system, prints ? prints + 1 : nullptr);
    }
}

bool StaffExtents::CheckedLastWithoutWalk(const CLine& line) const {
    const int index = line.GetIndex();
    return !ahead_ && index >= 0 && index == lastChecked_ && anyWalks_ == lastCheckedWalks_ &&
           std::size_t(index) < systems_.size() && systems_[std::size_t(index)].checked;
}

RECT StaffExtents::Extent(CLine& line, CStaff& staff, std::vector<RECT>* collector) {
    FinishKeeping();
    const std::size_t index = line.GetIndex();
    if (index >= systems_.size() || !systems_[index].checked) {
        ++anyWalks_;
        return line.MeasureStaffExtent(staff, collector);
    }
    // (Kept: no walk goes into the room.)
    Rects rects;
    std::vector<RECT> unused;
    const RECT extent = Extent(line, staff, rects, unused);
    if (collector) collector->assign(rects.begin(), rects.end());
    return extent;
}

RECT StaffExtents::Extent(CLine& line, CStaff& staff, Rects& rects, std::vector<RECT>& room) {
    FinishKeeping();
    rects = Rects{};
    const std::size_t index = line.GetIndex();
    if (index >= systems_.size() || !systems_[index].checked) {
        room.clear();
        ++anyWalks_;
        const RECT extent = line.MeasureStaffExtent(staff, &room);
        rects.inRoom_ = true;
        rects.kept_ = &room;
        rects.count_ = room.size();
        return extent;
    }
    System& system = systems_[index];
    const std::size_t k = staff.GetIndex();
    if (system.staves.size() <= k) system.staves.resize(k + 1);
    Measured& m = system.staves[k];
    if (m.first < 0) {
        taken_.clear();
        m.extent = line.MeasureStaffExtent(staff, &taken_, scalesSystem_ == int(index) ? &scales_ : nullptr);
        ++walks_;
        ++anyWalks_;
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
    if (m.takenOver) rects.held_ = m.held;
    else rects.kept_ = &rects_;
    rects.first_ = std::size_t(m.first);
    rects.count_ = std::size_t(m.count);
    return m.extent;
}

bool StaffExtents::HoldsCrossStaffBeams(CLine& line, int track) {
    FinishKeeping();
    const int index = line.GetIndex();
    // Asked again of the system it was found for: a pagination spaces each staff twice or more
    // (placed, then stretched), each time asking of the track above and its own, and looking the
    // system up for each ask was a quarter of what the asks took.
    if (!ahead_ && index >= 0 && std::size_t(index) < systems_.size() && track >= 0) {
        const System& known = systems_[std::size_t(index)];
        if (known.beamsOf == &line && std::size_t(track) < known.beams.size() && known.beams[std::size_t(track)] != 0)
            return known.beams[std::size_t(track)] == 2;
    }
    CScore* score = line.GetScore();
    if (track < 0 || !score || score->GetLine(index) != &line) return line.HoldsCrossStaffBeams(track);
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    System& system = systems_[std::size_t(index)];
    if (!ahead_) system.beamsOf = &line;
    // Measuring ahead, only what is found after the system's check in the same turn (no edit
    // between) goes with its print.
    if (ahead_ && (!system.checked || system.checkedTurn != turn_)) return line.HoldsCrossStaffBeams(track);
    std::vector<std::uint8_t>& beams = system.beams;
    if (beams.size() <= std::size_t(track)) beams.resize(std::size_t(track) + 1, 0);
    std::uint8_t& known = beams[std::size_t(track)];
    if (known == 0) known = line.HoldsCrossStaffBeams(track) ? 2 : 1;
    return known == 2;
}

void StaffExtents::KnowCrossStaffBeams(CLine& line, const std::uint8_t* beams, int tracks) {
    FinishKeeping();
    const int index = line.GetIndex();
    if (ahead_ || index < 0 || tracks <= 0) return;
    if (systems_.size() <= std::size_t(index)) systems_.resize(std::size_t(index) + 1);
    std::vector<std::uint8_t>& known = systems_[std::size_t(index)].beams;
    if (known.size() < std::size_t(tracks)) known.resize(std::size_t(tracks), 0);
    for (int t = 0; t < tracks; ++t)
        if (known[std::size_t(t)] == 0) known[std::size_t(t)] = beams[t];
}
