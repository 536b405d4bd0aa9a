// Jobs on the programmers that speak a bus themselves, timed on the
// modelled clock of the simulated bus devices with the chips at their
// datasheet busy times: the CH341A (the real libusb code over the
// simulated CH341A, 125 µs a USB transfer) and /dev/i2c-N (the real
// I2C_RDWR code over a fake kernel on the simulated bus at 100 kHz, 20 µs
// an ioctl). Prints each job's modelled time, its transfers and its ratio
// to the chip's own limit on that bus.
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <fcntl.h>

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

class BenchFactory : public PortFactory {
 public:
  std::unique_ptr<I2CAdapter> MakeI2CAdapter(const std::string&) override { return MakeLinuxI2CAdapter(&kernel); }
  BenchKernel kernel;
};

double RunJob(const NativeJob& n, const std::string& folder, int speed, bool* ok, int64_t* transfers) {
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, n.job, speed);
  app->SetValue("CH341Device", "sim");
  app->SetValue("I2CDevice", "/dev/i2c-1");
  app->SelectInterface(n.interfaceType);
  app->SetPort(1);
  const SimTime start = SimNativeBusClock().Now();
  const int64_t before = SimNativeBusClock().transfers;
  SimTime end = start;
  *ok = RunBenchJob(app.get(), n.job, [&] {
    end = SimNativeBusClock().Now();
    *transfers = SimNativeBusClock().transfers - before;
  });
  return static_cast<double>(end - start) * 1e-9;
}

void Print(const char* board, const NativeJob& n, double t, int64_t transfers, bool ok) {
  const double ratio = t / n.job.limitS;
  const bool missed = n.targetRatio > 0 && ratio > n.targetRatio;
  printf("%-8s %-22s %9.3fs %9lld %9.3fs %6.2fx  %s%s\n", board, n.job.name, t, static_cast<long long>(transfers),
         n.job.limitS, ratio,
         n.targetRatio > 0 ? (std::string("target ") + std::to_string(n.targetRatio).substr(0, 4) + "x").c_str()
                           : "beside FTDI TTL 1.93 s",
         !ok ? "  FAILED" : missed ? "  MISSED" : "");
}

}  // namespace

int main() {
  const std::string folder = BeginBench("native");
  if (folder.empty()) return 1;
  SetSpiWriteCycleOverrideUs(-1);
  BenchFactory factory;
  SetPortFactory(&factory);
  printf("%-8s %-22s %10s %9s %10s %7s\n", "board", "job", "modelled", "transfers", "limit", "ratio");
  int failures = 0;
  for (const NativeJob& n : kCh341Jobs) {
    bool ok = false;
    int64_t transfers = 0;
    const double t = RunJob(n, folder, 3, &ok, &transfers);   // FAST: 400 kHz I2C
    Print("CH341A", n, t, transfers, ok);
    failures += !ok;
    std::filesystem::remove(folder + "/chips.txt");
  }
  const NativeJob kernelRead{{"24C256 read", kBench24256, "24C256", 32768, kAllMem, false, k24256ReadLimitS}, kI2cDev,
                             1.05};
  bool ok = false;
  int64_t transfers = 0;
  const double t = RunJob(kernelRead, folder, 3, &ok, &transfers);
  Print("i2c-dev", kernelRead, t, transfers, ok);
  failures += !ok;
  PrintAtMega8OwnPagesLimit();
  SetPortFactory(nullptr);
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
