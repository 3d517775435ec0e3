/*
 * Builds the single text style bar and keeps its controls in step with the text task it points at.
 * Create lays the image buttons and the fields over one placeholder button; SetTarget and
 * SetVerseMode then lead to UpdateControls, which derives the control states afresh from target
 * and verseMode. Commands come in through OnCommand and either change the target's font, go on to
 * the target itself, or go to the open document's text task. The bar does not own target, so
 * SetTarget must replace it before that task is destroyed.
 */
#include "chrome/StyleBar.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "chrome/MainToolBar.h"
#include "framework/DC.h"
#include "framework/Fonts.h"
#include "framework/StringTable.h"
#include "model/DocumentStandIns.h"
#include "model/TextTask.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/FontMap.h"
#include "platform/Port.h"
#include "view/MenuBox.h"

namespace {
constexpr UINT kStyleTitle = 8100, kVerseLabel = 6041;
constexpr int kStripBitmap = 2600, kStyleBarHeight = 30;
constexpr int kStyleBlock = 2600;
// The x step before each image button.
constexpr int kSteps[CStyleBar::kImageButtons] = {0, 23, 23, 28, 23, 23, 28};
}  // namespace

namespace {
std::unique_ptr<CStyleBar>& StyleBarSlot() {
    static std::unique_ptr<CStyleBar> bar;
    return bar;
}
}  // namespace

CStyleBar& StyleBarObject() {
    if (!StyleBarSlot()) StyleBarSlot() = std::make_unique<CStyleBar>();
    return *StyleBarSlot();
}

void ResetStyleBar() {
    // The shared pointer is cleared before the object dies, and only if it points at this bar, so
    // no dangling pointer stays in g_chrome.
    if (g_chrome.styleBar == StyleBarSlot().get()) g_chrome.styleBar = nullptr;
    StyleBarSlot().reset();
}

bool CreateStyleBar(CFrameWnd* frame, POINT at) { return StyleBarObject().Create(frame, at); }

// Any step that fails returns false at once; g_chrome.styleBar is set only near the end, so a
// half-built bar is not published there.
bool CStyleBar::Create(CFrameWnd* frame, POINT at) {
    RegisterToolBarResources();
    verseMode = 0;
    target = nullptr;
    commandBase = kStyleBlock;
    if (!CreateEx(frame, TBSTYLE_FLAT, CBRS_GRIPPER | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED,
                  RECT{3, 3, 2, 2}))
        return false;
    if (!LoadToolBar(kStyleBlock)) return false;
    std::string title;
    fw::LoadStringResource(kStyleTitle, title);
    SetWindowText(title.c_str());
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);

    // The controls in place of the first button.
    RECT first;
    GetItemRect(0, &first);
    int x = first.left;
    for (int i = 0; i < kImageButtons; ++i) {
        // The steps add up to offsets 0, 23, 46, 74, 97, 120 and 148 from the first button; the
        // two steps of 28 set the alignments and the show toggle apart.
        x += kSteps[i];
        const RECT r{x, first.top, x + 24, first.top + 24};
        if (!buttons[i].Create(this, r, kButtonCommands[i], std::int16_t(kStripBitmap), 16, 16)) return false;
        buttons[i].SetFlag(1);
        buttons[i].LoadImages(i);
    }
    // From the last button at offset 148 the font field starts at 182, the size field at 326 and
    // the verse field at 406, ending at 446.
    x += 34;
    if (!fontField.Create(this, RECT{x, 3, x + 140, 21}, 0, true)) return false;
    x += 140 + 4;
    if (!sizeField.Create(this, RECT{x, 3, x + 40, 21}, kFirstSize, true)) return false;
    sizeField.SetMenu(kSizeMenu, false);
    // Entry 2 stands for size 12, because ShowFont uses positions in kSizes as menu entries.
    sizeField.SetCurrentItem(2);
    x += 40 + 40;
    if (!verseField.Create(this, RECT{x, 3, x + 40, 21}, kFirstVerse, true)) return false;
    verseField.SetMenu(kVerseMenu, false);
    verseField.SetCurrentItem(0);
    const CFontList* faces = GetFontList();
    fontField.SetText(faces ? faces->GetFaceName(0) : "");
    fontFace = 0;
    // The placeholder becomes a separator 446 pixels wide, which reserves the room the controls
    // above were placed in.
    SetButtonInfo(0, GetItemID(0), TBBS_SEPARATOR, x + 40 - first.left);
    frame->FloatControlBar(this, at, CBRS_ALIGN_TOP);
    frame->ShowControlBar(this, FALSE);
    g_chrome.styleBar = this;
    SetVerseMode(false);
    UpdateControls();
    return true;
}

SIZE CStyleBar::CalcFixedLayout(BOOL, BOOL) { return SIZE{464, 32}; }

void CStyleBar::SetVerseMode(bool on) {
    verseMode = on ? 1 : 0;
    verseField.Enable(on);
    // The show toggle depends on verseMode, and the label's colour is chosen in OnPaint, hence
    // both the update and the repaint.
    UpdateControls();
    if (IsWindow()) Invalidate();
}

void CStyleBar::SetTarget(CTextTask* task) {
    target = task;
    UpdateControls();
}

void CStyleBar::ShowFont(const FontRef& font) {
    // A font reference indexes the program's installed-font list.
    const CFontList* faces = GetFontList();
    // A face outside the list leaves the old name standing, and an unchanged face is not written
    // again.
    if (faces && int(font.face) < faces->GetCount() && int(font.face) != fontFace) {
        fontFace = font.face;
        fontField.SetText(faces->GetFaceName(font.face));
    }
    // Entry 11 follows the eleven table sizes: size 24 selects entry 7, while size 13 matches
    // nothing and stays at 11.
    int entry = 11;
    for (int i = 0; i < 11; ++i)
        if (kSizes[i] == font.size) entry = i;
    sizeField.SetCurrentItem(entry);
}

void CStyleBar::UpdateControls() {
    const bool on = target != nullptr;
    for (int i = 0; i < kImageButtons; ++i) {
        const int id = kButtonCommands[i];
        bool enabled = on, checked = false;
        if (on) {
            if (id == 2705) {
                enabled = !verseMode;
                checked = target->visible != 0;
            } else if (id >= 2706) {
                // Commands 2706 to 2708 stand for alignment values 0 to 2.
                checked = target->alignment == id - 2706;
            } else {
                // Commands 2701, 2702 and 2703 test style bits 1, 2 and 4.
                checked = (target->font.style & (1 << (id - 2701))) != 0;
            }
        }
        // SetTarget may run before Create has made the controls, so each one is checked for a
        // window first.
        if (buttons[i].IsWindow()) {
            buttons[i].SetEnabled(enabled);
            buttons[i].SetState(checked ? 1 : 0);
        }
    }
    if (fontField.IsWindow()) fontField.Enable(on);
    if (sizeField.IsWindow()) sizeField.Enable(on);
    if (on) ShowFont(target->font);
}

void CStyleBar::HandleCommand(int id) {
    if (id == 0) {
        POINT corner{0, fontField.height};
        fontField.ClientToScreen(&corner);
        CMenuFontBox box;
        int face = fontFace;
        const CFontList* faces = GetFontList();
        if (box.Popup(corner.x, corner.y, &face) && faces && face >= 0 && face < faces->GetCount()) {
            // The field shows the chosen name, and the text takes the face of that name.
            fontFace = face;
            fontField.SetText(faces->GetFaceName(face));
            FontRef named;
            if (target && faces->FindFace(faces->GetFaceName(face), &named, false)) {
                target->font.face = named.face;
                target->ApplyFont();
            }
        }
        return;
    }
    if (id >= kFirstSize && id <= kFirstSize + 11) {
        if (!target) return;
        char text[CMenuBtn::kTextSize] = {};
        // The size comes from the field's current entry, not from id, so the field must hold the
        // new choice when the command arrives. Text that does not start with a number gives 0 and
        // leaves the font alone.
        sizeField.GetItemText(sizeField.current, text, sizeof text);
        const int size = std::atoi(text);
        if (size > 0) {
            target->font.size = std::uint16_t(size);
            target->ApplyFont();
        }
        return;
    }
    // The base id 2650 comes from the field and is turned into a numbered command, so choice 3
    // becomes 2653; ids 2651 to 2666 pass unchanged.
    if (id == kFirstVerse || (id > kFirstVerse && id <= kFirstVerse + 16)) {
        // The verse field names its choice; the lyric menu's commands go to the open lyric entry.
        if (id == kFirstVerse) id = kFirstVerse + GetMenuChoice();
        if (CMainToolBar* bar = g_chrome.mainToolBar; bar && bar->GetDocument() && bar->GetDocument()->textTask)
            bar->GetDocument()->textTask->OnCommand(id);
        return;
    }
    if (target) {
        target->OnCommand(id);
        // The command may have changed style, alignment or visibility, so the buttons are read
        // back from the target rather than toggled here.
        UpdateControls();
    }
}

BOOL CStyleBar::OnCommand(WPARAM wParam, LPARAM) {
    HandleCommand(int(wParam & 0xFFFF));
    return TRUE;
}

void CStyleBar::OnPaint() {
    // The base class paints first; drawn earlier, the label would be covered by the bar's
    // background.
    CToolBar::OnPaint();
    // The verse label, right-aligned 2 pixels left of the field, grey while verse mode is off.
    CClientDC dc(this);
    CArtist* a = GetArtist();
    if (!a || !verseField.IsWindow()) return;
    std::string label;
    fw::LoadStringResource(kVerseLabel, label);
    label += ":";
    // The early return lies above this push, so each PushPort meets its PopPort.
    PushPort(&dc);
    a->SetTextAndPenColor(verseMode ? RGB(0, 0, 0) : fw::GetSysColor(COLOR_GRAYTEXT));
    a->DrawTextRight(verseField.x - 2, verseField.y + verseField.height - 6, label.c_str());
    PopPort();
}
