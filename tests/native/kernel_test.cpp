// What the kernel's devices see and answer: the requests of a read, reads
// split where the adapter refuses their length, messages cut at spidev's
// bufsiz with the chip kept selected, the clock from the speed setting; and
// every refusal a clear reason naming the device, never a success.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "base/systemreason.h"
#include "tests/harness/roundtrip.h"
#include "tests/native/nativefixture.h"

namespace native {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr int32_t k24C256 = 0x020080, k25256 = 0x090080, kATmega8 = 0x03001A;

class KernelDevices : public NativeFolder {};

TEST_F(KernelDevices, I2CReadIsOneTransactionAndSplitWhereRefused) {
  const std::vector<uint8_t> bytes = RandomBytes(32768, 7);
  PutChipMemory("24C256", bytes);
  const struct {
    const char* what;
    int maxMessage, tooLongErrno;
    int longestRead;   // of the transfers that went through
  } cases[] = {
      // The driver reads a block of 256 bytes a time.
      {"i2c-dev's own limit", 8192, EOPNOTSUPP, 256},
      {"an adapter that answers EOPNOTSUPP", 100, EOPNOTSUPP, 64},
      {"an adapter that answers EINVAL", 40, EINVAL, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kernel.maxMessage = c.maxMessage;
    kernel.tooLongErrno = c.tooLongErrno;
    kernel.rdwr.clear();
    NativeSetup s;
    s.part = "24C256";
    s.interfaceType = kI2cDev;
    NativeRun run(folder, s);
    run.Select(k24C256);
    ASSERT_TRUE(Done(run.doc->ReadDevice(kAllMem)));
    EXPECT_EQ(memcmp(run.Image(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(kernel.openFlags, O_RDWR | O_CLOEXEC);
    // The read: the word address written, then a repeated START and the bytes.
    int longest = 0, read = 0;
    bool addressedRead = false;
    for (const std::vector<int>& t : kernel.rdwr) {
      const bool refused = std::any_of(t.begin(), t.end(), [&](int n) { return std::abs(n) > c.maxMessage; });
      if (refused) continue;
      if (t.size() == 2 && t[0] == 2 && t[1] < -1) addressedRead = true;
      if (t.back() < -1) {
        longest = std::max(longest, -t.back());
        read += -t.back();
      }
    }
    EXPECT_TRUE(addressedRead);
    EXPECT_EQ(longest, c.longestRead);
    EXPECT_EQ(read, 32768);
  }
}

// The AT17's ready poll is its address alone: an adapter that sends no
// empty message is asked with a one-byte read instead.
TEST_F(KernelDevices, AnAdapterWithoutEmptyMessagesStillPolls) {
  kernel.zeroLength = false;
  NativeSetup s;
  s.part = "AT17LV65";
  s.interfaceType = kI2cDev;
  harness::WriteVerifyReadBack<NativeRun>(folder, s, {"AT17LV65", 0x120002, kAllMem, "data", 8192});
}

// The kernel's messages cannot read on within a write: the 24C65's
// security settings are refused with the reason, the rest of it works.
TEST_F(KernelDevices, ReadingOnWithinAWriteIsRefusedByName) {
  NativeSetup s;
  s.part = "24C65";
  s.interfaceType = kI2cDev;
  NativeRun run(folder, s);
  run.Select(0x020020);
  uint32_t value = 0;
  const Result bits = run.doc->ReadLockBits(value);
  EXPECT_EQ(bits.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_TRUE(Has(bits.Reason(), "/dev/i2c-1: the kernel's I2C messages cannot read on within a write"))
      << bits.Reason();
  EXPECT_GT(run.doc->ReadDevice(kAllMem).count, 0);
}

TEST_F(KernelDevices, AnUnansweredAddressIsAMissingChip) {
  for (int e : {ENXIO, EREMOTEIO}) {
    SCOPED_TRACE(strerror(e));
    kernel.nakErrno = e;
    NativeSetup s;   // empty socket
    s.interfaceType = kI2cDev;
    NativeRun run(folder, s);
    run.Select(k24C256);
    EXPECT_EQ(run.doc->ReadDevice(kAllMem).result.Code(), E2ERR_DEVICEMISSING);
  }
}

TEST_F(KernelDevices, RefusedDevicesNameTheirReason) {
  const struct {
    const char* what;
    int type;
    void (*setUp)(FakeKernel&, NativeSetup&);
    const char* reason;
  } cases[] = {
      {"no permission", kI2cDev, [](FakeKernel& k, NativeSetup&) { k.openErrno = EACCES; },
       "/dev/i2c-1: Permission denied"},
      {"not a character device", kI2cDev, [](FakeKernel& k, NativeSetup&) { k.charDevice = false; },
       "/dev/i2c-1: not an I2C adapter (not a character device)"},
      {"no I2C_FUNCS", kI2cDev, [](FakeKernel& k, NativeSetup&) { k.funcsErrno = ENOTTY; },
       "/dev/i2c-1: not an I2C adapter (I2C_FUNCS: "},
      {"SMBus only", kI2cDev, [](FakeKernel& k, NativeSetup&) { k.funcs = I2C_FUNC_SMBUS_BYTE_DATA; },
       "/dev/i2c-1: the adapter takes SMBus commands only"},
      {"a path outside /dev", kI2cDev, [](FakeKernel&, NativeSetup& s) { s.i2cDevice = "/tmp/i2c-1"; },
       "I2CDevice=/tmp/i2c-1: a device under /dev"},
      {"not an SPI device", kSpiDev, [](FakeKernel& k, NativeSetup&) { k.modeErrno = ENOTTY; },
       "/dev/spidev0.0: not an SPI device (SPI_IOC_WR_MODE: "},
      {"no SPI permission", kSpiDev, [](FakeKernel& k, NativeSetup&) { k.openErrno = EACCES; },
       "/dev/spidev0.0: Permission denied"},
      {"a reset line that is not a number", kSpiDev,
       [](FakeKernel&, NativeSetup& s) {
         s.resetChip = "/dev/gpiochip0";
         s.resetLine = "25x";
       },
       "SPIResetLine=25x: the GPIO line of the reset, 0..1023"},
      {"a reset line without its chip", kSpiDev, [](FakeKernel&, NativeSetup& s) { s.resetLine = "25"; },
       "SPIResetLine=25: needs SPIResetChip"},
      {"a reset line the chip does not have", kSpiDev,
       [](FakeKernel&, NativeSetup& s) {
         s.resetChip = "/dev/gpiochip0";
         s.resetLine = "60";
       },
       "/dev/gpiochip0: no line 60 (lines 0..53)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kernel = FakeKernel();
    NativeSetup s;
    s.part = c.type == kI2cDev ? "24C256" : "25256";
    s.interfaceType = c.type;
    c.setUp(kernel, s);
    NativeRun run(folder, s);
    run.Select(c.type == kI2cDev ? k24C256 : k25256);
    EXPECT_LT(run.doc->ReadDevice(kAllMem).result.Value(), 0);
    EXPECT_EQ(run.Reopen(c.type), E2ERR_PORTNOTAVAILABLE);
    EXPECT_TRUE(Has(LastSystemReason(), c.reason)) << LastSystemReason();
  }
}

TEST_F(KernelDevices, ADeviceGoneMidRunFailsNamingIt) {
  PutChipMemory("24C256", RandomBytes(32768, 3));
  PutChipMemory("25256", RandomBytes(32768, 4));
  for (int type : {kI2cDev, kSpiDev}) {
    SCOPED_TRACE(type);
    kernel = FakeKernel();
    kernel.goneAfter = 20;
    NativeSetup s;
    s.part = type == kI2cDev ? "24C256" : "25256";
    s.interfaceType = type;
    NativeRun run(folder, s);
    run.Select(type == kI2cDev ? k24C256 : k25256);
    const Counted read = run.doc->ReadDevice(kAllMem);
    EXPECT_LT(read.result.Value(), 0);
    EXPECT_EQ(read.result.Reason(), type == kI2cDev ? "I2CDevice=/dev/i2c-1: the adapter went away or stopped answering "
                                                    "in the middle of the job (No such device)"
                                                  : "SPIDevice=/dev/spidev0.0: the device went away or stopped answering "
                                                    "in the middle of the job (No such device)");
  }
}

TEST_F(KernelDevices, SpiMessagesInModeZeroAtTheSpeedSettingCutAtBufsiz) {
  const std::vector<uint8_t> bytes = RandomBytes(32768, 9);
  PutChipMemory("25256", bytes);
  const struct {
    int speed;
    const char* bufsiz;
    uint32_t hz;
    int limit;
  } cases[] = {
      // The engine reads in runs of 512 bytes after its 3-byte command.
      {3, "", 500000, 515},         // FAST; the module's default buffer
      {2, "64", 100000, 64},        // NORMAL
      {4, "junk", 2000000, 515},    // TURBO; an unreadable parameter is the default
      {3, "300", 500000, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    kernel = FakeKernel();
    kernel.bufsizText = c.bufsiz;
    NativeSetup s;
    s.part = "25256";
    s.interfaceType = kSpiDev;
    s.speed = c.speed;
    NativeRun run(folder, s);
    run.Select(k25256);
    ASSERT_TRUE(Done(run.doc->ReadDevice(kAllMem)));
    EXPECT_EQ(memcmp(run.Image(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(kernel.spiMode, 0);
    ASSERT_FALSE(kernel.speeds.empty());
    EXPECT_TRUE(std::all_of(kernel.speeds.begin(), kernel.speeds.end(), [&](uint32_t hz) { return hz == c.hz; }));
    int longest = 0;
    for (const std::vector<int>& m : kernel.messages) {
      int total = 0;
      for (int n : m) total += n;
      longest = std::max(longest, total);
    }
    EXPECT_EQ(longest, c.limit);
  }
}

TEST_F(KernelDevices, AnEmptyAvrSocketIsNotFound) {
  NativeSetup s;
  s.interfaceType = kSpiDev;
  s.resetChip = "/dev/gpiochip0";
  s.resetLine = "25";
  kernel.resetWired = true;
  NativeRun run(folder, s);
  run.Select(kATmega8);
  EXPECT_LT(run.doc->ReadDevice(kProgMem).result.Value(), 0);
}

// A chip on each simulated device.
const struct SimCase {
  const char* part;
  int32_t type;
  int size;
  int interfaceType;
} kSimCases[] = {
    {"24C02", 0x010001, 256, kI2cDev},
    {"25040", 0x060004, 512, kSpiDev},
};

// The simulated devices for users without the hardware, through the port factory.
TEST_F(KernelDevices, SimulatedDevicesRoundTrip) {
  for (const SimCase& c : kSimCases) {
    SCOPED_TRACE(c.part);
    const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(c.size), 11);
    NativeSetup s;
    s.part = c.part;
    s.interfaceType = c.interfaceType;
    s.i2cDevice = s.spiDevice = "sim";
    {
      NativeRun run(folder, s);
      run.Select(c.type);
      memcpy(run.Image(), image.data(), image.size());
      EXPECT_TRUE(Done(run.doc->WriteDevice(kAllMem)));
    }
    EXPECT_EQ(ChipMemory(c.part), image);
    EXPECT_TRUE(kernel.opened.empty()) << "the simulated devices make no system calls";
  }
}

// The simulated devices' cost of a kernel request is a setting: the same
// read takes the same requests, each longer by what the setting adds; a
// value out of range is refused by its name.
TEST_F(KernelDevices, TheSimulatedRequestCostIsASetting) {
  for (const SimCase& c : kSimCases) {
    SCOPED_TRACE(c.part);
    PutChipMemory(c.part, RandomBytes(static_cast<size_t>(c.size), 12));
    NativeSetup s;
    s.part = c.part;
    s.interfaceType = c.interfaceType;
    s.i2cDevice = s.spiDevice = "sim";
    auto read = [&](const char* us) {
      NativeRun run(folder, s);
      run.app->SetValue("SimKernelRequestUs", us);
      EXPECT_EQ(run.Reopen(c.interfaceType), 0) << LastSystemReason();
      run.Select(c.type);
      const harness::TimedRead r = harness::ReadOnBusClock(*run.doc);
      EXPECT_GT(r.result, 0) << LastSystemReason();
      return r;
    };
    const harness::TimedRead none = read("0"), slow = read("1000"), byDefault = read("");
    ASSERT_GT(none.transfers, 0);
    EXPECT_EQ(slow.transfers, none.transfers);
    EXPECT_EQ(slow.ns - none.ns, slow.transfers * 1'000'000);
    EXPECT_EQ(byDefault.ns - none.ns, byDefault.transfers * 20'000);

    for (const char* bad : {"-1", "100001", "x"}) {
      SCOPED_TRACE(bad);
      NativeRun run(folder, s);
      run.app->SetValue("SimKernelRequestUs", bad);
      EXPECT_EQ(run.Reopen(c.interfaceType), E2ERR_PORTNOTAVAILABLE);
      EXPECT_TRUE(Has(LastSystemReason(), std::string("SimKernelRequestUs=") + bad + ": microseconds 0..100000"))
          << LastSystemReason();
    }
  }
}

}  // namespace native
