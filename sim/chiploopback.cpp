// LOOPBACK: a test plug, not a memory chip. Its data output follows the data
// wire, and the bits clocked in on rising clock edges while reset is low are
// kept eight to a byte (first bit the most significant) in a 16-byte log that
// wraps, so the plug shows both the wiring and the persistence.
#include "sim/simchipregistry.h"

namespace {

class LoopbackChip : public SimChip {
 public:
  static constexpr size_t kLogBytes = 16;

  explicit LoopbackChip(const SimChipContext& c) : SimChip(c), log(AddMemory("log", kLogBytes)) {}

  void PowerUp(SimTime) override { bits = 0, count = 0; }

  void OnLines(const SimLines& in, const SimLines& before, SimTime) override {
    echo = in.data;
    if (in.reset || !in.clock || before.clock) return;
    bits = static_cast<uint8_t>((bits << 1) | (in.data ? 1 : 0));
    if (++count % 8 == 0) {
      log.Write(next, bits);
      next = (next + 1) % kLogBytes;
    }
  }

  SimPin DataOut(SimTime) const override { return echo ? SimPin::kHigh : SimPin::kLow; }

 private:
  SimMemory& log;
  bool echo = true;
  uint8_t bits = 0;
  unsigned count = 0;
  size_t next = 0;
};

}  // namespace

void RegisterLoopbackChips(SimChipRegistry& registry) {
  registry.Add({"LOOPBACK"}, [](const SimChipContext& c) { return std::make_unique<LoopbackChip>(c); });
}
