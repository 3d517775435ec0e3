/*
 * Works out the folders for settings, state and data from environment variables, and the program's
 * own place from /proc/self/exe. The per-user folders share one lookup that falls back to a folder
 * under the home directory; the system lists share a parser whose empty result brings in the
 * defaults. The installed data folder is settled in order: the environment override, the folder
 * beside the running program, the path fixed at build time. No folder is created here.
 */
#include "framework/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#ifndef ZEL_DEFAULT_DATA_DIR
#define ZEL_DEFAULT_DATA_DIR "/usr/share/zelmarin"
#endif
// Where an install puts the data folder, seen from the folder of the programs.
#ifndef ZEL_DATA_DIR_FROM_BIN
#define ZEL_DATA_DIR_FROM_BIN "../share/zelmarin"
#endif

namespace fw {
namespace {

std::string homeDir() {
    const char* h = std::getenv("HOME");
    return (h && *h) ? std::string(h) : std::string("/tmp");
}

// A relative value counts as unset. The fallback is appended as it stands, so it must begin with a
// slash: HOME=/home/u with "/.config" gives /home/u/.config.
std::string xdg(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return v;
    return homeDir() + fallback;
}

// The absolute folders of a colon-separated list, without trailing slashes.
std::vector<std::string> absoluteFoldersOf(const char* var) {
    std::vector<std::string> dirs;
    const char* v = std::getenv(var);
    std::string all = v ? v : "";
    std::size_t pos = 0;
    // The test is <= so that an empty piece at the end is still visited and then dropped; pos ends
    // at size + 1. "/a/:b:/c" gives /a and /c.
    while (pos <= all.size()) {
        std::size_t colon = all.find(':', pos);
        if (colon == std::string::npos) colon = all.size();
        std::string dir = all.substr(pos, colon - pos);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        pos = colon + 1;
    }
    return dirs;
}

}  // namespace

std::string ConfigHome() { return xdg("XDG_CONFIG_HOME", "/.config"); }
std::string StateHome() { return xdg("XDG_STATE_HOME", "/.local/state"); }
std::string DataHome() { return xdg("XDG_DATA_HOME", "/.local/share"); }

std::vector<std::string> ConfigDirs() {
    std::vector<std::string> dirs = absoluteFoldersOf("XDG_CONFIG_DIRS");
    if (dirs.empty()) dirs.push_back("/etc/xdg");
    return dirs;
}

std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs = absoluteFoldersOf("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

std::string UserDataFolder() { return DataHome() + "/Harrowick/Zelmarin"; }

std::string InstalledDataFolderBeside(const std::string& programFolder) {
    if (programFolder.empty() || programFolder[0] != '/') return {};
    // The ".." is resolved in the text alone, without following links: /opt/z/bin gives
    // /opt/z/share/zelmarin.
    std::string folder = (std::filesystem::path(programFolder) / ZEL_DATA_DIR_FROM_BIN).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return folder;
}

std::string InstalledDataFolder() {
    const char* v = std::getenv("ZEL_DATA_DIR");
    // The override is taken as given, with no look at the disk.
    if (v && *v) return v;
    // The program's place does not change while it runs: looked at once.
    static const std::string beside = InstalledDataFolderBeside(ExecutableFolder());
    if (!beside.empty()) return beside;
    return ZEL_DEFAULT_DATA_DIR;
}

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating null, so the count gives the length.
    return std::string(buf, std::size_t(n));
}

std::string ExecutableFolder() {
    std::string p = ExecutablePath();
    std::size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

}  // namespace fw
