// The real program's command line: which argument starts a script, and
// what a run without a display does.
#include <gtest/gtest.h>

#include "tests/script/clirun.h"

namespace cli {
namespace {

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

TEST_F(CommandLineRun, FirstRunCreatesTheSettingsFile) {
  std::filesystem::remove(File("korvane.ini"));
  EXPECT_EQ(Korvane("JOB.E2S"), 0);
  const std::string settings = Settings();
  EXPECT_NE(settings.find("PowerUpDelay=200"), std::string::npos);
  EXPECT_NE(settings.find("AutoDetectPorts="), std::string::npos);
  // Without calibration and set-up, every window says so, also in a script run.
  EXPECT_NE(err.find("You need to run Calibration"), std::string::npos);
  EXPECT_NE(err.find("You need to run Setup"), std::string::npos);
}

}  // namespace
}  // namespace cli
