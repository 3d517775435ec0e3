// libFuzzer entry for the software instruments' device definitions and the sample player's
// sound sets: each input is read as a definition file, every question asked of it, and as a
// sound set (tests/audio/DeviceDefsFuzzCheck.h). A broken
// rule traps, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>

#include "audio/DeviceDefsFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!devfuzz::Check(text).empty() || !devfuzz::CheckSoundSet(text).empty()) __builtin_trap();
    return 0;
}
