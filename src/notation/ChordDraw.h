// The chord library's side of drawing chord records, as far as the chord records need it: its
// fonts, its definition lookup, and a chord symbol drawn and measured at a point.
#pragma once
#include "framework/Types.h"
#include "platform/FontRef.h"

class CSuffix;

namespace chorddraw {
// The frame font: the library's, else the default text face at 16 points, bold.
FontRef FrameFont();
// The chord symbols' font: the chord library's root font (the default text face at 14 points
// without a library).
FontRef ChordFont();
// The chord library's accidental font, always in the music face.
FontRef AccidentalFont();
// The chord library's definition with this key; null when none.
const CSuffix* FindDefinition(int key);
// The chord library's drawing of every chord name, in the current artist at its zoom; each
// returns the x of the right edge of what it drew.
// A root or bass: its letter in the root font (German naming: B as "H", B flat as "B" alone),
// then its accidental glyph one unit on, raised, in the accidental font.
int DrawRoot(int x, int y, int letter, int accidental);
// Root, the suffix of the entry with the code (none: "?" after the root, whose edge it returns),
// and a bass after a slash or stacked under a rule (centred under the chord; the edge is the
// bass's when it is wider).
int DrawChordSymbol(int x, int y, int rootLetter, int rootAccidental, int bassLetter, int bassAccidental,
                    bool hasBass, bool bassBelow, int key);
// A library entry centred in a box (never starting left of one unit inside it): its root for a
// lowest note (none for -1), its suffix, and a slash bass when it is inverted.
int DrawEntry(int lowestPitch, const CSuffix& entry, const RECT& box);
// The symbol's measured width as its rectangle takes it ("C" for the root, "#" for an
// accidental, the suffix or "?", and a bass after a slash with `slashSpace`).
int ChordSymbolWidth(int size, int rootAccidental, int bassAccidental, bool hasBass, bool bassBelow, int key,
                     int slashSpace);
}  // namespace chorddraw
