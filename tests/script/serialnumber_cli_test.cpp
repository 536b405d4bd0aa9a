// Serial numbers stamped by real runs of the program that share one settings
// file: at once, nested, and when the file cannot hold the next number.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/script/clirun.h"

namespace serialnumber_cli_test {

using cli::KorvaneRun;
using cli::ReadFile;

// The 24C02 image with a two-byte big-endian number at 0x40.
const std::string kSerialSettings = std::string(cli::kQuietSettings) +
                                    "SerialNumberAddr=0x40\nSerialNumberSize=2\nSerialNumberType=PROG\n"
                                    "SerialNumberFormat=BIGENDIAN\nSerialNumAutoIncrement=YES\n";

std::string Job(const std::string& out) { return "SELECTDEVICE 2402\nCLEARBUFFER\nSERIALNUMBER\nSAVE-ALL " + out + " bin\n"; }

class SerialRuns : public KorvaneRun {
 protected:
  // The number stamped into a saved image; -1 when there is no image.
  int Stamped(const std::string& name) const {
    const std::string bytes = ReadFile(File(name));
    if (bytes.size() != 256) return -1;
    return static_cast<uint8_t>(bytes[0x40]) << 8 | static_cast<uint8_t>(bytes[0x41]);
  }
  size_t Count(const std::string& text, const std::string& part) const {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(SerialRuns, TwentyRunsAtOnceStampTwentyConsecutiveNumbers) {
  constexpr int kRuns = 20;
  Write("korvane.ini", kSerialSettings + "SerialNumberVal=0x1000\n");
  std::string all;
  for (int i = 0; i < kRuns; ++i) {
    Write("job" + std::to_string(i) + ".e2s", Job("out" + std::to_string(i) + ".bin"));
    all += "(KORVANE_SETTINGS='" + File("korvane.ini") + "' '" KORVANE_BINARY "' -s job" + std::to_string(i) +
           ".e2s </dev/null >/dev/null 2>err" + std::to_string(i) + ".txt; echo $? >rc" + std::to_string(i) +
           ".txt) &\n";
  }
  Write("all.sh", all + "wait\n");
  const std::string command =
      "cd '" + dir.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM sh all.sh";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::vector<int> numbers;
  for (int i = 0; i < kRuns; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(ReadFile(File("rc" + n + ".txt")), "0\n") << ReadFile(File("err" + n + ".txt"));
    numbers.push_back(Stamped("out" + n + ".bin"));
  }
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(numbers[i], 0x1000 + i);
  EXPECT_NE(Settings().find("SerialNumberVal=0x1014\n"), std::string::npos) << Settings();
  // The lock file stays; no temporary is left.
  EXPECT_TRUE(Exists("korvane.ini.lock"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_NE(e.path().filename().string().rfind(".korvane.ini.", 0), 0u) << e.path();
}

TEST_F(SerialRuns, NestedRunBetweenTwoStampsTakesTheNumberInBetween) {
  Write("korvane.ini", kSerialSettings + "SerialNumberVal=0x2000\n");
  Write("child.e2s", Job("child.bin"));
  ASSERT_EQ(Script("SELECTDEVICE 2402\nCLEARBUFFER\nSERIALNUMBER\nSAVE-ALL first.bin bin\n"
                   "CALL '" KORVANE_BINARY "' -s child.e2s\n"
                   "SERIALNUMBER\nSAVE-ALL second.bin bin\n"),
            0)
      << err;
  EXPECT_EQ(Stamped("first.bin"), 0x2000);
  EXPECT_EQ(Stamped("child.bin"), 0x2001);
  EXPECT_EQ(Stamped("second.bin"), 0x2002);
  EXPECT_NE(Settings().find("SerialNumberVal=0x2003\n"), std::string::npos) << Settings();
}

TEST_F(SerialRuns, NumberThatCannotBeStoredIsNeverStamped) {
  const std::string settings = kSerialSettings + "SerialNumberVal=0x3000\n";
  Write("korvane.ini", settings);
  ASSERT_EQ(chmod(File("korvane.ini").c_str(), 0444), 0);
  for (const char* out : {"a.bin", "b.bin"}) {
    EXPECT_EQ(Script(Job(out)), 256 - 7) << out;
    EXPECT_NE(err.find("Serial number not stamped: settings file " + File("korvane.ini") +
                       ": it cannot be written (the file is read-only)\n"),
              std::string::npos)
        << err;
    // The settings rewrites at start-up failed too: told once, with the reason.
    EXPECT_EQ(Count(err, "Settings not saved to " + File("korvane.ini") + ": the file is read-only\n"), 1u) << err;
    EXPECT_FALSE(Exists(out));
  }
  EXPECT_EQ(Settings(), settings);

  // A settings file that cannot be read (a FIFO: it must not hang the run).
  std::remove(File("korvane.ini").c_str());
  ASSERT_EQ(mkfifo(File("korvane.ini").c_str(), 0600), 0);
  // The job is refused before its first command: nothing runs on settings it cannot see.
  EXPECT_EQ(Script(Job("c.bin")), 256 - 2);
  EXPECT_NE(err.find("Bad parameters\nsettings file " + File("korvane.ini") + ": it is not a regular file\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(Exists("c.bin"));
}

TEST_F(SerialRuns, LastNumberIsStampedOnceThenTheRunsFail) {
  Write("korvane.ini", kSerialSettings + "SerialNumberVal=0xFFFFFFFE\n");
  ASSERT_EQ(Script(Job("a.bin")), 0) << err;
  EXPECT_EQ(Stamped("a.bin"), 0xFFFE);
  EXPECT_NE(Settings().find("SerialNumberVal=0xFFFFFFFF\n"), std::string::npos);
  for (const char* out : {"b.bin", "c.bin"}) {
    EXPECT_EQ(Script(Job(out)), 256 - 2);
    EXPECT_NE(err.find("Serial number not stamped: serial number 0xFFFFFFFF is the last one"), std::string::npos)
        << err;
    EXPECT_FALSE(Exists(out));
  }
  EXPECT_NE(Settings().find("SerialNumberVal=0xFFFFFFFF\n"), std::string::npos);
}

TEST_F(SerialRuns, LocationsOutsideTheImageAreRefusedAndNothingIsUsedUp) {
  Write("korvane.ini", kSerialSettings + "SerialNumberVal=0x4000\n");
  struct Case {
    const char* line;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      // Arguments: refused before anything is stored.
      {"SERIALNUMBER 0x1234 0x7FFFFFFD 4", 256 - 50, "Script error at line 3: Bad argument '0x7FFFFFFD'\n"},
      {"SERIALNUMBER 0x1234 0x20FFF 2", 256 - 50, "Script error at line 3: Bad argument '0x20FFF'\n"},
      {"SERIALNUMBER 0x1234 0x10 5", 256 - 50, "Script error at line 3: Bad argument '5'\n"},
      {"SERIALNUMBER 0x100000000", 256 - 50, "Script error at line 3: Bad argument '0x100000000'\n"},
      // Inside the buffer, but past the end of the 256-byte chip: no half stamp.
      {"SERIALNUMBER 0x1234 254 4",
       256 - 50, "Script error at line 3: Bad argument '254'\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Script(std::string("SELECTDEVICE 2402\nCLEARBUFFER\n") + c.line + "\nSAVE-ALL x.bin bin\n"), c.exit) << c.line;
    EXPECT_EQ(err, c.message) << c.line;
    EXPECT_FALSE(Exists("x.bin"));
  }
  const std::string settings = Settings();
  EXPECT_NE(settings.find("SerialNumberAddr=0x40\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SerialNumberSize=2\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SerialNumberVal=0x4000\n"), std::string::npos) << settings;

  // A damaged or unfitting address in the settings file itself: refused when
  // stamping, the number kept.
  for (const char* address : {"0x7FFFFFFD", "0xFF"}) {
    Write("korvane.ini", std::string(cli::kQuietSettings) + "SerialNumberVal=0x4000\nSerialNumberSize=2\n" +
                             "SerialNumberAddr=" + address + "\n");
    EXPECT_EQ(Script(Job("y.bin")), 256 - 2);
    EXPECT_EQ(err, std::string("Serial number not stamped: SerialNumberAddr=") + address +
                       " with 2 bytes does not fit the 256-byte image\nProgram Failed (-2)\n");
    EXPECT_FALSE(Exists("y.bin"));
    EXPECT_NE(Settings().find("SerialNumberVal=0x4000\n"), std::string::npos);
  }
}

TEST_F(SerialRuns, TemporariesOfAKilledRunAreRemovedOnTheNextStart) {
  Write("korvane.ini", kSerialSettings + "SerialNumberVal=0x5000\n");
  Write(".korvane.ini.k1LLed", "half a settings file");
  Write(".korvane.ini.notmine", "kept");
  ASSERT_EQ(Script(Job("a.bin")), 0) << err;
  EXPECT_FALSE(Exists(".korvane.ini.k1LLed"));
  EXPECT_TRUE(Exists(".korvane.ini.notmine"));
  EXPECT_EQ(Stamped("a.bin"), 0x5000);
}

}  // namespace serialnumber_cli_test
