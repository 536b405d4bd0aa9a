// The 2401 in its second wiring (family 0x13): no device address; the byte
// after START carries the chip's own 7-bit word address and the R/W bit.
#pragma once

#include "devices/device.h"

class mE2401 : public Device {
 public:
  // How long a written byte is polled for the chip's acknowledge.
  static constexpr int kPollLimitMs = 50;

  mE2401(MemoryImage* doc, BusIO* bus);

  // 1 when the chip answers, 0 when absent, or an error.
  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;

  // First byte of a write transfer for a byte position: the position in
  // bits 7-1, R/W clear (the engine sets bit 0 for the polls).
  static int TransferAddress(int position) { return (position << 1) & 0xFE; }

 private:
  int TransferError() const;

  int pollLimitMs = kPollLimitMs;
  int pageSize = 1;
};
