#include "files/fileformat.h"

#include <strings.h>

#include <algorithm>

#include "files/binfilebuf.h"
#include "files/csmfilebuf.h"
#include "files/e2pfilebuf.h"
#include "files/filebuf.h"
#include "files/intelfilebuf.h"
#include "files/motorolasfilebuf.h"
#include "image/memoryimage.h"

namespace {

template <class Format>
std::unique_ptr<FileBuf> Make(MemoryImage* doc) {
  return std::make_unique<Format>(doc);
}

// Detection: the native file first (its header is unmistakable), then the
// text formats by how strict their records are; raw binary takes any file,
// so it comes last.
constexpr std::array<FileFormatRecord, kFileFormatCount> kFormats = {{
    {kFileE2p, "E2P", "Korvane image", "Korvane image", {".e2p"}, {".rom", ".eep"}, 0, false, 'e', "native .e2p",
     Make<e2pFileBuf>},
    {kFileIntel, "INTEL-HEX", "Intel HEX", "Intel HEX", {".hex", ".ihx"}, {}, 2, true, 'i', "Intel HEX",
     Make<IntelFileBuf>},
    {kFileMotorola, "MOT-SREC", "Motorola S-record", "Motorola S-record", {".mot", ".s19", ".s28", ".s37", ".srec"},
     {}, 1, true, 's', "Motorola S-record", Make<MotorolaSFileBuf>},
    {kFileBin, "BIN", "binary", "Binary", {".bin"}, {}, 4, false, 'r', "raw binary", Make<binFileBuf>},
    {kFileCsm, "CSM", "CSM", "CSM", {".csm"}, {}, 3, false, 'c', "CSM", Make<csmFileBuf>},
}};

constexpr bool IdsAreIndexes() {
  for (size_t i = 0; i < kFormats.size(); ++i)
    if (kFormats[i].id != static_cast<int>(i)) return false;
  return true;
}
static_assert(IdsAreIndexes(), "a format's id is its place in the table");

constexpr int AliasCount() {
  int n = 0;
  for (const FileFormatRecord& f : kFormats)
    for (const char* a : f.aliases) n += a != nullptr;
  return n;
}
static_assert(AliasCount() == kFileAliasCount, "every alias has its dialog filter");

bool SameIgnoringCase(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

std::span<const FileFormatRecord> FileFormats() { return kFormats; }

const FileFormatRecord* FindFileFormat(int id) {
  for (const FileFormatRecord& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

const FileFormatRecord* FindFileFormatByLetter(char letter) {
  for (const FileFormatRecord& f : kFormats)
    if (f.letter == letter) return &f;
  return nullptr;
}

const FileFormatRecord* FindFileFormatByWord(std::string_view word) {
  for (const FileFormatRecord& f : kFormats)
    if (SameIgnoringCase(word, f.word)) return &f;
  return nullptr;
}

const FileFormatRecord* FindFileFormatByName(std::string_view path, bool withAliases) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  const std::string_view ext = path.substr(dot);
  for (const FileFormatRecord& f : kFormats) {
    for (const char* e : f.extensions)
      if (e && SameIgnoringCase(ext, e)) return &f;
    if (withAliases)
      for (const char* e : f.aliases)
        if (e && SameIgnoringCase(ext, e)) return &f;
  }
  return nullptr;
}

std::array<int, kFileFormatCount> DetectionOrder() {
  std::array<const FileFormatRecord*, kFileFormatCount> byRank{};
  for (size_t i = 0; i < kFormats.size(); ++i) byRank[i] = &kFormats[i];
  std::stable_sort(byRank.begin(), byRank.end(),
                   [](const FileFormatRecord* a, const FileFormatRecord* b) { return a->detectionRank < b->detectionRank; });
  std::array<int, kFileFormatCount> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = byRank[i]->id;
  return order;
}

std::unique_ptr<FileBuf> CreateFileFormat(int fileType, MemoryImage* doc) {
  const FileFormatRecord* f = FindFileFormat(fileType);
  return (f ? f : FindFileFormat(kFileE2p))->make(doc);
}
