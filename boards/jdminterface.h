// The JDM PIC programmer (interface type 9): the Serix wiring, with the PIC
// data line driven as it is given.
#pragma once

#include "boards/serixinterface.h"

class JdmInterface : public SerixInterface {
 public:
  void SetPicDataLine(int v) override { SetDataLine(v); }
};
