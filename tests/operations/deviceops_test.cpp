// Device operations of the command window, through the headless backend
// with queued answers and a scripted driver.
#include <gtest/gtest.h>

#include <regex>

#include "base/errors.h"
#include "fixture.h"

namespace ops {
namespace deviceops_test {

using Strings = std::vector<std::string>;
constexpr int32_t k24256 = 0x020080;
constexpr int32_t kAt90s8515 = 0x030005;

class DeviceOps : public WindowFixture {};

TEST_F(DeviceOps, WriteWithVerifyWritesTheBitsOnlyAfterTheMemoryVerified) {
  struct Case {
    bool verify;
    uint32_t lock;
    Strings calls;
  };
  const Case cases[] = {
      // Both bits zero: memory written and verified, configuration left alone.
      {true, 0, {"Write 3", "Verify 3"}},
      // Lock bits set: written after the memory verify and verified on their own.
      {true, 0x06, {"Write 3", "Verify 3", "Write 4", "Verify 4"}},
      // Without verify the first pass writes everything, configuration included.
      {false, 0x06, {"Write 7"}},
  };
  for (const Case& c : cases) {
    FakeDevice& dev = Fake(k24256);
    ValidImage();
    Doc().SetLockBits(c.lock);
    gui.QueueYesNo(YesNoReply::Yes);
    gui.ClearTexts();
    EXPECT_EQ(window->Ops().DoWrite(kAllMem, c.verify), 0);
    EXPECT_EQ(dev.log, c.calls) << c.verify << " " << c.lock;
    EXPECT_EQ(gui.TextsOf("yesno"),
              Strings{"Are you sure you want to write the device?\nAll previous content will be lost"});
    EXPECT_EQ(Log(), Strings{c.verify ? "Write and verify successful" : "Write successful"});
    EXPECT_TRUE(Notices().empty());
    EXPECT_FALSE(face->IsProgressShowing());
  }
}

TEST_F(DeviceOps, VerifyDifferenceAfterWriteIsWriteFailedWithoutRetry) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  dev.verifies = {0};
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), E2ERR_WRITEFAILED);
  EXPECT_EQ(Notices(), Strings{"Write failed"});
  EXPECT_TRUE(gui.TextsOf("retry").empty());
  // The chip is read once more to find the difference (the fake has none).
  EXPECT_EQ(dev.log, (Strings{"Write 3", "Verify 3", "Read 3"}));
  // Progress showed the two phases.
  EXPECT_EQ(face->progressMessages, (Strings{"Writing...", "Verifying..."}));
  EXPECT_FALSE(bus.open);
}

TEST_F(DeviceOps, VerifyDifferenceBeforeTheBitsLeavesTheBitsAndClosesTheBus) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  Doc().SetFuseBits(0x3F);
  dev.verifies = {0};
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), E2ERR_WRITEFAILED);
  EXPECT_EQ(dev.log, (Strings{"Write 3", "Verify 3", "Read 3"}));
  EXPECT_FALSE(bus.open);
}

TEST_F(DeviceOps, CancelledWriteConfirmationWritesNothing) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  gui.QueueYesNo(YesNoReply::No);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), 0);
  EXPECT_TRUE(dev.log.empty());
}

TEST_F(DeviceOps, EmptyImageIsNothingToWriteOrVerify) {
  FakeDevice& dev = Fake(k24256);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), E2ERR_NOTHINGTOWRITE);
  EXPECT_EQ(window->Ops().DoVerify(kAllMem), E2ERR_NOTHINGTOVERIFY);
  EXPECT_EQ(Notices(), (Strings{"Nothing to write", "Nothing to verify"}));
  EXPECT_TRUE(dev.log.empty());
}

TEST_F(DeviceOps, RetryAndIgnoreOnAMissingDeviceRunTheReadAgain) {
  FakeDevice& dev = Fake(k24256);
  dev.reads = {E2ERR_DEVICEMISSING, E2ERR_DEVICEMISSING, 32768};
  gui.QueueRetry(RetryReply::Retry);
  gui.QueueRetry(RetryReply::Ignore);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), 0);
  EXPECT_EQ(gui.TextsOf("retry"), (Strings{"Missing device (-13)", "Missing device (-13)"}));
  // Only the attempt after Ignore runs with the identity check relaxed.
  EXPECT_EQ(dev.log, (Strings{"Read 7", "Read 7", "Read 7!"}));
  EXPECT_FALSE(app->IgnoreErrors());
  EXPECT_EQ(Log(), (Strings{"Missing device (-13)", "Missing device (-13)", "Read successful\nDevice Size: 32768 bytes"}));
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Doc().IsBufferValid());
  EXPECT_EQ(Doc().GetImageFileName(), nullptr);
  EXPECT_EQ(face->title, "No Name");
}

// A read that fails leaves the window's file name; the image it changed
// is marked changed. The question before it may call the read off.
TEST_F(DeviceOps, FailedReadOverAChangedImageKeepsItsNameAndCancelReadsNothing) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  Doc().SetImageFileName(dir.File("fw.e2p").c_str());
  window->RefreshTitle();
  Doc().SetModified(true);

  gui.QueueYesNo(YesNoReply::Cancel);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), 0);
  EXPECT_TRUE(dev.log.empty());
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Buffer changed. Save it before reading?"});

  struct Case {
    bool clearBeforeRead;
    bool modifiedBefore;
    bool modifiedAfter;
  };
  const Case cases[] = {
      {false, true, true},    // the user's changes stay marked
      {true, false, true},    // the failed read cleared the image: no longer the file's
      {false, false, false},  // nothing touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clearBeforeRead);
    app->SetClearBufferBeforeRead(c.clearBeforeRead);
    Doc().SetModified(c.modifiedBefore);
    dev.reads = {E2ERR_BADDEVICE};
    gui.QueueYesNo(YesNoReply::No);
    gui.QueueRetry(RetryReply::Abort);
    EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_BADDEVICE);
    EXPECT_STREQ(Doc().GetImageFileName(), dir.File("fw.e2p").c_str());
    EXPECT_EQ(face->title, dir.File("fw.e2p"));
    EXPECT_EQ(Doc().IsModified(), c.modifiedAfter);
    EXPECT_EQ(face->status[kStatusSize].back(), c.modifiedAfter ? '*' : ' ');
  }
  app->SetClearBufferBeforeRead(false);
}

TEST_F(DeviceOps, AWriteAcceptedOnIgnoreIsVerifiedOnTheSameTerms) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  window->SetMessageLevel(kLevelErrorsOnly);
  dev.writes = {E2ERR_DEVICEMISSING, 32768};
  gui.QueueRetry(RetryReply::Ignore);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), 0);
  EXPECT_EQ(dev.log, (Strings{"Write 3", "Write 3!", "Verify 3!"}));
  EXPECT_FALSE(app->IgnoreErrors());
}

TEST_F(DeviceOps, AbortAnswerEndsTheRetryLoopWithTheCode) {
  FakeDevice& dev = Fake(k24256);
  dev.reads = {E2ERR_BADDEVICE};
  gui.QueueRetry(RetryReply::Abort);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_BADDEVICE);
  EXPECT_EQ(gui.TextsOf("retry"), Strings{"Bad device, select the correct type (-23)"});
  EXPECT_EQ(dev.log.size(), 1u);
}

// The log tells what happened: the chip chosen, files loaded and saved,
// and how long each command from the menus took.
TEST_F(DeviceOps, LogTellsTheChipTheFilesAndHowLongEachCommandTook) {
  const DeviceMenuRow* row = FindDeviceRowByType(k24256);
  ASSERT_NE(row, nullptr);
  window->WindowCommand(row->id, 0);
  FakeDevice& dev = Fake(k24256);
  dev.reads = {32768};
  window->WindowCommand(kMenuReadAll, 0);
  WriteText(dir.File("fw.hex"), ":0400000001020304F2\n:00000001FF\n");
  window->SetMessageLevel(kLevelErrorsOnly);
  ASSERT_EQ(window->Ops().DoOpen(kAllMem, dir.File("fw.hex").c_str()), 0);
  ASSERT_EQ(window->Ops().DoSave(kAllMem, dir.File("out.hex").c_str()), 0);
  const Strings log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Selected 24256");
  EXPECT_TRUE(std::regex_match(log[1], std::regex("Read successful\nDevice Size: 32768 bytes \\([0-9]+\\.[0-9]+ s\\)")))
      << log[1];
  EXPECT_EQ(log[2], "Loaded " + dir.File("fw.hex") + ": 4 bytes, Intel HEX");
  EXPECT_EQ(log[3], "Saved " + dir.File("out.hex") + ", Intel HEX");
}

TEST_F(DeviceOps, AlertOnAnUnknownChipSaysWhatToCheck) {
  FakeDevice& dev = Fake(k24256);
  dev.reads = {E2ERR_DEVICENOTFOUND};
  gui.QueueRetry(RetryReply::Abort);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_DEVICENOTFOUND);
  const Strings alerts = gui.TextsOf("retry");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Device missing or unknown device (-24)\nCheck that the chip sits in the socket", 0), 0u)
      << alerts[0];
}

TEST_F(DeviceOps, NotRespondingIsAFailureCodeNotSuccess) {
  // A device call that processed nothing shows "Device Not Responding" and
  // comes back negative, so a script stops instead of saving garbage.
  FakeDevice& dev = Fake(k24256);
  dev.reads = {0};
  dev.erases = {0};
  dev.writes = {0};
  ValidImage();
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_NORESPONSE);
  ValidImage();
  EXPECT_EQ(window->Ops().DoErase(kAllMem), E2ERR_NORESPONSE);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, false), E2ERR_NORESPONSE);
  EXPECT_EQ(Notices(), (Strings{"Device Not Responding", "Device Not Responding", "Device Not Responding"}));
}

TEST_F(DeviceOps, DeviceErrorDuringVerifyIsShownOnce) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  dev.verifies = {E2ERR_NOACK, E2ERR_DEVICEMISSING};
  window->SetMessageLevel(kLevelErrorsOnly);
  EXPECT_EQ(window->Ops().DoVerify(kAllMem), E2ERR_NOACK);
  EXPECT_EQ(window->Ops().DoWrite(kAllMem, true), E2ERR_DEVICEMISSING);
  EXPECT_EQ(gui.TextsOf("retry"), Strings{"Missing device (-13)"});
  EXPECT_EQ(Notices(), Strings{"Missing Acknowledge from the device (-12)"});
  EXPECT_EQ(dev.log, (Strings{"Verify 7", "Write 3", "Verify 3"}));
}

TEST_F(DeviceOps, VerifyResults) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  dev.verifies = {1, 0};
  EXPECT_EQ(window->Ops().DoVerify(kProgMem), 0);
  EXPECT_EQ(window->Ops().DoVerify(kProgMem), E2ERR_VERIFYFAILED);
  EXPECT_EQ(Log(), (Strings{"Verify successful", "Verify Failed"}));
  EXPECT_EQ(Notices(), Strings{"Verify Failed"});
}

class ProgramCycle : public WindowFixture {
 protected:
  std::string ExtraSettings() override {
    return "EraseOption=YES\nWriteFlashOption=YES\nReloadOption=NO\nReadFlashOption=NO\n"
           "ReadEEpromOption=NO\nByteSwapOption=NO\nSetIDkeyOption=NO\nReadOscCalibration=NO\n"
           "WriteEEpromOption=NO\nWriteSecurityOption=NO\nVerifyAfterWrite=NO\n";
  }
};

TEST_F(ProgramCycle, ErasesThenWritesAndVerifiesProgramMemory) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoProgram(), 0);
  // One question for the whole cycle; its writes verify whatever
  // VerifyAfterWrite says, and ask nothing more.
  EXPECT_EQ(dev.log, (Strings{"Erase 7", "Write 1", "Verify 1"}));
  EXPECT_EQ(gui.TextsOf("yesno"),
            Strings{"Run the program cycle on the device?\nSteps:\n  Erase\n  Write Program memory (FLASH)"});
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Log().back(), "Program successful");
  EXPECT_EQ(window->GetMessageLevel(), kLevelInteractive);
}

TEST_F(ProgramCycle, StopsAtTheFailingStep) {
  FakeDevice& dev = Fake(k24256);
  ValidImage();
  dev.erases = {E2ERR_NOACK};
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoProgram(), E2ERR_NOACK);
  EXPECT_EQ(dev.log, Strings{"Erase 7"});
  EXPECT_EQ(Notices(), (Strings{"Missing Acknowledge from the device (-12)", "Program Failed (-12)"}));
  EXPECT_EQ(window->GetMessageLevel(), kLevelInteractive);
}

class FullProgramCycle : public WindowFixture {
 protected:
  std::string ExtraSettings() override {
    return "EraseOption=YES\nWriteFlashOption=YES\nReloadOption=YES\nReadFlashOption=YES\n"
           "ReadEEpromOption=YES\nByteSwapOption=YES\nSetIDkeyOption=YES\nReadOscCalibration=YES\n"
           "WriteEEpromOption=YES\nWriteSecurityOption=YES\nSerialNumberVal=0x77\nSerialNumberAddr=0x20\n";
  }
};

TEST_F(FullProgramCycle, RunsTheStepsInOptionOrder) {
  FakeDevice& dev = Fake(kAt90s8515);
  WriteText(dir.File("p.hex"), ":0400000001020304F2\n:00000001FF\n");
  ASSERT_EQ(window->Ops().DoOpen(kProgMem, dir.File("p.hex").c_str()), 0);
  dev.lockValue = 0x06;
  dev.calibrations = {0x5A};
  Doc().SetLockBits(0x06);
  gui.ClearTexts();
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->Ops().DoProgram(), 0);
  EXPECT_EQ(dev.log, (Strings{"Read 1", "Read 2", "ReadCal 0", "Erase 7", "Write 1", "Verify 1", "Write 2",
                              "Verify 2", "WriteFuse 0", "WriteLock 6"}));
  // Reloaded, then the bytes swapped; the serial number and the calibration byte stamped.
  const uint8_t* b = Doc().GetBufPtr();
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_EQ(b[2], 0x04);
  EXPECT_EQ(b[3], 0x03);
  EXPECT_EQ(b[0x20], 0x77);
  EXPECT_EQ(app->GetSerialNumberVal(), 0x78u);
  EXPECT_EQ(gui.TextsOf("yesno").size(), 1u);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Log().back(), "Program successful");
}

class SerialNumber : public WindowFixture {};

TEST_F(SerialNumber, StampsTheConfiguredBytesInEitherOrder) {
  struct Case {
    const char* value;
    const char* address;
    int size;
    const char* format;
    const char* autoInc;
    int result;
    std::vector<int> bytes;  // at address 0x10..0x14
    uint32_t next;
    const char* notice;  // beginning of the failure notice
  };
  const std::vector<int> untouched = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {"0x12345", "0x10", 3, "BIGENDIAN", "YES", 0, {0x01, 0x23, 0x45, 0xFF, 0xFF}, 0x12346, nullptr},
      {"0x12345", "0x10", 3, "LITTLEENDIAN", "YES", 0, {0x45, 0x23, 0x01, 0xFF, 0xFF}, 0x12346, nullptr},
      {"0xA1B2C3D4", "0x10", 4, "BIGENDIAN", "NO", 0, {0xA1, 0xB2, 0xC3, 0xD4, 0xFF}, 0xA1B2C3D4, nullptr},
      // The last number can be stamped as long as nothing has to follow it.
      {"0xFFFFFFFF", "0x10", 2, "LITTLEENDIAN", "NO", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, nullptr},
      // Sizes outside 1..4 are refused.
      {"0x12345", "0x10", 0, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberSize=0"},
      {"0x12345", "0x10", 5, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberSize=5"},
      // The increment would wrap to 0: nothing is stamped twice.
      {"0xFFFFFFFF", "0x10", 2, "LITTLEENDIAN", "YES", E2ERR_BADPARAM, untouched, 0xFFFFFFFF,
       "Serial number not stamped: serial number 0xFFFFFFFF is the last one"},
      // Past the end of the 32 KiB chip, and far past the end of any buffer:
      // no half stamp, no number used up.
      {"0x12345", "0x7FFE", 4, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberAddr=0x7FFE with 4 bytes"},
      {"0x12345", "0x7FFFFFFD", 4, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberAddr=0x7FFFFFFD"},
      {"0x12345", "-4", 4, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberAddr=-4 is not a whole number from 0x00 to 0x7FFFFFFF"},
      {"0x12345", "0x10zz", 4, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0x12345,
       "Serial number not stamped: SerialNumberAddr=0x10zz is not a whole number"},
      // A damaged number is named, never read as 0 or a part of it (the
      // getter answers the default, the stamp refuses).
      {"0x12G", "0x10", 2, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0,
       "Serial number not stamped: SerialNumberVal=0x12G is not a whole number from 0x00 to 0xFFFFFFFF"},
      {"0x100000000", "0x10", 2, "BIGENDIAN", "YES", E2ERR_BADPARAM, untouched, 0,
       "Serial number not stamped: SerialNumberVal=0x100000000 is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.address + " " + std::to_string(c.size));
    Fake(k24256);
    Doc().FillBuffer(0, 0xFF, -1);
    gui.ClearTexts();
    app->SetValue("SerialNumberVal", c.value);
    app->SetValue("SerialNumberAddr", c.address);
    app->SetValue("SerialNumberSize", std::to_string(c.size).c_str());
    app->SetValue("SerialNumberType", "PROG");
    app->SetValue("SerialNumberFormat", c.format);
    app->SetValue("SerialNumAutoIncrement", c.autoInc);
    EXPECT_EQ(window->Ops().DoSerialNumber(), c.result);
    std::vector<int> bytes(Doc().GetBufPtr() + 0x10, Doc().GetBufPtr() + 0x15);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(app->GetSerialNumberVal(), c.next);
    EXPECT_FALSE(Doc().IsModified());
    if (c.notice) {
      ASSERT_EQ(Notices().size(), 1u);
      EXPECT_EQ(Notices()[0].rfind(c.notice, 0), 0u) << Notices()[0];
    } else {
      EXPECT_TRUE(Notices().empty());
    }
  }
}

TEST_F(SerialNumber, DataMemoryAddressIsRelativeToTheSplit) {
  Fake(kAt90s8515);  // program memory 8192 bytes
  Doc().FillBuffer(0, 0xFF, -1);
  app->SetValue("SerialNumberVal", "0x0102");
  app->SetValue("SerialNumberAddr", "4");
  app->SetValue("SerialNumberSize", "2");
  app->SetValue("SerialNumberType", "DATA");
  EXPECT_EQ(window->Ops().DoSerialNumber(), 0);
  EXPECT_EQ(Doc().GetBufPtr()[8192 + 4], 0x01);
  EXPECT_EQ(Doc().GetBufPtr()[8192 + 5], 0x02);
}

class Bits : public WindowFixture {};

TEST_F(Bits, At90s2333WritesLockBeforeFuseOthersFuseFirst) {
  struct Case { int32_t type; Strings calls; };
  const Case cases[] = {
      {0x3000C, {"WriteLock 6", "WriteFuse 31"}},
      {0x3000D, {"WriteLock 6", "WriteFuse 31"}},
      {kAt90s8515, {"WriteFuse 31", "WriteLock 6"}},
  };
  for (const Case& c : cases) {
    FakeDevice& dev = Fake(c.type);
    Doc().SetLockBits(6);
    Doc().SetFuseBits(31);
    EXPECT_EQ(window->Ops().DoWriteBits(), 0);
    EXPECT_EQ(dev.log, c.calls);
  }
}

TEST_F(Bits, FailingBitWriteOffersNoRetryAndStopsTheOther) {
  FakeDevice& dev = Fake(kAt90s8515);
  dev.bitResults = {E2ERR_WRITEERROR};
  EXPECT_EQ(window->Ops().DoWriteBits(), E2ERR_WRITEERROR);
  EXPECT_EQ(dev.log, Strings{"WriteFuse 0"});
  EXPECT_EQ(Notices(), Strings{"Write error (-21)"});
}

TEST_F(Bits, UnknownCodeShowsTheFallbackText) {
  FakeDevice& dev = Fake(kAt90s8515);
  dev.bitResults = {-1};
  EXPECT_EQ(window->Ops().DoReadLock(), -1);
  EXPECT_EQ(Notices(), Strings{"Security bits read failed"});
}

TEST_F(Bits, EditBitsStoresWritesAndRereads) {
  FakeDevice& dev = Fake(kAt90s8515);
  dev.lockValue = 0x02;
  dev.fuseValue = 0x21;
  std::vector<std::pair<uint32_t, uint32_t>> shown;
  std::deque<int> answers = {3, 2};
  e2CmdWindow::SetBitsDialog([&](GuiBackend&, int32_t type, uint32_t& lock, uint32_t& fuse) {
    EXPECT_EQ(type, kAt90s8515);
    shown.emplace_back(lock, fuse);
    int a = answers.front();
    answers.pop_front();
    if (a == 2) { lock = 0x04; fuse = 0x01; }
    return a;
  });
  gui.QueueYesNo(YesNoReply::Yes);
  EXPECT_EQ(window->DoEditBits(), 0);
  e2CmdWindow::SetBitsDialog(nullptr);
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Write the security and configuration bits to the device?"});
  EXPECT_EQ(Log().back(), "Security and configuration bits written");
  // The read answer reopened the dialog with the chip's values.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], std::make_pair(0x02u, 0x21u));
  EXPECT_EQ(Doc().GetLockBits(), 0x04u);
  EXPECT_EQ(Doc().GetFuseBits(), 0x01u);
  EXPECT_EQ(dev.log, (Strings{"ReadLock 0", "ReadFuse 0", "WriteFuse 1", "WriteLock 4"}));
}

// No to the write question brings the dialog back with the edited bits; the
// document and the chip keep theirs until the user says what to do. The
// question warns of a clock source the chip may not get.
TEST_F(Bits, NoToWritingReopensTheDialogWithTheEditedBits) {
  FakeDevice& dev = Fake(0x03001A);  // ATmega8
  Doc().SetLockBits(0);
  Doc().SetFuseBits(0x261E);  // as shipped: high D9, low E1 (internal RC 1 MHz)
  std::vector<std::pair<uint32_t, uint32_t>> shown;
  std::deque<int> answers = {2, 0};
  e2CmdWindow::SetBitsDialog([&](GuiBackend&, int32_t, uint32_t& lock, uint32_t& fuse) {
    shown.emplace_back(lock, fuse);
    const int a = answers.front();
    answers.pop_front();
    if (a == 2) { lock = 0x03; fuse = 0x2611; }  // low EE: CKSEL 1110, an external crystal
    return a;
  });
  gui.QueueYesNo(YesNoReply::No);
  EXPECT_EQ(window->DoEditBits(), 0);
  e2CmdWindow::SetBitsDialog(nullptr);
  ASSERT_EQ(gui.TextsOf("yesno").size(), 1u);
  EXPECT_NE(gui.TextsOf("yesno")[0].find("CKSEL = 1110 (external crystal or ceramic resonator): without it "
                                         "the chip stops answering"),
            std::string::npos)
      << gui.TextsOf("yesno")[0];
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], std::make_pair(0x03u, 0x2611u));
  // Cancelled the second time: nothing stored, nothing written.
  EXPECT_EQ(Doc().GetLockBits(), 0x00u);
  EXPECT_EQ(Doc().GetFuseBits(), 0x261Eu);
  EXPECT_TRUE(dev.log.empty());
}

TEST_F(Bits, WithoutABitsDialogTheMenuEntryAndButtonSayNotSupported) {
  FakeDevice& dev = Fake(kAt90s8515);
  e2CmdWindow::SetBitsDialog(nullptr);
  window->WindowCommand(kMenuBits, 0);
  window->WindowCommand(kToolBits, 0);
  EXPECT_EQ(Notices(), (Strings{"Operation not supported", "Operation not supported"}));
  EXPECT_TRUE(dev.log.empty());
}

class Calibration : public WindowFixture {};

TEST_F(Calibration, StoresOneByteWhateverTheSizeAndRefusesBadPlaces) {
  FakeDevice& dev = Fake(k24256);
  Doc().FillBuffer(0, 0xFF, -1);
  app->SetOscCalibrationAddress(0x20, 4, false);
  EXPECT_EQ(window->Ops().DoReadCalibration(0), 0);
  EXPECT_EQ(Doc().GetBufPtr()[0x20], 0x5A);
  EXPECT_EQ(Doc().GetBufPtr()[0x21], 0xFF);
  EXPECT_EQ(Log(), Strings{"Read Osc.Calibration Byte successful: 0x5A (90)"});

  // An address past the buffer is bad parameters, offered for retry, and
  // found before the chip is read; the largest one must not wrap around.
  for (int address : {kImageBufferSize, 0x7FFFFFFF}) {
    app->SetOscCalibrationAddress(address, 4, false);
    gui.ClearTexts();
    EXPECT_EQ(window->Ops().DoReadCalibration(0), E2ERR_BADPARAM) << address;
    EXPECT_EQ(gui.TextsOf("retry"), Strings{"Bad parameters"});
  }
  EXPECT_EQ(dev.log.size(), 1u);
}

class Utilities : public WindowFixture {};

// The fill reaches no byte beyond the device, refuses a field that holds no
// number, and asks before it overwrites data; clear asks too.
TEST_F(Utilities, FillStaysOnTheDeviceAndAsksBeforeOverwriting) {
  Fake(0x020080);  // 24256: 32 KiB
  auto fill = [this](const char* from, const char* to, const char* value, bool* keptOpen = nullptr) {
    gui.QueueDialog([=](DialogModel& d) {
      d.SetText(1005, from);
      d.SetText(1006, to);
      d.SetText(1007, value);
      if (keptOpen) *keptOpen = !d.onEvent(d, kOkId, 0) && d.Find(1007)->invalid;
      return kOkId;
    });
    return window->DoFillBuffer();
  };
  fill("0x7FF0", "0xFFFF", "0x00");
  EXPECT_EQ(Doc().GetBufPtr()[0x7FFF], 0x00);
  EXPECT_EQ(Doc().GetBufPtr()[0x8000], 0xFF);
  EXPECT_EQ(e2CmdWindow::SharedFillValues().to, 0x7FFF);

  // "zz" is no byte: OK keeps the dialog open with the field marked; nothing is filled.
  bool keptOpen = false;
  fill("0", "0x0F", "zz", &keptOpen);
  EXPECT_TRUE(keptOpen);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0xFF);

  // Over data: asked first, No keeps the data.
  gui.ClearTexts();
  gui.QueueYesNo(YesNoReply::No);
  fill("0x7FF8", "0x7FFF", "0x11");
  EXPECT_EQ(gui.TextsOf("yesno"), Strings{"Fill 0x7FF8 - 0x7FFF with 0x11?\nThe data in that range will be overwritten"});
  EXPECT_EQ(Doc().GetBufPtr()[0x7FF8], 0x00);

  // Clear asks as well.
  gui.QueueYesNo(YesNoReply::No);
  window->WindowCommand(kMenuClearBuffer, 0);
  EXPECT_EQ(Doc().GetBufPtr()[0x7FF8], 0x00);
  gui.QueueYesNo(YesNoReply::Yes);
  window->WindowCommand(kMenuClearBuffer, 0);
  EXPECT_EQ(Doc().GetBufPtr()[0x7FF8], 0xFF);
  e2CmdWindow::SharedFillValues() = FillValues{};
}

// A stored size that is no size is named before the dialog opens, which
// shows the default, never 0 or a wrapped -1.
TEST_F(Utilities, SerialNumberConfigNamesAStoredValueItMayNotUse) {
  for (const char* size : {"zz", "-1"}) {
    app->SetValue("SerialNumberSize", size);
    gui.ClearTexts();
    std::string shown;
    gui.QueueDialog([&shown](DialogModel& d) {
      shown = d.Find(1011)->text;
      return kCancelId;
    });
    window->WindowCommand(kMenuSerialNumberConfig, 0);
    EXPECT_EQ(shown, "1") << size;
    EXPECT_EQ(Notices(), Strings{"Settings: SerialNumberSize=" + std::string(size) +
                                 " is not a whole number from 1 to 4 bytes.\nThe dialog shows the default in its place."});
  }
}

TEST_F(Utilities, SerialNumberConfigRefusesAnAddressThatIsNoNumber) {
  app->SetSerialNumAddress(0x10, 2, false);
  gui.QueueDialog([](DialogModel& d) {
    d.SetText(1008, "zzz");
    EXPECT_FALSE(d.onEvent(d, kOkId, 0));
    EXPECT_TRUE(d.Find(1008)->invalid);
    EXPECT_FALSE(d.Find(1014)->invalid);
    return kOkId;
  });
  window->WindowCommand(kMenuSerialNumberConfig, 0);
  int address = 0, size = 0;
  bool data = true;
  app->GetSerialNumAddress(address, size, data);
  EXPECT_EQ(address, 0x10);  // nothing stored
  EXPECT_EQ(size, 2);
}

TEST_F(DeviceOps, EmptyProgramCycleSaysSoAndFails) {
  FakeDevice& dev = Fake(k24256);
  app->SetProgramOptions(0);
  EXPECT_EQ(window->Ops().DoProgram(), E2ERR_NOTHINGTOWRITE);
  EXPECT_EQ(Notices(), Strings{"The program cycle has no steps\nChoose them in Command > Program Options..."});
  EXPECT_TRUE(dev.log.empty());
}

TEST_F(Utilities, FillByteSwapAndDoubleBank) {
  Fake(0x010001);  // 2402: one block of 256
  EXPECT_EQ(window->Ops().DoByteSwap(), E2ERR_BUFFEREMPTY);
  EXPECT_EQ(window->DoDoubleBank(), 0);
  EXPECT_EQ(Notices(), (Strings{"Buffer empty", "Buffer empty"}));

  // The fill dialog: end below start is refused and not remembered.
  gui.QueueDialog([](DialogModel& d) {
    d.SetText(1005, "0x20");
    d.SetText(1006, "0x10");
    d.SetText(1007, "0");
    return kOkId;
  });
  window->DoFillBuffer();
  EXPECT_EQ(Notices().back(), "Bad parameters");
  EXPECT_EQ(e2CmdWindow::SharedFillValues().to, 0xFFFF);
  EXPECT_FALSE(Doc().IsBufferValid());

  gui.QueueDialog([](DialogModel& d) {
    d.SetText(1005, "0x10");
    d.SetText(1006, "0x1F");
    d.SetText(1007, "0x00");
    return kOkId;
  });
  window->DoFillBuffer();
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(Doc().GetBufPtr()[0x0F], 0xFF);
  EXPECT_EQ(Doc().GetBufPtr()[0x10], 0x00);
  EXPECT_EQ(Doc().GetBufPtr()[0x1F], 0x00);
  EXPECT_EQ(Doc().GetBufPtr()[0x20], 0xFF);
  EXPECT_EQ(e2CmdWindow::SharedFillValues().from, 0x10);

  Doc().GetBufPtr()[0] = 0x12;
  Doc().GetBufPtr()[1] = 0x34;
  EXPECT_EQ(window->Ops().DoByteSwap(), 0);
  EXPECT_EQ(Doc().GetBufPtr()[0], 0x34);

  // 2402 doubled is the 2404.
  EXPECT_EQ(window->DoDoubleBank(), 0);
  EXPECT_EQ(Doc().GetDeviceType(), 0x010002);
  EXPECT_EQ(Doc().GetBufPtr()[256], 0x34);
  EXPECT_EQ(face->status[kStatusDevice], "2404");
  e2CmdWindow::SharedFillValues() = FillValues{};
}

}  // namespace ops

}  // namespace deviceops_test
