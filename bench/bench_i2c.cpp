// Reads, then writes and verifies a 24C256 on the simulated Serix board, with
// the datasheet's write cycle, and prints
//  (a) at TURBO, the CPU time per byte of each pass;
//  (b) at NORMAL, the wall time divided by the sum of the delays the protocol
//      itself asks for: the engine's bit, START and STOP delays, the reset
//      settle, the power-up and power-down waits and the chip's write cycles.
//      Acknowledge polls are overhead, not protocol: the unanswered ones lie
//      inside a write cycle, and the answered one after each write is charged
//      to the program, so the figure is an upper bound.
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/e2app.h"
#include "bus/i2cbus.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipi2c.h"
#include "sim/simchipregistry.h"
#include "ui/headless/headlessgui.h"

namespace {

constexpr int32_t k24256 = 0x020080;
constexpr int kSize = 32768;
constexpr int kSessionCloseMs = 5;

double Seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Pass {
  const char* name;
  int result;
  double cpu;
  double wall;
  I2CBus::DelayAccount account;
};

class Bench {
 public:
  explicit Bench(const std::string& folder) {
    SetI2CWriteCycleOverrideUs(-1);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetCOMDevice(1, "sim");
    app->SetSimChip("24C256");
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile("");
    app->SelectInterface(kSerixApi);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, app.get());
    doc->SetDeviceType(k24256 >> 16, k24256 & 0x7FFF);
    bus = dynamic_cast<I2CBus*>(app->GetBus(0));
  }

  // The pass's result code (0 when it went through).
  Pass Run(const char* name, const std::function<Result(e2AppWinInfo&)>& op) {
    bus->ClearDelayAccount();
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    const int r = op(*doc).Value();
    return {name, r, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, Seconds(CLOCK_MONOTONIC) - wall0,
            bus->GetDelayAccount()};
  }

  // The delay of one answered one-byte read, as an acknowledge poll makes it.
  int64_t AnsweredPollUs() {
    if (app->OpenBusSession(bus).Failed()) return 0;
    bus->ClearDelayAccount();
    uint8_t byte;
    bus->ReadBlock(0xA0, &byte, 1);
    const int64_t us = bus->GetDelayAccount().requestedUs;
    app->CloseBusSession();
    return us;
  }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
  I2CBus* bus = nullptr;
};

}  // namespace

int main() {
  char pattern[] = "/tmp/korvane-bench-i2c-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  int status = 0;
  {
    Bench bench(folder);
    std::mt19937 rng(256);
    uint8_t* image = bench.doc->GetBufPtr();
    const I2CChipFacts* facts = FindI2CChip("24C256");
    const int pageWrite = bench.app->GetI2CBusPageWrite();
    const int writeCycles = (kSize + pageWrite - 1) / pageWrite;
    // The cycle the model runs at, not the datasheet's typical one.
    const int writeCycleUs = I2CWriteCycleUs(*facts);

    std::printf("24C256 on the simulated Serix board, %d bytes, I2CBusPageWrite %d, tWR %d us\n", kSize,
                pageWrite, writeCycleUs);
    for (int speed : {4, 2}) {
      bench.app->SetI2CBusSpeed(speed);
      for (int i = 0; i < kSize; ++i) image[i] = static_cast<uint8_t>(rng());
      // The image is written over by the read: keep the data to write.
      std::unique_ptr<uint8_t[]> data(new uint8_t[kSize]);
      std::copy(image, image + kSize, data.get());
      Pass read = bench.Run("read", [](e2AppWinInfo& d) { return d.ReadDevice(kAllMem).result; });
      std::copy(data.get(), data.get() + kSize, image);
      Pass write = bench.Run("write", [](e2AppWinInfo& d) { return d.WriteDevice(kAllMem).result; });
      Pass verify = bench.Run("verify", [](e2AppWinInfo& d) { return d.VerifyDevice(kAllMem); });
      if (read.result != 0 || write.result != 0 || verify.result != 0) {
        std::printf("failed: read %d write %d verify %d\n", read.result, write.result, verify.result);
        status = 1;
        break;
      }
      if (speed == 4) {
        std::printf("(a) TURBO, CPU time per byte:\n");
        for (const Pass& p : {read, write, verify})
          std::printf("    %-6s %7.2f us/byte  (wall %.3f s)\n", p.name, p.cpu * 1e6 / kSize, p.wall);
        std::printf("    all    %7.2f us/byte\n", (read.cpu + write.cpu + verify.cpu) * 1e6 / (3.0 * kSize));
        // The engine polls busily through every write cycle.
        const double cycles = static_cast<double>(writeCycles) * writeCycleUs * 1e-6;
        std::printf("    write without the %d write cycles it polls through: %.2f us/byte\n", writeCycles,
                    (write.cpu - cycles) * 1e6 / kSize);
        continue;
      }
      const int64_t answeredPollUs = bench.AnsweredPollUs();
      const int64_t sessionUs = (static_cast<int64_t>(bench.app->GetPowerUpDelay()) + kSessionCloseMs) * 1000;
      double wall = 0, protocol = 0;
      std::printf("(b) NORMAL, wall time / protocol delays:\n");
      const Pass* passes[] = {&read, &write, &verify};
      for (const Pass* pp : passes) {
        const Pass& p = *pp;
        int64_t us = p.account.requestedUs - p.account.unansweredUs + sessionUs;
        if (pp == &write) us += static_cast<int64_t>(writeCycles) * (writeCycleUs - answeredPollUs);
        std::printf("    %-6s wall %7.3f s  protocol %7.3f s  ratio %.3f\n", p.name, p.wall, us * 1e-6,
                    p.wall / (us * 1e-6));
        wall += p.wall;
        protocol += us * 1e-6;
      }
      std::printf("    all    wall %7.3f s  protocol %7.3f s  ratio %.3f (target <= 1.10)\n", wall, protocol,
                  wall / protocol);
    }
  }
  std::filesystem::remove_all(folder);
  return status;
}
