// Edit operations of the score view: the pen choice of the graphics palette applied to every
// selected shape, and the edit a press makes in the MIDI data shown under a staff.
#pragma once
#include <cstdint>
#include <functional>

#include "framework/Types.h"
#include "model/EditTask.h"
#include "platform/Handles.h"

class CBarItem;
class CLine;
class CPagePane;
class CZelDoc;

// The pen commands on the selection (the argument is the command id): 4801-4803 the pen word
// (0-2), 4810-4813 the line width 0, 5, 10, 15 and 4814-4821 20 to 160, 4830/4831 the fill off
// or on, 4832-4835 the arrow bits (0-3). Items other than shapes are left alone.
class CPenTask : public CCruise {
public:
    enum : int {
        kFirstPenWord = 4801, kLastPenWord = 4803,
        kFirstThinWidth = 4810, kLastThinWidth = 4813,
        kFirstWideWidth = 4814, kLastWideWidth = 4821,
        kFillOff = 4830, kFillOn = 4831,
        kFirstArrows = 4832, kLastArrows = 4835,
    };
    ~CPenTask() override = default;
    // The walk; a selection without shapes is left as it was and leaves no undo entry.
    bool Perform() override;
    void DoItem() override;
    // What one command does to one shape.
    static void Apply(int command, CBarItem* shape);
};

// The press in a value graph under a staff while the MIDI data box shows a kind: drags one
// head's velocity, or one item's playback value, or draws a stretch of values across the
// system's bars, freehand or (Shift held at the press) as a straight line from the press to the
// release, that replaces the data of its kind there (with the erase tool: removes it). Runs
// until the mouse button is released; one undo entry when something changed.
class CMidiDataTask : public CCruise {
public:
    CMidiDataTask() = default;
    ~CMidiDataTask() override;
    // The document, the pane the press was made in (whose pointer the task follows; null: the
    // press is all there is) and the press in page coordinates.
    void Start(CZelDoc* doc, CPagePane* pane, POINT press);
    bool Perform() override;

    // The draw buffer: per bar of the system 1024 slots (16-bit), each 0 or the drawn row.
    HandleBuffer events;
    // The graph of the bar under the press.
    RECT rect{};

private:
    bool DragHeadVelocity();
    bool DragItem();
    // The relative drag of one value (each step stored at once); the final value.
    int DragValue(int x, int value, int low, int high, const std::function<void(int)>& store);
    void DrawStretch();
    void RemoveStretch();
    void ApplyVelocities();
    void WriteStretch();
    // The pointer in page coordinates (the press when there is no pane).
    POINT Pointer() const;
    std::int16_t* Slots(int barOffset) const;
    // Repaints a column of the graph (page coordinates).
    void Repaint(int left, int right) const;
    // Puts the pointer at a page point of the pane.
    void PointerTo(POINT at) const;
    // The pointer is hidden while a value is dragged, then shown again at the press.
    void HidePointer() const;
    void RestorePointer() const;

    CPagePane* pane = nullptr;
    POINT press{};
    int kind = 0;
    int track = 0;
    int firstBar = 0, barCount = 0, walkStart = 0;
    int lowKey = 0x7FFFFFFF, highKey = 0;
};

// Puts the makers of the view's operations (CPenTask) in for the document's commands, the
// reader of the drum palette's grace-note count for the grace-note tool and the expression
// library's dialog.
void RegisterViewOperations();
