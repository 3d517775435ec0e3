// Menus: the items, the menu resources, pop-ups tracked at a point and a frame's menu bar.
#include "framework/Menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Resources.h"
#include "framework/StringTable.h"
#include "framework/WindowImpl.h"

// Keeps each menu as a tree of plain items and builds Qt widgets from it only when the menu is
// shown. A MenuData owns its items and an item owns its pop-up; a CMenu points at one MenuData,
// which it may own or only borrow. Trees come from resource text or from the editing calls, and
// chosen ids go back as a return value or a posted WM_COMMAND. Menu bars sit in a map keyed by
// frame, and each pop-up of a bar is filled afresh from the frame's current menu whenever it
// opens, after the frame has had WM_INITMENUPOPUP to update it.
struct MenuItemData {
    UINT flags = 0;  // MF_ state and kind bits (no MF_BYPOSITION)
    // 0 for separators and pop-ups, which a look-up by command never matches.
    UINT id = 0;
    std::string text;  // code page
    // Owned here. A non-null pointer is what marks the item as a pop-up for look-ups and drawing;
    // they do not ask for MF_POPUP.
    std::unique_ptr<MenuData> popup;
};

struct MenuData {
    bool isPopup = false;
    // findItem returns pointers into this vector, so they hold only until an item is added or
    // erased. The MenuData of a pop-up stays at its address when the vector grows.
    std::vector<MenuItemData> items;
    // It only borrows this MenuData; if it owned it, deleting the pop-up would delete it a second
    // time.
    std::unique_ptr<CMenu> facade;  // the CMenu handed out for this pop-up by GetSubMenu
};

namespace {

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_DEFAULT | MF_HILITE;

// Finds an item by position, or by command id in the menu and the pop-ups inside it.
MenuItemData* findItem(MenuData* m, UINT item, UINT flags, MenuData** owner = nullptr, std::size_t* index = nullptr) {
    if (!m) return nullptr;
    // A position counts in this menu alone; pop-ups are not entered.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        MenuItemData& it = m->items[i];
        // The search goes depth first, so an entry inside an earlier pop-up wins over a later one
        // of the same id at this level.
        if (!it.popup && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
        // The recursion hands on owner and index, so the caller learns which nested menu holds the
        // item and can insert or erase there.
        if (it.popup)
            if (MenuItemData* found = findItem(it.popup.get(), item, flags, owner, index)) return found;
    }
    return nullptr;
}

// Fills an item from the flags of Append/Insert/ModifyMenu.
bool fillItem(MenuItemData& it, UINT flags, UINT_PTR idOrMenu, const char* text) {
    // The mask drops look-up bits such as MF_BYPOSITION, which say how to find an item and are no
    // part of its state.
    it.flags = flags & (kStateBits | MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW);
    if (flags & MF_POPUP) {
        // With MF_POPUP the number is a MenuData pointer, and the item takes it over. A CMenu that
        // owned it must have let go through Detach, or both would delete it.
        auto* sub = reinterpret_cast<MenuData*>(idOrMenu);
        // Callers fill a local item first, so a refusal here leaves their menu unchanged.
        if (!sub) return false;
        sub->isPopup = true;
        it.popup.reset(sub);
        it.id = 0;
    } else {
        it.popup.reset();
        it.id = (flags & MF_SEPARATOR) ? 0 : UINT(idOrMenu);
    }
    it.text = (flags & MF_SEPARATOR) ? std::string() : std::string(text ? text : "");
    return true;
}

// ---- the menu resource ----------------------------------------------------------------------


std::string menuText(const std::string& w) {
    // A quoted word loses its first and last characters: "&Open" in quotes becomes &Open, turned
    // from UTF-8 into the code page.
    if (w.size() >= 2 && w.front() == '"') return fw::FromUtf8(w.substr(1, w.size() - 2));
    // A word such as @57 stands for string resource 57, its number read as decimal.
    if (w.size() > 1 && w[0] == '@') {
        std::string cp;
        fw::LoadStringResource(UINT(std::strtoul(w.c_str() + 1, nullptr, 10)), cp);
        return cp;
    }
    return fw::FromUtf8(w);
}

// Adds the state bits of the option words from index `from` on. One unknown word returns false,
// and parseMenu then refuses the whole resource.
bool itemFlags(const std::vector<std::string>& w, std::size_t from, UINT* flags) {
    for (std::size_t i = from; i < w.size(); ++i) {
        const std::string& f = w[i];
        if (f == "checked") *flags |= MF_CHECKED;
        else if (f == "grayed") *flags |= MF_GRAYED;
        else if (f == "disabled") *flags |= MF_DISABLED;
        else if (f == "break") *flags |= MF_MENUBREAK;
        else if (f == "barbreak") *flags |= MF_MENUBARBREAK;
        else if (f == "default") *flags |= MF_DEFAULT;
        else return false;
    }
    return true;
}

// Builds the tree line by line and returns null for any malformed line, so a caller gets a whole
// menu or none.
std::unique_ptr<MenuData> parseMenu(const std::string& text) {
    auto root = std::make_unique<MenuData>();
    // The pop-ups still open, innermost last; new items go to the last one. The root stays at the
    // bottom: a popup line takes the depth from 1 to 2, and its end line back to 1.
    std::vector<MenuData*> stack{root.get()};
    bool header = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        // A last line without a newline ends at the text's end; pos then lands one past it and the
        // loop stops.
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = fw::SplitResourceLine(line);
        if (w.empty()) continue;
        if (w[0] == "menu") {
            header = true;
            continue;
        }
        // Nothing but blank lines may come before the menu line.
        if (!header) return nullptr;
        MenuData* cur = stack.back();
        if (w[0] == "end") {
            // An end with only the root open closes nothing and is refused.
            if (stack.size() <= 1) return nullptr;
            stack.pop_back();
        } else if (w[0] == "separator") {
            MenuItemData it;
            it.flags = MF_SEPARATOR;
            cur->items.push_back(std::move(it));
        } else if (w[0] == "item") {
            if (w.size() < 3) return nullptr;
            MenuItemData it;
            // Base 0 lets the prefix choose: 100 is decimal, 0x64 is the same id in hex, and a
            // leading 0 means octal.
            it.id = UINT(std::strtoul(w[1].c_str(), nullptr, 0));
            it.text = menuText(w[2]);
            if (!itemFlags(w, 3, &it.flags)) return nullptr;
            cur->items.push_back(std::move(it));
        } else if (w[0] == "popup") {
            if (w.size() < 2) return nullptr;
            MenuItemData it;
            it.text = menuText(w[1]);
            if (!itemFlags(w, 2, &it.flags)) return nullptr;
            it.flags |= MF_POPUP;
            it.popup = std::make_unique<MenuData>();
            it.popup->isPopup = true;
            // Taken before the item is moved into the vector. The pointer stays good on the stack
            // because moves pass on the unique_ptr and not the MenuData itself.
            MenuData* sub = it.popup.get();
            cur->items.push_back(std::move(it));
            stack.push_back(sub);
        } else {
            return nullptr;
        }
    }
    // A depth other than 1 means that a popup was never closed.
    if (!header || stack.size() != 1) return nullptr;
    return root;
}

// ---- what a pop-up shows --------------------------------------------------------------------

QString plainText(const std::string& cp) {
    // The & marks stay in, since Qt reads them the same way: one marks the mnemonic letter, &&
    // shows a single &.
    QString t = QString::fromStdString(fw::ToUtf8(cp));
    return t;
}

// Drops the mnemonic marks: "Save &As" gives "Save As", and "R&&D" gives "R&D".
std::string withoutMnemonic(const std::string& cp) {
    std::string out;
    for (std::size_t i = 0; i < cp.size(); ++i) {
        if (cp[i] == '&') {
            if (i + 1 < cp.size() && cp[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        // Copies a character whole, so that its later bytes are not looked at one by one. At least
        // one byte is taken, so the loop moves on even where CharBytes answers 0.
        std::size_t n = fw::CharBytes(cp.c_str() + i);
        out.append(cp, i, std::max<std::size_t>(1, n));
        i += std::max<std::size_t>(1, n) - 1;
    }
    return out;
}

// Makes a copy of the tree for the UI tests, with pop-ups nested. Columns count from 0 at each
// level, so breaks on the third and fifth items put the items in columns 0, 0, 1, 1, 2.
std::vector<fw::uitest::MenuItem> describe(const MenuData* m) {
    std::vector<fw::uitest::MenuItem> out;
    int column = 0;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const MenuItemData& it = m->items[i];
        if (i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) ++column;
        fw::uitest::MenuItem d;
        d.text = withoutMnemonic(it.text);
        d.id = it.popup ? 0 : it.id;
        d.flags = it.flags | (it.popup ? UINT(MF_POPUP) : 0u);
        d.column = column;
        if (it.popup) d.popup = describe(it.popup.get());
        out.push_back(std::move(d));
    }
    return out;
}

// Starts at 1 because a break on the first item opens no column, as in describe and trackColumns.
// Breaks inside nested pop-ups do not count.
bool hasBreaks(const MenuData* m) {
    for (std::size_t i = 1; i < m->items.size(); ++i)
        if (m->items[i].flags & (MF_MENUBREAK | MF_MENUBARBREAK)) return true;
    return false;
}

// Fills a platform menu from ours; a chosen command goes to `choose`.
void fillQMenu(QMenu* q, const MenuData* m, const std::function<void(UINT)>& choose) {
    // A menu bar's pop-up is filled again at each opening; without this its entries would pile up.
    q->clear();
    for (const MenuItemData& it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        QString label = plainText(it.text);
        if (it.popup) {
            QMenu* sub = q->addMenu(label);
            fillQMenu(sub, it.popup.get(), choose);
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* a = q->addAction(label);
        // The id travels with the action; findAction and connectHovers read it back from there.
        a->setData(QVariant(uint(it.id)));
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (it.flags & MF_DEFAULT) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        // The handler gets a copy of the id and not the item, which may be changed or gone by the
        // time the action fires.
        UINT id = it.id;
        QObject::connect(a, &QAction::triggered, q, [choose, id] { choose(id); });
    }
}

// A pop-up in columns, for menus with column breaks: one column of plain entries per break.
UINT trackColumns(const MenuData* m, QPoint at) {
    // Stays 0 when the pop-up closes without a choice.
    UINT chosen = 0;
    QFrame popup(nullptr, Qt::Popup);
    popup.setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* grid = new QGridLayout(&popup);
    grid->setSpacing(0);
    grid->setContentsMargins(2, 2, 2, 2);
    QEventLoop loop;
    int column = 0, row = 0;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const MenuItemData& it = m->items[i];
        if (i > 0 && (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
            // Each break starts again at row 0, so the columns fill from the top independently of
            // each other.
            ++column;
            row = 0;
        }
        if (it.flags & MF_SEPARATOR) {
            auto* line = new QFrame(&popup);
            line->setFrameShape(QFrame::HLine);
            grid->addWidget(line, row++, column);
            continue;
        }
        auto* b = new QPushButton(plainText(it.text), &popup);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 12px;"));
        // Nested pop-ups cannot open in this layout, so their entries show but cannot be clicked.
        b->setEnabled(!it.popup && !(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED) {
            b->setCheckable(true);
            b->setChecked(true);
        }
        UINT id = it.id;
        // Capturing the locals by reference works because loop.exec keeps this function running
        // for as long as a button can be clicked.
        QObject::connect(b, &QPushButton::clicked, &popup, [&chosen, &loop, id] {
            chosen = id;
            loop.quit();
        });
        grid->addWidget(b, row++, column);
    }
    // Ends the loop when the pop-up goes away without a click on an entry, as when the user clicks
    // outside it or presses Escape. Without it the loop would wait on with nothing on screen.
    struct Watch : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Close) loop->quit();
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) loop->quit();
            // The events are only watched; the pop-up still handles them.
            return false;
        }
    } watch;
    watch.loop = &loop;
    popup.installEventFilter(&watch);
    popup.move(at);
    popup.show();
    loop.exec();
    popup.hide();
    return chosen;
}

// Frames' menu bars.
std::map<const CFrameWnd*, std::unique_ptr<CMenu>>& frameMenus() {
    // The frame's address serves only as a key. An entry stays until DropFrameMenu removes it or
    // AttachMenuBar replaces it.
    static std::map<const CFrameWnd*, std::unique_ptr<CMenu>> m;
    return m;
}

}  // namespace

// ---- CMenu ----------------------------------------------------------------------------------

CMenu::CMenu() = default;

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::LoadMenu(UINT id) {
    std::string text;
    if (!fw::LoadResourceText("menus", id, text)) return FALSE;
    // The resource is parsed before the old menu is destroyed, so a failed load leaves this object
    // as it was.
    auto data = parseMenu(text);
    if (!data) return FALSE;
    DestroyMenu();
    m_hMenu = data.release();
    owned_ = true;
    return TRUE;
}

BOOL CMenu::CreateMenu() {
    DestroyMenu();
    m_hMenu = new MenuData;
    owned_ = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    DestroyMenu();
    m_hMenu = new MenuData;
    m_hMenu->isPopup = true;
    owned_ = true;
    return TRUE;
}

// Deletes the tree only when it is owned; a borrowed one is just let go. Deleting takes the nested
// pop-ups along, and with them the CMenu objects GetSubMenu handed out. FALSE means there was no
// menu.
BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    if (owned_) delete m_hMenu;
    m_hMenu = nullptr;
    owned_ = false;
    return TRUE;
}

// The menu held so far is destroyed first, so `menu` must not be the one this object owns or a
// part of it. With `own` false the caller keeps it alive.
BOOL CMenu::Attach(HMENU menu, bool own) {
    if (!menu) return FALSE;
    DestroyMenu();
    m_hMenu = menu;
    owned_ = own;
    return TRUE;
}

// Gives up the menu without deleting it. The caller takes over any ownership, for example to hand
// the pointer to AppendMenu with MF_POPUP.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    owned_ = false;
    return h;
}

// The CMenu is made at the first request and the same one is returned afterwards. It belongs to
// the pop-up, so callers must not delete it or use it after the pop-up is gone.
CMenu* CMenu::GetSubMenu(int pos) const {
    if (!m_hMenu || pos < 0 || std::size_t(pos) >= m_hMenu->items.size()) return nullptr;
    MenuData* sub = m_hMenu->items[std::size_t(pos)].popup.get();
    if (!sub) return nullptr;
    if (!sub->facade) {
        sub->facade = std::make_unique<CMenu>();
        sub->facade->Attach(sub, false);
    }
    return sub->facade.get();
}

// UINT(-1) means no menu, as distinct from 0 for an empty one.
UINT CMenu::GetMenuItemCount() const { return m_hMenu ? UINT(m_hMenu->items.size()) : UINT(-1); }

UINT CMenu::GetMenuItemID(int pos) const {
    if (!m_hMenu || pos < 0 || std::size_t(pos) >= m_hMenu->items.size()) return UINT(-1);
    const MenuItemData& it = m_hMenu->items[std::size_t(pos)];
    if (it.popup) return UINT(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    MenuItemData* it = findItem(m_hMenu, item, flags);
    if (!it) return UINT(-1);
    UINT s = it->flags & (kStateBits | MF_SEPARATOR);
    // A pop-up's entry count goes in from bit 8 up: 3 entries add 0x300.
    if (it->popup) s |= MF_POPUP | (UINT(it->popup->items.size()) << 8);
    return s;
}

int CMenu::GetMenuString(UINT item, char* buffer, int size, UINT flags) const {
    MenuItemData* it = findItem(m_hMenu, item, flags);
    // Without a usable buffer the call answers the text's length, so a caller can size one.
    if (!buffer || size <= 0) return it ? int(it->text.size()) : 0;
    // Emptied before the check, so the caller reads an empty string when there is no such item.
    buffer[0] = 0;
    if (!it) return 0;
    return int(fw::CopyText(buffer, std::size_t(size), it->text));
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    MenuItemData* it = findItem(m_hMenu, item, flags);
    text = it ? it->text : std::string();
    return text.GetLength();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrMenu, const char* text) {
    if (!m_hMenu) return FALSE;
    MenuItemData it;
    if (!fillItem(it, flags, idOrMenu, text)) return FALSE;
    m_hMenu->items.push_back(std::move(it));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT item, UINT flags, UINT_PTR idOrMenu, const char* text) {
    if (!m_hMenu) return FALSE;
    MenuData* owner = m_hMenu;
    // By position this default stands unless the item exists: position 5 in a menu of 3 leaves 3,
    // the end.
    std::size_t index = m_hMenu->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end (-1 too) appends.
        if (item < m_hMenu->items.size()) index = item;
    } else if (!findItem(m_hMenu, item, flags, &owner, &index)) {
        return FALSE;
    }
    MenuItemData it;
    if (!fillItem(it, flags, idOrMenu, text)) return FALSE;
    // Goes in front of the item found, which by command may lie in a nested pop-up; hence owner
    // and not m_hMenu.
    owner->items.insert(owner->items.begin() + long(index), std::move(it));
    return TRUE;
}

// Replaces the item as a whole: state bits missing from `flags` are lost, and a pop-up the item
// held is deleted by the assignment.
BOOL CMenu::ModifyMenu(UINT item, UINT flags, UINT_PTR idOrMenu, const char* text) {
    MenuItemData* it = findItem(m_hMenu, item, flags);
    if (!it) return FALSE;
    MenuItemData now;
    if (!fillItem(now, flags, idOrMenu, text)) return FALSE;
    *it = std::move(now);
    return TRUE;
}

// Deletes an item's pop-up with it; RemoveMenu is the call that spares the pop-up.
BOOL CMenu::DeleteMenu(UINT item, UINT flags) {
    MenuData* owner = nullptr;
    std::size_t index = 0;
    if (!findItem(m_hMenu, item, flags, &owner, &index)) return FALSE;
    owner->items.erase(owner->items.begin() + long(index));
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT item, UINT flags) {
    MenuData* owner = nullptr;
    std::size_t index = 0;
    MenuItemData* it = findItem(m_hMenu, item, flags, &owner, &index);
    if (!it) return FALSE;
    // Without the release, erasing the item would delete the pop-up too.
    if (it->popup) (void)it->popup.release();  // whoever holds the pop-up keeps it
    owner->items.erase(owner->items.begin() + long(index));
    return TRUE;
}

// `check` says both how to find the item and its new state; without MF_CHECKED the mark is
// cleared. Returns the old mark, or UINT(-1) when there is no such item.
UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    MenuItemData* it = findItem(m_hMenu, item, check);
    if (!it) return UINT(-1);
    UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    MenuItemData* it = findItem(m_hMenu, item, enable);
    if (!it) return UINT(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so passing neither enables the item.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
    if (!m_hMenu) return FALSE;
    // Cleared at this level before the look-up, so an item that is not found returns FALSE with
    // the old default already gone.
    for (auto& it : m_hMenu->items) it.flags &= ~MF_DEFAULT;
    if (item == UINT(-1)) return TRUE;
    MenuItemData* it = findItem(m_hMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it) return FALSE;
    it->flags |= MF_DEFAULT;
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    if (!m_hMenu) return FALSE;
    fw::EnsureGraphics();
    // Comes before the items are described or drawn, so that checks and greying the owner sets in
    // answer are shown.
    if (owner && owner->IsWindow() && !(flags & TPM_NONOTIFY)) owner->SendMessage(WM_INITMENUPOPUP, WPARAM(this), 0);
    fw::uitest::ShownMenu shown;
    shown.x = x;
    shown.y = y;
    shown.flags = flags;
    shown.items = describe(m_hMenu);
    UINT chosen = 0;
    // A UI test can answer in place of the user, and then no widget is made. Headless without such
    // an answer, nothing is chosen.
    if (fw::UiTestTrackMenu(&shown)) {
        chosen = shown.answer;
    } else if (!fw::Headless()) {
        // A menu with column breaks shows its columns side by side.
        if (hasBreaks(m_hMenu)) {
            chosen = trackColumns(m_hMenu, QPoint(x, y));
        } else {
            QMenu menu;
            fillQMenu(&menu, m_hMenu, [&chosen](UINT id) { chosen = id; });
            // Returns only once the menu has closed, so the handler's reference to `chosen` stays
            // good.
            menu.exec(QPoint(x, y));
        }
    }
    // The caller gets the id itself and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    if (chosen && owner && owner->IsWindow() && !(flags & TPM_NONOTIFY)) owner->PostMessage(WM_COMMAND, chosen, 0);
    return chosen != 0;
}

bool fw::HasMenuResource(UINT menuId) {
    std::string text;
    // Parses the text as well, so a malformed resource counts as none, just as LoadMenu would
    // refuse it.
    return fw::LoadResourceText("menus", menuId, text) && parseMenu(text) != nullptr;
}

// ---- a frame's menu bar ---------------------------------------------------------------------

namespace {
// Has to run again after each fillQMenu, which makes new actions without these connections. Pop-up
// titles and separators send nothing.
void connectHovers(QMenu* q, CFrameWnd* frame) {
    for (QAction* a : q->actions()) {
        if (QMenu* sub = a->menu()) {
            connectHovers(sub, frame);
        } else if (!a->isSeparator()) {
            const UINT id = a->data().toUInt();
            QObject::connect(a, &QAction::hovered, a, [frame, id] {
                if (frame->IsWindow()) frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(id, 0), 0);
            });
        }
    }
}
}  // namespace

BOOL fw::AttachMenuBar(CFrameWnd* frame, UINT menuId) {
    if (!frame || !frame->impl()->widget) return FALSE;
    auto menu = std::make_unique<CMenu>();
    // Loaded before the bar is touched, so a bad resource leaves the frame's present bar and menu
    // alone.
    if (!menu->LoadMenu(menuId)) return FALSE;
    QWidget* outer = frame->impl()->widget;
    // An existing bar is emptied and used again. Only direct children count, so a bar deeper in
    // the window is not taken for the frame's.
    QMenuBar* bar = outer->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) bar = new QMenuBar(outer);
    bar->clear();
    MenuData* data = menu->m_hMenu;
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        const MenuItemData& it = data->items[i];
        // Plain top-level entries get no title, yet i still counts them: with a plain entry
        // between two pop-ups, the second keeps index 2, which the handler below needs to find it.
        if (!it.popup) continue;
        QMenu* q = bar->addMenu(plainText(it.text));
        // The pop-up is built again each time it opens, so that checks and greyed items are
        // current.
        QObject::connect(q, &QMenu::aboutToShow, q, [frame, q, i] {
            // Asked for at each opening, as the frame's menu may have been changed or replaced
            // since; an index that no longer names a pop-up leaves the widget as it is.
            CMenu* m = frame->GetMenu();
            if (!m || !m->m_hMenu || i >= m->m_hMenu->items.size() || !m->m_hMenu->items[i].popup) return;
            // Has to come before fillQMenu, so that the frame's updates reach the entries built
            // from the items.
            frame->SendMessage(WM_INITMENUPOPUP, WPARAM(m->GetSubMenu(int(i))), MAKELPARAM(int(i), 0));
            fillQMenu(q, m->m_hMenu->items[i].popup.get(), [frame](UINT id) {
                if (id && frame->IsWindow()) frame->PostMessage(WM_COMMAND, id, 0);
            });
            // The entry under the pointer tells the frame (its prompt goes to the message
            // field).
            connectHovers(q, frame);
        });
        // 0xFFFF with no item is the Windows sign that the menu has closed.
        QObject::connect(q, &QMenu::aboutToHide, q, [frame] {
            if (frame->IsWindow()) frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        });
    }
    bar->show();
    // Destroys any earlier menu of this frame.
    frameMenus()[frame] = std::move(menu);
    fw::FrameLayoutOuter(frame);
    return TRUE;
}

namespace {
// Searches depth first by the id fillQMenu stored. The action found lasts only until its pop-up is
// filled again.
QAction* findAction(QMenu* q, UINT id) {
    for (QAction* a : q->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = findAction(sub, id)) return found;
        } else if (!a->isSeparator() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}
}  // namespace

fw::MenuBarEntryState fw::ChooseFromMenuBar(CFrameWnd* frame, UINT id, bool choose) {
    MenuBarEntryState state;
    if (!frame || !frame->impl()->widget || id == 0) return state;
    QMenuBar* bar = frame->impl()->widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return state;
    for (QAction* title : bar->actions()) {
        QMenu* q = title->menu();
        if (!q) continue;
        // The pop-up opens: its update pass runs and its entries are built again.
        Q_EMIT q->aboutToShow();
        QAction* a = findAction(q, id);
        if (!a) continue;
        state.found = true;
        state.enabled = a->isEnabled();
        // An entry can be enabled itself yet lie in a greyed pop-up, where no user could reach it,
        // so each menu up to the bar must be enabled as well.
        for (QObject* o = a->parent(); o && o != bar; o = o->parent())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isEnabled()) state.enabled = false;
        state.checked = a->isChecked();
        state.text = fw::FromUtf8(a->text().toStdString());
        // Takes the same path as a click, ending in the posted WM_COMMAND. The state was read
        // before, so it shows the entry as it stood when chosen.
        if (choose && state.enabled) a->trigger();
        return state;
    }
    return state;
}

bool fw::HoverMenuBarEntry(CFrameWnd* frame, UINT id) {
    if (!frame || !frame->impl()->widget || id == 0) return false;
    QMenuBar* bar = frame->impl()->widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return false;
    for (QAction* title : bar->actions()) {
        QMenu* q = title->menu();
        if (!q) continue;
        Q_EMIT q->aboutToShow();
        if (QAction* a = findAction(q, id)) {
            // Emits the signal connectHovers listens to, so the frame gets WM_MENUSELECT as if the
            // pointer were there.
            a->hover();
            return true;
        }
    }
    return false;
}

void fw::CloseMenuBar(CFrameWnd* frame) {
    if (!frame || !frame->impl()->widget) return;
    // Opening through ChooseFromMenuBar or HoverMenuBarEntry emits no closing signal; this sends
    // it for every title, whether or not it was opened.
    if (QMenuBar* bar = frame->impl()->widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction* title : bar->actions())
            if (QMenu* q = title->menu()) Q_EMIT q->aboutToHide();
}

// Deletes the menu too, so pointers got from FrameMenu end here.
void fw::DropFrameMenu(const CFrameWnd* frame) { frameMenus().erase(frame); }

CMenu* fw::FrameMenu(const CFrameWnd* frame) {
    // Uses find because operator[] would add an empty entry for a frame without a menu.
    auto it = frameMenus().find(frame);
    return it == frameMenus().end() ? nullptr : it->second.get();
}
