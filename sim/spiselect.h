// What a change of the lines means to an SPI slave in modes 0 and 3: the
// reset wire is its chip select (1 = selected); a clock edge counts only
// while selected, and never in the step that selects. After power-up with the
// chip already selected nothing counts until it is deselected once.
#pragma once

#include <cstdint>

#include "sim/simchip.h"

class SpiSelectEdges {
 public:
  enum class Edge : uint8_t { kNone, kSelected, kDeselected, kClockRose, kClockFell };

  void PowerUp() { awaitDeselect = true; }  // settled by the first change

  Edge Next(const SimLines& in, const SimLines& before) {
    if (!before.power) {
      awaitDeselect = in.reset;
      return Edge::kNone;
    }
    if (awaitDeselect) {
      if (!in.reset) awaitDeselect = false;
      return Edge::kNone;
    }
    if (!before.reset && in.reset) return Edge::kSelected;
    if (before.reset && !in.reset) return Edge::kDeselected;
    if (!in.reset) return Edge::kNone;
    if (!before.clock && in.clock) return Edge::kClockRose;
    if (before.clock && !in.clock) return Edge::kClockFell;
    return Edge::kNone;
  }

  // The edge the lines make, handed to the chip's Select, Deselect,
  // ClockRose or ClockFell (a friend of this class where they are private).
  template <class Chip>
  void Run(Chip& chip, const SimLines& in, const SimLines& before, SimTime now) {
    switch (Next(in, before)) {
      case Edge::kSelected: chip.Select(); break;
      case Edge::kDeselected: chip.Deselect(now); break;
      case Edge::kClockRose: chip.ClockRose(in.data, now); break;
      case Edge::kClockFell: chip.ClockFell(now); break;
      case Edge::kNone: break;
    }
  }

 private:
  bool awaitDeselect = false;  // powered up while selected
};
