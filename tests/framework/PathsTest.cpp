// Where an installed program finds its data (beside its own folder, wherever the prefix was
// moved) and the system's data folders that hold installed desktop entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Paths.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

TEST(PathsTest, AnInstalledProgramsDataLiesInItsPrefixsShareFolder) {
    testsupport::TempDir dir;
    const std::string prefix = dir.path() + "/moved prefix";
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/zelmarin");
    fs::create_directories(dir.path() + "/build");
    struct Case {
        std::string programFolder, want;
    } cases[] = {
        {prefix + "/bin", prefix + "/share/zelmarin"},
        {prefix + "/bin/", prefix + "/share/zelmarin"},
        {prefix + "/./bin", prefix + "/share/zelmarin"},
        // A build folder has no install beside it; nor has a relative or empty folder.
        {dir.path() + "/build", ""},
        {"bin", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::InstalledDataFolderBeside(c.programFolder), c.want) << c.programFolder;
    // A file where the data folder should be is no data folder.
    fs::remove(prefix + "/share/zelmarin");
    std::FILE* f = std::fopen((prefix + "/share/zelmarin").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(fw::InstalledDataFolderBeside(prefix + "/bin"), "");
}

TEST(PathsTest, TheSystemsDataFoldersAreTheAbsoluteOnesNamedElseTheDefaults) {
    const char* saved = std::getenv("XDG_DATA_DIRS");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_DIRS", "relative:/opt/share/::/usr/share///", 1);
    EXPECT_EQ(fw::DataDirs(), (std::vector<std::string>{"/opt/share", "/usr/share"}));
    ::setenv("XDG_DATA_DIRS", "relative", 1);
    EXPECT_EQ(fw::DataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(fw::DataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    if (saved) ::setenv("XDG_DATA_DIRS", keep.c_str(), 1);
}

}  // namespace
