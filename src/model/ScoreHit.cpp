// What lies under a page point of the score: the bars of the located system and of its
// neighbours, the staves' position handles, page texts and title blocks, and the parts of a
// system that belong to no bar (staff edges, brackets, names, time signatures, the signs of the
// system's start); and the order in which a page asks them.
#include <algorithm>

#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreHit.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/Titles.h"
#include "model/ScoreLocation.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"

namespace {

// Makes a system the current one in g_model, with its first staff and first bar, and the score's
// first track. HitBars calls this for each system it tries, so the bar tests run with g_model set
// to the system being tested.
void MakeSystemCurrent(CScore* score, CLine* line) {
    line->MakeCurrent();
    g_model.currentLine = line;
    g_model.currentStaff = line->GetStaff(0);
    g_model.currentBar = line->GetFirstBar();
    g_model.currentTrack = score->GetTrack(0);
}

// Fills the location for staff i of the current system at the current bar.
void FillForStaff(CScore* score, ScoreLocation* at, int i, CBaseItem* item) {
    // The system and the bar come from g_model, not from the location, so the caller has to set
    // currentLine and currentBar first, as HitSystemParts does. Without a current bar the index
    // falls back to 0 and the track bar looked up is that of bar 0.
    CLine* line = g_model.currentLine;
    CBar* bar = g_model.currentBar;
    at->trackIndex = i;
    at->track = score->GetTrack(i);
    at->staff = line ? line->GetStaff(i) : nullptr;
    at->barIndex = bar ? std::int16_t(bar->GetIndex()) : 0;
    at->bar = bar;
    at->system = line;
    at->trkBar = score->GetTrkBar(i, at->barIndex);
    at->item = item;
}

}  // namespace

// Asks the bars of the located system and its two neighbours, and answers 2 with the location
// filled in for the system's first staff. It relies on the location LocatePoint has filled in. On
// a miss the location is left unchanged and is used to put the current system back.
int CScore::HitBars(int x, int y, ScoreLocation* at) {
    // Both results are cleared before the null check, so a title or handle found by an earlier
    // query does not linger even when this call gives up at once.
    g_model.hitTitle = 0;
    g_model.hitHandleKind = -1;
    if (!at) return 0;
    if (CArtist* a = g_draw.artist) a->SetMusicFont(24);
    // The located system goes first, so it wins where a neighbour's bars reach over it: for system
    // 3 the order is 3, 2, 4. An index for which GetLine gives no system is skipped.
    for (const int k : {at->systemIndex, at->systemIndex - 1, at->systemIndex + 1}) {
        CLine* line = GetLine(k);
        // A neighbour by index may stand on another page, where the same x and y mean a different
        // place, so it must not be asked.
        if (!line || !SystemStandsOnPage(k, at->pageIndex)) continue;
        MakeSystemCurrent(this, line);
        CBar* bar = line->GetFirstBar();
        // The count limits the walk to this system's bars, while the bar itself is found by its
        // index in the score. The walk also ends early when the score has no next bar.
        for (int b = 0; bar && b < line->GetBarCount(); ++b, bar = GetBar(bar->GetIndex() + 1)) {
            if (!bar->HitTest(x, y)) continue;
            CStaff* staff = line->GetStaff(0);
            // No page is made current here, so this is the page that was current when the call
            // began.
            at->page = g_model.currentPage;
            at->system = line;
            at->bar = bar;
            at->staff = staff;
            at->trackIndex = staff ? staff->GetIndex() : 0;
            at->barIndex = std::int16_t(bar->GetIndex());
            at->track = GetTrack(at->trackIndex);
            at->trkBar = GetTrkBar(at->trackIndex, at->barIndex);
            at->time = 0;
            // The item is whatever g_model.hitItem holds after the bar's test; the caller finds
            // the hit part of the bar there.
            at->item = g_model.hitItem;
            return 2;
        }
    }
    // The search may have left a neighbour current. After a miss the located bar, system and page
    // are put back, because the later steps of the page's order go on from the located system.
    if (at->bar) at->bar->MakeCurrent();
    if (at->system) {
        g_model.currentLine = at->system;
        g_model.currentStaff = at->system->GetStaff(0);
        g_model.currentTrack = GetTrack(0);
    }
    if (at->page) g_model.currentPage = at->page;
    g_model.hitHandleKind = -1;
    return 0;
}

// Tests the handles on the staves of every system of the page, not just the located one. A hit
// answers 4, leaves the handle's kind in g_model.hitHandleKind and moves the location to the
// system found. Without a document there are no displays to consult and the answer is 0.
int CScore::HitPositionHandle(int x, int y, ScoreLocation* at) {
    g_model.hitHandleKind = -1;
    if (!at || !document) return 0;
    const std::uint8_t* on = DocLocation(document)->overlays;  // chord, lyric, slash, dynamics, time code
    const std::uint8_t mode = g_model.highlightMode;
    if (!on[0] && !on[1] && !on[2] && !on[3] && !on[4] && !mode) return 0;
    int first = 0, last = 0;
    // Lyric handles have one kind per lyric line, counted from 5: three lines give kinds 5 to 7. A
    // document with no lyric lines still gets kind 5. This display comes before the highlight mode
    // and the other displays.
    if (on[1]) {
        first = 5;
        last = 5 + std::max<int>(1, DocLyricLineCount(document)) - 1;
    } else {
        // One kind is tested when lyrics are off: 3 for the highlight mode, then 0 for chords, 2
        // for dynamics, 4 for the time code. The final 1 can only mean the slash display, since
        // the early return above has ruled out that nothing is on.
        first = last = mode ? 3 : on[0] ? 0 : on[3] ? 2 : on[4] ? 4 : 1;
    }
    CPage* page = GetPage(at->pageIndex);
    if (!page) return 0;
    // The located system sets how many staves are tried in each system, and each system's own
    // count limits it further. With no located system the count is 0 and nothing can be hit.
    const int count = at->system ? at->system->GetStaffCount() : 0;
    for (int k = 0; k < page->GetSystemCount(); ++k) {
        CLine* line = page->GetLine(k);
        if (!line) break;
        g_model.currentLine = line;
        g_model.currentBar = line->GetFirstBar();
        for (int i = 0; i < count && i < line->GetStaffCount(); ++i) {
            CStaff* staff = line->GetStaff(i);
            if (!staff->IsShown()) continue;
            for (int kind = first; kind <= last; ++kind) {
                if (!staff->HitHandle(x, y, kind)) continue;
                g_model.hitHandleKind = std::int16_t(kind);
                at->position = 0;
                at->staff = staff;
                at->item = staff;
                at->trackIndex = i;
                // A handle belongs to a staff and not to a bar, so the location gets the system's
                // first bar wherever x lies.
                at->barIndex = std::int16_t(line->GetFirstBarIndex());
                at->track = GetTrack(i);
                at->trkBar = GetTrkBar(i, at->barIndex);
                at->system = line;
                return 4;
            }
        }
    }
    g_model.hitHandleKind = -1;
    return 0;
}

// Page texts are asked before title blocks, so a text lying over a title wins. A text answers 1
// with the item set; a title answers 7 with its index in g_model.hitTitle.
int CScore::HitPageTextOrTitle(int x, int y, ScoreLocation* at) {
    g_model.hitHandleKind = -1;
    if (!at) return 0;
    CPage* page = GetPage(at->pageIndex);
    if (page) page->MakeCurrent();
    if (CPageTextArray* texts = GetPageTextArray())
        for (int i = 0; i < texts->GetCount(); ++i) {
            auto* text = static_cast<CScoreItem*>(texts->GetAt(i));
            if (!text || !text->IsAlive()) continue;
            if (text->HitTest(x, y)) {
                at->item = text;
                return 1;
            }
        }
    if (document)
        for (int i = 0; i < TitleBlock::kBlocks; ++i) {
            const TitleBlock& block = DocFileShare(document)->titles[i];
            // On the first page every block can be hit. On later pages this leaves single-line
            // blocks, and block 0 when its allPages is set; the rest are passed over.
            if (at->pageIndex != 0 && !block.IsSingleLine() && !(i == 0 && block.allPages != 0)) continue;
            const RECT r{block.bounds[0], block.bounds[1], block.bounds[2], block.bounds[3]};
            if (PtInRect(r, x, y)) {
                g_model.hitTitle = std::int16_t(i);
                // A title block is no score item, so the item is cleared and the caller has to
                // read g_model.hitTitle instead.
                at->item = nullptr;
                return 7;
            }
        }
    g_model.hitHandleKind = -1;
    return 0;
}

// Looks for the parts of the located system that belong to no bar. The order decides between
// overlapping parts: near the staff's ends the staff, the bracket and the track name, then at any
// x the system's time signature, then the areas of the first bar.
int CScore::HitSystemParts(int x, int y, ScoreLocation* at) {
    g_model.hitHandleKind = -1;
    if (!at) return 0;
    CLine* line = GetLine(at->systemIndex);
    CStaff* staff = at->staff;
    if (!line || !staff) return 0;
    g_model.currentLine = line;
    g_model.currentBar = line->GetFirstBar();
    // The margin is a quarter of the line spacing but at least 1. With a spacing of 80 and a staff
    // from 1000 to 5000, the end zones are x up to 1020 and x from 4980; a spacing of 3 would
    // divide to 0 and is raised to 1.
    const int m = std::max(1, staff->GetLineSpacing() / 4);
    if (x <= staff->GetLeft() + m || x >= staff->GetRight() - m) {
        at->position = 0;
        if (staff->HitTest(x, y)) {
            at->item = staff;
            return 6;
        }
        // The bracket and name tests report through i which staff was hit, which may differ from
        // the located one; the location is then filled for that staff.
        int i = -1;
        if (line->HitTestBracket(x, y, &i)) {
            FillForStaff(this, at, i, GetTrack(i));
            return 3;
        }
        if (line->HitTestTrackName(x, y, &i)) {
            FillForStaff(this, at, i, GetTrack(i));
            return 5;
        }
    }
    int i = -1;
    if (line->HitTestMeter(x, y, &i)) {
        FillForStaff(this, at, i, g_model.currentBar);
        return 8;
    }
    // The areas are tested on the located staff, so i is set again after the time signature test
    // has had it for output.
    i = staff->GetIndex();
    g_model.currentBar = line->GetFirstBar();
    if (CBar* bar = g_model.currentBar) {
        // Where areas overlap, the clef wins over the time signature and that over the key
        // signature. The numbers are those of PageHitKind.
        const int kind = bar->HitClefArea(x, y, staff) ? 10 : bar->HitMeterArea(x, y, staff) ? 11
                         : bar->HitKeySigArea(x, y, staff) ? 9 : 0;
        if (kind) {
            FillForStaff(this, at, i, bar);
            return kind;
        }
    }
    g_model.hitHandleKind = -1;
    return 0;
}

// --- a page's order -------------------------------------------------------------------------------

int HitPagePoint(CScore& score, int pageIndex, int x, int y, ScoreLocation* at) {
    CZelDoc* doc = score.GetDocument();
    // The page index goes in before LocatePoint, and an item left from an earlier query is
    // cleared. Every later step builds on the location that call fills in, and the first step with
    // a non-zero answer ends the search.
    at->pageIndex = std::uint16_t(pageIndex);
    at->item = nullptr;
    score.LocatePoint(x, y, at);
    if (int kind = score.HitBars(x, y, at)) return kind;
    // The items of the located system's bars and of its neighbours'.
    for (const int k : {at->systemIndex, at->systemIndex - 1, at->systemIndex + 1}) {
        CLine* line = score.GetLine(k);
        if (!line || !score.SystemStandsOnPage(k, pageIndex)) continue;
        for (int b = 0; b < line->GetBarCount(); ++b) {
            // The bars of a system are consecutive in the score, so the system's first index plus
            // b finds each one.
            CBar* bar = score.GetBar(line->GetFirstBarIndex() + b);
            if (!bar) break;
            if (CBarItem* item = bar->HitItems(x, y, at)) {
                at->item = item;
                return 1;
            }
        }
    }
    const std::uint8_t* on = doc ? DocLocation(doc)->overlays : nullptr;
    // Without a document the display switches cannot be read and only the highlight mode could ask
    // for handles.
    const bool handles = g_model.highlightMode || (on && (on[0] || on[1] || on[2] || on[3] || on[4]));
    if (handles)
        if (int kind = score.HitPositionHandle(x, y, at)) return kind;
    if (int kind = score.HitPageTextOrTitle(x, y, at)) return kind;
    return score.HitSystemParts(x, y, at);
}

std::vector<std::uint8_t> MapPageHits(CScore& score, int pageIndex, int step) {
    std::vector<std::uint8_t> map;
    CPage* page = score.GetPage(pageIndex);
    // A step below 1 would keep the loops from advancing, so it gives an empty map, as does a page
    // that does not exist.
    if (!page || step < 1) return map;
    const RECT paper = page->GetPaperRect();
    CZelDoc* doc = score.GetDocument();
    // The right and bottom edges are left out. A paper 100 wide and 60 high with step 20 gives 3
    // rows of 5 entries, so the entry for row r and column c is at r * 5 + c.
    for (int y = paper.top; y < paper.bottom; y += step)
        for (int x = paper.left; x < paper.right; x += step) {
            // A fresh location keeps one point's hit from steering the next. The current system
            // and bar in g_model are not reset between points.
            ScoreLocation at = doc ? *DocLocation(doc) : ScoreLocation{};
            map.push_back(std::uint8_t(HitPagePoint(score, pageIndex, x, y, &at)));
        }
    return map;
}
