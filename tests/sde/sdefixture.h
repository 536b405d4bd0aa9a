// A run of the program with an SDE2506 or IM-bus chip model in the socket of
// the simulated Serix board, on the shared harness. Chip cycles and the
// SDE2506 engine's cycle wait are shortened unless a test asks for the
// datasheet times.
#pragma once

#include "bus/busengines.h"
#include "bus/imbus.h"
#include "bus/sde2506bus.h"
#include "sim/chipimbus.h"
#include "sim/chipsde2506.h"
#include "tests/harness/simrun.h"

inline constexpr int32_t kSde2506Type = 0x070001;
inline constexpr int32_t kMda2062Type = 0x0C0003;
inline constexpr int32_t kNvm3060Type = 0x0C0004;

// Chip cycles in most tests, and the SDE2506 engine's wait that outlasts them.
inline constexpr int kTestCycleUs = 200;
inline constexpr int kTestSdeWaitUs = 400;

struct SimSetup : harness::Setup {
  int speed = 4;                 // TURBO, for SDEBusSpeed and IMBusSpeed
  int chipCycleUs = kTestCycleUs;        // -1: the datasheet's
  int sdeCycleWaitUs = kTestSdeWaitUs;   // -1: the engine's own 15 ms
  int mdaWriteDelay = 0;         // MDAWriteDelay (0: poll); kKeep leaves the setting alone
  int nvmWriteDelay = 0;         // NVMWriteDelay
  static constexpr int kKeep = -1000;
};

class SimRun : public harness::Run {
 public:
  SimRun(const std::string& folder, const SimSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetSde2506CycleOverrideUs(setup.chipCycleUs);
          SetIMBusWriteCycleOverrideUs(setup.chipCycleUs);
          app.SetSDEBusSpeed(setup.speed);
          app.SetIMBusSpeed(setup.speed);
          if (setup.mdaWriteDelay != SimSetup::kKeep) app.SetMDAWriteDelay(setup.mdaWriteDelay);
          if (setup.nvmWriteDelay != SimSetup::kKeep) app.SetNVMWriteDelay(setup.nvmWriteDelay);
          Sde2506Bus* sde = dynamic_cast<Sde2506Bus*>(app.GetBus(kBusSde2506));
          if (sde) sde->SetCycleWaitUs(setup.sdeCycleWaitUs);
        }) {}

  Sde2506Bus* Sde() const { return Engine<Sde2506Bus>(kBusSde2506); }
  IMBus* IM() const { return Engine<IMBus>(kBusIM); }
};

class SimFolder : public harness::Folder {
 protected:
  SimFolder() : harness::Folder("sde") {}
  void TearDown() override {
    SetSde2506CycleOverrideUs(kTestCycleUs);
    SetIMBusWriteCycleOverrideUs(kTestCycleUs);
    SetIMBusFailingWrites(0);
  }
};
