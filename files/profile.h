// A Key=Value settings file, loaded lazily into a table of lines and
// rewritten as a whole on every change.
#pragma once

#include <string>
#include <vector>

class Profile {
 public:
  static constexpr int kMaxLines = 1024;      // table entries read and kept
  static constexpr int kMaxLineChars = 511;   // characters per table entry
  // A file larger than this is no settings file: it reads as empty and is
  // never overwritten.
  static constexpr long kMaxFileBytes = 4L * 1024 * 1024;

  explicit Profile(const std::string& fileName);
  virtual ~Profile() = default;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  // A different name drops what was read from the old file; an empty name is ignored.
  void SetFileName(const std::string& path);
  const std::string& GetFileName() const { return fileName; }

  // The value text of the first line whose key matches, or null when the key
  // is null or empty, the file cannot be read, or no line matches. The
  // pointer stays valid until the next SetValue or reload.
  const char* GetValue(const char* key);

  // 0 success (also when the file itself could not be rewritten: the table
  // keeps the value); -1 key null, empty or not a plain key, or value null;
  // -2 out of memory, or the value cannot be one line (line break, or the
  // line would exceed 511 characters); -3 new key and the table is full.
  int SetValue(const char* key, const char* value);

  // The text without leading and trailing white space, at most 511 characters.
  static std::string StripValue(const char* text);

  // 0, or -2 when memory runs out.
  int ReadFile();
  // 0; -1 the file cannot be (re)placed; -2 writing it failed. The old file
  // stays intact on any failure.
  int WriteFile();

 private:
  struct Line {
    std::string text;
    bool continuation = false;  // rest of the previous entry's physical line
  };

  enum class ReadState { kNotRead, kMissing, kUnreadable, kLoaded };

  int ReadFileContent();
  int WriteTable();
  int FindLine(const char* key) const;
  bool TableFull() const;
  std::string Serialize() const;

  std::string fileName;
  std::vector<Line> lines;
  std::string tail;   // bytes past the last table entry, kept verbatim
  int loaded = 0;
  ReadState readState = ReadState::kNotRead;
};
