// The staff respacing dialog (template 240): the spacings between staves (field 3), staff groups
// (4) and groups (5), each shown in staff spaces (1-99, 120 twentieths of a point each), and the
// boxes avoid collisions (6), down to the page bottom (7) and every page after (8). It works on
// a copy of the choices; OK writes them back, Cancel leaves them.
#pragma once
#include "edit/Transcriber.h"
#include "platform/StdDlg.h"

class CRespaceDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 240;
    enum : int { kStaff = 3, kStaffGroup = 4, kGroup = 5, kAvoid = 6, kToBottom = 7, kAllPages = 8 };
    static constexpr int kUnit = 120, kMax = 99;

    explicit CRespaceDlg(EditGlobals::RespaceChoices* choices) : choices(choices), working(*choices) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    EditGlobals::RespaceChoices* choices;
    EditGlobals::RespaceChoices working;
};
