// The program around the instrument manager's dialogs as tests give it: output ports by name,
// the messages shown (code page) and how often the definitions were said to change.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InstrMgr/HostApp.h"

namespace instrtest {

class FakeHost : public IInstrMgrHostApp {
public:
    std::vector<std::string> ports;
    std::vector<std::string> messages;
    int changes = 0;
    int GetOutputPortCount() override { return int(ports.size()); }
    std::string GetOutputPortName(int index) override { return ports[std::size_t(index)]; }
    void ShowStatus(const char*, ...) override {}
    void ShowMessage(const char* text) override { messages.emplace_back(text); }
    void OnInstrumentsChanged() override { ++changes; }
};

// A file's bytes (empty when it cannot be read).
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace instrtest
