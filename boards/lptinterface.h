// The parallel port through the kernel's ppdev driver (the "API" interface
// types): one device per port, /dev/parport<n-1> or the LPT<n>Device setting,
// claimed on first access and released when the board closes.
#pragma once

#include <memory>

#include "ports/parallelregisters.h"

// A register value after a masked operation: 0 clears the mask's bits, 1
// sets them, anything else toggles them.
int ChangeBits(int value, int mask, int operation);

class LPTInterface {
 public:
  LPTInterface() = default;
  ~LPTInterface() { Close(); }
  LPTInterface(const LPTInterface&) = delete;
  LPTInterface& operator=(const LPTInterface&) = delete;

  // port 1..4 replaces the request's port; 0 keeps it.
  int ReadStatus(int port = 0);
  int WriteData(int value, int port = 0);
  int WriteControl(int value, int port = 0);
  int WriteDataMask(int mask, int operation);
  int WriteControlMask(int mask, int operation);
  int LastData() const { return lastData; }
  int LastControl() const { return lastControl; }
  int RequestPort() const { return requestPort; }
  bool IsOpen() const { return regs != nullptr; }
  // Releases and closes the device.
  void Close();

 private:
  int Device(int port);   // 0 when the device of the request's port is open

  int requestPort = 1;
  int lastControl = 0;
  int lastData = 0;
  std::unique_ptr<ParallelRegisters> device;
  ParallelRegisters* regs = nullptr;   // device.get(), at hand for the register calls
  int devicePort = 0;
};

// The program's one ppdev parallel port object.
LPTInterface& SharedLpt();
