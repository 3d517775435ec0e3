// Where the program finds and keeps its files (UTF-8 paths, no trailing slash).
#pragma once
#include <string>
#include <vector>

namespace fw {

std::string ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string StateHome();   // $XDG_STATE_HOME, else ~/.local/state
std::string DataHome();    // $XDG_DATA_HOME, else ~/.local/share
// The system's configuration folders, most important first: $XDG_CONFIG_DIRS (absolute
// entries only), else /etc/xdg. The machine settings store reads them, never writes.
std::vector<std::string> ConfigDirs();
// The system's data folders, most important first: $XDG_DATA_DIRS (absolute entries only), else
// /usr/local/share and /usr/share. Installed programs' desktop entries and file types live there.
std::vector<std::string> DataDirs();
// What the program writes: libraries, "Auto Save", MASTER.INS, INSTRMAP.INI. Read first.
std::string UserDataFolder();  // DataHome()/Harrowick/Zelmarin
// The program's own installed data: themes, templates, default libraries. $ZEL_DATA_DIR; else,
// for an installed program, the data folder of its install found from the program's folder
// (InstalledDataFolderBeside), so a prefix can be moved as a whole; else the build's folder
// chosen at build time (the source tree's resources/).
std::string InstalledDataFolder();
// The install's data folder seen from programFolder (the folder of an installed program:
// programFolder/../share/zelmarin for the usual layout); "" when there is no such folder.
std::string InstalledDataFolderBeside(const std::string& programFolder);
// The running program's file and folder.
std::string ExecutablePath();
std::string ExecutableFolder();

}  // namespace fw
