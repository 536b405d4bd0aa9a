// OS port seam, parallel kind: the registers of one parallel port through
// ppdev. Each call is one system call on Linux.
#pragma once

#include <cstdint>
#include <string>

// The registers of a PC parallel port, as offsets from its base address.
inline constexpr int kParallelDataOffset = 0, kParallelStatusOffset = 1, kParallelControlOffset = 2;

class ParallelRegisters {
 public:
  virtual ~ParallelRegisters() = default;

  // open + PPCLAIM: 0 or -errno.
  virtual int Open(const std::string& path) = 0;
  // PPRELEASE + close; nothing when closed.
  virtual void Close() = 0;
  virtual int WriteData(uint8_t value) = 0;      // PPWDATA: 0 or -errno
  virtual int ReadStatus() = 0;                  // PPRSTATUS: the byte, or -errno
  virtual int WriteControl(uint8_t value) = 0;   // PPWCONTROL
};
