#include "sim/simclock.h"

#include <ctime>

SimTime SimClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<SimTime>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
