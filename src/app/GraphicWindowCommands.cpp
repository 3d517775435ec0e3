// The graphic window's holder made and registered, and the Window menu's toggle of it.
#include "app/GraphicWindowCommands.h"

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "model/DocumentStandIns.h"
#include "sequencer/GraphicWindow.h"

GraphicWindow* MakeGraphicWindowHolder() {
    g_app.graphicHolder = new GraphicWindow;
    // The callbacks read g_app.graphicHolder at each call instead of capturing the pointer, so
    // once it is cleared, later notices are ignored.
    DocumentHintTargets()[1] = [](int code) {
        if (g_app.graphicHolder) g_app.graphicHolder->OnDocumentHint(code);
    };
    GraphicDataKindTarget() = [](int kind, int controller) {
        if (g_app.graphicHolder) g_app.graphicHolder->ShowDataKind(kind, controller);
    };
    return g_app.graphicHolder;
}

void ToggleGraphicWindow(GraphicWindow& holder, CZelDoc* doc) {
    if (holder.IsShown()) {
        holder.Hide();
        return;
    }
    // The frame is created once and reused by later toggles, while the title is set on every
    // showing because the document may have changed.
    if (!holder.GetFrame()) holder.Create(g_app.mainFrame ? &g_app.mainFrame->Client() : nullptr);
    holder.SetTitle(doc);
    holder.Show();
}
