// The tree control over a one-column tree widget. Items are TreeItems, which ask the tree's
// handler for what they show when they were inserted by callback; the drop highlight and the
// label edit field are the control's own.
#include "framework/TreeCtrl.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Cursor.h"
#include "framework/DC.h"
#include "framework/GdiImpl.h"
#include "framework/ImageList.h"
#include "framework/Input.h"
#include "framework/MessageBox.h"
#include "framework/WindowImpl.h"

// Lets framework code drive a Qt tree widget through opaque item handles, which are the widget's
// item pointers cast. The view asks each item for its text and image while painting, and callback
// items pass the question through the control to the handler. Mouse, key and timer messages run
// the label edit and the drag, whose progress is kept in the shared state. Both call the handler,
// which decides what may be edited or dropped and carries it out. Deleting an item first ends an
// edit or drag inside its branch, then tells the handler, then frees it, so no kept pointer
// outlives its item.
struct CTreeCtrl::State {
    CTreeCtrlHandler* handler = nullptr;
    CImageList* images = nullptr;
    // Images are cached by index, an index past the end of the list as an empty icon, so a change
    // inside the same image list shows only after SetImageList clears the map.
    std::map<int, QIcon> icons;  // by image index, made from the image list when first shown
    QTreeWidgetItem* dropHilite = nullptr;
    // The label edit.
    QPointer<QLineEdit> edit;
    QTreeWidgetItem* edited = nullptr;
    // The drag: the press that may begin one, then the item dragged and where it is over.
    QTreeWidgetItem* pressed = nullptr;
    // In the tree's client coordinates; it serves both the drag threshold and the hold point of
    // the drag image.
    POINT pressPt{0, 0};
    QTreeWidgetItem* dragged = nullptr;
    CTreeCtrl* overTree = nullptr;
    HTREEITEM overItem = nullptr;
    // The drag image: the dragged item's picture following the pointer over the whole window,
    // held at the point of the item where the drag began.
    QPointer<QLabel> dragImage;
    QPoint dragHotspot;
    // Set by a right press and cleared by its release, so a release whose press was ignored, as
    // during a drag, opens no context menu.
    bool rightDown = false;
};

namespace {

QString qtText(const char* text) { return QString::fromStdString(fw::ToUtf8(text ? text : "")); }
CString cpText(const QString& text) { return CString(fw::FromUtf8(text.toStdString()).c_str()); }

CTreeCtrl* ctrlOf(const QTreeWidget* t) { return t ? dynamic_cast<CTreeCtrl*>(fw::WndOf(t)) : nullptr; }

// An item; what it shows by callback it asks of the handler each time.
class TreeItem : public QTreeWidgetItem {
public:
    bool textByCallback = false;
    int image = I_IMAGENONE;
    int selectedImage = I_IMAGENONE;

    // The view calls this while painting, so callback texts and images are fetched at that moment
    // and never stored. An item that is not in a tree yet has no control and falls back to its
    // stored data. The drop highlight is painted from here too, by comparing the item with the one
    // in the state, which is why moving the highlight needs only a repaint.
    QVariant data(int column, int role) const override {
        CTreeCtrl* c = column == 0 ? ctrlOf(treeWidget()) : nullptr;
        if (!c) return QTreeWidgetItem::data(column, role);
        auto* self = const_cast<TreeItem*>(this);
        auto h = reinterpret_cast<HTREEITEM>(self);
        CTreeCtrl::State* s = c->state();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (textByCallback) return qtText(c->GetItemText(h));
            break;
        case Qt::DecorationRole: {
            // The current item counts as selected even when the selection does not include it,
            // because GetSelectedItem reports the current item as well.
            const int i = c->GetItemImage(h, isSelected() || treeWidget()->currentItem() == this);
            if (i >= 0 && s->images) return iconOf(*s, i);
            // An empty value rather than the base class's answer, so an item without an image gets
            // no icon.
            return QVariant();
        }
        case Qt::BackgroundRole:
            if (s->dropHilite == this) return QBrush(QColor(0, 0, 128));
            break;
        case Qt::ForegroundRole:
            if (s->dropHilite == this) return QBrush(Qt::white);
            break;
        default: break;
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    static QVariant iconOf(CTreeCtrl::State& s, int i) {
        auto it = s.icons.find(i);
        if (it != s.icons.end()) return it->second;
        const SIZE size = s.images->GetImageSize();
        CBitmap bm;
        QIcon icon;
        if (i < s.images->GetImageCount() && bm.CreateBitmap(size.cx, size.cy)) {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CBitmap* old = dc.SelectObject(&bm);
            const RECT r{0, 0, size.cx, size.cy};
            // The bitmap is filled white first, so whatever the image leaves undrawn shows as
            // white and not as leftover pixels.
            dc.FillSolidRect(&r, RGB(255, 255, 255));
            s.images->Draw(&dc, i, 0, 0);
            // The bitmap must be out of the device context before its pixels are read and before
            // both are destroyed.
            dc.SelectObject(old);
            icon = QIcon(QPixmap::fromImage(bm.data()->image));
        }
        s.icons.emplace(i, icon);
        return icon;
    }
};

}  // namespace

namespace fw {

// A one-column tree without a header; it tells the parent of every change of the current item
// and the handler of the user's expanding and collapsing.
QWidget* CreateTreeWidget(CWnd*, DWORD, QWidget* parent) {
    auto* t = new QTreeWidget(parent);
    t->setColumnCount(1);
    t->setHeaderHidden(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setIndentation(16);
    t->setIconSize(QSize(16, 16));
    // The drag's scroll timer depends on this: with per-item scrolling, one step of the scroll
    // bar's value is one row.
    t->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QPointer<QTreeWidget> pt = t;
    // Fires for the program's own SelectItem as well as for the user's choice. The parent is
    // skipped once it has no widget, as it may be going away itself. Callers that must not cause a
    // message, such as DeleteAllItems, block the widget's signals around their work.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [pt](QTreeWidgetItem*, QTreeWidgetItem*) {
        CWnd* c = WndOf(pt);
        if (!c) return;
        CWnd* p = c->GetParent();
        if (!p || !p->impl()->widget) return;
        p->SendMessage(WM_COMMAND, MAKEWPARAM(c->GetDlgCtrlID(), TVN_SELCHANGED), LPARAM(c));
    });
    // Qt reports the change after it has happened, so a refusal by ItemExpanding is carried out by
    // turning the item back. The signals are blocked for that, or the reversal would come in here
    // again as a change by the user.
    auto changed = [pt](QTreeWidgetItem* item, bool expanded) {
        CTreeCtrl* c = ctrlOf(pt);
        CTreeCtrlHandler* h = c ? c->GetHandler() : nullptr;
        if (!h) return;
        auto hi = reinterpret_cast<HTREEITEM>(item);
        if (!h->ItemExpanding(*c, hi, expanded)) {
            const QSignalBlocker quiet(pt.data());
            item->setExpanded(!expanded);
            return;
        }
        h->ItemExpanded(*c, hi, expanded);
    };
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [changed](QTreeWidgetItem* i) { changed(i, true); });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [changed](QTreeWidgetItem* i) { changed(i, false); });
    return t;
}

}  // namespace fw

namespace {

// Null before the window is made and after its widget is gone, so the callers test the result
// before using it.
QTreeWidget* treeOf(const CTreeCtrl* c) {
    return c && c->impl() ? qobject_cast<QTreeWidget*>(c->impl()->widget.data()) : nullptr;
}
// The TVI_ values are markers and not addresses; they must become null here before anything
// dereferences the handle. Any other value is taken as a live item, so a handle kept after its
// item was deleted must not be passed in.
QTreeWidgetItem* itemOf(HTREEITEM h) {
    if (h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT) return nullptr;
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
HTREEITEM handleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// Shift is 1, Control 2 and Alt 4, so Control with Shift gives 3. A negative key state means the
// key is down.
UINT heldMods() {
    UINT m = 0;
    if (fw::GetKeyState(VK_SHIFT) < 0) m |= 1;
    if (fw::GetKeyState(VK_CONTROL) < 0) m |= 2;
    if (fw::GetKeyState(VK_MENU) < 0) m |= 4;
    return m;
}

}  // namespace

// These defaults make a handler that overrides nothing harmless: expanding is allowed, while label
// edits, drags and drops are refused and keys go on to the window.
CString CTreeCtrlHandler::GetItemText(CTreeCtrl&, HTREEITEM) { return {}; }
int CTreeCtrlHandler::GetItemImage(CTreeCtrl&, HTREEITEM, bool) { return -1; }
bool CTreeCtrlHandler::ItemHasChildren(CTreeCtrl&, HTREEITEM) { return false; }
bool CTreeCtrlHandler::ItemExpanding(CTreeCtrl&, HTREEITEM, bool) { return true; }
void CTreeCtrlHandler::ItemExpanded(CTreeCtrl&, HTREEITEM, bool) {}
bool CTreeCtrlHandler::BeginLabelEdit(CTreeCtrl&, HTREEITEM, CString*, int*) { return false; }
void CTreeCtrlHandler::EndLabelEdit(CTreeCtrl&, HTREEITEM, const char*) {}
void CTreeCtrlHandler::RightClick(CTreeCtrl&, HTREEITEM, POINT) {}
bool CTreeCtrlHandler::KeyDown(CTreeCtrl&, UINT, UINT) { return false; }
bool CTreeCtrlHandler::BeginDrag(CTreeCtrl&, HTREEITEM) { return false; }
bool CTreeCtrlHandler::CanDrop(CTreeCtrl&, HTREEITEM, CTreeCtrl&, HTREEITEM) { return false; }
HTREEITEM CTreeCtrlHandler::Drop(CTreeCtrl&, HTREEITEM, CTreeCtrl&, HTREEITEM, bool) { return nullptr; }
void CTreeCtrlHandler::DeleteItem(CTreeCtrl&, HTREEITEM) {}

CTreeCtrl::CTreeCtrl() : state_(std::make_unique<State>()) {}
// Defined here because State is complete only in this file, and the owning pointer needs the full
// type to destroy it.
CTreeCtrl::~CTreeCtrl() = default;

// The handler is not owned. It is still called from OnDestroy for each remaining item, so it must
// live until then or be replaced by null first.
void CTreeCtrl::SetHandler(CTreeCtrlHandler* handler) { state_->handler = handler; }
CTreeCtrlHandler* CTreeCtrl::GetHandler() const { return state_->handler; }

// The list is not owned either and must outlive its use here, as icons are drawn from it on first
// showing.
void CTreeCtrl::SetImageList(CImageList* images) {
    state_->images = images;
    state_->icons.clear();
    if (QTreeWidget* t = treeOf(this)) t->viewport()->update();
}
CImageList* CTreeCtrl::GetImageList() const { return state_->images; }

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("SysTreeView32", nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, I_IMAGENONE, I_IMAGENONE, 0, parent, after, 0);
}

// The new item goes to the end when the place asked for is TVI_LAST, null, or an item that lies
// under another parent. The image and child values may be callback markers, which are stored as
// they are and resolved when needed. Returns null without a widget or when the parent belongs to
// another tree.
HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selectedImage, DWORD_PTR data, HTREEITEM parent,
                                HTREEITEM after, int children) {
    QTreeWidget* t = treeOf(this);
    if (!t) return nullptr;
    QTreeWidgetItem* under = parent == TVI_ROOT || parent == nullptr ? t->invisibleRootItem() : itemOf(parent);
    if (!under || under->treeWidget() != t) return nullptr;
    auto* item = new TreeItem;
    item->textByCallback = text == LPSTR_TEXTCALLBACK;
    item->image = image;
    item->selectedImage = selectedImage;
    // The item's own storage has three slots: the user role holds the caller's data, the next one
    // the children value, and the one after that the counter RefreshItem raises.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    item->setData(0, Qt::UserRole + 1, children);
    const QString label = item->textByCallback ? QString() : qtText(text);
    if (!item->textByCallback) item->setText(0, label);
    int at = under->childCount();
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        at = 0;
        // Equal labels are passed over, so a new one lands behind its equals: "Bravo" put among
        // "alpha", "bravo", "charlie" gets index 2. The siblings are expected to be in order
        // already. A callback item compares as an empty label, so it goes before siblings that
        // have text.
        while (at < under->childCount() && QString::compare(under->child(at)->text(0), label, Qt::CaseInsensitive) <= 0)
            ++at;
    } else if (QTreeWidgetItem* prev = itemOf(after); prev && prev->parent() == (under == t->invisibleRootItem() ? nullptr : under)) {
        at = under->indexOfChild(prev) + 1;
    }
    under->insertChild(at, item);
    // The handler is asked only after the insertion, when the item is in the tree with its data
    // set. It sees the handle before the caller of InsertItem has received it, so it should find
    // its object through GetItemData.
    if (children != 0) {
        const bool shown = children == I_CHILDRENCALLBACK
                               ? state_->handler && state_->handler->ItemHasChildren(*this, handleOf(item))
                               : true;
        item->setChildIndicatorPolicy(shown ? QTreeWidgetItem::ShowIndicator
                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    return handleOf(item);
}

namespace {

// Tells the handler of the item and everything below it, children first.
void tellDeleted(CTreeCtrl& c, QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) tellDeleted(c, item->child(i));
    CTreeCtrl::State& s = *c.state();
    if (s.dropHilite == item) s.dropHilite = nullptr;
    if (s.pressed == item) s.pressed = nullptr;
    if (s.handler) s.handler->DeleteItem(c, handleOf(item));
}

// The branch's own top item counts as held too.
bool holds(QTreeWidgetItem* branch, QTreeWidgetItem* item) {
    for (QTreeWidgetItem* i = item; i; i = i->parent())
        if (i == branch) return true;
    return false;
}

}  // namespace

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || i->treeWidget() != t) return FALSE;
    // The edit and the drag are ended while their items are alive, because both endings work with
    // the item's handle. An edit is cancelled rather than kept, since its item is about to go.
    if (state_->edited && holds(i, state_->edited)) EndEditLabelNow(TRUE);
    if (state_->dragged && holds(i, state_->dragged)) CancelDrag();
    tellDeleted(*this, i);
    delete i;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    QTreeWidget* t = treeOf(this);
    if (!t) return FALSE;
    if (state_->edited) EndEditLabelNow(TRUE);
    if (state_->dragged) CancelDrag();
    for (int i = 0; i < t->topLevelItemCount(); ++i) tellDeleted(*this, t->topLevelItem(i));
    // Without this, clearing would change the current item and send the parent a selection message
    // about a tree being emptied.
    const QSignalBlocker quiet(t);
    t->clear();
    return TRUE;
}

UINT CTreeCtrl::GetCount() const {
    QTreeWidget* t = treeOf(this);
    if (!t) return 0;
    UINT n = 0;
    // Walks the whole tree, collapsed branches included, so the cost grows with the number of
    // items.
    for (QTreeWidgetItemIterator it(t); *it; ++it) ++n;
    return n;
}

// Casting to TreeItem holds because InsertItem is where the tree's items are made. Callback text
// comes fresh from the handler, or is empty when there is none.
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    auto* i = static_cast<TreeItem*>(itemOf(item));
    if (!i) return CString();
    if (i->textByCallback) {
        if (!state_->handler) return CString();
        return state_->handler->GetItemText(const_cast<CTreeCtrl&>(*this), item);
    }
    return cpText(i->QTreeWidgetItem::data(0, Qt::DisplayRole).toString());
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
    auto* i = static_cast<TreeItem*>(itemOf(item));
    if (!i) return FALSE;
    i->textByCallback = text == LPSTR_TEXTCALLBACK;
    i->setText(0, i->textByCallback ? QString() : qtText(text));
    return TRUE;
}

int CTreeCtrl::GetItemImage(HTREEITEM item, bool selected) const {
    auto* i = static_cast<TreeItem*>(itemOf(item));
    if (!i) return -1;
    const int image = selected ? i->selectedImage : i->image;
    // The callback marker must be tested before the sign check, so that it reaches the handler
    // instead of being taken for no image.
    if (image == I_IMAGECALLBACK)
        return state_->handler ? state_->handler->GetItemImage(const_cast<CTreeCtrl&>(*this), item, selected) : -1;
    return image < 0 ? -1 : image;
}

// For items whose shown values changed on the handler's side. It asks again whether there are
// children, but only for items inserted with I_CHILDRENCALLBACK; a fixed children value stays as
// it was.
void CTreeCtrl::RefreshItem(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || i->treeWidget() != t) return;
    if (i->data(0, Qt::UserRole + 1).toInt() == I_CHILDRENCALLBACK) {
        const bool shown = state_->handler && state_->handler->ItemHasChildren(*this, item);
        i->setChildIndicatorPolicy(shown ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    // A change of the stored text makes the view ask again for everything the item shows.
    i->setData(0, Qt::UserRole + 2, i->data(0, Qt::UserRole + 2).toInt() + 1);
    t->viewport()->update();
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    QTreeWidgetItem* i = itemOf(item);
    if (!i) return FALSE;
    i->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    QTreeWidgetItem* i = itemOf(item);
    return i ? DWORD_PTR(i->data(0, Qt::UserRole).toULongLong()) : 0;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    QTreeWidgetItem* i = itemOf(item);
    // Null for a top-level item, as the invisible root is not its parent in Qt's sense.
    return i ? handleOf(i->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    QTreeWidget* t = treeOf(this);
    return t && t->topLevelItemCount() > 0 ? handleOf(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    QTreeWidget* t = treeOf(this);
    // TVI_ROOT and null both stand for the invisible root, so either gives the first top-level
    // item.
    QTreeWidgetItem* i = item == TVI_ROOT || item == nullptr ? (t ? t->invisibleRootItem() : nullptr) : itemOf(item);
    return i && i->childCount() > 0 ? handleOf(i->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i) return nullptr;
    // Top-level items report no parent, so their siblings have to be looked up under the invisible
    // root.
    QTreeWidgetItem* under = i->parent() ? i->parent() : t->invisibleRootItem();
    const int at = under->indexOfChild(i) + 1;
    return at < under->childCount() ? handleOf(under->child(at)) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    QTreeWidget* t = treeOf(this);
    return t ? handleOf(t->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    if (!t) return FALSE;
    QTreeWidgetItem* i = itemOf(item);
    if (i && i->treeWidget() != t) return FALSE;
    // A null handle clears the current item. The signals stay on, so a real change reaches the
    // parent as TVN_SELCHANGED.
    t->setCurrentItem(i);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    QTreeWidgetItem* i = itemOf(item);
    if (!i) return FALSE;
    // The program's own expanding tells no one (the handler hears of the user's).
    const QSignalBlocker quiet(i->treeWidget());
    if (code == TVE_EXPAND) i->setExpanded(true);
    else if (code == TVE_COLLAPSE) i->setExpanded(false);
    else if (code == TVE_TOGGLE) i->setExpanded(!i->isExpanded());
    return TRUE;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
    (void)textOnly;
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || !rect || i->treeWidget() != t) return FALSE;
    QRect r = t->visualItemRect(i);
    if (r.isEmpty()) return FALSE;
    // Qt gives the row in viewport coordinates; this moves it to those of the whole widget, which
    // HitTest also takes. The rectangle's right and bottom lie one past the row: left 16 and width
    // 100 give a right edge of 116.
    r.translate(t->viewport()->mapTo(t, QPoint(0, 0)));
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

void CTreeCtrl::SetIndent(UINT indent) {
    if (QTreeWidget* t = treeOf(this)) t->setIndentation(int(indent));
}

UINT CTreeCtrl::GetIndent() const {
    QTreeWidget* t = treeOf(this);
    return t ? UINT(t->indentation()) : 0;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i) return nullptr;
    QTreeWidgetItem* under = i->parent() ? i->parent() : t->invisibleRootItem();
    const int at = under->indexOfChild(i) - 1;
    return at >= 0 ? handleOf(under->child(at)) : nullptr;
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    QTreeWidget* t = treeOf(this);
    return t ? handleOf(t->itemAt(QPoint(1, 1))) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    return t && i && i->treeWidget() == t ? handleOf(t->itemBelow(i)) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    return t && i && i->treeWidget() == t ? handleOf(t->itemAbove(i)) : nullptr;
}

bool CTreeCtrl::IsExpanded(HTREEITEM item) const {
    QTreeWidgetItem* i = itemOf(item);
    return i && i->isExpanded();
}

namespace {

// Works on the items present now. ExpandBranch blocks the signals around it, so the handler is not
// asked and children it would add on expanding do not appear.
void setBranch(QTreeWidgetItem* item, bool expand) {
    item->setExpanded(expand);
    for (int i = 0; i < item->childCount(); ++i) setBranch(item->child(i), expand);
}

// The trees a drag from `self` may be over: itself first, then the other trees of its parent.
std::vector<CTreeCtrl*> dropTrees(CTreeCtrl* self) {
    std::vector<CTreeCtrl*> out{self};
    QTreeWidget* t = treeOf(self);
    if (!t || !t->parentWidget()) return out;
    // Only visible trees that are direct children of the same parent widget are added, so a drag
    // cannot reach a tree in another container.
    for (QTreeWidget* o : t->parentWidget()->findChildren<QTreeWidget*>(Qt::FindDirectChildrenOnly))
        if (CTreeCtrl* c = ctrlOf(o); c && c != self && o->isVisible()) out.push_back(c);
    return out;
}

}  // namespace

BOOL CTreeCtrl::ExpandBranch(HTREEITEM item, UINT code) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || i->treeWidget() != t || (code != TVE_EXPAND && code != TVE_COLLAPSE)) return FALSE;
    const QSignalBlocker quiet(t);
    setBranch(i, code == TVE_EXPAND);
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || i->treeWidget() != t) return FALSE;
    {
        const QSignalBlocker quiet(t);
        // Ancestors have to be open before scrolling, since a row inside a collapsed branch has no
        // place to scroll to.
        for (QTreeWidgetItem* p = i->parent(); p; p = p->parent()) p->setExpanded(true);
    }
    t->scrollToItem(i);
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(POINT pt) const {
    QTreeWidget* t = treeOf(this);
    if (!t) return nullptr;
    const QPoint v = t->viewport()->mapFrom(t, QPoint(pt.x, pt.y));
    // A point on the frame or a scroll bar belongs to the widget but not to the viewport, and hits
    // no item.
    if (!t->viewport()->rect().contains(v)) return nullptr;
    return handleOf(t->itemAt(v));
}

BOOL CTreeCtrl::SelectDropTarget(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || (i && i->treeWidget() != t)) return FALSE;
    // moveDrag calls this on each move for each tree, so a repaint is asked for only when the
    // highlight changes.
    if (state_->dropHilite != i) {
        state_->dropHilite = i;
        t->viewport()->update();
    }
    return TRUE;
}

HTREEITEM CTreeCtrl::GetDropHilightItem() const { return handleOf(state_->dropHilite); }

namespace {

// Enter and Escape end the label edit, and so does the field losing the focus.
class LabelEditFilter : public QObject {
public:
    explicit LabelEditFilter(CTreeCtrl* tree, QObject* parent) : QObject(parent), tree_(tree) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                tree_->EndEditLabelNow(key == Qt::Key_Escape);
                // The key is eaten so that neither the field nor a window above it acts on it as
                // well.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            tree_->EndEditLabelNow(FALSE);
        }
        return false;
    }

private:
    CTreeCtrl* tree_;
};

}  // namespace

// The handler must agree first and may change the text and the start of the selection. An edit
// already running is ended with its text kept. The field is only a child of the viewport laid over
// the row; the new label reaches the handler from EndEditLabelNow.
BOOL CTreeCtrl::EditLabel(HTREEITEM item) {
    QTreeWidget* t = treeOf(this);
    QTreeWidgetItem* i = itemOf(item);
    if (!t || !i || i->treeWidget() != t || !state_->handler) return FALSE;
    if (state_->edited) EndEditLabelNow(FALSE);
    CString text = GetItemText(item);
    int selStart = 0;
    if (!state_->handler->BeginLabelEdit(*this, item, &text, &selStart)) return FALSE;
    if (i->treeWidget() != t) return FALSE;
    EnsureVisible(item);
    auto* edit = new QLineEdit(t->viewport());
    const QString shown = qtText(text);
    edit->setText(shown);
    // The start counts characters of the CString, while the field counts those of the QString, so
    // the text before it is converted and measured. A start of 3 in "abcdef" selects "def"; values
    // out of range are clamped.
    const int from = std::clamp(int(qtText(CString(text).Left(std::max(selStart, 0))).size()), 0, int(shown.size()));
    edit->setSelection(from, int(shown.size()) - from);
    QRect r = t->visualItemRect(i);
    // The field begins after the icon and its gap, 16 + 4 pixels, and reaches at least 120
    // further. A row from 16 to 60 with an image gives a field from 36 to 156.
    r.setLeft(r.left() + (GetItemImage(item, true) >= 0 ? t->iconSize().width() + 4 : 0));
    r.setRight(std::max(r.right(), r.left() + 120));
    edit->setGeometry(r.adjusted(0, -2, 0, 2));
    state_->edit = edit;
    state_->edited = i;
    edit->installEventFilter(new LabelEditFilter(this, edit));
    edit->show();
    // Focus given to the tree during the edit goes to the field, so it does not end the edit.
    t->setFocusProxy(edit);
    edit->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetEditedItem() const { return handleOf(state_->edited); }

BOOL CTreeCtrl::EndEditLabelNow(BOOL cancel) {
    State& s = *state_;
    if (!s.edited) return FALSE;
    QTreeWidgetItem* item = s.edited;
    QPointer<QLineEdit> edit = s.edit;
    // Cleared before anything else, because moving the focus or hiding the field can send a focus
    // loss that calls this method again; the second call then finds no edit and returns.
    s.edited = nullptr;
    s.edit = nullptr;
    const CString text = edit ? cpText(edit->text()) : CString();
    if (QTreeWidget* t = treeOf(this)) {
        // The proxy must go first, or the focus set on the next line would be handed back to the
        // field.
        t->setFocusProxy(nullptr);
        if (edit && edit->hasFocus()) t->setFocus(Qt::OtherFocusReason);
    }
    if (edit) {
        // The filter is a plain object without its own meta-object: found by its C++ type.
        for (QObject* child : edit->children())
            if (auto* filter = dynamic_cast<LabelEditFilter*>(child)) edit->removeEventFilter(filter);
        edit->hide();
        // Deleted later because this may be running inside the field's own event filter.
        edit->deleteLater();
    }
    // Null tells the handler of a cancel. The tree does not store the new text itself; that is
    // left to the handler, which is called last, when the state is free for another edit.
    if (s.handler) s.handler->EndLabelEdit(*this, handleOf(item), cancel ? nullptr : static_cast<const char*>(text));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetDraggedItem() const { return handleOf(state_->dragged); }

void CTreeCtrl::CancelDrag() { endDrag(false, POINT{0, 0}, false); }

BOOL CTreeCtrl::PreTranslateMessage(MSG* msg) {
    if (msg && msg->hwnd == this && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        const UINT vk = UINT(msg->wParam);
        // During a drag the keys belong to it: Escape cancels, Control switches between move and
        // copy at once without a mouse move, and the others are swallowed.
        if (state_->dragged) {
            if (msg->message == WM_KEYDOWN && vk == VK_ESCAPE) {
                CancelDrag();
                return TRUE;
            }
            if (vk == VK_CONTROL) {
                POINT p;
                fw::GetCursorPos(&p);
                ScreenToClient(&p);
                moveDrag(p, msg->message == WM_KEYDOWN);
            }
            return TRUE;
        }
        if (msg->message == WM_KEYDOWN && state_->handler && state_->handler->KeyDown(*this, vk, heldMods()))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// Only remembers what was pressed. The drag begins in OnMouseMove, and a press on empty space
// leaves null, from which no drag can start.
void CTreeCtrl::OnLButtonDown(UINT flags, POINT pt) {
    state_->pressed = itemOf(HitTest(pt));
    state_->pressPt = pt;
    CWnd::OnLButtonDown(flags, pt);
}

void CTreeCtrl::OnMouseMove(UINT flags, POINT pt) {
    State& s = *state_;
    if (s.dragged) {
        moveDrag(pt, (flags & MK_CONTROL) != 0);
        return;
    }
    if ((flags & MK_LBUTTON) && s.pressed && s.handler && !s.edited &&
        (std::abs(pt.x - s.pressPt.x) > 4 || std::abs(pt.y - s.pressPt.y) > 4)) {
        QTreeWidgetItem* item = s.pressed;
        // Cleared before asking, so a handler that refuses the drag is not asked again until the
        // next press.
        s.pressed = nullptr;
        if (s.handler->BeginDrag(*this, handleOf(item)) && item->treeWidget() == treeOf(this)) {
            s.dragged = item;
            makeDragImage(s.pressPt);
            SetCapture();
            SetTimer(kTreeDragScrollTimer, 100);
            moveDrag(pt, (flags & MK_CONTROL) != 0);
            return;
        }
    }
    CWnd::OnMouseMove(flags, pt);
}

void CTreeCtrl::OnLButtonUp(UINT flags, POINT pt) {
    state_->pressed = nullptr;
    if (state_->dragged) {
        endDrag(true, pt, (flags & MK_CONTROL) != 0);
        return;
    }
    CWnd::OnLButtonUp(flags, pt);
}

void CTreeCtrl::makeDragImage(POINT pressPt) {
    State& s = *state_;
    QTreeWidget* t = treeOf(this);
    if (!t || !s.dragged) return;
    const QRect row = t->visualItemRect(s.dragged);
    const QPixmap shot = t->viewport()->grab(row);
    QPixmap faint(shot.size());
    // Set before painting, so that the copy is drawn at the right size on a scaled display.
    faint.setDevicePixelRatio(shot.devicePixelRatio());
    faint.fill(Qt::transparent);
    {
        QPainter p(&faint);
        p.setOpacity(0.6);
        p.drawPixmap(0, 0, shot);
    }
    // A child of the top-level window, so it can follow the pointer beyond this tree. It stays
    // hidden until moveDrag places it, and lets mouse events through to what lies below.
    auto* image = new QLabel(t->window());
    image->setPixmap(faint);
    image->resize(row.size());
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    s.dragImage = image;
    // The press point within the row: a row at 16,40 pressed at 30,48 gives 14,8, and a pointer at
    // 100,100 then puts the picture at 86,92.
    s.dragHotspot = t->viewport()->mapFrom(t, QPoint(pressPt.x, pressPt.y)) - row.topLeft();
}

BOOL CTreeCtrl::GetDragImageRect(RECT* rect) const {
    QLabel* image = state_->dragImage;
    if (!rect || !image || !image->isVisible()) return FALSE;
    const QPoint at = image->mapToGlobal(QPoint(0, 0));
    *rect = RECT{at.x(), at.y(), at.x() + image->width(), at.y() + image->height()};
    return TRUE;
}

// Takes the point in this tree's client coordinates and goes through screen coordinates, since the
// pointer may be over another tree. The target is worked out anew each time; the first tree
// holding the point wins, and the others lose their highlight. Empty space in a tree is no target
// and shows the refusing cursor.
void CTreeCtrl::moveDrag(POINT pt, bool copy) {
    State& s = *state_;
    if (!s.dragged) return;
    POINT screen = pt;
    ClientToScreen(&screen);
    if (QLabel* image = s.dragImage) {
        image->move(image->parentWidget()->mapFromGlobal(QPoint(screen.x, screen.y)) - s.dragHotspot);
        image->show();
        image->raise();
    }
    s.overTree = nullptr;
    s.overItem = nullptr;
    const std::vector<CTreeCtrl*> trees = dropTrees(this);
    for (CTreeCtrl* c : trees) {
        POINT p = screen;
        c->ScreenToClient(&p);
        RECT rc;
        c->GetClientRect(&rc);
        if (p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom) {
            s.overTree = c;
            s.overItem = c->HitTest(p);
            break;
        }
    }
    for (CTreeCtrl* c : trees) c->SelectDropTarget(c == s.overTree ? s.overItem : nullptr);
    const bool takes = s.overTree && s.overItem && s.handler &&
                       s.handler->CanDrop(*this, handleOf(s.dragged), *s.overTree, s.overItem);
    fw::SetCursor(!takes ? UINT(IDC_NO) : copy ? UINT(IDC_DRAGCOPY) : UINT(IDC_DRAGMOVE));
}

void CTreeCtrl::endDrag(bool drop, POINT pt, bool copy) {
    State& s = *state_;
    if (!s.dragged) return;
    // Brings the target up to date with the point of release, which may differ from the last move.
    if (drop) moveDrag(pt, copy);
    QTreeWidgetItem* dragged = s.dragged;
    CTreeCtrl* target = s.overTree;
    HTREEITEM over = s.overItem;
    // The drag is over in the state before the capture is released, because losing the capture
    // leads to OnCaptureChanged, which would otherwise cancel the same drag again.
    s.dragged = nullptr;
    s.overTree = nullptr;
    s.overItem = nullptr;
    if (QLabel* image = s.dragImage) {
        image->hide();
        image->deleteLater();
    }
    s.dragImage = nullptr;
    KillTimer(kTreeDragScrollTimer);
    for (CTreeCtrl* c : dropTrees(this)) c->SelectDropTarget(nullptr);
    if (GetCapture() == this) ReleaseCapture();
    fw::SetCursor(IDC_ARROW);
    if (!drop) return;
    // The handler is asked once more for the final target; a refused drop beeps, while a cancelled
    // drag has already returned in silence.
    if (!target || !over || !s.handler || !s.handler->CanDrop(*this, handleOf(dragged), *target, over)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    HTREEITEM result = s.handler->Drop(*this, handleOf(dragged), *target, over, copy);
    QTreeWidgetItem* r = itemOf(result);
    // The handler returns the item to show, which may be in another tree, so its own tree scrolls
    // to it, selects it and takes the focus. Null leaves the selection alone.
    if (CTreeCtrl* holder = r ? ctrlOf(r->treeWidget()) : nullptr) {
        holder->EnsureVisible(result);
        holder->SelectItem(result);
        holder->SetFocus();
    }
}

void CTreeCtrl::OnTimer(UINT_PTR id) {
    if (id != kTreeDragScrollTimer) {
        CWnd::OnTimer(id);
        return;
    }
    State& s = *state_;
    if (!s.dragged) {
        KillTimer(id);
        return;
    }
    POINT screen;
    fw::GetCursorPos(&screen);
    for (CTreeCtrl* c : dropTrees(this)) {
        QTreeWidget* t = treeOf(c);
        POINT p = screen;
        c->ScreenToClient(&p);
        const QRect view = t->viewport()->geometry();
        // One pixel above and below the viewport still counts, so a pointer at the very edge keeps
        // scrolling.
        if (p.x < view.left() || p.x > view.right() || p.y < view.top() - 1 || p.y > view.bottom() + 1) continue;
        QTreeWidgetItem* first = t->itemAt(QPoint(1, 1));
        if (!first) break;
        // The bar counts items: one step shows the previous or the next one.
        const int h = std::max(1, t->visualItemRect(first).height());
        QScrollBar* bar = t->verticalScrollBar();
        // The scrolling zones are one row high. With a viewport from 1 to 200 and rows of 18, a
        // pointer above 19 scrolls up and one at 183 or below scrolls down, one row per tick.
        if (p.y < view.top() + h) bar->setValue(bar->value() - 1);
        else if (p.y >= view.bottom() + 1 - h) bar->setValue(bar->value() + 1);
        break;
    }
    POINT here = screen;
    ScreenToClient(&here);
    // The rows may have moved under a resting pointer, so the target, highlight and cursor are
    // worked out again.
    moveDrag(here, fw::GetKeyState(VK_CONTROL) < 0);
}

void CTreeCtrl::OnCaptureChanged(CWnd* wnd) {
    // Another window taking the capture would keep the release from arriving here, so the drag is
    // given up.
    if (state_->dragged && wnd != this) CancelDrag();
    CWnd::OnCaptureChanged(wnd);
}

void CTreeCtrl::OnRButtonDown(UINT flags, POINT pt) {
    (void)flags;
    if (state_->dragged) return;
    if (state_->edited) EndEditLabelNow(FALSE);
    // The item is selected on the press, so the context menu on release applies to the selected
    // item; a press on empty space keeps the selection.
    if (HTREEITEM item = HitTest(pt)) SelectItem(item);
    state_->rightDown = true;
}

void CTreeCtrl::OnRButtonUp(UINT flags, POINT pt) {
    (void)flags;
    if (!state_->rightDown) return;
    state_->rightDown = false;
    HTREEITEM item = HitTest(pt);
    // A release over an item other than the selected one is reported as a click on no item.
    if (item && item != GetSelectedItem()) item = nullptr;
    POINT screen = pt;
    ClientToScreen(&screen);
    if (state_->handler) state_->handler->RightClick(*this, item, screen);
}

void CTreeCtrl::OnDestroy() {
    // Same order as in DeleteAllItems: the handler hears the end of the edit and of each item
    // while the widget and items still exist, and the parent gets no selection message. The base
    // class comes last.
    if (state_->edited) EndEditLabelNow(TRUE);
    if (state_->dragged) CancelDrag();
    if (QTreeWidget* t = treeOf(this)) {
        for (int i = 0; i < t->topLevelItemCount(); ++i) tellDeleted(*this, t->topLevelItem(i));
        const QSignalBlocker quiet(t);
        t->clear();
    }
    CWnd::OnDestroy();
}
