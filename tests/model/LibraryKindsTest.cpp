// Every library kind the program has (spacing, drum map, expression, instrument, symbol map)
// through its file: a save reloads to the same bytes, a file of another kind is refused with
// message 10011 and leaves the entries, versions 2 and 17 read as the kind's own version, a save
// that cannot be written keeps the old file and the modified flag and says so, and seeded
// mutations of each kind's file are refused whole or read, saved and read again to the same
// bytes (ZEL_FUZZ_ITERATIONS, ZEL_FUZZ_SEED, ZEL_FUZZ_KEEP as docs/fuzzing.md tells).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChordLibSample.h"
#include "FuzzSupport.h"
#include "RecordTestSupport.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "libraries/AllotLib.h"
#include "model/ChordLib.h"
#include "libraries/DrumLib.h"
#include "libraries/ExprLib.h"
#include "model/GuitarLib.h"
#include "libraries/InstLib.h"
#include "libraries/SpacingTable.h"
#include "platform/FileNames.h"
#include "libraries/FontLib.h"
#include "platform/Port.h"
#include "support/Bytes.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct Kind {
    const char* tag;
    std::uint16_t version;
    std::function<std::unique_ptr<CLibrary>()> make;  // as start-up leaves it without a file
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"ZATL", 16, [] { return std::make_unique<CAllotLib>(); }},
        {"ZDML", 16,
         [] {
             auto lib = std::make_unique<CDrumLib>();
             lib->SetDefaultNames();
             return lib;
         }},
        {"ZELL", 32,
         [] {
             auto lib = std::make_unique<CExprLib>();
             lib->AddBuiltIns();
             return lib;
         }},
        {"ZLIL", 16,
         [] {
             auto lib = std::make_unique<CInstLib>();
             lib->BuildDefaults();
             return lib;
         }},
        {"FMAP", 16, [] { return std::make_unique<CFontLib>(); }},
        {"ZCSL", 16, [] { return chordtest::SampleChordLib(); }},
        {"ZLGU", 512, [] { return std::make_unique<CGuitarLib>(); }},
    };
    return kinds;
}

Bytes Image(CLibrary& lib) {
    Bytes b;
    EXPECT_TRUE(lib.MakeImage(b));
    return b;
}

// Paths here are in the program's code page, as the library folder's is.
bool Load(CLibrary& lib, const std::string& path) {
    FileSpec record;
    fw::CopyText(record.path, sizeof record.path, path);
    return lib.Load(record);
}

class LibraryKinds : public ::testing::Test {
protected:
    void SetUp() override { InitDrawing(); }
    void TearDown() override { CurrentSpacingTable() = BuiltInSpacingTable(); }
    std::string Path(const char* name) const { return dir.path() + "/" + name; }
    recordtest::CleanGlobals clean;
    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(LibraryKinds, EachKindSavesAndReloadsToTheSameBytes) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.tag);
        std::unique_ptr<CLibrary> lib = k.make();
        lib->SetModified(1);
        FileSpec record;
        fw::CopyText(record.name, sizeof record.name, std::string(k.tag) + ".lib");
        ASSERT_TRUE(lib->Save(record, false));
        EXPECT_FALSE(lib->IsModified());
        const Bytes saved = ReadBytes(CLibrary::FolderPath() + k.tag + ".lib");
        EXPECT_EQ(saved, Image(*lib));
        EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), k.tag);
        // The guitar-frame library writes its version big-endian, the others little-endian.
        const bool bigEndian = std::strcmp(k.tag, "ZLGU") == 0;
        EXPECT_EQ(bigEndian ? saved[4] << 8 | saved[5] : saved[4] | saved[5] << 8, k.version);
        std::unique_ptr<CLibrary> back = k.make();
        back->RemoveAllItems();
        ASSERT_TRUE(Load(*back, CLibrary::FolderPath() + k.tag + ".lib"));
        EXPECT_EQ(back->GetCount(), lib->GetCount());
        EXPECT_EQ(Image(*back), saved);
    }
}

TEST_F(LibraryKinds, AFileOfAnotherKindIsRefusedWithTheEntriesKept) {
    for (const Kind& file : Kinds()) {
        const std::string path = Path("other.lib");
        WriteBytes(path, Image(*file.make()));
        for (const Kind& k : Kinds()) {
            if (std::strcmp(k.tag, file.tag) == 0) continue;
            SCOPED_TRACE(std::string(file.tag) + " into " + k.tag);
            std::unique_ptr<CLibrary> lib = k.make();
            const Bytes before = Image(*lib);
            fw::msgboxtest::Capture boxes;
            EXPECT_FALSE(Load(*lib, path));
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text).rfind("指定的库类型不对", 0), 0u);
            EXPECT_EQ(lib->GetTag(), CLibrary::Tag(*reinterpret_cast<const char(*)[5]>(k.tag)));
            EXPECT_EQ(Image(*lib), before);
        }
    }
}

TEST_F(LibraryKinds, Versions2And17ReadAndSaveAsTheKindsOwn) {
    for (const Kind& k : Kinds())
        for (const int version : {2, 17}) {
            // The guitar-frame library stores its version big-endian; its older files have a
            // form of their own (GuitarLibTest).
            if (std::strcmp(k.tag, "ZLGU") == 0) continue;
            SCOPED_TRACE(std::string(k.tag) + " version " + std::to_string(version));
            Bytes bytes = Image(*k.make());
            bytes[4] = std::uint8_t(version);
            bytes[5] = 0;
            WriteBytes(Path("old.lib"), bytes);
            std::unique_ptr<CLibrary> lib = k.make();
            ASSERT_TRUE(Load(*lib, Path("old.lib")));
            EXPECT_EQ(lib->GetVersion(), k.version);
            const Bytes again = Image(*lib);
            EXPECT_EQ(again[4] | again[5] << 8, k.version);
            bytes[4] = std::uint8_t(k.version);
            EXPECT_EQ(again, bytes);
        }
}

// A file size limit makes the write fail whoever runs the test.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &kept);
        previous = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = kept;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &kept);
        signal(SIGXFSZ, previous);
    }
    rlimit kept{};
    sighandler_t previous{};
};

TEST_F(LibraryKinds, ASaveThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
    CInstLib lib;
    ASSERT_TRUE(lib.BuildDefaults());
    FileSpec record;
    fw::CopyText(record.name, sizeof record.name, "Band.lib");
    ASSERT_TRUE(lib.Save(record, false));
    const std::string path = CLibrary::FolderPath() + "Band.lib";
    const Bytes old = ReadBytes(path);
    ASSERT_GT(old.size(), 20000u);

    lib.RemoveItem(0);
    ASSERT_TRUE(lib.IsModified());
    fw::msgboxtest::Capture boxes;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(lib.Save(record, false));
    }
    EXPECT_TRUE(lib.IsModified());
    EXPECT_EQ(ReadBytes(path), old);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(fw::ToUtf8(boxes.shown()[0].text).find("Band.lib"), std::string::npos);
    // Nothing but the file itself is left in the folder.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(fw::ToUtf8(CLibrary::FolderPath()))) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // With room again the save goes through.
    EXPECT_TRUE(lib.Save(record, false));
    EXPECT_FALSE(lib.IsModified());
    EXPECT_EQ(ReadBytes(path).size(), old.size() - sizeof(InstrumentDef));
}

// One mutant of a library file; the tag stays, so the library it belongs to reads it.
Bytes Mutate(const Bytes& seed, fuzztest::Random& r) {
    Bytes b = seed;
    const int edits = 1 + int(r.Below(4));
    for (int e = 0; e < edits && b.size() > 4; ++e) {
        const std::size_t at = 4 + r.Below(std::uint32_t(b.size() - 4));
        switch (r.Below(7)) {
        case 0: b[at] ^= std::uint8_t(1u << r.Below(8)); break;
        case 1: b[at] = std::uint8_t(r.Next()); break;
        case 2: {  // an edge value in a 16-bit word
            static const std::uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 34, 128, 5136, 358, 10, 64};
            const std::uint16_t v = edges[r.Below(std::size(edges))];
            if (at + 1 < b.size()) b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
            break;
        }
        case 3: {  // an edge value in a 32-bit word
            static const std::uint32_t edges[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 5136, 4096, 34};
            const std::uint32_t v = edges[r.Below(std::size(edges))];
            for (int i = 0; i < 4 && at + std::size_t(i) < b.size(); ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
            break;
        }
        case 4: b.resize(at); break;
        case 5: b.insert(b.begin() + std::ptrdiff_t(at), std::size_t(1 + r.Below(40)), std::uint8_t(r.Next())); break;
        default: {
            const std::size_t n = std::min<std::size_t>(1 + r.Below(200), b.size() - at);
            b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
            break;
        }
        }
    }
    return b;
}

// The rule: refused with the entries as they were, or read, saved, read and saved again to the
// first save's bytes. An empty string when it holds.
std::string CheckFile(const Kind& k, const Bytes& bytes, const std::string& path) {
    WriteBytes(path, bytes);
    std::unique_ptr<CLibrary> lib = k.make();
    const Bytes before = Image(*lib);
    fw::msgboxtest::Capture boxes;
    if (!Load(*lib, path)) return Image(*lib) == before ? "" : "refused but the entries changed";
    if (!boxes.shown().empty()) return "read with a message";
    const Bytes first = Image(*lib);
    WriteBytes(path, first);
    std::unique_ptr<CLibrary> again = k.make();
    if (!Load(*again, path)) return "its own save is refused";
    return Image(*again) == first ? "" : "the second save differs";
}

TEST_F(LibraryKinds, MutatedFilesAreRefusedWholeOrReadWhole) {
    const std::uint64_t iterations = fuzztest::EnvNumber("ZEL_FUZZ_ITERATIONS", 400);
    fuzztest::Random r(fuzztest::EnvNumber("ZEL_FUZZ_SEED", 20261211));
    const char* keep = std::getenv("ZEL_FUZZ_KEEP");
    for (const Kind& k : Kinds()) {
        std::unique_ptr<CLibrary> seedLib = k.make();
        // A smaller seed for the big kinds: a few entries are enough to reach every field.
        while (seedLib->GetCount() > 3 && std::strcmp(k.tag, "FMAP") != 0 && std::strcmp(k.tag, "ZDML") != 0)
            seedLib->RemoveItem(seedLib->GetCount() - 1);
        const Bytes seed = Image(*seedLib);
        for (std::uint64_t i = 0; i < iterations; ++i) {
            const Bytes mutant = Mutate(seed, r);
            const std::string fault = CheckFile(k, mutant, Path("mutant.lib"));
            if (fault.empty()) continue;
            ADD_FAILURE() << k.tag << " mutant " << i << ": " << fault;
            if (keep) WriteBytes(std::string(keep) + "/" + k.tag + "-" + std::to_string(i) + ".lib", mutant);
        }
    }
}

// Damaged files kept with the outcome each must have.
TEST_F(LibraryKinds, HostileFilesEndAsTheyMust) {
    const std::string folder = testsupport::TestDataPath("model/hostile-libraries");
    const struct {
        const char* file;
        const char* tag;
        bool loads;
    } rows[] = {
        {"negative-count.lib", "ZELL", false},
        {"byte-count-past-end.lib", "ZATL", false},
        {"count-times-size-overflows.lib", "ZLIL", false},
        {"font-block-cut.lib", "ZELL", false},
        {"trailing-bytes.lib", "ZDML", true},
        {"no-font-block.lib", "ZELL", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const Kind* kind = nullptr;
        for (const Kind& k : Kinds())
            if (std::strcmp(k.tag, row.tag) == 0) kind = &k;
        ASSERT_NE(kind, nullptr);
        std::unique_ptr<CLibrary> lib = kind->make();
        EXPECT_EQ(Load(*lib, folder + "/" + row.file), row.loads);
        EXPECT_EQ(CheckFile(*kind, ReadBytes(folder + "/" + row.file), Path("copy.lib")), "");
    }
}

}  // namespace
