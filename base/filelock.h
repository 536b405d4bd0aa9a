// An exclusive lock between programs on one file that is replaced by rename.
// A lock on the file itself would stay with the old inode after a rename, so
// it is taken on a companion "<file>.lock" beside the file its path names;
// that file is created once and never removed (removing it would let two
// programs lock different inodes under the same name).
#pragma once

#include <string>

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // 0 once locked; -ETIMEDOUT when another program held it for timeoutMs;
  // -errno when the lock file cannot be made or opened (or is no regular file).
  int Acquire(const std::string& path, int timeoutMs);
  void Release();
  bool Held() const { return fd >= 0; }

  static std::string LockPathOf(const std::string& path);

 private:
  int fd = -1;
};
