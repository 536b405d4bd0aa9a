#include "base/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/atomicfile.h"

std::string FileLock::LockPathOf(const std::string& path) { return ResolveFilePath(path) + ".lock"; }

int FileLock::Acquire(const std::string& path, int timeoutMs) {
  Release();
  if (path.empty()) return -ENOENT;
  const std::string lockPath = LockPathOf(path);
  // Never through a link or into a FIFO; a lock file we may not write can
  // still be locked when opened for reading.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int f = open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0666);
  if (f < 0 && (errno == EACCES || errno == EROFS)) {
    // A lock file that is not there cannot be read either: the first
    // refusal says why (a read-only folder), not the retry's "not found".
    const int first = errno;
    f = open(lockPath.c_str(), O_RDONLY | flags);
    if (f < 0) return errno == ENOENT ? -first : -errno;
  }
  if (f < 0) return -errno;
  struct stat st;
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(f);
    return -EINVAL;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (flock(f, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int e = errno;
      close(f);
      return -e;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(f);
      return -ETIMEDOUT;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fd = f;
  return 0;
}

void FileLock::Release() {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
  fd = -1;
}
