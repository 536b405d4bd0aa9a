// The serial seam on a Linux tty: open exclusive and raw, modem lines by ioctl.
#pragma once

#include <termios.h>

#include "ports/seriallines.h"

class LinuxSerialLines : public SerialLines {
 public:
  ~LinuxSerialLines() override { Close(); }
  int Open(const std::string& path) override;
  void Close() override;
  int SetLineParameters(int baud, int dataBits, char parity, int stopBits) override;
  int SetModemBits(int bits) override;
  int ClearModemBits(int bits) override;
  int GetModemBits() override;
  int SetBreak(bool on) override;

 private:
  int Fail(int err);   // records the reason, returns -err

  int fd = -1;
  std::string path;
  termios saved{};
};
