// Traces of the SPI EEPROM engines read by an outside decoder: sigrok-cli's
// spi decoder (mode 0, chip select active high as the trace records the
// control line) over the simulated AVR ISP cable's VCD trace.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "tests/harness/sigrok.h"
#include "tests/spi/spifixture.h"

namespace decoder_test {

using harness::HaveSigrok;

// One line per chip-select frame with bytes, from the "mosi-transfer" or
// "miso-transfer" row.
std::vector<std::string> Decode(const std::string& trace, const char* row) {
  std::vector<std::string> lines;
  for (std::string l : harness::SigrokLines(
           trace, std::string("-P spi:clk=clk:mosi=dout:miso=din:cs=rst:cs_polarity=active-high -A spi=") + row)) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    // Frames without a byte: the selects of the reset sequence.
    if (l != "spi-1:") lines.push_back(l);
  }
  return lines;
}

using SpiDecoder = SimFolder;

TEST_F(SpiDecoder, TheDecoderSeesTheInstructionsOfAByteReadAndWrite) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli not installed";
  std::vector<uint8_t> content = RandomBytes(512, 11);
  PutChipMemory("25040", content);
  SimSetup setup;
  setup.part = "25040";
  setup.trace = folder + "/trace.vcd";
  {
    SimRun run(folder, setup);
    At250Bus* bus = run.Small();
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    EXPECT_EQ(bus->ReadByteAt(0x1A5), content[0x1A5]);
    const uint8_t data[2] = {0x3C, 0xC3};
    EXPECT_EQ(bus->WriteBlock(0x1FE, data, 2), 2);
    run.app->CloseBusSession();
    run.app->SetSimTraceFile("");
  }
  const std::vector<std::string> mosi = Decode(setup.trace, "mosi-transfer");
  ASSERT_GE(mosi.size(), 8u) << (mosi.empty() ? "" : mosi[0]);
  auto frame = [](const std::string& bytes) { return "spi-1: " + bytes; };
  size_t i = 0;
  EXPECT_EQ(mosi[i++], frame("0B A5 FF")) << "READ with A8, the address byte, then MOSI high";
  EXPECT_EQ(mosi[i++], frame("06"));
  EXPECT_EQ(mosi[i++], frame("01 00")) << "protection cleared";
  for (int byte = 0; byte < 2; ++byte) {
    while (i < mosi.size() && mosi[i] == frame("05 FF")) ++i;  // status polls
    ASSERT_LT(i + 1, mosi.size());
    EXPECT_EQ(mosi[i++], frame("06"));
    EXPECT_EQ(mosi[i++], frame(byte ? "0A FF C3" : "0A FE 3C"));
  }
  const std::vector<std::string> miso = Decode(setup.trace, "miso-transfer");
  ASSERT_FALSE(miso.empty());
  char last[8];
  snprintf(last, sizeof last, "%02X", content[0x1A5]);
  EXPECT_EQ(miso[0].substr(miso[0].size() - 2), last) << miso[0];
}

}  // namespace decoder_test
