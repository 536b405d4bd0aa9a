#include "base/regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

RegularFile OpenRegularFileForRead(const char* path) {
  RegularFile file;
  if (path == nullptr || *path == '\0') {
    file.error = ENOENT;
    return file;
  }
  // Non-blocking: opening a FIFO for reading would wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  if (fstat(fd, &file.st) != 0) {
    file.error = errno;
    close(fd);
    return file;
  }
  if (!S_ISREG(file.st.st_mode)) {
    file.notRegular = true;
    file.folder = S_ISDIR(file.st.st_mode);
    close(fd);
    return file;
  }
  file.fd = fd;
  return file;
}

int ReadToEnd(int fd, std::string& out, size_t limit, bool& tooBig) {
  tooBig = false;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (out.size() + static_cast<size_t>(n) > limit) {
      tooBig = true;
      return 0;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
}
