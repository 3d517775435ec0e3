// Minimal forms of what the score records and the score root call in code that is not written
// yet: the audio rack's reading of a score. It carries the name and signature its owner gives it
// and only the body that the callers here need; its owner replaces it when it is written.
#pragma once
#include <cstdint>
#include <string>

#include "framework/Types.h"
#include "model/ArrayItem.h"
#include "model/BarItem.h"
#include "model/DragTask.h"
#include "model/SpacingTable.h"
#include "model/ZelDoc.h"
#include "platform/FontRef.h"
#include "platform/StdArray.h"

// --- the audio rack ------------------------------------------------------------------------------

class CScore;
// What the audio rack does after a score is read; until it is written it does nothing.
// `ReadVSTRackText`: rebuilds the audio rack from the score's rack text.
void ReadVSTRackText(CScore& score);

// --- score records ------------------------------------------------------------------------------

// Pages and tracks come with their own headers.
#include "model/Page.h"

#include "model/Track.h"
