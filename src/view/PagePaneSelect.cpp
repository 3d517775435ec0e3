// The select tool's click in a page pane: Shift extends the selection, Ctrl on a bar with its
// handles shown marks bars, a double click opens the properties of what lies there, a press on
// something draggable starts its drag (the whole selection when one of several selected items
// is pressed) and a press on empty paper selects there, by a click or a rubber band.
#include <cstdint>

#include "framework/App.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/DocumentStandIns.h"
#include "model/DragTask.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreItem.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/ZelDoc.h"
#include "platform/PlatformGlobals.h"
#include "platform/StdDlgGlobals.h"
#include "view/DragGroup.h"
#include "view/LayoutDrags.h"
#include "view/PagePane.h"

namespace {

// What the page's hit order found, by kind.
enum : int {
    // Kinds 9 to 11 matter only to ShowItemProperties; on a single press they fall to the default
    // case of OnSelectTool's switch, like empty paper.
    kNothing = 0, kItem = 1, kBar = 2, kBracket = 3, kHandle = 4, kTrackName = 5, kStaff = 6, kTitle = 7,
    kMeter = 8, kKeyArea = 9, kClefArea = 10, kMeterArea = 11,
};
constexpr int kSelectDragName = 4900, kSetHeadName = 4903;
constexpr int kNoteHitTool = 903;
constexpr int kBarMarksCommand = 927;
constexpr int kKeySigCommand = 34005, kTrackCommand = 33009, kMeterCommand = 34006;
constexpr std::uint8_t kTablatureHeadsBit = 0x80;  // a note's byte 21: its heads have tablature shapes

bool NoteLike(CScoreItem* it) { return it && it->IsNoteOrRawNote(); }

// Counts the heads of one note that carry the selected bit in their shape byte. A chord of three
// heads with two marked gives 2, which OnSelectTool treats as a group although only one item is
// pressed.
int MarkedHeads(CBarItem* note) {
    int n = 0;
    for (int h = 0; h < entry::HeadCount(note); ++h) n += (entry::HeadAt(note, h)[entry::kHeadShape] & entry::kHeadSelectedBit) != 0;
    return n;
}

}  // namespace

// Returns a drag that has already been begun, or null when the click was dealt with here or
// nothing can be dragged. The order of the tests matters: Shift, group and tablature presses
// return before the click count is looked at.
CDragTask* CPagePane::OnSelectTool(int x, int y, CScoreItem* item) {
    CSelect* sel = document ? document->GetSelection() : nullptr;
    if (!sel || !score || !location) return nullptr;
    SetCaretEnabled(false);
    sel->Recount();
    const int dataMode = g_model.dataDisplayKind;
    const int clearMode = dataMode != 0 ? CSelect::kRectNotes : CSelect::kRectAll;
    sel->SetRectMode(clearMode);
    const bool shift = g_platform.shiftDown != 0, ctrl = g_platform.ctrlDown != 0;
    const int clicks = g_ui.clickCount;
    auto* barItem = item && item->ClassTestC() ? static_cast<CBarItem*>(item) : nullptr;

    // With something selected, Shift goes no further than this, so the Shift branch for bar marks
    // below is reached only when the selection is empty.
    if (shift && sel->GetItemCount() > 0) {
        sel->ExtendToPoint(barItem);
        return nullptr;
    }
    // A bar hit names its bar (for a jumper of a linked bar, the bar that owns it), which the
    // located point may lie beside.
    if (hitKind == kBar && g_model.hitBar) {
        location->bar = g_model.hitBar;
        location->barIndex = std::int16_t(g_model.hitBar->GetIndex());
        if (g_model.hitTrkBar && location->trackIndex == 0) location->trkBar = g_model.hitTrkBar;
    }
    // Set after the bar hit has corrected the location, so the anchor names the bar that was hit.
    // A Shift extension has already returned and does not come through here.
    sel->SetAnchor(*location);
    // Read before any PrepareForTool call below. With three items selected, a press on one of them
    // keeps group true; a press on a fourth, unselected one makes it false.
    bool group = sel->GetItemCount() > 1;
    int kind = hitKind;

    if (!item) {
        if (dataMode == 0 && kind == kTitle) {
            if (clicks >= 2) {
                ShowItemProperties(x, y, nullptr);
                return nullptr;
            }
            auto* title = new (std::nothrow) CDragTitleItem;
            if (title) title->BeginTitle(document, g_model.hitTitle);
            return title;
        }
        // Only the local kind is reset, which leads to the rubber band below. The member hitKind
        // keeps its value, and ShowItemProperties reads that one.
        kind = kNothing;
    } else {
        // While a data display is on, only notes and staves answer the tool.
        if (dataMode != 0 && !NoteLike(item) && !item->IsStaff()) return nullptr;
        if (!ctrl) {
            const bool selected = barItem && barItem->IsSelectedBit();
            if (!selected) PrepareForTool();
            group = selected && group;
            if (!group && NoteLike(item) && MarkedHeads(barItem) > 1) group = true;
            // This returns ahead of the double-click test, so a double click on a member of a
            // group starts the group drag and opens no properties. Key signatures are never
            // dragged as part of a group.
            if (barItem && group && !item->IsKeySig()) {
                auto* drag = new (std::nothrow) CDragGroup;
                if (drag) drag->Begin(document, item, kSelectDragName);
                return drag;
            }
        }
        if (NoteLike(item) && ctrl && (entry::Byte(barItem, entry::kNoteFlags) & kTablatureHeadsBit)) {
            auto* drag = new (std::nothrow) CDragTask;
            if (drag) drag->Begin(document, item, kSetHeadName);
            return drag;
        }
        if (!ctrl) PrepareForTool();
    }

    if (clicks < 2) {
        const bool handlesShown = location->handles && !document->handlesHidden;
        if (kind == kBar && ctrl && handlesShown) {
            CBar* bar = location->bar ? location->bar : score->GetBar(location->barIndex);
            if (!bar) return nullptr;
            if (!shift) {
                // A plain Ctrl click flips the mark of this one bar and repaints only the bar's
                // strip of its system.
                bar->SetBarFlag(CBar::kSpacingLockedBit, !bar->HasBarFlag(CBar::kSpacingLockedBit));
                CPage* page = score->GetPage(pageNumber);
                const int grow = location->staff ? location->staff->GetLineSpacing() : 0;
                if (CLine* line = bar->GetLine(); line && page) {
                    const RECT paper = page->GetPaperRect();
                    const RECT r = line->GetRect();
                    // Page coordinates become pane coordinates by taking off the paper's corner,
                    // and the strip is widened by one staff line space. With a bar from 500 to
                    // 900, paper left at 100 and spacing 8, the strip runs from 392 to 808.
                    RedrawRect(RECT{bar->GetLeft() - grow - paper.left, r.top - grow - paper.top,
                                    bar->GetRight() + grow - paper.left, r.bottom + grow - paper.top});
                }
            } else {
                // Worked out once, before the loop changes the clicked bar as well: every bar
                // visited gets the opposite of the clicked bar's state instead of being flipped by
                // itself.
                const bool mark = !bar->HasBarFlag(CBar::kSpacingLockedBit);
                // The bound leaves out the last bar: with five bars, indices 0 to 3 are marked.
                for (int b = 0; b <= score->GetBarCount() - 2; ++b)
                    if (CBar* each = score->GetBar(b)) each->SetBarFlag(CBar::kSpacingLockedBit, mark);
                if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(UINT(kBarMarksCommand), 0);
            }
            return nullptr;
        }
    } else {
        if (ctrl && kind != kNothing) return nullptr;
        // Only a count of exactly two opens properties. When it returns false, as on empty paper,
        // the click goes on as an ordinary press.
        if (clicks == 2 && ShowItemProperties(x, y, item)) return nullptr;
    }

    // A press on an unselected item, or on an unmarked head of a selected chord, stops counting as
    // a group press. hitPart is checked against the head count before it is used as an index.
    if (!shift && !ctrl) {
        if (!item) {
            PrepareForTool();
            group = false;
        } else if (barItem && (!item->IsNoteOrRest() || g_model.hitTool == kNoteHitTool) &&
                   (!barItem->IsSelectedBit() ||
                    (NoteLike(item) && g_model.hitPart >= 0 && g_model.hitPart < entry::HeadCount(barItem) &&
                     !(entry::HeadAt(barItem, g_model.hitPart)[entry::kHeadShape] & entry::kHeadSelectedBit)))) {
            PrepareForTool();
            group = false;
        }
    }

    CPage* page = score->GetPage(location->pageIndex);
    CLine* system = score->GetLine(location->systemIndex);
    if (!page || page->GetSystemCount() <= 0 || !system || system->GetBarCount() <= 0) return nullptr;

    // Working copies, because the octave line search may move them to an earlier bar. They are
    // written back to the location and the globals after the switch.
    CBar* keptBar = score->GetBar(location->barIndex);
    CTrkBar* keptTrkBar = location->trkBar;
    g_model.currentPage = page;
    CDragTask* task = nullptr;
    switch (kind) {
        case kItem:
            // Without Ctrl such a press has already returned with its drag, so this is reached by
            // a single Ctrl click while several items are selected.
            if (barItem && group && !item->IsKeySig()) {
                task = new (std::nothrow) CDragGroup;
                break;
            }
            if (item->IsOttava() && barItem && keptTrkBar) {
                // An octave line over several bars is dragged from its record in the first.
                CBar* scanBar = keptBar;
                CTrkBar* scanTrkBar = keptTrkBar;
                // Steps back one bar at a time while a matching record is found. For a line over
                // bars 5 to 7 pressed in bar 7, the search matches in 7, 6 and 5, fails in 4 and
                // keeps bar 5. It also stops at bar 0.
                while (scanTrkBar) {
                    CBarItem* found = scanTrkBar->FindOttava(barItem);
                    if (!found) break;
                    barItem = found;
                    item = found;
                    keptBar = scanBar;
                    keptTrkBar = scanTrkBar;
                    if (!scanBar || scanBar->GetIndex() == 0) break;
                    scanBar = score->GetBar(scanBar->GetIndex() - 1);
                    scanTrkBar = scanTrkBar->Neighbour(-1);
                }
            }
            // Must follow the search above, so that the drag is made by the first record.
            task = item->CreateDragTask();
            if (item->IsNoteRestOrRawNote() && barItem) {
                location->time = barItem->TimeField();
                location->position = barItem->PositionField();
            }
            break;
        case kBar:
            // A text found under a bar hit is dragged itself, not the bar. This return skips the
            // update of the current bar and location below.
            if (item && item->IsText()) {
                auto* drag = new (std::nothrow) CDragTask;
                if (drag) drag->Begin(document, item, kSelectDragName);
                return drag;
            }
            task = keptBar ? keptBar->CreateDrag(g_model.hitKind) : nullptr;
            break;
        case kBracket: task = new (std::nothrow) CDragBracket; break;
        case kHandle: {
            auto* drag = new (std::nothrow) CDragIndicator;
            if (drag) drag->Begin(document, item, kSelectDragName);
            return drag;
        }
        case kTrackName:
            if (location->track) {
                // The track replaces the hit item, since Begin at the end is given item for this
                // kind; the staff case does the same.
                item = location->track;
                task = location->track->CreateDragTask();
            }
            break;
        case kStaff:
            if (location->staff) {
                item = location->staff;
                task = location->staff->CreateDragTask();
            }
            break;
        case kMeter: task = new (std::nothrow) CDragHollywood; break;
        default:
            // No task is returned for the rubber band, and display kinds of 3 and above get none.
            // The point has the paper's corner taken off, so x 350 with paper left at 100 becomes
            // 250.
            if (dataMode < 3) {
                sel->SetRectMode(clearMode);
                CPage* shown = score->GetPage(pageNumber);
                const RECT paper = shown ? shown->GetPaperRect() : RECT{};
                sel->TrackRubberBand(int(x - paper.left), int(y - paper.top));
            }
            return nullptr;
    }

    g_model.currentBar = keptBar;
    g_model.currentTrkBar = keptTrkBar;
    location->bar = keptBar;
    location->trkBar = keptTrkBar;
    // The octave line search may have crossed into an earlier system or page, so both are taken
    // again from the bar that was kept. Without a bar the located ones stay.
    if (keptBar) {
        location->barIndex = std::int16_t(keptBar->GetIndex());
        if (CLine* line = keptBar->GetLine()) {
            location->system = line;
            g_model.currentLine = line;
            if (CPage* p = score->GetPage(line->GetPageIndex())) {
                location->page = p;
                location->pageIndex = std::uint16_t(p->GetIndex());
                g_model.currentPage = p;
            }
        }
    }
    // Bracket and meter drags are begun with no item.
    if (task) task->Begin(document, kind == kItem || kind == kBar || kind == kTrackName || kind == kStaff ? item : nullptr, kSelectDragName);
    return task;
}

// Returns true when the click is used up, even if the dialog changed nothing or the bar was not
// found; false lets OnSelectTool carry on with the press.
bool CPagePane::ShowItemProperties(int x, int y, CScoreItem* item) {
    HideCaret();
    if (!document || !score) return false;
    if (!item) {
        if (hitKind != kTitle) return false;
        if (document->EditTitles(g_model.hitTitle)) document->InvalidatePanes();
        return true;
    }
    // Key, clef and meter areas open a document command instead of the properties of the item
    // itself.
    switch (hitKind) {
        case kBar:
            if (CBar* bar = score->GetBar(location->barIndex)) static_cast<CScoreItem*>(bar)->OpenProperties(x, y);
            break;
        case kKeyArea: document->OnCommandRange(kKeySigCommand); break;
        case kClefArea: document->OnCommandRange(kTrackCommand); break;
        case kMeter:
        case kMeterArea: document->OnCommandRange(kMeterCommand); break;
        default: item->OpenProperties(x, y); break;
    }
    if (CSelect* sel = document->GetSelection()) sel->FlushDirtyRects();
    return true;
}
