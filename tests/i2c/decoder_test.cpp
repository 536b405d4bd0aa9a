// Traces of driver writes read by an outside decoder: sigrok-cli's i2c and
// eeprom24xx decoders over the simulated Serix board's VCD trace. The only
// warning the decoder may give is "No reply from slave!" for an address
// nobody answered: the probe of empty device addresses and the acknowledge
// polls while a write cycle runs.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/i2c/i2cfixture.h"

namespace {

bool HaveSigrok() { return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0; }

// The decoder's operations and warnings, one line each.
std::vector<std::string> Decode(const std::string& trace, const std::string& chip) {
  const std::string command = "sigrok-cli -I vcd -i '" + trace +
                              "' -P i2c:scl=clk:sda=din,eeprom24xx:chip=" + chip +
                              " -A i2c=warnings,eeprom24xx=byte-write:page-write:cur-addr-read:warnings 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return lines;
  std::array<char, 4096> buf;
  while (fgets(buf.data(), buf.size(), p)) {
    std::string l = buf.data();
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  pclose(p);
  return lines;
}

std::string Hex(const uint8_t* bytes, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

constexpr const char* kNoReply = "eeprom24xx-1: Warning: No reply from slave!";
constexpr const char* kPoll = "eeprom24xx-1: Current address read: ";

// Checks a decoded write of the whole image: the probe first (one answered
// read, the other addresses unanswered), then every write in address order
// with the image's bytes, each followed by unanswered polls and one answered.
// The chip's write cycle runs on the simulator's ticking clock, so the polls
// it needs do not depend on how busy the machine is.
void ExpectWrites(const std::vector<std::string>& lines, const std::vector<uint8_t>& image, int perWrite,
                  int addressDigits, int unansweredProbes) {
  size_t i = 0;
  ASSERT_LT(i, lines.size());
  EXPECT_EQ(lines[i++].rfind(kPoll, 0), 0u) << "the probe's read at the chip's address";
  for (int k = 0; k < unansweredProbes; ++k, ++i) {
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i], kNoReply);
  }
  const int writes = static_cast<int>(image.size()) / perWrite;
  for (int w = 0; w < writes; ++w) {
    const int addr = w * perWrite;
    char head[96];
    if (perWrite == 1)
      snprintf(head, sizeof head, "eeprom24xx-1: Byte write (addr=%0*X, 1 byte): ", addressDigits, addr);
    else
      snprintf(head, sizeof head, "eeprom24xx-1: Page write (addr=%0*X, %d bytes): ", addressDigits, addr, perWrite);
    ASSERT_LT(i, lines.size());
    ASSERT_EQ(lines[i++], head + Hex(image.data() + addr, perWrite)) << "write " << w;
    int polls = 0;
    while (i < lines.size() && lines[i] == kNoReply) ++i, ++polls;
    ASSERT_GT(polls, 0) << "no acknowledge polling after write " << w;
    ASSERT_LT(i, lines.size());
    ASSERT_EQ(lines[i++].rfind(kPoll, 0), 0u) << "the answered poll after write " << w << ": " << lines[i - 1];
  }
  EXPECT_EQ(i, lines.size()) << "more on the bus than the writes: " << (i < lines.size() ? lines[i] : "");
}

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
      EXPECT_GT(run.doc->WriteDevice(kAllMem), 0);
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

}  // namespace
