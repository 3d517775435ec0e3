// Compressed MusicXML (".mxl"): a zip container whose META-INF/container.xml names the score's
// root file. The container is read from its image in memory, never written out: the central
// directory is checked whole (every member inside the file, no name that leads outside the
// container), and only the two members needed are unpacked (stored or deflated, zlib's raw
// inflate), each bounded by the size the directory gives and by kMaxMxlMember, and checked
// against its CRC-32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/ImportOutcome.h"

namespace formats {

// No member is unpacked to more than this (the size of the largest file the importers read).
constexpr std::uint64_t kMaxMxlMember = 64u * 1024 * 1024;

// Unpacks the root file of an .mxl image into `root`: the first root file of the container
// whose media type is MusicXML (one that gives none counts as MusicXML), else its first root
// file. A refusal (101) names the problem, the member (numbered from 1 in the directory's order)
// and the byte of the container where it lies; `root` is then empty.
ImportOutcome ReadMxlRootFile(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& root);

}  // namespace formats
