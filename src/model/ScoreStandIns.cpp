#include "model/ScoreStandIns.h"

