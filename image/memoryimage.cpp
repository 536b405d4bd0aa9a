#include "image/memoryimage.h"

#include <algorithm>
#include <array>

#include "catalogue/catalogue.h"

namespace {

// Eight tables: a large image's CRC is taken eight bytes a step.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : (c >> 1);
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

}  // namespace

uint16_t Crc16Arc(const uint8_t* data, size_t length, uint16_t crc) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const uint8_t* p = data + i;
    crc = static_cast<uint16_t>(kCrc[7][(crc ^ p[0]) & 0xFF] ^ kCrc[6][((crc >> 8) ^ p[1]) & 0xFF] ^ kCrc[5][p[2]] ^
                                kCrc[4][p[3]] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]]);
  }
  for (; i < length; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrc[0][(crc ^ data[i]) & 0xFF]);
  return crc;
}

int ImageBufferSizeFor(int family, int subtype) {
  const long long bytes = static_cast<long long>(GetTypeSize(family, subtype)) * GetTypeBlockSize(family, subtype);
  return static_cast<int>(std::clamp<long long>(bytes, kImageBufferSize, kMaxImageBytes));
}
