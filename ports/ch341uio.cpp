#include "ports/ch341uio.h"

#include <algorithm>

void Ch341Uio::Drive(uint8_t p) {
  pins = p & kOutputs;
  queue.Put(Ch341Device::kUioStream, {static_cast<uint8_t>(kOut | pins), static_cast<uint8_t>(kDir | kOutputs)});
}

void Ch341Uio::Set(uint8_t p) {
  p &= kOutputs;
  if (p == pins) return;
  pins = p;
  queue.Put(Ch341Device::kUioStream, {static_cast<uint8_t>(kOut | pins)});
}

void Ch341Uio::Wait(long us) {
  for (long left = us; left > 0; left -= kMaxWaitUs)
    queue.Put(Ch341Device::kUioStream, {static_cast<uint8_t>(kWaitUs | std::min<long>(left, kMaxWaitUs))});
}

void Ch341Uio::Sample() { queue.Put(Ch341Device::kUioStream, {kIn}, 1); }

void Ch341Uio::Release(uint8_t p) {
  pins = p & kOutputs;
  queue.Put(Ch341Device::kUioStream, {static_cast<uint8_t>(kOut | pins), kDir});
}
