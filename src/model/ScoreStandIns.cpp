#include "model/ScoreStandIns.h"

#include <algorithm>
#include <new>

#include "model/Score.h"

const FontRef& GuitarLibFontRef() {
    static const FontRef font;
    return font;
}

void ReadVSTRackText(CScore&) {}
