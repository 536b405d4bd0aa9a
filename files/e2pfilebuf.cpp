#include "files/e2pfilebuf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/memoryimage.h"
#include "catalogue/catalogue.h"
#include "base/errors.h"
#include "files/e2pformat.h"
#include "files/filebufsupport.h"
#include "files/linesource.h"

e2pFileBuf::e2pFileBuf(MemoryImage* doc) : FileBuf(kFileE2p, doc) {}

Counted e2pFileBuf::Load(int loadType, long) {
  if (document == nullptr) return {E2ERR_BADPARAM};
  int fd = OpenRegularFile(document->GetImageFileName());
  if (fd < 0) return {E2ERR_FILENOTFOUND};
  FdCloser closer(fd);
  E2pHeader h;
  std::vector<uint8_t> data;
  int r = ReadE2pFile(fd, static_cast<size_t>(kMaxImageBytes), h, data);
  if (r < 0) return {CodeOf(r)};
  int family = h.Family() == 0 ? 1 : h.Family();
  int subtype = h.Subtype() == 0 ? GetFamilyDefaultSubtype(family) : h.Subtype();
  // The buffer the file's own chip gets: a file this program cannot place
  // loads nothing and changes nothing.
  long capacity = ImageBufferSizeFor(family, subtype);
  if (static_cast<long>(h.imageSize) > capacity) return {E2ERR_FILERANGE};
  if (GetTypeName(family, subtype) == nullptr) return {E2ERR_DEVICENOTFOUND};
  // Its image must fit the device it names (an automatic type takes the
  // size it was saved with); more would be dropped without a word.
  long deviceBytes = static_cast<long>(GetTypeSize(family, subtype)) * GetTypeBlockSize(family, subtype);
  if (deviceBytes != kAutoSizeMarker && static_cast<long>(h.imageSize) > deviceBytes) return {E2ERR_FILERANGE};
  // We never write a file without its image: this one loads nothing.
  if (h.imageSize == 0) return {E2ERR_FILECHECKSUM};

  document->SetDeviceType(h.Family(), h.Subtype());
  // An auto-detected type keeps the size its chip was found to have.
  long n = h.imageSize;
  if ((document->GetDeviceType() & 0x7FFF) == 0 && document->GetBlockSize() > 0 && n > 0 &&
      n % document->GetBlockSize() == 0 && n != document->GetImageSize())
    document->SetBlockCount(static_cast<int>(n / document->GetBlockSize()));
  document->SetLockBits(h.LockBits());
  uint32_t fuse = 0;
  if (h.FuseBits(fuse)) document->SetFuseBits(fuse);
  document->SetSplit(static_cast<int>(h.split));
  document->SetDeviceName(h.deviceName.c_str());
  document->SetNote(h.note.c_str());
  document->SetBankRollOver(h.bankRollOver);
  document->SetCrc(h.dataCrc);

  uint8_t* image = document->GetBufPtr();
  long split = document->GetSplit();
  auto copy = [&](long from, long to) {
    if (from < to) std::memcpy(image + from, data.data() + from, static_cast<size_t>(to - from));
  };
  if (loadType == 7) {
    if (n <= capacity) copy(0, n);
  } else if (loadType == 1) {
    long s = split <= 0 ? n : split;
    if (s <= n && s <= capacity) copy(0, s);
  } else if (loadType == 2) {
    if (split >= 0 && split < n && n <= capacity) copy(split, n);
  }
  // A file that passed its checks is loaded even when its type has no size.
  return {{}, std::max(document->GetBlockCount(), 1)};
}

namespace {
// The data of an existing native file, so that saving one memory keeps the
// other; false when there is no such file or it is shorter than n.
bool ReadExistingData(const char* path, std::vector<uint8_t>& buffer) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  FdCloser closer(fd);
  uint8_t magic[8];
  if (pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
      std::memcmp(magic, kE2pMagic, sizeof magic) != 0)
    return false;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t got = pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(kE2pHeaderSize + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}
}  // namespace

Counted e2pFileBuf::Save(int saveType, long) {
  if (document == nullptr) return {E2ERR_BADPARAM};
  int blocks = document->GetBlockCount();
  if (blocks <= 0) return {E2ERR_EMPTYIMAGE};
  long n = std::max(0L, static_cast<long>(document->GetImageSize()));
  std::string file;
  try {
    file.assign(kE2pHeaderSize + static_cast<size_t>(n), '\0');
  } catch (const std::bad_alloc&) {
    return {E2ERR_OUTOFMEMORY};
  }
  std::vector<uint8_t> data;
  try {
    data.assign(static_cast<size_t>(n), 0xFF);
  } catch (const std::bad_alloc&) {
    return {E2ERR_OUTOFMEMORY};
  }
  if (!ReadExistingData(document->GetImageFileName(), data)) std::fill(data.begin(), data.end(), 0xFF);

  const uint8_t* image = document->GetBufPtr();
  long capacity = document->GetBufSize();
  long split = document->GetSplit();
  auto merge = [&](long from, long to) {
    to = std::min(to, capacity);
    if (from < to) std::memcpy(data.data() + from, image + from, static_cast<size_t>(to - from));
  };
  if (saveType == 7) {
    merge(0, n);
  } else if (saveType == 2) {
    if (split < n) merge(std::max(split, 0L), n);
  } else if (saveType == 1) {
    if (split > 0 && split <= n) merge(0, split);
  }

  E2pHeader h;
  h.typeId = static_cast<uint32_t>(document->GetDeviceType());
  h.imageSize = static_cast<uint32_t>(n);
  h.SetBits(document->GetLockBits(), document->GetFuseBits());
  h.bankRollOver = document->GetBankRollOver();
  h.split = static_cast<uint32_t>(split);
  h.deviceName = document->GetDeviceName();
  h.note = document->GetNote();
  h.dataCrc = Crc16Arc(data.data(), data.size());
  EncodeE2pHeader(h, reinterpret_cast<uint8_t*>(file.data()));
  if (n > 0) std::memcpy(file.data() + kE2pHeaderSize, data.data(), data.size());
  return Saved(SaveIntoDocumentFile(document, file), blocks);
}
