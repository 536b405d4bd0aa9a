// Chips on the simulated FTDI chip's TTL pins, through the unchanged drivers
// and engines: a random image written, verified and read back in a second
// run, the chip file holding it byte for byte; the same through a pin map
// with inverted pins. Busy times are the datasheets', on the device's clock.
#include <ostream>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/errors.h"
#include "ports/portfactory.h"
#include "tests/ftdi/ftdifixture.h"
#include "tests/harness/params.h"

namespace roundtrip_test {

struct Case {
  const char* part;
  int32_t type;
  const char* memory;   // in the chip file
  int size;
  const char* pins;
  int mem = kAllMem;   // what is written and read
  // SimFTDITransferUs; empty: the default. A part that is polled after every
  // byte takes fewer (longer) transfers, so the test runs in seconds.
  const char* transferUs = "";
};

const Case kCases[] = {
    {"24C02", 0x010001, "data", 256, ""},
    {"24C256", 0x020080, "data", 32768, "", kAllMem, "2000"},
    {"24C16", 0x010008, "data", 2048, "clock=!D1 data-out=!D5 data-in=!D6 reset=D7", kAllMem, "2000"},
    // The default reset pin is low while held: an AVR's RESET; an AT89S's
    // RST, held the other way by its engine, high.
    {"ATmega8", 0x03001A, "flash", 8192, "", kProgMem},
    {"ATmega8", 0x03001A, "flash", 8192, "clock=D4 data-out=!RXD data-in=RI reset=!TXD power=DSR", kProgMem},
    {"AT89S8252", 0x0A0002, "code", 8192, "", kProgMem, "2000"},
    // The classic AVRs write byte by byte, the AT90S1200 with its own engine.
    {"AT90S2313", 0x030003, "flash", 2048, "", kProgMem, "2000"},
    {"AT90S1200", 0x030002, "flash", 1024, "", kProgMem, "2000"},
};

std::string Label(const Case& c) { return std::string(c.part) + (*c.pins ? " PinMap" : ""); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.part << (*c.pins ? std::string(" on ") + c.pins : std::string()); }

class FtdiRoundTrip : public FtdiFolder, public ::testing::WithParamInterface<Case> {
 protected:
  void WrittenVerifiedAndReadBack(bool libftdi);
};
// The real libftdi device code on the FT232R double.
class LibftdiRoundTrip : public FtdiRoundTrip {};

TEST_P(FtdiRoundTrip, WrittenVerifiedAndReadBack) { WrittenVerifiedAndReadBack(false); }
TEST_P(LibftdiRoundTrip, WrittenVerifiedAndReadBack) { WrittenVerifiedAndReadBack(true); }

void FtdiRoundTrip::WrittenVerifiedAndReadBack(bool libftdi) {
  const Case& c = GetParam();
  FtdiSetup s;
  s.part = c.part;
  s.pins = c.pins;
  s.transferUs = c.transferUs;
  s.libftdi = libftdi;
  std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.type));
  {
    FtdiRun run(folder, s);
    run.Select(c.type);
    ASSERT_GE(run.doc->GetSize(), c.size);
    memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_GT(run.doc->WriteDevice(c.mem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(c.mem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory(c.part, c.memory), image) << "the chip does not hold the image";
  {
    FtdiRun run(folder, s);
    run.Select(c.type);
    run.doc->ClearBuffer(kAllMem);
    const int64_t batchesBefore = SimFtdiClock().batches, bytesBefore = SimFtdiClock().bytes;
    ASSERT_GT(run.doc->ReadDevice(c.mem).count, 0);
    if (!libftdi) {
      // A read is long sequences: a round trip per run of bytes, not per byte.
      const int64_t batches = SimFtdiClock().batches - batchesBefore;
      EXPECT_GT((SimFtdiClock().bytes - bytesBefore) / batches, 500) << batches << " round trips";
    }
    EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, FtdiRoundTrip, ::testing::ValuesIn(kCases), harness::ByLabel());
INSTANTIATE_TEST_SUITE_P(Parts, LibftdiRoundTrip, ::testing::ValuesIn(kCases), harness::ByLabel());

TEST_F(FtdiFolder, AnEmptySocketAnswersNothingAndBadSettingsAreRefused) {
  {
    FtdiSetup s;
    FtdiRun run(folder, s);
    run.Select(0x010001);
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_DEVICEMISSING) << "no acknowledge from an empty socket";
  }
  const struct {
    const char* key;
    const char* value;
  } bad[] = {
      {"FTDIPins", "clock=D0 data-out=D0 data-in=D1"},
      {"FTDIPins", "clock=D9 data-out=D1 data-in=D2"},
      {"FTDIPins", "clock=D0"},
      {"FTDIByteRate", "0"},
      {"FTDIByteRate", "2999"},   // below the FT232R's slowest divisor
      {"FTDIByteRate", "99999999999999999999"},
      {"SimFTDITransferUs", "-1"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b.key) + "=" + b.value);
    FtdiSetup s;
    s.part = "24C02";
    FtdiRun run(folder, s);
    run.app->SetValue(b.key, b.value);
    PinBoard* f = run.Ftdi();
    f->ClosePort();
    EXPECT_EQ(f->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_FALSE(f->IsOpen());
  }
}

// What a tapped simulated FTDI chip was sent, and when it fails.
struct Tap {
  int left = -1;   // transfers before every transfer fails; -1: never
  std::vector<uint8_t> sent;
};

class TappedFtdi : public FtdiDevice {
 public:
  TappedFtdi(std::unique_ptr<FtdiDevice> d, Tap* tap) : inner(std::move(d)), tap(tap) {}
  int Open(const FtdiSelector& which) override { return inner->Open(which); }
  void Close() override { inner->Close(); }
  int SetSyncBitBang(uint8_t outputs) override { return inner->SetSyncBitBang(outputs); }
  int64_t SetByteRate(int rate) override { return inner->SetByteRate(rate); }
  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (tap->left == 0) return -EIO;
    if (tap->left > 0) --tap->left;
    tap->sent.insert(tap->sent.end(), out, out + n);
    return inner->Transfer(out, in, n);
  }
  int ChunkBytes() const override { return inner->ChunkBytes(); }
  void Idle(long us) override { inner->Idle(us); }
  std::string LastError() const override { return inner->LastError(); }

 private:
  std::unique_ptr<FtdiDevice> inner;
  Tap* tap;
};

class TapFactory : public PortFactory {
 public:
  TapFactory() { SetPortFactory(this); }
  ~TapFactory() override { SetPortFactory(nullptr); }
  std::unique_ptr<FtdiDevice> MakeFtdiDevice(const std::string& text, const PinMap& pins) override {
    return std::make_unique<TappedFtdi>(PortFactory::MakeFtdiDevice(text, pins), &tap);
  }
  Tap tap;
};

// A part read on a wiring.
struct PartRead {
  const char* part;
  int32_t type;
  int mem;
  const char* pins;
};

FtdiSetup SetupFor(const PartRead& c) {
  FtdiSetup s;
  s.part = c.part;
  s.pins = c.pins;
  return s;
}

// A device that stops answering halfway through a read: the read's runs
// give the board's error, not the samples' fill as data.
TEST_F(FtdiFolder, ABoardLostInTheMiddleOfAReadIsAnErrorNotData) {
  const PartRead cases[] = {
      {"93C86", 0x040040, kAllMem, "clock=D0 data-out=D2 data-in=D3 reset=D4"},
      {"X2444", 0x100002, kAllMem, "clock=D0 data-out=D2 data-in=D3 reset=D4"},
      {"25040", 0x060004, kAllMem, ""},
      {"25256", 0x090080, kAllMem, ""},
      {"ATmega8", 0x03001A, kProgMem, ""},
  };
  TapFactory factory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    FtdiRun run(folder, SetupFor(c));
    run.Select(c.type);
    const int64_t before = SimFtdiClock().batches;
    ASSERT_GT(run.doc->ReadDevice(c.mem).count, 0);
    factory.tap.left = static_cast<int>((SimFtdiClock().batches - before) / 2);
    EXPECT_EQ(run.doc->ReadDevice(c.mem).result.Code(), E2ERR_PORTNOTAVAILABLE) << "after " << factory.tap.left << " transfers";
    factory.tap.left = -1;
  }
}

// A chip takes MOSI on the rising clock edge: a batching board may move the
// data with the falling edge, never as the clock rises or while it is high.
TEST_F(FtdiFolder, SpiDataMovesOnlyWithTheClockLow) {
  const PartRead cases[] = {
      {"ATmega8", 0x03001A, kProgMem, "clock=D4 data-out=!RXD data-in=RI reset=!TXD power=DSR"},
      {"25040", 0x060004, kAllMem, ""},
  };
  TapFactory factory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    FtdiRun run(folder, SetupFor(c));
    run.Select(c.type);
    factory.tap.sent.clear();
    ASSERT_GT(run.doc->ReadDevice(c.mem).count, 0);
    const PinMap pins = run.Ftdi()->Pins();
    auto level = [&pins](uint8_t b, int role) { return ((b >> pins.pin[role]) & 1) != pins.inverted[role]; };
    const std::vector<uint8_t>& sent = factory.tap.sent;
    ASSERT_GT(sent.size(), 1000u);
    size_t moves = 0;
    for (size_t i = 1; i < sent.size(); ++i) {
      if (level(sent[i], PinMap::kDataOut) == level(sent[i - 1], PinMap::kDataOut)) continue;
      ++moves;
      ASSERT_FALSE(level(sent[i], PinMap::kClock)) << "MOSI moved with the clock high at byte " << i;
    }
    EXPECT_GT(moves, 100u);
  }
}

}  // namespace roundtrip_test
