#include "ports/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wait_test {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Timing state is process-wide: every test leaves it as a fresh process has it.
class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-timing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    Wait::SetLoopRateSource(nullptr);
    Wait::SetCalibration(0);
    Wait::SetTimerMode(2);
    std::remove(Wait::ReportPath(folder).c_str());
    rmdir(folder.c_str());
  }
  std::string folder;
};

// A machine whose loop runs `rate` iterations per millisecond.
Wait::LoopTimer ModelMachine(double rate) {
  return [rate](long value, int repeats) {
    return static_cast<long>(std::llround(repeats * 40.0 * static_cast<double>(value) / rate / 1000.0));
  };
}

Wait::LoopTimer ConstantTimer(long ms) {
  return [ms](long, int) { return ms; };
}

TEST_F(WaitTest, ZeroAndNegativeDelaysReturnPromptlyOnBothPaths) {
  // A loop path that counted a negative number down would run for ages at this rate.
  Wait::SetCalibration(2'000'000'000L);
  const long values[] = {0, -1, -1000, INT_MIN, LONG_MIN};
  for (int mode : {0, 1}) {
    ASSERT_EQ(Wait::SetTimerMode(mode), mode);
    const auto start = Clock::now();
    for (long v : values) {
      for (int i = 0; i < 1000; ++i) Wait::DelayMicroseconds(v);
      Wait::DelayMilliseconds(v);
    }
    EXPECT_LT(MillisecondsSince(start), 2000.0) << "mode " << mode;
  }
}

TEST_F(WaitTest, DelaysAreNeverShorterThanAsked) {
  ASSERT_EQ(Wait::SetTimerMode(1), 1);
  for (long us : {1L, 2L, 5L, 10L, 100L, 1000L, 12345L}) {
    for (int i = 0; i < 20; ++i) {
      const auto start = Clock::now();
      Wait::DelayMicroseconds(us);
      ASSERT_GE(MicrosecondsSince(start), static_cast<double>(us)) << us << " us";
    }
  }
  // Both sides of the sleep threshold.
  for (long ms : {1L, 29L, 30L, 31L, 45L}) {
    const auto start = Clock::now();
    Wait::DelayMilliseconds(ms);
    EXPECT_GE(MillisecondsSince(start), static_cast<double>(ms)) << ms << " ms";
  }
}

TEST_F(WaitTest, OnlyDelaysAboveThirtyMillisecondsSleep) {
  EXPECT_FALSE(Wait::SleepsFor(1));
  EXPECT_FALSE(Wait::SleepsFor(30));
  EXPECT_TRUE(Wait::SleepsFor(31));
  EXPECT_TRUE(Wait::SleepsFor(LONG_MAX));

  // A sleeping delay gives the processor away.
  timespec cpuStart, cpuEnd;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
  Wait::DelayMilliseconds(200);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
  const double cpuMs = (cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6;
  EXPECT_LT(cpuMs, 100.0);
}

TEST(WaitArithmetic, ConversionsNeitherOverflowNorGoNegative) {
  struct Case {
    long rate;
    long us;
    int64_t loops;
  };
  const Case loopCases[] = {
      {1000, 1000, 1000},
      {3500, 1, 3},                          // truncates
      {3'000'000, 30'000, 90'000'000},       // product beyond 32 bits
      {2'000'000'000L, 10'000'000, 20'000'000'000'000},
      {2'000'000'000L, LONG_MAX, INT64_MAX},  // saturates
      {1000, 0, 0},
      {1000, -5, 0},
      {1000, LONG_MIN, 0},
      {-1000, 50, 0},
      {0, 1000, 0},
  };
  for (const Case& c : loopCases) EXPECT_EQ(Wait::LoopCount(c.rate, c.us), c.loops) << c.rate << " x " << c.us;

  EXPECT_EQ(Wait::CounterCounts(1'000'000'000, 5), 5000);
  EXPECT_EQ(Wait::CounterCounts(3'579'545, 1), 3);
  EXPECT_EQ(Wait::CounterCounts(1'000'000'000, 30'000'000'000L), 30'000'000'000'000);
  EXPECT_EQ(Wait::CounterCounts(1'000'000'000, LONG_MAX), INT64_MAX);
  EXPECT_EQ(Wait::CounterCounts(1'000'000'000, LONG_MIN), 0);

  struct Span {
    long ms;
    time_t sec;
    long nsec;
  };
  const Span spans[] = {
      {31, 0, 31'000'000},
      {1999, 1, 999'000'000},
      {86'400'000, 86'400, 0},
      {LONG_MAX, static_cast<time_t>(LONG_MAX / 1000), (LONG_MAX % 1000) * 1'000'000L},
      {0, 0, 0},
      {-7, 0, 0},
  };
  for (const Span& s : spans) {
    const timespec ts = Wait::SleepSpan(s.ms);
    EXPECT_EQ(ts.tv_sec, s.sec) << s.ms;
    EXPECT_EQ(ts.tv_nsec, s.nsec) << s.ms;
    EXPECT_LT(ts.tv_nsec, 1'000'000'000L) << s.ms;
  }
}

TEST_F(WaitTest, LoopFallbackReallySpendsItsIterations) {
  ASSERT_EQ(Wait::SetTimerMode(0), 0);
  Wait::SetCalibration(1'000'000);
  EXPECT_EQ(Wait::LoopsPerMillisecond(), 1'000'000);
  // 10^7 iterations: a loop the build had removed would return at once.
  const auto start = Clock::now();
  Wait::DelayMicroseconds(10'000);
  EXPECT_GT(MillisecondsSince(start), 1.0);
}

TEST_F(WaitTest, TimerModeIsForcedOrChecked) {
  EXPECT_EQ(Wait::SetTimerMode(0), 0);
  EXPECT_EQ(Wait::GetTimerState(), 0);
  {
    Wait later;  // the state is already decided: construction leaves it alone
  }
  EXPECT_EQ(Wait::GetTimerState(), 0);
  EXPECT_EQ(Wait::SetTimerMode(1), 1);
  EXPECT_EQ(Wait::GetTimerState(), 1);
  // Any other mode re-runs the check, which the monotonic clock passes.
  Wait::SetTimerMode(0);
  EXPECT_EQ(Wait::SetTimerMode(2), 1);
  Wait::SetTimerMode(0);
  EXPECT_EQ(Wait::SetTimerMode(-1), 1);
  EXPECT_EQ(Wait::CheckHardwareTimer(), 1);
}

long SettingsValue() { return 777; }

TEST_F(WaitTest, LoopRateComesFromTheHandedInValueOrTheSource) {
  Wait::SetCalibration(4321);
  EXPECT_EQ(Wait::LoopsPerMillisecond(), 4321);
  EXPECT_EQ(Wait::ReloadLoopRate(), 4321);
  Wait::SetCalibration(-5);
  EXPECT_EQ(Wait::LoopsPerMillisecond(), 0);

  Wait::SetLoopRateSource(SettingsValue);
  EXPECT_EQ(Wait::ReloadLoopRate(), 777);
  EXPECT_EQ(Wait::LoopsPerMillisecond(), 777);
}

TEST(WaitReport, PathIsInsideTheGivenFolder) {
  EXPECT_EQ(Wait::ReportPath(""), "bogomips.out");
  EXPECT_EQ(Wait::ReportPath("/opt/korvane"), "/opt/korvane/bogomips.out");
  EXPECT_EQ(Wait::ReportPath("/opt/korvane/"), "/opt/korvane/bogomips.out");
  EXPECT_EQ(Wait::ReportPath("rel"), "rel/bogomips.out");
}

TEST_F(WaitTest, CalibrationMeasuresWritesTheReportAndReturnsTheRate) {
  std::vector<long> stored;
  const long value = Wait::CalibrateDelayLoop(folder, [&](long v) { stored.push_back(v); });
  EXPECT_GT(value, 0);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.front(), 3500);
  EXPECT_EQ(stored.back(), value);
  EXPECT_EQ(Wait::LoopsPerMillisecond(), value);
  // The counter is decided again afterwards.
  EXPECT_EQ(Wait::GetTimerState(), 1);

  const std::string report = ReadFile(Wait::ReportPath(folder));
  EXPECT_EQ(report.rfind("bogo = 3500, count = ", 0), 0u) << report;
  EXPECT_NE(report.find("1) count = "), std::string::npos) << report;
  EXPECT_NE(report.find(" ** mslice = 320.000000 *** bogo = "), std::string::npos) << report;
  const std::string last = "Hardware timer is OK.\n";
  ASSERT_GE(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last) << report;

  // With the measured rate the loop path waits about as long as asked.
  Wait::SetTimerMode(0);
  const auto start = Clock::now();
  Wait::DelayMilliseconds(20);
  EXPECT_GT(MillisecondsSince(start), 5.0);
}

TEST_F(WaitTest, CalibrationSearchOnAModelMachine) {
  std::vector<long> stored;
  const long value = Wait::CalibrateDelayLoop(folder, [&](long v) { stored.push_back(v); }, ModelMachine(100'000));
  EXPECT_EQ(value, 100'000);
  EXPECT_EQ(stored, (std::vector<long>{3500, 17500, 87500, 437500, 100'000}));
  EXPECT_EQ(ReadFile(Wait::ReportPath(folder)),
            "bogo = 3500, count = 1\n"
            "bogo = 17500, count = 6\n"
            "bogo = 87500, count = 28\n"
            "bogo = 437500, count = 140\n"
            "1) count = 1400 ** mslice = 320.000000 *** bogo = 437500\n"
            "2) count = 320 ** mslice = 320.000000 *** bogo = 100000\n"
            "Hardware timer is OK.\n");
}

TEST_F(WaitTest, CalibrationOnASlowMachineSkipsTheCoarseSearch) {
  // 800 x 40 us at 3500 already takes 112 ms.
  const long value = Wait::CalibrateDelayLoop(folder, {}, ModelMachine(1000));
  const std::string report = ReadFile(Wait::ReportPath(folder));
  EXPECT_EQ(CountOccurrences(report, ", count = "), 1) << report;  // coarse lines only
  EXPECT_EQ(report.rfind("bogo = 3500, count = 112\n1) count = 1120 ", 0), 0u) << report;
  EXPECT_EQ(value, 1000);
}

TEST_F(WaitTest, CalibrationCorrectsAtMostTenTimesEachWay) {
  struct Case {
    long ms;
    int scaleDowns;
    int stepUps;
  };
  for (const Case& c : {Case{1000, 10, 0}, Case{100, 0, 10}}) {
    std::vector<long> stored;
    const long value = Wait::CalibrateDelayLoop(folder, [&](long v) { stored.push_back(v); }, ConstantTimer(c.ms));
    const std::string report = ReadFile(Wait::ReportPath(folder));
    EXPECT_EQ(CountOccurrences(report, "2) count"), c.scaleDowns) << report;
    EXPECT_EQ(CountOccurrences(report, "3) count"), c.stepUps) << report;
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), value);
    EXPECT_EQ(Wait::LoopsPerMillisecond(), value);
  }
}

TEST_F(WaitTest, CalibrationEndsWhenTheTimerNeverAdvances) {
  std::vector<long> stored;
  const long value = Wait::CalibrateDelayLoop(folder, [&](long v) { stored.push_back(v); }, ConstantTimer(0));
  EXPECT_GT(value, 0);
  for (long v : stored) EXPECT_LE(v, INT_MAX) << "the setting is a 32-bit number";
}

TEST_F(WaitTest, CalibrationWithoutAWritableReportFolderStillCompletes) {
  std::vector<long> stored;
  const long value =
      Wait::CalibrateDelayLoop(folder + "/missing/deeper", [&](long v) { stored.push_back(v); }, ModelMachine(100'000));
  EXPECT_EQ(value, 100'000);
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(Wait::LoopsPerMillisecond(), 100'000);
}

}  // namespace wait_test
