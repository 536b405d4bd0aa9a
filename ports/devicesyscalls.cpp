#include "ports/devicesyscalls.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "ports/wait.h"

int DeviceSyscalls::Open(const char* path, int flags) { return ::open(path, flags); }
int DeviceSyscalls::Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int DeviceSyscalls::Close(int fd) { return ::close(fd); }
int DeviceSyscalls::IsCharDevice(int fd) {
  struct stat st {};
  if (fstat(fd, &st) < 0) return -1;
  return S_ISCHR(st.st_mode) ? 1 : 0;
}
void DeviceSyscalls::Sleep(long us) {
  if (us >= 1000 && us % 1000 == 0)
    Wait::DelayMilliseconds(us / 1000);
  else if (us > 0)
    Wait::DelayMicroseconds(us);
}
std::string DeviceSyscalls::ReadLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return line;
}

DeviceSyscalls& RealDeviceSyscalls() {
  static DeviceSyscalls real;
  return real;
}
