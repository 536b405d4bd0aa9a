// Every PIC model at its datasheet busy times (the longest an internally
// timed cycle may take, the shortest an externally timed one may be held)
// against the engines' own waits, neither shortened: a wait below the
// datasheet loses the next command and the words do not read back.
#include <cstring>

#include "base/errors.h"
#include "catalogue/catalogue.h"
#include "sim/chippicfacts.h"
#include "tests/pic/picfixture.h"

namespace busytimes_test {

class PicBusyTimes : public PicFolder {
 protected:
  // The fixture's run shortens both sides; these runs take the real times.
  static void RealTimes() {
    SetPicFixedWaitDivisor(1);
    SetPicChipTimeDivisor(1);
  }
};

constexpr int kWords = 16;   // two latched rows

// The catalogue type a model stands for: the family 0x05 parts by size, the
// others by their device id.
int32_t CatalogueType(const Pic16Facts& f) {
  if (f.deviceId < 0) return f.programWords == 512 ? 0x050002 : 0x050001;
  return GetTypeFromChipId(kFamilyPic168xx, f.deviceId & 0x3FE0);
}
constexpr int kDataBytes = 4;

TEST_F(PicBusyTimes, Pic16ModelsAtTheirDatasheetTimes) {
  for (const Pic16Facts& f : Pic16ChipTable()) {
    SCOPED_TRACE(f.part);
    std::filesystem::remove(folder + "/chips.txt");
    const std::vector<uint8_t> prog = RandomWords(kWords, 0x3FFF, 21);
    const std::vector<uint8_t> data = RandomBytes(kDataBytes, 22);
    const uint16_t config[8] = {0x0001, 0x0002, 0x0003, 0x0004, 0xFFFF, 0xFFFF, 0xFFFF, 0x3FFE};
    SimSetup setup;
    setup.part = f.part;
    SimRun run(folder, setup);
    RealTimes();
    // The family 0x05 parts have no device id and no program-only cycle.
    PicBus* bus = f.deviceId < 0 ? run.Pic() : run.PicNew();
    bus->SetLatchedRows(f.rowWords > 0);
    const DeviceEntry* entry = FindDeviceEntry(CatalogueType(f));
    ASSERT_NE(entry, nullptr);
    bus->SetProgramCycleMs(entry->programCycleMs);
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    EXPECT_EQ(bus->EraseChip(7), 0);
    EXPECT_EQ(bus->WriteBlock(0, prog.data(), 2 * kWords), 2 * kWords);
    bus->ResetBus();
    EXPECT_EQ(bus->WriteBlock(1, data.data(), kDataBytes), kDataBytes);
    EXPECT_EQ(bus->WriteConfigBlock(config), 0);
    std::vector<uint8_t> got(2 * kWords);
    EXPECT_EQ(bus->ReadBlock(0, got.data(), 2 * kWords), 2 * kWords);
    EXPECT_EQ(got, prog);
    bus->ResetBus();
    std::vector<uint8_t> gotData(kDataBytes);
    EXPECT_EQ(bus->ReadBlock(1, gotData.data(), kDataBytes), kDataBytes);
    EXPECT_EQ(gotData, data);
    uint8_t raw[16];
    EXPECT_EQ(bus->ReadConfigBlock(raw), 0);
    EXPECT_EQ(raw[0] | (raw[1] << 8), 0x0001);
    EXPECT_EQ(raw[14] | (raw[15] << 8), 0x3FFE);
    run.app->CloseBusSession();
  }
}

TEST_F(PicBusyTimes, Pic12ModelsAtTheirDatasheetPulses) {
  for (const Pic12Facts& f : Pic12ChipTable()) {
    SCOPED_TRACE(f.part);
    std::filesystem::remove(folder + "/chips.txt");
    const int mask = f.core14 ? 0x3FFF : 0x0FFF;
    std::vector<uint8_t> prog = RandomWords(kWords, mask, 23);
    prog[2 * kWords - 2] = prog[2 * kWords - 1] = 0xFF;   // the last word of a block is taken for the calibration
    const int config = mask & ~0x0004;   // a fuse, no code protection
    SimSetup setup;
    setup.part = f.part;
    SimRun run(folder, setup);
    RealTimes();
    Pic12Bus* bus = run.Pic12();
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    bus->SetCore14(f.core14);
    if (!f.core14) bus->IncrementAddress(1);   // past the configuration word
    EXPECT_EQ(bus->WriteBlock(0, prog.data(), 2 * kWords), 2 * kWords);
    bus->ResetBus();
    EXPECT_EQ(bus->WriteConfigWord(config), 0);
    bus->ResetBus();
    uint8_t raw[2];
    EXPECT_EQ(bus->ReadConfigWord(raw), 0);
    EXPECT_EQ(raw[0] | (raw[1] << 8), config);
    if (f.core14) bus->ResetBus();
    std::vector<uint8_t> got(2 * kWords);
    EXPECT_EQ(bus->ReadBlock(0, got.data(), 2 * kWords), 2 * kWords);
    EXPECT_EQ(got, prog);
    run.app->CloseBusSession();
  }
}

}  // namespace busytimes_test
