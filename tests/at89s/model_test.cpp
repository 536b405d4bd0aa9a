// The AT89S models on their own, clocked by hand on a hand-moved clock:
// nothing obeyed before Programming Enable or outside reset, data polling
// during the datasheet's write time, instructions a busy chip refuses, and
// the address bits of the two parts.
#include <gtest/gtest.h>

#include <memory>

#include "sim/chipat89s.h"
#include "sim/simchipregistry.h"

namespace model_test {

// Drives a model's wires as an SPI master in mode 0 would.
class Wires {
 public:
  explicit Wires(const std::string& part) : chip(SimChipRegistry::Instance().Make(part, clock)) {
    EXPECT_NE(chip, nullptr);
    chip->PowerUp(clock.Now());
    Set([](SimLines& l) { l.power = true; });
    SetReset(true);  // RST high: programming mode
  }

  // Three bytes out; the third byte MISO carried meanwhile.
  uint8_t Frame(uint8_t b1, uint8_t b2, uint8_t b3) {
    uint8_t in = 0;
    const uint8_t out[3] = {b1, b2, b3};
    for (int i = 0; i < 3; ++i)
      for (int bit = 7; bit >= 0; --bit) {
        const bool b = (out[i] >> bit) & 1;
        Set([b](SimLines& l) { l.data = b; });
        Set([](SimLines& l) { l.clock = true; });
        if (i == 2) in = static_cast<uint8_t>(in << 1 | (chip->DataOut(clock.Now()) == SimPin::kHigh ? 1 : 0));
        Set([](SimLines& l) { l.clock = false; });
      }
    return in;
  }
  void Enable() { Frame(0xAC, 0x53, 0x00); }
  void SetReset(bool on) {
    Set([on](SimLines& l) { l.resetPin = on; });
  }
  void AdvanceUs(int64_t us) { clock.Advance(us * 1000); }
  SimPin Out() const { return chip->DataOut(clock.Now()); }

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

class At89sModel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAt89sBusyOverrideUs(-1);  // the datasheet's typical times
    SetSimBusyTimes(SimBusyTimes::kTypical);
    ClearAt89sModelRecords();
  }
  void TearDown() override {
    SetAt89sBusyOverrideUs(200);
    SetSimBusyTimes(SimBusyTimes::kMaximum);
  }
  using Strings = std::vector<std::string>;
};

TEST_F(At89sModel, NothingIsObeyedBeforeProgrammingEnable) {
  Wires w("AT89S8252");
  w.Frame(0x02, 0x10, 0x55);  // code write
  w.Frame(0xAC, 0x04, 0x00);  // erase
  EXPECT_TRUE(At89sModelEvents().empty());
  w.Enable();
  w.Frame(0x02, 0x10, 0x55);
  w.AdvanceUs(2500);
  EXPECT_EQ(w.Frame(0x01, 0x10, 0xFF), 0x55);
  // RST low: the chip runs and its pin is no longer the programming output.
  w.SetReset(false);
  EXPECT_EQ(w.Out(), SimPin::kReleased);
  w.SetReset(true);
  w.Frame(0x02, 0x11, 0x66);
  EXPECT_EQ(At89sModelEvents(), (Strings{"enable", "code 0010=55"})) << "a new reset needs a new enable";
  EXPECT_TRUE(At89sModelViolations().empty());
}

TEST_F(At89sModel, DataPollingUntilTheWriteTimeEnds) {
  Wires w("AT89S8252");
  w.Enable();
  w.Frame(0x06, 0x05, 0x3C);  // data 0x005
  EXPECT_EQ(w.Frame(0x05, 0x05, 0xFF), 0xBC) << "the MSB inverted while the write runs";
  w.AdvanceUs(2400);
  EXPECT_EQ(w.Frame(0x05, 0x05, 0xFF), 0xBC);
  w.AdvanceUs(100);
  EXPECT_EQ(w.Frame(0x05, 0x05, 0xFF), 0x3C);
  EXPECT_TRUE(At89sModelViolations().empty());
}

TEST_F(At89sModel, BusyChipRefusesOtherInstructions) {
  Wires w("AT89S8252");
  w.Enable();
  w.Frame(0x02, 0x00, 0x01);
  w.Frame(0x02, 0x01, 0x02);  // the next byte before the first is done
  w.Frame(0x01, 0x02, 0xFF);  // a read of another byte
  w.AdvanceUs(2500);
  w.Frame(0xAC, 0x04, 0x00);  // erase
  w.AdvanceUs(15000);
  w.Frame(0x01, 0x00, 0xFF);  // before the erase is done
  EXPECT_EQ(At89sModelViolations().size(), 3u);
  EXPECT_EQ(At89sModelEvents(), (Strings{"enable", "code 0000=01", "erase"}));
}

TEST_F(At89sModel, AddressBitsOfEachPart) {
  {
    Wires w("AT89S53");
    w.Enable();
    w.Frame(0x06, 0x00, 0x11);  // bit 2 is A13 on this part: code 0x2000
    w.AdvanceUs(2500);
    w.Frame(0xFA, 0xFF, 0x22);  // code 0x1FFF
    w.AdvanceUs(2500);
    EXPECT_EQ(At89sModelEvents(), (Strings{"enable", "code 2000=11", "code 1FFF=22"}));
    EXPECT_TRUE(At89sModelViolations().empty());
    w.Frame(0x01 | 0x84, 0x00, 0xFF);  // 0x3000: beyond 12 KiB
    EXPECT_EQ(At89sModelViolations().size(), 1u);
  }
  ClearAt89sModelRecords();
  {
    Wires w("AT89S8252");
    w.Enable();
    w.Frame(0x3E, 0xFF, 0x33);  // data 0x7FF
    w.AdvanceUs(2500);
    w.Frame(0xFA, 0xFF, 0x44);  // code 0x1FFF
    w.AdvanceUs(2500);
    w.Frame(0xAC, 0xFF, 0x00);  // lock write that programs nothing
    w.AdvanceUs(2500);
    w.Frame(0x03, 0x00, 0x00);  // no such instruction
    EXPECT_EQ(At89sModelEvents(), (Strings{"enable", "data 07FF=33", "code 1FFF=44", "lock FF"}));
    EXPECT_EQ(At89sModelViolations().size(), 1u);
  }
}

}  // namespace model_test
