// Reading a file that must be a regular file, without blocking: a FIFO,
// device or folder in its place is refused once opened, never read, so it
// cannot hang the program.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

struct RegularFile {
  int fd = -1;              // open for reading, or -1
  int error = 0;            // errno of open or fstat when that failed
  bool notRegular = false;  // it opened but is no regular file (closed again)
  bool folder = false;      // ... and is a folder
  struct stat st{};         // what fstat said, once it opened

  bool Opened() const { return fd >= 0; }
};

// Opens path read-only, non-blocking, close-on-exec, and keeps it open only
// when it is a regular file. The caller closes fd.
RegularFile OpenRegularFileForRead(const char* path);

// Reads fd to its end into out. 0, or the errno of a failed read; tooBig is
// set (and reading stops) once more than limit bytes came.
int ReadToEnd(int fd, std::string& out, size_t limit, bool& tooBig);
