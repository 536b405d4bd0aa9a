// Jobs on the programmers that speak a bus themselves, timed on the
// modelled clock of the simulated bus devices with the chips at their
// datasheet busy times: the CH341A (the real libusb code over the
// simulated CH341A, 125 µs a USB transfer), /dev/i2c-N and /dev/spidevB.C
// (the real I2C_RDWR and SPI_IOC_MESSAGE code over a fake kernel on the
// simulated bus devices, I2C at 100 kHz, SPI at TURBO's 2 MHz, 20 µs an
// ioctl). Prints each job's modelled time, its transfers and its ratio to
// the chip's own limit on that bus, and below each CH341A job where its
// time went.
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/errors.h"
#include "bench/benchjobs.h"
#include "boards/businterface.h"
#include "ports/devicesyscalls.h"
#include "ports/linuxbusdevices.h"
#include "ports/portfactory.h"
#include "sim/chipspifacts.h"
#include "sim/simch341.h"
#include "sim/simnativebus.h"

namespace {

constexpr int32_t k9386 = 0x040040, k25256 = 0x090080;
// 24C256 at 400 kHz: 9 clocks a byte of 2.5 µs; writes add 512 page
// cycles of the model's write time (the slowest maker's 10 ms) and each
// page's START, address bytes and STOP.
constexpr double k400kByteS = 9 * 2.5e-6;
constexpr double k24256Read400S = (32768 + 3) * k400kByteS;
constexpr double k24256PageCycleS = 10e-3;
constexpr double k24256WriteVerify400S = (32768 + 512 * 3) * k400kByteS + 512 * k24256PageCycleS + k24256Read400S;
// 25256 at the CH341A's 1.5 MHz: 8 clocks a byte after its 3-byte command.
constexpr double k25256ReadS = (32768 + 3) * 8 / 1.5e6;
// 24C256 write and verify at 100 kHz with the model's 10 ms page cycles.
constexpr double k24256WriteVerify100S = (32768 + 512 * 3) * kI2CByteS + 512 * k24256PageCycleS + k24256ReadLimitS;
// 25256 at 2 MHz; writes add 512 pages of 64 bytes, each with its write
// enable and command (5 bytes) and the model's 10 ms write cycle.
constexpr double k25256Read2MS = (32768 + 3) * 8 / 2e6;
constexpr double k25256WriteVerify2MS = (32768 + 512 * 5) * 8 / 2e6 + 512 * 10e-3 + k25256Read2MS;

struct NativeJob {
  BenchJob job;
  int interfaceType;
  double targetRatio;   // 0: no target, printed beside the FTDI figure
};

const NativeJob kCh341Jobs[] = {
    {{"24C256 read", kBench24256, "24C256", 32768, kAllMem, false, k24256Read400S}, kCh341a, 1.1},
    {{"24C256 write+verify", kBench24256, "24C256", 32768, kAllMem, true, k24256WriteVerify400S}, kCh341a, 1.2},
    {{"25256 read", k25256, "25256", 32768, kAllMem, false, k25256ReadS}, kCh341a, 1.1},
    // The 93C86 read has a ceiling of 2 s rather than a bus limit.
    {{"93C86 read (UIO)", k9386, "93C86", 2048, kAllMem, false, 2.0}, kCh341a93xx, 1.0},
    {{"ATmega8 write+verify", kBenchAtMega8, "ATmega8", 8192, kProgMem, true, kAtMega8WriteVerifyLimitS}, kCh341a, 0},
};

// i2c-dev as the kernel gives it: I2C_FUNCS and I2C_RDWR on the simulated bus.
class BenchKernel : public DeviceSyscalls {
 public:
  int Open(const char*, int) override {
    bus = MakeSimI2CAdapter();
    return bus->Open("sim") == 0 ? 3 : -1;
  }
  int IsCharDevice(int) override { return 1; }
  int Close(int) override {
    if (bus) bus->Close();
    return 0;
  }
  void Sleep(long us) override { SimNativeBusClock().Advance(int64_t{us} * 1000); }
  int Ioctl(int, unsigned long request, void* arg) override {
    if (request == I2C_FUNCS) {
      *static_cast<unsigned long*>(arg) = I2C_FUNC_I2C;
      return 0;
    }
    auto* data = static_cast<i2c_rdwr_ioctl_data*>(arg);
    std::vector<I2CMessage> msgs;
    for (uint32_t i = 0; i < data->nmsgs; ++i) {
      const i2c_msg& m = data->msgs[i];
      msgs.push_back({static_cast<uint8_t>(m.addr << 1 | ((m.flags & I2C_M_RD) ? 1 : 0)),
                      std::vector<uint8_t>(m.buf, m.buf + m.len)});
    }
    const int r = bus->Transfer(msgs);
    if (r) {
      errno = r == E2ERR_DEVICEMISSING ? ENXIO : EIO;
      return -1;
    }
    for (uint32_t i = 0; i < data->nmsgs; ++i)
      if (data->msgs[i].flags & I2C_M_RD) memcpy(data->msgs[i].buf, msgs[i].data.data(), data->msgs[i].len);
    return static_cast<int>(data->nmsgs);
  }
  std::unique_ptr<I2CAdapter> bus;
};

// spidev as the kernel gives it: mode, bits and SPI_IOC_MESSAGE on the simulated device.
class BenchSpiKernel : public DeviceSyscalls {
 public:
  int Open(const char*, int) override {
    spi = MakeSimSpiDevice(false);
    return spi->Open("sim") == 0 ? 4 : -1;
  }
  int IsCharDevice(int) override { return 1; }
  int Close(int) override {
    if (spi) spi->Close();
    return 0;
  }
  void Sleep(long us) override { SimNativeBusClock().Advance(int64_t{us} * 1000); }
  std::string ReadLine(const char*) override { return {}; }
  int Ioctl(int, unsigned long request, void* arg) override {
    if (request == SPI_IOC_WR_MODE || request == SPI_IOC_WR_BITS_PER_WORD) return 0;
    const size_t n = _IOC_SIZE(request) / sizeof(spi_ioc_transfer);
    const auto* xs = static_cast<const spi_ioc_transfer*>(arg);
    // One message is one exchange of the device: its transfers end to end,
    // the chip released where cs_change says.
    std::vector<uint8_t> out, in;
    std::vector<int> releaseAfter;
    for (size_t i = 0; i < n; ++i) {
      const auto* tx = reinterpret_cast<const uint8_t*>(xs[i].tx_buf);
      out.insert(out.end(), tx, tx + xs[i].len);
      const bool release = i + 1 == n ? !xs[i].cs_change : xs[i].cs_change;
      if (release) releaseAfter.push_back(static_cast<int>(out.size()));
    }
    in.resize(out.size());
    spi->SetClockHz(xs[0].speed_hz);
    if (spi->Exchange(out.data(), in.data(), static_cast<int>(out.size()), releaseAfter) != 0) {
      errno = EIO;
      return -1;
    }
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      if (xs[i].len) memcpy(reinterpret_cast<uint8_t*>(xs[i].rx_buf), in.data() + at, xs[i].len);
      at += xs[i].len;
    }
    return static_cast<int>(out.size());
  }
  std::unique_ptr<SpiDevice> spi;
};

class BenchFactory : public PortFactory {
 public:
  std::unique_ptr<I2CAdapter> MakeI2CAdapter(const std::string&) override { return MakeLinuxI2CAdapter(&kernel); }
  std::unique_ptr<SpiDevice> MakeSpiDevice(const std::string&, const std::string& chip, int line) override {
    return MakeLinuxSpiDevice(chip, line, &spiKernel);
  }
  BenchKernel kernel;
  BenchSpiKernel spiKernel;
};

double RunJob(const NativeJob& n, const std::string& folder, int speed, bool* ok, int64_t* transfers,
              SimCh341Counters* ch341 = nullptr) {
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, n.job, speed);
  app->SetValue("CH341Device", "sim");
  app->SetValue("I2CDevice", "/dev/i2c-1");
  app->SetValue("SPIDevice", "/dev/spidev0.0");
  app->SelectInterface(n.interfaceType);
  app->SetPort(1);
  const SimTime start = SimNativeBusClock().Now();
  const int64_t before = SimNativeBusClock().transfers;
  const SimCh341Counters first = SimCh341Count();
  SimTime end = start;
  *ok = RunBenchJob(app.get(), n.job, [&] {
    end = SimNativeBusClock().Now();
    *transfers = SimNativeBusClock().transfers - before;
    if (!ch341) return;
    const SimCh341Counters last = SimCh341Count();
    *ch341 = {last.bulkOut - first.bulkOut,         last.bulkIn - first.bulkIn,
              last.i2cPackets - first.i2cPackets,   last.spiPackets - first.spiPackets,
              last.uioPackets - first.uioPackets,   last.spiBytes - first.spiBytes,
              last.uioSteps - first.uioSteps,       last.uioSamples - first.uioSamples,
              last.transferNs - first.transferNs,   last.spiNs - first.spiNs,
              last.i2cNs - first.i2cNs,             last.uioWaitNs - first.uioWaitNs,
              last.hostSleepNs - first.hostSleepNs};
  });
  return static_cast<double>(end - start) * 1e-9;
}

void Print(const char* board, const NativeJob& n, double t, int64_t transfers, bool ok) {
  const double ratio = t / n.job.limitS;
  const bool missed = n.targetRatio > 0 && ratio > n.targetRatio;
  printf("%-8s %-22s %9.3fs %9lld %9.3fs %6.3fx  %s%s\n", board, n.job.name, t, static_cast<long long>(transfers),
         n.job.limitS, ratio,
         n.targetRatio > 0                   ? (std::string("target ") + std::to_string(n.targetRatio).substr(0, 4) + "x").c_str()
         : n.job.type == kBenchAtMega8 ? "beside FTDI TTL 1.82 s"
                                       : "",
         !ok ? "  FAILED" : missed ? "  MISSED" : "");
}

// Where a CH341A job's time went: the streams' own clocks, the UIO
// stream's pin steps and waits, the USB transfers, the host's waits (the
// resets' and the chips' busy times), and what is left.
void PrintBreakdown(const SimCh341Counters& c, double t) {
  const double clocks = static_cast<double>(c.spiNs + c.i2cNs) * 1e-9, uio = static_cast<double>(c.uioWaitNs) * 1e-9,
               usb = static_cast<double>(c.transferNs) * 1e-9, host = static_cast<double>(c.hostSleepNs) * 1e-9;
  printf("         bulk out %lld in %lld; packets I2C %lld SPI %lld (%lld bytes) UIO %lld (%lld pin steps, %lld samples)\n",
         static_cast<long long>(c.bulkOut), static_cast<long long>(c.bulkIn), static_cast<long long>(c.i2cPackets),
         static_cast<long long>(c.spiPackets), static_cast<long long>(c.spiBytes), static_cast<long long>(c.uioPackets),
         static_cast<long long>(c.uioSteps), static_cast<long long>(c.uioSamples));
  printf("         bus clocks %.4fs, UIO steps and waits %.4fs, USB transfers %.4fs, host waits %.4fs, rest %.4fs\n",
         clocks, uio, usb, host, std::max(0.0, t - clocks - uio - usb - host));
}

}  // namespace

int main() {
  const std::string folder = BeginBench("native");
  if (folder.empty()) return 1;
  SetSpiWriteCycleOverrideUs(-1);
  BenchFactory factory;
  SetPortFactory(&factory);
  printf("%-8s %-22s %10s %9s %10s %8s\n", "board", "job", "modelled", "transfers", "limit", "ratio");
  int failures = 0;
  for (const NativeJob& n : kCh341Jobs) {
    bool ok = false;
    int64_t transfers = 0;
    SimCh341Counters c;
    const double t = RunJob(n, folder, 3, &ok, &transfers, &c);   // FAST: 400 kHz I2C
    Print("CH341A", n, t, transfers, ok);
    PrintBreakdown(c, t);
    failures += !ok;
    std::filesystem::remove(folder + "/chips.txt");
  }
  const struct {
    const char* board;
    NativeJob n;
    int speed;
  } kernelJobs[] = {
      {"i2c-dev", {{"24C256 read", kBench24256, "24C256", 32768, kAllMem, false, k24256ReadLimitS}, kI2cDev, 1.05}, 3},
      {"i2c-dev",
       {{"24C256 write+verify", kBench24256, "24C256", 32768, kAllMem, true, k24256WriteVerify100S}, kI2cDev, 0},
       3},
      {"spidev", {{"25256 read", k25256, "25256", 32768, kAllMem, false, k25256Read2MS}, kSpiDev, 0}, 4},
      {"spidev", {{"25256 write+verify", k25256, "25256", 32768, kAllMem, true, k25256WriteVerify2MS}, kSpiDev, 0}, 4},
  };
  for (const auto& k : kernelJobs) {
    bool ok = false;
    int64_t transfers = 0;
    const double t = RunJob(k.n, folder, k.speed, &ok, &transfers);
    Print(k.board, k.n, t, transfers, ok);
    failures += !ok;
    std::filesystem::remove(folder + "/chips.txt");
  }
  PrintAtMega8OwnPagesLimit();
  SetPortFactory(nullptr);
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
