// Answers of the small dialogs: what each shows, what it gives back, what it
// stores in the settings; the interface setup dialog on the application.
#include "ui/dialogs.h"

#include <ostream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/e2app.h"
#include "settings/e2profile.h"
#include "boards/businterface.h"
#include "ports/portdiscovery.h"
#include "ports/portfactory.h"
#include "gui/gui.h"
#include "gui/titles.h"
#include "ui/headless/headlessgui.h"

namespace dialogs_test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/korvane-dlg-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// --- byte edit ---------------------------------------------------------------

struct ByteCase {
  const char* name;
  int in;
  const char* hex;
  const char* dec;
  const char* ch;
  int expected;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ByteEditAnswers : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteEditAnswers, FirstChangedFieldWins) {
  const ByteCase& c = GetParam();
  HeadlessGui gui;
  gui.QueueDialog([&](DialogModel& m) {
    if (c.hex) m.SetText(372, c.hex);
    if (c.dec) m.SetText(374, c.dec);
    if (c.ch) m.SetText(376, c.ch);
    return kOkId;
  });
  int value = c.in;
  EXPECT_TRUE(AskByteEdit(gui, "Insert the new value", value));
  EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteEditAnswers,
    ::testing::Values(ByteCase{"char only", 0x20, nullptr, nullptr, "A", 0x41},
                      ByteCase{"hex beats decimal", 0x20, "7F", "10", nullptr, 0x7F},
                      ByteCase{"decimal", 0x20, nullptr, "200", nullptr, 200},
                      ByteCase{"non-printable char", 0x20, nullptr, nullptr, "\x07", 0x20},
                      ByteCase{"nothing changed", 0x33, nullptr, nullptr, nullptr, 0x33},
                      ByteCase{"hex cut to two digits", 0x00, "ABC", nullptr, nullptr, 0xAB},
                      ByteCase{"decimal above a byte", 0x10, nullptr, "300", nullptr, 0x10},
                      ByteCase{"negative byte shows as 0", -5, nullptr, nullptr, nullptr, 0},
                      ByteCase{"not a number", 0x10, "zz", nullptr, nullptr, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ByteEdit, ShowsTheByteThreeWaysAndCancelKeepsIt) {
  HeadlessGui gui;
  std::string hex, dec, ch;
  gui.QueueDialog([&](DialogModel& m) {
    hex = m.Text(372);
    dec = m.Text(374);
    ch = m.Text(376);
    m.SetText(372, "00");
    return kCancelId;
  });
  int value = 0x41;
  EXPECT_FALSE(AskByteEdit(gui, "p", value));
  EXPECT_EQ(value, 0x41);
  EXPECT_EQ(hex, "41");
  EXPECT_EQ(dec, "65");
  EXPECT_EQ(ch, "A");
  EXPECT_EQ(gui.Texts()[0].title, "Edit Buffer");
}

TEST(TextEdit, CutsToMaximumLengthLessOne) {
  HeadlessGui gui;
  std::string shown;
  gui.QueueDialog([&](DialogModel& m) {
    shown = m.Text(377);
    m.SetText(377, "abcdefghij");
    return kOkId;
  });
  std::string text(100, 'x');
  EXPECT_TRUE(AskTextEdit(gui, "prompt", text, 5));
  EXPECT_EQ(shown, std::string(80, 'x'));
  EXPECT_EQ(text, "abcd");
}

// --- fill ---------------------------------------------------------------------

TEST(Fill, ShowsKeptValuesAndReadsAnyBase) {
  HeadlessGui gui;
  std::vector<std::string> shown;
  gui.QueueDialog([&](DialogModel& m) {
    shown = {m.Text(1005), m.Text(1006), m.Text(1007)};
    m.SetText(1005, "0x10");
    m.SetText(1006, "31");
    m.SetText(1007, "010");  // octal
    return kOkId;
  });
  FillValues v;
  ASSERT_TRUE(AskFill(gui, v));
  EXPECT_EQ(shown, (std::vector<std::string>{"0x0000", "0xFFFF", "0xFF"}));
  EXPECT_EQ(gui.Texts()[0].title, "Fill Buffer");
  EXPECT_EQ(gui.Texts()[0].text, "Insert parameters");
  EXPECT_EQ(v.from, 0x10);
  EXPECT_EQ(v.to, 31);
  EXPECT_EQ(v.value, 8);

  gui.QueueDialog([&](DialogModel& m) {
    shown = {m.Text(1005), m.Text(1006), m.Text(1007)};
    return kOkId;
  });
  v = {0x10, 0x1F, 0x00};
  AskFill(gui, v);
  EXPECT_EQ(shown, (std::vector<std::string>{"0x0010", "0x001F", "0x00"}));

  gui.QueueDialog([&](DialogModel& m) {
    shown = {m.Text(1005), m.Text(1006), m.Text(1007)};
    m.SetText(1005, "5");
    return kCancelId;
  });
  v = {-1, -1, -1};
  EXPECT_FALSE(AskFill(gui, v));
  EXPECT_EQ(shown, (std::vector<std::string>{"0x0000", "0xFFFFFF", "0xFF"}));
  EXPECT_EQ(v.from, -1);
}

// --- dialogs on the settings ------------------------------------------------------

class SettingsDialogs : public ::testing::Test {
 protected:
  void SetUp() override { settings.SetFileName(dir.path + "/k.ini"); }
  std::string File() { return ReadFile(dir.path + "/k.ini"); }
  TempDir dir;
  HeadlessGui gui;
  E2Profile settings{"unused.ini"};
};

TEST_F(SettingsDialogs, ProgramOptionsTicksFromSettingsAndStoresOnlyOnOk) {
  settings.SetProgramOptions(0x001 | 0x100);
  const std::string before = File();
  std::vector<int> ticks;
  gui.QueueDialog([&](DialogModel& m) {
    for (int i = 0; i < 10; ++i) ticks.push_back(m.Value(5002 + i));
    m.SetValue(5002 + 6, 1);
    return kCancelId;
  });
  EXPECT_FALSE(AskProgramOptions(gui, settings, 0));
  EXPECT_EQ(ticks, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(File(), before);

  gui.QueueDialog([&](DialogModel& m) {
    EXPECT_EQ(m.Find(5002 + 9)->title, "Write Security and Config bits");
    m.SetValue(5002, 0);
    m.SetValue(5002 + 6, 1);
    return kOkId;
  });
  EXPECT_TRUE(AskProgramOptions(gui, settings, 0));
  EXPECT_EQ(settings.GetProgramOptions(), 0x040 | 0x100);
  EXPECT_NE(File().find("EraseOption=YES"), std::string::npos);
  EXPECT_NE(File().find("ReloadOption=NO"), std::string::npos);
}

TEST_F(SettingsDialogs, AboutStoresDisableSoundAtOnceAndReportsHelp) {
  settings.SetSoundEnabled(true);
  gui.QueueDialog([](DialogModel& m) {
    EXPECT_EQ(m.Value(343), 0);
    EXPECT_TRUE(m.Find(337)->hidden);
    m.SetValue(343, 1);
    m.onEvent(m, 343, 1);
    return kCancelId;  // the close box
  });
  EXPECT_EQ(AskAbout(gui, settings), 0);
  EXPECT_FALSE(settings.GetSoundEnabled());
  EXPECT_NE(File().find("SoundEnabled=NO"), std::string::npos);

  gui.QueueDialog([](DialogModel& m) { return m.onEvent(m, 341, 0) ? 341 : 0; });
  EXPECT_EQ(AskAbout(gui, settings), 2);
  gui.QueueDialog([](DialogModel& m) {
    EXPECT_FALSE(m.onEvent(m, 342, 0));  // the toolkit credit opens and the about box stays
    return kOkId;
  });
  gui.QueueDialog([](DialogModel&) { return kOkId; });
  EXPECT_EQ(AskAbout(gui, settings), 1);
  EXPECT_EQ(gui.Texts().back().title, "About Qt");
}

// --- serial number, calibration, notes --------------------------------------------

TEST(SerialNumber, ClampsBeforeShowingAndReadsBack) {
  HeadlessGui gui;
  struct Case {
    int size;
    const char* shown;
  } cases[] = {{7, "4"}, {0, "0"}, {-1, "4"}, {2, "2"}};
  for (const Case& c : cases) {
    std::string shown;
    gui.QueueDialog([&](DialogModel& m) {
      shown = m.Text(1011);
      return kCancelId;
    });
    SerialNumberValues v;
    v.size = c.size;
    AskSerialNumber(gui, v);
    EXPECT_EQ(shown, c.shown) << c.size;
  }

  SerialNumberValues v{-4, 2, 1234, true, false, 1};
  gui.QueueDialog([](DialogModel& m) {
    EXPECT_EQ(m.Text(1008), "0x0000");
    EXPECT_EQ(m.Text(1014), "1234");
    EXPECT_EQ(m.Value(1012), 1);
    EXPECT_EQ(m.Value(1013), 0);
    EXPECT_EQ(m.Value(1017), 1);
    m.SetText(1008, "0x7F0");
    m.SetText(1014, "0xFFFFFFFF");
    m.SetValue(1016, 1);
    m.onEvent(m, 1016, 1);  // the group switches the other radio off
    m.SetValue(1013, 1);
    return kOkId;
  });
  ASSERT_TRUE(AskSerialNumber(gui, v));
  EXPECT_EQ(v.address, 0x7F0);
  EXPECT_EQ(v.value, 0xFFFFFFFFL);
  EXPECT_EQ(v.byteOrder, 0);
  EXPECT_TRUE(v.autoIncrement);
  EXPECT_TRUE(v.dataMemory);
}

TEST(OscCalibration, ReadButtonFillsTheValueAndKeepsTheDialogOpen) {
  HeadlessGui gui;
  CalibrationValues v;
  v.address = 0x3F;
  int reads = 0;
  v.readByte = [&] { return ++reads == 1 ? 0xA5 : -12; };
  gui.QueueDialog([](DialogModel& m) {
    EXPECT_EQ(m.Text(1008), "0x003F");
    EXPECT_EQ(m.Find(1014)->kind, ControlKind::ReadOnlyText);
    EXPECT_FALSE(m.onEvent(m, 5001, 0));
    EXPECT_EQ(m.Text(1014), "0xA5");
    EXPECT_FALSE(m.onEvent(m, 5001, 0));  // a failed read leaves the shown value
    EXPECT_EQ(m.Text(1014), "0xA5");
    m.SetValue(1012, 1);
    return kOkId;
  });
  ASSERT_TRUE(AskOscCalibration(gui, v));
  EXPECT_EQ(v.value, 0xA5);
  EXPECT_EQ(v.address, 0x3F);
  EXPECT_TRUE(v.dataMemory);
}

TEST(Notes, OkCutsTheTextsAndCancelKeepsThem) {
  HeadlessGui gui;
  std::string name = "24C16", note = "old";
  gui.QueueDialog([](DialogModel& m) {
    EXPECT_EQ(m.Text(11), "24C16");
    m.SetText(11, std::string(40, 'n'));
    m.SetText(13, "changed");
    return kCancelId;
  });
  EXPECT_FALSE(AskNotes(gui, name, note));
  EXPECT_EQ(name, "24C16");
  EXPECT_EQ(note, "old");
  gui.QueueDialog([](DialogModel& m) {
    m.SetText(11, std::string(40, 'n'));
    m.SetText(13, std::string(100, 'm'));
    return kOkId;
  });
  EXPECT_TRUE(AskNotes(gui, name, note));
  EXPECT_EQ(name.size(), 28u);
  EXPECT_EQ(note.size(), 86u);
  EXPECT_EQ(gui.Texts().back().title, "Edit Device Notes");
}

// --- interface setup -----------------------------------------------------------

class InterfaceSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir.path + "/korvane.ini";
    setenv("KORVANE_SETTINGS", file.c_str(), 1);
    // A machine of the test's own: no ports unless a test makes them.
    std::filesystem::create_directories(dir.path + "/root/dev");
    SetPortDiscoveryRoot(dir.path + "/root");
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(file);
  }
  void TearDown() override {
    app.reset();
    SetPortDiscoveryRoot("/");
    unsetenv("KORVANE_SETTINGS");
  }
  void MakePort(const std::string& name) { std::ofstream(dir.path + "/root/dev/" + name) << ""; }
  // Runs the dialog with one answer.
  void Run(std::function<int(DialogModel&)> answer) {
    gui.QueueDialog(std::move(answer));
    RunInterfaceSetup(gui, *app, "I/O port setup");
  }
  static void Turn(DialogModel& m, int id, int value = 1) {
    m.SetValue(id, value);
    m.onEvent(m, id, value);
  }

  TempDir dir;
  std::string file;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
};

TEST_F(InterfaceSetup, OpensOnTheApplicationsTypeAndPort) {
  MakePort("parport0");
  MakePort("ttyUSB0");
  app->SetCOMDevice(3, "/dev/ttyUSB0");
  app->SelectInterface(kAvrIspApi);
  app->SetPort(1);
  Run([](DialogModel& m) {
    EXPECT_EQ(m.title, "I/O port setup");
    EXPECT_EQ(m.Value(1005), 1);
    EXPECT_EQ(m.Value(1004), 0);
    EXPECT_EQ(m.Value(1014), 0);
    EXPECT_EQ(m.Value(1016), 1);  // LPT1
    // COM3 is remembered, but greyed while the kind is parallel: not shown chosen.
    EXPECT_FALSE(m.Find(1011)->enabled);
    EXPECT_EQ(m.Value(1011), 0);
    Turn(m, 1004);
    EXPECT_EQ(m.Value(1011), 1);
    EXPECT_EQ(m.Value(1016), 0);
    Turn(m, 1005);
    EXPECT_EQ(m.Find(1007)->items.size(), 3u);
    EXPECT_EQ(m.Find(1007)->items[2], "   JDM API   ");
    EXPECT_EQ(m.Find(1014)->items[4], " EasyI2C API ");
    EXPECT_FALSE(m.Find(1007)->enabled);
    EXPECT_TRUE(m.Find(1014)->enabled);
    return kCancelId;
  });
}

TEST_F(InterfaceSetup, PortsThatCannotOpenStayDisabledButKindAndTypeStayUsable) {
  // No board class opens a port here: every port is refused.
  Run([](DialogModel& m) {
    Turn(m, 1005);
    for (int id = 1016; id <= 1018; ++id) EXPECT_FALSE(m.Find(id)->enabled) << id;
    EXPECT_TRUE(m.Find(1005)->enabled);
    EXPECT_TRUE(m.Find(1014)->enabled);
    for (int id = 1009; id <= 1012; ++id) EXPECT_FALSE(m.Find(id)->enabled) << id;
    return kCancelId;
  });
}

TEST_F(InterfaceSetup, DeviceFieldsListThePortsThatExistAndKeepATypedPath) {
  for (const char* n : {"ttyUSB0", "ttyACM0", "parport0"}) MakePort(n);
  app->SelectInterface(kSerixApi);
  app->SetPort(1);
  app->SetCOMDevice(1, "/dev/ttyUSB0");
  app->SetCOMDevice(2, "/dev/ttyKorvaneMissing");
  app->SetLPTDevice(1, "/dev/parportKorvaneMissing");
  app->SetLPTDevice(2, "/dev/parport0");
  Run([](DialogModel& m) {
    EXPECT_EQ(m.Find(1034)->items, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0"}));
    EXPECT_EQ(m.Find(1035)->items, std::vector<std::string>{"/dev/parport0"});
    EXPECT_EQ(m.Text(1034), "/dev/ttyUSB0");
    // A port whose device exists may be chosen even where it does not open.
    EXPECT_TRUE(m.Find(1009)->enabled);
    EXPECT_FALSE(m.Find(1010)->enabled);
    EXPECT_FALSE(m.Find(1035)->enabled);
    Turn(m, 1005);
    EXPECT_TRUE(m.Find(1017)->enabled);   // LPT2 on /dev/parport0
    EXPECT_FALSE(m.Find(1016)->enabled);  // LPT1 on a device that is not there
    EXPECT_EQ(m.Text(1035), "/dev/parport0");
    Turn(m, 1004);
    // A typed path belongs to the port chosen when it was typed.
    m.SetText(1034, "  /dev/rfcomm0 ");
    m.onEvent(m, 1034, 0);
    Turn(m, 1010);
    EXPECT_EQ(m.Text(1034), "/dev/ttyKorvaneMissing");
    Turn(m, 1009);
    EXPECT_EQ(m.Text(1034), "/dev/rfcomm0");
    return kOkId;
  });
  EXPECT_EQ(app->GetCOMDevice(1), "/dev/rfcomm0");
  EXPECT_EQ(app->GetCOMDevice(2), "/dev/ttyKorvaneMissing");
  EXPECT_NE(ReadFile(file).find("COM1Device=/dev/rfcomm0"), std::string::npos);
}

TEST_F(InterfaceSetup, AnEmptyOrControlCharacterDeviceKeepsTheDialogOpenAndStoresNothing) {
  app->SelectInterface(kSerixApi);
  app->SetPort(1);
  for (const char* bad : {"", "/dev/tty\nS0"}) {
    Run([bad](DialogModel& m) {
      m.SetText(1034, bad);
      m.onEvent(m, 1034, 0);
      EXPECT_TRUE(m.Find(1034)->invalid);
      EXPECT_FALSE(m.onEvent(m, kOkId, 0)) << bad;
      // Another port and back: the bad text is gone, the device it had is shown.
      Turn(m, 1010);
      Turn(m, 1009);
      EXPECT_EQ(m.Text(1034), "/dev/ttyS0");
      m.SetText(1034, bad);
      return kOkId;
    });
    EXPECT_EQ(app->GetCOMDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ReadFile(file).find("COM1Device"), std::string::npos);
  }
}

TEST_F(InterfaceSetup, SwitchingKindsRestoresThePortChosenBefore) {
  for (const char* n : {"ttyS0", "parport1"}) MakePort(n);
  app->SelectInterface(kSerixApi);
  app->SetPort(1);
  Run([](DialogModel& m) {
    Turn(m, 1005);  // parallel: LPT2 when none was chosen
    Turn(m, 1018);  // LPT3
    Turn(m, 1004);  // serial again: COM1 as opened
    return kOkId;
  });
  EXPECT_EQ(app->GetPort(), 1);

  Run([](DialogModel& m) {
    Turn(m, 1005);
    EXPECT_EQ(m.Value(1017), 1);  // LPT2
    Turn(m, 1014, 2);             // DT-006 API
    return kOkId;
  });
  EXPECT_EQ(app->GetInterfaceType(), kDt006Api);
  EXPECT_EQ(app->GetPort(), 2);
  EXPECT_NE(ReadFile(file).find("InterfaceType=DT-006-API"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("PortNumber=2"), std::string::npos);
}

TEST_F(InterfaceSetup, ProbeOfAnotherTypeLeavesTheApplicationsTypeAlone) {
  app->SelectInterface(kSerixApi);
  app->SetCOMDevice(3, "/dev/ttyKorvaneMissing");
  Run([this](DialogModel& m) {
    Turn(m, 1007, 2);  // JDM
    m.onEvent(m, 1026, 0);
    EXPECT_EQ(app->GetInterfaceType(), kSerixApi);
    return kCancelId;
  });
  EXPECT_EQ(gui.TextsOf("notice"),
            (std::vector<std::string>{"Test Failed\n/dev/ttyKorvaneMissing: No such file or directory"}));
  EXPECT_EQ(app->GetInterfaceType(), kSerixApi);
}

// Probe tests the device shown in the box, stored or not, and says why it
// failed: the system's reason, or that no board answered on a port that opened.
TEST_F(InterfaceSetup, ProbeTestsTheDeviceInTheBoxAndSaysWhyItFailed) {
  struct Case {
    const char* stored;  // COM3Device, the port the dialog probes
    const char* typed;   // in the box; nullptr: left as shown
    const char* shown;
  };
  const Case cases[] = {
      {"/dev/ttyKorvaneMissing", nullptr, "Test Failed\n/dev/ttyKorvaneMissing: No such file or directory"},
      {"sim:none", nullptr, "Test Failed\nsim:none: the port opens, but no Serix API board answered the test"},
      {"sim", nullptr, "Test Ok"},
      {"sim", "/dev/nonexistent", "Test Failed\n/dev/nonexistent: No such file or directory"},
      {"sim", "sim:none", "Test Failed\nsim:none: the port opens, but no Serix API board answered the test"},
      {"/dev/ttyKorvaneMissing", "sim", "Test Ok"},
  };
  app->SelectInterface(kSerixApi);
  for (const Case& c : cases) {
    app->SetCOMDevice(3, c.stored);
    gui.ClearTexts();
    Run([&](DialogModel& m) {
      Turn(m, 1011);  // COM3
      if (c.typed) {
        m.SetText(1034, c.typed);
        m.onEvent(m, 1034, 0);
      }
      m.onEvent(m, 1026, 0);
      return kCancelId;
    });
    SCOPED_TRACE(std::string(c.stored) + " / " + (c.typed ? c.typed : "-"));
    EXPECT_EQ(gui.TextsOf("notice"), std::vector<std::string>{c.shown});
    // Cancelled: the stored device stays, and is the one the program uses.
    EXPECT_EQ(app->GetCOMDevice(3), c.stored);
    EXPECT_EQ(SerialDevicePath(3), c.stored);
  }
}

TEST_F(InterfaceSetup, AParallelProbeThatFailsNamesPpdev) {
  app->SelectInterface(kAvrIspApi);
  app->SetPort(1);
  app->SetLPTDevice(1, "/dev/parportKorvaneMissing");
  Run([](DialogModel& m) {
    m.onEvent(m, 1026, 0);
    return kCancelId;
  });
  ASSERT_EQ(gui.TextsOf("notice").size(), 1u);
  EXPECT_EQ(gui.TextsOf("notice")[0],
            "Test Failed\n/dev/parportKorvaneMissing: No such file or directory\n"
            "A parallel port is reached through the ppdev kernel module, which may not be loaded "
            "(sudo modprobe ppdev)");
}

// USB and GPIO each have a frame of their own with the fields of their
// settings, checked as their interfaces read them; the polarity frame's
// title is not repeated inside it.
TEST_F(InterfaceSetup, UsbAndGpioFramesEditTheirDevicesAndPins) {
  app->SelectInterface(kSerixApi);
  app->SetValue("FTDIPins", "clock=D0 data-out=D2 data-in=D3 reset=!D4");
  Run([](DialogModel& m) {
    const DialogControl* usb = m.Find(1028);
    const DialogControl* gpio = m.Find(1032);
    EXPECT_EQ(usb->below, 1006);   // under the serial ports
    EXPECT_EQ(gpio->below, 1013);  // under the parallel ports
    EXPECT_EQ(gpio->rightOf, 1028);
    for (int id : {1036, 1037, 1038, 1039, 1045, 1046}) EXPECT_EQ(m.Find(id)->parent, 1028) << id;
    for (int id : {1040, 1041, 1042, 1043, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054})
      EXPECT_EQ(m.Find(id)->parent, 1032) << id;
    EXPECT_EQ(m.Text(1039), "clock=D0 data-out=D2 data-in=D3 reset=!D4");
    EXPECT_EQ(m.Text(1037), "");
    EXPECT_FALSE(m.Find(1037)->enabled) << "a serial type is chosen";
    EXPECT_EQ(std::count_if(m.controls.begin(), m.controls.end(),
                            [](const DialogControl& c) { return c.title.find("Select Polarity") != std::string::npos; }),
              1);
    return kCancelId;
  });

  struct Case { int field; const char* text; const char* why; };
  const Case bad[] = {
      {1037, "0403:zz", "FTDIDevice=0403:zz: "},
      {1039, "clock=D9", "FTDIPins=clock=D9: "},
      {1041, "gpiochip0", "GPIODevice=gpiochip0: a GPIO chip under /dev, such as /dev/gpiochip0"},
      {1043, "clock=99999", "GPIOPins=clock=99999: "},
      {1046, "/dev/bus/usb/001/007", "CH341Device=/dev/bus/usb/001/007: empty for the first CH341A"},
      {1048, "i2c-1", "I2CDevice=i2c-1: a device under /dev, such as /dev/i2c-1"},
      {1050, "/dev/../tmp/spi", "SPIDevice=/dev/../tmp/spi: a device under /dev, such as /dev/spidev0.0"},
      {1052, "gpiochip0", "SPIResetChip=gpiochip0: a device under /dev, such as /dev/gpiochip0"},
      {1054, "1024", "SPIResetLine=1024: the GPIO line of the reset, 0..1023"},
      {1054, "-1", "SPIResetLine=-1: the GPIO line of the reset, 0..1023"},
  };
  for (const Case& c : bad) {
    gui.ClearTexts();
    bool keptOpen = false, marked = false;
    Run([&](DialogModel& m) {
      m.SetText(c.field, c.text);
      m.onEvent(m, c.field, 0);
      keptOpen = !m.onEvent(m, kOkId, 0);
      marked = m.Find(c.field)->invalid;
      return kOkId;
    });
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(marked);
    ASSERT_FALSE(gui.TextsOf("notice").empty());
    EXPECT_EQ(gui.TextsOf("notice")[0].rfind(c.why, 0), 0u) << gui.TextsOf("notice")[0];
    EXPECT_EQ(ReadFile(file).find(c.text), std::string::npos);
  }

  Run([](DialogModel& m) {
    Turn(m, 1031);  // GPIO
    m.SetText(1041, " /dev/gpiochip4 ");
    m.onEvent(m, 1041, 0);
    m.SetText(1043, "clock=3 data-out=4 data-in=5 reset=!6");
    m.onEvent(m, 1043, 0);
    m.SetText(1039, "");
    m.onEvent(m, 1039, 0);
    m.SetText(1048, "/dev/i2c-3");
    m.onEvent(m, 1048, 0);
    m.SetText(1052, "/dev/gpiochip1");
    m.onEvent(m, 1052, 0);
    m.SetText(1054, "25");
    m.onEvent(m, 1054, 0);
    return kOkId;
  });
  EXPECT_NE(ReadFile(file).find("SPIResetChip=/dev/gpiochip1"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("SPIResetLine=25"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("GPIODevice=/dev/gpiochip4"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("I2CDevice=/dev/i2c-3"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("GPIOPins=clock=3 data-out=4 data-in=5 reset=!6"), std::string::npos);
  EXPECT_STREQ(app->GetValue("FTDIPins"), "");
}

// Only the fields the chosen type reads are open: a CH341A has no FTDI
// pins, the kernel's I2C adapter no GPIO chip.
TEST_F(InterfaceSetup, OnlyTheChosenTypesFieldsAreEnabled) {
  const int kFields[] = {1037, 1039, 1046, 1041, 1043, 1048, 1050, 1052, 1054};
  const struct {
    int radio, combo, position;
    std::vector<int> enabled;
  } cases[] = {
      {1027, 1029, 0, {1037, 1039}},   // FTDI TTL
      {1027, 1029, 2, {1037, 1039}},   // FTDI JDM
      {1027, 1029, 3, {1046}},         // CH341A
      {1027, 1029, 4, {1046}},         // CH341A 93xx
      {1031, 1033, 0, {1041, 1043}},   // Linux GPIO
      {1031, 1033, 1, {1048}},         // Linux I2C
      {1031, 1033, 2, {1050, 1052, 1054}},   // Linux SPI
      {1004, 1007, 0, {}},             // a serial type
  };
  app->SelectInterface(kSerixApi);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "combo " << c.combo << " item " << c.position);
    Run([&](DialogModel& m) {
      Turn(m, c.radio);
      Turn(m, c.combo, c.position);
      for (int id : kFields) {
        const bool wanted = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
        EXPECT_EQ(m.Find(id)->enabled, wanted) << id;
      }
      return kCancelId;
    });
  }
  // Opened on a CH341A type, the dialog starts with its field alone.
  app->SelectInterface(kCh341a);
  Run([&](DialogModel& m) {
    for (int id : kFields) EXPECT_EQ(m.Find(id)->enabled, id == 1046) << id;
    return kCancelId;
  });
}

TEST_F(InterfaceSetup, UsbTypesAreChosenWithoutAPortAndProbeListsTheDevices) {
  app->SelectInterface(kSerixApi);
  app->SetValue("FTDIDevice", "sim");
  Run([](DialogModel& m) {
    Turn(m, 1027);      // USB
    EXPECT_TRUE(m.Find(1029)->enabled);
    EXPECT_FALSE(m.Find(1007)->enabled);
    for (int id = 1009; id <= 1012; ++id) EXPECT_FALSE(m.Find(id)->enabled) << id;
    Turn(m, 1029, 1);   // FTDI Serix
    m.onEvent(m, 1026, 0);
    return kOkId;
  });
  EXPECT_EQ(gui.TextsOf("notice"),
            (std::vector<std::string>{"FTDI devices:\n  0403:6001 simulated FT232R, serial SIM\nTest Ok"}));
  EXPECT_EQ(app->GetInterfaceType(), kFtdiSerix);
  EXPECT_EQ(app->GetPort(), 1);
  EXPECT_NE(ReadFile(file).find("InterfaceType=FTDI-Serix"), std::string::npos);
}

TEST_F(InterfaceSetup, PolarityActsAtOnceButOnlyOkStoresIt) {
  app->SetPolarity(0);
  Run([](DialogModel& m) {
    Turn(m, 1023);  // Invert SCKL
    return kCancelId;
  });
  EXPECT_EQ(app->GetPolarity(), kClockInverted);
  EXPECT_EQ(ReadFile(file).find("ClockPolarity=INV"), std::string::npos);

  Run([](DialogModel& m) {
    EXPECT_EQ(m.Value(1023), 1);
    Turn(m, 1025);  // Invert D-OUT
    Turn(m, 1023, 0);
    return kOkId;
  });
  EXPECT_EQ(app->GetPolarity(), kDataOutInverted);
  EXPECT_NE(ReadFile(file).find("DOutPolarity=INV"), std::string::npos);
  EXPECT_EQ(ReadFile(file).find("ClockPolarity=INV"), std::string::npos);
}


TEST_F(InterfaceSetup, GpioKindSelectsTheGpioTypeAndProbeSaysWhatItCannotTest) {
  app->SelectInterface(kSerixApi);
  app->SetValue("GPIODevice", "sim");
  Run([](DialogModel& m) {
    EXPECT_FALSE(m.Find(1033)->enabled);
    Turn(m, 1031);   // GPIO
    EXPECT_EQ(m.Value(1031), 1);
    EXPECT_EQ(m.Value(1004), 0);
    EXPECT_TRUE(m.Find(1033)->enabled);
    EXPECT_FALSE(m.Find(1007)->enabled);
    EXPECT_EQ(m.Find(1033)->items, (std::vector<std::string>{" Linux GPIO  ", "  Linux I2C  ", "  Linux SPI  "}));
    m.onEvent(m, 1026, 0);   // Probe: the default wiring has no test loop
    return kOkId;
  });
  ASSERT_EQ(gui.TextsOf("notice").size(), 1u);
  const std::string shown = gui.TextsOf("notice")[0];
  EXPECT_EQ(shown.rfind("Test Failed\ncannot test this wiring", 0), 0u) << shown;
  EXPECT_NE(shown.find("GPIO chips:"), std::string::npos) << shown;
  EXPECT_EQ(app->GetInterfaceType(), kLinuxGpio);
  EXPECT_NE(ReadFile(file).find("InterfaceType=LinuxGPIO"), std::string::npos);
}

}  // namespace dialogs_test

namespace dialogs_test {

// Every question is titled by what it asks; one the table does not know
// takes its first line, or the first sentence of a long one.
TEST(QuestionTitles, SayWhatIsAsked) {
  const struct {
    const char* question;
    const char* title;
  } cases[] = {
      {"Buffer \"/tmp/a.e2p\" changed. Save it before closing?", "Save Changes"},
      {"Are you sure you want to write the device?\nAll previous content will be lost", "Write the Device"},
      {"/tmp/a.hex is read-only.\nReplace it?", "Replace a Read-Only File"},
      {"Insert the next chip", "Insert the next chip"},
      {"Chip 7 of 40 is in the socket. Do you want to go on with the next one now, or stop here?",
       "Chip 7 of 40 is in the socket."},
      {"", "Question"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuestionTitle(c.question), c.title) << c.question;
}

}  // namespace dialogs_test
