// Jobs on the simulated FTDI chip (FT232R FIFOs, chips on its TTL pins after
// the default pin map), timed on the device's own modelled clock: byte
// clock plus the USB transfer cost, with the datasheet busy times. Prints
// each job's modelled time and its ratio to the chip's own limit (bus clock
// and datasheet busy times), at 125 µs and at 1 ms per USB transfer; then
// the same jobs through the Serix board's modem lines at 1 ms a line
// request, as on a USB-serial adapter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/benchjobs.h"
#include "boards/ftdiinterface.h"
#include "sim/simftdi.h"
#include "sim/simbench.h"
#include "sim/simclock.h"
#include "sim/simports.h"
#include "ports/wait.h"

namespace {

constexpr int32_t k9386 = 0x040040;
constexpr int32_t k25256 = 0x090080;

const BenchJob kJobs[] = {
    {"24C256 read", kBench24256, "24C256", 32768, kAllMem, false, k24256ReadLimitS},
    {"24C256 write+verify", kBench24256, "24C256", 32768, kAllMem, true, Limit24256WriteVerifyS()},
    {"ATmega8 write+verify", kBenchAtMega8, "ATmega8", 8192, kProgMem, true, kAtMega8WriteVerifyLimitS},
    // 93C86 in words at 2 MHz: 29 clocks a word; writes add 1024 word cycles
    // of 10 ms (the slowest parts) and an erase/write enable. Chip select is
    // active high.
    {"93C86 read", k9386, "93C86", 2048, kAllMem, false, 1024 * 29 * 0.5e-6, "clock=D0 data-out=D2 data-in=D3 reset=D4"},
    {"93C86 write+verify", k9386, "93C86", 2048, kAllMem, true, 1024 * 29 * 0.5e-6 * 2 + 1024 * 10e-3,
     "clock=D0 data-out=D2 data-in=D3 reset=D4"},
    // 25256 at 2 MHz: 8 clocks a byte; writes add 512 pages of 64 bytes (the
    // chip's page, BigSPIPageWrite=64), each with its write enable and a
    // 10 ms write cycle.
    {"25256 read", k25256, "25256", 32768, kAllMem, false, (32768 + 3) * 8 * 0.5e-6},
    {"25256 write+verify", k25256, "25256", 32768, kAllMem, true,
     (32768 + 3) * 8 * 0.5e-6 * 2 + 512 * (4 * 8 * 0.5e-6 + 10e-3)},
};

// The modem-line path on a modelled clock: each line request a serial board
// makes costs 1 ms (one USB control transfer on a USB-serial adapter), the
// engines' waits move the same clock, and the chips' busy times and the
// engines' polls run on it, so a write's ready polls count as they would on
// the adapter.
constexpr int64_t kModemRequestNs = 1000000;

class CountingLines : public SerialLines {
 public:
  CountingLines(std::unique_ptr<SerialLines> inner, long* count, ManualSimClock* clock)
      : inner(std::move(inner)), count(count), clock(clock) {}
  int Open(const std::string& path) override { return inner->Open(path); }
  void Close() override { inner->Close(); }
  int SetLineParameters(int b, int d, char p, int s) override { return inner->SetLineParameters(b, d, p, s); }
  int SetModemBits(int bits) override { return Request(), inner->SetModemBits(bits); }
  int ClearModemBits(int bits) override { return Request(), inner->ClearModemBits(bits); }
  int GetModemBits() override { return Request(), inner->GetModemBits(); }
  int SetBreak(bool on) override { return Request(), inner->SetBreak(on); }

 private:
  void Request() {
    ++*count;
    clock->Advance(kModemRequestNs);
  }
  std::unique_ptr<SerialLines> inner;
  long* count;
  ManualSimClock* clock;
};

class CountingFactory : public PortFactory {
 public:
  std::unique_ptr<SerialLines> MakeSerialLines(int comNumber, const std::string& devicePath) override {
    return std::make_unique<CountingLines>(PortFactory::MakeSerialLines(comNumber, devicePath), &requests, &clock);
  }
  long requests = 0;
  ManualSimClock clock;
};

double RunJob(const BenchJob& j, const std::string& folder, const char* transferUs, int speed, bool* ok) {
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, j, speed);
  app->SetValue("FTDIDevice", "sim");
  app->SetValue("SimFTDITransferUs", transferUs);
  app->SetValue("FTDIPins", j.pins);   // every job its own wiring: the settings file is shared
  app->SelectInterface(kFtdiTtl);
  app->SetPort(1);
  const SimTime start = SimFtdiClock().Now();
  SimTime end = start;
  *ok = RunBenchJob(app.get(), j, [&end] { end = SimFtdiClock().Now(); });
  return static_cast<double>(end - start) * 1e-9;
}

// The same job on the simulated Serix board at TURBO: the line requests it
// makes and its modelled time.
double RunModemLineJob(const BenchJob& j, const std::string& folder, long* requests, bool* ok) {
  CountingFactory factory;
  SetPortFactory(&factory);
  SimBench::Instance().SetClock(&factory.clock);
  Wait::SetModelledDelays([&factory](int64_t ns) { factory.clock.Advance(ns); });
  const SimTime start = factory.clock.Now();
  SimTime end = start;
  {
    HeadlessGui gui;
    auto app = MakeBenchApp(&gui, folder, j, 4);
    app->SetCOMDevice(1, "sim");
    app->SelectInterface(kSerixApi);
    app->SetPort(1);
    *ok = RunBenchJob(app.get(), j, [&] { end = factory.clock.Now(); });
  }
  Wait::SetModelledDelays(nullptr);
  SimBench::Instance().SetClock(nullptr);
  SetPortFactory(nullptr);
  *requests = factory.requests;
  return static_cast<double>(end - start) * 1e-9;
}

}  // namespace

int main() {
  const std::string folder = BeginBench("ftdi");
  if (folder.empty()) return 1;
  printf("%-22s %-8s %-6s %10s %10s %7s\n", "job", "transfer", "speed", "modelled", "limit", "ratio");
  int failures = 0;
  for (const char* transfer : {"125", "1000"})
    for (int speed : {3, 4})
      for (const BenchJob& j : kJobs) {
        bool ok = false;
        const double t = RunJob(j, folder, transfer, speed, &ok);
        printf("%-22s %5s us %-6s %9.2fs %9.2fs %6.2fx%s\n", j.name, transfer, speed == 3 ? "FAST" : "TURBO", t,
               j.limitS, t / j.limitS, ok ? "" : "  FAILED");
        failures += !ok;
        std::filesystem::remove(folder + "/chips.txt");
      }
  PrintAtMega8OwnPagesLimit();
  // The modem-line path: 1 ms a request, the waits and the chips' busy times on the same clock.
  printf("\n%-22s %12s %12s %7s\n", "job (Serix, modem lines)", "requests", "modelled", "ratio");
  for (const BenchJob& j : kJobs) {
    bool ok = false;
    long n = 0;
    const double t = RunModemLineJob(j, folder, &n, &ok);
    printf("%-22s %12ld %11.1fs %6.1fx%s\n", j.name, n, t, t / j.limitS, ok ? "" : "  FAILED");
    failures += !ok;
    std::filesystem::remove(folder + "/chips.txt");
  }
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
