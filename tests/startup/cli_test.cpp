// The real program's command line: which argument starts a script, and
// what a run without a display does.
#include <gtest/gtest.h>

#include "tests/script/clirun.h"

namespace cli {
namespace cli_test {

class CommandLineRun : public KorvaneRun {
 protected:
  void SetUp() override {
    Write("korvane.ini", kQuietSettings);
    Write("JOB.E2S", "FILLBUFFER 0 0 15\nSAVE-ALL out.bin bin\n");
  }
};

TEST_F(CommandLineRun, ScriptExtensionInAnyCaseRunsTheScript) {
  EXPECT_EQ(Korvane("JOB.E2S"), 0) << err;
  EXPECT_TRUE(Exists("out.bin"));
}

TEST_F(CommandLineRun, QuotedArgumentIsCutAtTheSecondQuote) {
  // The shell passes the quotes on: "JOB.E2S"x reaches the program as is.
  EXPECT_EQ(Korvane("'\"JOB.E2S\"x'"), 0) << err;
  EXPECT_TRUE(Exists("out.bin"));
}

TEST_F(CommandLineRun, ScriptSwitchInAnyCaseTakesANameWithoutTheExtension) {
  std::filesystem::rename(File("JOB.E2S"), File("job.txt"));
  EXPECT_EQ(Korvane("--SCRIPT job.txt"), 0) << err;
  EXPECT_TRUE(Exists("out.bin"));
}

TEST_F(CommandLineRun, LoneScriptSwitchIsAnImageFileAndNeedsADisplay) {
  EXPECT_EQ(Korvane("-s"), 1);
  EXPECT_NE(err.find("no display"), std::string::npos);
  EXPECT_FALSE(Exists("out.bin"));
}

TEST_F(CommandLineRun, UnreadableScriptIsReportedAndIsTheExitStatus) {
  EXPECT_EQ(Korvane("-s absent.e2s"), 256 - 3);
  EXPECT_NE(err.find("absent.e2s"), std::string::npos);
}

TEST_F(CommandLineRun, CommandThatCannotOpenItsFileIsNotBlamedOnTheScript) {
  std::filesystem::create_directories(File("firmware"));
  Write("load.e2s", "LOAD-ALL firmware\nSAVE-ALL out.bin bin\n");
  EXPECT_EQ(Korvane("-s load.e2s"), 256 - 50);
  EXPECT_EQ(err, "Script error at line 1: Not a regular file 'firmware'\n");
  EXPECT_FALSE(Exists("out.bin"));
  // A file that goes away between the check and the load.
  Write("firmware.bin", "x");
  Write("load.e2s", "CALL rm firmware.bin\nLOAD-ALL firmware.bin\nSAVE-ALL out.bin bin\n");
  EXPECT_EQ(Korvane("-s load.e2s"), 256 - 50);
  EXPECT_EQ(err, "Script error at line 2: File not found 'firmware.bin'\n");
  EXPECT_FALSE(Exists("out.bin"));
}

TEST_F(CommandLineRun, FirstRunCreatesTheSettingsFile) {
  std::filesystem::remove(File("korvane.ini"));
  EXPECT_EQ(Korvane("JOB.E2S"), 0);
  const std::string settings = Settings();
  EXPECT_NE(settings.find("PowerUpDelay=200"), std::string::npos);
  EXPECT_NE(settings.find("AutoDetectPorts="), std::string::npos);
  // Without calibration and set-up, every window says so, also in a script run.
  EXPECT_NE(err.find("You need to run Setup > Calibration"), std::string::npos);
  EXPECT_NE(err.find("You need to run Setup > Interface Setup..."), std::string::npos);
}

TEST_F(CommandLineRun, FirstRunWritesTheLanguageAndEveryStartupSettingInOrderWithItsDefault) {
  std::filesystem::remove(File("korvane.ini"));
  EXPECT_EQ(Korvane("JOB.E2S"), 0) << err;
  // The drivers add their own keys after these.
  const std::string expected =
      "LanguageCode=C\n"
      "PowerUpDelay=200\n"
      "SPIResetPulse=100\n"
      "SPIDelayAfterReset=50\n"
      "BigSPIPageWrite=16\n"
      "ATMegaPageWriteDelay=50\n"
      "AVRByteWriteDelay=20\n"
      "AVREraseDelay=50\n"
      "I2CBusSpeed=NORMAL\n"
      "SPIBusSpeed=NORMAL\n"
      "MicroWireBusSpeed=NORMAL\n"
      "PICBusSpeed=NORMAL\n"
      "SDEBusSpeed=NORMAL\n"
      "LogEnabled=NO\n"
      "SoundEnabled=NO\n"
      "VerifyAfterWrite=YES\n"
      "ClearBufferBeforeLoad=NO\n"
      "ClearBufferBeforeRead=NO\n"
      "AutoDetectPorts=YES\n";
  const std::string settings = Settings();
  EXPECT_EQ(settings.substr(0, expected.size()), expected) << settings;
  // The polarity keys are read at start-up but not written back.
  EXPECT_EQ(settings.find("Polarity"), std::string::npos) << settings;
}

TEST_F(CommandLineRun, WithoutTheVariableTheSettingsLiveBesideTheProgram) {
  // The program as installed in a folder of its own (a link, or a copy when
  // the folders are on different file systems).
  std::filesystem::create_directories(File("bin"));
  std::error_code ec;
  std::filesystem::create_hard_link(KORVANE_BINARY, File("bin/korvane"), ec);
  if (ec) std::filesystem::copy_file(KORVANE_BINARY, File("bin/korvane"));
  const std::string command = "cd '" + dir.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                              " -u KORVANE_SETTINGS HOME='" + File("home") + "' XDG_CONFIG_HOME='" +
                              File("config") + "' '" + File("bin/korvane") + "' JOB.E2S </dev/null >/dev/null 2>&1";
  const int r = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 0) << r;
  const std::string beside = ReadFile(File("bin/korvane.ini"));
  EXPECT_EQ(beside.rfind("LanguageCode=C\nPowerUpDelay=200\n", 0), 0u) << beside;
  EXPECT_FALSE(Exists("config/korvane/korvane.ini"));
  EXPECT_FALSE(Exists("home/.config/korvane/korvane.ini"));
}

}  // namespace cli

}  // namespace cli_test
