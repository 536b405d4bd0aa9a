// The chip model table: one line per model file (sim/chip<name>.cpp).
#include "sim/simchipregistry.h"

void RegisterLoopbackChips(SimChipRegistry& registry);
void RegisterI2CChips(SimChipRegistry& registry);

void RegisterAllSimChips(SimChipRegistry& registry) {
  RegisterLoopbackChips(registry);
  RegisterI2CChips(registry);
}
