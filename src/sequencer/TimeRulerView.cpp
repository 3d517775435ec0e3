// The time ruler: the column's time scale, bar numbers, the play position, range selection by
// a drag, the snap grid and the zoom of the time scale.
#include "sequencer/TimeRulerView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "framework/Arith.h"
#include "framework/CmdUI.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/Input.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/ChkBit.h"
#include "platform/RvqUtil.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/SplitterWndEx.h"

namespace {
// Draws numbered bars along a time axis and turns mouse, zoom and scroll input into changes of
// that axis. The view is set by origin_, the tick at the left edge, and zoom_, the pixels of a
// quarter; Pixels and Ticks convert lengths between the two units. Scrolling goes out through the
// splitter and comes back to OnScroll, which moves origin_, so the panes of the column move
// together. The play line and the drag band are drawn by inversion: inverting the same pixels
// again removes them, so this must happen before the origin, zoom or position they were drawn with
// changes.
constexpr long kBarTicks = 1920;  // one bar counted as four quarters when choosing the numbering step

// The high bit of the key state means held down, which makes the returned value negative.
bool RulerShiftHeld() { return fw::GetKeyState(VK_SHIFT) < 0; }
}  // namespace

long TimeGrid::Snap(long t) const {
    if (!on || size <= 0) return t;
    // For an even size this rounds to the nearest grid line, an exact half going down: with size
    // 120, tick 60 gives u 119 and so 0, tick 61 gives 120.
    const long u = t + size / 2 - 1;
    return u - (u % size);
}

CTimeRulerView::CTimeRulerView() {
    AddNotify(kZoomIn, CChkBit::kHilite, [this] { ZoomIn(); });
    AddNotify(kZoomOut, CChkBit::kHilite, [this] { ZoomOut(); });
    AddCommand(kSnapToGrid, [this] { ToggleSnap(); });
    fw::AddUpdateHandler(this, kZoomIn, [this](CCmdUI* ui) { ui->Enable(zoom_ < kMaxZoom); });
    fw::AddUpdateHandler(this, kZoomOut, [this](CCmdUI* ui) { ui->Enable(zoom_ > kMinZoom); });
    fw::AddUpdateHandler(this, kSnapToGrid, [this](CCmdUI* ui) {
        ui->Enable(GetZelDocument() != nullptr);
        ui->SetCheck(grid_.on ? 1 : 0);
    });
}

// A quarter takes zoom_ pixels, so at zoom 40 two quarters are 80 pixels. Ticks are narrowed to 32
// bits first.
int CTimeRulerView::Pixels(long ticks) const { return MulDiv(std::int32_t(ticks), zoom_, kQuarter); }

long CTimeRulerView::Ticks(int pixels) const { return MulDiv(pixels, kQuarter, zoom_); }

// The visible width in ticks; without a window it is 0, and a page scroll then moves nothing.
long CTimeRulerView::ClientTicks() const {
    RECT client{};
    if (IsWindow()) GetClientRect(&client);
    return Ticks(client.right - client.left);
}

// Repaints each pane of the column, not just this one, but leaves the scroll bars alone: the
// callers here run UpdateScrollBars afterwards, because the range depends on the visible ticks.
void CTimeRulerView::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, int(kMinZoom), int(kMaxZoom));
    if (CSplitterWndEx* splitter = GetSplitter()) {
        int row = 0, column = 0;
        GetRowColumn(&row, &column);
        for (int r = 0; r < splitter->GetRowCount(); ++r)
            if (CWnd* pane = splitter->GetPane(r, column)) pane->Invalidate();
    } else if (IsWindow()) {
        Invalidate();
    }
}

void CTimeRulerView::ZoomIn() {
    if (zoom_ >= kMaxZoom) return;
    // Rounding up makes even a small zoom grow by at least one: 10 becomes 12.5 and then 13. With
    // Shift held it goes straight to the limit.
    SetZoom(RulerShiftHeld() ? kMaxZoom : int(std::ceil(std::min(float(zoom_) * 1.25f, float(kMaxZoom)))));
    UpdateScrollBars();
}

void CTimeRulerView::ZoomOut() {
    if (zoom_ <= kMinZoom) return;
    // Rounding down likewise takes at least one off: 13 becomes 10.4 and then 10.
    SetZoom(RulerShiftHeld() ? kMinZoom : int(std::floor(std::max(float(zoom_) * 0.8f, float(kMinZoom)))));
    UpdateScrollBars();
}

void CTimeRulerView::ToggleSnap() {
    if (RulerShiftHeld()) {
        // With Shift the grid is edited instead of toggled; a false result leaves the switch as it
        // was.
        if (grid_.Edit(POINT{-1, -1})) grid_.on = true;
        return;
    }
    grid_.on = !grid_.on;
}

void CTimeRulerView::SetHScrollPos() {
    // The bar counts whole quarters while origin_ counts ticks, so an origin within a quarter
    // shows as that quarter's start.
    if (CScrollBar* bar = GetScrollBarCtrl(SB_HORZ)) bar->SetScrollPos(int(origin_ / kQuarter));
}

BOOL CTimeRulerView::OnScroll(UINT code, UINT pos, BOOL doScroll) {
    const long width = ClientTicks();
    long next = origin_;
    bool changed = false;
    // The low byte alone is looked at. A purely vertical code has 0xFF there, meets no case and
    // reports no movement.
    switch (code & 0xFF) {
    case SB_LINELEFT:
        if (origin_ == 0) break;
        next = std::max(0L, origin_ - kQuarter);
        changed = true;
        break;
    case SB_LINERIGHT:
        // Nothing stops this at the score's end; the line and page steps to the right may run past
        // it.
        next = origin_ + kQuarter;
        changed = true;
        break;
    case SB_PAGELEFT:
        if (origin_ >= width)
            next = origin_ - width;
        else if (origin_ > 0)
            next = 0;
        changed = next != origin_;
        break;
    case SB_PAGERIGHT:
        next = origin_ + width;
        changed = true;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb position is in quarters, as set in UpdateScrollBars, so a thumb scroll lands
        // on a quarter's start.
        next = long(pos) * kQuarter;
        changed = next != origin_;
        break;
    case SB_LEFT:
        next = 0;
        changed = next != origin_;
        break;
    case SB_RIGHT:
        next = GetZelDocument() ? GetZelDocument()->GetScoreLength() : 0;
        // The score's end comes to the left edge, not the right one.
        changed = next != origin_;
        break;
    default: break;
    }
    if (changed && doScroll) {
        origin_ = next;
        if (IsWindow()) {
            Invalidate();
            // Painting before returning means that a line inverted later falls on a picture drawn
            // with the new origin.
            UpdateWindow();
        }
        SetHScrollPos();
    }
    return changed ? TRUE : FALSE;
}

void CTimeRulerView::UpdateScrollBars() {
    // The ruler does not scroll vertically, so its row's bar is emptied and disabled; once
    // disabled it is not touched again.
    if (CScrollBar* bar = GetScrollBarCtrl(SB_VERT); bar && bar->IsWindowEnabled()) {
        bar->SetScrollRange(0, 0);
        bar->EnableWindow(FALSE);
    }
    if (CScrollBar* bar = GetScrollBarCtrl(SB_HORZ)) {
        const long length = GetZelDocument() ? GetZelDocument()->GetScoreLength() : 0;
        // The visible width is added to the length, so the score's end can reach the left edge:
        // 100 quarters with 20 visible give a range up to 120.
        bar->SetScrollRange(0, int(length / kQuarter + ClientTicks() / kQuarter));
        bar->SetScrollPos(int(origin_ / kQuarter));
    }
}

void CTimeRulerView::OnInitialUpdate() {
    origin_ = 0;
    playPosition_ = 0;
    UpdateScrollBars();
}

void CTimeRulerView::SetDocument(CZelDoc* doc) {
    CSplitterView::SetDocument(doc);
    // A new document starts at tick 0, with the range of its own length.
    OnInitialUpdate();
    if (IsWindow()) Invalidate();
}

void CTimeRulerView::OnSize(UINT type, int cx, int cy) {
    CSplitterView::OnSize(type, cx, cy);
    UpdateScrollBars();
}

void CTimeRulerView::OnUpdate(CView*, LPARAM hint, void* hintObject) {
    if (hint != kPlayPositionHint) {
        UpdateScrollBars();
        return;
    }
    // The position travels in the pointer's own value, which must not be dereferenced.
    const long p = long(reinterpret_cast<std::intptr_t>(hintObject));
    const long end = origin_ + ClientTicks();
    if (origin_ <= p && p < end) {
        // Positions on the same pixel column need no drawing. Otherwise the first inversion
        // removes the old line and the second draws the new one.
        if (Pixels(playPosition_ - origin_) != Pixels(p - origin_) && IsWindow()) {
            CClientDC dc(this);
            InvertPositionLine(dc, playPosition_);
            InvertPositionLine(dc, p);
        }
        playPosition_ = p;
    } else if (fw::GetKeyState(VK_SCROLL) & 1) {
        // Scroll Lock is on (the low bit is its toggle state), so the view stays put. The new
        // position is out of sight, and just the old line has to go.
        if (origin_ <= playPosition_ && playPosition_ < end && IsWindow()) {
            CClientDC dc(this);
            InvertPositionLine(dc, playPosition_);
        }
        playPosition_ = p;
    } else {
        // Stored before scrolling, because the repaint within OnScroll draws the line from
        // playPosition_. The scroll brings the position's quarter to the left edge.
        playPosition_ = p;
        if (CSplitterWndEx* splitter = GetSplitter())
            splitter->ScrollPanes(this, SB_THUMBPOSITION, -1, UINT(p / kQuarter), true);
    }
}

void CTimeRulerView::InvertPositionLine(CDC& dc, long p) {
    RECT client;
    GetClientRect(&client);
    const int x = Pixels(p - origin_);
    const RECT line{x, client.top, x + 1, client.bottom};
    dc.InvertRect(&line);
}

void CTimeRulerView::OnDraw(CDC* dc) {
    RECT clip;
    dc->GetClipBox(&clip);
    dc->FillSolidRect(&clip, GetSysColor(COLOR_BTNFACE));
    CZelDoc* doc = GetZelDocument();
    if (!doc || !doc->GetScore()) return;
    const int lineHeight = sequencer::LineHeight();
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    CFont* old = dc->SelectObject(sequencer::GraphicFont(sequencer::kFontA));
    const int digits = dc->GetTextExtent("0000", 4).cx;
    // At least 1, since a very small zoom could round a bar to 0 pixels and the next line divides
    // by it.
    const int bar = std::max(1, Pixels(kBarTicks));
    // The fewest bars whose width exceeds four digits: with digits 28 and bars of 10 pixels, 38 /
    // 10 gives 3, so a box is 30 wide.
    const int step = std::max(1, (digits + bar) / bar);
    const int bars = doc->GetScore()->GetBarCount();
    int number = 0, beat = 0, tick = 0;
    doc->BarBeatFromTime(origin_, &number, &beat, &tick);
    // Steps back to a bar that carries a number, so the numbers stay on the same bars while
    // scrolling: bar 8 with step 3 gives 7, from the series 1, 4, 7.
    int first = ((number - 1) / step) * step + 1;
    long t = doc->TimeFromBarBeat(first, 1, 0);
    const long right = origin_ + Ticks(clip.right);
    // Bars past the score's last have no time of their own: the numbering stops there.
    auto barTime = [&](int n) { return n > bars ? doc->GetScoreLength() : doc->TimeFromBarBeat(n, 1, 0); };
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    while (first >= 1 && t >= 0 && first <= bars && t < right) {
        const int next = first + step;
        const long tn = barTime(next);
        // The width comes from the bars' own times; kBarTicks serves to choose the step and does
        // not place anything.
        const RECT box{Pixels(t - origin_), lineHeight, Pixels(tn - origin_), 2 * lineHeight};
        for (int b = first + 1; b < next && b <= bars; ++b) {
            const int x = Pixels(barTime(b) - origin_);
            const RECT mark{x, lineHeight + lineHeight / 2, x + 1, box.bottom};
            dc->FillSolidRect(&mark, dark);
        }
        const std::string text = std::to_string(first);
        dc->TextOut(box.left + 1, lineHeight, text.c_str(), int(text.size()));
        sequencer::DrawRaisedEdge(*dc, box);
        first = next;
        t = tn;
    }
    if (old) dc->SelectObject(old);
    // The inversions come after the background and boxes, which would paint over them.
    if (origin_ <= playPosition_ && playPosition_ <= origin_ + ClientTicks()) InvertPositionLine(*dc, playPosition_);
    if (dragging_) InvertBand(*dc);
}

void CTimeRulerView::InvertBand(CDC& dc) {
    const int lineHeight = sequencer::LineHeight();
    const long from = std::max(0L, grid_.Snap(origin_ + Ticks(std::min(band_.left, band_.right))));
    const long to = grid_.Snap(origin_ + Ticks(std::max(band_.left, band_.right)));
    // Subtracts two converted positions, as OnLButtonDown does for the anchor, so both round
    // alike.
    int left = Pixels(from) - Pixels(origin_);
    if (left < 1) left = 0;
    const int right = Pixels(to) - Pixels(origin_);
    const RECT r{left, lineHeight, right, 2 * lineHeight};
    // A click without a drag has both ends on one place and shows no band.
    if (r.right > r.left) dc.InvertRect(&r);
}

void CTimeRulerView::ScrollColumn(int code) {
    if (CSplitterWndEx* splitter = GetSplitter()) splitter->ScrollPanes(this, code, -1, 0, true);
}

void CTimeRulerView::OnLButtonDown(UINT, POINT pt) {
    const int lineHeight = sequencer::LineHeight();
    // A drag starts in the second text line, where the boxes are: with a line height of 16, y from
    // 16 to 31.
    if (lineHeight <= 0 || pt.y / lineHeight != 1) return;
    const long t = grid_.Snap(origin_ + Ticks(pt.x));
    const int anchor = Pixels(t) - Pixels(origin_);
    band_.left = band_.right = anchor;
    band_.top = lineHeight;
    band_.bottom = 2 * lineHeight;
    dragging_ = 1;
    SetCapture();
    SetFocus();
}

void CTimeRulerView::OnMouseMove(UINT, POINT pt) {
    if (!dragging_) {
        if (CWnd::GetCapture() != this) fw::SetCursor(IDC_ARROW);
        return;
    }
    RECT client;
    GetClientRect(&client);
    {
        CClientDC dc(this);
        // Takes the band away while band_ and origin_ still hold the values from before this move.
        InvertBand(dc);
    }
    // Past either edge the column scrolls a line; the anchor keeps its tick.
    const long before = origin_;
    bool scrolled = false;
    // At origin 0 there is nothing further left to scroll to.
    if (pt.x < 0 && origin_ >= 1) {
        ScrollColumn(SB_LINELEFT);
        scrolled = true;
    } else if (pt.x > client.right) {
        ScrollColumn(SB_LINERIGHT);
        scrolled = true;
    }
    // band_ is in client pixels, so the anchor moves against the scroll: if the origin advances by
    // 40 pixels, an anchor at 100 goes to 60.
    band_.left += Pixels(before) - Pixels(origin_);
    band_.right = pt.x;
    {
        CClientDC dc(this);
        InvertBand(dc);
    }
    if (scrolled) DetectMouseHold(this, nullptr, kAutoScrollHoldMs);
}

void CTimeRulerView::OnLButtonUp(UINT flags, POINT pt) {
    if (!dragging_) {
        CSplitterView::OnLButtonUp(flags, pt);
        return;
    }
    const int left = std::min(band_.left, band_.right), right = std::max(band_.left, band_.right);
    const long start = origin_ + Ticks(left);
    // A drag past the left edge can give a negative tick, which counts as the score's start.
    const long t1 = start < 1 ? 0 : grid_.Snap(start);
    const long t2 = grid_.Snap(origin_ + Ticks(right));
    {
        CClientDC dc(this);
        InvertBand(dc);
    }
    if (CZelDoc* doc = GetZelDocument(); doc && doc->GetSelection()) {
        // Clearing comes before the test for a range, so a plain click drops the selection.
        doc->GetSelection()->ClearAll();
        if (t1 != t2) {
            const int track = doc->location.trackIndex;
            // The band's end is exclusive and the last tick passed is inclusive: a band from 0 to
            // 480 selects 0 to 479.
            doc->GetSelection()->SelectByTime(track, track, int(t1), int(t2 - 1));
            doc->SetSelectionView(this);
            CWnd* splitter = GetParent();
            // The frame is two parents up, with the splitter between.
            if (auto* frame = splitter ? dynamic_cast<CPianoRollViewFrame*>(splitter->GetParent()) : nullptr)
                frame->InvalidateOtherPanes(this);
        }
    }
    const int lineHeight = sequencer::LineHeight();
    RECT client;
    GetClientRect(&client);
    const RECT area{client.left, lineHeight, client.right, 2 * lineHeight};
    InvalidateRect(&area);
    EndDrag();
}

// Shared by the button's release and a cancelled drag. Capture is released just when this pane
// still holds it, and the invalidated area starts at the second text line, where the band lies.
void CTimeRulerView::EndDrag() {
    if (CWnd::GetCapture() == this) ReleaseCapture();
    if (dragging_) {
        RECT client;
        GetClientRect(&client);
        client.top = sequencer::LineHeight();
        InvalidateRect(&client);
    }
    dragging_ = 0;
    fw::SetCursor(IDC_ARROW);
}

// A cancelled drag leaves the selection as it was, since OnLButtonUp is what changes it.
void CTimeRulerView::OnCancelMode() {
    EndDrag();
    CSplitterView::OnCancelMode();
    if (CWnd* splitter = GetParent())
        if (CWnd* frame = splitter->GetParent()) frame->SetFocus();
}
