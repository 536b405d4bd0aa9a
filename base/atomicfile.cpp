#include "base/atomicfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"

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

std::string TempPrefixOf(const std::string& target) { return "." + BaseOf(target) + "."; }
constexpr size_t kTempSuffixChars = 6;  // mkostemp's XXXXXX

bool ReadOnly(const std::string& path, const struct stat& st) {
  // Root passes access() for any file; the mode bits still say that nobody
  // is meant to write it.
  return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

}  // namespace

std::string ResolveFilePath(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) return current;
    target[n] = '\0';
    current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
  }
  return path;
}

// /proc and its kind answer a new file with ENOENT though the folder is
// there: say what is wrong instead of "No such file or directory".
static Result FolderRefused(const std::string& folder, int error) {
  struct stat st;
  if (error == ENOENT && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Result(E2ERR_CREATEFILE, folder + ": this folder takes no new files");
  return Result::FromErrno(E2ERR_CREATEFILE, folder, error);
}

bool FileIsReadOnly(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::string target = ResolveFilePath(path);
  struct stat st;
  return stat(target.c_str(), &st) == 0 && ReadOnly(target, st);
}

Result WriteFileAtomically(const char* path, std::string_view content, bool replaceReadOnly,
                        std::string* why) {
  if (path == nullptr || *path == '\0') {
    SetWhy(why, "no file name");
    return Result(E2ERR_CREATEFILE, "no file name");
  }
  // Through a symbolic link we replace the file it names, not the link.
  const std::string target = ResolveFilePath(path);

  struct stat st;
  mode_t mode;
  bool exists = lstat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      SetWhy(why, "not a regular file");
      return Result(E2ERR_CREATEFILE, target + ": not a regular file");
    }
    if (!replaceReadOnly && ReadOnly(target, st)) {
      SetWhy(why, "the file is read-only");
      return Result(E2ERR_CREATEFILE, target + ": the file is read-only");
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string folder = FolderOf(target);
  std::string tmp = folder + "/" + TempPrefixOf(target) + std::string(kTempSuffixChars, 'X');
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    SetWhy(why, std::strerror(error));
    return FolderRefused(folder, error);
  }
  // Held while the temporary exists, so that another save of the same file
  // can tell a live temporary from one a killed program left behind.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
  }
  // Not every file system keeps modes or owners; that is no reason to fail.
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
  }
  if (fchmod(fd, mode) != 0) {
  }
  int error = 0;
  bool ok = WriteAll(fd, content) && fsync(fd) == 0;
  if (!ok) error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    unlink(tmp.c_str());
    SetWhy(why, std::strerror(error ? error : EIO));
    return Result::FromErrno(E2ERR_FILEWRITE, target, error ? error : EIO);
  }
  // The rename itself lasts only once the folder is synced.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (fsync(dir) != 0) {
    }
    close(dir);
  }
  return {};
}

namespace {

// Calls remove with the full path of every regular file beside path whose
// name is that of a temporary WriteFileAtomically makes for it.
template <typename Remove>
void ForEachTemporary(const std::string& path, Remove remove) {
  if (path.empty()) return;
  const std::string target = ResolveFilePath(path);
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefixOf(target);
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() != prefix.size() + kTempSuffixChars || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    bool suffixOk = true;
    for (size_t i = prefix.size(); i < name.size(); ++i)
      if (!std::isalnum(static_cast<unsigned char>(name[i]))) suffixOk = false;
    std::string full = folder + "/" + name;
    struct stat st;
    if (suffixOk && lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) remove(full);
  }
  closedir(d);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
  ForEachTemporary(path, [](const std::string& full) { unlink(full.c_str()); });
}

void RemoveAbandonedTemporaries(const std::string& path) {
  const time_t now = time(nullptr);
  ForEachTemporary(path, [now](const std::string& full) {
    int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, again;
    // Ours, one name only, untouched for a while, and locked by nobody: a
    // live writer holds its lock, and a tool that names its temporaries the
    // same way without a lock (rsync) keeps touching them.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        now - st.st_mtime >= kAbandonedTemporaryAgeS && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(full.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino)
      unlink(full.c_str());
    close(fd);
  });
}
