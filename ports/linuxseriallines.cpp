#include "ports/linuxseriallines.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/systemreason.h"

namespace {
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}
}  // namespace

int LinuxSerialLines::Fail(int err) {
  SetSystemReason(path, err);
  return -err;
}

int LinuxSerialLines::Open(const std::string& devicePath) {
  Close();
  path = devicePath;
  int f = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return Fail(errno);
  // TIOCEXCL keeps other opens out; the lock also keeps out programs that
  // open the port as root, which TIOCEXCL does not stop.
  if (flock(f, LOCK_EX | LOCK_NB) != 0 || ioctl(f, TIOCEXCL) != 0) {
    int e = errno == EWOULDBLOCK ? EBUSY : errno;
    close(f);
    return Fail(e);
  }
  termios t{};
  if (tcgetattr(f, &t) != 0) {
    int e = errno;
    close(f);
    return Fail(e);
  }
  saved = t;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetspeed(&t, B9600);
  if (tcsetattr(f, TCSANOW, &t) != 0) {
    int e = errno;
    close(f);
    return Fail(e);
  }
  fd = f;
  return 0;
}

void LinuxSerialLines::Close() {
  if (fd < 0) return;
  tcflush(fd, TCIOFLUSH);
  tcsetattr(fd, TCSANOW, &saved);
  ioctl(fd, TIOCNXCL);
  close(fd);
  fd = -1;
}

int LinuxSerialLines::SetLineParameters(int baud, int dataBits, char parity, int stopBits) {
  if (fd < 0) return -EBADF;
  speed_t speed = SpeedOf(baud);
  if (speed == 0 || dataBits < 5 || dataBits > 8) return -EINVAL;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return Fail(errno);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= dataBits == 5 ? CS5 : dataBits == 6 ? CS6 : dataBits == 7 ? CS7 : CS8;
  if (parity == 'E' || parity == 'O') t.c_cflag |= PARENB;
  if (parity == 'O') t.c_cflag |= PARODD;
  if (stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return Fail(errno);
  tcflush(fd, TCIOFLUSH);
  return 0;
}

int LinuxSerialLines::SetModemBits(int bits) {
  if (fd < 0) return -EBADF;
  return ioctl(fd, TIOCMBIS, &bits) == 0 ? 0 : Fail(errno);
}

int LinuxSerialLines::ClearModemBits(int bits) {
  if (fd < 0) return -EBADF;
  return ioctl(fd, TIOCMBIC, &bits) == 0 ? 0 : Fail(errno);
}

int LinuxSerialLines::GetModemBits() {
  if (fd < 0) return -EBADF;
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0 ? bits : Fail(errno);
}

int LinuxSerialLines::SetBreak(bool on) {
  if (fd < 0) return -EBADF;
  return ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : Fail(errno);
}
