// The controller lane (row 2 of the graphic window): under the piano roll, the values of one
// kind of one track (velocities, pitch bend, channel pressure, one controller, tempo or program
// changes) as stems against time, on the piano roll's time scale, with its value scale in the
// label pane beside it (row 2, column 0). The frame's tool bar lists choose the kind, the
// controller, the track and the grid size; the frame's tool commands choose the lane's mouse
// tool (sequencer/ValueTools.h), which gets the lane's mouse messages.
#pragma once
#include <memory>
#include <string>

#include "sequencer/PianoRollTools.h"
#include "sequencer/SplitterView.h"

class CBarItem;
class CCmdUI;
class CPianoRollViewFrame;
class CControllerView;
class CScore;
class CScoreTask;
class CTimeRulerView;
class CTrkBar;

namespace lane {
class StemLayer;

// The lane's kinds, in the order of the type list (strings 6025-6030).
enum LaneType : int {
    kVelocity = 0,
    kPitchBend = 1,
    kChannelPressure = 2,
    kControlChange = 3,
    kTempo = 4,
    kProgramChange = 5,
    kTypeCount = 6
};
constexpr int kFirstTypeName = 6025;
// Pitch bend's values are drawn raised by this, so that they run 0-16383.
constexpr int kBendCentre = 8192;
// The undo names of the lane's edits: changed values, erased values.
constexpr int kChangeValuesName = 35001, kEraseValuesName = 925;

// The largest value of a kind: 16383 pitch bend, 300 tempo, 127 the others.
int MaxValue(int type);
// Values per pixel row: 128 for pitch bend, 1 for the others.
int ValueScale(int type);
// The step of the guide lines and the scale's labels: (max + 1) / 4, tempo (max + 1) / 10.
int GuideStep(int type);
// The pixel row of a value with `top` at row 0 (C division).
inline int RowOfValue(int top, int scale, int value) { return scale > 0 ? (top - value) / scale : 0; }
// The value under a pixel row: top - y x scale held to 0..max.
int ValueAtRow(int top, int scale, int max, int y);
// The new top after a vertical scroll code (SB_...; pos a thumb's) with a lane of `height`
// pixels; scrolling by line moves tempo by 10.
int ScrollTop(int type, int top, int code, int pos, int height);
// ya + (yb - ya) x (x - xa) / (xb - xa); ya when xa = xb or ya = yb.
int InterpolateRow(int x, int xa, int xb, int ya, int yb);
// The grid sizes of the grid list (strings 3410-3420) in ticks.
constexpr int kGridSizes[11] = {1920, 960, 640, 480, 320, 240, 160, 120, 80, 60, 40};
constexpr int kFirstGridName = 3410;
}  // namespace lane

// The value scale beside the lane: the values of the guide lines, right-aligned, the largest at
// the top and the least at the bottom, at the lane's vertical scroll.
class CControllerLabelView : public CSplitterView {
public:
    void ConnectPanes() override;
    void OnDraw(CDC* dc) override;
    void OnUpdate(CView*, LPARAM, void*) override {}
    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override;
    int GetTop() const { return top_; }
    void SetTop(int top);

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    CControllerView* lane_ = nullptr;
    int top_ = 127;
};

class CControllerView : public CSplitterView {
public:
    CControllerView();
    ~CControllerView() override;

    void ConnectPanes() override;
    void SetDocument(CZelDoc* doc) override;
    CPianoRollViewFrame* GetFrame() const { return frame_; }

    // --- kind and scale ---
    // The kind (0-5; another leaves the scale and top as they were): the controller becomes 0,
    // the top the kind's largest value, the label pane follows.
    void SetType(int type);
    int GetType() const { return type_; }
    void SetController(int controller) { controller_ = controller; }
    int GetController() const { return controller_; }
    int GetTop() const { return top_; }
    int GetValueScale() const { return valueScale_; }
    int GetMaxValue() const { return lane::MaxValue(type_); }
    int ValueAtRow(int y) const { return lane::ValueAtRow(top_, valueScale_, GetMaxValue(), y); }
    int RowOfValue(int value) const { return lane::RowOfValue(top_, valueScale_, value); }
    // The lowest row of the value area: min(max / scale, client height).
    int ValueAreaBottom() const;
    // The lane has room for values: at least 2 pixels high.
    bool HasValueArea() const;
    // x of a time and ticks of a pixel width at the ruler's scale (0 without a ruler).
    int TimeToX(long time) const;
    long XToTicks(int x) const;
    long GetLeftTime() const { return leftTime_; }
    long GetCursorTime() const { return cursorTime_; }

    // --- the shown track's items ---
    CScore* GetScore() const;
    // The document's current track (-1 without a score).
    int GetTrackIndex() const;
    // The item is of the lane's kind (velocity: notes and raw notes; tempo: tempo marks).
    bool ItemMatchesType(CBarItem* item) const;
    // The value of element `index` (a note's head) of an item of the lane's kind; false and 0
    // for another item.
    bool GetItemValue(CBarItem* item, int index, int* value) const;
    // The stem of one element in a bar starting at barStart.
    RECT GetItemRect(CBarItem* item, int index, long barStart) const;
    void InvalidateItem(CBarItem* item, int index, long barStart);
    // What lies under a point: true with the stem's bar, the bar's start, the item and element.
    struct ValueHit {
        int bar = -1;
        long barStart = 0;
        CTrkBar* trkBar = nullptr;
        CBarItem* item = nullptr;
        int index = 0;
    };
    bool HitTestValue(POINT pt, ValueHit* hit) const;
    // The bar holding a time: past the last bar, the bar it would be if the last bar's meter
    // went on (-1 without a score).
    int BarAtTime(long time) const;
    long BarStartTime(int bar) const;

    // --- edits, each one undo step ---
    // The values of the lane's kind (not velocity) over the columns from press x to x: the
    // freehand stroke's columns (each the row + 1, 0 not drawn) or the line from press to
    // (x, y). Bars are appended for a stroke past the last bar.
    void WriteValues(POINT press, int x, int y, bool freehand, const int* columns, int columnCount);
    // The freehand velocity stroke: each head between the columns min and max takes the value
    // of its column.
    void WriteVelocities(int minColumn, int maxColumn, const int* columns, int columnCount);
    // A straight ramp from the press point to the end point.
    void WriteLine(POINT press, POINT end);
    // Removes the values of the lane's kind between two times (no undo step of its own).
    void DeleteValues(long t1, long t2);
    // The erase tool's edit: DeleteValues in one undo step, when t1 lies in the score.
    void EraseValues(long t1, long t2);
    // The select tool's band (client pixels): the elements whose time and value lie inside it
    // are selected; with Ctrl selected ones are deselected; without Shift or Ctrl the
    // selection is cleared first.
    void SelectBand(const RECT& band, bool shift, bool ctrl);
    // The document's selection-changed step, the window's other panes redrawn.
    void SelectionChanged();

    // --- the pointer and the corner text ---
    // "bar:beat:tick\nvalue" in the corner pane when either changed.
    void ShowPositionText(long time, int value);
    // A value's stem at column x from row y to the base row (a 3 x 3 square when they are one),
    // into the paint's layer of stems.
    void DrawValueStem(lane::StemLayer& layer, int x, int y, int yBase, bool selected, int voice) const;

    // --- the tool bar's lists and tools ---
    void FillEventTypes();
    void FillControllers();
    void FillTracks();
    void FillGridSizes();
    void Refresh();
    // The kind from the type list's row (index); a tempo lane centres the tempo at the left edge.
    void ChooseType(int index);
    // The controller from the controller list's text: a name the track's list knows, else a
    // leading number 0..max, else none (the controller stays); the field shows the canonical
    // text afterwards.
    void ApplyControllerText(const std::string& text);
    std::string ControllerText(int controller) const;
    // The MIDI data kind of a found item (28 tempo, 171 controller, 172 program, 174 bend).
    void ShowDataKind(int code, int controller);
    void SetSelectTool();
    void SetDrawTool();
    void SetLineTool();
    void SetEraseTool();
    void SetScrubTool();
    void SetTool(std::unique_ptr<CTool> tool);
    CTool* GetTool() const { return tool_.get(); }

    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override;
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnDraw(CDC* dc) override;
    // The vertical bar of the lane's row: range 0..max, page the span, position max - top.
    void UpdateVScrollBar();

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonDblClk(UINT flags, POINT pt) override;
    void OnMouseMove(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnCancelMode() override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    CTimeRulerView* Ruler() const;
    void InvertCursor(CDC& dc);
    void SetPlayCursor(long time);
    void FocusFrame();
    // The undo step of an edit of bars b1..b2 of the current track (the whole score for tempo
    // or when bars are to be appended); null when it cannot be made.
    CScoreTask* NewLaneTask(int nameId, int b1, int b2, bool whole);
    void EndEdit(CScoreTask* task);

    CPianoRollViewFrame* frame_ = nullptr;
    CControllerLabelView* label_ = nullptr;
    long cursorTime_ = 0;
    long leftTime_ = 0;
    int type_ = lane::kVelocity;
    int controller_ = 0;
    int top_ = 127;
    int valueScale_ = 1;
    std::unique_ptr<CTool> tool_;
    CZelDoc* shownDocument_ = nullptr;
};
