// The holder of the graphic window: it makes the frame once, titles it after the active
// document, shows and hides it, refreshes its panes when the document reports changes, and at
// idle time tells the panes when the current track or the play position changed.
#pragma once
#include <cstdint>
#include <memory>

#include "framework/Messages.h"
#include "framework/Types.h"

class CWnd;
class CZelDoc;
class CPianoRollViewFrame;
class CSplitterView;

class GraphicWindow {
public:
    static constexpr UINT kTitleId = 6020, kHelpId = 37002;
    static constexpr int kInitialDivisor = 3;
    // The document's notices that refresh the panes.
    static constexpr int kRefreshCodes[4] = {4314, 4319, 4330, 4332};
    // The view hints of the idle step: the play position (its tick in the hint object) and the
    // current track (its index there).
    static constexpr LPARAM kPositionHint = 32000, kTrackHint = 32002;

    GraphicWindow();
    ~GraphicWindow();

    // Makes the frame (hidden) in the area, at (30, 100)-(708, 500); false when it cannot. Once.
    bool Create(CWnd* area);
    // The title: string 6020 and the document's path without a trailing '*'; the frame's panes
    // get the document. Nothing without a frame.
    void SetTitle(CZelDoc* doc);
    void OnDocumentHint(int code);
    // Tells the panes, by view hints, when the document's current track or play position
    // changed since the last step.
    void OnIdle();
    // Shown: activated among the area's frames and made visible. Hidden: the next frame of the
    // area becomes active.
    void Show();
    void Hide();
    bool IsShown() const { return shown_; }
    void ClearShown() { shown_ = false; }
    // Invalidates every pane from row 1 and column 1 on but the one given.
    void RefreshPanes(CWnd* except = nullptr);
    // The lane shows the kind of a found item's type code (28 tempo, 171 a controller, 172
    // program changes, 174 pitch bend; any other code changes nothing), then the panes refresh.
    void ShowDataKind(int code, int controller);
    CSplitterView* GetPane(int row, int column) const;
    CPianoRollViewFrame* GetFrame() const { return frame_.get(); }
    bool HasWindow() const;

private:
    bool shown_ = false;
    std::uint32_t lastPosition_ = 0;
    std::uint32_t lastTrack_ = 0;
    std::unique_ptr<CPianoRollViewFrame> frame_;
};
