#include "files/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/errors.h"
#include "interfaces/systemreason.h"

namespace {

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int WriteFileAtomically(const char* path, std::string_view content) {
  if (path == nullptr || *path == '\0') return E2ERR_CREATEFILE;
  std::string target = path;
  // Through a symbolic link we replace the file it names, not the link.
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved) != nullptr) target = resolved;

  mode_t mode;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      SetSystemReasonText(target + ": not a regular file");
      return E2ERR_CREATEFILE;
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string tmp = FolderOf(target) + "/." + BaseOf(target) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetSystemReason(FolderOf(target), errno);
    return E2ERR_CREATEFILE;
  }
  // Not every file system keeps modes or owners; that is no reason to fail.
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
  }
  if (fchmod(fd, mode) != 0) {
  }
  bool ok = WriteAll(fd, content) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    SetSystemReason(target, error);
    return E2ERR_FILEWRITE;
  }
  return 0;
}

bool IsReadOnlyFile(const char* path) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The mode bits count even for a user the system would let write.
  return (st.st_mode & 0222) == 0 || access(path, W_OK) != 0;
}
