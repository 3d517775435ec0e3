// Pagination: systems stacked down the pages.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ApplicationOps.h"
#include "model/EngraverSettings.h"
#include "model/ItemArray.h"
#include "model/LayoutPrint.h"
#include "model/ModelGlobals.h"
#include "model/NoticeHeightPass.h"
#include "model/Page.h"
#include "model/RunPrint.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/ScoreLocation.h"
#include "model/ScoreStructure.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "platform/FontArray.h"
#include "platform/FontMap.h"
#include "platform/DrawGlobals.h"
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"

namespace {

using layout::Print;

using PlacedSystem = CScore::PlacedSystem;

void TakeSystem(CLine* line, int system, std::vector<PlacedSystem>& kept) {
    PlacedSystem k{system, {}};
    k.bytes.assign(line->Bytes(), line->Bytes() + CLine::kSize);
    if (CStaffArray* a = line->GetStaffArray())
        for (int i = 0; i < a->GetCount(); ++i) {
            const std::uint8_t* staff = static_cast<CStaff*>(a->GetAt(i))->Bytes();
            k.bytes.insert(k.bytes.end(), staff, staff + CStaff::kSize);
        }
    kept.push_back(std::move(k));
}

void PutSystemBack(CLine* line, const PlacedSystem& k) {
    std::memcpy(line->Bytes(), k.bytes.data(), CLine::kSize);
    if (CStaffArray* a = line->GetStaffArray())
        for (int i = 0; i < a->GetCount(); ++i)
            std::memcpy(static_cast<CStaff*>(a->GetAt(i))->Bytes(), k.bytes.data() + CLine::kSize + std::size_t(i) * CStaff::kSize,
                        CStaff::kSize);
}

// Whether a system's record and its staves' records stand as `k` holds them, but for what no
// placing reads or writes: the bars the system wants and the staves' drawn-or-picked flag.
bool SameBesidesUnplaced(CLine* line, const PlacedSystem& k) {
    CStaffArray* a = line->GetStaffArray();
    const std::size_t staves = a ? std::size_t(a->GetCount()) : 0;
    if (k.bytes.size() != CLine::kSize + staves * CStaff::kSize) return false;
    const std::uint8_t* held = k.bytes.data();
    const std::uint8_t* now = line->Bytes();
    if (std::memcmp(now, held, CLine::kLayoutWord) != 0 ||
        std::memcmp(now + CLine::kLayoutWord + 2, held + CLine::kLayoutWord + 2, CLine::kSize - CLine::kLayoutWord - 2) != 0)
        return false;
    for (std::size_t i = 0; i < staves; ++i) {
        const std::uint8_t* staff = static_cast<CStaff*>(a->GetAt(int(i)))->Bytes();
        const std::uint8_t* was = held + CLine::kSize + i * CStaff::kSize;
        if (std::memcmp(staff, was, CStaff::kFlags) != 0 ||
            ((staff[CStaff::kFlags] ^ was[CStaff::kFlags]) & std::uint8_t(~CStaff::kSelectedBit)) != 0 ||
            std::memcmp(staff + CStaff::kFlags + 1, was + CStaff::kFlags + 1, CStaff::kSize - CStaff::kFlags - 1) != 0)
            return false;
    }
    return true;
}

// Writes `placed` into the system (as SameBesidesUnplaced compared it), keeping what no placing
// writes as the system holds it: in place, without a copy of either.
void PutPlaced(CLine* line, const PlacedSystem& placed) {
    std::uint8_t* record = line->Bytes();
    std::uint8_t word[2];
    std::memcpy(word, record + CLine::kLayoutWord, sizeof word);
    std::memcpy(record, placed.bytes.data(), CLine::kSize);
    std::memcpy(record + CLine::kLayoutWord, word, sizeof word);
    CStaffArray* a = line->GetStaffArray();
    const std::size_t staves = a ? std::size_t(a->GetCount()) : 0;
    for (std::size_t i = 0; i < staves && CLine::kSize + (i + 1) * CStaff::kSize <= placed.bytes.size(); ++i) {
        std::uint8_t* staff = static_cast<CStaff*>(a->GetAt(int(i)))->Bytes();
        const std::uint8_t selected = staff[CStaff::kFlags] & CStaff::kSelectedBit;
        std::memcpy(staff, placed.bytes.data() + CLine::kSize + i * CStaff::kSize, CStaff::kSize);
        staff[CStaff::kFlags] = std::uint8_t((staff[CStaff::kFlags] & ~CStaff::kSelectedBit) | selected);
    }
}

// Writes `placed` into the system (as SameBesidesUnplaced compared it), keeping what no placing
// writes as `now` holds it.
void PutPlacedBack(CLine* line, const PlacedSystem& placed, const PlacedSystem& now) {
    PlacedSystem k = placed;
    std::memcpy(k.bytes.data() + CLine::kLayoutWord, now.bytes.data() + CLine::kLayoutWord, 2);
    for (std::size_t at = std::size_t(CLine::kSize) + std::size_t(CStaff::kFlags); at < k.bytes.size(); at += CStaff::kSize)
        k.bytes[at] = std::uint8_t((k.bytes[at] & ~CStaff::kSelectedBit) | (now.bytes[at] & CStaff::kSelectedBit));
    PutSystemBack(line, k);
}

// A bar's record and its own items as a system's layout reads them. A bar's start in ticks and in
// milliseconds follow every longer or shorter bar before it, and no layout reads them (the time
// codes are drawn from them): a bar made longer early in the score is no change of the systems
// after it.
void AddBar(Print& print, CBar* bar) {
    std::uint8_t record[CBar::kSize];
    std::memcpy(record, bar->Bytes(), CBar::kSize);
    std::memset(record + CBar::kStartTime, 0, sizeof(std::int32_t));
    std::memset(record + CBar::kStartTicks, 0, sizeof(std::int32_t));
    print.Add(record, CBar::kSize);
    if (CItemArray* own = bar->GetItemArray(); own && own->GetData()) print.Add(own->GetData(), own->GetByteSize());
}

// What a carried staff extent reads besides its system's print (`CScore::AheadPrint`): what every
// page reads, and the font each track gives its notes (a head drawn in text takes it).
std::uint64_t CarryPrint(CScore& score, std::uint64_t shared) {
    Print print;
    print.Add(shared);
    print.Add(&score.staffLabelFont, sizeof score.staffLabelFont);
    for (int t = 0; t < score.GetTrackCount(); ++t)
        if (CTrack* track = score.GetTrack(t)) print.Add(track->Bytes() + CTrack::kFont, sizeof(FontRef));
    return print.Value();
}

}  // namespace

std::uint64_t CScore::SystemPrint(int system, bool runs, bool pageEnd) {
    Print print;
    CLine* line = GetLine(system);
    if (!line) return 0;
    // The bars a system wants (what the reflow by counts and a bar's insertion read) are no part
    // of a page's layout, and a layout from a late system writes them into every system before
    // it (after an open, the read's value becomes the system's bar count): such a system lays
    // out as it did. The extents' print leaves out the last-on-page mark too.
    layout::AddSystemRecords(print, *line, pageEnd, true);
    const int first = std::max<int>(0, line->GetFirstBarIndex());
    const int end = std::min<int>(barCount, first + std::max<int>(0, line->GetBarCount()));
    for (int b = first; b < end; ++b) AddBar(print, GetBar(b));
    // A track's runs of the system's bars go in as one print of theirs (runprint::OfRuns, taken
    // wide where the processor allows), each run with its bar, after the track's records.
    constexpr std::size_t kPieces = 32;
    std::array<runprint::Piece, kPieces> pieces;
    for (int t = 0; t < trackCount; ++t) {
        const TrkBarRow row = GetTrkBarRow(t);
        // Without the runs, a track's records of the system's bars, one after another in its
        // row, are one piece.
        if (!runs && row.size == CTrkBar::kSize && first < end && end <= row.count) {
            print.Add(row.At(first)->Bytes(), std::size_t(end - first) * CTrkBar::kSize);
            continue;
        }
        std::size_t count = 0;
        for (int b = first; b < end; ++b) {
            CTrkBar* tb = row.At(b);
            if (!tb) continue;
            print.Add(tb->Bytes(), CTrkBar::kSize);
            // (The run's address is looked up only for a print with the runs: the checks' prints
            // are taken several times a system in a pagination.)
            if (!runs) continue;
            if (CBarItem* items = tb->GetItems()) {
                pieces[count++] = runprint::Piece{items, tb->GetRunLength(), std::uint32_t(b)};
                if (count == kPieces) {
                    print.Add(runprint::OfRuns(pieces.data(), count));
                    count = 0;
                }
            }
        }
        if (count != 0) print.Add(runprint::OfRuns(pieces.data(), count));
    }
    return print.Value();
}

std::uint64_t CScore::PagePrint(int page) {
    CPage* p = GetPage(page);
    if (!p) return 0;
    Print print;
    print.Add(p->Bytes(), CPage::kSize);
    return print.Value();
}

std::uint64_t CScore::BarRunsPrint(int bar, const TrkBarRow* rows, int tracks) {
    // Each run with its track and length, all in one print (runprint::OfRuns, taken wide where
    // the processor allows: the bytes of every run of a late system's bars were a fifth of the
    // first click on a late page after opening a file whose pages are not ours, and a print of
    // each run folded apart and added to the bar's print took a third more).
    std::array<runprint::Piece, kMaxTracks> pieces;
    std::size_t count = 0;
    for (int t = 0; t < tracks && t < kMaxTracks; ++t) {
        CTrkBar* tb = rows[t].At(bar);
        if (!tb) continue;
        CBarItem* items = tb->GetItems();
        pieces[count++] = runprint::Piece{items, items ? tb->GetRunLength() : 0, std::uint32_t(t)};
    }
    return runprint::OfRuns(pieces.data(), count);
}

std::uint64_t CScore::AheadRunsPrint(int system, std::vector<std::pair<int, std::uint64_t>>* bars) {
    Print print;
    CLine* line = GetLine(system);
    if (!line) return print.Value();
    const int tracks = std::clamp<int>(trackCount, 0, kMaxTracks);
    std::array<TrkBarRow, kMaxTracks> rows;
    for (int t = 0; t < tracks; ++t) rows[std::size_t(t)] = GetTrkBarRow(t);
    const int first = line->GetFirstBarIndex();
    const int from = std::max(0, first);
    const int end = std::min<int>(barCount, from + std::max<int>(0, line->GetBarCount()));
    // Each bar's runs, as the prints of the bars taken before give them. The systems are taken
    // in order: the bars before the one before this system are given up.
    if (bars) std::erase_if(*bars, [&](const auto& held) { return held.first < first - 1; });
    const auto runsOf = [&](int b) {
        if (!bars) return BarRunsPrint(b, rows.data(), tracks);
        for (const auto& [bar, runs] : *bars)
            if (bar == b) return runs;
        const std::uint64_t runs = BarRunsPrint(b, rows.data(), tracks);
        bars->emplace_back(b, runs);
        return runs;
    };
    // The system's item runs, bar after bar, each with its length (the records are in the
    // plain print).
    for (int b = from; b < end; ++b) {
        const std::uint64_t bar[2] = {std::uint64_t(std::uint32_t(b)), runsOf(b)};
        print.Add(bar, sizeof bar);
    }
    // An item may reach over the system's first or last bar line into the bar beyond it.
    for (const int b : {first - 1, first + std::max<int>(0, line->GetBarCount())}) {
        if (b < 0 || b >= barCount) continue;
        AddBar(print, GetBar(b));
        for (int t = 0; t < tracks; ++t)
            if (CTrkBar* tb = rows[std::size_t(t)].At(b)) print.Add(tb->Bytes(), CTrkBar::kSize);
        print.Add(runsOf(b));
    }
    return print.Value();
}

std::uint64_t CScore::AheadPrint(int system, std::uint64_t plain, std::uint64_t runs) {
    Print print;
    print.Add(plain);
    CLine* line = GetLine(system);
    if (!line) return print.Value();
    print.Add(runs);
    print.Add(PagePrint(line->StoredPageIndex()));
    print.Add(aheadSharedPrint);
    return print.Value();
}

std::uint64_t CScore::SharedLayoutPrint() {
    Print print;
    print.Add(std::uint64_t(DocZoom(document)));
    print.Add(std::uint64_t(trackCount) << 32 | std::uint64_t(trackNamesRightAligned) << 16 | std::uint64_t(tilePages));
    const EngraverSettings& e = CurrentEngraverSettings();
    print.Add(e.bytes, EngraverSettings::kSize);
    // The notice block at the foot of every page keeps its room there.
    const TitleBlock& notice = DocFileShare(document)->titles[TitleBlock::kNotice];
    print.Add(std::uint64_t(std::uint16_t(notice.yOffset)) << 32 | std::uint64_t(std::uint32_t(notice.GetHeight())));
    const FontMap& map = DocFileShare(document)->fontMap;
    print.Add(&map, sizeof map);
    print.Add(std::uint64_t(std::uint16_t(DocLyricLineCount(document))) << 8 | std::uint64_t(g_model.noPageTiling));
    for (CStdArray* a : {static_cast<CStdArray*>(GetPageTextArray()), static_cast<CStdArray*>(GetFontArray()),
                         static_cast<CStdArray*>(GetLyricArray())})
        if (a && a->GetData()) print.Add(a->GetData(), a->GetByteSize());
    return print.Value();
}

int CScore::PlacePages(PlaceRun& run, int pauseAt, PagesCheck* check) {
    const PaginationNote& note = paginationNote;
    const int notedPages = int(note.pageFirst.size());
    const bool fromNote = run.fromNote;
    const int firstPage = run.firstPage;
    int& s = run.s;
    int& p = run.p;
    // Where the placing stopped: the pages from `endPage` on stand as they were (-1: it went on
    // to the last system).
    int endPage = -1;
    std::vector<PlacedSystem>& placed = check ? check->placed : run.placed;
    std::vector<BeamWrite>& beams = check ? check->beams : run.beams;
    int& takenTo = run.takenTo;
    beamWrites = fromNote ? &beams : nullptr;
    // The systems from `from` on hold what they held before this pagination placed some of
    // them at the foot of the page before: they get it back.
    const auto putBackFrom = [&](int from) {
        for (auto w = beams.rbegin(); w != beams.rend(); ++w)
            if (w->system >= from) std::memcpy(w->ends, w->held, sizeof w->held);
        for (auto k = placed.rbegin(); k != placed.rend(); ++k)
            if (k->system >= from) PutSystemBack(GetLine(k->system), *k);
    };
    CPage* page = GetPage(std::min<int>(p, pageCount - 1));
    // A pagination of every page takes over the pages placed ahead of it that stand as they
    // stood; the prints of the runs taken since the last page placed anew stand with them.
    const bool takeOver = !check && !fromNote && !run.ahead && staffExtents && !placedAhead.empty();
    TakenRunsPrints runsPrints;
    while (s < lineCount) {
        if (fromNote && p > firstPage && p < notedPages && p < pageCount && p > run.lastChangedPage &&
            s == note.pageFirst[std::size_t(p)] && s - 1 > run.lastChangedSystem) {
            putBackFrom(s);
            endPage = p;
            break;
        }
        // Pages between two changed places that come out as they stand are passed over: the
        // placing goes on at the first page after them, as it would arrive there.
        if (fromNote && p > firstPage) {
            const int end = EndOfUnchangedPages(run, p, s);
            if (end > p) {
                putBackFrom(s);
                run.keptPages.emplace_back(p, end);
                p = end;
                s = note.pageFirst[std::size_t(end)];
                page = GetPage(p);
                continue;
            }
        }
        // A check places no page past the ones it checks.
        if (check && p >= check->endPage) {
            beamWrites = nullptr;
            return -2;
        }
        if (pauseAt >= 0 && p >= pauseAt) {
            beamWrites = nullptr;
            return kPlacingPaused;
        }
        AnimateWaitCursor();
        if (takeOver && TakeOverPlacedPage(p, s, runsPrints)) {
            ++pagesTakenOver;
            if (int(run.takenOver.size()) <= p) run.takenOver.resize(std::size_t(p) + 1, false);
            run.takenOver[std::size_t(p)] = true;
            const int next = placedAhead[std::size_t(p - placedAhead.front().p)].next;
            for (; s < next; ++s)
                if (!CProgressDlg::StepCurrent()) {
                    beamWrites = nullptr;
                    return -1;
                }
        } else {
            runsPrints.systems.clear();
            runsPrints.bars.clear();
            page->SetFirstSystem(s);
            int y = s == 0 ? GetLine(0)->GetTopOffset() : 1440;
            page->SetSystemCount(0);
            int tried = 0;
            for (int k = s; k < lineCount; ++k) {
                CLine* line = GetLine(k);
                if (fromNote && k >= takenTo) {
                    // Its print as it stands before this pagination writes it.
                    if (!run.systemStates.empty()) SystemUnchanged(run, k);
                    TakeSystem(line, k, placed);
                    takenTo = k + 1;
                }
                line->SetTopOffset(y);
                line->SetPage(this, p);
                line->SetPageIndex(p);
                page->SetSystemCount(page->GetSystemCount() + 1);
                page->SpaceStaves(false);
                y += line->SumStaffSpacing();
                ++tried;
                // No system past twice the page's foot stays on it, nor one whose top its 16-bit top
                // offset cannot hold: held, it would turn negative and stand above the page's top.
                if (line->GetBottom() >= 2 * layout::PageBottomLimit(page) || y > INT16_MAX) break;
            }
            for (int k = 0; k < tried; ++k) {
                CLine* line = GetLine(s + k);
                std::uint8_t f = line->GetLayoutFlags() & std::uint8_t(~(CLine::kFirstOnPageBit | CLine::kLastOnPageBit));
                if (k == 0) f |= CLine::kFirstOnPageBit;
                if (k == tried - 1) f |= CLine::kLastOnPageBit;
                line->SetLayoutFlags(f);
            }
            // Only the systems that may stay on the page are measured (a check of the read pages
            // leaves the systems tried past its last page as the placing left them: all are).
            const int margin = page->TwentiethsToView(720);
            page->AvoidCollisions(check ? INT_MAX : layout::PageBottomLimit(page) - margin);
            page->SetSystemCount(0);
            // Only the systems just placed on this page are measured: the ones after them still
            // stand where the last layout left them, so their bottoms say nothing about this page.
            const int placedEnd = s + tried;
            while (s < placedEnd) {
                CLine* line = GetLine(s);
                if (line->GetBottom() > layout::PageBottomLimit(page) - margin && page->GetSystemCount() >= 1) break;
                if (!CProgressDlg::StepCurrent()) {
                    beamWrites = nullptr;
                    return -1;
                }
                ++s;
                page->SetSystemCount(page->GetSystemCount() + 1);
            }
        }
        if (s < lineCount) {
            if (p == pageCount - 1) {
                // Placing ahead adds no page: it ends where the pages do.
                if (run.ahead) {
                    beamWrites = nullptr;
                    return pageCount;
                }
                if (check || !InsertPage(p + 1)) {
                    beamWrites = nullptr;
                    return check ? -2 : -1;
                }
            }
            ++p;
            page = GetPage(p);
        }
    }
    beamWrites = nullptr;
    // Placing ahead changes no page count: it ends where the systems do.
    if (endPage < 0 && run.ahead) return p;
    if (endPage < 0) {
        if (check && p < pageCount - 1) return -2;
        while (p < pageCount - 1) {
            pages->RemoveAt(pageCount - 1);
            --pageCount;
        }
        endPage = pageCount;
    }
    return endPage;
}

bool CScore::TakeOverPlacedPage(int p, int s, TakenRunsPrints& runs) {
    const int at = p - placedAhead.front().p;
    if (at < 0 || at >= int(placedAhead.size()) || p >= pageCount) return false;
    const PlacedAhead& k = placedAhead[std::size_t(at)];
    const int n = k.triedEnd - k.s;
    if (k.p != p || k.s != s || k.triedEnd > lineCount || int(k.before.size()) != n || int(k.after.size()) != n ||
        int(k.prints.size()) != n)
        return false;
    // The page and the systems it tries stand as they stood before that placing.
    CPage* page = GetPage(p);
    if (std::memcmp(page->Bytes(), k.pageBefore.data(), CPage::kSize) != 0) return false;
    for (int i = 0; i < n; ++i)
        if (!SameBesidesUnplaced(GetLine(s + i), k.before[std::size_t(i)])) return false;
    // Written as that placing left them, what the records do not hold (the systems' runs, the
    // bars either side, what every page reads) must print as it did then. (What no placing
    // writes stays as it stands, so writing the records as they stood before gives back what
    // stands now.)
    std::memcpy(page->Bytes(), k.pageAfter.data(), CPage::kSize);
    for (int i = 0; i < n; ++i) PutPlaced(GetLine(s + i), k.after[std::size_t(i)]);
    std::vector<std::uint64_t> plains(static_cast<std::size_t>(n)), prints(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int system = s + i;
        auto held = std::find_if(runs.systems.begin(), runs.systems.end(), [&](const auto& r) { return r.first == system; });
        if (held == runs.systems.end()) held = runs.systems.insert(runs.systems.end(), {system, AheadRunsPrint(system, &runs.bars)});
        plains[std::size_t(i)] = SystemPrint(system, false, false);
        prints[std::size_t(i)] = AheadPrint(system, plains[std::size_t(i)], held->second);
        if (prints[std::size_t(i)] != k.prints[std::size_t(i)]) {
            std::memcpy(page->Bytes(), k.pageBefore.data(), CPage::kSize);
            for (int j = n - 1; j >= 0; --j) PutPlaced(GetLine(s + j), k.before[std::size_t(j)]);
            return false;
        }
    }
    // The page's own systems are checked as its placing checks them, and what their beams hold
    // is known as its spacing of their staves found it.
    const bool beamsKnown = k.beams.size() == std::size_t(k.next - s) * std::size_t(trackCount);
    for (int i = 0; i < k.next - s; ++i) {
        staffExtents->CheckPrinted(*GetLine(s + i), plains[std::size_t(i)], prints[std::size_t(i)]);
        if (beamsKnown)
            staffExtents->KnowCrossStaffBeams(*GetLine(s + i), k.beams.data() + std::size_t(i) * std::size_t(trackCount), trackCount);
    }
    return true;
}

namespace {

// The records of bars [first, end), one after another.
std::vector<std::uint8_t> BarRecords(CScore& score, int first, int end) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(std::max(0, end - first)) * CBar::kSize);
    for (int b = first; b < end; ++b) bytes.insert(bytes.end(), score.GetBar(b)->Bytes(), score.GetBar(b)->Bytes() + CBar::kSize);
    return bytes;
}

// A system's layout flags with the marks of the first and the last system on its page as the
// reindex gives the `i`th of a page's `n` systems.
std::uint8_t PageMarks(std::uint8_t flags, int i, int n) {
    flags &= std::uint8_t(~(CLine::kFirstOnPageBit | CLine::kLastOnPageBit));
    if (i == 0) flags |= CLine::kFirstOnPageBit;
    if (i == n - 1) flags |= CLine::kLastOnPageBit;
    return flags;
}

// Whether a bar's record holds `held` but for its start in ticks and in milliseconds, which
// follow every bar before it and which no layout reads or writes.
bool SameBesidesStart(const std::uint8_t* record, const std::uint8_t* held) {
    constexpr std::size_t kTime = CBar::kStartTime, kTicks = CBar::kStartTicks, kWord = sizeof(std::int32_t);
    static_assert(kTime + kWord <= kTicks && kTicks + kWord <= std::size_t(CBar::kSize));
    return std::memcmp(record, held, kTime) == 0 &&
           std::memcmp(record + kTime + kWord, held + kTime + kWord, kTicks - kTime - kWord) == 0 &&
           std::memcmp(record + kTicks + kWord, held + kTicks + kWord, CBar::kSize - kTicks - kWord) == 0;
}

// Writes `held` into a bar's record but for its start in ticks and in milliseconds.
void PutBesidesStart(std::uint8_t* record, const std::uint8_t* held) {
    std::uint8_t starts[2][sizeof(std::int32_t)];
    std::memcpy(starts[0], record + CBar::kStartTime, sizeof starts[0]);
    std::memcpy(starts[1], record + CBar::kStartTicks, sizeof starts[1]);
    std::memcpy(record, held, CBar::kSize);
    std::memcpy(record + CBar::kStartTime, starts[0], sizeof starts[0]);
    std::memcpy(record + CBar::kStartTicks, starts[1], sizeof starts[1]);
}

}  // namespace

void CScore::LayOutPlacedAheadPage(PlacedAhead& k, bool standing) {
    const int n = k.next - k.s;
    if (k.laid || n <= 0 || k.p + 1 >= pageCount || k.next > lineCount || int(k.after.size()) < n ||
        int(k.prints.size()) < n || k.beams.size() != std::size_t(n) * std::size_t(trackCount))
        return;
    // A cross-staff beam's ends move with the staves' spacing, in the runs: such a page is left
    // to the pagination.
    for (const std::uint8_t b : k.beams)
        if (b != 1) return;
    CPage* page = GetPage(k.p);
    if (!page) return;
    std::vector<PlacedSystem> held;
    for (int i = 0; i < n; ++i) TakeSystem(GetLine(k.s + i), k.s + i, held);
    const std::vector<std::uint8_t> pageHeld(page->Bytes(), page->Bytes() + CPage::kSize);
    const auto giveBack = [&] {
        std::memcpy(page->Bytes(), pageHeld.data(), CPage::kSize);
        for (int i = n - 1; i >= 0; --i) PutSystemBack(GetLine(k.s + i), held[std::size_t(i)]);
    };
    if (!standing) {
        // Given back since it was placed: written as the placing left it. (The pagination takes
        // the page over only where it stands as it stood before that placing, and what the
        // records do not hold prints as then: the layout kept reads nothing else of it.)
        std::memcpy(page->Bytes(), k.pageAfter.data(), CPage::kSize);
        for (int i = 0; i < n; ++i) PutPlacedBack(GetLine(k.s + i), k.after[std::size_t(i)], held[std::size_t(i)]);
    }
    // The page and its systems as the placing left them, their runs and the bars beside them
    // as they were then (the page after's placing may have moved a beam end in its first bar).
    bool same = std::memcmp(page->Bytes(), k.pageAfter.data(), CPage::kSize) == 0 && page->GetSystemCount() == n;
    for (int i = 0; same && i < n; ++i)
        same = SameBesidesUnplaced(GetLine(k.s + i), k.after[std::size_t(i)]) &&
               AheadPrint(k.s + i, SystemPrint(k.s + i, false, false)) == k.prints[std::size_t(i)];
    CLine* last = GetLine(k.next - 1);
    const int firstBar = GetLine(k.s)->GetFirstBarIndex();
    const int endBar = last->GetFirstBarIndex() + last->GetBarCount();
    if (!same || firstBar < 0 || endBar > barCount || endBar <= firstBar) {
        giveBack();
        return;
    }
    k.firstBar = firstBar;
    k.endBar = endBar;
    k.barsBefore = BarRecords(*this, firstBar, endBar);
    // The page's first and last system marked as the reindex before a pagination's layout marks
    // them (the placing marked the last system it tried).
    for (int i = 0; i < n; ++i) GetLine(k.s + i)->SetLayoutFlags(PageMarks(GetLine(k.s + i)->GetLayoutFlags(), i, n));
    {
        // Laid out as LayOutPlacedPages lays a page out, every staff walked; what is current
        // stands as before.
        fw::ScopedGlobal<StaffExtents*> walked(staffExtents, nullptr);
        fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff);
        fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine);
        fw::ScopedGlobal<CTrkBar*> keepTrkBar(g_model.currentTrkBar);
        fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
        fw::ScopedGlobal<CPage*> keepPage(g_model.currentPage);
        const NoticeHeightPass noticeHeight;
        for (int i = 0; i < page->GetSystemCount(); ++i)
            if (CLine* line = page->GetLine(i)) line->Relayout();
        page->AvoidCollisions();
        page->StretchToBottom();
        for (int i = 0; i < page->GetSystemCount(); ++i)
            if (CLine* line = page->GetLine(i)) line->Relayout();
    }
    k.pageLaid.assign(page->Bytes(), page->Bytes() + CPage::kSize);
    k.systemsLaid.clear();
    for (int i = 0; i < n; ++i) TakeSystem(GetLine(k.s + i), k.s + i, k.systemsLaid);
    k.barsLaid = BarRecords(*this, firstBar, endBar);
    for (int b = firstBar; b < endBar; ++b)
        std::memcpy(GetBar(b)->Bytes(), k.barsBefore.data() + std::size_t(b - firstBar) * CBar::kSize, CBar::kSize);
    giveBack();
    k.laid = true;
}

bool CScore::TakeOverLaidPage(int p) {
    if (placedAhead.empty() || p >= pageCount) return false;
    const int at = p - placedAhead.front().p;
    if (at < 0 || at >= int(placedAhead.size())) return false;
    const PlacedAhead& k = placedAhead[std::size_t(at)];
    const int n = k.next - k.s;
    if (!k.laid || k.p != p || n <= 0 || k.next > lineCount || int(k.systemsLaid.size()) != n || int(k.after.size()) < n ||
        k.firstBar < 0 || k.endBar > barCount || k.barsBefore.size() != std::size_t(k.endBar - k.firstBar) * CBar::kSize ||
        k.barsLaid.size() != k.barsBefore.size())
        return false;
    // The page, its systems and their bars stand as they stood before that layout.
    CPage* page = GetPage(p);
    if (std::memcmp(page->Bytes(), k.pageAfter.data(), CPage::kSize) != 0) return false;
    // (As that layout found them: marked as the reindex marks them.)
    for (int i = 0; i < n; ++i) {
        PlacedSystem before = k.after[std::size_t(i)];
        before.bytes[CLine::kLayoutFlags] = PageMarks(before.bytes[CLine::kLayoutFlags], i, n);
        if (!SameBesidesUnplaced(GetLine(k.s + i), before)) return false;
    }
    CLine* last = GetLine(k.next - 1);
    if (GetLine(k.s)->GetFirstBarIndex() != k.firstBar || last->GetFirstBarIndex() + last->GetBarCount() != k.endBar) return false;
    for (int b = k.firstBar; b < k.endBar; ++b)
        if (!SameBesidesStart(GetBar(b)->Bytes(), k.barsBefore.data() + std::size_t(b - k.firstBar) * CBar::kSize)) return false;
    std::memcpy(page->Bytes(), k.pageLaid.data(), CPage::kSize);
    // The sheets the page spans follow the printer's paper as it is now.
    if (document) DocCountPageSheets(document, p);
    for (int i = 0; i < n; ++i) PutPlaced(GetLine(k.s + i), k.systemsLaid[std::size_t(i)]);
    for (int b = k.firstBar; b < k.endBar; ++b)
        PutBesidesStart(GetBar(b)->Bytes(), k.barsLaid.data() + std::size_t(b - k.firstBar) * CBar::kSize);
    return true;
}

bool CScore::SystemUnchanged(PlaceRun& run, int k) {
    if (k < 0 || k >= int(run.systemStates.size())) return false;
    std::uint8_t& state = run.systemStates[std::size_t(k)];
    if (state == kNotPrinted) {
        const std::vector<std::uint64_t>& noted = paginationNote.systemPrints;
        run.prints[std::size_t(k)] = SystemPrint(k);
        state = k < int(noted.size()) && run.prints[std::size_t(k)] == noted[std::size_t(k)] ? kUnchanged : kChanged;
    }
    return state == kUnchanged;
}

int CScore::EndOfUnchangedPages(PlaceRun& run, int p, int s) {
    const PaginationNote& note = paginationNote;
    const int notedPages = int(note.pageFirst.size());
    if (run.systemStates.empty() || p < 1 || p >= notedPages || s < 1 || s != note.pageFirst[std::size_t(p)]) return p;
    const auto unchanged = [&](int k) { return SystemUnchanged(run, k); };
    // A page reads the last system of the page before and the first of the page after; the
    // page after is laid out again, and its first system with it, which an item of the system
    // after that may reach back into: the pages kept end before the page of the system before a
    // changed one.
    int end = p, k = s - 1;
    while (end + 1 < notedPages && end + 1 < pageCount && end < int(run.unchangedPages.size()) &&
           run.unchangedPages[std::size_t(end)]) {
        const int through = note.pageFirst[std::size_t(end + 1)] + 1;
        while (k <= through && unchanged(k)) ++k;
        if (k <= through) break;
        ++end;
    }
    return end;
}

bool CScore::InsideKeptPages(const PlaceRun& run, int k) const {
    const PaginationNote& note = paginationNote;
    for (const auto& [first, end] : run.keptPages)
        if (k > note.pageFirst[std::size_t(first)] && k + 1 < note.pageFirst[std::size_t(end)]) return true;
    return false;
}

bool CScore::LayOutPlacedPages(int firstPage, int endPage, bool checking, bool viewPanes,
                               const std::vector<std::pair<int, int>>* kept, const std::vector<bool>* takenOver) {
    // A pagination moves systems across pages and gives none other bars: the tracks' bars of
    // the systems before the first page laid out keep the tracks and indices the last reindex
    // gave them, and are not renumbered again.
    const int firstSystem = wholeScorePasses || firstPage <= 0 || firstPage >= pageCount ? 0 : GetPage(firstPage)->GetFirstSystem();
    ReindexFrom(firstSystem);
    // The pages whose layout the placing ahead kept, written as it left them, in ranges like
    // the kept pages. A page's layout reads of the pages beside it only what no layout writes
    // (the closing bar line of the bar before its first, the items and time signature of the
    // bar after its last), so it comes out the same whenever the pages beside it are laid out.
    // The last page is laid out here, so that what its walks leave current stands as before.
    std::vector<std::pair<int, int>> laidAhead;
    if (takenOver && !checking && !placedAhead.empty())
        for (int p = firstPage; p + 1 < std::min<int>(endPage, int(takenOver->size())); ++p) {
            if (!(*takenOver)[std::size_t(p)] || !(*takenOver)[std::size_t(p) + 1] || !TakeOverLaidPage(p)) continue;
            ++layoutsTakenOver;
            if (!laidAhead.empty() && laidAhead.back().second == p) ++laidAhead.back().second;
            else laidAhead.emplace_back(p, p + 1);
        }
    // The pages from `firstPage` to `endPage` but those kept as they stand and those whose
    // layout was taken over, in runs.
    const auto eachRun = [&](auto&& f) {
        int from = firstPage;
        std::size_t a = 0, b = 0;
        const std::size_t keptCount = kept ? kept->size() : 0;
        while (a < keptCount || b < laidAhead.size()) {
            const bool takeKept = b >= laidAhead.size() || (a < keptCount && (*kept)[a].first < laidAhead[b].first);
            const auto [first, end] = takeKept ? (*kept)[a++] : laidAhead[b++];
            if (end <= from || first >= endPage) continue;
            if (first > from) f(from, first);
            from = end;
        }
        if (from < endPage) f(from, endPage);
    };
    eachRun([&](int from, int end) { DocLayoutPagesFrom(document, from, end); });
    if (!checking && viewPanes) DocLayoutViewPanes(document);
    if (!CProgressDlg::StepCurrent()) return false;
    int laidOut = 0;
    // Nothing the pages' layout does changes the notice block at their foot or its fonts.
    const NoticeHeightPass noticeHeight;
    eachRun([&](int from, int end) {
        for (int k = from; k < end; ++k) {
            CPage* pg = GetPage(k);
            // (The last system, standing as the avoidance checked it, is not printed again.)
            pg->StretchToBottom(pg->AvoidCollisions());
        }
        laidOut += end - from;
    });
    // The page laid out last is the current one, as after laying out every page.
    if (!checking && (endPage < pageCount || firstPage >= endPage)) GetPage(pageCount - 1)->MakeCurrent();
    eachRun([&](int from, int end) { DocLayoutPagesFrom(document, from, end); });
    pagesLaidOut = laidOut;
    return true;
}

int CScore::LastPageToLayOutNow() {
    const ApplicationOps& app = AppOps();
    if (!document || !app.lastShownPage) return -1;
    const int shown = app.lastShownPage(document);
    if (shown < 0) return -1;
    return std::max<int>(shown, DocLocation(document)->pageIndex);
}

int CScore::FirstPendingPage() const { return pending && !pending->laidOut ? pending->laidTo : pageCount; }

bool CScore::GoOnWithPendingPages(int until, bool viewPanes, double milliseconds) {
    PendingPages& w = *pending;
    PlaceRun& run = w.run;
    // Every page laid out: the note is what is left.
    if (w.laidOut) return GoOnNotingPagination(until == INT_MAX ? kNoTimeLimit : milliseconds);
    ++pendingBypass;
    fw::ScopedGlobal<StaffExtents*> keepExtents(staffExtents, wholeScorePasses ? nullptr : &staffExtentRoom);
    int placedEnd = kPlacingPaused;
    if (until == INT_MAX || milliseconds >= kNoTimeLimit) {
        placedEnd = PlacePages(run, until == INT_MAX ? -1 : until, nullptr);
    } else {
        // A page at a time while the time lasts: a placing paused before a page goes on from
        // there as if it had not paused (its run holds where it stands).
        const auto start = std::chrono::steady_clock::now();
        do {
            placedEnd = PlacePages(run, std::min(until, run.p + 1), nullptr);
        } while (placedEnd == kPlacingPaused && run.p < until &&
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < milliseconds);
    }
    bool ok = placedEnd >= 0 || placedEnd == kPlacingPaused;
    // Paused: the page before the one to place next waits too, so that each page is laid out
    // with the page after it placed (the last system of a page reaches into the next one).
    const int laidEnd = placedEnd == kPlacingPaused ? run.p - 1 : placedEnd;
    if (ok && laidEnd > w.laidTo) {
        placingPaused = placedEnd == kPlacingPaused;
        ok = LayOutPlacedPages(w.laidTo, laidEnd, false, viewPanes, &run.keptPages, &run.takenOver);
        placingPaused = false;
        w.laidTo = laidEnd;
        // The systems of the pages laid out are as the pagination leaves them: their prints are
        // taken now, a few pages at a time, rather than all at the end (those inside pages kept
        // as they stood print as they did at the start).
        if (ok && placedEnd == kPlacingPaused) {
            const int from = std::max<int>(w.printedTo, GetPage(run.firstPage)->GetFirstSystem());
            const int to = GetPage(laidEnd)->GetFirstSystem();
            for (int k = from; k < to && k < int(run.prints.size()); ++k)
                if (!InsideKeptPages(run, k)) run.prints[std::size_t(k)] = SystemPrint(k);
            w.printedTo = std::max(w.printedTo, to);
        }
    }
    pagesLaidOut = std::max(0, w.laidTo - run.firstPage);
    for (const auto& [first, end] : run.keptPages) pagesLaidOut -= std::max(0, std::min(end, w.laidTo) - first);
    if (ok && placedEnd == kPlacingPaused) {
        --pendingBypass;
        return true;
    }
    if (!ok) {
        --pendingBypass;
        pending.reset();
        staffExtentRoom.DropAhead();
        std::vector<PlacedAhead>().swap(placedAhead);
        staffExtentRoom.DropCarried();
        return false;
    }
    // Every page is laid out. The prints of the systems laid out since the last taken, which the
    // note holds, are taken as they stand now, or (when the caller asked for no more than some
    // pages: an edit's pagination, an idle turn) in the idle turns after it, a few at a time:
    // every writer of the score finishes the pending work first, so they print the same then.
    w.laidOut = true;
    w.endPage = placedEnd;
    const auto [firstNoted, endNoted] = SystemsToNote(run, placedEnd);
    w.printedTo = std::max(w.printedTo, firstNoted);
    w.printEnd = endNoted;
    --pendingBypass;
    if (until != INT_MAX && w.printedTo < w.printEnd) return true;
    GoOnNotingPagination(kNoTimeLimit);
    return true;
}

std::pair<int, int> CScore::SystemsToNote(const PlaceRun& run, int endPage) {
    // The systems before the first page laid out and from the page where the placing stopped
    // on keep the prints taken at the start: they are as they were then. (A pagination of every
    // page lays out from the first system to the last.)
    const bool fromNote = run.fromNote;
    const int firstPage = run.firstPage;
    const int firstSystem = !fromNote ? 0 : firstPage < pageCount ? GetPage(firstPage)->GetFirstSystem() : lineCount;
    const int endSystem = !fromNote || endPage >= pageCount ? lineCount : GetPage(endPage)->GetFirstSystem();
    return {firstSystem, endSystem};
}

bool CScore::GoOnNotingPagination(double milliseconds) {
    PendingPages& w = *pending;
    PlaceRun& run = w.run;
    run.prints.resize(std::size_t(lineCount));
    const auto start = std::chrono::steady_clock::now();
    // (Those inside pages kept as they stood print as they did at the start.)
    while (w.printedTo < w.printEnd) {
        const int k = w.printedTo++;
        if (!run.fromNote || !InsideKeptPages(run, k)) run.prints[std::size_t(k)] = SystemPrint(k);
        if (milliseconds < kNoTimeLimit &&
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= milliseconds)
            break;
    }
    if (w.printedTo < w.printEnd) return true;
    std::vector<std::uint64_t> prints = std::move(run.prints);
    const PlaceRun finished = std::move(w.run);
    const int printedTo = w.printedTo;
    const int endPage = w.endPage;
    pending.reset();
    staffExtentRoom.DropAhead();
    std::vector<PlacedAhead>().swap(placedAhead);
    NotePagination(finished, endPage, std::move(prints), printedTo);
    // (What every page reads is noted as the pagination leaves it.)
    staffExtentRoom.KeepForNext(CarryPrint(*this, paginationNote.shared), lineCount);
    return false;
}

void CScore::NotePagination(const PlaceRun& run, int endPage, std::vector<std::uint64_t> prints, int printedTo) {
    const bool fromNote = run.fromNote;
    PaginationNote& note = paginationNote;
    note.pageFirst.resize(std::size_t(pageCount));
    note.pagePrints.resize(std::size_t(pageCount));
    for (int k = 0; k < pageCount; ++k) {
        note.pageFirst[std::size_t(k)] = GetPage(k)->GetFirstSystem();
        note.pagePrints[std::size_t(k)] = PagePrint(k);
    }
    const auto [firstSystem, endSystem] = SystemsToNote(run, endPage);
    prints.resize(std::size_t(lineCount));
    // (Those of the pages laid out while the placing went on were taken then.)
    for (int k = std::max(firstSystem, printedTo); k < endSystem; ++k)
        if (!fromNote || !InsideKeptPages(run, k)) prints[std::size_t(k)] = SystemPrint(k);
    note.systemPrints = std::move(prints);
    note.shared = SharedLayoutPrint();
    note.valid = document != nullptr;
}

void CScore::AsTheDocument(const std::function<void()>& work) {
    CScore* const currentScore = g_model.currentScore;
    CZelDoc* const currentDoc = g_model.currentDoc;
    CPage* const currentPage = g_model.currentPage;
    const EngraverSettings* const engraver = g_model.engraverSettings;
    FontMap* const fontMap = g_draw.fontMap;
    if (document) DocMakeCurrent(document);
    work();
    g_model.currentScore = currentScore;
    g_model.currentDoc = currentDoc;
    g_model.currentPage = currentPage;
    g_model.engraverSettings = engraver;
    g_draw.fontMap = fontMap;
}

bool CScore::GoOnAsTheDocument(int until, double milliseconds) {
    // The pages are laid out as the document's own: it is current meanwhile, and whatever was
    // current before is again afterwards.
    const int viewPages = pending->viewPageCount;
    AsTheDocument([&] { GoOnWithPendingPages(until, false, milliseconds); });
    const bool more = pending != nullptr;
    // The views placed their panes for the pages as they stood when the edit ended; they place
    // them again once the last page is laid out (the note may still be taken after it).
    if ((!more || pending->laidOut) && pageCount != viewPages && document) {
        if (more) pending->viewPageCount = pageCount;
        DocLayoutViewPanes(document);
    }
    return more;
}

bool CScore::ContinuePendingLayout(int pages, double milliseconds) {
    if (!pending || pendingBypass > 0) return false;
    return GoOnAsTheDocument(pages == INT_MAX ? INT_MAX : pending->run.p + std::max(1, pages), milliseconds);
}

void CScore::LayOutPendingPagesThrough(int page) {
    // (Once every page is laid out, only the note is left: no reader waits for it.)
    if (!pending || pendingBypass > 0 || pending->laidOut || page < pending->laidTo) return;
    // A page is laid out with the page after it placed: the placing stops before the one after.
    GoOnAsTheDocument(page >= pageCount - 1 ? INT_MAX : page + 2);
}

void CScore::LayOutPendingSystem(int system) {
    if (pendingBars && system >= pendingBars->gateSystem) FinishPendingBars();
    if (!pending || pendingBypass > 0 || pending->laidOut) return;
    // The systems before the placing's next one stand on the pages it gave them.
    if (system >= pending->run.s) {
        GoOnAsTheDocument(INT_MAX);
        return;
    }
    CLine* line = GetLine(system);
    if (line && line->StoredPageIndex() >= pending->laidTo) LayOutPendingPagesThrough(line->StoredPageIndex());
}

bool CScore::SystemStandsOnPage(int system, int page) {
    CLine* line = GetLine(system);
    if (!line) return false;
    if (pending && pending->laidOut) return line->StoredPageIndex() == page;
    if (pending && !pendingBars && pendingBypass == 0 && page >= 0 && page < pending->laidTo)
        return system < pending->run.s && line->StoredPageIndex() == page;
    return line->GetPageIndex() == page;
}

void CScore::FinishPendingLayout() {
    // The bars an edit left pending come first: the pages' layout reads them.
    if (pendingBars) FinishPendingBars();
    if (pending && pendingBypass == 0) ContinuePendingLayout(INT_MAX);
}

bool CScore::Repaginate() {
    FinishPendingLayout();
    if (pageCount <= 0 || lineCount <= 0) return true;
    PaginationNote& note = paginationNote;
    readPagesChecked = -1;
    // The pages from `firstPage` are laid out; with the note, the systems after
    // `lastChangedSystem` and the pages after `lastChangedPage` hold what the last pagination
    // gave them, and a page from which both hold, starting at the system it started at, comes
    // out as it was, and so does every page after it. So do the pages between two changed
    // places whose records and systems print as noted (`EndOfUnchangedPages`).
    int firstPage = 0;
    int lastChangedSystem = lineCount - 1, lastChangedPage = pageCount - 1;
    const int notedPages = int(note.pageFirst.size());
    const std::uint64_t shared = SharedLayoutPrint();
    const bool fromNote = note.valid && !wholeScorePasses && document && notedPages > 0 && note.shared == shared;
    note.valid = false;
    // Each system's print as it stands before this pagination, and whether it is the noted one:
    // those from the start up to the first changed one and from the end down to the last are
    // taken now, those between as the placing reaches them.
    // (The pages are not pending yet: the score's page accessor would finish them.)
    PlaceRun started;
    std::vector<bool> unchangedPages;
    if (fromNote) {
        const int notedLines = int(note.systemPrints.size());
        int firstChanged = -1;
        lastChangedSystem = -1;
        started.prints.assign(std::size_t(lineCount), 0);
        started.systemStates.assign(std::size_t(lineCount), kNotPrinted);
        int lo = 0;
        while (lo < lineCount && SystemUnchanged(started, lo)) ++lo;
        if (lo < lineCount) {
            firstChanged = lo;
            int hi = lineCount - 1;
            while (hi > lo && SystemUnchanged(started, hi)) --hi;
            lastChangedSystem = hi;
        }
        if (lineCount != notedLines) {
            const int lastOfBoth = std::min<int>(lineCount, notedLines) - 1;
            firstChanged = std::min<int>(firstChanged < 0 ? lineCount : firstChanged, lastOfBoth);
            lastChangedSystem = lineCount - 1;
            if (lastOfBoth >= 0) {
                SystemUnchanged(started, lastOfBoth);
                started.systemStates[std::size_t(lastOfBoth)] = kChanged;
            }
        }
        int firstChangedPage = notedPages;
        lastChangedPage = -1;
        unchangedPages.assign(std::size_t(pageCount), false);
        for (int p = 0; p < std::min<int>(pageCount, notedPages); ++p)
            if (PagePrint(p) != note.pagePrints[std::size_t(p)]) {
                firstChangedPage = std::min(firstChangedPage, p);
                lastChangedPage = p;
            } else {
                unchangedPages[std::size_t(p)] = true;
            }
        if (pageCount != notedPages) {
            const int lastOfBoth = std::min<int>(pageCount, notedPages) - 1;
            firstChangedPage = std::min<int>(firstChangedPage, lastOfBoth);
            lastChangedPage = INT_MAX;
            if (lastOfBoth >= 0) unchangedPages[std::size_t(lastOfBoth)] = false;
        }
        // A page's break is found by placing the system after its last, and an item may reach
        // into the system before or after its own: the pages from the one before the first
        // changed system's are laid out.
        firstPage = firstChangedPage;
        if (firstChanged >= 0) {
            const int from = std::max(0, firstChanged - 1);
            int p = notedPages - 1;
            while (p > 0 && note.pageFirst[std::size_t(p)] > from) --p;
            if (p > 0 && note.pageFirst[std::size_t(p)] == from) --p;
            firstPage = std::min(firstPage, p);
        }
        firstPage = std::min(firstPage, std::min<int>(pageCount, notedPages));
    }
    staffExtentRoom.Clear();
    pagesTakenOver = 0;
    layoutsTakenOver = 0;
    placedAhead.clear();
    // What the idle work measured and placed ahead of this pagination, for the systems and pages
    // that stand as then.
    if (aheadRun) {
        if (!fromNote) {
            aheadSharedPrint = CarryPrint(*this, shared);
            staffExtentRoom.TakeAhead(aheadExtents);
            placedAhead = std::move(aheadRun->placedPages);
        }
        aheadRun.reset();
        aheadExtents.Clear();
    }
    // What this pagination measures is carried to the next, as far as it prints the same there;
    // a pagination of every page (without the note) walks every staff.
    if (!fromNote) staffExtentRoom.DropCarried();
    else staffExtentRoom.Carry(CarryPrint(*this, shared));
    pending = std::make_unique<PendingPages>();
    PlaceRun& run = pending->run;
    run = std::move(started);
    run.fromNote = fromNote;
    run.firstPage = firstPage;
    run.lastChangedSystem = lastChangedSystem;
    run.lastChangedPage = lastChangedPage;
    run.unchangedPages = std::move(unchangedPages);
    run.s = firstPage < pageCount ? (fromNote ? note.pageFirst[std::size_t(firstPage)] : 0) : lineCount;
    run.p = firstPage;
    run.takenTo = run.s;
    // A pagination of every page takes its systems' prints as its pages are laid out.
    if (!fromNote) run.prints.assign(std::size_t(lineCount), 0);
    pending->laidTo = firstPage;
    // The pages up to the last one shown are laid out now, with the page after them placed; the
    // rest wait for the idle work or the first reader. So do those of a pagination of every
    // page (the first after a file whose pages are not ours was read, one after a change of
    // what every page reads).
    const int lastNow = wholeScorePasses ? -1 : LastPageToLayOutNow();
    if (!GoOnWithPendingPages(lastNow >= 0 ? lastNow + 2 : INT_MAX, true)) return false;
    if (pending) pending->viewPageCount = pageCount;
    return DocLayoutViewPanes(document);
}

namespace {

// The records a page layout writes in the bars of some systems, besides the systems' and their
// staves' own: each bar's record with its own items, and each track bar's record with its run.
class BarBytes {
public:
    BarBytes(CScore& score, int firstBar, int endBar) : score_(score), firstBar_(firstBar), endBar_(endBar) {
        Each([&](std::uint8_t* at, std::size_t size) { bytes_.insert(bytes_.end(), at, at + size); });
    }
    // Writes back what was taken; false when a block's size changed (nothing more is written).
    bool PutBack() {
        std::size_t from = 0;
        bool same = true;
        Each([&](std::uint8_t* at, std::size_t size) {
            if (!same || from + size > bytes_.size()) {
                same = false;
                return;
            }
            std::memcpy(at, bytes_.data() + from, size);
            from += size;
        });
        return same && from == bytes_.size();
    }

private:
    template <class F>
    void Each(F&& f) {
        for (int b = firstBar_; b < endBar_; ++b) {
            CBar* bar = score_.GetBar(b);
            f(bar->Bytes(), CBar::kSize);
            if (CItemArray* own = bar->GetItemArray(); own && own->GetData())
                f(static_cast<std::uint8_t*>(own->GetData()), std::size_t(own->GetByteSize()));
        }
        for (int t = 0; t < score_.GetTrackCount(); ++t) {
            const auto row = score_.GetTrkBarRow(t);
            for (int b = firstBar_; b < endBar_; ++b) {
                CTrkBar* tb = row.At(b);
                if (!tb) continue;
                f(tb->Bytes(), CTrkBar::kSize);
                if (CBarItem* items = tb->GetItems()) f(reinterpret_cast<std::uint8_t*>(items), std::size_t(tb->GetRunLength()));
            }
        }
    }
    CScore& score_;
    int firstBar_, endBar_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

bool CScore::CheckReadPages(int pages) {
    PaginationNote& note = paginationNote;
    const auto end = [&] {
        readPagesChecked = -1;
        return false;
    };
    if (readPagesChecked < 0 || note.valid || wholeScorePasses || !document || pageCount <= 0 || lineCount <= 0) return end();
    if (readPagesChecked == 0) {
        // The pages as they stand; each system's print is taken as its page is checked.
        note.pageFirst.resize(std::size_t(pageCount));
        note.pagePrints.resize(std::size_t(pageCount));
        for (int k = 0; k < pageCount; ++k) {
            note.pageFirst[std::size_t(k)] = GetPage(k)->GetFirstSystem();
            note.pagePrints[std::size_t(k)] = PagePrint(k);
        }
        note.systemPrints.assign(std::size_t(lineCount), 0);
        note.shared = SharedLayoutPrint();
    }
    // What every page reads and the pages still to check stand as they stood at the start.
    if (note.shared != SharedLayoutPrint() || int(note.pageFirst.size()) != pageCount ||
        int(note.systemPrints.size()) != lineCount)
        return end();
    const int first = readPagesChecked;
    const int last = std::min<int>(pageCount, first + std::max(1, pages));
    for (int k = first; k < pageCount; ++k)
        if (GetPage(k)->GetFirstSystem() != note.pageFirst[std::size_t(k)] || PagePrint(k) != note.pagePrints[std::size_t(k)])
            return end();
    const int firstSystem = note.pageFirst[std::size_t(first)];
    const int endSystem = last < pageCount ? note.pageFirst[std::size_t(last)] : lineCount;
    if (firstSystem < 0 || endSystem > lineCount || firstSystem >= endSystem) return end();
    std::vector<std::uint64_t> prints;
    for (int k = firstSystem; k < endSystem; ++k) prints.push_back(SystemPrint(k));
    std::vector<std::uint8_t> pageBytes;
    for (int k = first; k < last; ++k) pageBytes.insert(pageBytes.end(), GetPage(k)->Bytes(), GetPage(k)->Bytes() + CPage::kSize);
    const int firstBar = std::max<int>(0, GetLine(firstSystem)->GetFirstBarIndex());
    const int endBar = endSystem < lineCount ? std::max<int>(firstBar, GetLine(endSystem)->GetFirstBarIndex()) : barCount;
    std::vector<std::uint8_t> barsBefore(std::size_t(barCount) * CBar::kSize);
    for (int b = 0; b < barCount; ++b) std::memcpy(barsBefore.data() + std::size_t(b) * CBar::kSize, GetBar(b)->Bytes(), CBar::kSize);

    // The pages laid out as the pagination lays them out, stopping at the page after them,
    // which must start at the system it starts at.
    CScore* const currentScore = g_model.currentScore;
    CZelDoc* const currentDoc = g_model.currentDoc;
    CPage* const currentPage = g_model.currentPage;
    const int laidOut = pagesLaidOut;
    PagesCheck check;
    check.endPage = last < pageCount ? last : INT_MAX;
    staffExtentRoom.Clear();
    fw::ScopedGlobal<StaffExtents*> keepExtents(staffExtents, &staffExtentRoom);
    PlaceRun run;
    run.fromNote = true;
    run.firstPage = run.p = first;
    run.lastChangedSystem = firstSystem - 2;
    run.lastChangedPage = last - 1;
    run.s = run.takenTo = first < pageCount ? note.pageFirst[std::size_t(first)] : lineCount;
    const int stop = PlacePages(run, -1, &check);
    bool same = stop == (last < pageCount ? last : pageCount);
    for (int k = first; same && k < last; ++k) {
        std::int16_t systems = 0;
        std::memcpy(&systems, pageBytes.data() + std::size_t(k - first) * CPage::kSize + CPage::kSystemCount, sizeof systems);
        same = GetPage(k)->GetFirstSystem() == note.pageFirst[std::size_t(k)] && GetPage(k)->GetSystemCount() == systems;
    }
    std::unique_ptr<BarBytes> bars;
    if (same) {
        bars = std::make_unique<BarBytes>(*this, firstBar, endBar);
        same = LayOutPlacedPages(first, last, true);
    }
    // The layout's reindex counted each bar's start from the bars' lengths, where the read's
    // reindex counted it before the bars measured themselves: the starts stay as read (the next
    // pagination's reindex counts them again), and no bar past the pages checked changes. The
    // note takes the systems as the pagination leaves them (their prints leave the starts out).
    std::vector<std::uint64_t> laidOutPrints;
    for (int k = firstSystem; same && k < endSystem; ++k) laidOutPrints.push_back(SystemPrint(k));
    for (int b = 0; b < barCount; ++b) {
        const std::uint8_t* held = barsBefore.data() + std::size_t(b) * CBar::kSize;
        if (b < firstBar || b >= endBar) std::memcpy(GetBar(b)->Bytes(), held, CBar::kSize);
        else std::memcpy(GetBar(b)->Bytes() + CBar::kStartTicks, held + CBar::kStartTicks, sizeof(std::int32_t));
    }
    for (int k = first; same && k < last; ++k) same = PagePrint(k) == note.pagePrints[std::size_t(k)];
    for (int k = firstSystem; same && k < endSystem; ++k) same = SystemPrint(k) == prints[std::size_t(k - firstSystem)];
    pagesLaidOut = laidOut;
    g_model.currentScore = currentScore;
    g_model.currentDoc = currentDoc;
    g_model.currentPage = currentPage;
    if (!same) {
        // Not the pagination's pages: everything the layout wrote goes back to what the read left.
        if (bars) bars->PutBack();
        for (auto w = check.beams.rbegin(); w != check.beams.rend(); ++w) std::memcpy(w->ends, w->held, sizeof w->held);
        for (auto k = check.placed.rbegin(); k != check.placed.rend(); ++k) PutSystemBack(GetLine(k->system), *k);
        for (int k = first; k < last; ++k)
            std::memcpy(GetPage(k)->Bytes(), pageBytes.data() + std::size_t(k - first) * CPage::kSize, CPage::kSize);
        DocLayoutPagesFrom(document, 0, 0);
        // The pages before this turn's are the pagination's, noted with their systems as the
        // pagination leaves them; no system from this turn's first on prints as noted (its
        // print is none), so the next pagination lays out from the page before it on, as after
        // a change of that page's first system.
        note.valid = first > 0;
        return end();
    }
    for (int k = firstSystem; k < endSystem; ++k) note.systemPrints[std::size_t(k)] = laidOutPrints[std::size_t(k - firstSystem)];
    readPagesChecked = last;
    if (last < pageCount) return true;
    note.valid = true;
    return end();
}

bool CScore::MeasureAhead(double milliseconds) {
    const auto end = [&] {
        if (aheadRun) aheadRun->done = true;
        return false;
    };
    if (paginationNote.valid || readPagesChecked >= 0 || wholeScorePasses || !document || pending || pendingBars ||
        pageCount <= 0 || lineCount <= 0)
        return false;
    if (!aheadRun) {
        aheadRun = std::make_unique<AheadRun>();
        aheadExtents.Clear();
        aheadExtents.SetAhead(true);
    }
    AheadRun& ahead = *aheadRun;
    if (ahead.done || ahead.p >= pageCount || ahead.s >= lineCount) return end();
    // The systems the last turn tried at the foot of its last page must stand as that turn
    // found them, or the turns are over.
    for (std::size_t k = 0; k < ahead.carried.size(); ++k) {
        const int system = ahead.carried[k].system;
        CLine* line = system < lineCount ? GetLine(system) : nullptr;
        const std::size_t staves = line && line->GetStaffArray() ? std::size_t(line->GetStaffArray()->GetCount()) : 0;
        if (!line || ahead.carried[k].bytes.size() != CLine::kSize + staves * CStaff::kSize ||
            SystemPrint(system) != ahead.carriedPrints[k])
            return end();
    }
    bool more = true;
    AsTheDocument([&] {
        CStaff* const currentStaff = g_model.currentStaff;
        CLine* const currentLine = g_model.currentLine;
        CTrkBar* const currentTrkBar = g_model.currentTrkBar;
        CBar* const currentBar = g_model.currentBar;
        // With the fonts the staves' items take (the staff labels' and each track's: a head
        // drawn in text is as wide as its track's font makes it), which no system's print holds.
        aheadSharedPrint = CarryPrint(*this, SharedLayoutPrint());
        aheadExtents.NextTurn();
        std::vector<std::uint8_t> pageBytes;
        for (int k = ahead.p; k < pageCount; ++k) pageBytes.insert(pageBytes.end(), GetPage(k)->Bytes(), GetPage(k)->Bytes() + CPage::kSize);
        PlaceRun run;
        run.fromNote = true;
        run.ahead = true;
        run.firstPage = run.p = ahead.p;
        run.s = ahead.s;
        run.lastChangedSystem = -2;
        run.lastChangedPage = INT_MAX;
        // The records as they stand are what goes back; the placing goes on from its own.
        for (const PlacedSystem& k : ahead.carried) {
            TakeSystem(GetLine(k.system), k.system, run.placed);
            PutSystemBack(GetLine(k.system), k);
        }
        run.takenTo = ahead.carried.empty() ? run.s : ahead.carried.back().system + 1;
        // And the beam ends the spacing of those systems moved.
        for (const AheadRun::CarriedBeam& b : ahead.beams) {
            std::uint8_t* ends = reinterpret_cast<std::uint8_t*>(GetTrkBar(b.track, b.bar)->GetItems()) + b.offset;
            BeamWrite w{ends, b.system, {}};
            std::memcpy(w.held, ends, sizeof w.held);
            run.beams.push_back(w);
            std::memcpy(ends, b.ends, sizeof b.ends);
        }
        int placed = kPlacingPaused;
        {
            fw::ScopedGlobal<StaffExtents*> keepExtents(staffExtents, &aheadExtents);
            const auto start = std::chrono::steady_clock::now();
            do {
                // Each page is kept as placed, with the records it read before and left after.
                PlacedAhead kept;
                kept.p = run.p;
                kept.s = run.s;
                const int takenTo = run.takenTo;
                const std::size_t beams = run.beams.size(), taken = run.placed.size();
                const bool keep = run.p < pageCount;
                if (keep) {
                    const std::uint8_t* pageRecord = GetPage(run.p)->Bytes();
                    kept.pageBefore.assign(pageRecord, pageRecord + CPage::kSize);
                    for (int k = run.s; k < takenTo; ++k) TakeSystem(GetLine(k), k, kept.before);
                }
                placed = PlacePages(run, run.p + 1, nullptr);
                // (The systems first tried on this page were taken as they stood before it.)
                if (keep && placed == kPlacingPaused && run.p == kept.p + 1 && run.beams.size() == beams &&
                    run.takenTo < lineCount && run.s > kept.s) {
                    kept.before.insert(kept.before.end(), run.placed.begin() + std::ptrdiff_t(taken), run.placed.end());
                    kept.next = run.s;
                    kept.triedEnd = run.takenTo;
                    const std::uint8_t* pageRecord = GetPage(kept.p)->Bytes();
                    kept.pageAfter.assign(pageRecord, pageRecord + CPage::kSize);
                    bool inOrder = int(kept.before.size()) == kept.triedEnd - kept.s;
                    for (int k = kept.s; inOrder && k < kept.triedEnd; ++k) {
                        inOrder = kept.before[std::size_t(k - kept.s)].system == k;
                        TakeSystem(GetLine(k), k, kept.after);
                        kept.prints.push_back(AheadPrint(k, SystemPrint(k, false, false)));
                    }
                    for (int k = kept.s; inOrder && k < kept.next; ++k)
                        for (int t = 0; t < trackCount; ++t)
                            kept.beams.push_back(GetLine(k)->HoldsCrossStaffBeams(t) ? 2 : 1);
                    if (inOrder) {
                        ahead.placedPages.push_back(std::move(kept));
                        // The page before it, placed now with this one after it, is laid out
                        // as the pagination will lay it out (it stands as placed when this
                        // turn placed it).
                        const std::size_t placedCount = ahead.placedPages.size();
                        if (placedCount >= 2 && ahead.placedPages[placedCount - 2].p + 1 == ahead.placedPages.back().p) {
                            PlacedAhead& before = ahead.placedPages[placedCount - 2];
                            LayOutPlacedAheadPage(before, before.p >= run.firstPage);
                        }
                    }
                }
            } while (placed == kPlacingPaused &&
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < milliseconds);
        }
        more = placed == kPlacingPaused;
        ahead.carried.clear();
        ahead.carriedPrints.clear();
        ahead.beams.clear();
        if (more)
            for (int k = run.s; k < run.takenTo; ++k) TakeSystem(GetLine(k), k, ahead.carried);
        // The beam ends moved in those systems, by their place in their track bar's run (an edit
        // between two turns may move the run; the systems' prints say whether it changed).
        for (const BeamWrite& w : run.beams) {
            if (!more || w.system < run.s) continue;
            CLine* line = GetLine(w.system);
            bool found = false;
            const int first = line->GetFirstBarIndex();
            for (int t = 0; t < trackCount && !found; ++t)
                for (int b = first; b < first + line->GetBarCount() && b < barCount && !found; ++b) {
                    CTrkBar* tb = GetTrkBar(t, b);
                    const auto* items = tb ? reinterpret_cast<const std::uint8_t*>(tb->GetItems()) : nullptr;
                    if (!items || w.ends < items || w.ends + sizeof w.held > items + tb->GetRunLength()) continue;
                    AheadRun::CarriedBeam carried{t, b, std::size_t(w.ends - items), w.system, {}};
                    std::memcpy(carried.ends, w.ends, sizeof carried.ends);
                    ahead.beams.push_back(carried);
                    found = true;
                }
            more = more && found;
        }
        ahead.s = run.s;
        ahead.p = run.p;
        // Every record back as it stood.
        for (auto w = run.beams.rbegin(); w != run.beams.rend(); ++w) std::memcpy(w->ends, w->held, sizeof w->held);
        for (auto k = run.placed.rbegin(); k != run.placed.rend(); ++k) PutSystemBack(GetLine(k->system), *k);
        for (int k = 0; k < int(pageBytes.size() / CPage::kSize); ++k)
            std::memcpy(GetPage(run.firstPage + k)->Bytes(), pageBytes.data() + std::size_t(k) * CPage::kSize, CPage::kSize);
        for (const PlacedSystem& k : ahead.carried) ahead.carriedPrints.push_back(SystemPrint(k.system));
        g_model.currentStaff = currentStaff;
        g_model.currentLine = currentLine;
        g_model.currentTrkBar = currentTrkBar;
        g_model.currentBar = currentBar;
    });
    if (!more) return end();
    return true;
}
