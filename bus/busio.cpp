#include "bus/busio.h"

#include <cstring>

#include "base/errors.h"
#include "base/systemreason.h"
#include "boards/businterface.h"

Result BusIO::OpenBus(int port) {
  if (interface == nullptr) {
    lastError = E2ERR_BOARDNOTFOUND;
    return E2ERR_BOARDNOTFOUND;
  }
  ClearSystemReason();
  lastError = interface->OpenPort(port);
  // The boards and ports record why as they fail.
  if (lastError >= 0) return {};
  return Result(CodeOf(lastError), TakeSystemReason());
}

int BusIO::CloseBus() {
  if (interface) interface->ClosePort();
  return 0;
}

int BusIO::TakeError() {
  int e = lastError;
  lastError = 0;
  return e;
}

int BusIO::TestBus(int) { return 0; }
int BusIO::EraseChip(int) { return E2ERR_NOTSUPPORTED; }
int BusIO::ReadSignature(int) { return 0; }
int BusIO::WriteLock(int, int) { return 0; }
int BusIO::WriteFuses(int, int) { return 0; }
int BusIO::ReadLock(int) { return 0; }
int BusIO::ReadFuses(int) { return 0; }
int BusIO::ReadCalibrationByte(int) { return -1; }

int BusIO::CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int) {
  if (length <= 0) return 0;
  return memcmp(first, second, static_cast<size_t>(length)) != 0;
}

int BusIO::SampledBits(const LineSample* samples, int count, bool lsbFirst) const {
  int value = 0, failure = 0;
  for (int i = 0; i < count; ++i) {
    const int v = interface ? interface->SampleValue(samples[i]) : samples[i].value;
    if (v < 0 && failure == 0) failure = v;
    const int bit = v > 0;
    value = lsbFirst ? value | (bit << i) : (value << 1) | bit;
  }
  return failure ? failure : value;
}

void BusIO::SetBitDelay(int us) {
  if (us >= 0) bitDelay = us;
}

void BusIO::ApplySpeedSetting() { bitDelay = 5; }

OperationContext& BusIO::Context() const { return context ? *context : bareContext; }

int BusIO::ReportProgress(int percent) {
  OperationObserver* observer = Context().observer;
  if (observer == nullptr) return 0;
  int abort = observer->TakeAbort() ? 1 : 0;
  if (!abort && ((percent == 0 && lastPercent != 0) || percent > lastPercent + 4)) {
    observer->ShowProgress(percent);
    lastPercent = percent;
  }
  return abort;
}
