// A board is one row: a made-up board of the modem-line kind, its clock on
// DTR through an inverter and its data out on RTS, writes and reads back a
// 24C02 wired to the port as that board would wire it; a made-up TTL wiring
// does the same on the FTDI pins and on the GPIO lines.
#include <gtest/gtest.h>

#include <cstring>

#include "boards/ftdilines.h"
#include "boards/gpiolines.h"
#include "boards/modemlineboard.h"
#include "boards/pinboard.h"
#include "ports/portfactory.h"
#include "sim/chipi2cfacts.h"
#include "sim/simchipregistry.h"
#include "sim/simclock.h"
#include "sim/simsocket.h"
#include "tests/harness/simrun.h"

namespace newboard_test {

constexpr BoardRow kDtrClockBoard = {
    .lines = WiredLines({.clock = {kLineDtr, true}, .dataOut = {kLineRts}, .dataIn = {kLineCts}, .reset = {kLineTxd},
                         .power = {kLineTxd}, .testOut = {kLineDtr}, .testIn = {kLineDsr}}),
    .powerSettleMs = 100, .loopSettleUs = 50000, .picDataAsGiven = false};
static_assert(ModemRowIsWired(kDtrClockBoard));

// The made-up board between a tty's modem lines and a socket: the clock wire
// is NOT DTR, the data wire RTS, CTS the data the chip gives back, DSR looped
// from DTR, the TXD break the supply and reset.
class MadeUpBoardLines : public SerialLines {
 public:
  explicit MadeUpBoardLines(SimSocket& s) : socket(s) {}
  int Open(const std::string&) override { return 0; }
  void Close() override {}
  int SetLineParameters(int, int, char, int) override { return 0; }
  int SetModemBits(int bits) override { return Update(outputs | bits, breakOn); }
  int ClearModemBits(int bits) override { return Update(outputs & ~bits, breakOn); }
  int GetModemBits() override {
    socket.Look(socket.Now());
    return outputs | (socket.DataIn() ? kLineCts : 0) | ((outputs & kLineDtr) ? kLineDsr : 0);
  }
  int SetBreak(bool on) override { return Update(outputs, on); }

 private:
  int Update(int out, bool brk) {
    outputs = out;
    breakOn = brk;
    const unsigned wires = (brk ? SimSocket::kPowerBit | SimSocket::kResetBit : SimSocket::kResetPinBit) |
                           ((out & kLineDtr) ? 0u : unsigned{SimSocket::kClockBit}) |
                           ((out & kLineRts) ? unsigned{SimSocket::kDataBit} : 0u);
    socket.DriveBits(wires, socket.Now());
    return 0;
  }
  SimSocket& socket;
  int outputs = 0;
  bool breakOn = false;
};

class MadeUpBoardPorts : public PortFactory {
 public:
  explicit MadeUpBoardPorts(SimSocket& s) : socket(s) {}
  std::unique_ptr<SerialLines> MakeSerialLines(int, const std::string&) override {
    return std::make_unique<MadeUpBoardLines>(socket);
  }

 private:
  SimSocket& socket;
};

class NewBoard : public harness::Folder {
 protected:
  NewBoard() : harness::Folder("newboard") {}
  void TearDown() override { SetPortFactory(nullptr); }

  // The board `install` puts in passes its loop test, then writes, verifies
  // and (in a session of its own) reads back a 24C02 image.
  void CarriesA24C02(const harness::Setup& s, const harness::Run::Settings& install, unsigned seed) {
    const std::vector<uint8_t> image = RandomBytes(256, seed);
    {
      harness::Run run(folder, s, install);
      EXPECT_EQ(run.app->TestInterface(1, false).Value(), 0) << "the board's test loop";
      run.Select(0x010001);
      memcpy(run.Image(), image.data(), image.size());
      EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
      EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
    }
    harness::Run run(folder, s, install);
    run.Select(0x010001);
    run.doc->ClearBuffer(kAllMem);
    ASSERT_GT(run.doc->ReadDevice(kAllMem).count, 0);
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
};

TEST_F(NewBoard, AMadeUpWiringIsOneRowAndCarriesA24C02) {
  SetI2CWriteCycleOverrideUs(300);
  TickingSimClock clock;
  SimSocket socket(SimChipRegistry::Instance().Make("24C02", clock), clock, nullptr, nullptr, false);
  ASSERT_NE(socket.Chip(), nullptr);
  MadeUpBoardPorts ports(socket);
  SetPortFactory(&ports);

  harness::Setup s;
  s.device = "/dev/ttyS0";   // not the simulated programmer: the made-up board answers
  auto install = [](e2App& app) {
    app.SetI2CBusSpeed(3);
    app.InstallInterface(kSerixApi, std::make_unique<ModemLineBoard>(kDtrClockBoard, MakeTtyModemLines()));
  };
  CarriesA24C02(s, install, 7);
  // The Serix row on the same wiring finds no chip: the clock is on the other line.
  {
    harness::Run run(folder, s);
    run.Select(0x010001);
    EXPECT_LT(run.doc->ReadDevice(kAllMem).result.Value(), 0);
  }
}

// Clock on line 6 and data in on line 7, both through inverters, data out on
// 1, reset on 4 (low while held), test-out 2 looped to test-in 5. Line
// numbers are the FTDI chip's D0..D7 and the GPIO chip's offsets alike.
constexpr BoardRow kMadeUpTtl = {.lines = WiredLines({.clock = {6, true}, .dataOut = {1}, .dataIn = {7, true},
                                                      .reset = {4, true}, .testOut = {2}, .testIn = {5}})};

struct TtlCase {
  const char* label;
  int type;
  const char* deviceKey;
  const char* pinsKey;
  std::unique_ptr<PinTransport> (*transport)();
};

const TtlCase kTtlCases[] = {
    {"FTDI", kFtdiTtl, "FTDIDevice", "FTDIPins", [] { return std::unique_ptr<PinTransport>(new FtdiLines); }},
    {"GPIO", kLinuxGpio, "GPIODevice", "GPIOPins", [] { return std::unique_ptr<PinTransport>(new GpioLines); }},
};

TEST_F(NewBoard, AMadeUpTtlWiringIsOneRowAndCarriesA24C02OnEveryPinTransport) {
  SetI2CWriteCycleOverrideUs(300);
  for (const TtlCase& c : kTtlCases) {
    SCOPED_TRACE(c.label);
    harness::Setup s;
    s.part = "24C02";
    s.interfaceType = c.type;
    s.device.clear();
    s.tickingClock = true;
    auto install = [&c](e2App& app) {
      app.SetI2CBusSpeed(3);
      app.SetValue(c.deviceKey, "sim");
      // The user's pin map is not the fixed board's: it must not apply.
      app.SetValue(c.pinsKey, "clock=0 data-out=3 data-in=2");
      app.InstallInterface(c.type, std::make_unique<PinBoard>(c.transport(), &kMadeUpTtl));
    };
    CarriesA24C02(s, install, 11);
    harness::Run run(folder, s, install);
    auto* board = dynamic_cast<PinBoard*>(run.app->GetInterfaceObject(c.type));
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->OpenPort(1), 0);
    for (int r = 0; r < PinMap::kRoles; ++r) {
      EXPECT_EQ(board->Pins().pin[r], kMadeUpTtl.lines.pin[r]) << PinRoleWord(r);
      EXPECT_EQ(board->Pins().inverted[r], kMadeUpTtl.lines.inverted[r]) << PinRoleWord(r);
    }
  }
}

}  // namespace newboard_test
