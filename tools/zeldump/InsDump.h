// zeldump --ins FILE.INS [--write OUT.INS]: an instrument definition file's lists and
// instruments, and the database it makes written back.
#pragma once

// The exit code, or -1 when the arguments are not this command's.
int RunInsCommand(int argc, char** argv);
