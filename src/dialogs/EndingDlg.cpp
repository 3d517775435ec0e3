/*
 * Edits which passes an ending is played on and the text that stands for them, keeping the passes
 * in a bit mask until OK. A click on a pass flips its bit and rewrites the text field from the
 * mask.
 */
#include "dialogs/EndingDlg.h"

#include <cstring>

#include "model/Jumper.h"

std::string CEndingDlg::PassText(std::uint8_t passes) {
    std::string text;
    for (int i = 0; i < kPasses; ++i)
        if (passes & (1u << i)) {
            if (!text.empty()) text += ',';
            text += char('1' + i);
        }
    return text.empty() ? text : text + '.';
}

void CEndingDlg::InitControls() {
    auto* ending = reinterpret_cast<CEnding*>(record);
    mask = std::uint8_t(ending->GetCount());
    for (int i = 0; i < kPasses; ++i) SetCheck(kFirstPass + i, (mask >> i) & 1);
    // The stored text is shown as it is, not rebuilt from the mask, so a text of another form
    // stays until a pass is clicked.
    SetText(kText, std::string(ending->GetText()).c_str());
}

void CEndingDlg::OnControl(int id) {
    auto* ending = reinterpret_cast<CEnding*>(record);
    if (id >= kFirstPass && id < kFirstPass + kPasses) {
        // With passes 1 and 3 set (mask 5), a click on control 4 flips bit 1, giving mask 7 and
        // the text "1,2,3.".
        mask = std::uint8_t(mask ^ (1u << (id - kFirstPass)));
        SetCheck(id, (mask >> (id - kFirstPass)) & 1);
        SetText(kText, PassText(mask).c_str());
    } else if (id == kFont) {
        FontRef font = ending->Font(CEnding::kTextFont);
        if (ChooseFontRef(&font)) ending->SetFont(CEnding::kTextFont, font);
    } else if (id == IDOK) {
        char text[CJumper::kMaxText + 1] = {};
        GetText(kText, text);
        ending->SetCount(mask);
        ending->SetText(text);
    }
    CStdDlg::OnControl(id);
}
