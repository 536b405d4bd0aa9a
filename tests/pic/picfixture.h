// One run of the program against a PIC model on the simulated JDM board:
// an application with its own settings file, a document, and the chip's
// memory in a chip file, so that a second run sees the same chip. The
// engines' fixed waits and the models' cycle times are shortened together,
// the models' always the shorter, so a slow machine only makes a run longer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/busengines.h"
#include "bus/pic12bus.h"
#include "bus/picbus.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chippic.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

inline constexpr int kTestWaitDivisor = 100;
inline constexpr int kTestChipTimeDivisor = 200;

inline constexpr int32_t kPic16x84 = 0x050001;
inline constexpr int32_t kPic16x83 = 0x050002;
inline constexpr int32_t kPic168xxAuto = 0x0B0000;
inline constexpr int32_t kPic16F84A = 0x0B0001;
inline constexpr int32_t kPic16F876 = 0x0B0008;
inline constexpr int32_t kPic16F877 = 0x0B0009;
inline constexpr int32_t kPic16F873A = 0x0B000A;
inline constexpr int32_t kPic16F877A = 0x0B000D;
inline constexpr int32_t kPic16F627 = 0x0B0020;
inline constexpr int32_t kPic16F628 = 0x0B0021;
inline constexpr int32_t kPic12C508 = 0x0E0004;
inline constexpr int32_t kPic12C509 = 0x0E0005;
inline constexpr int32_t kPic12C671 = 0x0E0030;
inline constexpr int32_t kPic12C672 = 0x0E0031;

struct SimSetup {
  std::string part;              // SimChip; empty: empty socket
  int interfaceType = kJdmApi;
  int speed = 4;                 // TURBO
  int jdmDelayUs = 0;            // JDM-CmdToCmdDelay; -1 leaves the default
  int polarity = 0;              // the user's line inversions
  std::string trace;
};

class SimRun {
 public:
  SimRun(const std::string& folder, const SimSetup& setup) {
    SetPicFixedWaitDivisor(kTestWaitDivisor);
    SetPicChipTimeDivisor(kTestChipTimeDivisor);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetPICBusSpeed(setup.speed);
    if (setup.jdmDelayUs >= 0) app->SetJDMCmd2CmdDelay(setup.jdmDelayUs);
    app->SetPolarity(setup.polarity);
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(setup.trace);
    app->SetCOMDevice(1, "sim");
    app->SelectInterface(setup.interfaceType);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~SimRun() {
    doc.reset();
    app.reset();
  }

  PicBus* Pic() const { return dynamic_cast<PicBus*>(app->GetBus(kBusPic)); }
  PicBus* PicNew() const { return dynamic_cast<PicBus*>(app->GetBus(kBusPicNew)); }
  Pic12Bus* Pic12() const { return dynamic_cast<Pic12Bus*>(app->GetBus(kBusPic12)); }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class PicFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-pic-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    SetPic12PulsesNeeded(1);
  }
  void TearDown() override {
    SetPic12PulsesNeeded(1);
    SetPicFixedWaitDivisor(1);
    SetPicChipTimeDivisor(1);
    std::filesystem::remove_all(folder);
  }

  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory) {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
  void PutChipMemory(const std::string& part, const std::string& memory, const std::vector<uint8_t>& bytes) {
    SimChipFile file(folder + "/chips.txt");
    file.Load();
    file.Put(part, memory, bytes);
    ASSERT_EQ(file.Save(), 0);
  }

  // Random program words under a mask, two bytes each, low first; blank words as FF FF.
  static std::vector<uint8_t> RandomWords(int words, int mask, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(2 * static_cast<size_t>(words));
    for (int i = 0; i < words; ++i) {
      int w = static_cast<int>(rng()) & mask;
      if (w == mask) w = 0xFFFF;
      v[2 * i] = static_cast<uint8_t>(w & 0xFF);
      v[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return v;
  }
  static std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }
  static int WordAt(const std::vector<uint8_t>& bytes, int index) {
    return bytes[2 * index] | (bytes[2 * index + 1] << 8);
  }

  std::string folder;
};
