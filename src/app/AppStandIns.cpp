/*
 * Keeps one process-wide list of call names, which ShowVSTWindow appends to.
 */
#include "app/AppStandIns.h"

std::vector<std::string>& StandInCalls() {
    static std::vector<std::string> calls;
    return calls;
}

void ShowVSTWindow() { StandInCalls().push_back("VSTWindow"); }
