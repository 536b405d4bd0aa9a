// The window logic: device type controls and their enabling rules, busy
// control across windows, the dispatcher's idle rule, status and title.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/errors.h"
#include "fixture.h"

namespace ops {
namespace window_test {

using Strings = std::vector<std::string>;

class Window : public WindowFixture {};

TEST_F(Window, TypeControlsFollowTheFamilyRules) {
  struct Case {
    int32_t type;
    bool erase;     // Erase enabled in the menu and shown in the tool bar
    bool separate;  // PROG/DATA entries enabled and their buttons shown
    int family, position;
  };
  const Case cases[] = {
      {0x020080, false, false, 1, 4},  // 24256: no separate data memory, no erase instruction
      {0x040004, true, false, 3, 1},   // 9346: erase all
      {0x090080, false, false, 5, 8},  // 25256: no erase instruction
      {0x030005, true, true, 6, 9},    // AT90S8515
      {0x0E0004, false, false, 9, 0},  // PIC12C508: no erase
  };
  for (const Case& c : cases) {
    window->SelectDeviceType(c.type);
    EXPECT_EQ(face->MenuEnabled(kMenuErase), c.erase) << std::hex << c.type;
    EXPECT_EQ(face->ToolVisible(kToolErase), c.erase);
    for (int id : SplitMenuEntries()) EXPECT_EQ(face->MenuEnabled(id), c.separate) << id;
    for (int id : SplitToolButtons()) EXPECT_EQ(face->ToolVisible(id), c.separate) << id;
    EXPECT_EQ(face->comboIndex[kToolFamilyCombo], c.family);
    EXPECT_EQ(face->comboIndex[kToolTypeCombo], c.position);
    EXPECT_EQ(face->comboItems[kToolTypeCombo], TypeComboItems(c.family));
    // Exactly one device entry carries the check mark.
    int checked = 0;
    for (const DeviceMenuRow& r : DeviceMenuTable()) checked += face->MenuChecked(r.id);
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(face->MenuChecked(FindDeviceRowByType(c.type)->id));
    EXPECT_EQ(app->GetDeviceType(), c.type);
  }
}

TEST_F(Window, FamilyComboSelectsTheFirstTypeOfTheFamily) {
  window->WindowCommand(kToolFamilyCombo, 6);
  EXPECT_EQ(Doc().GetDeviceType(), 0x030000);
  EXPECT_EQ(face->status[kStatusDevice], "AVR  Auto");
  EXPECT_EQ(face->comboItems[kToolTypeCombo].size(), 32u);
  window->WindowCommand(kToolTypeCombo, 9);
  EXPECT_EQ(Doc().GetDeviceType(), 0x030005);
  // A device menu entry selects its type.
  window->WindowCommand(FindDeviceRowByType(0x0B0001)->id, 0);
  EXPECT_EQ(Doc().GetDeviceType(), 0x0B0001);
  EXPECT_EQ(face->comboIndex[kToolFamilyCombo], 8);
}

TEST_F(Window, BusyDisablesTheOperationControlsOfEveryWindow) {
  e2CmdWindow* second = app->OpenWindow("");
  HeadlessWindowFace* face2 = gui.Faces().back();
  app->SetBusy();
  for (HeadlessWindowFace* f : {face, face2})
    for (int id : BusyControls()) EXPECT_FALSE(f->ToolEnabled(id)) << id;
  // Commands are refused while busy, except the edit toggle.
  window->WindowCommand(FindDeviceRowByType(0x030005)->id, 0);
  EXPECT_NE(Doc().GetDeviceType(), 0x030005);
  window->WindowCommand(kMenuEditBuffer, 0);
  EXPECT_TRUE(face->MenuChecked(kMenuEditBuffer));
  app->ClearBusy();
  for (HeadlessWindowFace* f : {face, face2})
    for (int id : BusyControls()) EXPECT_TRUE(f->ToolEnabled(id)) << id;
  EXPECT_NE(second, window);
}

TEST_F(Window, MenuOperationRunsBusyAndProgressReachesEveryWindow) {
  FakeDevice& dev = Fake(0x020080);
  app->OpenWindow("");
  HeadlessWindowFace* face2 = gui.Faces().back();
  dev.reads = {E2ERR_DEVICEMISSING};
  bool busyDuringRead = false;
  gui.OnPendingEvents([&] {
    busyDuringRead = busyDuringRead || !app->IsIdle();
    app->BroadcastProgress(50);
  });
  window->WindowCommand(kMenuReadAll, 0);
  gui.OnPendingEvents(nullptr);
  EXPECT_TRUE(busyDuringRead);
  EXPECT_TRUE(app->IsIdle());
  EXPECT_EQ(face2->progressValues, std::vector<int>{50});
  EXPECT_EQ(gui.TextsOf("retry"), Strings{"Missing device (-13)"});
}

TEST_F(Window, StatusLineShowsSizeChecksumAndModifiedMark) {
  window->SelectDeviceType(0x010001);  // 2402, 256 bytes of 0xFF
  char expected[80];
  std::snprintf(expected, sizeof expected, "    Size   256 Bytes     CRC  %04Xh      ", Doc().GetCrc());
  EXPECT_EQ(face->status[kStatusSize], expected);
  Doc().SetModified(true);
  window->RefreshStatus();
  EXPECT_EQ(face->status[kStatusSize].back(), '*');
  // The placeholder size of an Auto type shows as 0.
  window->SelectDeviceType(0x010000);
  EXPECT_EQ(face->status[kStatusSize].substr(0, 20), "    Size     0 Bytes");
}

TEST_F(Window, TitleIsTheFileNameOrNoName) {
  EXPECT_EQ(face->title, "No Name");
  Doc().SetImageFileName("/tmp/x.hex");
  window->RefreshTitle();
  EXPECT_EQ(face->title, "/tmp/x.hex");  // no blank before the name
  Doc().SetImageFileName(std::string(300, 'a').c_str());
  window->RefreshTitle();
  EXPECT_EQ(face->title, std::string(215, 'a'));
}

TEST_F(Window, StatusShowsTheCursorAndFindNextSaysWhenItWrapped) {
  window->SelectDeviceType(0x010001);  // 24C02: 256 bytes
  Doc().FillBuffer(0, 0x00, 256);
  Doc().GetBufPtr()[0x10] = 0xAB;
  Doc().GetBufPtr()[0x80] = 0xAB;
  window->DrawHexView();
  EXPECT_EQ(face->status[kStatusCursor], "Address 0x0000");
  for (int i = 0; i < 3; ++i) window->KeyPressed(kKeyRight | kKeyShift);
  EXPECT_EQ(face->status[kStatusCursor], "Selected 3 bytes, 0x0000-0x0002");
  window->KeyPressed(kKeyDown);
  EXPECT_EQ(face->status[kStatusCursor], "Address 0x0013");

  gui.QueueDialog([](DialogModel& m) {
    m.SetText(381, "AB");
    return kOkId;
  });
  window->DoFind();       // 0x80, after the cursor
  window->DoFindNext();   // on from the start: 0x10
  window->DoFindNext();   // 0x80 again, no wrap
  EXPECT_EQ(Log(), Strings{"Find wrapped to the start: \"AB\" found at 0x0010"});
  EXPECT_EQ(face->status[kStatusCursor], "Selected 1 byte, 0x0080-0x0080");
  window->DoFindNext();
  EXPECT_EQ(face->status[kStatusCursor], "Wrapped to the start; Selected 1 byte, 0x0010-0x0010");
  EXPECT_TRUE(Notices().empty());
}

class FreshSettings : public WindowFixture {
 protected:
  void SetUp() override {
    WriteText(dir.File("korvane.ini"), "");
    setenv("KORVANE_SETTINGS", dir.File("korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(dir.File("korvane"));
  }
};

TEST_F(FreshSettings, EveryNewWindowAsksForCalibrationAndSetup) {
  app->OpenWindow("");
  app->OpenWindow("");
  // The notices name menu entries that exist.
  const std::string calibration = "You need to run Setup > Calibration\nbefore any read/write operations";
  const std::string setup = "You need to run Setup > Interface Setup...\nbefore any read/write operations";
  EXPECT_EQ(Notices(), (Strings{calibration, setup, calibration, setup}));
  // The About dialog opens from the Help menu only.
  EXPECT_TRUE(gui.TextsOf("dialog").empty());
}

// A toolkit that reports the pane's size, keys and clicks while it builds the
// face, before the window has its hex view.
class EagerGui : public HeadlessGui {
 public:
  std::unique_ptr<CommandWindowFace> CreateWindowFace(CommandWindowLogic* logic, const std::string& title,
                                                      int width, int height) override {
    auto face = HeadlessGui::CreateWindowFace(logic, title, width, height);
    logic->CanvasResized(30);
    for (int key : {kKeyReturn, kKeyHome, kKeyUp, kKeyDown, kKeyPageUp, kKeyPageDown, kKeyEnd})
      logic->KeyPressed(key);
    logic->CanvasScroll(1);
    logic->CanvasScroll(-1);
    logic->CanvasScrollToPercent(50);
    logic->CanvasClick(1, 10);
    logic->CanvasRedraw();
    ++early;
    return face;
  }
  int early = 0;
};

TEST(WindowFace, EventsBeforeTheHexViewExistsAreIgnored) {
  TempDir dir;
  WriteText(dir.File("korvane.ini"), "BogoMipsX1000=1000\nPortNumber=1\n");
  setenv("KORVANE_SETTINGS", dir.File("korvane.ini").c_str(), 1);
  EagerGui gui;
  {
    e2App app(&gui);
    app.ApplyStartupSettings(dir.File("korvane"));
    e2CmdWindow* w = app.OpenWindow("");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gui.early, 1);
    // The window works once built.
    w->GetDocument()->FillBuffer(0, 0x41, 16);
    w->DrawHexView();
    EXPECT_EQ(gui.Faces().back()->canvas.Row(0).substr(0, 10), "  000000) ");
  }
  unsetenv("KORVANE_SETTINGS");
}

TEST_F(Window, SetupMenuSetsTheBusSpeedOfTheSelectedFamilyAndVerifyAfterWrite) {
  struct Case {
    int32_t type;
    const char* message;
    const char* stored;
  };
  const Case cases[] = {
      {0x020080, " Bus speed of the I2C Bus 16bit eeprom (I2CBusSpeed) ", "I2CBusSpeed=TURBO"},
      {0x03001A, " Bus speed of the AVR micro (SPIBusSpeed) ", "SPIBusSpeed=TURBO"},
      {0x0E0004, " Bus speed of the PIC 12 micro (PICBusSpeed) ", "PICBusSpeed=TURBO"},
      {0x0D0004, " Bus speed of the MicroWire8 eeprom (MicroWireBusSpeed) ", "MicroWireBusSpeed=TURBO"},
  };
  for (const Case& c : cases) {
    window->SelectDeviceType(c.type);
    gui.QueueDialog([&](DialogModel& m) {
      EXPECT_EQ(m.title, "Bus Speed");
      EXPECT_EQ(m.message, c.message);
      EXPECT_EQ(m.Find(11)->items[m.Value(11)], "NORMAL");
      m.SetValue(11, 4);
      return kOkId;
    });
    window->WindowCommand(kMenuBusSpeed, 0);
    std::ifstream in(dir.File("korvane.ini"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(c.stored), std::string::npos) << c.stored;
  }
  EXPECT_EQ(app->GetI2CBusSpeed(), 4);
  // Cancel keeps the speed.
  window->SelectDeviceType(0x020080);
  gui.QueueDialog([](DialogModel& m) {
    m.SetValue(11, 0);
    return kCancelId;
  });
  window->WindowCommand(kMenuBusSpeed, 0);
  EXPECT_EQ(app->GetI2CBusSpeed(), 4);

  // Verify after write: the check entry is the setting Write All follows.
  EXPECT_TRUE(face->MenuChecked(kMenuVerifyAfterWrite));
  for (bool verify : {false, true}) {
    window->WindowCommand(kMenuVerifyAfterWrite, 0);
    EXPECT_EQ(face->MenuChecked(kMenuVerifyAfterWrite), verify);
    EXPECT_EQ(app->GetVerifyAfterWrite(), verify);
    FakeDevice& dev = Fake(0x020080);
    ValidImage();
    gui.QueueYesNo(YesNoReply::Yes);
    window->WindowCommand(kMenuWriteAll, 0);
    EXPECT_EQ(dev.log, verify ? (std::vector<std::string>{"Write 3", "Verify 3"}) : std::vector<std::string>{"Write 7"});
  }
}

}  // namespace ops

}  // namespace window_test
