// Direct register access to one UART or parallel port at a time: the port's
// device is held open to claim it against other programs, and its I/O range
// is claimed with ioperm (through the raw I/O seam).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ports/parallelregisters.h"
#include "ports/rawioports.h"
#include "ports/seriallines.h"

class PortInterface {
 public:
  PortInterface();
  virtual ~PortInterface();
  PortInterface(const PortInterface&) = delete;
  PortInterface& operator=(const PortInterface&) = delete;

  // offset inside the claimed range, else the default read / write port.
  virtual int InPort(int offset = -1);
  virtual int OutPort(int value, int offset = -1);
  // operation 0 clears the mask bits of the last output, 1 sets them, other toggles.
  virtual int OutPortMask(int mask, int operation);

  int ClaimPortRange(int base, int length);
  void ReleasePortRange();
  int OpenSerialPort(int n);
  void CloseSerialPort();
  int OpenParallelPort(int n);
  void CloseParallelPort();
  void DetectPorts();

  // TXD break on the claimed serial port's device: 0, or -16 when none is held.
  int SetSerialBreak(bool on);

  int GetLastOutput() const { return lastOutput; }
  int GetFirstPort() const { return firstPort; }
  int GetLastPort() const { return lastPort; }
  int GetRangeLength() const { return rangeLength; }
  int GetWritePort() const { return writePort; }
  int GetReadPort() const { return readPort; }
  int GetSerialBase(int n) const { return n >= 1 && n <= 4 ? serialBase[n - 1] : 0; }
  int GetParallelBase(int n) const { return n >= 1 && n <= 4 ? parallelBase[n - 1] : 0; }

 private:
  int OpenHandle(int kind, int n);   // the device that claims the port
  void CloseHandle();

  std::unique_ptr<SerialLines> serialHandle;
  std::unique_ptr<ParallelRegisters> parallelHandle;
  std::unique_ptr<RawIOPorts> io;
  RawIOPorts* ioAt = nullptr;   // io.get(), at hand for the register calls
  int writePort = 0;
  int readPort = 0;
  int lastOutput = 0;
  int firstPort = 0;
  int lastPort = 0;
  int rangeLength = 0;
  std::array<int, 4> serialBase{};
  std::array<int, 4> serialLength{8, 8, 8, 8};
  std::array<int, 4> parallelBase{};
  std::array<int, 4> parallelLength{8, 8, 8, 8};
};
