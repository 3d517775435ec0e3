/*
 * Finds an executable in the folders of PATH and runs a program as a child process with its three
 * standard streams on /dev/null. The runner does no search of its own, so a bare name has to go
 * through the finder first. The wait polls the child instead of blocking, which is what lets it
 * keep a deadline.
 */
#include "framework/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace fw {

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t colon = all.find(':', pos);
        if (colon == std::string::npos) colon = all.size();
        const std::string folder = all.substr(pos, colon - pos);
        pos = colon + 1;
        // An empty entry is the working folder, which a program started from a file manager
        // should never search.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        // A folder can pass the X_OK test too, so the regular-file test is what keeps a folder of
        // that name out.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::milliseconds deadline) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;

    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        // The child is asked before the clock, so one that has already ended gives its status even
        // when the deadline has passed.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            // Collects the killed child so that no zombie stays behind; a signal that interrupts
            // the wait starts it again.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace fw
