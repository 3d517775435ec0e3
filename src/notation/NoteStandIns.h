// What the notes, rests and beams call in code that is not written yet: the preference that
// shows every accidental.
// Each carries the name its owner gives it and only the body that the callers here need; the
// owners replace them as they are written.
#pragma once
#include <cstdint>

class CBarItem;
class CRawHead;
class CRawNote;
struct MarkPlaybackTable;

namespace notation {

// The preference that shows every accidental (off).
bool ShowEveryAccidental();

}  // namespace notation
