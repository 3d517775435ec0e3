// Least forms of what the view's tools call and later work builds (view/ViewStandIns.h).
#include "view/ViewStandIns.h"

int CSymbolDlg::DoModal() { return 1; }
