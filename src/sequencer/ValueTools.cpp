// The controller lane's mouse tools.
#include "sequencer/ValueTools.h"

#include <algorithm>
#include <cstdlib>

#include "framework/Cursor.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Window.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/RvqUtil.h"
#include "sequencer/ControllerView.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/SplitterWndEx.h"

namespace {
// Null for a null view or a window of another class, so the tools test the result before using it.
CControllerView* Lane(CWnd* view) { return dynamic_cast<CControllerView*>(view); }

bool Captured(CWnd* view) { return view && CWnd::GetCapture() == view; }

void ReleaseValueView(CWnd* view) {
    if (Captured(view)) ReleaseCapture();
}

int ClientWidth(CWnd* view) {
    RECT client{};
    if (view && view->IsWindow()) view->GetClientRect(&client);
    return int(client.right);
}

int ClientHeight(CWnd* view) {
    RECT client{};
    if (view && view->IsWindow()) view->GetClientRect(&client);
    return int(client.bottom);
}

void ShowPosition(CControllerView* lane, int x, int y) {
    if (lane) lane->ShowPositionText(lane->GetLeftTime() + lane->XToTicks(x), lane->ValueAtRow(y));
}

// The corners may come in any order and both ends are painted: FillSolidRect leaves out the right
// and bottom edges, hence the + 1. Columns 10 and 7 give a rectangle from 7 to 11, which covers
// four columns.
void FillColumns(CWnd* view, int x1, int x2, int y1, int y2, COLORREF c) {
    if (!view || !view->IsWindow()) return;
    CClientDC dc(view);
    const RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    dc.FillSolidRect(&r, c);
}

// R2_NOT inverts the pixels, so drawing the same line a second time takes it off again. An end at
// kUnset draws nothing, which lets callers take off the previous line before there is one.
void InvertLine(CWnd* view, POINT from, POINT to, int width) {
    if (!view || !view->IsWindow() || from.x == CValueTool::kUnset || to.x == CValueTool::kUnset) return;
    CClientDC dc(view);
    CPen pen(PS_SOLID, width, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    const int mode = dc.SetROP2(R2_NOT);
    dc.MoveTo(int(from.x), int(from.y));
    dc.LineTo(int(to.x), int(to.y));
    dc.SetROP2(mode);
    // The old pen goes back before pen is destroyed, since a GDI object must not be deleted while
    // it is selected into a DC.
    dc.SelectObject(old);
}
}  // namespace

// --- select -----------------------------------------------------------------------------------------

CValueToolSelect::CValueToolSelect() : CValueTool(IDC_ARROW) {}

void CValueToolSelect::InvertBand(CWnd* view) const {
    sequencer::InvertOutline(view, RECT{anchor_.x, anchor_.y, current_.x, current_.y}, 1);
}

void CValueToolSelect::OnButtonDown(CWnd* view, UINT flags, int x, int y) {
    CControllerView* lane = Lane(view);
    CZelDoc* doc = lane ? lane->GetZelDocument() : nullptr;
    CSelect* select = doc ? doc->GetSelection() : nullptr;
    if (!lane || !select) return;
    CControllerView::ValueHit hit;
    if (lane->HitTestValue(POINT{x, y}, &hit)) {
        // In the velocity lane a hit stands for one head of the note, elsewhere for the whole
        // item.
        const int part = lane->GetType() == lane::kVelocity ? hit.index : CSelect::kWhole;
        if (flags & (MK_SHIFT | MK_CONTROL)) {
            // Shift or Ctrl toggles. In the velocity lane the hit head must be selected as well as
            // the item's bit set for the click to deselect; otherwise the click adds the head.
            bool selected = hit.item->IsSelectedBit();
            if (selected && lane->GetType() == lane::kVelocity)
                selected = static_cast<CRawNote*>(hit.item)->Head(hit.index)->IsSelected();
            if (selected)
                select->DeselectItem(hit.item, part, hit.trkBar, false);
            else if (lane->GetScore()->IsVoiceShown(hit.item->VoiceField()))
                select->SelectItem(hit.item, part, hit.trkBar, false);
            lane->InvalidateItem(hit.item, hit.index, hit.barStart);
        } else {
            select->ClearAll();
            select->SelectItem(hit.item, part, hit.trkBar, false);
            // ClearAll may have changed items anywhere in the lane, so redrawing the hit item
            // alone would not do.
            lane->Invalidate();
        }
        lane->SelectionChanged();
        return;
    }
    // A press that hits no value starts a band; the selection stays as it is until the release.
    view->SetCapture();
    dragging_ = true;
    anchor_ = current_ = POINT{x, y};
}

void CValueToolSelect::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CValueTool::OnMouseMove(view, flags, x, y);
    CControllerView* lane = Lane(view);
    if (!dragging_ || !Captured(view)) {
        ShowPosition(lane, x, y);
        return;
    }
    // The old band comes off before anything scrolls or current_ changes, because inverting undoes
    // itself only at the same place over the same pixels.
    InvertBand(view);
    // Beyond an edge the lane scrolls a line that way (480 ticks, or a value step); the band's
    // anchor keeps its place among the values.
    const int width = ClientWidth(view), height = ClientHeight(view);
    // The tests below are >= 0 because SB_LINELEFT and SB_LINEUP are both 0; -1 means no scrolling
    // in that direction.
    const int horizontal = x < 0 ? int(SB_LINELEFT) : x >= width ? int(SB_LINERIGHT) : -1;
    const int vertical = y < 0 ? int(SB_LINEUP) : y >= height ? int(SB_LINEDOWN) : -1;
    const bool scrolling = horizontal >= 0 || vertical >= 0;
    if (CSplitterWndEx* splitter = lane ? lane->GetSplitter() : nullptr; splitter && scrolling) {
        const long left = lane->GetLeftTime();
        const int top = lane->GetTop();
        splitter->ScrollPanes(lane, horizontal, vertical, 0, true);
        // Paints the uncovered strip now, so the band is inverted over finished pixels and not
        // partly painted over later.
        view->UpdateWindow();
        // The old left time's new x is the distance the content moved: after scrolling 480 ticks
        // right it is negative, and the anchor goes left with it. Vertically, a top going from 100
        // to 110 at scale 2 moves the anchor 5 pixels down. The max keeps the divisor from being
        // 0.
        anchor_.x += lane->TimeToX(left);
        anchor_.y += (lane->GetTop() - top) / std::max(1, lane->GetValueScale());
    }
    // The moving corner stays inside the client area. The inner max keeps the upper bound from
    // falling below 0 in an empty window, which std::clamp does not allow.
    current_ = POINT{std::clamp(x, 0, std::max(0, width - 1)), std::clamp(y, 0, std::max(0, height - 1))};
    InvertBand(view);
    // Held still there, it goes on scrolling. Last, with the band drawn: the button may come up
    // while it waits, and the release takes the band off.
    if (scrolling) DetectMouseHold(view, nullptr, kHoldMs);
}

void CValueToolSelect::OnButtonUp(CWnd* view, UINT flags, int, int) {
    if (!dragging_) return;
    // Cleared before the capture is released, so a call that comes in during the release returns
    // at once. The capture is read first because afterwards the test would fail.
    dragging_ = false;
    const bool captured = Captured(view);
    ReleaseValueView(view);
    CControllerView* lane = Lane(view);
    if (!lane || !captured) return;
    // On a cancel the repaint removes the band and the selection is left alone.
    if (IsCancel(flags)) {
        lane->Invalidate();
        return;
    }
    InvertBand(view);
    // The drag may have gone in any direction, so the corners are sorted: an anchor at 80 and a
    // pointer at 30 give 30 to 80.
    const int x1 = int(std::min(anchor_.x, current_.x)), x2 = int(std::max(anchor_.x, current_.x));
    const int y1 = int(std::min(anchor_.y, current_.y)), y2 = int(std::max(anchor_.y, current_.y));
    const RECT band{std::max(0, x1), std::max(0, y1), std::max(0, x2), std::max(0, y2)};
    lane->SelectBand(band, (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0);
}

// --- draw --------------------------------------------------------------------------------------------

void CValueToolDraw::InvertRubberLine(CWnd* view, POINT to) const { InvertLine(view, press_, to, 1); }

void CValueToolDraw::OnButtonDown(CWnd* view, UINT flags, int x, int y) {
    CControllerView* lane = Lane(view);
    if (!lane || !lane->HasValueArea()) return;
    const int width = ClientWidth(view);
    // An empty client would leave columns_ empty, and a non-empty columns_ is what marks a stroke
    // as running.
    if (width <= 0) return;
    columns_.assign(std::size_t(width), 0);
    // The range starts inside out, so the first point recorded sets both ends to its own column.
    minColumn_ = width - 1;
    maxColumn_ = 0;
    shift_ = (flags & MK_SHIFT) != 0;
    press_ = POINT{x, y};
    previous_ = POINT{kUnset, kUnset};
    bottom_ = lane->ValueAreaBottom();
    view->SetCapture();
    // The press counts as the first move, so a click without motion still records one column.
    OnMouseMove(view, flags, x, y);
}

void CValueToolDraw::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CValueTool::OnMouseMove(view, flags, x, y);
    CControllerView* lane = Lane(view);
    ShowPosition(lane, x, y);
    if (!lane || columns_.empty() || !Captured(view)) return;
    // With Shift just the line from press_ to the pointer is tracked; columns_ stays all 0 and
    // serves for its size.
    if (shift_) {
        InvertRubberLine(view, previous_);
        previous_ = POINT{x, y};
        InvertRubberLine(view, previous_);
        return;
    }
    const int width = int(columns_.size());
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, std::max(0, bottom_));
    // Stored as row + 1 so that row 0, kept as 1, differs from a column not drawn.
    columns_[std::size_t(x)] = y + 1;
    minColumn_ = std::min(minColumn_, x);
    maxColumn_ = std::max(maxColumn_, x);
    const int from = previous_.x == kUnset ? x : int(previous_.x);
    // A velocity stroke leaves no gaps: the columns the pointer skipped take the one before.
    if (lane->GetType() == lane::kVelocity && previous_.x != kUnset) {
        const int step = x > from ? 1 : -1;
        for (int c = from + step; c != x; c += step) columns_[std::size_t(c)] = columns_[std::size_t(from)];
    }
    // The green goes straight into the window as feedback, from the pointer's row to the bottom of
    // the value area; the Invalidate at the release replaces it.
    FillColumns(view, from, x, y, bottom_, RGB(0, 255, 0));
    previous_ = POINT{x, y};
}

void CValueToolDraw::OnButtonUp(CWnd* view, UINT flags, int x, int y) {
    if (columns_.empty()) return;
    std::vector<int> columns;
    // The swap ends the stroke before the lane is touched: IsDrawing turns false and a second
    // release or cancel returns at once, while the local copy keeps the data for writing.
    columns.swap(columns_);
    const bool captured = Captured(view);
    ReleaseValueView(view);
    CControllerView* lane = Lane(view);
    if (!lane || !captured) return;
    lane->Invalidate();
    // A cancel writes nothing; its coordinates are 0, 0 from OnCancel and must not be taken for an
    // end point.
    if (IsCancel(flags)) {
        if (shift_) InvertRubberLine(view, previous_);
        return;
    }
    const int width = int(columns.size());
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, std::max(0, bottom_));
    if (shift_) {
        InvertRubberLine(view, previous_);
        lane->WriteLine(press_, POINT{x, y});
    } else if (lane->GetType() == lane::kVelocity) {
        // The lane gets the span the pointer covered, so a stroke between columns 50 and 80 passes
        // 50 and 80.
        if (minColumn_ <= maxColumn_) lane->WriteVelocities(minColumn_, maxColumn_, columns.data(), width);
    } else {
        // Columns the pointer skipped are still 0 here, so the lane can tell them from drawn ones.
        lane->WriteValues(press_, x, y, true, columns.data(), width);
    }
}

// --- line ------------------------------------------------------------------------------------------

void CValueToolLine::InvertLine(CWnd* view, POINT to) const { ::InvertLine(view, press_, to, 2); }

void CValueToolLine::OnButtonDown(CWnd* view, UINT, int x, int y) {
    CControllerView* lane = Lane(view);
    if (!lane || !lane->HasValueArea()) return;
    press_ = POINT{x, y};
    // Nothing is drawn at the press; with previous_ unset, the first move has no line to take off.
    previous_ = POINT{kUnset, kUnset};
    bottom_ = lane->ValueAreaBottom();
    pressed_ = true;
    view->SetCapture();
}

void CValueToolLine::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CValueTool::OnMouseMove(view, flags, x, y);
    ShowPosition(Lane(view), x, y);
    if (!pressed_ || !Captured(view)) return;
    // Off with the line at its old end, then on again at the new one; previous_ must hold the end
    // last drawn.
    InvertLine(view, previous_);
    previous_ = POINT{x, y};
    InvertLine(view, previous_);
}

void CValueToolLine::OnButtonUp(CWnd* view, UINT flags, int x, int y) {
    if (!pressed_) return;
    pressed_ = false;
    const bool captured = Captured(view);
    ReleaseValueView(view);
    CControllerView* lane = Lane(view);
    if (!lane || !captured) return;
    InvertLine(view, previous_);
    lane->Invalidate();
    if (IsCancel(flags)) return;
    // A release outside ends the ramp at the edge: x = -5 becomes 0, and a y below the value area
    // becomes the bottom noted at the press.
    x = std::clamp(x, 0, std::max(0, ClientWidth(view) - 1));
    y = std::clamp(y, 0, std::max(0, bottom_));
    lane->WriteLine(press_, POINT{x, y});
}

// --- erase -----------------------------------------------------------------------------------------

void CValueToolErase::OnButtonDown(CWnd* view, UINT flags, int x, int y) {
    CControllerView* lane = Lane(view);
    // No capture is taken in the velocity lane, so no erase drag starts there.
    if (!lane || lane->GetType() == lane::kVelocity) return;
    // The client width lies right of the visible columns, so the first point becomes the minimum.
    minColumn_ = ClientWidth(view);
    maxColumn_ = 0;
    previousX_ = kUnset;
    view->SetCapture();
    OnMouseMove(view, flags, x, y);
}

void CValueToolErase::OnMouseMove(CWnd* view, UINT flags, int x, int y) {
    CControllerView* lane = Lane(view);
    if (lane && lane->GetType() == lane::kVelocity) {
        fw::SetCursor(kNoEraseCursor);
        return;
    }
    CValueTool::OnMouseMove(view, flags, x, y);
    ShowPosition(lane, x, y);
    if (!Captured(view)) return;
    // x is held at 0 on the left but not on the right, so a drag past the right edge extends the
    // range beyond it.
    x = std::max(0, x);
    minColumn_ = std::min(minColumn_, x);
    maxColumn_ = std::max(maxColumn_, x);
    // Each move paints from the last column to the new one. The row only shapes the red area; the
    // erase itself goes by time alone.
    FillColumns(view, previousX_ == kUnset ? x : previousX_, x, std::max(0, y), ClientHeight(view), RGB(255, 0, 0));
    previousX_ = x;
}

void CValueToolErase::OnButtonUp(CWnd* view, UINT flags, int, int) {
    CControllerView* lane = Lane(view);
    if (lane && lane->GetType() == lane::kVelocity) {
        fw::SetCursor(kNoEraseCursor);
        return;
    }
    const bool captured = Captured(view);
    ReleaseValueView(view);
    if (!lane || !captured) return;
    lane->Invalidate();
    if (IsCancel(flags) || minColumn_ > maxColumn_) return;
    // Columns become times by adding the lane's left edge: with the edge at 960, columns worth 240
    // and 480 ticks erase from 1200 to 1440. A click without motion passes the same time twice.
    const long left = lane->GetLeftTime();
    lane->EraseValues(left + lane->XToTicks(minColumn_), left + lane->XToTicks(maxColumn_));
}
