// The CH341A's UIO stream as a line transport: pins D0..D5 driven, all
// eight read back, waits made by the device's own clock. Its steps go into
// the queue the device's other streams share, many to a packet, and leave
// in as few transfers as the queue can make.
#pragma once

#include <cstdint>

#include "ports/ch341device.h"

class Ch341Uio {
 public:
  static constexpr uint8_t kOut = 0x80, kDir = 0x40, kIn = 0x00, kWaitUs = 0xC0;
  static constexpr int kMaxWaitUs = 63;
  static constexpr uint8_t kOutputs = 0x3F;   // D0..D5

  explicit Ch341Uio(Ch341Queue& queue) : queue(queue) {}

  // D0..D5 outputs, at `pins`.
  void Drive(uint8_t pins);
  // D0..D5 to `pins`; nothing when they are there already.
  void Set(uint8_t pins);
  uint8_t Pins() const { return pins; }
  // The pins held `us` longer, in steps of the device's clock.
  void Wait(long us);
  // The eight pins as they are now: one answer of the queue.
  void Sample();
  // D0..D5 to `pins`, then inputs again.
  void Release(uint8_t pins);

 private:
  Ch341Queue& queue;
  uint8_t pins = 0;
};
