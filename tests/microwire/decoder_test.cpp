// Traces read by an outside decoder: sigrok-cli's microwire and eeprom93xx
// decoders over the simulated Serix board's VCD trace of a driver's write
// and read of a 93C06.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/harness/sigrok.h"
#include "tests/microwire/mwfixture.h"

namespace decoder_test {

using harness::HaveSigrok;

std::vector<std::string> Decode(const std::string& trace, const std::string& decoders, const std::string& annotations) {
  return harness::SigrokLines(trace, "-P microwire:cs=rst:sk=clk:si=dout:so=din" + decoders + " -A " + annotations);
}

using MicrowireDecoder = SimFolder;

TEST_F(MicrowireDecoder, WriteAndReadOfA93C06) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not on PATH";
  SimSetup setup;
  setup.part = "93C06";
  setup.trace = folder + "/trace.vcd";
  setup.tickingClock = true;
  const std::vector<uint8_t> image = RandomBytes(32, 21);
  {
    SimRun run(folder, setup);
    run.Select(0x040001);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 32);
    EXPECT_EQ(run.doc->ReadDevice(kAllMem).count, 32);
    run.app->SetSimTraceFile("");
  }
  // EWEN, every word written in address order, EWDS, then every word read.
  std::vector<std::string> expected = {"eeprom93xx-1: Write enable"};
  for (const char* kind : {"Write", "Read"}) {
    for (int w = 0; w < 16; ++w) {
      char address[64], data[64];
      snprintf(address, sizeof address, "eeprom93xx-1: Address: 0x%04x", w);
      snprintf(data, sizeof data, "eeprom93xx-1: Data: 0x%02x%02x", image[2 * w], image[2 * w + 1]);
      expected.insert(expected.end(), {std::string("eeprom93xx-1: ") + kind + " word", address, data});
    }
    if (kind[0] == 'W') expected.push_back("eeprom93xx-1: Write disable");
  }
  EXPECT_EQ(Decode(setup.trace, ",eeprom93xx:addresssize=6:wordsize=16", "eeprom93xx"), expected);
  // Each write cycle shows busy on DO before ready.
  int busy = 0;
  for (const std::string& l : Decode(setup.trace, "", "microwire=status-check-busy:warning")) {
    EXPECT_EQ(l, "microwire-1: Busy");
    busy += l == "microwire-1: Busy";
  }
  EXPECT_EQ(busy, 16);
}

}  // namespace decoder_test
