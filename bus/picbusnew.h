// The PIC16F8xx types: the PicBus commands, but blank words are not written
// and a word is programmed with the program-only cycle after a bulk erase.
#pragma once

#include "bus/picbus.h"

class PicBusNew : public PicBus {
 public:
  static constexpr int kProgramOnlyWaitMs = 7;

 protected:
  bool SkipsBlank() const override { return true; }
  void ProgramLoaded() override;
};
