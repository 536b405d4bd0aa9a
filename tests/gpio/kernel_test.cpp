// The GPIO board on the kernel's v2 line interface with a fake kernel
// behind the system-call seam: the exact requests for the line setup, for
// setting and reading lines, and for letting an open-drain data line go;
// the refusals a real chip device gives.
#include <gtest/gtest.h>

#include <linux/gpio.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/systemreason.h"
#include "boards/gpiolines.h"
#include "boards/pinboard.h"
#include "tests/harness/simrun.h"
#include "ports/linuxgpiochip.h"
#include "ports/portdiscovery.h"
#include "ports/portfactory.h"

namespace kernel_test {

constexpr int kChipFd = 30, kLineFd = 31;

struct Call {
  unsigned long request;
  gpio_v2_line_values values{};   // SET/GET_VALUES
  gpio_v2_line_config config{};   // SET_CONFIG, and GET_LINE's config
  gpio_v2_line_request line{};    // GET_LINE
};

class FakeKernel : public GpioSyscalls {
 public:
  int Open(const char* path, int flags) override {
    opened = path;
    openFlags = flags;
    if (openErrno) {
      errno = openErrno;
      return -1;
    }
    return kChipFd;
  }
  int IsCharDevice(int) override { return charDevice ? 1 : 0; }
  int Close(int fd) override {
    closed.push_back(fd);
    return 0;
  }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
      auto* info = static_cast<gpiochip_info*>(arg);
      strcpy(info->name, "gpiochip0");
      info->lines = 54;
      return 0;
    }
    Call c{request};
    if (request == GPIO_V2_GET_LINE_IOCTL) {
      EXPECT_EQ(fd, kChipFd);
      auto* req = static_cast<gpio_v2_line_request*>(arg);
      c.line = *req;
      c.config = req->config;
      calls.push_back(c);
      if (lineErrno) {
        errno = lineErrno;
        return -1;
      }
      req->fd = kLineFd;
      return 0;
    }
    EXPECT_EQ(fd, kLineFd) << "line requests go to the line descriptor";
    if (lineCallsLeft == 0) {
      errno = ENODEV;   // the chip went (a USB GPIO expander pulled out)
      return -1;
    }
    if (lineCallsLeft > 0) --lineCallsLeft;
    if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL) c.config = *static_cast<gpio_v2_line_config*>(arg);
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) c.values = *static_cast<gpio_v2_line_values*>(arg);
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
      auto* v = static_cast<gpio_v2_line_values*>(arg);
      c.values = *v;
      v->bits = readBits & v->mask;
    }
    calls.push_back(c);
    return 0;
  }

  std::string opened;
  int openFlags = 0;
  int openErrno = 0;
  int lineErrno = 0;
  int lineCallsLeft = -1;   // line requests that still succeed; -1: all
  bool charDevice = true;
  uint64_t readBits = 0;
  std::vector<Call> calls;
  std::vector<int> closed;
};

class FakeFactory : public PortFactory {
 public:
  explicit FakeFactory(FakeKernel& k) : kernel(k) {}
  std::unique_ptr<GpioChip> MakeGpioChip(const std::string&, const PinMap&, GpioBias) override {
    return MakeLinuxGpioChip(&kernel);
  }
  FakeKernel& kernel;
};

class MapSettings : public PortSettings {
 public:
  std::string SerialDevice(int) override { return {}; }
  std::string ParallelDevice(int) override { return {}; }
  std::array<int, 4> SerialAddresses() override { return {}; }
  std::array<int, 3> ParallelAddresses() override { return {}; }
  bool AutoDetectPorts() override { return false; }
  void StoreAddresses(const std::array<int, 4>&, const std::array<int, 3>&) override {}
  std::string Value(const char* key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> values;
};

class GpioKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortFactory(&factory);
    SetPortSettings(&settings);
    // Pi I2C pins, one open-drain SDA, an active-low reset.
    settings.values = {{"GPIODevice", "/dev/gpiochip0"}, {"GPIOPins", "clock=3 data-out=2 data-in=2 reset=!8"}};
  }
  void TearDown() override {
    SetPortFactory(nullptr);
    SetPortSettings(nullptr);
  }
  // The last call, checked to be the only one since `from`.
  const Call& OnlyCallSince(size_t from) {
    EXPECT_EQ(kernel.calls.size(), from + 1);
    return kernel.calls.back();
  }

  FakeKernel kernel;
  FakeFactory factory{kernel};
  MapSettings settings;
};

// The outputs (flags attribute) and their levels, as one SET_CONFIG or GET_LINE config holds them.
void ExpectConfig(const gpio_v2_line_config& c, uint64_t defaultFlags, uint64_t outputs, uint64_t levels) {
  EXPECT_EQ(c.flags, defaultFlags);
  ASSERT_EQ(c.num_attrs, 2u);
  EXPECT_EQ(c.attrs[0].attr.id, static_cast<uint32_t>(GPIO_V2_LINE_ATTR_ID_FLAGS));
  EXPECT_EQ(c.attrs[0].attr.flags, static_cast<uint64_t>(GPIO_V2_LINE_FLAG_OUTPUT));
  EXPECT_EQ(c.attrs[0].mask, outputs);
  EXPECT_EQ(c.attrs[1].attr.id, static_cast<uint32_t>(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES));
  EXPECT_EQ(c.attrs[1].mask, outputs);
  EXPECT_EQ(c.attrs[1].attr.values, levels);
}

TEST_F(GpioKernel, LineSetupValuesAndOpenDrainRelease) {
  PinBoard gpio(std::make_unique<GpioLines>());
  ASSERT_EQ(gpio.OpenPort(1), 0) << LastSystemReason();
  EXPECT_EQ(kernel.opened, "/dev/gpiochip0");
  EXPECT_EQ(kernel.openFlags, O_RDWR | O_CLOEXEC);
  ASSERT_EQ(kernel.calls.size(), 1u);
  const gpio_v2_line_request& req = kernel.calls[0].line;
  EXPECT_EQ(kernel.calls[0].request, static_cast<unsigned long>(GPIO_V2_GET_LINE_IOCTL));
  // Lines in role order: clock 3, data 2 (once for out and in), reset 8.
  ASSERT_EQ(req.num_lines, 3u);
  EXPECT_EQ(req.offsets[0], 3u);
  EXPECT_EQ(req.offsets[1], 2u);
  EXPECT_EQ(req.offsets[2], 8u);
  EXPECT_STREQ(req.consumer, "korvane");
  const uint64_t inputPullUp = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  // All three driven, low except the active-low reset (not held).
  ExpectConfig(req.config, inputPullUp, 0b111, 0b100);

  struct Step {
    const char* what;
    void (*act)(PinBoard&);
    unsigned long request;   // 0: no request at all
    uint64_t outputs, levels;   // SET_CONFIG
    uint64_t bits, mask;        // SET_VALUES
  };
  const Step steps[] = {
      {"clock high", [](PinBoard& g) { g.SetClockLine(1); }, GPIO_V2_LINE_SET_VALUES_IOCTL, 0, 0, 0b001, 0b001},
      {"clock high again", [](PinBoard& g) { g.SetClockLine(1); }, 0, 0, 0, 0, 0},
      {"data released: an input", [](PinBoard& g) { g.SetDataLine(1); }, GPIO_V2_LINE_SET_CONFIG_IOCTL, 0b101,
       0b101, 0, 0},
      {"data released again", [](PinBoard& g) { g.SetDataLine(1); }, 0, 0, 0, 0, 0},
      {"data driven low", [](PinBoard& g) { g.SetDataLine(0); }, GPIO_V2_LINE_SET_CONFIG_IOCTL, 0b111, 0b101, 0,
       0},
      {"reset held: line low", [](PinBoard& g) { g.SetResetLine(1); }, GPIO_V2_LINE_SET_VALUES_IOCTL, 0, 0, 0b000,
       0b100},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const size_t before = kernel.calls.size();
    s.act(gpio);
    if (s.request == 0) {
      EXPECT_EQ(kernel.calls.size(), before);
      continue;
    }
    const Call& c = OnlyCallSince(before);
    EXPECT_EQ(c.request, s.request);
    if (s.request == GPIO_V2_LINE_SET_CONFIG_IOCTL) {
      ExpectConfig(c.config, inputPullUp, s.outputs, s.levels);
    } else {
      EXPECT_EQ(c.values.bits, s.bits);
      EXPECT_EQ(c.values.mask, s.mask);
    }
  }

  // Reading data: one GET_VALUES of the data line alone.
  for (uint64_t line : {0b010u, 0b000u}) {
    kernel.readBits = line;
    const size_t before = kernel.calls.size();
    EXPECT_EQ(gpio.ReadDataLine(), line ? 1 : 0);
    const Call& c = OnlyCallSince(before);
    EXPECT_EQ(c.request, static_cast<unsigned long>(GPIO_V2_LINE_GET_VALUES_IOCTL));
    EXPECT_EQ(c.values.mask, 0b010u);
  }

  gpio.ClosePort();
  EXPECT_EQ(kernel.closed, (std::vector<int>{kLineFd, kChipFd}));
}

// An inverted open-drain data line starts high, so let go: it is never driven high.
TEST_F(GpioKernel, InvertedOpenDrainDataStartsReleased) {
  settings.values["GPIOPins"] = "clock=3 data-out=!2 data-in=!2 reset=!8";
  PinBoard gpio(std::make_unique<GpioLines>());
  ASSERT_EQ(gpio.OpenPort(1), 0) << LastSystemReason();
  ASSERT_EQ(kernel.calls.size(), 1u);
  const uint64_t inputPullUp = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  ExpectConfig(kernel.calls[0].line.config, inputPullUp, 0b101, 0b100);
  const size_t before = kernel.calls.size();
  gpio.SetDataLine(1);   // logical 1 on the inverted line: driven low
  const Call& c = OnlyCallSince(before);
  EXPECT_EQ(c.request, static_cast<unsigned long>(GPIO_V2_LINE_SET_CONFIG_IOCTL));
  ExpectConfig(c.config, inputPullUp, 0b111, 0b100);
}

TEST_F(GpioKernel, PushPullPinsMoveTogetherAndTheBiasIsTheUsers) {
  settings.values["GPIOPins"] = "clock=11 data-out=10 data-in=9";
  settings.values["GPIOBias"] = "disabled";
  PinBoard gpio(std::make_unique<GpioLines>());
  ASSERT_EQ(gpio.OpenPort(1), 0) << LastSystemReason();
  ExpectConfig(kernel.calls[0].config, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_DISABLED, 0b011, 0);
  const size_t before = kernel.calls.size();
  gpio.ReleaseClockData();
  const Call& c = OnlyCallSince(before);
  EXPECT_EQ(c.request, static_cast<unsigned long>(GPIO_V2_LINE_SET_VALUES_IOCTL));
  EXPECT_EQ(c.values.bits, 0b011u);
  EXPECT_EQ(c.values.mask, 0b011u);

  // An SPI bit's falling clock edge carries its data in the same request.
  EXPECT_TRUE(gpio.SetsClockDataAtOnce());
  const struct {
    int clock, data;
    bool request;
    uint64_t bits;
  } steps[] = {{0, 1, true, 0b010}, {0, 0, true, 0b000}, {0, 0, false, 0}, {1, 0, true, 0b001}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.clock) + "/" + std::to_string(step.data));
    const size_t from = kernel.calls.size();
    gpio.SetClockDataLines(step.clock, step.data);
    if (!step.request) {
      EXPECT_EQ(kernel.calls.size(), from);
      continue;
    }
    const Call& set = OnlyCallSince(from);
    EXPECT_EQ(set.request, static_cast<unsigned long>(GPIO_V2_LINE_SET_VALUES_IOCTL));
    EXPECT_EQ(set.values.bits, step.bits);
    EXPECT_EQ(set.values.mask, 0b011u);
  }
}

TEST_F(GpioKernel, RefusalsSayWhy) {
  struct Case {
    const char* what;
    int openErrno;
    bool charDevice;
    int lineErrno;
    const char* pins;
    const char* reason;   // part of LastSystemReason
  };
  const Case cases[] = {
      {"no access", EACCES, true, 0, nullptr, "/dev/gpiochip0: Permission denied"},
      {"a file, not a chip", 0, false, 0, nullptr, "not a GPIO chip"},
      {"line held by another program", 0, true, EBUSY, nullptr, "another program holds one"},
      {"line beyond the chip", 0, true, 0, "clock=60 data-out=2 data-in=2", "GPIOPins="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel.openErrno = c.openErrno;
    kernel.charDevice = c.charDevice;
    kernel.lineErrno = c.lineErrno;
    if (c.pins) settings.values["GPIOPins"] = c.pins;
    PinBoard gpio(std::make_unique<GpioLines>());
    EXPECT_EQ(gpio.OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_FALSE(gpio.IsOpen());
    EXPECT_NE(LastSystemReason().find(c.reason), std::string::npos) << LastSystemReason();
  }
}

// The chip goes in the middle of a job: the read that finds it gone and
// every access after it give the port's code, and the notice names the
// chip and the kernel's reason; nothing reads as a line level.
TEST_F(GpioKernel, AChipThatGoesMidJobIsThePortsErrorWithItsReason) {
  PinBoard gpio(std::make_unique<GpioLines>());
  ASSERT_EQ(gpio.OpenPort(1), 0);
  gpio.SetClockLine(1);
  kernel.readBits = ~uint64_t{0};
  EXPECT_EQ(gpio.ReadDataLine(), 1);
  kernel.lineCallsLeft = 1;
  gpio.SetClockLine(0);
  EXPECT_EQ(gpio.ReadDataLine(), E2ERR_PORTNOTAVAILABLE);
  const std::string reason = LastSystemReason();
  EXPECT_EQ(reason.rfind("GPIODevice=/dev/gpiochip0: the GPIO chip went away or stopped answering in the middle of the job", 0), 0u)
      << reason;
  EXPECT_NE(reason.find("No such device"), std::string::npos) << reason;
  const size_t calls = kernel.calls.size();
  EXPECT_EQ(gpio.ReadDataLine(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(gpio.FlushLines(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(kernel.calls.size(), calls) << "a chip that went is not asked again";
}

// Malformed settings are refused before any device is touched, the reason
// naming the key.
TEST_F(GpioKernel, MalformedSettingsNameTheirKey) {
  const struct {
    const char* key;
    const char* value;
  } bad[] = {
      {"GPIOPins", "clock=3 data-out=3 data-in=2"},
      {"GPIOPins", "clock=3 data-out=2"},
      {"GPIOPins", "clock=3 data-out=2 data-in=99999999999"},
      {"GPIOPins", "clock=-1 data-out=2 data-in=4"},
      {"GPIOPins", "clock=3 data-out=2 data-in=!2"},
      {"GPIOPins", "clk=3 data-out=2 data-in=4"},
      {"GPIOBias", "up"},
      {"GPIODevice", "gpiochip0"},
      {"GPIODevice", "/tmp/../dev/gpiochip0"},
      {"GPIODevice", "/dev/gpiochip0\n"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b.key) + "=" + b.value);
    settings.values["GPIOPins"] = "clock=3 data-out=2 data-in=2";
    settings.values["GPIODevice"] = "/dev/gpiochip0";
    settings.values[b.key] = b.value;
    kernel.opened.clear();
    PinBoard gpio(std::make_unique<GpioLines>());
    EXPECT_EQ(gpio.OpenPort(1), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(LastSystemReason().rfind(std::string(b.key) + "=", 0), 0u) << LastSystemReason();
    EXPECT_TRUE(kernel.opened.empty());
  }
}

// Probe lists the chips of the discovery root's /dev in number order
// (gpiochip10 after gpiochip2), each from its own GET_CHIPINFO.
TEST(GpioChipList, InNumberOrder) {
  class Chips : public GpioSyscalls {
   public:
    int Open(const char* path, int) override {
      opened.push_back(path);
      return 3;
    }
    int Ioctl(int, unsigned long request, void* arg) override {
      if (request != GPIO_GET_CHIPINFO_IOCTL) return -1;
      strcpy(static_cast<gpiochip_info*>(arg)->label, opened.back().c_str());
      return 0;
    }
    int Close(int) override { return 0; }
    int IsCharDevice(int) override { return 1; }
    std::vector<std::string> opened;
  } chips;
  harness::TempDir dir;
  std::filesystem::create_directories(dir.File("root/dev"));
  for (const char* name : {"gpiochip10", "gpiochip2", "gpiochip0", "gpiochipX"})
    harness::WriteText(dir.File("root/dev/") + name, "");
  SetPortDiscoveryRoot(dir.File("root"));
  std::string error;
  const std::vector<GpioChipInfo> found = ListGpioChips(&error, &chips);
  SetPortDiscoveryRoot("/");
  EXPECT_EQ(chips.opened, (std::vector<std::string>{"/dev/gpiochip0", "/dev/gpiochip2", "/dev/gpiochip10"}));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[2].label, "/dev/gpiochip10");
  EXPECT_EQ(error, "");
}

}  // namespace kernel_test
