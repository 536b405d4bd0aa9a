// Device operations end to end on the simulated Serix board with a 24C256:
// a whole read and write, abort during a long transfer, an empty socket.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "fixture.h"
#include "sim/chipi2c.h"
#include "sim/chipi2cfacts.h"
#include "sim/simchipregistry.h"

namespace ops {
namespace simulated_test {

using Strings = std::vector<std::string>;
constexpr int32_t k24256 = 0x020080;

class Simulated : public WindowFixture {
 protected:
  void SetUp() override {
    RegisterI2CChips(SimChipRegistry::Instance());
    SetI2CWriteCycleOverrideUs(300);
    WindowFixture::SetUp();
  }
  bool RealInterface() override { return true; }
  std::string ExtraSettings() override {
    return "InterfaceType=SerixAPI\nCOM1Device=sim\nSimChip=" + Part() + "\nSimChipFile=" +
           dir.File("chips.txt") + "\nI2CBusSpeed=TURBO\n";
  }
  virtual std::string Part() { return "24C256"; }
  // The progress dialog's Abort, pressed once the transfer is under way.
  void AbortAfter(int pumps) {
    gui.OnPendingEvents([this, pumps, n = 0]() mutable {
      if (++n == pumps) app->RequestAbort();
    });
  }
};

TEST_F(Simulated, WriteVerifyAndReadBack) {
  window->SelectDeviceType(k24256);
  for (int i = 0; i < 32768; ++i) Doc().GetBufPtr()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  Doc().SetBufferValid(true);
  const std::vector<uint8_t> written(Doc().GetBufPtr(), Doc().GetBufPtr() + 32768);
  window->SetMessageLevel(kLevelErrorsOnly);
  ASSERT_EQ(window->Ops().DoWrite(kAllMem, true), 0);
  Doc().FillBuffer(0, 0x00, -1);
  ASSERT_EQ(window->Ops().DoRead(kAllMem), 0);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), Doc().GetBufPtr()));
  EXPECT_TRUE(Notices().empty());
  // Progress reached the window's dialog through the broadcast.
  EXPECT_FALSE(face->progressValues.empty());
}

TEST_F(Simulated, AbortStopsALongReadOrWriteAtTheNextReport) {
  window->SelectDeviceType(k24256);
  AbortAfter(20);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_USERABORT);
  // The user's choice: told as information, not logged as a failure.
  EXPECT_EQ(Notices(), Strings{"Aborted by the user"});
  EXPECT_FALSE(gui.Texts().back().error);
  EXPECT_EQ(gui.Texts()[gui.Texts().size() - 2].title, "Log");
  EXPECT_EQ(gui.Texts()[gui.Texts().size() - 2].text, "Aborted by the user");
  EXPECT_TRUE(gui.TextsOf("retry").empty());
  EXPECT_FALSE(face->IsProgressShowing());

  Doc().FillBuffer(0, 0x00, -1);
  gui.ClearTexts();
  AbortAfter(20);
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), E2ERR_USERABORT);
  EXPECT_EQ(Notices(), Strings{"Aborted by the user"});
  gui.OnPendingEvents(nullptr);
  // The abort request was taken by the engine, none is left over.
  EXPECT_EQ(app->TakeAbortRequest(), 0);
}

class EmptySocket : public Simulated {
 protected:
  std::string Part() override { return ""; }
};

TEST_F(EmptySocket, ReadAndWriteGiveTheSameCodeAndMessage) {
  window->SelectDeviceType(k24256);
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_DEVICEMISSING);
  Doc().FillBuffer(0, 0x11, -1);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, false), E2ERR_DEVICEMISSING);
  EXPECT_EQ(gui.TextsOf("retry"), (Strings{"Missing device (-13)", "Missing device (-13)"}));
}

// A fresh chip reads erased; its image saves and loads back like any other.
class BlankChip : public Simulated {
 protected:
  std::string Part() override { return "24C512"; }
};

TEST_F(BlankChip, ErasedImageSavesAsIntelHexAndSRecordAndLoadsBack) {
  constexpr int32_t k24512 = 0x020100;
  window->SelectDeviceType(k24512);
  window->SetMessageLevel(kLevelErrorsOnly);
  ASSERT_EQ(window->Ops().DoRead(kAllMem), 0);
  const std::vector<uint8_t> image(Doc().GetBufPtr(), Doc().GetBufPtr() + kImageBufferSize);
  ASSERT_EQ(image, std::vector<uint8_t>(kImageBufferSize, 0xFF));
  app->SetClearBufferBeforeLoad(true);
  for (int format : {kFileIntel, kFileMotorola}) {
    SCOPED_TRACE(format);
    Doc().SelectFileFormat(format);
    std::string path = dir.File(format == kFileIntel ? "o.hex" : "o.s19");
    ASSERT_EQ(window->Ops().DoSave(kAllMem, path.c_str()), 0);
    Doc().FillBuffer(0, 0x00, 65536);
    ASSERT_EQ(window->Ops().DoOpen(kAllMem, path.c_str()), 0);
    EXPECT_EQ(Doc().GetFileFormat(), format);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), Doc().GetBufPtr()));
  }
  EXPECT_TRUE(Notices().empty());
}

TEST_F(EmptySocket, ReadFailsWithAMessageAndLeavesNoImage) {
  window->SelectDeviceType(k24256);
  int result = window->Ops().DoRead(kAllMem);
  EXPECT_LT(result, 0);
  // One message (a notice, or the retry question answered Abort), never success.
  EXPECT_EQ(gui.TextsOf("retry").size() + Notices().size(), 1u);
  EXPECT_FALSE(Doc().IsBufferValid());
}

}  // namespace simulated_test
}  // namespace ops

namespace ops {
namespace simulated_test {

// Started from the Script menu in another folder, a script finds the files
// it names beside itself and writes beside itself; the working folder is
// the fallback for a load.
TEST_F(Simulated, LoadAndRunResolvesNamesBesideTheScript) {
  namespace fs = std::filesystem;
  const std::string jobs = dir.File("jobs"), elsewhere = dir.File("elsewhere");
  fs::create_directories(jobs);
  fs::create_directories(elsewhere);
  const std::string examples = std::string(KORVANE_SOURCE_DIR) + "/examples/";
  for (const char* f : {"production.e2s", "firmware.hex"}) fs::copy_file(examples + f, jobs + "/" + f);
  WriteText(elsewhere + "/extra.hex", ":0100000042BD\n:00000001FF\n");
  WriteText(jobs + "/extra.e2s", "SELECTDEVICE 24256\nLOAD-DATA extra.hex 16\nLOAD-PROG nowhere.hex\n");

  const fs::path before = fs::current_path();
  fs::current_path(elsewhere);
  gui.QueueFile(jobs + "/production.e2s");
  const int result = window->LoadAndRunScript();
  const Strings first = Notices();
  gui.ClearTexts();
  // A load the script's folder cannot serve comes from the working folder;
  // a name found in neither is refused by the check pass.
  gui.QueueFile(jobs + "/extra.e2s");
  const int extra = window->LoadAndRunScript();
  fs::current_path(before);

  EXPECT_EQ(result, 0) << testing::PrintToString(first);
  EXPECT_TRUE(fs::is_regular_file(jobs + "/readback.e2p"));
  EXPECT_FALSE(fs::exists(elsewhere + "/readback.e2p"));
  EXPECT_EQ(extra, E2ERR_SCRIPT);
  EXPECT_EQ(Notices(), Strings{"Script error at line 3: File not found 'nowhere.hex'"});
}

}  // namespace ops

}  // namespace simulated_test
