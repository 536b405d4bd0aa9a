// The 12-bit-core PIC12C5xx, PIC12E5xx and PIC12C67x driver (family 0x0E) on
// Pic12Bus: program memory only, one-time programmable, no erase. After a
// reset the chip's counter points at the configuration word, which the
// driver reads or skips before program word 0. The PIC12C67x and
// PIC12CE67x are 14-bit-core EPROM parts: program memory from word 0 right
// after reset, the configuration word at 0x2007.
#pragma once

#include <cstdint>

#include "devices/device.h"

class Pic12Bus;

class Pic125xx : public Device {
 public:
  static constexpr int kChipToDocument = 0;
  static constexpr int kDocumentToChip = 1;

  Pic125xx(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;
  int VerifyProg(uint8_t* scratch) override;
  virtual uint32_t TranslateConfigWord(uint32_t word, int direction);

  uint16_t GetConfigWord() const { return configWord; }
  // The selected type is a 14-bit-core part.
  bool Core14() const;

 private:
  // The engine, set to the selected type's core.
  Pic12Bus* Pic() const;

  uint16_t configWord = 0xFFFF;
};
