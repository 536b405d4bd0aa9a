// The native image file: a 152-byte header (magic, device type, bits,
// split, texts, two CRC-16/ARC checks) followed by the image bytes. Pure
// encoding and decoding behind e2pFileBuf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kE2pHeaderSize = 152;
constexpr char kE2pMagic[] = "E2P!Ruxo";
constexpr int kE2pVersion = 2;

struct E2pHeader {
  int version = kE2pVersion;
  uint32_t typeId = 0;      // (family << 16) | subtype
  uint32_t imageSize = 0;   // data bytes after the header
  uint8_t lockByte = 0;     // byte 9
  uint8_t fuseByte = 0;     // byte 8
  uint32_t lockHigh = 0;    // lock bits 8..23
  uint32_t fuseHigh = 0;    // fuse bits 8..23
  int bankRollOver = 0;
  uint32_t split = 0;       // as stored: 16 bits before version 2, 32 after
  std::string deviceName;
  std::string note;
  uint16_t dataCrc = 0;

  int Family() const { return static_cast<int>(typeId >> 16 & 0x7FFF); }
  int Subtype() const { return static_cast<int>(typeId & 0x7FFF); }
  // The bits as the file's version stores them. False for fuse bits a
  // version-0 PIC file does not carry (they stay as they are).
  uint32_t LockBits() const;
  bool FuseBits(uint32_t& fuse) const;
  // Fills every field of a version-2 header from document values.
  void SetBits(uint32_t lock, uint32_t fuse);
};

// 0, or -5 (too short for a magic, or another magic: not a native file), or
// -6 (a native file whose header is cut short or fails its CRC).
int DecodeE2pHeader(const uint8_t* bytes, size_t length, E2pHeader& header);
// A version-2 header with both CRCs; the data CRC is taken from header.dataCrc.
void EncodeE2pHeader(const E2pHeader& header, uint8_t out[kE2pHeaderSize]);

// Reads a whole native file from fd (at its start) and checks it: header,
// size and data CRC. data receives the first min(imageSize, keepLimit) data
// bytes. 0, or -3 (read error), -5, -6 as above (also for data shorter or
// longer than the header says, or a data CRC mismatch), -31 (no memory).
int ReadE2pFile(int fd, size_t keepLimit, E2pHeader& header, std::vector<uint8_t>& data);
