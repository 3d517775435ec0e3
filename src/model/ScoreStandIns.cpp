#include "model/ScoreStandIns.h"

#include <algorithm>
#include <new>

#include "model/Score.h"

void ReadVSTRackText(CScore&) {}

bool PickDrum(CDrumLib&, POINT, int, int, std::int32_t, int*, int*, int*, int*) { return false; }
bool PickNoteHead(CDrumLib&, POINT, int*) { return false; }
bool PickStaffPosition(CDrumLib&, POINT, int*) { return false; }
