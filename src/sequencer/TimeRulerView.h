// The time ruler (row 0, column 1 of the graphic window): it owns the time scale the panes of
// its column share (the tick at their left edge and the pixels per quarter note), numbers the
// bars, shows the play position, selects a time range of the current track by a drag along its
// band of bar numbers, keeps the snap grid, and zooms the time scale.
#pragma once
#include <cstdint>

#include "sequencer/SplitterView.h"

class CCmdUI;

// The snap grid: off, or every `size` ticks.
struct TimeGrid {
    bool on = false;
    std::int32_t size = 120;
    bool IsOn() const { return on; }
    // t itself when off; else t rounded to the nearest grid line (half way rounds down).
    long Snap(long t) const;
    // The grid's own editing: there is none, so nothing changes (false).
    bool Edit(POINT) { return false; }
};

class CTimeRulerView : public CSplitterView {
public:
    static constexpr int kQuarter = 480, kMinZoom = 1, kMaxZoom = 1000, kInitialZoom = 50;
    // The play position hint: its object is the tick (long).
    static constexpr LPARAM kPlayPositionHint = 32000;
    static constexpr UINT kZoomIn = 103, kZoomOut = 104, kSnapToGrid = 33197;
    static constexpr UINT kAutoScrollHoldMs = 100;

    CTimeRulerView();

    // Pixels from ticks and back at the ruler's zoom (MulDiv's rounding).
    int Pixels(long ticks) const;
    long Ticks(int pixels) const;
    long GetOrigin() const { return origin_; }
    long GetPlayPosition() const { return playPosition_; }
    int GetZoom() const { return zoom_; }
    // Stores the zoom and redraws the column's panes.
    void SetZoom(int zoom);
    TimeGrid& GetGrid() { return grid_; }
    bool IsSnapOn() const { return grid_.on; }
    bool IsDragging() const { return dragging_ != 0; }

    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override;
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnInitialUpdate() override;
    // A new document starts the scale at its beginning.
    void SetDocument(CZelDoc* doc) override;
    void OnDraw(CDC* dc) override;
    // The range and position of the column's scroll bar; the row's bar is disabled.
    void UpdateScrollBars();

    // The zoom commands and snap to grid, and their update handlers.
    void ZoomIn();
    void ZoomOut();
    void ToggleSnap();

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnMouseMove(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnLButtonDblClk(UINT, POINT) override {}
    void OnContextMenu(CWnd*, POINT) override {}
    BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
    void OnCancelMode() override;

private:
    long ClientTicks() const;
    void SetHScrollPos();
    // Inverts the position line at tick p (relative to the origin) from top to bottom.
    void InvertPositionLine(CDC& dc, long p);
    void InvertBand(CDC& dc);
    void ScrollColumn(int code);
    void EndDrag();

    TimeGrid grid_;
    long origin_ = 0;
    long playPosition_ = 0;
    int zoom_ = kInitialZoom;
    int dragging_ = 0;
    RECT band_{};
};
