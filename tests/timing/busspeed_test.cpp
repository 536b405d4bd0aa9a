#include "bus/busspeed.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace busspeed_test {

TEST(BusSpeed, WordsParseIgnoringCaseAndAnythingElseIsNormal) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view word;
    BusSpeed speed;
  };
  const Case cases[] = {
      {"VERYSLOW", BusSpeed::VERYSLOW}, {"veryslow", BusSpeed::VERYSLOW}, {"SLOW", BusSpeed::SLOW},
      {"Normal", BusSpeed::NORMAL},     {"fAsT", BusSpeed::FAST},         {"turbo", BusSpeed::TURBO},
      // Not a word: the default.
      {"", BusSpeed::NORMAL},           {"FASTER", BusSpeed::NORMAL},     {"FAS", BusSpeed::NORMAL},
      {" FAST", BusSpeed::NORMAL},      {"FAST ", BusSpeed::NORMAL},      {"VERY SLOW", BusSpeed::NORMAL},
      {"3", BusSpeed::NORMAL},          {"FAST\0"sv, BusSpeed::NORMAL},   {"TURBO\xff"sv, BusSpeed::NORMAL},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBusSpeed(c.word), c.speed) << '"' << std::string(c.word) << '"';
}

TEST(BusSpeed, NumbersAndWordsRoundTrip) {
  for (int n = 0; n < kBusSpeedCount; ++n) {
    const char* word = BusSpeedWord(n);
    ASSERT_NE(word, nullptr) << n;
    EXPECT_EQ(static_cast<int>(ParseBusSpeed(word)), n) << word;
    EXPECT_STREQ(BusSpeedWord(BusSpeedFromNumber(n)), word);
  }
  EXPECT_STREQ(BusSpeedWord(0), "VERYSLOW");
  EXPECT_STREQ(BusSpeedWord(4), "TURBO");
  for (int bad : {-1, 5, 1000}) {
    EXPECT_EQ(BusSpeedWord(bad), nullptr) << bad;
    EXPECT_EQ(BusSpeedFromNumber(bad), BusSpeed::NORMAL) << bad;
  }
}

TEST(BusSpeed, DelayTablesAreOrderedSlowestFirst) {
  const BitDelayTable* tables[] = {&kI2CBitDelayUs,    &kSpiBitDelayUs,     &kAt89sBitDelayUs,
                                   &kMicroWireBitDelayUs, &kPicBitDelayUs,  &kPic12BitDelayUs,
                                   &kSde2506BitDelayUs, &kIMBitDelayUs,     &kDefaultBitDelayUs};
  for (const BitDelayTable* t : tables) {
    for (int i = 1; i < kBusSpeedCount; ++i) EXPECT_GE((*t)[i - 1], (*t)[i]);
  }
  EXPECT_EQ(BitDelayUs(kI2CBitDelayUs, BusSpeed::VERYSLOW), 100);
  EXPECT_EQ(BitDelayUs(kI2CBitDelayUs, BusSpeed::TURBO), 0);
  // A value outside the enum reads the NORMAL column.
  EXPECT_EQ(BitDelayUs(kPicBitDelayUs, static_cast<BusSpeed>(9)), 6);
}

}  // namespace busspeed_test
