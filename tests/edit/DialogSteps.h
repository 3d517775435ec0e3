// What a test does in a dialog the way a user does it: a field typed, a list's entry chosen
// (with the notification the list sends).
#pragma once
#include "framework/Dialog.h"
#include "framework/UiTest.h"
#include "platform/StdDlg.h"

namespace edittest {

inline void Type(CDialog& d, int id, const char* text) {
    fw::uitest::Call([&d, id, text] { d.SetDlgItemText(id, text); });
}

inline void Choose(CDialog& d, int id, int index) {
    fw::uitest::Call([&d, id, index] {
        auto& dlg = static_cast<CStdDlg&>(d);
        dlg.SetComboSel(id, index);
        dlg.DispatchControl(id);
    });
}

}  // namespace edittest
