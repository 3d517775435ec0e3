// The controller lane's mouse tools: select values by a click or a band, draw them freehand (a
// rubber line with Shift), draw a straight ramp, erase a time range, and the scrub tool, which
// in the lane draws as the draw tool does. Each edit is one undo step of the lane
// (sequencer/ControllerView.h). A release with kCancelled in place of key flags is a cancel.
#pragma once
#include <climits>
#include <vector>

#include "framework/Cursor.h"
#include "sequencer/PianoRollTools.h"

class CControllerView;

class CValueTool : public CTool {
public:
    using CTool::CTool;
    static constexpr UINT kCancelled = 0xFFFE, kDropped = 0xFFFF;
    static constexpr int kUnset = INT_MIN;
    static bool IsCancel(UINT flags) { return flags == kCancelled || flags == kDropped; }
    void OnCancel(CWnd* view) override { OnButtonUp(view, kCancelled, 0, 0); }
};

class CValueToolSelect : public CValueTool {
public:
    static constexpr UINT kHoldMs = 100;
    CValueToolSelect();
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;
    bool IsDragging() const { return dragging_; }

private:
    void InvertBand(CWnd* view) const;
    bool dragging_ = false;
    POINT anchor_{}, current_{};
};

class CValueToolDraw : public CValueTool {
public:
    static constexpr UINT kCursor = 202;
    CValueToolDraw() : CValueTool(kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;
    bool IsDrawing() const { return !columns_.empty(); }
    // The stroke's columns: 0 not drawn, else the row + 1.
    const std::vector<int>& Columns() const { return columns_; }

private:
    void InvertRubberLine(CWnd* view, POINT to) const;
    int minColumn_ = 0, maxColumn_ = 0, bottom_ = 0;
    POINT previous_{kUnset, kUnset};
    POINT press_{};
    std::vector<int> columns_;
    bool shift_ = false;
};

class CValueToolLine : public CValueTool {
public:
    CValueToolLine() : CValueTool(IDC_CROSS) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;

private:
    void InvertLine(CWnd* view, POINT to) const;
    int bottom_ = 0;
    POINT previous_{kUnset, kUnset};
    POINT press_{};
    bool pressed_ = false;
};

class CValueToolErase : public CValueTool {
public:
    static constexpr UINT kCursor = 200, kNoEraseCursor = 201;
    CValueToolErase() : CValueTool(kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override;
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override;
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override;

private:
    int minColumn_ = 0, maxColumn_ = 0;
    int previousX_ = kUnset;
};

class CValueToolScrub : public CValueTool {
public:
    CValueToolScrub() : CValueTool(CValueToolDraw::kCursor) {}
    void OnButtonDown(CWnd* view, UINT flags, int x, int y) override { draw.OnButtonDown(view, flags, x, y); }
    void OnMouseMove(CWnd* view, UINT flags, int x, int y) override { draw.OnMouseMove(view, flags, x, y); }
    void OnButtonUp(CWnd* view, UINT flags, int x, int y) override { draw.OnButtonUp(view, flags, x, y); }
    void OnCancel(CWnd* view) override { draw.OnCancel(view); }
    CValueToolDraw draw;
};
