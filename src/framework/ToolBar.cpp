// Tool bars: buttons in rows, their states, painting and the press that sends a command.
#include "framework/ToolBar.h"

#include <QWidget>

#include <algorithm>
#include <map>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/StringTable.h"
#include "framework/WindowImpl.h"

namespace fw {
namespace {
// Both statics are built on first use, so bars can be registered even from static initialisers.
std::map<UINT, std::vector<UINT>>& Resources() {
    static std::map<UINT, std::vector<UINT>> table;
    return table;
}
UINT& BarIdCounter() {
    static UINT next = CToolBar::kFirstBarId;
    return next;
}
}  // namespace

// The pointer leads into the map and stays good when other ids are added; registering the same id
// again changes the list behind it.
const std::vector<UINT>* FindToolBarResource(UINT id) {
    auto it = Resources().find(id);
    return it == Resources().end() ? nullptr : &it->second;
}
void AddToolBarResource(UINT id, std::vector<UINT> commands) { Resources()[id] = std::move(commands); }
UINT NextControlBarId() { return BarIdCounter()++; }
// Numbering starts over, so later bars get ids that were already handed out before.
void ResetControlBarIds() { BarIdCounter() = CToolBar::kFirstBarId; }
}  // namespace fw

namespace {
// The mask colour of the image strips.
constexpr COLORREF kMask = RGB(192, 192, 192);
// How long one turn of the press loop waits for input.
constexpr UINT kPressPollMs = 50;

// Splits a string entry at its first line feed: "Open a file\nOpen" gives the prompt "Open a file"
// and the tool tip "Open". Without a line feed both are the whole text; id 0, used by separators,
// and an unknown id give an empty one.
std::string EntryPart(UINT id, bool afterLineFeed) {
    std::string s;
    if (!id || !fw::LoadStringResource(id, s)) return {};
    const auto lf = s.find('\n');
    if (afterLineFeed) return lf == std::string::npos ? s : s.substr(lf + 1);
    return lf == std::string::npos ? s : s.substr(0, lf);
}
}  // namespace

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

BOOL CToolBar::CreateEx(CFrameWnd* frame, DWORD ctrlStyle, DWORD barStyle, const RECT& borders, UINT id) {
    // An id of 0 asks for the next free number of the counter.
    if (!id) id = fw::NextControlBarId();
    ctrlStyle_ = ctrlStyle;
    borders_ = borders;
    if (!Create("", frame, id, barStyle, SIZE{button_.cx, button_.cy})) return FALSE;
    // Without tracking, Qt reports mouse moves only while a button is held, and the hot button
    // would not follow the pointer.
    if (QWidget* w = impl()->widget) w->setMouseTracking(true);
    return TRUE;
}

BOOL CToolBar::CreateChild(CWnd* parent, DWORD ctrlStyle, const RECT& borders, UINT id) {
    if (!parent || !parent->IsWindow()) return FALSE;
    ctrlStyle_ = ctrlStyle;
    borders_ = borders;
    const RECT r{0, 0, button_.cx, button_.cy};
    if (!CWnd::CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parent, id)) return FALSE;
    if (QWidget* w = impl()->widget) w->setMouseTracking(true);
    return TRUE;
}

// A bar that has no docking frame passes what the base class did not handle to its parent window,
// and then reports it as handled.
BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CControlBar::OnCommand(wParam, lParam)) return TRUE;
    CWnd* parent = GetDockingFrame() ? nullptr : GetParent();
    if (!parent) return FALSE;
    parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

// Replaces all items by the registered command list; an unknown id leaves the bar as it was. The
// image strip is loaded under the same id as the list.
BOOL CToolBar::LoadToolBar(UINT resourceId) {
    const std::vector<UINT>* commands = fw::FindToolBarResource(resourceId);
    if (!commands) return FALSE;
    items_.clear();
    int image = 0;
    for (UINT id : *commands) {
        Item item;
        item.id = id;
        if (!id) {
            item.style = TBBS_SEPARATOR;
            item.image = -1;
        } else {
            // Separators take no image from the strip: commands 10, 0, 11 get images 0, -1, 1.
            item.image = image++;
        }
        items_.push_back(item);
    }
    images_.Create(resourceId, image_.cx, 0, kMask);
    // The old hot index belonged to the items just replaced.
    hot_ = -1;
    Layout();
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    button_ = button;
    image_ = image;
    Layout();
}

void CToolBar::SetBorders(int left, int top, int right, int bottom) {
    borders_ = RECT{left, top, right, bottom};
    Layout();
}

int CToolBar::CommandToIndex(UINT id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id && items_[i].style != TBBS_SEPARATOR) return int(i);
    return -1;
}

UINT CToolBar::GetItemID(int index) const { return index >= 0 && index < GetCount() ? items_[index].id : 0; }

void CToolBar::GetItemRect(int index, RECT* rect) const {
    if (!rect) return;
    *rect = index >= 0 && index < GetCount() ? items_[index].rect : RECT{};
}

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? items_[index].style : 0;
}

// The last argument is a width for a separator and an image index for a button; the other field
// keeps its value. Only existing items can be changed, none are added.
void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int widthOrImage) {
    if (index < 0 || index >= GetCount()) return;
    Item& item = items_[index];
    item.id = id;
    item.style = style;
    if (style & TBBS_SEPARATOR)
        item.width = widthOrImage;
    else
        item.image = widthOrImage;
    Layout();
    if (IsWindow()) Invalidate();
}

void CToolBar::SetRows(int rows, BOOL, RECT* rect) {
    // At least one row, since Layout divides by this number.
    rows_ = std::max(1, rows);
    Layout();
    if (rect) {
        const SIZE s = LayoutSize();
        *rect = RECT{0, 0, s.cx, s.cy};
    }
}

// Gives each item its rectangle, which painting, hit testing and LayoutSize all read, so any
// change to sizes, borders, rows or items must be followed by a call.
void CToolBar::Layout() {
    const int n = GetCount();
    // Rounded up, with separators counted as items: 7 items in 2 rows make 4 and 3. There may be
    // fewer rows than asked for: 5 items in 4 rows go 2, 2, 1.
    const int perRow = std::max(1, (n + rows_ - 1) / rows_);
    int x = borders_.left, y = borders_.top, inRow = 0;
    for (Item& item : items_) {
        if (inRow == perRow) {
            x = borders_.left;
            y += button_.cy;
            inRow = 0;
        }
        const int w = item.style & TBBS_SEPARATOR ? item.width : button_.cx;
        item.rect = RECT{x, y, x + w, y + button_.cy};
        x += w;
        ++inRow;
    }
}

// The item rectangles already start at the left and top borders, so only the right and bottom ones
// are added. An empty bar keeps room for one button.
SIZE CToolBar::LayoutSize() const {
    LONG right = 0, bottom = 0;
    for (const Item& item : items_) {
        right = std::max(right, item.rect.right);
        bottom = std::max(bottom, item.rect.bottom);
    }
    if (items_.empty()) {
        right = borders_.left + button_.cx;
        bottom = borders_.top + button_.cy;
    }
    return SIZE{right + borders_.right, bottom + borders_.bottom};
}

SIZE CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    const SIZE own = LayoutSize();
    // A stretched bar asks for a practically unlimited length along its run and keeps its own
    // thickness.
    if (stretch) return horz ? SIZE{32767, own.cy} : SIZE{own.cx, 32767};
    return own;
}

// The wanted length is ignored: the bar does not rewrap by itself, its rows change only through
// SetRows.
SIZE CToolBar::CalcDynamicLayout(int, DWORD mode) { return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0); }

void CToolBar::CheckButton(int index, bool on) {
    // An unchanged state returns early, so setting the same state repeatedly causes no repaint.
    if (index < 0 || index >= GetCount() || items_[index].checked == on) return;
    items_[index].checked = on;
    RedrawButton(index);
}

void CToolBar::EnableButton(int index, bool on) {
    if (index < 0 || index >= GetCount() || items_[index].enabled == on) return;
    items_[index].enabled = on;
    RedrawButton(index);
}

void CToolBar::PressButton(int index, bool on) {
    if (index < 0 || index >= GetCount() || items_[index].pressed == on) return;
    items_[index].pressed = on;
    RedrawButton(index);
}

bool CToolBar::IsButtonChecked(int index) const { return index >= 0 && index < GetCount() && items_[index].checked; }
bool CToolBar::IsButtonEnabled(int index) const { return index >= 0 && index < GetCount() && items_[index].enabled; }
bool CToolBar::IsButtonPressed(int index) const { return index >= 0 && index < GetCount() && items_[index].pressed; }

void CToolBar::SetHotItem(int index) {
    // Any index outside the items means that no button is hot.
    if (index < -1 || index >= GetCount()) index = -1;
    if (index == hot_) return;
    const int old = hot_;
    hot_ = index;
    // Both the button losing the highlight and the one gaining it are repainted; RedrawButton
    // ignores -1.
    RedrawButton(old);
    RedrawButton(hot_);
    // Qt knows one tool tip for the whole widget, so its text is swapped whenever the hot button
    // changes.
    if (QWidget* w = IsWindow() ? impl()->widget.data() : nullptr)
        w->setToolTip(hot_ < 0 ? QString() : QString::fromStdString(fw::ToUtf8(GetToolTipText(hot_))));
}

int CToolBar::HitTestButton(POINT pt) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const RECT& r = items_[i].rect;
        if (items_[i].style != TBBS_SEPARATOR && PtInRect(r, pt))
            return int(i);
    }
    return -1;
}

int CToolBar::GetButtonImage(int index) const { return index >= 0 && index < GetCount() ? items_[index].image : -1; }
void CToolBar::SetButtonImage(int index, int image) {
    if (index < 0 || index >= GetCount()) return;
    items_[index].image = image;
    RedrawButton(index);
}

std::string CToolBar::GetToolTipText(int index) const { return EntryPart(GetItemID(index), true); }
std::string CToolBar::GetPromptText(int index) const { return EntryPart(GetItemID(index), false); }

void CToolBar::RedrawButton(int index) {
    if (index < 0 || index >= GetCount() || !IsWindow()) return;
    // No erase is requested, because OnPaint fills the background itself.
    InvalidateRect(&items_[index].rect, FALSE);
}

void CToolBar::DrawBackground(CDC* dc, const RECT& client) { dc->FillSolidRect(&client, fw::GetSysColor(COLOR_BTNFACE)); }

void CToolBar::DrawButton(CDC* dc, int index, const RECT& rect) {
    const Item& item = items_[index];
    if (item.style & TBBS_SEPARATOR) return;
    // Centres the image: a 16 wide image in a 24 wide button starts 4 in.
    const int x = rect.left + (rect.right - rect.left - image_.cx) / 2;
    const int y = rect.top + (rect.bottom - rect.top - image_.cy) / 2;
    // Checked and pressed look alike, with a sunken edge and the image moved by one pixel, and win
    // over the hot look. A disabled button gets no raised edge.
    const bool down = item.checked || item.pressed;
    images_.Draw(dc, item.image, x + (down ? 1 : 0), y + (down ? 1 : 0));
    RECT r = rect;
    if (down)
        dc->DrawEdge(&r, BDR_SUNKENOUTER, BF_RECT);
    else if (index == hot_ && item.enabled)
        dc->DrawEdge(&r, BDR_RAISEDINNER, BF_RECT);
    // The wash covers every second pixel of every second row. As py goes up in twos, its bit 2
    // flips on each visited row and staggers the dots; the outermost pixels, where the edge lies,
    // are spared.
    if (!item.enabled) {
        // Greyed: a light wash over the image.
        for (int py = rect.top + 1; py < rect.bottom - 1; py += 2)
            for (int px = rect.left + 1 + (py & 2 ? 1 : 0); px < rect.right - 1; px += 2)
                dc->SetPixel(px, py, fw::GetSysColor(COLOR_BTNFACE));
    }
}

void CToolBar::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    DrawBackground(&dc, client);
    for (int i = 0; i < GetCount(); ++i) DrawButton(&dc, i, items_[i].rect);
}

// The docking frame gets the command first, the parent only when there is none. The mask leaves
// the high word of wParam 0.
void CToolBar::SendButtonCommand(int index) {
    const UINT id = GetItemID(index);
    if (!id || !IsButtonEnabled(index)) return;
    CWnd* to = GetDockingFrame();
    if (!to) to = GetParent();
    if (to) to->SendMessage(WM_COMMAND, WPARAM(id & 0xFFFF), LPARAM(this));
}

// Handles a whole press in one call: it shows the button down, follows the mouse until the loop
// ends, and sends the command only if the pointer is then still over the same button. A double
// click skips the loop and sends at once.
void CToolBar::TrackPress(POINT pt, bool doubleClick) {
    const int index = HitTestButton(pt);
    if (index < 0 || !IsButtonEnabled(index)) return;
    // Asks for the current pointer position, as pt is only where the press began.
    auto over = [&] {
        POINT p;
        fw::GetCursorPos(&p);
        ScreenToClient(&p);
        return HitTestButton(p) == index;
    };
    PressButton(index, true);
    if (!doubleClick) {
        // With the capture, mouse input keeps coming to the bar when the pointer leaves it, so the
        // button can pop up and go down again.
        SetCapture();
        while (fw::MouseLoopStep(kPressPollMs)) PressButton(index, over());
        ReleaseCapture();
    }
    const bool send = doubleClick || over();
    // The button is released before the command goes out, so it doesn't look pressed while the
    // handler runs, and the bar's items are not touched after sending.
    PressButton(index, false);
    if (send) SendButtonCommand(index);
}

void CToolBar::OnLButtonDown(UINT, POINT pt) { TrackPress(pt, false); }
void CToolBar::OnLButtonDblClk(UINT, POINT pt) { TrackPress(pt, true); }
// Over a separator or a gap the hit test gives -1, which clears the highlight.
void CToolBar::OnMouseMove(UINT, POINT pt) { SetHotItem(HitTestButton(pt)); }
