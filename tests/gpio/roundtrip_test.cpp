// Chips on the simulated GPIO chip's lines, through the unchanged drivers
// and engines: a random image written, verified and read back in a second
// run, the chip file holding it byte for byte. Busy times are the
// datasheets', on the chip's modelled clock.
#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/systemreason.h"
#include "tests/gpio/gpiofixture.h"

namespace roundtrip_test {

struct Case {
  const char* name;
  const char* part;
  int32_t type;
  int mem;              // what is written and read
  const char* memory;   // in the chip file
  int size;             // bytes of that memory compared
  int wordMask;         // PIC program words: the bits a word holds; 0 for bytes
  const char* pins;
  // SimGPIORequestUs; empty: the default. A part that is polled after every
  // byte makes fewer (longer) requests, so the test runs in seconds.
  const char* requestUs = "";
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.part << " (" << c.name << ")"; }

const Case kCases[] = {
    // I2C on the Raspberry Pi's SDA/SCL: one open-drain data line.
    {"I2C24C256", "24C256", 0x020080, kAllMem, "data", 32768, 0, "clock=3 data-out=2 data-in=2"},
    {"AVRATmega8", "ATmega8", 0x03001A, kProgMem, "flash", 8192, 0, ""},
    {"AVRATmega8InvertedLines", "ATmega8", 0x03001A, kProgMem, "flash", 8192, 0,
     "clock=!11 data-out=!10 data-in=!9 reset=!8 power=!17"},
    // The AT89S reset is active high: the same active-low reset line of the
    // ISP wiring serves it, as the engine holds it the other way.
    {"AT89S8252", "AT89S8252", 0x0A0002, kProgMem, "code", 8192, 0, "", "50"},
    {"SPI25256", "25256", 0x090080, kAllMem, "data", 32768, 0, ""},
    // Microwire chip select is active high.
    {"Microwire93C46", "93C46", 0x040004, kAllMem, "data", 128, 0, "clock=11 data-out=10 data-in=9 reset=8"},
    // PIC data in both directions on one line; reset switches VPP.
    {"PIC16F84A", "PIC16F84A", 0x0B0001, kProgMem, "program", 2048, 0x3FFF,
     "clock=11 data-out=10 data-in=10 reset=8 power=17"},
    {"I2C24C02", "24C02", 0x010001, kAllMem, "data", 256, 0, "clock=3 data-out=2 data-in=2"},
    {"I2C24C325", "24C325", 0x080010, kAllMem, "data", 4096, 0, "clock=3 data-out=2 data-in=2"},
    {"I2C2401", "24C01", 0x110001, kAllMem, "data", 128, 0, "clock=3 data-out=2 data-in=2"},
    {"I2C2401B", "24C01-B", 0x130001, kAllMem, "data", 128, 0, "clock=3 data-out=2 data-in=2"},
    {"AVRAT90S1200", "AT90S1200", 0x030002, kProgMem, "flash", 1024, 0, ""},
    {"I2CAT17", "AT17LV65", 0x120002, kAllMem, "data", 8192, 0, "clock=3 data-out=2 data-in=2"},
    {"SPI25040", "25040", 0x060004, kAllMem, "data", 512, 0, ""},
    {"Microwire93C46X8", "93C46-X8", 0x0D0004, kAllMem, "data", 128, 0, "clock=11 data-out=10 data-in=9 reset=8"},
    {"MicrowireX2444", "X2444", 0x100002, kAllMem, "data", 32, 0, "clock=11 data-out=10 data-in=9 reset=8"},
    {"PIC16X84", "PIC16F84", 0x050001, kProgMem, "program", 2048, 0x3FFF,
     "clock=11 data-out=10 data-in=10 reset=8 power=17"},
    {"PIC12C508", "PIC12C508", 0x0E0004, kProgMem, "program", 1022, 0x0FFF,
     "clock=11 data-out=10 data-in=10 reset=8 power=17"},
    {"SDE2506", "SDE2506", 0x070001, kAllMem, "data", 128, 0, "clock=11 data-out=10 data-in=9 reset=8"},
    {"IMBusNVM3060", "NVM3060", 0x0C0004, kAllMem, "data", 512, 0, "clock=11 data-out=10 data-in=9 reset=8"},
};

std::vector<uint8_t> RandomImage(const Case& c) {
  std::vector<uint8_t> v = harness::RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.type));
  if (c.wordMask)
    for (size_t i = 1; i < v.size(); i += 2) v[i] &= static_cast<uint8_t>(c.wordMask >> 8);
  return v;
}

class GpioRoundTrip : public GpioFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(GpioRoundTrip, WrittenVerifiedAndReadBack) {
  const Case& c = GetParam();
  GpioSetup s;
  s.part = c.part;
  s.pins = c.pins;
  s.requestUs = c.requestUs;
  const std::vector<uint8_t> image = RandomImage(c);
  {
    GpioRun run(folder, s);
    run.Select(c.type);
    ASSERT_GE(run.doc->GetSize(), c.size);
    memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(c.mem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(c.mem).Code(), E2ERR_OK);
  }
  // The chip may hold more than is compared (the PIC12C508's calibration word).
  const std::vector<uint8_t> chip = ChipMemory(c.part, c.memory);
  ASSERT_GE(chip.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "the chip does not hold the image";
  {
    GpioRun run(folder, s);
    run.Select(c.type);
    run.doc->ClearBuffer(kAllMem);
    ASSERT_GT(run.doc->ReadDevice(c.mem).count, 0);
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, GpioRoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Wirings a real chip would not answer on: the sim must refuse them too.
TEST_F(GpioFolder, WrongWiringFindsNoChip) {
  const struct {
    const char* part;
    int32_t type;
    const char* pins;
    const char* bias;
  } cases[] = {
      // RESET high keeps the AVR running its program.
      {"ATmega8", 0x03001A, "clock=11 data-out=10 data-in=9 reset=8", ""},
      // A released SDA under a pull-down never reads high: no acknowledge.
      {"24C256", 0x020080, "clock=3 data-out=2 data-in=2", "pull-down"},
      {"", 0x020080, "clock=3 data-out=2 data-in=2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + c.pins + " " + c.bias);
    GpioSetup s;
    s.part = c.part;
    s.pins = c.pins;
    s.bias = c.bias;
    GpioRun run(folder, s);
    run.Select(c.type);
    EXPECT_LT(run.doc->ReadDevice(kProgMem).result.Value(), 0);
  }
}

}  // namespace roundtrip_test

namespace roundtrip_test {

TEST_F(GpioFolder, ABadRequestCostIsRefusedByName) {
  for (const char* value : {"-1", "100001", "3us", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    GpioSetup s;
    s.part = "24C02";
    s.requestUs = value;
    GpioRun run(folder, s);
    PinBoard* g = run.Gpio();
    g->ClosePort();
    EXPECT_EQ(g->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(LastSystemReason().rfind("SimGPIORequestUs=", 0), 0u) << LastSystemReason();
  }
}

}  // namespace roundtrip_test
