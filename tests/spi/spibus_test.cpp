// The SPI bit and byte level against a mode-0 slave on the lines: bits are
// taken on the rising clock edge, the slave's bits change on the falling one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/spibus.h"
#include "boards/businterface.h"
#include "ui/headless/headlessgui.h"

namespace spibus_test {

class ModeZeroSlave : public BusInterface {
 public:
  int OpenPort(int port) override {
    portNumber = port;
    return 0;
  }
  void ClosePort() override { portNumber = 0; }
  void SetResetLine(int v) override { events.push_back(v ? "R1" : "R0"); }
  void SetDataLine(int v) override {
    if (sck && (v != 0) != mosi) ++dataChangesWithClockHigh;
    mosi = v != 0;
  }
  void SetClockLine(int v) override {
    const bool rising = !sck && v;
    const bool falling = sck && !v;
    sck = v != 0;
    if (rising) received.push_back(mosi ? '1' : '0');
    if (falling && !misoBits.empty()) misoBits.erase(misoBits.begin());
  }
  int ReadDataLine() override {
    if (gone) return -18;
    if (!sck) ++readsWithClockLow;
    return misoBits.empty() ? 1 : misoBits.front() - '0';
  }
  int ReadClockLine() override { return sck; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 0; }
  int ClockDataLow() override { return 0; }

  bool sck = false, mosi = true, gone = false;  // lines as a reset leaves them
  int readsWithClockLow = 0, dataChangesWithClockHigh = 0;
  std::string received;   // MOSI at each rising edge
  std::string misoBits;   // what the slave shifts out, first bit first
  std::vector<std::string> events;
};

class SpiLevel : public SPIBus {
 public:
  int ReadBlock(int, uint8_t*, int) override { return 0; }
  int WriteBlock(int, const uint8_t*, int) override { return 0; }
  using SPIBus::SpiReset;
};

class SpiBitLevel : public ::testing::Test {
 protected:
  void SetUp() override { bus.SetInterface(&slave); }
  ModeZeroSlave slave;
  SpiLevel bus;
};

TEST_F(SpiBitLevel, BytesGoOutMostSignificantBitFirstAndLeaveMosiHigh) {
  bus.ShiftOutByte(0xA5);
  bus.ShiftOutByte(0x03);
  EXPECT_EQ(slave.received, "1010010100000011");
  EXPECT_FALSE(slave.sck) << "clock idles low";
  EXPECT_TRUE(slave.mosi);
  EXPECT_EQ(slave.dataChangesWithClockHigh, 0);
}

// A board whose clock and data move as one pin state: what it costs is the
// states it clocks out.
class OneStateSlave : public ModeZeroSlave {
 public:
  bool SetsClockDataAtOnce() const override { return true; }
  void SetClockDataLines(int clock, int data) override {
    if ((clock != 0) == sck && (data != 0) == mosi) return;
    ++states;
    mosi = data != 0;
    ModeZeroSlave::SetClockLine(clock);
  }
  void SetClockLine(int v) override {
    if ((v != 0) != sck) ++states;
    ModeZeroSlave::SetClockLine(v);
  }
  int states = 0;
};

TEST_F(SpiBitLevel, BytesBackToBackAreTheSameBitsAndOnABatchingBoardNoStateBetweenThem) {
  bus.ShiftOutBytes({0xA5, 0x03});
  ModeZeroSlave oneByOne;
  SpiLevel other;
  other.SetInterface(&oneByOne);
  other.ShiftOutByte(0xA5);
  other.ShiftOutByte(0x03);
  EXPECT_EQ(slave.received, oneByOne.received) << "an immediate board sees ShiftOutByte's lines";

  OneStateSlave batching;
  bus.SetInterface(&batching);
  bus.ShiftOutBytes({0xA5, 0x03, 0x40});
  EXPECT_EQ(batching.received, "101001010000001101000000");
  EXPECT_EQ(batching.dataChangesWithClockHigh, 0);
  EXPECT_FALSE(batching.sck);
  EXPECT_TRUE(batching.mosi) << "MOSI back to 1 after the last byte";
  // Two states a bit, the first bit's fall being the idle state already,
  // and the final fall; byte by byte, 0x03 and 0x40 would each add a state
  // of MOSI alone after the fall that set it to 1.
  EXPECT_EQ(batching.states, 24 * 2);
}

TEST_F(SpiBitLevel, BytesComeInMostSignificantBitFirstSampledWithClockHigh) {
  slave.misoBits = "0110100110000001";
  EXPECT_EQ(bus.ShiftInByte(), 0x69);
  EXPECT_EQ(bus.ShiftInByte(), 0x81);
  EXPECT_EQ(slave.readsWithClockLow, 0);
  EXPECT_EQ(slave.received, "1111111111111111") << "MOSI stays high while reading";
  EXPECT_FALSE(slave.sck);
}

TEST_F(SpiBitLevel, SingleBitsShiftTheFrame) {
  slave.misoBits = "1";
  EXPECT_EQ(bus.ShiftInBit(), 1);
  EXPECT_EQ(bus.ShiftInBit(), 1) << "the released line reads high";
  slave.misoBits = "0";
  EXPECT_EQ(bus.ShiftInBit(), 0);
  bus.ShiftOutBit(0);
  bus.ShiftOutBit(7);
  EXPECT_EQ(slave.received, "11101");
}

TEST_F(SpiBitLevel, ABoardThatStopsAnsweringIsNotReadAsData) {
  slave.gone = true;
  EXPECT_EQ(bus.ShiftInBit(), -18);
  EXPECT_EQ(bus.ShiftInByte(), -18);
}

TEST_F(SpiBitLevel, ResetIdlesTheLinesThenPulsesTheResetLine) {
  slave.sck = true;
  slave.mosi = false;
  bus.SpiReset();
  EXPECT_FALSE(slave.sck);
  EXPECT_TRUE(slave.mosi);
  EXPECT_EQ(slave.events, (std::vector<std::string>{"R0", "R1"})) << "released, then asserted";
}

// A board whose holds are recorded beside its reset line, optionally one
// that speaks SPI itself.
class HoldingSlave : public ModeZeroSlave, public SpiQueue {
 public:
  explicit HoldingSlave(bool native) : native(native) {}
  void HoldMilliseconds(long ms) override { events.push_back("H" + std::to_string(ms)); }
  void HoldMicroseconds(long us) override { events.push_back("h" + std::to_string(us)); }
  SpiQueue* NativeSpi() override { return native ? this : nullptr; }
  int64_t QueueByte(uint8_t) override { return 0; }
  int Answer(int64_t) override { return 0xFF; }
  void SetClockHz(uint32_t) override {}
  bool native;
};

class SelectLevel : public SpiLevel {
 public:
  SelectLevel() { resetIsChipSelect = true; }
};

TEST(SpiReset, IdleLinesSettleUnlessABoardThatSpeaksSpiDrivesTheChipSelect) {
  // The bare engine's reset times: pulse 100 ms, 50 ms after it.
  const std::vector<std::string> full{"H20", "R0", "H100", "R1", "H50"};
  const struct {
    const char* what;
    bool native, chipSelect;
    std::vector<std::string> events;
  } kCases[] = {
      {"a reset line on the lines", false, false, full},
      {"a chip select on the lines", false, true, full},
      {"a reset line beside an SPI adapter (AVR RESET)", true, false, full},
      {"the adapter's own chip select", true, true, {"R0", "H100", "R1", "H50"}},
  };
  for (const auto& c : kCases) {
    HoldingSlave slave(c.native);
    SpiLevel reset;
    SelectLevel select;
    SpiLevel& bus = c.chipSelect ? select : reset;
    bus.SetInterface(&slave);
    bus.SpiReset();
    EXPECT_EQ(slave.events, c.events) << c.what;
  }
}

TEST(SpiSettings, SpeedWordAndResetTimesComeFromTheSettings) {
  char pattern[] = "/tmp/korvane-spi-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  {
    HeadlessGui gui;
    e2App app(&gui);
    app.SetFileName(folder + "/korvane.ini");
    app.SetSPIResetPulse(1);
    app.SetSPIDelayAfterReset(1);
    ModeZeroSlave slave;
    SpiLevel bus;
    bus.SetInterface(&slave);
    bus.SetContext(&app.Context());
    EXPECT_EQ(bus.GetBitDelay(), 0) << "before the first reset";
    const int expected[] = {80, 10, 5, 1, 0};  // VERYSLOW .. TURBO
    for (int speed = 0; speed < 5; ++speed) {
      app.SetSPIBusSpeed(speed);
      app.ReadBusSettings();   // a new bus session
      EXPECT_EQ(bus.ResetBus(), 0);
      EXPECT_EQ(bus.GetBitDelay(), expected[speed]) << speed;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace spibus_test
