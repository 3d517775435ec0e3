// The chord window: a floating tool window in which the user composes the chord that the chord
// tool places. Its header holds four value panes (root, bass, suffix, tuning), three switches
// ("Guitar Frames", "Bass on Bottom", "Text Only") and a preview of the current chord; below it
// a scrolling grid offers every suffix of the chord library or every guitar frame that fits the
// chosen root, bass, suffix and tuning. A picked cell, a chosen pane value or a chord typed on
// the keyboard makes the chord tool current and writes the current chord (g_toolState), which
// the chord tool reads when it places a chord symbol or frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FloatWnd.h"
#include "chrome/PaneBtn.h"
#include "platform/StdView.h"

class CChordWnd;
class CStdMenu;
class CZelDoc;

// A drop-down value pane: its value is the chosen item (0-based) of its menu.
class CTonePane : public CMenuBtn {
public:
    // Stores the value and shows its text: the tuning's name, the suffix's name, or the root
    // menu's item.
    void SetValue(int v, bool redraw);
    void TrackClick(int x, int y) override;

    CChordWnd* owner = nullptr;
    std::int16_t value = 0;
    std::uint32_t menuIdOfPane = 0;
};

// The top strip: the labels, the closing line and the preview of the current chord.
class CChordHeader : public CPane {
public:
    CChordWnd* owner = nullptr;

protected:
    void Paint(const RECT& client) override;
};

// The grid: the chord library's suffixes, or the fitting guitar frames, one per cell.
class CChordView : public CStdView {
public:
    static constexpr int kMaxMatches = 4096;

    // The cells again from the libraries and the chosen keys; the scroll area follows.
    void Relayout();
    // Cell i's rectangle in content coordinates (inset as drawn).
    RECT CellRect(int i) const;
    // Selects a cell (below the count), redrawing the old and the new one.
    void Select(int cell);
    // The arrows (28 left, 29 right, 30 up, 31 down): true when used.
    bool ArrowKey(int ch);
    // The chord-library entry index of a cell in suffix mode (-1 none).
    int EntryAt(int cell) const;
    void ScrollToCell(int cell);

    void DrawContent(const RECT& rect) override;
    void OnMouseDown(int x, int y, UINT flags) override;

    CChordWnd* owner = nullptr;
    std::int32_t selected = 0;
    std::int32_t matchCount = 0;
    std::int32_t columns = 1, rows = 1, cellWidth = 80, cellHeight = 30;
    std::uint16_t tuning = 0, root = 0, bass = 0, suffix = 0;
    // Set when no library frame fits: cell 0 shows the worked-out frame.
    std::uint8_t workedOut = 0;
    std::int16_t matches[kMaxMatches] = {};
};

class CChordWnd : public CFloatWnd {
public:
    enum : int {
        kRootPane = 23000, kBassPane = 23001, kTuningPane = 23002, kSuffixPane = 23003, kChordChanged = 23004,
        kFramesSwitch = 23014, kBassOnBottomSwitch = 23015, kTextOnlySwitch = 23016,
    };
    static constexpr int kHelpId = 37003;
    static constexpr int kChordTool = 920;
    static constexpr int kRoots = 18;
    static constexpr int kHeaderHeight = 58;
    static constexpr int kRedrawHint = 927, kEditDoneHint = 4332;

    CChordWnd();
    ~CChordWnd() override;

    // Makes the window (hidden) in the main frame with its header, panes, switches and view.
    bool Create(CFrameWnd* frame);
    void CreateContent();
    CWnd* GetChildWindow() override;
    void ShowBar() override;
    void InitSizes() override;
    void UpdateFloatRange();
    void OnNotify(UINT code) override;
    bool KeyChar(UINT ch, UINT repeat, UINT flags) override;
    bool KeyDown(UINT key, UINT repeat, UINT flags) override;

    bool IsVisible() const { return CControlBar::IsVisible(); }
    void Show() { ShowBar(); }
    void Hide() { HideBar(); }
    void Toggle();
    void SetDocument(CZelDoc* doc);
    CZelDoc* GetDocument() const { return document_; }
    // A typed key while the window shows: true when the window took it.
    bool HandleKey(int ch, int scanCode);

    void SetMode(bool frames);
    void SetPaneValue(int id, int v);
    // Writes the current chord from the panes, the switches and the view's selection.
    void ApplyChord();
    // A typed chord key; true when used.
    bool OnChordKey(int ch);
    // Drops a value pane's menu under it; a choice goes to SetPaneValue.
    void DropPane(CTonePane& pane);
    // Makes the chord tool current with the view's cell as its button.
    void SelectChordTool(int button);

    // The menu of a pane (root and bass by the note-name style, the libraries' suffixes and
    // tunings); false when there is none.
    bool BuildMenu(int id, CStdMenu& menu) const;
    // A suffix's name: the string table's, else the chord library's spelling of the entry at
    // that place; "" when neither has one.
    static std::string SuffixText(int position);
    // The name a suffix pane item shows: its text, else its number.
    static std::string SuffixName(int position);
    // The chord's name: root, suffix and, when the bass differs, "/" and the bass.
    std::string ChordName() const;
    // The number of items of the suffix and tuning panes (0 without a library).
    static int SuffixCount();
    static int TuningCount();

    std::uint8_t guitarFrames = 0;
    std::int16_t lastKey = 0;
    std::int32_t keyTarget = kRootPane;
    std::int32_t letterTarget = kRootPane;
    std::int32_t suffixKey = 0;
    CSwitchBtn framesSwitch, bassOnBottomSwitch, textOnlySwitch;
    CTonePane rootPane, bassPane, suffixPane, tuningPane;
    CChordHeader header;
    RECT previewRect{270, 0, 360, 54};
    std::unique_ptr<CChordView> view;

private:
    CTonePane* Pane(int id);
    CZelDoc* document_ = nullptr;
};
