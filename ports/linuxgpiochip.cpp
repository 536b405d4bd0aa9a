#include "ports/linuxgpiochip.h"

#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/portdiscovery.h"
#include "ports/wait.h"

namespace {

constexpr const char* kConsumer = "korvane";

GpioSyscalls& RealSyscalls() { return RealDeviceSyscalls(); }

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

uint64_t BiasFlags(GpioBias bias) {
  switch (bias) {
    case GpioBias::kPullUp: return GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    case GpioBias::kPullDown: return GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
    case GpioBias::kDisabled: return GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    case GpioBias::kAsIs: break;
  }
  return 0;
}

class LinuxGpioChip : public GpioChip {
 public:
  explicit LinuxGpioChip(GpioSyscalls& s) : sys(s) {}
  ~LinuxGpioChip() override { Close(); }

  int Open(const std::string& path) override {
    Close();
    const int fd = sys.Open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Fail(path + ": " + strerror(errno));
    const int chr = sys.IsCharDevice(fd);
    if (chr != 1) {
      const int e = chr < 0 ? errno : ENOTTY;
      sys.Close(fd);
      errno = e;
      return Fail(path + ": " + (chr < 0 ? strerror(e) : "not a GPIO chip (not a character device)"));
    }
    gpiochip_info info{};
    if (sys.Ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
      const int e = errno;
      sys.Close(fd);
      errno = e;
      return Fail(path + ": not a GPIO chip (" + strerror(e) + ")");
    }
    chipFd = fd;
    lines = static_cast<int>(info.lines);
    chipPath = path;
    return 0;
  }

  void Close() override {
    if (lineFd >= 0) sys.Close(lineFd);
    if (chipFd >= 0) sys.Close(chipFd);
    lineFd = chipFd = -1;
    count = 0;
  }

  int LineCount() const override { return lines; }

  int Request(const std::vector<int>& offsets, uint64_t outputs, uint64_t values, GpioBias b) override {
    if (chipFd < 0) return -EBADF;
    if (offsets.empty() || offsets.size() > GPIO_V2_LINES_MAX) return -EINVAL;
    gpio_v2_line_request req{};
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] < 0 || offsets[i] >= lines) {
        error = chipPath + ": no line " + std::to_string(offsets[i]) + " (the chip has " + std::to_string(lines) + ")";
        return -EINVAL;
      }
      req.offsets[i] = static_cast<uint32_t>(offsets[i]);
    }
    strncpy(req.consumer, kConsumer, sizeof req.consumer - 1);
    req.num_lines = static_cast<uint32_t>(offsets.size());
    count = static_cast<int>(offsets.size());
    bias = b;
    Configure(&req.config, outputs, values);
    if (sys.Ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &req) < 0) {
      const int e = errno;
      error = chipPath + ": cannot request the lines (" + strerror(e) + (e == EBUSY ? "; another program holds one" : "") + ")";
      return -e;
    }
    lineFd = req.fd;
    return 0;
  }

  int SetDirections(uint64_t outputs, uint64_t values) override {
    if (lineFd < 0) return -EBADF;
    gpio_v2_line_config config{};
    Configure(&config, outputs, values);
    return Call(GPIO_V2_LINE_SET_CONFIG_IOCTL, &config, "cannot change the line directions");
  }

  int SetValues(uint64_t bits, uint64_t mask) override {
    if (lineFd < 0) return -EBADF;
    gpio_v2_line_values v{};
    v.bits = bits & mask;
    v.mask = mask;
    return Call(GPIO_V2_LINE_SET_VALUES_IOCTL, &v, "cannot set the lines");
  }

  int GetValues(uint64_t mask, uint64_t* bits) override {
    if (lineFd < 0) return -EBADF;
    gpio_v2_line_values v{};
    v.mask = mask;
    if (int r = Call(GPIO_V2_LINE_GET_VALUES_IOCTL, &v, "cannot read the lines")) return r;
    *bits = v.bits & mask;
    return 0;
  }

  void Idle(long us) override {
    if (us >= 1000 && us % 1000 == 0)
      Wait::DelayMilliseconds(us / 1000);
    else if (us > 0)
      Wait::DelayMicroseconds(us);
  }

  std::string LastError() const override { return error; }

 private:
  int Fail(const std::string& why) {
    const int e = errno ? errno : ENODEV;
    error = why;
    return -e;
  }

  int Call(unsigned long request, void* arg, const char* what) {
    if (sys.Ioctl(lineFd, request, arg) < 0) {
      const int e = errno;
      error = chipPath + ": " + what + " (" + strerror(e) + ")";
      return -e;
    }
    return 0;
  }

  // Every line an input with the bias by default; the outputs and their
  // levels as two attributes.
  void Configure(gpio_v2_line_config* c, uint64_t outputs, uint64_t values) const {
    const uint64_t all = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    outputs &= all;
    c->flags = GPIO_V2_LINE_FLAG_INPUT | BiasFlags(bias);
    c->num_attrs = 0;
    if (outputs == 0) return;
    gpio_v2_line_config_attribute& dir = c->attrs[c->num_attrs++];
    dir.attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    dir.attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    dir.mask = outputs;
    gpio_v2_line_config_attribute& level = c->attrs[c->num_attrs++];
    level.attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    level.attr.values = values & outputs;
    level.mask = outputs;
  }

  GpioSyscalls& sys;
  int chipFd = -1;
  int lineFd = -1;
  int lines = 0;
  int count = 0;
  GpioBias bias = GpioBias::kPullUp;
  std::string chipPath;
  std::string error;
};

}  // namespace

std::unique_ptr<GpioChip> MakeLinuxGpioChip(GpioSyscalls* sys) {
  return std::make_unique<LinuxGpioChip>(sys ? *sys : RealSyscalls());
}

std::vector<GpioChipInfo> ListGpioChips(std::string* error, GpioSyscalls* s) {
  GpioSyscalls& sys = s ? *s : RealSyscalls();
  std::vector<GpioChipInfo> chips;
  std::string why;
  for (const std::string& name : DevicesNamed(PortDiscoveryRoot(), "gpiochip")) {
    const std::string path = "/dev/" + name;
    const int fd = sys.Open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      why = path + ": " + strerror(errno);
      continue;
    }
    gpiochip_info info{};
    if (sys.IsCharDevice(fd) != 1 || sys.Ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
      sys.Close(fd);
      continue;
    }
    GpioChipInfo chip;
    chip.path = path;
    chip.name = Text(info.name, sizeof info.name);
    chip.label = Text(info.label, sizeof info.label);
    chip.lines = static_cast<int>(info.lines);
    for (uint32_t i = 0; i < info.lines && i < 1024; ++i) {
      gpio_v2_line_info line{};
      line.offset = i;
      const bool ok = sys.Ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &line) == 0;
      chip.lineNames.push_back(ok ? Text(line.name, sizeof line.name) : std::string());
      chip.consumers.push_back(ok && (line.flags & GPIO_V2_LINE_FLAG_USED) ? Text(line.consumer, sizeof line.consumer)
                                                                            : std::string());
    }
    sys.Close(fd);
    chips.push_back(std::move(chip));
  }
  if (error) *error = chips.empty() ? (why.empty() ? "no GPIO chip under /dev" : why) : std::string();
  return chips;
}
