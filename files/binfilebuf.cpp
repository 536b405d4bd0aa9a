#include "files/binfilebuf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/memoryimage.h"
#include "base/errors.h"
#include "files/filebufsupport.h"
#include "files/linesource.h"

binFileBuf::binFileBuf(MemoryImage* doc) : FileBuf(kFileBin, doc) {}

Counted binFileBuf::Load(int loadType, long relocation) {
  spill = LoadSpill();
  if (document == nullptr) return {E2ERR_BADPARAM};
  int fd = OpenRegularFile(document->GetImageFileName());
  if (fd < 0) return {E2ERR_FILENOTFOUND};
  FdCloser closer(fd);
  long capacity = document->GetBufSize();
  long split = document->GetSplit();
  // The memory loaded, which ends with the device: bytes past it are not stored.
  if (loadType == 2 && (split < 0 || split >= capacity)) return {};
  if (loadType == 1 && (split <= 0 || split > capacity)) return {};
  const LoadRegion region = document->GetLoadRegion(fileType, loadType);
  if (region.keepCount == 0) return {};
  long start = region.keep[0].begin;
  long length = region.keep[0].end - start;
  if (relocation < 0 || relocation >= length) return {E2ERR_BADPARAM};
  long fileLength = FileLength(fd);
  size_t want = static_cast<size_t>(std::max(0L, std::min(length - relocation, fileLength)));
  std::vector<uint8_t> block;
  try {
    block.resize(want);
  } catch (const std::bad_alloc&) {
    return {E2ERR_OUTOFMEMORY};
  }
  size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, block.data() + got, want - got);
    if (n == 0) break;  // the file shrank meanwhile: take what is there
    if (n < 0) {
      if (errno == EINTR) continue;
      return {E2ERR_FILENOTFOUND};
    }
    got += static_cast<size_t>(n);
  }
  // What follows in the file lies beyond the memory; erased padding is no
  // data. Reading stops at the first byte of data: from there to the end of
  // the file is what is left out, however large the file.
  uint8_t rest[64 * 1024];
  long address = static_cast<long>(got);
  for (ssize_t n; got == want && spill.bytes == 0 && (n = read(fd, rest, sizeof rest)) != 0; ) {
    if (n < 0) {
      if (errno == EINTR) continue;
      return {E2ERR_FILENOTFOUND};
    }
    const uint8_t* data = static_cast<const uint8_t*>(std::find_if(rest, rest + n, [](uint8_t b) { return b != 0xFF; }));
    if (data != rest + n) {
      spill.firstAddress = address + (data - rest);
      spill.bytes = std::max(fileLength, spill.firstAddress + 1) - spill.firstAddress;
    }
    address += n;
  }
  uint8_t* image = document->GetBufPtr();
  if (got > 0) std::memcpy(image + start + relocation, block.data(), got);
  document->SetNote("");
  document->SetBankRollOver(0);
  long size = std::clamp<long>(document->GetImageSize(), 0, capacity);
  document->SetCrc(Crc16Arc(image, static_cast<size_t>(size)));
  return {{}, got > 0 ? 1 : 0};
}

Counted binFileBuf::Save(int saveType, long) {
  if (document == nullptr) return {E2ERR_BADPARAM};
  if (document->GetBlockCount() <= 0) return {E2ERR_EMPTYIMAGE};
  SaveGeometry g = GeometryOf(document);
  SaveRange range;
  if (!SelectDeviceSaveRange(g, saveType, range)) return {};
  std::string content(reinterpret_cast<const char*>(g.image + range.start), static_cast<size_t>(range.length));
  return Saved(SaveIntoDocumentFile(document, content), 1);
}
