// Whole-chip round trips through the document on the simulated AVR ISP
// board: a random image written and verified in one run is read back in a
// second run, and the chip file holds it.
#include <cstring>

#include "tests/avr/avrfixture.h"

namespace roundtrip_test {

struct Part {
  const char* part;
  int32_t type;
  int flash;
  int eeprom;
  int programBytes;  // the program in the image; the flash above it stays blank
};

class AvrRoundTrip : public AvrFolder {};

TEST_F(AvrRoundTrip, RandomImageWrittenVerifiedAndReadBack) {
  const Part parts[] = {
      // Its writes cannot be polled: every byte costs the full byte write delay.
      {"AT90S1200", 0x030002, 1024, 64, 200},
      {"AT90S2313", 0x030003, 2048, 128, 2048},
      {"ATmega8", 0x03001A, 8192, 512, 8192},
  };
  for (const Part& p : parts) {
    SCOPED_TRACE(p.part);
    std::filesystem::remove(folder + "/chips.txt");
    std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(p.flash + p.eeprom), p.type);
    std::fill(image.begin() + p.programBytes, image.begin() + p.flash, 0xFF);
    {
      AvrRun run(folder, WithPart(p.part));
      run.Select(p.type);
      memcpy(run.Image(), image.data(), image.size());
      ASSERT_EQ(run.doc->WriteDevice(kProgMem | kDataMem).count, p.eeprom) << "the last transfer's count";
      EXPECT_EQ(run.doc->VerifyDevice(kProgMem | kDataMem).Code(), E2ERR_OK);
    }
    {
      AvrRun run(folder, WithPart(p.part));
      run.Select(p.type);
      ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, p.eeprom);
      EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
    }
    EXPECT_EQ(ChipMemory(p.part, "flash"), std::vector<uint8_t>(image.begin(), image.begin() + p.flash));
    EXPECT_EQ(ChipMemory(p.part, "eeprom"), std::vector<uint8_t>(image.begin() + p.flash, image.end()));
  }
}

// An EEPROM-only write leaves the flash alone (no erase) and rewrites only
// the EEPROM bytes that do not already hold their value.
TEST_F(AvrRoundTrip, EepromWriteDoesNotEraseAndSkipsUnchangedBytes) {
  const int32_t type = 0x030003;  // AT90S2313
  std::vector<uint8_t> image = RandomBytes(2176, 7);
  {
    AvrRun run(folder, WithPart("AT90S2313"));
    run.Select(type);
    memcpy(run.Image(), image.data(), image.size());
    ASSERT_GT(run.doc->WriteDevice(kProgMem | kDataMem).count, 0);
  }
  const std::vector<uint8_t> flash(image.begin(), image.begin() + 2048);
  image[10] ^= 0x5A;  // not written: flash is not part of this write
  image[2048 + 3] ^= 0x01;
  image[2048 + 100] ^= 0x80;
  ClearAvrModelRecords();
  {
    AvrRun run(folder, WithPart("AT90S2313"));
    run.Select(type);
    memcpy(run.Image(), image.data(), image.size());
    ASSERT_EQ(run.doc->WriteDevice(kDataMem).count, 128);
    EXPECT_EQ(run.doc->VerifyDevice(kDataMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(CountEvents("erase"), 0);
  EXPECT_EQ(AvrModelEvents(), (std::vector<std::string>{"eeprom 003=" + Hex(image[2048 + 3]),
                                                        "eeprom 064=" + Hex(image[2048 + 100])}));
  EXPECT_EQ(ChipMemory("AT90S2313", "flash"), flash);
  EXPECT_EQ(ChipMemory("AT90S2313", "eeprom"), std::vector<uint8_t>(image.begin() + 2048, image.end()));
}

}  // namespace roundtrip_test
