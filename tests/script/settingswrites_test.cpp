// How often a script run rewrites the settings file, counted as the renames
// onto it that the real program makes under strace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "clirun.h"

namespace cli {
namespace settingswrites_test {

class SettingsWrites : public KorvaneRun {
 protected:
  void SetUp() override {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "strace is missing or cannot trace here";
  }

  // Runs the script and answers how many times the settings file was
  // replaced; -1 when the run itself failed.
  int Renames(const std::string& script) {
    Write("job.e2s", script);
    const std::string trace = File("trace.txt");
    // The leak checker cannot work under ptrace and would fail the run.
    const std::string command = "cd '" + dir.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                                " ASAN_OPTIONS=detect_leaks=0 KORVANE_SETTINGS='" + File("korvane.ini") +
                                "' strace -f -e trace=rename,renameat,renameat2 -o '" + trace + "' '" KORVANE_BINARY
                                "' --headless -s job.e2s </dev/null >/dev/null 2>'" + File("stderr.txt") + "'";
    int r = std::system(command.c_str());
    err = ReadFile(File("stderr.txt"));
    if (!WIFEXITED(r) || WEXITSTATUS(r) != 0) return -1;
    std::istringstream lines(ReadFile(trace));
    const std::string target = "\"" + File("korvane.ini") + "\"";
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find("rename") != std::string::npos && line.find(target) != std::string::npos) ++count;
    return count;
  }
};

TEST_F(SettingsWrites, OneLineScriptRewritesAtMostOnceAndARepeatNotAtAll) {
  struct Case {
    const char* what;
    std::string settings;   // empty: no settings file yet
    const char* script;
  };
  const Case cases[] = {
      // Start-up defaults and the keys the 24C256's drivers keep.
      {"a read on the simulated programmer", SimSettings("24C256") + "DeviceType=24256\n", "READ-ALL\n"},
      // The script's own change goes with the start-up's rewrite.
      {"a device choice, no settings file", "", "SELECTDEVICE 2402\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(File("korvane.ini"));
    if (!c.settings.empty()) Write("korvane.ini", c.settings);
    EXPECT_EQ(Renames(c.script), 1) << c.what << ": " << err;
    const std::string after = Settings();
    EXPECT_EQ(Renames(c.script), 0) << c.what << " again: " << err;
    EXPECT_EQ(Settings(), after) << c.what;
  }
  // The first run leaves the defaults in their order, then what the
  // drivers keep, then the script's choice.
  EXPECT_EQ(Settings(),
            "LanguageCode=C\nPowerUpDelay=200\nSPIResetPulse=100\nSPIDelayAfterReset=50\nBigSPIPageWrite=16\n"
            "ATMegaPageWriteDelay=50\nAVRByteWriteDelay=20\nAVREraseDelay=50\nI2CBusSpeed=NORMAL\n"
            "SPIBusSpeed=NORMAL\nMicroWireBusSpeed=NORMAL\nPICBusSpeed=NORMAL\nSDEBusSpeed=NORMAL\n"
            "LogEnabled=NO\nSoundEnabled=NO\nVerifyAfterWrite=YES\nClearBufferBeforeLoad=NO\n"
            "ClearBufferBeforeRead=NO\nAutoDetectPorts=YES\nI2CBaseAddress=0xA0\nI2CBusPageWrite=16\n"
            "DeviceType=2402\n");
}

}  // namespace cli

}  // namespace settingswrites_test
