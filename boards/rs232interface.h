// A serial port used for its modem lines: RTS, DTR and the TXD break are
// driven, CTS and DSR read. A shadow of the output lines makes each line
// change one system call and a line set to the level it has none.
#pragma once

#include <memory>
#include <string>

#include "ports/seriallines.h"

// No virtual functions: it is only ever the base of a board class and goes
// with that class, and every line change passes through it.
class RS232Interface {
 public:
  explicit RS232Interface(int port = 0);
  RS232Interface(const RS232Interface&) = delete;
  RS232Interface& operator=(const RS232Interface&) = delete;

  int OpenSerial(int port);
  void CloseSerial();
  // Arguments outside their range keep the stored value (all -1 re-applies them).
  int SetLineParameters(int baud = -1, int bits = -1, int parity = -1, int stop = -1, int flow = -1);
  int SetTimeouts(int total = -1, int interval = -1);
  int SetTXD(int on);
  int SetRTS(int on);
  int SetDTR(int on);
  int SetRTSDTR(int on);
  // Asserts the lines of `assert` and releases those of `release`
  // (kLineRts / kLineDtr), at most one system call for each.
  int SetModemLines(int assertBits, int releaseBits);
  int GetCTS();
  int GetDSR();

  bool SerialIsOpen() const { return lines != nullptr; }
  const std::string& SerialDevice() const { return devicePath; }

 protected:
  ~RS232Interface();

 private:
  int readTotalTimeout = 0;
  int readIntervalTimeout = 0;
  int baudRate = 9600;
  int dataBits = 8;
  char parity = 'N';
  int stopBits = 1;
  int flowControl = 0;
  std::unique_ptr<SerialLines> handle;
  SerialLines* lines = nullptr;   // handle.get(), at hand for the line calls
  std::string devicePath;
  int shadow = 0;        // asserted output lines
  int shadowKnown = 0;   // output lines whose state the shadow knows
  bool breakOn = false;
  bool breakKnown = false;
};
