// Line operations of the programmer boards.
// 1. Serix board on a counting stand-in for the kernel: system calls per
//    logical line change (target: 1) and per line operation.
// 2. Simulated boards: logical line operations per second of CPU time, with
//    an empty socket, with the LOOPBACK plug, and with the VCD trace on.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/e2app.h"
#include "boards/businterface.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "ports/portfactory.h"
#include "ui/headless/headlessgui.h"

namespace {

struct Counts {
  long modemSet = 0, modemGet = 0, breaks = 0, other = 0;
  long Calls() const { return modemSet + modemGet + breaks; }
};

class CountingLines : public SerialLines {
 public:
  explicit CountingLines(Counts& c) : counts(c) {}
  int Open(const std::string&) override { return ++counts.other, 0; }
  void Close() override { ++counts.other; }
  int SetLineParameters(int, int, char, int) override { return ++counts.other, 0; }
  int SetModemBits(int bits) override { return ++counts.modemSet, lines |= bits, 0; }
  int ClearModemBits(int bits) override { return ++counts.modemSet, lines &= ~bits, 0; }
  int GetModemBits() override { return ++counts.modemGet, lines; }
  int SetBreak(bool) override { return ++counts.breaks, 0; }

 private:
  Counts& counts;
  int lines = 0;
};

class CountingFactory : public PortFactory {
 public:
  explicit CountingFactory(Counts& c) : counts(c) {}
  std::unique_ptr<SerialLines> MakeSerialLines(int, const std::string&) override {
    return std::make_unique<CountingLines>(counts);
  }

 private:
  Counts& counts;
};

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One byte as a bus engine sends it: per bit data, clock up, clock down.
// Returns the logical line operations made; `changes` counts those that
// changed a line's level.
long SendBytes(BusInterface& b, int bytes, long* changes) {
  long ops = 0;
  int clock = 0, data = -1;
  for (int n = 0; n < bytes; ++n) {
    int value = (n * 37 + 11) & 0xFF;
    for (int bit = 7; bit >= 0; --bit) {
      int d = (value >> bit) & 1;
      b.SetDataLine(d);
      if (changes && d != data) ++*changes;
      data = d;
      b.SetClockLine(1);
      b.SetClockLine(0);
      if (changes) *changes += (clock != 1) + 1;
      clock = 0;
      ops += 3;
    }
  }
  return ops;
}

void SyscallsPerChange(e2App& app) {
  Counts counts;
  CountingFactory factory(counts);
  SetPortFactory(&factory);
  app.SelectInterface(kSerixApi);
  BusInterface& b = *app.GetCurrentInterface();
  b.OpenPort(1);

  // Toggles: every operation changes its line.
  Counts before = counts;
  const long kToggles = 100000;
  for (long i = 0; i < kToggles; ++i) b.SetClockLine(i & 1 ? 0 : 1);
  long toggleCalls = counts.Calls() - before.Calls();

  // A bus-like pattern, where data often keeps its level.
  before = counts;
  long changes = 0;
  long ops = SendBytes(b, 10000, &changes);
  long patternCalls = counts.Calls() - before.Calls();

  before = counts;
  const long kReads = 10000;
  for (long i = 0; i < kReads; ++i) b.ReadDataLine();
  long readCalls = counts.Calls() - before.Calls();

  b.ClosePort();
  SetPortFactory(nullptr);
  std::printf("Serix board on the counting stand-in:\n");
  std::printf("  clock toggles        %8ld changes  %8ld calls  %.3f calls per change (target 1)\n", kToggles,
              toggleCalls, static_cast<double>(toggleCalls) / kToggles);
  std::printf("  byte pattern         %8ld ops  %8ld changes  %8ld calls  %.3f calls per change, %.3f per op\n",
              ops, changes, patternCalls, static_cast<double>(patternCalls) / static_cast<double>(changes),
              static_cast<double>(patternCalls) / static_cast<double>(ops));
  std::printf("  data reads           %8ld reads  %8ld calls  %.3f calls per read\n", kReads, readCalls,
              static_cast<double>(readCalls) / kReads);
}

void SimulatedRate(e2App& app, int type, const char* chip, const std::string& trace) {
  app.SetSimChip(chip);
  app.SetSimTraceFile(trace);
  app.SelectInterface(type);
  BusInterface& b = *app.GetCurrentInterface();
  if (b.OpenPort(1) != 0) {
    std::printf("  %-12s cannot open the simulated port\n", InterfaceTypeToName(type));
    return;
  }
  b.SetTargetPower(1);
  double start = CpuSeconds();
  long ops = 0;
  while (CpuSeconds() - start < 0.5) {
    ops += SendBytes(b, 100, nullptr);
    for (int i = 0; i < 100; ++i) b.ReadDataLine();
    ops += 100;
  }
  double cpu = CpuSeconds() - start;
  b.SetTargetPower(0);
  b.ClosePort();
  std::printf("  %-12s %-9s %-6s %10.0f line ops per CPU second\n", InterfaceTypeToName(type),
              *chip ? chip : "(empty)", trace.empty() ? "" : "trace", static_cast<double>(ops) / cpu);
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  HeadlessGui gui;
  {
    e2App app(&gui);
    app.SetFileName(dir + "/k.ini");
    app.SetAutoDetectPorts(false);
    SyscallsPerChange(app);

    app.SetCOMDevice(1, "sim");
    app.SetLPTDevice(1, "sim");
    app.SetSimChipFile(dir + "/chip.dat");
    std::printf("Simulated boards (each op: one SetDataLine, SetClockLine or ReadDataLine):\n");
    for (int type : {kSerixApi, kSerixIO, kEasyI2CApi, kAvrIspIO, kDt006Api}) {
      SimulatedRate(app, type, "", "");
      SimulatedRate(app, type, "LOOPBACK", "");
    }
    SimulatedRate(app, kSerixApi, "LOOPBACK", dir + "/trace.vcd");
    std::printf("  (trace: %ld bytes)\n", static_cast<long>(std::filesystem::file_size(dir + "/trace.vcd")));
    app.SetSimTraceFile("");
    for (int t = 1; t <= 9; ++t) app.GetInterfaceObject(t)->ClosePort();
    SharedLpt().Close();
    SharedLptIO().Close();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
