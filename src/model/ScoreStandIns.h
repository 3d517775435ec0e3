// Minimal forms of what the score records and the score root call in code that is not written
// yet. Each carries the name and signature its owner gives it and only the body that the callers
// here need; its owner replaces it when it is written.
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

// --- score records ------------------------------------------------------------------------------

// Pages and tracks come with their own headers.
#include "model/Page.h"

#include "model/Track.h"
