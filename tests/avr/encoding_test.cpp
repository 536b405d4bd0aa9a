// The per-device lock and fuse encodings of the AVR engine, for the types
// without a chip model: the instruction frames it sends, recorded at the
// line level, and the bits it makes of what the chip answers.
#include <cstdio>

#include "tests/avr/avrfixture.h"

namespace encoding_test {

using Frames = std::vector<std::string>;

// Collects MOSI on every rising SCK edge into frames of four bytes; MISO
// answers every bit of a fixed byte.
class RecordingInterface : public BusInterface {
 public:
  // The answer is fixed for the whole recording, so every byte read from this chip is the same,
  // whatever was sent.
  explicit RecordingInterface(uint8_t answer) : answer(answer) {}
  int OpenPort(int) override { return 0; }
  void ClosePort() override {}
  void SetDataLine(int v) override { mosi = v != 0; }
  void SetClockLine(int v) override {
    // Only a change from low to high samples MOSI. Setting the clock high twice in a row counts as
    // one edge, so sck must still hold the old level here.
    if (v && !sck) Sample();
    sck = v != 0;
  }
  // Bits go out most significant first, and the position follows the edges already counted. After
  // the first rising edge bits is 1, (1 + 7) % 8 is 0 and the shift is 7. After the eighth the
  // shift is 0. The line must therefore be read after the rising edge, not before it.
  int ReadDataLine() override { return (answer >> (7 - (bits + 7) % 8)) & 1; }
  int ReadClockLine() override { return sck; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 1; }
  int ClockDataLow() override { return 0; }

  // Holds complete frames only; a partial frame stays in current and would not show up here.
  Frames frames;

 private:
  void Sample() {
    // The cast drops bits older than eight samples, so byte needs no reset between bytes.
    byte = static_cast<uint8_t>(byte << 1 | (mosi ? 1 : 0));
    if (++bits % 8 == 0) {
      char hex[4];
      snprintf(hex, sizeof hex, "%02X", byte);
      current += current.empty() ? hex : std::string(" ") + hex;
      // The count is never reset, so framing relies on the engine sending whole multiples of 32
      // clocks from the start.
      if (bits % 32 == 0) {
        frames.push_back(current);
        current.clear();
      }
    }
  }
  uint8_t answer;
  bool mosi = true, sck = false;
  // Counts rising edges since construction, and sets both the MISO bit position and the frame
  // borders.
  int bits = 0;
  uint8_t byte = 0;
  std::string current;
};

enum class Op { kWriteFuses, kWriteLock, kReadFuses, kReadLock };

// One row of the table. An empty sent list means the type has no such instruction and the engine
// must stay silent.
struct Case {
  const char* name;
  Op op;
  int32_t type;
  // A set bit means programmed, while the chip takes programmed as 0, so the frame carries the
  // inverse: 0x12 for the ATtiny12 goes out as 0xED.
  int bits;    // written
  Frames sent;
  // The answer is inverted to 0xA5 and then masked to the bits the type has: the ATmega8 lock
  // keeps the low six, giving 0x25, and the ATtiny26 lock the low two, giving 0x01. Writes expect
  // 0.
  int result;  // read, from the answer 0x5A
};

class AvrEncoding : public AvrFolder {};

TEST_F(AvrEncoding, LockAndFuseInstructionsPerType) {
  const Case cases[] = {
      {"ATmega603 classic fuses", Op::kWriteFuses, 0x030008, 0xFF, {"AC B4 00 00"}, 0},
      {"AT90S2323 FSTRT", Op::kWriteFuses, 0x03000A, 0x01, {"AC BE 00 00"}, 0},
      {"AT90S4433 fuses", Op::kWriteFuses, 0x03000D, 0x1F, {"AC A0 00 00"}, 0},
      {"ATtiny12 low", Op::kWriteFuses, 0x030012, 0x12, {"AC A0 00 ED"}, 0},
      {"ATmega161 low", Op::kWriteFuses, 0x030020, 0xFF, {"AC A0 00 80"}, 0},
      {"ATmega16 never SPIEN", Op::kWriteFuses, 0x030022, 0xFFFF, {"AC A0 00 00", "AC A8 00 20"}, 0},
      {"ATmega163", Op::kWriteFuses, 0x030021, 0xFFFF, {"AC A0 00 30", "AC A8 00 F8"}, 0},
      {"ATmega323", Op::kWriteFuses, 0x030023, 0xFFFF, {"AC A0 00 30", "AC A8 00 30"}, 0},
      {"ATtiny26", Op::kWriteFuses, 0x030083, 0xFFFF, {"AC A0 00 00", "AC A8 00 E8"}, 0},
      {"ATmega162 three bytes", Op::kWriteFuses, 0x030025, 0xFFFFFF, {"AC A0 00 00", "AC A8 00 20", "AC A4 00 00"}, 0},
      {"ATtiny2313 extended", Op::kWriteFuses, 0x030084, 0xFFFFFF, {"AC A0 00 00", "AC A8 00 20", "AC A4 00 FE"}, 0},
      {"AT90S8515 has none", Op::kWriteFuses, 0x030005, 0xFFFF, {}, 0},
      {"ATmega8 lock", Op::kWriteLock, 0x03001A, 0xFF, {"AC FF 00 C0"}, 0},
      {"ATtiny26 lock", Op::kWriteLock, 0x030083, 0xFF, {"AC FF 00 FC"}, 0},
      {"AT90S2313 lock", Op::kWriteLock, 0x030003, 0xFF, {"AC F9 00 00"}, 0},
      {"AT90C8534 lock", Op::kWriteLock, 0x03000F, 0xFF, {}, 0},
      {"Auto lock", Op::kWriteLock, 0x030000, 0xFF, {}, 0},
      {"ATmega103 lock", Op::kReadLock, 0x030009, 0, {"58 00 00 FF"}, 0x04},
      {"AT90S2323 lock bits 7, 6", Op::kReadLock, 0x03000A, 0, {"58 00 00 FF"}, 0x02},
      {"ATmega8 lock", Op::kReadLock, 0x03001A, 0, {"58 00 00 FF"}, 0x25},
      {"ATtiny26 lock", Op::kReadLock, 0x030083, 0, {"58 00 00 FF"}, 0x01},
      {"AT90S2313 lock by signature", Op::kReadLock, 0x030003, 0, {"30 00 00 FF", "30 00 01 FF", "30 00 02 FF"}, 0},
      {"ATtiny28 lock", Op::kReadLock, 0x030082, 0, {}, 0},
      {"ATmega603 fuses", Op::kReadFuses, 0x030008, 0, {"50 00 00 FF"}, 0x21},
      {"AT90S8535 fuses with the lock", Op::kReadFuses, 0x030010, 0, {"58 00 00 FF"}, 0x21},
      {"AT90S4433 fuses", Op::kReadFuses, 0x03000D, 0, {"50 00 00 FF"}, 0x25},
      {"ATtiny22 fuses", Op::kReadFuses, 0x030011, 0, {"58 00 00 FF"}, 0x20},
      {"ATtiny15 fuses", Op::kReadFuses, 0x030014, 0, {"50 00 00 FF"}, 0xA1},
      {"ATmega161 fuses", Op::kReadFuses, 0x030020, 0, {"50 00 00 FF"}, 0x25},
      {"ATmega16 fuses", Op::kReadFuses, 0x030022, 0, {"50 00 00 FF", "58 08 00 FF"}, 0xA5A5},
      {"ATmega163 fuses", Op::kReadFuses, 0x030021, 0, {"50 00 00 FF", "58 08 00 FF"}, 0x0585},
      {"ATmega323 fuses", Op::kReadFuses, 0x030023, 0, {"50 00 00 FF", "58 08 00 FF"}, 0x8585},
      {"ATtiny26 fuses", Op::kReadFuses, 0x030083, 0, {"50 00 00 FF", "58 08 00 FF"}, 0x05A5},
      {"ATmega128 fuses", Op::kReadFuses, 0x030030, 0, {"50 00 00 FF", "58 08 00 FF", "50 08 00 FF"}, 0xA5A5A5},
      {"ATtiny2313 fuses", Op::kReadFuses, 0x030084, 0, {"50 00 00 FF", "58 08 00 FF", "50 08 00 FF"}, 0x01A5A5},
      {"AT90S1200 fuses", Op::kReadFuses, 0x030002, 0, {}, 0},
  };
  // The application supplies the (short) write delays.
  AvrRun run(folder, WithPart(""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case starts the bit count at 0, so frames line up and nothing is
    // left over from the case before.
    RecordingInterface lines(0x5A);
    At90sBus bus;
    bus.SetInterface(&lines);
    // No bus session is opened here, so no reset loads the delays and no enable instruction
    // appears among the frames. The test loads the delays itself.
    bus.LoadDelaySettings();
    int r = 0;
    switch (c.op) {
      case Op::kWriteFuses: r = bus.WriteFuses(c.bits, c.type); break;
      case Op::kWriteLock: r = bus.WriteLock(c.bits, c.type); break;
      case Op::kReadFuses: r = bus.ReadFuses(c.type); break;
      case Op::kReadLock: r = bus.ReadLock(c.type); break;
    }
    EXPECT_EQ(r, c.result);
    // Compares the whole list, so an extra, missing or reordered instruction fails as well as a
    // wrong byte.
    EXPECT_EQ(lines.frames, c.sent);
  }
}

}  // namespace encoding_test
