// Every I2C and SPI family on the CH341A, through the unchanged drivers and
// engines and the real libusb code over the fake libusb: a random image
// written, verified and read back in a second run, the chip file holding
// it byte for byte; an empty socket fails.
#include <algorithm>
#include <cstring>

#include "base/systemreason.h"
#include "tests/ch341/ch341fixture.h"

namespace ch341 {

struct Case {
  const char* name;
  const char* part;
  int32_t type;
  int mem;
  const char* memory;
  int size;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.part << " (" << c.name << ")"; }

const Case kCases[] = {
    {"I2C24C256", "24C256", 0x020080, kAllMem, "data", 32768},
    {"I2C24C02", "24C02", 0x010001, kAllMem, "data", 256},
    {"I2C24C325", "24C325", 0x080010, kAllMem, "data", 4096},
    {"I2C2401", "24C01", 0x110001, kAllMem, "data", 128},
    {"I2C2401B", "24C01-B", 0x130001, kAllMem, "data", 128},
    {"I2CAT17", "AT17LV65", 0x120002, kAllMem, "data", 8192},
    {"SPI25256", "25256", 0x090080, kAllMem, "data", 32768},
    {"SPI25040", "25040", 0x060004, kAllMem, "data", 512},
    {"AVRATmega8", "ATmega8", 0x03001A, kProgMem, "flash", 8192},
    {"AVRAT90S1200", "AT90S1200", 0x030002, kProgMem, "flash", 1024},
    {"AT89S8252", "AT89S8252", 0x0A0002, kProgMem, "code", 8192},
};

class Ch341RoundTrip : public Ch341Folder, public ::testing::WithParamInterface<Case> {};

TEST_P(Ch341RoundTrip, WrittenVerifiedAndReadBack) {
  const Case& c = GetParam();
  Ch341Setup s;
  s.part = c.part;
  const std::vector<uint8_t> image = harness::RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.type));
  {
    Ch341Run run(folder, s);
    run.Select(c.type);
    ASSERT_GE(run.doc->GetSize(), c.size);
    memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(c.mem), 0) << LastSystemReason();
    EXPECT_EQ(run.doc->VerifyDevice(c.mem), 1);
  }
  const std::vector<uint8_t> chip = ChipMemory(c.part, c.memory);
  ASSERT_GE(chip.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "the chip does not hold the image";
  {
    Ch341Run run(folder, s);
    run.Select(c.type);
    run.doc->ClearBuffer(kAllMem);
    ASSERT_GT(run.doc->ReadDevice(c.mem), 0) << LastSystemReason();
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
  // Every packet starts with its stream's command byte.
  for (uint8_t b : usb.packetStarts) ASSERT_TRUE(b == 0xAA || b == 0xA8 || b == 0xAB) << harness::Hex(b);
}

INSTANTIATE_TEST_SUITE_P(Parts, Ch341RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace ch341

namespace ch341 {

// Microwire chips on the 93xx adapter, bit by bit through the UIO stream.
TEST_F(Ch341Folder, MicrowireOnThe93xxAdapterRoundTrips) {
  const struct {
    const char* part;
    int32_t type;
    int size;
  } cases[] = {
      {"93C46", 0x040004, 128},
      {"93C46-X8", 0x0D0004, 128},
      {"93C86", 0x040040, 2048},
      {"X2444", 0x100002, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    Ch341Setup s;
    s.part = c.part;
    s.interfaceType = kCh341a93xx;
    const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.type));
    {
      Ch341Run run(folder, s);
      run.Select(c.type);
      memcpy(run.Image(), image.data(), image.size());
      EXPECT_GT(run.doc->WriteDevice(kAllMem), 0) << LastSystemReason();
      EXPECT_EQ(run.doc->VerifyDevice(kAllMem), 1);
    }
    const std::vector<uint8_t> chip = ChipMemory(c.part);
    ASSERT_GE(chip.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));
    {
      Ch341Run run(folder, s);
      run.Select(c.type);
      run.doc->ClearBuffer(kAllMem);
      ASSERT_GT(run.doc->ReadDevice(kAllMem), 0) << LastSystemReason();
      EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
    }
  }
}

}  // namespace ch341
