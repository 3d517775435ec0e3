#include "model/ScoreStandIns.h"

bool PickDrum(CDrumLib&, POINT, int, int, std::int32_t, int*, int*, int*, int*) { return false; }
bool PickNoteHead(CDrumLib&, POINT, int*) { return false; }
bool PickStaffPosition(CDrumLib&, POINT, int*) { return false; }
