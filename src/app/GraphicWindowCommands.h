// The application's side of the graphic window: the holder made as start-up makes it (it hears
// the document's notices and the lane's data kinds from then on), and Window > Graphic Window.
#pragma once

class CZelDoc;
class GraphicWindow;

// Makes g_app.graphicHolder and registers what the model tells it; the holder is the caller's
// to free.
GraphicWindow* MakeGraphicWindowHolder();
// Hidden when shown; otherwise made (the first time) in the main frame's area, or as a window of
// its own without a main frame, titled after the document and shown.
void ToggleGraphicWindow(GraphicWindow& holder, CZelDoc* doc);
