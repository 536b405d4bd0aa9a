// One job from the command line: name the part and the programmer, then
// read, write or verify memories into or from files (-U), erase, identify,
// list what the build knows. A client of the operations like the window.
#pragma once

#include <string>

// Whether the arguments ask for such a job (they start with one of its
// options), rather than a script or an image file to open in a window.
bool IsJobCommandLine(int argc, const char* const* argv);

// Runs the job; the process exit status: 0, or the negative result code
// (as a script's), modulo 256.
int RunJobCommandLine(int argc, const char* const* argv, const std::string& programPath);
