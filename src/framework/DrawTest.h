// The drawing short cuts' switch, for tests that compare them with what they stand for.
#pragma once
#include <cstddef>

#include "framework/Types.h"

namespace fw::drawtest {
// Whether pictures take the drawing short cuts (music signs copied from pictures filled once,
// solid lines along an axis filled as runs of pixels); on unless a test compares them with the
// outlines and strokes they stand for.
void SetShortCuts(bool on);
bool ShortCuts();
// How many mappings the large window pictures have taken in the process (a picture made after
// one went takes the kept mapping again).
std::size_t PictureMappingsMade();
// How many top-level windows had Qt's backing picture made and its pages faulted in as they
// were shown.
std::size_t BackingStoresPrefaulted();
// How many times drawing has asked a window to show its picture again, and the last client
// rectangle asked for (empty for the whole client).
std::size_t ShowRequests();
RECT LastShowRequest();
}  // namespace fw::drawtest
