/*
 * Returns a constant, so callers act as if the preference were off.
 */
#include "notation/NoteStandIns.h"

#include "model/BarItem.h"

namespace notation {

bool ShowEveryAccidental() { return false; }

}  // namespace notation
