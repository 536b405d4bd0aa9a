// Traces of the AVR driver read by an outside decoder: sigrok-cli's spi and
// avr_isp decoders over the simulated AVR ISP board's VCD trace. The reset
// wire frames the SPI words (active high: asserted holds the chip in
// programming mode). The decoder knows few parts: the AT90S2313 is one.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "tests/harness/sigrok.h"
#include "tests/avr/avrfixture.h"

namespace decoder_test {

using harness::HaveSigrok;

std::vector<std::string> Decode(const std::string& trace) {
  return harness::SigrokLines(
      trace, "-P spi:clk=clk:mosi=dout:miso=din:cs=rst:cs_polarity=active-high,avr_isp -A avr_isp");
}

class AvrDecoder : public AvrFolder {};

TEST_F(AvrDecoder, ProbeAndEraseOfAnAT90S2313) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not on PATH";
  AvrSetup setup = WithPart("AT90S2313");
  setup.trace = folder + "/trace.vcd";
  {
    AvrRun run(folder, setup);
    run.Select(0x030003);
    EXPECT_EQ(run.doc->ReadDevice(kConfigMem).count, 2176);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 2176);
    run.app->SetSimTraceFile("");
  }
  const std::string a = "avr_isp-1: ";
  const std::vector<std::string> identify = {a + "Vendor code: 0x1e (Atmel)", a + "Part family / memory size: 0x91",
                                             a + "Part number: 0x01", a + "Device: Atmel AT90S2313"};
  std::vector<std::string> expected = {a + "Programming enable"};
  // The read's probe, then the lock bits of this part, read through its signature.
  expected.insert(expected.end(), identify.begin(), identify.end());
  expected.insert(expected.end(), identify.begin(), identify.end());
  // Erase: the chip's identity first, then two erases around a dummy write
  // of 0xFF to address 0, each followed by a reset; the probe.
  expected.push_back(a + "Programming enable");
  expected.insert(expected.end(), identify.begin(), identify.end());
  for (const char* l : {"Chip erase", "Programming enable",
                        "Unknown command: 40 00 00 ff (reply: 00 40 00 00)!", "Chip erase", "Programming enable"})
    expected.push_back(a + l);
  expected.insert(expected.end(), identify.begin(), identify.end());
  // No warnings: every reply carries the echoes a real part gives.
  EXPECT_EQ(Decode(setup.trace), expected);
}

}  // namespace decoder_test
