// Other programs: found on the search path as the shell finds them, run with their arguments,
// their exit status given back, and killed when they outlast their deadline.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/File.h"
#include "framework/Programs.h"
#include "support/TempHome.h"

namespace {

// A shell script in folder, executable unless asked otherwise; its path.
std::string Script(const std::string& folder, const std::string& name, const std::string& body, bool executable = true) {
    const std::string path = folder + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the script is whole on
    // disk before it is run. Linux refuses to run a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
}

// Sets PATH for one scope and puts the earlier value back at its end. Objects may nest: each saves
// the value it finds, and they are undone in reverse order.
class SearchPath {
public:
    explicit SearchPath(const std::string& value) {
        if (const char* v = std::getenv("PATH")) saved_ = v;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~SearchPath() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(ProgramsTest, AProgramIsFoundInTheFirstFolderOfTheSearchPathThatHoldsIt) {
    testsupport::TempDir one, two;
    const std::string inOne = Script(one.path(), "tool", "exit 0");
    Script(two.path(), "tool", "exit 0");
    // This copy cannot be executed, so the search has to go on to the second folder.
    Script(one.path(), "plain-file", "exit 0", false);
    Script(two.path(), "plain-file", "exit 0");
    std::filesystem::create_directory(one.path() + "/folder");
    // Relative and empty entries (the working folder) are never searched.
    SearchPath path("relative::" + one.path() + ":" + two.path());
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    // This folder holds an executable tool, so a search that took the empty entry for the working
    // folder would stop here before reaching the first folder.
    std::filesystem::current_path(two.path());
    struct Case {
        const char* name;
        std::string want;
    } cases[] = {
        {"tool", inOne},
        {"plain-file", two.path() + "/plain-file"},
        {"folder", ""},
        {"missing", ""},
        {"sub/tool", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fw::FindProgramOnPath(c.name), c.want) << c.name;
    SearchPath onlyRelative("relative:.");
    EXPECT_EQ(fw::FindProgramOnPath("tool"), "") << "the working folder holds one, but is not searched";
    std::filesystem::current_path(workingFolder);
}

TEST(ProgramsTest, AProgramRunsWithItsArgumentsAndGivesItsExitStatus) {
    testsupport::TempDir dir;
    const std::string log = dir.path() + "/args.txt";
    // The quoted "$@" keeps an argument with spaces whole, and the brackets would show a split
    // one. Status 3 differs from both success and the -1 for failure.
    const std::string echo = Script(dir.path(), "echo-args", "for a in \"$@\"; do echo \"[$a]\" >> '" + log + "'; done; exit 3");
    EXPECT_EQ(fw::RunProgramAndWait(echo, {"-q", "/a folder/with space", "乐谱"}, std::chrono::minutes(2)), 3);
    std::string written;
    ASSERT_TRUE(fw::ReadWholeFile(log, written));
    EXPECT_EQ(written, "[-q]\n[/a folder/with space]\n[乐谱]\n");
    EXPECT_EQ(fw::RunProgramAndWait(Script(dir.path(), "fine", "exit 0"), {}, std::chrono::minutes(2)), 0);
    EXPECT_EQ(fw::RunProgramAndWait(dir.path() + "/missing", {}, std::chrono::minutes(2)), -1);
    // $$ is the shell's own process number. Ended by a signal, the script has no exit status, so
    // the result is -1, as for a missing program.
    EXPECT_EQ(fw::RunProgramAndWait(Script(dir.path(), "killed", "kill -9 $$"), {}, std::chrono::minutes(2)), -1);
}

TEST(ProgramsTest, AProgramThatOutlastsItsDeadlineIsKilled) {
    testsupport::TempDir dir;
    // With exec the sleep replaces the shell, so the process killed is the sleep itself and no
    // child is left running.
    const std::string slow = Script(dir.path(), "slow", "exec sleep 600");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fw::RunProgramAndWait(slow, {}, std::chrono::milliseconds(200)), -1);
    // Half of the script's 600 seconds: ample for a slow machine, yet less than waiting for the
    // sleep would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300)) << "killed, not waited for";
}

}  // namespace
