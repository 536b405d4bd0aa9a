// Start-up and the window lifecycle: command-line rules, script mode, the
// first run's settings file, and the close and exit questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/e2app.h"
#include "document/e2appwininfo.h"
#include "base/errors.h"
#include "base/systemreason.h"
#include "ports/portdiscovery.h"
#include "tests/operations/fixture.h"
#include "ui/e2cmdwindow.h"
#include "ui/headless/headlessgui.h"
#include "ui/menutable.h"

namespace startup_test {

using Strings = std::vector<std::string>;
using ops::TempDir;
using ops::WriteText;

TEST(CommandLine, ScriptOrImageFile) {
  struct Case {
    Strings args;  // after the program
    bool script;
    const char* file;  // script or image file
  };
  const Case cases[] = {
      {{"job.e2s"}, true, "job.e2s"},
      {{"JOB.E2S"}, true, "JOB.E2S"},
      {{"-s", "job.txt"}, true, "job.txt"},
      {{"--SCRIPT", "job"}, true, "job"},
      {{"--Script", "\"my job.e2s\""}, true, "my job.e2s"},
      {{"\"/tmp/a.e2s\"tail"}, true, "/tmp/a.e2s"},
      {{"\"/tmp/x.hex\""}, false, "/tmp/x.hex"},
      // A lone -s is an image file name.
      {{"-s"}, false, "-s"},
      {{"-s", ""}, false, "-s"},
      {{"image.e2p", "job.e2s"}, false, "image.e2p"},
      {{"dir.e2s/image.hex"}, false, "dir.e2s/image.hex"},
      {{""}, false, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"/usr/bin/korvane"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.scriptMode, c.script) << shown;
    EXPECT_EQ(c.script ? line.scriptFile : line.imageFile, c.file) << shown;
    EXPECT_TRUE((c.script ? line.imageFile : line.scriptFile).empty()) << shown;
  }
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KORVANE_SETTINGS", dir.File("korvane.ini").c_str(), 1); }
  void TearDown() override {
    app.reset();
    unsetenv("KORVANE_SETTINGS");
  }
  int Start(Strings args) {
    app = std::make_unique<e2App>(&gui);
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return app->RunStartup(static_cast<int>(argv.size()), argv.data());
  }
  std::string Settings() {
    std::ifstream in(dir.File("korvane.ini"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir dir;
  std::string program = dir.File("korvane");
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
};

TEST_F(Startup, FirstRunWritesTheSettingsFileAndShowsTheNoticesWithoutAbout) {
  EXPECT_EQ(Start({}), 0);
  const std::string text = Settings();
  for (const char* key : {"LanguageCode=", "PowerUpDelay=", "SPIResetPulse=", "SPIDelayAfterReset=",
                          "BigSPIPageWrite=", "ATMegaPageWriteDelay=", "AVRByteWriteDelay=",
                          "AVREraseDelay=", "I2CBusSpeed=", "SPIBusSpeed=", "MicroWireBusSpeed=",
                          "PICBusSpeed=", "SDEBusSpeed=", "LogEnabled=", "SoundEnabled=",
                          "VerifyAfterWrite=", "ClearBufferBeforeLoad=", "ClearBufferBeforeRead=",
                          "AutoDetectPorts="})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  ASSERT_EQ(app->GetOpenWindowCount(), 1);
  EXPECT_TRUE(gui.TextsOf("dialog").empty());   // About opens from the Help menu only
  EXPECT_EQ(gui.TextsOf("notice").size(), 2u);  // calibration and setup
  EXPECT_FALSE(app->IsScriptMode());
  EXPECT_EQ(app->GetHelpFile(), dir.File("korvane.html"));
}

TEST_F(Startup, ScriptModeRunsTheScriptWithoutAboutAndEnds) {
  WriteText(dir.File("korvane.ini"), "BogoMipsX1000=1000\nPortNumber=1\n");
  WriteText(dir.File("JOB.E2S"), "SELECTDEVICE 2402\nFILLBUFFER 0 0 15\n");
  EXPECT_EQ(Start({dir.File("JOB.E2S")}), 0);
  EXPECT_TRUE(app->IsScriptMode());
  EXPECT_EQ(app->GetScriptResult(), 0);
  EXPECT_TRUE(gui.TextsOf("dialog").empty());
  EXPECT_TRUE(gui.TextsOf("notice").empty());  // a successful run ends silently
  EXPECT_EQ(app->GetOpenWindowCount(), 0);
  EXPECT_TRUE(app->IsExiting());
  EXPECT_NE(Settings().find("DeviceType=2402"), std::string::npos);
}

TEST_F(Startup, FailingScriptIsTheResultAndLeavesTheWindow) {
  WriteText(dir.File("korvane.ini"), "BogoMipsX1000=1000\nPortNumber=1\n");
  WriteText(dir.File("job.e2s"), "CALL exit 7\n");
  EXPECT_EQ(Start({"--script", dir.File("job.e2s")}), 7);
  EXPECT_EQ(app->GetScriptResult(), 7);
  EXPECT_EQ(gui.TextsOf("notice"), Strings{"Program Failed (7)"});
}

TEST_F(Startup, LoneScriptSwitchIsAFileThatDoesNotLoad) {
  EXPECT_EQ(Start({"-s"}), 0);
  EXPECT_FALSE(app->IsScriptMode());
  ASSERT_EQ(app->GetOpenWindowCount(), 1);
  e2AppWinInfo* doc = app->OpenWindows()[0]->GetDocument();
  EXPECT_EQ(doc->GetImageFileName(), nullptr);
  EXPECT_FALSE(doc->IsBufferValid());
  // No message about the failed load: only the start-up notices.
  EXPECT_EQ(gui.TextsOf("notice").size(), 2u);
}

TEST_F(Startup, LanguageCodeSelectsTheLocale) {
  struct Case { const char* value; const char* locale; };
  const Case cases[] = {{"locale", "english"}, {"DEFAULT", ""}, {"C", "C"}};
  for (const Case& c : cases) {
    WriteText(dir.File("korvane.ini"), std::string("LanguageCode=") + c.value + "\n");
    Start({});
    EXPECT_EQ(app->GetLocaleName(), c.locale) << c.value;
    EXPECT_NE(Settings().find(std::string("LanguageCode=") + c.value), std::string::npos);
    app.reset();
  }
}

TEST_F(Startup, CalibrationReportGoesWhereTheSettingsFileIs) {
  // Settings named elsewhere than the program's folder.
  std::filesystem::create_directories(dir.File("cfg"));
  setenv("KORVANE_SETTINGS", dir.File("cfg/korvane.ini").c_str(), 1);
  program = dir.File("bin/korvane");
  ASSERT_EQ(Start({}), 0);
  EXPECT_EQ(app->RunCalibration(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("cfg/bogomips.out")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("bin/bogomips.out")));
  // The measured rate is stored.
  EXPECT_GT(app->GetBogoMips(), 0);
  std::ifstream in(dir.File("cfg/korvane.ini"));
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("BogoMipsX1000=" + std::to_string(app->GetBogoMips()) + "\n"), std::string::npos)
      << s.str();
}

// A board whose port the system refuses to hand over for direct I/O.
class RefusedInterface : public ops::QuietInterface {
 public:
  int OpenPort(int) override {
    SetSystemReasonText("I/O ports 0x3F8-0x3FF: Operation not permitted");
    return E2ERR_IOACCESSDENIED;
  }
};

TEST_F(Startup, RefusedPortAccessIsNoticedWithTheSystemsReason) {
  WriteText(dir.File("korvane.ini"), "BogoMipsX1000=1000\nPortNumber=1\n");
  app = std::make_unique<e2App>(&gui);
  app->InstallInterface(kSerixApi, std::make_unique<RefusedInterface>());
  const char* argv[] = {program.c_str()};
  ASSERT_EQ(app->RunStartup(1, argv), 0);
  EXPECT_EQ(gui.TextsOf("notice"),
            Strings{"I/O access denied. Driver not found, try to install the software again\n"
                    "I/O ports 0x3F8-0x3FF: Operation not permitted"});
  // Shown once: a later message does not repeat it.
  EXPECT_EQ(LastSystemReason(), "");
}

class Lifecycle : public ops::WindowFixture {};

TEST_F(Lifecycle, OnlyTheLastWindowAsksWhetherToExit) {
  e2CmdWindow* second = app->OpenWindow("");
  EXPECT_TRUE(app->CloseWindow(second));
  EXPECT_TRUE(gui.TextsOf("yesno").empty());
  EXPECT_EQ(app->GetOpenWindowCount(), 1);

  gui.QueueYesNo(YesNoReply::No);
  EXPECT_FALSE(app->CloseWindow(window));
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Close last window: do you want to exit?"});
  EXPECT_EQ(app->GetOpenWindowCount(), 1);
  EXPECT_FALSE(face->closed);

  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_TRUE(app->CloseWindow(window));
  EXPECT_TRUE(face->closed);
  EXPECT_EQ(app->GetOpenWindowCount(), 0);
  app->ReapClosedWindows();
}

TEST_F(Lifecycle, ChangedBufferIsOfferedForSavingOnCloseAndExit) {
  window->SelectDeviceType(0x010001);
  Doc().FillBuffer(0, 0x33, 256);
  Doc().SetModified(true);
  Doc().SetImageFileName(dir.File("keep.e2p").c_str());
  e2CmdWindow* other = app->OpenWindow("");
  (void)other;

  gui.QueueYesNo(YesNoReply::Yes);  // "Buffer "..." changed. Save it before closing?"
  app->ExitApplication();
  EXPECT_EQ(gui.TextsOf("yesno"),
            Strings{"Buffer \"" + dir.File("keep.e2p") + "\" changed. Save it before closing?"});
  EXPECT_TRUE(std::filesystem::exists(dir.File("keep.e2p")));
  // Exit asks nothing more and closes every window.
  EXPECT_EQ(app->GetOpenWindowCount(), 0);
  EXPECT_TRUE(app->IsExiting());
  app->ReapClosedWindows();
}

// The last window with a changed image asks one question, which is also
// whether to exit: Cancel keeps it, Discard closes it and the program.
TEST_F(Lifecycle, ClosingTheLastChangedWindowAsksOnce) {
  window->SelectDeviceType(0x010001);
  Doc().FillBuffer(0, 0x33, 256);
  Doc().SetModified(true);
  gui.QueueYesNo(YesNoReply::Cancel);
  EXPECT_FALSE(app->CloseWindow(window));
  gui.QueueYesNo(YesNoReply::No);
  EXPECT_TRUE(app->CloseWindow(window));
  EXPECT_EQ(gui.TextsOf("yesno"),
            (Strings{"Buffer changed. Save it before exiting?", "Buffer changed. Save it before exiting?"}));
  EXPECT_EQ(gui.Texts().back().title, "Save Changes");
  EXPECT_EQ(app->GetOpenWindowCount(), 0);
  app->ReapClosedWindows();
}

TEST_F(Lifecycle, CloseDuringAnOperationAsksItToAbortFirst) {
  app->SetBusy();
  bool asked = false;
  gui.OnPendingEvents([&] { asked = true; });
  EXPECT_FALSE(app->CloseWindow(window));
  EXPECT_TRUE(asked);
  // The abort request is left for the running engine.
  EXPECT_EQ(app->TakeAbortRequest(), 1);
  app->ExitApplication();
  EXPECT_EQ(app->GetOpenWindowCount(), 1);
  gui.OnPendingEvents([&] { app->ClearBusy(); });
  EXPECT_TRUE(app->CloseWindow(app->OpenWindow("")));
  gui.OnPendingEvents(nullptr);
}

}  // namespace startup_test

namespace startup_test {

// The first start on a machine of the test's own: the port it opens on.
TEST(FirstStart, DefaultsToAPortThatExists) {
  struct Case {
    const char* name;
    std::vector<const char*> devices;  // under /dev
    std::string settings;
    int port;
    const char* com1;
  };
  const Case cases[] = {
      {"only a USB adapter", {"ttyUSB0"}, "", 1, "/dev/ttyUSB0"},
      {"a UART on ttyS1", {"ttyS1", "ttyUSB0"}, "", 2, "/dev/ttyS0"},
      {"a device named by the user stays", {"ttyUSB0"}, "COM1Device=sim\n", 3, "sim"},
      {"a port set up before stays", {"ttyUSB0"}, "PortNumber=4\n", 4, "/dev/ttyS0"},
      {"no port at all", {}, "", 3, "/dev/ttyS0"},
      // A USB or GPIO type names its device in its own settings: the serial ports stay as they are.
      {"an FTDI type", {"ttyUSB0"}, "InterfaceType=FTDI-TTL\n", 3, "/dev/ttyS0"},
      {"a GPIO type", {"ttyUSB0"}, "InterfaceType=LinuxGPIO\n", 3, "/dev/ttyS0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir.File("root/dev"));
    for (const char* d : c.devices) WriteText(dir.File("root/dev/") + d, "");
    std::filesystem::create_directories(dir.File("root/sys/class/tty/ttyS1"));
    WriteText(dir.File("root/sys/class/tty/ttyS1/type"), "4\n");
    WriteText(dir.File("korvane.ini"), c.settings);
    setenv("KORVANE_SETTINGS", dir.File("korvane.ini").c_str(), 1);
    SetPortDiscoveryRoot(dir.File("root"));
    HeadlessGui gui;
    {
      e2App app(&gui);
      app.ApplyStartupSettings(dir.File("korvane"));
      EXPECT_EQ(app.GetPort(), c.port);
      EXPECT_EQ(app.GetCOMDevice(1), c.com1);
    }
    SetPortDiscoveryRoot("/");
    unsetenv("KORVANE_SETTINGS");
  }
}

}  // namespace startup_test
