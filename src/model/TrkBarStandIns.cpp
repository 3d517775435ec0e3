/*
 * Answers the flag word query with a constant false, consulting no document or global state.
 */
#include "model/TrkBarStandIns.h"

#include <cstring>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "platform/Handles.h"

namespace trkbar {


bool DocumentFlagWord() { return false; }

}  // namespace trkbar
