// The one trace of the process shared by two boards' sockets: a socket whose
// own wires did not move still puts its levels back after the other socket
// changed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/simsocket.h"
#include "sim/simtracefile.h"

namespace simtrace_test {

TEST(SimTraceShared, EachSocketPutsItsLevelsBackAfterTheOther) {
  char pattern[] = "/tmp/korvane-trace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/t.vcd";
  ManualSimClock clock;
  {
    SimTraceFile trace;
    ASSERT_EQ(trace.Open(path), 0);
    SimSocket serial(nullptr, clock, nullptr, &trace, false);
    SimSocket parallel(nullptr, clock, nullptr, &trace, false);
    serial.Drive({true, false, true, true});
    clock.Advance(10000);
    parallel.Drive({true, false, false, true});   // clk falls in the trace
    clock.Advance(10000);
    serial.DataToBoard();                          // nothing of its own moved: clk rises again
    clock.Advance(10000);
    serial.DataToBoard();                          // and now nothing is written
    EXPECT_EQ(trace.Changes(), 7);
    trace.Close();
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("#0\n1!\n1\"\n1#\n0$\n1%\n#10\n0!\n#20\n1!\n"), std::string::npos) << text.str();
  std::filesystem::remove_all(pattern);
}

}  // namespace simtrace_test
