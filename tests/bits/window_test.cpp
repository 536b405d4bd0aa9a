// Command > Security and Configuration Bits in a window: the dialog the
// window installs, its answers reaching the document, and Read and Write
// running on an ATmega8 in the simulated AVR ISP board.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/avr/avrfixture.h"
#include "ui/bitsdialog.h"
#include "ui/bittable.h"
#include "ui/e2cmdwindow.h"
#include "ui/menutable.h"

namespace window_test {

using namespace bitsdlg;
using Strings = std::vector<std::string>;

constexpr int32_t kAtMega8 = 0x03001A;
constexpr int32_t k24256 = 0x020080;

bool Press(DialogModel& m, int id) { return m.onEvent ? m.onEvent(m, id, 0) : true; }

class BitsWindow : public AvrFolder {
 protected:
  void Open(const std::string& part) {
    std::ofstream(folder + "/korvane.ini") << "BogoMipsX1000=1000\nPortNumber=1\nPowerUpDelay=1\n";
    setenv("KORVANE_SETTINGS", (folder + "/korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(folder + "/korvane");
    AvrRun::Configure(*app, WithPart(part));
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
    AvrFolder::TearDown();
  }
  e2AppWinInfo& Doc() { return *window->GetDocument(); }
  Strings DialogTitles() const {
    Strings titles;
    for (const auto& s : gui.Texts())
      if (s.kind == "dialog") titles.push_back(s.title);
    return titles;
  }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
};

// Read fetches the chip's bits and shows them again; the edited bits then
// go to the chip with Write, fuses before the lock.
TEST_F(BitsWindow, ReadShowsTheChipsBitsAndWriteProgramsTheEditedOnes) {
  Open("ATmega8");
  window->SelectDeviceType(kAtMega8);
  Doc().SetLockBits(0);
  Doc().SetFuseBits(0);
  gui.QueueDialog([](DialogModel& m) { return Press(m, kRead) ? kRead : kCancelId; });
  DialogModel second;
  gui.QueueDialog([&](DialogModel& m) {
    second = m;
    m.SetValue(FuseBox(2, 4), 1);  // CKOPT programmed
    m.SetValue(FuseBox(3, 3), 0);  // CKSEL3 unprogrammed
    m.SetValue(LockBox(3, 1), 1);  // Lock2
    return Press(m, kWrite) ? kWrite : kCancelId;
  });
  gui.QueueYesNo(YesNoReply::Yes);
  window->WindowCommand(kMenuBits, 0);
  // SPIEN stays programmed and RSTDISBL unprogrammed, but the low-frequency
  // crystal chosen must be there.
  EXPECT_EQ(gui.TextsOf("yesno"),
            Strings{"Write the security and configuration bits to the device?\n\n"
                    "Warning: these bits lock the chip out of serial programming\n"
                    "CKSEL = 1001 (external low-frequency crystal): without it the chip stops answering"});
  EXPECT_EQ(gui.TextsOf("log").back(), "Security and configuration bits written");

  EXPECT_EQ(DialogTitles(), (Strings{"Configuration and Security bits", "Configuration and Security bits"}));
  EXPECT_TRUE(gui.TextsOf("notice").empty()) << gui.TextsOf("notice").front();
  // The shipped chip: high fuse D9, low E1, seen as programmed bits 0x261E.
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(second.Value(FuseBox(3, bit)), (0x1E >> bit) & 1) << "low " << bit;
    EXPECT_EQ(second.Value(FuseBox(2, bit)), (0x26 >> bit) & 1) << "high " << bit;
  }
  // The hex fields show the bytes as the datasheet and the chip have them.
  EXPECT_EQ(second.Text(kFuseHex + 3), "E1");
  EXPECT_EQ(second.Text(kFuseHex + 2), "D9");
  EXPECT_EQ(second.Text(kLockHex + 3), "FF");
  EXPECT_EQ(Doc().GetFuseBits(), 0x3616u);
  EXPECT_EQ(Doc().GetLockBits(), 0x02u);
  EXPECT_EQ(ChipMemory("ATmega8", "fuses"), (std::vector<uint8_t>{0xE9, 0xC9, 0xFF}));
  EXPECT_EQ(ChipMemory("ATmega8", "lock"), std::vector<uint8_t>{0xFD});
  EXPECT_EQ(AvrModelEvents(), (Strings{"fuse-low E9", "fuse-high C9", "lock FD"}));
}

// OK keeps the edited bits in the document only; Cancel keeps nothing.
TEST_F(BitsWindow, OkStoresCancelDiscardsNeitherTouchesTheChip) {
  Open("ATmega8");
  window->SelectDeviceType(kAtMega8);
  Doc().SetLockBits(0x03);
  Doc().SetFuseBits(0xD9E1);
  gui.QueueDialog([](DialogModel& m) {
    Press(m, kClearAll);
    return kCancelId;
  });
  window->WindowCommand(kToolBits, 0);
  EXPECT_EQ(Doc().GetLockBits(), 0x03u);
  EXPECT_EQ(Doc().GetFuseBits(), 0xD9E1u);

  gui.QueueDialog([](DialogModel& m) {
    Press(m, kClearAll);
    return kOkId;
  });
  EXPECT_EQ(window->DoEditBits(), 0);
  EXPECT_EQ(Doc().GetLockBits(), 0x00u);
  EXPECT_EQ(Doc().GetFuseBits(), 0x8000u) << "RSTDISBL is not selectable";
  EXPECT_TRUE(AvrModelEvents().empty());
  EXPECT_TRUE(gui.TextsOf("notice").empty());
}

// Every type gets the dialog: without a record its boxes only show the
// values; the 2464/2465 edits its block fields.
TEST_F(BitsWindow, TypesWithoutARecordAndThe2464GetTheDialogToo) {
  Open("");
  window->SelectDeviceType(k24256);
  Doc().SetLockBits(0x5A);
  DialogModel shown;
  gui.QueueDialog([&](DialogModel& m) {
    shown = m;
    Press(m, kSetAll);
    return kOkId;
  });
  window->WindowCommand(kMenuBits, 0);
  EXPECT_EQ(DialogTitles(), Strings{"Configuration and Security bits"});
  EXPECT_TRUE(gui.TextsOf("notice").empty()) << "no Operation not supported";
  EXPECT_FALSE(shown.Find(LockBox(3, 1))->enabled);
  EXPECT_EQ(Doc().GetLockBits(), 0x5Au);

  window->SelectDeviceType(kType2464Blocks);
  Doc().SetLockBits(0x35);
  Doc().SetFuseBits(0x07);
  gui.QueueDialog([](DialogModel& m) {
    m.SetText(kFirstBlock, "0x0A");
    return kOkId;
  });
  window->WindowCommand(kMenuBits, 0);
  EXPECT_EQ(Doc().GetLockBits(), 0xA5u);
  EXPECT_EQ(Doc().GetFuseBits(), 0x07u);
}

}  // namespace window_test
