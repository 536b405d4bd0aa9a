// The system calls of the kernel's character devices (GPIO chips, I2C and
// SPI buses), behind a seam so that a test can stand in for the kernel and
// see the exact requests.
#pragma once

#include <string>

class DeviceSyscalls {
 public:
  virtual ~DeviceSyscalls() = default;
  // As open(2), ioctl(2), close(2): a result or -1 with errno set.
  virtual int Open(const char* path, int flags);
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  virtual int Close(int fd);
  // 1 when fd is a character device, 0 when not, -1 with errno on failure.
  virtual int IsCharDevice(int fd);
  // The host waits (a device's fixed delays).
  virtual void Sleep(long us);
  // The first line of a small text file (sysfs), empty when it cannot be read.
  virtual std::string ReadLine(const char* path);
};

DeviceSyscalls& RealDeviceSyscalls();
