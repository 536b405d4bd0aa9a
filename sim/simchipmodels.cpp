// The chip model table: one line per model file (sim/chip<name>.cpp).
#include "sim/simchipregistry.h"

void RegisterLoopbackChips(SimChipRegistry& registry);

void RegisterAllSimChips(SimChipRegistry& registry) {
  RegisterLoopbackChips(registry);
}
