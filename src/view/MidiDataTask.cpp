// The edit a press makes in the value graph under a staff while the MIDI data box shows a kind.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "framework/Arith.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Window.h"
#include "model/Articulation.h"
#include "model/Bar.h"
#include "model/Data.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/MidiDataBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/ScoreLocation.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "view/PagePane.h"
#include "view/PenTask.h"
#include "view/ToolState.h"
#include "view/ViewGlobals.h"

namespace {
constexpr int kPollMs = 50;
// Each bar of the system has this many columns across its width, each holding the drawn row, with
// 0 for nothing drawn.
constexpr int kSlots = 1024;
constexpr int kHeadVelocity = 8;  // a head's velocity byte
constexpr int kHitReach = 2;      // a drawn value is hit within 2 pixels either way
constexpr int kStretchColor = 3, kEraseColor = 7;
constexpr int kTempoTrack = 0;
enum : int { kVelocityKind = 2, kDataControllerKind = 3, kAftertouchKind = 4, kPressureKind = 5, kBendKind = 6,
             kProgramKind = 7, kTempoKind = 8 };
constexpr std::uint8_t kTempoRecordBit = 0x02;  // bit 1 of a tempo mark's byte 16
constexpr int kTempoStepTicks = 6;  // a tempo drag takes a step at most every 6/60 s
constexpr int kEraseTicks = 5, kEraseTickReach = 2;  // the erase mark's ticks, 2 pixels either side

// The data item code of a kind (0: none).
int DataCodeOfKind(int kind) {
    // Velocities and tempos give 0 because they are not data items: the first live in note heads,
    // the second in tempo marks and expressions.
    switch (kind) {
    case kDataControllerKind: return CData::kController;
    case kAftertouchKind: return CData::kKeyAftertouch;
    case kPressureKind: return CData::kChannelPressure;
    case kBendKind: return CData::kPitchBend;
    case kProgramKind: return CData::kProgramChange;
    default: return 0;
    }
}

// Whether the record still lies, live, in the bar of a track's items or the bar's own.
bool StillLive(CTrkBar* trkBar, CBar* bar, const CBarItem* item) {
    bool found = false;
    if (trkBar)
        trkbar::ForEachLiveItem(trkBar, [&](CBarItem* it) { found = found || it == item; });
    if (!found && bar)
        if (CItemArray* own = bar->GetItemArray())
            for (int i = 0; i < own->GetCount() && !found; ++i) found = own->GetAt(i) == item;
    // The item is dereferenced only after its address was found in the bar, so a handle to an item
    // that is gone is rejected by the pointer comparison alone.
    return found && !item->IsRemoved();
}
}  // namespace

CMidiDataTask::~CMidiDataTask() { events.Free(); }

// The press must be in the coordinates Pointer returns, with the paper's origin added, because it
// is compared with item positions and later handed to PointerTo.
void CMidiDataTask::Start(CZelDoc* doc, CPagePane* from, POINT at) {
    Attach(doc, 6120);
    pane = from;
    press = at;
}

// barOffset counts from firstBar and must lie in 0 to barCount - 1. The pointer is good only after
// Perform has sized the buffer.
std::int16_t* CMidiDataTask::Slots(int barOffset) const {
    return static_cast<std::int16_t*>(events.GetData()) + std::size_t(barOffset) * kSlots;
}

// The mouse position is read with the pane's port pushed and then shifted by the paper's origin:
// 100 in the port with the paper at 40 gives 140. Without a page the press point is returned,
// which the loops see as no movement from the press.
POINT CMidiDataTask::Pointer() const {
    POINT p = press;
    CPage* page = pane && score ? score->GetPage(pane->GetPageNumber()) : nullptr;
    if (!page) return p;
    const RECT paper = page->GetPaperRect();
    CClientDC dc(pane);
    PushPort(&dc);
    GetPortMousePos(&p);
    PopPort();
    return POINT{p.x + paper.left, p.y + paper.top};
}

// Goes the other way from Pointer, from score to pane coordinates, with a small margin around the
// columns and the full height of the graph. For 200 to 210 with the paper at 40 the rectangle runs
// from 159 to 172.
void CMidiDataTask::Repaint(int left, int right) const {
    CPage* page = pane && score ? score->GetPage(pane->GetPageNumber()) : nullptr;
    if (!page) return;
    const RECT paper = page->GetPaperRect();
    const RECT r{left - paper.left - 1, rect.top - paper.top - 3, right - paper.left + 2, rect.bottom - paper.top + 2};
    pane->InvalidateRect(&r, FALSE);
}

void CMidiDataTask::PointerTo(POINT at) const {
    CPage* page = pane && score ? score->GetPage(pane->GetPageNumber()) : nullptr;
    if (!page) return;
    const RECT paper = page->GetPaperRect();
    CClientDC dc(pane);
    PushPort(&dc);
    SetPortMousePos(int(at.x - paper.left), int(at.y - paper.top));
    PopPort();
}

void CMidiDataTask::HidePointer() const {
    if (pane) ForceHideCursor();
}

// Pairs with HidePointer around each drag loop. The pointer returns to the press, since a value
// drag moves it without meaning a new place.
void CMidiDataTask::RestorePointer() const {
    if (!pane) return;
    ForceShowCursor();
    PointerTo(press);
}

// Tries three edits in turn: dragging a note head's velocity, dragging a value already drawn, and
// drawing a stretch over the graph. Each of the first two answers true when it has taken the
// press, even if nothing changed, and only a press neither takes starts a stretch.
bool CMidiDataTask::Perform() {
    undoable = 0;
    if (!document || !score) return false;
    ScoreLocation& at = document->location;
    CBar* bar = score->GetBar(at.barIndex);
    CTrkBar* trkBar = at.trkBar;
    kind = MidiDataBox().kind;
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!trkBar || !line || kind < kVelocityKind) return false;
    track = at.trackIndex;
    trkBar->GetRect(&rect);
    // ValueFromY and ShowEvent are used by all the edits below, so the box gets the graph's
    // rectangle before any of them runs.
    MidiDataBox().SetRange(rect);
    firstBar = line->GetFirstBarIndex();
    barCount = std::min<int>(line->GetBarCount(), score->GetBarCount() - firstBar);
    if (barCount <= 0) return false;
    // An item of an earlier bar may reach into this system, so the handle search must start there.
    // With firstBar 10, a bar 6 whose longest span is 4 just reaches it and moves walkStart to 6.
    // The loop goes on down to bar 0, because a still earlier bar may hold a longer item.
    walkStart = firstBar;
    for (int b = firstBar - 1; b >= 0; --b)
        if (CBar* earlier = score->GetBar(b); earlier && b + rec::Get<std::int16_t>(earlier, CBar::kLongestItemSpan) >= firstBar)
            walkStart = b;
    // The staff's bars are saved before any edit touches them. Edits outside this range, or in a
    // bar's own items, make their own save first.
    if (!SaveTrackBarRange(track, firstBar, track, firstBar + barCount - 1)) ThrowOutOfMemory();
    // The slots have to start at 0, because 0 is how the later passes recognise a column that was
    // not drawn.
    if (!events.Resize(std::uint32_t(barCount) * kSlots * sizeof(std::int16_t), true)) ThrowOutOfMemory();
    for (int b = firstBar; b < firstBar + barCount; ++b)
        if (CTrkBar* tb = score->GetTrkBar(track, b)) AddItemRect(tb);

    const bool erase = g_toolState.tool == ToolState::kErase;
    if (kind == kVelocityKind && !erase && !g_view.straightLine && DragHeadVelocity()) {
    } else if (!DragItem()) {
        // The old items go before the new ones are written; in the other order RemoveStretch would
        // take the fresh items too. With the erase tool the work ends after the removal.
        DrawStretch();
        RemoveStretch();
        if (!erase) {
            if (kind == kVelocityKind)
                ApplyVelocities();
            else
                WriteStretch();
        }
    }
    undoable = changed;
    return changed != 0;
}

bool CMidiDataTask::DragHeadVelocity() {
    ScoreLocation& at = document->location;
    CTrkBar* trkBar = at.trkBar;
    CBar* bar = trkBar->GetBar();
    if (!bar) return false;
    const int width = std::max(3, bar->ScaleToView(3));
    std::uint8_t* hit = nullptr;
    int hitX = 0, hitTime = 0;
    // The walk has no early exit, so once a head is hit the remaining items return at once and the
    // first hit is kept.
    trkbar::ForEachLiveItem(trkBar, [&](CBarItem* item) {
        if (hit || !item->IsNoteOrRawNote() || !score->IsVoiceShown(item->VoiceField())) return;
        for (int k = 0; k < entry::HeadCount(item) && !hit; ++k) {
            std::uint8_t* head = entry::HeadAt(item, k);
            // A head is placed at the time it plays, its item's time plus its own play offset, so
            // heads of one chord can sit at different columns.
            const int time = item->TimeField() + rec::Get<std::int16_t>(head, entry::kHeadPlayOffset);
            const int x = bar->TickToLinearX(time);
            // Only the column is tested. A press at any height above or below the drawn value
            // takes the head.
            if (press.x >= x && press.x <= x + width) {
                hit = head;
                hitX = x;
                hitTime = time;
            }
        }
    });
    if (!hit) return false;
    const int before = hit[kHeadVelocity];
    int v = before;
    bool moved = false;
    POINT last = press;
    at.bar = bar;
    at.barIndex = std::int16_t(bar->GetIndex());
    at.time = hitTime;
    HidePointer();
    while (pane && fw::MouseLoopStep(kPollMs)) {
        const POINT p = Pointer();
        if (p.x == last.x && p.y == last.y) continue;
        moved = true;
        // Each poll moves the velocity by one in the pointer's direction, however far it went:
        // from 64, a jump of 20 pixels upwards gives 65. A sideways move leaves the value but
        // still counts as a drag.
        const int next = std::clamp(v + (p.y < last.y ? 1 : p.y > last.y ? -1 : 0), 1, 127);
        last = p;
        if (next == v) continue;
        v = next;
        hit[kHeadVelocity] = std::uint8_t(v);
        MidiDataBox().ShowEvent(at, 0, 0, v);
        Repaint(hitX, hitX + width);
    }
    RestorePointer();
    // A click without any movement sets the velocity from the height of the press instead.
    if (!moved) v = std::clamp(MidiDataBox().ValueFromY(press.y), 1, 127);
    hit[kHeadVelocity] = std::uint8_t(v);
    MidiDataBox().ShowEvent(at, 0, 0, v);
    Repaint(hitX, hitX + width);
    // The final value is compared with the first one, so a drag that comes back to its start is no
    // change.
    changed = v != before;
    return true;
}

// Runs the drag loop for one value, handing each new value to store so the graph shows it at once,
// and returns the last one. The caller compares that with the old value to decide whether anything
// changed.
int CMidiDataTask::DragValue(int x, int value, int low, int high, const std::function<void(int)>& store) {
    int v = value;
    POINT last = press;
    ScoreLocation& at = document->location;
    HidePointer();
    while (pane && fw::MouseLoopStep(kPollMs)) {
        const std::int32_t began = GetTicks();
        const POINT p = Pointer();
        int step = 0;
        if (kind == kTempoKind) {
            // The tempo step grows with the square of the distance and keeps its sign through abs:
            // 2 pixels up give 4, 3 pixels up give 36, 3 pixels down give -36.
            const int d = last.y - p.y;
            step = d * std::abs(d) * (std::abs(d) > 2 ? 4 : 1);
        } else {
            step = p.y < last.y ? 1 : p.y > last.y ? -1 : 0;
        }
        last = p;
        if (step == 0) continue;
        // Each step is measured from the press: the pointer goes back there.
        PointerTo(press);
        last = press;
        const int next = std::clamp(v + step, low, high);
        if (next == v) continue;
        v = next;
        store(v);
        MidiDataBox().ShowEvent(at, 0, 0, v);
        Repaint(x - 3, x + 3);
        // Only what is left of the interval is waited for: if the step itself took 2 ticks, 4 more
        // follow.
        if (kind == kTempoKind)
            if (const std::int32_t left = kTempoStepTicks - (GetTicks() - began); left > 0) WaitTicks(left);
    }
    RestorePointer();
    return v;
}

// Looks for a drawn value near the press and drags or removes it according to the kind. Once a
// handle has matched and its track is found the answer is true, even when the item cannot be
// edited here, so that no stretch is drawn over it.
bool CMidiDataTask::DragItem() {
    const bool erase = g_toolState.tool == ToolState::kErase;
    const int end = firstBar + barCount;
    DataHandle found;
    for (const DataHandle& h : DataHandles()) {
        CBar* b = h.trkBar ? h.trkBar->GetBar() : nullptr;
        // The range begins at walkStart, not firstBar, so an item that starts in an earlier bar
        // can be taken by the part of it drawn here.
        if (!b || b->GetIndex() < walkStart || b->GetIndex() >= end) continue;
        if (std::abs(h.x - press.x) > kHitReach || std::abs(h.y - press.y) > kHitReach) continue;
        if (!StillLive(h.trkBar, b, h.item)) continue;
        // MIDI data items take no drag: a stretch drawn over them replaces them.
        if (h.item->IsData()) continue;
        found = h;
        break;
    }
    if (!found.item) return false;
    CBarItem* item = found.item;
    CTrkBar* trkBar = found.trkBar;
    CBar* bar = trkBar->GetBar();
    ScoreLocation& at = document->location;
    // The value pressed may lie in another bar than the item itself, as with the end of a spanning
    // item. The location follows the value, while the save below uses the bar that owns the item.
    at.bar = found.bar ? found.bar : bar;
    at.barIndex = std::int16_t(at.bar->GetIndex());
    at.trkBar = trkBar;
    at.time = found.bar ? found.tick : item->TimeField();
    int hitTrack = -1;
    // The handle carries no track number, so the track is found by looking for the same CTrkBar at
    // this bar index. It need not be the track that was pressed.
    for (int t = 0; t < score->GetTrackCount() && hitTrack < 0; ++t)
        if (score->GetTrkBar(t, bar->GetIndex()) == trkBar) hitTrack = t;
    if (hitTrack < 0) return false;
    // This bar may be on another track or before firstBar, outside the range Perform saved, so it
    // is saved here before the edit.
    if (!SaveTrackBar(hitTrack, bar->GetIndex())) ThrowOutOfMemory();
    AddItemRect(trkBar);
    const auto remove = [&] {
        item->MarkRemoved();
        changed = 1;
    };

    if (kind == kTempoKind) {
        // Tempo is edited on the first track only.
        if (hitTrack != kTempoTrack) return true;
        if (item->IsTempo()) {
            // A tempo mark is kept among the bar's own items, which saving a track's bar does not
            // stand in for.
            if (!SaveBar(bar->GetIndex())) ThrowOutOfMemory();
            auto* tempo = static_cast<CTempo*>(item);
            if (erase) return remove(), true;
            const int before = tempo->GetValue();
            const int v = DragValue(found.x, before, CTempo::kMinTempo, CTempo::kMaxTempo, [tempo](int n) { tempo->SetValue(n); });
            tempo->SetValue(v);
            changed = changed || v != before;
        } else if (item->IsExpression() && CExpression::Of(item)->IsKind1()) {
            CExpression* e = CExpression::Of(item);
            if (erase) return remove(), true;
            const int start = e->GetStartTempo(), stop = e->GetEndTempo();
            // Element 1 is the end tempo and any other element the start. The store keeps the
            // opposite end at the value read before the drag.
            const int before = found.element == 1 ? stop : start;
            const auto store = [e, start, stop, &found](int n) {
                if (found.element == 1)
                    e->SetTempi(start, n);
                else
                    e->SetTempi(n, stop);
            };
            const int v = DragValue(found.x, before, CTempo::kMinTempo, CTempo::kMaxTempo, store);
            store(v);
            changed = changed || v != before;
        }
        return true;
    }

    if (!score->IsVoiceShown(item->VoiceField()) || item->IsHidden()) return true;
    // The item answers for the controller it sends (a slur or a graphic at the end pressed) and
    // the velocity it sets.
    const bool spanning = item->IsSlur() || item->IsGraphic();
    if (kind == kDataControllerKind && item->GetPlaybackController(found.element) != MidiDataBox().controller) return true;
    // A negative playback value means the item sets no velocity.
    if (kind == kVelocityKind && item->GetPlaybackValue(found.element) < 0) return true;
    if (kind != kDataControllerKind && kind != kVelocityKind) return true;
    if (spanning) {
        std::uint8_t* setting = SpanPlaybackSetting(*item);
        if (erase || !setting) return true;
        // The velocity word serves both ends; a controller value is the end's own byte.
        const int at = kind == kVelocityKind ? MarkPlayback::kVelocityWord : MarkPlayback::kControllerValueByte + found.element;
        // The two settings differ in width, a 16-bit word for the velocity and one byte for the
        // controller value, so reading and writing both have to choose by kind.
        const auto store = [setting, at, this](int n) {
            if (kind == kVelocityKind)
                rec::Put<std::int16_t>(setting, std::size_t(at), std::int16_t(n));
            else
                setting[at] = std::uint8_t(n);
        };
        const int before = kind == kVelocityKind ? rec::Get<std::int16_t>(setting, std::size_t(at)) : setting[at];
        const int v = DragValue(found.x, before, 1, 127, store);
        store(v);
        changed = changed || v != before;
    } else if (item->IsDynamic() || item->IsExpression() || item->IsSymbol()) {
        if (erase) return remove(), true;
        const int before = item->GetValue();
        const int v = DragValue(found.x, before, 1, 127, [item](int n) { item->SetValue(n); });
        item->SetValue(v);
        changed = changed || v != before;
    } else if (item->IsCresc() && !erase) {
        auto* hairpin = static_cast<CCresc*>(item);
        const int element = found.element;
        const int before = hairpin->GetCurveValue(element);
        const int v = DragValue(found.x, before, 1, 127, [hairpin, element](int n) { hairpin->SetCurveValue(element, n); });
        hairpin->SetCurveValue(element, v);
        changed = changed || v != before;
    }
    return true;
}

// Follows the pointer until the button is released, drawing on the pane and noting the row of each
// column passed in the slots. The range lowKey to highKey widens with it, also with the erase
// tool, because RemoveStretch works from that range alone.
void CMidiDataTask::DrawStretch() {
    const bool erase = g_toolState.tool == ToolState::kErase;
    const bool straight = g_view.straightLine != 0;
    CBar* first = score->GetBar(firstBar);
    CLine* line = first ? first->GetLine() : nullptr;
    if (!line) return;
    const int left = first->GetLeft();
    const int right = score->GetBar(firstBar + barCount - 1)->GetRight();
    CPage* page = score->GetPage(line->GetPageIndex());
    CStaff* staff = line->GetStaff(track);
    ScoreLocation& at = document->location;
    // The slot of x in its bar of the system gets the row (nothing with the erase tool); the
    // drawn key range widens. Answers the bar, null for an x outside the system's bars.
    const auto record = [&](int x, int y) -> CBar* {
        for (int off = 0; off < barCount; ++off) {
            CBar* b = score->GetBar(firstBar + off);
            // The right edge is excluded, so an x on a shared bar line belongs to the later bar.
            if (x < b->GetLeft() || x >= b->GetRight()) continue;
            const int slot = std::clamp<int>(b->LinearXToFraction(x), 0, kSlots - 1);
            // The bar offset sits above the slot, so keys compare in playing order across bars:
            // offset 2 with slot 100 gives 131172.
            const int key = off * 65536 + slot;
            lowKey = std::min(lowKey, key);
            highKey = std::max(highKey, key);
            // A row of 0 or less is kept as 1, since 0 would read as not drawn.
            if (!erase) Slots(off)[slot] = std::int16_t(std::max(1, y));
            return b;
        }
        return nullptr;
    };
    const auto show = [&](int x, int y) {
        if (CBar* b = record(x, y)) {
            at.bar = b;
            at.barIndex = std::int16_t(b->GetIndex());
            at.pointX = x;
            at.pointY = y;
            MidiDataBox().ShowEvent(at, 1, 1);
        }
    };
    // What one pointer step draws: the columns x1..x2 filled from y to the base, erase marks
    // over them, or the rubber line from the press (drawn inverted, so drawing it again takes it
    // away).
    struct Stroke {
        enum Kind { kFill, kErase, kRubber } kind;
        int x1, x2, y, base, top, bottom, tickStep;
        POINT from;
    };
    const auto draw = [&](Stroke s) {
        if (!page) return;
        // The callback captures nothing; the stroke reaches it through the argument pointer.
        page->DrawInPane(nullptr, [](CScoreItem*, void* arg) {
            const Stroke& s = *static_cast<const Stroke*>(arg);
            CArtist* a = g_draw.artist;
            if (!a) return 0;
            a->PushColor();
            if (s.kind == Stroke::kRubber) {
                a->SetROP2(R2_NOT);
                a->Line(s.from.x, s.from.y, s.x2, s.y);
                a->SetCopyMode();
            } else {
                a->SetColor(s.kind == Stroke::kErase ? kEraseColor : kStretchColor);
                const int middle = (s.top + s.bottom) / 2;
                // The pointer may have moved left, so the columns are ordered before the loop.
                for (int x = std::min(s.x1, s.x2); x <= std::max(s.x1, s.x2); ++x) {
                    if (s.kind == Stroke::kFill) {
                        a->Line(x, s.y, x, s.base);
                        continue;
                    }
                    // The erase mark: the column over the graph and five short ticks, one
                    // staff step apart, about its middle.
                    a->Line(x, s.top, x, s.bottom);
                    for (int t = 0; t < kEraseTicks; ++t) {
                        const int row = std::clamp(middle + (t - kEraseTicks / 2) * s.tickStep, s.top, s.bottom);
                        a->Line(x - kEraseTickReach, row, x + kEraseTickReach + 1, row);
                    }
                }
            }
            a->PopColor();
            return 1;
        }, &s);
    };
    const int height = int(rect.bottom - rect.top);
    // Bends are drawn from the middle of the graph, so the fill goes up or down from there. A
    // graph 128 high with its bottom at 300 has its base at 236.
    const int base = kind == kBendKind ? int(rect.bottom) - height / 2 : int(rect.bottom);
    const int tickStep = std::max(1, staff ? staff->HalfSpacesToPixels(1) : 1);
    const auto clampPoint = [&](POINT p) {
        // The right limit is one less than the last bar's edge because record leaves that edge
        // out.
        return POINT{std::clamp<int>(p.x, left, right - 1), std::clamp<int>(p.y, rect.top, rect.bottom)};
    };
    const POINT start = clampPoint(press);
    const Stroke::Kind kindOfStroke = straight ? Stroke::kRubber : erase ? Stroke::kErase : Stroke::kFill;
    const auto stroke = [&](int x1, int x2, int y) {
        draw({kindOfStroke, x1, x2, y, base, int(rect.top), int(rect.bottom), tickStep, start});
    };
    POINT previous = start;
    show(start.x, start.y);
    // With the straight line this first, zero-length line matters: the loop begins each step by
    // drawing the previous line again to take it away, and needs one to start from.
    stroke(start.x, start.x, start.y);
    while (pane && fw::MouseLoopStep(kPollMs)) {
        const POINT now = clampPoint(Pointer());
        if (now.x == previous.x && now.y == previous.y) continue;
        if (straight) {
            stroke(previous.x, previous.x, previous.y);  // the last rubber line goes
            stroke(now.x, now.x, now.y);
        } else {
            stroke(previous.x, now.x, now.y);
        }
        // Only the pointer's own column is noted, although the stroke filled all columns since the
        // last poll. The gaps are closed later: ApplyVelocities interpolates over them, and
        // WriteStretch takes the nearest drawn row to the left.
        show(now.x, now.y);
        previous = now;
    }
    // The release point becomes the document's place in the score.
    score->LocatePoint(previous.x, previous.y, &at);
    if (!straight) return;
    // One more inverted drawing clears the last rubber line from the pane.
    stroke(previous.x, previous.x, previous.y);
    // The line from the press to the release: every column between them takes its row.
    POINT a = start, b = previous;
    if (b.x < a.x) std::swap(a, b);
    for (int x = a.x; x <= b.x; ++x)
        record(x, std::clamp<int>(Interpolate(a.x, a.y, b.x, b.y, x), rect.top, rect.bottom));
}

// Marks as removed the items of the shown kind whose time falls within the drawn key range. An
// empty range, with lowKey above highKey, means nothing was drawn.
void CMidiDataTask::RemoveStretch() {
    if (lowKey > highKey) return;
    const int code = DataCodeOfKind(kind);
    const ScoreLocation& at = document->location;
    for (int off = 0; off < barCount; ++off) {
        CBar* bar = score->GetBar(firstBar + off);
        const auto inRange = [&](CBarItem* item) {
            // The key is formed as in DrawStretch, so a range over a bar line works without a
            // special case. From slot 900 of one bar to slot 50 of the next it runs from 900 to
            // 65586, and an item at slot 20 of the second, key 65556, is inside.
            const int key = off * 65536 + std::clamp<int>(bar->TickToLinearFraction(item->TimeField()), 0, kSlots - 1);
            return key >= lowKey && key <= highKey;
        };
        if (kind == kTempoKind) {
            if (track != kTempoTrack) continue;
            CItemArray* own = bar->GetItemArray();
            for (int i = 0; own && i < own->GetCount(); ++i) {
                auto* item = static_cast<CBarItem*>(own->GetAt(i));
                if (!item || item->IsRemoved() || !item->IsTempo() || !inRange(item)) continue;
                // Perform saved only the track's bars, so the bar's own items are saved before the
                // first mark is removed.
                if (!SaveBar(bar->GetIndex())) ThrowOutOfMemory();
                item->MarkRemoved();
                changed = 1;
            }
            continue;
        }
        // Velocities have no items to remove; ApplyVelocities changes the heads in place.
        if (code == 0) continue;
        CTrkBar* trkBar = score->GetTrkBar(track, firstBar + off);
        if (!trkBar) continue;
        trkbar::ForEachLiveItem(trkBar, [&](CBarItem* item) {
            if (item->TypeCode() != code || !inRange(item)) return;
            // Unless all voices are chosen only the location's voice is cleared, and for
            // controllers only items with the controller number the box shows.
            if (!at.allVoices && item->VoiceField() != at.voice) return;
            if (code == CData::kController && static_cast<CData*>(item)->GetDataByte1() != MidiDataBox().controller) return;
            item->MarkRemoved();
            changed = 1;
        });
    }
}

// Fills the undrawn columns of each bar touched, then gives each head in the stretch the velocity
// of the row at its playing time.
void CMidiDataTask::ApplyVelocities() {
    if (lowKey > highKey) return;
    const ScoreLocation& at = document->location;
    MidiDataBoxState& box = MidiDataBox();
    for (int off = 0; off < barCount; ++off) {
        std::int16_t* slots = Slots(off);
        int firstDrawn = -1, lastDrawn = -1;
        for (int s = 0; s < kSlots; ++s)
            if (slots[s] != 0) {
                if (firstDrawn < 0) firstDrawn = s;
                lastDrawn = s;
            }
        if (firstDrawn < 0) continue;
        // The first and last rows are carried to the bar's edges. In a stretch across a bar line
        // the columns between the last one drawn and the line are inside the key range, so heads
        // there need a row.
        for (int s = 0; s < firstDrawn; ++s) slots[s] = slots[firstDrawn];
        for (int s = firstDrawn, prev = firstDrawn; s <= lastDrawn; ++s) {
            if (slots[s] == 0) continue;
            // Each gap is filled in a straight line between its neighbours: rows 100 at slot 10
            // and 120 at slot 14 put 110 at slot 12. In the first round s equals prev and the loop
            // does nothing.
            for (int g = prev + 1; g < s; ++g)
                slots[g] = std::int16_t(slots[prev] + MulDiv(slots[s] - slots[prev], g - prev, s - prev));
            prev = s;
        }
        for (int s = lastDrawn + 1; s < kSlots; ++s) slots[s] = slots[lastDrawn];
        CBar* bar = score->GetBar(firstBar + off);
        CTrkBar* trkBar = score->GetTrkBar(track, firstBar + off);
        if (!bar || !trkBar) continue;
        trkbar::ForEachLiveItem(trkBar, [&](CBarItem* item) {
            if (!item->IsNoteOrRawNote()) return;
            if (!at.allVoices && item->VoiceField() != at.voice) return;
            for (int k = 0; k < entry::HeadCount(item); ++k) {
                std::uint8_t* head = entry::HeadAt(item, k);
                const int time = item->TimeField() + rec::Get<std::int16_t>(head, entry::kHeadPlayOffset);
                const int slot = std::clamp<int>(bar->TickToLinearFraction(time), 0, kSlots - 1);
                const int key = off * 65536 + slot;
                // The filled columns reach beyond what was drawn, so this check keeps heads
                // outside the stretch unchanged.
                if (key < lowKey || key > highKey) continue;
                // The velocity stays at 1 or more, as a MIDI note-on with velocity 0 acts as a
                // note-off.
                const int v = std::clamp(box.ValueFromY(slots[slot]), 1, 127);
                if (head[kHeadVelocity] != v) changed = 1;
                head[kHeadVelocity] = std::uint8_t(v);
            }
        });
    }
}

// Turns the drawn rows into new tempo marks or data items, bar by bar: it finds the drawn ticks,
// derives a spacing from the box's density, and inserts an item wherever the value changes.
void CMidiDataTask::WriteStretch() {
    if (lowKey > highKey) return;
    if (kind == kTempoKind && track != kTempoTrack) return;
    MidiDataBoxState& box = MidiDataBox();
    const int code = DataCodeOfKind(kind);
    // Density 100 allows an item at every tick, density 1 one at every 100 ticks.
    const int gap = 101 - box.density;
    const ScoreLocation& at = document->location;
    bool wrote = false;
    for (int off = 0; off < barCount; ++off) {
        CBar* bar = score->GetBar(firstBar + off);
        CTrkBar* trkBar = score->GetTrkBar(track, firstBar + off);
        if (!bar || !trkBar) break;
        const std::int16_t* slots = Slots(off);
        const int length = bar->GetLength();
        int first = -1, last = -1, count = 0, counted = 0;
        for (int t = 0; t < length; ++t) {
            if (slots[std::clamp<int>(bar->TickToLinearFraction(t), 0, kSlots - 1)] == 0) continue;
            if (first < 0) first = t;
            last = t;
            // Counts how many drawn ticks lie at least gap apart; the count sets the spacing
            // below.
            if (count == 0 || t - counted >= gap) {
                ++count;
                counted = t;
            }
        }
        if (first < 0) continue;
        // With ticks 0 to 479 drawn and a gap of 48 the count is 10, and the step 479 / 11, about
        // 43.5. The lower limit of 1 also keeps the loop below moving when a single tick was drawn
        // and the quotient is 0.
        double step = std::max(1.0, double(last - first) / double(count + 1));
        // A longer tempo stretch steps by half beats and starts on one: with a beat of 240 ticks,
        // a first tick of 250 moves back to 240. The limit of 1 keeps the remainder from dividing
        // by zero.
        if (kind == kTempoKind && last - first >= 60) {
            const int half = std::max(1, bar->GetBeatLength() / 2);
            step = half;
            first -= first % half;
        }
        bool any = false;
        int before = 0;
        for (double t = first; t <= last + step / 2; t += step) {
            const int tick = int(t);
            int row = 0;
            // A fast pointer leaves columns undrawn, so the search goes left to the nearest drawn
            // one. With none on the left the tick is skipped.
            for (int s = std::clamp<int>(bar->TickToLinearFraction(tick), 0, kSlots - 1); s >= 0 && row == 0; --s)
                row = slots[s];
            if (row == 0) continue;
            const int v = box.ValueFromY(row);
            // A value equal to the one just written adds no item. The flag any lets the bar's
            // first value through even when it is 0, the starting value of before.
            if (any && v == before) continue;
            any = true;
            before = v;
            if (kind == kTempoKind) {
                alignas(8) std::uint8_t buffer[256] = {};
                // Tempo marks hold a hundred times the graph's value: 120 becomes 12000.
                CTempo* tempo = MakeTempoItem(buffer, v * 100);
                buffer[16] &= std::uint8_t(~kTempoRecordBit);
                tempo->SetTimeField(std::int16_t(tick));
                tempo->SetPositionField(bar->TickToFraction(tick, false));
                tempo->SetValue(v * 100);
                // As in RemoveStretch, the bar's own items need a save of their own before they
                // change.
                if (!SaveBar(bar->GetIndex())) ThrowOutOfMemory();
                if (!bar->InsertItemSorted(tempo)) ThrowOutOfMemory();
            } else {
                alignas(8) std::uint8_t buffer[CBarItem::kSize] = {};
                CData* data = CData::Construct(buffer);
                ConstructClass(code, data);
                // For a controller the first data byte is the controller number, which
                // RemoveStretch compares when it looks for items to replace.
                if (code == CData::kController) data->SetDataByte1(box.controller);
                data->SetValue(v);
                // A data item's position field holds its two data bytes.
                data->SetTimeField(std::int16_t(tick));
                // New items go into the location's one voice, even when RemoveStretch cleared the
                // stretch in all voices.
                data->SetVoice(at.voice);
                if (!trkBar->InsertCopy(data)) ThrowOutOfMemory();
            }
            wrote = true;
            changed = 1;
        }
    }
    // The bars are recalculated once, after the last insertion, and not at all when nothing was
    // written.
    if (wrote) score->RecalcBars(false);
}
