// The large SPI EEPROMs "25080" up to "25256" (family 0x09): the same driver
// as the small ones; the document gives it the two-address-byte engine.
#pragma once

#include "devices/at250xx.h"

class At25xxx : public At250xx {
 public:
  using At250xx::At250xx;
};
