// Jobs on the simulated FTDI chip (FT232R FIFOs, chips on its TTL pins after
// the default pin map), timed on the device's own modelled clock: byte
// clock plus the USB transfer cost, with the datasheet busy times. Prints
// each job's modelled time and its ratio to the chip's own limit (bus clock
// and datasheet busy times), at 125 µs and at 1 ms per USB transfer; then
// the same jobs through the Serix board's modem lines at 1 ms a line
// request, as on a USB-serial adapter. Last, the real libftdi device code on
// the FT232R double (doubles/), beside Debian's avrdude -c ft232r on the
// same double (preloaded), and the SCK phases each SPIBusSpeed gives there.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/benchjobs.h"
#include "boards/ftdilines.h"
#include "doubles/ftdidouble.h"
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

// avrdude's ft232r wiring (its avrdude.conf: sck D0, sdo D2, sdi D1, reset
// D4), named as FTDIPins: both programs drive the chip through the same pins.
constexpr const char* kAvrdudePins = "clock=D0 data-out=D2 data-in=D1 reset=!D4";

struct DoubleRun {
  double seconds = 0;
  int64_t writes = 0, reads = 0;
  bool ok = false;
};

void WireDouble(const char* pins, int64_t transferUs) {
  ftdidouble::Reset();
  ftdidouble::Config& c = ftdidouble::Settings();
  c.transferNs = transferUs * 1000;
  c.wiring = DefaultFtdiPinMap();
  if (*pins) ParsePinMap(pins, true, 7, &c.wiring);
}

// A job through LibFtdiDevice on the double.
DoubleRun RunLibftdiJob(const BenchJob& j, const std::string& folder, int64_t transferUs, int speed) {
  WireDouble(j.pins, transferUs);
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, j, speed);
  app->SetValue("FTDIDevice", "0403:6001");
  app->SetValue("FTDIPins", j.pins);
  app->SelectInterface(kFtdiTtl);
  app->SetPort(1);
  DoubleRun r;
  const int64_t start = ftdidouble::Now();
  int64_t end = start;
  r.ok = RunBenchJob(app.get(), j, [&end] { end = ftdidouble::Now(); });
  r.seconds = static_cast<double>(end - start) * 1e-9;
  r.writes = ftdidouble::Stats().writes;
  r.reads = ftdidouble::Stats().reads;
  return r;
}

// avrdude -c ft232r writing and verifying the same image into an ATmega8 on
// the double, preloaded; the modelled time from the double's report. It
// clocks two bytes a SCK phase, and its bit clock -B n gives 64/n MB/s: -B 32
// the 1 µs phases Korvane's TURBO gives at its default 1 MB/s, -B 64 the
// 2 µs of FAST (what an ATmega8 on its factory 1 MHz clock needs).
DoubleRun RunAvrdude(const BenchJob& j, const std::string& folder, int64_t transferUs, int bitclock) {
  DoubleRun r;
  const std::string image = folder + "/avrdude.bin", report = folder + "/avrdude.report";
  {
    std::vector<uint8_t> bytes(static_cast<size_t>(j.size));
    std::mt19937 rng(7);   // RunBenchJob's image
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    FILE* f = fopen(image.c_str(), "wb");
    if (!f) return r;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::remove(report.c_str());
  const std::string cmd = std::string("LD_PRELOAD='") + KORVANE_FTDI_PRELOAD + "' KORVANE_DOUBLE_CHIP=" + j.part +
                          " KORVANE_DOUBLE_CHIPFILE='" + folder + "/avrdude-chips.txt' KORVANE_DOUBLE_PINS='" +
                          kAvrdudePins + "' KORVANE_DOUBLE_TRANSFER_US=" + std::to_string(transferUs) +
                          " KORVANE_DOUBLE_REPORT='" + report + "' avrdude -q -q -c ft232r -p m8 -P usb -B " +
                          std::to_string(bitclock) + " -U flash:w:'" +
                          image + "':r 2>'" + folder + "/avrdude.log'";
  const int status = std::system(cmd.c_str());
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  long long ns = 0, writes = 0, reads = 0;
  if (FILE* f = fopen(report.c_str(), "r")) {
    if (fscanf(f, "%lld %lld %lld", &ns, &writes, &reads) != 3) r.ok = false;
    fclose(f);
  } else {
    r.ok = false;
  }
  r.seconds = static_cast<double>(ns) * 1e-9;
  r.writes = writes;
  r.reads = reads;
  if (!r.ok) {
    printf("avrdude failed (status %d):\n", status);
    if (FILE* f = fopen((folder + "/avrdude.log").c_str(), "r")) {
      char line[256];
      while (fgets(line, sizeof line, f)) printf("  %s", line);
      fclose(f);
    }
  }
  std::filesystem::remove(folder + "/avrdude-chips.txt");
  return r;
}

// The shortest SCK high and low phases of a 25256 read on the double, in ns.
void ShortestPhases(const std::string& folder, int speed, int64_t* high, int64_t* low, bool* ok) {
  const BenchJob j = {"25256 read", k25256, "25256", 4096, kAllMem, false, 0};
  WireDouble("", 125);
  ftdidouble::KeepTrace(true);
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, j, speed);
  app->SetValue("FTDIDevice", "0403:6001");
  app->SetValue("FTDIPins", "");
  app->SelectInterface(kFtdiTtl);
  app->SetPort(1);
  *ok = RunBenchJob(app.get(), j);
  const int pin = DefaultFtdiPinMap().pin[PinMap::kClock];
  *high = *low = INT64_MAX;
  const auto& t = ftdidouble::Trace();
  size_t edge = 0;
  bool level = t.empty() ? false : (t[0].byte >> pin) & 1;
  bool first = true;   // the phase before the first edge is not a whole one
  for (size_t i = 1; i < t.size(); ++i) {
    const bool now = (t[i].byte >> pin) & 1;
    if (now == level) continue;
    if (!first) {
      int64_t& shortest = level ? *high : *low;
      shortest = std::min(shortest, t[i].ns - t[edge].ns);
    }
    first = false;
    edge = i;
    level = now;
  }
  ftdidouble::KeepTrace(false);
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

  // The libftdi device code on the FT232R double; avrdude on the same double.
  printf("\nlibftdi device on the FT232R double (FTDIByteRate 1 MB/s), avrdude -c ft232r on the same double\n");
  printf("%-22s %-8s %-13s %10s %9s %9s %10s %9s %9s %7s\n", "job", "transfer", "SCK phase", "Korvane", "writes",
         "reads", "avrdude", "writes", "reads", "ratio");
  const BenchJob atmega = {"ATmega8 write+verify", kBenchAtMega8, "ATmega8", 8192, kProgMem, true,
                           kAtMega8WriteVerifyLimitS, kAvrdudePins};
  const struct {
    int speed, bitclock;
    const char* phase;
  } pairs[] = {{4, 32, "1us TURBO/-B32"}, {3, 64, "2us FAST/-B64"}};
  const bool haveAvrdude = std::system("command -v avrdude >/dev/null 2>&1") == 0;
  if (!haveAvrdude) printf("(avrdude is not installed: its columns are left empty)\n");
  for (int64_t transfer : {125, 1000})
  for (const auto& p : pairs) {
    const DoubleRun k = RunLibftdiJob(atmega, folder, transfer, p.speed);
    std::filesystem::remove(folder + "/chips.txt");
    DoubleRun a;
    a.ok = true;
    if (haveAvrdude) a = RunAvrdude(atmega, folder, transfer, p.bitclock);
    printf("%-22s %5lld us %-13s %9.3fs %9lld %9lld %9.3fs %9lld %9lld %6.3fx%s\n", atmega.name,
           static_cast<long long>(transfer), p.phase, k.seconds, static_cast<long long>(k.writes),
           static_cast<long long>(k.reads), a.seconds, static_cast<long long>(a.writes),
           static_cast<long long>(a.reads), a.seconds > 0 ? k.seconds / a.seconds : 0.0,
           k.ok && a.ok ? "" : "  FAILED");
    failures += !k.ok || !a.ok;
  }
  for (const BenchJob& j : kJobs) {
    const DoubleRun k = RunLibftdiJob(j, folder, 125, 4);
    printf("%-22s %5d us %-13s %9.2fs %9lld %9lld   limit %6.2fs %6.2fx%s\n", j.name, 125, "TURBO", k.seconds,
           static_cast<long long>(k.writes), static_cast<long long>(k.reads), j.limitS, k.seconds / j.limitS,
           k.ok ? "" : "  FAILED");
    failures += !k.ok;
    std::filesystem::remove(folder + "/chips.txt");
  }
  // The SCK phases each SPIBusSpeed gives, measured at the double, beside
  // the engine's half-bit delay (TURBO: none, a byte of the clock at least).
  printf("\n%-10s %12s %14s %14s\n", "SPI speed", "delay table", "shortest high", "shortest low");
  const char* names[] = {"VERYSLOW", "SLOW", "NORMAL", "FAST", "TURBO"};
  const int delaysUs[] = {80, 10, 5, 1, 0};
  for (int speed = 0; speed <= 4; ++speed) {
    int64_t high = 0, low = 0;
    bool ok = false;
    ShortestPhases(folder, speed, &high, &low, &ok);
    const bool enough = high >= delaysUs[speed] * 1000 && low >= delaysUs[speed] * 1000;
    printf("%-10s %9d us %11.2f us %11.2f us%s\n", names[speed], delaysUs[speed], high * 1e-3, low * 1e-3,
           !ok ? "  FAILED" : enough ? "" : "  SHORTER THAN THE TABLE");
    failures += !ok || !enough;
    std::filesystem::remove(folder + "/chips.txt");
  }
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
