// The bar reader's room switch, for tests that compare its short cut with what it stands for.
#pragma once

namespace readroom {
// Whether each bar's read clears the whole room it reads into (true) or only what the reads
// before it may have written (false, the default): the runs of the bars of the tracks and
// the bars' own items alike.
void SetClearWholeRoom(bool on);
bool ClearsWholeRoom();
}  // namespace readroom
