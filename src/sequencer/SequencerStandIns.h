// Least forms of the graphic window's panes that later work writes: the time ruler, the piano
// roll with its keyboard strip, and the controller lane with its label strip. Each has its
// owner's name and only what the frame and the holder call; they draw their empty face.
#pragma once
#include "sequencer/SplitterView.h"

class CPianoRollViewFrame;

// A pane that is only its face: the button colour inside a raised edge.
class CEmptyFacePane : public CSplitterView {
public:
    void OnDraw(CDC* dc) override;

protected:
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
};

class CTimeRulerView : public CEmptyFacePane {};

class CPianoRollView : public CEmptyFacePane {
public:
    void ConnectPanes() override;
    int GetTopNote() const { return topNote_; }
    // At most 127, at least 0.
    void SetTopNote(int note);
    // How many note rows (each one row unit of the frame's divisor high) cover a pixel height.
    int NotesInHeight(int pixels) const;
    void UpdateVScrollBar() {}
    void RefreshForDocument() { Invalidate(); }

private:
    CPianoRollViewFrame* frame_ = nullptr;
    int topNote_ = 127;
};

class CPianoRollLabelView : public CEmptyFacePane {
public:
    void SetTopNote(int note) { topNote_ = note; }
    int GetTopNote() const { return topNote_; }

private:
    int topNote_ = 127;
};

class CControllerLabelView : public CEmptyFacePane {};

class CControllerView : public CEmptyFacePane {
public:
    void Refresh() { Invalidate(); }
    // The data kind the lane shows and its controller number (-1: none yet).
    void SetDataKind(int kind, int controller) {
        dataKind = kind;
        this->controller = controller;
    }
    int dataKind = -1;
    int controller = -1;
};
