// Pagination: systems stacked down the pages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/EngraverSettings.h"
#include "model/ItemArray.h"
#include "model/LayoutPrint.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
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
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"

namespace {

using layout::Print;

// What placing the systems on a page may change in a system besides its beams: its record and
// its staves' records, as they were before the pagination first placed it.
struct PlacedSystem {
    int system;
    std::vector<std::uint8_t> bytes;
};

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

}  // namespace

std::uint64_t CScore::SystemPrint(int system, bool runs) {
    Print print;
    CLine* line = GetLine(system);
    if (!line) return 0;
    print.Add(line->Bytes(), CLine::kSize);
    // A staff's first flag says whether the last paint drew it (or the staff is picked): the
    // painting writes it on every system it draws and no layout reads it, so a repaint of a
    // page is no change of its systems.
    if (CStaffArray* a = line->GetStaffArray())
        for (int i = 0; i < a->GetCount(); ++i) {
            std::uint8_t staff[CStaff::kSize];
            std::memcpy(staff, static_cast<CStaff*>(a->GetAt(i))->Bytes(), CStaff::kSize);
            staff[CStaff::kFlags] &= std::uint8_t(~CStaff::kSelectedBit);
            print.Add(staff, CStaff::kSize);
        }
    const int first = std::max<int>(0, line->GetFirstBarIndex());
    const int end = std::min<int>(barCount, first + std::max<int>(0, line->GetBarCount()));
    for (int b = first; b < end; ++b) {
        CBar* bar = GetBar(b);
        print.Add(bar->Bytes(), CBar::kSize);
        if (CItemArray* own = bar->GetItemArray(); own && own->GetData()) print.Add(own->GetData(), own->GetByteSize());
    }
    for (int t = 0; t < trackCount; ++t) {
        const TrkBarRow row = GetTrkBarRow(t);
        for (int b = first; b < end; ++b) {
            CTrkBar* tb = row.At(b);
            if (!tb) continue;
            print.Add(tb->Bytes(), CTrkBar::kSize);
            if (CBarItem* items = tb->GetItems(); items && runs) print.Add(items, tb->GetRunLength());
        }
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

bool CScore::Repaginate() {
    if (pageCount <= 0 || lineCount <= 0) return true;
    PaginationNote& note = paginationNote;
    // The pages from `firstPage` are laid out; with the note, the systems after
    // `lastChangedSystem` and the pages after `lastChangedPage` hold what the last pagination
    // gave them, and a page from which both hold, starting at the system it started at, comes
    // out as it was, and so does every page after it.
    int firstPage = 0;
    int lastChangedSystem = lineCount - 1, lastChangedPage = pageCount - 1;
    const int notedPages = int(note.pageFirst.size());
    const bool fromNote = note.valid && !wholeScorePasses && document && notedPages > 0 &&
                          note.shared == SharedLayoutPrint();
    note.valid = false;
    // Each system's print as it stands before this pagination.
    std::vector<std::uint64_t> prints;
    if (fromNote) {
        const int notedLines = int(note.systemPrints.size());
        int firstChanged = -1;
        lastChangedSystem = -1;
        // The systems before the first changed one and after the last are printed; those
        // between are laid out, and printed, again below.
        prints.assign(std::size_t(lineCount), 0);
        const auto same = [&](int k) {
            prints[std::size_t(k)] = SystemPrint(k);
            return k < notedLines && prints[std::size_t(k)] == note.systemPrints[std::size_t(k)];
        };
        int lo = 0;
        while (lo < lineCount && same(lo)) ++lo;
        if (lo < lineCount) {
            firstChanged = lo;
            int hi = lineCount - 1;
            while (hi > lo && same(hi)) --hi;
            lastChangedSystem = hi;
        }
        if (lineCount != notedLines) {
            firstChanged = std::min<int>(firstChanged < 0 ? lineCount : firstChanged, std::min<int>(lineCount, notedLines) - 1);
            lastChangedSystem = lineCount - 1;
        }
        int firstChangedPage = notedPages;
        lastChangedPage = -1;
        for (int p = 0; p < std::min<int>(pageCount, notedPages); ++p)
            if (PagePrint(p) != note.pagePrints[std::size_t(p)]) {
                firstChangedPage = std::min(firstChangedPage, p);
                lastChangedPage = p;
            }
        if (pageCount != notedPages) {
            firstChangedPage = std::min<int>(firstChangedPage, std::min<int>(pageCount, notedPages) - 1);
            lastChangedPage = INT_MAX;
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
    int s = firstPage < pageCount ? (fromNote ? note.pageFirst[std::size_t(firstPage)] : 0) : lineCount;
    int p = firstPage;
    // Where the placing stopped: the pages from `endPage` on stand as they were (-1: it went on
    // to the last system).
    int endPage = -1;
    std::vector<PlacedSystem> placed;
    std::vector<BeamWrite> beams;
    int takenTo = s;
    beamWrites = fromNote ? &beams : nullptr;
    staffExtentRoom.Clear();
    fw::ScopedGlobal<StaffExtents*> keepExtents(staffExtents, wholeScorePasses ? nullptr : &staffExtentRoom);
    CPage* page = GetPage(std::min<int>(p, pageCount - 1));
    while (s < lineCount) {
        if (fromNote && p > firstPage && p < notedPages && p < pageCount && p > lastChangedPage &&
            s == note.pageFirst[std::size_t(p)] && s - 1 > lastChangedSystem) {
            // The systems of this page and after it hold what they held before this pagination
            // placed some of them on the page before: they get it back.
            for (auto w = beams.rbegin(); w != beams.rend(); ++w)
                if (w->system >= s) std::memcpy(w->ends, w->held, sizeof w->held);
            for (auto k = placed.rbegin(); k != placed.rend(); ++k)
                if (k->system >= s) PutSystemBack(GetLine(k->system), *k);
            endPage = p;
            break;
        }
        AnimateWaitCursor();
        page->SetFirstSystem(s);
        int y = s == 0 ? GetLine(0)->GetTopOffset() : 1440;
        page->SetSystemCount(0);
        int tried = 0;
        for (int k = s; k < lineCount; ++k) {
            CLine* line = GetLine(k);
            if (fromNote && k >= takenTo) {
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
            if (line->GetBottom() >= 2 * layout::PageBottomLimit(page)) break;
        }
        for (int k = 0; k < tried; ++k) {
            CLine* line = GetLine(s + k);
            std::uint8_t f = line->GetLayoutFlags() & std::uint8_t(~(CLine::kFirstOnPageBit | CLine::kLastOnPageBit));
            if (k == 0) f |= CLine::kFirstOnPageBit;
            if (k == tried - 1) f |= CLine::kLastOnPageBit;
            line->SetLayoutFlags(f);
        }
        page->AvoidCollisions();
        const int margin = page->TwentiethsToView(720);
        page->SetSystemCount(0);
        // Only the systems just placed on this page are measured: the ones after them still
        // stand where the last layout left them, so their bottoms say nothing about this page.
        const int placedEnd = s + tried;
        while (s < placedEnd) {
            CLine* line = GetLine(s);
            if (line->GetBottom() > layout::PageBottomLimit(page) - margin && page->GetSystemCount() >= 1) break;
            if (!CProgressDlg::StepCurrent()) {
                beamWrites = nullptr;
                return false;
            }
            ++s;
            page->SetSystemCount(page->GetSystemCount() + 1);
        }
        if (s < lineCount) {
            if (p == pageCount - 1) {
                if (!InsertPage(p + 1)) {
                    beamWrites = nullptr;
                    return false;
                }
            }
            ++p;
            page = GetPage(p);
        }
    }
    beamWrites = nullptr;
    if (endPage < 0) {
        while (p < pageCount - 1) {
            pages->RemoveAt(pageCount - 1);
            --pageCount;
        }
        endPage = pageCount;
    }
    Reindex();
    DocLayoutPagesFrom(document, firstPage, endPage);
    DocLayoutViewPanes(document);
    if (!CProgressDlg::StepCurrent()) return false;
    for (int k = firstPage; k < endPage; ++k) {
        CPage* pg = GetPage(k);
        pg->AvoidCollisions();
        pg->StretchToBottom();
    }
    // The page laid out last is the current one, as after laying out every page.
    if (endPage < pageCount || firstPage >= endPage) GetPage(pageCount - 1)->MakeCurrent();
    DocLayoutPagesFrom(document, firstPage, endPage);
    pagesLaidOut = std::max(0, endPage - firstPage);
    note.pageFirst.resize(std::size_t(pageCount));
    note.pagePrints.resize(std::size_t(pageCount));
    for (int k = 0; k < pageCount; ++k) {
        note.pageFirst[std::size_t(k)] = GetPage(k)->GetFirstSystem();
        note.pagePrints[std::size_t(k)] = PagePrint(k);
    }
    // The systems before the first page laid out and from the page where the placing stopped
    // on keep the prints taken at the start: they are as they were then.
    const int firstSystem = !fromNote ? 0 : firstPage < pageCount ? GetPage(firstPage)->GetFirstSystem() : lineCount;
    const int endSystem = endPage < pageCount ? GetPage(endPage)->GetFirstSystem() : lineCount;
    if (!fromNote) prints.clear();
    prints.resize(std::size_t(lineCount));
    for (int k = fromNote ? firstSystem : 0; k < (fromNote ? endSystem : lineCount); ++k) prints[std::size_t(k)] = SystemPrint(k);
    note.systemPrints = std::move(prints);
    note.shared = SharedLayoutPrint();
    note.valid = document != nullptr;
    return DocLayoutViewPanes(document);
}
