// What the caller of a device operation hands down to the engines and
// drivers: an observer for progress, abort and identity checks, the bus
// settings of this session and the session's own state. The engines never
// reach up for any of it.
#pragma once

class BusIO;

// Settings a driver keeps in the file once it used them, so that the key is
// there for the user to change.
enum class KeptSetting { kI2CBaseAddress, kI2CBusPageWrite, kMdaWriteDelay, kNvmWriteDelay };

// Implemented by whoever runs an operation: the application, the script
// runner, a test.
class OperationObserver {
 public:
  virtual ~OperationObserver() = default;
  // Shows the progress of the running operation (percent, 0 ends it).
  virtual void ShowProgress(int percent) = 0;
  // True once after the user asked to abort; the request is cleared.
  virtual bool TakeAbort() = 0;
  // True when the user chose to go on despite a wrong chip identity.
  virtual bool IgnoreIdentityErrors() const = 0;
  // Writes the setting's current value back to the settings file.
  virtual void KeepSetting(KeptSetting key) {}
};

// The settings the engines and drivers use, read from the settings store
// once per bus session. The defaults are what a bare engine uses.
struct BusSettings {
  // Speed numbers as stored (see bus/busspeed.h); 2 is NORMAL.
  int i2cSpeed = 2;
  int spiSpeed = 2;
  int microwireSpeed = 2;
  int picSpeed = 2;
  int sdeSpeed = 2;
  int imSpeed = 2;

  int avrEraseDelayMs = 50;
  int avrByteWriteDelayMs = 20;
  int avrDelayAfterResetMs = 50;
  int atmegaPageWriteDelayMs = 50;
  int at89DelayAfterResetMs = 50;
  int spiResetPulseMs = 100;
  int spiDelayAfterResetMs = 50;
  int bigSpiPageWrite = 16;
  int i2cBaseAddress = 0xA0;
  int i2cPageWrite = 16;
  int mdaWriteDelayMs = 30;
  int nvmWriteDelayMs = 30;
};

// Where a driver finds the engine for a chip it detected (the AVR parts
// need other engines than the one they were selected with).
class EngineRegistry {
 public:
  virtual ~EngineRegistry() = default;
  // The engine of a slot, null when the slot is empty or out of range.
  virtual BusIO* Engine(int slot) const = 0;
};

struct OperationContext {
  OperationObserver* observer = nullptr;
  const EngineRegistry* engines = nullptr;
  BusSettings settings;
  // The highest address an engine programmed in this session; a verify
  // after the write compares the chip above it as blank.
  int highestProgrammedAddress = 0;

  void RaiseProgrammedAddress(int address) {
    if (address > highestProgrammedAddress) highestProgrammedAddress = address;
  }
  int GetProgrammedAddress() const { return highestProgrammedAddress; }
  void ClearProgrammedAddress() { highestProgrammedAddress = 0; }
  bool IgnoreIdentityErrors() const { return observer && observer->IgnoreIdentityErrors(); }
  void KeepSetting(KeptSetting key) {
    if (observer) observer->KeepSetting(key);
  }
};
