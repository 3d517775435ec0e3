// The selection: marking and deselecting, counting, the redraw list, and the gestures that make
// a selection (whole tracks, a span, a time range, a click at the insertion point, a click with
// the anchor).
#include "model/Select.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"

namespace {

constexpr int kWaitCursorBars = 16;
// Bit 7 of a note's or rest's flag byte 21: its heads have special shapes.
constexpr int kSpecialFlagByte = 21;
constexpr std::uint8_t kSpecialBit = 0x80;
// A graphic's pen: style at 18, width at 20, options in byte 17.
constexpr int kGraphicOptions = 17, kGraphicStyle = 18, kGraphicWidth = 20;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Every live item of a bar of a track is a bar item: each accepts a click and is selectable.
bool AcceptsClick(CBaseItem* item) { return item && static_cast<CScoreItem*>(item)->ClassTestC(); }
bool IsSelectable(CBarItem* item) { return item->ClassTestC(); }

// The live records of a bar of a track, the end record excluded. The walk keeps inside the run
// and ends at a record it cannot take (a size of 0 would hold it on one record for ever).
template <class Fn>
void ForEachItem(CTrkBar* tb, Fn fn) {
    trkbar::ForEachLiveItem(tb, fn);
}

// The bar's own items (tempo marks, texts, endings) that are live.
template <class Fn>
void ForEachOwnItem(CBar* bar, Fn fn) {
    CItemArray* own = bar ? bar->GetItemArray() : nullptr;
    for (int i = 0; own && i < own->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(own->GetAt(i));
        if (item && !item->IsRemoved()) fn(item);
    }
}

// A note whose item mark went with one head's deselection may still mark its other heads.
bool HasMarkedHead(CBarItem* item) {
    for (int h = 0; h < entry::HeadCount(item); ++h)
        if (entry::HeadAt(item, h)[entry::kHeadShape] & 0x02) return true;
    return false;
}

// (bar, time) pairs in order.
bool Before(int barA, int timeA, int barB, int timeB) { return barA < barB || (barA == barB && timeA < timeB); }

// The records a track bar's SetCurrent makes current. While they all stand, making it current
// again sets nothing new.
struct CurrentRecords {
    CTrkBar* trkBar;
    CBar* bar;
    CLine* line;
    CPage* page;
    CStaff* staff;
    CTrack* track;
    CScore* score;
    CZelDoc* doc;
    static CurrentRecords Now() {
        return CurrentRecords{g_model.currentTrkBar, g_model.currentBar,   g_model.currentLine,  g_model.currentPage,
                              g_model.currentStaff,  g_model.currentTrack, g_model.currentScore, g_model.currentDoc};
    }
    bool operator==(const CurrentRecords&) const = default;
};

}  // namespace

SelectionCriteria& SelectCriteria() {
    static SelectionCriteria criteria{NoteFilterCriteria{}, FindCriteria{}};
    return criteria;
}

std::int16_t DurationFromIndex(int index) {
    if (index <= 0) return 0;
    if (index == 1) return 15;
    int ticks = 15 << (index / 2);
    if (index & 1) ticks = ticks * 3 / 2;
    return std::int16_t(ticks);
}

CSelect::CSelect() { SetElemSize(sizeof(PageDirtyRect)); }

void CSelect::Init(CZelDoc* doc) {
    SetElemSize(sizeof(PageDirtyRect));
    document = doc;
    BindDocument();
    Reset();
    // The criteria take their defaults once in a program run; afterwards they keep what the user
    // last confirmed.
    SelectionCriteria& c = SelectCriteria();
    if (c.noteFilter.velocityMin == 0) c = SelectionCriteria{};
    anchorTrack = anchorBar = anchorTime = anchorPosition = 0;
}

void CSelect::BindDocument() {
    if (!document) return;
    score = document->GetScore();
    document->MakeCurrent();
}

void CSelect::Reset() {
    itemCount = noteCount = rawNoteCount = specialNoteCount = beamCount = chordCount = boxedCount = 0;
    rectMode = 0;
    RemoveAll();
    invalidRect = RECT{};
    for (int i = 0; i < 6; ++i) {
        lower[i] = 32767;
        upper[i] = -1;
    }
}

bool CSelect::PageShown(int page) const {
    if (!document || !document->view) return false;
    return document->GetPagePane(page) != nullptr;
}

void CSelect::Box(CTrkBar* tb, bool on) {
    if (on) noneBoxedIn = nullptr;
    const std::uint8_t f = tb->GetFlags();
    tb->SetFlags(on ? std::uint8_t(f | CTrkBar::kBoxedBit) : std::uint8_t(f & ~CTrkBar::kBoxedBit));
}

void CSelect::AddDirtyRect(const RECT& rect, int page) {
    if (Empty(rect)) return;
    const int count = GetCount();
    // A walk over the bars reaches the pages in order: the entry after the last one is tried
    // next (each page has one entry, so the one found is the one the search finds).
    for (const int i : {lastDirtyEntry, lastDirtyEntry + 1}) {
        if (i >= count) break;
        auto* d = static_cast<PageDirtyRect*>(GetAt(i));
        if (d->page == page) {
            d->rect = Union(d->rect, rect);
            lastDirtyEntry = i;
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        auto* d = static_cast<PageDirtyRect*>(GetAt(i));
        if (d->page == page) {
            d->rect = Union(d->rect, rect);
            lastDirtyEntry = i;
            return;
        }
    }
    PageDirtyRect d;
    d.page = std::int16_t(page);
    d.rect = rect;
    Add(&d);
    lastDirtyEntry = count;
}

void CSelect::FlushDirtyRects() {
    invalidRect = RECT{};
    if (GetCount() == 0) return;
    BindDocument();
    if (document) document->InvalidatePageRects(static_cast<const PageDirtyRect*>(GetData()), GetCount());
    RemoveAll();
}

// --- marking ------------------------------------------------------------------------------------

CSelect::MarkPlace CSelect::PlaceOf(CTrkBar* tb) {
    CLine* line = tb->GetLine();
    return MarkPlace{tb->GetTrackIndex(), tb->GetBarIndex(), line ? line->GetIndex() : 0, line ? line->GetPageIndex() : 0};
}

void CSelect::MarkItem(CBarItem* item, int part, CTrkBar* tb) {
    if (!item || !tb) return;
    MarkItemAt(item, part, PlaceOf(tb));
}

void CSelect::MarkItemAt(CBarItem* item, int part, const MarkPlace& at) {
    const int track = at.track, bar = at.bar, system = at.system, page = at.page;
    const auto low = [&](int field, int v) { lower[field] = std::int16_t(std::min<int>(lower[field], v)); };
    const auto high = [&](int field, int v) { upper[field] = std::int16_t(std::max<int>(upper[field], v)); };
    low(kExtentPage, page), high(kExtentPage, page);
    low(kExtentTrack, track), high(kExtentTrack, track);
    low(kExtentSystem, system), high(kExtentSystem, system);
    if (bar < lower[kExtentBar]) {
        lower[kExtentTime] = lower[kExtentPosition] = 32767;
        lower[kExtentBar] = std::int16_t(bar);
    }
    if (bar > upper[kExtentBar]) {
        upper[kExtentTime] = upper[kExtentPosition] = -32767;
        upper[kExtentBar] = std::int16_t(bar);
    }
    if (bar == lower[kExtentBar]) low(kExtentPosition, item->PositionField()), low(kExtentTime, item->TimeField());
    if (bar == upper[kExtentBar]) high(kExtentPosition, item->PositionField()), high(kExtentTime, item->TimeField());

    ++itemCount;
    item->SelectPart(part);
    // A graphic shape's pen becomes the graphics tools' pen.
    if (!CountKind(item) && item->IsGraphic()) {
        auto& pen = g_model.graphicPen;
        pen.lineWidth = rec::Get<std::int16_t>(item, kGraphicWidth);
        pen.penStyle = rec::Get<std::int16_t>(item, kGraphicStyle);
        const std::uint8_t options = entry::Byte(item, kGraphicOptions);
        pen.option1 = options & 1;
        pen.option2 = (options >> 1) & 3;
    }
    if (document) document->selectedColor = std::int16_t(itemCount == 1 ? item->GetColor() : -1);
}

void CSelect::SelectItem(CBarItem* item, int part, CTrkBar* tb, bool redraw) {
    if (!item || !tb) return;
    tb->SetCurrent();
    MarkItem(item, part, tb);
    if (redraw) {
        RECT r;
        AddDirtyRect(*item->GetBounds(&r), tb->GetPageIndex());
    }
}

void CSelect::DeselectItem(CBarItem* item, int part, CTrkBar* tb, bool redraw) {
    if (!item || !tb) return;
    tb->SetCurrent();
    item->DeselectPart(part);
    if (redraw) {
        RECT r;
        AddDirtyRect(*item->GetBounds(&r), tb->GetPageIndex());
    }
}

void CSelect::SetAnchor(const ScoreLocation& at) {
    anchorTrack = at.trackIndex;
    anchorBar = at.barIndex;
    anchorTime = int(at.time);
    anchorPosition = at.position;
}

// --- deselecting and counting -------------------------------------------------------------------

void CSelect::ClearAll() {
    // The document is made current only when something is to be repainted or deselected.
    if (document) score = document->GetScore();
    if (!score) {
        Reset();
        return;
    }
    // The page texts.
    if (CPageTextArray* texts = score->GetPageTextArray()) {
        const int page = document ? document->location.pageIndex : 0;
        for (int i = 0; i < texts->GetCount(); ++i) {
            auto* text = static_cast<CBarItem*>(texts->GetAt(i));
            if (!text || !text->IsSelectedBit()) continue;
            text->Deselect();
            RECT r;
            r = *text->GetBounds(&r);
            AddDirtyRect(RECT{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5}, page);
        }
    }
    // The boxed bars of every track: a track's boxed bars in one system stand side by side on
    // one staff, and are repainted as one rectangle from the first one's left to the last one's
    // right.
    const int tracks = score->GetTrackCount(), bars = score->GetBarCount();
    struct Boxed {
        CTrkBar* first = nullptr;
        CTrkBar* last = nullptr;
    };
    std::vector<Boxed> boxed(static_cast<std::size_t>(std::max(tracks, 0)));
    // Whether a page is shown, asked once for each page the runs stand on.
    int askedPage = -1;
    bool askedPageShown = false;
    const auto repaintBoxed = [&] {
        for (Boxed& run : boxed) {
            if (!run.first) continue;
            // The last bar of the run stands on the first one's staff, in the same system: its
            // rectangle is the first one's band from its own left to its right, and the page is
            // the system's. Measured whole, with the page found again from the track bar, they
            // took 1.2 M of the 48 M instructions of deselecting every note of 64 x 1,000 with
            // every track bar boxed.
            CBar* firstBar = run.first->GetBar();
            CLine* line = firstBar ? firstBar->GetLine() : nullptr;
            CBar* lastBar = run.last == run.first ? firstBar : run.last->GetBar();
            const bool oneSystem =
                line && lastBar && lastBar->GetLine() == line && run.last->GetTrackIndex() == run.first->GetTrackIndex();
            const int page = oneSystem ? line->GetPageIndex() : run.first->GetPageIndex();
            // A rectangle on a page no pane shows repaints nothing (the flush passes it over), so
            // it is not measured: the runs of the 143 pages of 64 x 1,000 with every track bar
            // boxed took 3.6 M instructions of each undo or redo that deselected them.
            if (page != askedPage) {
                askedPage = page;
                askedPageShown = PageShown(page);
            }
            if (!askedPageShown) {
                run = Boxed{};
                continue;
            }
            RECT a, z;
            run.first->GetRect(&a);
            if (oneSystem) {
                z = a;
                z.left = lastBar->GetLeft();
                z.right = z.left + lastBar->GetWidth();
            } else {
                run.last->GetRect(&z);
            }
            AddDirtyRect(Union(a, z), page);
            run = Boxed{};
        }
    };
    // Each track's bars are looked at in its own row: a click deselects on every score, and
    // looking each bar of a large score up through its track's array cost more than the click.
    std::vector<CScore::TrkBarRow> rows(static_cast<std::size_t>(std::max(tracks, 0)));
    int firstBoxed = bars;
    for (int t = 0; t < tracks && noneBoxedIn != score; ++t) {
        const CScore::TrkBarRow row = score->GetTrkBarRow(t);
        rows[std::size_t(t)] = row;
        for (int b = 0; b < std::min(row.count, firstBoxed); ++b)
            if (row.At(b)->GetFlags() & CTrkBar::kBoxedBit) firstBoxed = b;
    }
    CLine* system = nullptr;
    for (int b = firstBoxed; b < bars; ++b) {
        CBar* bar = score->GetBar(b);
        CLine* line = bar ? bar->GetLine() : nullptr;
        if (line != system) {
            repaintBoxed();
            system = line;
        }
        for (int t = 0; t < tracks; ++t) {
            CTrkBar* tb = rows[std::size_t(t)].At(b);
            if (!tb || !(tb->GetFlags() & CTrkBar::kBoxedBit)) continue;
            Box(tb, false);
            Boxed& run = boxed[std::size_t(t)];
            if (!run.first) run.first = tb;
            run.last = tb;
        }
    }
    repaintBoxed();
    noneBoxedIn = score;
    FlushDirtyRects();
    if (itemCount == 0) {
        Reset();
        return;
    }

    const std::uint8_t routing = document ? document->redrawIntoTask : 1;
    if (document) document->redrawIntoTask = 0;
    const int first = std::max<int>(lower[kExtentBar], 0);
    const int last = std::min<int>(upper[kExtentBar], bars - 1);
    const bool wait = last - first > kWaitCursorBars;
    if (wait) StartWaitCursor(true);
    BindDocument();
    RemoveAll();
    const bool dataShown = g_model.dataDisplayKind != 0;
    // Each track's bars are taken from its row here too, once no bars are left pending (a bar
    // looked up finishes them): an undo or redo of a command over every note of 64 x 1,000
    // deselects through the 64,000 track bars of the extent, and their look-ups one by one were
    // an eighth of the deselection where nothing was left selected.
    bool rowsTaken = false;
    for (int b = first; b <= last; ++b) {
        if (wait) AnimateWaitCursor();
        CBar* bar = score->GetBar(b);
        if (!bar) continue;
        bar->MakeCurrent();
        ForEachOwnItem(bar, [&](CBarItem* item) {
            if (!item->IsSelected(kWhole)) return;
            item->Invalidate();
            item->Deselect();
        });
        const bool fromRows = !score->HasPendingBars();
        if (fromRows && !rowsTaken) {
            for (int t = 0; t < tracks; ++t) rows[std::size_t(t)] = score->GetTrkBarRow(t);
            rowsTaken = true;
        }
        // The next bar's runs are asked for while this bar's are read, as the recalculation's
        // walk asks for them: each run is a block of its own, and read one after another every
        // run's first bytes were a wait on memory (a hint that changes nothing).
        if (fromRows && b < last)
            for (int t = 0; t < tracks; ++t)
                if (const CTrkBar* next = rows[std::size_t(t)].At(b + 1)) next->PrefetchItems();
        // A track bar holding a selected item is made current in the bar before anything of it
        // that reads the current track bar, track or staff (an item's repaint), and the last one
        // of the bar is made current before the bar is done: the items' spans and deselection
        // read only the items, and making each of the 64,000 track bars of a whole score current
        // in turn, every one but the bar's last overwritten by the next, was a tenth of the
        // deselection of every note of 64 x 1,000.
        CTrkBar* madeCurrentLater = nullptr;
        const auto makeCurrentNow = [&madeCurrentLater] {
            if (madeCurrentLater) madeCurrentLater->SetCurrentInCurrentBar();
            madeCurrentLater = nullptr;
        };
        // Whether a system's page is shown, asked once for the bar's system.
        CLine* askedLine = nullptr;
        bool askedShown = false;
        for (int t = 0; t < tracks; ++t) {
            CTrkBar* tb = fromRows ? rows[std::size_t(t)].At(b) : score->GetTrkBar(t, b);
            if (!tb) continue;
            bool current = false, firstShown = true, shown = false;
            CLine* line = nullptr;
            int lineEnd = 0;  // the system's last bar
            ForEachItem(tb, [&](CBarItem* item) {
                if (!item->IsSelectedBit() && !HasMarkedHead(item)) return;
                if (!current) {
                    if (g_model.currentBar == bar) {
                        // Making it current in the current bar changes the current system no more.
                        madeCurrentLater = tb;
                    } else {
                        makeCurrentNow();
                        tb->SetCurrent();
                    }
                    line = g_model.currentLine;
                    if (line != askedLine) {
                        askedLine = line;
                        askedShown = line && PageShown(line->GetPageIndex());
                    }
                    shown = askedShown;
                    if (line) lineEnd = line->GetFirstBarIndex() + line->GetBarCount() - 1;
                    current = true;
                }
                // The item's class, looked up once for its span and its deselection (the item's
                // own calls look it up for each, and twice to deselect).
                const ItemClassInfo* info = item->ClassIn(ItemClasses());
                const BarItemBehaviour* behaviour = info ? info->barItem : nullptr;
                // An item on a page not shown is repainted when it reaches a shown system.
                if (shown || (line && b + (behaviour ? behaviour->GetBarSpan(*item) : item->GetBarSpan()) > lineEnd)) {
                    makeCurrentNow();
                    item->Invalidate();
                    if (dataShown && firstShown) {
                        RECT r;
                        AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
                        firstShown = false;
                    }
                }
                // What Deselect does: the whole item's part deselected.
                if (behaviour)
                    behaviour->DeselectPart(*item, kWhole);
                else
                    item->Deselect();
            });
        }
        makeCurrentNow();
    }
    FlushDirtyRects();
    Reset();
    if (document) document->redrawIntoTask = routing ? routing : 1;
    if (wait) StartWaitCursor(false);
}

bool CSelect::CountKind(CBarItem* item) {
    switch (item->TypeCode()) {
    case 144:
        if (entry::Byte(item, kSpecialFlagByte) & kSpecialBit)
            ++specialNoteCount;
        else
            ++noteCount;
        return true;
    case 128: ++noteCount; return true;
    case 112: ++rawNoteCount; return true;
    case 17:
    case 40: ++chordCount; return true;
    case 16: ++beamCount; return true;
    default: return false;
    }
}

CBarItem* CSelect::Recount() {
    itemCount = noteCount = rawNoteCount = specialNoteCount = beamCount = chordCount = 0;
    BindDocument();
    CBarItem* last = nullptr;
    if (!score) return nullptr;
    const int bars = score->GetBarCount(), tracks = score->GetTrackCount();
    if (lower[kExtentBar] < 0 || lower[kExtentBar] >= bars) return nullptr;
    lower[kExtentBar] = std::int16_t(std::max<int>(lower[kExtentBar], 0));
    lower[kExtentTrack] = std::int16_t(std::max<int>(lower[kExtentTrack], 0));
    upper[kExtentBar] = std::int16_t(std::min<int>(upper[kExtentBar], bars - 1));
    upper[kExtentTrack] = std::int16_t(std::min<int>(upper[kExtentTrack], tracks - 1));
    for (int t = lower[kExtentTrack]; t <= upper[kExtentTrack]; ++t)
        for (int b = lower[kExtentBar]; b <= upper[kExtentBar]; ++b) {
            if (t == lower[kExtentTrack])
                ForEachOwnItem(score->GetBar(b), [&](CBarItem* item) {
                    if (item->IsSelected(kWhole)) ++itemCount, last = item;
                });
            ForEachItem(score->GetTrkBar(t, b), [&](CBarItem* item) {
                if (!item->IsSelectedBit()) return;
                ++itemCount;
                last = item;
                CountKind(item);
            });
        }
    return last;
}

bool CSelect::GetSelectedBarRange(int* first, int* last) {
    *first = 32767;
    *last = -1;
    BindDocument();
    if (!score) return false;
    for (int t = 0; t < score->GetTrackCount(); ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb || !(tb->GetFlags() & CTrkBar::kBoxedBit)) continue;
            *first = std::min(*first, b);
            *last = std::max(*last, b);
        }
    return *first != 32767;
}

// --- gestures -----------------------------------------------------------------------------------

void CSelect::SelectTracks(int t1, int t2, bool extend) {
    BindDocument();
    if (!score || score->GetTrackCount() <= 0 || score->GetBarCount() <= 0) return;
    if (document) document->SetCurrentPage(0);
    lower[kExtentPage] = lower[kExtentSystem] = lower[kExtentBar] = 0;
    upper[kExtentPage] = std::int16_t(score->GetPageCount() - 1);
    upper[kExtentSystem] = std::int16_t(score->GetLineCount() - 1);
    upper[kExtentBar] = std::int16_t(score->GetBarCount() - 1);
    t1 = std::max(t1, 0);
    t2 = std::min<int>(t2, score->GetTrackCount() - 1);
    if (t1 > t2) return;
    if (extend) {
        lower[kExtentTrack] = std::int16_t(std::min<int>(lower[kExtentTrack], t1));
        upper[kExtentTrack] = std::int16_t(std::max<int>(upper[kExtentTrack], t2));
    } else {
        lower[kExtentTrack] = std::int16_t(t1);
        upper[kExtentTrack] = std::int16_t(t2);
    }
    StartWaitCursor(true);
    const int bars = score->GetBarCount();
    for (int t = t1; t <= t2; ++t)
        for (int b = 0; b < bars; ++b) {
            AnimateWaitCursor();
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            // The track bar's place, found at its first marked item.
            std::optional<MarkPlace> place;
            ForEachItem(tb, [&](CBarItem* item) {
                if (!score->IsItemInShownVoice(item) || !IsSelectable(item)) return;
                if (item->IsData()) {
                    item->Select();
                    return;
                }
                if (!place) place = PlaceOf(tb);
                MarkItemAt(item, kWhole, *place);
            });
            Box(tb, true);
        }
    for (int p = 0; p < score->GetPageCount(); ++p)
        if (CPage* page = score->GetPage(p)) AddDirtyRect(page->GetPaperRect(), p);
    if (document) document->InvalidatePanes();
    StartWaitCursor(false);
}

void CSelect::SelectByTime(int t1, int t2, int from, int to) {
    ClearAll();
    if (!score) return;
    t1 = std::max(t1, 0);
    t2 = std::min<int>(t2, score->GetTrackCount() - 1);
    lower[kExtentTrack] = std::int16_t(t1);
    upper[kExtentTrack] = std::int16_t(t2);
    for (int t = t1; t <= t2; ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            const std::int32_t start = tb->GetBarStart();
            ForEachItem(tb, [&](CBarItem* item) {
                if (item->IsNoteOrRawNote()) {
                    for (int h = 0; h < entry::HeadCount(item); ++h) {
                        const int at = start + item->GetPlayStart(h);
                        if (at >= from && at <= to) MarkItem(item, h, tb);
                    }
                } else if (item->IsData()) {
                    const int at = start + item->TimeField();
                    if (at >= from && at <= to) MarkItem(item, 0, tb);
                }
            });
        }
    if (document) document->InvalidatePanes();
}

void CSelect::SelectSpan(int t1, int b1, int p1, int t2, int b2, int p2, bool deselectOutside) {
    BindDocument();
    if (!score || score->GetTrackCount() <= 0 || score->GetBarCount() <= 0) return;
    const int firstTrack = std::max(0, std::min<int>(t1, lower[kExtentTrack]));
    const int lastTrack = std::min<int>(score->GetTrackCount() - 1, std::max<int>(t2, upper[kExtentTrack]));
    const int firstBar = std::max(0, std::min<int>(b1, lower[kExtentBar]));
    const int lastBar = std::min<int>(score->GetBarCount() - 1, std::max<int>(b2, upper[kExtentBar]));
    const long from = long(b1) * 65536 + p1, to = long(b2) * 65536 + p2;
    for (int t = firstTrack; t <= lastTrack; ++t)
        for (int b = firstBar; b <= lastBar; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            // Each item is marked or unmarked with the track bar current (as SelectItem and
            // DeselectItem make it): made current again only where something moved the current
            // records since; its place in the extent found once (each look-up of the system and
            // page goes through the bar's links, which cost more than marking the item).
            const CurrentRecords made = CurrentRecords::Now();
            const auto makeCurrent = [&] {
                if (!(CurrentRecords::Now() == made)) tb->SetCurrent();
            };
            std::optional<MarkPlace> place;
            RECT r;
            AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
            ++boxedCount;
            ForEachItem(tb, [&](CBarItem* item) {
                const long key = long(b) * 65536 + item->GetPosition();
                const bool inside = score->IsItemInShownVoice(item) && IsSelectable(item) && t >= t1 && t <= t2 &&
                                    key >= from && key <= to;
                if (inside) {
                    // An item already selected is counted once (the counts are renewed below).
                    makeCurrent();
                    if (!place) place = PlaceOf(tb);
                    MarkItemAt(item, kWhole, *place);
                } else if (deselectOutside && item->IsSelectedBit()) {
                    makeCurrent();
                    item->DeselectPart(kWhole);
                }
            });
        }
    // Items selected twice or deselected: the counts as the score holds them.
    Recount();
    if (document) document->InvalidatePanes();
}

void CSelect::SelectAtInsertionPoint() {
    BindDocument();
    if (!document || !score || score->GetTrackCount() <= 0 || score->GetBarCount() <= 0) return;
    const ScoreLocation& L = document->location;
    const bool shift = g_platform.shiftDown != 0, ctrl = g_platform.ctrlDown != 0;
    const int Ltime = int(L.time);
    int firstTrack = L.trackIndex, lastTrack = L.trackIndex;
    int firstBar = L.barIndex, lastBar = L.barIndex;
    int firstTime = -32767, lastTime = 32767;
    bool boxing = false, shiftDouble = false;
    if (!shift) {
        if (g_ui.clickCount == 2) {
            anchorPosition = 0;
            boxing = true;
        } else if (g_ui.clickCount == 1) {
            CTrkBar* tb = score->GetTrkBar(L.trackIndex, L.barIndex);
            if (L.item && AcceptsClick(L.item) && tb) {
                SelectItem(static_cast<CBarItem*>(L.item), kWhole, tb, true);
                Recount();
                return;
            }
            // No item hit, or one that takes no click selection: the bar of the insertion point.
        } else if (CLine* line = score->GetLine(L.systemIndex)) {
            firstBar = line->GetFirstBarIndex();
            lastBar = firstBar + line->GetBarCount() - 1;
        }
    } else {
        firstTrack = std::min<int>(anchorTrack, L.trackIndex);
        lastTrack = std::max<int>(anchorTrack, L.trackIndex);
        if (Before(anchorBar, anchorTime, L.barIndex, Ltime)) {
            firstBar = anchorBar, firstTime = anchorTime, lastBar = L.barIndex, lastTime = Ltime;
        } else {
            firstBar = L.barIndex, firstTime = Ltime, lastBar = anchorBar, lastTime = anchorTime;
        }
        if (g_ui.clickCount == 2) {
            shiftDouble = true;
            boxing = true;
            firstTime = -32767;
            lastTime = 32767;
            firstTrack = std::min<int>(lower[kExtentTrack], L.trackIndex);
            lastTrack = std::max<int>(upper[kExtentTrack], L.trackIndex);
            if (lower[kExtentBar] < L.barIndex) {
                firstBar = lower[kExtentBar];
                firstTime = lower[kExtentTime];
                lastBar = L.barIndex;
            } else if (L.barIndex < upper[kExtentBar]) {
                firstBar = L.barIndex;
                lastBar = upper[kExtentBar];
                lastTrack = upper[kExtentTrack];
            } else {
                firstBar = lastBar = L.barIndex;
            }
        }
    }
    const std::uint8_t routing = document->redrawIntoTask;
    if (!shiftDouble) {
        document->redrawIntoTask = 0;
        if (!ctrl) Reset();
    }
    const int Lposition = L.position;
    for (int t = 0; t < score->GetTrackCount(); ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            if (!tb) continue;
            const bool trackIn = t >= firstTrack && t <= lastTrack;
            if (boxing) {
                RECT r;
                if (trackIn && b >= firstBar && b <= lastBar) {
                    Box(tb, true);
                    AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
                    lower[kExtentTrack] = std::int16_t(std::min<int>(lower[kExtentTrack], t));
                    upper[kExtentTrack] = std::int16_t(std::max<int>(upper[kExtentTrack], t));
                    lower[kExtentBar] = std::int16_t(std::min<int>(lower[kExtentBar], b));
                    upper[kExtentBar] = std::int16_t(std::max<int>(upper[kExtentBar], b));
                } else if ((tb->GetFlags() & CTrkBar::kBoxedBit) && !ctrl) {
                    Box(tb, false);
                    AddDirtyRect(*tb->GetRect(&r), tb->GetPageIndex());
                }
            }
            ForEachItem(tb, [&](CBarItem* item) {
                if (!score->IsItemInShownVoice(item) || !IsSelectable(item)) return;
                const int time = item->TimeField();
                bool inside = trackIn && !Before(b, time, firstBar, firstTime) && !Before(lastBar, lastTime, b, time);
                if (inside && b == lastBar && time == lastTime) inside = item->PositionField() < Lposition;
                if (inside) {
                    SelectItem(item, kWhole, tb, true);
                } else if (item->IsSelectedBit() && !ctrl) {
                    DeselectItem(item, kWhole, tb, true);
                }
            });
        }
    Recount();
    document->redrawIntoTask = routing ? routing : 1;
}

void CSelect::ExtendToPoint(CBarItem* item) {
    BindDocument();
    if (!document || !score) return;
    const ScoreLocation& L = document->location;
    const bool shift = g_platform.shiftDown != 0;
    CLine* line = score->GetLine(L.systemIndex);
    const bool leftOfSystem = line && L.pointX < line->GetLeft();
    if (leftOfSystem && g_ui.clickCount == 2) {
        StartWaitCursor(true);
        SelectTracks(L.trackIndex, L.trackIndex, shift);
        StartWaitCursor(false);
        FlushDirtyRects();
        return;
    }
    if (g_ui.clickCount == 2) {
        SelectAtInsertionPoint();
        FlushDirtyRects();
        return;
    }
    if (itemCount == 0 && item) {
        if (AcceptsClick(item)) {
            const int part = g_model.hitPart >= 0 && item->IsNoteOrRawNote() ? g_model.hitPart : kWhole;
            SelectItem(item, part, score->GetTrkBar(L.trackIndex, L.barIndex), true);
            FlushDirtyRects();
        }
        return;
    }
    const int t1 = std::min<int>(anchorTrack, L.trackIndex), t2 = std::max<int>(anchorTrack, L.trackIndex);
    const long here = long(L.barIndex) * 65536 + L.position, anchor = long(anchorBar) * 65536 + anchorPosition;
    const auto boxedIn = [&](int track, int bar) {
        CTrkBar* tb = score->GetTrkBar(track, bar);
        return tb && (tb->GetFlags() & CTrkBar::kBoxedBit);
    };
    int b1 = L.barIndex, p1 = L.position, b2 = L.barIndex, p2 = L.position;
    if (here < anchor) {
        int firstBoxed, lastBoxed;
        if (GetSelectedBarRange(&firstBoxed, &lastBoxed) && L.barIndex < lastBoxed) {
            b2 = lastBoxed, p2 = 1024;
        } else {
            b2 = anchorBar, p2 = anchorPosition;
            if (boxedIn(t2, anchorBar)) p2 = 1024;
        }
    } else if (here > anchor) {
        b1 = anchorBar, p1 = boxedIn(t1, anchorBar) ? 0 : anchorPosition;
    }
    SelectSpan(t1, b1, p1, t2, b2, p2, true);
    FlushDirtyRects();
}
