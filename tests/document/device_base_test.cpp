// The driver base (its defaults and the program/data building blocks) and
// the driver table, checked against the catalogue it must agree with.
#include "bus/busengines.h"
#include "catalogue/catalogue.h"
#include "docfixture.h"
#include "base/errors.h"

namespace device_base_test {

// The base's own behaviour: only the three slots every driver must define.
class BaseDevice : public Device {
 public:
  using Device::Device;
  int Read(int, int) override { return 1; }
  int Write(int, int) override { return 1; }
  int Verify(int) override { return 1; }
  int Probe(int probe) override { return probeResult; }
  int probeResult = 0;
};

class DeviceBaseTest : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    doc->SetDeviceType(kFamilyAt90sxx, 0x1A);  // ATmega8: 8192 program + 512 data
    bus = buses[kBusAtMega].get();
    dev = std::make_unique<BaseDevice>(doc.get(), bus, 1);
    scratch.assign(8704, 0);
    doc->FillBuffer(0, 0xFF, -1);
  }
  RecordingBus* bus = nullptr;
  std::unique_ptr<BaseDevice> dev;
  std::vector<uint8_t> scratch;
};

TEST_F(DeviceBaseTest, VerifyProgReadsOnlyUpToTheProgrammedAddress) {
  for (int i = 0; i < 300; ++i) doc->GetBufPtr()[i] = bus->chipProg[i] = static_cast<uint8_t>(i);
  // Beyond the programmed part the chip holds something the verify must not read.
  bus->chipProg[300] = 0x00;
  app->RaiseProgrammedAddress(299);

  EXPECT_EQ(dev->VerifyProg(scratch.data()), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"read0:300"}));
  EXPECT_EQ(app->GetProgrammedAddress(), 0);

  EXPECT_EQ(dev->VerifyProg(scratch.data()), 1);
  EXPECT_EQ(log.calls.back(), "read0:8192");
}

TEST_F(DeviceBaseTest, VerifyProgReadsEverythingForAnUnusableRecord) {
  for (int recorded : {0, 8192, 9000}) {
    SCOPED_TRACE(recorded);
    app->ClearProgrammedAddress();
    app->RaiseProgrammedAddress(recorded);
    log.Clear();
    EXPECT_EQ(dev->VerifyProg(scratch.data()), 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"read0:8192"}));
    EXPECT_EQ(app->GetProgrammedAddress(), recorded);
  }
}

struct TransferCase {
  const char* what;
  int answer;  // the engine's count (0: all)
  int prog, data, verifyProg, verifyData;
};

TEST_F(DeviceBaseTest, TransferResults) {
  const TransferCase cases[] = {
      {"complete", 0, 8192, 512, 0, 0},
      {"short count is an abort", 100, E2ERR_USERABORT, E2ERR_USERABORT, E2ERR_USERABORT, E2ERR_USERABORT},
      {"engine error passes", E2ERR_NOACK, E2ERR_NOACK, E2ERR_NOACK, E2ERR_NOACK, E2ERR_NOACK},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    bus->blockAnswer = c.answer;
    log.Clear();
    EXPECT_EQ(dev->ReadProg(), c.prog);
    EXPECT_EQ(dev->ReadData(), c.data);
    EXPECT_EQ(dev->WriteProg(), c.prog);
    EXPECT_EQ(dev->WriteData(), c.data);
    EXPECT_EQ(dev->VerifyProg(scratch.data()), c.verifyProg);
    EXPECT_EQ(dev->VerifyData(scratch.data()), c.verifyData);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"read0:8192", "read1:512", "write0:8192", "write1:512",
                                                   "read0:8192", "read1:512"}));
  }
}

TEST_F(DeviceBaseTest, VerifyDataComparesTheDataMemory) {
  bus->chipData[10] = 0x00;
  EXPECT_EQ(dev->VerifyData(scratch.data()), 1);
  doc->GetBufPtr()[8192 + 10] = 0x00;
  EXPECT_EQ(dev->VerifyData(scratch.data()), 0);
}

TEST_F(DeviceBaseTest, ReadDataLandsAfterTheSplit) {
  bus->chipData[0] = 0x12;
  EXPECT_EQ(dev->ReadData(), 512);
  EXPECT_EQ(doc->GetBufPtr()[8192], 0x12);
  EXPECT_EQ(doc->GetBufPtr()[0], 0xFF);
}

TEST_F(DeviceBaseTest, DefaultSlots) {
  uint32_t bits = 77;
  EXPECT_EQ(dev->SecurityRead(bits), 0);
  EXPECT_EQ(bits, 0u);
  bits = 77;
  EXPECT_EQ(dev->FusesRead(bits), 0);
  EXPECT_EQ(bits, 0u);
  bits = 77;
  EXPECT_EQ(dev->HighEnduranceRead(bits), 0);
  EXPECT_EQ(bits, 77u);
  EXPECT_EQ(dev->BankRollOverDetect(1), 4);

  bus->eraseResult = 1;
  EXPECT_EQ(dev->Erase(0, kAllMem), 1);
  EXPECT_EQ(log.calls.back(), "erase0");

  EXPECT_EQ(dev->ReadCalibration(3), 0x5C);
  EXPECT_EQ(log.calls.back(), "cal3");
  dev->probeResult = E2ERR_DEVICEMISSING;
  log.Clear();
  EXPECT_EQ(dev->ReadCalibration(3), E2ERR_DEVICEMISSING);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(DeviceBaseTest, GeometryAccessors) {
  dev->SetBlockCount(-1);
  dev->SetSplit(0);
  dev->SetBlockSize(0);
  EXPECT_EQ(doc->GetBlockCount(), 8704);
  EXPECT_EQ(doc->GetSplit(), 8192);
  EXPECT_EQ(dev->GetBlockSize(), 1);
  dev->SetBlockSize(4);
  EXPECT_EQ(dev->GetSize(), 4 * 8704);
  dev->DefaultBlockSize();
  EXPECT_EQ(dev->GetBlockSize(), 1);
  dev->SetBus(nullptr);
  dev->SetDocument(nullptr);
  EXPECT_EQ(dev->GetBus(), bus);
  EXPECT_EQ(dev->GetBufPtr(), doc->GetBufPtr());

  doc->SetDeviceType(kFamilyAt93cxx, 0x01);  // "9306" decodes 64 addresses
  EXPECT_EQ(dev->GetAddrSize(), 64);
  doc->SetDeviceType(0x0F, 0x01);
  EXPECT_EQ(dev->GetAddrSize(), -1);
  doc->SetDeviceType(kFamilyPic168xx, 0);
  EXPECT_EQ(dev->GetSize(), 0);
}

TEST_F(DeviceBaseTest, WithoutAnEngineEverythingIsNotSupported) {
  BaseDevice loose(doc.get(), nullptr, 1);
  EXPECT_EQ(loose.ReadProg(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(loose.WriteData(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(loose.VerifyProg(scratch.data()), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(loose.Erase(0, kAllMem), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(loose.ReadCalibration(0), E2ERR_NOTSUPPORTED);
}

// ---------------------------------------------------------------------------
// Driver table

TEST(DriverTableTest, AgreesWithTheCatalogueFamilies) {
  for (const DeviceFamily& f : DeviceFamilies()) {
    SCOPED_TRACE(f.driver);
    int subtype = DefaultSubtypeFor(f.family);
    EXPECT_EQ(subtype, GetFamilyDefaultSubtype(f.family));
    int driver = DriverIndexFor(f.family, subtype);
    EXPECT_STREQ(DriverClassName(driver), f.driver);
    int blockSize = f.family == kFamilyX2444 && subtype == 1 ? 1 : f.blockSize;
    EXPECT_EQ(DriverDefaultBlockSize(driver), blockSize);
  }
  EXPECT_EQ(DriverIndexFor(0x0F, 1), kDrvE24xx);
  EXPECT_EQ(DefaultSubtypeFor(0x0F), 0);
}

TEST(DriverTableTest, X2444UsesTwoObjectsOnTwoEngines) {
  EXPECT_EQ(DriverIndexFor(kFamilyX2444, 1), kDrvX2444S2430);
  EXPECT_EQ(DriverBusIndex(kDrvX2444S2430), kBusX2444Org8);
  EXPECT_EQ(DriverIndexFor(kFamilyX2444, 2), kDrvX2444);
  EXPECT_EQ(DriverIndexFor(kFamilyX2444, 3), kDrvX2444);
  EXPECT_EQ(DriverBusIndex(kDrvX2444), kBusX2444);
}

int ExpectedAvrBus(const DeviceEntry& e) {
  switch (e.avrEngine) {
    case AvrEngine::kAvr1200:
      return kBusAvr1200;
    case AvrEngine::kAtMega:
      return kBusAtMega;
    default:
      return kBusAt90s;
  }
}

TEST(DriverTableTest, AvrEngineOfEveryCatalogueType) {
  int avrTypes = 0;
  for (const DeviceEntry& e : DeviceCatalogue()) {
    if (GetFamily(e.type) != kFamilyAt90sxx) continue;
    ++avrTypes;
    EXPECT_EQ(AvrBusIndex(e.type), ExpectedAvrBus(e)) << e.name;
  }
  EXPECT_GT(avrTypes, 0);
  EXPECT_EQ(AvrBusIndex(0x3007F), kBusAt90s);
  EXPECT_EQ(DriverBusIndex(kDrvAt90sxx), kBusAt90s);
}

TEST(DriverTableTest, EverySlotIsBuiltAndPlaceholdersAnswerNotSupported) {
  for (int i = 0; i < kDriverSlotCount; ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<Device> d = CreateDriver(i, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetBlockSize(), DriverDefaultBlockSize(i));
    // Slots whose family driver exists are tested with that driver.
    if (dynamic_cast<NotSupportedDevice*>(d.get()) == nullptr) continue;
    uint32_t bits = 0;
    EXPECT_EQ(d->Read(1, kAllMem), E2ERR_NOTSUPPORTED);
    EXPECT_EQ(d->Write(1, kAllMem), E2ERR_NOTSUPPORTED);
    EXPECT_EQ(d->Verify(kAllMem), E2ERR_NOTSUPPORTED);
    EXPECT_EQ(d->Erase(1, kAllMem), E2ERR_NOTSUPPORTED);
    EXPECT_EQ(d->SecurityRead(bits), E2ERR_NOTSUPPORTED);
    EXPECT_EQ(d->ReadCalibration(0), E2ERR_NOTSUPPORTED);
  }
  EXPECT_EQ(CreateDriver(kDriverSlotCount, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDriver(-1, nullptr, nullptr), nullptr);
}

}  // namespace device_base_test
