// What the loader fuzz targets share: the input as a file (a memfd, so the
// loaders read it through their real file path) and a bare document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "document/e2appwininfo.h"

namespace fuzzinput {

// One memfd for the whole run, rewritten with every input.
class InputFile {
 public:
  InputFile() {
    fd = memfd_create("fuzz-input", 0);
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    lseek(fd, 0, SEEK_SET);
  }
  int Fd() const { return fd; }
  const char* Path() const { return path.c_str(); }

 private:
  int fd;
  std::string path;
};

inline InputFile& File() {
  static InputFile file;
  return file;
}

// An ATmega8 document (program and data memory) named after the input file.
inline e2AppWinInfo& Document() {
  static e2AppWinInfo* doc = [] {
    auto* d = new e2AppWinInfo(nullptr, nullptr);
    d->SetDeviceType(0x03, 0x1A);
    d->SetImageFileName(File().Path());
    return d;
  }();
  return *doc;
}

}  // namespace fuzzinput
