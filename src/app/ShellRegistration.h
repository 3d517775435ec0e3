// Start-up's registration with the desktop, this platform's form of the shell's file types
// (never the printing verbs): when no system install provides the program's desktop entry, the
// entry (naming the running program), the file types and the icons are written into the user's
// data home, so that a score opened from a file manager or with xdg-open starts this program.
// Files are written only when missing or changed, each atomically; the desktop's databases are
// refreshed by their tools when present. Nothing here stops start-up: failures are reported as
// lines for the debug log.
#pragma once
#include <string>
#include <vector>

namespace shellreg {

// The program's desktop entry (its file name is the entry's id), in the data folder's
// "desktop" folder and, when registered, in the data home's "applications" folder.
inline constexpr const char* kDesktopEntry = "zelmarin.desktop";

// One file of the registration: its place under the data home and its bytes.
struct File {
    std::string place;
    std::string bytes;
};

// The value of a desktop entry's Exec key that starts programPath with the field codes (e.g.
// "%F"): the path quoted and escaped as the desktop entry format asks when it holds a reserved
// character, with "%" doubled. "" for a path that no entry can name (control characters).
std::string ExecValue(const std::string& programPath, const std::string& fieldCodes);

// The files that register the program at programPath (UTF-8), made from the data folder's
// "desktop" folder: the desktop entry with its Exec and TryExec naming programPath, the file
// types' package and the scalable icons. False, with the reason in *error, when a file of the
// data folder is missing or programPath cannot be named.
bool MakeFiles(const std::string& dataFolder, const std::string& programPath, std::vector<File>* files,
               std::string* error);

// True when a folder of the system's data path (fw::DataDirs) holds the program's desktop entry:
// a system install registers the program itself.
bool SystemInstallPresent();

struct Outcome {
    std::vector<std::string> written;   // places written, in the files' order
    std::vector<std::string> failures;  // what went wrong, one line each
};

// Writes every file that is missing under dataHome or differs from its bytes, then runs the
// tools of the databases whose files were written, or whose cache is missing or older than
// those files (an install copied them): update-desktop-database for the entry,
// update-mime-database for the file types and, where the icon theme keeps a cache,
// gtk-update-icon-cache; a tool that is not on the search path is passed over.
Outcome Install(const std::string& dataHome, const std::vector<File>& files);

// The start-up step for the running program at programPath: unless a system install is present,
// the files from the installed data folder are installed into the user's data home; each failure
// is written to the debug log.
void RegisterProgram(const std::string& programPath);

}  // namespace shellreg
