#include "bus/picbusnew.h"

void PicBusNew::ProgramLoaded() {
  SendCommand(kBeginProgrammingOnly);
  HoldMs(kProgramOnlyWaitMs);
}
