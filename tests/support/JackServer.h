// A JACK server of a test's own on the dummy back end, for the tests that send through real
// JACK ports.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

extern char** environ;

namespace testsupport {

// A JACK server of this test's own, on the dummy back end, under a name no other run uses.
// JACK servers share one registry in shared memory, and two starting at once may fail each
// other: test runs on one machine (another build's tests, say) take turns through a lock file.
class JackServer {
public:
    JackServer() : name_("zeltest-" + std::to_string(::getpid())) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string lockPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltest-jackd.lock";
        lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        // A client that a loaded machine holds up for a while is waited for, not dropped (jackd drops
        // one that misses its cycle by half a second); in sync mode every cycle waits for every
        // client, so a reader held up never misses what a writer wrote in a cycle it skipped.
        const char* argv[] = {"jackd", "-n", name_.c_str(), "--no-realtime", "-S", "-t", "30000", "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JackServer() {
        // A client still open when its server goes may crash in its own thread: it closes first,
        // also when a failed check ended the test early.
        if (closeClients) closeClients();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (lock_ >= 0) ::close(lock_);  // the turn ends with the server
    }
    // Waits until the server answers (jack_wait, with a generous deadline).
    bool WaitUntilUp() {
        if (pid_ <= 0) return false;
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        std::string command = "jack_wait -s " + name_ + " -w -t 60 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Closes the test's JACK clients; run before the server stops.
    std::function<void()> closeClients;

private:
    std::string name_;
    pid_t pid_ = 0;
    int lock_ = -1;
};

}  // namespace testsupport
