// Device operations of the document: the bus session around every driver
// call, what a read changes, the bit operations, and the paths that must
// answer "not supported" instead of reaching a missing engine or driver.
#include "catalogue/catalogue.h"
#include "docfixture.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace device_ops_test {

using DeviceOpsTest = DocFixture;

// A board that only records the programmer's supply switching.
class PowerRecordingInterface : public BusInterface {
 public:
  explicit PowerRecordingInterface(CallLog* log) : log(log) {}
  int SetTargetPower(int on) override {
    log->Add("power" + std::to_string(on));
    return 0;
  }
  int OpenPort(int) override { return 0; }
  void ClosePort() override {}
  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return 0; }
  int ReadClockLine() override { return 0; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 0; }
  int ClockDataLow() override { return 0; }
  CallLog* log;
};

TEST_F(DeviceOpsTest, ReadRunsInsideOneBusSessionWithItsDelays) {
  app->InstallInterface(app->GetInterfaceType(), std::make_unique<PowerRecordingInterface>(&log));
  app->SetPowerUpDelay(30);
  FakeDevice* drv = InstallFake(kDrvE24xx, 256);
  drv->readResult = 253;
  doc->SetImageFileName("/tmp/old.e2p");

  EXPECT_EQ(doc->ReadDevice(kAllMem).count, 253);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"open", "power1", "reset", "drv.read 1 7", "power0", "close"}));
  // Power-up wait before the reset, the 5 ms wait before switching off.
  EXPECT_GE(log.MsBetween("power1", "reset"), 30.0);
  EXPECT_GE(log.MsBetween("drv.read 1 7", "power0"), 5.0);
  EXPECT_EQ(app->GetCurrentBus(), busArray[0]);

  EXPECT_TRUE(doc->IsBufferValid());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetImageFileName(), nullptr);
}

TEST_F(DeviceOpsTest, KeepOpenSpansOperationsAndAFailureClosesAtOnce) {
  FakeDevice* drv = InstallFake(kDrvE24xx, 256);
  doc->SetDeviceType(kFamilyE24xx, 0x01);  // a fixed type: no probe
  EXPECT_EQ(doc->ReadDevice(kAllMem, true, true).count, 1);
  EXPECT_EQ(doc->WriteDevice(kAllMem, false, true).count, 1);
  EXPECT_EQ(doc->VerifyDevice(kAllMem, false, false).Code(), E2ERR_OK);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "reset", "drv.read 0 7", "drv.write 0 7",
                                                 "drv.verify 7", "close"}));

  log.Clear();
  drv->writeResult = E2ERR_NOACK;
  EXPECT_EQ(doc->WriteDevice(kProgMem, true, true).result.Code(), E2ERR_NOACK);
  EXPECT_EQ(log.calls.back(), "close");

  log.Clear();
  drv->verifyResult = 0;  // different: not an error, the bus may stay open
  EXPECT_EQ(doc->VerifyDevice(kAllMem, true, true).Code(), E2ERR_VERIFYFAILED);
  EXPECT_EQ(log.calls.back(), "drv.verify 7");
}

TEST_F(DeviceOpsTest, FailedOpenReturnsAtOnceAndCostsNothing) {
  InstallFake(kDrvE24xx, 256);
  doc->SetDeviceType(kFamilyE24xx, 0x01);
  app->SetClearBufferBeforeRead(true);
  doc->FillBuffer(0, 0x11, -1);
  buses[0]->openResult = E2ERR_PORTNOTAVAILABLE;

  EXPECT_EQ(doc->ReadDevice(kAllMem).result.Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->WriteDevice(kAllMem).result.Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->VerifyDevice(kAllMem).Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->EraseDevice(kAllMem).result.Code(), E2ERR_PORTNOTAVAILABLE);
  for (const std::string& c : log.calls) EXPECT_EQ(c.rfind("drv.", 0), std::string::npos) << c;
  EXPECT_EQ(doc->GetBufPtr()[0], 0x11);
}

// What failed says why on its own result, and only there: a later failure
// that gave no reason shows none, and a driver that did nothing is -27.
TEST_F(DeviceOpsTest, EachFailureCarriesItsOwnReasonAndNothingDoneIsNoResponse) {
  FakeDevice* drv = InstallFake(kDrvE24xx, 256);
  doc->SetDeviceType(kFamilyE24xx, 0x01);
  buses[0]->openResult = E2ERR_PORTNOTAVAILABLE;
  buses[0]->openReason = "/dev/ttyS9: Permission denied";
  const Counted refused = doc->ReadDevice(kAllMem);
  EXPECT_EQ(refused.result.Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(refused.result.Reason(), "/dev/ttyS9: Permission denied");
  EXPECT_EQ(refused.count, 0);

  buses[0]->openResult = 0;
  drv->writeResult = E2ERR_NOACK;
  const Counted unanswered = doc->WriteDevice(kAllMem);
  EXPECT_EQ(unanswered.result.Code(), E2ERR_NOACK);
  EXPECT_EQ(unanswered.result.Reason(), "");

  drv->readResult = 0;
  drv->writeResult = 0;
  drv->eraseResult = 0;
  EXPECT_EQ(doc->ReadDevice(kAllMem).result.Code(), E2ERR_NORESPONSE);
  EXPECT_EQ(doc->WriteDevice(kAllMem).result.Code(), E2ERR_NORESPONSE);
  EXPECT_EQ(doc->EraseDevice(kAllMem).result.Code(), E2ERR_NORESPONSE);
  // What nothing read leaves is no image to save.
  EXPECT_FALSE(doc->IsBufferValid());
}

struct ClearOnReadCase {
  bool setting;
  int type;
  uint8_t prog, data, beyond;  // contents after the read
};

TEST_F(DeviceOpsTest, ClearBeforeReadClearsOnlyTheMemoryBeingRead) {
  InstallFake(kDrvAt90sxx);
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);  // 2048 program + 128 data
  const ClearOnReadCase cases[] = {
      {true, kDataMem, 0x11, 0xFF, 0x11},
      {true, kProgMem, 0xFF, 0x11, 0x11},
      {true, kAllMem, 0xFF, 0xFF, 0xFF},
      {false, kAllMem, 0x11, 0x11, 0x11},
  };
  for (const ClearOnReadCase& c : cases) {
    SCOPED_TRACE(c.type);
    app->SetClearBufferBeforeRead(c.setting);
    doc->FillBuffer(0, 0x11, -1);
    ASSERT_EQ(doc->ReadDevice(c.type).count, 1);
    EXPECT_EQ(doc->GetBufPtr()[0], c.prog);
    EXPECT_EQ(doc->GetBufPtr()[2047], c.prog);
    EXPECT_EQ(doc->GetBufPtr()[2048], c.data);
    EXPECT_EQ(doc->GetBufPtr()[2175], c.data);
    EXPECT_EQ(doc->GetBufPtr()[2176], c.beyond);
  }
}

TEST_F(DeviceOpsTest, ReadTakesTheGeometryTheDriverFound) {
  FakeDevice* drv = InstallFake(kDrvE24xx2, 256);
  doc->SetDeviceType(kFamilyE24xx2, 0x80);
  drv->onRead = [&] {
    drv->SetBlockSize(32768);
    drv->SetBlockCount(1);
  };
  ASSERT_EQ(doc->ReadDevice(kAllMem).count, 1);
  EXPECT_EQ(doc->GetBlockSize(), 32768);
  EXPECT_EQ(doc->GetSize(), 32768);

  // A failed read leaves the document's block size as it was.
  drv->readResult = E2ERR_NOACK;
  drv->onRead = [&] { drv->SetBlockSize(512); };
  EXPECT_EQ(doc->ReadDevice(kAllMem).result.Code(), E2ERR_NOACK);
  EXPECT_EQ(doc->GetBlockSize(), 32768);

  // A job whose probe regrouped the blocks before it failed leaves the
  // image its size; a port lost in the middle of a read leaves its bytes.
  drv->SetBlockSize(32768);
  doc->GetBufPtr()[300] = 0x5A;
  auto regroup = [&] {
    drv->SetBlockSize(256);
    drv->SetBlockCount(128);
  };
  drv->onRead = [&] {
    regroup();
    doc->GetBufPtr()[300] = 0x00;
  };
  drv->readResult = E2ERR_PORTNOTAVAILABLE;
  EXPECT_EQ(doc->ReadDevice(kAllMem).result.Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->GetSize(), 32768);
  EXPECT_EQ(doc->GetBufPtr()[300], 0x5A);
  drv->onWrite = regroup;
  drv->writeResult = E2ERR_PORTNOTAVAILABLE;
  EXPECT_EQ(doc->WriteDevice(kAllMem).result.Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->GetSize(), 32768);
  EXPECT_EQ(drv->GetSize(), 32768) << "the driver's geometry went back with the document's";
}

TEST_F(DeviceOpsTest, LockAndFuseReadsStoreOnlyWhatSucceeded) {
  FakeDevice* drv = InstallFake(kDrvAt90sxx);
  doc->SetDeviceType(kFamilyAt90sxx, 0x03);
  drv->chipLock = 0x5A;
  uint32_t value = 99;
  EXPECT_EQ(doc->ReadLockBits(value).Value(), 0);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(doc->GetLockBits(), 0x5Au);

  drv->chipLock = 0x33;
  drv->bitResult = E2ERR_NOACK;
  EXPECT_EQ(doc->ReadLockBits(value).Code(), E2ERR_NOACK);
  EXPECT_EQ(doc->GetLockBits(), 0x5Au);

  drv->bitResult = 0;
  log.Clear();
  EXPECT_EQ(doc->WriteLockBits(0x01, true).Value(), 0);
  EXPECT_EQ(drv->chipLock, 0x5Au);
  EXPECT_EQ(doc->WriteLockBits(0x01, false).Value(), 0);
  EXPECT_EQ(drv->chipLock, 0x01u);
  // Every session first closes the engine of the one before.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"close", "open", "reset", "drv.lockwrite 90", "close",
                                                 "close", "open", "reset", "drv.lockwrite 1", "close"}));
}

TEST_F(DeviceOpsTest, ConfigRegisterWriteIsReadBack) {
  FakeDevice* drv = InstallFake(kDrvE24xx2, 256);
  doc->SetDeviceType(kFamilyE24xx2, 0x20);
  EXPECT_EQ(doc->WriteConfigRegister(5, false).Value(), 0);
  EXPECT_EQ(drv->chipConfig, 5u);
  EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "open"), 2);

  drv->configReadFlip = 1;
  EXPECT_EQ(doc->WriteConfigRegister(6, false).Code(), E2ERR_WRITEERROR);

  drv->configReadFlip = 0;
  uint32_t value = 0;
  EXPECT_EQ(doc->ReadConfigRegister(value).Value(), 0);
  EXPECT_EQ(value, 6u);
  EXPECT_EQ(doc->GetFuseBits(), 6u);
}

TEST_F(DeviceOpsTest, BankRollOverDetection) {
  FakeDevice* drv = InstallFake(kDrvE24xx, 256);
  EXPECT_EQ(doc->DetectBankRollOver(1), 2);
  EXPECT_EQ(doc->GetBankRollOver(), 2);
  EXPECT_NE(log.Find("drv.rollover 1"), -1);

  // A bus that does not open detects nothing and says so.
  drv->rollOver = 1;
  buses[0]->openResult = E2ERR_PORTNOTAVAILABLE;
  EXPECT_EQ(doc->DetectBankRollOver(0), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(doc->GetBankRollOver(), 2);
}

TEST_F(DeviceOpsTest, PlaceholderDriversAnswerNotSupported) {
  doc->InstallDriver(kDrvPic168xx, std::make_unique<NotSupportedDevice>(doc.get(), busArray[15], 1));
  doc->SetDeviceType(kFamilyPic168xx, 0x01);
  uint32_t v = 7;
  EXPECT_EQ(doc->ReadDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(doc->WriteDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(doc->VerifyDevice(kAllMem).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(doc->EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(doc->ReadLockBits(v).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(doc->WriteFuseBits(v, false).Code(), E2ERR_NOTSUPPORTED);
  int byte = 0;
  EXPECT_EQ(doc->ReadOscCalibration(0, byte).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_FALSE(doc->IsBufferValid());
  EXPECT_EQ(log.calls.back(), "close");
}

TEST_F(DeviceOpsTest, MissingEnginesAnswerNotSupportedWithoutTouchingABus) {
  e2AppWinInfo bare(nullptr, nullptr);
  uint32_t v = 0;
  EXPECT_EQ(bare.ReadDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.WriteDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.VerifyDevice(kAllMem).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.ReadLockBits(v).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.WriteConfigRegister(v, true).Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.DetectBankRollOver(0), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bare.ResetDevice().Code(), E2ERR_NOTSUPPORTED);

  // An AVR type whose engine slot is empty must not run on the last engine.
  std::array<BusIO*, kBusCount> partial = busArray;
  partial[kBusAtMega] = nullptr;
  RecordingServices partialServices(*app, partial.data());
  e2AppWinInfo avr(nullptr, &partialServices);
  avr.InstallDriver(kDrvAt90sxx, std::make_unique<FakeDevice>(&avr, busArray[1], &log));
  avr.SetDeviceType(kFamilyAt90sxx, 0x1A);
  log.Clear();
  EXPECT_EQ(avr.ReadDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(DeviceOpsTest, ResetDeviceOpensAndClosesTheBus) {
  EXPECT_EQ(doc->ResetDevice().Value(), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "reset", "close"}));
}

}  // namespace device_ops_test
