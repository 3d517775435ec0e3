// The rubber band of the select tool: a rectangle drawn by inversion from the press to the
// pointer while the button is down, and the selection of what lies inside it on release.
#include <algorithm>

#include "framework/DC.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "platform/Pane.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"

namespace {


// The press can lie on any side of the pointer, so each edge takes the smaller or larger
// coordinate: a press at (50, 80) dragged to (20, 100) gives left 20, top 80, right 50, bottom
// 100.
RECT Normalised(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Both sides must be without extent. A level drag of 30 pixels has height 0 but width 30, so it
// still counts as a band and not as a click.
bool IsEmptyBand(const RECT& r) { return r.right <= r.left && r.bottom <= r.top; }

// Follows the pointer with the band, drawn and erased by inversion on the pane's port.
class BandTracker : public CMouseTask {
public:
    BandTracker(CPagePaneBase& pane) : pane(pane) {}
    // The band starts with no size and nothing is drawn yet, so the first Erase does nothing and a
    // click without movement leaves an empty band.
    void MouseDown(POINT start) override { band = Normalised(start, start); }
    void MouseMove(POINT current, POINT previous, POINT start) override {
        // A report without movement must end here: going on would set the click count to 1 and a
        // double click would be lost.
        if (current.x == previous.x && current.y == previous.y) return;
        // The old frame has to go while band still holds its corners and before the view scrolls,
        // since inversion restores the pixels only when the same rectangle is drawn over them
        // again.
        Erase();
        // Leaving what the view shows scrolls it.
        pane.AutoScroll(current);
        band = Normalised(start, current);
        Draw();
        // A move makes the press a single click.
        g_ui.clickCount = 1;
    }
    void MouseUp(POINT current, POINT, POINT start) override {
        Erase();
        band = Normalised(start, current);
    }
    RECT band{};

private:
    // Inverts the outline of band, so a second call with the same band takes the first one off.
    // The null brush leaves the inside alone, and the 1 added to right and bottom makes up for
    // Rectangle leaving out those edges.
    void Frame() {
        CDC* dc = GetCurrentPort();
        if (!dc) return;
        dc->SetROP2(R2_NOT);
        CGdiObject* brush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(band.left, band.top, band.right + 1, band.bottom + 1);
        if (brush) dc->SelectObject(static_cast<CBrush*>(brush));
        dc->SetROP2(R2_COPYPEN);
    }
    void Draw() {
        Frame();
        drawn = true;
    }
    // The flag keeps the inversions paired: an Erase without a frame on screen would draw one
    // instead of removing it.
    void Erase() {
        if (!drawn) return;
        Frame();
        drawn = false;
    }
    CPagePaneBase& pane;
    bool drawn = false;
};

}  // namespace

// Runs the band to its end first, then picks one outcome from the tool, the place of the press,
// the click count and the modifier keys. Each case that selects relies on document->location for
// the track, bar or system.
void CSelect::TrackRubberBand(int x, int y, bool zoomTool) {
    BindDocument();
    if (!document || !score) return;
    CPagePaneBase* pane = document->currentPane;
    if (!pane) return;
    const int pageIndex = pane->GetPageIndex();
    CPage* page = score->GetPage(pageIndex);
    if (!page) return;
    const RECT paper = page->GetPaperRect();

    BandTracker tracker(*pane);
    pane->TrackMouse(&tracker, POINT{x, y});
    const RECT band = tracker.band;
    // Moves the band from pane pixels to page units by the paper's corner: with paper.left 100, a
    // band from 10 to 60 becomes 110 to 160.
    const RECT pageBand{band.left + paper.left, band.top + paper.top, band.right + paper.left, band.bottom + paper.top};
    const bool shift = g_platform.shiftDown != 0, ctrl = g_platform.ctrlDown != 0;
    const bool emptyBand = IsEmptyBand(band);
    lastBand = emptyBand ? RECT{} : pageBand;

    // The zoom tool leaves before the selection is touched, but lastBand has already been renewed
    // for it.
    if (zoomTool) {
        if (ctrl)
            document->ZoomStep(false);
        else
            document->ZoomToRect(pageBand);
        return;
    }
    const ScoreLocation& L = document->location;
    CLine* line = score->GetLine(L.systemIndex);
    bool selectRect = true;
    // The press decides here, not the release. Only a double click selects the track; a single
    // press in the margin goes on to the rectangle selection below.
    if (line && x + paper.left < line->GetLeft()) {
        // The track-name margin.
        invalidRect = pageBand;
        if (g_ui.clickCount == 2) {
            StartWaitCursor(true);
            SelectTracks(L.trackIndex, L.trackIndex, shift);
            StartWaitCursor(false);
            return;
        }
    } else if (g_ui.clickCount == 2 || (shift && emptyBand)) {
        SelectAtInsertionPoint();
        // A Shift click has done its work; a double click goes on to box its bar.
        if (g_ui.clickCount != 2) selectRect = false;
    }
    // Only a plain double click boxes the bar. With Shift or Ctrl, or with a band that has a size,
    // a double click goes to the rectangle selection instead, because selectRect is still true for
    // it.
    if (!shift && !ctrl && g_ui.clickCount == 2 && emptyBand) {
        ClearAll();
        SelectAtInsertionPoint();
        if (CTrkBar* tb = score->GetTrkBar(L.trackIndex, L.barIndex)) {
            Box(tb, true);
            RECT r;
            AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
        }
    } else if (selectRect && rectMode != kRectNone) {
        invalidRect = pageBand;
        SelectInRect();
    }
    // With nothing selected both commands can run, this one first. The mode is tested before it
    // goes back to kRectAll, so a mode set with SetRectMode lasts for one band.
    if (itemCount == 0) document->OnCommandRange(kNothingSelectedCommand);
    if (rectMode != kRectNone) document->OnCommandRange(kSelectionChangedCommand);
    rectMode = kRectAll;
    FlushDirtyRects();
}

// Walks every track through the systems of the current page, marks the items that meet
// invalidRect, then counts afresh and repaints. Items already selected are kept, since nothing is
// cleared here.
void CSelect::SelectInRect() {
    BindDocument();
    if (!document || !score) return;
    // The flag stays 0 until the redraw list has been flushed at the end; a value that was 0 on
    // entry comes back as 1.
    const std::uint8_t routing = document->redrawIntoTask;
    document->redrawIntoTask = 0;
    const int pageIndex = document->currentPane ? document->currentPane->GetPageIndex() : document->location.pageIndex;
    // The page enters the extent even if no item is hit, so the extent covers it before Recount
    // reads it.
    lower[kExtentPage] = std::int16_t(std::min<int>(lower[kExtentPage], pageIndex));
    upper[kExtentPage] = std::int16_t(std::max<int>(upper[kExtentPage], pageIndex));
    CPage* page = score->GetPage(pageIndex);
    const bool dataShown = g_model.dataDisplayKind != 0;
    const RECT rect = invalidRect;
    for (int k = 0; page && k < page->GetSystemCount(); ++k) {
        CLine* line = score->GetLine(page->GetFirstSystem() + k);
        if (!line) break;
        const bool shown = PageShown(line->GetPageIndex());
        if (shown) g_model.currentPage = score->GetPage(line->GetPageIndex());
        // The last bar is included: a system that starts at bar 12 with 4 bars gives 12 to 15.
        const int first = line->GetFirstBarIndex(), last = first + line->GetBarCount() - 1;
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = first; b <= last; ++b) {
                CTrkBar* tb = score->GetTrkBar(t, b);
                if (!tb) continue;
                tb->SetCurrent();
                if (tb->GetFlags() & CTrkBar::kBoxedBit) {
                    ++boxedCount;
                    RECT r;
                    AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
                }
                for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                    if (item->IsRemoved() || !score->IsItemInShownVoice(item) || !item->ClassTestC() || !shown) continue;
                    item->VerifyTrack();
                    if (item->IsNoteOrRest()) {
                        if (item->IntersectsRect(rect)) {
                            if (item->IsNote()) {
                                // The first head the rectangle marked is the part.
                                int part = kWhole;
                                // The loop ends as soon as part is set: with heads 1 and 2 marked
                                // and head 0 not, part becomes 1. With no head marked it stays
                                // kWhole.
                                for (int h = 0; h < entry::HeadCount(item) && part == kWhole; ++h)
                                    if (entry::HeadAt(item, h)[entry::kHeadShape] & 0x02) part = h;
                                MarkItem(item, part, tb);
                            } else if (!dataShown) {
                                MarkItem(item, kWhole, tb);
                            }
                        }
                    } else if (rectMode != kRectNotes && item->IntersectsRect(rect)) {
                        MarkItem(item, kWhole, tb);
                    }
                    // Tests the item's flag and not the rectangle, so items selected before this
                    // call are repainted too.
                    if (!item->IsData() && item->IsSelectedBit() && !(rectMode == kRectNotes && !dataShown)) item->Invalidate();
                }
            }
    }
    Recount();
    FlushDirtyRects();
    document->redrawIntoTask = routing ? routing : 1;
}
