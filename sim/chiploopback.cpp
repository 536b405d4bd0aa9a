// LOOPBACK: a test plug, not a memory chip. A flip-flop samples the data wire
// on each rising clock edge while reset is low and drives the sampled bit
// back on its data output; the bits are also kept, eight to a byte (first bit
// the most significant), in a 16-byte log that persists. Its output is push-
// pull, so it suits boards with separate data lines (Serix, AVR ISP, DT-006);
// on a board whose data lines are one wire (EasyI2C) a sampled 0 holds the
// wire low.
#include "sim/simchipregistry.h"

namespace {

class LoopbackChip : public SimChip {
 public:
  static constexpr size_t kLogBytes = 16;

  explicit LoopbackChip(const SimChipContext& c) : SimChip(c), log(AddMemory("log", kLogBytes)) {}

  void PowerUp(SimTime) override {
    sampled = true;
    bits = 0;
    count = 0;
  }

  void OnLines(const SimLines& in, const SimLines& before, SimTime) override {
    if (in.reset || !in.clock || before.clock) return;
    sampled = in.data;
    bits = static_cast<uint8_t>((bits << 1) | (sampled ? 1 : 0));
    if (++count % 8 == 0) {
      log.Write(next, bits);
      next = (next + 1) % kLogBytes;
    }
  }

  SimPin DataOut(SimTime) const override { return sampled ? SimPin::kHigh : SimPin::kLow; }

 private:
  SimMemory& log;
  bool sampled = true;
  uint8_t bits = 0;
  unsigned count = 0;
  size_t next = 0;
};

}  // namespace

void RegisterLoopbackChips(SimChipRegistry& registry) {
  registry.Add({"LOOPBACK"}, [](const SimChipContext& c) {
    auto chip = std::make_unique<LoopbackChip>(c);
    chip->SetOutputsSteady(false);   // the flip-flop changes only on a clock edge
    return chip;
  });
}
