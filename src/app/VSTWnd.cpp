/*
 * Draws the plug-in rack and turns clicks on it into changes of PlugInTable, which holds the rack
 * itself; the window keeps no copy of the slots. Rows() works out the row rectangles and texts
 * afresh for both painting and hit testing, so the two agree as long as the table is not changed
 * between them. CVSTWnd owns a pane that holds the header and the scrolling view as members. The
 * view edits the table directly, while the header's buttons go through CVSTWnd::RunCommand, whose
 * refresh command brings faders, scroll area and picture level with the table.
 */
#include "app/VSTWnd.h"

#include <algorithm>
#include <cstdio>

#include "app/AppGlobals.h"
#include "app/AppRack.h"
#include "audio/EngineHost.h"
#include "chrome/GainSlider.h"
#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/Menu.h"
#include "framework/StringTable.h"
#include "platform/Artist.h"
#include "platform/FileNames.h"
#include "platform/FontRef.h"
#include "platform/Pane.h"
#include "platform/PlugInRack.h"
#include "platform/Port.h"
#include "platform/StdView.h"

namespace {

using namespace rackview;

constexpr UINT kPreGainTitle = 6801, kMasterGainTitle = 6802, kLoadInstrument = 6803, kLoadEffect = 6804,
               kNoPreset = 6805, kRemove = 6806, kMuteTitle = 6808, kInstrumentTitle = 6809, kPresetTitle = 6810,
               kEffectTitle = 6811, kOpen = 6812, kRackFilesFilter = 6703, kRackFileFilter = 6704, kRackExtension = 6702;
// The header's three meters (88 wide each) and its two buttons (images of the file strip).
constexpr int kMeterWidth = 88, kButtonSize = 16, kFileStrip = 2604;
// Starts 8 pixels after the three meters: 3 * 88 + 8 = 272, so the button covers x 272 to 287 and
// y 5 to 20, within the 26 pixel header.
constexpr RECT kLoadButton{3 * kMeterWidth + 8, 5, 3 * kMeterWidth + 8 + kButtonSize, 5 + kButtonSize};
constexpr RECT kSaveButton{3 * kMeterWidth + 28, 5, 3 * kMeterWidth + 28 + kButtonSize, 5 + kButtonSize};

// Not an owner: set as Create succeeds and cleared by the destructor of the window it points to.
CVSTWnd* g_rackWindow = nullptr;

std::string Str(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// Right and bottom edges lie outside, so a point on the border shared by two neighbouring cells
// belongs to one of them.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A preset name that cannot be read and one that is empty both give the "no preset" text.
std::string PresetText(const PlugInSlot& slot) {
    std::string name;
    return slot.GetCurrentPresetName(name) && !name.empty() ? name : Str(kNoPreset);
}

// The row of the rack at a content point; false outside every row.
bool RowAt(int x, int y, Row& found) {
    for (const Row& r : Rows()) {
        // An effect row's mute rectangle is all zeros, so its span has to start at the name cell;
        // starting from mute.left it would reach across the instrument columns.
        const RECT whole{r.effect ? r.name.left : r.mute.left, r.name.top, r.preset.right, r.name.bottom};
        if (Inside(whole, x, y)) {
            found = r;
            return true;
        }
    }
    return false;
}

void AppendItems(CMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        // This test comes first because a pop-up entry also has id 0 and would otherwise be added
        // as a divider.
        if (!item.popup.empty()) {
            CMenu sub;
            sub.CreatePopupMenu();
            AppendItems(sub, item.popup);
            // Detach gives the filled menu's handle to the parent, so that the local object does
            // not destroy it at the end of the block.
            menu.AppendMenu(MF_POPUP, UINT_PTR(sub.Detach()), item.text.c_str());
        } else if (item.id == 0) {
            menu.AppendMenu(MF_SEPARATOR);
        } else {
            menu.AppendMenu(MF_STRING | (item.grey ? UINT(MF_GRAYED) : 0u), item.id, item.text.c_str());
        }
    }
}

}  // namespace

// --- the rows and the menus ------------------------------------------------------------------------

namespace rackview {

// Both loops run one step past the filled slots, and that extra step makes the loading row. With 2
// instruments, i = 0 and 1 are slots and i = 2 is the loading row, at top 16 + 2 * 18 = 52.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    const int instruments = PlugInTable::GetCount();
    for (int i = 0; i <= instruments && i < PlugInTable::kMaxInstruments + 1; ++i) {
        Row r;
        r.index = i;
        r.empty = i == instruments;
        const int top = kFirstRowTop + i * kRowHeight;
        r.mute = RECT{kLeft, top, kLeft + kMuteWidth, top + kRowHeight};
        r.name = RECT{r.mute.right, top, r.mute.right + kNameWidth, top + kRowHeight};
        r.preset = RECT{r.name.right, top, r.name.right + kPresetWidth, top + kRowHeight};
        if (r.empty) {
            // With the instrument table full there is no loading row; the break comes before the
            // row is pushed.
            if (i == PlugInTable::kMaxInstruments) break;
            r.nameText = Str(kLoadInstrument);
        } else {
            const PlugInSlot& slot = *PlugInTable::GetSlot(i);
            r.muteText = slot.IsMuted() ? "M" : "";
            char number[16];
            // Pads one-digit numbers so that names line up better: index 8 gives " 9: " and index
            // 9 gives "10: ".
            std::snprintf(number, sizeof number, i < 9 ? " %d: " : "%d: ", i + 1);
            r.nameText = number + std::string(slot.GetName());
            r.presetText = PresetText(slot);
        }
        rows.push_back(std::move(r));
    }
    const int effects = PlugInTable::GetEffectCount();
    // With four effects the row limit ends the loop before the loading row would be made.
    for (int i = 0; i <= effects && i < kEffectRows; ++i) {
        Row r;
        r.effect = true;
        r.index = i;
        r.empty = i == effects;
        const int top = kFirstRowTop + i * kRowHeight;
        r.name = RECT{kEffectLeft, top, kEffectLeft + kEffectNameWidth, top + kRowHeight};
        r.preset = RECT{r.name.right, top, r.name.right + kPresetWidth, top + kRowHeight};
        if (r.empty) {
            r.nameText = Str(kLoadEffect);
        } else {
            const PlugInSlot& slot = *PlugInTable::GetEffect(i);
            r.nameText = slot.GetName();
            r.presetText = PresetText(slot);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Three instruments count as 8 rows, 8 * 18 + 32 = 176; ten give 10 * 18 + 32 = 212. Effects are
// not counted.
int ContentHeight() { return std::max(8, PlugInTable::GetCount()) * kRowHeight + 32; }

// Walks the catalogue of the kind until the engine host returns false, sorting entries into groups
// and ungrouped ones, then joins both lists after the fixed commands and the divider.
std::vector<MenuItem> PlugInMenu(bool effect, bool emptyRow, bool canOpen) {
    std::vector<MenuItem> items{{Str(kOpen), 1, emptyRow || !canOpen, {}}, {Str(kRemove), 2, emptyRow, {}}, {"", 0, false, {}}};
    std::vector<MenuItem> groups, plain;
    fw::audio::PlugInRecord r;
    for (int n = 0; effect ? EngineHost::GetEffect(n, &r) : EngineHost::GetInstrument(n, &r); ++n) {
        // n counts through the whole catalogue, grouped or not, so the number survives the
        // regrouping; OnMouseDown subtracts 3 to find the same record. Commands 1 and 2 are taken
        // by open and remove.
        MenuItem item{r.name, unsigned(n + 3), false, {}};
        if (!r.group[0]) {
            plain.push_back(std::move(item));
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const MenuItem& g) { return g.text == r.group; });
        // The insertion may move the vector's storage, so the iterator is taken from what insert
        // returns.
        if (group == groups.end()) group = groups.insert(groups.end(), MenuItem{r.group, 0, false, {}});
        group->popup.push_back(std::move(item));
    }
    items.insert(items.end(), groups.begin(), groups.end());
    items.insert(items.end(), plain.begin(), plain.end());
    return items;
}

}  // namespace rackview

// --- the header ------------------------------------------------------------------------------------

class CVSTHeader : public CPane {
public:
    explicit CVSTHeader(CVSTWnd* owner) : wnd(owner) {}
    CVSTWnd* wnd;
    // Label texts, filled by CVSTWnd::Create and replaced through ShowMeter.
    std::string meters[3];

    void Paint(const RECT& client) override {
        CArtist* a = GetArtist();
        if (!a) return;
        a->FillRectColor(client, 10);
        a->SetColor(0);
        // The port's font is kept here and put back before the images are drawn.
        FontRef font;
        a->GetFontRef(&font);
        a->SetFont(font.face, 8, 0);
        for (int i = 0; i < 3; ++i) a->DrawText(4 + i * kMeterWidth, 17, meters[i].c_str());
        a->SetFontRef(font);
        a->DrawStripImage(kLoadButton.left, kLoadButton.top, kFileStrip, 1, 0);
        a->DrawStripImage(kSaveButton.left, kSaveButton.top, kFileStrip, 2, 0);
    }
    void MouseDown(POINT pt, UINT) override {
        if (Inside(kLoadButton, pt.x, pt.y)) wnd->RunCommand(CVSTWnd::kLoadCommand);
        else if (Inside(kSaveButton, pt.x, pt.y)) wnd->RunCommand(CVSTWnd::kSaveCommand);
    }
};

// --- the view --------------------------------------------------------------------------------------

class CVSTView : public CStdView {
public:
    explicit CVSTView(CVSTWnd* owner) : wnd(owner) {}
    CVSTWnd* wnd;
    CSlider faders[2];

    // The scroll area depends on the number of instruments, so this has to run after a change to
    // the table; before the view's window exists it does nothing.
    void UpdateSize() {
        if (IsWindow()) SetScrollRect(RECT{0, 0, kViewWidth, ContentHeight()});
    }

    // Draws the whole content whatever the update rectangle is. Cell texts sit 13 pixels below the
    // row's top, and connectors start at its middle: for the first row, baseline 29 and middle 25.
    void DrawContent(const RECT&) override {
        CArtist* a = GetArtist();
        if (!a) return;
        FontRef font;
        a->GetFontRef(&font);
        a->SetFont(font.face, 9, 0);
        a->SetColor(0);
        const std::pair<int, UINT> titles[] = {{20, kMuteTitle},    {117, kInstrumentTitle}, {247, kPresetTitle},
                                               {557, kPresetTitle}, {342, kPreGainTitle},    {452, kEffectTitle},
                                               {652, kMasterGainTitle}};
        for (const auto& [x, id] : titles) a->DrawTextCentered(x, 12, Str(id).c_str());
        const int faderMid = (kFaderRects[0].top + kFaderRects[0].bottom) / 2;
        for (const Row& r : Rows()) {
            const int baseline = r.name.top + 13, mid = (r.name.top + r.name.bottom) / 2;
            if (!r.effect) {
                a->FrameRect(r.mute);
                a->DrawTextCentered((r.mute.left + r.mute.right) / 2, baseline, r.muteText.c_str());
            }
            a->FrameRect(r.name);
            a->FrameRect(r.preset);
            a->DrawText(r.name.left + 3, baseline, r.nameText.c_str());
            a->DrawText(r.preset.left + 3, baseline, r.presetText.c_str());
            if (r.empty) continue;
            // Connectors: instruments into the pre-gain, the pre-gain through the effects into
            // the master.
            if (!r.effect) {
                a->Line(r.preset.right, mid, kFaderRects[0].left - 4, faderMid);
                Arrow(*a, kFaderRects[0].left - 4, faderMid);
            } else {
                a->Line(kFaderRects[0].right, faderMid, r.name.left - 4, mid);
                Arrow(*a, r.name.left - 4, mid);
                a->Line(r.preset.right, mid, kFaderRects[1].left - 4, faderMid);
                Arrow(*a, kFaderRects[1].left - 4, faderMid);
            }
        }
        // With no effects the signal path is a straight line from the pre-gain fader to the
        // master, in place of the connectors the effect rows would draw.
        if (PlugInTable::GetEffectCount() == 0) {
            a->Line(kFaderRects[0].right, faderMid, kFaderRects[1].left - 4, faderMid);
            Arrow(*a, kFaderRects[1].left - 4, faderMid);
        }
        a->SetFontRef(font);
    }

    // A click in a mute cell toggles the slot, one in a preset cell opens the preset choice, and
    // one in a name cell opens the plug-in menu. The row found here is a copy made before any
    // change, so its index is valid for one action.
    void OnMouseDown(int x, int y, UINT) override {
        Row row;
        if (!RowAt(x, y, row)) return;
        if (!row.effect && Inside(row.mute, x, y)) {
            if (PlugInSlot* slot = PlugInTable::GetSlot(row.index)) {
                slot->SetMuted(!slot->IsMuted());
                RedrawAll();
            }
            return;
        }
        PlugInSlot* slot = row.effect ? PlugInTable::GetEffect(row.index) : PlugInTable::GetSlot(row.index);
        POINT at{Inside(row.name, x, y) ? row.name.left : row.preset.left, row.name.bottom};
        POINT scroll;
        // The row rectangles are in content coordinates; taking off the scroll offset gives view
        // coordinates, which ClientToScreen needs to place the menu under the cell.
        GetScrollPosition(&scroll);
        at.x -= scroll.x;
        at.y -= scroll.y;
        ClientToScreen(&at);
        if (Inside(row.preset, x, y) && slot) {
            if (PlugInTable::ChoosePreset(at.x, at.y, *slot)) RedrawAll();
            return;
        }
        // Also ends a click on the preset cell of a loading row, which has no slot to choose a
        // preset for.
        if (!Inside(row.name, x, y)) return;
        CMenu menu;
        menu.CreatePopupMenu();
        AppendItems(menu, PlugInMenu(row.effect, row.empty, slot && slot->HasEditor()));
        // TPM_RETURNCMD makes the call return the chosen id; a dismissed menu returns 0, which
        // matches no branch below.
        const UINT chosen = UINT(menu.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, nullptr));
        if (chosen == 1 && slot) {
            slot->OpenEditor(row.index);
        } else if (chosen == 2 && slot) {
            // The slot pointer must not be used after this removal.
            row.effect ? PlugInTable::RemoveEffect(row.index) : PlugInTable::RemoveInstrument(row.index);
        } else if (chosen >= 3) {
            fw::audio::PlugInRecord r;
            // Command 5, for example, is catalogue entry 2; the record is read again by that
            // number, since the menu items carry just text and id.
            const int n = int(chosen) - 3;
            if (row.effect ? EngineHost::GetEffect(n, &r) : EngineHost::GetInstrument(n, &r))
                CVSTWnd::AddToRack(row.index, r);
        }
        // Adding or removing a plug-in can change the content height, so the scroll area is set
        // before the redraw.
        UpdateSize();
        RedrawAll();
    }

private:
    // Two short strokes, from 5 pixels back and 3 above and below, meet at the tip (x, y).
    static void Arrow(CArtist& a, int x, int y) {
        a.Line(x - 5, y - 3, x, y);
        a.Line(x - 5, y + 3, x, y);
    }
};

// The window's content: the header over the view.
class CVSTPane : public CWnd {
public:
    explicit CVSTPane(CVSTWnd* owner) : header(owner), view(owner) {}
    CVSTHeader header;
    CVSTView view;

protected:
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        // The pane can get a size before Create has made the view, hence the test. The maximum
        // keeps the rectangle from turning upside down when the pane is lower than the header.
        if (view.IsWindow()) view.MoveWindow(RECT{0, kHeaderHeight, cx, std::max(cy, kHeaderHeight)}, TRUE);
    }
};

// --- the window ------------------------------------------------------------------------------------

CVSTWnd::CVSTWnd() = default;

// The test leaves the pointer alone if another rack window has registered since.
CVSTWnd::~CVSTWnd() {
    if (g_rackWindow == this) g_rackWindow = nullptr;
}

CVSTWnd* TheRackWindow() { return g_rackWindow; }

// Builds from the outside in, since each window is the parent of the next: docking frame, pane,
// header, view, faders. The window registers itself in g_rackWindow after the last step that can
// fail.
bool CVSTWnd::Create(CFrameWnd*) {
    if (!SetupDocking(kTitleId, 0, RECT{60, 100, 60 + 710, 100 + 230}, true)) return false;
    pane_ = std::make_unique<CVSTPane>(this);
    RECT r;
    GetClientRect(&r);
    // Keeps the pane at least 1 by 1 pixel if the client area is still empty.
    const LONG w = std::max<LONG>(r.right, 1), h = std::max<LONG>(r.bottom, 1);
    if (!pane_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, w, h}, this, 1)) return false;
    if (!pane_->header.Create(pane_.get(), 0, RECT{0, 0, 726, kHeaderHeight}, CPane::kAnchorStart, CPane::kAnchorStart))
        return false;
    pane_->view.SetPageSize(kRowHeight, kRowHeight * 4);
    if (!pane_->view.CreateView(pane_.get(), 0, kHeaderHeight, 0, 0)) return false;
    for (int i = 0; i < 2; ++i) {
        CSlider& fader = pane_->view.faders[i];
        // The callback holds the index by value but the fader by reference; that is sound because
        // the fader is a member of the view and lives as long as the pane. It stores the fader's
        // own value in the table and hands the engine the amplitude.
        if (!fader.Create(&pane_->view, kFaderRects[i], [i, &fader](double amplitude) {
                PlugInTable::SetFaderValue(i, fader.GetValue());
                EngineHost::SetGain(i, float(amplitude));
            }))
            return false;
        fader.SetValue(PlugInTable::GetFaderValue(i));
    }
    pane_->view.UpdateSize();
    for (int i = 0; i < 3; ++i) pane_->header.meters[i] = PlugInTable::MeterText(i);
    child = pane_.get();
    g_rackWindow = this;
    InitSizes();
    HideBar();
    return true;
}

CWnd* CVSTWnd::GetChildWindow() { return pane_.get(); }

// Refreshes before showing, so changes made to the table while the bar was hidden are in the first
// picture.
void CVSTWnd::ShowBar() {
    RunCommand(kRefreshCommand);
    CFloatWnd::ShowBar();
}

void CVSTWnd::InitSizes() {
    minTrackWidth = 320;
    minTrackHeight = 124;
    // Equal to the header's width given in Create; the header is not resized in OnSize, so the two
    // numbers belong together.
    maxTrackWidth = 726;
    maxTrackHeight = 900;
}

bool CVSTWnd::AddToRack(int index, const fw::audio::PlugInRecord& record) {
    // The record's own kind picks the table, not the row that was clicked.
    return record.instrument ? PlugInTable::AddInstrument(index, record) : PlugInTable::AddEffect(index, record);
}

// Ignores commands until Create has made the pane.
void CVSTWnd::RunCommand(UINT id) {
    if (!pane_) return;
    switch (id) {
    case kRefreshCommand:
        for (int i = 0; i < 2; ++i) {
            CSlider& fader = pane_->view.faders[i];
            // Faders already at the table's value are left alone, which saves a repaint.
            if (fader.GetValue() != PlugInTable::GetFaderValue(i)) {
                fader.SetValue(PlugInTable::GetFaderValue(i));
                if (fader.IsWindow()) fader.Invalidate();
            }
        }
        pane_->view.UpdateSize();
        if (pane_->view.IsWindow()) pane_->view.RedrawAll();
        return;
    case kLoadCommand: {
        CFileDialog dialog(true, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, Str(kRackFilesFilter).c_str());
        FileSpec folder;
        FileSpec::GetProgramFolder(folder);
        // The dialog structure keeps a pointer into this object, so it has to stay in scope until
        // DoModal returns.
        dialog.m_ofn.lpstrInitialDir = folder.path;
        if (dialog.DoModal() != IDOK) return;
        LoadRackFile(fw::ToUtf8(dialog.GetPathName().c_str()));
        // Runs whatever the outcome of the load, so the window shows the rack as it then stands.
        RunCommand(kRefreshCommand);
        return;
    }
    case kSaveCommand: {
        // A rack that holds effects but no instrument is not saved, and no dialog appears.
        if (!g_app.windowsNT5 || PlugInTable::GetCount() == 0) return;
        CFileDialog dialog(false, Str(kRackExtension).c_str(), nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           Str(kRackFileFilter).c_str());
        FileSpec folder;
        FileSpec::GetProgramFolder(folder);
        dialog.m_ofn.lpstrInitialDir = folder.path;
        if (dialog.DoModal() != IDOK) return;
        SaveRackFile(fw::ToUtf8(dialog.GetPathName().c_str()));
        return;
    }
    default: return;
    }
}

BOOL CVSTWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word of wParam is the command id; the high word carries a notification code and is
    // masked off.
    const UINT id = UINT(wParam & 0xFFFF);
    if (id == kRefreshCommand || id == kLoadCommand || id == kSaveCommand) {
        RunCommand(id);
        return TRUE;
    }
    return CFloatWnd::OnCommand(wParam, lParam);
}

void CVSTWnd::SetFaderValue(int which, double tenths) {
    // 35 tenths are stored as 3.5. GetFaderValue returns the stored value undivided, so passing
    // its result back in here needs a factor of ten.
    PlugInTable::SetFaderValue(which, tenths / 10.0);
    RunCommand(kRefreshCommand);
}

double CVSTWnd::GetFaderValue(int which) const { return PlugInTable::GetFaderValue(which); }

// 0 gives the pre-gain fader and any other number the master; null before Create.
CSlider* CVSTWnd::Fader(int which) const { return pane_ ? &pane_->view.faders[which == 0 ? 0 : 1] : nullptr; }

CStdView* CVSTWnd::GetRackView() const { return pane_ ? &pane_->view : nullptr; }

CWnd* CVSTWnd::GetHeader() const { return pane_ ? &pane_->header : nullptr; }

std::string CVSTWnd::MeterLabel(int which) const { return pane_ && which >= 0 && which < 3 ? pane_->header.meters[which] : ""; }

// Null text clears the label, and a number outside 0 to 2 is ignored. The text is kept even while
// the header has no window to repaint.
void CVSTWnd::ShowMeter(int which, const char* text) {
    if (!pane_ || which < 0 || which > 2) return;
    pane_->header.meters[which] = text ? text : "";
    if (pane_->header.IsWindow()) pane_->header.Invalidate();
}
