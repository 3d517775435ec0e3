// libFuzzer entry for the instrument definition readers: each input is read as an .INS file
// and as INSTRMAP.INI; what was read must write, read back and write again to the same text
// (tests/InstrMgr/InsFuzzCheck.h). A broken rule traps, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>

#include "InstrMgr/InsFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!insfuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
    return 0;
}
