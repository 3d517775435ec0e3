// Commands of zeldump on user library files (.lib): --lib FILE prints one, --newlib KIND OUT
// writes a library of a kind as start-up leaves it when no file gives it.
#pragma once

// Runs a library command when argv names one; -1 when the command is not one of these.
int RunLibraryCommand(int argc, char** argv);
