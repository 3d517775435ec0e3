// The graphic window's frame: a child frame of the main frame's area holding a 3 x 2 static
// splitter: the corner pane and the time ruler on top, the keyboard strip and the piano roll in
// the middle, the controller lane's label strip and the lane at the bottom. It owns the vertical
// zoom of the note rows and keeps the lane's height when it is resized.
#pragma once
#include <array>

#include "framework/Mdi.h"
#include "framework/Splitter.h"

class CZelDoc;
class CSplitterView;
class CEmptyPaneView;
class CTimeRulerView;
class CPianoRollLabelView;
class CPianoRollView;
class CControllerLabelView;
class CControllerView;
class GraphicWindow;

class CPianoRollViewFrame : public CMDIChildWnd {
public:
    static constexpr int kRows = 3, kColumns = 2;
    static constexpr int kInitialDivisor = 4;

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

    CSplitterWnd& Splitter() { return splitter_; }
    CSplitterView* GetPane(int row, int column) const;
    CEmptyPaneView* GetEmptyPane() const;
    CTimeRulerView* GetTimeRuler() const;
    CPianoRollLabelView* GetLabelView() const;
    CPianoRollView* GetPianoRoll() const;
    CControllerLabelView* GetControllerLabel() const;
    CControllerView* GetControllerView() const;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSetFocus(CWnd* oldWnd) override;

private:
    bool CreateClient();

    GraphicWindow* holder_;
    CSplitterWnd splitter_;
    int divisor_ = kInitialDivisor;
    int clientHeight_ = -1;
};
