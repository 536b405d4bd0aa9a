// The AVR models on their own, clocked by hand on a hand-moved clock: what
// a programmer sees on MISO, the datasheet busy times with the RDY/BSY poll,
// and the instructions a busy or unprogrammed chip refuses.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "sim/chipavr.h"
#include "sim/simchipregistry.h"

namespace model_test {

// Drives a model's wires as an SPI master in mode 0 would.
class Wires {
 public:
  explicit Wires(const std::string& part) : chip(SimChipRegistry::Instance().Make(part, clock)) {
    EXPECT_NE(chip, nullptr);
    chip->PowerUp(clock.Now());
    Set([](SimLines& l) { l.power = true; });
    Set([](SimLines& l) { l.resetPin = false; });  // RESET held low: programming mode
  }

  // Four bytes out; the four bytes MISO carried meanwhile.
  std::array<uint8_t, 4> Frame(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    std::array<uint8_t, 4> in{};
    const uint8_t out[4] = {b1, b2, b3, b4};
    for (int i = 0; i < 4; ++i)
      for (int bit = 7; bit >= 0; --bit) {
        const bool b = (out[i] >> bit) & 1;
        Set([b](SimLines& l) { l.data = b; });
        Set([](SimLines& l) { l.clock = true; });
        in[i] = static_cast<uint8_t>(in[i] << 1 | (chip->DataOut(clock.Now()) == SimPin::kHigh ? 1 : 0));
        Set([](SimLines& l) { l.clock = false; });
      }
    return in;
  }
  uint8_t Read(uint8_t b1, uint8_t b2, uint8_t b3) { return Frame(b1, b2, b3, 0x00)[3]; }
  void AdvanceUs(int64_t us) { clock.Advance(us * 1000); }

 private:
  template <class F>
  void Set(F change) {
    const SimLines before = lines;
    change(lines);
    if (lines != before) chip->OnLines(lines, before, clock.Now());
  }

  ManualSimClock clock;
  std::unique_ptr<SimChip> chip;
  SimLines lines;
};

class AvrModel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAvrBusyOverrideUs(-1);  // the datasheet's typical times
    SetSimBusyTimes(SimBusyTimes::kTypical);
    ClearAvrModelRecords();
  }
  void TearDown() override {
    SetAvrBusyOverrideUs(300);
    SetSimBusyTimes(SimBusyTimes::kMaximum);
  }
};

TEST_F(AvrModel, EnableEchoAndSignature) {
  Wires w("ATmega16");
  EXPECT_EQ(w.Read(0x30, 0x00, 0x00), 0x00) << "nothing answers before programming is enabled";
  const std::array<uint8_t, 4> echo = w.Frame(0xAC, 0x53, 0x00, 0x00);
  EXPECT_EQ(echo[1], 0xAC);
  EXPECT_EQ(echo[2], 0x53);
  const std::array<uint8_t, 4> sig = w.Frame(0x30, 0x00, 0x01, 0x00);
  EXPECT_EQ(sig[1], 0x30) << "the byte before is echoed";
  EXPECT_EQ(sig[2], 0x00);
  EXPECT_EQ(sig[3], 0x94);
  EXPECT_EQ(w.Read(0x30, 0x00, 0x02), 0x03);
  EXPECT_TRUE(AvrModelViolations().empty());

  Wires old("AT90S1200");
  EXPECT_EQ(old.Frame(0xAC, 0x53, 0x00, 0x00)[2], 0x00) << "this part never echoes";
  EXPECT_EQ(old.Read(0x30, 0x00, 0x00), 0x1E) << "but is enabled all the same";
}

TEST_F(AvrModel, PageWriteIsBusyForItsDatasheetTime) {
  Wires w("ATmega8");
  w.Frame(0xAC, 0x53, 0x00, 0x00);
  w.Frame(0x40, 0x00, 0x00, 0x12);  // load word 0 low byte
  w.Frame(0x48, 0x00, 0x00, 0x34);  // and its high byte
  w.Frame(0x4C, 0x00, 0x20, 0x00);  // write the page of word 0x20 (bytes 0x40..0x7F)
  EXPECT_EQ(w.Read(0xF0, 0x00, 0x00), 0x01) << "RDY/BSY: busy";
  EXPECT_EQ(w.Read(0x20, 0x00, 0x20), 0xFF) << "a byte of the page being written reads 0xFF";
  EXPECT_TRUE(AvrModelViolations().empty());
  w.Frame(0x40, 0x00, 0x00, 0x00);  // any other instruction is refused while busy
  EXPECT_EQ(AvrModelViolations().size(), 1u);
  w.AdvanceUs(4500);
  EXPECT_EQ(w.Read(0xF0, 0x00, 0x00), 0x00) << "ready after tWD_FLASH";
  EXPECT_EQ(w.Read(0x20, 0x00, 0x20), 0x12);
  EXPECT_EQ(w.Read(0x28, 0x00, 0x20), 0x34);
  EXPECT_EQ(w.Read(0x20, 0x00, 0x00), 0xFF) << "the page loaded at word 0 was written at word 0x20";
}

TEST_F(AvrModel, ClassicFlashPollsAsSeventyFAndOnlyClearsBits) {
  Wires w("AT90S2313");
  w.Frame(0xAC, 0x53, 0x00, 0x00);
  w.Frame(0x40, 0x00, 0x05, 0x3C);
  EXPECT_EQ(w.Read(0x20, 0x00, 0x05), 0x7F) << "data polling while the byte is programmed";
  w.AdvanceUs(4000);
  EXPECT_EQ(w.Read(0x20, 0x00, 0x05), 0x3C);
  w.Frame(0x40, 0x00, 0x05, 0xC3);
  w.AdvanceUs(4000);
  EXPECT_EQ(w.Read(0x20, 0x00, 0x05), 0x00) << "programming without an erase only clears bits";
  w.Frame(0xAC, 0x80, 0x00, 0x00);
  w.AdvanceUs(9000);
  EXPECT_EQ(w.Read(0x20, 0x00, 0x05), 0xFF);
  EXPECT_TRUE(AvrModelViolations().empty());
}

}  // namespace model_test
