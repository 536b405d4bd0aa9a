#include "bus/sxbus.h"

#include <cstring>

#include "base/errors.h"

SxBus::SxBus() { BusIO::ApplySpeedSetting(); }

int SxBus::ResetBus() { return 0; }

int SxBus::ReadBlock(int, uint8_t* buffer, int count) {
  if (count < 0 || (buffer == nullptr && count > 1)) return E2ERR_BADPARAM;
  const int pairs = count / 2;
  if (pairs > 0) memset(buffer, 0, static_cast<size_t>(pairs) * 2);
  return count;
}

int SxBus::WriteBlock(int, const uint8_t*, int count) {
  if (count < 0) return E2ERR_BADPARAM;
  const int pairs = count / 2;
  for (int i = 0; i < pairs; ++i) DelayMilliseconds(kPairWriteMs);
  return pairs;
}
