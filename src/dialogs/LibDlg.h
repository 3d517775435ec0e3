// The base of the dialogs that edit a user library. Run is the one way a library's Edit shows
// its dialog: the dialog edits the library object in place, and a copy taken before it opens
// is put back when the user cancels. Every library dialog template has OK (1), Cancel (2),
// Save As (3) and Save (4, enabled while the file record has a name).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/FileNames.h"
#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CLibrary;

class CLibDlg : public CStdDlg {
public:
    enum : int { kSaveAs = 3, kSave = 4, kTitleChanged = -1 };
    static constexpr std::size_t kTitleSize = 64;

    // Runs the dialog from the template on the library with the kind's file record:
    // OK saves a changed library when the preferences' library "AutoSave" is on, and the dialog's
    // record goes back to fileRecord; Cancel puts the copy back, and fileRecord names the file
    // the library was last written to (Save As may have changed it; a Clear or a Load that the
    // Cancel undoes does not). The drawing zoom is 100 meanwhile. True when the user chose OK; false also
    // when no copy could be made (then nothing is shown).
    bool Run(CLibrary& library, UINT templateId, FileSpec& fileRecord);
    // Save As (3) and Save (4), then every id to the base; -1 tells the subclass that the
    // record and title changed.
    void OnControl(int id) override;
    // Save is enabled exactly while the record has a name.
    bool OnTick() override;
    // Lets the user load another library file into the library; true when one loaded (the
    // record and title name it).
    bool BrowseLibrary();

    FileSpec record;
    // The record as the library's file stands: the one the dialog opened with, or the last one
    // saved to.
    FileSpec savedRecord;
    char title[kTitleSize] = {};
    CLibrary* library = nullptr;

protected:
    void TakeRecord(const FileSpec& chosen);
    // The control drawn again at once.
    void RedrawControl(int id);
    // Drags a frame from where the mouse was pressed while the button is held, inverted as it
    // moves, with the trash control (when given) inverted while the mouse is over it; returns
    // the point of release (dialog coordinates).
    POINT DragOutline(RECT frame, int trashId = 0);
    // Whether a point of the dialog lies on the control.
    bool ControlHolds(int id, POINT at);
    // The trash that entries are dragged to, drawn in the control.
    void DrawTrash(int id);
};

// A library dialog over a grid list with a scroll bar whose rows take text typed into an edit box
// over the row: the box moves with the rows as they scroll, and its text goes into the entry
// when the edit ends (any control but the scroll bar, or the subclass's own keys).
class CGridLibDlg : public CLibDlg {
public:
    static constexpr int kEditBox = 100;

    explicit CGridLibDlg(int scrollBarId) : scrollBarId_(scrollBarId) {}
    // Ends the text edit (unless the scroll bar took the focus), else the value field.
    void EndNumericEntry() override;
    // The edit box is read when its edit ends, not on each change.
    void OnEditChange(int id) override;
    // A page of the scroll bar: the visible rows less one.
    std::int16_t GetScrollPageStep(int id) override;
    // Scrolls the grid; the edit box moves with its row.
    void SetScrollPos(int id, int pos) override;
    // The grid in the dialogs' font (its rows through DrawGridCell); other controls as the
    // library dialog draws them.
    void DrawControl(int id) override;

    CDlgGrid grid;

protected:
    // Puts the edit box's text into the entry it edits.
    virtual void StoreEditText() = 0;
    // Starts a text edit over a rectangle of the grid with the text, the caret at a byte offset
    // (-1: the end), in the current port's font; false when no box could be made.
    bool OpenEditBox(const RECT& box, const char* text, int caret);
    // The same in the dialogs' standard font with the caret before the character under x (the
    // end when x is past the text).
    bool OpenEditBoxAt(const RECT& box, const char* text, int x);
    // Ends and destroys the edit box; with store its text goes into the entry first.
    void CloseEditBox(bool store);
    // A key while the edit box is open: Enter (and keypad Enter) ends the edit, any other key is
    // typed into the box and marks the library modified.
    bool TypeIntoEditBox(UINT key, UINT flags);
    // The grid with its titles and scroll bar is drawn again.
    void RedrawGrid();

private:
    int scrollBarId_;
};
