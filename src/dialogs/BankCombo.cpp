/*
 * Builds the combo's lines and the vector of bank numbers in one pass, so that a combo index is
 * also an index into banks; a skipped entry adds to neither. The names come from a device
 * definition's patches or from the name manager's bank entries.
 */
#include "dialogs/BankCombo.h"

#include <string>

#include "InstrMgr/NameMgr.h"
#include "model/Track.h"
#include "platform/Devices.h"
#include "platform/StdDlg.h"
#include "platform/VSTDeviceDefs.h"

void FillBankCombo(CStdDlg& dlg, int id, const CTrack& track, int channel, int count, std::vector<int>& banks,
                   bool definitionBanks) {
    dlg.ClearCombo(id);
    banks.clear();
    dlg.AddComboString(id, "None");
    banks.push_back(-1);
    const int device = GetMidiOutPorts() ? GetMidiOutPorts()->IndexOfId(track.GetDevice()) : -1;
    char own[256] = {};
    track.GetVoiceBankName(0, own, sizeof own);
    int chosen = 0;
    VSTDeviceDefs* defs = GetVSTDeviceDefs();
    const bool fromDefinition = definitionBanks && defs->FindForPort(track.GetDevice());
    for (int i = 0; i < count; ++i) {
        int b = -1;
        std::string name;
        if (fromDefinition) {
            std::uint32_t word = 0;
            if (!defs->GetPatchByIndex(track.GetDevice(), i, 0, &word)) break;
            b = int(word & 0xFF);
            char text[CTrack::kPatchNameSize] = {};
            defs->GetPatchName(track.GetDevice(), 0, word, b, text, sizeof text);
            name = text[0] ? text : std::to_string(b);
        } else if (!GetNameMgr()->GetBankEntry(device, channel, i, b, name) || name.empty()) {
            continue;
        }
        dlg.AddComboString(id, name.c_str());
        banks.push_back(b);
        // Taken after the push, so with "None" at 0 the first listed bank gets 1. When several
        // entries carry the same name, the last of them is selected.
        if (name == own) chosen = int(banks.size()) - 1;
    }
    dlg.SetComboSel(id, chosen);
}
