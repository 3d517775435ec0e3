// Chooses a cell of the pop-up that a held button opened (the pop-up has the capture): the
// pointer moves onto the cell and the button is released there.
#pragma once
#include <gtest/gtest.h>

#include "framework/UiTest.h"
#include "framework/Window.h"
#include "platform/Popup.h"

namespace testsupport {

inline void ChooseInPopup(int cell) {
    auto* popup = dynamic_cast<CPopup*>(CWnd::GetCapture());
    ASSERT_NE(popup, nullptr);
    RECT r;
    popup->GetCellRect(cell, &r);
    const int x = (r.left + r.right) / 2 + CPopup::kInset, y = (r.top + r.bottom) / 2 + CPopup::kInset;
    fw::uitest::Move(popup, x, y);
    fw::uitest::Release(popup, x, y);
}

}  // namespace testsupport
