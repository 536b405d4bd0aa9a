// sigrok-cli's i2c and eeprom24xx decoders over a simulated device's VCD
// trace: the decoded operations, and the check that a trace holds a whole
// image written in address order. The only warning the decoder may give is
// "No reply from slave!" for an address nobody answered: the probe of empty
// device addresses and the acknowledge polls while a write cycle runs.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/sigrok.h"

namespace harness {

// The decoder's operations and warnings, one line each.
inline std::vector<std::string> Decode(const std::string& trace, const std::string& chip) {
  return SigrokLines(trace, "-P i2c:scl=clk:sda=din,eeprom24xx:chip=" + chip +
                                " -A i2c=warnings,eeprom24xx=byte-write:page-write:cur-addr-read:warnings");
}

inline std::string HexBytes(const uint8_t* bytes, int n) {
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
// The chip's write cycle runs on a modelled clock, so the polls it needs do
// not depend on how busy the machine is.
inline void ExpectWrites(const std::vector<std::string>& lines, const std::vector<uint8_t>& image, int perWrite,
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
    ASSERT_EQ(lines[i++], head + HexBytes(image.data() + addr, perWrite)) << "write " << w;
    int polls = 0;
    while (i < lines.size() && lines[i] == kNoReply) ++i, ++polls;
    ASSERT_GT(polls, 0) << "no acknowledge polling after write " << w;
    ASSERT_LT(i, lines.size());
    ASSERT_EQ(lines[i++].rfind(kPoll, 0), 0u) << "the answered poll after write " << w << ": " << lines[i - 1];
  }
  EXPECT_EQ(i, lines.size()) << "more on the bus than the writes: " << (i < lines.size() ? lines[i] : "");
}

}  // namespace harness
