// The bank combo of the track dialogs (the insert-track dialog, the track playback
// properties): the banks of a track's device and channel, by name.
#pragma once
#include <vector>

class CStdDlg;
class CTrack;

// Fills a bank combo: "None" (bank -1) first, then the banks of the instrument definition of
// the track's device on the channel (entries 0 to count - 1), the entry named like voice 1's
// bank selected (else "None"); banks gets each entry's bank number. With definitionBanks, a
// device that a device definition serves lists that definition's sounds by program instead.
void FillBankCombo(CStdDlg& dlg, int id, const CTrack& track, int channel, int count, std::vector<int>& banks,
                   bool definitionBanks = false);
