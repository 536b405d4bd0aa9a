// The AT17 serial configuration memories (family 0x12): a multi-byte word
// address, most significant byte and bit first, and data bytes least
// significant bit first, in pages of 64 or 128 bytes.
#pragma once

#include "devices/e24xx.h"

class At17xxx : public E24xx {
 public:
  At17xxx(MemoryImage* doc, BusIO* bus);

  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;

  // 2 address bytes below 64 KB, else 3.
  static int AddressBytesFor(int size) { return size < 65536 ? 2 : 3; }

 private:
  // The catalogue's page of the type (64 bytes below 64 KB, else 128).
  int PageBytes() const { return GetPageBytes(64); }
  int PageWrite(int address, int addressBytes, const uint8_t* data, int length);
  int PageRead(int address, int addressBytes, uint8_t* buffer, int length);
  int SendWordAddress(int address, int addressBytes);
};
