#include <algorithm>

#include "ports/ftdidevice.h"

namespace {

// The divisor in eighths libftdi chooses for a baud rate: 48 MHz / baud in
// sixteenths, halved with the odd ones rounded up; 17 bits at most.
int64_t DivisorEighths(int64_t baud) {
  const int64_t sixteenths = 48000000 / baud;
  return std::min<int64_t>((sixteenths + 1) / 2, 0x1FFFF);
}

int64_t PeriodPs(int libftdiBaud) {
  // Byte period = divisor / (3 MHz * 16), the divisor in eighths.
  const int64_t eighths = DivisorEighths(int64_t{libftdiBaud} * 4);
  return eighths * 1000000000000LL / 384000000;   // rounded down: the hold sizes stay long enough
}

}  // namespace

Ft232rByteClock Ft232rByteClockFor(int bytesPerSecond) {
  Ft232rByteClock c;
  if (bytesPerSecond <= 0) return c;
  // 64 bytes a second per unit handed to libftdi: 4 from libftdi, 16 from the chip.
  int baud = std::max(1, bytesPerSecond / 64);
  const int64_t wantedPs = 1000000000000LL / bytesPerSecond;
  // The nearest divisor may run faster than asked: step down until it does not.
  while (baud > 1 && PeriodPs(baud) < wantedPs) --baud;
  c.libftdiBaud = baud;
  c.periodPs = PeriodPs(baud);
  return c;
}
