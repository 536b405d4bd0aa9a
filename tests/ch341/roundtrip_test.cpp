// Every I2C, SPI and Microwire family on the CH341A, through the unchanged
// drivers and engines and the real libusb code over the fake libusb.
#include "tests/ch341/ch341fixture.h"
#include "tests/harness/roundtrip.h"

namespace ch341 {

struct Case {
  const char* name;
  harness::RoundTripCase c;
  int interfaceType = kCh341a;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.c.part << " (" << c.name << ")"; }

const Case kCases[] = {
    {"I2C24C256", {"24C256", 0x020080, kAllMem, "data", 32768}},
    {"I2C24C02", {"24C02", 0x010001, kAllMem, "data", 256}},
    {"I2C24C325", {"24C325", 0x080010, kAllMem, "data", 4096}},
    {"I2C2401", {"24C01", 0x110001, kAllMem, "data", 128}},
    {"I2C2401B", {"24C01-B", 0x130001, kAllMem, "data", 128}},
    {"I2CAT17", {"AT17LV65", 0x120002, kAllMem, "data", 8192}},
    {"SPI25256", {"25256", 0x090080, kAllMem, "data", 32768}},
    {"SPI25040", {"25040", 0x060004, kAllMem, "data", 512}},
    {"AVRATmega8", {"ATmega8", 0x03001A, kProgMem, "flash", 8192}},
    {"AVRAT90S1200", {"AT90S1200", 0x030002, kProgMem, "flash", 1024}},
    {"AT89S8252", {"AT89S8252", 0x0A0002, kProgMem, "code", 8192}},
    {"SPIFlashW25Q32", {"W25Q32", 0x140002, kAllMem, "data", 4 << 20}},
    // Microwire on the 93xx adapter, bit by bit through the UIO stream.
    {"Microwire93C46", {"93C46", 0x040004, kAllMem, "data", 128}, kCh341a93xx},
    {"Microwire93C46X8", {"93C46-X8", 0x0D0004, kAllMem, "data", 128}, kCh341a93xx},
    {"Microwire93C86", {"93C86", 0x040040, kAllMem, "data", 2048}, kCh341a93xx},
    {"MicrowireX2444", {"X2444", 0x100002, kAllMem, "data", 32}, kCh341a93xx},
};

class Ch341RoundTrip : public Ch341Folder, public ::testing::WithParamInterface<Case> {};

TEST_P(Ch341RoundTrip, WrittenVerifiedAndReadBack) {
  const Case& c = GetParam();
  Ch341Setup s;
  s.part = c.c.part;
  s.interfaceType = c.interfaceType;
  harness::WriteVerifyReadBack<Ch341Run>(folder, s, c.c);
  // Every packet starts with its stream's command byte.
  for (uint8_t b : usb.packetStarts) ASSERT_TRUE(b == 0xAA || b == 0xA8 || b == 0xAB) << harness::Hex(b);
}

INSTANTIATE_TEST_SUITE_P(Parts, Ch341RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace ch341
