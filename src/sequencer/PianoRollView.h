// The piano roll (row 1, column 1 of the graphic window): its origin in ticks, its top note, and
// the current mouse tool, which the frame's tool commands replace and which gets the pane's
// mouse messages (none when there is no tool). Escape and Delete end a drag, the page and arrow
// keys scroll the note rows, other keys go to the document. Drawing the notes, the document
// refresh and the note hit test come with the piano roll's own drawing; until then they are
// least forms (SequencerStandIns.cpp).
#pragma once
#include <memory>

#include "sequencer/PianoRollTools.h"
#include "sequencer/SplitterView.h"

class CPianoRollViewFrame;
class CCmdUI;

class CPianoRollView : public CSplitterView {
public:
    CPianoRollView();
    ~CPianoRollView() override;

    void ConnectPanes() override;
    CPianoRollViewFrame* GetFrame() const { return frame_; }
    int GetTopNote() const { return topNote_; }
    // At most 127, at least 0.
    void SetTopNote(int note);
    // How many note rows (each one row unit of the frame's divisor high) cover a pixel height.
    int NotesInHeight(int pixels) const;

    // The tool switches: the current tool is deleted and one of the kind made current.
    void SetSelectTool();
    void SetDrawTool();
    void SetLineTool();
    void SetEraseTool();
    void SetScrubTool();
    // Enabled, and checked exactly when the current tool is of that kind.
    void UpdateSelectTool(CCmdUI* ui) const;
    void UpdateDrawTool(CCmdUI* ui) const;
    void UpdateLineTool(CCmdUI* ui) const;
    void UpdateEraseTool(CCmdUI* ui) const;
    void UpdateScrubTool(CCmdUI* ui) const;
    CTool* GetTool() const { return tool_.get(); }
    // Deletes the current tool and makes tool current (null: none).
    void SetTool(std::unique_ptr<CTool> tool);
    bool IsButtonDown() const { return buttonDown_ != 0; }
    long GetOrigin() const { return origin_; }

    // Scrolls the origin (low byte) and the top note (high byte) as the time ruler scrolls its
    // column and by note rows.
    BOOL OnScroll(UINT code, UINT pos, BOOL doScroll) override;
    // True when a note head of the current track lies under the point (its bar, item and head).
    bool NoteAtPoint(POINT pt, int* bar, int* item, int* head) const;

    // The current track (32002) is read again; other hints but the play position redraw.
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    // The track shown: the document's current track when it was last read (-1: none).
    int GetTrackIndex() const { return trackIndex_; }

    // Least forms until the piano roll draws its notes.
    void UpdateVScrollBar();
    // Takes the document's current track.
    void RefreshForDocument();
    void OnDraw(CDC* dc) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonDblClk(UINT flags, POINT pt) override;
    void OnMouseMove(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnRButtonDown(UINT, POINT) override {}
    void OnCancelMode() override;
    void OnTimer(UINT_PTR id) override;
    void OnContextMenu(CWnd* wnd, POINT screenPt) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT, UINT, UINT) override {}

private:
    CPianoRollViewFrame* frame_ = nullptr;
    std::unique_ptr<CTool> tool_;
    int buttonDown_ = 0;
    long origin_ = 0;
    int topNote_ = 127;
    int trackIndex_ = -1;
};
