#include "app/ShellRegistration.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/Paths.h"
#include "framework/Programs.h"
#include "platform/DebugLog.h"

namespace shellreg {
namespace {

// A database tool gets this long before start-up gives up on it.
constexpr std::chrono::seconds kDatabaseToolDeadline{20};

constexpr const char* kFileTypesPackage = "zelmarin.xml";
constexpr const char* kIconThemeFolder = "icons/hicolor";
// The scalable icons: the program's own and its score files'.
constexpr const char* kScalableIcons[][2] = {
    {"apps", "zelmarin.svg"},
    {"mimetypes", "application-x-zelmarin-score.svg"},
};

// The desktop entry's escapes of a string value: a backslash is written twice.
std::string EscapeEntryString(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool PathHasControlCharacter(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// The template's lines with the values of Exec and TryExec naming the program.
std::string EntryNamingProgram(const std::string& entry, const std::string& programPath) {
    std::string out;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        std::size_t end = entry.find('\n', pos);
        if (end == std::string::npos) end = entry.size();
        std::string line = entry.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("Exec=", 0) == 0) {
            const std::string value = line.substr(5);
            const std::size_t space = value.find(' ');
            line = "Exec=" + ExecValue(programPath, space == std::string::npos ? "" : value.substr(space + 1));
        } else if (line.rfind("TryExec=", 0) == 0) {
            line = "TryExec=" + EscapeEntryString(programPath);
        }
        out += line;
        out += '\n';
    }
    return out;
}

bool ReadRegistrationSource(const std::string& path, std::string* bytes, std::string* error) {
    if (fw::ReadWholeFile(path, *bytes)) return true;
    *error = "cannot read " + path;
    return false;
}

bool RegistrationPathPresent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Runs a database tool when it is on the search path; a failure is added to the outcome.
void RunDatabaseTool(const char* tool, const std::vector<std::string>& args, Outcome* outcome) {
    const std::string program = fw::FindProgramOnPath(tool);
    if (program.empty()) return;
    const int status = fw::RunProgramAndWait(program, args, kDatabaseToolDeadline);
    if (status == 0) return;
    outcome->failures.push_back(std::string(tool) +
                                (status < 0 ? " did not end properly" : " ended with status " + std::to_string(status)));
}

// A nanosecond file time; -1 when there is no such file.
long long RegistrationFileModifiedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// One of the desktop's databases: the folder (under the data home) whose files it is made from,
// its cache there and the tool that makes it anew.
struct DesktopDatabase {
    std::string folder;
    const char* cache;
    const char* tool;
    std::vector<std::string> options;  // before the folder, the tool's last argument
    // Only a cache that exists is kept up to date (a user's icon theme usually has none).
    bool onlyWhereCached;
};

// The database is made anew when a file of its folder was written, or when its cache is
// missing or older than the registration's files there (an install copied them, say); never for
// a folder that holds none of them.
bool NeedsRefresh(const DesktopDatabase& db, const std::string& dataHome, const std::vector<File>& files,
                  const Outcome& outcome) {
    const std::string folder = db.folder + "/";
    const long long cached = RegistrationFileModifiedAt(dataHome + "/" + folder + db.cache);
    if (cached < 0 && db.onlyWhereCached) return false;
    for (const std::string& place : outcome.written)
        if (place.rfind(folder, 0) == 0) return true;
    long long newest = -1;
    for (const File& file : files)
        if (file.place.rfind(folder, 0) == 0) newest = std::max(newest, RegistrationFileModifiedAt(dataHome + "/" + file.place));
    if (newest < 0) return false;
    return cached < 0 || newest > cached;
}

}  // namespace

std::string ExecValue(const std::string& programPath, const std::string& fieldCodes) {
    if (programPath.empty() || PathHasControlCharacter(programPath)) return {};
    // Characters that make the desktop split or interpret an argument: such a path is quoted,
    // and inside the quotes these four are escaped.
    constexpr std::string_view kReserved = " \"'\\><~|&;$*?#()`";
    std::string arg;
    if (programPath.find_first_of(kReserved) == std::string::npos) {
        arg = programPath;
    } else {
        arg = "\"";
        for (char c : programPath) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    }
    // A percent sign would start a field code.
    std::string value;
    for (char c : arg) {
        if (c == '%') value += '%';
        value += c;
    }
    value = EscapeEntryString(value);
    if (!fieldCodes.empty()) value += " " + fieldCodes;
    return value;
}

bool MakeFiles(const std::string& dataFolder, const std::string& programPath, std::vector<File>* files,
               std::string* error) {
    files->clear();
    if (ExecValue(programPath, "").empty()) {
        *error = "the program's path cannot be named in a desktop entry: " + programPath;
        return false;
    }
    const std::string source = dataFolder + "/desktop";
    std::string entry, types;
    if (!ReadRegistrationSource(source + "/" + kDesktopEntry, &entry, error)) return false;
    if (!ReadRegistrationSource(source + "/" + kFileTypesPackage, &types, error)) return false;
    files->push_back({std::string("applications/") + kDesktopEntry, EntryNamingProgram(entry, programPath)});
    files->push_back({std::string("mime/packages/") + kFileTypesPackage, types});
    for (const auto& icon : kScalableIcons) {
        std::string bytes;
        if (!ReadRegistrationSource(source + "/icons/" + icon[1], &bytes, error)) return false;
        files->push_back({std::string(kIconThemeFolder) + "/scalable/" + icon[0] + "/" + icon[1], bytes});
    }
    return true;
}

bool SystemInstallPresent() {
    for (const std::string& folder : fw::DataDirs())
        if (RegistrationPathPresent(folder + "/applications/" + kDesktopEntry)) return true;
    return false;
}

Outcome Install(const std::string& dataHome, const std::vector<File>& files) {
    Outcome outcome;
    for (const File& file : files) {
        const std::string path = dataHome + "/" + file.place;
        std::string present;
        if (fw::ReadWholeFile(path, present) && present == file.bytes) continue;
        int osError = 0;
        const std::size_t slash = path.find_last_of('/');
        fw::MakeFolders(path.substr(0, slash));
        if (!fw::WriteFileAtomic(path, file.bytes, &osError)) {
            outcome.failures.push_back("cannot write " + path + ": " + std::strerror(osError ? osError : EIO));
            continue;
        }
        outcome.written.push_back(file.place);
    }
    const DesktopDatabase databases[] = {
        {"applications", "mimeinfo.cache", "update-desktop-database", {"-q"}, false},
        {"mime", "mime.cache", "update-mime-database", {}, false},
        {kIconThemeFolder, "icon-theme.cache", "gtk-update-icon-cache", {"-q", "-t", "-f"}, true},
    };
    for (const DesktopDatabase& db : databases) {
        if (!NeedsRefresh(db, dataHome, files, outcome)) continue;
        std::vector<std::string> args = db.options;
        args.push_back(dataHome + "/" + db.folder);
        RunDatabaseTool(db.tool, args, &outcome);
    }
    return outcome;
}

void RegisterProgram(const std::string& programPath) {
    if (SystemInstallPresent()) return;
    std::vector<File> files;
    std::string error;
    Outcome outcome;
    if (MakeFiles(fw::InstalledDataFolder(), programPath, &files, &error))
        outcome = Install(fw::DataHome(), files);
    else
        outcome.failures.push_back(error);
    for (const std::string& failure : outcome.failures)
        LogText(fw::FromUtf8("Shell registration: " + failure).c_str(), true);
}

}  // namespace shellreg
