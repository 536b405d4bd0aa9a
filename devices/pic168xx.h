// The PIC16F8xx driver (family 0x0B) on PicBusNew: the Pic16xx layout, with
// the chip identified by its device id word at 0x2006.
#pragma once

#include "devices/pic16xx.h"

class Pic168xx : public Pic16xx {
 public:
  static constexpr int kDeviceIdMask = 0x3FE0;   // without the five revision bits

  Pic168xx(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Erase(int probe, int type) override;
  // The PIC16F84A keeps one code protection bit for bits 4-13; the others
  // translate by plain inversion.
  uint32_t TranslateConfigWord(uint32_t word, int direction) override;

  // The catalogue type of a device id word, -1 when none.
  static int32_t TypeFromDeviceId(int id);
  int32_t GetDetectedType() const { return detectedType; }

 protected:
  // The engine's algorithm and cycle time for the chip in the socket, or for
  // the selected type when the chip is not known.
  void SelectAlgorithm() override;

 private:
  int32_t detectedType = -1;
};
