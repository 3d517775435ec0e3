// The keyboard strip left of the piano roll (row 1, column 0 of the graphic window): a piano
// keyboard with a row a pitch in line with the piano roll's rows, or on a percussion staff the
// drum instrument's key names when its key list has names of its own. A press sounds the key on the shown track, a drag sounds each key
// passed and marks the range in both panes, and the release selects every note of the range
// (Shift keeps the selection there was, Ctrl toggles).
#pragma once
#include "sequencer/SplitterView.h"

class CPianoRollViewFrame;
class CPianoRollView;
class CTrack;

class CPianoRollLabelView : public CSplitterView {
public:
    static constexpr LPARAM kRedrawHint = 32003;
    static constexpr COLORREF kKeyColour = 0xEFFFFF, kNameColour = 0x400000;
    // Black keys and the lines under F show while the vertical zoom divisor is below this.
    static constexpr int kKeysBelowDivisor = 7;
    // Held still above or below the strip, a drag scrolls on after this long.
    static constexpr UINT kHoldMs = 100;

    void ConnectPanes() override;
    void SetTopNote(int note);
    int GetTopNote() const { return topNote_; }
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    void OnDraw(CDC* dc) override;
    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override;
    // Inverts the lines that mark a pitch range in both panes: drawing it twice removes it.
    void HighlightKeys(int from, int to);
    void UpdateVScrollBar();
    // Whether the strip names the track's keys instead of drawing a keyboard: a percussion
    // staff whose port, channel and patch have a key list naming keys of its own.
    static bool NamesKeys(CTrack* track);
    // The key that sounds (-1: none) and the key the drag began at.
    int GetSoundingKey() const;
    int GetAnchorKey() const;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonDblClk(UINT flags, POINT pt) override { OnLButtonDown(flags, pt); }
    void OnMouseMove(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnCancelMode() override;
    void OnContextMenu(CWnd*, POINT) override {}

private:
    int PitchAt(int y) const;
    int KeyHeight() const;
    // Ends the drag: the sound stops, the marks go, the range's notes are selected.
    void SelectKeyRange(UINT flags);
    void DrawKeyNames(CDC& dc, const RECT& clip, int first, int last);
    void DrawKeyboard(CDC& dc, const RECT& clip, int first, int last);

    CPianoRollViewFrame* frame_ = nullptr;
    CPianoRollView* grid_ = nullptr;
    int topNote_ = 72;
};
