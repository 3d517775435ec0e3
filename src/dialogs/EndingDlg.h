// The ending dialog (template 215): the passes an ending is played on (checks 3-10, endings 1-8,
// bit i of the pass mask), its text (11) and the text's font (12). Each pass checked or cleared
// writes the text again as the checked numbers joined by "," and ended by "." ("1,3."), none
// checked an empty text. It edits the record it is given; OK stores the mask and the text,
// Cancel leaves the record.
#pragma once
#include <cstdint>
#include <string>

#include "platform/StdDlg.h"

class CEndingDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 215;
    enum : int { kFirstPass = 3, kPasses = 8, kText = 11, kFont = 12 };

    // record: an ending record (CEnding, at least its class's size).
    explicit CEndingDlg(std::uint8_t* record) : record(record) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // "2,5." for passes 2 and 5 (bits 1 and 4), "" for none.
    static std::string PassText(std::uint8_t mask);

    void InitControls() override;
    void OnControl(int id) override;

    std::uint8_t mask = 0;

private:
    std::uint8_t* record;
};
