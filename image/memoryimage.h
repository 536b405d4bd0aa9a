// The memory image of one chip as the drivers and the file formats see it:
// the buffer, the device type and geometry, bits, notes and the load
// settings. The document implements it; nothing here knows of windows,
// engines or formats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/loadregion.h"

// Memory type codes.
enum MemoryType { kProgMem = 1, kDataMem = 2, kConfigMem = 4, kAllMem = 7 };

// File type ids.
enum FileTypeId { kFileE2p = 0, kFileIntel = 1, kFileMotorola = 2, kFileBin = 3, kFileCsm = 4 };

// Every chip up to this size shares a buffer of it, so that the offsets,
// relocations and files of the small chips stay where they always were; a
// larger chip's buffer is its own image.
constexpr int kImageBufferSize = 0x21000;  // 135168
// The largest image a document holds (a 512 Mbit SPI flash).
constexpr int kMaxImageBytes = 64 * 1024 * 1024;
// kAutoSizeMarker (0xFD00, the size of an "Auto" type before its probe) comes from the catalogue.
constexpr int kDeviceNameLength = 27;
constexpr int kNoteLength = 85;

class MemoryImage {
 public:
  virtual ~MemoryImage() = default;

  // Type and geometry.
  virtual void SetDeviceType(int family, int subtype) = 0;
  virtual long GetDeviceType() const = 0;
  virtual int GetDeviceSubtype() const = 0;
  virtual int GetDeviceFamily() const = 0;
  virtual int GetImageSize() const = 0;
  // Device size with the auto-size placeholder read as 0.
  virtual int GetSize() const = 0;
  virtual int GetBlockSize() const = 0;
  virtual int GetBlockCount() const = 0;
  virtual void SetBlockCount(int n) = 0;
  virtual int GetSplit() const = 0;
  virtual void SetSplit(int n) = 0;

  // The buffer and what it holds.
  virtual uint8_t* GetBufPtr() = 0;
  virtual const uint8_t* GetBufPtr() const = 0;
  virtual int GetBufSize() const = 0;
  virtual uint32_t GetLockBits() const = 0;
  virtual void SetLockBits(uint32_t v) = 0;
  virtual uint32_t GetFuseBits() const = 0;
  virtual void SetFuseBits(uint32_t v) = 0;
  virtual int GetBankRollOver() const = 0;
  virtual void SetBankRollOver(int v) = 0;
  virtual uint16_t GetCrc() const = 0;
  virtual void SetCrc(uint16_t v) = 0;

  // Files.
  virtual const char* GetImageFileName() const = 0;
  virtual int GetLoadType() const = 0;
  virtual int GetSaveType() const = 0;
  virtual int GetLoadRelocation() const = 0;
  virtual int GetSaveRelocation() const = 0;
  // The image offsets a load of memType through format fills.
  virtual LoadRegion GetLoadRegion(int format, int memType) const = 0;
  // Whether a save (and so a load) of memType in format goes through the
  // PIC file layout.
  virtual bool UsesPicFileLayout(int format, int memType) const = 0;

  // Notes.
  virtual void SetDeviceName(const char* text) = 0;
  virtual void SetNote(const char* text) = 0;
  // Copies into buf (which must hold the limit + 1) or returns the image's own text.
  virtual const char* GetDeviceName(char* buf = nullptr) const = 0;
  virtual const char* GetNote(char* buf = nullptr) const = 0;
};

// The buffer a document holds for a device type: kImageBufferSize, or the
// device's image when that is larger (at most kMaxImageBytes).
int ImageBufferSizeFor(int family, int subtype);

// CRC-16/ARC (reflected 0x8005, initial 0, no final inversion).
uint16_t Crc16Arc(const uint8_t* data, size_t length, uint16_t crc = 0);
