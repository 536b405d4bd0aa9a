#include "files/linesource.h"
#include "base/regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kChunkSize = 64 * 1024;
static_assert(kChunkSize > LineSource::kMaxLineLength);
}  // namespace

bool LineSource::Next(std::string_view& line, bool& tooLong) {
  tooLong = false;
  if (!NextRaw(line, tooLong)) return false;
  ++lineNumber;
  // A text editor's UTF-8 byte order mark is no part of the first line.
  if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (line.size() > kMaxLineLength) {
    line = line.substr(0, kMaxLineLength);
    tooLong = true;
  }
  if (!tooLong && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool MemoryLineSource::Rewind() {
  pos = 0;
  lineNumber = 0;
  return true;
}

bool MemoryLineSource::NextRaw(std::string_view& line, bool&) {
  if (pos >= text.size()) return false;
  size_t nl = text.find('\n', pos);
  if (nl == std::string_view::npos) nl = text.size();
  line = text.substr(pos, nl - pos);
  pos = nl + 1;
  return true;
}

FdLineSource::FdLineSource(int fd) : fd(fd), chunk(kChunkSize) {}

bool FdLineSource::Rewind() {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  begin = end = 0;
  eof = failed = skipping = false;
  lineNumber = 0;
  return true;
}

bool FdLineSource::Fill() {
  if (begin > 0) {
    std::memmove(chunk.data(), chunk.data() + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  for (;;) {
    ssize_t n = read(fd, chunk.data() + end, chunk.size() - end);
    if (n > 0) {
      end += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    eof = true;
    return false;
  }
}

bool FdLineSource::NextRaw(std::string_view& line, bool& tooLong) {
  // The rest of a long line is passed over only when the next line is
  // asked for: a reader that gives up at a long line reads no further.
  while (skipping) {
    const void* nl = std::memchr(chunk.data() + begin, '\n', end - begin);
    if (nl != nullptr) {
      begin = static_cast<const char*>(nl) - chunk.data() + 1;
      skipping = false;
    } else {
      begin = end;
      if (eof || !Fill()) return false;
    }
  }
  for (;;) {
    const char* start = chunk.data() + begin;
    const void* nl = std::memchr(start, '\n', end - begin);
    if (nl != nullptr) {
      size_t len = static_cast<const char*>(nl) - start;
      line = std::string_view(start, len);
      begin += len + 1;
      return true;
    }
    if (end - begin > kMaxLineLength) break;  // a long line: keep its head only
    if (eof || !Fill()) {
      if (begin == end) return false;
      line = std::string_view(chunk.data() + begin, end - begin);
      begin = end;
      return true;
    }
  }
  longLine.assign(chunk.data() + begin, kMaxLineLength);
  tooLong = true;
  begin += kMaxLineLength;
  skipping = true;
  line = longLine;
  return true;
}

int OpenRegularFile(const char* path) { return OpenRegularFileForRead(path).fd; }

long FileLength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

FdCloser::~FdCloser() {
  if (fd >= 0) close(fd);
}
