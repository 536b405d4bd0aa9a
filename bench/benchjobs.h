// What the USB and GPIO benchmarks share: a job, the chip limits they are
// measured against, and one run of a job on the program's own document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "ui/headless/headlessgui.h"

struct BenchJob {
  const char* name;
  int32_t type;
  const char* part;
  int size;
  int mem;
  bool write;   // write and verify; else read
  double limitS;
  const char* pins = "";   // the pin map; empty: the board's default wiring
};

inline constexpr int32_t kBench24256 = 0x020080;
inline constexpr int32_t kBenchAtMega8 = 0x03001A;

// The write cycle an I2C model runs at (its datasheet maximum unless chosen
// otherwise): a budget with any shorter cycle is one the model cannot meet.
inline double ModelWriteCycleS(const char* part) { return I2CWriteCycleUs(*FindI2CChip(part)) * 1e-6; }

// 24C256 at 100 kHz: 9 clocks a byte, 10 µs a clock; writes add 512 page
// cycles of the model's write cycle (64-byte pages) and the page's START,
// address bytes and STOP.
inline constexpr double kI2CByteS = 9 * 10e-6;
inline constexpr double k24256ReadLimitS = (32768 + 3) * kI2CByteS;
// A function, not a constant: the job tables are built from it before main.
inline double Limit24256WriteVerifyS() {
  return (32768 + 512 * 3) * kI2CByteS + 512 * ModelWriteCycleS("24C256") + k24256ReadLimitS;
}
// The limit of an ATmega8 write and verify: the reference FT232R figure of
// 6.7 s for 32 KiB, scaled to 8 KiB.
inline constexpr double kAtMega8WriteVerifyLimitS = 6.7 * 8 / 32;
// The same reference rate with the ATmega8's own page cycles: the reference
// chip (ATmega328P) writes its 32 KiB in 256 pages of 128 bytes, the ATmega8
// its 8 KiB in 128 pages of 64 bytes, twice the page cycles (4.5 ms) a KiB.
inline constexpr double kPageCycleS = 4.5e-3;
inline constexpr double kAtMega8OwnPagesLimitS = (6.7 - 256 * kPageCycleS) * 8 / 32 + 128 * kPageCycleS;
inline void PrintAtMega8OwnPagesLimit() {
  printf("ATmega8 limit with its own page cycles (twice the reference chip's a KiB): %.2fs\n",
         kAtMega8OwnPagesLimitS);
}

// The chips at their datasheet busy times, and a folder under /tmp for the
// jobs' files (the tag names the benchmark): its path, empty when it could
// not be made.
inline std::string BeginBench(const std::string& tag) {
  SetI2CWriteCycleOverrideUs(-1);
  SetAvrBusyOverrideUs(-1);
  std::string pattern = "/tmp/korvane-bench-" + tag + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The settings every job starts from, at one bus speed (3 FAST, 4 TURBO),
// in a settings file of the folder; the caller picks the board.
inline std::unique_ptr<e2App> MakeBenchApp(HeadlessGui* gui, const std::string& folder, const BenchJob& j, int speed) {
  auto app = std::make_unique<e2App>(gui);
  app->SetFileName(folder + "/korvane.ini");
  app->SetPowerUpDelay(1);
  app->SetI2CBusSpeed(speed);
  app->SetI2CBusPageWrite(64);   // the 24C256 page
  app->SetSPIBusSpeed(speed);
  app->SetBigSPIPageWrite(64);   // the 25256 page
  app->SetMicroWireBusSpeed(speed);
  // The AVR waits at the ATmega8's datasheet figures: 20 ms from reset to
  // programming enable, chip erase 9 ms, EEPROM byte 9 ms (the slowest
  // byte write AVRByteWriteDelay serves).
  app->SetSPIResetPulse(1);
  app->SetSPIDelayAfterReset(1);
  app->SetAVRDelayAfterReset(19);
  app->SetAVREraseDelay(10);
  app->SetAVRByteWriteDelay(10);
  app->SetSimChip(j.part);
  app->SetSimChipFile(folder + "/chips.txt");
  return app;
}

// The job on a document of the application, with the same random image
// every time: whether it succeeded (a write must also verify). finished is
// called when the job is done, before the document goes.
inline bool RunBenchJob(e2App* app, const BenchJob& j, const std::function<void()>& finished = {}) {
  auto doc = std::make_unique<e2AppWinInfo>(nullptr, app);
  doc->SetDeviceType(GetFamily(j.type), GetSubtype(j.type));
  std::mt19937 rng(7);
  std::vector<uint8_t> image(static_cast<size_t>(j.size));
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  memcpy(doc->GetBufPtr(), image.data(), image.size());
  // A write is verified in its own bus session, as the Write command with
  // verify does.
  const bool ok = j.write ? doc->WriteDevice(j.mem, true, true).result.Ok() && doc->VerifyDevice(j.mem, false, false).Ok()
                          : doc->ReadDevice(j.mem).result.Ok();
  if (finished) finished();
  return ok;
}
