// Every family through the FTDI interface types as a user selects them: the
// serial boards on a USB-RS232 cable (each line inverted by its
// transceiver, the board's supply taken from TXD) and chips on the TTL
// pins. A random image is written and verified, then read back in a second
// run; the chip file must hold it, and the EEPROM and PIC reads take a round
// trip a run of bytes or words, not one a byte or a bit.
#include <cstring>

#include "base/errors.h"
#include "tests/ftdi/ftdifixture.h"

namespace wirings_test {

struct Case {
  const char* part;
  int32_t type;
  int interfaceType;
  const char* memory;   // in the chip file; null: compare the read-back only
  int compared;         // bytes of the image compared
  int wordMask;         // PIC program words: the bits a word has; 0 for bytes
  int lock = -1;        // PIC configuration written and read back; -1: none
  const char* pins = "";   // FTDIPins on the TTL pins
  bool runs = false;       // the read goes out as long sequences, not a round trip a byte
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.part << " on interface " << c.interfaceType; }

const Case kCases[] = {
    {"PIC12C508", 0x0E0004, kFtdiJdm, nullptr, 1022, 0x0FFF, 0x0004, "", true},   // the last word holds the calibration
    {"24C02", 0x010001, kFtdiSerix, "data", 256, 0, -1, "", true},
    {"93C46", 0x040004, kFtdiSerix, "data", 128, 0, -1, "", true},
    // Microwire chip select is active high.
    {"93C86", 0x040040, kFtdiTtl, "data", 2048, 0, -1, "clock=D0 data-out=D2 data-in=D3 reset=D4", true},
    {"X2444", 0x100002, kFtdiTtl, "data", 32, 0, -1, "clock=D0 data-out=D2 data-in=D3 reset=D4", true},
    {"25040", 0x060004, kFtdiTtl, "data", 512, 0, -1, "", true},
    {"25256", 0x090080, kFtdiTtl, "data", 32768, 0, -1, "", true},
    // The JDM board waits 4 ms before every PIC16 frame: a hold the host makes.
    {"PIC16F84A", 0x0B0001, kFtdiJdm, "program", 2048, 0x3FFF},
    // The Serix board's PIC adapter inverts the data line on the cable too.
    {"PIC16F84A", 0x0B0001, kFtdiSerix, "program", 2048, 0x3FFF},
    // On the TTL pins the PIC's data pin is data-out through a resistor, read on data-in.
    {"PIC16F84A", 0x0B0001, kFtdiTtl, "program", 2048, 0x3FFF, -1, "", true},
    {"PIC16F84", 0x050001, kFtdiTtl, "program", 2048, 0x3FFF, -1, "", true},
    {"24C325", 0x080010, kFtdiSerix, "data", 4096, 0, -1, "", true},
    {"93C46-X8", 0x0D0004, kFtdiTtl, "data", 128, 0, -1, "clock=D0 data-out=D2 data-in=D3 reset=D4", true},
    {"24C01", 0x110001, kFtdiTtl, "data", 128, 0},
    {"24C01-B", 0x130001, kFtdiSerix, "data", 128, 0},
    {"AT17LV65", 0x120002, kFtdiTtl, "data", 8192, 0, -1, "", true},
    // The SDE2506 and IM-bus parts read a round trip a byte or word.
    {"SDE2506", 0x070001, kFtdiSerix, "data", 128, 0},
    {"MDA2062", 0x0C0003, kFtdiSerix, "data", 128, 0},
    {"NVM3060", 0x0C0004, kFtdiSerix, "data", 512, 0},
    {"SDE2506", 0x070001, kFtdiTtl, "data", 128, 0},
    {"NVM3060", 0x0C0004, kFtdiTtl, "data", 512, 0},
};

std::vector<uint8_t> Image(const Case& c, int size) {
  std::vector<uint8_t> v = harness::RandomBytes(static_cast<size_t>(size), static_cast<unsigned>(c.type));
  if (c.wordMask == 0) return v;
  for (int i = 0; i + 1 < c.compared; i += 2) {
    int w = (v[i] | v[i + 1] << 8) & c.wordMask;
    if (w == c.wordMask) w = 0xFFFF;   // a blank word, as the image stores it
    v[i] = static_cast<uint8_t>(w);
    v[i + 1] = static_cast<uint8_t>(w >> 8);
  }
  return v;
}

class FtdiWirings : public FtdiFolder, public ::testing::WithParamInterface<Case> {
 protected:
  void WrittenVerifiedAndReadBack(bool libftdi);
};
// The real libftdi device code on the FT232R double.
class LibftdiWirings : public FtdiWirings {};

TEST_P(FtdiWirings, WrittenVerifiedAndReadBack) { WrittenVerifiedAndReadBack(false); }
TEST_P(LibftdiWirings, WrittenVerifiedAndReadBack) { WrittenVerifiedAndReadBack(true); }

void FtdiWirings::WrittenVerifiedAndReadBack(bool libftdi) {
  const Case& c = GetParam();
  FtdiSetup s;
  s.part = c.part;
  s.interfaceType = c.interfaceType;
  s.pins = c.pins;
  s.libftdi = libftdi;
  std::vector<uint8_t> image;
  {
    FtdiRun run(folder, s);
    run.Select(c.type);
    const int size = run.doc->GetSize();
    ASSERT_GE(size, c.compared);
    image = Image(c, size);
    memcpy(run.Image(), image.data(), image.size());
    if (c.lock >= 0) run.doc->SetLockBits(static_cast<uint32_t>(c.lock));
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  if (c.memory) {
    const std::vector<uint8_t> chip = ChipMemory(c.part, c.memory);
    ASSERT_GE(chip.size(), static_cast<size_t>(c.compared));
    EXPECT_EQ(memcmp(chip.data(), image.data(), static_cast<size_t>(c.compared)), 0) << "the chip does not hold the image";
  }
  {
    FtdiRun run(folder, s);
    run.Select(c.type);
    run.doc->ClearBuffer(kAllMem);
    if (c.lock >= 0) run.doc->SetLockBits(0);
    const int64_t batchesBefore = SimFtdiClock().batches, bytesBefore = SimFtdiClock().bytes;
    ASSERT_GT(run.doc->ReadDevice(kAllMem).count, 0);
    if (c.runs && !libftdi) {
      const int64_t batches = SimFtdiClock().batches - batchesBefore;
      EXPECT_GT((SimFtdiClock().bytes - bytesBefore) / batches, 500) << batches << " round trips";
    }
    EXPECT_EQ(memcmp(run.Image(), image.data(), static_cast<size_t>(c.compared)), 0);
    if (c.lock >= 0) EXPECT_EQ(run.doc->GetLockBits(), static_cast<uint32_t>(c.lock));
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.part) + "_" + InterfaceTypeToName(info.param.interfaceType);
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Parts, FtdiWirings, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Parts, LibftdiWirings, ::testing::ValuesIn(kCases), CaseName);

// The cable's loop (RTS back on DSR through the board) answers the test;
// the TTL pins need a loop wired and named, else the test says it cannot.
TEST_F(FtdiFolder, ProbeUsesTheLoopTheWiringHas) {
  const struct {
    int type;
    const char* pins;
    int result;
  } cases[] = {
      {kFtdiSerix, "", 0},
      {kFtdiJdm, "", 0},
      {kFtdiTtl, "", E2ERR_NOTSUPPORTED},
      {kFtdiTtl, "clock=D0 data-out=D2 data-in=D3 reset=D4 test-out=D6 test-in=D7", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(InterfaceTypeToName(c.type)) + " " + c.pins);
    FtdiSetup s;
    s.interfaceType = c.type;
    s.pins = c.pins;
    FtdiRun run(folder, s);
    EXPECT_EQ(run.Ftdi()->TestHardware(1), c.result);
  }
}

}  // namespace wirings_test
