// What the device tests of every family share: a temporary folder per test
// with the chip file in it, and one run of the program against the simulated
// programmer there: a headless application with its own settings file, a
// chip model in the socket of the simulated board and a document. Two runs in
// a row over the same folder see the same chip. A family adds its own
// settings and engine accessors on top; nothing here knows a family.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "boards/businterface.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "sim/simclock.h"
#include "tests/harness/params.h"
#include "tests/harness/answer.h"
#include "ui/headless/headlessgui.h"

namespace harness {

// A folder under /tmp for the life of the object; the tag shows whose it is.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "test") {
    std::string pattern = "/tmp/korvane-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }

  std::string path;  // empty when the folder could not be made
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

inline std::string Hex(int v) {
  char b[8];
  snprintf(b, sizeof b, "%02X", v);
  return b;
}

// How many recorded events start with a prefix.
inline int CountPrefix(const std::vector<std::string>& events, const std::string& prefix) {
  int n = 0;
  for (const std::string& e : events) n += e.rfind(prefix, 0) == 0;
  return n;
}

// What every run sets; a family's settings come through Run's third argument.
struct Setup {
  std::string part;              // SimChip; empty: empty socket
  int interfaceType = kSerixApi;
  std::string device = "sim";    // COM1Device / LPT1Device; empty: left alone
  std::string trace;             // SimTraceFile
  bool tickingClock = false;     // chip times on a clock that moves with the bus traffic
};

class Run {
 public:
  using Settings = std::function<void(e2App&)>;

  // `family` writes the family's own settings (and test overrides) after the
  // common ones and before the interface is selected.
  Run(const std::string& folder, const Setup& setup, const Settings& family = {}) {
    if (setup.tickingClock) SimBench::Instance().SetClock(&ticking);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);  // sessions need not wait for a real supply
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(setup.trace);
    if (family) family(*app);
    portKind = InterfaceTypeToPortKind(setup.interfaceType) == kSerialPort ? kSerialPort : kParallelPort;
    if (!setup.device.empty()) {
      if (portKind == kSerialPort)
        app->SetCOMDevice(1, setup.device);
      else
        app->SetLPTDevice(1, setup.device);
    }
    app->SelectInterface(setup.interfaceType);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, app.get());
  }
  virtual ~Run() {
    doc.reset();
    app.reset();
    SimBench::Instance().SetClock(nullptr);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  template <class Bus>
  Bus* Engine(int slot) const {
    return dynamic_cast<Bus*>(app->GetBus(slot));
  }
  // The engine of a slot with a session open on it; null (and a failure) when none.
  template <class Bus>
  Bus* Open(int slot) {
    Bus* bus = Engine<Bus>(slot);
    EXPECT_NE(bus, nullptr) << "slot " << slot;
    if (bus == nullptr || app->OpenBusSession(bus).Failed()) return nullptr;
    return bus;
  }
  void Close() { app->CloseBusSession(); }

  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  // The model in the socket while the board is attached (during a session).
  SimChip* Chip() const {
    SimBoard* board = SimBench::Instance().Find(portKind, 1);
    return board ? board->Socket().Chip() : nullptr;
  }

  TickingSimClock ticking;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
  int portKind = kSerialPort;
};

// A test with its own folder; the chip file of the runs lives in it.
class Folder : public ::testing::Test {
 protected:
  explicit Folder(const std::string& tag = "sim") : temp(tag), folder(temp.path) {}

  void SetUp() override { ASSERT_FALSE(folder.empty()) << "no temporary folder"; }

  std::string ChipFile() const { return folder + "/chips.txt"; }
  // What the chip file holds for a part's memory (empty when nothing).
  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory = "data") const {
    SimChipFile file(ChipFile());
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
  void PutChipMemory(const std::string& part, const std::vector<uint8_t>& bytes,
                     const std::string& memory = "data") {
    SimChipFile file(ChipFile());
    ASSERT_EQ(file.Load(), 0);
    file.Put(part, memory, bytes);
    ASSERT_EQ(file.Save(), 0);
  }
  void PutChipMemory(const std::string& part, const std::string& memory, const std::vector<uint8_t>& bytes) {
    PutChipMemory(part, bytes, memory);
  }

  static std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) { return harness::RandomBytes(n, seed); }

  TempDir temp;
  const std::string folder;
};

}  // namespace harness
