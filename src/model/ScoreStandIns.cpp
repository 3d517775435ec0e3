#include "model/ScoreStandIns.h"

bool PickDrum(CDrumLib&, POINT, int, int, std::int32_t, int*, int*, int*, int*) { return false; }
