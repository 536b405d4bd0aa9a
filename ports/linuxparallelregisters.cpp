#include "ports/linuxparallelregisters.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/systemreason.h"

int LinuxParallelRegisters::Fail(int err) {
  SetSystemReason(path, err);
  return -err;
}

int LinuxParallelRegisters::Open(const std::string& devicePath) {
  Close();
  path = devicePath;
  int f = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (f < 0) return Fail(errno);
  // Exclusive: no other driver (lp) may take the port between our accesses.
  if (ioctl(f, PPEXCL) != 0 || ioctl(f, PPCLAIM) != 0) {
    int e = errno;
    close(f);
    return Fail(e);
  }
  fd = f;
  return 0;
}

void LinuxParallelRegisters::Close() {
  if (fd < 0) return;
  ioctl(fd, PPRELEASE);
  close(fd);
  fd = -1;
}

int LinuxParallelRegisters::WriteData(uint8_t value) {
  if (fd < 0) return -EBADF;
  return ioctl(fd, PPWDATA, &value) == 0 ? 0 : Fail(errno);
}

int LinuxParallelRegisters::ReadStatus() {
  if (fd < 0) return -EBADF;
  unsigned char status = 0;
  return ioctl(fd, PPRSTATUS, &status) == 0 ? status : Fail(errno);
}

int LinuxParallelRegisters::WriteControl(uint8_t value) {
  if (fd < 0) return -EBADF;
  return ioctl(fd, PPWCONTROL, &value) == 0 ? 0 : Fail(errno);
}
