#include "app/AppStandIns.h"

std::vector<std::string>& StandInCalls() {
    static std::vector<std::string> calls;
    return calls;
}

bool RunPreferencesSheet() {
    StandInCalls().push_back("Preferences");
    return false;
}
void ShowVSTWindow() { StandInCalls().push_back("VSTWindow"); }
