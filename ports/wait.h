// Calibrated delays: the base of every bus engine and the clock of every
// line protocol. Busy-waits on the monotonic clock when reading it is fast
// enough, otherwise on a counting loop whose rate the calibration measured.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class Wait {
 public:
  // The first construction in the process decides the timer mode.
  Wait();
  virtual ~Wait();

  // Chooses the counter (1) when two back-to-back reads take under 8 µs,
  // else the loop (0); returns the new state.
  static int CheckHardwareTimer();
  // 0 forces the loop, 1 the counter, anything else re-runs the check.
  // Returns the new state.
  static int SetTimerMode(int mode);
  // -1 not decided yet, 0 loop, 1 counter.
  static int GetTimerState();

  // Busy-waits; zero or negative returns at once.
  static void DelayMicroseconds(long us);
  // Busy-waits up to 30 ms, sleeps beyond.
  static void DelayMilliseconds(long ms);

  // The calibration value (loop iterations per millisecond, the setting
  // BogoMipsX1000), handed in by the application; 0 means never calibrated.
  static void SetCalibration(long bogoMipsX1000);
  // Optional: where ReloadLoopRate fetches a fresh value from (the
  // application's setting); without it the last handed-in value is used.
  using LoopRateSource = long (*)();
  static void SetLoopRateSource(LoopRateSource source);
  // The cached loop rate; reloads it first when the cache holds 0.
  static long LoopsPerMillisecond();
  static long ReloadLoopRate();

  // Receives every value the calibration tries, so an interrupted run
  // leaves the last one stored.
  using CalibrationStore = std::function<void(long bogoMipsX1000)>;
  // Milliseconds that `repeats` loop delays of 40 µs take at a loop rate.
  using LoopTimer = std::function<long(long bogoMipsX1000, int repeats)>;

  // Measures the loop rate, writes the report "bogomips.out" into
  // reportFolder (empty: the working folder; unwritable: no report, the
  // measurement still runs) and returns the value to store as
  // BogoMipsX1000. The loop rate cache holds it afterwards.
  static long CalibrateDelayLoop(const std::string& reportFolder,
                                 const CalibrationStore& store = {});
  // The same search over any timer (the real one measures the loop).
  static long CalibrateDelayLoop(const std::string& reportFolder, const CalibrationStore& store,
                                 const LoopTimer& timer);
  // What the application calls.
  static long Calibrate(const std::string& reportFolder) { return CalibrateDelayLoop(reportFolder); }

  // Conversion arithmetic, exposed so that it can be checked without waiting.
  // Loop iterations for us at a loop rate; never negative, saturates.
  static int64_t LoopCount(long loopsPerMs, long us);
  // Counter counts for us at a frequency; never negative, saturates.
  static int64_t CounterCounts(int64_t countsPerSecond, long us);
  // Delays above this many milliseconds sleep instead of busy-waiting.
  static constexpr long kLongestBusyWaitMs = 30;
  static bool SleepsFor(long ms) { return ms > kLongestBusyWaitMs; }
  // The sleep request for ms milliseconds (ms > 0).
  static timespec SleepSpan(long ms);
  static std::string ReportPath(const std::string& folder);

  // The monotonic clock, in nanoseconds.
  static int64_t MonotonicNs();

  // The clock polls are bounded by: the monotonic clock, or the simulated
  // programmer's, when its chips live on a clock of their own (a test's
  // ticking clock, a simulated USB device's byte clock), so that a chip's
  // busy time and the engine's patience are measured alike. Empty: monotonic.
  static void SetDeadlineClock(std::function<int64_t()> now);
  static int64_t DeadlineNs();
  // Every delay moves a modelled clock instead of waiting: a benchmark counts
  // the time of a slow line path without spending it. Empty: delays wait.
  static void SetModelledDelays(std::function<void(int64_t ns)> advance);
};

// The end of a poll: polls are bounded by time, so that a fast port waits as
// long for a busy chip as a slow one.
class PollDeadline {
 public:
  explicit PollDeadline(long ms)
      : end(Wait::DeadlineNs() + Nanoseconds(ms)),
        // A simulated clock that stands still must not keep a poll going for ever.
        realEnd(Wait::MonotonicNs() + 10 * Nanoseconds(ms) + 1'000'000'000) {}
  bool Passed() const { return Wait::DeadlineNs() >= end || Wait::MonotonicNs() >= realEnd; }

 private:
  static int64_t Nanoseconds(long ms) { return static_cast<int64_t>(ms > 0 ? ms : 0) * 1'000'000; }
  int64_t end;
  int64_t realEnd;
};
