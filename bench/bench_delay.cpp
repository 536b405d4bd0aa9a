// Measures how long DelayMicroseconds really takes on this machine: median and
// 99th percentile per requested delay. Target: p99 <= requested + 1 µs up to 10 µs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "ports/wait.h"

namespace {

inline int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double Percentile(const std::vector<int64_t>& sorted, double p) {
  size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return static_cast<double>(sorted[std::min(i, sorted.size() - 1)]) / 1000.0;
}

// Time the processor is taken away from a spinning thread (interrupts, a
// hypervisor): the floor under every busy-wait tail.
void PrintMachineNoise() {
  const int64_t start = NowNs();
  int64_t last = start;
  int gaps = 0;
  int64_t lost = 0;
  for (int64_t now = start; now - start < 1'000'000'000; now = NowNs()) {
    if (now - last > 1000) {
      ++gaps;
      lost += now - last;
    }
    last = now;
  }
  std::printf("machine noise: %d gaps over 1 us in 1 s of spinning, %.2f%% of the time lost\n", gaps,
              static_cast<double>(lost) / 1e7);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
  Wait wait;
  std::printf("timer: %s, %d iterations per delay\n",
              Wait::GetTimerState() == 1 ? "monotonic counter" : "calibrated loop", iterations);
  PrintMachineNoise();
  std::printf("%10s %12s %12s %12s %12s  %s\n", "asked us", "median us", "p99 us", "max us", "> asked+1", "target");

  bool allMet = true;
  std::vector<int64_t> samples(static_cast<size_t>(iterations));
  for (long us : {0L, 1L, 2L, 5L, 10L, 100L}) {
    for (int i = 0; i < 200; ++i) wait.DelayMicroseconds(us);  // warm up
    for (auto& s : samples) {
      const int64_t start = NowNs();
      wait.DelayMicroseconds(us);
      s = NowNs() - start;
    }
    std::sort(samples.begin(), samples.end());
    const auto late = samples.end() - std::upper_bound(samples.begin(), samples.end(), (us + 1) * 1000);
    const double lateShare = 100.0 * static_cast<double>(late) / static_cast<double>(samples.size());
    const double median = Percentile(samples, 0.5);
    const double p99 = Percentile(samples, 0.99);
    const double max = static_cast<double>(samples.back()) / 1000.0;
    const char* verdict = "-";
    if (us <= 10) {
      const bool met = p99 <= static_cast<double>(us) + 1.0;
      allMet = allMet && met;
      verdict = met ? "met" : "MISSED";
    }
    std::printf("%10ld %12.3f %12.3f %12.3f %11.2f%%  %s\n", us, median, p99, max, lateShare, verdict);
  }
  std::printf("target p99 <= asked + 1 us for delays up to 10 us: %s\n", allMet ? "met" : "missed");
  return 0;
}
