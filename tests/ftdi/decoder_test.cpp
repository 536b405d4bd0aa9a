// A 24C02 written through the simulated FTDI chip's TTL pins, its trace
// (timed on the device's byte clock) read by sigrok-cli's i2c and
// eeprom24xx decoders: the probe, then each byte at its address with the
// acknowledge polls of the chip's write cycle.
#include <cstring>

#include "tests/ftdi/ftdifixture.h"
#include "tests/harness/i2cdecode.h"

namespace decoder_test {

TEST_F(FtdiFolder, DecodedTraceHoldsEachByteWriteAtItsAddress) {
  if (!harness::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not on PATH";
  const std::vector<uint8_t> image = RandomBytes(256, 2402);
  FtdiSetup s;
  s.part = "24C02";
  s.trace = folder + "/trace.vcd";
  {
    FtdiRun run(folder, s);
    run.Select(0x010001);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    run.app->SetSimTraceFile("");   // closes the trace, complete
  }
  harness::ExpectWrites(harness::Decode(s.trace, "st_m24c02"), image, 1, 2, 7);
}

}  // namespace decoder_test
