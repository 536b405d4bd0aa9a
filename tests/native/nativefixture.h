// The kernel's I2C and SPI devices under test: the real /dev/i2c-N and
// /dev/spidevB.C code over a fake kernel at the system calls, which puts
// the requests on the simulated bus devices and so on the chip models
// (a GPIO chip's line for an AVR's RESET as well). Runs of the program on
// the shared harness, the models at their datasheet times on the bus's
// modelled clock.
#pragma once

#include <linux/gpio.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "boards/i2cdevinterface.h"
#include "boards/spidevinterface.h"
#include "ports/devicesyscalls.h"
#include "ports/linuxbusdevices.h"
#include "ports/portfactory.h"
#include "sim/simnativebus.h"
#include "tests/harness/busadapter.h"
#include "tests/harness/simrun.h"

namespace native {

constexpr int kI2CFd = 40, kSpiFd = 41, kGpioChipFd = 42, kGpioLineFd = 43;

class FakeKernel : public DeviceSyscalls {
 public:
  int Open(const char* path, int flags) override {
    opened.push_back(path);
    openFlags = flags;
    const std::string p = path;
    if (openErrno) return Fail(openErrno);
    if (p.rfind("/dev/i2c-", 0) == 0) {
      i2c = MakeSimI2CAdapter();
      if (i2c->Open(p) != 0) return Fail(ENODEV);
      return kI2CFd;
    }
    if (p.rfind("/dev/spidev", 0) == 0) {
      spi = MakeSimSpiDevice(resetWired);
      if (spi->Open(p) != 0) return Fail(ENODEV);
      return kSpiFd;
    }
    if (p.rfind("/dev/gpiochip", 0) == 0) return kGpioChipFd;
    return Fail(ENOENT);
  }
  int IsCharDevice(int) override { return charDevice ? 1 : 0; }
  int Close(int fd) override {
    closed.push_back(fd);
    if (fd == kI2CFd && i2c) i2c->Close();
    if (fd == kSpiFd && spi) spi->Close();
    return 0;
  }
  void Sleep(long us) override { SimNativeBusClock().Advance(int64_t{us} * 1000); }
  std::string ReadLine(const char* path) override {
    return std::string(path) == "/sys/module/spidev/parameters/bufsiz" ? bufsizText : std::string();
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (goneAfter >= 0 && ++ioctls > goneAfter) gone = true;
    if (gone) return Fail(ENODEV);
    if (fd == kI2CFd) return I2CIoctl(request, arg);
    if (fd == kSpiFd) return SpiIoctl(request, arg);
    if (fd == kGpioChipFd && request == GPIO_GET_CHIPINFO_IOCTL) {
      auto* info = static_cast<gpiochip_info*>(arg);
      strcpy(info->name, "gpiochip0");
      info->lines = 54;
      return 0;
    }
    if (fd == kGpioChipFd && request == GPIO_V2_GET_LINE_IOCTL) {
      auto* req = static_cast<gpio_v2_line_request*>(arg);
      resetOffset = static_cast<int>(req->offsets[0]);
      req->fd = kGpioLineFd;
      for (uint32_t i = 0; i < req->config.num_attrs; ++i)
        if (req->config.attrs[i].attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES)
          Reset(req->config.attrs[i].attr.values & 1);
      return 0;
    }
    if (fd == kGpioLineFd && request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
      const auto* v = static_cast<gpio_v2_line_values*>(arg);
      if (v->mask & 1) Reset(v->bits & 1);
      return 0;
    }
    return Fail(ENOTTY);
  }

  // Settings of the fake.
  int openErrno = 0;
  bool charDevice = true;
  unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
  int funcsErrno = 0;              // I2C_FUNCS fails so: not an I2C adapter
  int modeErrno = 0;               // SPI_IOC_WR_MODE fails so: not an SPI device
  int maxMessage = 8192;           // longer messages: tooLongErrno
  bool zeroLength = true;          // takes messages without bytes (else: tooLongErrno)
  int tooLongErrno = EOPNOTSUPP;
  int nakErrno = ENXIO;            // what an address NAK gives
  bool gone = false;               // every ioctl: ENODEV
  int goneAfter = -1;              // gone after this many ioctls
  bool resetWired = false;         // the chip's reset wire follows the GPIO line
  std::string bufsizText;          // the spidev module's bufsiz parameter

  // What the fake saw.
  std::vector<std::string> opened;
  int openFlags = 0;
  std::vector<int> closed;
  std::vector<std::vector<int>> rdwr;       // per I2C_RDWR, each message's length (negative: a read)
  std::vector<std::vector<int>> messages;   // per SPI_IOC_MESSAGE, each transfer's length
  std::vector<uint32_t> speeds;             // per SPI transfer
  std::vector<int> releases;                // per SPI transfer: 1 when the chip was released after it
  int spiMode = -1;
  int resetOffset = -1;
  std::vector<int> resetLevels;
  int ioctls = 0;

 private:
  static int Fail(int e) {
    errno = e;
    return -1;
  }
  void Reset(int level) {
    resetLevels.push_back(level);
    if (spi) spi->SetResetPin(level);
  }

  int I2CIoctl(unsigned long request, void* arg) {
    if (request == I2C_FUNCS) {
      if (funcsErrno) return Fail(funcsErrno);
      *static_cast<unsigned long*>(arg) = funcs;
      return 0;
    }
    if (request != I2C_RDWR) return Fail(ENOTTY);
    auto* data = static_cast<i2c_rdwr_ioctl_data*>(arg);
    std::vector<int> lengths;
    std::vector<I2CMessage> msgs;
    for (uint32_t i = 0; i < data->nmsgs; ++i) {
      const i2c_msg& m = data->msgs[i];
      const bool read = (m.flags & I2C_M_RD) != 0;
      lengths.push_back(read ? -m.len : m.len);
      if (m.len > maxMessage || (m.len == 0 && !zeroLength)) {
        rdwr.push_back(lengths);
        return Fail(tooLongErrno);
      }
      I2CMessage msg{static_cast<uint8_t>(m.addr << 1 | (read ? 1 : 0)), {}};
      msg.data.assign(m.buf, m.buf + m.len);
      msgs.push_back(msg);
    }
    rdwr.push_back(lengths);
    const int r = i2c->Transfer(msgs);
    if (r == E2ERR_DEVICEMISSING) return Fail(nakErrno);
    if (r == E2ERR_NOACK) return Fail(EREMOTEIO);
    if (r != 0) return Fail(EIO);
    for (uint32_t i = 0; i < data->nmsgs; ++i)
      if (data->msgs[i].flags & I2C_M_RD) memcpy(data->msgs[i].buf, msgs[i].data.data(), data->msgs[i].len);
    return static_cast<int>(data->nmsgs);
  }

  int SpiIoctl(unsigned long request, void* arg) {
    if (request == SPI_IOC_WR_MODE) {
      if (modeErrno) return Fail(modeErrno);
      spiMode = *static_cast<uint8_t*>(arg);
      return 0;
    }
    if (request == SPI_IOC_WR_BITS_PER_WORD) return 0;
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC || _IOC_NR(request) != 0 || _IOC_DIR(request) != _IOC_WRITE)
      return Fail(ENOTTY);
    const size_t n = _IOC_SIZE(request) / sizeof(spi_ioc_transfer);
    const auto* xs = static_cast<const spi_ioc_transfer*>(arg);
    const int bufsiz = SpidevBufferSize(*this);
    std::vector<int> lengths;
    int total = 0;
    for (size_t i = 0; i < n; ++i) {
      lengths.push_back(static_cast<int>(xs[i].len));
      total += static_cast<int>(xs[i].len);
    }
    messages.push_back(lengths);
    if (total > bufsiz) return Fail(EMSGSIZE);
    for (size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      const bool release = last ? !xs[i].cs_change : xs[i].cs_change;
      const int len = static_cast<int>(xs[i].len);
      speeds.push_back(xs[i].speed_hz);
      releases.push_back(release ? 1 : 0);
      spi->SetClockHz(xs[i].speed_hz);
      std::vector<int> at;
      if (release) at.push_back(len);
      if (spi->Exchange(reinterpret_cast<const uint8_t*>(xs[i].tx_buf), reinterpret_cast<uint8_t*>(xs[i].rx_buf),
                        len, at) != 0)
        return Fail(EIO);
    }
    return total;
  }

  std::unique_ptr<I2CAdapter> i2c;
  std::unique_ptr<SpiDevice> spi;
};

class FakeFactory : public PortFactory {
 public:
  explicit FakeFactory(FakeKernel& k) : kernel(k) {}
  std::unique_ptr<I2CAdapter> MakeI2CAdapter(const std::string& text) override {
    return IsSimDevice(text) ? PortFactory::MakeI2CAdapter(text) : MakeLinuxI2CAdapter(&kernel);
  }
  std::unique_ptr<SpiDevice> MakeSpiDevice(const std::string& text, const std::string& chip, int line) override {
    return IsSimDevice(text) ? PortFactory::MakeSpiDevice(text, chip, line) : MakeLinuxSpiDevice(chip, line, &kernel);
  }
  FakeKernel& kernel;
};

struct NativeSetup : harness::Setup {
  NativeSetup() { device.clear(); }
  std::string i2cDevice = "/dev/i2c-1";
  std::string spiDevice = "/dev/spidev0.0";
  std::string resetChip;   // SPIResetChip / SPIResetLine
  std::string resetLine;
  int speed = 3;           // FAST
};

class NativeRun : public harness::Run {
 public:
  NativeRun(const std::string& folder, const NativeSetup& s)
      : harness::Run(folder, s, [&s](e2App& app) {
          harness::BusSpeedsWithShortResets(app, s.speed);
          app.SetValue("I2CDevice", s.i2cDevice.c_str());
          app.SetValue("SPIDevice", s.spiDevice.c_str());
          app.SetValue("SPIResetChip", s.resetChip.c_str());
          app.SetValue("SPIResetLine", s.resetLine.c_str());
        }) {}
  int Reopen(int type) const { return harness::ReopenBoard(*app, type); }
};

class NativeFolder : public harness::Folder {
 protected:
  NativeFolder() : harness::Folder("native") {}
  void SetUp() override {
    harness::Folder::SetUp();
    SetPortFactory(&factory);
    harness::DatasheetBusyTimes();
  }
  void TearDown() override { SetPortFactory(nullptr); }

  FakeKernel kernel;
  FakeFactory factory{kernel};
};

}  // namespace native
