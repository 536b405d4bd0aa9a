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
#include <string>

#include "bench/benchjobs.h"
#include "boards/gpiolines.h"
#include "sim/simgpio.h"

namespace {

const BenchJob kJobs[] = {
    {"24C256 read", kBench24256, "24C256", 32768, kAllMem, false, k24256ReadLimitS, "clock=3 data-out=2 data-in=2"},
    {"24C256 write+verify", kBench24256, "24C256", 32768, kAllMem, true, Limit24256WriteVerifyS(),
     "clock=3 data-out=2 data-in=2"},
    {"ATmega8 write+verify", kBenchAtMega8, "ATmega8", 8192, kProgMem, true, kAtMega8WriteVerifyLimitS},
};

double RunJob(const BenchJob& j, const std::string& folder, const char* transferUs, int speed, bool* ok,
              int64_t* requests) {
  HeadlessGui gui;
  auto app = MakeBenchApp(&gui, folder, j, speed);
  app->SetValue("GPIODevice", "sim");
  app->SetValue("SimGPIORequestUs", transferUs);
  app->SetValue("GPIOPins", *j.pins ? j.pins : GpioLines::kDefaultPins);
  app->SelectInterface(kLinuxGpio);
  app->SetPort(1);
  const SimTime start = SimGpioChipClock().Now();
  const int64_t requestsBefore = SimGpioChipClock().requests;
  SimTime end = start;
  *ok = RunBenchJob(app.get(), j, [&] {
    end = SimGpioChipClock().Now();
    *requests = SimGpioChipClock().requests - requestsBefore;
  });
  return static_cast<double>(end - start) * 1e-9;
}

}  // namespace

int main() {
  const std::string folder = BeginBench("gpio");
  if (folder.empty()) return 1;
  printf("%-22s %-8s %-6s %10s %10s %10s %7s\n", "job", "request", "speed", "modelled", "requests", "limit", "ratio");
  int failures = 0;
  for (const char* transfer : {"3", "10"})
    for (int speed : {3, 4})
      for (const BenchJob& j : kJobs) {
        bool ok = false;
        int64_t requests = 0;
        const double t = RunJob(j, folder, transfer, speed, &ok, &requests);
        printf("%-22s %5s us %-6s %9.2fs %10lld %9.2fs %6.2fx%s\n", j.name, transfer, speed == 3 ? "FAST" : "TURBO", t,
               static_cast<long long>(requests), j.limitS, t / j.limitS, ok ? "" : "  FAILED");
        failures += !ok;
        std::filesystem::remove(folder + "/chips.txt");
      }
  PrintAtMega8OwnPagesLimit();
  std::filesystem::remove_all(folder);
  return failures ? 1 : 0;
}
