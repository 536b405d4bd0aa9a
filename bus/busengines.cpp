#include "bus/busengines.h"

void CreateBusEngines(std::array<std::unique_ptr<BusIO>, 20>& slots) {
  for (auto& s : slots) s.reset();
}
