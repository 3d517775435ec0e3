// The user libraries' globals: the libraries the program keeps open and the library dialogs'
// choices kept between their openings.
#pragma once
#include <cstdint>

#include "platform/FontRef.h"

class CFontLib;
class CInstLib;

struct LibrariesGlobals {
    // The instrument library new tracks and the track set-up take their instruments from
    // (start-up makes it and shutdown frees it; null: no instruments).
    CInstLib* instLib = nullptr;
    // The symbol-map library Score > Symbol Map edits a document's map in (start-up makes it and
    // shutdown frees it; null: each edit makes its own), the character its dialog has selected
    // (code - 32, -1 none) and the first character its strip shows (code - 32); both survive the
    // dialog.
    CFontLib* fontLib = nullptr;
    std::int16_t fontMapSelection = -1;
    std::int16_t fontMapStripPos = 0;
    // The guitar frame dialog's clipboard (Ctrl+C, Ctrl+V): one frame record (104 bytes) and a
    // name text of 16 bytes; the dialog puts its frame there as it opens.
    alignas(8) std::uint8_t guitarFrameClip[104 + 16] = {};
    // The chord library dialog's choices kept between its openings (not stored): the guide
    // lines shown, the font of new text elements (written back on OK), and the character and
    // font the palette's free symbol cell adds; a face of none becomes the default text face
    // when the dialog opens.
    std::uint8_t chordGuides = 1;
    FontRef chordTextFont{FontRef::kNoFace, 12, 0, 0};
    std::uint16_t chordSymbol = 'M';
    FontRef chordSymbolFont{FontRef::kNoFace, 12, 0, 0};
};

extern LibrariesGlobals g_libraries;

void ResetLibrariesGlobals();
