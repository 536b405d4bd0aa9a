#include "settings/profile.h"
#include "base/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/atomicfile.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

// A key is written as "Key=" at the start of a line, so it cannot hold '=',
// control characters, or white space at either end.
bool IsPlainKey(const char* key) {
  size_t n = std::strlen(key);
  if (n == 0 || IsBlank(key[0]) || IsBlank(key[n - 1])) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == '=' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Offset of the value inside the line when the key matches, else npos.
size_t MatchKey(const std::string& line, const char* key) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  for (const char* k = key; *k; ++k, ++i) {
    if (i >= line.size() || LowerAscii(line[i]) != LowerAscii(*k)) return std::string::npos;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return std::string::npos;
  ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

}  // namespace

Profile::Profile(const std::string& name) : fileName(name) {}

void Profile::SetFileName(const std::string& path) {
  if (path.empty() || path == fileName) return;
  // The table mirrors one file; keeping it would copy the old file's lines
  // into the new one on the next write.
  fileName = path;
  lastWrite = 0;
  failureReported = false;
  changes.clear();
  lines.clear();
  tail.clear();
  loaded = 0;
  readState = ReadState::kNotRead;
}

namespace {
Result BadKey(const char* key) {
  if (key == nullptr || *key == '\0') return Result(E2ERR_BADPARAM, "a setting needs a key");
  return Result(E2ERR_BADPARAM, std::string("\"") + key + "\" is not a setting key (no '=', no control character, no blank at either end)");
}
Result BadValue(const char* key, const char* value) {
  if (std::strpbrk(value, "\r\n") != nullptr)
    return Result(E2ERR_BADPARAM, std::string(key) + ": a value is one line (it holds a line break)");
  return Result(E2ERR_BADPARAM, std::string(key) + ": the setting is longer than " +
                                    std::to_string(Profile::kMaxLineChars) + " characters");
}
bool FitsOneLine(const char* key, const char* value) {
  return std::strpbrk(value, "\r\n") == nullptr &&
         std::strlen(key) + 1 + std::strlen(value) <= static_cast<size_t>(Profile::kMaxLineChars);
}
}  // namespace

Result Profile::PutFailure(const char* key, int put) const {
  if (put == -3)
    return Result(E2ERR_OUTOFMEMORY, std::string(key) + ": the settings table is full (" + std::to_string(kMaxLines) +
                                         " entries)");
  return Result(E2ERR_OUTOFMEMORY, std::string(key) + ": out of memory");
}

Result Profile::SetRunValue(const std::string& key, const std::string& value) {
  if (!IsPlainKey(key.c_str())) return BadKey(key.c_str());
  if (!FitsOneLine(key.c_str(), value.c_str())) return BadValue(key.c_str(), value.c_str());
  for (auto& run : runValues)
    if (SameKey(run.first, key.c_str())) {
      run.second = StripValue(value.c_str());
      return {};
    }
  runValues.emplace_back(key, StripValue(value.c_str()));
  return {};
}

bool Profile::HasRunValue(const char* key) const {
  if (key == nullptr) return false;
  for (const auto& run : runValues)
    if (SameKey(run.first, key)) return true;
  return false;
}

const char* Profile::GetValue(const char* key) {
  if (key == nullptr || *key == '\0') return nullptr;
  for (const auto& run : runValues)
    if (SameKey(run.first, key)) return run.second.c_str();
  if (ReadFile().Failed()) return nullptr;
  int idx = FindLine(key);
  if (idx < 0) return nullptr;
  const std::string& text = lines[idx].text;
  return text.c_str() + MatchKey(text, key);
}

Result Profile::SetValue(const char* key, const char* value) {
  if (key == nullptr || !IsPlainKey(key)) return BadKey(key);
  if (value == nullptr) return Result(E2ERR_BADPARAM, std::string(key) + ": no value");
  // A line break would split the entry (and could plant other keys); an
  // over-long line would be read back cut.
  if (!FitsOneLine(key, value)) return BadValue(key, value);
  for (auto& run : runValues)
    if (SameKey(run.first, key)) {
      run.second = StripValue(value);
      return {};
    }
  std::string text;
  try {
    text = std::string(key) + "=" + value;
  } catch (const std::bad_alloc&) {
    return PutFailure(key, -2);
  }

  if (changeDepth > 0 && !exclusive) {
    const int noted = NoteChange(key, std::move(text));
    return noted < 0 ? PutFailure(key, noted) : Result();
  }

  LockHolder hold(*this);
  // Without the lock the file is not ours to replace: the change waits in
  // the table for a rewrite that gets it.
  if (hold.Result() < 0) {
    const int noted = NoteChange(key, std::move(text));
    if (noted < 0) return PutFailure(key, noted);
    loaded = 1;  // the table stands for the file until the change is in it
    NoteLockFailure(hold.Result());
    return {};
  }
  // Another program may have changed the file since we read it; the change
  // goes into what the file holds now, so that neither undoes the other.
  // Inside an exclusive update the table was read under the lock already.
  int carried = 0;
  if (!exclusive) ReloadIfCurrent();
  if (Result read = ReadFile(); read.Failed()) return read;
  if (!exclusive) carried = ReapplyChanges();
  int put = PutLine(key, text);
  if (put < 0) return PutFailure(key, put);
  // The file already says so, postponed changes and all.
  const bool already = put == 0 && carried == 0 && lastWrite == 0 && readState == ReadState::kLoaded;
  if (!already) WriteTable();
  // Postponed changes are in the file now.
  if (changeDepth == 0) changes.clear();
  return {};
}

void Profile::ReloadIfCurrent() {
  // After a failed rewrite the table holds values the file lacks: keep it.
  // A file that was missing may have been created since.
  if (loaded && lastWrite == 0 && (readState == ReadState::kLoaded || readState == ReadState::kMissing))
    loaded = 0;
}

int Profile::PutLine(const char* key, const std::string& text) {
  try {
    int idx = FindLine(key);
    const bool continued = idx >= 0 && static_cast<size_t>(idx) + 1 < lines.size() && lines[idx + 1].continuation;
    if (idx >= 0 && !continued && lines[idx].text == text) return 0;
    if (idx < 0) {
      if (TableFull()) return -3;
      lines.push_back(Line{text, false});
    } else {
      lines[idx].text = text;
      // The rest of the old physical line belongs to the old value.
      auto first = lines.begin() + idx + 1;
      auto last = first;
      while (last != lines.end() && last->continuation) ++last;
      lines.erase(first, last);
    }
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 1;
}

int Profile::NoteChange(const char* key, std::string text) {
  if (ReadFile().Failed()) return -2;
  int put = PutLine(key, text);
  if (put < 0) return put;
  try {
    auto same = std::find_if(changes.begin(), changes.end(),
                             [key](const auto& change) { return SameKey(change.first, key); });
    if (same == changes.end())
      changes.emplace_back(key, std::move(text));
    else
      same->second = std::move(text);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

std::string Profile::LockFailureText(int result) const {
  const std::string lock = FileLock::LockPathOf(fileName);
  if (result == -ETIMEDOUT)
    return "another program has held " + lock + " for " +
           (lockWaitMs % 1000 == 0 ? std::to_string(lockWaitMs / 1000) + " s" : std::to_string(lockWaitMs) + " ms");
  return lock + " cannot be locked (" + std::strerror(-result) + ")";
}

void Profile::NoteLockFailure(int result) {
  if (exclusive || failureReported) return;
  failureReported = true;
  SettingsNotStored(LockFailureText(result) + "; the change waits for the next save");
}

int Profile::ReapplyChanges() {
  int changed = 0;
  for (const auto& [key, text] : changes) {
    int put = PutLine(key.c_str(), text);
    if (put < 0) {
      // Another program filled the file since the key was set.
      if (!failureReported) {
        failureReported = true;
        SettingsNotStored(put == -3 ? "it has no room for " + key : std::string("out of memory"));
      }
      continue;
    }
    changed |= put;
  }
  return changed;
}

void Profile::BeginChanges() { ++changeDepth; }

Result Profile::EndChanges() {
  if (changeDepth == 0 || --changeDepth > 0) return {};
  return WriteChanges();
}

void Profile::PostponeChanges() {
  if (changeDepth > 0) --changeDepth;
}

Result Profile::WriteChanges() {
  if (changeDepth > 0 || changes.empty()) return {};
  LockHolder hold(*this);
  if (hold.Result() < 0) {
    NoteLockFailure(hold.Result());
    return Result(E2ERR_CREATEFILE, LockFailureText(hold.Result()));
  }
  ReloadIfCurrent();
  if (Result read = ReadFile(); read.Failed()) {
    changes.clear();
    NoteWrite(read.Value(), "out of memory while reading it");
    return read;
  }
  const bool differs = ReapplyChanges() != 0;
  changes.clear();
  if (!differs && lastWrite == 0 && readState == ReadState::kLoaded) return {};
  return WriteTable();
}

std::string Profile::StripValue(const char* text) {
  if (text == nullptr) return std::string();
  while (*text && IsBlank(*text)) ++text;
  std::string out(text, std::min(std::strlen(text), static_cast<size_t>(kMaxLineChars)));
  while (!out.empty() && IsBlank(out.back())) out.pop_back();
  return out;
}

Result Profile::ReadFile() {
  if (loaded) return {};
  lines.clear();
  tail.clear();
  try {
    if (ReadFileContent() == 0) return {};
  } catch (const std::bad_alloc&) {
  }
  return Result(E2ERR_OUTOFMEMORY, fileName + ": out of memory while reading it");
}

int Profile::ReadFileContent() {
  readState = ReadState::kNotRead;
  // Non-blocking open: a FIFO in the settings file's place must not hang us.
  const RegularFile file = OpenRegularFileForRead(fileName.c_str());
  const int fd = file.fd;
  const struct stat& st = file.st;
  auto unusable = [&](const std::string& why) {
    if (fd >= 0) close(fd);
    readState = ReadState::kUnreadable;
    unusableWhy = why;
    return 0;
  };
  if (file.notRegular) return unusable("it is not a regular file");
  if (!file.Opened()) {
    const int e = file.error;
    readState = (e == ENOENT || e == ENOTDIR) ? ReadState::kMissing : ReadState::kUnreadable;
    unusableWhy = std::string("it cannot be read (") + std::strerror(e) + ")";
    return 0;
  }
  if (st.st_size > kMaxFileBytes) return unusable("it is too large for a settings file");
  // Every rewrite renames a new file over one of the names, which splits the
  // names apart, and the lock beside one name does not hold the other: two
  // programs could hand out the same serial number.
  if (st.st_nlink > 1)
    return unusable("it has " + std::to_string(st.st_nlink) +
                    " names (hard links); keep one, or use a symbolic link");
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  bool tooBig = false;
  if (const int e = ReadToEnd(fd, data, static_cast<size_t>(kMaxFileBytes), tooBig))
    return unusable(std::string("it cannot be read (") + std::strerror(e) + ")");
  if (tooBig) return unusable("it is too large for a settings file");
  close(fd);

  // A physical line longer than 511 characters becomes several entries; only
  // the first can match a key, the others are written back joined to it.
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string::npos ? data.size() : nl;
    size_t next = nl == std::string::npos ? data.size() : nl + 1;
    if (end > pos && data[end - 1] == '\r') --end;  // a CR LF line end
    size_t len = end - pos;
    size_t pieces = len == 0 ? 1 : (len + kMaxLineChars - 1) / kMaxLineChars;
    if (lines.size() + pieces > static_cast<size_t>(kMaxLines)) break;
    for (size_t i = 0; i < pieces; ++i) {
      size_t from = pos + i * kMaxLineChars;
      lines.push_back(Line{data.substr(from, std::min<size_t>(kMaxLineChars, end - from)), i > 0});
    }
    pos = next;
  }
  tail = data.substr(pos);
  loaded = 1;
  readState = ReadState::kLoaded;
  return 0;
}

Result Profile::WriteFile() {
  if (!loaded) {
    // Writing a table that was never read would wipe the file.
    if (Result read = ReadFile(); read.Failed()) return read;
  }
  return WriteTable();
}

Result Profile::WriteTable() {
  std::string content;
  try {
    content = Serialize();
  } catch (const std::bad_alloc&) {
    return Result(E2ERR_OUTOFMEMORY, fileName + ": out of memory");
  }
  // From now on the table stands for the file, written or not.
  loaded = 1;
  // A file we could not read is never replaced by what little we know of it.
  if (readState == ReadState::kUnreadable) {
    const std::string why = unusableWhy + ", so it is left as it is";
    NoteWrite(E2ERR_CREATEFILE, why);
    return Result(E2ERR_CREATEFILE, fileName + ": " + why);
  }
  std::string why;
  Result written = WriteFileAtomically(fileName.c_str(), content, false, &why);
  if (written.Ok()) readState = ReadState::kLoaded;
  NoteWrite(written.Value(), why);
  return written;
}

void Profile::NoteWrite(int result, const std::string& why) {
  lastWrite = result;
  lastWhy = why;
  if (result == 0) {
    failureReported = false;
    return;
  }
  if (exclusive) {
    ++exclusiveFailures;  // the caller of UpdateExclusively reports it
    return;
  }
  if (failureReported) return;
  failureReported = true;
  SettingsNotStored(why);
}

Profile::LockHolder::LockHolder(Profile& p) : profile(p), result(0) {
  if (profile.lockDepth++ > 0) {
    result = profile.fileLock.Held() ? 0 : -ENOLCK;
    return;
  }
  result = profile.fileLock.Acquire(profile.fileName, profile.lockWaitMs);
  // Every writer holds the lock while its temporary exists, so what is
  // left now was left by a program that was killed.
  if (result == 0 && profile.cleanedFor != profile.fileName) {
    RemoveStaleTemporaries(profile.fileName);
    profile.cleanedFor = profile.fileName;
  }
}

Profile::LockHolder::~LockHolder() {
  if (--profile.lockDepth == 0) profile.fileLock.Release();
}

Result Profile::UpdateExclusively(const std::function<Result()>& update) {
  // The file's own trouble, in the words the settings file's notices use.
  auto fileFailure = [this](const std::string& why) {
    return Result(E2ERR_FILEWRITE, "settings file " + fileName + ": " + why);
  };
  LockHolder hold(*this);
  if (hold.Result() < 0) return fileFailure(LockFailureText(hold.Result()));
  loaded = 0;
  if (ReadFile().Failed()) return fileFailure("out of memory while reading it");
  if (readState == ReadState::kUnreadable) return fileFailure(unusableWhy);
  // The open change set's values stay in the table and go with this write.
  ReapplyChanges();
  exclusive = true;
  exclusiveFailures = 0;
  Result result = update();
  exclusive = false;
  if (result.Failed()) return result;
  if (exclusiveFailures > 0)
    return fileFailure("it cannot be written (" + (lastWhy.empty() ? std::string("unknown reason") : lastWhy) + ")");
  return {};
}

std::string Profile::FileProblem() {
  if (ReadFile().Failed()) return "out of memory while reading it";
  return readState == ReadState::kUnreadable ? unusableWhy : std::string();
}

int Profile::FindLine(const char* key) const {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].continuation && MatchKey(lines[i].text, key) != std::string::npos)
      return static_cast<int>(i);
  }
  return -1;
}

bool Profile::TableFull() const {
  // Bytes kept past the table mean the file already holds more than fits.
  return lines.size() >= static_cast<size_t>(kMaxLines) || !tail.empty();
}

std::string Profile::Serialize() const {
  std::string out;
  for (size_t i = 0; i < lines.size();) {
    std::string physical = lines[i].text;
    for (++i; i < lines.size() && lines[i].continuation; ++i) physical += lines[i].text;
    size_t start = 0;
    while (start < physical.size() && IsBlank(physical[start])) ++start;
    if (start == physical.size()) continue;  // blank lines vanish
    out.append(physical, start, std::string::npos);
    out += '\n';
  }
  out += tail;
  return out;
}
