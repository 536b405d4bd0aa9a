// Construction of the twenty bus engines in their fixed slot order.
#pragma once

#include <array>
#include <memory>

#include "bus/busio.h"

constexpr int kBusCount = 20;

enum BusSlot {
  kBusI2C = 0,
  kBusAt90s = 1,
  // One paged engine for every page size: the driver sets it up from the
  // catalogue for the chip of each operation. Slots 4 to 6 stay empty so
  // that the later slots keep their numbers.
  kBusAtMega = 2,
  kBusSpiFlash = 3,
  kBusAvr1200 = 7,
  kBusAt89s = 8,
  kBusAt93c = 9,
  kBusAt250 = 10,
  kBusAt250Big = 11,
  kBusPic = 12,
  kBusSx = 13,
  kBusSde2506 = 14,
  kBusPicNew = 15,
  kBusIM = 16,
  kBusPic12 = 17,
  kBusX2444 = 18,
  kBusX2444Org8 = 19,
};

// Fills every slot in its fixed order; a slot left empty answers -9 for every operation.
void CreateBusEngines(std::array<std::unique_ptr<BusIO>, kBusCount>& slots);
