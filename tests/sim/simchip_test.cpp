// The chip-model framework: wires between board and chip, power, persistence,
// the registry, and the settings that name the chip, its file and the trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "base/errors.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "base/systemreason.h"
#include "sim/simboard.h"
#include "sim/simchipfile.h"
#include "sim/simchipregistry.h"
#include "sim/simsocket.h"
#include "sim/simtracefile.h"
#include "tests/sim/simfixture.h"
#include "tests/harness/params.h"

namespace simchip_test {

// A chip whose outputs the test sets by hand, and which counts what it saw.
class ProbeChip : public SimChip {
 public:
  explicit ProbeChip(const SimChipContext& c, bool shared = false)
      : SimChip(c), mem(AddMemory("data", 4)), shared(shared) {}
  void PowerUp(SimTime) override { ++powerUps; }
  void PowerDown(SimTime) override { ++powerDowns; }
  void OnLines(const SimLines& in, const SimLines&, SimTime) override {
    ++calls;
    seen = in;
    if (writeOnClock && in.clock) mem.Write(0, 0x5A);
  }
  SimPin DataOut(SimTime) const override { return out; }
  bool HoldsClockLow(SimTime) const override { return stretch; }
  bool SharesDataWire() const override { return shared; }

  SimMemory& mem;
  bool shared;
  SimPin out = SimPin::kReleased;
  bool stretch = false;
  bool writeOnClock = false;
  int powerUps = 0, powerDowns = 0, calls = 0;
  SimLines seen;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SocketTest : public testing::Test {
 protected:
  ProbeChip* Plug(bool chipShares, bool boardShares = false) {
    auto chip = std::make_unique<ProbeChip>(SimChipContext{"PROBE", &clock}, chipShares);
    ProbeChip* p = chip.get();
    socket = std::make_unique<SimSocket>(std::move(chip), clock, nullptr, nullptr, boardShares);
    return p;
  }
  static SimBoardDrive On(bool clock, bool data) { return {true, false, clock, data}; }

  ManualSimClock clock;
  std::unique_ptr<SimSocket> socket;
};

TEST_F(SocketTest, SharedDataWireIsTheWiredAndOfBoardAndChip) {
  ProbeChip* chip = Plug(true);
  socket->Drive(On(true, true));
  EXPECT_TRUE(socket->DataToBoard());
  chip->out = SimPin::kLow;   // acknowledge
  EXPECT_FALSE(socket->DataToBoard());
  EXPECT_FALSE(chip->seen.data);   // the chip sees its own pull on SDA
  chip->out = SimPin::kReleased;
  socket->Drive(On(true, false));   // board pulls low: the chip cannot lift it
  chip->out = SimPin::kHigh;
  EXPECT_FALSE(socket->DataToBoard());
}

TEST_F(SocketTest, SeparateWiresCarryEachDirectionAlone) {
  ProbeChip* chip = Plug(false);
  socket->Drive(On(true, false));
  EXPECT_TRUE(socket->DataToBoard());   // released output reads 1 through the pull-up
  chip->out = SimPin::kLow;
  EXPECT_FALSE(socket->DataToBoard());
  socket->Drive(On(true, true));
  EXPECT_TRUE(chip->seen.data);         // the chip's output does not touch its input
}

TEST_F(SocketTest, BoardWithOneDataWireMakesAnyChipOpenDrain) {
  Plug(false, true);
  socket->Drive(On(true, false));
  EXPECT_FALSE(socket->DataToBoard());
  socket->Drive(On(true, true));
  EXPECT_TRUE(socket->DataToBoard());
}

TEST_F(SocketTest, EmptySocketReadsBackTheBoardsDataLine) {
  socket = std::make_unique<SimSocket>(nullptr, clock, nullptr, nullptr, false);
  socket->Drive(On(true, false));
  EXPECT_FALSE(socket->DataToBoard());
  socket->Drive(On(true, true));
  EXPECT_TRUE(socket->DataToBoard());
}

TEST_F(SocketTest, ChipStretchesTheClock) {
  ProbeChip* chip = Plug(true);
  chip->stretch = true;
  socket->Drive(On(true, true));
  EXPECT_FALSE(socket->ClockWire());
  EXPECT_FALSE(chip->seen.clock);
  chip->stretch = false;
  EXPECT_TRUE(socket->ClockWire());   // released later, seen at the next look
}

TEST_F(SocketTest, UnpoweredChipSeesNothingAndDrivesNothing) {
  ProbeChip* chip = Plug(false);
  chip->out = SimPin::kLow;
  socket->Drive({false, true, false, false});
  EXPECT_EQ(chip->calls, 0);
  EXPECT_TRUE(socket->DataToBoard());
  socket->Drive(On(false, false));
  EXPECT_EQ(chip->powerUps, 1);
  EXPECT_EQ(chip->calls, 1);
  socket->Drive({false, false, false, false});
  EXPECT_EQ(chip->powerDowns, 1);
}

// The reset wire at the chip's pin: the cables pass the port's bit through,
// so a held reset line (1 with the default polarity) is a low pin.
TEST(SimBoards, ResetPinIsTheLevelTheCablePresents) {
  ManualSimClock clock;
  struct Case {
    SimBoardKind kind;
    uint8_t heldReset, releasedReset;   // data register values, supply on
  };
  const Case cases[] = {
      {SimBoardKind::kAvrIsp, 0x00, 0x80},   // RESET on D7, supply enable D3 active low
      {SimBoardKind::kDt006, 0x00, 0x04},    // RESET on D2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SimParallelBoard board(c.kind, std::make_unique<SimSocket>(nullptr, clock, nullptr, nullptr, false));
    board.WriteData(c.heldReset);
    EXPECT_TRUE(board.Socket().Lines().reset);
    EXPECT_FALSE(board.Socket().Lines().resetPin);
    board.WriteData(c.releasedReset);
    EXPECT_FALSE(board.Socket().Lines().reset);
    EXPECT_TRUE(board.Socket().Lines().resetPin);
  }
  SimSerialBoard serial(SimBoardKind::kSerix, std::make_unique<SimSocket>(nullptr, clock, nullptr, nullptr, false),
                        clock);
  serial.SetBreak(true);
  EXPECT_TRUE(serial.Socket().Lines().reset);
  EXPECT_FALSE(serial.Socket().Lines().resetPin);
  serial.SetBreak(false);
  EXPECT_TRUE(serial.Socket().Lines().resetPin);
}

TEST(SimBusyTimer, BusyForItsDurationOnTheClock) {
  ManualSimClock clock;
  SimBusyTimer t;
  EXPECT_FALSE(t.Busy(clock.Now()));
  t.Start(clock.Now(), 5000);   // a 5 ms write cycle
  clock.Advance(4999000);
  EXPECT_TRUE(t.Busy(clock.Now()));
  clock.Advance(1000);
  EXPECT_FALSE(t.Busy(clock.Now()));
}

TEST(SimChipRegistry, NamesIgnoreCaseAndUnknownGivesNull) {
  SimChipRegistry r;
  r.Add({"24C02", "24C04"}, [](const SimChipContext& c) { return std::make_unique<ProbeChip>(c); });
  SimClock clock;
  auto chip = r.Make("24c04", clock);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Part(), "24C04");
  EXPECT_EQ(r.Make("24C99", clock), nullptr);
  EXPECT_TRUE(SimChipRegistry::Instance().Has("loopback"));
}

class ChipFileTest : public SimFixture {};

TEST_F(ChipFileTest, KeepsEveryPartAndSavesOverTheOldFile) {
  // A folder that is not there is reported, never made.
  SimChipFile lost(dir + "/sub/chips.dat");
  ASSERT_EQ(lost.Load(), 0);
  EXPECT_EQ(lost.CheckWritable(), -ENOENT);
  lost.Put("24c02", "data", {1});
  EXPECT_NE(lost.Save(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/sub"));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  SimChipFile f(dir + "/sub/chips.dat");
  ASSERT_EQ(f.Load(), 0);
  f.Put("24c02", "data", {1, 2, 3});
  f.Put("ATMEGA8", "fuse", std::vector<uint8_t>(40, 0xAB));
  ASSERT_EQ(f.Save(), 0);
  SimChipFile g(dir + "/sub/chips.dat");
  ASSERT_EQ(g.Load(), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(g.Get("24C02", "data", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(g.Get("ATmega8", "fuse", bytes));
  EXPECT_EQ(bytes.size(), 40u);
  EXPECT_FALSE(g.Get("24C02", "program", bytes));
}

TEST_F(ChipFileTest, ForeignFileIsRefusedAndLeftAlone) {
  const char* bad[] = {"some notes\n", "KorvaneSimChip 1\npart X\nmemory data 2\nZZ11\nend\n",
                       "KorvaneSimChip 1\npart X\nmemory data 3\nFFFF\nend\n",
                       "KorvaneSimChip 1\npart X\nmemory data 2\nFFFF\n"};
  for (const char* text : bad) {
    std::string path = dir + "/bad.dat";
    std::ofstream(path) << text;
    SimChipFile f(path);
    EXPECT_EQ(f.Load(), E2ERR_BADFILEFORMAT) << text;
    EXPECT_NE(f.LastError().find("not a chip memory file"), std::string::npos);
    f.Put("X", "data", {0});
    EXPECT_EQ(f.Save(), E2ERR_BADFILEFORMAT);
    EXPECT_EQ(Slurp(path), text);
  }
}

// The chip's memory survives from one session to the next: the LOOPBACK plug
// on the DT-006 board (data in on BUSY) clocks a byte into its log.
TEST_F(SimFixture, ChipMemoryPersistsAndAFreshChipIsErased) {
  app.SetSimChip("LOOPBACK");
  app.SelectInterface(kDt006Api);
  BusInterface* b = app.GetCurrentInterface();
  ASSERT_EQ(b->OpenPort(1), 0);
  b->SetResetLine(0);
  b->SetClockLine(0);
  const int bits[] = {1, 0, 1, 0, 0, 1, 0, 1};   // 0xA5
  for (int bit : bits) {
    b->SetDataLine(bit);
    b->SetClockLine(1);
    EXPECT_EQ(b->ReadDataLine(), bit);   // the plug answers what it sampled
    b->SetClockLine(0);
  }
  b->ClosePort();

  SimChipFile f(dir + "/chip.dat");
  ASSERT_EQ(f.Load(), 0);
  std::vector<uint8_t> log;
  ASSERT_TRUE(f.Get("LOOPBACK", "log", log));
  ASSERT_EQ(log.size(), 16u);
  EXPECT_EQ(log[0], 0xA5);
  EXPECT_EQ(log[1], 0xFF);
}

struct BadSetting {
  const char* chip;
  const char* chipFile;    // relative to the temp folder; "@" = a path below a plain file
  const char* traceFile;
  const char* reasonStart;
};

// The setting the reason names, with its value.
std::string Label(const BadSetting& b) {
  const std::string reason = b.reasonStart;
  return reason.substr(0, reason.find(':'));
}
void PrintTo(const BadSetting& b, std::ostream* os) { *os << Label(b); }

class BadSettingTest : public SimFixture, public testing::WithParamInterface<BadSetting> {};

TEST_P(BadSettingTest, OpenFailsNamingTheSettingAndItsValue) {
  const BadSetting& s = GetParam();
  std::ofstream(dir + "/plain") << "x";
  auto place = [&](const char* p) {
    std::string v = p;
    if (v.empty()) return v;
    return v[0] == '@' ? dir + "/plain" + v.substr(1) : dir + "/" + v;
  };
  app.SetSimChip(s.chip);
  app.SetSimChipFile(place(s.chipFile));
  app.SetSimTraceFile(place(s.traceFile));
  for (int type : {kSerixApi, kSerixIO, kEasyI2CApi, kAvrIspIO}) {
    app.SelectInterface(type);
    ClearSystemReason();
    EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE) << type;
    EXPECT_FALSE(app.GetCurrentInterface()->IsOpen());
    std::string reason = LastSystemReason();
    std::string want = s.reasonStart;
    if (want.find('@') != std::string::npos) want.replace(want.find('@'), 1, dir + "/plain");
    EXPECT_EQ(reason.substr(0, want.size()), want) << type;
  }
  // The message shown: the result's own text, then the reason.
  std::string shown = Result(E2ERR_PORTNOTAVAILABLE, LastSystemReason()).WithReason(DescribeResult(E2ERR_PORTNOTAVAILABLE).text);
  EXPECT_EQ(shown.substr(0, 40), "Communication port not available (-16)\n" + std::string(1, s.reasonStart[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingTest,
    testing::Values(
        BadSetting{"24C999", "chip.dat", "", "SimChip=24C999: no chip model of that name (known: LOOPBACK"},
        BadSetting{"LOOPBACK", "@/chip.dat", "", "SimChipFile=@/chip.dat: Not a directory"},
        BadSetting{"LOOPBACK", "chip.dat", "@/t.vcd", "SimTraceFile=@/t.vcd: Not a directory"},
        BadSetting{"", "", "nofolder/t.vcd", "SimTraceFile="}),
    harness::ByLabel());

TEST_F(SimFixture, ChipFileThatIsNoChipFileIsNotOverwritten) {
  std::string path = dir + "/notes.txt";
  std::ofstream(path) << "my notes\n";
  app.SetSimChip("LOOPBACK");
  app.SetSimChipFile(path);
  app.SelectInterface(kDt006Api);
  EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(LastSystemReason(), "SimChipFile=" + path + ": not a chip memory file (line 1: no KorvaneSimChip header)");
  EXPECT_EQ(Slurp(path), "my notes\n");
}

// Only a regular file we may write keeps a chip: anything else is refused at
// once (a FIFO must not hang the open) and left exactly as it was.
TEST_F(SimFixture, ChipFileThatIsNoWritableRegularFileIsRefusedAtOnce) {
  struct Case {
    std::string path;
    const char* reason;
  };
  std::vector<Case> cases;
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "not a regular file"});
  const std::string folder = dir + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  cases.push_back({folder, "not a regular file"});
  const std::string device = dir + "/null";  // the null device's numbers, in our own folder
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({device, "not a regular file"});
  const std::string readOnly = dir + "/ro.dat";
  std::ofstream(readOnly) << "KorvaneSimChip 1\n";
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  cases.push_back({readOnly, strerror(EACCES)});

  app.SetSimChip("LOOPBACK");
  app.SelectInterface(kDt006Api);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    app.SetSimChipFile(c.path);
    ClearSystemReason();
    EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(LastSystemReason().rfind("SimChipFile=" + c.path + ": " + c.reason, 0), 0u) << LastSystemReason();
  }
  struct stat st{};
  EXPECT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (cases.size() == 4) {
    EXPECT_EQ(stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(Slurp(readOnly), "KorvaneSimChip 1\n");

  // A save refuses them too, whatever was checked before.
  for (const std::string& path : {fifo, readOnly}) {
    SimChipFile f(path);
    f.Put("X", "data", {1});
    EXPECT_LT(f.Save(), 0) << path;
  }
  EXPECT_EQ(Slurp(readOnly), "KorvaneSimChip 1\n");
}

// The trace is written only into a regular file: a FIFO must not hang the
// open, a device must not receive (or lose) anything, and a folder that is
// not there is reported, never made.
TEST_F(SimFixture, TraceFileThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases;
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "not a regular file"});
  const std::string folder = dir + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  cases.push_back({folder, "not a regular file"});
  const std::string device = dir + "/null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({device, "not a regular file"});
  cases.push_back({dir + "/missing/t.vcd", strerror(ENOENT)});

  app.SetSimChip("LOOPBACK");
  app.SelectInterface(kDt006Api);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    app.SetSimTraceFile(c.path);
    ClearSystemReason();
    EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(LastSystemReason(), "SimTraceFile=" + c.path + ": " + c.reason);
  }
  struct stat st{};
  EXPECT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));

  // Nor does the chip file make a folder it names.
  app.SetSimTraceFile("");
  app.SetSimChipFile(dir + "/nofolder/chip.dat");
  ClearSystemReason();
  EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(LastSystemReason(), "SimChipFile=" + dir + "/nofolder/chip.dat: " + strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(dir + "/nofolder"));
}

TEST_F(SimFixture, ChipFileBehindALinkIsSavedIntoTheFileItNames) {
  const std::string real = dir + "/real.dat";
  const std::string link = dir + "/link.dat";
  ASSERT_EQ(symlink("real.dat", link.c_str()), 0);  // dangling until the first save
  app.SetSimChip("LOOPBACK");
  app.SetSimChipFile(link);
  app.SelectInterface(kDt006Api);
  BusInterface* b = app.GetCurrentInterface();
  ASSERT_EQ(b->OpenPort(1), 0);
  b->SetResetLine(0);
  for (int bit : {1, 0, 1, 0, 0, 1, 0, 1}) {
    b->SetDataLine(bit);
    b->SetClockLine(1);
    b->SetClockLine(0);
  }
  b->ClosePort();
  struct stat st{};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  SimChipFile f(real);
  ASSERT_EQ(f.Load(), 0);
  std::vector<uint8_t> log;
  ASSERT_TRUE(f.Get("LOOPBACK", "log", log));
  EXPECT_EQ(log[0], 0xA5);
}

TEST(SimTraceFile, WritesChangesWithIncreasingTimestamps) {
  char pattern[] = "/tmp/korvane-trace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/t.vcd";
  {
    SimTraceFile t;
    ASSERT_EQ(t.Open(path), 0);
    t.Change(kTraceClk, true, 1000000);
    t.Change(kTraceDout, true, 1000000);   // same moment, same stamp
    t.Change(kTraceClk, true, 1500000);    // no change, nothing written
    t.Change(kTraceClk, false, 1000100);   // less than 1 µs later: pushed to the next µs
    t.Change(kTraceDin, false, 3001000);
    EXPECT_EQ(t.Changes(), 4);
  }
  std::string text = Slurp(path);
  EXPECT_NE(text.find("$timescale 1 us $end"), std::string::npos);
  EXPECT_NE(text.find("$var wire 1 ! clk $end"), std::string::npos);
  EXPECT_NE(text.find("#0\n1!\n1\"\n#1\n0!\n#2001\n0#\n"), std::string::npos) << text;
  std::filesystem::remove_all(pattern);
}

}  // namespace simchip_test
