// A run of the program with a PIC model on the simulated JDM board, on the
// shared harness. The engines' fixed waits and the models' cycle times are
// shortened together, the models' always the shorter, so a slow machine only
// makes a run longer.
#pragma once

#include "bus/busengines.h"
#include "bus/pic12bus.h"
#include "bus/picbus.h"
#include "sim/chippic.h"
#include "tests/harness/simrun.h"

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

struct SimSetup : harness::Setup {
  SimSetup() { interfaceType = kJdmApi; }
  int speed = 4;                 // PICBusSpeed, TURBO
  int jdmDelayUs = 0;            // JDM-CmdToCmdDelay; -1 leaves the default
  int polarity = 0;              // the user's line inversions
};

class SimRun : public harness::Run {
 public:
  SimRun(const std::string& folder, const SimSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetPicFixedWaitDivisor(kTestWaitDivisor);
          SetPicChipTimeDivisor(kTestChipTimeDivisor);
          app.SetPICBusSpeed(setup.speed);
          if (setup.jdmDelayUs >= 0) app.SetJDMCmd2CmdDelay(setup.jdmDelayUs);
          app.SetPolarity(setup.polarity);
        }) {}

  PicBus* Pic() const { return Engine<PicBus>(kBusPic); }
  PicBus* PicNew() const { return Engine<PicBus>(kBusPicNew); }
  Pic12Bus* Pic12() const { return Engine<Pic12Bus>(kBusPic12); }
};

class PicFolder : public harness::Folder {
 protected:
  PicFolder() : harness::Folder("pic") {}
  void SetUp() override {
    harness::Folder::SetUp();
    SetPic12PulsesNeeded(1);
  }
  void TearDown() override {
    SetPic12PulsesNeeded(1);
    SetPicFixedWaitDivisor(1);
    SetPicChipTimeDivisor(1);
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
  static int WordAt(const std::vector<uint8_t>& bytes, int index) {
    return bytes[2 * index] | (bytes[2 * index + 1] << 8);
  }
};
