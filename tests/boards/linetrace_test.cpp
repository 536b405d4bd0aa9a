// Every board drives the same line sequence for every family it serves: the
// untimed simulator trace of a write, verify and read-back of each pair
// below, against the digest recorded from the boards as first written.
// KORVANE_RECORD_LINE_TRACES=<folder> writes each pair's untimed trace there
// and prints the table's rows, to compare two builds line by line.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "boards/businterface.h"
#include "tests/boards/linetrace.h"
#include "tests/harness/params.h"

namespace linetrace_test {

using linetrace::Job;

void Ftdi(e2App& app) {
  app.SetValue("FTDIDevice", "sim");
  app.SetValue("FTDIPins", "");
}
void Gpio(e2App& app) {
  app.SetValue("GPIODevice", "sim");
  app.SetValue("GPIOPins", "");
}
void GpioI2C(e2App& app) {
  app.SetValue("GPIODevice", "sim");
  app.SetValue("GPIOPins", "clock=3 data-out=2 data-in=2");
}
void GpioWire(e2App& app) {
  app.SetValue("GPIODevice", "sim");
  app.SetValue("GPIOPins", "clock=11 data-out=10 data-in=9 reset=8");
}
void GpioPic(e2App& app) {
  app.SetValue("GPIODevice", "sim");
  app.SetValue("GPIOPins", "clock=11 data-out=10 data-in=10 reset=8 power=17");
}

void Ch341(e2App& app) { app.SetValue("CH341Device", "sim"); }

struct Row {
  const char* label;
  Job job;
  uint64_t digest;
};

const Row kRows[] = {
#include "tests/boards/linetrace_rows.inc"
};

std::string Label(const Row& r) { return r.label; }
void PrintTo(const Row& r, std::ostream* os) { *os << r.label; }

class LineTrace : public harness::Folder, public testing::WithParamInterface<Row> {
 protected:
  LineTrace() : harness::Folder("linetrace") {}
};

TEST_P(LineTrace, SequenceIsTheRecordedOne) {
  const Row& r = GetParam();
  linetrace::Outcome o = linetrace::Record(folder, r.job);
  EXPECT_TRUE(o.ok) << "the round trip failed";
  EXPECT_FALSE(o.trace.empty());
  const uint64_t digest = linetrace::Digest(o.trace);
  if (const char* dir = getenv("KORVANE_RECORD_LINE_TRACES")) {
    std::ofstream(std::string(dir) + "/" + r.label + ".trace") << o.trace;
    printf("ROW %s 0x%016" PRIx64 "\n", r.label, digest);
  }
  EXPECT_EQ(digest, r.digest) << "the line sequence changed";
}

INSTANTIATE_TEST_SUITE_P(Boards, LineTrace, testing::ValuesIn(kRows), harness::ByLabel());

}  // namespace linetrace_test
