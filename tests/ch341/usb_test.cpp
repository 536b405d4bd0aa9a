// What the CH341A code asks of libusb and how it fails: the kernel's driver
// detached and attached again, interface 0 claimed and given back; no
// permission, another product, nothing there, a device gone mid-run: each
// a reason naming the device and a failure, never a success.
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "base/systemreason.h"
#include "catalogue/catalogue.h"
#include "ports/backends.h"
#include "tests/ch341/ch341fixture.h"

namespace ch341 {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr int32_t k24C256 = 0x020080, k25256 = 0x090080;

TEST_F(Ch341Folder, AReadClaimsInterfaceZeroGivesItBackAndEndsUnacknowledged) {
  PutChipMemory("24C02", RandomBytes(256, 1));
  usb.driverBound = true;
  {
    Ch341Setup s;
    s.part = "24C02";
    Ch341Run run(folder, s);
    run.Select(0x010001);
    ASSERT_TRUE(Done(run.doc->ReadDevice(kAllMem)));
  }
  // Every read ends with a byte read alone and not acknowledged (IN without a count).
  ASSERT_FALSE(usb.readEnds.empty());
  for (uint8_t c : usb.readEnds) EXPECT_EQ(c, 0xC0);
  ASSERT_GE(usb.calls.size(), 5u);
  EXPECT_EQ(usb.calls[0], "detach 0");
  EXPECT_EQ(usb.calls[1], "claim 0");
  const size_t n = usb.calls.size();
  EXPECT_EQ(usb.calls[n - 3], "release 0");
  EXPECT_EQ(usb.calls[n - 2], "attach 0");
  EXPECT_EQ(usb.calls[n - 1], "close");
}

TEST_F(Ch341Folder, RefusedDevicesNameTheirReason) {
  const struct {
    const char* what;
    void (*setUp)(FakeUsb&, Ch341Setup&);
    const char* reason;
  } cases[] = {
      {"no permission", [](FakeUsb& u, Ch341Setup&) { u.openError = LIBUSB_ERROR_ACCESS; },
       "CH341A 1a86:5512 on bus 1 device 7: Access denied (insufficient permissions) (LIBUSB_ERROR_ACCESS)"},
      {"none plugged in", [](FakeUsb& u, Ch341Setup&) { u.product = 0x7523; }, "no CH341A (1a86:5512) is plugged in"},
      {"another product there", [](FakeUsb& u, Ch341Setup& s) {
         u.product = 0x7523;
         s.which = "1:7";
       }, "CH341Device=1:7: that device is 1a86:7523, not a CH341A (1a86:5512)"},
      {"nothing there", [](FakeUsb&, Ch341Setup& s) { s.which = "2:9"; }, "CH341Device=2:9: no USB device there"},
      {"not a bus and device", [](FakeUsb&, Ch341Setup& s) { s.which = "/dev/bus/usb/001/007"; },
       "CH341Device=/dev/bus/usb/001/007: empty for the first CH341A, or <bus>:<device>"},
      {"gone before its pins are set", [](FakeUsb& u, Ch341Setup&) { u.goneAfter = u.bulks; },
       "CH341A 1a86:5512 on bus 1 device 7: No such device (it may have been disconnected) (LIBUSB_ERROR_NO_DEVICE)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    usb.openError = 0;
    usb.product = 0;
    usb.goneAfter = -1;
    Ch341Setup s;
    s.part = "24C256";
    c.setUp(usb, s);
    Ch341Run run(folder, s);
    run.Select(k24C256);
    EXPECT_LT(run.doc->ReadDevice(kAllMem).result.Value(), 0);
    EXPECT_EQ(run.Reopen(), E2ERR_PORTNOTAVAILABLE);
    EXPECT_TRUE(Has(LastSystemReason(), c.reason)) << LastSystemReason();
  }
}

TEST_F(Ch341Folder, ADeviceGoneMidRunFailsNamingIt) {
  PutChipMemory("24C256", RandomBytes(32768, 3));
  PutChipMemory("25256", RandomBytes(32768, 4));
  const struct {
    const char* part;
    int32_t type;
    const char* which;
    const char* named;
  } cases[] = {
      {"24C256", k24C256, "", "CH341Device=(first CH341A)"},
      {"25256", k25256, "", "CH341Device=(first CH341A)"},
      {"24C256", k24C256, "1:7", "CH341Device=1:7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " on " + c.named);
    usb.goneAfter = usb.bulks + 30;
    Ch341Setup s;
    s.part = c.part;
    s.which = c.which;
    Ch341Run run(folder, s);
    run.Select(c.type);
    const Counted read = run.doc->ReadDevice(kAllMem);
    EXPECT_LT(read.result.Value(), 0);
    EXPECT_EQ(read.result.Reason(),
              std::string(c.named) +
                  ": the board was unplugged or stopped answering in the middle of the job (CH341A 1a86:5512 on "
                  "bus 1 device 7: No such device (it may have been disconnected) (LIBUSB_ERROR_NO_DEVICE))");
    usb.goneAfter = -1;
  }
}

TEST_F(Ch341Folder, AnEmptySocketIsAMissingChip) {
  Ch341Setup s;
  Ch341Run run(folder, s);
  run.Select(k24C256);
  EXPECT_EQ(run.doc->ReadDevice(kAllMem).result.Code(), E2ERR_DEVICEMISSING);
  run.Select(0x03001A);   // ATmega8: no answer to programming enable
  EXPECT_LT(run.doc->ReadDevice(kProgMem).result.Value(), 0);
}

// The sockets read MISO only through the SPI stream: a family that reads a
// data line of its own is refused there, never read as a blank chip.
TEST_F(Ch341Folder, TheSocketsRefuseFamiliesTheyHaveNoLinesFor) {
  for (const char* part : {"PIC16F84", "SDE2506", "93C46"}) {
    SCOPED_TRACE(part);
    PutChipMemory(part, RandomBytes(64, 5));
    Ch341Setup s;
    s.part = part;
    Ch341Run run(folder, s);
    run.Select(GetTypeFromName(part));
    EXPECT_LT(run.doc->ReadDevice(kAllMem).result.Value(), 0);
  }
}

// The address byte's acknowledge and a data byte's are told apart.
TEST_F(Ch341Folder, ARefusedDataByteIsNotAMissingChip) {
  usb.nakSecondDataByte = true;
  Ch341Setup s;
  s.part = "24C02";
  Ch341Run run(folder, s);
  run.Select(0x010001);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_NOACK);
}

// A sequential read of a 25xxx chip goes in round trips of whole transfers
// (32 full SPI packets, 992 bytes), and no chip-select change of the UIO
// pins takes a transfer of its own ahead of the SPI bytes it frames.
TEST_F(Ch341Folder, ASequentialReadFillsItsTransfersAndItsChipSelectRidesWithThem) {
  const std::vector<uint8_t> image = RandomBytes(32768, 9);
  PutChipMemory("25256", image);
  Ch341Setup s;
  s.part = "25256";
  {
    Ch341Run run(folder, s);
    run.Select(k25256);
    const Counted read = run.doc->ReadDevice(kAllMem);
    ASSERT_GT(read.count, 0) << read.result.Reason();
    EXPECT_EQ(std::vector<uint8_t>(run.Image(), run.Image() + image.size()), image);
  }
  int spiWrites = 0;
  for (size_t i = 0; i < usb.writePackets.size(); ++i) {
    const std::vector<uint8_t>& w = usb.writePackets[i];
    if (std::find(w.begin(), w.end(), 0xA8) != w.end()) ++spiWrites;
    const bool uioOnly = std::all_of(w.begin(), w.end(), [](uint8_t b) { return b == 0xAB; });
    if (uioOnly && i + 1 < usb.writePackets.size())
      EXPECT_NE(usb.writePackets[i + 1].front(), 0xA8) << "write " << i << ": UIO pins alone before SPI bytes";
  }
  // The command and 32768 bytes in 34 runs, the first one a transfer longer.
  EXPECT_LE(spiWrites, 36);
}

// The simulated CH341A for users without the board, through the port factory.
TEST_F(Ch341Folder, TheSimulatedBoardRoundTrips) {
  const std::vector<uint8_t> image = RandomBytes(512, 5);
  Ch341Setup s;
  s.part = "25040";
  s.which = "sim";
  {
    Ch341Run run(folder, s);
    run.Select(0x060004);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_TRUE(Done(run.doc->WriteDevice(kAllMem)));
  }
  EXPECT_EQ(ChipMemory("25040"), image);
  EXPECT_EQ(usb.bulks, 0) << "the simulated board is not the fake libusb";
  // A part the simulator has no model of is refused by its name.
  s.part = "24C99";
  Ch341Run run(folder, s);
  EXPECT_EQ(run.Reopen(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_TRUE(Has(LastSystemReason(), "SimChip=24C99: no chip model of that name")) << LastSystemReason();
}

// The simulated board's cost of a USB transfer is its setting: the same
// read takes the same transfers, each longer by what the setting adds; a
// value out of range is refused by its name.
TEST_F(Ch341Folder, TheSimulatedBoardsTransferCostIsASetting) {
  PutChipMemory("24C02", RandomBytes(256, 6));
  Ch341Setup s;
  s.part = "24C02";
  s.which = "sim";
  auto read = [&](const char* us) {
    Ch341Run run(folder, s);
    run.app->SetValue("SimCH341TransferUs", us);
    EXPECT_EQ(run.Reopen(), 0) << LastSystemReason();
    run.Select(0x010001);
    const harness::TimedRead r = harness::ReadOnBusClock(*run.doc);
    EXPECT_GT(r.result, 0) << LastSystemReason();
    return r;
  };
  const harness::TimedRead none = read("0"), slow = read("1000"), byDefault = read("");
  ASSERT_GT(none.transfers, 0);
  EXPECT_EQ(slow.transfers, none.transfers);
  EXPECT_EQ(slow.ns - none.ns, slow.transfers * 1'000'000);
  EXPECT_EQ(byDefault.ns - none.ns, byDefault.transfers * 125'000);

  for (const char* bad : {"-1", "100001", "12us", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    Ch341Run run(folder, s);
    run.app->SetValue("SimCH341TransferUs", bad);
    EXPECT_EQ(run.Reopen(), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(LastSystemReason(), std::string("SimCH341TransferUs=") + bad + ": microseconds 0..100000");
  }
}

// The program the README builds carries the CH341A's USB library.
TEST(Ch341Build, TheProgramLinksLibusb) {
  const auto names = CompiledPortBackends();
  for (const char* name : {"libusb", "i2c-dev", "spidev"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  FILE* p = popen("ldd '" KORVANE_BINARY "'", "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, p)) text += line;
  pclose(p);
  EXPECT_TRUE(Has(text, "libusb-1.0.so")) << text;
}

}  // namespace ch341

namespace ch341 {

// The 24C65's security and high-endurance settings are read on within a
// write: the CH341A holds the bus between its transfers. Its secured blocks
// refuse their data bytes: told from a missing chip.
TEST_F(Ch341Folder, SecurityAndHighEnduranceSettingsOfThe2465) {
  Ch341Setup s;
  s.part = "24C65";
  {
    Ch341Run run(folder, s);
    run.Select(0x020020);
    uint32_t value = 0xFFFF;
    ASSERT_EQ(run.doc->ReadLockBits(value).Value(), 0) << LastSystemReason();
    EXPECT_EQ(value, 0x00u);
    ASSERT_EQ(run.doc->WriteLockBits(0x62, false).Value(), 0);   // blocks 6 and 7
    ASSERT_EQ(run.doc->WriteConfigRegister(0x05, false).Value(), 0);
  }
  Ch341Run run(folder, s);
  run.Select(0x020020);
  uint32_t value = 0;
  ASSERT_EQ(run.doc->ReadLockBits(value).Value(), 0);
  EXPECT_EQ(value, 0x62u);
  ASSERT_EQ(run.doc->ReadConfigRegister(value).Value(), 0);
  EXPECT_EQ(value, 0x05u);
  memset(run.Image(), 0x33, 8192);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_NOACK);
  const std::vector<uint8_t> chip = ChipMemory("24C65");
  EXPECT_EQ(chip[6 * 512 - 1], 0x33);
  EXPECT_EQ(chip[6 * 512], 0xFF);
}

}  // namespace ch341

