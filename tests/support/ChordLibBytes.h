// The chord library's header and entries as one run of bytes, for tests that check a library is
// left exactly as it was.
#pragma once
#include <cstdint>
#include <vector>

#include "model/ChordLib.h"

namespace testsupport {

inline std::vector<std::uint8_t> ChordLibraryBytes(CChordLib& lib) {
    std::vector<std::uint8_t> all;
    const auto* h = reinterpret_cast<const std::uint8_t*>(&lib.GetHeader());
    all.insert(all.end(), h, h + sizeof(CChordLib::Header));
    for (int i = 0; i < lib.GetCount(); ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(lib.GetEntry(i));
        all.insert(all.end(), p, p + lib.GetEntry(i)->RecordSizeField());
    }
    return all;
}

}  // namespace testsupport
