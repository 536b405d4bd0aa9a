// Line-by-line input for the text image formats, from memory or from an open
// file, with bounded line storage: a line of megabytes costs no more memory
// than a short one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class LineSource {
 public:
  // Longer lines are cut to this many characters and flagged.
  static constexpr size_t kMaxLineLength = 1024;

  virtual ~LineSource() = default;

  // The next line without its line end ("\n" or "\r\n"), and the first
  // without a UTF-8 byte order mark; false at the end of the input or on a
  // read error. The view stays valid until the next call.
  bool Next(std::string_view& line, bool& tooLong);
  // Back to the first line; false when the input cannot be read again.
  virtual bool Rewind() = 0;
  // 1-based number of the line last returned by Next.
  int LineNumber() const { return lineNumber; }
  // A read error ended the input early.
  bool Failed() const { return failed; }

 protected:
  virtual bool NextRaw(std::string_view& line, bool& tooLong) = 0;
  int lineNumber = 0;
  bool failed = false;
};

class MemoryLineSource : public LineSource {
 public:
  explicit MemoryLineSource(std::string_view text) : text(text) {}
  bool Rewind() override;

 protected:
  bool NextRaw(std::string_view& line, bool& tooLong) override;

 private:
  std::string_view text;
  size_t pos = 0;
};

// Reads an open file descriptor (not owned) in chunks.
class FdLineSource : public LineSource {
 public:
  explicit FdLineSource(int fd);
  bool Rewind() override;

 protected:
  bool NextRaw(std::string_view& line, bool& tooLong) override;

 private:
  bool Fill();
  int fd;
  std::vector<char> chunk;
  size_t begin = 0;
  size_t end = 0;
  bool eof = false;
  bool skipping = false;  // inside a long line already returned
  std::string longLine;
};

// Opens path for reading, refusing anything but a regular file (a FIFO or a
// device must not block or feed us forever). The descriptor or -1.
int OpenRegularFile(const char* path);
// The size of a regular file open at fd, or -1.
long FileLength(int fd);

// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd(fd) {}
  ~FdCloser();
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd;
};
