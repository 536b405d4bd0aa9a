// One table of cases run over all nine interface types: line mapping,
// polarity inversion, closed-port behaviour and the hardware tests, each
// checked against the exact system calls the board makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "tests/interfaces/fakeports.h"
#include "ui/headless/headlessgui.h"

namespace lines_test {

// Interface type sets a row applies to.
enum Boards : unsigned {
  kSerixApiB = 1u << kSerixApi,
  kJdmB = 1u << kJdmApi,
  kSerialApi = kSerixApiB | kJdmB,
  kSerixIOB = 1u << kSerixIO,
  kAvr = (1u << kAvrIspApi) | (1u << kAvrIspIO),
  kDt006 = (1u << kDt006Api) | (1u << kDt006IO),
  kEasy = (1u << kEasyI2CApi) | (1u << kEasyI2CIO),
  kAll = 0x3FE,
};

// What is on the fake port.
enum class Wiring {
  kNothing,        // inputs idle
  kCts,            // data in asserted: CTS, MSR 0x10, status 0x40/0x20 set, BUSY pin high
  kSerixLoop,      // RTS to DSR
  kStuckHigh,      // DSR / MSR 0x20 / test inputs always high
  kStuckLow,
  kAvrBothLoops,   // D0 to status 0x20, D1 to BUSY (read inverted)
  kAvrSecondLoop,  // only D1 to BUSY; status 0x20 stuck high
  kEasySda,        // SDA on status 0x20 follows D1 (open collector, D1 pulls low)
  kClockAndData,   // EasyI2C: SCL (0x10) and SDA (0x20) both high
};

constexpr int kUnchecked = 1000;
constexpr int P0 = 0;
constexpr int PClk = kClockInverted, PRst = kResetInverted, PDin = kDataInInverted, PDout = kDataOutInverted;
constexpr int PAll = 0x0F;

using Op = std::function<int(BusInterface&)>;
Op Clock(int v) { return [v](BusInterface& b) { return b.SetClockLine(v), 0; }; }
Op Data(int v) { return [v](BusInterface& b) { return b.SetDataLine(v), 0; }; }
Op PicData(int v) { return [v](BusInterface& b) { return b.SetPicDataLine(v), 0; }; }
Op Reset(int v) { return [v](BusInterface& b) { return b.SetResetLine(v), 0; }; }
Op Power(int on) { return [on](BusInterface& b) { return b.SetTargetPower(on); }; }
Op Release() { return [](BusInterface& b) { return b.ReleaseClockData(); }; }
Op Lower() { return [](BusInterface& b) { return b.LowerClockData(), 0; }; }
Op ReadData() { return [](BusInterface& b) { return b.ReadDataLine(); }; }
Op ReadClock() { return [](BusInterface& b) { return b.ReadClockLine(); }; }
Op BothHigh() { return [](BusInterface& b) { return b.ClockDataHigh(); }; }
Op BothLow() { return [](BusInterface& b) { return b.ClockDataLow(); }; }
Op Test() { return [](BusInterface& b) { return b.TestHardware(1); }; }
Op Nothing() { return [](BusInterface&) { return 0; }; }
Op Then(Op a, Op b) { return [a, b](BusInterface& i) { return a(i), b(i); }; }

struct LineCase {
  const char* name;
  unsigned boards;
  int polarity;
  Op setup;    // after OpenPort, before the log is cleared
  Op act;
  // Expected calls. Parallel rows use "D=0x.." for a data register write and
  // "S?" for a status read, expanded to ppdev or inb/outb per access mode.
  std::vector<std::string> calls;
  int result = kUnchecked;
  Wiring wiring = Wiring::kNothing;
  bool open = true;        // OpenPort(1) first
  bool checkCalls = true;
};

const LineCase kCases[] = {
    // Serial boards through the modem lines (Serix, JDM).
    {"clock 1", kSerialApi, P0, Clock(0), Clock(1), {"TIOCMBIS RTS"}},
    {"clock 1 inverted", kSerialApi, PClk, Clock(0), Clock(1), {"TIOCMBIC RTS"}},
    {"clock 0", kSerialApi, P0, Clock(1), Clock(0), {"TIOCMBIC RTS"}},
    {"clock at its level costs nothing", kSerialApi, P0, Clock(1), Clock(1), {}},
    {"data 1", kSerialApi, P0, Data(0), Data(1), {"TIOCMBIS DTR"}},
    {"data 1 inverted", kSerialApi, PDout, Data(0), Data(1), {"TIOCMBIC DTR"}},
    {"reset 1", kSerialApi, P0, Reset(0), Reset(1), {"TIOCSBRK"}},
    {"reset 1 inverted", kSerialApi, PRst, Reset(0), Reset(1), {"TIOCCBRK"}},
    {"read data", kSerialApi, P0, Nothing(), ReadData(), {"TIOCMGET"}, 1, Wiring::kCts},
    {"read data inverted", kSerialApi, PDin, Nothing(), ReadData(), {"TIOCMGET"}, 0, Wiring::kCts},
    {"read data low", kSerialApi, P0, Nothing(), ReadData(), {"TIOCMGET"}, 0},
    {"read clock", kSerialApi, P0, Nothing(), ReadClock(), {}, 1},
    {"both high", kSerialApi, P0, Nothing(), BothHigh(), {"TIOCMGET"}, 1, Wiring::kCts},
    {"both low", kSerialApi, P0, Nothing(), BothLow(), {"TIOCMGET"}, 0, Wiring::kCts},
    {"release clock data", kSerialApi, P0, Lower(), Release(), {"TIOCMBIS RTS|DTR"}, 0},
    {"release clock data inverted", kSerialApi, PClk | PDout, Lower(), Release(), {"TIOCMBIC RTS|DTR"}, 0},
    {"release clock data, clock inverted", kSerialApi, PClk, Lower(), Release(),
     {"TIOCMBIC RTS", "TIOCMBIS DTR"}, 0},
    {"release clock data, data inverted", kSerialApi, PDout, Lower(), Release(),
     {"TIOCMBIS RTS", "TIOCMBIC DTR"}, 0},
    {"lower clock data", kSerialApi, P0, Release(), Lower(), {"TIOCMBIC RTS|DTR"}},
    {"power on", kSerialApi, P0, Nothing(), Power(1), {"TIOCSBRK"}, 0},
    {"power off releases clock and data before TXD", kSerialApi, P0, Then(Power(1), Release()), Power(0),
     {"TIOCMBIC RTS|DTR", "TIOCCBRK"}, 0},
    {"PIC data 1 releases DTR", kSerixApiB, P0, PicData(0), PicData(1), {"TIOCMBIC DTR"}},
    {"PIC data 1 asserts DTR", kJdmB, P0, PicData(0), PicData(1), {"TIOCMBIS DTR"}},
    {"close releases the lines", kSerialApi, P0, Then(Power(1), Release()),
     [](BusInterface& b) { return b.ClosePort(), 0; }, {"TIOCMBIC RTS|DTR", "TIOCCBRK", "close"}},

    // The same board through the UART registers (COM1 at 0x3F8).
    {"clock 1", kSerixIOB, P0, Clock(0), Clock(1), {"outb 0x3FC 0x02"}},
    {"clock 1 inverted", kSerixIOB, PClk, Clock(0), Clock(1), {"outb 0x3FC 0x00"}},
    {"data 1", kSerixIOB, P0, Data(0), Data(1), {"outb 0x3FC 0x01"}},
    {"data 1 inverted", kSerixIOB, PDout, Data(0), Data(1), {"outb 0x3FC 0x00"}},
    {"reset 1", kSerixIOB, P0, Reset(0), Reset(1), {"TIOCSBRK"}},
    {"reset 1 inverted", kSerixIOB, PRst, Reset(0), Reset(1), {"TIOCCBRK"}},
    {"read data", kSerixIOB, P0, Nothing(), ReadData(), {"inb 0x3FE"}, 1, Wiring::kCts},
    {"read data inverted", kSerixIOB, PDin, Nothing(), ReadData(), {"inb 0x3FE"}, 0, Wiring::kCts},
    {"read clock", kSerixIOB, P0, Nothing(), ReadClock(), {}, 1},
    {"release clock data", kSerixIOB, P0, Lower(), Release(), {"outb 0x3FC 0x03"}, 0},
    {"release clock data inverted", kSerixIOB, PClk | PDout, Lower(), Release(), {"outb 0x3FC 0x00"}, 0},
    {"lower clock data", kSerixIOB, P0, Release(), Lower(), {"outb 0x3FC 0x00"}},
    {"power off", kSerixIOB, P0, Then(Power(1), Release()), Power(0), {"outb 0x3FC 0x00", "TIOCCBRK"}, 0},

    // AVR ISP: idle after OpenPort sets D2 and D3 (data 0x0C).
    {"clock 1", kAvr, P0, Clock(0), Clock(1), {"D=0x1C"}},
    {"clock 1 inverted", kAvr, PClk, Clock(0), Clock(1), {"D=0x0C"}},
    {"data 1", kAvr, P0, Data(0), Data(1), {"D=0x2C"}},
    {"data 1 inverted", kAvr, PDout, Data(0), Data(1), {"D=0x0C"}},
    {"reset 1 clears D2, then D7", kAvr, P0, Reset(0), Reset(1), {"D=0x88", "D=0x08"}},
    {"reset 1 inverted", kAvr, PRst, Reset(0), Reset(1), {"D=0x08", "D=0x88"}},
    {"read data", kAvr, P0, Nothing(), ReadData(), {"S?"}, 1, Wiring::kCts},
    {"read data inverted", kAvr, PDin, Nothing(), ReadData(), {"S?"}, 0, Wiring::kCts},
    {"read clock", kAvr, P0, Nothing(), ReadClock(), {}, 1},
    {"both low", kAvr, P0, Nothing(), BothLow(), {"S?"}, 1, Wiring::kStuckLow},
    {"release clock data", kAvr, P0, Nothing(), Release(), {"D=0x3C"}, 0},
    {"release clock data inverted", kAvr, PClk | PDout, Release(), Release(), {"D=0x0C"}, 0},
    {"lower clock data", kAvr, P0, Release(), Lower(), {"D=0x0C"}},
    {"power on", kAvr, P0, Nothing(), Power(1), {"D=0x0E", "D=0x0A", "D=0x0A", "D=0x02"}, 0},
    {"power off", kAvr, P0, Power(1), Power(0), {"D=0x0A", "D=0x4A", "D=0xCE"}, 0},
    {"power ignores polarity", kAvr, PAll, Nothing(), Power(1), {"D=0x0E", "D=0x0A", "D=0x0A", "D=0x02"}, 0},

    // DT-006: idle data 0x00.
    {"clock 1", kDt006, P0, Clock(0), Clock(1), {"D=0x08"}},
    {"clock 1 inverted", kDt006, PClk, Clock(0), Clock(1), {"D=0x00"}},
    {"data 1", kDt006, P0, Data(0), Data(1), {"D=0x01"}},
    {"data 1 inverted", kDt006, PDout, Data(0), Data(1), {"D=0x00"}},
    {"reset 1 clears D2", kDt006, P0, Reset(0), Reset(1), {"D=0x00"}},
    {"reset 1 inverted", kDt006, PRst, Reset(0), Reset(1), {"D=0x04"}},
    {"read data: BUSY clear is 1", kDt006, P0, Nothing(), ReadData(), {"S?"}, 1, Wiring::kCts},
    {"read data inverted", kDt006, PDin, Nothing(), ReadData(), {"S?"}, 0, Wiring::kCts},
    {"read clock", kDt006, P0, Nothing(), ReadClock(), {}, 1},
    {"release clock data", kDt006, P0, Nothing(), Release(), {"D=0x09"}, 0},
    {"release clock data inverted", kDt006, PClk | PDout, Release(), Release(), {"D=0x00"}, 0},
    {"lower clock data", kDt006, P0, Release(), Lower(), {"D=0x00"}},
    {"power is reset 0", kDt006, P0, Reset(1), Power(1), {"D=0x04"}, 0},

    // EasyI2C: idle data 0x00, both lines released.
    {"clock 1 releases D0", kEasy, P0, Clock(0), Clock(1), {"D=0x00"}},
    {"clock 1 inverted", kEasy, PClk, Clock(0), Clock(1), {"D=0x01"}},
    {"data 1 releases D1", kEasy, P0, Data(0), Data(1), {"D=0x00"}},
    {"data 0 pulls D1", kEasy, P0, Data(1), Data(0), {"D=0x02"}},
    {"data 1 inverted", kEasy, PDout, Data(0), Data(1), {"D=0x02"}},
    {"read data", kEasy, P0, Nothing(), ReadData(), {"S?"}, 1, Wiring::kCts},
    {"read data inverted", kEasy, PDin, Nothing(), ReadData(), {"S?"}, 0, Wiring::kCts},
    {"read clock", kEasy, P0, Nothing(), ReadClock(), {"S?"}, 1, Wiring::kClockAndData},
    {"read clock low", kEasy, P0, Nothing(), ReadClock(), {"S?"}, 0, Wiring::kStuckLow},
    {"both high", kEasy, P0, Nothing(), BothHigh(), {"S?"}, 1, Wiring::kClockAndData},
    {"both high, clock low", kEasy, P0, Nothing(), BothHigh(), {"S?"}, 0, Wiring::kCts},
    {"both low", kEasy, P0, Nothing(), BothLow(), {"S?"}, 1, Wiring::kStuckLow},
    {"release clock data clears D0 and D1", kEasy, P0, Then(Clock(0), Data(0)), Release(), {"D=0x00"}, 0},
    {"release clock data inverted", kEasy, PClk | PDout, Nothing(), Release(), {"D=0x03"}, 0},
    {"no reset line", kEasy, P0, Nothing(), Reset(1), {}},
    {"no power control", kEasy, P0, Nothing(), Power(1), {}, 0},
    {"lower clock data does nothing", kEasy, P0, Nothing(), Lower(), {}},

    // Closed interfaces: outputs do nothing, inputs answer -18.
    {"closed: clock", kAll, P0, Nothing(), Clock(1), {}, kUnchecked, Wiring::kNothing, false},
    {"closed: data", kAll, P0, Nothing(), Data(1), {}, kUnchecked, Wiring::kNothing, false},
    {"closed: read data", kAll, P0, Nothing(), ReadData(), {}, E2ERR_BOARDNOTFOUND, Wiring::kNothing, false},
    {"closed: close", kAll, P0, Nothing(), [](BusInterface& b) { return b.ClosePort(), 0; }, {}, 0,
     Wiring::kNothing, false},

    // Hardware tests against boards that answer, and that do not.
    {"test: loop present", kSerialApi | kSerixIOB, P0, Nothing(), Test(), {}, 0, Wiring::kSerixLoop, false, false},
    {"test: loop present, any polarity", kSerialApi | kSerixIOB, PAll, Nothing(), Test(), {}, 0,
     Wiring::kSerixLoop, false, false},
    {"test: loop stuck high", kSerialApi | kSerixIOB, P0, Nothing(), Test(), {}, E2ERR_PORTNOTAVAILABLE,
     Wiring::kStuckHigh, false, false},
    {"test: loop stuck low", kSerialApi | kSerixIOB, P0, Nothing(), Test(), {}, E2ERR_PORTNOTAVAILABLE,
     Wiring::kStuckLow, false, false},
    {"test: both loops", kAvr, P0, Nothing(), Test(), {}, 0, Wiring::kAvrBothLoops, false, false},
    {"test: second loop only", kAvr, P0, Nothing(), Test(), {}, 0, Wiring::kAvrSecondLoop, false, false},
    {"test: no loop", kAvr, P0, Nothing(), Test(), {}, E2ERR_PORTNOTAVAILABLE, Wiring::kStuckHigh, false, false},
    {"test: SDA follows D1", kEasy, P0, Nothing(), Test(), {}, 0, Wiring::kEasySda, false, false},
    {"test: SDA stuck high", kEasy, P0, Nothing(), Test(), {}, E2ERR_PORTNOTAVAILABLE, Wiring::kStuckHigh,
     false, false},
    {"test: SDA stuck low", kEasy, P0, Nothing(), Test(), {}, E2ERR_PORTNOTAVAILABLE, Wiring::kStuckLow,
     false, false},
    {"test: nothing to test, no port access", kDt006, P0, Nothing(), Test(), {}, 0, Wiring::kStuckLow, false},
};

void Wire(FakeHardware& hw, Wiring w) {
  using H = const FakeHardware&;
  switch (w) {
    case Wiring::kNothing:
      break;
    case Wiring::kCts:
      hw.modemIn = [](H) { return int{kLineCts}; };
      hw.msr = [](H) { return uint8_t{0x10}; };
      hw.status = [](H) { return uint8_t{0x60}; };   // 0x40, 0x20 set; BUSY pin high reads clear
      break;
    case Wiring::kClockAndData:
      hw.status = [](H) { return uint8_t{0x30}; };
      break;
    case Wiring::kSerixLoop:
      hw.modemIn = [](H h) { return (h.modemOut & kLineRts) ? int{kLineDsr} : 0; };
      hw.msr = [](H h) { return uint8_t((h.mcr & 0x02) ? 0x20 : 0); };
      break;
    case Wiring::kStuckHigh:
      hw.modemIn = [](H) { return int{kLineDsr}; };
      hw.msr = [](H) { return uint8_t{0x20}; };
      hw.status = [](H) { return uint8_t{0xF8}; };
      break;
    case Wiring::kStuckLow:
      hw.status = [](H) { return uint8_t{0x00}; };
      break;
    case Wiring::kAvrBothLoops:
      hw.status = [](H h) { return uint8_t(((h.data & 1) ? 0x20 : 0) | ((h.data & 2) ? 0 : 0x80)); };
      break;
    case Wiring::kAvrSecondLoop:
      hw.status = [](H h) { return uint8_t(0x20 | ((h.data & 2) ? 0 : 0x80)); };
      break;
    case Wiring::kEasySda:
      hw.status = [](H h) { return uint8_t((h.data & 2) ? 0 : 0x20); };
      break;
  }
}

bool IsParallel(int type) { return type >= kEasyI2CApi && type <= kDt006IO; }
bool IsDirect(int type) { return type % 2 == 0 && IsParallel(type); }

// "D=0x1C" and "S?" in the system calls of the type's access path (LPT1 at 0x378).
std::vector<std::string> Expand(const std::vector<std::string>& calls, int type) {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind("D=", 0) == 0)
      out.push_back(IsDirect(type) ? "outb 0x378 " + c.substr(2) : "PPWDATA " + c.substr(2));
    else if (c == "S?")
      out.push_back(IsDirect(type) ? "inb 0x379" : "PPRSTATUS");
    else
      out.push_back(c);
  }
  return out;
}

struct Param {
  int type;
  const LineCase* row;
};

void PrintTo(const Param& p, std::ostream* os) {
  *os << InterfaceTypeToName(p.type) << ": " << p.row->name;
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
  std::string s = std::string(InterfaceTypeToName(info.param.type)) + "_" + info.param.row->name + "_" +
                  std::to_string(info.index);
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

std::vector<Param> Expanded() {
  std::vector<Param> out;
  for (const LineCase& row : kCases)
    for (int type = 1; type <= 9; ++type)
      if (row.boards & (1u << type)) out.push_back({type, &row});
  return out;
}

class LinesTest : public testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("korvane-lines-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    app.SetFileName((dir / "k.ini").string());
    app.SetAutoDetectPorts(false);
  }
  void TearDown() override {
    for (int t = 1; t <= 9; ++t) app.GetInterfaceObject(t)->ClosePort();
    SharedLpt().Close();
    SharedLptIO().Close();
    std::filesystem::remove_all(dir);
  }

  HeadlessGui gui;
  e2App app{&gui};
  FakeHardware hw;
  FakePortFactory factory{hw};
  std::filesystem::path dir;
};

TEST_P(LinesTest, MakesExactlyTheseCalls) {
  const int type = GetParam().type;
  const LineCase& row = *GetParam().row;
  app.SelectInterface(type);
  app.SetPolarity(row.polarity);
  BusInterface& board = *app.GetInterfaceObject(type);
  // The shared parallel port starts from data 0x00 whatever ran before.
  if (IsParallel(type)) {
    if (IsDirect(type))
      SharedLptIO().WriteData(0, 1);
    else
      SharedLpt().WriteData(0, 1);
  }
  if (row.open) ASSERT_EQ(board.OpenPort(1), 0);
  Wire(hw, row.wiring);
  row.setup(board);
  hw.log.clear();
  int result = row.act(board);
  if (row.result != kUnchecked) EXPECT_EQ(result, row.result);
  if (row.checkCalls) EXPECT_EQ(hw.log, Expand(row.calls, type));
}

INSTANTIATE_TEST_SUITE_P(AllBoards, LinesTest, testing::ValuesIn(Expanded()), ParamName);

}  // namespace lines_test
