// The file that keeps simulated chips' memories between runs. One file holds
// any number of parts, each with its named memories, so switching SimChip
// from one part to another keeps both. Text, readable and diffable:
//
//   KorvaneSimChip 1
//   part 24C02
//   memory data 256
//   FFFFFFFF...            (hex, 32 bytes a line)
//   end
//
// Saving writes a temporary file in the same folder and renames it over the
// old one, so a failed save leaves the previous file intact. A symbolic link
// is followed to the file it names; a FIFO, device or read-only file in the
// file's place is refused, never read from or replaced.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SimChipFile {
 public:
  explicit SimChipFile(std::string path) : path(std::move(path)) {}

  const std::string& Path() const { return path; }

  // 0; a missing file is an empty one. -errno when it cannot be read,
  // E2ERR_BADFILEFORMAT when it is not a chip memory file (nothing is kept
  // then, and Save refuses to overwrite it).
  int Load();
  // 0 when the file can be written (creating its folder when missing), else -errno.
  int CheckWritable() const;
  // 0, or -errno; the old file stays intact on failure.
  int Save();

  // The stored bytes of a part's memory; false when the file has none.
  bool Get(const std::string& part, const std::string& memory, std::vector<uint8_t>& out) const;
  void Put(const std::string& part, const std::string& memory, const std::vector<uint8_t>& bytes);

  // Text of the last failure, e.g. "line 7: bad hex digits".
  const std::string& LastError() const { return lastError; }

 private:
  using Memories = std::map<std::string, std::vector<uint8_t>>;
  std::string path;
  std::map<std::string, Memories> parts;   // key: part name in upper case
  bool refused = false;                    // the file on disk is no chip file
  std::string lastError;
};
