// A track's playback properties (the page's right click on a track, 音轨属性): the track's
// output device, the bank of its voices and each voice's channel and sound, in a grid of eight
// rows. The dialog edits a copy of the track; on OK the operation gives the track the copy's
// playback side (or, with the definition-file choice on, the whole copy) and runs the track
// setup's Perform, so one undo entry gives everything back. Cancel changes nothing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dialogs/SetupTrackTask.h"
#include "model/Track.h"
#include "platform/GridList.h"
#include "platform/StdDlg.h"

class CScore;

class CTrackPropertiesDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 417;
    enum : int {
        kDevice = 3, kBank = 4, kGrid = 5, kFirstTitle = 6, kLastTitle = 8, kUseDefinition = 9,
        kColumns = 3, kRows = CTrack::kVoices, kRowHeight = 16,
    };
    static constexpr std::int16_t kColumnWidths[kColumns] = {40, 50, 200};
    // Channel 10 is never offered as a free channel.
    static constexpr int kDrumChannel = 9;

    // The dialog works on a copy of the score's track `trackIndex`.
    CTrackPropertiesDlg(CScore& score, int trackIndex);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    void DrawGridCell(int row, int column) override;

    // A click on a voice's cell: column 1 its channel, 0 or 2 its sound (x, y on the screen).
    void ClickCell(int row, int column, int x, int y);

    CTrack& Copy() { return *copy; }
    int TrackIndex() const { return trackIndex; }
    const std::vector<int>& Banks() const { return banks; }
    const std::vector<int>& Ports() const { return ports; }

    CDlgGrid grid;

private:
    void FillBanks();
    void FillFreeChannels();
    // The first free channel for every voice, when the device has one.
    void GiveFreeChannel();
    void ChangeDevice();
    void ChangeBank();
    void Redraw();

    CScore& score;
    int trackIndex;
    alignas(8) std::array<std::uint8_t, CTrack::kSize> bytes{};
    CTrack* copy = nullptr;
    bool freeChannels[16] = {};
    std::vector<int> ports;  // the device entries' port ids
    std::vector<int> banks;  // the bank entries' bank numbers (-1 the first, no bank)
};

// The operation behind the dialog, under the track setup's command with the track's index as
// its argument: with the dialog shown, the track takes what the dialog chose; without it, the
// track stays as it is.
class CTrackProperties : public CSetupTrackTask {
public:
    explicit CTrackProperties(bool showDialog = true) : showDialog(showDialog) {}

    // The track takes the dialog's copy: the playback side alone (device, mark playback
    // table, each voice's sound name, channel, bank and program, the playable range, which the
    // lower staff of a grand staff shares, and a voice limit raised for a sound), or with the definition-file choice the whole
    // record. A voice 1 whose sound the device's definition does not hold leaves every voice
    // without a program.
    static void TakeSettings(CScore& score, int trackIndex, const CTrack& copy, bool whole);

protected:
    bool RunDialog() override;

private:
    // The marks of the track's notes take the track's playback entries for their codes,
    // dynamics and hairpins played on a controller take the volume controller their voice's
    // sound names, slurs in a voice whose sound plays legato on a controller switch it on and
    // off, and expressions naming an articulation take how their voice's sound plays it. When
    // any would change, the user is asked once (string 10038); only Yes changes them, every bar
    // concerned saved for undo first (the track given back and out of memory reported when one
    // cannot be saved).
    void AlignItems();

    bool showDialog;
};
