// OS port seam, serial kind: the modem lines of one tty. Each call is one
// system call on Linux, so a recording fake sees exactly what the kernel would.
#pragma once

#include <string>

// Modem line bits, the kernel's TIOCM_* values.
enum SerialLineBits {
  kLineDtr = 0x002,   // TIOCM_DTR
  kLineRts = 0x004,   // TIOCM_RTS
  kLineCts = 0x020,   // TIOCM_CTS
  kLineDsr = 0x100,   // TIOCM_DSR
};

class SerialLines {
 public:
  virtual ~SerialLines() = default;

  // Opens the device exclusively (O_NOCTTY, O_NONBLOCK, TIOCEXCL), raw, CLOCAL,
  // no flow control, keeping its settings for Close. 0 or -errno.
  virtual int Open(const std::string& path) = 0;
  // Restores the saved settings and closes; nothing when closed.
  virtual void Close() = 0;
  virtual int SetLineParameters(int baud, int dataBits, char parity, int stopBits) = 0;
  virtual int SetModemBits(int bits) = 0;     // TIOCMBIS: 0 or -errno
  virtual int ClearModemBits(int bits) = 0;   // TIOCMBIC
  virtual int GetModemBits() = 0;             // TIOCMGET: the bits, or -errno
  virtual int SetBreak(bool on) = 0;          // TIOCSBRK / TIOCCBRK
};
