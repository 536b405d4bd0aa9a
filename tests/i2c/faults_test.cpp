// Bus faults the I2C engine must survive, on the simulated boards: each one
// gives its code and count, and after ResetBus the same chip reads again.
// Chip times run on the ticking clock, so they do not depend on the load.
#include <ostream>
#include <cstring>
#include <functional>

#include "base/errors.h"
#include "tests/i2c/i2cfixture.h"

namespace faults_test {

constexpr int64_t kUs = 1000;

// A 24C02 that holds SCL low while it takes in its address, as a slow slave
// stretches the clock; only during its first transfer after power-up.
class StretchingChip : public I2CEepromChip {
 public:
  StretchingChip(const SimChipContext& c, int64_t stretchUs)
      : I2CEepromChip(c, *FindI2CChip("24C02")), stretchUs(stretchUs) {}
  bool HoldsClockLow(SimTime now) const override { return now < holdUntil; }
  void PowerUp(SimTime now) override {
    I2CEepromChip::PowerUp(now);
    stretched = false;
  }

 protected:
  bool OnAddressByte(uint8_t byte, SimTime now) override {
    const bool ack = I2CEepromChip::OnAddressByte(byte, now);
    if (ack && !stretched) {
      stretched = true;
      holdUntil = now + stretchUs * kUs;
    }
    return ack;
  }

 private:
  int64_t stretchUs;
  bool stretched = false;
  SimTime holdUntil = 0;
};

// A 24C02 whose SDA does not rise at its first STOP: it keeps the wire low
// for a while (a slave that lets go late).
class LateReleaseChip : public I2CEepromChip {
 public:
  explicit LateReleaseChip(const SimChipContext& c) : I2CEepromChip(c, *FindI2CChip("24C02")) {}
  SimPin DataOut(SimTime now) const override {
    return now < holdUntil ? SimPin::kLow : I2CEepromChip::DataOut(now);
  }

 protected:
  void OnStop(SimTime now) override {
    I2CEepromChip::OnStop(now);
    if (!held) holdUntil = now + 200 * kUs;
    held = true;
  }

 private:
  bool held = false;
  SimTime holdUntil = 0;
};

void RegisterFaultChips() {
  SimChipRegistry& r = SimChipRegistry::Instance();
  r.Add("FAULT-STRETCH-SHORT", [](const SimChipContext& c) { return std::make_unique<StretchingChip>(c, 200); });
  r.Add("FAULT-STRETCH-LONG", [](const SimChipContext& c) { return std::make_unique<StretchingChip>(c, 10'000); });
  r.Add("FAULT-LATE-SDA", [](const SimChipContext& c) { return std::make_unique<LateReleaseChip>(c); });
  r.Add("FAULT-WP", [](const SimChipContext& c) {
    return std::make_unique<I2CEepromChip>(c, *FindI2CChip("24C256"), I2CChipStrapping{0, true});
  });
}

struct Fault {
  const char* name;
  const char* part;
  int interfaceType;
  // What the test does to the engine: it answers the transfer's count.
  std::function<int(I2CBus&)> action;
  int expectedCount;
  int expectedError;  // TakeError afterwards
  int resets = 1;     // ResetBus calls at most until the chip answers again
  uint8_t fill = 0xFF;  // the chip's content
};

int ReadOne(I2CBus& bus) {
  uint8_t b = 0;
  return bus.ReadBlock(0xA0, &b, 1);
}

const Fault kFaults[] = {
    {"SdaStuckLowBeforeStart", "24C02", kSerixApi,
     [](I2CBus& bus) {
       // A read left after its address: the chip drives the first bit of 0x00.
       EXPECT_EQ(bus.AddressDevice(0xA1), 0);
       return ReadOne(bus);
     },
     0, E2ERR_BUSBUSY, 1, 0x00},
    // Resets clock in vain while the slave still holds SCL; the first one
    // after it lets go finishes the slave's acknowledge and byte.
    {"SclHeldPastTheStretchLimit", "FAULT-STRETCH-LONG", kEasyI2CApi, ReadOne, 0, E2ERR_CLOCKHELD, 20},
    {"SclHeldBrieflyIsWaitedFor", "FAULT-STRETCH-SHORT", kEasyI2CApi, ReadOne, 1, 0},
    {"DataByteNotAcknowledged", "FAULT-WP", kSerixApi,
     [](I2CBus& bus) {
       // Two word address bytes are taken, the first data byte is refused.
       const uint8_t page[5] = {0x00, 0x40, 1, 2, 3};
       return bus.WriteBlock(0xA0, page, 5);
     },
     2, E2ERR_NOACK},
    {"SdaNotRisingAtStop", "FAULT-LATE-SDA", kSerixApi,
     [](I2CBus& bus) {
       const uint8_t word = 0x10;
       return bus.WriteBlock(0xA0, &word, 1);
     },
     0, E2ERR_I2CSTOP, 20},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name << " (" << f.part << ")"; }

class I2CFaults : public SimFolder, public ::testing::WithParamInterface<Fault> {};

TEST_P(I2CFaults, CodeAndCountThenResetBusRecovers) {
  const Fault& f = GetParam();
  RegisterFaultChips();
  std::vector<uint8_t> content(256, f.fill);
  PutChipMemory(f.part, content);
  SimSetup setup;
  setup.part = f.part;
  setup.interfaceType = f.interfaceType;
  setup.tickingClock = true;
  SimRun run(folder, setup);
  I2CBus* bus = run.Bus();
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  bus->TakeError();
  EXPECT_EQ(f.action(*bus), f.expectedCount);
  EXPECT_EQ(bus->TakeError(), f.expectedError);
  int resets = 0, count = 0;
  while (resets < f.resets && count != 1) {
    EXPECT_EQ(bus->ResetBus(), 0);
    ++resets;
    count = ReadOne(*bus);
  }
  EXPECT_EQ(count, 1) << "the bus did not recover after " << resets << " resets";
  EXPECT_EQ(bus->TakeError(), 0);
  run.app->CloseBusSession();
}

INSTANTIATE_TEST_SUITE_P(Table, I2CFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace faults_test
