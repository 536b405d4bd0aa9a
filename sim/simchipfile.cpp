#include "sim/simchipfile.h"
#include "base/regularfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/atomicfile.h"

namespace {

constexpr const char* kMagic = "KorvaneSimChip 1";
constexpr size_t kBytesPerLine = 32;
constexpr size_t kMaxMemoryBytes = 16u * 1024 * 1024;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int SimChipFile::Load() {
  parts.clear();
  refused = false;
  lastError.clear();
  const RegularFile file = OpenRegularFileForRead(path.c_str());
  if (!file.Opened() && !file.notRegular) {
    if (file.error == ENOENT) return 0;
    lastError = strerror(file.error);
    return -file.error;
  }
  if (file.notRegular) {
    refused = true;
    lastError = "not a regular file; it is left as it is";
    return -EINVAL;
  }
  std::string content;
  bool tooBig = false;
  const int readError = ReadToEnd(file.fd, content, 4 * kMaxMemoryBytes, tooBig);
  close(file.fd);
  if (readError) {
    lastError = strerror(readError);
    return -readError;
  }
  if (content.empty()) return 0;   // an empty file is an empty chip file
  std::istringstream in(content);
  auto fail = [&](int lineNo, const char* what) {
    parts.clear();
    refused = true;
    lastError = "not a chip memory file (line " + std::to_string(lineNo) + ": " + what + ")";
    return E2ERR_BADFILEFORMAT;
  };
  std::string line;
  int lineNo = 0;
  if (tooBig) return fail(0, "too large");
  auto next = [&]() {
    if (!std::getline(in, line)) return false;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next() || line != kMagic) return fail(1, "no KorvaneSimChip header");
  std::string part;
  std::vector<uint8_t>* current = nullptr;
  size_t expected = 0;
  while (next()) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "part") {
      if (current) return fail(lineNo, "memory not ended");
      words >> part;
      if (part.empty()) return fail(lineNo, "part without a name");
      part = Upper(part);
    } else if (word == "memory") {
      std::string name;
      long long size = -1;
      words >> name >> size;
      if (part.empty() || current) return fail(lineNo, "memory outside a part");
      if (name.empty() || size < 0 || static_cast<unsigned long long>(size) > kMaxMemoryBytes)
        return fail(lineNo, "bad memory line");
      current = &parts[part][name];
      current->clear();
      expected = static_cast<size_t>(size);
    } else if (word == "end") {
      if (!current || current->size() != expected) return fail(lineNo, "memory size does not match");
      current = nullptr;
    } else if (current) {
      if (line.size() % 2 != 0) return fail(lineNo, "bad hex digits");
      for (size_t i = 0; i < line.size(); i += 2) {
        int hi = HexValue(line[i]), lo = HexValue(line[i + 1]);
        if (hi < 0 || lo < 0) return fail(lineNo, "bad hex digits");
        if (current->size() >= expected) return fail(lineNo, "more bytes than the memory holds");
        current->push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
    } else {
      return fail(lineNo, "unknown line");
    }
  }
  if (current) return fail(lineNo, "file ends inside a memory");
  return 0;
}

int SimChipFile::CheckWritable() const {
  if (path.empty()) return -ENOENT;
  const std::string target = ResolveFilePath(path);
  std::string folder = Folder(target);
  // A folder the user named and that is not there is a mistake to report,
  // never one to make.
  struct stat dir{};
  if (stat(folder.c_str(), &dir) != 0) return -errno;
  if (!S_ISDIR(dir.st_mode)) return -ENOTDIR;
  struct stat st{};
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return -EISDIR;
    if (!S_ISREG(st.st_mode)) return -EINVAL;
    // The mode counts also for root: a file nobody may write is kept.
    if (FileIsReadOnly(target.c_str())) return -EACCES;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return -errno;
  return 0;
}

int SimChipFile::Save() {
  if (refused) {
    lastError = "not a chip memory file; it is left as it is";
    return E2ERR_BADFILEFORMAT;
  }
  std::string text = std::string(kMagic) + "\n";
  static const char* kHex = "0123456789ABCDEF";
  for (const auto& [partName, memories] : parts) {
    text += "part " + partName + "\n";
    for (const auto& [name, bytes] : memories) {
      text += "memory " + name + " " + std::to_string(bytes.size()) + "\n";
      for (size_t i = 0; i < bytes.size(); ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
        if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size()) text += '\n';
      }
      text += "end\n";
    }
  }
  // Links are followed; a non-regular or read-only file is never replaced.
  std::string why;
  switch (WriteFileAtomically(path.c_str(), text, false, &why).Code()) {
    case E2ERR_OK:
      return 0;
    case E2ERR_CREATEFILE:
      lastError = why;
      return -EACCES;
    default:
      lastError = why;
      return -EIO;
  }
}

bool SimChipFile::Get(const std::string& part, const std::string& memory,
                      std::vector<uint8_t>& out) const {
  auto p = parts.find(Upper(part));
  if (p == parts.end()) return false;
  auto m = p->second.find(memory);
  if (m == p->second.end()) return false;
  out = m->second;
  return true;
}

void SimChipFile::Put(const std::string& part, const std::string& memory,
                      const std::vector<uint8_t>& bytes) {
  parts[Upper(part)][memory] = bytes;
}
