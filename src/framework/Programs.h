// Other programs of the system: found on the search path, started and waited for.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace fw {

// The path of an executable file of that name in a folder of $PATH, the first found; "" when
// there is none (or the name holds a "/").
std::string FindProgramOnPath(const std::string& name);

// Runs program (a path) with args, with an empty standard input and its output dropped, and
// waits for it to end at most `deadline` (then it is killed). Its exit status; -1 when it could
// not be started, did not end in time or ended by a signal.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds deadline);

}  // namespace fw
