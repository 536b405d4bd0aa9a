// The AT89S driver through the document on the simulated AVR ISP board:
// random images written, verified and read back in a second run, the image
// layout per type, the write that skips what the chip holds, erase, lock
// bits, a locked chip and abort.
#include <algorithm>
#include <cstring>

#include "devices/device.h"
#include "base/errors.h"
#include "tests/at89s/at89sfixture.h"

namespace roundtrip_test {

class At89sRoundTrip : public At89sFolder {};

// About one poll read long: the whole-chip writes stay quick.
constexpr int kShortBusyUs = 20;

TEST_F(At89sRoundTrip, RandomImageWrittenVerifiedAndReadBack) {
  struct Part {
    const char* part;
    int32_t type;
    int code;
    int data;
  };
  const Part parts[] = {{"AT89S8252", kAt89s8252, 8192, 2048}};
  for (const Part& p : parts) {
    SCOPED_TRACE(p.part);
    std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(p.code + p.data), p.type);
    // Erased cells in the middle are written like the rest when the chip differs.
    std::fill(image.begin() + 100, image.begin() + 164, 0xFF);
    // A chip with old content: every byte must end up as the image says.
    PutChipMemory(p.part, "code", RandomBytes(static_cast<size_t>(p.code), 99));
    {
      At89sRun run(folder, p.part, kShortBusyUs);
      run.Select(p.type);
      memcpy(run.Image(), image.data(), image.size());
      ASSERT_EQ(run.doc->WriteDevice(kAllMem).count, p.data ? p.data : p.code) << "the last transfer's count";
      EXPECT_EQ(run.doc->VerifyDevice(kProgMem | kDataMem).Code(), E2ERR_OK);
    }
    {
      At89sRun run(folder, p.part);
      run.Select(p.type);
      ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, p.data ? p.data : p.code);
      EXPECT_EQ(run.doc->GetSize(), p.code + p.data);
      EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
      // One flipped byte in the image is a difference.
      run.Image()[p.code - 1] ^= 0x01;
      EXPECT_EQ(run.doc->VerifyDevice(kProgMem | kDataMem).Code(), E2ERR_VERIFYFAILED);
    }
    EXPECT_EQ(ChipMemory(p.part, "code"), std::vector<uint8_t>(image.begin(), image.begin() + p.code));
    if (p.data) {
      EXPECT_EQ(ChipMemory(p.part, "data"), std::vector<uint8_t>(image.begin() + p.code, image.end()));
    }
  }
}

// Only the data EEPROM, into the image from byte 8192 on; the code image stays untouched.
TEST_F(At89sRoundTrip, DataMemoryOnlyTransfersAndSkipsWhatTheChipHolds) {
  std::vector<uint8_t> data = RandomBytes(2048, 5);
  PutChipMemory("AT89S8252", "data", data);
  {
    At89sRun run(folder, "AT89S8252");
    run.Select(kAt89s8252);
    memset(run.Image(), 0x33, 8192);
    ASSERT_EQ(run.doc->ReadDevice(kDataMem).count, 2048);
    EXPECT_EQ(memcmp(run.Image() + 8192, data.data(), data.size()), 0);
    EXPECT_EQ(run.Image()[0], 0x33);
    EXPECT_EQ(run.Image()[8191], 0x33);

    // Written back unchanged: only reads, no write instruction.
    ClearAt89sModelRecords();
    ASSERT_EQ(run.doc->WriteDevice(kDataMem).count, 2048);
    EXPECT_EQ(CountEvents("data "), 0);
    EXPECT_EQ(CountEvents("code "), 0);

    run.Image()[8192 + 7] ^= 0xFF;
    run.Image()[8192 + 2047] = 0xFF;
    data[7] ^= 0xFF;
    ClearAt89sModelRecords();
    ASSERT_EQ(run.doc->WriteDevice(kDataMem).count, 2048);
    std::vector<std::string> expected = {"enable", "data 0007=" + Hex(data[7])};
    if (data[2047] != 0xFF) expected.push_back("data 07FF=FF");
    data[2047] = 0xFF;
    EXPECT_EQ(At89sModelEvents(), expected);
  }
  EXPECT_EQ(ChipMemory("AT89S8252", "data"), data);
  EXPECT_EQ(ChipMemory("AT89S8252", "code"), std::vector<uint8_t>(8192, 0xFF)) << "the driver never erases";
}

// The AT89S53 has no data memory: the image is all flash, and a data-only
// request transfers nothing and answers the probe's size.
TEST_F(At89sRoundTrip, At89s53ImageIsAllFlash) {
  std::vector<uint8_t> code = RandomBytes(12288, 53);
  PutChipMemory("AT89S53", "code", code);
  At89sRun run(folder, "AT89S53");
  run.Select(kAt89s53);
  EXPECT_EQ(run.doc->GetSplit(), 12288);
  ASSERT_EQ(run.doc->ReadDevice(kProgMem | kDataMem).count, 12288);
  EXPECT_EQ(memcmp(run.Image(), code.data(), code.size()), 0);
  ClearAt89sModelRecords();
  EXPECT_EQ(run.doc->ReadDevice(kDataMem).count, 12288);
  EXPECT_EQ(run.doc->WriteDevice(kDataMem).count, 12288);
  EXPECT_EQ(CountEvents("code "), 0);

  // The bytes above 8 KiB need address bit 13 in the instruction's first byte.
  run.Image()[0x2000] ^= 0x5A;
  run.Image()[0x2FFF] ^= 0xA5;
  code[0x2000] ^= 0x5A;
  code[0x2FFF] ^= 0xA5;
  ClearAt89sModelRecords();
  ASSERT_EQ(run.doc->WriteDevice(kProgMem).count, 12288);
  EXPECT_EQ(At89sModelEvents(), (std::vector<std::string>{"enable", "code 2000=" + Hex(code[0x2000]),
                                                          "code 2FFF=" + Hex(code[0x2FFF])}));
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
  run.doc.reset();
  EXPECT_EQ(ChipMemory("AT89S53", "code"), code);
}

TEST_F(At89sRoundTrip, EraseBlanksBothArraysAndClearsTheLockBits) {
  PutChipMemory("AT89S8252", "code", RandomBytes(8192, 1));
  PutChipMemory("AT89S8252", "data", RandomBytes(2048, 2));
  PutChipMemory("AT89S8252", "lock", {0x1F});
  {
    At89sRun run(folder, "AT89S8252", 2000);
    run.Select(kAt89s8252);
    // Success is a positive answer: 0 would read as "nothing done".
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 10240);
  }
  EXPECT_EQ(ChipMemory("AT89S8252", "code"), std::vector<uint8_t>(8192, 0xFF));
  EXPECT_EQ(ChipMemory("AT89S8252", "data"), std::vector<uint8_t>(2048, 0xFF));
  EXPECT_EQ(ChipMemory("AT89S8252", "lock"), std::vector<uint8_t>{0xFF});
  EXPECT_EQ(CountEvents("erase"), 1);
}

TEST_F(At89sRoundTrip, LockBitsAreWrittenButNeverReadBack) {
  At89sRun run(folder, "AT89S8252");
  run.Select(kAt89s8252);
  EXPECT_EQ(run.doc->WriteLockBits(0xC0, false).Value(), 0);  // LB1, LB2
  EXPECT_EQ(ChipMemory("AT89S8252", "lock"), std::vector<uint8_t>{0x3F});
  EXPECT_EQ(run.doc->WriteLockBits(0x20, false).Value(), 0);  // LB3 added; programmed bits stay
  EXPECT_EQ(ChipMemory("AT89S8252", "lock"), std::vector<uint8_t>{0x1F});
  uint32_t bits = 0xE0;
  EXPECT_EQ(run.doc->ReadLockBits(bits).Value(), 0);
  EXPECT_EQ(bits, 0u) << "the document hands in 0 and nothing is read";
  EXPECT_EQ(run.doc->GetLockBits(), 0u);
  EXPECT_EQ(run.doc->ReadFuseBits(bits).Value(), 0);
  EXPECT_EQ(run.doc->WriteFuseBits(0xFF, false).Value(), 0);
  EXPECT_EQ(CountEvents("lock"), 2);
}

// LB1 stops further programming: the first byte never reads back, the
// write answers 0 (shown as "Device Not Responding") and nothing changes.
TEST_F(At89sRoundTrip, LockedChipRefusesTheWrite) {
  PutChipMemory("AT89S8252", "lock", {0x7F});
  const std::vector<uint8_t> code = RandomBytes(8192, 8);
  PutChipMemory("AT89S8252", "code", code);
  At89sRun run(folder, "AT89S8252");
  run.Select(kAt89s8252);
  memset(run.Image(), 0x12, 10240);
  EXPECT_EQ(run.doc->WriteDevice(kProgMem).result.Code(), E2ERR_NORESPONSE);
  EXPECT_EQ(At89sModelEvents(), (std::vector<std::string>{"enable", "refused code 0000"}));
  EXPECT_EQ(ChipMemory("AT89S8252", "code"), code);
}

TEST_F(At89sRoundTrip, AbortAnswersUserAbort) {
  At89sRun run(folder, "AT89S8252");
  run.Select(kAt89s8252);
  int reports = 0;
  run.gui.OnPendingEvents([&] {
    if (++reports == 3) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->ReadDevice(kProgMem).result.Code(), E2ERR_USERABORT);
  reports = 0;
  memset(run.Image(), 0x00, 8192);
  EXPECT_EQ(run.doc->WriteDevice(kProgMem).result.Code(), E2ERR_USERABORT);
  EXPECT_LT(CountEvents("code "), 8192);
}

// With the datasheet's busy times the engine waits out the erase and polls
// every byte write to its end: the model sees nothing sent while busy.
TEST_F(At89sRoundTrip, DatasheetBusyTimesAreWaitedOut) {
  PutChipMemory("AT89S8252", "data", RandomBytes(2048, 4));
  At89sRun run(folder, "AT89S8252", -1);
  run.Select(kAt89s8252);
  ASSERT_GT(run.doc->EraseDevice(kAllMem).count, 0);
  memset(run.Image() + 8192, 0xFF, 2048);
  run.Image()[8192 + 1] = 0x00;
  run.Image()[8192 + 2] = 0x80;
  run.Image()[8192 + 3] = 0x7F;
  ClearAt89sModelRecords();
  ASSERT_EQ(run.doc->WriteDevice(kDataMem).count, 2048);
  EXPECT_EQ(At89sModelEvents(),
            (std::vector<std::string>{"enable", "data 0001=00", "data 0002=80", "data 0003=7F"}));
  EXPECT_EQ(run.doc->VerifyDevice(kDataMem).Code(), E2ERR_OK);
}

TEST_F(At89sRoundTrip, VerifyWithoutASizeIsABadParameter) {
  At89sRun run(folder, "AT89S8252");
  run.Select(kAt89s8252);
  run.doc->SetBlockCount(0);
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_BADPARAM);
}


// The AVR ISP cable presents a held reset line as a low RESET pin. An AVR is
// programmed with RESET low, an AT89S with RST high: each engine drives its
// own level, and the reversed polarity leaves either chip out of reach.
TEST_F(At89sRoundTrip, EachFamilyDrivesTheResetLevelItsChipNeeds) {
  struct Case {
    const char* part;
    int32_t type;
    const char* memory;
    int bytes;
  };
  const Case cases[] = {{"AT89S8252", kAt89s8252, "code", 8192}, {"ATmega8", 0x03001A, "flash", 8192}};
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.part) + (reversed ? " with the reset reversed" : ""));
      std::filesystem::remove(folder + "/chips.txt");
      const std::vector<uint8_t> program = RandomBytes(256, 61);
      int written = 0, verified = 0;
      {
        At89sRun run(folder, c.part, kShortBusyUs);
        run.app->SetPolarity(reversed ? kResetInverted : 0);
        run.Select(c.type);
        memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
        memcpy(run.Image(), program.data(), program.size());
        written = Answer(run.doc->WriteDevice(kProgMem));
        verified = run.doc->VerifyDevice(kProgMem).Ok() ? 1 : 0;
      }
      const std::vector<uint8_t> chip = ChipMemory(c.part, c.memory);
      const bool programmed = chip.size() == static_cast<size_t>(c.bytes) &&
                              std::equal(program.begin(), program.end(), chip.begin());
      if (reversed) {
        EXPECT_FALSE(written > 0 && verified == 1) << "written " << written << ", verified " << verified;
        EXPECT_FALSE(programmed);
      } else {
        EXPECT_GT(written, 0);
        EXPECT_EQ(verified, 1);
        EXPECT_TRUE(programmed);
      }
    }
  }
}

}  // namespace roundtrip_test
