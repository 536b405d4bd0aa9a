// Scratch folders and file helpers for the image file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/e2appwininfo.h"

namespace filetest {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-files-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string s = ReadText(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string Fixture(const std::string& name) {
  return std::string(KORVANE_SOURCE_DIR) + "/tests/files/fixtures/" + name;
}

// A bare document: no window, no application, image all 0xFF.
struct Doc {
  e2AppWinInfo doc{nullptr, nullptr};
  explicit Doc(long type = 0x010001) { Select(type); }
  void Select(long type) { doc.SetDeviceType(static_cast<int>(type >> 16), static_cast<int>(type & 0x7FFF)); }
  uint8_t* Buf() { return doc.GetBufPtr(); }
  int Cap() const { return doc.GetBufSize(); }
  std::vector<uint8_t> Image() const { return {doc.GetBufPtr(), doc.GetBufPtr() + doc.GetBufSize()}; }
  // Fills size bytes with a pattern that has no 0xFF runs to skip.
  void Pattern(int size, int seed = 1) {
    for (int i = 0; i < size; ++i) Buf()[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 8)) % 255);
  }
};

}  // namespace filetest
