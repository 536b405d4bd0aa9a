// The PIC16x83/PIC16x84 driver (family 0x05) on PicBus: program memory as
// two image bytes per 14-bit word, data EEPROM after the split, and the
// configuration word kept in the document's lock bits.
#pragma once

#include <cstdint>

#include "devices/device.h"

class PicBus;

class Pic16xx : public Device {
 public:
  // TranslateConfigWord directions.
  static constexpr int kChipToDocument = 0;
  static constexpr int kDocumentToChip = 1;
  static constexpr int kConfigWordIndex = 7;
  static constexpr int kDeviceIdIndex = 6;

  Pic16xx(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  int Erase(int probe, int type) override;
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;
  // Slot 21: the chip's configuration word (a 0 bit is programmed) to and
  // from the document's lock value (a 1 bit is programmed).
  virtual uint32_t TranslateConfigWord(uint32_t word, int direction);

  uint16_t GetConfigWord(int index) const { return configWords[index & 7]; }

 protected:
  PicBus* Pic() const;
  // Sets the engine up for the selected type (its programming cycle time)
  // before the chip is touched.
  virtual void SelectAlgorithm();
  // The catalogue's Begin Programming cycle of a type, 0 when it has none.
  static int ProgramCycleMsOf(int32_t type);
  // The copy of 0x2000-0x2007 read into configWords: 0 or the engine's code.
  int ReadConfigWords();
  // All code protection bits 4-13 follow bit 4 of the document value.
  static uint32_t TranslateReplicatingCp(uint32_t word, int direction);

  uint16_t configWords[8];
};
