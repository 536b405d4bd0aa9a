// Prints how long an SPI flash write takes when the image differs from the
// chip in 1% of its 4 KiB sectors, on the simulated AVR ISP cable with the
// W25Q32 and W25Q128 models at their typical busy times: the write that
// reads the chip first, the write from known contents (the chip was read
// before, outside the timing), and the bound: erasing and programming just
// those sectors through the same engine, with its ratio; then that bound
// with the read back of those sectors, which the write also does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "boards/businterface.h"
#include "bus/busengines.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "catalogue/spiflash.h"
#include "devices/spiflash.h"
#include "document/e2appwininfo.h"
#include "sim/simchip.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int kSector = 4096;

void PutChip(const std::string& file, const char* part, const std::vector<uint8_t>& bytes) {
  SimChipFile f(file);
  f.Load();
  f.Put(part, "data", bytes);
  f.Save();
}

// One part: 0 when every step went through.
int Measure(const std::string& dir, const char* part) {
  const int32_t type = GetTypeFromName(part);
  const int size = GetTypeSize(GetFamily(type), GetSubtype(type)) * GetTypeBlockSize(GetFamily(type), GetSubtype(type));
  const std::string chips = dir + "/chips.txt";
  std::mt19937 rng(4);
  std::vector<uint8_t> chip(static_cast<size_t>(size));
  for (uint8_t& b : chip) b = static_cast<uint8_t>(rng());
  // 1% of the sectors get a byte with a bit set that the chip has clear.
  std::vector<uint8_t> want = chip;
  std::vector<int> changed;
  for (int s = 0; s < size / kSector; s += 100) changed.push_back(s);
  for (int s : changed) {
    chip[s * kSector + 9] = 0x00;
    want[s * kSector + 9] = 0x01;
  }

  HeadlessGui gui;
  int result = 0;
  e2App app(&gui);
  app.SetFileName(dir + "/korvane.ini");
  app.SetPowerUpDelay(1);
  app.SetSimChip(part);
  app.SetSimChipFile(chips);
  app.SetSPIResetPulse(1);
  app.SetSPIDelayAfterReset(1);
  app.SetSPIBusSpeed(4);
  app.SetLPTDevice(1, "sim");
  app.SelectInterface(kAvrIspApi);
  app.SetPort(1);
  auto write = [&](bool known) {
    PutChip(chips, part, chip);
    e2AppWinInfo doc(nullptr, &app);
    doc.SetDeviceType(GetFamily(type), GetSubtype(type));
    if (known && doc.ReadDevice(kAllMem).count != size) result = 1;
    std::copy(want.begin(), want.end(), doc.GetBufPtr());
    doc.SetBufferValid(true);
    // Inside one session: the simulator loads and saves its chip file when
    // the session opens and closes, which is no time of the chip's.
    if (doc.OpenDeviceBusSession().Failed()) result = 1;
    const auto t = Clock::now();
    if (doc.WriteDevice(kAllMem, false, true).count != size) result = 1;
    const double s = SecondsSince(t);
    doc.CloseDeviceBusSession();
    auto* flash = dynamic_cast<SpiFlash*>(doc.GetCurrentDevice());
    if (!flash || flash->LastWrite().readFirst == known || flash->LastWrite().sectors != static_cast<int>(changed.size()))
      result = 1;
    return s;
  };
  const double readFirstS = write(false);
  const double knownS = write(true);

  // The chip as it was, then just those sectors by hand.
  PutChip(chips, part, chip);
  auto* bus = dynamic_cast<SpiFlashBus*>(app.GetBus(kBusSpiFlash));
  const SpiFlashFacts* facts = FindSpiFlashFacts(type);
  const int programMs = (facts->programMaxUs + 999) / 1000;
  std::vector<uint8_t> back(kSector);
  double boundS = 0, readBackS = 0;
  if (app.OpenBusSession(bus).Failed()) result = 1;
  if (size > (16 << 20)) bus->SetAddressBytes(4);
  for (int s : changed) {
    const auto t = Clock::now();
    if (bus->Erase(SpiFlashBus::kSectorErase, s * kSector, facts->sectorEraseMaxMs) != 0) result = 1;
    for (int p = 0; p < kSector; p += 256)
      if (bus->ProgramPage(s * kSector + p, want.data() + s * kSector + p, 256, programMs) != 0) result = 1;
    boundS += SecondsSince(t);
    const auto r = Clock::now();
    if (bus->ReadBlock(s * kSector, back.data(), kSector) != kSector) result = 1;
    readBackS += SecondsSince(r);
  }
  if (size > (16 << 20)) bus->SetAddressBytes(3);
  app.CloseBusSession();

  std::printf("%s on the simulated AVR ISP cable, %zu of %d sectors differ (typical busy times)\n", part,
              changed.size(), size / kSector);
  std::printf("  write, reading the chip first:                 %8.2f s   %5.2fx the bound\n", readFirstS,
              boundS > 0 ? readFirstS / boundS : 0.0);
  std::printf("  write from the contents of the last read:      %8.2f s   %5.2fx the bound  (target 1.10x)\n", knownS,
              boundS > 0 ? knownS / boundS : 0.0);
  std::printf("  bound: erase and program just those sectors:   %8.2f s\n", boundS);
  std::printf("  the bound with the read back of those sectors: %8.2f s   known-contents write %5.2fx that\n",
              boundS + readBackS, boundS + readBackS > 0 ? knownS / (boundS + readBackS) : 0.0);
  if (result) std::printf("  A STEP FAILED\n");
  app.ExitApplication();
  return result;
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("korvane-flash-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  SetSimBusyTimes(SimBusyTimes::kTypical);
  int result = 0;
  for (const char* part : {"W25Q32", "W25Q128"}) result |= Measure(dir, part);
  std::filesystem::remove_all(dir);
  return result;
}
