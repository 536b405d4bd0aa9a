// Traces of driver writes read by an outside decoder: sigrok-cli's i2c and
// eeprom24xx decoders over the simulated Serix board's VCD trace, the chip's
// write cycle on the simulator's ticking clock.
#include <cstring>

#include "tests/harness/i2cdecode.h"
#include "tests/i2c/i2cfixture.h"

namespace decoder_test {

using harness::Decode;
using harness::ExpectWrites;
using harness::HaveSigrok;

class I2CDecoder : public SimFolder {
 protected:
  std::vector<std::string> WriteAndDecode(const char* part, int32_t type, const std::vector<uint8_t>& image,
                                          const char* decoderChip, int writeCycleUs) {
    SimSetup setup;
    setup.part = part;
    setup.trace = folder + "/trace.vcd";
    setup.writeCycleUs = writeCycleUs;
    setup.tickingClock = true;
    {
      SimRun run(folder, setup);
      run.Select(type);
      memcpy(run.Image(), image.data(), image.size());
      EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
      // Close the trace so that it is complete.
      run.app->SetSimTraceFile("");
    }
    return Decode(setup.trace, decoderChip);
  }
};

TEST_F(I2CDecoder, PageWritesOfA24C256) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not on PATH";
  const std::vector<uint8_t> image = RandomBytes(32768, 256);
  const std::vector<std::string> lines = WriteAndDecode("24C256", 0x020080, image, "onsemi_cat24c256", 2000);
  ExpectWrites(lines, image, 16, 4, 7);
}

TEST_F(I2CDecoder, ByteWritesWithAcknowledgePollingOfA2402) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not on PATH";
  const std::vector<uint8_t> image = RandomBytes(256, 2402);
  const std::vector<std::string> lines = WriteAndDecode("24C02", 0x010001, image, "st_m24c02", -1);
  ExpectWrites(lines, image, 1, 2, 7);
}

}  // namespace decoder_test
