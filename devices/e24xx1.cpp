#include "devices/e24xx1.h"

E24xx1::E24xx1(MemoryImage* doc, BusIO* bus) : E24xx(doc, bus, 128, 8, 1) {}

int E24xx1::Probe(int) {
  const int found = ScanBanks(0);
  if (found > 0) bankCount = 1;
  return found;
}
