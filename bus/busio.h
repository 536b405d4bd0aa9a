// The common base of every bus engine: the operations the drivers rely on,
// the current interface, the per-bit delay, the last error and progress/abort.
#pragma once

#include <cstdint>

#include "base/failurereason.h"
#include "base/result.h"

#include "bus/operationcontext.h"
#include "ports/wait.h"
#include "boards/businterface.h"

// An engine keeps why its last call failed in its adapter's words (FailureReason).
class BusIO : public Wait, public FailureReason {
 public:
  BusIO() = default;
  BusIO(const BusIO&) = delete;
  BusIO& operator=(const BusIO&) = delete;
  ~BusIO() override = default;

  // The board's open, with the reason the board or its port gave.
  virtual Result OpenBus(int port);
  virtual int CloseBus();
  virtual int TakeError();
  virtual int TestBus(int port);
  virtual int ResetBus() = 0;
  virtual int ReadBlock(int selector, uint8_t* buffer, int length) = 0;
  virtual int WriteBlock(int selector, const uint8_t* buffer, int length) = 0;
  virtual int EraseChip(int type);
  virtual int ReadSignature(int index);
  virtual int WriteLock(int bits, int type);
  virtual int WriteFuses(int bits, int type);
  virtual int ReadLock(int type);
  virtual int ReadFuses(int type);
  virtual int ReadCalibrationByte(int index);
  virtual int CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise);
  virtual void SetBitDelay(int us);
  virtual void ApplySpeedSetting();

  // Non-zero when the user asked to abort (the request is cleared when read).
  int ReportProgress(int percent);

  // The context of the operations that follow; null gives the defaults
  // of a bare engine (no observer, default settings).
  void SetContext(OperationContext* c) { context = c; }
  OperationContext& Context() const;
  const BusSettings& Settings() const { return Context().settings; }

  void SetInterface(BusInterface* iface) { interface = iface; }
  BusInterface* GetInterface() const { return interface; }
  int GetBitDelay() const { return bitDelay; }
  int GetLastPercent() const { return lastPercent; }

  // An engine's waits are holds of its board's lines: on a batching board
  // they are made by the device's clock inside the batch.
  void DelayMicroseconds(long us) {
    if (interface)
      interface->HoldMicroseconds(us);
    else
      Wait::DelayMicroseconds(us);
  }
  void DelayMilliseconds(long ms) {
    if (interface)
      interface->HoldMilliseconds(ms);
    else
      Wait::DelayMilliseconds(ms);
  }
  // The bits of samples taken in order (least significant first, else most):
  // the value, or the board's negative code once all are read, never a 0
  // bit for a line that could not be read.
  int SampledBits(const LineSample* samples, int count, bool lsbFirst = true) const;

 protected:

  int lastError = 0;
  int bitDelay = 0;
  BusInterface* interface = nullptr;
  int lastPercent = 0;
  OperationContext* context = nullptr;
  // A bare engine's context: each engine its own, so none sees another's state.
  mutable OperationContext bareContext;
};
