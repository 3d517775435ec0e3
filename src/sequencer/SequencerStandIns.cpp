// The least forms of the graphic window's panes.
#include "sequencer/SequencerStandIns.h"

#include "model/ZelDoc.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"

namespace {
// Paints a pane as a bare face. The fill covers the whole client area, so the edge, which lies
// inside it, has to come last.
void DrawEmptyFace(CWnd& pane, CDC* dc) {
    RECT client;
    pane.GetClientRect(&client);
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    sequencer::DrawRaisedEdge(*dc, client);
}
}  // namespace

void CEmptyFacePane::OnDraw(CDC* dc) { DrawEmptyFace(*this, dc); }
