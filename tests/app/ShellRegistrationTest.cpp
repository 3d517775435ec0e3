// The desktop's entry, file types and icons that start-up writes into the user's data home when
// no system install provides them: the entry names the running program (quoted where its path
// asks for it) and offers no printing; each file is written once and left alone while it is as
// it should be; the databases are refreshed only for what was written; failures are lines for
// the debug log and never throw.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "framework/File.h"
#include "framework/Paths.h"
#include "platform/DebugLog.h"
#include "platform/PlatformGlobals.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            saved_ = v;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue() {
        if (had_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

std::string WholeFile(const std::string& path) {
    std::string bytes;
    fw::ReadWholeFile(path, bytes);
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// A file's identity and time: a file left alone keeps both.
struct Stamp {
    ino_t inode = 0;
    long long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

const std::vector<std::string> kPlaces = {
    "applications/zelmarin.desktop",
    "mime/packages/zelmarin.xml",
    "icons/hicolor/scalable/apps/zelmarin.svg",
    "icons/hicolor/scalable/mimetypes/application-x-zelmarin-score.svg",
};

class ShellRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatformGlobals();
        WriteTools();
    }
    void WriteTools() {
        // Stand-ins of the desktop's database tools: each writes its name and arguments to a log
        // and, unless it fails, its cache into the folder it is given last, as the tools do.
        const char* stand[][2] = {{"update-desktop-database", "mimeinfo.cache"},
                                  {"update-mime-database", "mime.cache"},
                                  {"gtk-update-icon-cache", "icon-theme.cache"}};
        for (const auto& [tool, cache] : stand) {
            const std::string path = tools.path() + "/" + tool;
            std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> '" << toolLog() << "'\n"
                                << (failing == tool ? "exit 2\n" : "for last; do :; done\ntouch \"$last/" + std::string(cache) + "\"\n");
            fs::permissions(path, fs::perms::owner_all);
        }
    }
    void TearDown() override { ResetPlatformGlobals(); }
    std::string toolLog() const { return tools.path() + "/calls.log"; }
    std::vector<std::string> toolCalls() const { return Lines(WholeFile(toolLog())); }
    std::vector<shellreg::File> Files(const std::string& program = "/opt/zel/bin/zelmarin") {
        std::vector<shellreg::File> files;
        std::string error;
        EXPECT_TRUE(shellreg::MakeFiles(fw::InstalledDataFolder(), program, &files, &error)) << error;
        return files;
    }

    testsupport::TempHome home;
    testsupport::TempDir tools;
    std::string failing;
    EnvironmentValue path{"PATH", tools.path() + ":/usr/bin:/bin"};
};

TEST_F(ShellRegistrationTest, TheEntryStartsTheProgramByItsPathQuotedWhereItMustBe) {
    struct Case {
        std::string program, codes, want;
    } cases[] = {
        {"/opt/zel/bin/zelmarin", "%F", "/opt/zel/bin/zelmarin %F"},
        {"/home/李/bin/zelmarin", "%F", "/home/李/bin/zelmarin %F"},
        {"/home/me/my apps/zelmarin", "%F", "\"/home/me/my apps/zelmarin\" %F"},
        // Inside quotes ", `, $ and \ are escaped by a backslash, which the entry's own string
        // escape doubles once more; a percent sign is doubled, or it would start a field code.
        {"/a\"b/zelmarin", "%F", "\"/a\\\\\"b/zelmarin\" %F"},
        {"/a$b/`c`/zelmarin", "", "\"/a\\\\$b/\\\\`c\\\\`/zelmarin\""},
        {"/a\\b/zelmarin", "%f", "\"/a\\\\\\\\b/zelmarin\" %f"},
        {"/100%/zelmarin", "%F", "/100%%/zelmarin %F"},
        {"/a b%/zelmarin", "%F", "\"/a b%%/zelmarin\" %F"},
        {"/a\nb/zelmarin", "%F", ""},
        {"", "%F", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shellreg::ExecValue(c.program, c.codes), c.want) << c.program;
}

TEST_F(ShellRegistrationTest, TheFilesAreTheDataFoldersWithTheEntryNamingTheProgramAndNoPrinting) {
    const std::string data = fw::InstalledDataFolder() + "/desktop";
    const std::vector<shellreg::File> files = Files("/opt/my apps/bin/zelmarin");
    ASSERT_EQ(files.size(), kPlaces.size());
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].place, kPlaces[i]);
    EXPECT_EQ(files[1].bytes, WholeFile(data + "/zelmarin.xml"));
    EXPECT_EQ(files[2].bytes, WholeFile(data + "/icons/zelmarin.svg"));
    EXPECT_EQ(files[3].bytes, WholeFile(data + "/icons/application-x-zelmarin-score.svg"));
    // The entry is the data folder's, but for the two keys that name the program.
    const std::vector<std::string> entry = Lines(files[0].bytes), source = Lines(WholeFile(data + "/zelmarin.desktop"));
    ASSERT_EQ(entry.size(), source.size());
    int named = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (source[i] == "Exec=zelmarin %F") {
            EXPECT_EQ(entry[i], "Exec=\"/opt/my apps/bin/zelmarin\" %F");
            ++named;
        } else if (source[i] == "TryExec=zelmarin") {
            EXPECT_EQ(entry[i], "TryExec=/opt/my apps/bin/zelmarin");
            ++named;
        } else {
            EXPECT_EQ(entry[i], source[i]);
        }
        // The shell's printing verbs have no form here: no actions, no printing command.
        EXPECT_EQ(entry[i].find("Actions"), std::string::npos) << entry[i];
        EXPECT_EQ(entry[i].find("print"), std::string::npos) << entry[i];
    }
    EXPECT_EQ(named, 2);
    EXPECT_NE(files[0].bytes.find("MimeType=application/x-zelmarin-score;"), std::string::npos);
}

TEST_F(ShellRegistrationTest, FilesAreWrittenOnceAndLeftAloneWhileTheyAreAsTheyShouldBe) {
    const std::vector<shellreg::File> files = Files();
    shellreg::Outcome first = shellreg::Install(home.data(), files);
    EXPECT_EQ(first.written, kPlaces);
    EXPECT_TRUE(first.failures.empty());
    for (const shellreg::File& f : files) EXPECT_EQ(WholeFile(home.data() + "/" + f.place), f.bytes) << f.place;
    // Each database is refreshed once, for the folder written; the icon theme keeps no cache.
    EXPECT_EQ(toolCalls(), (std::vector<std::string>{"update-desktop-database -q " + home.data() + "/applications",
                                                     "update-mime-database " + home.data() + "/mime"}));
    std::map<std::string, Stamp> stamps;
    for (const std::string& place : kPlaces) stamps[place] = StampOf(home.data() + "/" + place);

    // The next start: nothing written, nothing refreshed, every file the very same.
    shellreg::Outcome second = shellreg::Install(home.data(), files);
    EXPECT_TRUE(second.written.empty());
    EXPECT_TRUE(second.failures.empty());
    EXPECT_EQ(toolCalls().size(), 2u);
    for (const std::string& place : kPlaces) EXPECT_EQ(StampOf(home.data() + "/" + place), stamps[place]) << place;

    // A changed icon is written again alone, and the theme's cache made anew where it has one.
    fw::WriteFileAtomic(home.data() + "/" + kPlaces[2], std::string("<svg/>"));
    std::ofstream(home.data() + "/icons/hicolor/icon-theme.cache") << "cache";
    shellreg::Outcome third = shellreg::Install(home.data(), files);
    EXPECT_EQ(third.written, std::vector<std::string>{kPlaces[2]});
    EXPECT_EQ(WholeFile(home.data() + "/" + kPlaces[2]), files[2].bytes);
    EXPECT_EQ(toolCalls().back(), "gtk-update-icon-cache -q -t -f " + home.data() + "/icons/hicolor");
    EXPECT_EQ(toolCalls().size(), 3u);
    EXPECT_EQ(StampOf(home.data() + "/" + kPlaces[0]), stamps[kPlaces[0]]);
}

// Files an install copied into the data home are as they should be, but the databases were never
// made from them: they are made, once.
TEST_F(ShellRegistrationTest, ADatabaseWithoutItsCacheOrWithAnOlderOneIsMadeAnew) {
    const std::vector<shellreg::File> files = Files();
    for (const shellreg::File& f : files) {
        fs::create_directories(fs::path(home.data() + "/" + f.place).parent_path());
        fw::WriteFileAtomic(home.data() + "/" + f.place, f.bytes);
    }
    shellreg::Outcome outcome = shellreg::Install(home.data(), files);
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(toolCalls(), (std::vector<std::string>{"update-desktop-database -q " + home.data() + "/applications",
                                                     "update-mime-database " + home.data() + "/mime"}));
    shellreg::Install(home.data(), files);
    EXPECT_EQ(toolCalls().size(), 2u) << "the caches are newer now";
    // A cache older than the entry: made anew. (Two writes in a row may share a clock tick, so the
    // cache is dated a second before the entry.)
    const std::string cache = home.data() + "/applications/mimeinfo.cache";
    fw::WriteFileAtomic(cache, std::string("[MIME Cache]\n"));
    fw::WriteFileAtomic(home.data() + "/" + kPlaces[0], files[0].bytes);
    fs::last_write_time(cache, fs::last_write_time(home.data() + "/" + kPlaces[0]) - std::chrono::seconds(1));
    shellreg::Install(home.data(), files);
    EXPECT_EQ(toolCalls().size(), 3u);
    EXPECT_EQ(toolCalls().back(), "update-desktop-database -q " + home.data() + "/applications");
}

TEST_F(ShellRegistrationTest, AFailingToolOrFolderIsReportedAndTheRestIsDone) {
    failing = "update-mime-database";
    WriteTools();
    // A file stands where the entries' folder should be.
    std::ofstream(home.data() + "/applications") << "not a folder";
    const shellreg::Outcome outcome = shellreg::Install(home.data(), Files());
    EXPECT_EQ(outcome.written, (std::vector<std::string>{kPlaces[1], kPlaces[2], kPlaces[3]}));
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].rfind("cannot write " + home.data() + "/applications/zelmarin.desktop: ", 0), 0u)
        << outcome.failures[0];
    EXPECT_EQ(outcome.failures[1], "update-mime-database ended with status 2");
    // The entries' database is not refreshed for an entry that was not written.
    EXPECT_EQ(toolCalls(), std::vector<std::string>{"update-mime-database " + home.data() + "/mime"});
}

TEST_F(ShellRegistrationTest, WithoutTheToolsTheFilesAreWrittenAll) {
    EnvironmentValue noTools("PATH", home.root() + "/no-such-folder");
    const shellreg::Outcome outcome = shellreg::Install(home.data(), Files());
    EXPECT_EQ(outcome.written, kPlaces);
    EXPECT_TRUE(outcome.failures.empty());
}

TEST_F(ShellRegistrationTest, TheStartUpStepWritesNothingUnderASystemInstallAndLogsWhatFails) {
    g_platform.debugLog = 1;
    StartLog("Application");
    // A system install's entry on the system's data path: the user's data home stays empty.
    testsupport::TempDir system;
    fs::create_directories(system.path() + "/applications");
    std::ofstream(system.path() + "/applications/zelmarin.desktop") << "[Desktop Entry]\n";
    {
        EnvironmentValue dirs("XDG_DATA_DIRS", home.root() + "/elsewhere:" + system.path());
        EXPECT_TRUE(shellreg::SystemInstallPresent());
        shellreg::RegisterProgram("/opt/zel/bin/zelmarin");
        EXPECT_TRUE(fs::is_empty(home.data()));
    }
    // None: written from the installed data folder, into the data home.
    EnvironmentValue dirs("XDG_DATA_DIRS", home.root() + "/elsewhere");
    EXPECT_FALSE(shellreg::SystemInstallPresent());
    shellreg::RegisterProgram("/opt/zel/bin/zelmarin");
    EXPECT_NE(WholeFile(home.data() + "/applications/zelmarin.desktop").find("\nExec=/opt/zel/bin/zelmarin %F\n"),
              std::string::npos);
    // A data folder without the desktop's files: the failure is a line of the debug log.
    testsupport::TempDir emptyData;
    EnvironmentValue data("ZEL_DATA_DIR", emptyData.path());
    shellreg::RegisterProgram("/opt/zel/bin/zelmarin");
    EXPECT_EQ(Lines(WholeFile(home.state() + "/Harrowick/Zelmarin.log")),
              (std::vector<std::string>{"Opening Application",
                                        "Shell registration: cannot read " + emptyData.path() + "/desktop/zelmarin.desktop"}));
}

}  // namespace
