// The palette kinds that differ from the base: press-and-hold shape choosers on the guitar and
// jazz palettes, the expression palette's scrolling list, the graphics palette's pen pop-ups and
// the drums palette's grace-note chooser.
#include <algorithm>
#include <cstring>
#include <string>

#include "chrome/MainToolBar.h"
#include "chrome/PalettePopups.h"
#include "chrome/ToolBox.h"
#include "framework/DC.h"
#include "libraries/ExprLib.h"
#include "platform/Artist.h"
#include "libraries/Library.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"
#include "view/ToolState.h"

namespace {

// In 1/60 s units: both the hold that opens a shape chooser and the pause between two scroll steps
// of the expression list.
constexpr int kPaletteHoldTicks = 8;
constexpr int kDrumGraceStrip = 2901;

// The button's lower-left corner on the screen.
POINT LowerLeft(CToolBar& bar, int index) {
    // GetItemRect answers in the bar's own client coordinates, while Track and RunPenPopup are
    // given a screen point, hence the conversion.
    RECT r;
    bar.GetItemRect(index, &r);
    POINT p{r.left, r.bottom};
    bar.ClientToScreen(&p);
    return p;
}

// Press-and-hold: after 8/60 s with a button still down the line-shape chooser opens on the
// global and the button is selected; a quicker release takes the base click.
void HoldForShape(CToolBox& palette, int x, int y, std::initializer_list<int> buttons, std::int16_t* shape) {
    // A count of 1 makes the second press of a double click count as a plain click for code that
    // tests for 2.
    g_ui.clickCount = 1;
    const int hit = palette.HitTest(x, y);
    if (hit >= 0 && std::find(buttons.begin(), buttons.end(), hit) != buttons.end()) {
        // The wait comes before the button test, so a release within it falls through to the base
        // click at the end.
        WaitTicks(kPaletteHoldTicks);
        if (IsMouseDown()) {
            const POINT at = LowerLeft(palette, hit);
            // Track works on a copy, so the shared shape changes only when the pop-up was made and
            // a cell was chosen. The button is selected below even after a dismissal.
            int choice = *shape;
            CPopup popup;
            if (popup.Init(7, 7, 32, 16, 121, 32) && popup.Track(at.x, at.y, &choice, false)) *shape = std::int16_t(choice);
            popup.DestroyWindow();
            palette.SelectButton(hit);
            return;
        }
    }
    // The qualified call is needed: the palettes' overrides call this function, so a virtual call
    // would come straight back here.
    palette.CToolBox::OnButtonClick(x, y, 0);
}

// An expression library entry: its text (offset 16) and font (offset 10).
constexpr std::size_t kExprFontOffset = 10, kExprTextOffset = 16, kExprTextSize = 32;

}  // namespace

void CGuitarTools::OnButtonClick(int x, int y, UINT) { HoldForShape(*this, x, y, {23}, &g_toolDefaults.vibratoShape); }
// The three buttons share one shape, so a choice made on button 2 is also the preset of 5 and 11.
void CJazzTools::OnButtonClick(int x, int y, UINT) { HoldForShape(*this, x, y, {2, 5, 11}, &g_toolDefaults.jazzLineShape); }

// --- expressions ------------------------------------------------------------------------------

bool CExprTools::CreatePalette(CFrameWnd* frame, POINT at, int base, int tool, int cols) {
    // Wide buttons, because the cells between the two scroll buttons show text instead of images.
    SetSizes(SIZE{64, 23}, SIZE{16, 16});
    return CToolBox::CreatePalette(frame, at, base, tool, cols);
}

// Buttons 0 and count - 1 scroll the list; those between show consecutive library items, button 1
// showing firstItem. With firstItem 5, button 3 stands for item 5 + 3 - 1 = 7. The result is empty
// without a library or past its end, and DrawButtonImage and CExpMenu draw nothing for an empty
// name.
std::string CExprTools::GetToolTipText(int index) const {
    if (index <= 0 || index >= count - 1) return CToolBox::GetToolTipText(index);
    CLibrary* lib = ExpressionLibrary();
    const int item = firstItem + index - 1;
    if (!lib || item < 0 || item >= lib->GetCount()) return {};
    const auto* bytes = static_cast<const char*>(lib->GetItem(item));
    if (!bytes) return {};
    // The text field may fill all 32 bytes without a terminator, so its length is bounded here.
    return std::string(bytes + kExprTextOffset, strnlen(bytes + kExprTextOffset, kExprTextSize));
}

void CExprTools::DrawButtonImage(CDC* dc, int index, const RECT& rect) {
    if (index <= 0 || index >= count - 1) return CToolBox::DrawButtonImage(dc, index, rect);
    const std::string name = GetToolTipText(index);
    CArtist* a = GetArtist();
    if (name.empty() || !a) return;
    // A name that is not empty proves that the library exists and that this item is in range and
    // has data, so neither pointer is tested again.
    CLibrary* lib = ExpressionLibrary();
    const auto* bytes = static_cast<const char*>(lib->GetItem(firstItem + index - 1));
    FontRef font;
    // At most the six bytes from offset 10 to 15 are read, as the text starts at 16. They are
    // copied because that offset need not be aligned for a FontRef.
    std::memcpy(&font, bytes + kExprFontOffset, std::min(sizeof font, std::size_t(6)));
    // The port stays pushed until PopPort at the end; a return added in between would leave it on
    // the stack.
    PushPort(dc);
    a->SetFontRef(font);
    // Shortened to the button less 4 pixels, centred, 6 pixels above the bottom.
    std::string shown = name;
    const int room = int(rect.right - rect.left) - 4;
    while (!shown.empty() && a->TextWidth(shown.c_str()) > room) shown.pop_back();
    // Measured again because the text may have lost characters. In a button 64 wide, a text of 40
    // starts 12 pixels from the left.
    const int w = a->TextWidth(shown.c_str());
    a->DrawText(rect.left + (rect.right - rect.left - w) / 2, rect.bottom - 6, shown.c_str());
    PopPort();
}

// Scroll buttons and indices outside the palette are ignored. Scroll depends on this, since it can
// leave current negative or beyond the last button.
void CExprTools::SetButtonState(int index, bool checked) {
    if (index <= 0 || index >= count - 1) return;
    CToolBox::SetButtonState(index, checked);
}

void CExprTools::SelectButton(int index) {
    if (index < 0 || index >= count) return;
    SetButtonState(current, false);
    current = std::int16_t(index);
    SetButtonState(current, true);
    // Repaints the moved check at once, before the tool change.
    if (IsWindow()) UpdateWindow();
    if (g_chrome.mainToolBar) g_chrome.mainToolBar->SelectTool(toolId);
}

// Moves the list by step items and returns false when it is already at that end, which stops the
// callers' loops. With 12 buttons, 10 items show, so a library of 25 has 15 as its last firstItem;
// a library that fits gives 0.
bool CExprTools::Scroll(int step) {
    CLibrary* lib = ExpressionLibrary();
    const int items = lib ? lib->GetCount() : 0;
    const int last = std::max(0, items - (count - 2));
    const int next = std::clamp(firstItem + step, 0, last);
    if (next == firstItem) return false;
    // The checked button follows the chosen expression.
    const int chosen = firstItem + current;
    // The sum firstItem + current is kept: 5 + 3 becomes 6 + 2, the same expression one button
    // higher. A choice scrolled out of view keeps its place in current and is checked again when
    // it comes back.
    SetButtonState(current, false);
    firstItem = std::int16_t(next);
    current = std::int16_t(chosen - firstItem);
    SetButtonState(current, true);
    return true;
}

void CExprTools::OnButtonClick(int x, int y, UINT) {
    const int hit = HitTest(x, y);
    // The test for hit > 0 matters when count is 0: count - 1 is then -1, the same as a miss.
    if (hit == 0 || (hit == count - 1 && hit > 0)) {
        PressButton(hit, true);
        const int step = hit == 0 ? -1 : 1;
        // The first step comes without delay. The pointer is not tested again, so the list keeps
        // moving when it leaves the button, until release or the end of the list.
        while (IsMouseDown() && Scroll(step)) {
            Invalidate();
            UpdateWindow();
            WaitTicks(kPaletteHoldTicks);
        }
        // Scroll may have stopped at an end with the mouse still down; the button keeps its
        // pressed look until this loop ends.
        while (fw::MouseLoopStep(50)) {
        }
        PressButton(hit, false);
        Invalidate();
        return;
    }
    CToolBox::OnButtonClick(x, y, 0);
    // The click count is not reset here as in the other palettes, because a double click opens the
    // expression for editing.
    if (hit > 0 && g_ui.clickCount == 2 && g_platform.exprLib &&
        g_platform.exprLib->EditEntry(firstItem + current - 1)) Invalidate();
}

// --- graphics ---------------------------------------------------------------------------------

void CGrafTools::OnButtonClick(int x, int y, UINT) {
    g_ui.clickCount = 1;
    const int hit = HitTest(x, y);
    // The pen buttons open their chooser at once, without a hold, and are never selected
    // themselves: the current tool stays. A dismissed chooser gives -1 and changes nothing.
    if (hit >= 7 && hit <= 10) {
        const POINT at = LowerLeft(*this, hit);
        const int choice = RunPenPopup(hit, at.x, at.y);
        if (choice >= 0) ApplyPenChoice(hit, choice);
        Invalidate();
        return;
    }
    CToolBox::OnButtonClick(x, y, 0);
}

// --- drums ------------------------------------------------------------------------------------

void CDrumTools::OnButtonClick(int x, int y, UINT) {
    g_ui.clickCount = 1;
    const int hit = HitTest(x, y);
    if (hit >= 0) g_toolState.button = std::int16_t(hit);
    if (hit == 0) {
        const POINT at = LowerLeft(*this, 0);
        CPopup popup;
        // The global counts from 1 and the pop-up's cells from 0: a stored 3 presets cell 2, and
        // choosing cell 4 stores 5.
        int choice = g_toolDefaults.drumGraceChoice - 1;
        if (popup.Init(4, 8, 16, 16, kDrumGraceStrip, 16) && popup.Track(at.x, at.y, &choice, true))
            g_toolDefaults.drumGraceChoice = std::int16_t(choice + 1);
        popup.DestroyWindow();
        SelectButton(0);
        return;
    }
    // A click beside the buttons has no button to act on, but still makes this palette's tool
    // current.
    if (hit < 0 && g_chrome.mainToolBar) g_chrome.mainToolBar->SelectTool(toolId);
    // The base click's command selects the drum tool (and applies it at once) itself.
    CToolBox::OnButtonClick(x, y, 0);
}
