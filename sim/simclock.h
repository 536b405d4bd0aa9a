// The time source of the simulated programmer: nanoseconds of the monotonic
// clock, so that a chip's busy period after a write lasts as long as the
// datasheet says while the bus engines pace the lines in real time.
#pragma once

#include <cstdint>

using SimTime = int64_t;   // nanoseconds

class SimClock {
 public:
  virtual ~SimClock() = default;
  virtual SimTime Now() const;   // Monotonic()
  static SimTime Monotonic();    // CLOCK_MONOTONIC
};

// How the line path reads its clock, once per port access: the monotonic
// clock itself directly, any other (a test's) through its Now().
class SimClockReader {
 public:
  explicit SimClockReader(const SimClock& clock);
  SimTime Now() const { return monotonic ? SimClock::Monotonic() : clock->Now(); }

 private:
  const SimClock* clock;
  bool monotonic;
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

// A clock that moves 1 µs each time it is read: chip times (write cycles,
// clock stretching) then pass with the bus traffic itself, the same on a
// loaded machine as on an idle one. Tests use it.
class TickingSimClock : public SimClock {
 public:
  SimTime Now() const override { return now += 1000; }

 private:
  mutable SimTime now = 1;
};
