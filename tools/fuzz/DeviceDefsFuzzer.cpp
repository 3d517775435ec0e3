// libFuzzer entry for the software instruments' device definitions: each input is read as a
// definition file and every question asked of it (tests/audio/DeviceDefsFuzzCheck.h). A broken
// rule traps, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>

#include "audio/DeviceDefsFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!devfuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
    return 0;
}
