/*
 * Runs the program's top-level window: its creation, keyboard routing, closing, and the saving of
 * its layout. CFrameWnd::Create calls back into OnCreate, which makes the client area and the
 * status bar; only then does Create load the menu, derive accelerators from it and apply the
 * stored placement. Keys pass accelerators first, then navigation keys become character codes, and
 * OnChar offers these to a number field and the tool handler before the base class. Placement is
 * stored as one fixed-size binary record, saved just before the window is destroyed. Bar state is
 * kept as numbered keys with a summary count, read completely before any bar is moved.
 */
#include "app/MainFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/AppGlobals.h"
#include "app/StatBar.h"
#include "app/ZelApp.h"
#include "framework/CmdUI.h"
#include "framework/ControlBar.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Input.h"
#include "framework/Registry.h"
#include "framework/Screen.h"
#include "model/Playback.h"
#include "model/TaskMakers.h"
#include "platform/FloatWnd.h"
#include "platform/MenuFilter.h"
#include "platform/Numeric.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "platform/StdDlgGlobals.h"
#include "platform/Theme.h"
#include "view/ToolState.h"

namespace {

// The width and height of an icon, which a pulled-back placement keeps on the screen.
constexpr int kIconSize = 32;

// Writes the low byte first whatever the machine's byte order: 44 becomes 2C 00 00 00. The shift
// works on the unsigned value, so negative coordinates keep their bit pattern.
void PutLong(std::string& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((std::uint32_t(v) >> (8 * i)) & 0xFF));
}
std::int32_t GetLong(const std::string& in, int at) {
    std::uint32_t v = 0;
    // The cast to an unsigned byte stops a byte of 0x80 or more from spreading its sign over the
    // higher bits. The caller must make sure that four bytes exist from the given offset.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(in[at + i])) << (8 * i);
    return std::int32_t(v);
}

std::string BarKey(int index) {
    // Index 2 gives "Toolbars\Toolbar-Bar2", a section beside the summary's
    // "Toolbars\Toolbar-Summary".
    std::string key = CZelDesktop::kBarStateSection;
    key += "-Bar";
    key += std::to_string(index);
    return key;
}
std::string SummaryKey() {
    std::string key = CZelDesktop::kBarStateSection;
    key += "-Summary";
    return key;
}

}  // namespace

BOOL CMDIClientWnd::OnEraseBkgnd(CDC* dc) {
    RECT r;
    GetClientRect(&r);
    CBitmap pattern;
    CBrush brush;
    // If the bitmap or the brush cannot be made, plain grey is painted, so the area is filled
    // either way and TRUE can tell Windows that erasing is done.
    if (pattern.LoadBitmap(kBackgroundBitmap) && brush.CreatePatternBrush(pattern))
        dc->FillRect(&r, &brush);
    else
        dc->FillSolidRect(&r, RGB(128, 128, 128));
    return TRUE;
}

BOOL CZelDesktop::OnEraseBkgnd(CDC* dc) {
    const BOOL erased = CFrameWnd::OnEraseBkgnd(dc);
    // The strips are painted after the base class has erased, otherwise its background would cover
    // them.
    for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT, AFX_IDW_DOCKBAR_BOTTOM})
        FillDockBackground(dc, fw::DockBarRect(this, id));
    return erased;
}

void CZelDesktop::RefreshBars() {
    if (!IsWindow()) return;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // Floating bars and palettes are windows of their own.
    for (CControlBar* bar : GetControlBars())
        if (bar && bar->IsWindow()) bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

CZelDesktop::CZelDesktop() = default;

CZelDesktop::~CZelDesktop() {
    // The frame owns the status bar it allocated in OnCreate; the pointer is still null if
    // creation stopped before that, and deleting null does nothing.
    delete statusBar_;
    statusBar_ = nullptr;
}

bool CZelDesktop::Create() {
    RECT r{0, 0, 1024, 720};
    if (!CFrameWnd::Create(nullptr, kProgramName, WS_OVERLAPPEDWINDOW, r, nullptr, 0)) return false;
    // The order matters: the menu must be loaded and filtered before InstallAccelerators reads it,
    // so that the keys match the entries left in it.
    LoadMenuBar(kMainMenu);
    FilterMenu(GetMenu());
    // The Window menu (the one with the transport bar's toggle) lists the score windows.
    SetWindowList(kTransportBarToggle, &client_);
    InstallAccelerators();
    // RestoreWindowPlacement shows the window itself when it succeeds, so the maximised showing is
    // only for a first run or an unusable record.
    if (!RestoreWindowPlacement()) ShowWindow(SW_SHOWMAXIMIZED);
    return true;
}

int CZelDesktop::OnCreate(CREATESTRUCT* cs) {
    // Returning -1 from here on makes the window's creation fail, and Create then returns false.
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    RECT none{0, 0, 0, 0};
    if (!client_.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, this, CMDIClientWnd::kId))
        return -1;
    // Docking has to be enabled on the frame before DockControlBar can place the status bar.
    EnableDocking(CBRS_ALIGN_ANY);
    statusBar_ = new CStatBar;
    if (!statusBar_->Create(this)) return -1;
    // The styles are added to those the bar already has, so the ones Create gave it are kept.
    statusBar_->SetBarStyle(statusBar_->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    DockControlBar(statusBar_);
    return 0;
}

namespace {
constexpr UINT kCtrl = 2;
constexpr UINT kCloseCommand = 57602;
constexpr int kTransportCountIn = 3;
}  // namespace

std::vector<std::pair<UINT, UINT>> CZelDesktop::MenuAccelerators(CMenu* menuBar) {
    std::vector<std::pair<UINT, UINT>> keys;
    for (const fw::Accelerator& a : fw::AcceleratorsFromMenu(menuBar)) {
        // The score window's typed keys read Delete themselves: with nothing selected it erases
        // next to the insertion point, which Clear cannot.
        if (a.mods == 0 && a.vk == VK_DELETE) continue;
        // Modifiers sit in the high 16 bits and the virtual key in the low ones. Ctrl+F4, added
        // below, is (2 << 16) | 0x73 = 0x20073.
        keys.emplace_back((a.mods << 16) | a.vk, a.id);
    }
    keys.emplace_back((kCtrl << 16) | (VK_F1 + 3), kCloseCommand);
    return keys;
}

void CZelDesktop::InstallAccelerators() { SetAccelerators(MenuAccelerators(GetMenu())); }

BOOL CZelDesktop::PreTranslateMessage(MSG* msg) {
    // Returning FALSE skips the accelerators, so the key goes on as ordinary input. Shift and Alt
    // must be up, so other combinations with C keep their usual handling, as does Ctrl+C in any
    // other transport state.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == 'C' && GetTransportState() == kTransportCountIn &&
        fw::GetKeyState(VK_CONTROL) < 0 && fw::GetKeyState(VK_SHIFT) >= 0 && fw::GetKeyState(VK_MENU) >= 0)
        return FALSE;
    return CFrameWnd::PreTranslateMessage(msg);
}

// The desktop's navigation keys are the floating windows' key codes.
int CZelDesktop::NavigationCode(unsigned vk) { return int(FloatWndKeyCode(vk)); }

void CZelDesktop::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // Code 0 means the key is no navigation key and goes to the base class. The others are sent
    // straight to OnChar and so follow the same order of takers as typed characters.
    if (const int code = NavigationCode(vk)) {
        OnChar(UINT(code), repeat, flags);
        return;
    }
    CFrameWnd::OnKeyDown(vk, repeat, flags);
}

void CZelDesktop::OnChar(UINT ch, UINT repeat, UINT flags) {
    // A number being typed into a field takes the key first.
    if (CNumeric* numeric = g_ui.currentNumeric) {
        numeric->TypeKey(ch, flags);
        return;
    }
    // The handler may be unset; when it returns true the key is used up.
    if (ToolKeyHandler() && ToolKeyHandler()(int(ch))) return;
    CFrameWnd::OnChar(ch, repeat, flags);
}

void CZelDesktop::OnClose() {
    const StyleBarOperations& styleBar = StyleBarOps();
    // The style bar's operations are optional callbacks, so both are tested before use.
    if (styleBar.isShown && styleBar.show && styleBar.isShown()) styleBar.show(false);
    // Returning without calling the base class is what keeps the frame open. With no application
    // object there is nothing to ask and closing goes ahead.
    if (CZelApp* app = TheZelApp(); app && !app->SaveAllModified()) return;
    CFrameWnd::OnClose();
}

BOOL CZelDesktop::DestroyWindow() {
    // The placement must be read while the window still exists, so it is saved before the base
    // class destroys it.
    if (IsWindow()) SaveWindowPlacement();
    return CFrameWnd::DestroyWindow();
}

// --- placement --------------------------------------------------------------------------------

std::string CZelDesktop::PackPlacement(const WINDOWPLACEMENT& p) {
    // Writes three header fields and eight coordinates, 11 values of 4 bytes, which makes the 44
    // bytes of kPlacementSize. UnpackPlacement reads them at fixed offsets, so any change of order
    // must be made in both.
    std::string out;
    PutLong(out, std::int32_t(p.length));
    PutLong(out, std::int32_t(p.flags));
    PutLong(out, std::int32_t(p.showCmd));
    for (const LONG v : {p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                         p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                         p.rcNormalPosition.bottom})
        PutLong(out, v);
    return out;
}

bool CZelDesktop::UnpackPlacement(const std::string& b, WINDOWPLACEMENT* p) {
    // The size is tested first, so none of the reads below can run past the end of the record.
    if (b.size() != std::size_t(kPlacementSize) || GetLong(b, 0) != kPlacementSize) return false;
    p->length = UINT(GetLong(b, 0));
    p->flags = UINT(GetLong(b, 4));
    p->showCmd = UINT(GetLong(b, 8));
    p->ptMinPosition = POINT{GetLong(b, 12), GetLong(b, 16)};
    p->ptMaxPosition = POINT{GetLong(b, 20), GetLong(b, 24)};
    p->rcNormalPosition = RECT{GetLong(b, 28), GetLong(b, 32), GetLong(b, 36), GetLong(b, 40)};
    return true;
}

void CZelDesktop::ClampPlacement(WINDOWPLACEMENT* p, int screenWidth, int screenHeight) {
    RECT& r = p->rcNormalPosition;
    // Width and height are taken before the corner moves, so the window is shifted and not
    // resized. On a 1024-wide screen, a window 800 wide stored at left 1500 moves to 1024 - 32 =
    // 992 and its right edge to 1792.
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    r.left = std::min<LONG>(r.left, screenWidth - kIconSize);
    r.top = std::min<LONG>(r.top, screenHeight - kIconSize);
    r.right = r.left + width;
    r.bottom = r.top + height;
    if (p->showCmd == SW_SHOWMINIMIZED) p->showCmd = SW_RESTORE;
}

void CZelDesktop::SaveWindowPlacement() {
    WINDOWPLACEMENT p;
    if (!GetWindowPlacement(&p)) return;
    RegKeyRecord key;
    if (!OpenRegKey(key, g_platform.programKeyPath, nullptr, KEY_READ | KEY_WRITE, HKEY_CURRENT_USER)) return;
    const std::string bytes = PackPlacement(p);
    SetRegBinary(key, "WindowPlacement", bytes.data(), bytes.size());
}

bool CZelDesktop::RestoreWindowPlacement() {
    RegKeyRecord key;
    if (!OpenRegKey(key, g_platform.programKeyPath, nullptr, KEY_READ, HKEY_CURRENT_USER)) return false;
    DWORD type = 0, size = 0;
    // The first query asks only for the size; a record of another length is refused before a
    // buffer is made for it.
    if (RegQueryValueEx(key.hKey, "WindowPlacement", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size != DWORD(kPlacementSize))
        return false;
    std::string bytes(size, '\0');
    if (RegQueryValueEx(key.hKey, "WindowPlacement", nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    WINDOWPLACEMENT p;
    if (!UnpackPlacement(bytes, &p)) return false;
    RECT current;
    GetWindowRect(&current);
    ClampPlacement(&p, fw::GetSystemMetrics(SM_CXSCREEN), fw::GetSystemMetrics(SM_CYSCREEN));
    // A placement that starts beyond the frame's present right or bottom edge counts as unusable,
    // and Create then maximises the window.
    if (p.rcNormalPosition.left > current.right || p.rcNormalPosition.top > current.bottom) return false;
    SetWindowPlacement(&p);
    return true;
}

// --- bar state --------------------------------------------------------------------------------

void CZelDesktop::SaveBarState() {
    const std::vector<CControlBar*> bars = GetControlBars();
    // The sizing bars' three sizes first, under "<section>-SCBar-<id>".
    for (CControlBar* bar : bars)
        if (auto* sizing = dynamic_cast<CSizingControlBar*>(bar)) sizing->SaveState(kBarStateSection);
    int index = 0;
    for (CControlBar* bar : bars) {
        // Bars without a window are skipped before the index advances, so the keys stay
        // consecutive: if the second of three bars has none, the others become Bar0 and Bar1 and
        // the count is 2.
        if (!bar->IsWindow()) continue;
        const std::string key = BarKey(index++);
        RECT r;
        bar->GetWindowRect(&r);
        SaveRegDword(key.c_str(), "BarID", DWORD(bar->GetDlgCtrlID()));
        SaveRegDword(key.c_str(), "Visible", bar->IsVisible() ? 1 : 0);
        SaveRegDword(key.c_str(), "Floating", bar->IsFloating() ? 1 : 0);
        // Negative coordinates survive the unsigned store: -5 is written as 0xFFFFFFFB, and
        // LoadBarState's cast to LONG makes it -5 again.
        SaveRegDword(key.c_str(), "XPos", DWORD(r.left));
        SaveRegDword(key.c_str(), "YPos", DWORD(r.top));
    }
    SaveRegDword(SummaryKey().c_str(), "Bars", DWORD(index));
}

bool CZelDesktop::LoadBarState() {
    const int count = int(LoadRegDword(SummaryKey().c_str(), "Bars", 0));
    // A missing summary reads as 0 and ends here, and the upper limit keeps a damaged count from
    // driving a very long loop.
    if (count <= 0 || count > 256) return false;
    struct Stored {
        CControlBar* bar;
        bool visible, floating;
        POINT at;
    };
    // Everything is collected before anything is applied, so returning false on an unknown bar
    // leaves the present layout untouched.
    std::vector<Stored> stored;
    for (int i = 0; i < count; ++i) {
        const std::string key = BarKey(i);
        const DWORD id = LoadRegDword(key.c_str(), "BarID", 0);
        CControlBar* bar = GetControlBar(UINT(id));
        if (!bar) return false;  // a bar the program no longer has: the whole state is left
        stored.push_back({bar, LoadRegDword(key.c_str(), "Visible", 1) != 0,
                          LoadRegDword(key.c_str(), "Floating", 0) != 0,
                          POINT{LONG(LoadRegDword(key.c_str(), "XPos", 0)), LONG(LoadRegDword(key.c_str(), "YPos", 0))}});
    }
    // Sizes are loaded before the bars are floated or docked, so each is placed with its restored
    // size.
    for (const Stored& s : stored)
        if (auto* sizing = dynamic_cast<CSizingControlBar*>(s.bar)) sizing->LoadState(kBarStateSection);
    for (const Stored& s : stored) {
        // The stored position is used only for floating bars. A bar stored as docked is docked
        // again if it floats now, and otherwise stays where it is.
        if (s.floating)
            FloatControlBar(s.bar, s.at);
        else if (s.bar->IsFloating())
            DockControlBar(s.bar);
        // Visibility is applied last, after the bar has reached its place.
        ShowControlBar(s.bar, s.visible);
    }
    return true;
}
