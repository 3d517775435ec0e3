/*
 * Sets up a template track for a track about to be inserted, along with the choice of its kind and
 * place. The handlers write device, bank, channels and patches into the caller's template as the
 * user works, while `kind`, `staffChoice` and `after` are filled in only on OK. Free channels are
 * looked up for the template's device, so the device has to be set before a channel is taken. The
 * grid shows the template directly, and changes made by the handlers are followed by a redraw.
 */
#include "edit/AddTrackDlg.h"

#include <algorithm>
#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "dialogs/BankCombo.h"
#include "framework/StringTable.h"
#include "libraries/InstLib.h"
#include "model/MidiChoosers.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "libraries/LibrariesGlobals.h"

namespace {

constexpr UINT kTrebleStaffString = 2200;
constexpr UINT kBassStaffString = 2201;
// Five neighbouring bits, 6 to 10: 64 + 128 + 256 + 512 + 1024 = 1984.
constexpr std::uint16_t kFiveLines = 1984;

std::string TableString(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

}  // namespace

void CAddTrackDlg::InitControls() {
    SetCheck(kSingleStaff, true);
    SetCheck(kBefore, true);

    // The order of the entries is the meaning of `staffChoice`: 0 treble, 1 bass, then the
    // library's items. Entry 5 is therefore library item 3. Without a library only the two clefs
    // are offered.
    ClearCombo(kStaffCombo);
    AddComboString(kStaffCombo, TableString(kTrebleStaffString).c_str());
    AddComboString(kStaffCombo, TableString(kBassStaffString).c_str());
    if (CInstLib* library = g_libraries.instLib)
        for (int i = 0; i < library->GetCount(); ++i) AddComboString(kStaffCombo, library->GetItemName(i).c_str());
    SetComboSel(kStaffCombo, 0);

    // The devices, at the preferences' default port.
    ClearCombo(kDeviceCombo);
    ports.clear();
    const int wanted = g_preferences.Word(Preferences::kDefaultDevice);
    int chosen = -1;
    for (int i = 0; i < GetOutputEntryCount(); ++i) {
        char text[200] = {};
        const int port = GetOutputEntryName(i, text, sizeof text, false);
        AddComboString(kDeviceCombo, text);
        ports.push_back(port);
        if (port == wanted) chosen = i;
    }
    // When no entry has the preferred port the first one is taken. With no entries at all nothing
    // is selected and the template keeps its device.
    if (chosen < 0 && !ports.empty()) chosen = 0;
    SetComboSel(kDeviceCombo, chosen);
    if (chosen >= 0) templ.SetDevice(ports[std::size_t(chosen)]);
    // Voice -1 addresses all voices and program -1 means none, so the template starts without
    // patches; ClickCell recognises a voice without a patch by that -1.
    templ.SetVoiceProgram(-1, -1, false);
    TakeFreeChannel();
    templ.SetStaffKind(0);
    templ.SetLineMask(kFiveLines);
    FillBanks();

    grid.Init(this, kGrid, 0, kColumns, kRows, 60, 18, 1, 0);
    for (int c = 0; c < kColumns; ++c) grid.separatorKinds[c] = CDlgGrid::kSeparatorLine;
    grid.SetColumnWidths(kColumnWidths);
    AttachGrid(&grid, 0);
}

void CAddTrackDlg::FillBanks() {
    // The patch table is looked up by the port's position, not its id, so the id is translated
    // first; without a port list the position is -1. The table's size becomes the number of banks
    // to list.
    const int device = GetMidiOutPorts() ? GetMidiOutPorts()->IndexOfId(templ.GetDevice()) : -1;
    const int channel = templ.GetVoiceChannel(0);
    FillBankCombo(*this, kBankCombo, templ, channel, int(GetNameMgr()->GetPatchTable(device, channel).size()), banks);
}

void CAddTrackDlg::TakeFreeChannel() {
    // Track index -1 names no existing track, as the new one is not in the score yet. When no
    // channel is free the voices keep theirs.
    const int channel = score.FindFreeChannel(-1, templ.GetDevice(), nullptr);
    if (channel >= 0) templ.SetVoiceChannel(-1, channel);
}

void CAddTrackDlg::ChangeDevice() {
    const int i = GetComboSel(kDeviceCombo);
    if (i < 0 || i >= int(ports.size())) return;
    templ.SetDevice(ports[std::size_t(i)]);
    // Bank and sound names belong to the device, so both are reset for all voices. This happens
    // even when the same device is picked again.
    templ.SetVoiceBank(-1, -1, false);
    FillBanks();
    TakeFreeChannel();
    for (int v = 0; v < CTrack::kVoices; ++v) templ.SetVoiceDefName(v, "");
    Redraw();
}

void CAddTrackDlg::Redraw() {
    if (IsWindow()) InvalidateRect(nullptr, false);
}

void CAddTrackDlg::ClickCell(int row, int column, int x, int y) {
    if (row < 0 || row >= kRows) return;
    if (column == 1) {
        const int old = templ.GetVoiceChannel(row);
        // The dialog's voices each keep their own channel while one is chosen.
        const std::uint8_t flags = templ.GetTrackFlags();
        // The flag is raised only while the menu is open and is put back before the cancel test,
        // so cancelling leaves the flags untouched.
        templ.SetTrackFlags(std::uint8_t(flags | 0x04));
        const bool chosen = templ.PopupChannel(x, y, row);
        templ.SetTrackFlags(flags);
        if (!chosen) return;
        const int now = templ.GetVoiceChannel(row);
        // The voices below that followed it follow it still.
        for (int v = row + 1; v < kRows && templ.GetVoiceChannel(v) == old; ++v) templ.SetVoiceChannel(v, now);
    } else if (column == 2) {
        // A voice without a patch is moved to a free channel before the menu opens; one that has a
        // patch stays on its channel. Cancelling restores the old channel in both cases.
        const bool ownPatch = templ.GetVoicePatch(row) != -1;
        const int oldChannel = templ.GetVoiceChannel(row);
        if (!ownPatch) {
            const int free = score.FindFreeChannel(-1, templ.GetDevice(), nullptr);
            if (free >= 0) templ.SetVoiceChannel(row, free);
        }
        if (!templ.PopupPatch(x, y, row, nullptr)) {
            templ.SetVoiceChannel(row, oldChannel);
            return;
        }
        // A patch for one of voices 5 to 8 changes the staff kind from the 0 set at the start to
        // 1, and no later choice in the dialog turns it back.
        if (row > 3) templ.SetStaffKind(1);
        const int channel = templ.GetVoiceChannel(row);
        // The run ends at the first voice with a patch of its own. With patches 12, -1, -1, 40, -1
        // and a choice in row 0, rows 1 and 2 follow, but row 4 does not, although it has no
        // patch.
        for (int v = row + 1; v < kRows && templ.GetVoicePatch(v) == -1; ++v) templ.SetVoiceChannel(v, channel);
    } else {
        return;
    }
    Redraw();
}

void CAddTrackDlg::OnControl(int id) {
    switch (id) {
    case kGrid: {
        int row = -1, column = -1;
        POINT screen;
        grid.CellUnderPointer(&row, &column, &screen);
        ClickCell(row, column, screen.x, screen.y);
        return;
    }
    case kStaffCombo:
        // Picking a staff entry implies a single staff, so the other kind radios are cleared.
        for (int r = kSingleStaff; r <= kTablature; ++r) SetCheck(r, r == kSingleStaff);
        return;
    case kDeviceCombo: ChangeDevice(); return;
    case kBankCombo: {
        const int i = GetComboSel(kBankCombo);
        if (i < 0 || i >= int(banks.size())) return;
        templ.SetVoiceBank(-1, banks[std::size_t(i)], false);
        TakeFreeChannel();
        Redraw();
        return;
    }
    case IDOK: {
        kind = 0;
        // The radio ids run from 3 to 6 without a gap and index the kind table: the piano, id 4,
        // reads entry 1 and gives kind 6.
        for (int r = kSingleStaff; r <= kTablature; ++r)
            if (GetCheck(r)) kind = kKindOfRadio[r - kSingleStaff];
        // An empty selection, -1, counts as treble. Only the two clef entries set the template's
        // clef here; a library entry is passed on through `staffChoice` alone.
        staffChoice = std::max(0, GetComboSel(kStaffCombo));
        if (kind == 0 && staffChoice < 2) {
            templ.SetClef(staffChoice);
            templ.SetTransposedClef(staffChoice);
        }
        after = GetCheck(kAfter);
        // Leaves the switch instead of returning, so the base class handles OK after the choices
        // are stored.
        break;
    }
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CAddTrackDlg::DrawControl(int id) {
    if (id == kGrid)
        grid.Draw(1);
    else
        CStdDlg::DrawControl(id);
}

void CAddTrackDlg::DrawGridCell(int row, int column) {
    // A negative column draws the whole row, one cell at a time.
    if (column < 0) {
        for (int c = 0; c < kColumns; ++c) DrawGridCell(row, c);
        return;
    }
    std::string text;
    if (column == 0) {
        text = std::to_string(row + 1);
    } else if (column == 1) {
        text = std::to_string(templ.GetVoiceChannel(row) + 1);
    } else {
        char name[CTrack::kPatchNameSize] = {};
        templ.GetVoicePatchName(row, name, sizeof name);
        text = name;
    }
    grid.DrawCellText(row, column, text.c_str());
}
