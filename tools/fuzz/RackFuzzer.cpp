// libFuzzer entry for the plug-in rack's text and the other host's board and studio layouts:
// each input is read into the rack over a small engine and checked (tests/audio/RackFuzzCheck.h).
// A broken rule traps, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>

#include "audio/RackFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!rackfuzz::Check(text).empty()) __builtin_trap();
    return 0;
}
