// The stem length dialog (template 245): the length in staff spaces with two decimals (field 3,
// 0.00-12.00), kept in quarter spaces. OK writes it back, Cancel leaves it.
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CStemDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 245;
    enum : int { kLength = 3 };
    static constexpr int kMostHundredths = 1200;

    explicit CStemDlg(std::int16_t* quarters) : quarters(quarters) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    std::int16_t* quarters;
};
