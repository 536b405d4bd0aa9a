// Prints how long an SPI flash write takes when the image differs from the
// chip in 1% of its 4 KiB sectors, beside the time of erasing and
// programming just those sectors through the same engine, on the simulated
// AVR ISP cable with the W25Q32 model at its typical busy times. The write
// reads the whole chip first: the third figure is that read alone.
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
#include "devices/spiflash.h"
#include "document/e2appwininfo.h"
#include "sim/simchip.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int kSize = 4 << 20;
constexpr int kSector = 4096;

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / ("korvane-flash-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  SetSimBusyTimes(SimBusyTimes::kTypical);

  std::mt19937 rng(4);
  std::vector<uint8_t> chip(kSize);
  for (uint8_t& b : chip) b = static_cast<uint8_t>(rng());
  {
    SimChipFile file(dir + "/chips.txt");
    file.Load();
    file.Put("W25Q32", "data", chip);
    file.Save();
  }
  // 1% of the sectors get a byte with a bit set that the chip has clear.
  std::vector<int> changed;
  for (int s = 0; s < kSize / kSector; s += 100) changed.push_back(s);

  HeadlessGui gui;
  int result = 0;
  {
    e2App app(&gui);
    app.SetFileName(dir + "/korvane.ini");
    app.SetPowerUpDelay(1);
    app.SetSimChip("W25Q32");
    app.SetSimChipFile(dir + "/chips.txt");
    app.SetSPIResetPulse(1);
    app.SetSPIDelayAfterReset(1);
    app.SetSPIBusSpeed(4);
    app.SetLPTDevice(1, "sim");
    app.SelectInterface(kAvrIspApi);
    app.SetPort(1);
    e2AppWinInfo doc(nullptr, &app);
    const int32_t type = GetTypeFromName("W25Q32");
    doc.SetDeviceType(GetFamily(type), GetSubtype(type));
    std::copy(chip.begin(), chip.end(), doc.GetBufPtr());
    for (int s : changed) {
      chip[s * kSector + 9] = 0x00;
      doc.GetBufPtr()[s * kSector + 9] = 0x01;
    }
    {
      SimChipFile file(dir + "/chips.txt");
      file.Load();
      file.Put("W25Q32", "data", chip);
      file.Save();
    }
    doc.SetBufferValid(true);

    auto* bus = dynamic_cast<SpiFlashBus*>(app.GetBus(kBusSpiFlash));
    const SpiFlashFacts* facts = FindSpiFlashFacts(type);
    std::vector<uint8_t> back(kSize);
    // The read alone.
    auto t0 = Clock::now();
    if (app.OpenBusSession(bus) != 0 || bus->ReadBlock(0, back.data(), kSize) != kSize) result = 1;
    app.CloseBusSession();
    const double readS = SecondsSince(t0);

    auto t1 = Clock::now();
    if (doc.WriteDevice(kAllMem) <= 0) result = 1;
    const double writeS = SecondsSince(t1);

    // Back to the chip as it was, then just those sectors by hand.
    {
      SimChipFile file(dir + "/chips.txt");
      file.Load();
      file.Put("W25Q32", "data", chip);
      file.Save();
    }
    const uint8_t* image = doc.GetBufPtr();
    auto t2 = Clock::now();
    if (app.OpenBusSession(bus) != 0) result = 1;
    for (int s : changed) {
      if (bus->Erase(SpiFlashBus::kSectorErase, s * kSector, facts->sectorEraseMaxMs) != 0) result = 1;
      for (int p = 0; p < kSector; p += 256)
        if (bus->ProgramPage(s * kSector + p, image + s * kSector + p, 256, 3) != 0) result = 1;
    }
    app.CloseBusSession();
    const double justS = SecondsSince(t2);

    std::printf("W25Q32 on the simulated AVR ISP cable, %zu of %d sectors differ (typical busy times)\n",
                changed.size(), kSize / kSector);
    std::printf("write (read, erase and program what differs, read back): %8.2f s\n", writeS);
    std::printf("erase and program just those sectors:                    %8.2f s   ratio %.2f\n", justS,
                justS > 0 ? writeS / justS : 0.0);
    std::printf("read of the whole chip alone:                            %8.2f s\n", readS);
    app.ExitApplication();
  }
  std::filesystem::remove_all(dir);
  return result;
}
