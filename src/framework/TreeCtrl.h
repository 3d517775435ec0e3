// The tree control: items with a text and a 32-bit data word under a root, each level kept in
// the order the program inserts it (or sorted, when asked). The tree tells its parent when the
// selected item changes, whether the user or the program chose it: WM_COMMAND with the control
// id in the low word and TVN_SELCHANGED in the high word, lParam the control (CWnd*).
//
// The rest it asks of and tells its owner through a CTreeCtrlHandler: the text, image and
// children button of items inserted "by callback", label edits, expanding and collapsing, the
// right button, keys, drags (shown by a drag image under the pointer) and the deletion of items.
#pragma once
#include <memory>

#include "framework/String.h"
#include "framework/Window.h"

class CImageList;
class CTreeCtrl;

struct TreeItemTag;
using HTREEITEM = TreeItemTag*;

// Where InsertItem puts an item: the parent TVI_ROOT is the root; after TVI_FIRST/TVI_LAST at
// the start or the end of its siblings, TVI_SORT among them by text.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(std::intptr_t(-0x0FFFD));

// The selection-change notice (as the 16-bit notification code of WM_COMMAND).
enum : UINT { TVN_SELCHANGED = 0xFE6E };
// Expand codes.
enum : UINT { TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3 };

// InsertItem's values that make the tree ask its handler whenever it shows the item.
inline const char* const LPSTR_TEXTCALLBACK = reinterpret_cast<const char*>(std::intptr_t(-1));
enum : int { I_IMAGECALLBACK = -1, I_IMAGENONE = -2, I_CHILDRENCALLBACK = -1 };

// The timer a dragging tree scrolls by, every 100 ms while the pointer is within one item's
// height of its top or bottom edge.
enum : UINT_PTR { kTreeDragScrollTimer = 0x7D52 };

// What the tree asks of its owner and tells it. Every operation has a harmless default.
class CTreeCtrlHandler {
public:
    virtual ~CTreeCtrlHandler() = default;
    // Items inserted with LPSTR_TEXTCALLBACK, I_IMAGECALLBACK or I_CHILDRENCALLBACK.
    virtual CString GetItemText(CTreeCtrl& tree, HTREEITEM item);
    virtual int GetItemImage(CTreeCtrl& tree, HTREEITEM item, bool selected);
    virtual bool ItemHasChildren(CTreeCtrl& tree, HTREEITEM item);
    // Before the user expands or collapses an item: false keeps it as it is; then the change.
    virtual bool ItemExpanding(CTreeCtrl& tree, HTREEITEM item, bool expand);
    virtual void ItemExpanded(CTreeCtrl& tree, HTREEITEM item, bool expanded);
    // A label edit is asked for: false refuses it; else *text is the field's text (the item's
    // text to start with) and the part from *selStart to the end is selected (0 to start with).
    virtual bool BeginLabelEdit(CTreeCtrl& tree, HTREEITEM item, CString* text, int* selStart);
    // The edit ended: text is what the user typed, null when the edit was cancelled.
    virtual void EndLabelEdit(CTreeCtrl& tree, HTREEITEM item, const char* text);
    // The right button was released over the tree (the item under it, null for none, was
    // selected when it went down); screen coordinates.
    virtual void RightClick(CTreeCtrl& tree, HTREEITEM item, POINT screenPt);
    // A key went down in the tree (mods: 1 Shift, 2 Ctrl, 4 Alt); true when handled.
    virtual bool KeyDown(CTreeCtrl& tree, UINT vk, UINT mods);
    // The user began dragging an item: true lets the drag go on.
    virtual bool BeginDrag(CTreeCtrl& tree, HTREEITEM item);
    // Whether the item over which the drag is (of the source tree or another tree of the same
    // parent) takes the dragged item.
    virtual bool CanDrop(CTreeCtrl& source, HTREEITEM dragged, CTreeCtrl& target, HTREEITEM over);
    // The drag was released over an item that takes it (copy: Ctrl was held); returns the item
    // to select and show afterwards (null: none).
    virtual HTREEITEM Drop(CTreeCtrl& source, HTREEITEM dragged, CTreeCtrl& target, HTREEITEM over, bool copy);
    // The item goes (DeleteItem, DeleteAllItems or the tree's end), after its children.
    virtual void DeleteItem(CTreeCtrl& tree, HTREEITEM item);
};

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The owner that answers the tree's questions (null: none); not owned.
    void SetHandler(CTreeCtrlHandler* handler);
    CTreeCtrlHandler* GetHandler() const;
    // The images items show (16 x 16 ones; null: none); not owned.
    void SetImageList(CImageList* images);
    CImageList* GetImageList() const;

    // Null when the parent is not an item of this tree.
    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    // With images (I_IMAGECALLBACK: asked; I_IMAGENONE: none), the data word and the children
    // button (0 none, 1 shown, I_CHILDRENCALLBACK asked); text may be LPSTR_TEXTCALLBACK.
    HTREEITEM InsertItem(const char* text, int image, int selectedImage, DWORD_PTR data, HTREEITEM parent,
                         HTREEITEM after, int children = 0);
    // Deletes the item and everything below it, telling the handler of each.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    UINT GetCount() const;
    // The text shown (asked of the handler for a callback item).
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char* text);
    // The image shown (asked for a callback item), -1 for none.
    int GetItemImage(HTREEITEM item, bool selected) const;
    // Asks the handler again for what a callback item shows.
    void RefreshItem(HTREEITEM item);
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    // Null for a top-level item (or no item).
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    // The first item shown at the top, and the item shown after or before one (null: none).
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
    bool IsExpanded(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    // Selects the item (null: none) and tells the parent when the selection changed.
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    // Expands (TVE_EXPAND) or collapses (TVE_COLLAPSE) the item and everything below it.
    BOOL ExpandBranch(HTREEITEM item, UINT code);
    // Expands the item's parents and scrolls until it is in view.
    BOOL EnsureVisible(HTREEITEM item);
    // The item at a point of the client area, null for none.
    HTREEITEM HitTest(POINT pt) const;
    // The drop highlight (null: none), drawn as a selection apart from the real one.
    BOOL SelectDropTarget(HTREEITEM item);
    HTREEITEM GetDropHilightItem() const;

    // Opens the label edit of the item when the handler allows it: Enter keeps the text,
    // Escape drops it, losing the focus keeps it.
    BOOL EditLabel(HTREEITEM item);
    // The item whose label is being edited, null for none.
    HTREEITEM GetEditedItem() const;
    // Ends an open edit as Enter (cancel false) or Escape (true) would.
    BOOL EndEditLabelNow(BOOL cancel);

    // The item being dragged, null when no drag is on.
    HTREEITEM GetDraggedItem() const;
    // Ends a drag without a drop.
    void CancelDrag();
    // Where the drag image (the dragged item's picture, following the pointer) is, in screen
    // coordinates; false when none is shown.
    BOOL GetDragImageRect(RECT* rect) const;
    // The item's rectangle in the control's client coordinates; false when it is not shown.
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    // The indent of a level, in pixels.
    void SetIndent(UINT indent);
    UINT GetIndent() const;

    struct State;
    State* state() const { return state_.get(); }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnLButtonDown(UINT flags, POINT pt) override;
    void OnLButtonUp(UINT flags, POINT pt) override;
    void OnMouseMove(UINT flags, POINT pt) override;
    void OnRButtonDown(UINT flags, POINT pt) override;
    void OnRButtonUp(UINT flags, POINT pt) override;
    void OnTimer(UINT_PTR id) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnDestroy() override;

private:
    void makeDragImage(POINT pressPt);
    void moveDrag(POINT pt, bool copy);
    void endDrag(bool drop, POINT pt, bool copy);
    std::unique_ptr<State> state_;
};
