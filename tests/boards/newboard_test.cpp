// A board of the modem-line kind is one row: a made-up board, its clock on
// DTR through an inverter and its data out on RTS, writes and reads back a
// 24C02 wired to the port as that board would wire it.
#include <gtest/gtest.h>

#include <cstring>

#include "boards/modemlineboard.h"
#include "ports/portfactory.h"
#include "sim/chipi2cfacts.h"
#include "sim/simchipregistry.h"
#include "sim/simclock.h"
#include "sim/simsocket.h"
#include "tests/harness/simrun.h"

namespace newboard_test {

constexpr ModemBoardRow kDtrClockBoard = {
    {kLineDtr, true}, {kLineRts, false}, {kLineCts, false}, {kLineDtr, false}, {kLineDsr, false}, 100, 50, false};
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
  const std::vector<uint8_t> image = RandomBytes(256, 7);
  {
    harness::Run run(folder, s, install);
    EXPECT_EQ(run.app->TestInterface(1, false), 0) << "the loop from DTR to DSR";
    run.Select(0x010001);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(kAllMem), 0);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem), 1);
  }
  {
    harness::Run run(folder, s, install);
    run.Select(0x010001);
    run.doc->ClearBuffer(kAllMem);
    ASSERT_GT(run.doc->ReadDevice(kAllMem), 0);
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
  // The Serix row on the same wiring finds no chip: the clock is on the other line.
  {
    harness::Run run(folder, s);
    run.Select(0x010001);
    EXPECT_LE(run.doc->ReadDevice(kAllMem), 0);
  }
}

}  // namespace newboard_test
