#include "files/binfilebuf.h"
#include "files/csmfilebuf.h"
#include "files/e2pfilebuf.h"
#include "files/filebuf.h"
#include "files/intelfilebuf.h"
#include "files/motorolasfilebuf.h"

std::unique_ptr<FileBuf> CreateFileFormat(int fileType, MemoryImage* doc) {
  switch (fileType) {
    case 1:
      return std::make_unique<IntelFileBuf>(doc);
    case 2:
      return std::make_unique<MotorolaSFileBuf>(doc);
    case 3:
      return std::make_unique<binFileBuf>(doc);
    case 4:
      return std::make_unique<csmFileBuf>(doc);
    default:
      return std::make_unique<e2pFileBuf>(doc);
  }
}
