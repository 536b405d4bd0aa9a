#include "files/e2pformat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

#include "image/memoryimage.h"
#include "base/errors.h"

namespace {

// Header offsets.
constexpr size_t kFuseLow = 8;
constexpr size_t kLockLow = 9;
constexpr size_t kTypeId = 10;
constexpr size_t kImageSize = 14;
constexpr size_t kBankRollOver = 18;
constexpr size_t kFuseHigh = 19;
constexpr size_t kLockHigh = 21;
constexpr size_t kVersion = 23;
constexpr size_t kSplitLow = 24;
constexpr size_t kName = 26;
constexpr size_t kNameField = 32;
constexpr size_t kNote = 58;
constexpr size_t kNoteField = 86;
constexpr size_t kSplitHigh = 144;
constexpr size_t kDataCrc = 148;
constexpr size_t kHeaderCrc = 150;
constexpr size_t kMagicLength = 8;

uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

std::string GetText(const uint8_t* p, size_t field) {
  size_t n = 0;
  while (n < field && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// At most field - 1 bytes, so a terminator always follows.
void PutText(uint8_t* p, size_t field, const std::string& text, size_t limit) {
  size_t n = std::min({text.size(), limit, field - 1});
  std::memcpy(p, text.data(), n);
}

bool IsPicFamily(int family) { return family == 0x05 || family == 0x0B || family == 0x0E; }

// Reads up to length bytes; the count read, or -1 on a read error.
long ReadFully(int fd, uint8_t* buf, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = read(fd, buf + done, length - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace

uint32_t E2pHeader::LockBits() const {
  if (version == 0) return IsPicFamily(Family()) ? static_cast<uint32_t>(lockByte) << 8 | fuseByte : lockByte;
  return lockByte | lockHigh << 8;
}

bool E2pHeader::FuseBits(uint32_t& fuse) const {
  if (version == 0) {
    if (IsPicFamily(Family())) return false;
    fuse = fuseByte;
    return true;
  }
  fuse = fuseByte | fuseHigh << 8;
  return true;
}

void E2pHeader::SetBits(uint32_t lock, uint32_t fuse) {
  lockByte = static_cast<uint8_t>(lock);
  lockHigh = lock >> 8 & 0xFFFF;
  fuseByte = static_cast<uint8_t>(fuse);
  fuseHigh = fuse >> 8 & 0xFFFF;
}

int DecodeE2pHeader(const uint8_t* b, size_t length, E2pHeader& h) {
  if (length < kMagicLength || std::memcmp(b, kE2pMagic, kMagicLength) != 0) return E2ERR_BADFILEFORMAT;
  if (length < kE2pHeaderSize) return E2ERR_FILECHECKSUM;
  if (Crc16Arc(b, kHeaderCrc) != Get16(b + kHeaderCrc)) return E2ERR_FILECHECKSUM;
  h.version = b[kVersion];
  h.fuseByte = b[kFuseLow];
  h.lockByte = b[kLockLow];
  h.typeId = Get32(b + kTypeId);
  h.imageSize = Get32(b + kImageSize);
  h.bankRollOver = b[kBankRollOver] & 0x07;
  h.fuseHigh = Get16(b + kFuseHigh);
  h.lockHigh = Get16(b + kLockHigh);
  h.split = Get16(b + kSplitLow);
  if (h.version >= 2) h.split |= Get16(b + kSplitHigh) << 16;
  h.deviceName = GetText(b + kName, kNameField);
  h.note = GetText(b + kNote, kNoteField);
  h.dataCrc = static_cast<uint16_t>(Get16(b + kDataCrc));
  return 0;
}

void EncodeE2pHeader(const E2pHeader& h, uint8_t out[kE2pHeaderSize]) {
  std::memset(out, 0, kE2pHeaderSize);
  std::memcpy(out, kE2pMagic, kMagicLength);
  out[kFuseLow] = h.fuseByte;
  out[kLockLow] = h.lockByte;
  Put32(out + kTypeId, h.typeId);
  Put32(out + kImageSize, h.imageSize);
  out[kBankRollOver] = static_cast<uint8_t>(h.bankRollOver & 0x07);
  Put16(out + kFuseHigh, h.fuseHigh);
  Put16(out + kLockHigh, h.lockHigh);
  out[kVersion] = kE2pVersion;
  Put16(out + kSplitLow, h.split);
  PutText(out + kName, kNameField, h.deviceName, kDeviceNameLength);
  PutText(out + kNote, kNoteField, h.note, kNoteLength);
  Put16(out + kSplitHigh, h.split >> 16);
  Put16(out + kDataCrc, h.dataCrc);
  Put16(out + kHeaderCrc, Crc16Arc(out, kHeaderCrc));
}

int ReadE2pFile(int fd, size_t keepLimit, E2pHeader& header, std::vector<uint8_t>& data) {
  uint8_t head[kE2pHeaderSize];
  long got = ReadFully(fd, head, sizeof head);
  if (got < 0) return E2ERR_FILENOTFOUND;
  int result = DecodeE2pHeader(head, static_cast<size_t>(got), header);
  if (result != 0) return result;
  size_t keep = std::min<size_t>(header.imageSize, keepLimit);
  try {
    data.assign(keep, 0xFF);
  } catch (const std::bad_alloc&) {
    return E2ERR_OUTOFMEMORY;
  }
  // Every byte to the end of the file counts, so a byte too many fails too.
  uint8_t chunk[64 * 1024];
  uint64_t total = 0;
  uint16_t crc = 0;
  for (;;) {
    long n = ReadFully(fd, chunk, sizeof chunk);
    if (n < 0) return E2ERR_FILENOTFOUND;
    if (n == 0) break;
    if (total < keep) std::memcpy(data.data() + total, chunk, std::min<uint64_t>(keep - total, n));
    crc = Crc16Arc(chunk, static_cast<size_t>(n), crc);
    total += static_cast<uint64_t>(n);
    if (total > header.imageSize) return E2ERR_FILECHECKSUM;
  }
  if (total != header.imageSize || crc != header.dataCrc) return E2ERR_FILECHECKSUM;
  return 0;
}
