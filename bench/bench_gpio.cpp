// Jobs on the simulated GPIO chip (chips on its lines after the Raspberry Pi
// wirings of the user guide), timed on the chip's modelled clock: the cost
// of each line request plus the engines' holds, with the datasheet busy
// times. Prints each job's modelled time, the line requests it took and its
// ratio to the chip's own limit, at 3 µs and at 10 µs per request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/e2app.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/gpiointerface.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/simgpio.h"
#include "ui/headless/headlessgui.h"

namespace {

constexpr int32_t k24256 = 0x020080;
constexpr int32_t kAtMega8 = 0x03001A;

struct Job {
  const char* name;
  int32_t type;
  const char* part;
  int size;
  int mem;
  bool write;   // write and verify; else read
  double limitS;
  const char* pins;
};

// 24C256 at 100 kHz: 9 clocks a byte, 10 µs a clock; writes add 512 page
// cycles of 5 ms (64-byte pages) and the page's START, address bytes and STOP.
constexpr double kI2CByteS = 9 * 10e-6;
const Job kJobs[] = {
    {"24C256 read", k24256, "24C256", 32768, kAllMem, false, (32768 + 3) * kI2CByteS, "clock=3 data-out=2 data-in=2"},
    {"24C256 write+verify", k24256, "24C256", 32768, kAllMem, true,
     (32768 + 512 * 3) * kI2CByteS + 512 * 5e-3 + (32768 + 3) * kI2CByteS, "clock=3 data-out=2 data-in=2"},
    // The limit of an ATmega8 write and verify: the reference FT232R figure
    // of 6.7 s for 32 KiB, scaled to 8 KiB.
    {"ATmega8 write+verify", kAtMega8, "ATmega8", 8192, kProgMem, true, 6.7 * 8 / 32, ""},
};

std::vector<uint8_t> Random(size_t n) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

double RunJob(const Job& j, const std::string& folder, const char* transferUs, int speed, bool* ok, int64_t* requests) {
  HeadlessGui gui;
  auto app = std::make_unique<e2App>(&gui);
  app->SetFileName(folder + "/korvane.ini");
  app->SetPowerUpDelay(1);
  app->SetI2CBusSpeed(speed);
  app->SetI2CBusPageWrite(64);   // the 24C256 page
  app->SetSPIBusSpeed(speed);
  app->SetSPIResetPulse(1);
  app->SetSPIDelayAfterReset(20);
  app->SetAVRDelayAfterReset(20);
  app->SetSimChip(j.part);
  app->SetSimChipFile(folder + "/chips.txt");
  app->SetValue("GPIODevice", "sim");
  app->SetValue("SimGPIORequestUs", transferUs);
  app->SetValue("GPIOPins", *j.pins ? j.pins : GpioInterface::kDefaultPins);
  app->SelectInterface(kLinuxGpio);
  app->SetPort(1);
  auto doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  doc->SetDeviceType(GetFamily(j.type), GetSubtype(j.type));
  const std::vector<uint8_t> image = Random(static_cast<size_t>(j.size));
  memcpy(doc->GetBufPtr(), image.data(), image.size());
  const SimTime start = SimGpioChipClock().Now();
  const int64_t requestsBefore = SimGpioChipClock().requests;
  if (j.write) {
    *ok = doc->WriteDevice(j.mem) > 0 && doc->VerifyDevice(j.mem) == 1;
  } else {
    *ok = doc->ReadDevice(j.mem) > 0;
  }
  const SimTime end = SimGpioChipClock().Now();
  *requests = SimGpioChipClock().requests - requestsBefore;
  doc.reset();
  app.reset();
  return static_cast<double>(end - start) * 1e-9;
}

}  // namespace

int main() {
  SetI2CWriteCycleOverrideUs(-1);
  SetAvrBusyOverrideUs(-1);
  char pattern[] = "/tmp/korvane-bench-gpio-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  printf("%-22s %-8s %-6s %10s %10s %10s %7s\n", "job", "request", "speed", "modelled", "requests", "limit", "ratio");
  int failures = 0;
  for (const char* transfer : {"3", "10"})
    for (int speed : {3, 4})
      for (const Job& j : kJobs) {
        bool ok = false;
        int64_t requests = 0;
        const double t = RunJob(j, folder, transfer, speed, &ok, &requests);
        printf("%-22s %5s us %-6s %9.2fs %10lld %9.2fs %6.2fx%s\n", j.name, transfer, speed == 3 ? "FAST" : "TURBO", t,
               static_cast<long long>(requests), j.limitS, t / j.limitS, ok ? "" : "  FAILED");
        failures += !ok;
        std::filesystem::remove(folder + "/chips.txt");
      }
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
