// What the document reaches above the model through hooks that their owners fill at start-up:
// the windows that hear the document's notices and the graphic window's data kind. Each starts
// empty, so that a document without those windows (a script, a test) sends its notices
// nowhere.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Gdi.h"
#include "framework/Types.h"
#include "model/Playback.h"
#include "platform/FontRef.h"

class CBaseItem;
class CZelDoc;
class CCmdUI;

// The windows that hear the document's notices (target 0 the chord window, 1 the graphic
// window, 4 the track window, 5 the transport bar; 2 and 3 nobody): each receives the code.
// The windows put themselves in when they are made.
using DocumentHintReceiver = std::function<void(int code)>;
std::array<DocumentHintReceiver, 6>& DocumentHintTargets();
// The graphic window's lane asked to show the MIDI data of an item's type code (and its
// controller; -1 none): the window puts itself in when it is made.
using DataKindReceiver = std::function<void(int code, int controller)>;
DataKindReceiver& GraphicDataKindTarget();
