// Least forms of what the view's tools call and later work builds: each answers as the caller
// needs and changes nothing.
#pragma once

#include "framework/MessageBox.h"
#include "framework/Types.h"
#include "model/EditTask.h"
#include "platform/Handles.h"

// The symbol dialog (template 213) on the tool state's current symbol choice. Until it is built
// it answers OK and leaves the choice as it is.
class CSymbolDlg {
public:
    static constexpr unsigned kTemplate = 213;
    // IDOK (1) for OK, IDCANCEL (2) for Cancel.
    int DoModal();
};
