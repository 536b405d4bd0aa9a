// Nothing runs on a bad value: the real program refuses a script whose
// arguments or stored settings it may not use before its first command.
#include <gtest/gtest.h>

#include "clirun.h"

namespace cli {
namespace checkpass_cli_test {

class CheckPass : public KorvaneRun {};

// A job that would write the chip and run a program before it stamps.
std::string Job(const std::string& serialNumberLine) {
  return "SELECTDEVICE 24256\nCALL touch called.txt\nWRITE-ALL\n" + serialNumberLine + "\n";
}

TEST_F(CheckPass, BadSerialNumberArgumentStopsTheJobBeforeItsFirstCommand) {
  Write("korvane.ini", SimSettings("24C256"));
  struct Case {
    const char* line;
    const char* word;
  };
  const Case cases[] = {
      {"SERIALNUMBER 0x1000 0x7FFE 4", "0x7FFE"},   // past the 32 KiB chip
      {"SERIALNUMBER 0x1000 0x10zz 4", "0x10zz"},
      {"SERIALNUMBER 0x1000 0x10 4zz", "4zz"},
      {"SERIALNUMBER 0x1000 \"\" 4", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Script(Job(c.line)), 256 - 50) << c.line;
    EXPECT_NE(err.find("Script error at line 4: Bad argument '" + std::string(c.word) + "'"), std::string::npos)
        << err;
    EXPECT_FALSE(Exists("called.txt")) << c.line;
    EXPECT_FALSE(Exists("chip.txt")) << c.line;  // the chip was never written
  }
}

TEST_F(CheckPass, StoredSettingItMayNotUseFailsTheJobNamingKeyAndValue) {
  const char* lines[] = {
      "PowerUpDelay=99999999999999999999", "PowerUpDelay=2147483647", "InterfaceType=99",
      "InterfaceType=-1",                  "InterfaceType=0",         "InterfaceType=",
      "InterfaceType=FTDI-TTLX",           "I2CBusPageWrite=garbage", "BogoMipsX1000=garbage",
      "I2CBaseAddress=zz",                 "SerialNumberAddr=zz",     "SerialNumberSize=-1",
  };
  for (const char* line : lines) {
    // First in the file, so it is the value read.
    Write("korvane.ini", std::string(line) + "\n" + SimSettings("24C256"));
    EXPECT_EQ(Script(Job("SERIALNUMBER")), 256 - 2) << line;
    EXPECT_NE(err.find("Bad parameters\n" + std::string(line) + " is not"), std::string::npos) << err;
    EXPECT_FALSE(Exists("called.txt")) << line;
    EXPECT_FALSE(Exists("chip.txt")) << line;
    // Left as written for the user to mend.
    EXPECT_EQ(Settings().rfind(std::string(line) + "\n", 0), 0u) << line;
  }
}

// The port addresses of an I/O type: a value past the 16-bit port space is
// refused before any port is claimed.
TEST_F(CheckPass, PortAddressBeyondThePortSpaceIsRefused) {
  Write("korvane.ini", "COMPorts=FFFFFFFFFFFF\nAutoDetectPorts=NO\nInterfaceType=SerixI/O\n" + SimSettings("24C256"));
  EXPECT_EQ(Script("SELECTDEVICE 24256\nREAD-ALL\n"), 256 - 2);
  EXPECT_NE(err.find("Bad parameters\nCOMPorts=FFFFFFFFFFFF is not"), std::string::npos) << err;
}

}  // namespace checkpass_cli_test
}  // namespace cli
