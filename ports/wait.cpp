#include "ports/wait.h"

#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

// Process-wide timing state; everything runs on one thread.
int timerState = -1;
int64_t counterFrequency = 0;
long loopRate = 0;
bool loopRateLoaded = false;
long handedInCalibration = 0;
Wait::LoopRateSource loopRateSource = nullptr;

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

inline int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

// Tests n and decrements it until the tested value was 0 (n + 1 tests). The
// empty asm hides n from the optimiser, so the loop is neither folded nor
// removed: it is the unit the calibration measures.
void CountDown(int64_t n) {
  while (n-- != 0) {
    __asm__ __volatile__("" : "+r"(n));
  }
}

int64_t Saturate(__int128 v) {
  if (v <= 0) return 0;
  if (v > kInt64Max) return kInt64Max;
  return static_cast<int64_t>(v);
}

// Rounded milliseconds that `repeats` loop delays of 40 µs take now.
long MeasureLoop(long /*bogoMipsX1000*/, int repeats) {
  const int64_t start = NowNs();
  for (int i = 0; i < repeats; ++i) Wait::DelayMicroseconds(40);
  return static_cast<long>((NowNs() - start + 500'000) / 1'000'000);
}

// Nominal loop delays of the calibration: 800 (coarse) or 8000 (fine) × 40 µs.
constexpr int kCoarseRepeats = 800;
constexpr int kFineRepeats = 8000;
constexpr double kSliceMs = 320.0;
// Past 3500 × 5^8 the value would not fit a 32-bit setting; no machine
// counts that fast, so a timer that never advances ends the search here.
constexpr int kMaxCoarseSteps = 9;
constexpr int kMaxCorrections = 10;

}  // namespace

Wait::Wait() {
  if (timerState == -1) CheckHardwareTimer();
}

Wait::~Wait() = default;

int Wait::CheckHardwareTimer() {
  timerState = 0;
  timespec res;
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return timerState;
  counterFrequency = kNanosecondsPerSecond;
  const int64_t threshold = counterFrequency * 8 / 1'000'000;
  for (int i = 0; i < 50; ++i) {
    const int64_t first = NowNs();
    const int64_t second = NowNs();
    if (second - first < threshold) {
      timerState = 1;
      break;
    }
  }
  return timerState;
}

int Wait::SetTimerMode(int mode) {
  if (mode == 0 || mode == 1) {
    if (mode == 1 && counterFrequency == 0) counterFrequency = kNanosecondsPerSecond;
    timerState = mode;
    return timerState;
  }
  return CheckHardwareTimer();
}

int Wait::GetTimerState() { return timerState; }

namespace {
std::function<void(int64_t)>& ModelledDelays() {
  static std::function<void(int64_t)> advance;
  return advance;
}
}  // namespace

void Wait::SetModelledDelays(std::function<void(int64_t ns)> advance) { ModelledDelays() = std::move(advance); }

void Wait::DelayMicroseconds(long us) {
  if (us <= 0) return;
  if (const auto& modelled = ModelledDelays()) {
    modelled(int64_t{us} * 1000);
    return;
  }
  if (timerState == -1) CheckHardwareTimer();
  if (timerState != 0) {
    const int64_t start = NowNs();
    const int64_t target = CounterCounts(counterFrequency, us);
    while (NowNs() - start < target) {
    }
    return;
  }
  CountDown(LoopCount(LoopsPerMillisecond(), us));
}

void Wait::DelayMilliseconds(long ms) {
  if (ms <= 0) return;
  if (!SleepsFor(ms) || ModelledDelays()) {
    DelayMicroseconds(ms * 1000);
    return;
  }
  timespec request = SleepSpan(ms);
  timespec remaining;
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

void Wait::SetCalibration(long bogoMipsX1000) {
  handedInCalibration = bogoMipsX1000 > 0 ? bogoMipsX1000 : 0;
  loopRate = handedInCalibration;
  loopRateLoaded = true;
}

void Wait::SetLoopRateSource(LoopRateSource source) { loopRateSource = source; }

long Wait::LoopsPerMillisecond() {
  // Loaded once: an uncalibrated 0 must not send every delay to the settings.
  if (loopRate == 0 && !loopRateLoaded) ReloadLoopRate();
  return loopRate;
}

long Wait::ReloadLoopRate() {
  long value = loopRateSource ? loopRateSource() : handedInCalibration;
  loopRate = value > 0 ? value : 0;
  loopRateLoaded = true;
  return loopRate;
}

int64_t Wait::LoopCount(long loopsPerMs, long us) {
  return Saturate(static_cast<__int128>(loopsPerMs) * us / 1000);
}

int64_t Wait::CounterCounts(int64_t countsPerSecond, long us) {
  return Saturate(static_cast<__int128>(countsPerSecond) * us / 1'000'000);
}

timespec Wait::SleepSpan(long ms) {
  timespec ts{};
  if (ms <= 0) return ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = (ms % 1000) * 1'000'000L;
  return ts;
}

int64_t Wait::MonotonicNs() { return NowNs(); }

namespace {
std::function<int64_t()>& DeadlineClock() {
  static std::function<int64_t()> clock;
  return clock;
}
}  // namespace

void Wait::SetDeadlineClock(std::function<int64_t()> now) { DeadlineClock() = std::move(now); }

int64_t Wait::DeadlineNs() {
  const auto& clock = DeadlineClock();
  return clock ? clock() : NowNs();
}

std::string Wait::ReportPath(const std::string& folder) {
  if (folder.empty()) return "bogomips.out";
  if (folder.back() == '/') return folder + "bogomips.out";
  return folder + "/bogomips.out";
}

long Wait::CalibrateDelayLoop(const std::string& reportFolder, const CalibrationStore& store) {
  return CalibrateDelayLoop(reportFolder, store, MeasureLoop);
}

long Wait::CalibrateDelayLoop(const std::string& reportFolder, const CalibrationStore& store,
                              const LoopTimer& timer) {
  FILE* report = fopen(ReportPath(reportFolder).c_str(), "w");
  auto say = [report](const char* format, auto... args) {
    if (report) fprintf(report, format, args...);
  };
  auto install = [&store](long value) {
    if (store) store(value);
    SetCalibration(value);
  };

  SetTimerMode(0);

  // Coarse search: 3500 and five times more each step until 800 × 40 µs
  // takes longer than 320/11 ms.
  long value = 0;
  long elapsed = 0;
  long k = 1;
  for (int step = 0; step < kMaxCoarseSteps; ++step) {
    k *= 5;
    value = k * 700;
    install(value);
    elapsed = timer(value, kCoarseRepeats);
    say("bogo = %ld, count = %ld\n", value, elapsed);
    if (elapsed * 11 > 320) break;
  }

  elapsed = timer(value, kFineRepeats);
  say("1) count = %ld ** mslice = %f *** bogo = %ld\n", elapsed, kSliceMs, value);

  // Aim the 320 ms slice at the window 316.8 .. 323.2 ms.
  for (int i = 0; i < kMaxCorrections && elapsed > kSliceMs * 1.01; ++i) {
    value = static_cast<long>(static_cast<double>(value) * kSliceMs / static_cast<double>(elapsed) + 0.5);
    install(value);
    elapsed = timer(value, kFineRepeats);
    say("2) count = %ld ** mslice = %f *** bogo = %ld\n", elapsed, kSliceMs, value);
  }
  for (int i = 0; i < kMaxCorrections && elapsed < kSliceMs * 0.99; ++i) {
    value = static_cast<long>(static_cast<double>(value) * 1.01 + 0.5);
    install(value);
    elapsed = timer(value, kFineRepeats);
    say("3) count = %ld ** mslice = %f *** bogo = %ld\n", elapsed, kSliceMs, value);
  }

  CheckHardwareTimer();
  if (report) {
    if (timerState == 1)
      fputs("Hardware timer is OK.\n", report);
    else
      fprintf(report, "Hardware timer is too slow, use bogomips (%ld)\n", value);
    fclose(report);
  }
  return value;
}
