// The GPIO chip seam on the kernel's character device, v2 line interface.
// The system calls go through GpioSyscalls so that a test can stand in for
// the kernel and see the exact requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/gpiochip.h"

class GpioSyscalls {
 public:
  virtual ~GpioSyscalls() = default;
  // As open(2), ioctl(2), close(2): a result or -1 with errno set.
  virtual int Open(const char* path, int flags);
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  virtual int Close(int fd);
  // 1 when fd is a character device, 0 when not, -1 with errno on failure.
  virtual int IsCharDevice(int fd);
};

// Null: the real system calls. The syscalls object is not owned.
std::unique_ptr<GpioChip> MakeLinuxGpioChip(GpioSyscalls* sys = nullptr);

// The chips under /dev (gpiochip*) with their line names, for Probe; the
// reason in *error when none could be read.
std::vector<GpioChipInfo> ListGpioChips(std::string* error, GpioSyscalls* sys = nullptr);
