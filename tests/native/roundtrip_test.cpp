// Every I2C and SPI family (the SPI flash among them) on the kernel's devices, through the unchanged
// drivers and engines and the real device code over the fake kernel.
#include "tests/harness/roundtrip.h"
#include "tests/native/nativefixture.h"

namespace native {

struct Case {
  const char* name;
  harness::RoundTripCase c;
  int interfaceType;
  bool reset;   // RESET on a GPIO line
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.c.part << " (" << c.name << ")"; }

const Case kCases[] = {
    {"I2C24C256", {"24C256", 0x020080, kAllMem, "data", 32768}, kI2cDev, false},
    {"I2C24C02", {"24C02", 0x010001, kAllMem, "data", 256}, kI2cDev, false},
    {"I2C24C325", {"24C325", 0x080010, kAllMem, "data", 4096}, kI2cDev, false},
    {"I2C2401", {"24C01", 0x110001, kAllMem, "data", 128}, kI2cDev, false},
    {"I2C2401B", {"24C01-B", 0x130001, kAllMem, "data", 128}, kI2cDev, false},
    {"I2CAT17", {"AT17LV65", 0x120002, kAllMem, "data", 8192}, kI2cDev, false},
    {"SPI25256", {"25256", 0x090080, kAllMem, "data", 32768}, kSpiDev, false},
    {"SPI25040", {"25040", 0x060004, kAllMem, "data", 512}, kSpiDev, false},
    {"AVRATmega8", {"ATmega8", 0x03001A, kProgMem, "flash", 8192}, kSpiDev, true},
    {"AVRAT90S1200", {"AT90S1200", 0x030002, kProgMem, "flash", 1024}, kSpiDev, true},
    {"AT89S8252", {"AT89S8252", 0x0A0002, kProgMem, "code", 8192}, kSpiDev, true},
    {"SPIFlashW25Q32", {"W25Q32", 0x140002, kAllMem, "data", 4 << 20}, kSpiDev, false},
};

class NativeRoundTrip : public NativeFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(NativeRoundTrip, WrittenVerifiedAndReadBack) {
  const Case& c = GetParam();
  NativeSetup s;
  s.part = c.c.part;
  s.interfaceType = c.interfaceType;
  if (c.reset) {
    s.resetChip = "/dev/gpiochip0";
    s.resetLine = "25";
    kernel.resetWired = true;
  }
  harness::WriteVerifyReadBack<NativeRun>(folder, s, c.c);
  if (c.reset) EXPECT_EQ(kernel.resetOffset, 25);
}

INSTANTIATE_TEST_SUITE_P(Parts, NativeRoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace native
