/*
 * Builds each chooser's list as texts paired with the values they stand for, shows it through one
 * shared routine in a CMenuBox, and turns the picked position back into a value. The caller's
 * variable supplies the item marked on opening and receives the choice, so it is written only
 * after a successful pick. Banks and patches travel as packed words whose low byte is separate
 * from the bank, and the bank chooser may go through the modal bank dialog instead of a list. The
 * last function stores the choosers in the table that TheMidiChoosers returns, through which other
 * code can call them.
 */
#include "view/MidiChoosers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "model/MidiChoosers.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "view/MenuBox.h"
#include "view/ViewGlobals.h"

namespace {

// One item of a chooser: its text and the value it gives.
struct Choice {
    std::string text;
    int value;
};

// Pops the items up in a menu box with the item of value `current` marked; the chosen item's
// value. False when there are no items or nothing is chosen.
bool Choose(int x, int y, const std::vector<Choice>& items, int current, int* value) {
    if (items.empty()) return false;
    CMenuBox box;
    if (!box.SetItemCount(int(items.size()))) return false;
    int marked = -1;
    // The first item with the current value wins when several share it. With no match marked stays
    // -1, and the box opens with nothing marked.
    for (std::size_t i = 0; i < items.size(); ++i) {
        box.SetItemText(int(i), items[i].text.c_str());
        if (items[i].value == current && marked < 0) marked = int(i);
    }
    int chosen = marked;
    // The index is checked before it is used as a subscript, and *value is written only after
    // that. Since current came in by value, callers may pass the same variable for both.
    if (!box.Popup(x, y, &chosen) || chosen < 0 || chosen >= int(items.size())) return false;
    *value = items[std::size_t(chosen)].value;
    return true;
}

// The name manager is asked by device index, not by port id. Without a port list the index is -1,
// which RunPatchMenu treats as having no patch count.
int DeviceIndex(int port) {
    CDevices* ports = GetMidiOutPorts();
    return ports ? ports->IndexOfId(port) : -1;
}

// A bank value as the bank dialog's word (MSB, LSB, program blank); -1 all blank.
std::uint32_t BankToDialogWord(int bank) {
    if (bank < 0) return 0xFFFFFFu;
    // Bank 130 is 1 * 128 + 2 and gives 0x0102FFFF.
    return (std::uint32_t((bank >> 7) & 127) << 24) | (std::uint32_t(bank & 127) << 16) | 0xFF00u | 0xFFu;
}

// One blank select value counts as 0, so a blank MSB with LSB 5 gives bank 5. Only two blanks give
// -1; the dialog's OK packs three blank fields as 0xFFFFFFFF, which ends here as -1.
int DialogWordToBank(std::uint32_t word) {
    const int msb = int((word >> 24) & 0xFF), lsb = int((word >> 16) & 0xFF);
    if (msb == 255 && lsb == 255) return -1;
    return (msb == 255 ? 0 : msb) * 128 + (lsb == 255 ? 0 : lsb);
}

}  // namespace

// --- the choosers ----------------------------------------------------------------------------

bool RunOutputMenu(int x, int y, int* port) {
    std::vector<Choice> items;
    for (int i = 0; i < GetOutputEntryCount(); ++i) {
        char text[200];
        const int id = GetOutputEntryName(i, text, sizeof text, true);
        items.push_back({text, id});
    }
    return Choose(x, y, items, *port, port);
}

bool RunChannelMenu(int x, int y, int port, int* channel) {
    CDevices* ports = GetMidiOutPorts();
    const int count = ports && ports->IsSamplePlayerPort(port) ? 8 : 16;
    std::vector<Choice> items;
    // The text counts from 1 and the value from 0: the item "10" gives channel 9.
    for (int c = 0; c < count; ++c) items.push_back({std::to_string(c + 1), c});
    return Choose(x, y, items, *channel, channel);
}

bool RunBankMenu(int x, int y, int port, int channel, int* bank) {
    if (g_view.numericPatches) {
        std::uint32_t word = BankToDialogWord(*bank);
        if (!RunBankDialog(&word)) return false;
        *bank = DialogWordToBank(word);
        return true;
    }
    const int device = DeviceIndex(port);
    std::vector<Choice> named, numbered;
    // The banks the instrument serving the port defines, by the titles of their patch lists.
    const int entries = int(GetNameMgr()->GetPatchTable(device, channel).size());
    for (int i = 0; i < entries; ++i) {
        int b = -1;
        std::string title;
        // An entry that fails or has no title is skipped. If that happens to all of them, named
        // stays empty and the numbers are offered.
        if (GetNameMgr()->GetBankEntry(device, channel, i, b, title) && !title.empty()) named.push_back({title, b});
    }
    for (int b = 0; b < 128; ++b) numbered.push_back({std::to_string(b), b});
    // Without named banks every bank is offered by its number.
    std::vector<Choice> items{{"None", -1}};
    // A current bank that is not in the list used leaves nothing marked.
    const std::vector<Choice>& banks = named.empty() ? numbered : named;
    items.insert(items.end(), banks.begin(), banks.end());
    return Choose(x, y, items, *bank, bank);
}

bool RunPatchMenu(int x, int y, int port, int channel, std::int32_t* word, bool withNone) {
    // The upper three bytes are the bank and the low byte the program, so 0x01020005 lists bank
    // word 0x01020000. A word of -1 holds no patch and lists bank word 0.
    const std::uint32_t bankWord = *word == -1 ? 0u : std::uint32_t(*word) & 0xFFFFFF00u;
    const int device = DeviceIndex(port);
    int count = device >= 0 ? GetNameMgr()->GetPatchCount(device, channel, bankWord) : 0;
    // The count falls back to 128 when it is missing or out of range, which also keeps every
    // program number below the 0xFF used for "None".
    if (count <= 0 || count > 128) count = 128;
    std::vector<std::string> names(static_cast<std::size_t>(count)), numbers(static_cast<std::size_t>(count));
    std::size_t widest = 0;
    for (int p = 0; p < count; ++p) {
        char name[64] = {}, number[16] = {};
        if (port >= kFirstEnginePortId) {
            GetVSTDeviceDefs()->GetPatchName(port, 0, bankWord, p, name, sizeof name);
            std::snprintf(number, sizeof number, "%d", p + 1);
        } else {
            GetPortPatchNameOrGM(port, channel, bankWord | std::uint32_t(p), name, sizeof name, number, sizeof number);
        }
        names[std::size_t(p)] = name;
        numbers[std::size_t(p)] = number;
        widest = std::max(widest, numbers[std::size_t(p)].size());
    }
    std::vector<Choice> items;
    if (withNone) items.push_back({"None", 0xFF});
    for (int p = 0; p < count; ++p) {
        const std::string& number = numbers[std::size_t(p)];
        // Shorter numbers are padded on the left: with a widest number of three characters, "7"
        // gets two spaces.
        std::string text = std::string(widest - number.size(), ' ') + number;
        if (!names[std::size_t(p)].empty()) text += ": " + names[std::size_t(p)];
        items.push_back({text, p});
    }
    // 0xFF matches the "None" item. When that item was not asked for, nothing is marked.
    int program = *word == -1 ? 0xFF : int(*word & 0xFF);
    if (!Choose(x, y, items, program, &program)) return false;
    // A word of -1 keeps its upper bytes all ones: program 5 gives 0xFFFFFF05, and "None" gives -1
    // again.
    const std::uint32_t upper = *word == -1 ? 0xFFFFFF00u : std::uint32_t(*word) & 0xFFFFFF00u;
    *word = std::int32_t(upper | std::uint32_t(program));
    return true;
}

bool RunPanMenu(int x, int y, int* stored) {
    std::vector<Choice> items;
    // The centre, 0, is stored as 64.
    for (int v = -64; v <= 63; ++v) items.push_back({std::to_string(v), v + 64});
    return Choose(x, y, items, *stored, stored);
}

std::string ControllerNameOnPort(int port, int channel, int controller) {
    // The mask keeps the subscript inside the 128 names fetched below.
    controller &= 127;
    std::vector<VSTControllerName> device(128);
    if (port >= kFirstEnginePortId && GetVSTDeviceDefs()->GetControllerNames(port, nullptr, device.data(), true, true)) {
        const VSTControllerName& n = device[std::size_t(controller)];
        // The length is bounded by the field, so a name that fills it without a terminator is
        // still read correctly.
        return std::string(n.name, strnlen(n.name, sizeof n.name));
    }
    char text[128] = {};
    GetNameMgr()->GetControllerName(port, channel, controller, text, sizeof text);
    return text;
}

bool RunControllerMenu(int x, int y, int port, int channel, int* controller, std::string* name) {
    std::vector<std::string> names(128);
    std::vector<Choice> items;
    for (int n = 0; n < 128; ++n) {
        names[std::size_t(n)] = ControllerNameOnPort(port, channel, n);
        const std::string& named = names[std::size_t(n)];
        items.push_back({named.empty() ? std::to_string(n) : named + " " + std::to_string(n), n});
    }
    int chosen = *controller;
    if (!Choose(x, y, items, *controller, &chosen)) return false;
    *controller = chosen;
    // The name goes out without the number that the menu text adds; an unnamed controller gives
    // its number as text.
    if (name) *name = names[std::size_t(chosen)].empty() ? std::to_string(chosen) : names[std::size_t(chosen)];
    return true;
}

bool RunGMProgramMenu(int x, int y, int* program, bool withNone) {
    std::vector<Choice> items;
    if (withNone) items.push_back({"None", -1});
    for (int p = 0; p < 128; ++p) {
        char name[64] = {};
        GetGMPatchName(p, name, sizeof name);
        items.push_back({std::to_string(p + 1) + ": " + name, p});
    }
    return Choose(x, y, items, *program, program);
}

bool RunValueMenu(int x, int y, int* value, int) {
    std::vector<Choice> items;
    for (int v = 0; v <= 127; ++v) items.push_back({std::to_string(v), v});
    return Choose(x, y, items, *value, value);
}

// --- the bank dialog -------------------------------------------------------------------------

void CBankDlg::InitControls() {
    const bool allBlank = word_ == 0xFFFFFFu;
    const int ids[3] = {kSelect0, kSelect32, kProgram};
    for (int i = 0; i < 3; ++i) {
        // The all-blank word has 0 in its top byte, so it must be recognised as a whole; split
        // into bytes it would show an MSB of 0 instead of a blank.
        const int v = allBlank ? 255 : int((word_ >> (24 - 8 * i)) & 0xFF);
        SetupNumericField(ids[i], kFormatInteger, v > 127 ? -1 : v, -1, 127, true);
    }
}

void CBankDlg::OnControl(int id) {
    if (id == IDOK) {
        const int ids[3] = {kSelect0, kSelect32, kProgram};
        // Only the low byte is carried over, so the three field positions start at zero and can be
        // filled by or-ing.
        std::uint32_t packed = word_ == 0xFFFFFFu ? 0xFFu : (word_ & 0xFFu);
        for (int i = 0; i < 3; ++i) {
            const int v = std::clamp<int>(GetNumericField(ids[i]), -1, 127);
            packed |= std::uint32_t(v < 0 ? 255 : v) << (24 - 8 * i);
        }
        word_ = packed;
    }
    // The base class gets the OK after the word is packed, so Word() already holds the new fields
    // whatever the base does with the button.
    CStdDlg::OnControl(id);
}

bool RunBankDialog(std::uint32_t* word) {
    CBankDlg dlg(*word);
    if (!dlg.RunModal(CBankDlg::kTemplateId)) return false;
    *word = dlg.Word();
    return true;
}

void RegisterMidiChoosers() {
    MidiChoosers& c = TheMidiChoosers();
    c.output = [](int x, int y, int* port) { return RunOutputMenu(x, y, port); };
    c.channel = &RunChannelMenu;
    c.bank = &RunBankMenu;
    c.patch = &RunPatchMenu;
    c.pan = &RunPanMenu;
    c.value = &RunValueMenu;
    c.gmProgram = &RunGMProgramMenu;
    // The chosen value is the line's position in the vector, counted from 0.
    c.lines = [](int x, int y, const std::vector<std::string>& lines, int* chosen) {
        std::vector<Choice> items;
        for (std::size_t i = 0; i < lines.size(); ++i) items.push_back({lines[i], int(i)});
        return Choose(x, y, items, *chosen, chosen);
    };
}
