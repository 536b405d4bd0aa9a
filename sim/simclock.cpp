#include "sim/simclock.h"

#include <ctime>
#include <typeinfo>

SimTime SimClock::Now() const { return Monotonic(); }

SimTime SimClock::Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<SimTime>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

SimClockReader::SimClockReader(const SimClock& c) : clock(&c), monotonic(typeid(c) == typeid(SimClock)) {}
