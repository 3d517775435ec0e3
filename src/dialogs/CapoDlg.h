// The capo dialog (template 398): the capo's fret (field 3, 0-24) and how a guitar frame shows
// its chord name (radios 4-6: 0 not as written before the capo, 1 above the fingering, 2 the
// capo's name below the fingering).
#pragma once
#include "platform/StdDlg.h"

class CCapoDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 398;
    enum : int { kFret = 3, kFirstMode = 4, kModes = 3 };
    static constexpr int kMaxFret = 24;

    CCapoDlg(int* fret, int* mode) : fret(fret), mode(mode) {}
    // False on Cancel; on OK the fret and the mode are written back.
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    int* fret;
    int* mode;

private:
    int shownMode = 0;
};
