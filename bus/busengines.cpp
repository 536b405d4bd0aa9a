#include "bus/busengines.h"

#include "bus/i2cbus.h"

void CreateBusEngines(std::array<std::unique_ptr<BusIO>, 20>& slots) {
  for (auto& s : slots) s.reset();
  slots[kBusI2C] = std::make_unique<I2CBus>();
}
