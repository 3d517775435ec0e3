/*
 * Runs dialogs whose controls are served through overridable hooks. Commands, scrolling, keys,
 * drawing and timer ticks arrive as window messages; the handlers make the dialog's client DC the
 * current port and call hooks such as OnControl, OnControlTrack, OnKey, DrawControl and OnTick. A
 * control's id travels in exitCode, which a hook may change to close the dialog. A running numeric
 * entry is shared through activeNumeric and g_ui.currentNumeric and is ended before a control is
 * dispatched. The flags initialising and ready hold dispatching back until InitControls has run.
 * At the end stands a modeless progress dialog that long work polls through Step, SetPos or
 * StepCurrent.
 */
#include "platform/StdDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/Input.h"
#include "framework/Controls.h"
#include "framework/MessageBox.h"
#include "platform/Artist.h"
#include "platform/DlgEdit.h"
#include "platform/FontMap.h"
#include "platform/GridList.h"
#include "platform/Numeric.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"
#include "platform/Theory.h"

namespace {

constexpr UINT_PTR kTickTimerId = 2;
// Milliseconds between OnTick calls, so at most about 16 ticks a second.
constexpr UINT kTickMs = 60;

// A client DC of a window made the current port for as long as it lives.
class ClientPort {
public:
    // The port stack holds the address of dc_. The destructor's body runs before dc_ is destroyed,
    // so the port is popped while the DC still exists; nested guards must end in reverse order,
    // which block scope gives.
    explicit ClientPort(CWnd* wnd) : dc_(wnd) { PushPort(&dc_); }
    ~ClientPort() { PopPort(); }
    // A copy would pop a port that it never pushed.
    ClientPort(const ClientPort&) = delete;
    ClientPort& operator=(const ClientPort&) = delete;

private:
    CClientDC dc_;
};

// Reads a decimal text into tenths (places 1) or hundredths (places 2): leading zeros
// skipped, digits beyond the allowed fraction digits ignored, missing ones filled with zeros,
// reading stops at the first other character.
std::int32_t ReadDecimal(const char* text, int places) {
    // Example with places 2: "-3.456" gives whole 3 and fraction 45, so 3 * 100 + 45 = 345,
    // returned as -345. "3.4" gives fraction 4, filled up to 40, so 340. A text without digits
    // gives 0.
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    long long whole = 0;
    while (*p >= '0' && *p <= '9') {
        // The cap after each digit keeps a long run of digits from overflowing; 1000000000 * 100
        // still fits a long long, and the clamp at the end brings the result into 32 bits.
        whole = std::min(whole * 10 + (*p - '0'), 1000000000LL);
        ++p;
    }
    int fraction = 0, digits = 0;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (digits < places) {
                fraction = fraction * 10 + (*p - '0');
                ++digits;
            }
            ++p;
        }
    }
    // Fills the missing places: "3.4" with places 2 turns 4 into 40, and "3" leaves the fraction
    // 0.
    for (; digits < places; ++digits) fraction *= 10;
    const long long unit = places == 1 ? 10 : 100;
    long long v = whole * unit + fraction;
    if (negative) v = -v;
    return std::int32_t(std::clamp(v, -2000000000LL, 2000000000LL));
}

// The visible child window under a point of the dialog (the dialog itself when none, null
// outside), skipping windows made transparent (WS_EX_TRANSPARENT); labels count as children
// here, though they let mouse presses through to the dialog.
CWnd* VisibleChildAt(CWnd* dlg, POINT pt) {
    RECT client;
    dlg->GetClientRect(&client);
    if (pt.x < client.left || pt.x >= client.right || pt.y < client.top || pt.y >= client.bottom) return nullptr;
    const std::vector<CWnd*> children = dlg->GetChildren();
    // Goes from the last child to the first, so where two overlap the one later in the list wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CWnd* c = *it;
        if (!c->IsWindowVisible() || (c->GetExStyle() & WS_EX_TRANSPARENT)) continue;
        RECT r;
        c->GetWindowRect(&r);
        // The window rectangle is in screen coordinates and pt in client ones, so it is converted
        // before the test.
        dlg->ScreenToClient(&r);
        if (PtInRect(r, pt)) return c;
    }
    return dlg;
}

}  // namespace

// ---- construction and running -------------------------------------------------------------

CStdDlg::CStdDlg() = default;

// Ends a running entry while the field objects still exist, then destroys these from the last set
// up to the first.
CStdDlg::~CStdDlg() {
    EndNumericEntry();
    while (!numericFields.empty()) numericFields.pop_back();
}

// Shows the template as a modal dialog and waits for it; true only when it was closed with IDOK.
// The PopPort after DoModal is the counterpart of SavePortState, so no return may come between the
// two.
bool CStdDlg::RunModal(UINT templateId) {
    // A capture held by another window of this thread would keep mouse input away from the dialog.
    ReleaseCapture();
    SavePortState();
    m_pParentWnd = nullptr;
    m_nTemplateId = templateId;
    m_nIDHelp = templateId;
    const INT_PTR result = DoModal();
    // The dialog can close with an entry still open, so it is ended here as well.
    EndNumericEntry();
    PopPort();
    return result == IDOK;
}

// While initialising is set, PerformControl does nothing, so the change notices that InitControls
// causes by filling edit fields do not reach OnControl. ready is set only after the controls are
// filled and lets OnCommand dispatch from then on.
BOOL CStdDlg::OnInitDialog() {
    initialising = 1;
    CDialog::OnInitDialog();
    CenterWindow();
    {
        ClientPort port(this);
        InitControls();
    }
    ready = 1;
    tickTimer = std::uint32_t(SetTimer(kTickTimerId, kTickMs));
    // Forgets the click that opened the dialog; OnCommand would otherwise take an earlier double
    // click as one made in here.
    g_ui.clickCount = 0;
    initialising = 0;
    // FALSE tells Windows not to set the focus itself, so a focus chosen in InitControls stays.
    return FALSE;
}

void CStdDlg::OnDestroy() {
    // The value -1 means no timer is running; OnTimer may already have stopped it.
    if (tickTimer != std::uint32_t(-1)) {
        KillTimer(tickTimer);
        tickTimer = std::uint32_t(-1);
    }
    CDialog::OnDestroy();
}

void CStdDlg::OnTimer(UINT_PTR) {
    ClientPort port(this);
    OnTick();
    // A dialog without a tick of its own lets its timer go: nothing wakes for it at rest.
    if (noTick_ && tickTimer != std::uint32_t(-1)) {
        KillTimer(tickTimer);
        tickTimer = std::uint32_t(-1);
    }
}

// ---- default hooks ----------------------------------------------------------------------------

void CStdDlg::InitControls() {}
// The default leaves the id in exitCode. OnCommand reads exitCode after the hook returns, so an
// override can close the dialog from any control by setting it to IDOK or IDCANCEL.
void CStdDlg::OnControl(int id) { exitCode = std::int16_t(id); }
void CStdDlg::OnControlTrack(int) {}

void CStdDlg::DrawControl(int id) {
    RECT r;
    GetControlRect(id, &r);
    if (CArtist* a = GetArtist()) a->FrameRectangle(r);
}

void CStdDlg::DrawGridCell(int, int) {}
// False leaves the key to the normal dialog handling; true makes the caller treat it as used up.
bool CStdDlg::OnKey(UINT, UINT) { return false; }
// This default marks the dialog as one without a tick, and OnTimer then stops the timer after the
// first call. An override that wants further ticks must not call it.
bool CStdDlg::OnTick() {
    noTick_ = true;
    return false;
}
void CStdDlg::OnNumericValue(int) {}

// Ends the running entry and deletes its object, so activeNumeric must point to a heap object
// whenever this is called. Without a running entry it only clears the shared pointer.
void CStdDlg::EndNumericEntry() {
    if (activeNumeric) {
        activeNumeric->EndEdit();
        // Tested again because EndEdit may have cleared the pointer itself.
        if (activeNumeric) {
            CDlgNumeric* n = activeNumeric;
            // Cleared before the delete, so code reached from the destructor does not find an
            // object that is being destroyed.
            activeNumeric = nullptr;
            delete n;
        }
    }
    g_ui.currentNumeric = nullptr;
}

bool CStdDlg::OnSetCursorAt(int, int) { return false; }
bool CStdDlg::WantsArrowKeys() { return true; }
// The default steps ScrollBarAction uses for the arrows and the page areas; a list dialog can
// return its number of visible rows for the page.
std::int16_t CStdDlg::GetScrollPageStep(int) { return 1; }
std::int16_t CStdDlg::GetScrollLineStep(int) { return 1; }

// The cast gives null both for a missing control and for one that is no scroll bar; either way the
// answer is 0.
std::int16_t CStdDlg::GetScrollMin(int id) {
    auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(id));
    if (!bar) return 0;
    int lo = 0, hi = 0;
    bar->GetScrollRange(&lo, &hi);
    return std::int16_t(lo);
}

std::int16_t CStdDlg::GetScrollMax(int id) {
    auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(id));
    if (!bar) return 0;
    int lo = 0, hi = 0;
    bar->GetScrollRange(&lo, &hi);
    return std::int16_t(hi);
}

std::int16_t CStdDlg::GetScrollPos(int id) {
    auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(id));
    return bar ? std::int16_t(bar->GetScrollPos()) : 0;
}

// The range can only be set as a pair, so the end that stays is read back from the bar first.
void CStdDlg::SetScrollMin(int id, int minimum) { SetScrollRange(id, minimum, GetScrollMax(id)); }
void CStdDlg::SetScrollMax(int id, int maximum) { SetScrollRange(id, GetScrollMin(id), maximum); }

void CStdDlg::SetScrollRange(int id, int minimum, int maximum) {
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(id))) bar->SetScrollRange(minimum, maximum, TRUE);
}

void CStdDlg::SetScrollPos(int id, int pos) {
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(id))) bar->SetScrollPos(pos, TRUE);
}

bool CStdDlg::IsSlider(int id) const {
    // Ids are kept in 16 bits, so the one looked for is narrowed the same way before comparing.
    return std::find(sliderIds.begin(), sliderIds.end(), std::int16_t(id)) != sliderIds.end();
}

// Being in this list makes OnHScroll treat the control as a slider instead of a scroll bar; an id
// is entered once.
void CStdDlg::RegisterSlider(int id) {
    if (!IsSlider(id)) sliderIds.push_back(std::int16_t(id));
}

int CStdDlg::GetSliderTicPos(int id, int tick) { return int(SendDlgItemMessage(id, TBM_GETTICPOS, WPARAM(tick))); }
int CStdDlg::GetSliderMin(int id) { return int(SendDlgItemMessage(id, TBM_GETRANGEMIN)); }
int CStdDlg::GetSliderMax(int id) { return int(SendDlgItemMessage(id, TBM_GETRANGEMAX)); }
int CStdDlg::GetSliderPos(int id) { return int(SendDlgItemMessage(id, TBM_GETPOS)); }
void CStdDlg::SetSliderMin(int id, int minimum) { SendDlgItemMessage(id, TBM_SETRANGEMIN, FALSE, LPARAM(minimum)); }
void CStdDlg::SetSliderMax(int id, int maximum) { SendDlgItemMessage(id, TBM_SETRANGEMAX, FALSE, LPARAM(maximum)); }

void CStdDlg::SetupSlider(int id, int minimum, int maximum, int ticFrequency) {
    // MAKELPARAM packs both ends into 16 bits each, so a wider range has to go through
    // SetSliderMin and SetSliderMax.
    SendDlgItemMessage(id, TBM_SETRANGE, FALSE, MAKELPARAM(minimum, maximum));
    SendDlgItemMessage(id, TBM_SETTICFREQ, WPARAM(ticFrequency));
    RegisterSlider(id);
}

void CStdDlg::SetSliderPos(int id, int pos) {
    SendDlgItemMessage(id, TBM_SETPOS, TRUE, LPARAM(pos));
    // Registered here too, so a slider that was only given a position still has its messages
    // dispatched.
    RegisterSlider(id);
}

// A change in an edit field counts as using the control, except during initialisation, when
// PerformControl drops it.
void CStdDlg::OnEditChange(int id) { PerformControl(id); }
void CStdDlg::OnEditKillFocus(int) {}

// ---- control helpers --------------------------------------------------------------------------

bool CStdDlg::GetCheck(int id) { return IsDlgButtonChecked(id) != 0; }
void CStdDlg::SetCheck(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
void CStdDlg::ToggleCheck(int id) { SetCheck(id, !GetCheck(id)); }

void CStdDlg::EnableControl(int id, bool enable) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(enable ? TRUE : FALSE);
}

void CStdDlg::ShowControl(int id) {
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_SHOW);
}

void CStdDlg::HideControl(int id) {
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
}

void CStdDlg::SetButtonIcon(int id, UINT iconId) { SendDlgItemMessage(id, BM_SETIMAGE, IMAGE_ICON, LPARAM(iconId)); }

// The buffer is emptied first and its last byte set to 0 at the end, so the caller gets a
// terminated string even when the control does not exist.
void CStdDlg::GetText(int id, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    GetDlgItemText(id, buffer, int(std::min<std::size_t>(size, 0x7FFFFFFF)));
    buffer[size - 1] = 0;
}

void CStdDlg::SetText(int id, const char* text) { SetDlgItemText(id, text ? text : ""); }
void CStdDlg::SetInt(int id, int value) { SetDlgItemInt(id, UINT(value), TRUE); }
// The success flag is not asked for, so a text that is no number gives 0 just like a real 0.
int CStdDlg::GetInt(int id) { return int(GetDlgItemInt(id, nullptr, TRUE)); }

// Gives the rectangle in the dialog's client coordinates, the ones that MoveControl takes and the
// client port draws in. A missing control leaves all four sides 0.
void CStdDlg::GetControlRect(int id, RECT* rect) {
    if (!rect) return;
    *rect = RECT{};
    if (CWnd* c = GetDlgItem(id)) {
        c->GetWindowRect(rect);
        ScreenToClient(rect);
    }
}

// Moves without repainting, so the caller redraws where needed; OffsetControl repaints.
void CStdDlg::MoveControl(int id, const RECT& rect) {
    if (CWnd* c = GetDlgItem(id)) c->MoveWindow(rect, FALSE);
}

void CStdDlg::OffsetControl(int id, int dx, int dy) {
    RECT r;
    GetControlRect(id, &r);
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    if (CWnd* c = GetDlgItem(id)) c->MoveWindow(r, TRUE);
}

void CStdDlg::SelectAllText(int id) {
    CWnd* c = GetDlgItem(id);
    if (!c) return;
    c->SetFocus();
    // The range 0 to -1 selects the whole text.
    c->SendMessage(EM_SETSEL, 0, -1);
    c->SendMessage(EM_SCROLLCARET);
}

void CStdDlg::GotoControl(int id) {
    SelectAllText(id);
    if (CWnd* c = GetDlgItem(id)) GotoDlgCtrl(c);
}

// Registers a control that OnDrawItem draws and that PreTranslateMessage turns clicks on into
// commands. The first registration of an id wins: a later call with another kind changes nothing.
void CStdDlg::AddDrawnControl(int id, int kind) {
    for (const DrawnControl& d : drawnControls)
        if (d.id == id) return;
    drawnControls.push_back(DrawnControl{std::int16_t(id), std::int16_t(kind)});
}

// The bar's own shape in the template decides its place: wider than tall puts it below the list,
// otherwise it goes to the right. It takes the system's scroll bar thickness and starts one pixel
// past the list's edge: a list with right side 110 and a thickness of 17 gives 111 to 128.
void CStdDlg::PlaceScrollBar(int listId, int scrollId, int overlap) {
    RECT l, s;
    GetControlRect(listId, &l);
    GetControlRect(scrollId, &s);
    if (s.right - s.left > s.bottom - s.top) {
        s.left = l.left;
        s.right = l.right;
        s.top = l.bottom + 1;
        s.bottom = l.bottom + 1 + fw::GetWindowMetric(SM_CYHSCROLL);
    } else {
        s.top = l.top;
        s.bottom = l.bottom + 1;
        s.left = l.right + 1;
        s.right = l.right + 1 + fw::GetWindowMetric(SM_CXVSCROLL);
    }
    // An overlap of 3 raises the top by 2 pixels and the bottom by 1; an overlap of 1 leaves the
    // top and raises only the bottom; 0 changes nothing.
    if (overlap) {
        s.top -= overlap - 1;
        s.bottom -= 1;
    }
    MoveControl(scrollId, s);
    AddDrawnControl(listId, 1);
}

void CStdDlg::AttachGrid(CDlgGrid* grid, int overlap) {
    if (!grid) return;
    AddDrawnControl(grid->controlId, 1);
    // The grid's control is moved first because PlaceScrollBar reads its rectangle back from the
    // window.
    MoveControl(grid->controlId, grid->rect);
    if (grid->scrollBarId) {
        PlaceScrollBar(grid->controlId, grid->scrollBarId, overlap);
        // The bar's position is the top row, so it ends at the last row that still fills the view:
        // 20 rows with 8 visible give 0 to 12. Fewer rows than fit give 0 to 0. The range comes
        // before the position because a scroll bar limits its position to the range.
        SetScrollRange(grid->scrollBarId, 0, std::max(0, grid->rowCount - grid->visibleRows));
        SetScrollPos(grid->scrollBarId, grid->topRow);
    }
}

void CStdDlg::GetComboText(int id, int index, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    const LRESULT len = SendDlgItemMessage(id, CB_GETLBTEXTLEN, WPARAM(index));
    // A negative length means there is no such entry; the buffer stays empty.
    if (len < 0) return;
    std::string text(std::size_t(len) + 1, '\0');
    // CB_GETLBTEXT takes no buffer size, so the text first goes into a string of its full length
    // and is then cut to the caller's size.
    SendDlgItemMessage(id, CB_GETLBTEXT, WPARAM(index), LPARAM(text.data()));
    fw::CopyText(buffer, size, text.c_str());
}

int CStdDlg::GetComboSel(int id) { return int(SendDlgItemMessage(id, CB_GETCURSEL)); }
void CStdDlg::SetComboSel(int id, int index) { SendDlgItemMessage(id, CB_SETCURSEL, WPARAM(index)); }
int CStdDlg::GetComboCount(int id) { return int(SendDlgItemMessage(id, CB_GETCOUNT)); }
void CStdDlg::ClearCombo(int id) { SendDlgItemMessage(id, CB_RESETCONTENT); }

int CStdDlg::AddComboString(int id, const char* text) {
    return int(SendDlgItemMessage(id, CB_ADDSTRING, 0, LPARAM(text ? text : "")));
}

void CStdDlg::DeleteComboString(int id, int index) {
    // Index -1 stands for all entries.
    if (index == -1)
        ClearCombo(id);
    else
        SendDlgItemMessage(id, CB_DELETESTRING, WPARAM(index));
}

// Sets how far the list drops down: for a drop-down combo the window height includes the opened
// list. A given rectangle is used as it is; without one the height follows from the number of
// entries. A combo with exactly one entry is left alone.
void CStdDlg::SizeComboDropDown(int id, const RECT* rect) {
    if (GetComboCount(id) == 1) return;
    if (rect) {
        MoveControl(id, *rect);
        return;
    }
    CWnd* c = GetDlgItem(id);
    if (!c) return;
    RECT r;
    GetControlRect(id, &r);
    // Index -1 asks for the height of the closed field, index 0 for that of a list entry.
    const int field = int(SendDlgItemMessage(id, CB_GETITEMHEIGHT, WPARAM(-1)));
    const int entry = int(SendDlgItemMessage(id, CB_GETITEMHEIGHT, 0));
    // With a field of 16, entries of 16 and 5 entries this gives 16 + (16 + 4) * 5 = 116. The loop
    // below takes off one entry height at a time until the list ends above the bottom of the
    // screen or is no taller than one entry.
    int height = std::int16_t(field + (entry + 4) * GetComboCount(id));
    RECT screen;
    GetScreenRectBelowCaption(&screen);
    RECT onScreen = r;
    // The screen limit is in screen coordinates, so the combo's top must be too.
    ClientToScreen(&onScreen);
    while (height > entry && onScreen.top + height > screen.bottom) height -= entry;
    r.bottom = r.top + height;
    MoveControl(id, r);
}

void CStdDlg::DrawTextField(int id, int style, const char* text) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    a->DrawButtonEdge(r, false);
    RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    a->FillRectColor(inner, 130);
    // Font and style are chosen before the text is fitted, since its width depends on them. The
    // fit takes 4 pixels off the control's width, 2 for the edge on either side.
    a->UseFontA();
    a->SetFontStyle(style);
    char buf[256];
    fw::CopyText(buf, sizeof buf - 2, text ? text : "");
    FitTextToWidth(buf, r.right - r.left - 4, true);
    a->DrawText(r.left + 2, r.bottom - 3, buf);
}

// For controls used from code instead of by a click; does nothing while the dialog is being set
// up.
void CStdDlg::PerformControl(int id) {
    if (!initialising) DispatchControl(id);
}

// The port stays current for the whole call, so the hook can draw. The entry is ended before
// OnControl runs, so the handler meets no half-finished input. exitCode is set before the hook so
// that an override's own value survives.
void CStdDlg::DispatchControl(int id) {
    ClientPort port(this);
    ReadModifierKeys();
    exitCode = std::int16_t(id);
    EndNumericEntry();
    OnControl(exitCode);
}

// The same steps for a slider still being dragged, ending in OnControlTrack; the release comes
// through DispatchControl.
void CStdDlg::DispatchControlTrack(int id) {
    ClientPort port(this);
    ReadModifierKeys();
    exitCode = std::int16_t(id);
    EndNumericEntry();
    OnControlTrack(exitCode);
}

// ---- numeric fields ---------------------------------------------------------------------------

int CStdDlg::FindNumericField(int id) const {
    for (std::size_t i = 0; i < numericFields.size(); ++i)
        if (numericFields[i]->id == id) return int(i);
    return -1;
}

// The first call for an id subclasses the edit control; later calls find the same object again and
// only renew its format, limits and text, so a control is not subclassed twice. For the tenths and
// hundredths formats value and limits are counted in those units.
void CStdDlg::SetupNumericField(int id, int format, int value, int minimum, int maximum, bool minAsEmpty) {
    int index = FindNumericField(id);
    if (index < 0) {
        auto field = std::make_unique<CDlgEdit>();
        field->SubclassDlgItem(UINT(id), this);
        numericFields.push_back(std::move(field));
        index = int(numericFields.size()) - 1;
    }
    CDlgEdit* f = numericFields[std::size_t(index)].get();
    f->id = std::int16_t(id);
    f->format = std::int16_t(format);
    f->minimum = std::int16_t(minimum);
    f->maximum = std::int16_t(maximum);
    f->minAsEmpty = std::int16_t(minAsEmpty ? 1 : 0);
    f->dialog = this;

    std::string text;
    int written = value;
    if (format == kFormatNoteName) {
        if (value != -1) CTheory::AppendOctave(value, 0, g_platform.noteNameStyle, text);
    } else if (format == kFormatTenths || format == kFormatHundredths) {
        char buf[32];
        // The sign is written apart from the digits because a whole part of 0 cannot carry it: -5
        // in hundredths gives "-", 0 and 05, so "-0.05"; 125 in tenths gives "12.5".
        const int unit = format == kFormatTenths ? 10 : 100;
        const int whole = std::abs(value) / unit, frac = std::abs(value) % unit;
        std::snprintf(buf, sizeof buf, format == kFormatTenths ? "%s%d.%d" : "%s%d.%02d", value < 0 ? "-" : "", whole,
                      frac);
        text = buf;
    } else {
        // Only this format limits the value before showing it. The upper bound is raised to at
        // least minimum because std::clamp needs its bounds in order.
        written = std::clamp(value, minimum, std::max(minimum, maximum));
        text = std::to_string(written);
    }
    // The lowest value is shown as a blank field; GetNumericField turns the blank back into the
    // minimum.
    if (format != kFormatNoteName && minAsEmpty && written == minimum) text.clear();
    SetText(id, text.c_str());
}

// Reads a field in the units it was set up with and limits the result to its range. An id without
// a set-up field is read as a plain whole number without limits.
std::int32_t CStdDlg::GetNumericField(int id) {
    char text[32];
    GetText(id, text);
    const int index = FindNumericField(id);
    if (index < 0) return std::atoi(text);
    const CDlgEdit* f = numericFields[std::size_t(index)].get();
    if (f->minAsEmpty && text[0] == 0) return f->minimum;
    std::int32_t v;
    if (f->format == kFormatTenths || f->format == kFormatHundredths) {
        // A lone point is completed to "0." in the field as well, so the user sees what was read.
        if (std::strcmp(text, ".") == 0) {
            SetText(id, "0.");
            std::strcpy(text, "0.");
        }
        v = ReadDecimal(text, f->format == kFormatTenths ? 1 : 2);
    } else if (f->format == kFormatNoteName) {
        // Only the first 7 characters count as a note name.
        text[7] = 0;
        v = CTheory::ParseNoteName(text, g_platform.noteNameStyle);
    } else {
        v = std::atoi(text);
    }
    // Should the maximum lie below the minimum, the minimum is the result.
    return std::clamp(v, std::int32_t(f->minimum), std::max(std::int32_t(f->minimum), std::int32_t(f->maximum)));
}

void CStdDlg::SetNoteField(int id, int pitch) {
    std::string text;
    // Pitch -1 means no note and leaves the field blank; GetNoteField gives -1 for a blank field,
    // so the two fit together.
    if (pitch != -1) CTheory::AppendOctave(pitch, 0, g_platform.noteNameStyle, text);
    SetText(id, text.c_str());
}

int CStdDlg::GetNoteField(int id) {
    char text[32];
    GetText(id, text);
    if (text[0] == 0) return -1;
    text[7] = 0;
    return CTheory::ParseNoteName(text, g_platform.noteNameStyle);
}

// Value and limits are converted to hundredths of the display unit, since the numeric field checks
// what is typed in those units.
void CStdDlg::SetupMeasureField(int id, std::int32_t twips, std::int32_t minTwips, std::int32_t maxTwips) {
    SetupNumericField(id, kFormatHundredths, TwipsToDisplayUnits(twips), TwipsToDisplayUnits(minTwips),
                      TwipsToDisplayUnits(maxTwips), false);
}

std::int32_t CStdDlg::GetMeasureField(int id) {
    // The number as shown, already limited to the field's range in hundredths of the display unit.
    const std::int32_t shown = GetNumericField(id);
    std::int32_t twips = DisplayUnitsToTwips(shown);
    // Steps to the twips that show exactly the value again (the conversion rounds).
    for (int i = 0; i < 64 && TwipsToDisplayUnits(twips) < shown; ++i) ++twips;
    // Each search ends after 64 steps even if no twips value shows exactly the wanted number. When
    // one is reached, setting the field from the result shows the same text again.
    for (int i = 0; i < 64 && TwipsToDisplayUnits(twips) > shown; ++i) --twips;
    return twips;
}

// A field that was set up is already limited to its own range when read, so low and high only
// matter when they are narrower than that range.
bool CStdDlg::IsFieldOutOfRange(int id, int low, int high) {
    const std::int32_t v = GetNumericField(id);
    return v < low || v > high;
}

// Lets the mouse change the value through an object that lives only during this call; returns
// whether the value changed.
bool CStdDlg::DragNumericField(int id, int format, int minimum, int maximum, bool minAsEmpty) {
    CEditNumeric field;
    RECT r;
    GetControlRect(id, &r);
    const int value = format == kFormatNoteName ? GetNoteField(id) : int(GetNumericField(id));
    field.Init(value, minimum, maximum, r, minAsEmpty ? "" : nullptr);
    field.Attach(this, id);
    field.noteName = format == kFormatNoteName ? 1 : 0;
    field.powerOfTwo = format == kFormatPowerOfTwo ? 1 : 0;
    // Digits after the point: 1 for tenths, 2 for hundredths, 0 for whole numbers, matching the
    // units of value.
    field.decimals = format == kFormatTenths ? 1 : format == kFormatHundredths ? 2 : 0;
    field.DragChange();
    const bool changed = field.changed != 0;
    // The object is on the stack, so it must not stay in activeNumeric: EndNumericEntry would
    // delete it.
    if (activeNumeric == &field) activeNumeric = nullptr;
    return changed;
}

// ---- font combos ------------------------------------------------------------------------------

void CStdDlg::FillFontCombo(int id) {
    ClearCombo(id);
    if (CFontList* list = GetFontList())
        for (int i = 0; i < list->GetCount(); ++i) AddComboString(id, list->GetFaceName(i));
}

// Looks the face up by the shown name and not by the combo index, so the order of the entries does
// not matter. No selection gives -1, a name that is not found gives 0.
int CStdDlg::GetFontComboFace(int id) {
    const int sel = GetComboSel(id);
    if (sel < 0) return -1;
    char name[64];
    GetComboText(id, sel, name, sizeof name);
    FontRef ref;
    CFontList* list = GetFontList();
    if (!list || !list->FindFace(name, &ref, true)) return 0;
    return ref.face;
}

int CStdDlg::GetSizeComboValue(int id) {
    const int sel = GetComboSel(id);
    if (sel < 0) return 0;
    char text[32];
    GetComboText(id, sel, text, sizeof text);
    // Sizes below 6 are raised to 6, as is a text without a number; 0 is left to mean no
    // selection.
    return std::max(6, std::atoi(text));
}

int CStdDlg::GetStyleComboValue(int id) {
    const int sel = GetComboSel(id);
    // The index is the style itself; no selection (-1) or an index beyond 3 counts as style 0.
    return sel >= 1 && sel <= 3 ? sel : 0;
}

void CStdDlg::SelectFontInCombo(int id, int face) {
    CFontList* list = GetFontList();
    if (!list || face < 0 || face >= list->GetCount()) return;
    const char* name = list->GetFaceName(face);
    if (!name || !*name) return;
    // Start index -1 searches from the first entry; without a match the selection stays as it was.
    const LRESULT index = SendDlgItemMessage(id, CB_FINDSTRING, WPARAM(-1), LPARAM(name));
    if (index != CB_ERR) SetComboSel(id, int(index));
}

void CStdDlg::SelectSizeInCombo(int id, int size) {
    const int count = GetComboCount(id);
    char text[32];
    for (int i = 0; i < count; ++i) {
        GetComboText(id, i, text, sizeof text);
        // Compares numbers and not texts, so an entry with something after the number still
        // matches. Without a match the selection stays.
        if (std::atoi(text) == size) {
            SetComboSel(id, i);
            return;
        }
    }
}

void CStdDlg::SelectStyleInCombo(int id, int style) {
    if (style >= 0 && style <= 3) SetComboSel(id, style);
}

bool CStdDlg::ChooseFontRef(FontRef* ref) {
    CFontList* list = GetFontList();
    return list && list->ChooseFont(ref);
}

// ---- messages ---------------------------------------------------------------------------------

BOOL CStdDlg::PassCommand(WPARAM wParam, LPARAM lParam) {
    // The low word holds the control id and the high word the notification code. A nonzero lParam
    // shows that a control sent the command and not a menu or accelerator.
    const int id = LOWORD(DWORD(wParam));
    const UINT code = HIWORD(DWORD(wParam));
    if (lParam && code == EN_CHANGE) {
        OnEditChange(id);
        return TRUE;
    }
    if (lParam && code == EN_KILLFOCUS) {
        OnEditKillFocus(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Sends control commands to OnControl first and to the base class only when they are to close the
// dialog or are not for the hook. While an edit box is active OnControl is passed over, and OK or
// Cancel first end the entry.
BOOL CStdDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (activeEditBox) {
        const UINT id = LOWORD(DWORD(wParam));
        if (id == IDOK || id == IDCANCEL) {
            ClientPort port(this);
            EndNumericEntry();
        }
        return PassCommand(wParam, lParam);
    }
    // A command that arrives while another is being dispatched goes past the hook, so OnControl is
    // not entered again from here.
    if (dispatching) return PassCommand(wParam, lParam);
    dispatching = 1;
    const UINT code = HIWORD(DWORD(wParam));
    // Dropping the notification code makes a combo choice look like a plain click and so pass the
    // test below.
    if (code == CBN_SELENDOK || code == CBN_SELCHANGE) wParam = LOWORD(DWORD(wParam));
    // A code other than 0 in the high word pushes wParam above 0x7FFF: EN_CHANGE (0x0300) from
    // control 5 gives 0x03000005. Such notices go to PassCommand, while a button click has code 0
    // and is dispatched. After a double click any command is dispatched.
    if (ready && ((lParam != 0 && wParam <= 0x7FFF) || g_ui.clickCount == 2)) {
        DispatchControl(LOWORD(DWORD(wParam)));
        // exitCode may have been changed by the hook. Anything but OK or Cancel ends the matter
        // here and the dialog stays open; otherwise the base class gets the command as if that
        // button had been pressed.
        if (exitCode != IDOK && exitCode != IDCANCEL) {
            dispatching = 0;
            return TRUE;
        }
        wParam = WPARAM(exitCode);
    }
    dispatching = 0;
    return PassCommand(wParam, lParam);
}

void CStdDlg::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
    for (const DrawnControl& d : drawnControls) {
        if (d.id != id) continue;
        CWnd* c = GetDlgItem(id);
        if (!c || !c->IsWindowVisible()) return;
        ClientPort port(this);
        // Kinds other than 0 get a white ground before the hook draws.
        if (d.kind != 0) {
            RECT r;
            GetControlRect(id, &r);
            if (CDC* dc = GetCurrentPort()) dc->FillSolidRect(&r, RGB(255, 255, 255));
        }
        DrawControl(id);
        // Leaving right after the hook means DrawControl may register further controls without
        // upsetting the loop.
        return;
    }
}

// Works out the new position from the current one and limits it to the bar's range: position 10 in
// 0 to 12 with a page step of 8 goes to 18 and ends at 12. Codes without a movement, such as the
// end of scrolling, leave the position alone but have already ended a running entry.
void CStdDlg::ScrollBarAction(int id, UINT code, UINT pos) {
    ClientPort port(this);
    exitCode = std::int16_t(id);
    EndNumericEntry();
    const std::int16_t lo = GetScrollMin(id), hi = GetScrollMax(id), current = GetScrollPos(id);
    std::int16_t next;
    switch (code) {
    case SB_LINEUP: next = std::int16_t(current - GetScrollLineStep(id)); break;
    case SB_LINEDOWN: next = std::int16_t(current + GetScrollLineStep(id)); break;
    case SB_PAGEUP: next = std::int16_t(current - GetScrollPageStep(id)); break;
    case SB_PAGEDOWN: next = std::int16_t(current + GetScrollPageStep(id)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = std::int16_t(pos); break;
    default: return;
    }
    if (next < lo) next = lo;
    if (next > hi) next = hi;
    if (next != current) SetScrollPos(id, next);
}

void CStdDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    // Without a bar the message belongs to the window's own scroll bar and goes to the base class.
    if (!bar) {
        CDialog::OnVScroll(code, pos, bar);
        return;
    }
    ScrollBarAction(bar->GetDlgCtrlID(), code, pos);
}

void CStdDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    CWnd* from = bar;
    if (!from) {
        CDialog::OnHScroll(code, pos, bar);
        return;
    }
    const int id = from->GetDlgCtrlID();
    // Trackbars report through WM_HSCROLL as well but with their own codes. Dragging calls the
    // tracking hook repeatedly and the end of the movement the normal one; the other codes are
    // ignored because the end follows them.
    if (IsSlider(id)) {
        if (code == TB_ENDTRACK)
            DispatchControl(id);
        else if (code == TB_THUMBTRACK)
            DispatchControlTrack(id);
        return;
    }
    ScrollBarAction(id, code, pos);
}

void CStdDlg::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // While a numeric entry runs, it gets the key and OnKey is not asked; a key it does not use
    // goes on to the base class.
    if (g_ui.currentNumeric) {
        if (g_ui.currentNumeric->TypeKey(vk, flags)) return;
    } else if (OnKey(vk, flags)) {
        return;
    }
    CDialog::OnKeyDown(vk, repeat, flags);
}

BOOL CStdDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    POINT pt;
    fw::GetCursorPos(&pt);
    ScreenToClient(&pt);
    // The hook gets the pointer in client coordinates; true means it has set the cursor, and the
    // base class must not set it again.
    if (OnSetCursorAt(pt.x, pt.y)) return TRUE;
    return CDialog::OnSetCursor(wnd, hitTest, message);
}

// Sees each message before the dialog's own handling: keeps the click count OnCommand relies on,
// offers keys to the numeric entry or OnKey, and turns a click on a drawn control into a command.
// TRUE means the message is used up.
BOOL CStdDlg::PreTranslateMessage(MSG* msg) {
    if (!msg) return FALSE;
    POINT pt = msg->pt;
    ScreenToClient(&pt);
    bool click = false;
    switch (msg->message) {
    // Scrolling counts as a single click, so an earlier double click has no further effect.
    case WM_VSCROLL: g_ui.clickCount = 1; break;
    case WM_LBUTTONDOWN:
        g_ui.clickCount = 1;
        click = true;
        break;
    case WM_LBUTTONDBLCLK:
        g_ui.clickCount = 2;
        click = true;
        break;
    case WM_RBUTTONDOWN:
        // A right click acts as a left click.
        g_ui.clickCount = 1;
        msg->message = WM_LBUTTONDOWN;
        click = true;
        break;
    case WM_KEYDOWN: {
        MSG copy = *msg;
        // Translating a copy puts the WM_CHAR for this key into the queue, where it can be looked
        // at without being removed, so the hooks get the character and not the key code.
        TranslateMessage(&copy);
        MSG ch;
        if (PeekMessage(&ch, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE)) {
            UINT code = UINT(ch.wParam);
            // The extended flag tells the keypad's Enter from the main one; it is passed on as 3
            // instead of 13.
            if (code == 13 && (DWORD(ch.lParam) & KF_EXTENDED_LPARAM)) code = 3;
            bool handled;
            {
                ClientPort port(this);
                if (g_ui.currentNumeric)
                    handled = g_ui.currentNumeric->TypeKey(code, 0);
                else
                    handled = OnKey(code, UINT(ch.lParam));
            }
            if (handled) {
                // The character must go together with its key press, or the same key would arrive
                // again as WM_CHAR.
                PeekMessage(&ch, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE);
                return TRUE;
            }
            return CDialog::PreTranslateMessage(msg);
        }
        // Keys that give no character are passed to OnKey as codes 28 to 31 for the arrows and 127
        // for Delete, unless an edit box is active, which needs these keys itself.
        if (!activeEditBox && WantsArrowKeys()) {
            UINT code = 0;
            switch (UINT(msg->wParam)) {
            case VK_LEFT: code = 28; break;
            case VK_RIGHT: code = 29; break;
            case VK_UP: code = 30; break;
            case VK_DOWN: code = 31; break;
            case VK_DELETE: code = 127; break;
            default: break;
            }
            if (code) {
                bool handled;
                {
                    ClientPort port(this);
                    handled = OnKey(code, 0);
                }
                if (handled) return TRUE;
            }
            return CDialog::PreTranslateMessage(msg);
        }
        break;
    }
    default: break;
    }
    if (click) {
        CWnd* child = VisibleChildAt(this, pt);
        if (child && child != this) {
            if (activeEditBox) {
                // Stands for no control: the entry ends because of a press elsewhere and not
                // because of a command.
                exitCode = 0;
                ClientPort port(this);
                EndNumericEntry();
            }
            for (const DrawnControl& d : drawnControls) {
                CWnd* c = GetDlgItem(d.id);
                if (!c || !c->IsWindowVisible()) continue;
                RECT r;
                GetControlRect(d.id, &r);
                if (PtInRect(r, pt)) {
                    // Carries code 0 and the control's window, the form OnCommand dispatches as a
                    // click. It is posted, so the command runs after this message is finished, and
                    // TRUE keeps the press itself from the control.
                    PostMessage(WM_COMMAND, WPARAM(d.id), LPARAM(c));
                    return TRUE;
                }
            }
        } else if (child == this && g_ui.clickCount != 0) {
            // A press on the bare dialog ground ends a running entry too, with no control named.
            exitCode = 0;
            ClientPort port(this);
            EndNumericEntry();
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// ---- progress dialog ---------------------------------------------------------------------------

namespace {
// The progress dialog opened last, or null. Close and the destructor clear it only while it still
// points to their own object, so closing an older dialog leaves a newer one current.
CProgressDlg* g_currentProgress = nullptr;
constexpr int kProgressBarId = 5;
constexpr int kTitleId = 3;
constexpr int kMessageId = 4;
}  // namespace

CProgressDlg::~CProgressDlg() {
    if (g_currentProgress == this) g_currentProgress = nullptr;
}

CProgressDlg* CProgressDlg::Current() { return g_currentProgress; }

// The window is shown and painted at once because the work that follows does not return to the
// message loop. If the window cannot be created, the current dialog stays as it was.
bool CProgressDlg::Open(UINT templateId) {
    if (!Create(templateId, nullptr)) return false;
    CenterWindow();
    ShowWindow(SW_SHOW);
    UpdateWindow();
    g_currentProgress = this;
    progressBar = GetDlgItem(kProgressBarId);
    if (progressBar) {
        // With a step of 1 each Step call moves the bar by one unit of the range given to
        // SetRange.
        progressBar->SendMessage(PBM_SETSTEP, 1);
        progressBar->SendMessage(PBM_SETPOS, 0);
    }
    return true;
}

void CProgressDlg::Close() {
    // The window is only hidden; progressBar stays set, so later calls still reach its controls.
    ShowWindow(SW_HIDE);
    if (g_currentProgress == this) g_currentProgress = nullptr;
}

void CProgressDlg::SetRange(int low, int high) {
    // Both ends are packed into 16 bits each, so the upper end can be 65535 at most.
    if (progressBar) progressBar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void CProgressDlg::SetTitle(const char* text) {
    // A set progressBar serves as the sign that the dialog was opened; before that, texts are
    // dropped.
    if (progressBar) SetText(kTitleId, text);
}

void CProgressDlg::SetTitleString(UINT stringId) {
    char text[256];
    LoadResString(stringId, text);
    SetTitle(text);
}

void CProgressDlg::SetMessage(const char* text) {
    if (progressBar) SetText(kMessageId, text);
}

void CProgressDlg::SetMessageString(UINT stringId) {
    char text[256];
    LoadResString(stringId, text);
    SetMessage(text);
}

void CProgressDlg::SetMessageInt(int n) {
    if (progressBar) SetInt(kMessageId, n);
}

bool CProgressDlg::IsCancelled() {
    // Lets the dialog paint and the pointer and buttons follow the user.
    fw::PumpMessages();
    // Cancelling means the mouse button is down over the Cancel button at the moment of asking, so
    // the work must ask often; a short press between two calls can go by unnoticed.
    if (!IsMouseDown()) return false;
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (!cancel) return false;
    POINT pt;
    fw::GetCursorPos(&pt);
    RECT r;
    // Pointer and button rectangle are both in screen coordinates, so they are compared directly.
    cancel->GetWindowRect(&r);
    return PtInRect(r, pt);
}

// True means go on. Without a bar there is nothing to cancel, so the work continues.
bool CProgressDlg::Step() {
    if (!progressBar) return true;
    progressBar->SendMessage(PBM_STEPIT);
    return !IsCancelled();
}

bool CProgressDlg::SetPos(int pos) {
    if (!progressBar) return true;
    progressBar->SendMessage(PBM_SETPOS, WPARAM(pos));
    return !IsCancelled();
}

// Lets work code report a step without knowing whether a progress dialog is open; with none the
// answer is to go on.
bool CProgressDlg::StepCurrent() { return g_currentProgress ? g_currentProgress->Step() : true; }
