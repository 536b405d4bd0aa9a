// The PIC16F8xx types: the PicBus commands, but blank words are not written
// and a word is programmed with the program-only cycle after a bulk erase.
#pragma once

#include "bus/picbus.h"

class PicBusNew : public PicBus {
 public:
  // The longest program-only cycle of the PIC16F84A, PIC16F62x and PIC16F87x.
  static constexpr int kProgramOnlyWaitMs = 8;

 protected:
  bool SkipsBlank() const override { return true; }
  void ProgramLoaded() override;
};
