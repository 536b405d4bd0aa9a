// Every chip model of the serial memory and AVR / AT89S families at the
// longest busy times its datasheets give, against the engines' own waits and
// polls as they stand by default: a fixed wait shorter than a chip's
// maximum, or a poll that gives up too soon, shows as an instruction the
// chip refused while busy or as data that did not land. Small transfers per
// model keep it quick; nothing of the engines' waits is shortened.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bus/at250bus.h"
#include "bus/at89sbus.h"
#include "bus/at90sbus.h"
#include "bus/at93cbus.h"
#include "bus/atmegabus.h"
#include "bus/busengines.h"
#include "bus/i2cbus.h"
#include "bus/imbus.h"
#include "bus/sde2506bus.h"
#include "bus/x2444bus.h"
#include "devices/e24xx.h"
#include "catalogue/catalogue.h"
#include "sim/chipat89s.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipimbus.h"
#include "sim/chipmicrowire.h"
#include "sim/chipsde2506.h"
#include "sim/chipspifacts.h"
#include "tests/harness/simrun.h"

namespace maxbusy_test {

using harness::RandomBytes;

// A run of the program with a fresh settings file: the engines' write, erase
// and poll waits at their defaults; only the reset pulses, the supply's
// settle time and the bit rate are short (no chip's busy time depends on them).
class Session : public harness::Run {
 public:
  Session(const std::string& folder, const std::string& part, int interfaceType)
      : harness::Run(folder, SetupFor(part, interfaceType), [](e2App& app) {
          app.SetSPIResetPulse(1);
          app.SetSPIDelayAfterReset(1);
          app.SetAVRDelayAfterReset(1);
          app.SetAT89DelayAfterReset(1);
          for (auto set : {&e2App::SetSPIBusSpeed, &e2App::SetI2CBusSpeed, &e2App::SetMicroWireBusSpeed,
                           &e2App::SetSDEBusSpeed, &e2App::SetIMBusSpeed})
            (app.*set)(4);  // TURBO: the polls turn fastest
        }) {}

 private:
  static harness::Setup SetupFor(const std::string& part, int interfaceType) {
    harness::Setup s;
    s.part = part;
    s.interfaceType = interfaceType;
    return s;
  }
};

// The acknowledge polling of the I2C memory drivers, on its own.
class AckPoll : public E24xx {
 public:
  using E24xx::E24xx;
  using E24xx::PollWriteDone;
};

struct Row {
  std::string part;
  int interfaceType;
  // Drives the chip; ADD_FAILUREs and EXPECTs tell what went wrong.
  std::function<void(Session&, const std::string& folder)> exercise;
};

const std::string& Label(const Row& row) { return row.part; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.part; }

// ---- AVR: erase, a flash page or bytes, EEPROM bytes; values the chip
// cannot be polled for (0x7F, 0x00, 0x80) are among them, so the fixed
// byte write delay is met as well as the polls.

int AvrSlot(const AvrChipFacts& f) {
  if (f.kind != AvrChipKind::kMega) return f.echoesEnable ? kBusAt90s : kBusAvr1200;
  return kBusAtMega;
}

void ExerciseAvr(Session& run, const AvrChipFacts& f) {
  At90sBus* bus = run.Open<At90sBus>(AvrSlot(f));
  ASSERT_NE(bus, nullptr);
  // The paged engine is set up as its driver does, from the part's catalogue entry.
  if (auto* paged = dynamic_cast<AtMegaBus*>(bus)) {
    const DeviceEntry* entry = FindDeviceEntry(GetTypeFromName(f.part));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(paged->ConfigureFor(*entry));
  }
  ASSERT_EQ(bus->EraseChip(0), 0);
  std::vector<uint8_t> flash = RandomBytes(8, 1), eeprom = RandomBytes(8, 2);
  flash[1] = 0x7F;
  eeprom[2] = 0x00;
  eeprom[5] = 0x80;
  eeprom[6] = 0x7F;
  EXPECT_GT(bus->WriteBlock(0, flash.data(), static_cast<int>(flash.size())), 0);
  EXPECT_EQ(bus->WriteBlock(1, eeprom.data(), static_cast<int>(eeprom.size())), static_cast<int>(eeprom.size()));
  std::vector<uint8_t> back(8);
  EXPECT_EQ(bus->ReadBlock(0, back.data(), 8), 8);
  EXPECT_EQ(back, flash);
  EXPECT_EQ(bus->ReadBlock(1, back.data(), 8), 8);
  EXPECT_EQ(back, eeprom);
  run.Close();
}

// ---- AT89S: erase, code and data bytes by data polling.

void ExerciseAt89s(Session& run, const At89sChipFacts& f) {
  At89sBus* bus = run.Open<At89sBus>(kBusAt89s);
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(bus->EraseChip(0), 0);
  const std::vector<uint8_t> code = RandomBytes(6, 3), data = RandomBytes(6, 4);
  std::vector<uint8_t> back(6);
  EXPECT_EQ(bus->WriteBlock(0, code.data(), 6), 6);
  EXPECT_EQ(bus->ReadBlock(0, back.data(), 6), 6);
  EXPECT_EQ(back, code);
  if (f.dataBytes > 0) {
    EXPECT_EQ(bus->WriteBlock(1, data.data(), 6), 6);
    EXPECT_EQ(bus->ReadBlock(1, back.data(), 6), 6);
    EXPECT_EQ(back, data);
  }
  run.Close();
}

// ---- Microwire: 93Cx6 word writes and erase all; NOVRAM store, seen
// through a recall in a second session.

void ExerciseMicrowire(Session& run, const MicrowireChipFacts& f) {
  if (f.kind == MicrowireChipKind::kEeprom) {
    At93cBus* bus = run.Open<At93cBus>(kBusAt93c);
    ASSERT_NE(bus, nullptr);
    bus->SetOrganization(f.wordBits);
    const std::vector<uint8_t> words = RandomBytes(8, 5);
    std::vector<uint8_t> back(8);
    EXPECT_EQ(bus->WriteBlock(f.addressBits, words.data(), 8), 8);
    EXPECT_EQ(bus->ReadBlock(f.addressBits, back.data(), 8), 8);
    EXPECT_EQ(back, words);
    EXPECT_EQ(bus->EraseChip(0), 1);
    EXPECT_EQ(bus->ReadBlock(f.addressBits, back.data(), 8), 8);
    EXPECT_EQ(back, std::vector<uint8_t>(8, 0xFF));
    run.Close();
    return;
  }
  const int slot = f.wordBits == 8 ? kBusX2444Org8 : kBusX2444;
  const int bytes = f.words * f.wordBits / 8;
  const std::vector<uint8_t> ram = RandomBytes(static_cast<size_t>(bytes), 6);
  X2444Bus* bus = run.Open<X2444Bus>(slot);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->WriteBlock(0, ram.data(), bytes), bytes);
  run.Close();
  bus = run.Open<X2444Bus>(slot);
  ASSERT_NE(bus, nullptr);
  std::vector<uint8_t> back(static_cast<size_t>(bytes));
  EXPECT_EQ(bus->ReadBlock(0, back.data(), bytes), bytes);
  EXPECT_EQ(back, ram) << "the store did not finish";
  run.Close();
}

// ---- I2C: two page writes, each followed by the drivers' acknowledge polling.

void ExerciseI2C(Session& run, const I2CChipFacts& f) {
  I2CBus* bus = run.Open<I2CBus>(kBusI2C);
  ASSERT_NE(bus, nullptr);
  AckPoll poll(run.doc.get(), bus);
  const bool plain = f.kind != I2CChipKind::kNoDeviceAddress;
  // The device address the part answers at: the fixed code, pins tied low.
  const int device = kI2CDeviceCode & f.fixedBits;
  const int page = std::min(f.pageBytes, 8);
  const std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(2 * page), 7);
  if (f.kind == I2CChipKind::kBlockLock) {
    // Writes need the write enable latch, set through the register of the top bank.
    const int top = device | f.bankBits;
    const uint8_t wel[2] = {0xFF, 0x02}, rwel[2] = {0xFF, 0x06};
    ASSERT_EQ(bus->WriteBytes(top, wel, 2), 2);
    ASSERT_EQ(bus->WriteBytes(top, rwel, 2), 2);
    ASSERT_EQ(bus->WriteBlock(top, wel, 2), 2);
    ASSERT_EQ(poll.PollWriteDone(device), 0) << "the register write still busy";
  }
  for (int p = 0; p < 2; ++p) {
    const int word = p * f.pageBytes;
    std::vector<uint8_t> frame;
    for (int i = f.addressBytes - 1; i >= 0; --i) frame.push_back(static_cast<uint8_t>(word >> (8 * i)));
    frame.insert(frame.end(), data.begin() + p * page, data.begin() + (p + 1) * page);
    const int address = plain ? device : (word << 1) & 0xFE;
    ASSERT_EQ(bus->WriteBlock(address, frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    ASSERT_EQ(poll.PollWriteDone(address), 0) << "page " << p << " still busy";
  }
  for (int p = 0; p < 2; ++p) {
    const int word = p * f.pageBytes;
    std::vector<uint8_t> back(static_cast<size_t>(page));
    if (plain) {
      std::vector<uint8_t> to;
      for (int i = f.addressBytes - 1; i >= 0; --i) to.push_back(static_cast<uint8_t>(word >> (8 * i)));
      ASSERT_EQ(bus->WriteBytes(device, to.data(), static_cast<int>(to.size())), static_cast<int>(to.size()));
      ASSERT_EQ(bus->ReadBlock(device, back.data(), page), page);
    } else {
      ASSERT_EQ(bus->ReadBlock((word << 1) & 0xFE, back.data(), page), page);
    }
    EXPECT_EQ(back, std::vector<uint8_t>(data.begin() + p * page, data.begin() + (p + 1) * page)) << "page " << p;
  }
  run.Close();
}

// ---- SPI EEPROMs: bytes (small parts) or a page (large), busy bit polled.

void ExerciseSpi(Session& run, const SpiChipFacts& f) {
  At250Bus* bus = run.Open<At250Bus>(f.addressBytes == 1 ? kBusAt250 : kBusAt250Big);
  ASSERT_NE(bus, nullptr);
  const std::vector<uint8_t> data = RandomBytes(16, 8);
  std::vector<uint8_t> back(16);
  EXPECT_EQ(bus->WriteBlock(0, data.data(), 16), 16);
  EXPECT_EQ(bus->ReadBlock(0, back.data(), 16), 16);
  EXPECT_EQ(back, data);
  run.Close();
}

// ---- SDE2506 (the engine's own cycle wait) and the IM-bus memories (the
// status poll, as the drivers set the engine up).

void ExerciseSde2506(Session& run) {
  Sde2506Bus* bus = run.Open<Sde2506Bus>(kBusSde2506);
  ASSERT_NE(bus, nullptr);
  const std::vector<uint8_t> data = RandomBytes(4, 9);
  std::vector<uint8_t> back(4);
  EXPECT_GT(bus->WriteBlock(0, data.data(), 4), 0);
  EXPECT_EQ(bus->ReadBlock(0, back.data(), 4), 4);
  EXPECT_EQ(back, data);
  run.Close();
}

void ExerciseIM(Session& run, const std::string& part) {
  IMBus* bus = run.Open<IMBus>(kBusIM);
  ASSERT_NE(bus, nullptr);
  const bool small = part == "MDA2062";
  bus->SetDataWidth(small ? 8 : 16);
  bus->SetStatusLocation(small ? 14 : 526);
  bus->SetIdentMode(0);
  bus->SetWriteDelay(small ? run.app->GetMDAWriteDelay() : run.app->GetNVMWriteDelay());
  const int start = small ? 128 : 0;
  const std::vector<uint8_t> data = RandomBytes(4, 10);
  std::vector<uint8_t> back(4);
  EXPECT_EQ(bus->WriteBlock(start, data.data(), 4), 4);
  EXPECT_EQ(bus->ReadBlock(start, back.data(), 4), 4);
  EXPECT_EQ(back, data);
  run.Close();
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const AvrChipFacts& f : AvrChipTable())
    rows.push_back({f.part, kAvrIspApi, [&f](Session& run, const std::string&) { ExerciseAvr(run, f); }});
  for (const char* part : {"AT89S8252", "AT89S53"}) {
    const At89sChipFacts* f = FindAt89sChip(part);
    rows.push_back({part, kAvrIspApi, [f](Session& run, const std::string&) { ExerciseAt89s(run, *f); }});
  }
  for (const MicrowireChipFacts& f : MicrowireChipTable())
    rows.push_back({f.part, kSerixApi, [&f](Session& run, const std::string&) { ExerciseMicrowire(run, f); }});
  for (const I2CChipFacts& f : I2CChipTable())
    rows.push_back({f.part, kSerixApi, [&f](Session& run, const std::string&) { ExerciseI2C(run, f); }});
  for (const SpiChipFacts& f : SpiChipTable())
    rows.push_back({f.part, kAvrIspApi, [&f](Session& run, const std::string&) { ExerciseSpi(run, f); }});
  rows.push_back({"SDE2506", kSerixApi, [](Session& run, const std::string&) { ExerciseSde2506(run); }});
  for (const char* part : {"MDA2062", "NVM3060"})
    rows.push_back({part, kSerixApi, [part](Session& run, const std::string&) { ExerciseIM(run, part); }});
  return rows;
}

class MaximumBusyTimes : public harness::Folder, public ::testing::WithParamInterface<Row> {
 protected:
  MaximumBusyTimes() : harness::Folder("busy") {}
  void SetUp() override {
    harness::Folder::SetUp();
    SetSimBusyTimes(SimBusyTimes::kMaximum);
    // Every override off: the models take their datasheet maxima.
    SetAvrBusyOverrideUs(-1);
    SetAt89sBusyOverrideUs(-1);
    SetMicrowireBusyOverrideUs(-1);
    SetI2CWriteCycleOverrideUs(-1);
    SetSpiWriteCycleOverrideUs(-1);
    SetSde2506CycleOverrideUs(-1);
    SetIMBusWriteCycleOverrideUs(-1);
    ClearAvrModelRecords();
    ClearAt89sModelRecords();
  }
};

TEST_P(MaximumBusyTimes, TheEnginesOwnWaitsOutlastTheChip) {
  const Row& row = GetParam();
  {
    Session run(folder, row.part, row.interfaceType);
    row.exercise(run, folder);
  }
  for (const std::string& v : AvrModelViolations()) ADD_FAILURE() << v;
  for (const std::string& v : At89sModelViolations()) ADD_FAILURE() << v;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, MaximumBusyTimes, ::testing::ValuesIn(Rows()), harness::ByLabel());

}  // namespace maxbusy_test
