// The standard and main tool bars: their buttons, the palettes the main tool bar makes, the
// current tool, the tool keys and the document the bar's choices apply to.
#include "chrome/MainToolBar.h"

#include <algorithm>
#include <string>

#include "chrome/MidiDataBox.h"
#include "chrome/PalettePopups.h"
#include "chrome/StyleBar.h"
#include "chrome/ToolBox.h"
#include "framework/DC.h"
#include "framework/Globals.h"
#include "framework/StringTable.h"
#include "model/Preferences.h"
#include "model/Select.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/PlatformGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/Theme.h"
#include "view/ToolState.h"
#include "model/Playback.h"

ChromeGlobals g_chrome;

namespace {
// Assigning a default-built struct nulls the bar pointers, empties shownBeforeHide and sets
// palettesShown back to 1; it frees nothing, since the struct owns none of the bars.
void ResetChromeGlobals() { g_chrome = ChromeGlobals{}; }
// The constant exists so that its initialiser runs the registration at program start; nothing
// reads its value.
[[maybe_unused]] const bool chromeReset = fw::RegisterGlobalsReset(&ResetChromeGlobals);
}  // namespace

namespace {

constexpr UINT kPlaceholderResource = 128;
constexpr UINT kStdTitle = 3408, kMainTitle = 3409;
// Panes are 24 wide but placed 23 apart, so neighbours share one pixel column. A group gap
// replaces a step of 23 with one of 29, which leaves 5 free pixels between the two panes.
constexpr int kPane = 24, kStep = 23, kGap = 29;
constexpr int kHoldTicks = 8;
constexpr int kToolsBitmap = 103, kInterfaceBitmap = 107, kExpressionImage = 12, kStdBitmap = 2604;
constexpr int kNotesBitmap = 1000, kTupletNumbers = 1500;
constexpr int kToolChanged = 4320, kRefreshQuantize = 4318, kHideAllPalettes = 37012;
enum : int { kAddMark = 4007, kDrumCommands = 2900 };

// The main tool bar's buttons left to right: tool id, a group gap before it.
struct ButtonDef {
    int tool;
    bool gapBefore;
};
// The order here is the order on screen and the order ButtonOrder returns. Apart from 903 and 917,
// which have members of their own, each entry uses up one slot of toolButtons, so there must not
// be more of the others than kToolButtons.
constexpr ButtonDef kButtons[] = {
    {800, false}, {801, false}, {802, false}, {803, false}, {804, false}, {805, false},
    {903, true},  {905, false}, {906, false}, {908, false}, {907, false}, {912, false},
    {918, false}, {923, false}, {911, false}, {904, true},  {913, false}, {919, false},
    {909, false}, {914, true},  {915, false}, {916, false}, {917, false},
};

void SendToFrame(int command) {
    // The mask leaves the high word of wParam zero, and lParam is 0, so the message looks like a
    // menu command rather than a control's notification. Without a main window the command is
    // dropped.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, WPARAM(command & 0xFFFF), 0);
}

// The button's lower-left corner on the screen.
POINT LowerLeftOnScreen(CWnd* wnd) {
    RECT r;
    wnd->GetClientRect(&r);
    POINT p{r.left, r.bottom};
    wnd->ClientToScreen(&p);
    return p;
}

}  // namespace

// --- CZelToolBar ------------------------------------------------------------------------------

bool CZelToolBar::Create(CFrameWnd* frame, UINT resourceId, UINT titleId) {
    RegisterToolBarResources();
    if (!frame || !CreateEx(frame, 0, CBRS_GRIPPER | CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY |
                                          CBRS_SIZE_FIXED | CBRS_BORDER_LEFT,
                            RECT{3, 3, 2, 2}))
        return false;
    if (!LoadToolBar(resourceId)) return false;
    std::string title;
    fw::LoadStringResource(titleId, title);
    SetWindowText(title.c_str());
    EnableDocking(CBRS_ALIGN_ANY);
    return true;
}

void CZelToolBar::ShowBar() {
    if (GetDockingFrame()) GetDockingFrame()->ShowControlBar(this, TRUE);
}
void CZelToolBar::HideBar() {
    if (GetDockingFrame()) GetDockingFrame()->ShowControlBar(this, FALSE);
}

void CZelToolBar::WidenPlaceholder(int width) {
    // Item 0 keeps its id and only changes style and width; a bar without items is left as it is.
    if (GetCount() > 0) SetButtonInfo(0, GetItemID(0), TBBS_SEPARATOR, width);
}

void CZelToolBar::DrawBackground(CDC* dc, const RECT& client) { FillPanelBackground(dc, client); }

// The command goes on to the frame with both parameters unchanged and counts as handled whatever
// the frame answers. Only a bar without a docking frame falls back to the base class.
BOOL CZelToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    CWnd* frame = GetDockingFrame();
    if (!frame) return CToolBar::OnCommand(wParam, lParam);
    frame->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

// --- the tool buttons -------------------------------------------------------------------------

bool CToolBtn::Create(CWnd* bar, const RECT& rect, int toolId, int bitmap, CToolBox* box) {
    // May be null for a tool without a palette, which is why Press, Release and TrackClick test
    // it.
    palette = box;
    if (!CPaneBtn::Create(bar, rect, toolId, std::int16_t(bitmap), 16, 16)) return false;
    SetFlag(1);
    return true;
}

void CToolBtn::ShowImage(int index) { LoadImages(index); }

void CToolBtn::Press() {
    if (palette) palette->Activate();
    CPaneBtn::Press();
}

void CToolBtn::Release() {
    if (palette) palette->ClearButtons();
    CPaneBtn::Release();
}

// Presses this button, offers its palette when the mouse stays down, then makes the tool current.
// g_toolState.tool still names the old tool until SelectTool runs, so SelectTool releases the old
// button a second time and presses this one again; Press and Release must therefore bear being
// repeated.
void CToolBtn::TrackClick(int, int) {
    CMainToolBar* bar = g_chrome.mainToolBar;
    if (bar)
        if (CToolBtn* old = bar->FindButton(g_toolState.tool); old && old != this) old->Release();
    Press();
    // Paints the pressed look now, because the wait below would otherwise hold the repaint back.
    UpdateWindow();
    if (palette) {
        // Held a moment, the button opens its palette as a pop-up under it.
        WaitTicks(kHoldTicks);
        if (IsMouseDown()) {
            const POINT at = LowerLeftOnScreen(this);
            PopupPalette(palette, at.x, at.y);
        }
    }
    if (bar) bar->SelectTool(commandId);
    Invalidate();
    UpdateWindow();
}

void CNoteBtn::DrawImage() {
    CDC* dc = GetCurrentPort();
    // With no port or no loaded images the plain button drawing takes over.
    if (!dc || !images.IsValid()) return CToolBtn::DrawImage();
    const ToolState& t = g_toolState;
    RECT client;
    GetClientRect(&client);
    const int top = (client.bottom - client.top - imageHeight) / 2;
    // Dots or a tuplet number take room on the right, so the note moves one pixel left to make
    // way.
    const int left = (t.dots || t.tupletNumber) ? 2 : 3;
    images.Draw(dc, 0, left, top);
    // The number's image index is the tuplet number itself, capped at 25: a 7 draws image 7, a 30
    // draws image 25.
    if (t.tupletNumber) {
        CImageList numbers;
        if (numbers.Create(kTupletNumbers, 16, 0, RGB(192, 192, 192)))
            numbers.Draw(dc, std::min<int>(t.tupletNumber, 25), 11, -1);
    }
    // The grace slash belongs to the note and rest sub-tools; with another sub-tool the flag is
    // ignored.
    if ((t.subTool == ToolState::kNoteSub || t.subTool == ToolState::kRestSub) && t.grace) {
        dc->MoveTo(7, 14);
        dc->LineTo(19, 8);
    }
    for (int i = 0; i < t.dots; ++i) {
        const RECT a{15 + 3 * i, 17, 18 + 3 * i, 19};
        dc->FillSolidRect(&a, RGB(0, 0, 0));
    }
}

void CQuantBtn::DrawImage() {
    CToolBtn::DrawImage();
    CArtist* a = GetArtist();
    if (!a) return;
    a->DrawText(2, 12, "Q");
}

// Unlike the base version this never calls SelectTool, so the current tool stays as it was and the
// button is only pressed while the picker is open.
void CQuantBtn::TrackClick(int x, int y) {
    Press();
    UpdateWindow();
    POINT at{x, y};
    ClientToScreen(&at);
    CQuantizeMenu menu;
    // The preference holds the picker's value plus 2: a stored 5 opens the picker at 3, and
    // choosing 4 there stores 6. A cancelled picker leaves the preference alone.
    int value = g_preferences.Word(Preferences::kQuantizeIndex) - 2;
    if (menu.Run(at.x, at.y, &value)) g_preferences.SetWord(Preferences::kQuantizeIndex, std::int16_t(value + 2));
    menu.DestroyWindow();
    // Sent after a cancel too; OnToolCommand answers this id by reading the preference again, so
    // it does no harm when nothing changed.
    SendToFrame(kRefreshQuantize);
    Release();
}

// --- the standard tool bar --------------------------------------------------------------------

bool CStdToolBar::Create(CFrameWnd* frame) {
    if (!CZelToolBar::Create(frame, kPlaceholderResource, kStdTitle)) return false;
    // Narrows the docking that the base Create opened to every side, since the panes are laid out
    // in one horizontal row.
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    RECT first;
    // The placeholder's own corner is the origin of the row, so the panes line up with the item
    // that is widened below.
    GetItemRect(0, &first);
    int x = first.left;
    for (int i = 0; i < kButtons; ++i) {
        // Sets the first three buttons apart as a group by adding 6 pixels before the fourth.
        if (i == 3) x += kGap - kStep;
        const RECT r{x, first.top, x + kPane, first.top + kPane};
        if (!buttons[i].Create(this, r, kCommands[i], std::int16_t(kStdBitmap), 16, 16)) return false;
        buttons[i].SetFlag(1);
        buttons[i].SetMomentary(true);
        buttons[i].LoadImages(i);
        x += kStep;
    }
    // After the loop x lies one step past the last pane, so one step is taken back and the pane's
    // full width added. Seven buttons give 6 * 23 + 6 + 24 = 168 pixels.
    WidenPlaceholder(x - kStep + kPane - first.left);
    g_chrome.stdToolBar = this;
    return true;
}

CStdToolBar::~CStdToolBar() {
    // The pointer is cleared only while it still names this bar, so destroying an old bar cannot
    // wipe out a newer one.
    if (g_chrome.stdToolBar == this) g_chrome.stdToolBar = nullptr;
}

CStdToolBtn* CStdToolBar::FindButton(int commandId) {
    for (int i = 0; i < kButtons; ++i)
        if (kCommands[i] == commandId) return &buttons[i];
    return nullptr;
}

// --- the main tool bar ------------------------------------------------------------------------

const std::vector<int>& CMainToolBar::ButtonOrder() {
    // Built from kButtons on the first call and kept, so the returned reference stays valid for
    // later callers.
    static const std::vector<int> order = [] {
        std::vector<int> v;
        for (const ButtonDef& b : kButtons) v.push_back(b.tool);
        return v;
    }();
    return order;
}

CMainToolBar::CMainToolBar() = default;
CMainToolBar::~CMainToolBar() {
    // The palettes, the style bar and the MIDI data box go with the bar that made them.
    ResetPalettes();
    ResetStyleBar();
    ResetMidiDataBox();
    // Cleared after the resets, so the global still names this bar while its palettes and boxes
    // are taken down.
    if (g_chrome.mainToolBar == this) g_chrome.mainToolBar = nullptr;
}

// Builds the buttons first, then the palettes and the other bars, then the starting choices. A
// false return undoes nothing by itself; what was already made stays until the destructor resets
// it.
bool CMainToolBar::Create(CFrameWnd* frame, const std::function<bool(CFrameWnd*)>& makeTransport) {
    if (!CZelToolBar::Create(frame, kPlaceholderResource, kMainTitle)) return false;
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // Published before the other windows are made, because CreateMidiDataBox below reads it
    // through MidiDataBoxPort. With no document set yet that lookup gives port -1 and channel 0.
    g_chrome.mainToolBar = this;
    previousTool = -1;

    // The buttons, left to right.
    RECT first;
    GetItemRect(0, &first);
    int x = first.left, next = 0;
    for (const ButtonDef& b : kButtons) {
        if (b.gapBefore) x += kGap - kStep;
        const RECT r{x, first.top, x + kPane, first.top + kPane};
        CToolBox* palette = PaletteForTool(b.tool);
        // Only the chosen branch is evaluated, so next advances for ordinary buttons alone and
        // toolButtons fills without holes.
        CToolBtn* button = b.tool == 903 ? &noteButton : b.tool == 917 ? &quantButton : &toolButtons[next++];
        int bitmap = palette ? palette->commandBase : kNotesBitmap, image = 0;
        if (b.tool >= 800 && b.tool <= 805) {
            bitmap = kToolsBitmap;
            image = b.tool - 800;
        } else if (b.tool == 919) {
            bitmap = kInterfaceBitmap;
            image = kExpressionImage;
        } else if (b.tool == 917) {
            image = std::max(0, int(g_preferences.Word(Preferences::kQuantizeIndex)));
        } else if (palette) {
            // The palettes are created further down, so the strip comes from the definition table
            // and not from the palette object.
            bitmap = GetPaletteDef(PaletteIndexForTool(b.tool)).commandBase;
        }
        if (!button->Create(this, r, b.tool, bitmap, palette)) return false;
        button->ShowImage(image);
        x += kStep;
    }
    WidenPlaceholder(x - kStep + kPane - first.left);
    // The qualified call draws the button pressed without going through CToolBtn::Press, so no
    // palette is activated during start-up. The button exists, because 800 is in kButtons.
    FindButton(800)->CPaneBtn::Press();

    // The palettes, hidden and floating, each 100 pixels right of the one before.
    POINT at{100, 100};
    POINT guitarAt{};
    for (int i = kNotesPalette; i <= kBarlinesPalette; ++i) {
        // An extra step here leaves one place free to the left of the jazz palette.
        if (i == kJazzPalette) at.x += 100;
        const PaletteDef& def = GetPaletteDef(i);
        if (!Palette(i).CreatePalette(frame, at, def.commandBase, def.toolId, def.columns)) return false;
        // Remembered because the drums palette, made last, opens at the same place as the guitar
        // palette.
        if (i == kGuitarPalette) guitarAt = at;
        at.x += 100;
    }
    // The transport and text style bars, the MIDI data box, and last the drums palette.
    if (makeTransport && !makeTransport(frame)) return false;
    at = POINT{at.x + 100, at.y + 100};
    if (!CreateStyleBar(frame, at)) return false;
    if (!CreateMidiDataBox(frame)) return false;
    const PaletteDef& drums = GetPaletteDef(kDrumsPalette);
    if (!Palette(kDrumsPalette).CreatePalette(frame, guitarAt, drums.commandBase, drums.toolId, drums.columns))
        return false;
    // All zero, so a hide-all command given before any palette was shown brings nothing up.
    g_chrome.shownBeforeHide.assign(kPaletteCount, 0);

    // The first choices: the quarter note, the tie, the first expression; the select tool.
    CNoteTools& notes = NoteTools();
    // The palette's current item, the button's image and g_toolState.value below describe the same
    // choice and have to agree, here all 3.
    notes.current = 3;
    noteButton.ShowImage(3);
    Palette(kGroupsPalette).current = 1;
    if (CToolBtn* groups = FindButton(905)) groups->ShowImage(1);
    ExprTools().current = 1;
    g_toolState.value = 3;
    // Written directly and not through SelectTool, so the frame gets no tool-changed command while
    // it is still being built.
    g_toolState.tool = 800;
    return true;
}

CToolBtn* CMainToolBar::FindButton(int toolId) {
    if (toolId == 903) return &noteButton;
    if (toolId == 917) return &quantButton;
    // The array has one slot more than the table fills, so an entry counts only when its window
    // exists.
    for (CToolBtn& b : toolButtons)
        if (b.commandId == toolId && b.IsWindow()) return &b;
    return nullptr;
}

bool CMainToolBar::CanApplyAtOnce() const {
    if (!document || !g_platform.ctrlDown) return false;
    CSelect* selection = document->GetSelection();
    return selection && selection->GetNoteCount() > 0;
}

// The old button is released while g_toolState still names it, and the record is written before
// the frame is told, so whoever handles the command reads the new tool. Choosing the current tool
// again skips the release but still presses and notifies.
void CMainToolBar::SelectTool(int toolId, bool applyAtOnce) {
    if (toolId != g_toolState.tool)
        if (CToolBtn* old = FindButton(g_toolState.tool)) old->Release();
    g_toolState.tool = std::int16_t(toolId);
    if (CToolBtn* button = FindButton(toolId)) button->Press();
    SendToFrame(kToolChanged);
    if (!applyAtOnce || suppressApply || !CanApplyAtOnce()) return;
    // Tools other than these three apply nothing at once. For 923 the command is the base plus the
    // chosen drum button: button 4 sends 2904.
    if (toolId == 906 || toolId == 908)
        PaletteDocumentCommand()(*document, kAddMark);
    else if (toolId == 923)
        PaletteDocumentCommand()(*document, kDrumCommands + g_toolState.button);
}

void CMainToolBar::SetDocument(CZelDoc* doc) {
    document = doc;
    for (CToolBtn& b : toolButtons)
        if (b.IsWindow()) b.SetEnabled(doc != nullptr);
    if (noteButton.IsWindow()) noteButton.SetEnabled(doc != nullptr);
    if (quantButton.IsWindow()) quantButton.SetEnabled(doc != nullptr);
    // Losing the document also turns off five standard commands, while 57600 and 57601 stay as
    // they are. Gaining a document does not turn the five on again here.
    if (!doc && g_chrome.stdToolBar)
        for (int command : {57603, 57635, 57634, 57637, 57607})
            if (CStdToolBtn* b = g_chrome.stdToolBar->FindButton(command)) b->SetEnabled(false);
}

bool CMainToolBar::HandleKey(int ch) {
    // Folds lower case to upper, so 'c' (99) becomes 'C' (67).
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    int tool = 0;
    switch (ch) {
    case 'C': tool = 800; break;
    case 'E': tool = 801; break;
    case 'H': tool = 803; break;
    case 'Z': tool = 804; break;
    case 'B': tool = 805; break;
    default: return NoteTools().HandleKey(ch);
    }
    // A tool's key pressed again goes back to the tool before it. With 903 current, E stores 903
    // and selects 801; a second E returns to 903 and clears previousTool to -1; a third starts
    // over.
    if (g_toolState.tool == tool && previousTool != -1) {
        tool = previousTool;
        previousTool = -1;
    } else {
        previousTool = g_toolState.tool;
    }
    SelectTool(tool);
    return true;
}

void CMainToolBar::SetToolImage(int toolId, int item) {
    if (CToolBox* palette = PaletteForTool(toolId)) palette->SelectButton(item);
}

void CMainToolBar::OnToolCommand(int command) {
    if (command == kRefreshQuantize) {
        quantButton.ShowImage(std::max(0, int(g_preferences.Word(Preferences::kQuantizeIndex))));
        quantButton.Invalidate();
        return;
    }
    if (command != kHideAllPalettes) return;
    // While any palette shows (one torn off after a hide too), the command hides every one and
    // remembers which showed; with none showing it shows those again.
    bool anyShown = false;
    for (int i = 0; i < kPaletteCount; ++i) anyShown = anyShown || Palette(i).IsShown();
    g_chrome.palettesShown = anyShown ? 0 : 1;
    // A reset of the globals leaves this vector empty, so it is brought to full size before it is
    // indexed.
    g_chrome.shownBeforeHide.resize(kPaletteCount, 0);
    for (int i = 0; i < kPaletteCount; ++i) {
        CToolBox& palette = Palette(i);
        if (anyShown) {
            // The record is rewritten only when hiding. With palettes 1 and 4 open, the first
            // command marks and hides those two and the next shows them; opening another in
            // between makes the next command a new hide with a new record.
            g_chrome.shownBeforeHide[i] = palette.IsShown() ? 1 : 0;
            palette.Hide();
        } else if (g_chrome.shownBeforeHide[i]) {
            palette.Show();
        }
    }
}
