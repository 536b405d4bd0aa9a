// The parallel seam on a Linux ppdev device (/dev/parport<n>).
#pragma once

#include "ports/parallelregisters.h"

class LinuxParallelRegisters : public ParallelRegisters {
 public:
  ~LinuxParallelRegisters() override { Close(); }
  int Open(const std::string& path) override;
  void Close() override;
  int WriteData(uint8_t value) override;
  int ReadStatus() override;
  int WriteControl(uint8_t value) override;

 private:
  int Fail(int err);

  int fd = -1;
  std::string path;
};
