// One running instance per user. The first instance holds an exclusive lock on a file in the
// user's runtime folder for its whole life; the kernel lets go of it when the process ends, by
// a crash or a kill too, so a dead instance never blocks the next start. Beside the lock the
// first instance listens on a local socket, through which a later instance asks it to bring its
// main window to the front and hands it the files named on its command line, before that later
// instance ends.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace fw {

// $XDG_RUNTIME_DIR, else a folder of the user's own under the system's temporary folder.
std::string RuntimeFolder();

class InstanceLock {
public:
    // A request carries at most this many bytes of file names; what lies beyond is dropped.
    static constexpr std::size_t kMaxRequestBytes = 1 << 20;

    // name: the file names in the runtime folder (name.lock, name.sock).
    explicit InstanceLock(std::string name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process is the first: it holds the lock from now on. False when another
    // holds it (or the lock file cannot be made, which is reported as another instance only
    // when the file exists and is locked; any other failure lets this process run).
    bool Acquire();
    bool Held() const { return fd_ >= 0; }

    // In the first instance: opens the socket; onRequest runs on the user-interface thread for
    // every request that arrives while the event loop runs (and from ServePending), with the
    // files the request names (UTF-8 paths as the later instance made them absolute; none when
    // it named no file).
    using RequestHandler = std::function<void(const std::vector<std::string>& files)>;
    void Listen(RequestHandler onRequest);
    // Serves the requests waiting on the socket now; returns how many there were.
    int ServePending();

    // In a later instance: asks the first to raise its window and to open files (none: only
    // the raise); true when the request was sent whole.
    bool HandToFirst(const std::vector<std::string>& files) const;

    // Acquire, or else HandToFirst. While the holder of the lock does not listen yet (its
    // start-up has not made its window) the request is tried again until `wait` has passed;
    // should the holder end meanwhile, this process takes the lock. True when this process is
    // the first; false when the request was handed over or could not be within `wait`.
    bool AcquireOrHandOver(const std::vector<std::string>& files, std::chrono::milliseconds wait);

private:
    std::string lockPath_;
    std::string socketPath_;
    int fd_ = -1;
    int listenFd_ = -1;
    RequestHandler onRequest_;
    struct Notifier;
    Notifier* notifier_ = nullptr;
};

// The request's bytes for files, and the files of a request's bytes (each name ends with a zero
// byte; an unended last name is dropped).
std::string EncodeInstanceRequest(const std::vector<std::string>& files);
std::vector<std::string> DecodeInstanceRequest(const std::string& bytes);

}  // namespace fw
