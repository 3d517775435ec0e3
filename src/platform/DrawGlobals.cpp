#include "platform/DrawGlobals.h"

#include "framework/Globals.h"
#include "platform/Artist.h"

DrawGlobals g_draw;

void ResetDrawGlobals() {
    CArtist* artist = g_draw.artist;
    g_draw = DrawGlobals{};
    g_draw.artist = artist;  // the artist object outlives a reset; its state is its own
}

void ApplyMusicMetrics(int value, int size) {
    CArtist* a = g_draw.artist;
    if (!a) return;
    DrawGlobals::KeptMusicMetrics& k = g_draw.keptMusicMetrics;
    // No face, a font with a width set or a selection pending (or feedback, which selects
    // afresh) is measured every time: a measure then may leave the artist's font and its port's
    // selection otherwise than it found them.
    const bool keepable = k.holds > 0 && a->currentFont.face != FontRef::kNoFace && a->fontWidth == 0 && !a->fontDirty &&
                          !g_draw.feedbackDrawing;
    const auto same = [&] {
        return k.known && k.artist == a && k.port == g_draw.currentPort && k.fontMap == g_draw.fontMap &&
               k.font.face == a->currentFont.face && k.font.size == a->currentFont.size &&
               k.font.style == a->currentFont.style && k.angle == a->fontAngle && k.value == value && k.size == size;
    };
    if (keepable && same()) {
        g_draw.stemThickness = k.thickness;
        g_draw.musicCharWidth = k.charWidth;
        g_draw.musicLineWidth = k.lineWidth;
        a->musicCharWidth = k.artistCharWidth;
        a->musicLineWidth = k.artistLineWidth;
        return;
    }
    int width = 0, line = 0;
    g_draw.stemThickness = a->SetMusicMetrics(&width, &line, value, size);
    g_draw.musicCharWidth = width;
    g_draw.musicLineWidth = line;
    if (!keepable) return;
    k.known = true;
    k.artist = a;
    k.port = g_draw.currentPort;
    k.fontMap = g_draw.fontMap;
    k.font = a->currentFont;
    k.angle = a->fontAngle;
    k.value = value;
    k.size = size;
    k.thickness = g_draw.stemThickness;
    k.charWidth = width;
    k.lineWidth = line;
    k.artistCharWidth = a->musicCharWidth;
    k.artistLineWidth = a->musicLineWidth;
}

namespace {
[[maybe_unused]] const bool drawGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetDrawGlobals);
}
