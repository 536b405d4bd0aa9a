// The time source of the simulated programmer: nanoseconds of the monotonic
// clock, so that a chip's busy period after a write lasts as long as the
// datasheet says while the bus engines pace the lines in real time.
#pragma once

#include <cstdint>

using SimTime = int64_t;   // nanoseconds

class SimClock {
 public:
  virtual ~SimClock() = default;
  virtual SimTime Now() const;   // CLOCK_MONOTONIC
};

// A clock a test moves by hand.
class ManualSimClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  void Advance(int64_t ns) { now += ns; }
  void Set(SimTime t) { now = t; }

 private:
  SimTime now = 1;
};
