/*
 * Lets one process per name hold a file lock and receives the file lists of later ones over a Unix
 * socket beside it. The first instance calls Acquire and then Listen, which does nothing without
 * the lock; a Qt notifier then runs ServePending, which decodes each request for the handler. A
 * later instance fails to get the lock and sends its list through HandToFirst. AcquireOrHandOver
 * joins both attempts in a timed retry.
 */
#include "framework/SingleInstance.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace fw {

struct InstanceLock::Notifier {
    QSocketNotifier socket;
    // The callback keeps a bare owner pointer, so the notifier must not outlive its InstanceLock.
    Notifier(int fd, InstanceLock* owner) : socket(fd, QSocketNotifier::Read) {
        QObject::connect(&socket, &QSocketNotifier::activated, [owner] { owner->ServePending(); });
    }
};

std::string RuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir) return dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelmarin-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

InstanceLock::InstanceLock(std::string name) {
    const std::string folder = RuntimeFolder();
    lockPath_ = folder + "/" + name + ".lock";
    socketPath_ = folder + "/" + name + ".sock";
}

InstanceLock::~InstanceLock() {
    // The order matters: the notifier goes before the descriptor it watches is closed, and the
    // socket file is removed while the lock is still held, so a successor's new socket cannot be
    // deleted.
    delete notifier_;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

bool InstanceLock::Acquire() {
    if (fd_ >= 0) return true;
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no lock to be had: nothing to say another instance runs
    // The lock belongs to the open descriptor, not to the file's existence, so a lock file left on
    // disk does not block the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close can change it. Failures other than a held lock return true
        // with fd_ still -1, so Listen will not open a socket.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Listen(RequestHandler onRequest) {
    // Stored before the early return, so a second call replaces the handler even when already
    // listening.
    onRequest_ = std::move(onRequest);
    if (listenFd_ >= 0 || fd_ < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since strcpy also writes the ending zero.
    if (socketPath_.size() >= sizeof addr.sun_path) return;
    std::strcpy(addr.sun_path, socketPath_.c_str());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return;
    ::unlink(socketPath_.c_str());  // left by an instance that died; we hold the lock now
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0) {
        ::close(s);
        return;
    }
    listenFd_ = s;
    notifier_ = new Notifier(s, this);
}

namespace {

// What a connected later instance sent, up to its end of the stream. The sender writes its whole
// request at once and closes; one that stalls is given up after a few seconds.
std::string ReadWholeRequest(int connection) {
    timeval patience{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        // The timeout applies to each read; when it expires, read returns -1 and the bytes
        // received so far are still returned.
        const ssize_t n = ::read(connection, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Cannot wrap below zero, because the loop ends once the limit is reached. With 100 bytes
        // of room, a 4096-byte chunk adds only 100.
        const std::size_t room = InstanceLock::kMaxRequestBytes - bytes.size();
        bytes.append(chunk, std::min(std::size_t(n), room));
        if (bytes.size() >= InstanceLock::kMaxRequestBytes) break;
    }
    return bytes;
}

bool SendWholeRequest(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed receiver into an error return; otherwise SIGPIPE could end
        // the process. A short send resumes at done.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

int InstanceLock::ServePending() {
    if (listenFd_ < 0) return 0;
    int served = 0;
    for (;;) {
        // The listening socket is non-blocking, so accept4 fails once the queue is empty and ends
        // the loop. The accepted connection is blocking, which lets the read timeout work.
        const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        const std::vector<std::string> files = DecodeInstanceRequest(ReadWholeRequest(c));
        ::close(c);
        ++served;
        // A request without files still reaches the handler, with an empty list.
        if (onRequest_) onRequest_(files);
    }
    return served;
}

bool InstanceLock::HandToFirst(const std::vector<std::string>& files) const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, socketPath_.c_str());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool sent = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (sent) sent = SendWholeRequest(s, EncodeInstanceRequest(files));
    ::close(s);
    return sent;
}

// Retrying covers a first instance that holds the lock but is not listening yet, and one that
// exits meanwhile, whose lock this process then takes. Both are tried at least once, even with a
// zero wait. False means either handed over or out of time.
bool InstanceLock::AcquireOrHandOver(const std::vector<std::string>& files, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (Acquire()) return true;
        if (HandToFirst(files)) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends each name with a zero byte: "a", "" and "b" become the four bytes a, 0, b, 0.
std::string EncodeInstanceRequest(const std::vector<std::string>& files) {
    std::string bytes;
    for (const std::string& f : files) {
        // A name holds no zero byte; the part before one would name another file.
        if (f.empty() || f.find('\0') != std::string::npos) continue;
        bytes += f;
        bytes += '\0';
    }
    return bytes;
}

std::vector<std::string> DecodeInstanceRequest(const std::string& bytes) {
    std::vector<std::string> files;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find('\0', start);
        // A tail without its zero byte is dropped, so a request cut off midway yields no shortened
        // name.
        if (end == std::string::npos) break;
        if (end > start) files.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

}  // namespace fw
