// The rack window: a docking tool window that shows the plug-in rack (platform/PlugInRack.h)
// and lets the user fill it. A header carries the engine's three meters and the buttons that
// load and save a rack file; below it a view draws a row per instrument (mute, name, preset)
// and one more to load an instrument, a row per effect (at most four, one more to load an
// effect while fewer), and the pre-gain and master faders.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/AudioEngine.h"
#include "platform/FloatWnd.h"

class CFrameWnd;
class CZelDoc;
class CVSTPane;
class CSlider;
class CStdView;

namespace rackview {

constexpr int kRowHeight = 18, kFirstRowTop = 16, kLeft = 8;
constexpr int kMuteWidth = 24, kNameWidth = 170, kPresetWidth = 90;
constexpr int kEffectLeft = 392, kEffectNameWidth = 120, kEffectRows = 4;
constexpr RECT kFaderRects[2] = {{314, 16, 370, 188}, {624, 16, 680, 188}};
constexpr int kViewWidth = 700, kHeaderHeight = 26;

// One row as the view draws it; texts in the program's code page.
struct Row {
    bool effect = false;
    int index = 0;       // the slot's index in its kind
    bool empty = false;  // the row that loads a plug-in
    RECT mute{}, name{}, preset{};  // an effect row has no mute cell
    std::string muteText, nameText, presetText;
};
// The rows of the rack as it is now: instruments and their loading row, then effects and,
// while fewer than four, their loading row.
std::vector<Row> Rows();
// The content height for the rack: rows (at least 8) × 18 + 32.
int ContentHeight();

// The plug-in menu of a row: 1 opens the editor, 2 removes the slot (both grey on the loading
// row, open also for a plug-in with no editor, a sound font), then the catalogue's plug-ins of the kind, n-th as command n + 3: those with a group in
// one pop-up per group (in the order the groups first come), then those without.
struct MenuItem {
    std::string text;
    unsigned id = 0;  // 0: a divider or a pop-up
    bool grey = false;
    std::vector<MenuItem> popup;
};
std::vector<MenuItem> PlugInMenu(bool effect, bool emptyRow, bool canOpen = true);

}  // namespace rackview

class CVSTWnd : public CFloatWnd {
public:
    static constexpr UINT kTitleId = 6800;
    static constexpr UINT kRefreshCommand = 927, kLoadCommand = 3000, kSaveCommand = 3001;

    CVSTWnd();
    ~CVSTWnd() override;
    // Makes the window (hidden) in the main frame, 710 × 230 at (60, 100).
    bool Create(CFrameWnd* frame);
    void SetDocument(CZelDoc*) {}
    bool IsVisible() const { return CControlBar::IsVisible(); }
    void Show() { ShowBar(); }
    void Hide() { HideBar(); }
    void Toggle() { IsVisible() ? HideBar() : ShowBar(); }
    bool HandleKey(int, int) { return false; }

    CWnd* GetChildWindow() override;
    void ShowBar() override;
    // Docking sizes: 320 × 124 at least, 726 × 900 at most.
    void InitSizes() override;
    // 927 draws the rack again, 3000 loads a rack file, 3001 saves the rack (with an
    // instrument in it).
    void RunCommand(UINT id);

    // The faders, in decibels; setting one takes tenths of a decibel as the rack text keeps them.
    void SetFaderValue(int which, double tenths);
    double GetFaderValue(int which) const;
    CSlider* Fader(int which) const;
    CStdView* GetRackView() const;
    CWnd* GetHeader() const;
    // The meters' labels as shown.
    std::string MeterLabel(int which) const;
    void ShowMeter(int which, const char* text);

    // Puts a copy of a catalogue plug-in at a slot of its kind (appended past the end).
    static bool AddToRack(int index, const fw::audio::PlugInRecord& record);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CVSTPane> pane_;
};

// The rack window of the running program (null outside it).
CVSTWnd* TheRackWindow();
