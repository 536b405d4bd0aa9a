// A W25Q128 on the simulated CH341A (the real libusb code over the
// simulated device, 125 µs a bulk transfer, SPI at the adapter's 1.5 MHz),
// timed on the modelled clock: Korvane writes a random 16 MiB image, then
// reads it back; then Debian's flashrom (-p ch341a_spi) reads the same chip
// through the libusb preload double of the same simulated device, and its
// file is compared with what Korvane wrote. Both reads in modelled time,
// with their bulk transfer counts. Then an image that differs from the chip
// in 1% of its sectors, written by reading the chip first and from the
// contents the document knows, beside the bound: erasing and programming
// just those sectors.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "boards/businterface.h"
#include "bus/busengines.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "catalogue/spiflash.h"
#include "document/e2appwininfo.h"
#include "sim/simch341.h"
#include "sim/simchip.h"
#include "sim/simnativebus.h"
#include "ui/headless/headlessgui.h"

namespace {

constexpr int kSize = 16 << 20;
constexpr double kClockS = double{kSize} * 8 / kSimCh341SpiHz;
constexpr double kTransferS = kSimCh341DefaultTransferUs * 1e-6;

double Seconds(SimTime ns) { return static_cast<double>(ns) * 1e-9; }

void PrintRead(const char* who, double t, long long transfers) {
  const double overhead = static_cast<double>(transfers) * kTransferS;
  std::printf("%-9s read 16 MiB: %8.2f s modelled, %8lld transfers (%6.2f s at 125 us)  %5.3fx the clock time;"
              " less the transfers %5.3fx\n",
              who, t, transfers, overhead, t / kClockS, (t - overhead) / kClockS);
}

}  // namespace

int main() {
  std::string pattern = "/tmp/korvane-bench-ch341flash-XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string dir = pattern;
  SetSimBusyTimes(SimBusyTimes::kTypical);

  std::mt19937 rng(22);
  std::vector<uint8_t> image(kSize);
  for (uint8_t& b : image) b = static_cast<uint8_t>(rng());

  int result = 0;
  double korvaneS = 0;
  long long korvaneTransfers = 0;
  HeadlessGui gui;
  {
    e2App app(&gui);
    app.SetFileName(dir + "/korvane.ini");
    app.SetPowerUpDelay(1);
    app.SetSimChip("W25Q128");
    app.SetSimChipFile(dir + "/chips.txt");
    app.SetSPIResetPulse(1);
    app.SetSPIDelayAfterReset(1);
    app.SetValue("CH341Device", "sim");
    app.SelectInterface(kCh341a);
    app.SetPort(1);
    e2AppWinInfo doc(nullptr, &app);
    const int32_t type = GetTypeFromName("W25Q128");
    doc.SetDeviceType(GetFamily(type), GetSubtype(type));
    std::copy(image.begin(), image.end(), doc.GetBufPtr());
    doc.SetBufferValid(true);
    const SimTime w0 = SimNativeBusClock().Now();
    if (doc.WriteDevice(kAllMem).result.Failed()) {
      std::printf("Korvane's write of the image failed\n");
      result = 1;
    }
    const double writeS = Seconds(SimNativeBusClock().Now() - w0);

    auto* bus = dynamic_cast<SpiFlashBus*>(app.GetBus(kBusSpiFlash));
    std::vector<uint8_t> back(kSize);
    const SimTime r0 = SimNativeBusClock().Now();
    const int64_t t0 = SimNativeBusClock().transfers;
    if (!bus || app.OpenBusSession(bus).Failed() || bus->ReadBlock(0, back.data(), kSize) != kSize) {
      std::printf("Korvane's read failed\n");
      result = 1;
    }
    korvaneS = Seconds(SimNativeBusClock().Now() - r0);
    korvaneTransfers = SimNativeBusClock().transfers - t0;
    app.CloseBusSession();
    std::printf("W25Q128 on the simulated CH341A, SPI clock %.1f MHz: 16 MiB x 8 bits = %.2f s of clock\n",
                kSimCh341SpiHz / 1e6, kClockS);
    std::printf("Korvane   write (read, erase, program, verify): %.2f s modelled (typical busy times)\n", writeS);
    PrintRead("Korvane", korvaneS, korvaneTransfers);
    const double target = 1.05 * kClockS + static_cast<double>(korvaneTransfers) * kTransferS;
    std::printf("Korvane   target 1.05x the clock time plus the transfers: %.2f s  %s\n", target,
                korvaneS <= target ? "met" : "MISSED");
    if (back != image) {
      std::printf("Korvane's read differs from the image it wrote\n");
      result = 1;
    }

    // 1% of the sectors get a byte with a bit set that the chip has clear.
    std::vector<uint8_t> want = image;
    std::vector<int> changed;
    for (int s = 0; s < kSize / 4096; s += 100) {
      changed.push_back(s);
      want[s * 4096 + 9] = static_cast<uint8_t>(~image[s * 4096 + 9]);
    }
    auto timedWrite = [&](const std::vector<uint8_t>& bytes, bool known) {
      if (!known) doc.ForgetFlashContents();
      std::copy(bytes.begin(), bytes.end(), doc.GetBufPtr());
      const SimTime t = SimNativeBusClock().Now();
      if (doc.WriteDevice(kAllMem).count != kSize || doc.KnownContents().Known() != true) result = 1;
      return Seconds(SimNativeBusClock().Now() - t);
    };
    const double readFirstS = timedWrite(want, false);
    timedWrite(image, true);   // the chip as it was
    const double knownS = timedWrite(want, true);
    const SpiFlashFacts* facts = FindSpiFlashFacts(type);
    std::vector<uint8_t> sector(4096);
    double boundS = 0, readBackS = 0;
    if (app.OpenBusSession(bus).Failed()) result = 1;
    for (int s : changed) {
      const SimTime t = SimNativeBusClock().Now();
      if (bus->Erase(SpiFlashBus::kSectorErase, s * 4096, facts->sectorEraseMaxMs) != 0) result = 1;
      for (int p = 0; p < 4096; p += 256)
        if (bus->ProgramPage(s * 4096 + p, want.data() + s * 4096 + p, 256, 3) != 0) result = 1;
      const SimTime r = SimNativeBusClock().Now();
      if (bus->ReadBlock(s * 4096, sector.data(), 4096) != 4096) result = 1;
      boundS += Seconds(r - t);
      readBackS += Seconds(SimNativeBusClock().Now() - r);
    }
    app.CloseBusSession();
    timedWrite(image, true);   // the chip as Korvane wrote it, for flashrom's read
    std::printf("Korvane   %zu of %d sectors differ (typical busy times, modelled):\n", changed.size(), kSize / 4096);
    std::printf("Korvane   write, reading the chip first:                 %7.2f s  %5.2fx the bound\n", readFirstS,
                readFirstS / boundS);
    std::printf("Korvane   write from the contents the document knows:    %7.2f s  %5.2fx the bound  (target 1.10x)\n",
                knownS, knownS / boundS);
    std::printf("Korvane   bound: erase and program just those sectors:   %7.2f s\n", boundS);
    std::printf("Korvane   the bound with the read back of those sectors: %7.2f s  known-contents write %5.2fx that\n",
                boundS + readBackS, knownS / (boundS + readBackS));
    app.ExitApplication();
  }

#ifdef KORVANE_USB_PRELOAD
  if (std::system("command -v flashrom >/dev/null 2>&1") != 0) {
    std::printf("flashrom: not installed\n");
  } else {
    const std::string report = dir + "/flashrom-report", out = dir + "/flashrom.bin";
    const std::string cmd = std::string("LD_PRELOAD='") + KORVANE_USB_PRELOAD +
                            "' KORVANE_DOUBLE_CHIP=W25Q128 KORVANE_DOUBLE_CHIPFILE='" + dir +
                            "/chips.txt' KORVANE_DOUBLE_REPORT='" + report +
                            "' flashrom -p ch341a_spi -c W25Q128.V -r '" + out + "' >'" + dir +
                            "/flashrom.log' 2>&1";
    const int status = std::system(cmd.c_str());
    long long ns = 0, outs = 0, ins = 0, bytes = 0;
    FILE* f = std::fopen(report.c_str(), "r");
    const bool counted = f && std::fscanf(f, "%lld %lld %lld %lld", &ns, &outs, &ins, &bytes) == 4;
    if (f) std::fclose(f);
    if (status != 0 || !counted) {
      std::printf("flashrom on the libusb double failed (status %d); its output:\n", WEXITSTATUS(status));
      std::ifstream log(dir + "/flashrom.log");
      std::printf("%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
      result = 1;
    } else {
      // Its time includes probing the chip; the read is all but a few transfers of it.
      const double t = Seconds(ns);
      PrintRead("flashrom", t, outs + ins);
      std::printf("flashrom  %lld OUT and %lld IN transfers; flashrom / Korvane: %.2fx\n", outs, ins,
                  korvaneS > 0 ? t / korvaneS : 0.0);
      std::ifstream in(out, std::ios::binary);
      const std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)), {});
      const bool same = theirs == image;
      std::printf("flashrom's file %s what Korvane wrote\n", same ? "equals" : "DIFFERS FROM");
      if (!same) result = 1;
    }
  }
#endif
  std::filesystem::remove_all(dir);
  return result;
}
