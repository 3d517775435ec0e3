// Least forms of the graphic window's panes that later work writes: the controller lane with its
// label strip. Each has its owner's name and only what the frame and the holder call; they draw
// their empty face.
#pragma once
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/SplitterView.h"

class CPianoRollViewFrame;

// A pane that is only its face: the button colour inside a raised edge.
class CEmptyFacePane : public CSplitterView {
public:
    void OnDraw(CDC* dc) override;

protected:
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
};

class CControllerLabelView : public CEmptyFacePane {};

class CControllerView : public CEmptyFacePane {
public:
    // The lane's set-up from the frame's tool bar: its type, controller and grid-size lists.
    void FillEventTypes() {}
    void FillControllers() {}
    void FillGridSizes() {}
    void Refresh() { Invalidate(); }
    // The lane's tool switches, called with the piano roll's: the kind of tool it holds
    // (0 select, 1 draw, 2 line, 3 erase, 4 scrub; -1 none yet).
    void SetSelectTool() { tool = 0; }
    void SetDrawTool() { tool = 1; }
    void SetLineTool() { tool = 2; }
    void SetEraseTool() { tool = 3; }
    void SetScrubTool() { tool = 4; }
    int tool = -1;
    // The data kind the lane shows and its controller number (-1: none yet).
    void SetDataKind(int kind, int controller) {
        dataKind = kind;
        this->controller = controller;
    }
    int dataKind = -1;
    int controller = -1;
};
