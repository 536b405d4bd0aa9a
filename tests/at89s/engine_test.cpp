// The AT89S engine at the line level: the instruction frames it sends for
// addresses, lock bits and erase, recorded on MOSI at every rising SCK edge.
#include <chrono>
#include <cstdio>

#include "tests/at89s/at89sfixture.h"

namespace engine_test {

using Frames = std::vector<std::string>;

// Collects MOSI into frames of three bytes; MISO answers every bit of a fixed byte.
class RecordingInterface : public BusInterface {
 public:
  explicit RecordingInterface(uint8_t answer) : answer(answer) {}
  int OpenPort(int) override { return 0; }
  void ClosePort() override {}
  void SetDataLine(int v) override { mosi = v != 0; }
  void SetClockLine(int v) override {
    if (v && !sck) Sample();
    sck = v != 0;
  }
  void SetResetLine(int v) override { resets.push_back(v); }
  int ReadDataLine() override { return (answer >> (7 - (bits + 7) % 8)) & 1; }
  int ReadClockLine() override { return sck; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 1; }
  int ClockDataLow() override { return 0; }

  Frames frames;
  std::vector<int> resets;

 private:
  void Sample() {
    byte = static_cast<uint8_t>(byte << 1 | (mosi ? 1 : 0));
    if (++bits % 8 == 0) {
      current += (current.empty() ? "" : " ") + Hex(byte);
      if (bits % 24 == 0) {
        frames.push_back(current);
        current.clear();
      }
    }
  }
  uint8_t answer;
  bool mosi = true, sck = false;
  int bits = 0;
  uint8_t byte = 0;
  std::string current;
};

struct FrameCase {
  const char* name;
  void (*send)(At89sBus&);
  Frames sent;
};

TEST(At89sEngineFrames, InstructionsCarryTheHighAddressBitsInTheirFirstByte) {
  const FrameCase cases[] = {
      {"code 0x2000: A13 in bit 2", [](At89sBus& b) { b.ReadCodeByte(0x2000); }, {"05 00 FF"}},
      {"code 0x1F00: A8-A12 in bits 3-7", [](At89sBus& b) { b.ReadCodeByte(0x1F00); }, {"F9 00 FF"}},
      {"code 0x2FFF", [](At89sBus& b) { b.ReadCodeByte(0x2FFF); }, {"7D FF FF"}},
      {"code write 0x0123", [](At89sBus& b) { b.WriteCodeByte(0x0123, 0xA5); }, {"0A 23 A5"}},
      {"data 0x07FF", [](At89sBus& b) { b.ReadDataByte(0x07FF); }, {"3D FF FF"}},
      {"data write 0x0456", [](At89sBus& b) { b.WriteDataByte(0x0456, 0x00); }, {"26 56 00"}},
      {"lock none", [](At89sBus& b) { b.WriteLock(0, 0); }, {"AC FF 00"}},
      {"lock LB1+LB2", [](At89sBus& b) { b.WriteLock(0xC0, 0); }, {"AC 3F 00"}},
      {"lock all three", [](At89sBus& b) { b.WriteLock(0xE0, 0); }, {"AC 1F 00"}},
      {"lock bits 0-2 always 1", [](At89sBus& b) { b.WriteLock(0xFF, 0); }, {"AC 07 00"}},
      {"no fuses, no lock read",
       [](At89sBus& b) {
         EXPECT_EQ(b.WriteFuses(0xFF, 0), 0);
         EXPECT_EQ(b.ReadFuses(0), 0);
         EXPECT_EQ(b.ReadLock(0), 0);
       },
       {}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingInterface lines(0x5A);
    At89sBus bus;
    bus.SetInterface(&lines);
    c.send(bus);
    EXPECT_EQ(lines.frames, c.sent);
  }
}

TEST(At89sEngineFrames, ResetEntersProgrammingBlindlyAndEraseResetsAgain) {
  RecordingInterface lines(0x00);  // nothing answers
  At89sBus bus;
  bus.SetInterface(&lines);
  EXPECT_EQ(bus.ResetBus(), 0);
  EXPECT_EQ(lines.frames, Frames{"AC 53 00"});
  // RST is active high: the line level the cables turn into a high pin holds it in programming.
  EXPECT_EQ(lines.resets, (std::vector<int>{1, 0}));
  EXPECT_EQ(bus.GetByteWriteDelay(), 20);
  EXPECT_EQ(bus.GetEraseDelay(), 50);
  lines.frames.clear();
  EXPECT_EQ(bus.EraseChip(0), 0);
  EXPECT_EQ(lines.frames, (Frames{"AC 04 00", "AC 53 00"}));
}

TEST(At89sEngineFrames, ReadAnswersTheThirdByte) {
  RecordingInterface lines(0x5A);
  At89sBus bus;
  bus.SetInterface(&lines);
  EXPECT_EQ(bus.ReadCodeByte(0x0100), 0x5A);
  EXPECT_EQ(bus.ReadDataByte(0x0002), 0x5A);
  // A byte that never reads back ends the write with 0, once it has been
  // polled for the whole poll time, however fast the polls go.
  const uint8_t one = 0x11;
  lines.frames.clear();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bus.WriteBlock(1, &one, 1), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(At89sBus::kWritePollLimitMs));
  ASSERT_GT(lines.frames.size(), 3u);
  EXPECT_EQ(lines.frames[1], "06 00 11");
  // A byte the chip already holds is not written.
  const uint8_t same = 0x5A;
  lines.frames.clear();
  EXPECT_EQ(bus.WriteBlock(0, &same, 1), 1);
  EXPECT_EQ(lines.frames, Frames{"01 00 FF"});
}

TEST(At89sEngineFrames, SpeedWordsUseTheEnginesOwnTable) {
  struct Case {
    int speed;
    int delayUs;
  };
  const Case cases[] = {{0, 100}, {1, 30}, {2, 15}, {3, 5}, {4, 1}};
  HeadlessGui gui;
  e2App app(&gui);
  char pattern[] = "/tmp/korvane-at89s-speed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  app.SetFileName(std::string(pattern) + "/korvane.ini");
  for (const Case& c : cases) {
    app.SetSPIBusSpeed(c.speed);
    app.ReadBusSettings();   // a new bus session
    At89sBus bus;
    bus.SetContext(&app.Context());
    bus.ApplySpeedSetting();
    EXPECT_EQ(bus.GetBitDelay(), c.delayUs) << c.speed;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace engine_test
