// The graphic window's frame: a child frame of the main frame's area holding a 3 x 2 static
// splitter: the corner pane and the time ruler on top, the keyboard strip and the piano roll in
// the middle, the controller lane's label strip and the lane at the bottom. Above the splitter
// its tool bar: the five mouse tools, snap to grid, and the lane's four lists; beside the piano
// roll's and the ruler column's scroll bars, zoom buttons. It switches the tools of the piano
// roll and the lane together, owns the vertical zoom of the note rows, sends commands to the
// pane that owns them first, and keeps the lane's height when it is resized.
#pragma once
#include <array>
#include <utility>
#include <vector>

#include "framework/Controls.h"
#include "framework/Mdi.h"
#include "framework/ToolBar.h"
#include "platform/ChkBit.h"
#include "sequencer/SplitterWndEx.h"

class CZelDoc;
class CSplitterView;
class CEmptyPaneView;
class CTimeRulerView;
class CPianoRollLabelView;
class CPianoRollView;
class CControllerLabelView;
class CControllerView;
class GraphicWindow;

class CPianoRollViewFrame : public CMDIChildWnd, public CSplitterWndEx::IRecalcLayoutHook {
public:
    static constexpr int kRows = 3, kColumns = 2;
    static constexpr int kInitialDivisor = 4;
    // The tool bar (its buttons and the image strip share the id) and its commands.
    static constexpr UINT kToolBarId = 195, kToolBarControlId = 0xE800;
    static constexpr UINT kSelectTool = 33192, kDrawTool = 33193, kLineTool = 33194, kEraseTool = 33195,
                          kScrubTool = 33196, kSnapToGrid = 33197;
    // The lane's lists on the tool bar.
    static constexpr UINT kTypeCombo = 6021, kControllerCombo = 6022, kTrackCombo = 6023, kGridCombo = 6024;
    // The zoom buttons: the note rows' (101, 102) and the time scale's (103, 104).
    static constexpr UINT kVZoomIn = 101, kVZoomOut = 102, kHZoomIn = 103, kHZoomOut = 104;
    static constexpr UINT kSnapOn = 107;
    // The tool keys, with or without Shift: S, D, L, E, B select the tools, N snap to grid.
    static const std::vector<std::pair<UINT, UINT>>& Accelerators();

    explicit CPianoRollViewFrame(GraphicWindow* holder = nullptr);
    ~CPianoRollViewFrame() override;

    // Makes the frame over rect of the area (or on its own when area is null) with its six panes.
    bool Create(CWnd* area, const RECT& rect);

    // Gives every pane the document (null: none) and redraws the whole frame.
    void SetDocument(CZelDoc* doc);
    // The divisor of the note rows' height, keeping the note at the piano roll's middle in place.
    void SetVerticalZoom(int divisor);
    int GetVerticalZoom() const { return divisor_; }
    // The corner pane's text, redrawn.
    void SetEmptyPaneText(const char* text);
    // Invalidates every pane from row 1 and column 1 on but except.
    void InvalidateOtherPanes(CWnd* except);

    CSplitterWndEx& Splitter() { return splitter_; }
    CToolBar& ToolBar() { return toolBar_; }
    CComboBox& Combo(UINT id);
    // 0 horizontal zoom in, 1 out, 2 vertical zoom in, 3 out.
    CChkBit& ZoomButton(int index) { return zoom_[std::size_t(index)]; }

    // Commands go to the pane that owns them first (1, 2 and the lists to the lane, the
    // horizontal zoom and snap to grid to the ruler, 106 to the piano roll), then the frame's.
    BOOL OnCmdMsg(UINT id, int code) override;
    // The update handler of a command along the same route; false when none ran.
    bool UpdateCommand(CCmdUI* ui);
    // The tool keys before anything else.
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnRecalcLayout(CSplitterWndEx* splitter) override;
    int GetHScrollHeight() override { return 18; }
    int GetVScrollWidth() override { return 18; }
    CSplitterView* GetPane(int row, int column) const;
    CEmptyPaneView* GetEmptyPane() const;
    CTimeRulerView* GetTimeRuler() const;
    CPianoRollLabelView* GetLabelView() const;
    CPianoRollView* GetPianoRoll() const;
    CControllerLabelView* GetControllerLabel() const;
    CControllerView* GetControllerView() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* oldWnd) override;

private:
    bool CreateToolBar();
    // The panes leave the document they served and join doc's views (null: none).
    void AttachPanes(CZelDoc* doc);
    CWnd* OwnerPane(UINT id) const;
    bool CreateClient();
    void AddCommands();
    void ZoomVertically(bool in);
    // The buttons of the tool bar and the zoom buttons as their update handlers leave them.
    void UpdateControls();

    GraphicWindow* holder_;
    CToolBar toolBar_;
    CSplitterWndEx splitter_{this};
    std::array<CChkBit, 4> zoom_{CChkBit(0), CChkBit(0), CChkBit(0), CChkBit(0)};
    std::array<CComboBox, 4> combos_;  // event type, controller, grid size, track
    int divisor_ = kInitialDivisor;
    int clientHeight_ = -1;
    CZelDoc* document_ = nullptr;
};
