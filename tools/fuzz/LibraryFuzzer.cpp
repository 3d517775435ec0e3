// libFuzzer entry for the user library files: each input is read, as a .lib file, by the
// library whose type tag it starts with (spacing, chord, drum map, expression, instrument,
// guitar frame, symbol map). A refused file must leave the library's entries as they were; a
// file that loads must save, load into a new library and save again to the same bytes. A
// broken rule traps, so the fuzzer keeps the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/Gdi.h"
#include "framework/CodePage.h"
#include "model/ChordLib.h"
#include "libraries/AllotLib.h"
#include "libraries/DrumLib.h"
#include "libraries/ExprLib.h"
#include "model/GuitarLib.h"
#include "libraries/InstLib.h"
#include "platform/FileNames.h"
#include "libraries/FontLib.h"
#include "platform/Port.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::unique_ptr<CLibrary> MakeLibrary(const std::uint8_t* tag) {
    if (std::memcmp(tag, "ZATL", 4) == 0) return std::make_unique<CAllotLib>();
    if (std::memcmp(tag, "ZDML", 4) == 0) return std::make_unique<CDrumLib>();
    if (std::memcmp(tag, "ZELL", 4) == 0) return std::make_unique<CExprLib>();
    if (std::memcmp(tag, "ZLIL", 4) == 0) return std::make_unique<CInstLib>();
    if (std::memcmp(tag, "FMAP", 4) == 0) return std::make_unique<CFontLib>();
    if (std::memcmp(tag, "ZCSL", 4) == 0) return std::make_unique<CChordLib>();
    if (std::memcmp(tag, "ZLGU", 4) == 0) return std::make_unique<CGuitarLib>();
    return nullptr;
}

bool WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool LoadBytes(CLibrary& lib, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    Check(WriteAll(path, bytes));
    FileSpec record;
    fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
    return lib.Load(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        fw::EnsureGraphics();
        InitDrawing();
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/zel-library-" + std::to_string(getpid()) + ".lib";
    }();
    if (size < 4) return 0;
    std::unique_ptr<CLibrary> lib = MakeLibrary(data);
    if (!lib) return 0;
    std::vector<std::uint8_t> before;
    Check(lib->MakeImage(before));
    if (!LoadBytes(*lib, path, std::vector<std::uint8_t>(data, data + size))) {
        std::vector<std::uint8_t> after;
        Check(lib->MakeImage(after) && after == before);
        return 0;
    }
    std::vector<std::uint8_t> first, second;
    Check(lib->MakeImage(first));
    std::unique_ptr<CLibrary> again = MakeLibrary(data);
    Check(LoadBytes(*again, path, first));
    Check(again->MakeImage(second) && second == first);
    return 0;
}
