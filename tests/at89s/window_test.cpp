// The AT89S chips through the window's commands: erase reports success, a
// write the chip refuses reports "Device Not Responding".
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/errors.h"
#include "tests/at89s/at89sfixture.h"
#include "ui/e2cmdwindow.h"

namespace window_test {

using Strings = std::vector<std::string>;

class At89sWindow : public At89sFolder {
 protected:
  void Open(const std::string& part) {
    std::ofstream(folder + "/korvane.ini") << "BogoMipsX1000=1000\nPortNumber=1\nPowerUpDelay=1\n";
    setenv("KORVANE_SETTINGS", (folder + "/korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(folder + "/korvane");
    At89sRun::Configure(*app);
    app->SetSimChip(part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetLPTDevice(1, "sim");
    app->SelectInterface(kAvrIspApi);
    app->SetPort(1);
    window = app->OpenWindow("");
    gui.ClearTexts();
  }
  void TearDown() override {
    app.reset();
    unsetenv("KORVANE_SETTINGS");
    At89sFolder::TearDown();
  }
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
};

TEST_F(At89sWindow, EraseIsReportedAsASuccess) {
  PutChipMemory("AT89S8252", "code", RandomBytes(8192, 3));
  Open("AT89S8252");
  window->SelectDeviceType(kAt89s8252);
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoErase(kAllMem), 0);
  EXPECT_EQ(gui.TextsOf("yesno"),
            Strings{"Are you sure you want to erase the device?\nAll content of the chip will be lost"});
  EXPECT_TRUE(gui.TextsOf("notice").empty());
  EXPECT_EQ(gui.TextsOf("log"), Strings{"Erase successful"});
  app.reset();
  EXPECT_EQ(ChipMemory("AT89S8252", "code"), std::vector<uint8_t>(8192, 0xFF));
}

TEST_F(At89sWindow, RefusedWriteShowsDeviceNotResponding) {
  PutChipMemory("AT89S8252", "lock", {0x7F});  // LB1: no further programming
  Open("AT89S8252");
  window->SelectDeviceType(kAt89s8252);
  memset(window->GetDocument()->GetBufPtr(), 0x42, 10240);
  window->GetDocument()->SetBufferValid(true);
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoWrite(kProgMem, false), E2ERR_NORESPONSE);
  EXPECT_EQ(gui.TextsOf("notice"), Strings{"Device Not Responding"});
}

}  // namespace window_test
