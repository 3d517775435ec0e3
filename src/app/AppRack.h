// The application's side of the plug-in rack: tracks follow the rack's ports, the score file
// reads and writes the rack's text while the engine is in use, the rack window hears of
// changes and shows the meters, and rack files are read and written.
#pragma once
#include <string>

// Installs the rack's links to the application and the score file's rack links.
void InstallRackLinks();

// Reads a rack file (a rack text or the other host's layout) into an emptied rack; false (and
// the rack unchanged) when the file cannot be read.
bool LoadRackFile(const std::string& path);
// Writes the rack's text to a file; false when it cannot be written.
bool SaveRackFile(const std::string& path);
