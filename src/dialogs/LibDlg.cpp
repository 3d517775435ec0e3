/*
 * Runs library dialogs on the live library object and gives grid dialogs an edit box that floats
 * over a row. Run takes a copy of the library, opens the dialog and either keeps the edits or
 * writes the copy back. Meanwhile record names the current file and savedRecord the one to return
 * on Cancel. In the grid class activeEditBox owns the open box: OpenEditBox sets it, scrolling
 * moves it, and CloseEditBox hands the text to the subclass and frees it. exitCode tells a click
 * on the scroll bar, which leaves the box open, from other ways of leaving it.
 */
#include "dialogs/LibDlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/Gdi.h"
#include "framework/Window.h"
#include "model/Preferences.h"
#include "platform/Artist.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "libraries/Library.h"
#include "platform/Port.h"

namespace {
constexpr int kDialogZoom = 100;
}  // namespace

bool CLibDlg::Run(CLibrary& lib, UINT templateId, FileSpec& fileRecord) {
    library = &lib;
    record = fileRecord;
    savedRecord = fileRecord;
    // Edits go straight into lib, so the copy has to exist before the dialog opens.
    std::unique_ptr<CLibrary> copy = lib.Clone();
    if (!copy) return false;
    fw::CopyText(title, sizeof title, record.name);
    CArtist* artist = GetArtist();
    const int keptZoom = artist ? artist->GetZoom() : 0;
    if (artist) artist->SetZoom(kDialogZoom);
    const bool confirmed = RunModal(templateId);
    if (confirmed) {
        // The automatic save's result changes nothing: the library keeps its changes.
        if (lib.IsModified() && g_preferences.Byte(Preferences::kLibraryAutoSave)) lib.Save(record, false);
        fileRecord = record;
    } else {
        copy->CopyTo(lib);
        fileRecord = savedRecord;
    }
    // The earlier zoom comes back on both paths, after the save or the restore.
    if (artist) artist->SetZoom(keptZoom);
    return confirmed;
}

// OnControl is virtual, so the subclass hears of the change through it. The id -1 matches neither
// save branch, so the call made from within OnControl does not loop.
void CLibDlg::TakeRecord(const FileSpec& chosen) {
    record = chosen;
    fw::CopyText(title, sizeof title, record.name);
    OnControl(kTitleChanged);
}

void CLibDlg::OnControl(int id) {
    // Save works on a copy of the record, so a save that fails leaves both record and savedRecord
    // as they were.
    FileSpec copy = record;
    if (library && id == kSaveAs) {
        if (library->Save(copy, true)) {
            TakeRecord(copy);
            savedRecord = copy;
        }
    } else if (library && id == kSave) {
        if (library->Save(copy, false)) savedRecord = copy;
    }
    CStdDlg::OnControl(id);
}

// The record changes in several places, so the button's state is derived from it again on each
// tick.
bool CLibDlg::OnTick() {
    EnableControl(kSave, record.name[0] != 0);
    return false;
}

void CLibDlg::RedrawControl(int id) {
    if (CWnd* c = GetDlgItem(id)) {
        c->Invalidate();
        // Paints now instead of waiting for the next paint message, which matters inside a mouse
        // loop.
        c->UpdateWindow();
    }
}

POINT CLibDlg::DragOutline(RECT frame, int trashId) {
    POINT start{}, at{};
    GetPortMousePos(&start);
    at = start;
    CArtist* a = GetArtist();
    bool shown = false;
    // R2_NOT inverts pixels, so drawing the same frame a second time removes it; shown tracks
    // whether one is on screen. With the press at (10, 10) and the mouse at (15, 12) the frame
    // lies 5 right and 2 down.
    const auto invert = [&] {
        if (!a) return;
        const RECT r{frame.left + at.x - start.x, frame.top + at.y - start.y, frame.right + at.x - start.x,
                     frame.bottom + at.y - start.y};
        a->SetROP2(R2_NOT);
        a->FrameRect(r);
        a->SetROP2(R2_COPYPEN);
        shown = !shown;
    };
    RECT trash{};
    if (trashId) GetControlRect(trashId, &trash);
    bool overTrash = false;
    const auto markTrash = [&](bool over) {
        // InvertRect is its own undo, so it runs only when the mouse enters or leaves the trash.
        if (!a || !trashId || over == overTrash) return;
        a->InvertRect(trash);
        overTrash = over;
    };
    while (fw::MouseLoopStep()) {
        POINT now{};
        GetPortMousePos(&now);
        if (now.x == at.x && now.y == at.y) continue;
        // The old frame has to go before at changes, or it would be inverted at the wrong place
        // and leave a trail.
        if (shown) invert();
        at = now;
        invert();
        markTrash(trashId && ControlHolds(trashId, at));
    }
    // Both inversions are undone before returning, so the screen is left as it was found.
    if (shown) invert();
    markTrash(false);
    GetPortMousePos(&at);
    return at;
}

bool CLibDlg::ControlHolds(int id, POINT at) {
    RECT r;
    GetControlRect(id, &r);
    // The right and bottom edges lie outside: a control from 10 to 30 holds 29 but not 30.
    return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

void CLibDlg::DrawTrash(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    a->EraseRect(r);
    // A bin: a lid with its handle, a body narrowing downwards, three ribs.
    const int cx = (r.left + r.right) / 2, w = (r.right - r.left) / 2 - 4, top = r.top + 6, bottom = r.bottom - 3;
    a->Line(cx - 3, r.top + 3, cx + 3, r.top + 3);
    a->Line(cx - w - 1, top - 1, cx + w + 1, top - 1);
    a->Line(cx - w, top, cx - w + 2, bottom);
    a->Line(cx + w, top, cx + w - 2, bottom);
    a->Line(cx - w + 2, bottom, cx + w - 2, bottom);
    for (int dx : {-w / 2, 0, w / 2}) a->Line(cx + dx, top + 3, cx + dx, bottom - 3);
}

bool CLibDlg::BrowseLibrary() {
    if (!library) return false;
    FileSpec copy = record;
    if (!library->Browse(copy)) return false;
    // savedRecord stays, since loading writes no file.
    TakeRecord(copy);
    return true;
}

// --- grid list dialogs ---------------------------------------------------------------------------

bool CGridLibDlg::OpenEditBox(const RECT& box, const char* text, int caret) {
    // The dialog owns the box through activeEditBox until CloseEditBox deletes it. An open box has
    // to be closed first, because the pointer is simply replaced.
    auto* edit = new CEditBox;
    RECT list = grid.rect;
    if (!edit->Create(this, kEditBox, box, &list)) {
        delete edit;
        return false;
    }
    edit->SetText(text);
    const int end = caret < 0 ? int(std::strlen(text)) : caret;
    edit->SetSel(end, end);
    activeEditBox = edit;
    return true;
}

bool CGridLibDlg::OpenEditBoxAt(const RECT& box, const char* text, int x) {
    CArtist* a = GetArtist();
    if (a) {
        // The font stays pushed until the box exists, so the text is measured and the box created
        // in the same font.
        a->PushFont();
        const FontRef& ui = g_draw.standardFontRefs[0];
        a->SetFont(ui.face, ui.size, 0);
    }
    const std::string s(text);
    int caret = int(s.size());
    if (a) {
        // Steps over whole characters, at least one byte at a time so the loop ends. With
        // characters 6 wide, box.left 20 and x 30, the prefixes end at 20, 26 and 32, so the caret
        // goes to byte 2.
        for (std::size_t at = 0; at < s.size(); at += std::max<std::size_t>(1, fw::CharBytes(s.c_str() + at))) {
            if (box.left + a->TextWidth(s.substr(0, at).c_str()) >= x) {
                caret = int(at);
                break;
            }
        }
    }
    const bool opened = OpenEditBox(box, text, caret);
    if (a) a->PopFont();
    return opened;
}

void CGridLibDlg::CloseEditBox(bool store) {
    CEditBox* box = activeEditBox;
    if (!box) return;
    // A box whose window went with the dialog has no text to give.
    if (store && box->IsWindow()) StoreEditText();
    // The text is stored while the box is still active; the pointer is cleared before the window
    // goes, so handlers run by its destruction find no open box.
    activeEditBox = nullptr;
    if (box->IsWindow()) box->DestroyWindow();
    delete box;
    RedrawGrid();
}

bool CGridLibDlg::TypeIntoEditBox(UINT key, UINT flags) {
    if (!activeEditBox) return false;
    if (key == 13 || key == 3) {
        CloseEditBox(true);
        return true;
    }
    activeEditBox->SendChar(key, flags);
    if (library) library->SetModified(1);
    return true;
}

void CGridLibDlg::RedrawGrid() {
    // grid.rect covers the rows alone, so it is widened by the header above and the scroll bar at
    // the right.
    RECT r = grid.rect;
    r.top -= grid.headerHeight;
    r.right += grid.scrollBarWidth;
    InvalidateRect(&r, true);
}

void CGridLibDlg::EndNumericEntry() {
    if (activeEditBox) {
        // With the scroll bar as the exit the box stays open, and the base is not called either
        // way.
        if (exitCode != scrollBarId_) CloseEditBox(true);
        return;
    }
    CLibDlg::EndNumericEntry();
}

void CGridLibDlg::OnEditChange(int id) {
    if (id != kEditBox) CLibDlg::OnEditChange(id);
}

std::int16_t CGridLibDlg::GetScrollPageStep(int id) {
    // Ten visible rows give a step of 9, so one row stays in sight; a single row still moves by 1.
    if (id == scrollBarId_) return std::int16_t(std::max(1, grid.visibleRows - 1));
    return CLibDlg::GetScrollPageStep(id);
}

void CGridLibDlg::DrawControl(int id) {
    if (id == grid.controlId)
        grid.DrawInDialogFont();
    else
        CLibDlg::DrawControl(id);
}

void CGridLibDlg::SetScrollPos(int id, int pos) {
    CLibDlg::SetScrollPos(id, pos);
    if (id != scrollBarId_ || !grid.dialog || pos == grid.topRow) return;
    if (activeEditBox) activeEditBox->HideCaret();
    // ScrollTo returns how far the rows moved, and the same shift keeps the box over its entry.
    // The caret is hidden around the move.
    const int shift = grid.ScrollTo(pos);
    if (activeEditBox) {
        activeEditBox->ScrollBy(shift);
        activeEditBox->ShowCaret();
    }
    // The next control to end the edit is not the scroll bar.
    exitCode = 0;
}
