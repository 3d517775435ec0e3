#include "model/ScoreStandIns.h"

#include <algorithm>
#include <new>

#include "model/Score.h"

void ReadVSTRackText(CScore&) {}
