#include "document/errors.h"
#include "files/filebuf.h"

namespace {
// Placeholder until the format classes exist.
class UnsupportedFileBuf : public FileBuf {
 public:
  using FileBuf::FileBuf;
  int Load(int, long) override { return E2ERR_NOTSUPPORTED; }
  int Save(int, long) override { return E2ERR_NOTSUPPORTED; }
};
}  // namespace

std::unique_ptr<FileBuf> CreateFileFormat(int fileType, e2AppWinInfo* doc) {
  return std::make_unique<UnsupportedFileBuf>(fileType, doc);
}
