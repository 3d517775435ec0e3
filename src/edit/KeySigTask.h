// Measure > Key Signature (34005, also a key signature's Edit): a new key over a run of bars,
// on the current staff or on every staff, the notes kept where they sound or moved with the
// key, and the key in force after the run written again after it.
#pragma once
#include <cstdint>

#include "model/EditTask.h"
#include "platform/StdDlg.h"

class CKeySigTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;

    // The run of bars, from 0.
    std::int16_t first = 0, last = 0;
    // The key found where the run ends (read again by Perform when the run stops before the
    // score's last bar).
    std::uint8_t keyAfter = 0;
    // Only at the bar's end: the new key is a courtesy one and the old key is not written back.
    std::uint8_t atBarEnd = 0;
    // The new key's colour (palette index plus one).
    std::uint8_t color = 0;
    // The current track's clef at the run's first bar: the dialog's preview staff shows it.
    std::int16_t clef = 0;
    // The key the dialog shows (the key code of the key signature record).
    std::int16_t key = 0;
    // Set by Perform when some staff's key really changed.
    bool keyChanged = false;
    // Set by Perform: the first bar whose respelling it left for later with the bars left
    // pending, or -1 when it respelled every bar of the run at once.
    std::int16_t respellLeftFrom = -1;
};

// The key signature dialog (template 238): the key on a scroll bar (position 7 C major, to the
// left one to seven flats, to the right one to seven sharps) with its preview and name, the run
// of bars, and the choices kept between runs.
class CKeySigDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 238;
    enum : int {
        kAllStaves = 3, kTranspose = 4, kUp = 5, kDown = 6, kNoNaturals = 7, kAllNaturals = 8, kChangedNaturals = 9,
        kBefore = 10, kAfter = 11, kCourtesy = 12, kPreview = 13, kChooser = 14, kName = 15, kBarEnd = 16,
        kColor = 17, kFrom = 18, kTo = 19, kToLast = 20,
    };
    static constexpr int kCenter = 7, kMaxPosition = 14;
    // The key button's icon.
    static constexpr UINT kLastBarIcon = 334;

    CKeySigDlg(CKeySigTask* task, int barCount) : task(task), barCount(barCount) {}

    // The chooser's position of a key code and the key code of a position.
    static int PositionOfKey(int key);
    static int KeyOfPosition(int position);
    // "F大调/D小调": the key's major tonic and its relative minor, named as the key spells them.
    static void KeyName(int key, char* out, std::size_t size);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    bool OnKey(UINT key, UINT flags) override;
    void SetScrollPos(int id, int pos) override;

    // Set by the caller: the first fill reads the key at the insertion point's bar.
    bool firstFill = true;
    std::int16_t key = 0;

private:
    void DrawPreview();
    void ShowName();

    std::int16_t drawnKey = -1;
    CKeySigTask* task;
    int barCount;
};
