// The piano roll's mouse tools: their cursors and the base hooks.
#include "sequencer/PianoRollTools.h"

#include "framework/Cursor.h"
#include "framework/Window.h"

CTool::~CTool() {
    if (cursor_ && fw::CurrentCursor() == cursor_) fw::SetCursor(IDC_ARROW);
}

void CTool::OnMouseMove(CWnd*, UINT, int, int) {
    if (cursor_) fw::SetCursor(cursor_);
}

void CTool::OnButtonUp(CWnd* view, UINT, int, int) {
    if (view && CWnd::GetCapture() == view) ReleaseCapture();
}

void CTool::OnCancel(CWnd* view) {
    if (view && CWnd::GetCapture() == view) ReleaseCapture();
}

CPianoRollToolSelect::CPianoRollToolSelect() : CPianoRollTool(IDC_ARROW) {}
