// The piano roll (row 1, column 1 of the graphic window): the notes of the document's current
// track as bars on a grid of keys (one MIDI pitch a row, high pitches on top) against time, with
// the score's bar and beat lines and the play cursor. Its origin in ticks, its top pitch, and
// the current mouse tool, which the frame's tool commands replace and which gets the pane's
// mouse messages (none when there is no tool) and the Ctrl key's changes. Escape and Delete end
// a drag, the page and arrow keys scroll the note rows, other keys go to the document. It keeps no selection of its own:
// the heads' selected flags are the score's.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sequencer/PianoRollTools.h"
#include "sequencer/SplitterView.h"

class CPianoRollViewFrame;
class CCmdUI;
class CBarItem;
class CRawNote;
class CTrack;
class CTrkBar;
class CScore;
class CZelDoc;
class NoteHead;
class CScrollBar;
class CScoreTask;

// One note as the tools and the keyboard strip carry it: start (absolute ticks), length,
// pitch, velocity and voice.
struct DrawnNote {
    std::uint32_t cleared = 0;
    std::int32_t start = 0;
    std::uint16_t length = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t voice = 0;
};

// What a note hit test found: the time under the point, and the head's bar, track bar, item and
// index (none: null item).
struct PianoRollHit {
    long clickTime = 0;
    int bar = -1;
    long barStart = 0;
    CTrkBar* trkBar = nullptr;
    CBarItem* item = nullptr;
    int head = -1;
};

namespace sequencer {
// The voice a head plays in when it names its own (its play voice byte minus one), else -1.
int GetHeadPlayVoice(const NoteHead& head);
// The length a head shows: 60 ticks in percussion mode, else its play length but at least 60.
int ShownLength(int length, bool percussion);
// The top pitch after a vertical scroll code (SB_...) with `notes` rows in view; pos: a thumb's.
int ScrollTopPitch(int top, int code, int pos, int notes);
// An undo step over bars bar1-bar2 of every track: an edit of one track's notes respaces the
// bars, which moves the other tracks' items too. Null when the snapshot fails.
CScoreTask* NewBarsUndoTask(CScore& score, int nameId, int bar1, int bar2);
// The time at the left edge after a horizontal scroll code (SB_...; pos a thumb's, in quarter
// notes) with `width` ticks in view; the panes of the time column all move by it.
long ScrollOrigin(long origin, int code, UINT pos, long width, long songLength);
// "bar:beat:tick" of a time (bar and beat from 1, the tick three digits).
std::string BarBeatTickText(CScore* score, long time);
// A row's scroll bar for the key rows: range [min(rows, 127), 127], disabled when empty.
void SetKeyScrollBar(CScrollBar* bar, int rows, int top);
}  // namespace sequencer

class CPianoRollView : public CSplitterView {
public:
    // How far before and after the shown time the view looks for notes and bars (eight bars of
    // 480-tick beats), so that notes that began earlier still show.
    static constexpr long kLookBack = 8 * 480;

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
    // The play position (32000, its object the tick) moves the play cursor; the current track
    // (32002) is read again; other hints redraw.
    void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
    // The track shown: the document's current track when it was last read (-1: none).
    int GetTrackIndex() const { return trackIndex_; }
    // A new document starts at time 0 with the starting pitch in the top row.
    void SetDocument(CZelDoc* doc) override;

    // --- scales ---
    // Pixels of one key row: 2 x the line height / the frame's vertical zoom divisor.
    int KeyHeight() const;
    // x of a time and ticks of a pixel width at the ruler's scale (0 without a frame).
    int TimeToX(long time) const;
    long XToTicks(int x) const;
    // The time at x snapped to the ruler's grid (a tie goes down), never below 0.
    long SnapX(int x) const;
    // The pitch of the row at y, 0-127.
    int PitchAtY(int y) const;
    // Visible rows of the client area.
    int VisibleRows() const;
    // The top pitch for the shown track's notes: their middle in view, 72 without notes.
    int ComputeCentrePitch() const;

    // --- notes ---
    // The rectangle of head h of a note in a bar starting at barStart.
    RECT GetNoteRect(CBarItem* item, int head, long barStart) const;
    // 0 nothing, else the zone of the latest-starting head of a shown voice under the point:
    // thirds 1-3 (halves 1-2 in percussion mode).
    int HitTestNote(POINT pt, PianoRollHit* hit) const;
    void InvalidateNote(CBarItem* item, int head, long barStart);
    void InvalidateSelectedNotes();
    // The play cursor line moves to the time (drawn inverted, so drawing it twice removes it).
    void SetPlayCursor(long time);
    long GetCursorTime() const { return cursorTime_; }
    // Reads the document, score and current track again and redraws the pane and the strip.
    void RefreshTrack();
    // The corner pane's text: "bar:beat:tick", with a pitch its key name and number.
    void ShowPositionText(long time, int pitch, bool force);
    void ShowLengthText(bool show, long length);
    // Erases the note under the point through the document's erase command (one undo step).
    void EraseNoteAt(POINT pt);
    // Adds the note as a performance note in one undo step, appending bars for a time past the
    // last bar; false when nothing was added.
    bool InsertDrawnNote(const DrawnNote& note);
    // Writes a moved, resized or re-pitched head back in one undo step.
    bool ApplyDraggedNote(CBarItem* item, int head, CTrkBar* trkBar, const DrawnNote& note);
    // The row's scroll bar: range [min(v, 127), 127], position 127 - top + min(v, 127).
    void UpdateVScrollBar();
    void OnDraw(CDC* dc) override;

    bool IsPercussionMode() const { return percussion_; }
    int GetNewNoteLength() const { return newNoteLength_; }
    int GetNewNoteVelocity() const { return newNoteVelocity_; }
    void SetNewNote(int length, int velocity) {
        newNoteLength_ = length;
        newNoteVelocity_ = velocity;
    }
    // The Draw tool's note under the mouse: drawn over the notes at its rectangle, the head it
    // lifts (if any) left out of the picture meanwhile.
    struct DragImage {
        bool on = false;
        RECT rect{};
        bool selected = false;
        CBarItem* liftedItem = nullptr;
        int liftedHead = -1;
    };
    // Redraws the old and the new image's places.
    void SetDragImage(const DragImage& image);
    const DragImage& GetDragImage() const { return dragImage_; }
    CTrack* GetShownTrack() const;
    CScore* GetScore() const;
    // Sounds a pitch on the shown track (velocity 0 stops it).
    void SoundNote(int pitch, int velocity, int voice) const;
    // The document's selection-changed step, the graphic window's other panes redrawn.
    void SelectionChanged();
    // Every head of the notes of shown voices of the shown track in bars firstBar-lastBar (in
    // the score), in bar and run order: f(head's place) and false from f ends the walk.
    struct HeadPlace {
        int bar = 0;
        long barStart = 0;
        CTrkBar* trkBar = nullptr;
        CRawNote* note = nullptr;
        int head = 0;
        long start = 0;  // absolute play start
        int pitch = 0;
    };
    void ForEachHead(int firstBar, int lastBar, const std::function<bool(const HeadPlace&)>& f) const;
    // The bar holding a time (the last bar for a time past it; -1 without a score).
    int BarAtTime(long time) const;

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
    // Only the Ctrl key's release counts: the tool hears of it.
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // The play cursor's line, inverted.
    void InvertCursor(CDC& dc);
    // The starting pitch in the top row, once the pane has rows to show.
    void ApplyStartingPitch();

    CPianoRollViewFrame* frame_ = nullptr;
    std::unique_ptr<CTool> tool_;
    int buttonDown_ = 0;
    long origin_ = 0;
    int topNote_ = 127;
    int trackIndex_ = -1;
    long cursorTime_ = 0;
    int newNoteLength_ = 480;
    int newNoteVelocity_ = 100;
    bool percussion_ = false;
    DragImage dragImage_;
    // The starting pitch is still to be set (the pane had no height when the document came).
    bool centrePending_ = false;
    CZelDoc* shownDocument_ = nullptr;
};
