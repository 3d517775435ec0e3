// What the bar of a track calls in code that is not written yet: the document's flag word
// that files of version 0x351 carry. It names the operation it stands for and has only the
// body the callers here need; its owner replaces it when it is written. Everything else the
// bar once called here is written and called where it lives.
#pragma once
#include <cstdint>

class CBarItem;
class CTrkBar;
class HandleBuffer;

namespace trkbar {

// --- document and views ---
// The document's flag word that files of version 0x351 carry (clear).
bool DocumentFlagWord();

}  // namespace trkbar
