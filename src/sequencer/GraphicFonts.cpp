// The graphic window's fonts, made once from one logical font.
#include "sequencer/GraphicFonts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "framework/Arith.h"
#include "framework/Gdi.h"
#include "framework/Window.h"
#include "sequencer/SequencerGlobals.h"

// Builds three fonts and two text measures on the first request and answers later ones from the
// same set. GraphicFont, CharWidth and LineHeight all go through Fonts(), so whichever is called
// first does the building and no order among them matters. The set hangs on g_sequencer, and the
// font pointers handed out point into it, so they last no longer than it does.
struct GraphicFontSet {
    std::array<CFont, 3> fonts;
    int charWidth = 0;
    int lineHeight = 8;
};

namespace sequencer {
namespace {
GraphicFontSet& Fonts() {
    if (!g_sequencer.graphicFonts) {
        auto set = std::make_shared<GraphicFontSet>();
        CClientDC screen(nullptr);
        LOGFONT lf;
        // A negative height asks GDI for the height of the characters, not of the cell: at 96 dots
        // per inch, 8 points give -11.
        lf.lfHeight = -MulDiv(8, screen.GetDeviceCaps(LOGPIXELSY), 72);
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
        lf.lfQuality = 1;
        lf.lfPitchAndFamily = 0x22;  // variable pitch, Swiss family
        const struct {
            LONG weight;
            BYTE italic;
        } kinds[3] = {{400, 0}, {600, 0}, {400, 1}};
        for (int k = 0; k < 3; ++k) {
            lf.lfWeight = kinds[k].weight;
            lf.lfItalic = kinds[k].italic;
            set->fonts[std::size_t(k)].CreateFontIndirect(lf);
        }
        CFont* old = screen.SelectObject(&set->fonts[kFontB]);
        TEXTMETRIC tm{};
        screen.GetTextMetrics(&tm);
        screen.SelectObject(old);
        set->charWidth = int(tm.tmAveCharWidth);
        set->lineHeight = std::max(8, int(tm.tmHeight + tm.tmExternalLeading));
        g_sequencer.graphicFonts = std::move(set);
    }
    return *g_sequencer.graphicFonts;
}
}  // namespace

CFont* GraphicFont(GraphicFontKind kind) { return &Fonts().fonts[std::size_t(kind)]; }
int CharWidth() { return Fonts().charWidth; }
int LineHeight() { return Fonts().lineHeight; }
}  // namespace sequencer
