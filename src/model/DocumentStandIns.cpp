/*
 * Keeps the document's hooks in function-local statics, built on first use, and registers a reset
 * that empties them and clears the playback flag.
 */
#include "model/DocumentStandIns.h"

#include "platform/FontRef.h"


#include "framework/CmdUI.h"
#include "framework/Globals.h"
#include "model/Select.h"
#include "model/ZelDoc.h"

std::array<DocumentHintReceiver, 6>& DocumentHintTargets() {
    static std::array<DocumentHintReceiver, 6> targets;
    return targets;
}

DataKindReceiver& GraphicDataKindTarget() {
    static DataKindReceiver target;
    return target;
}

namespace {
void Reset() {
    GraphicDataKindTarget() = nullptr;
    DocumentHintTargets() = {};
    PlaybackRunning() = false;
}
// The comma expression lets an initialiser do the registration.
const bool registered = (fw::RegisterGlobalsReset(&Reset), true);
}  // namespace

