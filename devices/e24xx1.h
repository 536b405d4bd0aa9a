// The 2401 in its first wiring (family 0x11): a 128-byte 24xx that may
// answer at every device address; the image is the bank at the first one.
#pragma once

#include "devices/e24xx.h"

class E24xx1 : public E24xx {
 public:
  E24xx1(MemoryImage* doc, BusIO* bus);

  // The scan, without touching the document; one bank when any answered.
  int Probe(int probe) override;
};
