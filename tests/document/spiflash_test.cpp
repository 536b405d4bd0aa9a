// The SPI flash driver over an engine double that keeps a chip array: what
// a write erases and programs, the protection it refuses, the identity it
// checks and the address mode of the chips over 16 MiB.
#include <array>
#include <functional>
#include <random>

#include "base/systemreason.h"
#include "base/errors.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "catalogue/spiflash.h"
#include "devices/spiflash.h"
#include "docfixture.h"
#include "tests/harness/answer.h"
#include "operations/session.h"

namespace spiflash_test {

// Programs AND into the array, erases by the instruction's size.
class FlashDouble : public SpiFlashBus {
 public:
  int ReadJedecId() override { return id; }
  // Without sfdp, a chip without SFDP tables.
  int ReadSfdp(int address, uint8_t* buffer, int length) override {
    for (int i = 0; i < length; ++i)
      buffer[i] = static_cast<size_t>(address + i) < sfdp.size() ? sfdp[static_cast<size_t>(address + i)] : 0xFF;
    return length;
  }
  int ReadUniqueId(uint8_t* buffer, int length) override {
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(uid + i);
    return length;
  }
  void SetAddressBytes(int count) override {
    modes.push_back(count);
    SpiFlashBus::SetAddressBytesOnly(count);
  }
  int ReadBlock(int address, uint8_t* buffer, int length) override {
    std::copy(mem.begin() + address, mem.begin() + address + length, buffer);
    bytesRead += length;
    return length;
  }
  int ProgramPage(int address, const uint8_t* data, int length, int) override {
    if ((address % 256) + length > 256) return E2ERR_BADPARAM;
    for (int i = 0; i < length; ++i) mem[address + i] &= data[i];
    ++pages;
    return 0;
  }
  int Erase(int instruction, int address, int) override {
    const long bytes = instruction == kSectorErase ? 4096 : instruction == kBlock32Erase ? 32768
                       : instruction == kBlock64Erase ? 65536 : static_cast<long>(mem.size());
    const long base = address < 0 ? 0 : address & ~(bytes - 1);
    std::fill(mem.begin() + base, mem.begin() + base + bytes, 0xFF);
    erases.push_back(instruction);
    return 0;
  }
  int ReadStatus(int which) override { return which == 1 ? s1 : which == 2 ? s2 : 0; }
  int WriteStatus(const uint8_t* values, int count, int) override {
    s1 = values[0] & 0xFC;
    if (count > 1) s2 = values[1];
    return 0;
  }

  std::vector<uint8_t> mem;
  std::vector<uint8_t> sfdp;
  int id = 0;
  int uid = 0x40;
  int s1 = 0, s2 = 0;
  int pages = 0;
  long bytesRead = 0;
  std::vector<int> erases;
  std::vector<int> modes;
};

class SpiFlashDriver : public DocFixture {
 protected:
  // The chip of that name with random content, and the document holding it.
  SpiFlash* Chip(const char* name) {
    const int32_t type = GetTypeFromName(name);
    doc->SetDeviceType(GetFamily(type), GetSubtype(type));
    engine.SetContext(&app->Context());
    engine.id = FindDeviceEntry(type)->chipId;
    engine.mem = harness::RandomBytes(static_cast<size_t>(doc->GetSize()), 9);
    std::copy(engine.mem.begin(), engine.mem.end(), doc->GetBufPtr());
    auto driver = std::make_unique<SpiFlash>(doc.get(), &engine);
    SpiFlash* raw = driver.get();
    doc->InstallDriver(kDrvSpiFlash, std::move(driver));
    return raw;
  }
  uint8_t* Image() { return doc->GetBufPtr(); }
  // Sectors [first, last] of the image get a bit set that the chip has clear.
  void NeedErase(int first, int last) {
    for (int sector = first; sector <= last; ++sector) {
      engine.mem[sector * 4096 + 7] = 0x00;
      Image()[sector * 4096 + 7] = 0x01;
    }
  }
  // A byte that programming alone changes: it only loses bits.
  void ClearBits(int at) {
    engine.mem[at] = 0xFF;
    Image()[at] = 0x0F;
  }
  bool ChipIsImage() { return std::equal(engine.mem.begin(), engine.mem.end(), Image()); }
  FlashDouble engine;
};

TEST_F(SpiFlashDriver, WriteErasesOnlyWhatDiffersWithTheLargestEraseThatCoversIt) {
  struct Case {
    const char* what;
    const char* chip;
    int first, last;     // sectors that need an erase, -1 none
    bool clearBitOnly;   // a change that programming alone makes
    int e4, e32, e64;
  };
  const Case cases[] = {
      {"same image", "W25Q32", -1, -1, false, 0, 0, 0},
      {"a bit cleared: no erase", "W25Q32", -1, -1, true, 0, 0, 0},
      {"one sector", "W25Q32", 5, 5, false, 1, 0, 0},
      {"a whole 64 KiB block", "W25Q32", 16, 31, false, 0, 0, 1},
      {"half a block", "W25Q32", 32, 39, false, 0, 1, 0},
      {"half a block and one more", "W25Q32", 32, 40, false, 1, 1, 0},
      {"no 32 KiB erase on this part", "MX25L3206E", 32, 39, false, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpiFlash* driver = Chip(c.chip);
    if (c.first >= 0) NeedErase(c.first, c.last);
    if (c.clearBitOnly) ClearBits(0x12345);
    ASSERT_EQ(driver->Write(0, kAllMem), doc->GetSize()) << driver->TakeFailureReason();
    EXPECT_TRUE(ChipIsImage());
    EXPECT_EQ(driver->LastWrite().erased4K, c.e4);
    EXPECT_EQ(driver->LastWrite().erased32K, c.e32);
    EXPECT_EQ(driver->LastWrite().erased64K, c.e64);
    // Erased sectors get every page back; a cleared bit one page.
    const int sectors = c.first < 0 ? 0 : c.last - c.first + 1;
    EXPECT_EQ(driver->LastWrite().pages, c.clearBitOnly ? 1 : sectors * 16);
    EXPECT_EQ(driver->Verify(kAllMem), 1);
  }
}

TEST_F(SpiFlashDriver, ProtectedRangeFollowsTheStatusBits) {
  const SpiFlashFacts& q128 = *FindSpiFlashFacts(GetTypeFromName("W25Q128"));
  const SpiFlashFacts& q256 = *FindSpiFlashFacts(GetTypeFromName("W25Q256"));
  const SpiFlashFacts& mx = *FindSpiFlashFacts(GetTypeFromName("MX25L6406E"));
  const long m16 = 16L << 20, m32 = 32L << 20;
  struct Case {
    const SpiFlashFacts* facts;
    long size;
    int s1, s2;
    long begin, end;
    const char* bits;
  };
  const Case cases[] = {
      {&q128, m16, 0x00, 0x00, 0, 0, ""},
      {&q128, m16, 0x04, 0x00, m16 - 256 * 1024, m16, "BP0"},           // upper 1/64
      {&q128, m16, 0x18, 0x00, m16 / 2, m16, "BP2 BP1"},                // upper 1/2
      {&q128, m16, 0x2C, 0x00, 0, 1L << 20, "TB BP1 BP0"},              // lower 1/16
      {&q128, m16, 0x44, 0x00, m16 - 4096, m16, "SEC BP0"},             // upper 4 KiB
      {&q128, m16, 0x1C, 0x00, 0, m16, "BP2 BP1 BP0"},
      {&q128, m16, 0x04, 0x40, 0, m16 - 256 * 1024, "BP0 CMP"},        // all but the upper 1/64
      {&q128, m16, 0x00, 0x40, 0, m16, "CMP"},
      {&q256, m32, 0x04, 0x00, m32 - 64 * 1024, m32, "BP0"},
      {&q256, m32, 0x64, 0x00, 0, 16L << 20, "TB BP3 BP0"},            // BP=9: 16 MiB
      {&q256, m32, 0x28, 0x00, m32, m32 + 0, "BP3 BP1"},               // BP=10: all (checked below)
      {&mx, 8L << 20, 0x04, 0x00, 0, 8L << 20, "BP0"},                  // taken as the whole chip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const FlashRange r = ProtectedRange(*c.facts, c.size, c.s1, c.s2);
    if (c.begin == c.end && c.begin == c.size) {
      EXPECT_EQ(r.begin, 0);
      EXPECT_EQ(r.end, c.size);
    } else if (c.begin == c.end) {
      EXPECT_EQ(r.begin, r.end);
    } else {
      EXPECT_EQ(r.begin, c.begin);
      EXPECT_EQ(r.end, c.end);
    }
    EXPECT_EQ(ProtectionBitsText(*c.facts, c.s1, c.s2), c.bits);
  }
}

TEST_F(SpiFlashDriver, AChangeInsideTheProtectionIsRefusedWithItsBitsNamed) {
  SpiFlash* driver = Chip("W25Q32");
  engine.s1 = 0x04;  // BP0: the upper 64 KiB
  NeedErase(1023, 1023);
  NeedErase(0, 0);
  const std::vector<uint8_t> before = engine.mem;
  EXPECT_EQ(driver->Write(0, kAllMem), E2ERR_PROBEFAILED);
  EXPECT_EQ(driver->TakeFailureReason(),
            "The chip's block protection (BP0) covers 0x3FF000-0x3FFFFF: clear it with Write Lock Bits first");
  EXPECT_EQ(engine.mem, before) << "nothing erased before the refusal";
  EXPECT_TRUE(engine.erases.empty());
  EXPECT_EQ(driver->Erase(0, kAllMem), E2ERR_PROBEFAILED);

  // Outside the protected range a write goes through.
  std::copy(before.end() - 4096, before.end(), Image() + doc->GetSize() - 4096);
  EXPECT_EQ(driver->Write(0, kAllMem), doc->GetSize());

  // Clearing the bits is a write of the lock bits; status 2 keeps its QE bit.
  engine.s2 = 0x02;
  uint32_t bits = 0;
  ASSERT_EQ(driver->SecurityRead(bits), 0);
  EXPECT_EQ(bits, 0x0204u);
  ASSERT_EQ(driver->SecurityWrite(bits & ~0x7Cu), 0);
  EXPECT_EQ(engine.s1, 0);
  EXPECT_EQ(engine.s2, 0x02);
  EXPECT_EQ(driver->Erase(0, kAllMem), 1);
  EXPECT_EQ(engine.erases.back(), SpiFlashBus::kChipErase);
}

TEST_F(SpiFlashDriver, AnotherChipIsNamedAndNothingIsTouched) {
  struct Case {
    int id;
    int code;
    const char* why;
  };
  const Case cases[] = {
      {0xC84016, E2ERR_BADDEVICE, "The chip answers JEDEC id C84016, that of the GD25Q32, not EF4016 of the W25Q32"},
      {0x0B4016, E2ERR_BADDEVICE,
       "The chip answers JEDEC id 0B4016, which the catalogue does not know, not EF4016 of the W25Q32"},
      {0xFFFFFF, E2ERR_DEVICEMISSING, "No SPI flash answers the JEDEC id command (it reads FFFFFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SpiFlash* driver = Chip("W25Q32");
    engine.id = c.id;
    NeedErase(3, 3);
    EXPECT_EQ(driver->Write(0, kAllMem), c.code);
    EXPECT_EQ(driver->TakeFailureReason(), c.why);
    EXPECT_TRUE(engine.erases.empty());
    EXPECT_EQ(driver->Read(0, kAllMem), c.code);
  }
}

// JESD216: the header, one parameter header, and a nine-DWORD basic table
// at 0x30 with the density and two erase types.
std::vector<uint8_t> Sfdp(long bytes, bool fourByte, int eraseA, int opA, int eraseB, int opB) {
  std::vector<uint8_t> v(0x30 + 36, 0xFF);
  const uint8_t header[16] = {'S', 'F', 'D', 'P', 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 9, 0x30, 0x00, 0x00, 0xFF};
  std::copy(std::begin(header), std::end(header), v.begin());
  auto put = [&](int dword, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[0x30 + 4 * (dword - 1) + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(1, 0xFF0020E5u | (fourByte ? 1u << 17 : 0u));
  put(2, static_cast<uint32_t>(bytes * 8 - 1));
  put(8, static_cast<uint32_t>(eraseA | opA << 8 | eraseB << 16 | opB << 24));
  put(9, 0);
  return v;
}

// The Auto type takes the catalogue part the id names, else the geometry of
// the SFDP tables with the slowest busy limits; its writes follow what it took.
TEST_F(SpiFlashDriver, TheAutoTypeTakesThePartItsIdNamesElseItsSfdpGeometry) {
  struct Case {
    const char* what;
    int id;
    long bytes;
    std::vector<uint8_t> sfdp;
    int code;
    const char* took;      // Adopted(), or the reason of the failure
    const char* type;      // the catalogue type taken
    int e4, e32;           // erases of a half block that needs them
    std::vector<int> modes;
  };
  const Case cases[] = {
      {"catalogued id, no 32 KiB erase", 0xC22016, 4 << 20, {}, 0, "the MX25L3206E (JEDEC id C22016)", "MX25L3206E",
       8, 0, {}},
      {"catalogued id, four address bytes", 0xEF4019, 32 << 20, {}, 0, "the W25Q256 (JEDEC id EF4019)", "W25Q256", 0,
       1, {4, 3}},
      {"SFDP only", 0x0B4016, 4 << 20, Sfdp(4 << 20, false, 12, 0x20, 15, 0x52), 0,
       "JEDEC id 0B4016, which the catalogue does not know, as its SFDP tables give 4096 KiB, erases of 4, 32 KiB, "
       "256-byte pages and 3 address bytes",
       nullptr, 0, 1, {}},
      {"SFDP only, 32 MiB", 0x0B4019, 32 << 20, Sfdp(32 << 20, true, 12, 0x20, 16, 0xD8), 0,
       "JEDEC id 0B4019, which the catalogue does not know, as its SFDP tables give 32768 KiB, erases of 4, 64 KiB, "
       "256-byte pages and 4 address bytes",
       nullptr, 8, 0, {4, 3}},
      {"no id, no tables", 0x0B4016, 4 << 20, {}, E2ERR_DEVICENOTFOUND,
       "The chip answers JEDEC id 0B4016, which the catalogue does not know, and has no SFDP tables", nullptr, 0, 0, {}},
      {"no 4 KiB erase by 0x20", 0x0B4016, 4 << 20, Sfdp(4 << 20, false, 12, 0x21, 16, 0xD8), E2ERR_NOTSUPPORTED,
       "The chip answers JEDEC id 0B4016, which the catalogue does not know; its SFDP tables give 4096 KiB, erases of "
       "4, 64 KiB, 256-byte pages and 3 address bytes, a geometry this driver cannot take (it needs a 4 KiB erase by "
       "0x20 and a size of whole 64 KiB blocks it can hold)",
       nullptr, 0, 0, {}},
      {"over 16 MiB without four address bytes", 0x0B4019, 32 << 20, Sfdp(32 << 20, false, 12, 0x20, 16, 0xD8),
       E2ERR_NOTSUPPORTED, nullptr, nullptr, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->SetDeviceType(GetFamily(kSpiFlashAuto), GetSubtype(kSpiFlashAuto));
    ASSERT_EQ(doc->GetDeviceType(), kSpiFlashAuto);
    engine.SetContext(&app->Context());
    engine.id = c.id;
    engine.sfdp = c.sfdp;
    engine.mem = harness::RandomBytes(static_cast<size_t>(c.bytes), 3);
    engine.modes.clear();
    engine.erases.clear();
    auto owned = std::make_unique<SpiFlash>(doc.get(), &engine);
    SpiFlash* driver = owned.get();
    doc->InstallDriver(kDrvSpiFlash, std::move(owned));
    const int read = driver->Read(0, kAllMem);
    if (c.code != 0) {
      EXPECT_EQ(read, c.code);
      if (c.took) EXPECT_EQ(driver->TakeFailureReason(), c.took);
      EXPECT_TRUE(engine.erases.empty());
      continue;
    }
    ASSERT_EQ(read, c.bytes) << driver->TakeFailureReason();
    EXPECT_EQ(driver->Adopted(), c.took);
    EXPECT_EQ(driver->AdoptedType(), c.type ? GetTypeFromName(c.type) : -1);
    EXPECT_EQ(doc->GetSize(), c.bytes);
    EXPECT_TRUE(ChipIsImage());
    EXPECT_EQ(engine.modes, c.modes);
    engine.modes.clear();
    NeedErase(32, 39);
    ASSERT_EQ(driver->Write(0, kAllMem), c.bytes) << driver->TakeFailureReason();
    EXPECT_TRUE(ChipIsImage());
    EXPECT_EQ(driver->LastWrite().erased4K, c.e4);
    EXPECT_EQ(driver->LastWrite().erased32K, c.e32);
    EXPECT_EQ(driver->LastWrite().erased64K, 0);
    EXPECT_EQ(engine.modes, c.modes);
  }
}

// The SST25VF032B takes only EWSR before a status write, as the other
// parts take WREN.
TEST_F(SpiFlashDriver, TheStatusWriteIsOpenedAsThePartWantsIt) {
  const struct {
    const char* part;
    int instruction;
  } cases[] = {{"SST25VF032B", 0x50}, {"SST25VF016B", 0x06}, {"W25Q32", 0x06}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    SpiFlash* driver = Chip(c.part);
    engine.SetStatusWriteEnable(-1);
    ASSERT_EQ(driver->SecurityWrite(0), 0) << driver->TakeFailureReason();
    EXPECT_EQ(engine.StatusWriteEnable(), c.instruction);
  }
}

TEST_F(SpiFlashDriver, ChipsOver16MiBRunInFourByteModeAndLeaveIt) {
  for (const char* name : {"W25Q128", "W25Q256"}) {
    SCOPED_TRACE(name);
    SpiFlash* driver = Chip(name);
    engine.modes.clear();
    ASSERT_EQ(driver->Read(0, kAllMem), doc->GetSize());
    EXPECT_EQ(engine.modes, (std::string(name) == "W25Q256" ? std::vector<int>{4, 3} : std::vector<int>{}));
  }
}

// A document whose services are the test's: the SPI flash slot holds the
// engine double, and the session's place is what the test says.
class FlashServices : public DocumentServices {
 public:
  explicit FlashServices(BusIO* flash) { engines[kBusSpiFlash] = flash; }
  BusIO* const* Engines() const override { return engines.data(); }
  Result OpenSession(BusIO*) override { return {}; }
  Result CloseSession() override { return {}; }
  void PumpEvents() override {}
  int32_t StartDeviceType() override { return kSpiFlashAuto; }
  int StartFileType() override { return 0; }
  bool ClearBeforeRead() override { return false; }
  bool ClearBeforeLoad() override { return false; }
  void RecordLastFile(const std::string&, int) override {}
  std::string SessionPlace() override { return place; }

  std::array<BusIO*, kBusCount> engines{};
  std::string place = "AVRISP port 1 sim";
};

// What the chip held at the last read spares the next write its read, until
// anything casts doubt on it: then the write reads the chip first again.
TEST(KnownFlashContents, AnyDoubtMakesTheWriteReadTheChipFirst) {
  constexpr long kSize = 4 << 20;
  FlashDouble engine;
  FlashServices services(&engine);
  e2AppWinInfo doc(nullptr, &services);
  // Behind the program's back: a byte of sector 9 changes on the chip.
  auto behind = [&] { engine.mem[9 * 4096 + 3] ^= 0x11; };
  struct Case {
    const char* what;
    std::function<void()> doubt;
    bool readFirst;
  };
  const Case cases[] = {
      {"nothing in between", [] {}, false},
      {"another chip of the part: another unique id", [&] { engine.uid = 0x50, behind(); }, true},
      {"another part of the size: another JEDEC id", [&] { engine.id = 0xC84016, behind(); }, true},
      {"another port", [&] { services.place = "AVRISP port 2 sim", behind(); }, true},
      {"a command a script ran", [&] { e2AppWinInfo::NoteChipsChangedOutside(), behind(); }, true},
      {"another document wrote the chip",
       [&] {
         e2AppWinInfo other(nullptr, &services);
         std::copy(engine.mem.begin(), engine.mem.end(), other.GetBufPtr());
         other.GetBufPtr()[9 * 4096 + 3] ^= 0x11;
         ASSERT_TRUE(Counts(other.WriteDevice(kAllMem), kSize));
       },
       true},
      {"a status register write", [&] { ASSERT_EQ(doc.WriteLockBits(0, false).Value(), 0), behind(); }, true},
      {"a chip erase", [&] { ASSERT_EQ(doc.EraseDevice(kAllMem).count, 1); }, true},
      {"a read that failed",
       [&] {
         engine.id = 0xFFFFFF;
         EXPECT_EQ(doc.ReadDevice(kAllMem).result.Code(), E2ERR_DEVICEMISSING);
         engine.id = 0xEF4016;
         behind();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.mem = harness::RandomBytes(kSize, 5);
    engine.id = 0xEF4016;
    engine.uid = 0x40;
    services.place = "AVRISP port 1 sim";
    doc.SetDeviceType(GetFamily(kSpiFlashAuto), GetSubtype(kSpiFlashAuto));
    ASSERT_TRUE(Counts(doc.ReadDevice(kAllMem), kSize));
    c.doubt();
    doc.GetBufPtr()[5 * 4096] ^= 0xFF;
    engine.bytesRead = 0;
    ASSERT_TRUE(Counts(doc.WriteDevice(kAllMem), kSize));
    const auto* flash = dynamic_cast<SpiFlash*>(doc.GetCurrentDevice());
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->LastWrite().readFirst, c.readFirst);
    const int written = flash->LastWrite().sectors;
    // Known contents: only the written sectors are read, back.
    EXPECT_EQ(engine.bytesRead, (c.readFirst ? kSize : 0) + written * 4096L);
    EXPECT_TRUE(std::equal(engine.mem.begin(), engine.mem.end(), doc.GetBufPtr()));
    EXPECT_EQ(doc.LastWriteNote(), c.readFirst ? ""
                                               : "wrote 1 of 1024 sectors; the others were taken as read at the "
                                                 "last read of this chip");
  }
}

// The record of a session's results.
class LogObserver : public SessionObserver {
 public:
  bool AskYes(const std::string&) override { return true; }
  YesNoReply AskSaveDiscardCancel(const std::string&) override { return YesNoReply::Cancel; }
  RetryReply AskRetry(const std::string&) override { return RetryReply::Abort; }
  bool SelectFile(FileDialogRequest&) override { return false; }
  bool HasDisplay() const override { return false; }
  void Notice(const std::string& text) override { log.push_back(text); }
  void Failure(const std::string&) override {}
  void Report(const std::string& text, bool) override { log.push_back(text); }
  void ShowProgress(const char*) override {}
  void CloseProgress() override {}
  bool IsProgressShowing() const override { return false; }
  std::vector<std::string> log;
};

// A W25Q32 of random content behind a window's document and its session.
class KnownFlashContentsInTheWindow : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    engine.id = 0xEF4016;
    engine.mem = harness::RandomBytes(4 << 20, 6);
    flashDoc.SetDeviceType(GetFamily(GetTypeFromName("W25Q32")), GetSubtype(GetTypeFromName("W25Q32")));
    ops = std::make_unique<OperationSession>(*app, observer);
    ops->SetDocument(&flashDoc);
  }
  FlashDouble engine;
  FlashServices flashServices{&engine};
  e2AppWinInfo flashDoc{nullptr, &flashServices};
  LogObserver observer;
  std::unique_ptr<OperationSession> ops;
};

// The window's log says what a write from known contents left unread.
TEST_F(KnownFlashContentsInTheWindow, TheLogSaysWhichSectorsWereNotRead) {
  ASSERT_EQ(ops->DoRead(kAllMem), 0) << LastSystemReason();
  flashDoc.GetBufPtr()[700 * 4096] ^= 0xFF;
  engine.bytesRead = 0;
  ASSERT_EQ(ops->DoWrite(kAllMem, true), 0) << LastSystemReason();
  EXPECT_EQ(observer.log.back(),
            "Write and verify successful\nWrote 1 of 1024 sectors; the others were taken as read at the last read "
            "of this chip");
  // The write read back the sector it changed; its verify reads nothing more.
  EXPECT_EQ(engine.bytesRead, 4096);
  EXPECT_EQ(engine.mem[700 * 4096], flashDoc.GetBufPtr()[700 * 4096]);
  // A plain verify later reads the whole chip again.
  engine.bytesRead = 0;
  ASSERT_EQ(ops->DoVerify(kAllMem), 0) << LastSystemReason();
  EXPECT_EQ(engine.bytesRead, 4 << 20);
}

// A write that reads the chip first has read all of it: the verify after it
// reads nothing more.
TEST_F(KnownFlashContentsInTheWindow, AVerifyRightAfterAWriteThatReadTheChipReadsNothingMore) {
  const std::vector<uint8_t> image = harness::RandomBytes(4 << 20, 9);
  std::copy(image.begin(), image.end(), flashDoc.GetBufPtr());
  flashDoc.SetBufferValid(true);
  ASSERT_EQ(ops->DoWrite(kAllMem, true), 0) << LastSystemReason();
  EXPECT_EQ(engine.mem, image);
  EXPECT_EQ(engine.bytesRead, 2L * (4 << 20));   // read first, then each changed sector back
}

}  // namespace spiflash_test
