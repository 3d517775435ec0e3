/*
 * Keeps a table of update handlers keyed by command target and command id, and uses it to decide
 * how menu entries look. UpdateMenuPopup wraps each command entry in a CCmdUI, UpdateCommandState
 * sends that along the frame's route, and the handler's answer is written back to the menu. When
 * no handler answers, the same route is walked again to see whether a target carries out the
 * command. The accelerator functions read key names out of menu texts, and a last helper sends a
 * message down a window tree. Targets are stored as bare addresses, so ForgetUpdateHandlers has to
 * run before an address can be used by a new object.
 */
#include "framework/CmdUI.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

#include "framework/App.h"
#include "framework/Document.h"
#include "framework/Input.h"
#include "framework/Mdi.h"
#include "framework/Menu.h"
#include "framework/View.h"
#include "framework/Window.h"

namespace {

// The map is allocated once and never freed, so it still exists when targets destroyed at program
// exit come to drop their handlers.
std::map<std::pair<const CCmdTarget*, UINT>, std::function<void(CCmdUI*)>>& handlers() {
    static auto& h = *new std::map<std::pair<const CCmdTarget*, UINT>, std::function<void(CCmdUI*)>>;
    return h;
}

}  // namespace

// True says only that a handler ran, whatever state it chose. The result ends a walk along the
// command route, so a handler that disables the command still keeps later targets from being
// asked.
bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
    if (target) {
        auto it = handlers().find({target, m_nID});
        if (it != handlers().end()) {
            auto handler = it->second;  // a handler may change the table
            handler(this);
            return true;
        }
    }
    if (disableIfNoHandler) Enable(false);
    return false;
}

namespace fw {

void AddUpdateHandler(CCmdTarget* target, UINT id, std::function<void(CCmdUI*)> handler) {
    if (target) handlers()[{target, id}] = std::move(handler);
}

// The table is ordered by target first: a target's handlers stand together, from its id 0 on.
// (A walk of the whole table for every window destroyed cost a dialog's closing with several
// large scores open more than its layout.)
void ForgetUpdateHandlers(CCmdTarget* target) {
    // The target serves as a key only and is never dereferenced, so the call works from a
    // destructor too.
    auto& h = handlers();
    const CCmdTarget* key = target;
    auto it = h.lower_bound({key, 0u});
    while (it != h.end() && it->first.first == key) it = h.erase(it);
}

// Each target is asked with disableIfNoHandler false: one without a handler must leave the state
// untouched for the next. With a null frame the application alone is asked.
bool RouteCommandUpdate(CFrameWnd* frame, CCmdUI* ui) {
    if (!ui) return false;
    if (CMDIChildWnd* child = frame ? ActiveChildOfFrame(frame) : nullptr) {
        if (CView* view = child->GetActiveView()) {
            if (ui->DoUpdate(view, false)) return true;
            if (CDocument* doc = view->GetDocument(); doc && ui->DoUpdate(doc, false)) return true;
        }
        if (ui->DoUpdate(child, false)) return true;
    }
    if (frame && ui->DoUpdate(frame, false)) return true;
    CWinApp* app = AfxGetApp();
    return app && ui->DoUpdate(app, false);
}

// Walks the targets in the same order as RouteCommandUpdate; a change to one route belongs in the
// other as well.
bool RouteHasCommand(CFrameWnd* frame, UINT id) {
    if (CMDIChildWnd* child = frame ? ActiveChildOfFrame(frame) : nullptr) {
        if (CView* view = child->GetActiveView()) {
            if (view->HasCommandHandler(id)) return true;
            if (CDocument* doc = view->GetDocument(); doc && doc->HasCommandHandler(id)) return true;
        }
        if (child->HasCommandHandler(id)) return true;
    }
    if (frame && frame->HasCommandHandler(id)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->HasCommandHandler(id);
}

bool UpdateCommandState(CFrameWnd* frame, CCmdUI* ui) {
    if (!ui) return false;
    if (RouteCommandUpdate(frame, ui)) return true;
    // Enable is called for both outcomes, so enableChanged is set even when the command stays
    // enabled.
    ui->Enable(RouteHasCommand(frame, ui->m_nID));
    return false;
}

void UpdateMenuPopup(CFrameWnd* frame, CMenu* popup) {
    if (!popup || !popup->GetSafeHmenu()) return;
    // A handler may put entries in after its own (a list it keeps) and moves the pass past them.
    for (UINT i = 0; i < popup->GetMenuItemCount(); ++i) {
        // The state is read before the handler runs; the flags kept for a changed text further
        // down come from this copy.
        const UINT state = popup->GetMenuState(i, MF_BYPOSITION);
        // A pop-up's state holds its entry count from bit 8 on, where MF_SEPARATOR's bit can be.
        if (state == UINT(-1) || (!(state & MF_POPUP) && (state & MF_SEPARATOR))) continue;
        if (state & MF_POPUP) {
            UpdateMenuPopup(frame, popup->GetSubMenu(int(i)));
            continue;
        }
        const UINT id = popup->GetMenuItemID(int(i));
        if (id == 0 || id == UINT(-1)) continue;
        CCmdUI ui(id);
        ui.m_pMenu = popup;
        ui.m_nIndex = i;
        CString text;
        popup->GetMenuString(i, text, MF_BYPOSITION);
        ui.text = text.c_str();
        ui.enabled = !(state & (MF_GRAYED | MF_DISABLED));
        ui.checked = (state & MF_CHECKED) ? 1 : 0;
        UpdateCommandState(frame, &ui);
        if (ui.textChanged) {
            // ModifyMenu replaces the entry's flags along with its text, so the old ones are
            // passed in again. Enabling and check mark follow afterwards, because they come from
            // the handler's answer.
            const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK | MF_DEFAULT);
            popup->ModifyMenu(i, MF_BYPOSITION | MF_STRING | keep, id, ui.text.c_str());
        }
        popup->EnableMenuItem(i, MF_BYPOSITION | (ui.enabled ? MF_ENABLED : MF_GRAYED));
        popup->CheckMenuItem(i, MF_BYPOSITION | (ui.checked ? MF_CHECKED : MF_UNCHECKED));
        // Moves forward only. A handler at position 3 that puts four entries after its own sets
        // m_nIndex to 7, and the loop goes on at 8. The entry count is read anew each round, so
        // the added entries are counted.
        if (ui.m_nIndex > i) i = ui.m_nIndex;
    }
}

// Takes modifiers off the front one by one, then matches what is left against the known keys.
// "Undo\tCtrl+Z" gives mods 2 and vk 'Z'. Names are matched exactly, with case, and mods and vk
// are written only on success.
bool ParseAcceleratorText(const std::string& text, UINT* mods, UINT* vk) {
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos) return false;
    std::string keys = text.substr(tab + 1);
    UINT m = 0;
    for (;;) {
        const std::size_t plus = keys.find('+');
        // A plus sign at the very end is not a separator: it stays in keys, matches no key name
        // below and makes the parse fail.
        if (plus == std::string::npos || plus + 1 >= keys.size()) break;
        const std::string word = keys.substr(0, plus);
        if (word == "Ctrl") m |= 2;
        else if (word == "Shift") m |= 1;
        else if (word == "Alt") m |= 4;
        else return false;
        keys = keys.substr(plus + 1);
    }
    UINT key = 0;
    // Virtual-key codes of capital letters and digits equal their ASCII codes, so the character
    // serves directly.
    if (keys.size() == 1 && ((keys[0] >= 'A' && keys[0] <= 'Z') || (keys[0] >= '0' && keys[0] <= '9'))) key = UINT(keys[0]);
    else if (keys.size() >= 2 && keys.size() <= 3 && keys[0] == 'F' && std::isdigit(static_cast<unsigned char>(keys[1]))) {
        // F1 to F12 follow one another from VK_F1, so "F5" gives VK_F1 + 4; "F0" and "F13" are
        // refused.
        const int n = std::atoi(keys.c_str() + 1);
        if (n < 1 || n > 12) return false;
        key = UINT(VK_F1 + n - 1);
    } else if (keys == "[") key = 0xDB;
    else if (keys == "]") key = 0xDD;
    else if (keys == ";") key = 0xBA;
    else if (keys == "Del" || keys == "Delete") key = VK_DELETE;
    else if (keys == "Ins" || keys == "Insert") key = VK_INSERT;
    else if (keys == "Home") key = VK_HOME;
    else if (keys == "End") key = VK_END;
    else if (keys == "PgUp") key = VK_PRIOR;
    else if (keys == "PgDn") key = VK_NEXT;
    else return false;
    *mods = m;
    *vk = key;
    return true;
}

// Results stand in menu order, with a pop-up's keys at the pop-up's place. Repeated keys are not
// filtered out, and a pop-up's own text is not parsed.
std::vector<Accelerator> AcceleratorsFromMenu(CMenu* menu) {
    std::vector<Accelerator> out;
    if (!menu || !menu->GetSafeHmenu()) return out;
    const UINT count = menu->GetMenuItemCount();
    for (UINT i = 0; i < count; ++i) {
        const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
        // A pop-up's state holds its entry count from bit 8 on, where MF_SEPARATOR's bit can be.
        if (state == UINT(-1) || (!(state & MF_POPUP) && (state & MF_SEPARATOR))) continue;
        if (state & MF_POPUP) {
            auto inner = AcceleratorsFromMenu(menu->GetSubMenu(int(i)));
            out.insert(out.end(), inner.begin(), inner.end());
            continue;
        }
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        Accelerator a;
        a.id = menu->GetMenuItemID(int(i));
        if (a.id && ParseAcceleratorText(text.c_str(), &a.mods, &a.vk)) out.push_back(a);
    }
    return out;
}

// A child gets the message before its own descendants do; wnd itself does not get it.
void SendMessageToDescendants(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!wnd) return;
    for (CWnd* child : wnd->GetChildren()) {
        child->SendMessage(message, wParam, lParam);
        SendMessageToDescendants(child, message, wParam, lParam);
    }
}

}  // namespace fw
