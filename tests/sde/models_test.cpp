// The chip models on their own, driven wire by wire on a hand-moved clock:
// what they refuse is what makes the end-to-end tests mean something.
#include <memory>

#include "sim/chipimbus.h"
#include "sim/chipsde2506.h"
#include "sim/simchipregistry.h"
#include "tests/sde/sdefixture.h"

namespace models_test {

constexpr int kCycleUs = 1000;

// Wires into a chip, as a board would drive them, with the chip's pin read back.
class Wires {
 public:
  Wires(const std::string& part, SimLines idle) : lines(idle) {
    chip = SimChipRegistry::Instance().Make(part, clock);
    lines.power = true;
    chip->PowerUp(clock.Now());
  }
  void Set(bool SimLines::*wire, bool level) {
    const SimLines before = lines;
    lines.*wire = level;
    if (lines != before) chip->OnLines(lines, before, clock.Now());
  }
  bool Pin() const { return chip->DataOut(clock.Now()) != SimPin::kLow; }
  void Pass(int us) { clock.Advance(int64_t{us} * 1000); }

  ManualSimClock clock;
  std::unique_ptr<SimChip> chip;
  SimLines lines;
};

// SDE2506: bits taken on the falling clock edge while CE is low.
class Sde2506Wires : public Wires {
 public:
  Sde2506Wires() : Wires("SDE2506", SimLines{false, false, false, true}) {}
  void Pulse() {
    Set(&SimLines::clock, true);
    Set(&SimLines::clock, false);
  }
  void Command(uint32_t bits, int count) {
    Set(&SimLines::reset, false);
    for (int i = 0; i < count; ++i) {
      Set(&SimLines::clock, true);
      Set(&SimLines::data, (bits >> i) & 1);
      Set(&SimLines::clock, false);
    }
    Set(&SimLines::data, true);
    Set(&SimLines::reset, true);
  }
  int Read(int address, int commandBits = 8) {
    Command(static_cast<uint32_t>(address & 0x7F), commandBits);
    Pulse();
    int value = 0;
    for (int i = 0; i < 8; ++i) {
      Set(&SimLines::clock, true);
      if (Pin()) value |= 1 << i;
      Set(&SimLines::clock, false);
    }
    Set(&SimLines::reset, false);
    return value;
  }
  void Erase(int address, int data) {
    Command(static_cast<uint32_t>(data | ((address | 0x80) << 8)), 16);
    Pulse();
    Set(&SimLines::reset, false);
  }
  void Program() {
    Set(&SimLines::reset, false);
    Set(&SimLines::reset, true);
    Pulse();
    Set(&SimLines::reset, false);
  }
};

class ChipModels : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSde2506CycleOverrideUs(kCycleUs);
    SetIMBusWriteCycleOverrideUs(kCycleUs);
  }
  void TearDown() override {
    SetSde2506CycleOverrideUs(kTestCycleUs);
    SetIMBusWriteCycleOverrideUs(kTestCycleUs);
  }
};

TEST_F(ChipModels, Sde2506ErasesThenProgramsAndIgnoresCommandsWhileBusy) {
  Sde2506Wires w;
  auto& chip = static_cast<Sde2506Chip&>(*w.chip);
  chip.Array().Write(5, 0x3C);
  w.Erase(5, 0xA5);
  EXPECT_TRUE(chip.CycleRunning(w.clock.Now()));
  EXPECT_EQ(w.Read(5), 0xFF) << "nothing answers during the erase cycle";
  w.Program();   // too early: refused
  w.Pass(kCycleUs);
  EXPECT_EQ(w.Read(5), 0xFF) << "erased, and the early write did not start";
  w.Erase(5, 0xA5);
  w.Pass(kCycleUs);
  w.Program();
  w.Pass(kCycleUs);
  EXPECT_EQ(w.Read(5), 0xA5);
  // A write cycle straight after a read command has nothing latched.
  w.Read(6);
  w.Program();
  EXPECT_FALSE(chip.CycleRunning(w.clock.Now()));
}

TEST_F(ChipModels, Sde2506WriteCycleWithoutEraseOnlyClearsBits) {
  Sde2506Wires w;
  auto& chip = static_cast<Sde2506Chip&>(*w.chip);
  chip.Array().Write(9, 0xF0);
  // Without the erase pulse after the write command, the empty CE cycle
  // starts nothing.
  w.Command(static_cast<uint32_t>(0x3C | ((9 | 0x80) << 8)), 16);
  w.Set(&SimLines::reset, false);
  w.Program();
  w.Pass(kCycleUs);
  EXPECT_EQ(w.Read(9), 0xF0);
  w.Erase(9, 0x3C);
  w.Pass(kCycleUs);
  chip.Array().Write(9, 0xF0);   // as if the erase had not taken
  w.Program();
  w.Pass(kCycleUs);
  EXPECT_EQ(w.Read(9), 0x30);
}

TEST_F(ChipModels, Sde2506RefusesCommandsOfTheWrongLength) {
  Sde2506Wires w;
  auto& chip = static_cast<Sde2506Chip&>(*w.chip);
  chip.Array().Write(3, 0x12);
  EXPECT_EQ(w.Read(3), 0x12);
  EXPECT_EQ(w.Read(3, 9), 0xFF);
  EXPECT_EQ(w.Read(3, 7), 0xFF);
}

// IM bus: IDENT low for the identifier, high for the word, a short low
// pulse to end the frame; bits taken on the rising clock edge.
class IMBusWires : public Wires {
 public:
  explicit IMBusWires(const std::string& part) : Wires(part, SimLines{false, true, true, true}) {}
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Set(&SimLines::clock, false);
      Set(&SimLines::data, (value >> i) & 1);
      Set(&SimLines::clock, true);
    }
    Set(&SimLines::data, true);
  }
  void Ident(int id) {
    Set(&SimLines::reset, false);
    Bits(static_cast<uint32_t>(id), 8);
    Set(&SimLines::reset, true);
  }
  void End() {
    Set(&SimLines::reset, false);
    Set(&SimLines::reset, true);
  }
  void Frame(int id, uint32_t word, int bits) {
    Ident(id);
    Bits(word, bits);
    End();
  }
  uint32_t ReadFrame(int id, int bits) {
    Ident(id);
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      Set(&SimLines::clock, false);
      Set(&SimLines::clock, true);
      if (Pin()) value |= 1u << i;
    }
    End();
    return value;
  }
};

TEST_F(ChipModels, IMBusEepromRegistersAndCycles) {
  IMBusWires w("NVM3060");
  auto& chip = static_cast<IMBusEepromChip&>(*w.chip);
  chip.Array().Write(300, 0x5A);
  w.Frame(0x80, 300, 16);
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0x5Au);
  // A word of the wrong width, or another chip's identifier, changes nothing.
  w.Frame(0x80, 301, 8);
  w.Frame(0x84, 302, 16);
  EXPECT_EQ(chip.AddressRegister(), 300);
  // Programming without the erase keeps the cleared bits of the old byte.
  w.Frame(0x83, 0x00F0, 16);
  w.Frame(0x80, 526, 16);
  EXPECT_EQ(w.ReadFrame(0x81, 16), uint32_t{IMBusEepromChip::kBusyBit});
  w.Frame(0x80, 300, 16);
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0xFFFFu) << "the array does not answer during a cycle";
  w.Frame(0x83, 0xFFFF, 16);   // refused: still busy
  w.Pass(kCycleUs);
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0x50u);
  w.Frame(0x83, 0xFFFF, 16);
  w.Pass(kCycleUs);
  w.Frame(0x83, 0x00A5, 16);
  w.Pass(kCycleUs);
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0xA5u);
  w.Frame(0x80, 526, 16);
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0u);
}

TEST_F(ChipModels, MDA2062ArrayStartsAtAddress128) {
  IMBusWires w("MDA2062");
  auto& chip = static_cast<IMBusEepromChip&>(*w.chip);
  chip.Array().Write(0, 0x11);
  w.Frame(0x80, 128, 8);
  EXPECT_EQ(w.ReadFrame(0x81, 8), 0x11u);
  w.Frame(0x80, 0, 8);
  EXPECT_EQ(w.ReadFrame(0x81, 8), 0xFFu) << "nothing below the array";
  EXPECT_EQ(w.ReadFrame(0x81, 16), 0xFFFFu) << "a 16-bit frame is not this chip's";
}

}  // namespace models_test
