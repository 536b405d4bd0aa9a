#include "ports/linuxbusdevices.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "ports/linuxgpiochip.h"

namespace {

// i2c-dev refuses longer messages itself.
constexpr int kI2CDevMaxMessage = 8192;
// One SPI_IOC_MESSAGE at most this many transfers (the ioctl size field
// holds 16 KiB of them).
constexpr int kSpiMaxTransfers = 256;
constexpr int kSpidevMaxBufsiz = 1 << 22;

std::string Reason(int e) { return strerror(e); }

// A device that failed in the middle of a job, in the words of the other transports.
std::string Lost(const char* key, const std::string& path, const char* what, int e) {
  return std::string(key) + "=" + path + ": the " + what + " went away or stopped answering in the middle of the job (" +
         Reason(e) + ")";
}

// Opens a character device read-write: the descriptor, or -errno with the
// reason in *why.
int OpenCharDevice(DeviceSyscalls& sys, const std::string& path, const char* what, std::string* why) {
  const int fd = sys.Open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    *why = path + ": " + Reason(e);
    return -e;
  }
  const int chr = sys.IsCharDevice(fd);
  if (chr != 1) {
    const int e = chr < 0 ? errno : ENOTTY;
    sys.Close(fd);
    *why = path + ": " + (chr < 0 ? Reason(e) : std::string("not ") + what + " (not a character device)");
    return -e;
  }
  return fd;
}

class LinuxI2CAdapter : public I2CAdapter {
 public:
  explicit LinuxI2CAdapter(DeviceSyscalls& s) : sys(s) {}
  ~LinuxI2CAdapter() override { Close(); }

  int Open(const std::string& p) override {
    Close();
    path = p;
    const int fd = OpenCharDevice(sys, path, "an I2C adapter", &error);
    if (fd < 0) return fd;
    unsigned long funcs = 0;
    if (sys.Ioctl(fd, I2C_FUNCS, &funcs) < 0) {
      const int e = errno;
      sys.Close(fd);
      error = path + ": not an I2C adapter (I2C_FUNCS: " + Reason(e) + ")";
      return -e;
    }
    if ((funcs & I2C_FUNC_I2C) == 0) {
      sys.Close(fd);
      error = path + ": the adapter takes SMBus commands only, not I2C messages (no I2C_FUNC_I2C)";
      return -EOPNOTSUPP;
    }
    this->fd = fd;
    return 0;
  }

  void Close() override {
    if (fd >= 0) sys.Close(fd);
    fd = -1;
  }

  int Transfer(std::vector<I2CMessage>& messages) override {
    if (fd < 0) return E2ERR_BOARDNOTFOUND;
    if (messages.empty()) return 0;
    std::vector<i2c_msg> msgs(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      I2CMessage& m = messages[i];
      if (m.continued) {
        error = path + ": the kernel's I2C messages cannot read on within a write without a new START";
        return E2ERR_NOTSUPPORTED;
      }
      if (m.data.size() > static_cast<size_t>(kI2CDevMaxMessage)) return E2ERR_NOTSUPPORTED;
      msgs[i].addr = static_cast<__u16>(m.address >> 1);
      msgs[i].flags = m.Read() ? I2C_M_RD : 0;
      msgs[i].len = static_cast<__u16>(m.data.size());
      msgs[i].buf = m.data.data();
    }
    i2c_rdwr_ioctl_data data{msgs.data(), static_cast<__u32>(msgs.size())};
    if (sys.Ioctl(fd, I2C_RDWR, &data) >= 0) return 0;
    const int e = errno;
    error = path + ": " + Reason(e);
    switch (e) {
      case ENXIO:       // the address was not acknowledged
      case EREMOTEIO:   // some adapters say so for any byte not acknowledged
        return E2ERR_DEVICEMISSING;
      case EOPNOTSUPP:
      case EINVAL:      // a message longer than the adapter takes
        return E2ERR_NOTSUPPORTED;
      case EAGAIN:      // arbitration lost
      case ETIMEDOUT:   // the bus stayed busy (SCL held)
        return E2ERR_BUSBUSY;
      default:
        error = Lost("I2CDevice", path, "adapter", e);
        return E2ERR_PORTNOTAVAILABLE;
    }
  }

  // I2C_RDWR always ends with a STOP.
  int TransferWithoutStop(std::vector<I2CMessage>&) override {
    error = path + ": the kernel's I2C messages cannot read on within a write without a new START";
    return E2ERR_NOTSUPPORTED;
  }

  int MaxMessage() const override { return kI2CDevMaxMessage; }
  void Idle(long us) override { sys.Sleep(us); }
  std::string LastError() const override { return error; }

 private:
  DeviceSyscalls& sys;
  std::string path;
  int fd = -1;
  std::string error;
};

class LinuxSpiDevice : public SpiDevice {
 public:
  LinuxSpiDevice(DeviceSyscalls& s, std::string chip, int line) : sys(s), resetChip(std::move(chip)), resetLine(line) {}
  ~LinuxSpiDevice() override { Close(); }

  int Open(const std::string& p) override {
    Close();
    path = p;
    const int fd = OpenCharDevice(sys, path, "an SPI device", &error);
    if (fd < 0) return fd;
    uint8_t mode = SPI_MODE_0, bits = 8;
    if (sys.Ioctl(fd, SPI_IOC_WR_MODE, &mode) < 0 || sys.Ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) < 0) {
      const int e = errno;
      sys.Close(fd);
      error = path + ": not an SPI device (SPI_IOC_WR_MODE: " + Reason(e) + ")";
      return -e;
    }
    bufsiz = SpidevBufferSize(sys);
    if (!resetChip.empty()) {
      auto chip = MakeLinuxGpioChip(&sys);
      int r = chip->Open(resetChip);
      if (r == 0 && resetLine >= chip->LineCount()) {
        chip->Close();
        error = resetChip + ": no line " + std::to_string(resetLine) + " (lines 0.." +
                std::to_string(chip->LineCount() - 1) + ")";
        sys.Close(fd);
        return -EINVAL;
      }
      // RESET starts high: an AVR runs, an AT89S is held in reset.
      if (r == 0) r = chip->Request({resetLine}, 1, 1, GpioBias::kAsIs);
      if (r != 0) {
        error = chip->LastError();
        chip->Close();
        sys.Close(fd);
        return r;
      }
      reset = std::move(chip);
    }
    this->fd = fd;
    return 0;
  }

  void Close() override {
    if (reset) {
      reset->Close();
      reset.reset();
    }
    if (fd >= 0) sys.Close(fd);
    fd = -1;
  }

  int SetClockHz(uint32_t hz) override {
    if (hz == 0) return -EINVAL;
    speed = hz;
    return 0;
  }

  int Exchange(const uint8_t* out, uint8_t* in, int n, const std::vector<int>& releaseAfter) override {
    if (fd < 0) return E2ERR_BOARDNOTFOUND;
    if (n == 0) {
      // Only a release: an empty transfer ends the message that kept the chip selected.
      if (releaseAfter.empty()) return 0;
      spi_ioc_transfer x{};
      x.speed_hz = speed;
      x.bits_per_word = 8;
      return Message(&x, 1);
    }
    size_t nextRelease = 0;
    int pos = 0;
    while (pos < n) {
      // One message: transfers up to the buffer size in all; the chip is
      // released between groups and kept selected across a message boundary.
      std::vector<spi_ioc_transfer> xs;
      int total = 0;
      bool releasedLast = false;
      if (pos == 0 && !releaseAfter.empty() && releaseAfter[0] == 0) {
        // The chip the last exchange kept selected is let go first.
        spi_ioc_transfer x{};
        x.speed_hz = speed;
        x.bits_per_word = 8;
        x.cs_change = 1;
        xs.push_back(x);
      }
      while (pos < n && total < bufsiz && static_cast<int>(xs.size()) < kSpiMaxTransfers) {
        while (nextRelease < releaseAfter.size() && releaseAfter[nextRelease] <= pos) ++nextRelease;
        const int groupEnd = nextRelease < releaseAfter.size() ? std::min(releaseAfter[nextRelease], n) : n;
        const int len = std::min(groupEnd - pos, bufsiz - total);
        spi_ioc_transfer x{};
        x.tx_buf = reinterpret_cast<uintptr_t>(out + pos);
        x.rx_buf = reinterpret_cast<uintptr_t>(in + pos);
        x.len = static_cast<__u32>(len);
        x.speed_hz = speed;
        x.bits_per_word = 8;
        pos += len;
        total += len;
        releasedLast = nextRelease < releaseAfter.size() && pos == releaseAfter[nextRelease];
        // Inside a message: deselect before the next transfer.
        x.cs_change = releasedLast ? 1 : 0;
        xs.push_back(x);
      }
      // The last transfer's cs_change keeps the chip selected after the message.
      xs.back().cs_change = releasedLast ? 0 : 1;
      if (int r = Message(xs.data(), xs.size())) return r;
    }
    return 0;
  }

  int SetResetPin(int level) override {
    if (!reset) return E2ERR_NOTSUPPORTED;
    if (int r = reset->SetValues(level ? 1 : 0, 1); r != 0) {
      error = resetChip + ": " + reset->LastError();
      return E2ERR_PORTNOTAVAILABLE;
    }
    return 0;
  }
  bool HasResetPin() const override { return !resetChip.empty(); }
  void Idle(long us) override { sys.Sleep(us); }
  std::string LastError() const override { return error; }

 private:
  int Message(spi_ioc_transfer* xs, size_t count) {
    if (sys.Ioctl(fd, SPI_IOC_MESSAGE(count), xs) < 0) {
      error = Lost("SPIDevice", path, "device", errno);
      return E2ERR_PORTNOTAVAILABLE;
    }
    return 0;
  }

  DeviceSyscalls& sys;
  std::string resetChip;
  int resetLine;
  std::unique_ptr<GpioChip> reset;
  std::string path;
  int fd = -1;
  int bufsiz = kSpidevDefaultBufsiz;
  uint32_t speed = 100000;
  std::string error;
};

}  // namespace

std::unique_ptr<I2CAdapter> MakeLinuxI2CAdapter(DeviceSyscalls* sys) {
  return std::make_unique<LinuxI2CAdapter>(sys ? *sys : RealDeviceSyscalls());
}

std::unique_ptr<SpiDevice> MakeLinuxSpiDevice(const std::string& resetChip, int resetLine, DeviceSyscalls* sys) {
  return std::make_unique<LinuxSpiDevice>(sys ? *sys : RealDeviceSyscalls(), resetChip, resetLine);
}

int SpidevBufferSize(DeviceSyscalls& sys) {
  const std::string text = sys.ReadLine("/sys/module/spidev/parameters/bufsiz");
  if (text.empty()) return kSpidevDefaultBufsiz;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end != '\0' || v < 1 || v > kSpidevMaxBufsiz) return kSpidevDefaultBufsiz;
  return static_cast<int>(v);
}
